#include "editor/KWText.h"

#include "platform/base/NSKeyedArchiver.h"

KWText::KWText(rt::Ref<NSAttributedString> text, rt::Ref<NSDictionary> layoutData, CGRect usedRect)
    : m_attributedText(std::move(text))
    , m_layoutData(std::move(layoutData))
    , m_usedRect(usedRect)
{
}

void KWText::encodeWithCoder(NSCoder*) const { }

rt::Id KWText::initWithCoder(NSCoder*)
{
    return rt::Id(this);
}

bool KWText::isEqual(const rt::Object* other) const
{
    return other == this;
}

size_t KWText::hash() const
{
    return 0;
}

RT_IMPLEMENT(KWText)
{
    cls.method<&KWText::encodeWithCoder>("encodeWithCoder:").method<&KWText::initWithCoder>("initWithCoder:");
}
