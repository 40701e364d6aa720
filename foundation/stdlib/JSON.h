// The script's JSON object: JSON text to script values and back.
//
// Parsing never throws or logs. A failure answers nothing (or the caller's default) and, in the base
// package only, leaves one text in the API error record (Globals.h) under the calling thread's
// name; every parsing member clears that entry first. Texts are read as UTF-8 by the shared strict
// reader (platform/base/JSONText.h) with top-level scalars allowed.
//
// Script values as parsing makes them: a JSON object becomes a plain object (PlainObject.h) whose
// null-valued keys are kept as keys without value (`parseObject` drops them at every depth); an
// array becomes an Array<Optional<Any>> with absent elements for null; a string a String; a number
// a number object ("q" for integers that fit 64 bits, "Q" beyond, "d" otherwise); true and false
// boolean number objects inside containers. At the top level of `parse`, null answers nothing and
// true/false a native Bool, while numbers stay numbers: 1 is the number 1, not true.
//
// Stringify writes compact JSON with sorted keys, "/" escaped as "\/" (as the platform writer does),
// a plain object's present values only, absent values inside containers as null, and non-finite
// numbers inside containers as null (a top-level non-finite number has no text: "").
#pragma once

#include "foundation/core/Coding.h"
#include "foundation/stdlib/MapSetBool.h"
#include "foundation/stdlib/PlainObject.h"

#include "platform/base/NSString.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <typeinfo>
#include <vector>

namespace zyl {

// A value that chooses its own JSON form: it is written as whatever toJSON() answers. Runtime
// objects take part by deriving from it too.
class IJSONStringify {
public:
    virtual ~IJSONStringify() = default;
    virtual Any toJSON() const = 0;
};

// The plain-object type of the typed parsing members.
using ZYLJSONObjectRef = rt::Ref<ZYLJSONObject>;

// The failure texts of the parsing members.
inline constexpr const char16_t* kJSONErrorNoData
    = u"This string cannot be converted to data, please check the string you want to parse!";
inline constexpr const char16_t* kJSONErrorNullInNonNull
    = u"The specified non-null type cannot contain null. Check the string to be parsed!";
inline constexpr const char16_t* kJSONErrorWrongType
    = u"The string cannot be parsed to the specified type. Check the string or the type to be parsed!";

class JSON final {
public:
    // ---- Parsing ----------------------------------------------------------------------------
    static Any parse(const String& text);
    static Any parse(const String& text, const Any& defaultValue);
    // A plain object, or nothing (E3 for JSON that is not an object).
    static Any parseObject(const String& text);
    static Any parseObject(const String& text, const Any& defaultValue);
    // The elements, or nothing (E3 for JSON that is not an array; nothing, unrecorded, for an array
    // with a null element at its top level).
    static std::optional<std::vector<Any>> parseArray(const String& text);
    static std::vector<Any> parseArray(const String& text, const std::vector<Any>& defaultValue);

    // The cleaning and conversion steps over values as read (Coding.h), for the typed members and
    // the runtime core: null markers become absent values, maps plain objects.
    static Any removeNSNullValues(const DictionaryStorage& dictionary);
    static Any removeNSNullValues(const ArrayStorage& array);
    static bool includeNSNullValue(const ArrayStorage& array);
    static bool includeNSNullValue(const DictionaryStorage& dictionary);
    // Whether any inner map holds the null marker as a value (one level down).
    static bool includeNSNullValueInMaps(const DictionaryStorage& mapOfMaps);
    // Whether any element map holds the null marker as a value (elements in order).
    static bool includeNSNullValueInMaps(const ArrayStorage& listOfMaps);
    static Any deepMapArrayToJSONObject(const Any& array);
    // A plain object of a map with the conversion the plain object's own constructor makes: null
    // markers dropped, nested maps plain objects, nested lists converted.
    static Any makeJSONObject(const Any& map);

    // ---- Stringify --------------------------------------------------------------------------
    // Nothing only when the written bytes are not UTF-8, which this writer never makes.
    static std::optional<String> stringify(const Any& value);
    // The encodable form: null for nothing, "" when encoding fails (a non-finite number). A value
    // that also chooses its own JSON form is written as that form.
    template <Encodable T> static String stringify(const std::optional<T>& value)
    {
        if (!value)
            return u"null";
        if constexpr (std::is_base_of_v<IJSONStringify, T>)
            return stringify(getToJsonValue(*value)).value_or(String {});
        try {
            JSONEncoder encoder;
            return fromUTF8(encoder.encode(*value));
        } catch (const EncodingError&) {
            return {};
        }
    }
    static Any getToJsonValue(const IJSONStringify& value);
    static Any deepTransformArrayToMapArray(const Any& array);
    static Any deepTransformDicToMapDic(const Any& dictionary);
    static Any deepJsonObjectToMap(const Any& object);
    // The runtime core's model mapper text (zylJsonObjectToString) for values the writer cannot
    // take; without one such values give the empty text.
    using ModelMapper = std::function<std::optional<String>(const Any&)>;
    static void setModelMapper(ModelMapper mapper);

    // ---- Typed parsing ----------------------------------------------------------------------
    template <class T> static std::optional<T> parse(const String& text, As<T>);
    template <class T> static T parse(const String& text, const T& defaultValue, As<T> type)
    {
        auto value = parse(text, type);
        return value ? std::move(*value) : defaultValue;
    }
    template <class T> static std::optional<T> parseObject(const String& text, As<T>);
    template <class T> static T parseObject(const String& text, const T& defaultValue, As<T> type)
    {
        auto value = parseObject(text, type);
        return value ? std::move(*value) : defaultValue;
    }
    template <class T> static std::optional<std::vector<T>> parseArray(const String& text, As<T>);
    template <class T>
    static std::vector<T> parseArray(const String& text, const std::vector<T>& defaultValue, As<T> type)
    {
        auto value = parseArray(text, type);
        return value ? std::move(*value) : defaultValue;
    }

    // ---- Decodable parsing ------------------------------------------------------------------
    // parse and parseObject are one operation; the decoder's description is recorded on failure.
    template <Decodable T> static std::optional<T> parse(const String& text, Decode<T>)
    {
        auto utf8 = beginParsing(text);
        if (!utf8)
            return std::nullopt;
        try {
            return JSONDecoder {}.decode<T>(*utf8);
        } catch (const DecodingError& error) {
            recordFailure(error.localizedDescription());
            return std::nullopt;
        }
    }
    template <Decodable T> static std::optional<T> parseObject(const String& text, Decode<T> type)
    {
        return parse(text, type);
    }
    template <Decodable T> static std::optional<std::vector<T>> parseArray(const String& text, Decode<T>)
    {
        return parse(text, Decode<std::vector<T>> {});
    }
    template <Decodable T> static T parse(const String& text, const T& defaultValue, Decode<T> type)
    {
        auto value = parse(text, type);
        return value ? std::move(*value) : defaultValue;
    }
    template <Decodable T> static T parseObject(const String& text, const T& defaultValue, Decode<T> type)
    {
        return parse(text, defaultValue, type);
    }
    template <Decodable T>
    static std::vector<T> parseArray(const String& text, const std::vector<T>& defaultValue, Decode<T> type)
    {
        auto value = parseArray(text, type);
        return value ? std::move(*value) : defaultValue;
    }

    // The shared preamble: clears the record, answers the UTF-8 text or records E1.
    static std::optional<std::string> beginParsing(const String& text);
    static void recordFailure(std::string_view utf8Message);
    static void recordFailure(const char16_t* message);
    // The preamble, then the value as read (Coding.h), or nothing after recording the reader's text.
    static std::optional<Any> readAsRead(const String& text);
};

// ---- Typed parsing, by the kind of the requested type -------------------------------------------

namespace json_detail {

// The plain-object type or a subclass of it.
template <class T> struct IsPlainObjectRef : std::false_type {
};
template <class U>
struct IsPlainObjectRef<rt::Ref<U>> : std::bool_constant<std::is_base_of_v<ZYLJSONObject, U>> {
};

template <class T> struct IsVector : std::false_type {
};
template <class T> struct IsVector<std::vector<T>> : std::true_type {
    using Element = T;
};

} // namespace json_detail

template <class T> std::optional<std::vector<T>> JSON::parseArray(const String& text, As<T>)
{
    auto read = readAsRead(text);
    if (!read)
        return std::nullopt;
    const ArrayStorage* list = read->arrayStorage();
    if (!list) {
        recordFailure(kJSONErrorWrongType);
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, Number>) {
        bool allNumbers = true;
        for (const auto& item : list->items)
            allNumbers = allNumbers && dynamic_cast<const NSNumber*>(item.objectPointer());
        if (allNumbers)
            return cast<std::vector<Number>>(*read);
    }
    if constexpr (json_detail::IsPlainObjectRef<T>::value) {
        bool allMaps = std::all_of(
            list->items.begin(), list->items.end(), [](const Any& item) { return item.dictionaryStorage(); });
        if (!allMaps) {
            recordFailure(kJSONErrorWrongType);
            return std::nullopt;
        }
        std::vector<T> objects;
        objects.reserve(list->items.size());
        for (const auto& item : list->items) {
            // A new plain object is of no subclass: the list then has no elements of that type.
            auto object = cast<T>(makeJSONObject(removeNSNullValues(*item.dictionaryStorage())));
            if (!object)
                return std::nullopt;
            objects.push_back(std::move(*object));
        }
        return objects;
    } else {
        auto converted = cast<std::vector<T>>(*read);
        if (!converted) {
            recordFailure(kJSONErrorWrongType);
            return std::nullopt;
        }
        if constexpr (std::is_same_v<T, std::optional<Any>>) {
            return cast<std::vector<T>>(deepMapArrayToJSONObject(removeNSNullValues(*list)));
        } else if constexpr (std::is_same_v<T, Map<String, std::optional<Any>>>) {
            return cast<std::vector<T>>(removeNSNullValues(*list));
        } else if constexpr (std::is_same_v<T, Any>) {
            if (includeNSNullValue(*list))
                return std::nullopt;
            return cast<std::vector<T>>(deepMapArrayToJSONObject(removeNSNullValues(*list)));
        } else if constexpr (std::is_same_v<T, Map<String, Any>>) {
            if (includeNSNullValueInMaps(*list)) {
                recordFailure(kJSONErrorNullInNonNull);
                return std::nullopt;
            }
            return cast<std::vector<T>>(removeNSNullValues(*list));
        } else {
            return converted;
        }
    }
}

template <class T> std::optional<T> JSON::parse(const String& text, As<T>)
{
    auto read = readAsRead(text);
    if (!read)
        return std::nullopt;
    const Any& value = *read;
    if constexpr (json_detail::IsPlainObjectRef<T>::value) {
        // Nothing, unrecorded, for a subclass: the new plain object is not of the requested type.
        if (auto* map = value.dictionaryStorage())
            return cast<T>(makeJSONObject(removeNSNullValues(*map)));
        recordFailure(kJSONErrorWrongType);
        return std::nullopt;
    } else if constexpr (
        std::is_same_v<T,
            std::vector<
                Any>> || std::is_same_v<T, std::vector<std::optional<Any>>> || std::is_same_v<T, std::vector<ZYLJSONObjectRef>>) {
        if (value.arrayStorage())
            return parseArray(text, As<typename json_detail::IsVector<T>::Element> {});
        recordFailure(kJSONErrorWrongType);
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, Number> || std::is_same_v<T, rt::Ref<NSString>>) {
        if (auto converted = cast<T>(value); converted && !value.isNull())
            return converted;
        recordFailure(kJSONErrorWrongType);
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, Any> || std::is_same_v<T, std::optional<Any>>) {
        if (value.isNull())
            return std::nullopt;
        if (value.arrayStorage()) {
            auto list = parseArray(text, As<Any> {});
            if (!list)
                return std::nullopt;
            return T(Any::array(std::move(*list), "Array<Any>"));
        }
        if (auto* map = value.dictionaryStorage())
            return T(removeNSNullValues(*map));
        return T(value);
    } else {
        auto converted = cast<T>(value);
        if (!converted) {
            recordFailure(kJSONErrorWrongType);
            return std::nullopt;
        }
        if constexpr (std::is_same_v<T, Map<String, Any>>) {
            if (includeNSNullValue(*value.dictionaryStorage())) {
                recordFailure(kJSONErrorNullInNonNull);
                return std::nullopt;
            }
            return cast<T>(removeNSNullValues(*value.dictionaryStorage()));
        } else if constexpr (
            std::is_same_v<T,
                Map<String,
                    std::optional<Any>>> || std::is_same_v<T, Map<String, Map<String, std::optional<Any>>>>) {
            return cast<T>(removeNSNullValues(*value.dictionaryStorage()));
        } else if constexpr (std::is_same_v<T, Map<String, Map<String, Any>>>) {
            if (includeNSNullValueInMaps(*value.dictionaryStorage())) {
                recordFailure(kJSONErrorNullInNonNull);
                return std::nullopt;
            }
            return cast<T>(removeNSNullValues(*value.dictionaryStorage()));
        } else if constexpr (std::is_same_v<T, std::vector<Map<String, Any>>>) {
            if (includeNSNullValueInMaps(*value.arrayStorage())) {
                recordFailure(kJSONErrorNullInNonNull);
                return std::nullopt;
            }
            return cast<T>(removeNSNullValues(*value.arrayStorage()));
        } else if constexpr (std::is_same_v<T, std::vector<Map<String, std::optional<Any>>>>) {
            return cast<T>(removeNSNullValues(*value.arrayStorage()));
        } else {
            if (auto* list = value.arrayStorage())
                return cast<T>(removeNSNullValues(*list));
            if (auto* map = value.dictionaryStorage())
                return cast<T>(removeNSNullValues(*map));
            return converted;
        }
    }
}

template <class T> std::optional<T> JSON::parseObject(const String& text, As<T>)
{
    auto read = readAsRead(text);
    if (!read)
        return std::nullopt;
    const DictionaryStorage* map = read->dictionaryStorage();
    if (map) {
        if constexpr (json_detail::IsPlainObjectRef<T>::value) {
            // A subclass is not what the new plain object is: no row matches.
            if (auto object = cast<T>(makeJSONObject(removeNSNullValues(*map))))
                return object;
        } else if constexpr (std::is_same_v<T, Any> || std::is_same_v<T, std::optional<Any>>) {
            return T(makeJSONObject(removeNSNullValues(*map)));
        } else {
            if (cast<T>(*read))
                return cast<T>(removeNSNullValues(*map));
        }
    }
    recordFailure(kJSONErrorNoData);
    return std::nullopt;
}

// ---- Decoding values of any type (Coding.h) -------------------------------------------------------

namespace json_detail {

template <class T>
struct IsAnyValue : std::bool_constant<std::is_same_v<T, Any> || std::is_same_v<T, std::optional<Any>>> {
};

// The value under a key converted to the requested type; nothing when it cannot be.
template <class T> std::optional<T> decodedAs(const Any& value)
{
    constexpr bool takesPlainObject
        = IsPlainObjectRef<T>::value || std::is_same_v<T, rt::Id> || IsAnyValue<T>::value;
    if constexpr (takesPlainObject) {
        if (auto* map = value.dictionaryStorage())
            return cast<T>(JSON::makeJSONObject(JSON::removeNSNullValues(*map)));
    }
    constexpr bool arrayOfAny = std::is_same_v<T, std::vector<Any>> || IsAnyValue<T>::value;
    if constexpr (arrayOfAny || std::is_same_v<T, std::vector<std::optional<Any>>>) {
        if (auto* list = value.arrayStorage()) {
            std::vector<Any> items;
            items.reserve(list->items.size());
            for (const auto& item : list->items) {
                if (item.isNull()) {
                    if (arrayOfAny)
                        return std::nullopt;
                    items.emplace_back();
                } else if (auto* map = item.dictionaryStorage()) {
                    items.push_back(JSON::makeJSONObject(JSON::removeNSNullValues(*map)));
                } else if (auto* inner = item.arrayStorage()) {
                    items.push_back(JSON::deepMapArrayToJSONObject(JSON::removeNSNullValues(*inner)));
                } else {
                    items.push_back(item);
                }
            }
            if constexpr (IsAnyValue<T>::value)
                return T(Any::array(std::move(items)));
            else
                return cast<T>(Any::array(std::move(items),
                    std::is_same_v<T, std::vector<Any>> ? "Array<Any>" : "Array<Optional<Any>>"));
        }
    }
    if constexpr (std::is_same_v<T, std::vector<ZYLJSONObjectRef>>) {
        if (auto* list = value.arrayStorage()) {
            if (std::all_of(list->items.begin(), list->items.end(),
                    [](const Any& item) { return item.dictionaryStorage(); })) {
                T objects;
                for (const auto& item : list->items)
                    objects.push_back(*cast<ZYLJSONObjectRef>(
                        JSON::makeJSONObject(JSON::removeNSNullValues(*item.dictionaryStorage()))));
                return objects;
            }
        }
    }
    if (!cast<T>(value))
        return std::nullopt;
    if constexpr (IsAnyValue<T>::value) {
        if (value.isNull())
            return std::nullopt;
        return T(value);
    } else {
        if constexpr (std::is_same_v<T, Map<String, Any>>) {
            if (JSON::includeNSNullValue(*value.dictionaryStorage()))
                return std::nullopt;
        } else if constexpr (std::is_same_v<T, Map<String, Map<String, Any>>>) {
            if (JSON::includeNSNullValueInMaps(*value.dictionaryStorage()))
                return std::nullopt;
        } else if constexpr (std::is_same_v<T, std::vector<Map<String, Any>>>) {
            if (JSON::includeNSNullValueInMaps(*value.arrayStorage()))
                return std::nullopt;
        }
        if (auto* list = value.arrayStorage())
            return cast<T>(JSON::removeNSNullValues(*list));
        if (auto* map = value.dictionaryStorage())
            return cast<T>(JSON::removeNSNullValues(*map));
        return cast<T>(value);
    }
}

} // namespace json_detail

template <class T> T KeyedDecodingContainer::decode(As<T>, const String& key) const
{
    if constexpr (std::is_same_v<T, Number>) {
        try {
            return NSNumber::numberWithLongLong(decode<long long>(key));
        } catch (const DecodingError&) {
            return NSNumber::numberWithDouble(decode<double>(key));
        }
    } else if constexpr (std::is_same_v<T, rt::Ref<NSString>>) {
        return NSString::string(toUTF8(decode<String>(key)));
    } else {
        const Any* value = nullptr;
        if (!sourceValue(key, value) || !value)
            throw getDecoderError(typeid(T).name(), key);
        if (auto decoded = json_detail::decodedAs<T>(*value))
            return std::move(*decoded);
        throw getDecoderError(typeid(T).name(), key);
    }
}

template <class T> std::optional<T> KeyedDecodingContainer::decodeIfPresent(As<T>, const String& key) const
{
    if constexpr (std::is_same_v<T, Number>) {
        try {
            if (auto n = decodeIfPresent<long long>(key))
                return NSNumber::numberWithLongLong(*n);
            return std::nullopt;
        } catch (const DecodingError&) {
            if (auto d = decodeIfPresent<double>(key))
                return NSNumber::numberWithDouble(*d);
            return std::nullopt;
        }
    } else if constexpr (std::is_same_v<T, rt::Ref<NSString>>) {
        if (auto text = decodeIfPresent<String>(key))
            return NSString::string(toUTF8(*text));
        return std::nullopt;
    } else {
        const Any* value = nullptr;
        if (!sourceValue(key, value) || !value)
            return std::nullopt;
        if (auto decoded = json_detail::decodedAs<T>(*value))
            return decoded;
        throw getDecoderError(typeid(T).name(), key);
    }
}

} // namespace zyl
