#include "platform/base/PropertyList.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::string_view kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                        "<plist version=\"1.0\">\n";
constexpr std::string_view kUidKey = "CF$UID";

enum class Kind : uint8_t { String, Integer, Real, Boolean, Date, Data, Array, Dictionary, Invalid };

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

rt::Ref<NSError> readError(std::string message)
{
    auto info = NSMutableDictionary::dictionary();
    info->setObject(nsstr(message), NSDebugDescriptionErrorKey);
    return NSError::error(NSCocoaErrorDomain, NSPropertyListReadCorruptError, info);
}

rt::Ref<NSError> writeError(std::string message)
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

std::string realText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "+infinity" : "-infinity";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string integerText(const NSNumber& number)
{
    if (number.isUnsigned())
        return std::to_string(number.unsignedLongLongValue());
    return std::to_string(number.longLongValue());
}

// ---- XML writing ----

class XmlWriter final {
public:
    std::string run(const rt::Object* root)
    {
        m_out = kXmlHeader;
        value(root, 0);
        m_out += "</plist>\n";
        return std::move(m_out);
    }

private:
    void escaped(std::string_view text)
    {
        for (char c : text) {
            switch (c) {
            case '&':
                m_out += "&amp;";
                break;
            case '<':
                m_out += "&lt;";
                break;
            case '>':
                m_out += "&gt;";
                break;
            default:
                m_out.push_back(c);
            }
        }
    }

    void line(unsigned level, std::string_view text)
    {
        m_out.append(level, '\t');
        m_out += text;
        m_out += '\n';
    }

    void element(unsigned level, std::string_view tag, std::string_view text)
    {
        m_out.append(level, '\t');
        m_out += '<';
        m_out += tag;
        m_out += '>';
        escaped(text);
        m_out += "</";
        m_out += tag;
        m_out += ">\n";
    }

    void value(const rt::Object* object, unsigned level)
    {
        switch (kindOf(object)) {
        case Kind::String:
            element(level, "string", static_cast<const NSString*>(object)->utf8());
            break;
        case Kind::Integer:
            element(level, "integer", integerText(*static_cast<const NSNumber*>(object)));
            break;
        case Kind::Real:
            element(level, "real", realText(static_cast<const NSNumber*>(object)->doubleValue()));
            break;
        case Kind::Boolean:
            line(level, static_cast<const NSNumber*>(object)->boolValue() ? "<true/>" : "<false/>");
            break;
        case Kind::Date:
            element(level, "date",
                datetext::iso8601(static_cast<const NSDate*>(object)->timeIntervalSince1970()));
            break;
        case Kind::Data: {
            line(level, "<data>");
            std::string encoded = static_cast<const NSData*>(object)->base64EncodedString();
            for (size_t at = 0; at < encoded.size(); at += 76)
                line(level, std::string_view(encoded).substr(at, 76));
            line(level, "</data>");
            break;
        }
        case Kind::Array: {
            auto& items = static_cast<const NSArray*>(object)->items();
            if (items.empty()) {
                line(level, "<array/>");
                break;
            }
            line(level, "<array>");
            for (auto& item : items)
                value(item.get(), level + 1);
            line(level, "</array>");
            break;
        }
        case Kind::Dictionary: {
            auto* dictionary = static_cast<const NSDictionary*>(object);
            if (dictionary->count() == 0) {
                line(level, "<dict/>");
                break;
            }
            line(level, "<dict>");
            for (auto* entry : sortedEntries(*dictionary)) {
                element(level + 1, "key", static_cast<const NSString*>(entry->first.get())->utf8());
                value(entry->second.get(), level + 1);
            }
            line(level, "</dict>");
            break;
        }
        case Kind::Invalid:
            break; // refused before writing starts
        }
    }

    std::string m_out;
};

// ---- binary writing ----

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

// ---- making values ----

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

// ---- XML reading ----

class XmlReader final {
public:
    XmlReader(std::string_view text, NSPropertyListMutabilityOptions options)
        : m_text { text }
        , m_options { options }
    {
    }

    rt::Id run()
    {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_pos = 3;
        if (!skipMisc())
            return nullptr;
        rt::Id result;
        if (startsWithTag("plist")) {
            Tag tag;
            if (!readStartTag(tag))
                return nullptr;
            if (tag.selfClosing)
                return failed("Encountered empty plist tag");
            if (!skipMisc())
                return nullptr;
            result = value(0);
            if (!result || !skipMisc() || !readEndTag("plist"))
                return nullptr;
        } else {
            result = value(0);
            if (!result)
                return nullptr;
        }
        if (!skipMisc())
            return nullptr;
        if (m_pos != m_text.size())
            return failed("Junk after plist");
        return result;
    }

    const std::string& error() const { return m_error; }

private:
    struct Tag {
        std::string_view name;
        bool selfClosing { false };
    };

    rt::Id failed(std::string message)
    {
        fail(std::move(message));
        return nullptr;
    }

    bool fail(std::string message)
    {
        if (m_error.empty()) {
            size_t line = 1
                + static_cast<size_t>(std::count(m_text.begin(),
                    m_text.begin() + static_cast<std::ptrdiff_t>(std::min(m_pos, m_text.size())), '\n'));
            m_error = message + " at line " + std::to_string(line);
        }
        return false;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    bool startsWith(std::string_view prefix) const { return m_text.substr(m_pos, prefix.size()) == prefix; }
    bool startsWithTag(std::string_view name) const
    {
        if (!startsWith("<") || m_text.substr(m_pos + 1, name.size()) != name)
            return false;
        size_t after = m_pos + 1 + name.size();
        return after < m_text.size()
            && (m_text[after] == '>' || m_text[after] == '/' || isSpace(m_text[after]));
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-' || c == '.' || c == ':';
    }

    void skipSpace()
    {
        while (!atEnd() && isSpace(m_text[m_pos]))
            ++m_pos;
    }

    bool skipPast(std::string_view terminator, std::string_view what)
    {
        size_t found = m_text.find(terminator, m_pos);
        if (found == std::string_view::npos)
            return fail("Unterminated " + std::string(what));
        m_pos = found + terminator.size();
        return true;
    }

    // White space, comments, processing instructions and the document type declaration.
    bool skipMisc()
    {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!skipPast("-->", "comment"))
                    return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>", "processing instruction"))
                    return false;
            } else if (startsWith("<!DOCTYPE")) {
                // An internal subset in brackets may itself hold '>'.
                int brackets = 0;
                for (m_pos += 9;; ++m_pos) {
                    if (atEnd())
                        return fail("Unterminated DOCTYPE");
                    char c = m_text[m_pos];
                    if (c == '[')
                        ++brackets;
                    else if (c == ']')
                        --brackets;
                    else if (c == '>' && brackets <= 0) {
                        ++m_pos;
                        break;
                    }
                }
            } else {
                return true;
            }
        }
    }

    bool readStartTag(Tag& tag)
    {
        if (!startsWith("<"))
            return atEnd() ? fail("Encountered unexpected EOF")
                           : fail(std::string("Unexpected character ") + m_text[m_pos]);
        size_t start = ++m_pos;
        while (!atEnd() && isNameChar(m_text[m_pos]))
            ++m_pos;
        if (m_pos == start)
            return fail("Malformed tag");
        tag.name = m_text.substr(start, m_pos - start);
        // Attributes are read past, quotes respected, and otherwise ignored.
        for (;;) {
            if (atEnd())
                return fail("Encountered unexpected EOF");
            char c = m_text[m_pos];
            if (c == '"' || c == '\'') {
                size_t close = m_text.find(c, m_pos + 1);
                if (close == std::string_view::npos)
                    return fail("Unterminated attribute value");
                m_pos = close + 1;
            } else if (c == '>') {
                ++m_pos;
                tag.selfClosing = false;
                return true;
            } else if (c == '/' && m_text.substr(m_pos, 2) == "/>") {
                m_pos += 2;
                tag.selfClosing = true;
                return true;
            } else if (c == '<') {
                return fail("Malformed tag");
            } else {
                ++m_pos;
            }
        }
    }

    bool readEndTag(std::string_view name)
    {
        if (!startsWith("</"))
            return fail("Expected </" + std::string(name) + ">");
        m_pos += 2;
        if (m_text.substr(m_pos, name.size()) != name)
            return fail("Close tag does not match open tag " + std::string(name));
        m_pos += name.size();
        skipSpace();
        if (!startsWith(">"))
            return fail("Malformed close tag");
        ++m_pos;
        return true;
    }

    bool entity(std::string& out)
    {
        size_t semicolon = m_text.find(';', m_pos);
        if (semicolon == std::string_view::npos || semicolon - m_pos > 12)
            return fail("Malformed entity");
        std::string_view name = m_text.substr(m_pos + 1, semicolon - m_pos - 1);
        m_pos = semicolon + 1;
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t codePoint = 0;
            auto result
                = std::from_chars(digits.data(), digits.data() + digits.size(), codePoint, hex ? 16 : 10);
            if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()
                || codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
                return fail("Malformed character reference");
            unicode::appendUtf8(out, codePoint);
        } else {
            return fail("Unknown entity &" + std::string(name) + ";");
        }
        return true;
    }

    // The character content of an element up to its close tag, entities and CDATA resolved.
    bool text(std::string_view name, std::string& out)
    {
        for (;;) {
            if (atEnd())
                return fail("Encountered unexpected EOF");
            char c = m_text[m_pos];
            if (c == '&') {
                if (!entity(out))
                    return false;
            } else if (c == '<') {
                if (startsWith("<![CDATA[")) {
                    size_t end = m_text.find("]]>", m_pos + 9);
                    if (end == std::string_view::npos)
                        return fail("Unterminated CDATA");
                    out += m_text.substr(m_pos + 9, end - m_pos - 9);
                    m_pos = end + 3;
                } else if (startsWith("<!--")) {
                    if (!skipPast("-->", "comment"))
                        return false;
                } else {
                    return readEndTag(name);
                }
            } else {
                size_t next = m_text.find_first_of("&<", m_pos);
                if (next == std::string_view::npos)
                    next = m_text.size();
                out += m_text.substr(m_pos, next - m_pos);
                m_pos = next;
            }
        }
    }

    bool textOf(const Tag& tag, std::string& out)
    {
        out.clear();
        return tag.selfClosing || text(tag.name, out);
    }

    static std::string_view trimmed(std::string_view text)
    {
        while (!text.empty() && isSpace(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isSpace(text.back()))
            text.remove_suffix(1);
        return text;
    }

    rt::Id integer(std::string_view text)
    {
        text = trimmed(text);
        bool negative = !text.empty() && text[0] == '-';
        if (!text.empty() && (text[0] == '-' || text[0] == '+'))
            text.remove_prefix(1);
        int base = 10;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        uint64_t magnitude = 0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
        if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
            return failed("Malformed integer");
        if (!negative) {
            if (magnitude > static_cast<uint64_t>(INT64_MAX))
                return NSNumber::numberWithUnsignedLongLong(magnitude);
            return NSNumber::numberWithLongLong(static_cast<long long>(magnitude));
        }
        if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1)
            return failed("Integer out of range");
        return NSNumber::numberWithLongLong(static_cast<long long>(0 - magnitude));
    }

    rt::Id real(std::string_view text)
    {
        text = trimmed(text);
        std::string lower = ascii::lowered(text);
        if (lower == "nan")
            return NSNumber::numberWithDouble(std::numeric_limits<double>::quiet_NaN());
        if (lower == "+infinity" || lower == "infinity" || lower == "inf" || lower == "+inf")
            return NSNumber::numberWithDouble(std::numeric_limits<double>::infinity());
        if (lower == "-infinity" || lower == "-inf")
            return NSNumber::numberWithDouble(-std::numeric_limits<double>::infinity());
        std::string_view digits = text;
        if (!digits.empty() && digits[0] == '+')
            digits.remove_prefix(1);
        if (digits != text && !digits.empty() && digits[0] == '-')
            return failed("Malformed real");
        double value = 0;
        auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        bool outOfRange = result.ec == std::errc::result_out_of_range;
        if (digits.empty() || (result.ec != std::errc() && !outOfRange)
            || result.ptr != digits.data() + digits.size() || lower.find("inf") != std::string::npos
            || lower.find("nan") != std::string::npos)
            return failed("Malformed real");
        // Beyond the range of a double the platform reads the nearest infinity or zero.
        if (outOfRange) {
            bool tiny = lower.find("e-") != std::string::npos;
            value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            if (digits[0] == '-')
                value = -value;
        }
        return NSNumber::numberWithDouble(value);
    }

    bool utf16(const std::string& bytes, std::u16string& out)
    {
        auto converted = unicode::utf8ToUtf16(bytes);
        if (!converted)
            return fail("Malformed UTF-8");
        out = std::move(*converted);
        return true;
    }

    rt::Id dictionary(unsigned depth)
    {
        std::vector<NSDictionary::Entry> entries;
        std::string bytes;
        for (;;) {
            if (!skipMisc())
                return nullptr;
            if (startsWith("</")) {
                if (!readEndTag("dict"))
                    return nullptr;
                return makeDictionary(std::move(entries), m_options);
            }
            Tag tag;
            if (!readStartTag(tag))
                return nullptr;
            if (tag.name != "key")
                return failed("Found non-key inside <dict>");
            std::u16string key;
            if (!textOf(tag, bytes) || !utf16(bytes, key))
                return nullptr;
            if (!skipMisc())
                return nullptr;
            if (startsWith("</"))
                return failed("Value missing for key inside <dict>");
            rt::Id item = value(depth + 1);
            if (!item)
                return nullptr;
            entries.emplace_back(makeString(std::move(key), m_options), std::move(item));
        }
    }

    rt::Id array(unsigned depth)
    {
        std::vector<rt::Id> items;
        for (;;) {
            if (!skipMisc())
                return nullptr;
            if (startsWith("</")) {
                if (!readEndTag("array"))
                    return nullptr;
                return makeArray(std::move(items), m_options);
            }
            rt::Id item = value(depth + 1);
            if (!item)
                return nullptr;
            items.push_back(std::move(item));
        }
    }

    rt::Id value(unsigned depth)
    {
        if (depth > NSPropertyListSerialization::kMaxDepth)
            return failed("Too many nested arrays or dictionaries");
        Tag tag;
        if (!readStartTag(tag))
            return nullptr;
        std::string bytes;
        if (tag.name == "dict")
            return tag.selfClosing ? makeDictionary({}, m_options) : dictionary(depth);
        if (tag.name == "array")
            return tag.selfClosing ? makeArray({}, m_options) : array(depth);
        if (tag.name == "string") {
            std::u16string units;
            if (!textOf(tag, bytes) || !utf16(bytes, units))
                return nullptr;
            return makeString(std::move(units), m_options);
        }
        if (tag.name == "true" || tag.name == "false") {
            if (!tag.selfClosing) {
                skipSpace();
                if (!readEndTag(tag.name))
                    return nullptr;
            }
            return NSNumber::numberWithBool(tag.name == "true");
        }
        if (tag.name == "integer")
            return textOf(tag, bytes) ? integer(bytes) : nullptr;
        if (tag.name == "real")
            return textOf(tag, bytes) ? real(bytes) : nullptr;
        if (tag.name == "date") {
            if (!textOf(tag, bytes))
                return nullptr;
            auto seconds = datetext::parseIso8601(trimmed(bytes));
            if (!seconds)
                return failed("Could not interpret <date>");
            return NSDate::dateWithTimeIntervalSince1970(*seconds);
        }
        if (tag.name == "data") {
            if (!textOf(tag, bytes))
                return nullptr;
            auto data
                = NSData::dataWithBase64EncodedString(bytes, NSDataBase64DecodingIgnoreUnknownCharacters);
            if (!data)
                return failed("Could not interpret <data>");
            return makeData(std::vector<uint8_t>(data->bytes().begin(), data->bytes().end()), m_options);
        }
        if (tag.name == "key")
            return failed("Encountered <key> outside <dict>");
        return failed("Encountered unknown tag " + std::string(tag.name));
    }

    std::string_view m_text;
    size_t m_pos { 0 };
    NSPropertyListMutabilityOptions m_options;
    std::string m_error;
};

// ---- binary reading ----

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
        setError(error, writeError("Property list format " + std::to_string(format) + " cannot be written"));
        return nullptr;
    }
    if (auto why = invalidity(plist, format, 0); !why.empty()) {
        setError(error,
            writeError("Property list invalid for format: " + std::to_string(format) + " (" + why + ")"));
        return nullptr;
    }
    if (format == NSPropertyListXMLFormat_v1_0)
        return NSData::dataWithText(XmlWriter().run(plist));
    return rt::make<NSData>(BinaryWriter().run(plist));
}

rt::Id NSPropertyListSerialization::propertyListWithData(const NSData* data,
    NSPropertyListMutabilityOptions options, NSPropertyListFormat* format, rt::Ref<NSError>* error)
{
    if (!data) {
        setError(error, readError("Cannot parse a NULL or zero-length data"));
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
        setError(error, readError("Cannot parse a NULL or zero-length data"));
        return nullptr;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.substr(0, 6) == "bplist") {
        BinaryReader reader(bytes, options);
        rt::Id result = reader.run();
        if (!result) {
            setError(error, readError(reader.error()));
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
        setError(error, readError("Old-style (OpenStep) property lists are not read"));
        return nullptr;
    }
    XmlReader reader(text.substr(first), options);
    rt::Id result = reader.run();
    if (!result) {
        setError(error, readError(reader.error()));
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
        .classMethod<&NSPropertyListSerialization::propertyListIsValidForFormat>("propertyList:isValidForFormat:");
}
