// Models to JSON, and the mapper's reading helpers.
#include "foundation/core/JZKivModel.h"
#include "foundation/core/JZKivModelAccessors.h"
#include "foundation/core/JZZYLProxy.h"
#include "foundation/core/ZYLJSONObject.h"
#include "foundation/stdlib/JSON.h"

#include "foundation/binary/ArrayBuffer.h"
#include "foundation/binary/TypedArray.h"
#include "platform/base/JSONText.h"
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

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace zyl {

using model::getObject;
using model::getScalar;

namespace {

// A model graph that holds itself would recurse without end; past this depth a value gives nothing.
constexpr int kMaxDepth = 256;

// The date's text for the usual dates (a year from 1600 to 9999, a zone offset in whole minutes)
// from its fields in the device zone, as the formatter below writes it at a hundredth of its cost.
std::optional<std::u16string> quickDateText(const NSDate* date, const NSTimeZone& zone)
{
    double seconds = date->timeIntervalSince1970();
    // Bounds the years to 1600..9999 whatever the offset; the formatter takes its fields from the
    // whole milliseconds.
    if (!(seconds > -11'676'096'000.0 && seconds < 253'402'128'000.0))
        return std::nullopt;
    double wholeSeconds = std::floor(std::floor(seconds * 1000.0) / 1000.0);
    long offset = zone.secondsFromGMTForDate(date);
    if (offset % 60 != 0 || offset <= -86400 || offset >= 86400)
        return std::nullopt;
    auto civil = datetext::civilFromSeconds(wholeSeconds + static_cast<double>(offset));
    if (!civil || civil->year < 1600 || civil->year > 9999)
        return std::nullopt;
    long minutes = std::labs(offset) / 60;
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u%c%02ld%02ld", civil->year, civil->month,
        civil->day, civil->hour, civil->minute, civil->second, offset < 0 ? '-' : '+', minutes / 60,
        minutes % 60);
    return std::u16string(text, text + std::strlen(text));
}

rt::Ref<NSString> dateText(const NSDate* date)
{
    thread_local rt::Ref<NSDateFormatter> formatter;
    thread_local std::string zoneName;
    auto zone = NSTimeZone::defaultTimeZone();
    if (auto text = quickDateText(date, *zone))
        return NSString::stringWithUTF16(std::move(*text));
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
    if (meta._isCNumber)
        return model::boxedNumber(meta, self);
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

// Writes the JSON text the tree route (toJSON, then the platform writer) gives, without building the
// tree: for model arrays the tree's dictionaries cost more to make and free than the writing. It
// knows models without key paths, plain-object entries or a to-dictionary hook, texts, numbers,
// null, dates, URLs, arrays and text-keyed dictionaries; anything else answers false and the caller
// takes the tree route.
class DirectWriter final {
public:
    explicit DirectWriter(std::string& out)
        : m_out { out }
    {
    }

    bool writeTop(const rt::Object* value)
    {
        if (dynamic_cast<const NSArray*>(value))
            return writeArray(static_cast<const NSArray&>(*value), 1);
        return writeModel(*value, 0);
    }

private:
    static bool plainKind(const rt::Object* value)
    {
        return dynamic_cast<const NSString*>(value) || dynamic_cast<const NSNumber*>(value);
    }

    bool writeNumber(const NSNumber& number)
    {
        if (number.isBoolean()) {
            m_out += number.boolValue() ? "true" : "false";
            return true;
        }
        char buffer[64];
        if (!number.isFloatingPoint()) {
            auto [end, ec] = number.isUnsigned()
                ? std::to_chars(buffer, buffer + sizeof buffer, number.unsignedLongLongValue())
                : std::to_chars(buffer, buffer + sizeof buffer, number.longLongValue());
            m_out.append(buffer, end);
            return true;
        }
        double value = number.doubleValue();
        if (!std::isfinite(value))
            return false;
        json::appendDouble(m_out, value, number.objCType()[0] == 'f');
        return true;
    }

    void writeText(std::u16string_view text) { json::appendString(m_out, text, true); }

    // Whether the tree route gives nothing for this value (the key or element is then left out).
    bool givesNothing(const rt::Object* value, bool& known)
    {
        known = true;
        if (!value || isNull(value))
            return true;
        if (plainKind(value) || dynamic_cast<const NSArray*>(value)
            || dynamic_cast<const NSDictionary*>(value) || dynamic_cast<const NSDate*>(value)
            || dynamic_cast<const NSURL*>(value))
            return false;
        if (dynamic_cast<const NSData*>(value))
            return true;
        if (!modelLike(value)) {
            known = false;
            return false;
        }
        auto meta = JZKivModelMeta::metaWithClass(value->isa());
        if (!meta || meta->_keyMappedCount == 0)
            return true;
        known = usable(*meta);
        return false;
    }

    // Values the tree route converts by their own rules (sets, attributed texts, buffers) are left to it.
    static bool modelLike(const rt::Object* value)
    {
        static rt::Class* const attributed = rt::classFromString("NSAttributedString");
        return !dynamic_cast<const NSSet*>(value) && !(attributed && rt::isKindOf(value, attributed))
            && !dynamic_cast<const ArrayBuffer*>(value) && !dynamic_cast<const TypedArray*>(value);
    }

    static bool usable(const JZKivModelMeta& meta)
    {
        if (meta._hasCustomTransformToDictionary || !meta._keyPathPropertyMetas.empty()
            || meta._nsType != JZKivEncodingTypeNSUnknown)
            return false;
        for (const JZKivModelPropertyMeta* head : meta._mapperHeads) {
            for (const JZKivModelPropertyMeta* property = head; property; property = property->_next) {
                if (!property->_mappedToKeyPath.empty()
                    || property->_mappedToKey->utf16() == u"__zylJsonObjectMap")
                    return false;
            }
        }
        return true;
    }

    // A value the tree route would not drop (see givesNothing).
    bool writeValue(const rt::Object* value, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        if (auto* text = dynamic_cast<const NSString*>(value)) {
            writeText(text->utf16());
            return true;
        }
        if (auto* number = dynamic_cast<const NSNumber*>(value))
            return writeNumber(*number);
        if (auto* array = dynamic_cast<const NSArray*>(value))
            return writeArray(*array, depth + 1);
        if (auto* dictionary = dynamic_cast<const NSDictionary*>(value))
            return writeDictionary(*dictionary, depth + 1);
        if (auto* date = dynamic_cast<const NSDate*>(value)) {
            writeText(dateText(date)->utf16());
            return true;
        }
        if (auto* url = dynamic_cast<const NSURL*>(value)) {
            writeText(NSString::string(url->absoluteString())->utf16());
            return true;
        }
        return writeModel(*value, depth);
    }

    bool writeValid(const rt::Object* container)
    {
        auto text = NSJSONSerialization::dataWithJSONObject(container);
        if (!text)
            return false;
        m_out += *text;
        return true;
    }

    bool writeArray(const NSArray& array, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        if (NSJSONSerialization::isValidJSONObject(&array))
            return writeValid(&array);
        m_out += '[';
        bool first = true;
        for (const auto& item : array) {
            if (!plainKind(item.get())) {
                bool known = true;
                if (givesNothing(item.get(), known)) {
                    if (!known)
                        return false;
                    continue;
                }
                if (!known)
                    return false;
            }
            if (!first)
                m_out += ',';
            first = false;
            if (!writeValue(item.get(), depth))
                return false;
        }
        m_out += ']';
        return true;
    }

    bool writeDictionary(const NSDictionary& dictionary, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        if (NSJSONSerialization::isValidJSONObject(&dictionary))
            return writeValid(&dictionary);
        m_out += '{';
        bool first = true;
        for (const auto& [key, item] : dictionary) {
            auto* name = dynamic_cast<const NSString*>(key.get());
            if (!name || (item && JZZYLProxy::isClassKindOfZYLJSONObject(item->isa())))
                return false;
            if (!first)
                m_out += ',';
            first = false;
            writeText(name->utf16());
            m_out += ':';
            bool known = true;
            if (givesNothing(item.get(), known)) {
                if (!known)
                    return false;
                m_out += "null";
            } else if (!known || !writeValue(item.get(), depth)) {
                return false;
            }
        }
        m_out += '}';
        return true;
    }

    bool writeModel(const rt::Object& model, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        if (!modelLike(&model))
            return false;
        auto meta = JZKivModelMeta::metaWithClass(model.isa());
        if (!meta || meta->_keyMappedCount == 0 || !usable(*meta))
            return false;
        auto* self = const_cast<rt::Object*>(&model);
        std::vector<const std::u16string*> written;
        m_out += '{';
        for (const JZKivModelPropertyMeta* head : meta->_mapperHeads) {
            for (const JZKivModelPropertyMeta* property = head; property; property = property->_next) {
                if (!property->_getterMethod)
                    continue;
                const std::u16string& key = property->_mappedToKey->utf16();
                bool taken
                    = std::any_of(written.begin(), written.end(), [&](const auto* k) { return *k == key; });
                rt::Id object;
                rt::Id scalar;
                if (property->_isCNumber) {
                    scalar = propertyJSON(self, *property, depth);
                    if (!scalar || taken)
                        continue;
                } else if (property->_nsType != JZKivEncodingTypeNSUnknown
                    || property->kind() == JZKivEncodingTypeObject) {
                    object = getObject(*property, self);
                    bool known = true;
                    if (givesNothing(object.get(), known)) {
                        if (!known)
                            return false;
                        continue;
                    }
                    if (!known)
                        return false;
                    if (taken)
                        continue;
                } else {
                    scalar = propertyJSON(self, *property, depth);
                    if (!scalar || taken)
                        continue;
                }
                if (!written.empty())
                    m_out += ',';
                written.push_back(&key);
                writeText(key);
                m_out += ':';
                if (!writeValue(scalar ? scalar.get() : object.get(), depth + 1))
                    return false;
            }
        }
        m_out += '}';
        return true;
    }

    std::string& m_out;
};

// Whether the value's containers (the maps of plain objects among them) nest deeper than the mapper
// follows. Such a value is not made into platform containers at all: those are made and freed
// recursively, so one nested 200,000 deep would exhaust the stack, and the mapper would give nothing
// past its depth anyway. Walks with its own stack.
bool nestsTooDeepForTheMapper(const Any& root)
{
    struct Level {
        const Any* items { nullptr };
        const std::pair<Any, Any>* entries { nullptr };
        size_t count { 0 };
        size_t next { 0 };
    };
    std::vector<Level> levels;
    // False when entering would pass the limit; a value that holds no others is not entered.
    auto enter = [&levels](const Any& value) {
        Level level;
        if (auto* array = value.arrayStorage()) {
            level.items = array->items.data();
            level.count = array->items.size();
        } else if (auto* set = value.setStorage()) {
            level.items = set->members.data();
            level.count = set->members.size();
        } else if (auto* map = value.dictionaryStorage()) {
            level.entries = map->entries.data();
            level.count = map->entries.size() * 2;
        } else if (auto* object = dynamic_cast<const ZYLJSONObject*>(value.objectPointer())) {
            const auto& entries = object->fullMap().dictionaryStorage()->entries;
            level.entries = entries.data();
            level.count = entries.size() * 2;
        } else {
            return true;
        }
        if (levels.size() == static_cast<size_t>(kMaxDepth))
            return false;
        levels.push_back(level);
        return true;
    };
    if (!enter(root))
        return true;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.count) {
            levels.pop_back();
            continue;
        }
        size_t at = level.next++;
        const Any& member = level.entries
            ? (at % 2 ? level.entries[at / 2].second : level.entries[at / 2].first)
            : level.items[at];
        if (!enter(member))
            return true;
    }
    return false;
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
    if (model && !dynamic_cast<const NSString*>(model) && !dynamic_cast<const NSNumber*>(model)
        && !dynamic_cast<const NSDictionary*>(model) && !isNull(model)) {
        std::string direct;
        if (DirectWriter(direct).writeTop(model))
            return direct.empty() ? nullptr : NSString::stringWithUTF8(direct);
    }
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
        if (nestsTooDeepForTheMapper(value))
            return std::nullopt;
        rt::Id object = toObject(value);
        auto text = jzZYL_modelToJSONString(object.get());
        if (!text)
            return std::nullopt;
        return text->utf16();
    });
}

} // namespace zyl
