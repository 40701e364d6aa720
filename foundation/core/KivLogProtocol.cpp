#include "foundation/core/KivLogProtocol.h"

#include "foundation/stdlib/Date.h"
#include "foundation/stdlib/FixedWidthNumbers.h"
#include "foundation/stdlib/MapSetBool.h"
#include "foundation/stdlib/NumberFormatting.h"

#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zyl {

namespace {

rt::Ref<NSMutableDictionary> descriptor(std::string_view type, std::string_view subType, rt::Id value)
{
    auto out = NSMutableDictionary::dictionary();
    out->setObject(nsstr(type), "type");
    if (!subType.empty())
        out->setObject(nsstr(subType), "subType");
    out->setObject(std::move(value), "value");
    return out;
}

// Numbers and booleans describe themselves through the standard library's members, which own
// their texts; the console only bridges the answer.
template <class T> rt::Id standardDescriptor(const Any& value)
{
    return toObject(tologJSON(*value.get<T>()));
}

} // namespace

rt::Id logJSONOf(const Any& value)
{
    switch (value.kind()) {
    case Kind::String:
        return descriptor("string", {}, NSString::stringWithUTF16(*value.string()));
    case Kind::Bool:
        return standardDescriptor<Bool>(value);
    case Kind::Float:
        return standardDescriptor<Float>(value);
    case Kind::Double:
        return standardDescriptor<Double>(value);
    case Kind::Int:
        return standardDescriptor<Int>(value);
    case Kind::Int8:
        return standardDescriptor<Int8>(value);
    case Kind::Int16:
        return standardDescriptor<Int16>(value);
    case Kind::Int32:
        return standardDescriptor<Int32>(value);
    case Kind::Int64:
        return standardDescriptor<Int64>(value);
    case Kind::UInt:
        return standardDescriptor<UInt>(value);
    case Kind::UInt8:
        return standardDescriptor<UInt8>(value);
    case Kind::UInt16:
        return standardDescriptor<UInt16>(value);
    case Kind::UInt32:
        return standardDescriptor<UInt32>(value);
    case Kind::UInt64:
        return standardDescriptor<UInt64>(value);
    case Kind::Opaque:
        return value.opaqueBox()->logJSON();
    case Kind::Object:
        break;
    default:
        return nullptr;
    }
    auto* object = value.objectPointer();
    if (auto* own = dynamic_cast<const KivLogProtocol*>(object))
        return own->tologJSON();
    if (auto* text = dynamic_cast<const NSString*>(object))
        return descriptor("NSString", "string", NSString::stringWithUTF16(text->utf16()));
    if (auto* number = dynamic_cast<NSNumber*>(object))
        return toObject(tologJSON(Number(number)));
    if (auto* date = dynamic_cast<const NSDate*>(object))
        return tologJSON(Date(date->timeIntervalSince1970()));
    return nullptr;
}

} // namespace zyl
