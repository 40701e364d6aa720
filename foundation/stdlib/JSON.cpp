#include "foundation/stdlib/JSON.h"

#include "foundation/stdlib/Globals.h"

#include "platform/base/ASCII.h"
#include "platform/base/JSONText.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSSet.h"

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
        // A repeated key keeps its first place and its last value, as the platform reader does.
        // Keys are texts: a small map's are compared as such, a large one's through its index.
        bool dropped = false;
        for (auto it = first; it != last; it += 2) {
            bool null = it[1].isNull();
            dropped = dropped || (null && nullKeys == NullKeys::Drop);
            const String& key = *it[0].string();
            bool repeated = all->index.empty() ? std::any_of(all->entries.begin(), all->entries.end(),
                                [&](const auto& entry) { return *entry.first.string() == key; })
                                               : all->find(it[0]) != nullptr;
            if (repeated)
                all->set(std::move(it[0]), null ? Any() : std::move(it[1]));
            else
                all->appendNew(std::move(it[0]), null ? Any() : std::move(it[1]));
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

// Frames from this depth on note what they write, so that a value holding itself (a plain object
// among its own values, a form that answers its own chooser) fails instead of growing without end;
// shallower frames, all that ordinary values have, skip the bookkeeping. A cycle repeats forever,
// so its members come round again below this depth too.
constexpr size_t kTrackedFromDepth = NSJSONSerialization::kMaxDepth;

// The identities on a walk's path from the tracking depth on. A walk down a value nested 200,000
// deep adds and removes as many, so they live in one open-addressed table rather than a node each.
class PathSet final {
public:
    // False when `identity` is on the path already.
    bool insert(const void* identity)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        size_t at = find(identity);
        if (m_slots[at])
            return false;
        m_slots[at] = identity;
        ++m_count;
        return true;
    }

    void erase(const void* identity)
    {
        size_t hole = find(identity);
        if (!m_slots[hole])
            return;
        m_slots[hole] = nullptr;
        --m_count;
        // Entries after the hole that would no longer be found past it move into it.
        size_t mask = m_slots.size() - 1;
        for (size_t at = (hole + 1) & mask; m_slots[at]; at = (at + 1) & mask) {
            size_t home = homeOf(m_slots[at]);
            bool reachable = hole <= at ? (home > hole && home <= at) : (home > hole || home <= at);
            if (!reachable) {
                m_slots[hole] = m_slots[at];
                m_slots[at] = nullptr;
                hole = at;
            }
        }
    }

private:
    size_t homeOf(const void* identity) const
    {
        auto bits = reinterpret_cast<uintptr_t>(identity);
        return static_cast<size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20) & (m_slots.size() - 1);
    }
    // The slot holding `identity`, or the empty slot where it would go.
    size_t find(const void* identity) const
    {
        size_t mask = m_slots.size() - 1;
        size_t at = homeOf(identity);
        while (m_slots[at] && m_slots[at] != identity)
            at = (at + 1) & mask;
        return at;
    }
    void grow()
    {
        std::vector<const void*> old(std::max<size_t>(64, m_slots.size() * 2), nullptr);
        old.swap(m_slots);
        for (const void* identity : old)
            if (identity)
                m_slots[find(identity)] = identity;
    }

    std::vector<const void*> m_slots;
    size_t m_count { 0 };
};

// The writer over script values. Fails (answers false) for what the platform writer refuses: a
// value that is no JSON value, a map with a key that is no text, a value that holds itself. It
// keeps its own stack, so a value nested however deep is written whole without using the thread's.
class ScriptWriter final {
public:
    explicit ScriptWriter(String& out)
        : m_out { out }
    {
    }

    bool write(const Any& root)
    {
        if (!begin(root))
            return false;
        while (!m_frames.empty()) {
            Frame& frame = m_frames.back();
            if (frame.next == frame.end) {
                m_out += frame.type == Frame::Keys ? u'}' : u']';
                if (frame.type == Frame::Keys)
                    m_keys.resize(frame.first);
                if (frame.tracked)
                    m_path.erase(frame.identity);
                m_frames.pop_back();
                continue;
            }
            size_t at = frame.next++;
            if (at > frame.first)
                m_out += u',';
            // `frame` may move once begin() opens another: it is not used after this point.
            switch (frame.type) {
            case Frame::List:
                if (!begin(frame.items[at]))
                    return false;
                break;
            case Frame::PlatformList:
                if (!beginObject(frame.objects[at].get(), true))
                    return false;
                break;
            case Frame::Keys: {
                KeyedValue entry = m_keys[at];
                json::appendString(m_out, *entry.key, true);
                m_out += u':';
                if (!(entry.value ? begin(*entry.value) : beginObject(entry.object, true)))
                    return false;
                break;
            }
            }
        }
        return true;
    }

private:
    struct KeyedValue {
        const String* key;
        // A script value, or else a platform container's member.
        const Any* value;
        const rt::Object* object;
    };

    struct Frame {
        enum Type : uint8_t { List, PlatformList, Keys } type;
        const Any* items { nullptr };
        const rt::Id* objects { nullptr };
        // Positions in the items, or in m_keys for Keys.
        size_t first { 0 };
        size_t next { 0 };
        size_t end { 0 };
        const void* identity { nullptr };
        bool tracked { false };
    };

    // Writes a value that holds no others, or opens the frame that writes its members. `chooser` is
    // the value whose own form this is, which then stands for it in the search for cycles.
    bool begin(const Any& value, const void* chooser = nullptr)
    {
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
            const auto* storage = value.arrayStorage();
            const auto& items = storage->items;
            for (const auto& item : items)
                prefetch(item);
            m_out += u'[';
            if (items.empty()) {
                m_out += u']';
                return true;
            }
            Frame frame { Frame::List };
            frame.items = items.data();
            frame.end = items.size();
            return open(frame, chooser ? chooser : storage);
        }
        case Kind::Dictionary: {
            const auto* storage = value.dictionaryStorage();
            size_t mark = m_keys.size();
            for (const auto& entry : storage->entries) {
                auto* key = entry.first.string();
                if (!key) {
                    m_keys.resize(mark);
                    return false;
                }
                m_keys.push_back({ key, &entry.second, nullptr });
            }
            return openKeys(mark, chooser ? chooser : storage);
        }
        case Kind::Object:
            return beginObject(value.objectPointer(), false, chooser);
        case Kind::Opaque:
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
                ascii::append(m_out, std::string_view(buffer, static_cast<size_t>(end - buffer)));
                return true;
            }
            return false;
        }
    }

    // `inPlatform`: a member of a platform container, which is written as its script value would be
    // (an ordered set as a list).
    bool beginObject(const rt::Object* object, bool inPlatform, const void* chooser = nullptr)
    {
        if (!object) {
            m_out += u"null";
            return true;
        }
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
                if (!key) {
                    m_keys.resize(mark);
                    return false;
                }
                const Any* item = &entry.second;
                if (auto* custom = stringifiable(*item)) {
                    Any form = JSON::getToJsonValue(*custom);
                    if (form.isNothing())
                        continue;
                    item = &m_forms.emplace_back(std::move(form));
                }
                m_keys.push_back({ key, item, nullptr });
            }
            return openKeys(mark, chooser ? chooser : object);
        }
        if (object == NSNull::null()) {
            m_out += u"null";
            return true;
        }
        if (auto* text = dynamic_cast<const NSString*>(object)) {
            json::appendString(m_out, text->utf16(), true);
            return true;
        }
        if (auto* custom = dynamic_cast<const IJSONStringify*>(object)) {
            const Any& form = m_forms.emplace_back(JSON::getToJsonValue(*custom));
            // A chain of chosen forms that did not end where the conversion stopped following it.
            if (stringifiable(form))
                return false;
            return begin(form, custom);
        }
        const std::vector<rt::Id>* members = nullptr;
        if (auto* array = dynamic_cast<const NSArray*>(object))
            members = &array->items();
        else if (auto* ordered = inPlatform ? dynamic_cast<const NSOrderedSet*>(object) : nullptr)
            members = &ordered->items();
        if (members) {
            m_out += u'[';
            if (members->empty()) {
                m_out += u']';
                return true;
            }
            // Written from a copy of the members, which a mutable container's members' own forms
            // could otherwise change under the writer.
            const auto& held = m_held.emplace_back(*members);
            Frame frame { Frame::PlatformList };
            frame.objects = held.data();
            frame.end = held.size();
            return open(frame, chooser ? chooser : object);
        }
        if (auto* dictionary = dynamic_cast<const NSDictionary*>(object)) {
            // Keys and values, copied for the same reason.
            auto& held = m_held.emplace_back();
            held.reserve(dictionary->entries().size() * 2);
            size_t mark = m_keys.size();
            for (const auto& [key, member] : dictionary->entries()) {
                auto* text = dynamic_cast<const NSString*>(key.get());
                if (!text) {
                    m_keys.resize(mark);
                    return false;
                }
                held.push_back(key);
                held.push_back(member);
                m_keys.push_back({ &text->utf16(), nullptr, member.get() });
            }
            return openKeys(mark, chooser ? chooser : object);
        }
        return false;
    }

    // The frame of the entries pushed from `mark` on, sorted; nested objects push theirs after them,
    // so the entries are read by position (the list may move) and dropped when the frame closes.
    bool openKeys(size_t mark, const void* identity)
    {
        m_out += u'{';
        size_t end = m_keys.size();
        if (end == mark) {
            m_out += u'}';
            return true;
        }
        for (size_t i = mark; i < end; ++i)
            if (m_keys[i].value)
                prefetch(*m_keys[i].value);
        std::sort(m_keys.begin() + static_cast<std::ptrdiff_t>(mark), m_keys.end(),
            [](const KeyedValue& a, const KeyedValue& b) { return *a.key < *b.key; });
        Frame frame { Frame::Keys };
        frame.first = mark;
        frame.next = mark;
        frame.end = end;
        return open(frame, identity);
    }

    bool open(Frame frame, const void* identity)
    {
        if (m_frames.size() >= kTrackedFromDepth) {
            if (!m_path.insert(identity))
                return false;
            frame.identity = identity;
            frame.tracked = true;
        }
        m_frames.push_back(frame);
        return true;
    }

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
        ascii::append(m_out, std::string_view(buffer, static_cast<size_t>(end - buffer)));
    }

    void writeDouble(double value, bool single)
    {
        // JSON has no text for them; null keeps the structure, as the script's own JSON does.
        if (!std::isfinite(value))
            m_out += u"null";
        else
            json::appendDouble(m_out, value, single);
    }

    String& m_out;
    std::vector<Frame> m_frames;
    std::vector<KeyedValue> m_keys;
    // What the tracked frames write: their storage, object, or the value whose own form they write.
    PathSet m_path;
    // The own forms of values met on the way, and the members of platform containers, kept while
    // the frames that write them are open.
    std::deque<Any> m_forms;
    std::deque<std::vector<rt::Id>> m_held;
};

// The value a chooser of its own form answers, following the chain of values that choose their own
// form to its end (bounded: a cycle ends, still a chooser).
Any chosenForm(const IJSONStringify& value)
{
    Any result = value.toJSON();
    for (int step = 0; step < 1000; ++step) {
        auto* next = stringifiable(result);
        if (!next)
            break;
        result = next->toJSON();
    }
    return result;
}

// The deep conversion of stringify: plain objects become maps of their present values, and values
// that choose their own form that form, at every depth. It keeps its own stack, so a value nested
// however deep converts without using the thread's.
class DeepConversion final {
public:
    enum class Shape : uint8_t { List, Map, Object };

    // `chooser`: the value whose own form `source` is, if any.
    Any run(Shape shape, const Any& source, const void* chooser = nullptr)
    {
        // The result lands in this slot, as a nested one lands in its place in the result below it.
        m_items.emplace_back();
        open(shape, source, Shape::List, 0, chooser ? chooser : identityOf(shape, source));
        while (!m_frames.empty()) {
            Frame& frame = m_frames.back();
            if (frame.next == frame.end) {
                close();
                continue;
            }
            size_t at = frame.next++;
            Shape shape = frame.shape;
            // `frame` may move once convert() opens another: it is not used after this point.
            if (shape == Shape::List) {
                convert(shape, nullptr, frame.items[at]);
            } else {
                const auto& entry = frame.entries[at];
                convert(shape, &entry.first, entry.second);
            }
        }
        Any result = std::move(m_items.back());
        m_items.pop_back();
        return result;
    }

private:
    // The members converted so far, of every open frame: a list's in m_items, a map's in m_entries,
    // each frame's from its mark on. A member still being converted holds its place there.
    struct Frame {
        Shape shape;
        // Whether the frame's place is in m_items (its parent is a list, or it is the outermost).
        Shape parent;
        bool tracked;
        // Keeps the members alive: items of a list, entries of a map or a plain object's present values.
        Any source;
        const Any* items;
        const std::pair<Any, Any>* entries;
        size_t next;
        size_t end;
        size_t mark;
        size_t place;
        const void* identity;
    };

    static const void* identityOf(Shape shape, const Any& value)
    {
        switch (shape) {
        case Shape::List:
            return value.arrayStorage();
        case Shape::Map:
            return value.dictionaryStorage();
        case Shape::Object:
            break;
        }
        return value.objectPointer();
    }

    void add(Shape in, const Any* key, Any value)
    {
        if (in == Shape::List)
            m_items.push_back(std::move(value));
        else
            m_entries.emplace_back(*key, std::move(value));
    }

    // One member of a frame of the given shape, in the order of tests the three conversions share;
    // a list's or map's member that is nothing stays nothing, a plain object's member that chooses
    // nothing as its form is left out.
    void convert(Shape in, const Any* key, const Any& member)
    {
        if (in != Shape::Object && member.isNothing())
            return add(in, key, Any());
        if (plain::isPlainObject(member))
            return nest(in, key, Shape::Object, member, member.objectPointer(), member);
        if (member.arrayStorage())
            return nest(in, key, Shape::List, member, member.arrayStorage(), member);
        if (auto* map = member.dictionaryStorage(); map && hasTextKeys(*map))
            return nest(in, key, Shape::Map, member, map, member);
        auto* custom = stringifiable(member);
        if (!custom)
            return add(in, key, member);
        Any form = chosenForm(*custom);
        if (form.arrayStorage())
            return nest(in, key, Shape::List, form, custom, member);
        if (auto* map = form.dictionaryStorage(); map && hasTextKeys(*map))
            return nest(in, key, Shape::Map, form, custom, member);
        if (plain::isPlainObject(form))
            return nest(in, key, Shape::Object, form, custom, member);
        if (in == Shape::Object && form.isNothing())
            return;
        add(in, key, std::move(form));
    }

    // Converts `source` into a place in the frame above. A frame that would close a cycle is not
    // opened: `member` itself, unconverted, takes the place.
    void nest(
        Shape in, const Any* key, Shape shape, const Any& source, const void* identity, const Any& member)
    {
        if (m_frames.size() >= kTrackedFromDepth && !m_path.insert(identity))
            return add(in, key, member);
        size_t place = in == Shape::List ? m_items.size() : m_entries.size();
        add(in, key, Any());
        open(shape, source, in, place, identity);
    }

    void open(Shape shape, const Any& source, Shape parent, size_t place, const void* identity)
    {
        Frame frame { shape, parent, m_frames.size() >= kTrackedFromDepth, source, nullptr, nullptr, 0, 0, 0,
            place, identity };
        if (shape == Shape::List) {
            const auto& items = source.arrayStorage()->items;
            frame.items = items.data();
            frame.end = items.size();
            frame.mark = m_items.size();
        } else {
            const auto& entries
                = shape == Shape::Map ? source.dictionaryStorage()->entries : plain::presentEntries(source);
            frame.entries = entries.data();
            frame.end = entries.size();
            frame.mark = m_entries.size();
        }
        m_frames.push_back(std::move(frame));
    }

    // Makes the innermost frame's result and puts it in its place.
    void close()
    {
        Frame& frame = m_frames.back();
        Any result;
        auto mark = static_cast<std::ptrdiff_t>(frame.mark);
        if (frame.shape == Shape::List) {
            std::vector<Any> items(
                std::make_move_iterator(m_items.begin() + mark), std::make_move_iterator(m_items.end()));
            m_items.resize(frame.mark);
            result = Any::array(std::move(items), kOptionalArrayType);
        } else {
            std::vector<std::pair<Any, Any>> entries(
                std::make_move_iterator(m_entries.begin() + mark), std::make_move_iterator(m_entries.end()));
            m_entries.resize(frame.mark);
            result = Any::dictionary(std::move(entries),
                frame.shape == Shape::Map ? ContainerTypeName(kOptionalMapType)
                                          : ContainerTypeName(ZYLJSONObject::kVisibleMapTypeName));
        }
        if (frame.parent == Shape::List)
            m_items[frame.place] = std::move(result);
        else
            m_entries[frame.place].second = std::move(result);
        if (frame.tracked)
            m_path.erase(frame.identity);
        m_frames.pop_back();
    }

    std::vector<Frame> m_frames;
    std::vector<Any> m_items;
    std::vector<std::pair<Any, Any>> m_entries;
    PathSet m_path;
};

std::optional<String> writeStructure(const Any& value)
{
    // Reserved as large as the thread's last text, so a large text is not grown step by step.
    thread_local size_t lastSize = 0;
    String out;
    out.reserve(lastSize);
    ScriptWriter writer(out);
    if (!writer.write(value))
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
    Any result = chosenForm(value);
    using Shape = DeepConversion::Shape;
    if (result.arrayStorage())
        return DeepConversion().run(Shape::List, result, &value);
    if (auto* map = result.dictionaryStorage(); map && hasTextKeys(*map))
        return DeepConversion().run(Shape::Map, result, &value);
    if (plain::isPlainObject(result))
        return DeepConversion().run(Shape::Object, result, &value);
    return result;
}

Any JSON::deepTransformArrayToMapArray(const Any& array)
{
    if (!array.arrayStorage())
        return Any::array(kOptionalArrayType);
    return DeepConversion().run(DeepConversion::Shape::List, array);
}

Any JSON::deepTransformDicToMapDic(const Any& dictionary)
{
    if (!dictionary.dictionaryStorage())
        return Any::dictionary(kOptionalMapType);
    return DeepConversion().run(DeepConversion::Shape::Map, dictionary);
}

Any JSON::deepJsonObjectToMap(const Any& object)
{
    return DeepConversion().run(DeepConversion::Shape::Object, object);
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
    // Platform containers take the same road as the script's own: the writer reads them as their
    // script values. A platform dictionary with a key that is no text is described (below).
    bool platformStructure = false;
    if (auto* object = value.objectPointer()) {
        if (dynamic_cast<const NSArray*>(object)) {
            platformStructure = true;
        } else if (auto* dictionary = dynamic_cast<const NSDictionary*>(object)) {
            const auto& entries = dictionary->entries();
            platformStructure = std::all_of(entries.begin(), entries.end(), [](const auto& entry) {
                return dynamic_cast<const NSString*>(entry.first.get()) != nullptr;
            });
            if (!platformStructure)
                value = unbridge(value);
        }
    }

    auto* map = value.dictionaryStorage();
    if (platformStructure || value.arrayStorage() || (map && hasTextKeys(*map))
        || plain::isPlainObject(value)) {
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
