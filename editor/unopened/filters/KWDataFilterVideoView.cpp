#include "editor/unopened/filters/KWDataFilterVideoView.h"

#include "editor/KWFilterEffects.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

void KWDataFilterVideoView::setType(unsigned long type)
{
    m_type = type;
    // Types beyond a long's range have no effect either.
    setFilter(type <= static_cast<unsigned long>(kKWFilterLastEffectType)
            ? KWFilterForType(static_cast<long>(type))
            : nullptr);
}

rt::Ref<NSDictionary> KWDataFilterVideoView::data() const
{
    if (m_type == 0)
        return nullptr;
    return NSDictionary::dictionary(
        { { nsstr(kKWDataFilterVideoViewDataKey), NSNumber::numberWithUnsignedLongLong(m_type) } });
}

void KWDataFilterVideoView::setData(const rt::Ref<NSDictionary>& data)
{
    auto number
        = data ? rt::dynamicCast<NSNumber>(data->objectForKey(kKWDataFilterVideoViewDataKey)) : nullptr;
    setType(number ? number->unsignedLongValue() : 0);
}

RT_IMPLEMENT(KWDataFilterVideoView)
{
    cls.protocol(kKWFilterDataProtocol);
    cls.property<&KWDataFilterVideoView::type, &KWDataFilterVideoView::setType>("type");
    cls.property<&KWDataFilterVideoView::data, &KWDataFilterVideoView::setData>(
        "data", rt::Ownership::Strong);
}
