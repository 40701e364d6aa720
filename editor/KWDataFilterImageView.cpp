#include "editor/KWDataFilterImageView.h"

#include "editor/KWFilterEffects.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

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
    if (m_type == 0)
        return nullptr;
    return NSDictionary::dictionary({ { NSString::string(kKWDataFilterImageViewDataKey),
        NSNumber::numberWithUnsignedLongLong(m_type) } });
}

void KWDataFilterImageView::setData(const rt::Ref<NSDictionary>& data)
{
    auto number
        = data ? rt::dynamicCast<NSNumber>(data->objectForKey(kKWDataFilterImageViewDataKey)) : nullptr;
    setType(number ? number->unsignedLongValue() : 0);
}

RT_IMPLEMENT(KWDataFilterImageView)
{
    cls.protocol(kKWFilterDataProtocol);
    cls.property<&KWDataFilterImageView::type, &KWDataFilterImageView::setType>("type");
    cls.property<&KWDataFilterImageView::data, &KWDataFilterImageView::setData>(
        "data", rt::Ownership::Strong);
}
