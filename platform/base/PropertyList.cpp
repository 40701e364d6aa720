#include "platform/base/PropertyList.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/PropertyListShared.h"

#include <algorithm>
#include <string>
#include <vector>

namespace plist::detail {

Kind kindOf(const rt::Object* object)
{
    if (dynamic_cast<const NSString*>(object))
        return Kind::String;
    if (auto* number = dynamic_cast<const NSNumber*>(object)) {
        if (number->isBoolean())
            return Kind::Boolean;
        return number->isFloatingPoint() ? Kind::Real : Kind::Integer;
    }
    if (dynamic_cast<const NSDate*>(object))
        return Kind::Date;
    if (dynamic_cast<const NSData*>(object))
        return Kind::Data;
    if (dynamic_cast<const NSArray*>(object))
        return Kind::Array;
    if (dynamic_cast<const NSDictionary*>(object))
        return Kind::Dictionary;
    return Kind::Invalid;
}

std::vector<const NSDictionary::Entry*> sortedEntries(const NSDictionary& dictionary)
{
    std::vector<const NSDictionary::Entry*> order;
    order.reserve(dictionary.count());
    for (auto& entry : dictionary.entries())
        order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) {
        return static_cast<const NSString*>(a->first.get())->utf16()
            < static_cast<const NSString*>(b->first.get())->utf16();
    });
    return order;
}

rt::Id makeString(std::u16string text, NSPropertyListMutabilityOptions options)
{
    if (options == NSPropertyListMutableContainersAndLeaves)
        return rt::make<NSMutableString>(std::move(text));
    return rt::make<NSString>(std::move(text));
}

rt::Id makeData(std::vector<uint8_t> bytes, NSPropertyListMutabilityOptions options)
{
    if (options == NSPropertyListMutableContainersAndLeaves)
        return rt::make<NSMutableData>(std::move(bytes));
    return rt::make<NSData>(std::move(bytes));
}

rt::Id makeArray(std::vector<rt::Id> items, NSPropertyListMutabilityOptions options)
{
    if (options != NSPropertyListImmutable)
        return rt::make<NSMutableArray>(std::move(items));
    return rt::make<NSArray>(std::move(items));
}

rt::Id makeDictionary(std::vector<NSDictionary::Entry> entries, NSPropertyListMutabilityOptions options)
{
    if (options != NSPropertyListImmutable)
        return rt::make<NSMutableDictionary>(std::move(entries));
    return rt::make<NSDictionary>(std::move(entries));
}

rt::Id uidDictionary(uint64_t uid, NSPropertyListMutabilityOptions options)
{
    std::vector<NSDictionary::Entry> entries;
    entries.emplace_back(nsstr(kUidKey), NSNumber::numberWithLongLong(static_cast<long long>(uid)));
    return makeDictionary(std::move(entries), options);
}

} // namespace plist::detail

namespace {

using namespace plist::detail;

rt::Ref<NSError> plistReadError(std::string message)
{
    auto info = NSMutableDictionary::dictionary();
    info->setObject(nsstr(message), NSDebugDescriptionErrorKey);
    return NSError::error(NSCocoaErrorDomain, NSPropertyListReadCorruptError, info);
}

rt::Ref<NSError> plistWriteError(std::string message)
{
    auto info = NSMutableDictionary::dictionary();
    info->setObject(nsstr(message), NSDebugDescriptionErrorKey);
    return NSError::error(NSCocoaErrorDomain, NSPropertyListWriteInvalidError, info);
}

// Why `object` is no property list, or the empty text when it is one.
std::string invalidity(const rt::Object* object, NSPropertyListFormat format, unsigned depth)
{
    if (!object)
        return "property lists cannot contain nil";
    if (depth > NSPropertyListSerialization::kMaxDepth)
        return "the property list is nested too deeply (or contains itself)";
    switch (kindOf(object)) {
    case Kind::Invalid:
        return "property lists cannot contain objects of type '" + std::string(rt::classNameOf(object)) + "'";
    case Kind::Array:
        for (auto& item : static_cast<const NSArray*>(object)->items()) {
            if (auto why = invalidity(item.get(), format, depth + 1); !why.empty())
                return why;
        }
        return {};
    case Kind::Dictionary:
        for (auto& [key, value] : static_cast<const NSDictionary*>(object)->entries()) {
            if (!dynamic_cast<const NSString*>(key.get()))
                return "dictionary keys must be strings";
            if (auto why = invalidity(value.get(), format, depth + 1); !why.empty())
                return why;
        }
        return {};
    default:
        return {};
    }
}

rt::Id copyOf(const rt::Object* object, NSPropertyListMutabilityOptions options)
{
    switch (kindOf(object)) {
    case Kind::String:
        return makeString(static_cast<const NSString*>(object)->utf16(), options);
    case Kind::Data: {
        auto bytes = static_cast<const NSData*>(object)->bytes();
        return makeData(std::vector<uint8_t>(bytes.begin(), bytes.end()), options);
    }
    case Kind::Array: {
        std::vector<rt::Id> items;
        for (auto& item : static_cast<const NSArray*>(object)->items())
            items.push_back(copyOf(item.get(), options));
        return makeArray(std::move(items), options);
    }
    case Kind::Dictionary: {
        std::vector<NSDictionary::Entry> entries;
        for (auto& [key, value] : static_cast<const NSDictionary*>(object)->entries())
            entries.emplace_back(copyOf(key.get(), options), copyOf(value.get(), options));
        return makeDictionary(std::move(entries), options);
    }
    default:
        // Numbers, booleans and dates are immutable already.
        return rt::Id(const_cast<rt::Object*>(object));
    }
}

} // namespace

rt::Ref<NSData> NSPropertyListSerialization::dataWithPropertyList(
    const rt::Object* plist, NSPropertyListFormat format, rt::Ref<NSError>* error)
{
    if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0) {
        setError(
            error, plistWriteError("Property list format " + std::to_string(format) + " cannot be written"));
        return nullptr;
    }
    if (auto why = invalidity(plist, format, 0); !why.empty()) {
        setError(error,
            plistWriteError(
                "Property list invalid for format: " + std::to_string(format) + " (" + why + ")"));
        return nullptr;
    }
    if (format == NSPropertyListXMLFormat_v1_0)
        return NSData::dataWithText(writeXML(plist));
    return rt::make<NSData>(writeBinary(plist));
}

rt::Id NSPropertyListSerialization::propertyListWithData(const NSData* data,
    NSPropertyListMutabilityOptions options, NSPropertyListFormat* format, rt::Ref<NSError>* error)
{
    if (!data) {
        setError(error, plistReadError("Cannot parse a NULL or zero-length data"));
        return nullptr;
    }
    return propertyListWithBytes(data->bytes(), options, format, error);
}

rt::Id NSPropertyListSerialization::propertyListWithBytes(std::span<const uint8_t> bytes,
    NSPropertyListMutabilityOptions options, NSPropertyListFormat* format, rt::Ref<NSError>* error)
{
    if (options > NSPropertyListMutableContainersAndLeaves)
        options = NSPropertyListMutableContainersAndLeaves;
    if (bytes.empty()) {
        setError(error, plistReadError("Cannot parse a NULL or zero-length data"));
        return nullptr;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.substr(0, 6) == "bplist") {
        std::string why;
        rt::Id result = readBinary(bytes, options, why);
        if (!result) {
            setError(error, plistReadError(why));
            return nullptr;
        }
        if (format)
            *format = NSPropertyListBinaryFormat_v1_0;
        return result;
    }
    size_t first = text.find_first_not_of(" \t\r\n");
    bool xml
        = first != std::string_view::npos && (text[first] == '<' || text.substr(first, 3) == "\xEF\xBB\xBF");
    if (!xml) {
        setError(error, plistReadError("Old-style (OpenStep) property lists are not read"));
        return nullptr;
    }
    std::string why;
    rt::Id result = readXML(text.substr(first), options, why);
    if (!result) {
        setError(error, plistReadError(why));
        return nullptr;
    }
    if (format)
        *format = NSPropertyListXMLFormat_v1_0;
    return result;
}

bool NSPropertyListSerialization::propertyListIsValidForFormat(
    const rt::Object* plist, NSPropertyListFormat format)
{
    if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0)
        return false;
    return invalidity(plist, format, 0).empty();
}

rt::Id plist::deepCopy(const rt::Object* plist, NSPropertyListMutabilityOptions options)
{
    if (!invalidity(plist, NSPropertyListXMLFormat_v1_0, 0).empty())
        return nullptr;
    return copyOf(plist, options);
}

namespace {
rt::Ref<NSData> dataWith(rt::Class*, rt::Object* plist, unsigned long format, unsigned long)
{
    return NSPropertyListSerialization::dataWithPropertyList(
        plist, static_cast<NSPropertyListFormat>(format));
}
rt::Id listWith(rt::Class*, NSData* data, unsigned long options)
{
    return NSPropertyListSerialization::propertyListWithData(
        data, static_cast<NSPropertyListMutabilityOptions>(options));
}
} // namespace

RT_IMPLEMENT(NSPropertyListSerialization)
{
    // The error out-parameters are left out: a runtime caller learns of failure by the nothing answer.
    cls.classMethod<&dataWith>("dataWithPropertyList:format:options:")
        .classMethod<&listWith>("propertyListWithData:options:")
        .classMethod<&NSPropertyListSerialization::propertyListIsValidForFormat>(
            "propertyList:isValidForFormat:");
}
