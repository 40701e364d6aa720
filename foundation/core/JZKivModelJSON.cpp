// Models to JSON, and the mapper's reading helpers.
#include "foundation/core/JZKivModel.h"
#include "foundation/core/JZKivModelAccessors.h"
#include "foundation/core/JZZYLProxy.h"
#include "foundation/core/ZYLJSONObject.h"
#include "foundation/stdlib/JSON.h"

#include "foundation/binary/ArrayBuffer.h"
#include "foundation/binary/TypedArray.h"
#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDateFormatter.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Message.h"

#include <cmath>

namespace zyl {

using model::getObject;
using model::getScalar;

namespace {

// A model graph that holds itself would recurse without end; past this depth a value gives nothing.
constexpr int kMaxDepth = 256;

rt::Ref<NSString> dateText(const NSDate* date)
{
    thread_local rt::Ref<NSDateFormatter> formatter;
    thread_local std::string zoneName;
    auto zone = NSTimeZone::defaultTimeZone();
    if (!formatter || zoneName != zone->name()) {
        formatter = rt::make<NSDateFormatter>();
        formatter->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
        formatter->setTimeZone(zone);
        formatter->setDateFormat(u"yyyy-MM-dd'T'HH:mm:ssZ");
        zoneName = zone->name();
    }
    return NSString::stringWithUTF16(formatter->stringFromDate(date));
}

rt::Id toJSON(const rt::Object* value, int depth);

// The entries of a plain object's JSON: its own dictionary with the visible map merged in.
rt::Id plainObjectJSON(const rt::Object* object, int depth)
{
    rt::Id json = toJSON(object, depth + 1);
    auto* dictionary = dynamic_cast<NSDictionary*>(json.get());
    if (!dictionary)
        return nullptr;
    auto copy = dictionary->mutableCopy();
    rt::Id map = copy->objectForKey("__zylJsonObjectMap");
    copy->removeObjectForKey(nsstr("__zylJsonObjectMap").get());
    if (auto* entries = dynamic_cast<NSDictionary*>(map.get()))
        copy->addEntriesFromDictionary(entries);
    return copy;
}

rt::Id propertyJSON(const rt::Object* model, const JZKivModelPropertyMeta& meta, int depth)
{
    auto* self = const_cast<rt::Object*>(model);
    if (meta._isCNumber) {
        switch (meta.kind()) {
        case JZKivEncodingTypeBool:
            return NSNumber::numberWithBool(getScalar<bool>(meta, self));
        case JZKivEncodingTypeInt8:
            return NSNumber::numberWithChar(getScalar<signed char>(meta, self));
        case JZKivEncodingTypeUInt8:
            return NSNumber::numberWithUnsignedChar(getScalar<unsigned char>(meta, self));
        case JZKivEncodingTypeInt16:
            return NSNumber::numberWithShort(getScalar<short>(meta, self));
        case JZKivEncodingTypeUInt16:
            return NSNumber::numberWithUnsignedShort(getScalar<unsigned short>(meta, self));
        case JZKivEncodingTypeInt32:
            return NSNumber::numberWithInt(getScalar<int>(meta, self));
        case JZKivEncodingTypeUInt32:
            return NSNumber::numberWithUnsignedInt(getScalar<unsigned>(meta, self));
        case JZKivEncodingTypeInt64:
            return NSNumber::numberWithLongLong(getScalar<long long>(meta, self));
        case JZKivEncodingTypeUInt64:
            return NSNumber::numberWithUnsignedLongLong(getScalar<unsigned long long>(meta, self));
        case JZKivEncodingTypeFloat: {
            float f = getScalar<float>(meta, self);
            return std::isfinite(f) ? rt::Id(NSNumber::numberWithFloat(f)) : nullptr;
        }
        case JZKivEncodingTypeDouble: {
            double d = getScalar<double>(meta, self);
            return std::isfinite(d) ? rt::Id(NSNumber::numberWithDouble(d)) : nullptr;
        }
        case JZKivEncodingTypeLongDouble: {
            double d = static_cast<double>(getScalar<long double>(meta, self));
            return std::isfinite(d) ? rt::Id(NSNumber::numberWithDouble(d)) : nullptr;
        }
        default:
            return nullptr;
        }
    }
    if (meta._nsType != JZKivEncodingTypeNSUnknown)
        return toJSON(getObject(meta, model).get(), depth + 1);
    switch (meta.kind()) {
    case JZKivEncodingTypeObject: {
        rt::Id json = toJSON(getObject(meta, model).get(), depth + 1);
        return isNull(json.get()) ? nullptr : json;
    }
    case JZKivEncodingTypeClass: {
        auto* cls = getScalar<rt::Class*>(meta, self);
        return cls ? rt::Id(NSString::string(cls->name())) : nullptr;
    }
    case JZKivEncodingTypeSEL: {
        rt::SEL selector = getScalar<rt::SEL>(meta, self);
        return selector ? rt::Id(NSString::string(rt::selName(selector))) : nullptr;
    }
    default:
        return nullptr;
    }
}

void writeProperty(NSMutableDictionary& result, const JZKivModelPropertyMeta& meta, const rt::Id& value)
{
    if (!meta._mappedToKeyPath.empty()) {
        NSMutableDictionary* level = &result;
        const auto& path = meta._mappedToKeyPath;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            rt::Id existing = level->objectForKey(path[i].get());
            rt::Ref<NSMutableDictionary> next;
            if (!existing) {
                next = NSMutableDictionary::dictionary();
            } else if (auto* dictionary = dynamic_cast<NSDictionary*>(existing.get())) {
                next = dictionary->isMutable()
                    ? rt::Ref<NSMutableDictionary>(static_cast<NSMutableDictionary*>(dictionary))
                    : dictionary->mutableCopy();
            } else {
                return;
            }
            level->setObject(next, path[i]);
            level = next.get();
        }
        if (!level->objectForKey(path.back().get()))
            level->setObject(value, path.back());
        return;
    }
    if (!meta._mappedToKey)
        return;
    if (meta._mappedToKey->utf16() == u"__zylJsonObjectMap") {
        if (auto* entries = dynamic_cast<NSDictionary*>(value.get())) {
            result.addEntriesFromDictionary(entries);
            return;
        }
    }
    if (!result.objectForKey(meta._mappedToKey.get()))
        result.setObject(value, meta._mappedToKey);
}

rt::Id modelJSON(const rt::Object* model, int depth)
{
    auto meta = JZKivModelMeta::metaWithClass(model->isa());
    if (!meta || meta->_keyMappedCount == 0)
        return nullptr;
    auto result = NSMutableDictionary::dictionary();
    for (JZKivModelPropertyMeta* head : meta->_mapperHeads) {
        for (JZKivModelPropertyMeta* property = head; property; property = property->_next) {
            if (!property->_getterMethod)
                continue;
            if (rt::Id value = propertyJSON(model, *property, depth))
                writeProperty(*result, *property, value);
        }
    }
    if (meta->_hasCustomTransformToDictionary
        && !rt::send<bool>(model, rt::sel("modelCustomTransformToDictionary:"), result))
        return nullptr;
    return result;
}

rt::Id toJSON(const rt::Object* value, int depth)
{
    if (!value || isNull(value))
        return rt::Id(const_cast<rt::Object*>(value));
    if (dynamic_cast<const NSString*>(value) || dynamic_cast<const NSNumber*>(value))
        return rt::Id(const_cast<rt::Object*>(value));
    if (depth > kMaxDepth)
        return nullptr;
    if (auto* dictionary = dynamic_cast<const NSDictionary*>(value)) {
        if (NSJSONSerialization::isValidJSONObject(dictionary))
            return rt::Id(const_cast<rt::Object*>(value));
        auto result = NSMutableDictionary::dictionary();
        for (const auto& [key, item] : *dictionary) {
            rt::Ref<NSString> name = rt::dynamicCast<NSString>(key);
            if (!name)
                name = NSString::string(key->describe());
            rt::Id converted = item && JZZYLProxy::isClassKindOfZYLJSONObject(item->isa())
                ? plainObjectJSON(item.get(), depth)
                : toJSON(item.get(), depth + 1);
            result->setObject(converted ? converted : rt::Id(NSNull::null()), name);
        }
        return result;
    }
    rt::Ref<NSArray> array;
    if (auto* set = dynamic_cast<const NSSet*>(value))
        array = set->allObjects();
    else if (auto* list = dynamic_cast<const NSArray*>(value))
        array = rt::Ref<NSArray>(const_cast<NSArray*>(list));
    if (array) {
        if (NSJSONSerialization::isValidJSONObject(array.get()))
            return array;
        auto result = NSMutableArray::array();
        for (const auto& item : *array) {
            if (dynamic_cast<const NSString*>(item.get()) || dynamic_cast<const NSNumber*>(item.get())) {
                result->addObject(item);
                continue;
            }
            rt::Id converted = toJSON(item.get(), depth + 1);
            if (converted && !isNull(converted.get()))
                result->addObject(converted);
        }
        return result;
    }
    if (auto* url = dynamic_cast<const NSURL*>(value))
        return NSString::string(url->absoluteString());
    if (rt::Class* attributed = rt::classFromString("NSAttributedString");
        attributed && rt::isKindOf(value, attributed))
        return rt::send<rt::Id>(value, rt::sel("string"));
    if (auto* date = dynamic_cast<const NSDate*>(value))
        return dateText(date);
    if (dynamic_cast<const NSData*>(value))
        return nullptr;
    if (dynamic_cast<const ArrayBuffer*>(value) || dynamic_cast<const TypedArray*>(value))
        return converTypedArray2JSValue(value);
    return modelJSON(value, depth);
}

} // namespace

rt::Id JZModelToJSONObjectRecursive(const rt::Object* value)
{
    return toJSON(value, 0);
}

rt::Id jzZYL_modelToJSONObject(const rt::Object* model)
{
    rt::Id json = toJSON(model, 0);
    if (dynamic_cast<NSDictionary*>(json.get()) || dynamic_cast<NSArray*>(json.get()))
        return json;
    return nullptr;
}

rt::Ref<NSData> jzZYL_modelToJSONData(const rt::Object* model)
{
    rt::Id json = jzZYL_modelToJSONObject(model);
    if (!json)
        return nullptr;
    auto text = NSJSONSerialization::dataWithJSONObject(json.get());
    if (!text)
        return nullptr;
    return NSData::dataWithText(*text);
}

rt::Ref<NSString> jzZYL_modelToJSONString(const rt::Object* model)
{
    rt::Id json = jzZYL_modelToJSONObject(model);
    if (!json)
        return nullptr;
    auto text = NSJSONSerialization::dataWithJSONObject(json.get());
    if (!text || text->empty())
        return nullptr;
    return NSString::stringWithUTF8(*text);
}

rt::Ref<JSValue> converTypedArray2JSValue(const rt::Object* bufferOrArray)
{
    auto context = JZZYLProxy::getCurrentJSContext();
    if (!context)
        return nullptr;
    if (auto* buffer = dynamic_cast<const ArrayBuffer*>(bufferOrArray))
        return const_cast<ArrayBuffer*>(buffer)->toJSValueIn(context.get());
    if (auto* array = dynamic_cast<const TypedArray*>(bufferOrArray))
        return const_cast<TypedArray*>(array)->toJSValueIn(context.get());
    return nullptr;
}

rt::Id jzZYL_getPropertyValue(const rt::Object* model, std::string_view name)
{
    if (!model)
        return nullptr;
    try {
        return valueForKey(model, name);
    } catch (const rt::Exception&) {
        NSLog(model->describe() + " unsupported property: " + std::string(name));
        return nullptr;
    }
}

rt::Ref<NSArray> jzZYL_propertiesForPropertyDescriptors(const rt::Object* model)
{
    auto names = NSMutableArray::array();
    names->addObject(NSString::string("class"));
    if (model) {
        for (const rt::Property* property : model->isa()->properties())
            names->addObject(NSString::string(property->name()));
    }
    return names;
}

uint64_t jzZYL_getModelPropertyTypeWithName(const rt::Object* model, std::string_view key)
{
    if (!model)
        return 0;
    auto meta = JZKivModelMeta::metaWithClass(model->isa());
    if (!meta)
        return 0;
    auto found = meta->_mapper.find(NSString::string(key)->utf16());
    if (found == meta->_mapper.end() || !found->second)
        return 0;
    NSLog(std::to_string(found->second->_type));
    return found->second->_type;
}

void installModelMapper()
{
    JSON::setModelMapper([](const Any& value) -> std::optional<String> {
        rt::Id object = toObject(value);
        auto text = jzZYL_modelToJSONString(object.get());
        if (!text)
            return std::nullopt;
        return text->utf16();
    });
}

} // namespace zyl
