#include "platform/base/NSJSONSerialization.h"

#include "platform/base/JSONText.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"
#include "platform/runtime/ExactCast.h"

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

const rt::Ref<NSNumber>& sharedBoolean(bool value)
{
    // Immutable, so every read can share the two booleans instead of allocating.
    static const rt::Ref<NSNumber> yes = NSNumber::numberWithBool(true);
    static const rt::Ref<NSNumber> no = NSNumber::numberWithBool(false);
    return value ? yes : no;
}

// Platform values, mutable when the options ask for it.
struct ObjectBuilder {
    using Value = rt::Id;
    NSJSONReadingOptions options { NSJSONReadingOptions::None };

    Value string(std::u16string&& text) const
    {
        if (hasOption(options, NSJSONReadingOptions::MutableLeaves))
            return rt::make<NSMutableString>(std::move(text));
        return rt::make<NSString>(std::move(text));
    }
    Value key(std::u16string&& text) const { return rt::make<NSString>(std::move(text)); }
    Value boolean(bool value) const { return sharedBoolean(value); }
    Value null() const { return NSNull::null(); }
    Value integer(long long value) const { return NSNumber::numberWithLongLong(value); }
    Value unsignedInteger(unsigned long long value) const
    {
        return NSNumber::numberWithUnsignedLongLong(value);
    }
    Value number(double value) const { return NSNumber::numberWithDouble(value); }

    template <class It> Value array(It first, It last) const
    {
        std::vector<rt::Id> items(std::make_move_iterator(first), std::make_move_iterator(last));
        if (hasOption(options, NSJSONReadingOptions::MutableContainers))
            return rt::make<NSMutableArray>(std::move(items));
        return rt::make<NSArray>(std::move(items));
    }
    template <class It> Value object(It first, It last) const
    {
        std::vector<NSDictionary::Entry> entries;
        entries.reserve(static_cast<size_t>(last - first) / 2);
        for (auto it = first; it != last; it += 2)
            entries.emplace_back(std::move(it[0]), std::move(it[1]));
        if (hasOption(options, NSJSONReadingOptions::MutableContainers))
            return rt::make<NSMutableDictionary>(std::move(entries));
        return rt::make<NSDictionary>(std::move(entries));
    }
};

ErrorOr<rt::Id, JSONError> readObjects(std::string_view text, size_t base, NSJSONReadingOptions options)
{
    ObjectBuilder builder { options };
    // The thread's value stack, kept between reads: the bridge reads a message for every page call,
    // and a fresh stack would be grown afresh each time. Building a value never reads JSON, so a
    // read cannot start inside another on the same thread. A stack that a large document grew is
    // let go, so that a thread does not hold it for good.
    constexpr size_t kKeptValues = 4096;
    thread_local std::vector<rt::Id> stack;
    bool fragments = hasOption(options, NSJSONReadingOptions::FragmentsAllowed);
    auto read = json::Reader<ObjectBuilder>(text, base, fragments, builder, stack).read();
    if (stack.capacity() > kKeptValues)
        std::vector<rt::Id>().swap(stack);
    return read;
}

// ---------------------------------------------------------------------------------------------
// Writing

JSONError jsonWriteError(std::string message)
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
    if (rt::exactCast<NSDictionary>(object) || rt::exactCast<NSMutableDictionary>(object)
        || rt::exactCast<NSArray>(object) || rt::exactCast<NSMutableArray>(object))
        return true;
    if (rt::exactCast<NSString>(object) || rt::exactCast<NSNumber>(object))
        return false;
    return dynamic_cast<const NSArray*>(object) || dynamic_cast<const NSDictionary*>(object);
}

// Walks the value with its own stack, so neither depth nor a container holding itself can exhaust
// the thread's stack.
template <class Sink> class Writer final {
public:
    Writer(Sink sink, NSJSONWritingOptions options)
        : m_sink { sink }
        , m_options { options }
    {
    }

    std::optional<JSONError> write(const rt::Object* root)
    {
        if (root && !isContainer(root) && !hasOption(m_options, NSJSONWritingOptions::FragmentsAllowed))
            return jsonWriteError("Invalid top-level type in JSON write");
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
                auto* key = rt::fastCast<NSString>(entry.first.get());
                if (!key)
                    return jsonWriteError("Invalid (non-string) key in JSON dictionary");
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

    static const NSDictionary* exactDictionary(const rt::Object* value)
    {
        if (auto* dictionary = rt::exactCast<NSDictionary>(value))
            return dictionary;
        return rt::exactCast<NSMutableDictionary>(value);
    }

    // Writes a scalar whole, or opens a container whose elements the loop in write() goes through.
    std::optional<JSONError> begin(const rt::Object* value)
    {
        if (!value)
            return jsonWriteError("Invalid type in JSON write (nil)");
        // The exact classes values are mostly made of are told first, each without a dynamic cast.
        const NSString* text = rt::exactCast<NSString>(value);
        const NSNumber* number = text ? nullptr : rt::exactCast<NSNumber>(value);
        const NSDictionary* dictionary = text || number ? nullptr : exactDictionary(value);
        if (!text && !number && !dictionary) {
            text = dynamic_cast<const NSString*>(value);
            number = text ? nullptr : dynamic_cast<const NSNumber*>(value);
        }
        if (text) {
            writeString(text->utf16());
            return std::nullopt;
        }
        if (number)
            return writeNumber(*number);
        if (!dictionary && isNull(value)) {
            m_sink.put("null");
            return std::nullopt;
        }
        auto* array = dictionary ? nullptr : dynamic_cast<const NSArray*>(value);
        if (!dictionary && !array)
            dictionary = dynamic_cast<const NSDictionary*>(value);
        if (!array && !dictionary)
            return jsonWriteError("Invalid type in JSON write (" + value->isa()->name() + ")");
        if (m_frames.size() == NSJSONSerialization::kMaxDepth)
            return jsonWriteError("Too many nested arrays or dictionaries in JSON write");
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
                    return jsonWriteError("Invalid (non-string) key in JSON dictionary");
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
            return jsonWriteError("Invalid number value (NaN) in JSON write");
        if (std::isinf(value))
            return jsonWriteError("Invalid number value (infinite) in JSON write");
        if constexpr (Sink::kEmits)
            json::appendDouble(*m_sink.out, value, number.objCType()[0] == 'f');
        return std::nullopt;
    }

    void writeString(std::u16string_view text)
    {
        if constexpr (Sink::kEmits)
            json::appendString(
                *m_sink.out, text, !hasOption(m_options, NSJSONWritingOptions::WithoutEscapingSlashes));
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

ErrorOr<rt::Id, JSONError> NSJSONSerialization::JSONObjectWithData(
    std::span<const uint8_t> data, NSJSONReadingOptions options)
{
    auto [encoding, markLength] = detectEncoding(data);
    auto rest = data.subspan(markLength);
    if (encoding == Encoding::Utf8) {
        std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
        return readObjects(text, markLength, options);
    }
    std::string text;
    if (auto bad = transcodeToUtf8(rest, encoding, text)) {
        auto error = json::readError(text, text.size(), 0, "Unable to convert data to string");
        error.offset = markLength + *bad;
        return error;
    }
    auto result = readObjects(text, 0, options);
    if (result)
        return result;
    auto error = result.error();
    error.offset = wideOffset(text, error.offset, encoding, markLength);
    return error;
}

ErrorOr<rt::Id, JSONError> NSJSONSerialization::JSONObjectWithData(
    std::string_view data, NSJSONReadingOptions options)
{
    return JSONObjectWithData(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), options);
}

ErrorOr<rt::Id, JSONError> NSJSONSerialization::JSONObjectWithUTF8(
    std::string_view text, NSJSONReadingOptions options)
{
    return readObjects(text, 0, options);
}

ErrorOr<std::string, JSONError> NSJSONSerialization::dataWithJSONObject(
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

namespace json {

namespace {

// The quoting of both writers: UTF-8 bytes into a byte string, or UTF-16 units into a text.
template <class Out> void appendQuoted(Out& out, std::u16string_view text, bool escapeSlashes)
{
    using Unit = typename Out::value_type;
    auto put = [&out](std::string_view ascii) {
        for (char c : ascii)
            out.push_back(static_cast<Unit>(c));
    };
    out.push_back('"');
    size_t i = 0;
    while (i < text.size()) {
        // Most text needs no escape: copy such a run in one go.
        size_t run = i;
        while (run < text.size() && text[run] >= 0x20 && text[run] < 0x80 && text[run] != u'"'
            && text[run] != u'\\' && text[run] != u'/')
            ++run;
        if (run > i) {
            size_t start = out.size();
            out.resize(start + (run - i));
            for (size_t k = i; k < run; ++k)
                out[start + (k - i)] = static_cast<Unit>(text[k]);
            i = run;
            continue;
        }
        char16_t c = text[i++];
        if (c < 0x80) {
            switch (c) {
            case u'"':
                put("\\\"");
                break;
            case u'\\':
                put("\\\\");
                break;
            case u'/':
                put(escapeSlashes ? std::string_view("\\/") : std::string_view("/"));
                break;
            case u'\b':
                put("\\b");
                break;
            case u'\f':
                put("\\f");
                break;
            case u'\n':
                put("\\n");
                break;
            case u'\r':
                put("\\r");
                break;
            case u'\t':
                put("\\t");
                break;
            default: {
                constexpr char digits[] = "0123456789abcdef";
                char escape[] = { '\\', 'u', '0', '0', digits[c >> 4], digits[c & 0xF] };
                put(std::string_view(escape, sizeof escape));
            }
            }
            continue;
        }
        char32_t cp = c;
        if (unicode::isHighSurrogate(c) && i < text.size() && unicode::isLowSurrogate(text[i])) {
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i]) - 0xDC00);
            ++i;
        } else if (unicode::isHighSurrogate(c) || unicode::isLowSurrogate(c)) {
            // A lone half is no character; U+FFFD keeps the output well-formed for the reader.
            cp = 0xFFFD;
        }
        if constexpr (sizeof(Unit) == 1)
            unicode::appendUtf8(out, cp);
        else
            appendCodePoint(out, cp);
    }
    out.push_back('"');
}

} // namespace

void appendString(std::string& out, std::u16string_view text, bool escapeSlashes)
{
    appendQuoted(out, text, escapeSlashes);
}
void appendString(std::u16string& out, std::u16string_view text, bool escapeSlashes)
{
    appendQuoted(out, text, escapeSlashes);
}

namespace {

// The notation of NSNumber's stringValue, so a number reads the same in logs and JSON.
template <class Out> void appendShortest(Out& out, double value, bool single)
{
    // Whole numbers (counts, sizes, insets, ids: most numbers answers carry) are their integer's
    // digits in this notation; writing them directly spares the shortest-digits search. Below 2^24
    // a whole double is also a whole float of the same value; -0 keeps its sign through the search.
    if (std::abs(value) < 16777216 && value == std::trunc(value) && (value != 0 || !std::signbit(value))) {
        char digits[16];
        auto written = std::to_chars(digits, digits + sizeof digits, static_cast<int32_t>(value));
        ascii::append(out, std::string_view(digits, static_cast<size_t>(written.ptr - digits)));
        return;
    }
    using double_conversion::DoubleToStringConverter;
    static const DoubleToStringConverter converter(
        DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN, "inf", "nan", 'e', -5, 17, 0, 0);
    char buffer[64];
    double_conversion::StringBuilder builder(buffer, sizeof buffer);
    if (single)
        converter.ToShortestSingle(static_cast<float>(value), &builder);
    else
        converter.ToShortest(value, &builder);
    size_t length = static_cast<size_t>(builder.position());
    ascii::append(out, std::string_view(builder.Finalize(), length));
}

} // namespace

void appendDouble(std::string& out, double value, bool single)
{
    appendShortest(out, value, single);
}
void appendDouble(std::u16string& out, double value, bool single)
{
    appendShortest(out, value, single);
}

std::optional<std::string> loneSurrogateEscapesReplaced(std::string_view text)
{
    // The escaped unit at `at` (\uXXXX), if there is one.
    auto unitAt = [&](size_t at) -> std::optional<char16_t> {
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
            return std::nullopt;
        unsigned value = 0;
        for (size_t i = at + 2; i < at + 6; ++i) {
            int digit = ascii::hexValue(text[i]);
            if (digit < 0)
                return std::nullopt;
            value = value << 4 | static_cast<unsigned>(digit);
        }
        return static_cast<char16_t>(value);
    };
    std::string out;
    size_t copied = 0;
    bool replaced = false;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            ++i;
            continue;
        }
        auto unit = unitAt(i);
        if (!unit || !(unicode::isHighSurrogate(*unit) || unicode::isLowSurrogate(*unit))) {
            // Any other escape takes two characters at least: in \\u0041 the backslash is escaped.
            i += 2;
            continue;
        }
        if (unicode::isHighSurrogate(*unit)) {
            if (auto low = unitAt(i + 6); low && unicode::isLowSurrogate(*low)) {
                i += 12;
                continue;
            }
        }
        out.append(text.substr(copied, i - copied));
        out += "\\ufffd";
        i += 6;
        copied = i;
        replaced = true;
    }
    if (!replaced)
        return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

} // namespace json
