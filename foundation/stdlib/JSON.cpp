#include "foundation/stdlib/JSON.h"

#include "foundation/stdlib/Globals.h"

#include "platform/base/JSONText.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <deque>
#include <mutex>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

namespace zyl {

namespace {

constexpr const char* kOptionalArrayType = "Array<Optional<Any>>";
constexpr const char* kOptionalMapType = "Dictionary<String, Optional<Any>>";

const Any& sharedAnyBoolean(bool value)
{
    static const Any yes { NSNumber::numberWithBool(true) };
    static const Any no { NSNumber::numberWithBool(false) };
    return value ? yes : no;
}

// Small integers are the most common numbers in documents; immutable, so they can be shared.
Any integerNumber(long long value)
{
    static const auto cache = [] {
        std::array<Any, 1025> made;
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = Any(NSNumber::numberWithLongLong(static_cast<long long>(i) - 1));
        return made;
    }();
    if (value >= -1 && value < static_cast<long long>(cache.size()) - 1)
        return cache[static_cast<size_t>(value + 1)];
    return Any(NSNumber::numberWithLongLong(value));
}

enum class NullKeys : uint8_t { Keep, Drop };

// Builds script values in one pass: arrays with absent elements for null, plain objects whose
// null-valued keys are kept without value (or dropped).
struct ScriptValueBuilder {
    using Value = Any;
    NullKeys nullKeys { NullKeys::Keep };

    Value string(std::u16string&& text) const { return Any(std::move(text)); }
    Value key(std::u16string&& text) const { return Any(std::move(text)); }
    Value boolean(bool value) const { return sharedAnyBoolean(value); }
    Value null() const { return Any(NSNull::null()); }
    Value integer(long long value) const { return integerNumber(value); }
    Value unsignedInteger(unsigned long long value) const
    {
        return Any(NSNumber::numberWithUnsignedLongLong(value));
    }
    Value number(double value) const { return Any(NSNumber::numberWithDouble(value)); }

    template <class It> Value array(It first, It last) const
    {
        std::vector<Any> items;
        items.reserve(static_cast<size_t>(last - first));
        for (auto it = first; it != last; ++it)
            items.push_back(it->isNull() ? Any() : std::move(*it));
        return Any::array(std::move(items), kOptionalArrayType);
    }

    template <class It> Value object(It first, It last) const
    {
        Any full = Any::dictionary(ZYLJSONObject::kFullMapTypeName);
        auto* all = full.mutableDictionary();
        all->entries.reserve(static_cast<size_t>(last - first) / 2);
        // `set` keeps a repeated key's first place and its last value, as the platform reader does.
        bool dropped = false;
        for (auto it = first; it != last; it += 2) {
            bool null = it[1].isNull();
            dropped = dropped || (null && nullKeys == NullKeys::Drop);
            all->set(std::move(it[0]), null ? Any() : std::move(it[1]));
        }
        if (dropped) {
            Any kept = Any::dictionary(ZYLJSONObject::kFullMapTypeName);
            for (auto& [key, value] : all->entries)
                if (!value.isNothing())
                    kept.mutableDictionary()->appendNew(std::move(key), std::move(value));
            full = std::move(kept);
        }
        return plain::make(std::move(full));
    }
};

std::optional<std::string> utf8Of(const String& text)
{
    std::string out;
    if (!unicode::utf16ToUtf8Strict(text, out))
        return std::nullopt;
    return out;
}

ErrorOr<Any, JSONError> readScript(std::string_view utf8, NullKeys nullKeys)
{
    // The reader's stack of pending values stays with the thread, like the text buffer.
    thread_local std::vector<Any> stack;
    ScriptValueBuilder builder { nullKeys };
    auto result = json::Reader<ScriptValueBuilder>(utf8, 0, true, builder, stack).read();
    if (stack.capacity() > (1u << 20))
        std::vector<Any> {}.swap(stack);
    return result;
}

std::string readerDescription(const JSONError& error)
{
    return NSJSONSerialization::errorFromJSONError(error)->localizedDescription()->utf8();
}

std::mutex g_mapperLock;
// Made on first use: the runtime core installs its mapper while the library loads, which may be
// before this file's globals are made.
JSON::ModelMapper& installedMapper()
{
    static JSON::ModelMapper mapper;
    return mapper;
}

String mapperText(const Any& value)
{
    JSON::ModelMapper mapper;
    {
        std::lock_guard guard { g_mapperLock };
        mapper = installedMapper();
    }
    if (!mapper)
        return {};
    auto text = mapper(value);
    return text ? *text : String {};
}

const IJSONStringify* stringifiable(const Any& value)
{
    return dynamic_cast<const IJSONStringify*>(value.objectPointer());
}

const NSNumber* numberObject(const Any& value)
{
    return dynamic_cast<const NSNumber*>(value.objectPointer());
}

bool hasTextKeys(const DictionaryStorage& map)
{
    return std::all_of(
        map.entries.begin(), map.entries.end(), [](const auto& e) { return e.first.string() != nullptr; });
}

// The writer over script values. Fails (answers false) for what the platform writer refuses: a
// value that is no JSON value, a map with a key that is no text, nesting beyond the limit.
class ScriptWriter final {
public:
    explicit ScriptWriter(String& out)
        : m_out { out }
    {
    }

    bool write(const Any& value, size_t depth)
    {
        if (depth > NSJSONSerialization::kMaxDepth)
            return false;
        switch (value.kind()) {
        case Kind::Absent:
        case Kind::None:
            m_out += u"null";
            return true;
        case Kind::Bool:
            m_out += *value.get<bool>() ? u"true" : u"false";
            return true;
        case Kind::String:
            json::appendString(m_out, *value.string(), true);
            return true;
        case Kind::Float:
        case Kind::Double:
            writeDouble(*value.numberAsDouble(), value.kind() == Kind::Float);
            return true;
        case Kind::Array: {
            const auto& items = value.arrayStorage()->items;
            for (const auto& item : items)
                prefetch(item);
            m_out += u'[';
            for (size_t i = 0; i < items.size(); ++i) {
                if (i)
                    m_out += u',';
                if (!write(items[i], depth + 1))
                    return false;
            }
            m_out += u']';
            return true;
        }
        case Kind::Dictionary: {
            const auto& entries = value.dictionaryStorage()->entries;
            size_t mark = m_keys.size();
            for (const auto& entry : entries) {
                auto* key = entry.first.string();
                if (!key)
                    return false;
                m_keys.push_back({ key, &entry.second });
            }
            return writeObject(mark, depth);
        }
        case Kind::Opaque:
            return false;
        case Kind::Object:
            return writeObject(value, depth);
        case Kind::Function:
        case Kind::Set:
            return false;
        default:
            if (value.isInteger()) {
                char buffer[32];
                auto kind = value.kind();
                bool isUnsigned = kind == Kind::UInt || kind == Kind::UInt64 || kind == Kind::UInt32
                    || kind == Kind::UInt16 || kind == Kind::UInt8;
                auto [end, ec] = isUnsigned
                    ? std::to_chars(buffer, buffer + sizeof buffer,
                        static_cast<unsigned long long>(*value.numberAsInt64()))
                    : std::to_chars(buffer, buffer + sizeof buffer, *value.numberAsInt64());
                m_out.append(buffer, end);
                return true;
            }
            return false;
        }
    }

private:
    struct KeyedValue {
        const String* key;
        const Any* value;
    };

    // Writing is bound by reading values scattered over the heap: the objects and storages of a
    // container's members are asked for before the first member is written.
    static void prefetch(const Any& value)
    {
        switch (value.kind()) {
        case Kind::Object:
            __builtin_prefetch(value.objectPointer());
            break;
        case Kind::Array:
            __builtin_prefetch(value.arrayStorage());
            break;
        case Kind::Dictionary:
            __builtin_prefetch(value.dictionaryStorage());
            break;
        default:
            break;
        }
    }

    void appendInteger(const NSNumber& number)
    {
        char buffer[32];
        auto [end, ec] = number.isUnsigned()
            ? std::to_chars(buffer, buffer + sizeof buffer, number.unsignedLongLongValue())
            : std::to_chars(buffer, buffer + sizeof buffer, number.longLongValue());
        m_out.append(buffer, end);
    }

    void writeDouble(double value, bool single)
    {
        // JSON has no text for them; null keeps the structure, as the script's own JSON does.
        if (!std::isfinite(value))
            m_out += u"null";
        else
            json::appendDouble(m_out, value, single);
    }

    // Writes the entries pushed from `mark` on, sorted; nested objects push theirs after them, so
    // the entries are read by position (the stack may move) and dropped at the end.
    bool writeObject(size_t mark, size_t depth)
    {
        size_t end = m_keys.size();
        for (size_t i = mark; i < end; ++i)
            prefetch(*m_keys[i].value);
        std::sort(m_keys.begin() + static_cast<std::ptrdiff_t>(mark), m_keys.end(),
            [](const KeyedValue& a, const KeyedValue& b) { return *a.key < *b.key; });
        m_out += u'{';
        bool ok = true;
        for (size_t i = mark; i < end && ok; ++i) {
            KeyedValue entry = m_keys[i];
            if (i > mark)
                m_out += u',';
            json::appendString(m_out, *entry.key, true);
            m_out += u':';
            ok = write(*entry.value, depth + 1);
        }
        m_keys.resize(mark);
        m_out += u'}';
        return ok;
    }

    bool writeObject(const Any& value, size_t depth)
    {
        const rt::Object* object = value.objectPointer();
        // Numbers are by far the most common objects: asked first, by their exact class before a
        // cast that walks the hierarchy.
        auto* number = typeid(*object) == typeid(NSNumber) ? static_cast<const NSNumber*>(object) : nullptr;
        auto* plainObject
            = typeid(*object) == typeid(ZYLJSONObject) ? static_cast<const ZYLJSONObject*>(object) : nullptr;
        if (!number && !plainObject) {
            number = dynamic_cast<const NSNumber*>(object);
            plainObject = number ? nullptr : dynamic_cast<const ZYLJSONObject*>(object);
        }
        if (number) {
            if (number->isBoolean())
                m_out += number->boolValue() ? u"true" : u"false";
            else if (!number->isFloatingPoint())
                appendInteger(*number);
            else
                writeDouble(number->doubleValue(), number->objCType()[0] == 'f');
            return true;
        }
        if (plainObject) {
            // Its present values only: null-valued keys are not written, and neither are keys whose
            // value chooses its own form and answers nothing (in a map or a list that is null).
            size_t mark = m_keys.size();
            for (const auto& entry : plainObject->visibleMap().dictionaryStorage()->entries) {
                auto* key = entry.first.string();
                if (!key)
                    return false;
                const Any* item = &entry.second;
                if (auto* custom = stringifiable(*item)) {
                    Any form = JSON::getToJsonValue(*custom);
                    if (form.isNothing())
                        continue;
                    item = &m_forms.emplace_back(std::move(form));
                }
                m_keys.push_back({ key, item });
            }
            return writeObject(mark, depth);
        }
        if (object == NSNull::null()) {
            m_out += u"null";
            return true;
        }
        if (auto* text = dynamic_cast<const NSString*>(object)) {
            json::appendString(m_out, text->utf16(), true);
            return true;
        }
        if (auto* custom = dynamic_cast<const IJSONStringify*>(object))
            return write(JSON::getToJsonValue(*custom), depth);
        if (dynamic_cast<const NSArray*>(object) || dynamic_cast<const NSDictionary*>(object))
            return write(unbridge(value), depth);
        return false;
    }

    String& m_out;
    std::vector<KeyedValue> m_keys;
    // The own forms of a plain object's values, kept while their entries wait to be written.
    std::deque<Any> m_forms;
};

std::optional<String> writeStructure(const Any& value)
{
    // Reserved as large as the thread's last text, so a large text is not grown step by step.
    thread_local size_t lastSize = 0;
    String out;
    out.reserve(lastSize);
    ScriptWriter writer(out);
    if (!writer.write(value, 0))
        return std::nullopt;
    lastSize = out.size();
    return out;
}

String scalarText(double value, bool single)
{
    String out;
    if (std::isfinite(value))
        json::appendDouble(out, value, single);
    return out;
}

} // namespace

// ---- Parsing --------------------------------------------------------------------------------

std::optional<std::string> JSON::beginParsing(const String& text)
{
    clearDebugErrorInfo();
    auto utf8 = utf8Of(text);
    if (!utf8)
        recordApiError(kJSONErrorNoData);
    return utf8;
}

namespace {

// The UTF-8 text of a parse in a buffer the thread keeps: a fresh multi-megabyte buffer per call
// costs more in page faults and allocator work than the reading itself. Large ones are let go.
class ParseText final {
public:
    explicit ParseText(const String& text)
    {
        clearDebugErrorInfo();
        m_ok = unicode::utf16ToUtf8Strict(text, buffer());
        if (!m_ok)
            recordApiError(kJSONErrorNoData);
    }
    ~ParseText()
    {
        if (buffer().capacity() > kKeptCapacity)
            std::string {}.swap(buffer());
    }
    ParseText(const ParseText&) = delete;
    ParseText& operator=(const ParseText&) = delete;
    explicit operator bool() const { return m_ok; }
    std::string_view view() const { return buffer(); }

private:
    static constexpr size_t kKeptCapacity = 64 << 20;
    static std::string& buffer()
    {
        thread_local std::string kept;
        return kept;
    }
    bool m_ok { false };
};

} // namespace

void JSON::recordFailure(std::string_view utf8Message)
{
    recordApiError(fromUTF8(utf8Message));
}
void JSON::recordFailure(const char16_t* message)
{
    recordApiError(message);
}

std::optional<Any> JSON::readAsRead(const String& text)
{
    auto utf8 = beginParsing(text);
    if (!utf8)
        return std::nullopt;
    auto read = readJSONValue(*utf8);
    if (read.error) {
        recordFailure(*read.error);
        return std::nullopt;
    }
    return std::move(read.value);
}

Any JSON::parse(const String& text)
{
    ParseText utf8(text);
    if (!utf8)
        return {};
    auto read = readScript(utf8.view(), NullKeys::Keep);
    if (!read) {
        recordFailure(readerDescription(read.error()));
        return {};
    }
    Any value = std::move(read).value();
    if (value.isNull())
        return {};
    // Only true and false become native booleans: a number stays a number, whatever its value.
    if (auto* number = numberObject(value); number && number->isBoolean())
        return Any(number->boolValue());
    return value;
}

Any JSON::parse(const String& text, const Any& defaultValue)
{
    Any value = parse(text);
    return value.isNothing() ? defaultValue : value;
}

Any JSON::parseObject(const String& text)
{
    ParseText utf8(text);
    if (!utf8)
        return {};
    auto read = readScript(utf8.view(), NullKeys::Drop);
    if (!read) {
        recordFailure(readerDescription(read.error()));
        return {};
    }
    if (!plain::isPlainObject(read.value())) {
        recordFailure(kJSONErrorWrongType);
        return {};
    }
    return std::move(read).value();
}

Any JSON::parseObject(const String& text, const Any& defaultValue)
{
    Any value = parseObject(text);
    return value.isNothing() ? defaultValue : value;
}

std::optional<std::vector<Any>> JSON::parseArray(const String& text)
{
    ParseText utf8(text);
    if (!utf8)
        return std::nullopt;
    auto read = readScript(utf8.view(), NullKeys::Keep);
    if (!read) {
        recordFailure(readerDescription(read.error()));
        return std::nullopt;
    }
    auto* list = read.value().arrayStorage();
    if (!list) {
        recordFailure(kJSONErrorWrongType);
        return std::nullopt;
    }
    for (const auto& item : list->items)
        if (item.isNothing())
            return std::nullopt;
    return list->items;
}

std::vector<Any> JSON::parseArray(const String& text, const std::vector<Any>& defaultValue)
{
    auto value = parseArray(text);
    return value ? std::move(*value) : defaultValue;
}

Any JSON::removeNSNullValues(const DictionaryStorage& dictionary)
{
    std::vector<std::pair<Any, Any>> entries;
    entries.reserve(dictionary.entries.size());
    for (const auto& [key, value] : dictionary.entries) {
        if (auto* map = value.dictionaryStorage()) {
            entries.emplace_back(key, removeNSNullValues(*map));
        } else if (auto* list = value.arrayStorage()) {
            entries.emplace_back(key, removeNSNullValues(*list));
        } else if (value.isNull()) {
            entries.emplace_back(key, Any());
        } else {
            entries.emplace_back(key, value);
        }
    }
    return Any::dictionary(std::move(entries), kOptionalMapType);
}

Any JSON::removeNSNullValues(const ArrayStorage& array)
{
    std::vector<Any> items;
    items.reserve(array.items.size());
    for (const auto& item : array.items) {
        if (auto* map = item.dictionaryStorage())
            items.push_back(removeNSNullValues(*map));
        else if (auto* list = item.arrayStorage())
            items.push_back(removeNSNullValues(*list));
        else if (item.isNull())
            items.emplace_back();
        else
            items.push_back(item);
    }
    return Any::array(std::move(items), kOptionalArrayType);
}

bool JSON::includeNSNullValue(const ArrayStorage& array)
{
    return std::any_of(array.items.begin(), array.items.end(), [](const Any& item) { return item.isNull(); });
}

bool JSON::includeNSNullValue(const DictionaryStorage& dictionary)
{
    return std::any_of(dictionary.entries.begin(), dictionary.entries.end(),
        [](const auto& entry) { return entry.second.isNull(); });
}

bool JSON::includeNSNullValueInMaps(const DictionaryStorage& mapOfMaps)
{
    for (const auto& entry : mapOfMaps.entries)
        if (auto* inner = entry.second.dictionaryStorage(); inner && includeNSNullValue(*inner))
            return true;
    return false;
}

bool JSON::includeNSNullValueInMaps(const ArrayStorage& listOfMaps)
{
    for (const auto& item : listOfMaps.items)
        if (auto* inner = item.dictionaryStorage(); inner && includeNSNullValue(*inner))
            return true;
    return false;
}

Any JSON::deepMapArrayToJSONObject(const Any& array)
{
    return ZYLJSONObject::deepMapArrayToJSONObject(array);
}

Any JSON::makeJSONObject(const Any& map)
{
    return Any(rt::make<ZYLJSONObject>(map, nullptr, true));
}

// ---- Stringify ------------------------------------------------------------------------------

void JSON::setModelMapper(ModelMapper mapper)
{
    std::lock_guard guard { g_mapperLock };
    installedMapper() = std::move(mapper);
}

Any JSON::getToJsonValue(const IJSONStringify& value)
{
    Any result = value.toJSON();
    // Follow the chain of values that choose their own form to its end (bounded: a cycle ends).
    for (int step = 0; step < 1000; ++step) {
        auto* next = stringifiable(result);
        if (!next)
            break;
        result = next->toJSON();
    }
    if (result.arrayStorage())
        return deepTransformArrayToMapArray(result);
    if (auto* map = result.dictionaryStorage(); map && hasTextKeys(*map))
        return deepTransformDicToMapDic(result);
    if (plain::isPlainObject(result))
        return deepJsonObjectToMap(result);
    return result;
}

Any JSON::deepTransformArrayToMapArray(const Any& array)
{
    std::vector<Any> items;
    if (auto* list = array.arrayStorage()) {
        for (const auto& item : list->items) {
            if (item.isNothing())
                items.emplace_back();
            else if (plain::isPlainObject(item))
                items.push_back(deepJsonObjectToMap(item));
            else if (item.arrayStorage())
                items.push_back(deepTransformArrayToMapArray(item));
            else if (auto* map = item.dictionaryStorage(); map && hasTextKeys(*map))
                items.push_back(deepTransformDicToMapDic(item));
            else if (auto* custom = stringifiable(item))
                items.push_back(getToJsonValue(*custom));
            else
                items.push_back(item);
        }
    }
    return Any::array(std::move(items), kOptionalArrayType);
}

Any JSON::deepTransformDicToMapDic(const Any& dictionary)
{
    std::vector<std::pair<Any, Any>> entries;
    if (auto* map = dictionary.dictionaryStorage()) {
        for (const auto& [key, value] : map->entries) {
            if (value.isNothing())
                entries.emplace_back(key, Any());
            else if (plain::isPlainObject(value))
                entries.emplace_back(key, deepJsonObjectToMap(value));
            else if (value.arrayStorage())
                entries.emplace_back(key, deepTransformArrayToMapArray(value));
            else if (auto* inner = value.dictionaryStorage(); inner && hasTextKeys(*inner))
                entries.emplace_back(key, deepTransformDicToMapDic(value));
            else if (auto* custom = stringifiable(value))
                entries.emplace_back(key, getToJsonValue(*custom));
            else
                entries.emplace_back(key, value);
        }
    }
    return Any::dictionary(std::move(entries), kOptionalMapType);
}

Any JSON::deepJsonObjectToMap(const Any& object)
{
    std::vector<std::pair<Any, Any>> entries;
    for (const auto& [key, value] : plain::presentEntries(object)) {
        if (plain::isPlainObject(value)) {
            entries.emplace_back(key, deepJsonObjectToMap(value));
        } else if (value.arrayStorage()) {
            entries.emplace_back(key, deepTransformArrayToMapArray(value));
        } else if (auto* map = value.dictionaryStorage(); map && hasTextKeys(*map)) {
            entries.emplace_back(key, deepTransformDicToMapDic(value));
        } else if (auto* custom = stringifiable(value)) {
            Any converted = getToJsonValue(*custom);
            if (!converted.isNothing())
                entries.emplace_back(key, std::move(converted));
        } else {
            entries.emplace_back(key, value);
        }
    }
    return Any::dictionary(std::move(entries), "Dictionary<String, Any>");
}

std::optional<String> JSON::stringify(const Any& input)
{
    // A value that chooses its own form is that form from here on, also for the model mapper.
    Any subject = input;
    if (auto* custom = stringifiable(subject))
        subject = getToJsonValue(*custom);
    if (subject.isNothing())
        return u"null";
    Any value = subject;
    // Platform containers take the same road as the script's own.
    if (auto* object = value.objectPointer();
        object && (dynamic_cast<const NSArray*>(object) || dynamic_cast<const NSDictionary*>(object)))
        value = unbridge(value);

    auto* map = value.dictionaryStorage();
    if (value.arrayStorage() || (map && hasTextKeys(*map)) || plain::isPlainObject(value)) {
        if (auto text = writeStructure(value))
            return text;
        return mapperText(subject);
    }
    switch (value.kind()) {
    case Kind::String: {
        String out;
        json::appendString(out, *value.string(), true);
        return out;
    }
    case Kind::Bool:
        return *value.get<bool>() ? u"true" : u"false";
    case Kind::Float:
    case Kind::Double:
        return scalarText(*value.numberAsDouble(), value.kind() == Kind::Float);
    default:
        break;
    }
    if (value.isInteger())
        return *writeStructure(value);
    if (auto* number = numberObject(value)) {
        if (number->isBoolean())
            return number->boolValue() ? u"true" : u"false";
        if (!number->isFloatingPoint())
            return *writeStructure(value);
        return scalarText(number->doubleValue(), number->objCType()[0] == 'f');
    }
    if (auto* text = dynamic_cast<const NSString*>(value.objectPointer())) {
        String out;
        json::appendString(out, text->utf16(), true);
        return out;
    }
    // The null marker has a JSON text of its own.
    if (value.isNull())
        return u"null";
    // Maps with keys that are not texts are no JSON: their description, as the platform prints it.
    if (map)
        return fromUTF8(describe(value));
    if (value.object())
        return mapperText(subject);
    return fromUTF8(describe(value));
}

} // namespace zyl
