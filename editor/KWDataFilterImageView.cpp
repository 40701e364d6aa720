#include "editor/KWDataFilterImageView.h"

#include "editor/KWFilterEffects.h"
#include "editor/KWFilterTypeData.h"
#include "editor/UIViewKWEditingProtocol.h"

namespace {
constexpr std::string_view kKWDataFilterImageViewDataKey = "KWDataFilterImageViewData";
}

void KWDataFilterImageView::setType(unsigned long type)
{
    m_type = type;
    setFilter(KWFilterForType(type));
}

rt::Ref<NSDictionary> KWDataFilterImageView::data() const
{
    return KWFilterTypeData(kKWDataFilterImageViewDataKey, m_type);
}

void KWDataFilterImageView::setData(const rt::Ref<NSDictionary>& data)
{
    setType(KWFilterTypeFromData(data.get(), kKWDataFilterImageViewDataKey));
}

RT_IMPLEMENT(KWDataFilterImageView)
{
    cls.protocol(kKWFilterDataProtocol);
    cls.property<&KWDataFilterImageView::type, &KWDataFilterImageView::setType>("type");
    cls.property<&KWDataFilterImageView::data, &KWDataFilterImageView::setData>(
        "data", rt::Ownership::Strong);
}
