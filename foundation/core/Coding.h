// Coding of values to and from JSON, shared by the standard library's typed JSON parsing and the
// runtime core's coding of values of any type.
//
// Reading yields the JSON value "as read": objects as Dictionary<String, Any> values in reading
// order (a repeated key keeps its first place and its last value), arrays as Array<Any>, texts as
// String, numbers as number objects ("q", "Q" or "d", as the platform reader makes them), true and
// false as boolean number objects and null as the platform's null object.
//
// Decoding walks such a value. A type is Decodable when `Decoding<T>` has `static T decode(const
// Decoder&)`: the scalars (a number decodes to an integer type only when it holds an integer that
// fits, booleans only to Bool), String, Any (the value as read), optionals (null and absence give
// nothing), vectors, text-keyed unordered maps, and any type with `static T zylDecode(const
// Decoder&)`. Failures throw DecodingError, whose localized description is the platform's text.
// The decoder carries user information; the JSON decoder puts the source text under
// kJZZYLDecoderJSONString for decoders of values of any type.
//
// Encoding mirrors it: `Encoding<T>` has `static Any encode(const T&)` giving a JSON value (the
// scalars, String, optionals, vectors, text-keyed maps, and types with `Any zylEncode() const`), and
// JSONEncoder writes it compact with sorted keys.
#pragma once

#include "foundation/core/Any.h"

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zyl {

// The requested type of typed members (the script's `T.self`) and of decodable ones: the JSON
// library's parsing and the plain object's typed `assign` and `getArray`.
template <class T> struct As {
};
template <class T> struct Decode {
};

// The user-information key under which decoders find the JSON source text.
inline constexpr std::string_view kJZZYLDecoderJSONString = "kJZZYLDecoderJSONString";

using CodingUserInfo = std::map<std::string, Any>;

// The JSON value of UTF-8 text as read (see above), or the reader's localized description.
struct JSONReadResult {
    Any value;
    std::optional<std::string> error;
};
JSONReadResult readJSONValue(std::string_view utf8);

class DecodingError final : public std::exception {
public:
    enum class Kind : uint8_t { TypeMismatch, ValueNotFound, KeyNotFound, DataCorrupted };
    DecodingError(Kind kind, std::string codingPath, std::string debugDescription);
    Kind kind() const { return m_kind; }
    const std::string& codingPath() const { return m_codingPath; }
    const std::string& debugDescription() const { return m_debugDescription; }
    // The platform's text: "The data couldn’t be read because it is missing." for a missing key or
    // value, "The data couldn’t be read because it isn’t in the correct format." otherwise.
    std::string localizedDescription() const;
    const char* what() const noexcept override { return m_debugDescription.c_str(); }

private:
    Kind m_kind;
    std::string m_codingPath;
    std::string m_debugDescription;
};

class Decoder;

template <class T, class = void> struct Decoding;

template <class T>
concept Decodable = requires(const Decoder& decoder)
{
    {
        Decoding<T>::decode(decoder)
        } -> std::same_as<T>;
};

class KeyedDecodingContainer;
class UnkeyedDecodingContainer;

// One value being decoded, with its place in the document and the decoder's user information.
class Decoder final {
public:
    Decoder(const Any& value, const CodingUserInfo& userInfo, std::string codingPath = {})
        : m_value { value }
        , m_userInfo { userInfo }
        , m_codingPath { std::move(codingPath) }
    {
    }
    const Any& value() const { return m_value; }
    const CodingUserInfo& userInfo() const { return m_userInfo; }
    const std::string& codingPath() const { return m_codingPath; }
    // Null or absent.
    bool decodeNil() const;
    // Throws a type mismatch unless the value is an object / an array.
    KeyedDecodingContainer container() const;
    UnkeyedDecodingContainer unkeyedContainer() const;
    template <Decodable T> T decode() const { return Decoding<T>::decode(*this); }

    [[noreturn]] void typeMismatch(std::string_view expected) const;

private:
    const Any& m_value;
    const CodingUserInfo& m_userInfo;
    std::string m_codingPath;
};

class KeyedDecodingContainer final {
public:
    KeyedDecodingContainer(const Decoder& decoder, const DictionaryStorage& entries)
        : m_decoder { decoder }
        , m_entries { entries }
    {
    }
    bool contains(const String& key) const { return m_entries.find(Any(key)) != nullptr; }
    std::vector<String> allKeys() const;
    const Decoder& decoder() const { return m_decoder; }
    // Throws keyNotFound for a missing key and valueNotFound for null (unless T takes nothing).
    template <Decodable T> T decode(const String& key) const
    {
        const Any* value = m_entries.find(Any(key));
        if (!value)
            keyNotFound(key);
        Decoder nested(*value, m_decoder.userInfo(), path(key));
        if constexpr (!AdmitsNothing<T>::value)
            if (nested.decodeNil())
                valueNotFound(key);
        return Decoding<T>::decode(nested);
    }
    // Nothing for a missing key or null.
    template <Decodable T> std::optional<T> decodeIfPresent(const String& key) const
    {
        const Any* value = m_entries.find(Any(key));
        if (!value)
            return std::nullopt;
        Decoder nested(*value, m_decoder.userInfo(), path(key));
        if (nested.decodeNil())
            return std::nullopt;
        return Decoding<T>::decode(nested);
    }

    // Values of any type, the requested type known only at run time (As<T>): number and text
    // objects through the typed members above, anything else from the value under the key, converted
    // by the requested type (plain objects, lists of any values, maps; nulls removed where the type
    // takes none). Needs the source text in the user information, as the JSON decoder puts it.
    // Failures throw getDecoderError. Defined with the JSON helpers (foundation/stdlib/JSON.h).
    template <class T> T decode(As<T> type, const String& key) const;
    // Nothing for a missing key or missing source text; a value that cannot become T still throws.
    template <class T> std::optional<T> decodeIfPresent(As<T> type, const String& key) const;
    // The type mismatch of decoding `key` as `typeName`: its coding path is the key alone.
    DecodingError getDecoderError(std::string_view typeName, const String& key) const;
    // The value under the key, or nothing; false when the decoder carries no source text.
    bool sourceValue(const String& key, const Any*& value) const;

private:
    std::string path(const String& key) const;
    [[noreturn]] void keyNotFound(const String& key) const;
    [[noreturn]] void valueNotFound(const String& key) const;

    const Decoder& m_decoder;
    const DictionaryStorage& m_entries;
};

class UnkeyedDecodingContainer final {
public:
    UnkeyedDecodingContainer(const Decoder& decoder, const ArrayStorage& items)
        : m_decoder { decoder }
        , m_items { items }
    {
    }
    size_t count() const { return m_items.items.size(); }
    bool isAtEnd() const { return m_index >= count(); }
    template <Decodable T> T decode()
    {
        if (isAtEnd())
            pastEnd();
        size_t at = m_index++;
        Decoder nested(m_items.items[at], m_decoder.userInfo(), path(at));
        if constexpr (!AdmitsNothing<T>::value)
            if (nested.decodeNil())
                nullElement(at);
        return Decoding<T>::decode(nested);
    }

private:
    std::string path(size_t index) const;
    [[noreturn]] void pastEnd() const;
    [[noreturn]] void nullElement(size_t index) const;

    const Decoder& m_decoder;
    const ArrayStorage& m_items;
    size_t m_index { 0 };
};

namespace detail {
std::optional<bool> decodeBool(const Decoder&);
std::optional<long long> decodeSigned(const Decoder&, long long min, long long max);
std::optional<unsigned long long> decodeUnsigned(const Decoder&, unsigned long long max);
std::optional<double> decodeFloating(const Decoder&, bool asFloat);
} // namespace detail

template <class T> struct Decoding<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
    static T decode(const Decoder& decoder)
    {
        if constexpr (std::is_same_v<T, bool>) {
            if (auto b = detail::decodeBool(decoder))
                return *b;
            decoder.typeMismatch("Bool");
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            if (auto v
                = detail::decodeSigned(decoder, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()))
                return static_cast<T>(*v);
            decoder.typeMismatch(typeNameOf<T>());
        } else if constexpr (std::is_integral_v<T>) {
            if (auto v = detail::decodeUnsigned(decoder, std::numeric_limits<T>::max()))
                return static_cast<T>(*v);
            decoder.typeMismatch(typeNameOf<T>());
        } else {
            if (auto v = detail::decodeFloating(decoder, std::is_same_v<T, float>))
                return static_cast<T>(*v);
            decoder.typeMismatch(typeNameOf<T>());
        }
    }
};

template <> struct Decoding<String> {
    static String decode(const Decoder& decoder);
};

// The value as read.
template <> struct Decoding<Any> {
    static Any decode(const Decoder& decoder);
};

template <class T> struct Decoding<std::optional<T>, std::enable_if_t<Decodable<T>>> {
    static std::optional<T> decode(const Decoder& decoder)
    {
        if (decoder.decodeNil())
            return std::nullopt;
        return Decoding<T>::decode(decoder);
    }
};

template <class T> struct Decoding<std::vector<T>, std::enable_if_t<Decodable<T>>> {
    static std::vector<T> decode(const Decoder& decoder)
    {
        auto items = decoder.unkeyedContainer();
        std::vector<T> out;
        out.reserve(items.count());
        while (!items.isAtEnd())
            out.push_back(items.template decode<T>());
        return out;
    }
};

template <class T> struct Decoding<std::unordered_map<String, T>, std::enable_if_t<Decodable<T>>> {
    static std::unordered_map<String, T> decode(const Decoder& decoder)
    {
        auto keyed = decoder.container();
        std::unordered_map<String, T> out;
        for (const auto& key : keyed.allKeys())
            out.emplace(key, keyed.template decode<T>(key));
        return out;
    }
};

// Types that decode themselves.
template <class T>
struct Decoding<T,
    std::enable_if_t<std::is_same_v<decltype(T::zylDecode(std::declval<const Decoder&>())), T>>> {
    static T decode(const Decoder& decoder) { return T::zylDecode(decoder); }
};

// The platform's JSON decoder with default strategies: reads UTF-8 JSON text and decodes T from
// it, with the text itself under kJZZYLDecoderJSONString in the user information.
class JSONDecoder final {
public:
    CodingUserInfo userInfo;

    // Throws DecodingError (data corrupted, with the reader's description) for text that is not JSON.
    template <Decodable T> T decode(std::string_view utf8) const
    {
        CodingUserInfo info = userInfo;
        info[std::string(kJZZYLDecoderJSONString)] = Any(utf8);
        auto read = readJSONValue(utf8);
        if (read.error)
            throw DecodingError(DecodingError::Kind::DataCorrupted, "", *read.error);
        return Decoder(read.value, info).decode<T>();
    }
};

// ---- Encoding ---------------------------------------------------------------------------------

class EncodingError final : public std::exception {
public:
    explicit EncodingError(std::string description)
        : m_description { std::move(description) }
    {
    }
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    std::string m_description;
};

template <class T, class = void> struct Encoding;

template <class T>
concept Encodable = requires(const T& value)
{
    {
        Encoding<T>::encode(value)
        } -> std::same_as<Any>;
};

template <class T> struct Encoding<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
    static Any encode(const T& value) { return Any(value); }
};
template <> struct Encoding<String> {
    static Any encode(const String& value) { return Any(value); }
};
template <class T> struct Encoding<std::optional<T>, std::enable_if_t<Encodable<T>>> {
    static Any encode(const std::optional<T>& value) { return value ? Encoding<T>::encode(*value) : Any(); }
};
template <class T> struct Encoding<std::vector<T>, std::enable_if_t<Encodable<T>>> {
    static Any encode(const std::vector<T>& value)
    {
        std::vector<Any> items;
        items.reserve(value.size());
        for (const auto& item : value)
            items.push_back(Encoding<T>::encode(item));
        return Any::array(std::move(items));
    }
};
template <class T> struct Encoding<std::unordered_map<String, T>, std::enable_if_t<Encodable<T>>> {
    static Any encode(const std::unordered_map<String, T>& value)
    {
        std::vector<std::pair<Any, Any>> entries;
        for (const auto& [key, item] : value)
            entries.emplace_back(Any(key), Encoding<T>::encode(item));
        return Any::dictionary(std::move(entries), "Dictionary<String, Any>");
    }
};
template <class T>
struct Encoding<T, std::enable_if_t<std::is_same_v<decltype(std::declval<const T&>().zylEncode()), Any>>> {
    static Any encode(const T& value) { return value.zylEncode(); }
};

// A coding key made from any text, never from an integer; the keys of the nested maps that values
// of any type write.
class DynamicCodingKey final {
public:
    static std::optional<DynamicCodingKey> make(String stringValue)
    {
        return DynamicCodingKey(std::move(stringValue));
    }
    static std::optional<DynamicCodingKey> make(int) { return std::nullopt; }
    const String& stringValue() const { return m_stringValue; }
    std::optional<int> intValue() const { return std::nullopt; }

private:
    explicit DynamicCodingKey(String stringValue)
        : m_stringValue { std::move(stringValue) }
    {
    }
    String m_stringValue;
};

class IJSONStringify;

// The keyed container a type's zylEncode() fills: a text-keyed map JSONEncoder writes.
class KeyedEncodingContainer final {
public:
    // A value of any type by its run-time kind: booleans, texts, numbers, number objects, lists and
    // text-keyed maps (nested values likewise, nothing inside them as null), plain objects as maps,
    // IJSONStringify values as their JSON values. Anything else writes nothing.
    void encode(const Any& value, const String& key);
    // The same, but a missing value writes null.
    void encodeIfPresent(const Any& value, const String& key);
    // A type that encodes itself (an IJSONStringify one by its JSON value).
    template <Encodable T> void encode(const T& value, const String& key)
    {
        if constexpr (std::is_base_of_v<IJSONStringify, T>)
            encodeStringifiable(static_cast<const IJSONStringify&>(value), key, false);
        else
            put(key, Encoding<T>::encode(value));
    }
    // A missing value writes nothing.
    template <Encodable T> void encodeIfPresent(const std::optional<T>& value, const String& key)
    {
        if constexpr (std::is_base_of_v<IJSONStringify, T>) {
            if (value)
                encodeStringifiable(static_cast<const IJSONStringify&>(*value), key, true);
        } else if (value) {
            put(key, Encoding<T>::encode(*value));
        }
    }
    // The "Dictionary<String, Any>" written so far.
    const Any& encoded() const { return m_map; }

private:
    void put(const String& key, Any value);
    void encodeStringifiable(const IJSONStringify& value, const String& key, bool ifPresent);
    Any m_map { Any::dictionary("Dictionary<String, Any>") };
};

// The platform's JSON encoder: compact, and keys sorted when asked (as on iOS 11 and later).
class JSONEncoder final {
public:
    bool sortedKeys { true };

    // Throws EncodingError for a value JSON cannot hold (a non-finite number).
    template <Encodable T> std::string encode(const T& value) const
    {
        return write(Encoding<T>::encode(value));
    }
    // The JSON text of an encoded value; absent writes null.
    std::string write(const Any& encoded) const;
};

} // namespace zyl
