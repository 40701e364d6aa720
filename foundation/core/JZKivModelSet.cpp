// JSON to models: the JSON input, the entry and key-path passes, and the conversion rules by
// property kind.
#include "foundation/core/JZKivModel.h"
#include "foundation/core/JZKivModelAccessors.h"
#include "foundation/core/JZKivModelDirect.h"
#include "foundation/core/JZZYLProxy.h"
#include "foundation/core/ZYLCallback.h"
#include "foundation/core/ZYLJSONObject.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDateFormatter.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSValue.h"
#include "platform/base/Unicode.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Message.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace zyl {

using model::callbackClass;
using model::newInstance;
using model::setObject;
using model::setScalar;

// ---- Number and date rules ----------------------------------------------------------------------

rt::Ref<NSNumber> numberFromValue(const rt::Object* value)
{
    if (!value || isNull(value))
        return nullptr;
    if (auto* number = dynamic_cast<const NSNumber*>(value))
        return rt::Ref<NSNumber>(const_cast<NSNumber*>(number));
    auto* text = dynamic_cast<const NSString*>(value);
    if (!text)
        return nullptr;
    // Made once, read without locks.
    static const auto* keywords = [] {
        auto* table = new std::unordered_map<std::u16string, rt::Ref<NSNumber>>();
        for (const char16_t* word : { u"TRUE", u"True", u"true", u"YES", u"Yes", u"yes" })
            (*table)[word] = NSNumber::numberWithBool(true);
        for (const char16_t* word : { u"FALSE", u"False", u"false", u"NO", u"No", u"no" })
            (*table)[word] = NSNumber::numberWithBool(false);
        for (const char16_t* word : { u"NIL", u"Nil", u"nil", u"NULL", u"Null", u"null", u"(NULL)", u"(Null)",
                 u"(null)", u"<NULL>", u"<Null>", u"<null>" })
            (*table)[word] = nullptr;
        return table;
    }();
    if (auto found = keywords->find(text->utf16()); found != keywords->end())
        return found->second;
    std::string utf8;
    if (!unicode::utf16ToUtf8Strict(text->utf16(), utf8))
        return nullptr;
    if (text->utf16().find(u'.') != std::u16string::npos) {
        double number = std::strtod(utf8.c_str(), nullptr);
        if (!std::isfinite(number))
            return nullptr;
        return NSNumber::numberWithDouble(number);
    }
    return NSNumber::numberWithLongLong(std::strtoll(utf8.c_str(), nullptr, 10));
}

namespace {

// The date formatters, one set per thread (a formatter is not free to share across a zone change),
// remade when a test or the user gives the device another zone.
enum DateRow : uint8_t {
    Day,
    SecondsT,
    SecondsBlank,
    Zone,
    FractionT,
    FractionBlank,
    FractionZone,
    Text,
    TextFraction,
    RowCount
};

struct DateParsers {
    rt::Ref<NSTimeZone> deviceZone;
    rt::Ref<NSDateFormatter> rows[RowCount];

    NSDateFormatter& get(DateRow row)
    {
        static const std::pair<const char16_t*, bool> formats[RowCount] = {
            { u"yyyy-MM-dd", true },
            { u"yyyy-MM-dd'T'HH:mm:ss", true },
            { u"yyyy-MM-dd HH:mm:ss", true },
            { u"yyyy-MM-dd'T'HH:mm:ssZ", false },
            { u"yyyy-MM-dd'T'HH:mm:ss.SSS", true },
            { u"yyyy-MM-dd HH:mm:ss.SSS", true },
            { u"yyyy-MM-dd'T'HH:mm:ss.SSSZ", false },
            { u"EEE MMM dd HH:mm:ss Z yyyy", false },
            { u"EEE MMM dd HH:mm:ss.SSS Z yyyy", false },
        };
        auto& slot = rows[row];
        if (!slot) {
            slot = rt::make<NSDateFormatter>();
            slot->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
            slot->setTimeZone(formats[row].second ? NSTimeZone::timeZoneForSecondsFromGMT(0) : deviceZone);
            slot->setDateFormat(formats[row].first);
        }
        return *slot;
    }
};

DateParsers& dateParsers()
{
    thread_local DateParsers parsers;
    auto zone = NSTimeZone::defaultTimeZone();
    if (zone.get() != parsers.deviceZone.get()
        && (!parsers.deviceZone || !zone || parsers.deviceZone->name() != zone->name())) {
        for (auto& row : parsers.rows)
            row = nullptr;
    }
    parsers.deviceZone = std::move(zone);
    return parsers;
}

// The forms records carry most ("2024-03-05", "2024-03-05T14:03:09", "2024-03-05 14:03:09" in
// GMT and "2024-03-05T14:03:09+08:00"), read without a formatter when every field is plainly valid
// and the year past the Gregorian switch: the formatter gives those the same instant, and costs a
// hundred times more. Anything else, valid or not, is the formatter's to judge.
std::optional<double> quickDate(const std::u16string& units)
{
    size_t size = units.size();
    if (size != 10 && size != 19 && size != 25)
        return std::nullopt;
    auto digits = [&](size_t at, size_t count) -> int {
        int value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (units[i] < u'0' || units[i] > u'9')
                return -1;
            value = value * 10 + (units[i] - u'0');
        }
        return value;
    };
    if (units[4] != u'-' || units[7] != u'-')
        return std::nullopt;
    int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    int hour = 0, minute = 0, second = 0, offset = 0;
    if (size > 10) {
        if ((units[10] != u'T' && (size != 19 || units[10] != u' ')) || units[13] != u':'
            || units[16] != u':')
            return std::nullopt;
        hour = digits(11, 2);
        minute = digits(14, 2);
        second = digits(17, 2);
    }
    if (size == 25) {
        int offsetHours = digits(20, 2), offsetMinutes = digits(23, 2);
        if ((units[19] != u'+' && units[19] != u'-') || units[22] != u':' || offsetHours < 0
            || offsetHours > 14 || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        offset = (offsetHours * 3600 + offsetMinutes * 60) * (units[19] == u'-' ? -1 : 1);
    }
    if (year < 1600 || month < 1 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59)
        return std::nullopt;
    auto seconds = datetext::secondsFromCivil(
        datetext::Civil { year, static_cast<unsigned>(month), static_cast<unsigned>(day),
            static_cast<unsigned>(hour), static_cast<unsigned>(minute), static_cast<unsigned>(second), 0 });
    if (!seconds)
        return std::nullopt;
    return *seconds - offset;
}

} // namespace

rt::Id dateFromValue(const NSString* text)
{
    if (!text || text->length() > 34)
        return nullptr;
    const std::u16string& units = text->utf16();
    if (auto seconds = quickDate(units))
        return rt::make<NSDate>(*seconds);
    auto parse = [&](DateRow row) -> rt::Id { return dateParsers().get(row).dateFromString(units); };
    bool letterT = units.size() > 10 && units[10] == u'T';
    switch (units.size()) {
    case 10:
        return parse(Day);
    case 19:
        return parse(letterT ? SecondsT : SecondsBlank);
    case 20:
    case 25:
        return parse(Zone);
    case 23:
        return parse(letterT ? FractionT : FractionBlank);
    case 24:
        if (rt::Id date = parse(Zone))
            return date;
        return parse(FractionZone);
    case 28:
    case 29:
        return parse(FractionZone);
    case 30:
        return parse(Text);
    case 34:
        return parse(TextFraction);
    default:
        return nullptr;
    }
}

// ---- JSON input -----------------------------------------------------------------------------------

namespace {

rt::Id parseJSONContainer(const rt::Object* json)
{
    if (!json || isNull(json))
        return nullptr;
    if (dynamic_cast<const NSDictionary*>(json) || dynamic_cast<const NSArray*>(json))
        return rt::Id(const_cast<rt::Object*>(json));
    std::string bytes;
    if (auto* text = dynamic_cast<const NSString*>(json)) {
        // Sized once: growing a text of many megabytes step by step costs more than converting it.
        bytes.reserve(text->length() * 3);
        if (!unicode::utf16ToUtf8Strict(text->utf16(), bytes))
            return nullptr;
    } else if (auto* data = dynamic_cast<const NSData*>(json)) {
        bytes.assign(reinterpret_cast<const char*>(data->bytes().data()), data->length());
    } else {
        return nullptr;
    }
    auto parsed = NSJSONSerialization::JSONObjectWithData(std::string_view(bytes));
    return parsed ? *parsed : nullptr;
}

// The class for a nested dictionary: the hook's answer, else the fallback.
rt::Class* classForDictionary(
    rt::Class* cls, bool askHook, const NSDictionary* dictionary, rt::Class* fallback)
{
    if (askHook && cls) {
        rt::Class* chosen = rt::send<rt::Class*>(cls, rt::sel("modelCustomClassForDictionary:"),
            rt::Ref<NSDictionary>(const_cast<NSDictionary*>(dictionary)));
        if (chosen)
            return chosen->instanceSide();
    }
    return fallback;
}

rt::Id modelFromElement(const JZKivModelPropertyMeta& meta, const NSDictionary* dictionary)
{
    rt::Class* cls = classForDictionary(
        meta._genericCls, meta._hasCustomClassFromDictionary, dictionary, meta._genericCls);
    rt::Id made = newInstance(cls);
    // Kept when it could be made, whatever the set answers.
    if (made)
        jzZYL_modelSetWithDictionary(made.get(), dictionary);
    return made;
}

const NSDictionary* asDictionary(const rt::Id& value)
{
    return dynamic_cast<const NSDictionary*>(value.get());
}

rt::Ref<NSString> trimmed(const NSString* text)
{
    const std::u16string& units = text->utf16();
    auto space = [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85
            || c == 0xA0 || c == 0x2028 || c == 0x2029 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A);
    };
    size_t begin = 0, end = units.size();
    while (begin < end && space(units[begin]))
        ++begin;
    while (end > begin && space(units[end - 1]))
        --end;
    return NSString::stringWithUTF16(units.substr(begin, end - begin));
}

// For platform classes this layer may lack: looked up once each, by name.
bool isAttributedText(const rt::Object* value)
{
    static rt::Class* const cls = rt::classFromString("NSAttributedString");
    return cls && rt::isKindOf(value, cls);
}

bool isDecimalNumber(const rt::Object* value)
{
    static rt::Class* const cls = rt::classFromString("NSDecimalNumber");
    return cls && rt::isKindOf(value, cls);
}

// The rules for properties of a Foundation kind.
void setFoundationValue(rt::Object* model, const rt::Id& value, const JZKivModelPropertyMeta& meta)
{
    if (isNull(value.get())) {
        setObject(meta, model, nullptr);
        return;
    }
    const rt::Object* object = value.get();
    switch (meta._nsType) {
    case JZKivEncodingTypeNSString:
    case JZKivEncodingTypeNSMutableString: {
        bool mutableKind = meta._nsType == JZKivEncodingTypeNSMutableString;
        rt::Ref<NSString> text;
        if (auto* given = dynamic_cast<const NSString*>(object))
            text = rt::Ref<NSString>(const_cast<NSString*>(given));
        else if (auto* number = dynamic_cast<const NSNumber*>(object))
            text = number->stringValueObject();
        else if (auto* data = dynamic_cast<const NSData*>(object)) {
            auto decoded = NSString::stringWithUTF8(
                std::string_view(reinterpret_cast<const char*>(data->bytes().data()), data->length()));
            if (!decoded)
                return;
            text = decoded->mutableCopy();
        } else if (auto* url = dynamic_cast<const NSURL*>(object))
            text = NSString::string(url->absoluteString());
        else if (isAttributedText(object))
            text = rt::send<rt::Ref<NSString>>(object, rt::sel("string"));
        else
            return;
        if (mutableKind && text && !text->isMutable())
            text = text->mutableCopy();
        setObject(meta, model, text.get());
        return;
    }
    case JZKivEncodingTypeNSValue:
        // Numbers are values on the platform; here they are no NSValue, so a number property of this
        // kind would only be cleared: it is left alone like any other value.
        if (dynamic_cast<const NSValue*>(object))
            setObject(meta, model, object);
        return;
    case JZKivEncodingTypeNSNumber:
        setObject(meta, model, numberFromValue(object).get());
        return;
    case JZKivEncodingTypeNSDecimalNumber:
        if (isDecimalNumber(object))
            setObject(meta, model, object);
        return;
    case JZKivEncodingTypeNSData:
    case JZKivEncodingTypeNSMutableData: {
        bool mutableKind = meta._nsType == JZKivEncodingTypeNSMutableData;
        if (auto* data = dynamic_cast<const NSData*>(object)) {
            if (mutableKind && !dynamic_cast<const NSMutableData*>(object)) {
                auto copy = NSMutableData::data();
                copy->appendBytes(data->bytes());
                setObject(meta, model, copy.get());
            } else {
                setObject(meta, model, object);
            }
        } else if (auto* text = dynamic_cast<const NSString*>(object)) {
            std::string utf8 = text->utf8();
            auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
            if (mutableKind) {
                auto copy = NSMutableData::data();
                copy->appendBytes(bytes);
                setObject(meta, model, copy.get());
            } else {
                setObject(meta, model, NSData::dataWithBytes(bytes).get());
            }
        }
        return;
    }
    case JZKivEncodingTypeNSDate:
        if (dynamic_cast<const NSDate*>(object))
            setObject(meta, model, object);
        else if (auto* text = dynamic_cast<const NSString*>(object))
            setObject(meta, model, dateFromValue(text).get());
        return;
    case JZKivEncodingTypeNSURL:
        if (dynamic_cast<const NSURL*>(object))
            setObject(meta, model, object);
        else if (auto* text = dynamic_cast<const NSString*>(object)) {
            auto clean = trimmed(text);
            if (clean->length() == 0)
                setObject(meta, model, nullptr);
            else
                setObject(meta, model, NSURL::URLWithString(clean->utf8()).get());
        }
        return;
    case JZKivEncodingTypeNSArray:
    case JZKivEncodingTypeNSMutableArray: {
        bool mutableKind = meta._nsType == JZKivEncodingTypeNSMutableArray;
        rt::Ref<NSArray> source;
        if (auto* array = dynamic_cast<const NSArray*>(object))
            source = rt::Ref<NSArray>(const_cast<NSArray*>(array));
        else if (auto* set = dynamic_cast<const NSSet*>(object))
            source = set->allObjects();
        else
            return;
        if (meta._genericCls) {
            auto made = NSMutableArray::array();
            for (const auto& element : *source) {
                if (rt::isKindOf(element.get(), meta._genericCls))
                    made->addObject(element);
                else if (auto* dictionary = asDictionary(element)) {
                    if (rt::Id model = modelFromElement(meta, dictionary))
                        made->addObject(model);
                }
            }
            setObject(meta, model, made.get());
        } else if (mutableKind) {
            setObject(meta, model, source->mutableCopy().get());
        } else {
            setObject(meta, model, source.get());
        }
        return;
    }
    case JZKivEncodingTypeNSDictionary:
    case JZKivEncodingTypeNSMutableDictionary: {
        auto* dictionary = dynamic_cast<const NSDictionary*>(object);
        if (!dictionary)
            return;
        if (meta._genericCls) {
            auto made = NSMutableDictionary::dictionary();
            for (const auto& [key, element] : *dictionary) {
                if (auto* inner = asDictionary(element)) {
                    if (rt::Id model = modelFromElement(meta, inner))
                        made->setObject(model, key);
                }
            }
            setObject(meta, model, made.get());
        } else if (meta._nsType == JZKivEncodingTypeNSMutableDictionary) {
            setObject(meta, model, dictionary->mutableCopy().get());
        } else {
            setObject(meta, model, object);
        }
        return;
    }
    case JZKivEncodingTypeNSSet:
    case JZKivEncodingTypeNSMutableSet: {
        rt::Ref<NSSet> source;
        if (auto* array = dynamic_cast<const NSArray*>(object))
            source = NSSet::setWithArray(array);
        else if (auto* set = dynamic_cast<const NSSet*>(object))
            source = rt::Ref<NSSet>(const_cast<NSSet*>(set));
        if (meta._genericCls) {
            auto made = NSMutableSet::set();
            if (source) {
                auto elements = source->allObjects();
                for (const auto& element : *elements) {
                    if (rt::isKindOf(element.get(), meta._genericCls))
                        made->addObject(element);
                    else if (auto* dictionary = asDictionary(element)) {
                        if (rt::Id model = modelFromElement(meta, dictionary))
                            made->addObject(model);
                    }
                }
            }
            setObject(meta, model, made.get());
        } else if (meta._nsType == JZKivEncodingTypeNSMutableSet) {
            if (source)
                setObject(meta, model, source->mutableCopy().get());
        } else if (source) {
            setObject(meta, model, source.get());
        }
        return;
    }
    default:
        return;
    }
}

rt::Class* rootBlockClass()
{
    static rt::Class* cls = [] {
        rt::Class* walk = rt::Block::make([] {})->isa();
        while (walk->superclass() && walk->superclass() != rt::Object::staticClass())
            walk = walk->superclass();
        return walk;
    }();
    return cls;
}

// A plain script object keeps its identity but takes both of the dictionary's maps: setting it
// through its one mapped key would replace its visible entries alone and leave the rest stale.
void replacePlainObjectEntries(ZYLJSONObject& object, const NSDictionary* dictionary)
{
    auto fresh = rt::make<ZYLJSONObject>(Any(rt::Id(const_cast<NSDictionary*>(dictionary))), nullptr, false);
    object.replaceMaps(*fresh);
}

// Rule C for kind 14: objects that are not of a Foundation kind.
void setObjectValue(rt::Object* model, const rt::Id& value, const JZKivModelPropertyMeta& meta)
{
    if (isNull(value.get())) {
        setObject(meta, model, nullptr);
        return;
    }
    if (!meta._cls || rt::isKindOf(value.get(), meta._cls)) {
        setObject(meta, model, value.get());
        return;
    }
    auto* dictionary = asDictionary(value);
    if (!dictionary)
        return;
    if (meta._getterMethod) {
        if (rt::Id existing = model::getObject(meta, model)) {
            if (auto* plain = dynamic_cast<ZYLJSONObject*>(existing.get()))
                replacePlainObjectEntries(*plain, dictionary);
            else
                jzZYL_modelSetWithDictionary(existing.get(), dictionary);
            return;
        }
    }
    rt::Class* cls = meta._cls;
    // The hook belongs to the element class when there is one, else to the declared class.
    if (meta._hasCustomClassFromDictionary)
        cls = classForDictionary(
            meta._genericCls ? meta._genericCls : meta._cls, true, dictionary, meta._genericCls);
    rt::Id result;
    if (cls && cls->name() == "ZYLJSONObject") {
        result = rt::make<ZYLJSONObject>(Any(rt::Id(const_cast<NSDictionary*>(dictionary))), nullptr, false);
    } else if (cls && cls->name() == "ZYLCallback") {
        if (rt::Id id = dictionary->objectForKey("callbackId")) {
            auto* number = dynamic_cast<NSNumber*>(id.get());
            auto callback = JZZYLProxy::getZYLCallBackWithId(number ? number->longLongValue()
                    : numberFromValue(id.get()) ? numberFromValue(id.get())->longLongValue()
                                                : 0,
                false);
            if (auto* block = dynamic_cast<rt::Block*>(dictionary->objectForKey("wxCallback").get()))
                callback->setWxCallabck(rt::Ref<rt::Block>(block));
            callback->setCallbackName(meta._nameText);
            result = callback;
        }
    } else if (cls) {
        result = newInstance(cls);
        if (result)
            jzZYL_modelSetWithDictionary(result.get(), dictionary);
    }
    setObject(meta, model, result.get());
}

} // namespace

void JZModelSetValueForProperty(rt::Object* model, const rt::Id& value, const JZKivModelPropertyMeta& meta)
{
    if (!model || !meta._setterMethod)
        return;
    uint64_t kind = meta.kind();
    if (meta._isCNumber) {
        auto number = numberFromValue(value.get());
        switch (kind) {
        case JZKivEncodingTypeBool:
            return setScalar<bool>(meta, model, number && number->boolValue());
        case JZKivEncodingTypeInt8:
            return setScalar<signed char>(meta, model, number ? number->charValue() : 0);
        case JZKivEncodingTypeUInt8:
            return setScalar<unsigned char>(meta, model, number ? number->unsignedCharValue() : 0);
        case JZKivEncodingTypeInt16:
            return setScalar<short>(meta, model, number ? number->shortValue() : 0);
        case JZKivEncodingTypeUInt16:
            return setScalar<unsigned short>(meta, model, number ? number->unsignedShortValue() : 0);
        case JZKivEncodingTypeInt32:
            return setScalar<int>(meta, model, number ? number->intValue() : 0);
        case JZKivEncodingTypeUInt32:
            return setScalar<unsigned>(meta, model, number ? number->unsignedIntValue() : 0);
        case JZKivEncodingTypeInt64:
            return setScalar<long long>(meta, model, number ? number->longLongValue() : 0);
        case JZKivEncodingTypeUInt64:
            return setScalar<unsigned long long>(meta, model, number ? number->unsignedLongLongValue() : 0);
        case JZKivEncodingTypeFloat: {
            float f = number ? number->floatValue() : 0;
            return setScalar<float>(meta, model, std::isfinite(f) ? f : 0);
        }
        case JZKivEncodingTypeDouble: {
            double d = number ? number->doubleValue() : 0;
            return setScalar<double>(meta, model, std::isfinite(d) ? d : 0);
        }
        case JZKivEncodingTypeLongDouble: {
            // Written at its own width: a double in a long double's slot would be read as garbage.
            double d = number ? number->doubleValue() : 0;
            return setScalar<long double>(meta, model, std::isfinite(d) ? d : 0);
        }
        default:
            return;
        }
    }
    if (meta._nsType != JZKivEncodingTypeNSUnknown) {
        setFoundationValue(model, value, meta);
        return;
    }
    const rt::Object* object = value.get();
    switch (kind) {
    case JZKivEncodingTypeObject:
        setObjectValue(model, value, meta);
        return;
    case JZKivEncodingTypeClass:
        if (isNull(object))
            setScalar<rt::Class*>(meta, model, nullptr);
        else if (auto* text = dynamic_cast<const NSString*>(object)) {
            if (rt::Class* cls = rt::classFromString(text->utf8()))
                setScalar<rt::Class*>(meta, model, cls);
        } else if (auto* cls = dynamic_cast<const rt::Class*>(object))
            setScalar<rt::Class*>(meta, model, const_cast<rt::Class*>(cls));
        return;
    case JZKivEncodingTypeSEL:
        if (isNull(object))
            setScalar<rt::SEL>(meta, model, nullptr);
        else if (auto* text = dynamic_cast<const NSString*>(object)) {
            if (rt::SEL selector = text->length() ? rt::sel(text->utf8()) : nullptr)
                setScalar<rt::SEL>(meta, model, selector);
        }
        return;
    case JZKivEncodingTypeBlock:
        if (isNull(object))
            setObject(meta, model, nullptr);
        else if (rt::isKindOf(object, rootBlockClass()))
            setObject(meta, model, object);
        return;
    case JZKivEncodingTypeStruct:
    case JZKivEncodingTypeUnion:
    case JZKivEncodingTypeCArray:
        if (auto* boxed = dynamic_cast<const NSValue*>(object)) {
            if (meta._info && meta._info->typeEncoding == boxed->objCType()) {
                try {
                    setValueForKey(model, value, meta._name->utf8());
                } catch (const rt::Exception&) {
                    // A value the accessor refuses leaves the property as it was.
                }
            }
        }
        return;
    case JZKivEncodingTypePointer:
    case JZKivEncodingTypeCString:
        if (isNull(object))
            setScalar<void*>(meta, model, nullptr);
        else if (auto* boxed = dynamic_cast<const NSValue*>(object)) {
            if (std::string_view(boxed->objCType()) == "^v") {
                void* pointer = nullptr;
                boxed->getValueUnchecked(&pointer);
                setScalar<void*>(meta, model, pointer);
            }
        }
        return;
    default:
        return;
    }
}

// ---- Dictionaries into models -------------------------------------------------------------------

namespace {

// The value under one key or key path, or nothing; every step before the last must be a dictionary.
rt::Id valueForKeyPath(const NSDictionary* dictionary, const std::vector<rt::Ref<NSString>>& path)
{
    const NSDictionary* level = dictionary;
    rt::Id value;
    for (size_t i = 0; i < path.size(); ++i) {
        value = level->objectForKey(path[i].get());
        if (i + 1 == path.size())
            break;
        level = dynamic_cast<const NSDictionary*>(value.get());
        if (!level)
            return nullptr;
    }
    return value;
}

rt::Id lookupValue(const NSDictionary* dictionary, const JZKivModelPropertyMeta& meta)
{
    if (!meta._mappedToKeyArray.empty()) {
        for (const auto& key : meta._mappedToKeyArray) {
            rt::Id value;
            if (auto* text = std::get_if<rt::Ref<NSString>>(&key))
                value = dictionary->objectForKey(text->get());
            else
                value = valueForKeyPath(dictionary, std::get<std::vector<rt::Ref<NSString>>>(key));
            if (value)
                return value;
        }
        return nullptr;
    }
    if (!meta._mappedToKeyPath.empty())
        return valueForKeyPath(dictionary, meta._mappedToKeyPath);
    return meta._mappedToKey ? dictionary->objectForKey(meta._mappedToKey.get()) : nullptr;
}

void entryStep(rt::Object* model, const NSDictionary* outer, const JZKivModelMeta& modelMeta,
    const rt::Object* key, const rt::Id& value)
{
    auto* text = dynamic_cast<const NSString*>(key);
    if (!text)
        return;
    auto found = modelMeta._mapper.find(text->utf16());
    if (found == modelMeta._mapper.end())
        return;
    for (JZKivModelPropertyMeta* meta = found->second; meta; meta = meta->_next) {
        if (!meta->_setterMethod)
            continue;
        if (meta->_cls && meta->_cls == callbackClass()) {
            if (dynamic_cast<const ZYLCallback*>(value.get())) {
                JZModelSetValueForProperty(model, value, *meta);
                continue;
            }
            auto made = NSMutableDictionary::dictionary();
            if (dynamic_cast<const NSNumber*>(value.get()))
                made->setObject(value, "callbackId");
            if (rt::Id block = outer->objectForKey("wxCallback"))
                made->setObject(block, "wxCallback");
            JZModelSetValueForProperty(model, made, *meta);
            continue;
        }
        auto* nested = dynamic_cast<const NSDictionary*>(value.get());
        if (nested && meta->_clsHasCallbackProperty) {
            if (rt::Id block = outer->objectForKey("wxCallback")) {
                // Into a copy: the caller's dictionary (maybe immutable, maybe still in use) stays as it was.
                auto copy = nested->mutableCopy();
                copy->setObject(block, "wxCallback");
                JZModelSetValueForProperty(model, copy, *meta);
                continue;
            }
        }
        JZModelSetValueForProperty(model, value, *meta);
    }
}

} // namespace

rt::Ref<NSDictionary> _jzZYL_dictionaryWithJSON(const rt::Object* json)
{
    rt::Id parsed = parseJSONContainer(json);
    return rt::dynamicCast<NSDictionary>(parsed);
}

bool jzZYL_modelSetWithDictionary(rt::Object* model, const rt::Object* dictionaryObject)
{
    auto* given = dynamic_cast<const NSDictionary*>(dictionaryObject);
    if (!model || !given)
        return false;
    auto meta = JZKivModelMeta::metaWithClass(model->isa());
    if (!meta || meta->_keyMappedCount == 0)
        return false;
    rt::Ref<NSDictionary> dictionary(const_cast<NSDictionary*>(given));
    if (meta->_hasCustomWillTransformFromDictionary) {
        rt::Id answer
            = rt::send<rt::Id>(model, rt::sel("modelCustomWillTransformFromDictionary:"), dictionary);
        dictionary = rt::dynamicCast<NSDictionary>(answer);
        if (!dictionary)
            return false;
    }
    for (const auto& [key, value] : *dictionary)
        entryStep(model, dictionary.get(), *meta, key.get(), value);
    for (auto* list : { &meta->_keyPathPropertyMetas, &meta->_multiKeysPropertyMetas }) {
        for (JZKivModelPropertyMeta* property : *list) {
            if (!property->_setterMethod)
                continue;
            if (rt::Id value = lookupValue(dictionary.get(), *property))
                JZModelSetValueForProperty(model, value, *property);
        }
    }
    if (meta->_hasCustomTransformFromDictionary)
        return rt::send<bool>(model, rt::sel("modelCustomTransformFromDictionary:"), dictionary);
    return true;
}

bool jzZYL_modelSetWithJSON(rt::Object* model, const rt::Object* json)
{
    auto dictionary = _jzZYL_dictionaryWithJSON(json);
    return jzZYL_modelSetWithDictionary(model, dictionary.get());
}

rt::Id jzZYL_modelWithDictionary(rt::Class* cls, const rt::Object* dictionaryObject)
{
    auto* dictionary = dynamic_cast<const NSDictionary*>(dictionaryObject);
    if (!cls || !dictionary)
        return nullptr;
    cls = cls->instanceSide();
    auto meta = JZKivModelMeta::metaWithClass(cls);
    if (meta && meta->_hasCustomClassFromDictionary)
        cls = classForDictionary(cls, true, dictionary, cls);
    rt::Id made = newInstance(cls);
    if (!made || !jzZYL_modelSetWithDictionary(made.get(), dictionary))
        return nullptr;
    return made;
}

rt::Id jzZYL_modelWithJSON(rt::Class* cls, const rt::Object* json)
{
    // Text is read straight into models; dictionaries and bytes take the dictionary path.
    if (auto* text = dynamic_cast<const NSString*>(json)) {
        if (auto made = model::directModelWithJSON(cls, *text))
            return *made;
    }
    auto dictionary = _jzZYL_dictionaryWithJSON(json);
    return jzZYL_modelWithDictionary(cls, dictionary.get());
}

rt::Id jzZYL_modelArrayWithClassArray(rt::Class* cls, const rt::Object* arrayObject)
{
    auto* array = dynamic_cast<const NSArray*>(arrayObject);
    if (!cls || !array)
        return nullptr;
    auto models = NSMutableArray::array();
    for (const auto& element : *array) {
        if (!dynamic_cast<const NSDictionary*>(element.get()))
            continue;
        if (rt::Id model = jzZYL_modelWithDictionary(cls, element.get()))
            models->addObject(model);
    }
    return models;
}

rt::Id jzZYL_modelArrayWithClass(rt::Class* cls, const rt::Object* json)
{
    if (auto* text = dynamic_cast<const NSString*>(json)) {
        if (auto models = model::directModelArrayWithJSON(cls, *text))
            return *models;
    }
    rt::Id parsed = parseJSONContainer(json);
    if (!dynamic_cast<const NSArray*>(parsed.get()))
        return nullptr;
    return jzZYL_modelArrayWithClassArray(cls, parsed.get());
}

rt::Id jzZYL_modelDictionaryWithClassDictionary(rt::Class* cls, const rt::Object* dictionaryObject)
{
    auto* dictionary = dynamic_cast<const NSDictionary*>(dictionaryObject);
    if (!cls || !dictionary)
        return nullptr;
    auto models = NSMutableDictionary::dictionary();
    for (const auto& [key, value] : *dictionary) {
        if (!dynamic_cast<const NSString*>(key.get()))
            continue;
        if (rt::Id model = jzZYL_modelWithDictionary(cls, value.get()))
            models->setObject(model, key);
    }
    return models;
}

rt::Id jzZYL_modelDictionaryWithClass(rt::Class* cls, const rt::Object* json)
{
    auto dictionary = _jzZYL_dictionaryWithJSON(json);
    if (!dictionary)
        return nullptr;
    return jzZYL_modelDictionaryWithClassDictionary(cls, dictionary.get());
}

} // namespace zyl
