#include "editor/KWFilterTypeData.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

rt::Ref<NSDictionary> KWFilterTypeData(std::string_view key, unsigned long type)
{
    if (type == 0)
        return nullptr;
    return NSDictionary::dictionary({ { nsstr(key), NSNumber::numberWithUnsignedLongLong(type) } });
}

unsigned long KWFilterTypeFromData(const NSDictionary* data, std::string_view key)
{
    auto number = data ? rt::dynamicCast<NSNumber>(data->objectForKey(key)) : nullptr;
    return number ? number->unsignedLongValue() : 0;
}
