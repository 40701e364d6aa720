#include "platform/base/NSJSONSerialization.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"

#include <double-conversion/double-to-string.h>
#include <double-conversion/string-to-double.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view kEndOfInput = "Unexpected end of input";

// ---------------------------------------------------------------------------------------------
// Input encodings

enum class Encoding { Utf8, Utf16BE, Utf16LE, Utf32BE, Utf32LE };

struct DetectedEncoding {
    Encoding encoding { Encoding::Utf8 };
    size_t markLength { 0 };
};

// JSON text starts with two ASCII characters (or one, for a fragment), so the zero bytes among the
// first four tell the wider encodings apart when there is no byte-order mark.
DetectedEncoding detectEncoding(std::span<const uint8_t> d)
{
    size_t n = d.size();
    if (n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF)
        return { Encoding::Utf8, 3 };
    if (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0xFE && d[3] == 0xFF)
        return { Encoding::Utf32BE, 4 };
    if (n >= 4 && d[0] == 0xFF && d[1] == 0xFE && d[2] == 0 && d[3] == 0)
        return { Encoding::Utf32LE, 4 };
    if (n >= 2 && d[0] == 0xFE && d[1] == 0xFF)
        return { Encoding::Utf16BE, 2 };
    if (n >= 2 && d[0] == 0xFF && d[1] == 0xFE)
        return { Encoding::Utf16LE, 2 };
    if (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] != 0)
        return { Encoding::Utf32BE, 0 };
    if (n >= 4 && d[0] != 0 && d[1] == 0 && d[2] == 0 && d[3] == 0)
        return { Encoding::Utf32LE, 0 };
    if (n >= 2 && d[0] == 0 && d[1] != 0)
        return { Encoding::Utf16BE, 0 };
    if (n >= 2 && d[0] != 0 && d[1] == 0)
        return { Encoding::Utf16LE, 0 };
    return { Encoding::Utf8, 0 };
}

size_t unitSize(Encoding encoding)
{
    return encoding == Encoding::Utf32BE || encoding == Encoding::Utf32LE ? 4 : 2;
}

// Appends the UTF-8 form of UTF-16 or UTF-32 `units`; on a malformed unit, answers its byte index,
// with `out` holding what came before it.
std::optional<size_t> transcodeToUtf8(std::span<const uint8_t> units, Encoding encoding, std::string& out)
{
    out.reserve(units.size());
    if (unitSize(encoding) == 4) {
        bool big = encoding == Encoding::Utf32BE;
        size_t i = 0;
        for (; i + 4 <= units.size(); i += 4) {
            const uint8_t* u = &units[i];
            char32_t cp = big ? (char32_t(u[0]) << 24 | char32_t(u[1]) << 16 | char32_t(u[2]) << 8 | u[3])
                              : (char32_t(u[3]) << 24 | char32_t(u[2]) << 16 | char32_t(u[1]) << 8 | u[0]);
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return i;
            unicode::appendUtf8(out, cp);
        }
        return i == units.size() ? std::nullopt : std::optional(i);
    }
    bool big = encoding == Encoding::Utf16BE;
    auto unitAt = [&](size_t i) -> char16_t {
        return big ? char16_t(units[i] << 8 | units[i + 1]) : char16_t(units[i + 1] << 8 | units[i]);
    };
    size_t i = 0;
    for (; i + 2 <= units.size(); i += 2) {
        char16_t unit = unitAt(i);
        if (unicode::isLowSurrogate(unit))
            return i;
        if (!unicode::isHighSurrogate(unit)) {
            unicode::appendUtf8(out, unit);
            continue;
        }
        if (i + 4 > units.size() || !unicode::isLowSurrogate(unitAt(i + 2)))
            return i;
        char16_t low = unitAt(i + 2);
        unicode::appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        i += 2;
    }
    return i == units.size() ? std::nullopt : std::optional(i);
}

// The byte offset in the wide-encoded data of byte `at` of its UTF-8 transcoding, so errors point
// into what the caller gave.
size_t wideOffset(std::string_view utf8, size_t at, Encoding encoding, size_t markLength)
{
    size_t unit = unitSize(encoding);
    size_t offset = markLength;
    for (size_t i = 0; i < at && i < utf8.size(); ++i) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) == 0x80)
            continue;
        // Only characters past the BMP take two UTF-16 units.
        offset += b >= 0xF0 && unit == 2 ? 4 : unit;
    }
    return offset;
}

// Where `at` lies in `text`: lines from 1 (a lone CR ends a line too), columns from 0 in characters.
JSONError readError(std::string_view text, size_t at, size_t base, std::string_view what)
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

// ---------------------------------------------------------------------------------------------
// Reading

enum class Container : uint8_t { Array, Object };

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendCodePoint(std::u16string& text, char32_t cp)
{
    if (cp < 0x10000) {
        text.push_back(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

const rt::Ref<NSNumber>& sharedBoolean(bool value)
{
    // Immutable, so every read can share the two booleans instead of allocating.
    static const rt::Ref<NSNumber> yes = NSNumber::numberWithBool(true);
    static const rt::Ref<NSNumber> no = NSNumber::numberWithBool(false);
    return value ? yes : no;
}

// A single pass over the text with its own stack of open containers: the values of every open
// container (keys and values alternating in objects) wait on one shared stack until it closes.
class Reader final {
public:
    Reader(std::string_view text, size_t base, NSJSONReadingOptions options)
        : m_text { text }
        , m_base { base }
        , m_options { options }
    {
    }

    JSONResult<rt::Id> read()
    {
        skipWhitespace();
        if (m_pos == m_text.size())
            return error(m_pos, kEndOfInput);
        if (!hasOption(m_options, NSJSONReadingOptions::FragmentsAllowed) && peek() != '[' && peek() != '{')
            return error(
                m_pos, "JSON text did not start with an array or object and fragments are not allowed");
        rt::Id value;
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

    bool parse(rt::Id& result)
    {
        rt::Id value;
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
        std::u16string key;
        if (!parseString(key))
            return false;
        m_values.push_back(rt::make<NSString>(std::move(key)));
        skipWhitespace();
        if (atEnd())
            return fail(m_pos, kEndOfInput);
        if (peek() != ':')
            return fail(m_pos, "Expected ':' after key in object");
        ++m_pos;
        return true;
    }

    rt::Id closeContainer()
    {
        Frame frame = m_frames.back();
        m_frames.pop_back();
        auto first = m_values.begin() + static_cast<std::ptrdiff_t>(frame.start);
        bool mutableContainers = hasOption(m_options, NSJSONReadingOptions::MutableContainers);
        rt::Id made;
        if (frame.kind == Container::Array) {
            std::vector<rt::Id> items(
                std::make_move_iterator(first), std::make_move_iterator(m_values.end()));
            if (mutableContainers)
                made = rt::make<NSMutableArray>(std::move(items));
            else
                made = rt::make<NSArray>(std::move(items));
        } else {
            std::vector<NSDictionary::Entry> entries;
            entries.reserve(static_cast<size_t>(m_values.end() - first) / 2);
            for (auto it = first; it != m_values.end(); it += 2)
                entries.emplace_back(std::move(it[0]), std::move(it[1]));
            if (mutableContainers)
                made = rt::make<NSMutableDictionary>(std::move(entries));
            else
                made = rt::make<NSDictionary>(std::move(entries));
        }
        m_values.erase(first, m_values.end());
        return made;
    }

    bool parseScalar(rt::Id& value)
    {
        switch (peek()) {
        case '"': {
            std::u16string text;
            if (!parseString(text))
                return false;
            if (hasOption(m_options, NSJSONReadingOptions::MutableLeaves))
                value = rt::make<NSMutableString>(std::move(text));
            else
                value = rt::make<NSString>(std::move(text));
            return true;
        }
        case 't':
            return parseLiteral("true", sharedBoolean(true), value);
        case 'f':
            return parseLiteral("false", sharedBoolean(false), value);
        case 'n':
            return parseLiteral("null", NSNull::null(), value);
        default:
            if (peek() == '-' || isDigit(peek()))
                return parseNumber(value);
            return fail(m_pos, "Invalid value");
        }
    }

    bool parseLiteral(std::string_view word, rt::Id literal, rt::Id& value)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return fail(m_pos, "Invalid value");
        m_pos += word.size();
        value = std::move(literal);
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
            text.append(m_text.begin() + static_cast<std::ptrdiff_t>(run),
                m_text.begin() + static_cast<std::ptrdiff_t>(m_pos));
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

    bool parseNumber(rt::Id& value)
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
                value = magnitude <= signedLimit
                    ? NSNumber::numberWithLongLong(static_cast<long long>(magnitude))
                    : NSNumber::numberWithUnsignedLongLong(magnitude);
                return true;
            }
            if (magnitude != 0 && magnitude <= signedLimit + 1) {
                value = NSNumber::numberWithLongLong(-static_cast<long long>(magnitude - 1) - 1);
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
        value = NSNumber::numberWithDouble(number);
        return true;
    }

    std::string_view m_text;
    size_t m_base { 0 };
    NSJSONReadingOptions m_options { NSJSONReadingOptions::None };
    size_t m_pos { 0 };
    std::vector<Frame> m_frames;
    std::vector<rt::Id> m_values;
    std::optional<JSONError> m_error;
};

// ---------------------------------------------------------------------------------------------
// Writing

JSONError writeError(std::string message)
{
    return { NSJSONSerialization::kWriteInvalidErrorCode, std::move(message), 0, 0, 0 };
}

struct TextSink {
    static constexpr bool kEmits = true;
    std::string* out;
    void put(char c) { out->push_back(c); }
    void put(std::string_view text) { out->append(text); }
};

// Checks without building text, for isValidJSONObject.
struct NullSink {
    static constexpr bool kEmits = false;
    void put(char) { }
    void put(std::string_view) { }
};

bool isContainer(const rt::Object* object)
{
    return dynamic_cast<const NSArray*>(object) || dynamic_cast<const NSDictionary*>(object);
}

// Walks the value with its own stack, so neither depth nor a container holding itself can exhaust
// the thread's stack.
template<class Sink>
class Writer final {
public:
    Writer(Sink sink, NSJSONWritingOptions options)
        : m_sink { sink }
        , m_options { options }
    {
    }

    std::optional<JSONError> write(const rt::Object* root)
    {
        if (root && !isContainer(root) && !hasOption(m_options, NSJSONWritingOptions::FragmentsAllowed))
            return writeError("Invalid top-level type in JSON write");
        if (auto failure = begin(root))
            return failure;
        bool pretty = hasOption(m_options, NSJSONWritingOptions::PrettyPrinted);
        while (!m_frames.empty()) {
            Frame& frame = m_frames.back();
            size_t count = frame.array ? frame.array->count() : frame.dictionary->count();
            if (frame.next >= count) {
                char close = frame.array ? ']' : '}';
                m_frames.pop_back();
                newline();
                m_sink.put(close);
                continue;
            }
            if (frame.next > 0)
                m_sink.put(',');
            newline();
            const rt::Object* value;
            if (frame.array) {
                value = frame.array->items()[frame.next].get();
            } else {
                const auto& entry = frame.order.empty() ? frame.dictionary->entries()[frame.next]
                                                        : *frame.order[frame.next];
                auto* key = dynamic_cast<const NSString*>(entry.first.get());
                if (!key)
                    return writeError("Invalid (non-string) key in JSON dictionary");
                writeString(key->utf16());
                m_sink.put(pretty ? std::string_view(" : ") : std::string_view(":"));
                value = entry.second.get();
            }
            ++frame.next;
            if (auto failure = begin(value))
                return failure;
        }
        return std::nullopt;
    }

private:
    struct Frame {
        const NSArray* array { nullptr };
        const NSDictionary* dictionary { nullptr };
        std::vector<const NSDictionary::Entry*> order;
        size_t next { 0 };
    };

    // Writes a scalar whole, or opens a container whose elements the loop in write() goes through.
    std::optional<JSONError> begin(const rt::Object* value)
    {
        if (!value)
            return writeError("Invalid type in JSON write (nil)");
        if (auto* text = dynamic_cast<const NSString*>(value)) {
            writeString(text->utf16());
            return std::nullopt;
        }
        if (auto* number = dynamic_cast<const NSNumber*>(value))
            return writeNumber(*number);
        if (isNull(value)) {
            m_sink.put("null");
            return std::nullopt;
        }
        auto* array = dynamic_cast<const NSArray*>(value);
        auto* dictionary = dynamic_cast<const NSDictionary*>(value);
        if (!array && !dictionary)
            return writeError("Invalid type in JSON write (" + value->isa()->name() + ")");
        if (m_frames.size() == NSJSONSerialization::kMaxDepth)
            return writeError("Too many nested arrays or dictionaries in JSON write");
        if (array) {
            m_sink.put('[');
            if (array->count() == 0) {
                m_sink.put(']');
                return std::nullopt;
            }
            m_frames.push_back({ array, nullptr, {}, 0 });
            return std::nullopt;
        }
        m_sink.put('{');
        if (dictionary->count() == 0) {
            m_sink.put('}');
            return std::nullopt;
        }
        Frame frame { nullptr, dictionary, {}, 0 };
        if (hasOption(m_options, NSJSONWritingOptions::SortedKeys)) {
            frame.order.reserve(dictionary->count());
            for (const auto& entry : dictionary->entries()) {
                if (!dynamic_cast<const NSString*>(entry.first.get()))
                    return writeError("Invalid (non-string) key in JSON dictionary");
                frame.order.push_back(&entry);
            }
            // std::u16string compares char16_t values, which is UTF-16 code unit order.
            std::sort(frame.order.begin(), frame.order.end(), [](const auto* a, const auto* b) {
                return static_cast<const NSString*>(a->first.get())->utf16()
                    < static_cast<const NSString*>(b->first.get())->utf16();
            });
        }
        m_frames.push_back(std::move(frame));
        return std::nullopt;
    }

    void newline()
    {
        if (!hasOption(m_options, NSJSONWritingOptions::PrettyPrinted))
            return;
        m_sink.put('\n');
        for (size_t level = 0; level < m_frames.size(); ++level)
            m_sink.put("  ");
    }

    std::optional<JSONError> writeNumber(const NSNumber& number)
    {
        if (number.isBoolean()) {
            m_sink.put(number.boolValue() ? std::string_view("true") : std::string_view("false"));
            return std::nullopt;
        }
        char buffer[64];
        if (!number.isFloatingPoint()) {
            auto [end, ec] = number.isUnsigned()
                ? std::to_chars(buffer, buffer + sizeof buffer, number.unsignedLongLongValue())
                : std::to_chars(buffer, buffer + sizeof buffer, number.longLongValue());
            m_sink.put(std::string_view(buffer, static_cast<size_t>(end - buffer)));
            return std::nullopt;
        }
        double value = number.doubleValue();
        if (std::isnan(value))
            return writeError("Invalid number value (NaN) in JSON write");
        if (std::isinf(value))
            return writeError("Invalid number value (infinite) in JSON write");
        if constexpr (Sink::kEmits) {
            // The notation of NSNumber's stringValue, so a number reads the same in logs and JSON.
            using double_conversion::DoubleToStringConverter;
            static const DoubleToStringConverter converter(
                DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN, "inf", "nan", 'e', -5, 17, 0, 0);
            double_conversion::StringBuilder builder(buffer, sizeof buffer);
            if (number.objCType()[0] == 'f')
                converter.ToShortestSingle(static_cast<float>(value), &builder);
            else
                converter.ToShortest(value, &builder);
            size_t length = static_cast<size_t>(builder.position());
            m_sink.put(std::string_view(builder.Finalize(), length));
        }
        return std::nullopt;
    }

    void writeString(std::u16string_view text)
    {
        if constexpr (!Sink::kEmits)
            return;
        bool escapeSlashes = !hasOption(m_options, NSJSONWritingOptions::WithoutEscapingSlashes);
        m_sink.put('"');
        for (size_t i = 0; i < text.size(); ++i) {
            char16_t c = text[i];
            if (c < 0x80) {
                switch (c) {
                case u'"':
                    m_sink.put("\\\"");
                    break;
                case u'\\':
                    m_sink.put("\\\\");
                    break;
                case u'/':
                    m_sink.put(escapeSlashes ? std::string_view("\\/") : std::string_view("/"));
                    break;
                case u'\b':
                    m_sink.put("\\b");
                    break;
                case u'\f':
                    m_sink.put("\\f");
                    break;
                case u'\n':
                    m_sink.put("\\n");
                    break;
                case u'\r':
                    m_sink.put("\\r");
                    break;
                case u'\t':
                    m_sink.put("\\t");
                    break;
                default:
                    if (c < 0x20) {
                        constexpr char digits[] = "0123456789abcdef";
                        char escape[] = { '\\', 'u', '0', '0', digits[c >> 4], digits[c & 0xF] };
                        m_sink.put(std::string_view(escape, sizeof escape));
                    } else {
                        m_sink.put(static_cast<char>(c));
                    }
                }
                continue;
            }
            char32_t cp = c;
            if (unicode::isHighSurrogate(c) && i + 1 < text.size() && unicode::isLowSurrogate(text[i + 1])) {
                cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
                ++i;
            } else if (unicode::isHighSurrogate(c) || unicode::isLowSurrogate(c)) {
                // A lone half is no character; U+FFFD keeps the output valid UTF-8 the reader accepts.
                cp = 0xFFFD;
            }
            char bytes[4];
            size_t length;
            if (cp < 0x800) {
                bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
                bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
                length = 2;
            } else if (cp < 0x10000) {
                bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
                bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
                length = 3;
            } else {
                bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
                bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
                length = 4;
            }
            m_sink.put(std::string_view(bytes, length));
        }
        m_sink.put('"');
    }

    Sink m_sink;
    NSJSONWritingOptions m_options { NSJSONWritingOptions::None };
    std::vector<Frame> m_frames;
};

// The runtime passes objects as plain pointers.
bool isValidJSONObjectMessage(rt::Object* object)
{
    return NSJSONSerialization::isValidJSONObject(object);
}

} // namespace

RT_IMPLEMENT(NSJSONSerialization)
{
    cls.classMethod<&isValidJSONObjectMessage>("isValidJSONObject:");
}

JSONResult<rt::Id> NSJSONSerialization::JSONObjectWithData(
    std::span<const uint8_t> data, NSJSONReadingOptions options)
{
    auto [encoding, markLength] = detectEncoding(data);
    auto rest = data.subspan(markLength);
    if (encoding == Encoding::Utf8) {
        std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
        return Reader(text, markLength, options).read();
    }
    std::string text;
    if (auto bad = transcodeToUtf8(rest, encoding, text)) {
        auto error = readError(text, text.size(), 0, "Unable to convert data to string");
        error.offset = markLength + *bad;
        return error;
    }
    auto result = Reader(text, 0, options).read();
    if (result)
        return result;
    auto error = result.error();
    error.offset = wideOffset(text, error.offset, encoding, markLength);
    return error;
}

JSONResult<rt::Id> NSJSONSerialization::JSONObjectWithData(
    std::string_view data, NSJSONReadingOptions options)
{
    return JSONObjectWithData(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), options);
}

JSONResult<std::string> NSJSONSerialization::dataWithJSONObject(
    const rt::Object* object, NSJSONWritingOptions options)
{
    std::string text;
    if (auto failure = Writer<TextSink>(TextSink { &text }, options).write(object))
        return std::move(*failure);
    return text;
}

rt::Id NSJSONSerialization::JSONObjectWithData(
    const NSData* data, NSJSONReadingOptions options, rt::Ref<NSError>* error)
{
    auto result = JSONObjectWithData(data ? data->bytes() : std::span<const uint8_t> {}, options);
    if (!result) {
        setError(error, errorFromJSONError(result.error()));
        return nullptr;
    }
    return std::move(result).value();
}

rt::Ref<NSData> NSJSONSerialization::dataWithJSONObject(
    const rt::Object* object, NSJSONWritingOptions options, rt::Ref<NSError>* error)
{
    auto result = dataWithJSONObject(object, options);
    if (!result) {
        setError(error, errorFromJSONError(result.error()));
        return nullptr;
    }
    const std::string& text = result.value();
    return rt::make<NSData>(std::vector<uint8_t>(text.begin(), text.end()));
}

rt::Ref<NSError> NSJSONSerialization::errorFromJSONError(const JSONError& error)
{
    auto userInfo = NSMutableDictionary::dictionary();
    userInfo->setObject(nsstr(error.message), NSDebugDescriptionErrorKey);
    if (error.code == kReadCorruptErrorCode)
        userInfo->setObject(
            NSNumber::numberWithUnsignedLongLong(error.offset), "NSJSONSerializationErrorIndex");
    return NSError::error(NSCocoaErrorDomain, error.code, userInfo);
}

bool NSJSONSerialization::isValidJSONObject(const rt::Object* object)
{
    if (!isContainer(object))
        return false;
    return !Writer<NullSink>(NullSink {}, NSJSONWritingOptions::None).write(object);
}
