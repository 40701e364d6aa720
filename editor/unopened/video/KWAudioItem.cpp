#include "editor/unopened/video/KWAudioItem.h"

#include "editor/NSBundleKWME.h"

KWAudioItem::KWAudioItem(std::string_view title, rt::Ref<NSURL> url, bool enabled)
    : m_isEnable(enabled)
    , m_title(title)
    , m_url(std::move(url))
{
}

std::string KWAudioItem::defaultAudioItemName()
{
    auto name = NSBundleKWME::KWME_localizedStringForKey("_KWME_defaultAudioItem_name");
    return name ? name->utf8() : std::string();
}

rt::Ref<KWAudioItem> KWAudioItem::defaultAudioItem()
{
    return rt::make<KWAudioItem>(defaultAudioItemName(), nullptr, true);
}

bool KWAudioItem::isOriginal() const
{
    return !m_url && m_title == defaultAudioItemName();
}

RT_IMPLEMENT(KWAudioItem)
{
    cls.classMethod<&KWAudioItem::defaultAudioItem>("defaultAudioItem");
    cls.property<&KWAudioItem::isEnable, &KWAudioItem::setIsEnable>("isEnable");
    cls.property<&KWAudioItem::title, &KWAudioItem::setTitle>("title", rt::Ownership::Copy);
    cls.property<&KWAudioItem::url, &KWAudioItem::setUrl>("url", rt::Ownership::Strong);
    cls.method<&KWAudioItem::isOriginal>("isOriginal");
}
