#include "platform/base/Unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One code point at a time, the plain way: what the conversions must agree with whatever steps
// they take through runs of ASCII.
std::string referenceUtf8(std::u16string_view text, bool& lone)
{
    std::string out;
    lone = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (unicode::isHighSurrogate(text[i]) && i + 1 < text.size()
            && unicode::isLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (unicode::isHighSurrogate(text[i]) || unicode::isLowSurrogate(text[i])) {
            lone = true;
            cp = 0xFFFD;
        }
        unicode::appendUtf8(out, cp);
    }
    return out;
}

// Every length up to past two steps of the vector path, with one odd character at every place:
// characters whose low byte is ASCII but whose high byte is not (U+0100, U+FF41) must not pass for
// ASCII, and a pair split across a step's edge must stay one character.
TEST(Unicode, NarrowingAgreesAtEveryPlace)
{
    const std::u16string odd[] = { u"\u00E9", u"\u0100", u"\uFF41", u"\u6771", u"\U0001F600", u"\x7F",
        std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)),
        std::u16string { char16_t(0xDBFF), u'a' } };
    std::string kept(64, 'x');
    for (size_t length = 0; length <= 40; ++length) {
        for (const auto& character : odd) {
            for (size_t at = 0; at <= length; ++at) {
                std::u16string text(length, u'a');
                for (size_t i = 0; i < length; ++i)
                    text[i] = static_cast<char16_t>(u'0' + i % 40);
                text.insert(at, character);
                bool lone = false;
                std::string expected = referenceUtf8(text, lone);
                EXPECT_EQ(unicode::utf16ToUtf8(text), expected) << length << " " << at;
                EXPECT_EQ(unicode::utf16ToUtf8Strict(text, kept), !lone) << length << " " << at;
                if (!lone)
                    EXPECT_EQ(kept, expected) << length << " " << at;
            }
        }
    }
}

// A text made only of characters that take three or four bytes outgrows the room first made for
// it (one byte a unit).
TEST(Unicode, NarrowingGrowsForWideTexts)
{
    std::u16string wide;
    for (int i = 0; i < 1000; ++i)
        wide += (i % 3) ? u"\u6771" : u"\U0001F600";
    bool lone = false;
    std::string expected = referenceUtf8(wide, lone);
    std::string out = "left over";
    ASSERT_TRUE(unicode::utf16ToUtf8Strict(wide, out));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(unicode::utf16ToUtf8(wide), expected);
}

// Widening: a byte at or above 0x80 at every place of runs around a step's length, well-formed or
// not; the result must equal the text rebuilt from its pieces.
TEST(Unicode, WideningAgreesAtEveryPlace)
{
    for (size_t length = 0; length <= 40; ++length) {
        for (size_t at = 0; at <= length; ++at) {
            std::string ascii(length, 'a');
            for (size_t i = 0; i < length; ++i)
                ascii[i] = static_cast<char>('0' + i % 40);
            std::u16string asciiWide(ascii.begin(), ascii.end());
            std::string good = ascii;
            good.insert(at, "\xE6\x9D\xB1");
            std::u16string goodWide = asciiWide;
            goodWide.insert(at, u"\u6771");
            EXPECT_EQ(unicode::utf8ToUtf16(good), goodWide) << length << " " << at;
            EXPECT_EQ(unicode::utf8ToUtf16Lossy(good), goodWide) << length << " " << at;

            std::string bad = ascii;
            bad.insert(at, "\xFF");
            std::u16string badWide = asciiWide;
            badWide.insert(at, u"\uFFFD");
            EXPECT_FALSE(unicode::utf8ToUtf16(bad)) << length << " " << at;
            EXPECT_EQ(unicode::utf8ToUtf16Lossy(bad), badWide) << length << " " << at;
        }
    }
}

} // namespace
