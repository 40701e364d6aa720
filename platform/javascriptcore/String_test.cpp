#include "platform/javascriptcore/String.h"

#include "platform/javascriptcore/Context.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf16Case {
    const char* name;
    std::u16string units;
    // What the UTF-8 side makes of the same units.
    std::string utf8;
};

const Utf16Case kUtf16Cases[] = {
    { "Empty", u"", "" },
    { "Ascii", u"plain", "plain" },
    { "EmbeddedNul", std::u16string(u"a\0b", 3), std::string("a\0b", 3) },
    { "Bmp", u"\u4E2D\u6587 \u00E9", "\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9" },
    { "SurrogatePair", u"x\U0001F600y", "x\xF0\x9F\x98\x80y" },
    { "LoneHighSurrogate", std::u16string { u'a', char16_t(0xD83D), u'b' },
        "a\xEF\xBF\xBD"
        "b" },
    { "LoneLowSurrogate", std::u16string { char16_t(0xDE00), u'b' },
        "\xEF\xBF\xBD"
        "b" },
    { "ReversedPair", std::u16string { char16_t(0xDE00), char16_t(0xD83D) }, "\xEF\xBF\xBD\xEF\xBF\xBD" },
};

class Utf16RoundTrip : public ::testing::TestWithParam<Utf16Case> { };

TEST_P(Utf16RoundTrip, KeepsEveryCodeUnitAndReplacesOnlyLoneSurrogatesInUtf8)
{
    const auto& param = GetParam();
    jsc::String string(param.units);
    EXPECT_EQ(string.length(), param.units.size());
    EXPECT_EQ(string.toUTF16(), param.units);
    EXPECT_EQ(string.toUTF8(), param.utf8);
}

TEST_P(Utf16RoundTrip, SurvivesATripThroughScript)
{
    const auto& param = GetParam();
    jsc::Context context;
    ASSERT_TRUE(context.globalObject().set("text", context.makeString(std::u16string_view(param.units))));
    // Script sees code units: length and a copy made by slicing agree with the native side.
    auto length = context.evaluate("text.length");
    ASSERT_TRUE(length) << length.error().message;
    EXPECT_EQ(length->toInt64(), static_cast<int64_t>(param.units.size()));
    auto copy = context.evaluate("text.slice(0)");
    ASSERT_TRUE(copy) << copy.error().message;
    EXPECT_EQ(copy->toUTF16().value(), param.units);
    EXPECT_EQ(copy->toString().value(), param.utf8);
}

INSTANTIATE_TEST_SUITE_P(Strings, Utf16RoundTrip, ::testing::ValuesIn(kUtf16Cases),
    [](const auto& info) { return info.param.name; });

TEST(StringTest, LoneSurrogateMadeByScriptReachesNativeCodeIntact)
{
    jsc::Context context;
    auto value = context.evaluate(R"(String.fromCharCode(0xD800) + "x" + "\uDFFF")");
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(value->toUTF16().value(), (std::u16string { char16_t(0xD800), u'x', char16_t(0xDFFF) }));
}

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string units;
};

const Utf8Case kUtf8Cases[] = {
    { "Valid", "\xC3\xA9\xF0\x9F\x98\x80", u"\u00E9\U0001F600" },
    { "StrayContinuation", "a\x80z", u"a\uFFFDz" },
    { "Truncated", "a\xE4\xB8", u"a\uFFFD" },
    { "Overlong", "\xC0\xAF", u"\uFFFD" },
    { "EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD" },
};

class Utf8Input : public ::testing::TestWithParam<Utf8Case> { };

TEST_P(Utf8Input, MalformedBytesBecomeReplacementCharacters)
{
    EXPECT_EQ(jsc::String(std::string_view(GetParam().utf8)).toUTF16(), GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, Utf8Input, ::testing::ValuesIn(kUtf8Cases), [](const auto& info) { return info.param.name; });

// Large texts enter the engine by another route than short ones; what they become must not change.
const Utf8Case kLargeUtf8Cases[] = {
    { "Ascii", "plain text ", u"plain text " },
    { "Latin1", "caf\xC3\xA9 ", u"caf\u00E9 " },
    { "Cjk", "\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587" },
    { "Astral", "\xF0\x9F\x98\x80.", u"\U0001F600." },
    { "EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3) },
    { "StrayContinuation", "a\x80z", u"a\uFFFDz" },
    { "EncodedSurrogate", "x\xED\xA0\x80", u"x\uFFFD" },
};

class LargeUtf8Input : public ::testing::TestWithParam<Utf8Case> { };

TEST_P(LargeUtf8Input, BecomesWhatItsPiecesBecome)
{
    std::string utf8;
    std::u16string units;
    while (utf8.size() < 200 * 1024) {
        utf8 += GetParam().utf8;
        units += GetParam().units;
    }
    jsc::String string { std::string_view(utf8) };
    ASSERT_EQ(string.length(), units.size());
    EXPECT_TRUE(string.toUTF16() == units);
}

INSTANTIATE_TEST_SUITE_P(Strings, LargeUtf8Input, ::testing::ValuesIn(kLargeUtf8Cases),
    [](const auto& info) { return info.param.name; });

TEST(StringTest, SlicesOfALongTextEndBetweenCharactersAndJoinToTheText)
{
    // A character of each length placed across the slice limit at each of its bytes.
    for (std::string character : { "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80" }) {
        for (size_t before = 1; before <= character.size(); ++before) {
            std::string text(jsc::kSliceBytes - before, 'a');
            text += character;
            text += std::string(jsc::kSliceBytes, 'b');
            std::string joined;
            for (size_t at = 0, end = 0; at < text.size(); at = end) {
                end = jsc::sliceEnd(text, at);
                ASSERT_GT(end, at);
                ASSERT_LE(end - at, jsc::kSliceBytes);
                ASSERT_NE(static_cast<unsigned char>(text[end - 1]) & 0xC0, 0xC0) << "cut after a lead byte";
                ASSERT_TRUE(end == text.size() || (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80)
                    << "cut inside a character";
                joined += text.substr(at, end - at);
            }
            EXPECT_TRUE(joined == text);
        }
    }
}

} // namespace
