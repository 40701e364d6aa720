#include "platform/base/NSJSONSerialization.h"

#include "platform/base/JSONTestSuite_test.h"
#include "platform/base/JSONText.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

namespace {

using Reading = NSJSONReadingOptions;
using Writing = NSJSONWritingOptions;

rt::Id read(std::string_view text, Reading options = Reading::FragmentsAllowed)
{
    auto result = NSJSONSerialization::JSONObjectWithData(text, options);
    EXPECT_TRUE(result.ok()) << text << " -> " << (result.ok() ? "" : result.error().message);
    return result.ok() ? result.value() : nullptr;
}

std::string write(const rt::Object* object, Writing options = Writing::FragmentsAllowed)
{
    auto result = NSJSONSerialization::dataWithJSONObject(object, options);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
    return result.ok() ? result.value() : std::string {};
}

// The value read, when it is a T.
template <class T> rt::Ref<T> readAs(std::string_view text, Reading options = Reading::FragmentsAllowed)
{
    return rt::dynamicCast<T>(read(text, options));
}

NSNumber* asNumber(const rt::Id& value)
{
    return dynamic_cast<NSNumber*>(value.get());
}

rt::Id number(double value)
{
    return NSNumber::numberWithDouble(value);
}

// Nested arrays `depth` deep, innermost empty.
rt::Ref<NSArray> nestedArrays(size_t depth)
{
    rt::Ref<NSArray> array = rt::make<NSArray>();
    for (size_t i = 1; i < depth; ++i)
        array = NSArray::array({ array });
    return array;
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(JsonRead, NumbersKeepTheirKind)
{
    struct Case {
        const char* text;
        const char* code;
        const char* value; // stringValue of the number read
    } cases[] = {
        { "0", "q", "0" },
        { "1", "q", "1" },
        { "-1", "q", "-1" },
        { "1.0", "d", "1" },
        { "1E+2", "d", "100" },
        { "1e-2", "d", "0.01" },
        { "9223372036854775807", "q", "9223372036854775807" },
        { "9223372036854775808", "Q", "9223372036854775808" },
        { "18446744073709551615", "Q", "18446744073709551615" },
        { "18446744073709551616", "d", "1.8446744073709552e+19" },
        { "-9223372036854775808", "q", "-9223372036854775808" },
        { "-9223372036854775809", "d", "-9.223372036854776e+18" },
        // "-0" keeps its sign as a double; as an integer it would silently become 0.
        { "-0", "d", "-0" },
        { "-0.0", "d", "-0" },
        // Correct rounding: halfway cases, the smallest subnormal, the largest double.
        { "9007199254740993.0", "d", "9007199254740992" },
        { "0.1000000000000000055511151231257827021181583404541015625", "d", "0.1" },
        { "2.2250738585072011e-308", "d", "2.225073858507201e-308" },
        { "5e-324", "d", "5e-324" },
        { "1.7976931348623157e308", "d", "1.7976931348623157e+308" },
        { "123e-10000000", "d", "0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto value = read(c.text);
        auto* n = asNumber(value);
        ASSERT_NE(n, nullptr);
        EXPECT_STREQ(n->objCType(), c.code);
        EXPECT_FALSE(n->isBoolean());
        EXPECT_EQ(n->stringValue(), c.value);
    }
    EXPECT_TRUE(std::signbit(asNumber(read("-0"))->doubleValue()));
}

TEST(JsonRead, LiteralsAndNull)
{
    auto values = readAs<NSArray>("[true, false, null]");
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->count(), 3u);
    auto* yes = asNumber(values->items()[0]);
    auto* no = asNumber(values->items()[1]);
    ASSERT_TRUE(yes && no);
    EXPECT_TRUE(yes->isBoolean() && yes->boolValue());
    EXPECT_TRUE(no->isBoolean() && !no->boolValue());
    EXPECT_STREQ(yes->objCType(), "c");
    EXPECT_EQ(values->items()[2].get(), NSNull::null());
}

TEST(JsonRead, StringsDecodeToUtf16)
{
    struct Case {
        std::string_view text;
        std::u16string expected;
    } cases[] = {
        { R"("plain")", u"plain" }, { R"("")", u"" }, { R"("\"\\\/\b\f\n\r\t")", u"\"\\/\b\f\n\r\t" },
        { R"("\u00e9\u00E9\u20AC")", u"\u00e9\u00e9\u20ac" }, { R"("\ud83d\ude00")", u"\xD83D\xDE00" },
        { R"("\uDBFF\uDFFF")", u"\xDBFF\xDFFF" },
        { "\"\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC\"", u"\xD83D\xDE00\u00e9\u20ac" },
        { std::string_view("\"\\u0000\"", 8), std::u16string(1, u'\0') }, { "\"\x7F\"", u"\x7F" },
        { "\"\xEF\xBB\xBF\"", u"\xFEFF" }, // a byte-order mark inside a string is a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        auto text = readAs<NSString>(c.text);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->utf16(), c.expected);
    }
}

// Script-made text names a lone surrogate with an escape the reader refuses; the replacing pass
// puts U+FFFD there and leaves pairs, other escapes and raw text as they are.
TEST(JsonRead, LoneSurrogateEscapesAreReplacedForScriptMadeText)
{
    struct Case {
        std::string_view text;
        std::optional<std::string_view> replaced;
    } cases[] = {
        { R"(["a\ud800b"])", R"(["a\ufffdb"])" },
        { R"(["\uDC00"])", R"(["\ufffd"])" },
        { R"(["\ud800"])", R"(["\ufffd"])" }, // the high half ends the text's escapes
        { R"(["\udc00\ud800"])", R"(["\ufffd\ufffd"])" }, // a pair in the wrong order
        { R"(["\ud800\ud800\udc00"])", R"(["\ufffd\ud800\udc00"])" }, // the second high half pairs
        { R"({"\ud800":["x",{"k":"\udfff"}]})", R"({"\ufffd":["x",{"k":"\ufffd"}]})" },
        { R"(["\ud83d\ude00"])", std::nullopt },
        { R"(["\\ud800"])", std::nullopt }, // an escaped backslash, then the letters "ud800"
        { R"(["\\\ud800"])", R"(["\\\ufffd"])" },
        { R"(["\u00e9\n"])", std::nullopt },
        { R"(["\ud8"])", std::nullopt }, // no escape at all: the reader's error stays
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        auto replaced = json::loneSurrogateEscapesReplaced(c.text);
        ASSERT_EQ(replaced.has_value(), c.replaced.has_value());
        if (!replaced)
            continue;
        EXPECT_EQ(*replaced, *c.replaced);
        EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData(c.text).ok());
        EXPECT_TRUE(NSJSONSerialization::JSONObjectWithData(*replaced).ok());
    }
}

TEST(JsonRead, MalformedInputIsRefusedWithItsLocation)
{
    struct Case {
        std::string_view text;
        const char* what;
        size_t offset;
        size_t line;
        size_t column;
    } cases[] = {
        { "", "Unexpected end of input", 0, 1, 0 },
        { "   ", "Unexpected end of input", 3, 1, 3 },
        { "[1,", "Unexpected end of input", 3, 1, 3 },
        { "{\"a\":", "Unexpected end of input", 5, 1, 5 },
        { "[1,]", "Invalid value", 3, 1, 3 },
        { "[1 2]", "Expected ',' or ']' in array", 3, 1, 3 },
        { "{\"a\":1 \"b\":2}", "Expected ',' or '}' in object", 7, 1, 7 },
        { "{\"a\" 1}", "Expected ':' after key in object", 5, 1, 5 },
        { "{\"a\":1,}", "Expected a string key in object", 7, 1, 7 },
        { "{1:2}", "Expected a string key in object", 1, 1, 1 },
        { "[01]", "Invalid number", 1, 1, 1 },
        { "[-01]", "Invalid number", 1, 1, 1 },
        { "[-]", "Invalid number", 1, 1, 1 },
        { "[1.]", "Invalid number", 1, 1, 1 },
        { "[1e]", "Invalid number", 1, 1, 1 },
        { "[1e+]", "Invalid number", 1, 1, 1 },
        { "[.5]", "Invalid value", 1, 1, 1 },
        { "[+1]", "Invalid value", 1, 1, 1 },
        { "[NaN]", "Invalid value", 1, 1, 1 },
        { "[Infinity]", "Invalid value", 1, 1, 1 },
        { "[-Infinity]", "Invalid number", 1, 1, 1 },
        { "[1e400]", "Number out of range", 1, 1, 1 },
        { "[-1e400]", "Number out of range", 1, 1, 1 },
        { "[tru]", "Invalid value", 1, 1, 1 },
        { "[nul", "Invalid value", 1, 1, 1 },
        { "[1] x", "Garbage at end", 4, 1, 4 },
        { "[]]", "Garbage at end", 2, 1, 2 },
        { std::string_view("[1]\0", 4), "Garbage at end", 3, 1, 3 },
        { "truex", "Garbage at end", 4, 1, 4 },
        { "/**/[]", "Invalid value", 0, 1, 0 },
        { "[1]// note", "Garbage at end", 3, 1, 3 },
        { "[\"a\tb\"]", "Unescaped control character in string", 3, 1, 3 },
        { "[\"\\x\"]", "Invalid escape sequence", 2, 1, 2 },
        { "[\"\\u12\"]", "Invalid unicode escape sequence", 2, 1, 2 },
        { "[\"\\ud800\"]", "Invalid unicode escape sequence", 2, 1, 2 },
        { "[\"\\udc00\"]", "Invalid unicode escape sequence", 2, 1, 2 },
        { "[\"\\ud800\\u0041\"]", "Invalid unicode escape sequence", 2, 1, 2 },
        { "[\"\\ud800\\n\"]", "Invalid unicode escape sequence", 2, 1, 2 },
        { "[\"\xFF\"]", "Unable to convert data to string", 2, 1, 2 },
        { "[\"\xC0\xAF\"]", "Unable to convert data to string", 2, 1, 2 }, // overlong "/"
        { "[\"\xED\xA0\x80\"]", "Unable to convert data to string", 2, 1, 2 }, // encoded surrogate
        { "[\"\xF4\x90\x80\x80\"]", "Unable to convert data to string", 2, 1, 2 }, // past U+10FFFF
        { "[\"\xE2\x82\"]", "Unable to convert data to string", 2, 1, 2 }, // truncated
        { "[\"abc", "Unterminated string", 1, 1, 1 },
        { "[\"abc\\", "Unterminated string", 5, 1, 5 },
        // Lines count LF, CRLF and a lone CR once each; columns count characters, not bytes.
        { "[\n  1,\n  x]", "Invalid value", 9, 3, 2 },
        { "\r\n\"\xC3\xA9\" x", "Garbage at end", 7, 2, 4 },
        { "\r[x]", "Invalid value", 2, 2, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        auto result = NSJSONSerialization::JSONObjectWithData(c.text, Reading::FragmentsAllowed);
        ASSERT_FALSE(result.ok());
        const auto& error = result.error();
        EXPECT_EQ(error.code, 3840);
        EXPECT_EQ(error.message,
            std::string(c.what) + " around line " + std::to_string(c.line) + ", column "
                + std::to_string(c.column) + ".");
        EXPECT_EQ(error.offset, c.offset);
    }
}

TEST(JsonRead, FragmentsOnlyWhenAllowed)
{
    struct Case {
        const char* text;
        Reading options;
        bool accepted;
    } cases[] = {
        { "[1]", Reading::None, true },
        { " {}", Reading::None, true },
        { "1", Reading::None, false },
        { "\"a\"", Reading::None, false },
        { "null", Reading::None, false },
        { "  \"a\" ", Reading::FragmentsAllowed, true },
        { "null", Reading::FragmentsAllowed, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = NSJSONSerialization::JSONObjectWithData(c.text, c.options);
        EXPECT_EQ(result.ok(), c.accepted);
        if (!result.ok()) {
            EXPECT_TRUE(result.error().message.starts_with(
                "JSON text did not start with an array or object and fragments are not allowed around"));
            EXPECT_EQ(result.error().column, 0u);
        }
    }
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithData("null", Reading::FragmentsAllowed).value().get(),
        NSNull::null());
}

TEST(JsonRead, NestingLimit)
{
    const size_t limit = NSJSONSerialization::kMaxDepth;
    auto arrays = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto objects = [](size_t depth) {
        std::string text;
        for (size_t i = 0; i < depth; ++i)
            text += "{\"a\":";
        return text + "1" + std::string(depth, '}');
    };
    EXPECT_TRUE(NSJSONSerialization::JSONObjectWithData(arrays(limit)).ok());
    EXPECT_TRUE(NSJSONSerialization::JSONObjectWithData(objects(limit)).ok());

    auto tooDeep = NSJSONSerialization::JSONObjectWithData(arrays(limit + 1));
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_EQ(tooDeep.error().message, "Too many nested arrays or dictionaries around line 1, column 512.");
    EXPECT_EQ(tooDeep.error().offset, limit);
    EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData(objects(limit + 1)).ok());

    // Far beyond any stack: refused at the limit, never recursed into.
    EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData(std::string(1'000'000, '[')).ok());
}

TEST(JsonRead, MutabilityFollowsTheOptions)
{
    struct Case {
        Reading options;
        bool mutableContainers;
        bool mutableLeaves;
    } cases[] = {
        { Reading::None, false, false },
        { Reading::MutableContainers, true, false },
        { Reading::MutableLeaves, false, true },
        { Reading::MutableContainers | Reading::MutableLeaves, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned long>(c.options));
        auto root = NSJSONSerialization::JSONObjectWithData(R"({"a":[{"b":"c"}]})", c.options).value();
        auto* dictionary = dynamic_cast<NSDictionary*>(root.get());
        ASSERT_NE(dictionary, nullptr);
        auto* array = dynamic_cast<NSArray*>(dictionary->objectForKey("a").get());
        ASSERT_NE(array, nullptr);
        auto* inner = dynamic_cast<NSDictionary*>(array->items()[0].get());
        ASSERT_NE(inner, nullptr);
        auto* leaf = dynamic_cast<NSString*>(inner->objectForKey("b").get());
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(dictionary->isMutable(), c.mutableContainers);
        EXPECT_EQ(array->isMutable(), c.mutableContainers);
        EXPECT_EQ(inner->isMutable(), c.mutableContainers);
        EXPECT_EQ(leaf->isMutable(), c.mutableLeaves);
    }
}

TEST(JsonRead, RepeatedKeyKeepsFirstPlaceAndLastValue)
{
    auto dictionary = readAs<NSDictionary>(R"({"a":1,"b":2,"a":3})");
    ASSERT_NE(dictionary, nullptr);
    ASSERT_EQ(dictionary->count(), 2u);
    EXPECT_EQ(dynamic_cast<NSString*>(dictionary->entries()[0].first.get())->utf8(), "a");
    EXPECT_EQ(asNumber(dictionary->objectForKey("a"))->longLongValue(), 3);
    EXPECT_EQ(write(dictionary.get()), R"({"a":3,"b":2})");
}

enum class Mark { With, Without };

// `text` as bytes of a wide encoding.
std::string encode(std::u32string_view text, size_t unitSize, std::endian order, Mark mark)
{
    std::u32string units;
    if (mark == Mark::With)
        units.push_back(0xFEFF);
    for (char32_t cp : text) {
        if (unitSize == 2 && cp >= 0x10000) {
            units.push_back(0xD800 + ((cp - 0x10000) >> 10));
            units.push_back(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units.push_back(cp);
        }
    }
    std::string bytes;
    for (char32_t unit : units) {
        for (size_t i = 0; i < unitSize; ++i) {
            size_t shift = order == std::endian::big ? (unitSize - 1 - i) * 8 : i * 8;
            bytes.push_back(static_cast<char>((unit >> shift) & 0xFF));
        }
    }
    return bytes;
}

TEST(JsonRead, WideEncodingsByMarkOrZeroPattern)
{
    const std::u32string text = U"[\"\u00e9\U0001F600\"]";
    auto expected = NSArray::array({ NSString::stringWithUTF16(u"\u00e9\xD83D\xDE00") });
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "UTF-8 with mark", "\xEF\xBB\xBF[\"\xC3\xA9\xF0\x9F\x98\x80\"]" },
        { "UTF-16BE with mark", encode(text, 2, std::endian::big, Mark::With) },
        { "UTF-16LE with mark", encode(text, 2, std::endian::little, Mark::With) },
        { "UTF-16BE", encode(text, 2, std::endian::big, Mark::Without) },
        { "UTF-16LE", encode(text, 2, std::endian::little, Mark::Without) },
        { "UTF-32BE with mark", encode(text, 4, std::endian::big, Mark::With) },
        { "UTF-32LE with mark", encode(text, 4, std::endian::little, Mark::With) },
        { "UTF-32BE", encode(text, 4, std::endian::big, Mark::Without) },
        { "UTF-32LE", encode(text, 4, std::endian::little, Mark::Without) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = read(c.bytes, Reading::None);
        EXPECT_TRUE(value && value->isEqual(expected.get()));
    }
    // A one-character fragment in UTF-16 is recognised by its zero byte alone.
    EXPECT_EQ(asNumber(read(encode(U"7", 2, std::endian::little, Mark::Without)))->longLongValue(), 7);
}

TEST(JsonRead, MalformedWideEncodingsAreRefusedWithDataOffsets)
{
    struct Case {
        const char* name;
        std::string bytes;
        size_t offset;
        const char* what = "Unable to convert data to string";
    } cases[] = {
        { "UTF-16LE odd length", encode(U"[1]", 2, std::endian::little, Mark::With) + "x", 8 },
        { "UTF-16LE lone high surrogate",
            encode(U"[\"", 2, std::endian::little, Mark::With) + std::string("\x00\xD8\"\x00]\x00", 6), 6 },
        { "UTF-16BE lone low surrogate",
            encode(U"[\"", 2, std::endian::big, Mark::With) + std::string("\xDC\x00", 2), 6 },
        { "UTF-32BE past U+10FFFF",
            encode(U"[", 4, std::endian::big, Mark::With) + std::string("\x00\x11\x00\x00", 4), 8 },
        { "UTF-32LE surrogate",
            encode(U"[", 4, std::endian::little, Mark::With) + std::string("\x00\xD8\x00\x00", 4), 8 },
        // Syntax errors point into the wide data too, past characters of every width.
        { "UTF-16LE syntax", encode(U"[\"\U0001F600\u00e9\",x]", 2, std::endian::little, Mark::With), 16,
            "Invalid value" },
        { "UTF-32BE syntax", encode(U"[\"\U0001F600\u00e9\",x]", 4, std::endian::big, Mark::With), 28,
            "Invalid value" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = NSJSONSerialization::JSONObjectWithData(c.bytes);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().message.starts_with(std::string(c.what) + " around line 1,"))
            << result.error().message;
        EXPECT_EQ(result.error().offset, c.offset);
    }
}

TEST(JsonRead, OffsetsCountTheUtf8Mark)
{
    auto result = NSJSONSerialization::JSONObjectWithData("\xEF\xBB\xBF[x]");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().offset, 4u);
    EXPECT_EQ(result.error().column, 1u);
}

TEST(JsonRead, PlatformFormReportsAnNSError)
{
    rt::Ref<NSError> error;
    auto value
        = NSJSONSerialization::JSONObjectWithData(NSData::dataWithText("[1,]").get(), Reading::None, &error);
    EXPECT_FALSE(value);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain()->utf8(), "NSCocoaErrorDomain");
    EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
    auto info = error->userInfo();
    EXPECT_EQ(
        info->objectForKey(NSDebugDescriptionErrorKey)->describe(), "Invalid value around line 1, column 3.");
    EXPECT_EQ(asNumber(info->objectForKey("NSJSONSerializationErrorIndex"))->longLongValue(), 3);

    rt::Ref<NSError> none;
    auto array
        = NSJSONSerialization::JSONObjectWithData(NSData::dataWithText("[1]").get(), Reading::None, &none);
    EXPECT_TRUE(array);
    EXPECT_FALSE(none);
}

// ---------------------------------------------------------------------------------------------
// Round trips

TEST(JsonRoundTrip, CanonicalTextsSurviveUnchanged)
{
    const char* texts[] = {
        "[1,-2,0.5,1e+100,18446744073709551615,-9223372036854775808,true,false,null]",
        R"({"a":[],"b":{},"c":[[{}]]})",
        R"(["\"\\\/\b\f\n\r\t\u0001\u001f"])",
        "[\"\xC3\xA9\xF0\x9F\x98\x80\xE2\x80\xA8\x7F\"]",
        "[5e-324,1.7976931348623157e+308,0.30000000000000004,-0,1.5e-7,123456789.125]",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(write(read(text).get()), text);
    }
}

TEST(JsonRoundTrip, ValuesSurviveWithTheirKinds)
{
    struct Case {
        rt::Id value;
        const char* code; // of the number read back, or nullptr for texts
    } cases[] = {
        { NSNumber::numberWithLongLong(1), "q" },
        { NSNumber::numberWithDouble(1.5), "d" },
        { NSNumber::numberWithUnsignedLongLong(9223372036854775808ULL), "Q" },
        { NSNumber::numberWithLongLong(std::numeric_limits<long long>::min()), "q" },
        { NSNumber::numberWithDouble(-0.0), "d" },
        { NSNumber::numberWithDouble(1e300), "d" },
        { NSNumber::numberWithBool(true), "c" },
        // An integral double is written as an integer, so it reads back as one.
        { NSNumber::numberWithDouble(3.0), "q" },
        { NSString::stringWithUTF16(u"\xD83D\xDE00 \"quoted\" \\ / \n\t\x01 \u00e9"), nullptr },
        { NSString::stringWithUTF16(u""), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value->describe());
        auto wrapped = NSArray::array({ c.value });
        auto back = readAs<NSArray>(write(wrapped.get(), Writing::None), Reading::None);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->count(), 1u);
        EXPECT_TRUE(back->items()[0]->isEqual(c.value.get()));
        if (c.code) {
            ASSERT_NE(asNumber(back->items()[0]), nullptr);
            EXPECT_STREQ(asNumber(back->items()[0])->objCType(), c.code);
            EXPECT_EQ(asNumber(back->items()[0])->isBoolean(), asNumber(c.value)->isBoolean());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

rt::Id sampleDocument()
{
    auto inner = NSMutableDictionary::dictionary();
    inner->setObject(NSNull::null(), "z");
    inner->setObject(NSNumber::numberWithBool(true), "y");
    auto root = NSMutableDictionary::dictionary();
    root->setObject(NSArray::array({ NSNumber::numberWithInt(1), nsstr("x/y") }), "b");
    root->setObject(NSDictionary::dictionary({}), "a");
    root->setObject(NSArray::array({}), "c");
    root->setObject(inner, "d");
    return root;
}

TEST(JsonWrite, OptionsShapeTheText)
{
    struct Case {
        Writing options;
        std::string expected;
    } cases[] = {
        { Writing::None, R"({"b":[1,"x\/y"],"a":{},"c":[],"d":{"z":null,"y":true}})" },
        { Writing::WithoutEscapingSlashes, R"({"b":[1,"x/y"],"a":{},"c":[],"d":{"z":null,"y":true}})" },
        { Writing::SortedKeys, R"({"a":{},"b":[1,"x\/y"],"c":[],"d":{"y":true,"z":null}})" },
        { Writing::PrettyPrinted,
            "{\n"
            "  \"b\" : [\n"
            "    1,\n"
            "    \"x\\/y\"\n"
            "  ],\n"
            "  \"a\" : {},\n"
            "  \"c\" : [],\n"
            "  \"d\" : {\n"
            "    \"z\" : null,\n"
            "    \"y\" : true\n"
            "  }\n"
            "}" },
        { Writing::PrettyPrinted | Writing::SortedKeys | Writing::WithoutEscapingSlashes,
            "{\n"
            "  \"a\" : {},\n"
            "  \"b\" : [\n"
            "    1,\n"
            "    \"x/y\"\n"
            "  ],\n"
            "  \"c\" : [],\n"
            "  \"d\" : {\n"
            "    \"y\" : true,\n"
            "    \"z\" : null\n"
            "  }\n"
            "}" },
    };
    auto document = sampleDocument();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned long>(c.options));
        EXPECT_EQ(write(document.get(), c.options), c.expected);
    }
}

TEST(JsonWrite, SortedKeysFollowUtf16CodeUnits)
{
    auto dictionary = NSMutableDictionary::dictionary();
    // In code point order U+1F600 would come after U+FF45; in UTF-16 its high surrogate comes first.
    for (const char16_t* key : { u"\uFF45", u"\xD83D\xDE00", u"\u00e9", u"z", u"a", u"B", u"" })
        dictionary->setObject(NSNumber::numberWithInt(0), NSString::stringWithUTF16(key));
    EXPECT_EQ(write(dictionary.get(), Writing::SortedKeys),
        "{\"\":0,\"B\":0,\"a\":0,\"z\":0,\"\xC3\xA9\":0,\"\xF0\x9F\x98\x80\":0,\"\xEF\xBD\x85\":0}");
}

TEST(JsonWrite, Numbers)
{
    struct Case {
        rt::Id value;
        const char* text;
    } cases[] = {
        { NSNumber::numberWithBool(true), "true" },
        { NSNumber::numberWithBool(false), "false" },
        { NSNumber::numberWithBoolCode(true), "true" },
        { NSNumber::numberWithChar(1), "1" }, // a char is a number unless made from a boolean
        { NSNumber::numberWithInt(-7), "-7" },
        { NSNumber::numberWithLongLong(std::numeric_limits<long long>::min()), "-9223372036854775808" },
        { NSNumber::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max()),
            "18446744073709551615" },
        { number(3.0), "3" },
        { number(0.1), "0.1" },
        { number(-0.0), "-0" },
        { number(1e100), "1e+100" },
        { number(1e21), "1e+21" },
        { number(1e16), "10000000000000000" },
        { number(1e-7), "1e-7" },
        { number(0.0001), "0.0001" },
        { number(123456.789), "123456.789" },
        { NSNumber::numberWithFloat(0.1f), "0.1" }, // shortest for the float, not its double widening
        // Whole numbers on both sides of the direct writing's bound, as doubles and floats.
        { number(0.0), "0" },
        { number(-1.0), "-1" },
        { number(16777215.0), "16777215" },
        { number(-16777215.0), "-16777215" },
        { number(16777216.0), "16777216" },
        { number(16777217.0), "16777217" },
        { number(2.5), "2.5" },
        { number(-0.5), "-0.5" },
        { NSNumber::numberWithFloat(-0.0f), "-0" },
        { NSNumber::numberWithFloat(16777215.0f), "16777215" },
        { NSNumber::numberWithFloat(16777216.0f), "16777216" },
        { NSNumber::numberWithFloat(34.0f), "34" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(write(c.value.get()), c.text);
    }
}

TEST(JsonWrite, StringEscapes)
{
    struct Case {
        std::u16string text;
        std::string json;
    } cases[] = {
        { u"a\"b\\c", R"("a\"b\\c")" },
        { u"\b\f\n\r\t", R"("\b\f\n\r\t")" },
        { std::u16string(u"\0\x01\x1F", 3), R"("\u0000\u0001\u001f")" },
        { u"\x7F\u2028", "\"\x7F\xE2\x80\xA8\"" },
        { u"\xD83D\xDE00", "\"\xF0\x9F\x98\x80\"" },
        // Lone halves cannot be written as UTF-8; each becomes U+FFFD.
        { u"a\xD800", "\"a\xEF\xBF\xBD\"" },
        { u"\xDC00\xD800", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"" },
        { u"\xD800x", "\"\xEF\xBF\xBDx\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(write(NSString::stringWithUTF16(c.text).get()), c.json);
    }
}

TEST(JsonWrite, RefusesWhatJsonCannotHold)
{
    auto numberKeyed = NSMutableDictionary::dictionary();
    numberKeyed->setObject(nsstr("v"), NSNumber::numberWithInt(1));
    struct Case {
        const char* name;
        rt::Id value;
        Writing options;
        const char* message;
    } cases[] = {
        { "NaN", NSArray::array({ number(std::nan("")) }), Writing::None,
            "Invalid number value (NaN) in JSON write" },
        { "float NaN", NSArray::array({ NSNumber::numberWithFloat(std::nanf("")) }), Writing::None,
            "Invalid number value (NaN) in JSON write" },
        { "infinity", NSArray::array({ number(INFINITY) }), Writing::None,
            "Invalid number value (infinite) in JSON write" },
        { "-infinity", NSArray::array({ number(-INFINITY) }), Writing::None,
            "Invalid number value (infinite) in JSON write" },
        { "number key", numberKeyed, Writing::None, "Invalid (non-string) key in JSON dictionary" },
        { "number key, sorted", numberKeyed, Writing::SortedKeys,
            "Invalid (non-string) key in JSON dictionary" },
        { "other object", NSArray::array({ rt::make<rt::Object>() }), Writing::None,
            "Invalid type in JSON write (NSObject)" },
        { "top-level text", nsstr("a"), Writing::None, "Invalid top-level type in JSON write" },
        { "nothing", nullptr, Writing::FragmentsAllowed, "Invalid type in JSON write (nil)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = NSJSONSerialization::dataWithJSONObject(c.value.get(), c.options);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, NSJSONSerialization::kWriteInvalidErrorCode);
        EXPECT_EQ(result.error().message, c.message);
    }
}

TEST(JsonWrite, FragmentsWhenAllowed)
{
    EXPECT_EQ(
        write(nsstr("a/b").get(), Writing::FragmentsAllowed | Writing::WithoutEscapingSlashes), "\"a/b\"");
    EXPECT_EQ(write(NSNull::null(), Writing::FragmentsAllowed), "null");
    EXPECT_EQ(write(NSNumber::numberWithBool(false).get(), Writing::FragmentsAllowed), "false");
}

TEST(JsonWrite, NestingLimitAlsoStopsSelfReference)
{
    const size_t limit = NSJSONSerialization::kMaxDepth;
    EXPECT_EQ(write(nestedArrays(limit).get()), std::string(limit, '[') + std::string(limit, ']'));
    auto tooDeep = NSJSONSerialization::dataWithJSONObject(nestedArrays(limit + 1).get());
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_EQ(tooDeep.error().message, "Too many nested arrays or dictionaries in JSON write");

    auto loop = NSMutableArray::array();
    loop->addObject(loop);
    EXPECT_FALSE(NSJSONSerialization::dataWithJSONObject(loop.get()).ok());
    EXPECT_FALSE(NSJSONSerialization::isValidJSONObject(loop.get()));
    loop->removeAllObjects(); // break the reference cycle
}

TEST(JsonWrite, PlatformFormGivesDataOrAnNSError)
{
    rt::Ref<NSError> error;
    auto data = NSJSONSerialization::dataWithJSONObject(
        NSArray::array({ nsstr("\xC3\xA9") }).get(), Writing::None, &error);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->view(), "[\"\xC3\xA9\"]");
    EXPECT_FALSE(error);

    auto refused = NSJSONSerialization::dataWithJSONObject(
        NSArray::array({ number(NAN) }).get(), Writing::None, &error);
    EXPECT_FALSE(refused);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSPropertyListWriteInvalidError);
    EXPECT_EQ(error->userInfo()->objectForKey(NSDebugDescriptionErrorKey)->describe(),
        "Invalid number value (NaN) in JSON write");
}

TEST(JsonValid, OnlyContainersOfJsonValues)
{
    auto numberKeyed = NSMutableDictionary::dictionary();
    numberKeyed->setObject(nsstr("v"), NSNumber::numberWithInt(1));
    auto textKeyed = NSMutableDictionary::dictionary();
    textKeyed->setObject(
        NSArray::array({ nsstr("v"), NSNull::null(), NSNumber::numberWithBool(true), number(2.5) }), "k");
    struct Case {
        const char* name;
        rt::Id value;
        bool valid;
    } cases[] = {
        { "nothing", nullptr, false },
        { "top-level text", nsstr("a"), false },
        { "top-level number", NSNumber::numberWithInt(1), false },
        { "top-level null", NSNull::null(), false },
        { "empty array", NSArray::array({}), true },
        { "empty dictionary", NSDictionary::dictionary({}), true },
        { "text keys, mixed values", textKeyed, true },
        { "number key", numberKeyed, false },
        { "nested number key", NSArray::array({ numberKeyed }), false },
        { "NaN", NSArray::array({ number(NAN) }), false },
        { "infinity", NSArray::array({ NSArray::array({ number(-INFINITY) }) }), false },
        { "other object", NSArray::array({ rt::make<rt::Object>() }), false },
        { "deepest allowed", nestedArrays(NSJSONSerialization::kMaxDepth), true },
        { "too deep", nestedArrays(NSJSONSerialization::kMaxDepth + 1), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSJSONSerialization::isValidJSONObject(c.value.get()), c.valid);
    }
}

TEST(JsonValid, ReachableByName)
{
    rt::Class* cls = rt::classFromString("NSJSONSerialization");
    ASSERT_NE(cls, nullptr);
    rt::Id valid = NSArray::array({ nsstr("a") });
    rt::Id invalid = NSArray::array({ number(NAN) });
    EXPECT_TRUE(rt::send<bool>(cls, rt::sel("isValidJSONObject:"), valid));
    EXPECT_FALSE(rt::send<bool>(cls, rt::sel("isValidJSONObject:"), invalid));
}

// ---------------------------------------------------------------------------------------------
// Conformance and robustness

TEST(JsonConformance, AcceptsAndRefusesLikeTheSuite)
{
    if (!std::filesystem::exists(jsonTestSuiteFile()))
        GTEST_SKIP() << jsonTestSuiteFile() << " is missing; run scripts/setup-deps";
    auto cases = loadJSONTestSuite();
    ASSERT_TRUE(cases);
    std::string failures;
    for (const auto& c : *cases) {
        auto result = NSJSONSerialization::JSONObjectWithData(c.input->utf8(), Reading::FragmentsAllowed);
        if ((c.name.starts_with("y_") && !result.ok()) || (c.name.starts_with("n_") && result.ok()))
            failures += " " + c.name;
    }
    EXPECT_TRUE(failures.empty()) << "misjudged:" << failures;
}

// Random edits of valid documents must never crash the reader, and whatever it accepts must write
// and read back to an equal value.
TEST(JsonRobustness, MutatedInputs)
{
    const std::string seeds[] = {
        R"({"a":[1,-2.5e3,true,false,null,"x\u00e9\ud83d\ude00\n"],"b":{"c":{}}})",
        "[\"\xC3\xA9\xF0\x9F\x98\x80\",18446744073709551615,-9223372036854775809,0.1,[[[[]]]]]",
        R"("\"\\\/\b\f\n\r\t")",
        "[1e308, 5e-324, -0, 123456789012345678901234567890]",
    };
    const char interesting[] = { '[', ']', '{', '}', '"', '\\', ',', ':', '0', '9', 'e', '-', '.', 'u', 'd',
        ' ', '\n', '\0', '\x7F', '\x80', '\xBF', '\xC3', '\xED', '\xF0', '\xFF' };
    std::mt19937 random(20240601);
    auto pick = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random); };
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[pick(std::size(seeds))];
        for (size_t edits = 1 + pick(4); edits > 0; --edits) {
            size_t at = pick(text.size() + 1);
            switch (pick(4)) {
            case 0:
                if (at < text.size())
                    text[at] = interesting[pick(sizeof interesting)];
                break;
            case 1:
                text.insert(at, 1, interesting[pick(sizeof interesting)]);
                break;
            case 2:
                if (at < text.size())
                    text.erase(at, 1 + pick(3));
                break;
            default:
                if (!text.empty())
                    text.insert(at, text.substr(pick(text.size()), 1 + pick(8)));
                break;
            }
        }
        auto first = NSJSONSerialization::JSONObjectWithData(text, Reading::FragmentsAllowed);
        if (!first.ok()) {
            ASSERT_LE(first.error().offset, text.size()) << text;
            continue;
        }
        auto written
            = NSJSONSerialization::dataWithJSONObject(first.value().get(), Writing::FragmentsAllowed);
        ASSERT_TRUE(written.ok()) << text;
        auto second = NSJSONSerialization::JSONObjectWithData(written.value(), Reading::FragmentsAllowed);
        ASSERT_TRUE(second.ok()) << written.value();
        ASSERT_TRUE(second.value()->isEqual(first.value().get())) << text;
    }
}

} // namespace
