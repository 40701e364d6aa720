#include "platform/base/PropertyListShared.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace plist::detail {

namespace {

constexpr std::string_view kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                        "<plist version=\"1.0\">\n";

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

} // namespace

std::string writeXML(const rt::Object* root)
{
    return XmlWriter().run(root);
}

rt::Id readXML(std::string_view text, NSPropertyListMutabilityOptions options, std::string& error)
{
    XmlReader reader(text, options);
    rt::Id result = reader.run();
    if (!result)
        error = reader.error();
    return result;
}

} // namespace plist::detail
