#include "foundation/core/Coding.h"

#include "foundation/core/ZYLJSONObject.h"
#include "foundation/stdlib/JSON.h"

#include "platform/base/JSONText.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <cmath>

namespace zyl {

namespace {

const rt::Ref<NSNumber>& sharedNSBoolean(bool value)
{
    static const rt::Ref<NSNumber> yes = NSNumber::numberWithBool(true);
    static const rt::Ref<NSNumber> no = NSNumber::numberWithBool(false);
    return value ? yes : no;
}

// Values as the platform reader gives them, in the script's containers.
struct AsReadBuilder {
    using Value = Any;
    Value string(std::u16string&& text) const { return Any(std::move(text)); }
    Value key(std::u16string&& text) const { return Any(std::move(text)); }
    Value boolean(bool value) const { return Any(sharedNSBoolean(value)); }
    Value null() const { return Any(NSNull::null()); }
    Value integer(long long value) const { return Any(NSNumber::numberWithLongLong(value)); }
    Value unsignedInteger(unsigned long long value) const
    {
        return Any(NSNumber::numberWithUnsignedLongLong(value));
    }
    Value number(double value) const { return Any(NSNumber::numberWithDouble(value)); }
    template <class It> Value array(It first, It last) const
    {
        return Any::array(std::vector<Any>(std::make_move_iterator(first), std::make_move_iterator(last)));
    }
    template <class It> Value object(It first, It last) const
    {
        auto made = Any::dictionary("Dictionary<String, Any>");
        auto* storage = made.mutableDictionary();
        storage->entries.reserve(static_cast<size_t>(last - first) / 2);
        for (auto it = first; it != last; it += 2)
            storage->set(std::move(it[0]), std::move(it[1]));
        return made;
    }
};

const NSNumber* numberOf(const Any& value)
{
    return dynamic_cast<const NSNumber*>(value.objectPointer());
}

std::string describeKey(const String& key)
{
    return toUTF8(key);
}

} // namespace

JSONReadResult readJSONValue(std::string_view utf8)
{
    AsReadBuilder builder;
    auto result = json::Reader<AsReadBuilder>(utf8, 0, true, builder).read();
    if (!result)
        return { Any(),
            NSJSONSerialization::errorFromJSONError(result.error())->localizedDescription()->utf8() };
    return { std::move(result).value(), std::nullopt };
}

DecodingError::DecodingError(Kind kind, std::string codingPath, std::string debugDescription)
    : m_kind { kind }
    , m_codingPath { std::move(codingPath) }
    , m_debugDescription { std::move(debugDescription) }
{
}

std::string DecodingError::localizedDescription() const
{
    if (m_kind == Kind::KeyNotFound || m_kind == Kind::ValueNotFound)
        return "The data couldn\u2019t be read because it is missing.";
    return "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
}

bool Decoder::decodeNil() const
{
    return m_value.isNothing() || m_value.isNull();
}

void Decoder::typeMismatch(std::string_view expected) const
{
    throw DecodingError(DecodingError::Kind::TypeMismatch, m_codingPath,
        "Expected to decode " + std::string(expected) + " but found " + m_value.typeName() + " instead.");
}

KeyedDecodingContainer Decoder::container() const
{
    auto* entries = m_value.dictionaryStorage();
    if (!entries)
        typeMismatch("Dictionary<String, Any>");
    return KeyedDecodingContainer(*this, *entries);
}

UnkeyedDecodingContainer Decoder::unkeyedContainer() const
{
    auto* items = m_value.arrayStorage();
    if (!items)
        typeMismatch("Array<Any>");
    return UnkeyedDecodingContainer(*this, *items);
}

std::vector<String> KeyedDecodingContainer::allKeys() const
{
    std::vector<String> keys;
    for (const auto& entry : m_entries.entries)
        if (auto* key = entry.first.string())
            keys.push_back(*key);
    return keys;
}

std::string KeyedDecodingContainer::path(const String& key) const
{
    const std::string& base = m_decoder.codingPath();
    return base.empty() ? describeKey(key) : base + "." + describeKey(key);
}

void KeyedDecodingContainer::keyNotFound(const String& key) const
{
    throw DecodingError(DecodingError::Kind::KeyNotFound, m_decoder.codingPath(),
        "No value associated with key \"" + describeKey(key) + "\".");
}

void KeyedDecodingContainer::valueNotFound(const String& key) const
{
    throw DecodingError(
        DecodingError::Kind::ValueNotFound, path(key), "Expected a value but found null instead.");
}

std::string UnkeyedDecodingContainer::path(size_t index) const
{
    const std::string& base = m_decoder.codingPath();
    std::string item = "Index " + std::to_string(index);
    return base.empty() ? item : base + "." + item;
}

void UnkeyedDecodingContainer::pastEnd() const
{
    throw DecodingError(
        DecodingError::Kind::ValueNotFound, m_decoder.codingPath(), "Unkeyed container is at end.");
}

void UnkeyedDecodingContainer::nullElement(size_t index) const
{
    throw DecodingError(
        DecodingError::Kind::ValueNotFound, path(index), "Expected a value but found null instead.");
}

namespace detail {

std::optional<bool> decodeBool(const Decoder& decoder)
{
    if (auto* b = decoder.value().get<bool>())
        return *b;
    if (auto* number = numberOf(decoder.value()); number && number->isBoolean())
        return number->boolValue();
    return std::nullopt;
}

std::optional<long long> decodeSigned(const Decoder& decoder, long long min, long long max)
{
    auto* number = numberOf(decoder.value());
    if (!number || number->isBoolean()) {
        if (decoder.value().isInteger() || decoder.value().isNumber()) {
            auto v = cast<long long>(decoder.value());
            if (!v)
                v = cast<long>(decoder.value());
            return v && *v >= min && *v <= max ? v : std::nullopt;
        }
        return std::nullopt;
    }
    return detail::signedFromNumberObject(number, min, max);
}

std::optional<unsigned long long> decodeUnsigned(const Decoder& decoder, unsigned long long max)
{
    auto* number = numberOf(decoder.value());
    if (!number || number->isBoolean()) {
        auto v = cast<unsigned long long>(decoder.value());
        if (!v)
            v = cast<unsigned long>(decoder.value());
        return v && *v <= max ? v : std::nullopt;
    }
    return detail::unsignedFromNumberObject(number, max);
}

std::optional<double> decodeFloating(const Decoder& decoder, bool asFloat)
{
    auto* number = numberOf(decoder.value());
    if (!number)
        return decoder.value().isNumber() && !decoder.value().get<bool>() ? decoder.value().numberAsDouble()
                                                                          : std::nullopt;
    if (number->isBoolean())
        return std::nullopt;
    double d = number->doubleValue();
    if (asFloat && std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return d;
}

} // namespace detail

String Decoding<String>::decode(const Decoder& decoder)
{
    if (auto* text = decoder.value().string())
        return *text;
    if (auto* object = dynamic_cast<const NSString*>(decoder.value().objectPointer()))
        return object->utf16();
    decoder.typeMismatch("String");
}

Any Decoding<Any>::decode(const Decoder& decoder)
{
    return decoder.value();
}

namespace {

// Writes an encoded value: containers recursively, text-keyed maps with sorted keys when asked.
bool writeEncoded(std::string& out, const Any& value, bool sorted, size_t depth)
{
    if (depth > NSJSONSerialization::kMaxDepth)
        return false;
    if (value.isNothing() || value.isNull()) {
        out += "null";
        return true;
    }
    if (auto* b = value.get<bool>()) {
        out += *b ? "true" : "false";
        return true;
    }
    if (auto* text = value.string()) {
        json::appendString(out, *text, true);
        return true;
    }
    if (auto* number = numberOf(value)) {
        if (number->isBoolean()) {
            out += number->boolValue() ? "true" : "false";
            return true;
        }
        if (!number->isFloatingPoint()) {
            out += number->stringValue();
            return true;
        }
        if (!std::isfinite(number->doubleValue()))
            return false;
        json::appendDouble(out, number->doubleValue(), number->objCType()[0] == 'f');
        return true;
    }
    if (value.kind() == Kind::Float || value.kind() == Kind::Double) {
        double d = *value.numberAsDouble();
        if (!std::isfinite(d))
            return false;
        json::appendDouble(out, d, value.kind() == Kind::Float);
        return true;
    }
    if (value.isInteger()) {
        // Among the integer kinds the unsigned ones follow the signed; their bits are the value.
        if (value.kind() >= Kind::UInt)
            out += std::to_string(static_cast<unsigned long long>(*value.numberAsInt64()));
        else
            out += std::to_string(*value.numberAsInt64());
        return true;
    }
    if (auto* items = value.arrayStorage()) {
        out += '[';
        for (size_t i = 0; i < items->items.size(); ++i) {
            if (i)
                out += ',';
            if (!writeEncoded(out, items->items[i], sorted, depth + 1))
                return false;
        }
        out += ']';
        return true;
    }
    if (auto* entries = value.dictionaryStorage()) {
        std::vector<const std::pair<Any, Any>*> order;
        for (const auto& entry : entries->entries) {
            if (!entry.first.string())
                return false;
            order.push_back(&entry);
        }
        if (sorted)
            std::sort(order.begin(), order.end(),
                [](auto* a, auto* b) { return *a->first.string() < *b->first.string(); });
        out += '{';
        for (size_t i = 0; i < order.size(); ++i) {
            if (i)
                out += ',';
            json::appendString(out, *order[i]->first.string(), true);
            out += ':';
            if (!writeEncoded(out, order[i]->second, sorted, depth + 1))
                return false;
        }
        out += '}';
        return true;
    }
    return false;
}

} // namespace

std::string JSONEncoder::write(const Any& encoded) const
{
    std::string out;
    if (!writeEncoded(out, encoded, sortedKeys, 0))
        throw EncodingError("Unable to encode the given value to JSON.");
    return out;
}

// ---- Values of any type ---------------------------------------------------------------------------

namespace {

Any nullMarker()
{
    return Any(rt::Id(NSNull::null()));
}

// A value of any type as the encoded tree holds it; nothing when no rule takes it. Inside lists and
// maps a missing value is null. Integers keep their integer form at every level (a 64-bit integer
// written as a double would lose its low bits), and number objects are written as they are.
std::optional<Any> encodedAny(const Any& value, bool nested, size_t depth = 0)
{
    if (depth > NSJSONSerialization::kMaxDepth)
        return std::nullopt;
    if (value.isNothing() || value.isNull())
        return nested ? std::optional<Any>(nullMarker()) : std::nullopt;
    if (value.get<bool>() || value.string() || value.isNumber()
        || dynamic_cast<const NSNumber*>(value.objectPointer()))
        return value;
    Any source = value;
    if (dynamic_cast<const ZYLJSONObject*>(value.objectPointer()))
        source = JSON::deepJsonObjectToMap(value);
    else if (auto* custom = dynamic_cast<const IJSONStringify*>(value.objectPointer()))
        return encodedAny(JSON::getToJsonValue(*custom), nested, depth + 1);
    if (source.arrayStorage()) {
        Any list = JSON::deepTransformArrayToMapArray(source);
        std::vector<Any> items;
        for (const auto& item : list.arrayStorage()->items)
            if (auto encoded = encodedAny(item, true, depth + 1))
                items.push_back(std::move(*encoded));
        return Any::array(std::move(items));
    }
    if (auto* entries = source.dictionaryStorage()) {
        for (const auto& [key, item] : entries->entries)
            if (!key.string())
                return std::nullopt;
        Any map = JSON::deepTransformDicToMapDic(source);
        Any out = Any::dictionary("Dictionary<String, Any>");
        for (const auto& [key, item] : map.dictionaryStorage()->entries)
            if (auto encoded = encodedAny(item, true, depth + 1))
                out.mutableDictionary()->set(key, std::move(*encoded));
        return out;
    }
    return std::nullopt;
}

} // namespace

void KeyedEncodingContainer::put(const String& key, Any value)
{
    m_map.mutableDictionary()->set(Any(key), std::move(value));
}

void KeyedEncodingContainer::encode(const Any& value, const String& key)
{
    if (auto encoded = encodedAny(value, false))
        put(key, std::move(*encoded));
}

void KeyedEncodingContainer::encodeIfPresent(const Any& value, const String& key)
{
    if (value.isNothing())
        return put(key, nullMarker());
    if (auto* custom = dynamic_cast<const IJSONStringify*>(value.objectPointer());
        custom && !dynamic_cast<const ZYLJSONObject*>(value.objectPointer()))
        return encodeIfPresent(JSON::getToJsonValue(*custom), key);
    encode(value, key);
}

void KeyedEncodingContainer::encodeStringifiable(
    const IJSONStringify& value, const String& key, bool ifPresent)
{
    Any json = JSON::getToJsonValue(value);
    ifPresent ? encodeIfPresent(json, key) : encode(json, key);
}

DecodingError KeyedDecodingContainer::getDecoderError(std::string_view, const String& key) const
{
    return DecodingError(DecodingError::Kind::TypeMismatch, describeKey(key), "type misMatch");
}

bool KeyedDecodingContainer::sourceValue(const String& key, const Any*& value) const
{
    auto text = m_decoder.userInfo().find(std::string(kJZZYLDecoderJSONString));
    if (text == m_decoder.userInfo().end() || !text->second.string())
        return false;
    // The container's own entries are the source text's value along the coding path: the decoder
    // was made from that text.
    value = m_entries.find(Any(key));
    return true;
}

} // namespace zyl
