#include "platform/base/PropertyListShared.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace plist::detail {

namespace {

class BinaryWriter final {
public:
    std::vector<uint8_t> run(const rt::Object* root)
    {
        flatten(root);
        unsigned refSize = bytesFor(m_objects.size());
        m_out = { 'b', 'p', 'l', 'i', 's', 't', '0', '0' };
        std::vector<uint64_t> offsets;
        offsets.reserve(m_objects.size());
        for (size_t i = 0; i < m_objects.size(); ++i) {
            offsets.push_back(m_out.size());
            write(i, refSize);
        }
        uint64_t tableOffset = m_out.size();
        unsigned offsetSize = bytesFor(tableOffset);
        for (uint64_t offset : offsets)
            bigEndian(offset, offsetSize);
        m_out.insert(m_out.end(), 6, 0);
        m_out.push_back(static_cast<uint8_t>(offsetSize));
        m_out.push_back(static_cast<uint8_t>(refSize));
        bigEndian(m_objects.size(), 8);
        bigEndian(0, 8);
        bigEndian(tableOffset, 8);
        return std::move(m_out);
    }

private:
    struct Node {
        const rt::Object* object;
        Kind kind;
        std::vector<size_t> refs; // arrays: items; dictionaries: keys then values
        uint64_t uid { 0 };
        bool isUid { false };
    };

    static unsigned bytesFor(uint64_t value)
    {
        if (value <= 0xFF)
            return 1;
        if (value <= 0xFFFF)
            return 2;
        if (value <= 0xFFFFFFFF)
            return 4;
        return 8;
    }

    static bool uidOf(const NSDictionary& dictionary, uint64_t& uid)
    {
        if (dictionary.count() != 1)
            return false;
        auto& [key, value] = dictionary.entries().front();
        auto* text = dynamic_cast<const NSString*>(key.get());
        auto* number = dynamic_cast<const NSNumber*>(value.get());
        if (!text || text->utf8() != kUidKey || !number || number->isBoolean() || number->isFloatingPoint()
            || (!number->isUnsigned() && number->longLongValue() < 0)
            || number->unsignedLongLongValue() > 0xFFFFFFFF)
            return false;
        uid = number->unsignedLongLongValue();
        return true;
    }

    size_t flatten(const rt::Object* object)
    {
        Kind kind = kindOf(object);
        // Equal texts share one object, as keys repeat across the dictionaries of an array.
        if (kind == Kind::String) {
            auto& text = static_cast<const NSString*>(object)->utf16();
            if (auto found = m_strings.find(text); found != m_strings.end())
                return found->second;
            m_strings.emplace(text, m_objects.size());
        }
        size_t index = m_objects.size();
        m_objects.push_back(Node { object, kind, {} });
        if (kind == Kind::Array) {
            std::vector<size_t> refs;
            for (auto& item : static_cast<const NSArray*>(object)->items())
                refs.push_back(flatten(item.get()));
            m_objects[index].refs = std::move(refs);
        } else if (kind == Kind::Dictionary) {
            auto* dictionary = static_cast<const NSDictionary*>(object);
            uint64_t uid = 0;
            if (uidOf(*dictionary, uid)) {
                m_objects[index].isUid = true;
                m_objects[index].uid = uid;
                return index;
            }
            auto order = sortedEntries(*dictionary);
            std::vector<size_t> refs;
            for (auto* entry : order)
                refs.push_back(flatten(entry->first.get()));
            for (auto* entry : order)
                refs.push_back(flatten(entry->second.get()));
            m_objects[index].refs = std::move(refs);
        }
        return index;
    }

    void bigEndian(uint64_t value, unsigned size)
    {
        for (unsigned i = size; i-- > 0;)
            m_out.push_back(static_cast<uint8_t>(value >> (i * 8)));
    }

    void integer(uint64_t value)
    {
        unsigned size = bytesFor(value);
        m_out.push_back(static_cast<uint8_t>(0x10 | std::countr_zero(size)));
        bigEndian(value, size);
    }

    void marker(uint8_t high, uint64_t count)
    {
        if (count < 15) {
            m_out.push_back(static_cast<uint8_t>(high | count));
            return;
        }
        m_out.push_back(static_cast<uint8_t>(high | 0x0F));
        integer(count);
    }

    void write(size_t index, unsigned refSize)
    {
        const Node& node = m_objects[index];
        switch (node.kind) {
        case Kind::String: {
            auto& text = static_cast<const NSString*>(node.object)->utf16();
            bool ascii = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
            marker(ascii ? 0x50 : 0x60, text.size());
            for (char16_t c : text) {
                if (ascii)
                    m_out.push_back(static_cast<uint8_t>(c));
                else
                    bigEndian(c, 2);
            }
            break;
        }
        case Kind::Integer: {
            auto* number = static_cast<const NSNumber*>(node.object);
            if (number->isUnsigned() && number->unsignedLongLongValue() > static_cast<uint64_t>(INT64_MAX)) {
                m_out.push_back(0x14);
                bigEndian(0, 8);
                bigEndian(number->unsignedLongLongValue(), 8);
            } else if (number->longLongValue() < 0) {
                m_out.push_back(0x13);
                bigEndian(static_cast<uint64_t>(number->longLongValue()), 8);
            } else {
                integer(static_cast<uint64_t>(number->longLongValue()));
            }
            break;
        }
        case Kind::Real:
            m_out.push_back(0x23);
            bigEndian(std::bit_cast<uint64_t>(static_cast<const NSNumber*>(node.object)->doubleValue()), 8);
            break;
        case Kind::Boolean:
            m_out.push_back(static_cast<const NSNumber*>(node.object)->boolValue() ? 0x09 : 0x08);
            break;
        case Kind::Date:
            m_out.push_back(0x33);
            bigEndian(std::bit_cast<uint64_t>(
                          static_cast<const NSDate*>(node.object)->timeIntervalSinceReferenceDate()),
                8);
            break;
        case Kind::Data: {
            auto bytes = static_cast<const NSData*>(node.object)->bytes();
            marker(0x40, bytes.size());
            m_out.insert(m_out.end(), bytes.begin(), bytes.end());
            break;
        }
        case Kind::Array:
            marker(0xA0, node.refs.size());
            for (size_t ref : node.refs)
                bigEndian(ref, refSize);
            break;
        case Kind::Dictionary:
            if (node.isUid) {
                unsigned size = bytesFor(node.uid);
                m_out.push_back(static_cast<uint8_t>(0x80 | (size - 1)));
                bigEndian(node.uid, size);
                break;
            }
            marker(0xD0, node.refs.size() / 2);
            for (size_t ref : node.refs)
                bigEndian(ref, refSize);
            break;
        case Kind::Invalid:
            break; // refused before writing starts
        }
    }

    std::vector<Node> m_objects;
    std::unordered_map<std::u16string, size_t> m_strings;
    std::vector<uint8_t> m_out;
};

class BinaryReader final {
public:
    BinaryReader(std::span<const uint8_t> bytes, NSPropertyListMutabilityOptions options)
        : m_bytes { bytes }
        , m_options { options }
    {
    }

    rt::Id run()
    {
        constexpr size_t kHeader = 8, kTrailer = 32;
        if (m_bytes.size() < kHeader + kTrailer + 1)
            return failed("Binary property list is too short");
        if (std::memcmp(m_bytes.data(), "bplist00", 8) != 0)
            return failed("Unsupported binary property list version");
        size_t trailer = m_bytes.size() - kTrailer;
        m_offsetSize = m_bytes[trailer + 6];
        m_refSize = m_bytes[trailer + 7];
        uint64_t objectCount = bigEndian(trailer + 8, 8);
        uint64_t topObject = bigEndian(trailer + 16, 8);
        uint64_t tableOffset = bigEndian(trailer + 24, 8);
        if (!validSize(m_offsetSize) || !validSize(m_refSize))
            return failed("Invalid offset or reference size");
        if (objectCount == 0 || topObject >= objectCount)
            return failed("Invalid object count or top object");
        // The offset table must lie between the header and the trailer.
        if (tableOffset < kHeader || tableOffset > trailer
            || objectCount > (trailer - tableOffset) / m_offsetSize)
            return failed("Offset table out of bounds");
        m_objectCount = objectCount;
        m_tableOffset = tableOffset;
        m_dataEnd = tableOffset;
        m_state.assign(objectCount, State::Unread);
        m_cache.resize(objectCount);
        // Every reference followed costs one unit. An immutable result reads each object once, so it
        // stays far below this; a mutable one copies shared containers, and the budget stops a
        // crafted file from multiplying itself that way.
        m_budget = m_bytes.size() + 65536;
        return object(topObject, 0);
    }

    const std::string& error() const { return m_error; }

private:
    enum class State : uint8_t { Unread, Reading, Read };

    static bool validSize(unsigned size) { return size == 1 || size == 2 || size == 4 || size == 8; }

    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    rt::Id failed(std::string message)
    {
        fail(std::move(message));
        return nullptr;
    }

    uint64_t bigEndian(size_t at, unsigned size) const
    {
        uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i)
            value = (value << 8) | m_bytes[at + i];
        return value;
    }

    // True when [at, at + size) lies within the object area.
    bool fits(uint64_t at, uint64_t size) const { return at <= m_dataEnd && size <= m_dataEnd - at; }

    // Reads the count that follows a marker whose low nibble is 0xF; `at` moves past it.
    bool count(uint8_t low, uint64_t& at, uint64_t& out)
    {
        if (low != 0x0F) {
            out = low;
            return true;
        }
        if (!fits(at, 1))
            return fail("Truncated count");
        uint8_t marker = m_bytes[at];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return fail("Malformed count");
        unsigned size = 1u << (marker & 0x0F);
        if (!fits(at + 1, size))
            return fail("Truncated count");
        out = bigEndian(static_cast<size_t>(at + 1), size);
        at += 1 + size;
        return true;
    }

    bool references(uint64_t at, uint64_t count, std::vector<uint64_t>& out)
    {
        if (count > m_dataEnd / m_refSize || !fits(at, count * m_refSize))
            return fail("Object references out of bounds");
        out.resize(static_cast<size_t>(count));
        for (uint64_t i = 0; i < count; ++i) {
            out[i] = bigEndian(static_cast<size_t>(at + i * m_refSize), m_refSize);
            if (out[i] >= m_objectCount)
                return fail("Object reference out of range");
        }
        return true;
    }

    rt::Id object(uint64_t index, unsigned depth)
    {
        if (depth > NSPropertyListSerialization::kMaxDepth)
            return failed("Too many nested arrays or dictionaries");
        if (m_state[index] == State::Reading)
            return failed("Object graph contains a cycle");
        if (m_budget == 0)
            return failed("Too many objects");
        --m_budget;
        if (m_state[index] == State::Read
            && (m_options == NSPropertyListImmutable || !isContainerOrLeaf(index)))
            return m_cache[index];
        m_state[index] = State::Reading;
        rt::Id result = parse(index, depth);
        m_state[index] = result ? State::Read : State::Reading;
        if (result)
            m_cache[index] = result;
        return result;
    }

    // Objects that must not be shared between places in a mutable result.
    bool isContainerOrLeaf(uint64_t index)
    {
        uint8_t marker = m_bytes[static_cast<size_t>(offsetOf(index))];
        uint8_t high = marker & 0xF0;
        if (high == 0xA0 || high == 0xC0 || high == 0xD0 || high == 0x80)
            return true;
        return m_options == NSPropertyListMutableContainersAndLeaves
            && (high == 0x40 || high == 0x50 || high == 0x60);
    }

    uint64_t offsetOf(uint64_t index) const
    {
        return bigEndian(static_cast<size_t>(m_tableOffset + index * m_offsetSize), m_offsetSize);
    }

    rt::Id parse(uint64_t index, unsigned depth)
    {
        uint64_t at = offsetOf(index);
        if (at < 8 || !fits(at, 1))
            return failed("Object offset out of bounds");
        uint8_t marker = m_bytes[static_cast<size_t>(at)];
        uint8_t low = marker & 0x0F;
        ++at;
        switch (marker & 0xF0) {
        case 0x00:
            if (marker == 0x08 || marker == 0x09)
                return NSNumber::numberWithBool(marker == 0x09);
            return failed("Unsupported object type");
        case 0x10: {
            if (low > 4)
                return failed("Malformed integer");
            unsigned size = 1u << low;
            if (!fits(at, size))
                return failed("Truncated integer");
            if (size == 16) {
                uint64_t high = bigEndian(static_cast<size_t>(at), 8);
                uint64_t value = bigEndian(static_cast<size_t>(at + 8), 8);
                if (high == 0)
                    return value > static_cast<uint64_t>(INT64_MAX)
                        ? NSNumber::numberWithUnsignedLongLong(value)
                        : NSNumber::numberWithLongLong(static_cast<long long>(value));
                if (high == ~0ULL && value > static_cast<uint64_t>(INT64_MAX))
                    return NSNumber::numberWithLongLong(static_cast<long long>(value));
                return failed("Integer out of range");
            }
            // Eight-byte integers are signed; shorter ones are unsigned.
            return NSNumber::numberWithLongLong(
                static_cast<long long>(bigEndian(static_cast<size_t>(at), size)));
        }
        case 0x20:
            if (low == 2 && fits(at, 4))
                return NSNumber::numberWithFloat(
                    std::bit_cast<float>(static_cast<uint32_t>(bigEndian(static_cast<size_t>(at), 4))));
            if (low == 3 && fits(at, 8))
                return NSNumber::numberWithDouble(
                    std::bit_cast<double>(bigEndian(static_cast<size_t>(at), 8)));
            return failed("Malformed real");
        case 0x30:
            if (marker != 0x33 || !fits(at, 8))
                return failed("Malformed date");
            return NSDate::dateWithTimeIntervalSinceReferenceDate(
                std::bit_cast<double>(bigEndian(static_cast<size_t>(at), 8)));
        case 0x40: {
            uint64_t size = 0;
            if (!count(low, at, size))
                return nullptr;
            if (!fits(at, size))
                return failed("Data out of bounds");
            auto begin = m_bytes.begin() + static_cast<std::ptrdiff_t>(at);
            return makeData(
                std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(size)), m_options);
        }
        case 0x50: {
            uint64_t size = 0;
            if (!count(low, at, size))
                return nullptr;
            if (!fits(at, size))
                return failed("String out of bounds");
            std::u16string text;
            text.reserve(static_cast<size_t>(size));
            for (uint64_t i = 0; i < size; ++i) {
                uint8_t c = m_bytes[static_cast<size_t>(at + i)];
                if (c >= 0x80)
                    return failed("Non-ASCII byte in an ASCII string");
                text.push_back(c);
            }
            return makeString(std::move(text), m_options);
        }
        case 0x60: {
            uint64_t units = 0;
            if (!count(low, at, units))
                return nullptr;
            if (units > m_dataEnd / 2 || !fits(at, units * 2))
                return failed("String out of bounds");
            std::u16string text;
            text.reserve(static_cast<size_t>(units));
            for (uint64_t i = 0; i < units; ++i)
                text.push_back(static_cast<char16_t>(bigEndian(static_cast<size_t>(at + i * 2), 2)));
            return makeString(std::move(text), m_options);
        }
        case 0x80: {
            unsigned size = low + 1u;
            if (size > 8 || !fits(at, size))
                return failed("Malformed UID");
            return uidDictionary(bigEndian(static_cast<size_t>(at), size), m_options);
        }
        case 0xA0:
        case 0xC0: {
            uint64_t size = 0;
            std::vector<uint64_t> refs;
            if (!count(low, at, size) || !references(at, size, refs))
                return nullptr;
            std::vector<rt::Id> items;
            items.reserve(refs.size());
            for (uint64_t ref : refs) {
                rt::Id item = object(ref, depth + 1);
                if (!item)
                    return nullptr;
                items.push_back(std::move(item));
            }
            return makeArray(std::move(items), m_options);
        }
        case 0xD0: {
            uint64_t size = 0;
            std::vector<uint64_t> refs;
            if (!count(low, at, size) || size > std::numeric_limits<uint64_t>::max() / 2
                || !references(at, size * 2, refs))
                return nullptr;
            std::vector<NSDictionary::Entry> entries;
            entries.reserve(static_cast<size_t>(size));
            for (uint64_t i = 0; i < size; ++i) {
                rt::Id key = object(refs[static_cast<size_t>(i)], depth + 1);
                if (!key)
                    return nullptr;
                if (!dynamic_cast<NSString*>(key.get()))
                    return failed("Dictionary key is not a string");
                rt::Id item = object(refs[static_cast<size_t>(size + i)], depth + 1);
                if (!item)
                    return nullptr;
                entries.emplace_back(std::move(key), std::move(item));
            }
            return makeDictionary(std::move(entries), m_options);
        }
        default:
            return failed("Unsupported object type");
        }
    }

    std::span<const uint8_t> m_bytes;
    NSPropertyListMutabilityOptions m_options;
    unsigned m_offsetSize { 0 };
    unsigned m_refSize { 0 };
    uint64_t m_objectCount { 0 };
    uint64_t m_tableOffset { 0 };
    uint64_t m_dataEnd { 0 };
    uint64_t m_budget { 0 };
    std::vector<State> m_state;
    std::vector<rt::Id> m_cache;
    std::string m_error;
};

} // namespace

std::vector<uint8_t> writeBinary(const rt::Object* root)
{
    return BinaryWriter().run(root);
}

rt::Id readBinary(std::span<const uint8_t> bytes, NSPropertyListMutabilityOptions options, std::string& error)
{
    BinaryReader reader(bytes, options);
    rt::Id result = reader.run();
    if (!result)
        error = reader.error();
    return result;
}

} // namespace plist::detail
