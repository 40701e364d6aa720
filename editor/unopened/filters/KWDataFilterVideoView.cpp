#include "editor/unopened/filters/KWDataFilterVideoView.h"

#include "editor/KWFilterEffects.h"
#include "editor/KWFilterTypeData.h"
#include "editor/UIViewKWEditingProtocol.h"

void KWDataFilterVideoView::setType(unsigned long type)
{
    m_type = type;
    // Types beyond a long's range wrap to negative ones, which have no effect either.
    setFilter(KWFilterForType(static_cast<long>(type)));
}

rt::Ref<NSDictionary> KWDataFilterVideoView::data() const
{
    return KWFilterTypeData(kKWDataFilterVideoViewDataKey, m_type);
}

void KWDataFilterVideoView::setData(const rt::Ref<NSDictionary>& data)
{
    setType(KWFilterTypeFromData(data.get(), kKWDataFilterVideoViewDataKey));
}

RT_IMPLEMENT(KWDataFilterVideoView)
{
    cls.protocol(kKWFilterDataProtocol);
    cls.property<&KWDataFilterVideoView::type, &KWDataFilterVideoView::setType>("type");
    cls.property<&KWDataFilterVideoView::data, &KWDataFilterVideoView::setData>(
        "data", rt::Ownership::Strong);
}
