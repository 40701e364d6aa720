// The JSON text reader shared by the platform's NSJSONSerialization and the foundation library's
// JSON: one strict RFC 8259 pass over UTF-8 text that hands every value to a builder, so each
// caller makes its own values without a second walk. Also the pieces of JSON writing that both
// writers share: the quoting of texts and the notation of numbers.
//
// A builder gives `Value` and string(u16string&&), key(u16string&&), boolean(bool), null(),
// integer(long long), unsignedInteger(unsigned long long), number(double), and array(first, last)
// / object(first, last) over a range of values (an object's range alternates keys and values).
// Strings are well-formed UTF-16 (a lone surrogate escape is refused), nesting is limited to
// kMaxDepth and the reader keeps its own stack, so no input can exhaust the thread's stack.
#pragma once

#include "platform/base/ASCII.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/Unicode.h"

#include <double-conversion/string-to-double.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

constexpr std::string_view kEndOfInput = "Unexpected end of input";

// Where `at` lies in `text`: lines from 1 (a lone CR ends a line too), columns from 0 in characters.
inline JSONError readError(std::string_view text, size_t at, size_t base, std::string_view what)
{
    size_t line = 1, column = 0;
    for (size_t i = 0; i < at && i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
            column = 0;
        } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column;
        }
    }
    std::string message { what };
    message += " around line " + std::to_string(line) + ", column " + std::to_string(column) + ".";
    return { NSJSONSerialization::kReadCorruptErrorCode, std::move(message), base + at, line, column };
}

enum class Container : uint8_t { Array, Object };

using ascii::hexValue;
using ascii::isDigit;

inline void appendCodePoint(std::u16string& text, char32_t cp)
{
    if (cp < 0x10000) {
        text.push_back(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// A single pass over the text with its own stack of open containers: the values of every open
// container (keys and values alternating in objects) wait on one shared stack until it closes.
template <class Builder> class Reader final {
public:
    using Value = typename Builder::Value;

    Reader(std::string_view text, size_t base, bool allowFragments, Builder& builder)
        : m_text { text }
        , m_base { base }
        , m_allowFragments { allowFragments }
        , m_builder { builder }
        , m_values { m_ownValues }
    {
    }
    // With a stack of values the caller keeps between reads (left empty), so a large document does
    // not grow a fresh one each time.
    Reader(
        std::string_view text, size_t base, bool allowFragments, Builder& builder, std::vector<Value>& stack)
        : m_text { text }
        , m_base { base }
        , m_allowFragments { allowFragments }
        , m_builder { builder }
        , m_values { stack }
    {
        m_values.clear();
    }
    ~Reader() { m_values.clear(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    ErrorOr<Value, JSONError> read()
    {
        skipWhitespace();
        if (m_pos == m_text.size())
            return error(m_pos, kEndOfInput);
        if (!m_allowFragments && peek() != '[' && peek() != '{')
            return error(
                m_pos, "JSON text did not start with an array or object and fragments are not allowed");
        Value value;
        if (!parse(value))
            return std::move(*m_error);
        skipWhitespace();
        if (m_pos != m_text.size())
            return error(m_pos, "Garbage at end");
        return value;
    }

private:
    // An open container and where its values begin on the value stack.
    struct Frame {
        Container kind { Container::Array };
        size_t start { 0 };
    };

    char peek() const { return m_text[m_pos]; }
    bool atEnd() const { return m_pos == m_text.size(); }

    JSONError error(size_t at, std::string_view what) const { return readError(m_text, at, m_base, what); }
    bool fail(size_t at, std::string_view what)
    {
        m_error = error(at, what);
        return false;
    }

    void skipWhitespace()
    {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_pos;
        }
    }

    bool parse(Value& result)
    {
        Value value;
        for (;;) {
            // A value starts here.
            skipWhitespace();
            if (atEnd())
                return fail(m_pos, kEndOfInput);
            char c = peek();
            if (c == '[' || c == '{') {
                if (m_frames.size() == NSJSONSerialization::kMaxDepth)
                    return fail(m_pos, "Too many nested arrays or dictionaries");
                Container kind = c == '[' ? Container::Array : Container::Object;
                ++m_pos;
                m_frames.push_back({ kind, m_values.size() });
                skipWhitespace();
                if (!atEnd() && peek() == (kind == Container::Array ? ']' : '}')) {
                    ++m_pos;
                    value = closeContainer();
                } else {
                    if (kind == Container::Object && !parseKey())
                        return false;
                    continue;
                }
            } else if (!parseScalar(value)) {
                return false;
            }

            // A value is complete: hand it to the innermost container and close those that end here.
            for (;;) {
                if (m_frames.empty()) {
                    result = std::move(value);
                    return true;
                }
                m_values.push_back(std::move(value));
                skipWhitespace();
                Container kind = m_frames.back().kind;
                if (atEnd())
                    return fail(m_pos, kEndOfInput);
                if (peek() == ',') {
                    ++m_pos;
                    if (kind == Container::Object && !parseKey())
                        return false;
                    break;
                }
                if (peek() != (kind == Container::Array ? ']' : '}'))
                    return fail(m_pos,
                        kind == Container::Array ? "Expected ',' or ']' in array"
                                                 : "Expected ',' or '}' in object");
                ++m_pos;
                value = closeContainer();
            }
        }
    }

    bool parseKey()
    {
        skipWhitespace();
        if (atEnd())
            return fail(m_pos, kEndOfInput);
        if (peek() != '"')
            return fail(m_pos, "Expected a string key in object");
        m_read.clear();
        if (!parseString(m_read))
            return false;
        m_values.push_back(m_builder.key(std::u16string(m_read)));
        skipWhitespace();
        if (atEnd())
            return fail(m_pos, kEndOfInput);
        if (peek() != ':')
            return fail(m_pos, "Expected ':' after key in object");
        ++m_pos;
        return true;
    }

    Value closeContainer()
    {
        Frame frame = m_frames.back();
        m_frames.pop_back();
        auto first = m_values.begin() + static_cast<std::ptrdiff_t>(frame.start);
        Value made = frame.kind == Container::Array ? m_builder.array(first, m_values.end())
                                                    : m_builder.object(first, m_values.end());
        m_values.erase(first, m_values.end());
        return made;
    }

    bool parseScalar(Value& value)
    {
        switch (peek()) {
        case '"': {
            m_read.clear();
            if (!parseString(m_read))
                return false;
            value = m_builder.string(std::u16string(m_read));
            return true;
        }
        case 't':
            return parseLiteral("true", value) && (value = m_builder.boolean(true), true);
        case 'f':
            return parseLiteral("false", value) && (value = m_builder.boolean(false), true);
        case 'n':
            return parseLiteral("null", value) && (value = m_builder.null(), true);
        default:
            if (peek() == '-' || isDigit(peek()))
                return parseNumber(value);
            return fail(m_pos, "Invalid value");
        }
    }

    bool parseLiteral(std::string_view word, Value&)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return fail(m_pos, "Invalid value");
        m_pos += word.size();
        return true;
    }

    bool parseString(std::u16string& text)
    {
        size_t start = m_pos++;
        for (;;) {
            size_t run = m_pos;
            while (m_pos < m_text.size()) {
                auto b = static_cast<unsigned char>(m_text[m_pos]);
                if (b < 0x20 || b == '"' || b == '\\' || b >= 0x80)
                    break;
                ++m_pos;
            }
            ascii::append(text, m_text.substr(run, m_pos - run));
            if (atEnd())
                return fail(start, "Unterminated string");
            auto b = static_cast<unsigned char>(peek());
            if (b == '"') {
                ++m_pos;
                return true;
            }
            if (b == '\\') {
                if (!parseEscape(text))
                    return false;
            } else if (b < 0x20) {
                return fail(m_pos, "Unescaped control character in string");
            } else if (!decodeUtf8(text)) {
                return false;
            }
        }
    }

    bool parseEscape(std::u16string& text)
    {
        size_t start = m_pos++;
        if (atEnd())
            return fail(start, "Unterminated string");
        char kind = m_text[m_pos++];
        switch (kind) {
        case '"':
        case '\\':
        case '/':
            text.push_back(static_cast<char16_t>(kind));
            return true;
        case 'b':
            text.push_back(u'\b');
            return true;
        case 'f':
            text.push_back(u'\f');
            return true;
        case 'n':
            text.push_back(u'\n');
            return true;
        case 'r':
            text.push_back(u'\r');
            return true;
        case 't':
            text.push_back(u'\t');
            return true;
        case 'u':
            break;
        default:
            return fail(start, "Invalid escape sequence");
        }
        // A surrogate must come as a high-low pair of escapes; anything else is not a character.
        constexpr std::string_view invalid = "Invalid unicode escape sequence";
        auto unit = readHex4();
        if (!unit || unicode::isLowSurrogate(*unit))
            return fail(start, invalid);
        if (!unicode::isHighSurrogate(*unit)) {
            text.push_back(*unit);
            return true;
        }
        if (m_text.size() - m_pos < 2 || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u')
            return fail(start, invalid);
        m_pos += 2;
        auto low = readHex4();
        if (!low || !unicode::isLowSurrogate(*low))
            return fail(start, invalid);
        text.push_back(*unit);
        text.push_back(*low);
        return true;
    }

    std::optional<char16_t> readHex4()
    {
        if (m_text.size() - m_pos < 4)
            return std::nullopt;
        unsigned value = 0;
        for (size_t i = 0; i < 4; ++i) {
            int digit = hexValue(m_text[m_pos + i]);
            if (digit < 0)
                return std::nullopt;
            value = value << 4 | static_cast<unsigned>(digit);
        }
        m_pos += 4;
        return static_cast<char16_t>(value);
    }

    // One strict UTF-8 sequence: no overlong forms, no encoded surrogates, nothing past U+10FFFF.
    bool decodeUtf8(std::u16string& text)
    {
        constexpr std::string_view invalid = "Unable to convert data to string";
        size_t start = m_pos;
        auto byteAt = [&](size_t i) { return static_cast<unsigned char>(m_text[i]); };
        unsigned char lead = byteAt(m_pos);
        size_t length;
        char32_t cp;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return fail(start, invalid);
        }
        if (m_text.size() - m_pos < length)
            return fail(start, invalid);
        for (size_t i = 1; i < length; ++i) {
            unsigned char b = byteAt(m_pos + i);
            if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
                return fail(start, invalid);
            cp = cp << 6 | (b & 0x3F);
        }
        m_pos += length;
        appendCodePoint(text, cp);
        return true;
    }

    bool parseNumber(Value& value)
    {
        size_t start = m_pos;
        constexpr std::string_view invalid = "Invalid number";
        bool negative = peek() == '-';
        if (negative)
            ++m_pos;
        if (atEnd() || !isDigit(peek()))
            return fail(start, invalid);
        uint64_t magnitude = 0;
        bool overflow = false;
        if (peek() == '0') {
            ++m_pos;
            if (!atEnd() && isDigit(peek()))
                return fail(start, invalid);
        } else {
            for (; !atEnd() && isDigit(peek()); ++m_pos) {
                if (!overflow) {
                    overflow = __builtin_mul_overflow(magnitude, 10u, &magnitude)
                        || __builtin_add_overflow(magnitude, static_cast<unsigned>(peek() - '0'), &magnitude);
                }
            }
        }
        bool integral = true;
        if (!atEnd() && peek() == '.') {
            integral = false;
            ++m_pos;
            if (atEnd() || !isDigit(peek()))
                return fail(start, invalid);
            while (!atEnd() && isDigit(peek()))
                ++m_pos;
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            ++m_pos;
            if (!atEnd() && (peek() == '+' || peek() == '-'))
                ++m_pos;
            if (atEnd() || !isDigit(peek()))
                return fail(start, invalid);
            while (!atEnd() && isDigit(peek()))
                ++m_pos;
        }

        constexpr uint64_t signedLimit = static_cast<uint64_t>(std::numeric_limits<long long>::max());
        if (integral && !overflow) {
            if (!negative) {
                value = magnitude <= signedLimit ? m_builder.integer(static_cast<long long>(magnitude))
                                                 : m_builder.unsignedInteger(magnitude);
                return true;
            }
            if (magnitude != 0 && magnitude <= signedLimit + 1) {
                value = m_builder.integer(-static_cast<long long>(magnitude - 1) - 1);
                return true;
            }
        }

        size_t length = m_pos - start;
        if (length > static_cast<size_t>(INT_MAX))
            return fail(start, "Number out of range");
        using double_conversion::StringToDoubleConverter;
        static const StringToDoubleConverter converter(StringToDoubleConverter::NO_FLAGS, 0.0,
            std::numeric_limits<double>::quiet_NaN(), nullptr, nullptr);
        int processed = 0;
        double number = converter.StringToDouble(m_text.data() + start, static_cast<int>(length), &processed);
        if (static_cast<size_t>(processed) != length || std::isnan(number))
            return fail(start, invalid);
        // An infinity could not be written back, so a number beyond the double range is no number.
        if (std::isinf(number))
            return fail(start, "Number out of range");
        value = m_builder.number(number);
        return true;
    }

    std::string_view m_text;
    size_t m_base { 0 };
    bool m_allowFragments { false };
    Builder& m_builder;
    size_t m_pos { 0 };
    std::vector<Frame> m_frames;
    std::vector<Value> m_ownValues;
    std::vector<Value>& m_values;
    // Where each text is read before it is handed on at its exact size: read into a string of its
    // own, a text in pieces (escapes, characters outside ASCII) grew it one allocation at a time.
    std::u16string m_read;
    std::optional<JSONError> m_error;
};

// Appends `text` quoted, with JSON escapes; "/" as "\\/" when `escapeSlashes`; a lone surrogate as
// U+FFFD so the output stays UTF-8.
void appendString(std::string& out, std::u16string_view text, bool escapeSlashes);
// The same into UTF-16 text.
void appendString(std::u16string& out, std::u16string_view text, bool escapeSlashes);
// Appends a finite double in the shortest form that reads back (3.0 as 3, 1e100 as 1e+100), in
// single precision when `single`.
void appendDouble(std::string& out, double value, bool single);
void appendDouble(std::u16string& out, double value, bool single);

// `text` with every lone surrogate escape (\ud800 without its low half, or a low half alone)
// written as \ufffd, or nothing when it holds none. Script engines write a string's lone
// surrogates that way (JSON.stringify), and the reader above refuses them: a reader of script-made
// text that would rather read the replacement character than refuse the whole text reads this.
std::optional<std::string> loneSurrogateEscapesReplaced(std::string_view text);

} // namespace json
