#include "foundation/core/KivLogProtocol.h"

#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <algorithm>
#include <cmath>
#include <ctime>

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

std::string isoDate(double secondsSince1970)
{
    double whole = std::floor(secondsSince1970);
    auto seconds = static_cast<std::time_t>(whole);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    int millis = std::clamp(static_cast<int>(std::lround((secondsSince1970 - whole) * 1000)), 0, 999);
    std::string fraction = std::to_string(millis);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::string(text) + "." + fraction + "Z";
}

} // namespace

rt::Id logJSONOf(const Any& value)
{
    switch (value.kind()) {
    case Kind::String:
        return descriptor("string", {}, NSString::stringWithUTF16(*value.string()));
    case Kind::Bool:
        return descriptor("boolean", {}, nsstr(*value.get<bool>() ? "true" : "false"));
    case Kind::Float:
    case Kind::Double:
    case Kind::Int:
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64:
    case Kind::UInt:
    case Kind::UInt8:
    case Kind::UInt16:
    case Kind::UInt32:
    case Kind::UInt64:
        return descriptor(value.typeName(), "number", NSString::string(describe(value)));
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
    if (auto* number = dynamic_cast<const NSNumber*>(object)) {
        if (number->isBoolean())
            return descriptor("boolean", {}, nsstr(number->boolValue() ? "true" : "false"));
        return descriptor("NSNumber", "number", NSString::string(number->stringValue()));
    }
    if (auto* date = dynamic_cast<const NSDate*>(object)) {
        auto out = descriptor("object", "Date", NSString::string(isoDate(date->timeIntervalSince1970())));
        out->setObject(nsstr("Date"), "className");
        return out;
    }
    return nullptr;
}

} // namespace zyl
