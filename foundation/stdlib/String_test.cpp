// The String members: the three units (UTF-16 units, characters, code points), the canonical
// search, the cutting rules and the text-pattern replacement.
#include "foundation/core/ZYLKeyIterator.h"
#include "foundation/stdlib/Globals.h"
#include "foundation/stdlib/String.h"
#include "platform/base/NSString.h"

#include <gtest/gtest.h>

using namespace zyl;

namespace {

const String kSmiley = u"a\U0001F600b"; // 'a😀b'

std::optional<long long> value(const std::optional<Number>& n)
{
    if (!n)
        return std::nullopt;
    return (*n)->longLongValue();
}

TEST(StringUnits, ElementAccessCountsUTF16Units)
{
    EXPECT_EQ(length(kSmiley), 4);
    EXPECT_EQ(at(kSmiley, 1), String(u"\uFFFD"));
    EXPECT_EQ(at(kSmiley, -1), String(u"b"));
    EXPECT_EQ(at(kSmiley, 4), std::nullopt);
    EXPECT_EQ(at(kSmiley, -5), std::nullopt);
    EXPECT_EQ(charAt(kSmiley, 3), u"b");
    EXPECT_EQ(charAt(kSmiley, -1), u"");
    EXPECT_EQ(charCodeAt(kSmiley, 1)->longLongValue(), 0xD83D);
    EXPECT_TRUE(isNaN(charCodeAt(kSmiley, 9)));
    EXPECT_EQ(value(codePointAt(kSmiley, 1)), 0x1F600);
    EXPECT_EQ(value(codePointAt(kSmiley, 2)), 0xDE00);
    EXPECT_EQ(codePointAt(kSmiley, -1), std::nullopt);
    EXPECT_EQ(codePointAt(String(u"\xD83D"
                                 u"x"),
                  0),
        std::nullopt); // a high half alone
    EXPECT_EQ(value(codePointAt(kSmiley, makeInteger(1))), 0x1F600);
}

TEST(StringSearch, PositionsCountCharacters)
{
    EXPECT_EQ(indexOf(kSmiley, u"b"), 2);
    EXPECT_EQ(indexOf(u"e\u0301x", u"x"), 1); // a letter and its mark are one character
    EXPECT_EQ(indexOf(u"\r\nx", u"x"), 1);
    EXPECT_EQ(indexOf(u"👨‍👩‍👧x", u"x"), 1); // one emoji sequence
}

TEST(StringSearch, EmptyNeedleAndClampedPositions)
{
    EXPECT_FALSE(includes(u"abc", u""));
    EXPECT_EQ(indexOf(u"abc", u""), -1);
    EXPECT_TRUE(startsWith(u"abc", u""));
    EXPECT_TRUE(endsWith(u"abc", u""));
    EXPECT_EQ(indexOf(u"abc", u"c", Int(5)), 2);
    EXPECT_EQ(indexOf(u"", u"a", Int(0)), -1);
    EXPECT_TRUE(includes(u"abc", u"a", Int(-3)));
    EXPECT_FALSE(includes(u"abc", u"a", Int(1)));
    EXPECT_EQ(indexOf(u"abcabc", u"bc", makeInteger(2))->longLongValue(), 4);
}

TEST(StringSearch, LastIndexOf)
{
    struct Case {
        const char16_t* s;
        const char16_t* search;
        Int position;
        Int expected;
    } cases[] = {
        { u"abcabc", u"bc", 4, 4 }, // an occurrence starts there
        { u"abcabc", u"bc", 3, 1 },
        { u"aXXa", u"XX", 2, -1 }, // the occurrence at 1 reaches past 2
        { u"abc", u"", 7, 2 },
        { u"", u"", 0, -1 },
        { u"abc", u"z", 2, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lastIndexOf(c.s, c.search, c.position), c.expected)
            << toUTF8(c.s) << " " << toUTF8(c.search);
    EXPECT_EQ(lastIndexOf(u"abcabc", u"bc")->longLongValue(), 4);
    EXPECT_EQ(lastIndexOf(u"abc", u"")->longLongValue(), 3);
}

TEST(StringSearch, CanonicalEquivalenceWholeCharacters)
{
    const String precomposed = u"caf\u00E9!";
    const String decomposed = u"cafe\u0301!";
    EXPECT_EQ(indexOf(precomposed, u"e\u0301"), 3);
    EXPECT_EQ(indexOf(decomposed, u"\u00E9"), 3);
    EXPECT_TRUE(includes(decomposed, u"\u00E9!"));
    EXPECT_EQ(indexOf(precomposed, u"e"), -1); // only whole characters match
    EXPECT_EQ(indexOf(decomposed, u"e"), -1);
    EXPECT_TRUE(startsWith(decomposed, u"caf\u00E9"));
    EXPECT_TRUE(endsWith(precomposed, u"e\u0301!"));
    EXPECT_EQ(split(decomposed, u"\u00E9"), (std::vector<String> { u"caf", u"!" }));
}

TEST(StringSearch, LongTextsArePreparedByContent)
{
    // Long texts with marks are prepared once and found again by their content, never by address.
    String a(5000, u'x');
    a += u"e\u0301y";
    String b = a;
    b[100] = u'y';
    EXPECT_EQ(indexOf(a, u"y"), 5001);
    EXPECT_EQ(indexOf(b, u"y"), 100);
    a[200] = u'y';
    EXPECT_EQ(indexOf(a, u"y"), 200);
    EXPECT_EQ(indexOf(a, u"\u00E9"), 5000);
    EXPECT_EQ(lastIndexOf(b, u"x")->longLongValue(), 4999);
    EXPECT_EQ(slice(b, Int(-2)), u"e\u0301y");
}

TEST(StringSearch, StartsAndEndsWith)
{
    EXPECT_TRUE(endsWith(u"abc", u"c", Int(3)));
    EXPECT_TRUE(endsWith(u"abc", u"b", Int(2)));
    EXPECT_FALSE(endsWith(u"abc", u"c", Int(2)));
    EXPECT_TRUE(startsWith(u"abc", u"bc", Int(1)));
    EXPECT_TRUE(startsWith(u"abc", u"", Int(3)));
    EXPECT_FALSE(startsWith(u"abc", u"c", Int(3)));
    EXPECT_TRUE(startsWith(u"abc", u"ab", Int(-4))); // raised to 0
    EXPECT_FALSE(startsWith(u"abc", u"c", Int(9)));
}

TEST(StringBuilding, RepeatAndPad)
{
    EXPECT_EQ(repeat(u"ab", 3), u"ababab");
    EXPECT_EQ(repeat(u"ab", 0), u"");
    EXPECT_EQ(repeat(u"ab", -1), u"");
    EXPECT_EQ(repeat(u"ab", Int(1) << 29), u""); // 2^30 units
    EXPECT_EQ(repeat(u"ab", Int(1) << 62), u"");
    EXPECT_EQ(repeat(u"ab", 1000).size(), 2000u);
    EXPECT_EQ(padStart(u"5", 3, u"0"), u"005");
    EXPECT_EQ(padEnd(u"abc", 8, u"12"), u"abc12121");
    EXPECT_EQ(padStart(u"abc", 2), u"abc");
    EXPECT_EQ(padStart(u"x", 3), u"  x");
    EXPECT_EQ(padStart(u"x", 3, u""), u"x");
    EXPECT_EQ(padEnd(u"x", Int(1) << 30, u"ab"), u"");
    EXPECT_EQ(padEnd(u"é", 3, u"😀"), u"é😀😀"); // counted in characters
    EXPECT_EQ(concat(String(u"a"), String(u"b"), String(u"c")), u"abc");
}

TEST(StringBuilding, FromCharCodeAndCodePoint)
{
    auto n = [](long long v) { return makeInteger(v); };
    EXPECT_EQ(fromCharCode(n(0xD83D), n(0xDE00)), u"\U0001F600");
    EXPECT_EQ(fromCharCode(n(0xD83D)), u"");
    EXPECT_EQ(fromCharCode(n(0x10041)), u"A");
    EXPECT_EQ(fromCharCode(n(0x41), n(0xDE00), n(0x42)), u"AB");
    EXPECT_EQ(fromCharCode(n(-191)), u"\uFF41"); // the low 16 bits
    EXPECT_EQ(fromCharCode(std::vector<Number> {}), u"");
    EXPECT_EQ(fromCodePoint(n(0x1F600), n(65)), u"\U0001F600A");
    EXPECT_EQ(fromCodePoint(n(65), n(0x110000)), u"");
    EXPECT_EQ(fromCodePoint(n(65), n(0xD800), n(66)), u"AB");
}

TEST(StringCutting, SliceAndSubstring)
{
    EXPECT_EQ(slice(u"abc", Int(-2)), u"bc");
    EXPECT_EQ(slice(u"abc", Int(-3)), u"");
    EXPECT_EQ(slice(u"abc", Int(1), Int(-1)), u"b");
    EXPECT_EQ(slice(u"abc", std::nullopt, Int(2)), u"");
    EXPECT_EQ(slice(u"abc", std::nullopt, std::nullopt), u"abc");
    EXPECT_EQ(slice(u"abc", Int(5)), u"");
    EXPECT_EQ(slice(u"abc", Int(-9), Int(2)), u"");
    EXPECT_EQ(slice(u"a😀b", Int(1), Int(2)), u"😀");
    EXPECT_EQ(slice(u"abc", makeInteger(1), nullptr), u"bc");
    EXPECT_EQ(substring(u"abc", 2, 0), u"ab");
    EXPECT_EQ(substring(u"abc", -1, 9), u"abc");
    EXPECT_EQ(substring(u"abc", 1, 1), u"");
    EXPECT_EQ(substring(u"e\u0301abc", 1), u"abc");
}

TEST(StringCutting, Split)
{
    using L = std::vector<String>;
    EXPECT_EQ(split(u"a,b,,c", u","), (L { u"a", u"b", u"", u"c" }));
    EXPECT_EQ(split(u"a,b,,c", u",", Int(2)), (L { u"a", u"b" }));
    EXPECT_EQ(split(u"a,b,,c", u",", Int(0)), L {});
    EXPECT_EQ(split(u"a,b,,c", u",", Int(-1)).size(), 4u);
    EXPECT_EQ(split(u"a😀", u""), (L { u"a", u"😀" }));
    EXPECT_EQ(split(u"", u","), (L { u"" }));
    EXPECT_EQ(split(u"abc", u"x"), (L { u"abc" }));
    EXPECT_EQ(split(u"aXYbXY", u"XY"), (L { u"a", u"b", u"" }));
}

TEST(StringCutting, Trim)
{
    EXPECT_EQ(trim(u" \u00A0x\n"), u"x");
    EXPECT_EQ(trim(u"\tx\t"), u"x"); // the tab is white space too
    EXPECT_EQ(trim(u"\u2028x\u3000"), u"x");
    EXPECT_EQ(trim(u"\u200Bx"), u"\u200Bx"); // a format character, not white space
    EXPECT_EQ(trimStart(u" \t\u2029x "), u"x ");
    EXPECT_EQ(trimEnd(u" x\u0085\u000B"), u" x");
    EXPECT_EQ(trimStart(u"   "), u"");
    EXPECT_EQ(trimStart(u" \u0301x"), u"x"); // a space carrying a mark is one white character
}

TEST(StringCase, RootFullCaseMapping)
{
    EXPECT_EQ(toUpperCase(u"straße"), u"STRASSE");
    EXPECT_EQ(toLowerCase(u"İ"), u"i\u0307");
    EXPECT_EQ(toUpperCase(u"abc"), u"ABC");
    EXPECT_EQ(toLowerCase(u"ΑΣ"), u"ας"); // final sigma
}

TEST(StringReplace, TextPatternIsAnICUExpression)
{
    EXPECT_EQ(replace(u"a.b.c", u".", u"-"), u"-.b.c");
    EXPECT_EQ(replaceAll(u"a.b.c", u"\\.", u"-"), u"a-b-c");
    EXPECT_EQ(replaceAll(u"a.b.c", u"(", u"x"), u"a.b.c");
    EXPECT_EQ(replaceAll(u"John Smith", u"(\\w+)\\s(\\w+)", u"$2, $1"), u"Smith, John");
    EXPECT_EQ(replace(u"abc", u"b", u"\\$1"), u"a$1c"); // a backslash escapes
    EXPECT_EQ(replace(u"abc", u"(b)", u"$10"), u"ab0c"); // "$1" then "0"
    EXPECT_EQ(replace(u"abc", u"b", u"$x"), u"a$xc");
    EXPECT_EQ(replaceAll(u"abc", u"x*", u"-"), u"-a-b-c-");
    EXPECT_EQ(replace(u"a😀b", u"b", u"x"), u"a😀x");
}

TEST(StringReplace, RunawayTextPatternLeavesTheReceiver)
{
    // ICU's own step limit cuts the attempt off; the receiver comes back unchanged.
    String subject(40, u'a');
    subject += u'!';
    EXPECT_EQ(replace(subject, u"(a+)+$", u"x"), subject);
}

TEST(StringConsole, Describers)
{
    auto text = [](const Any& descriptor, const char* key) {
        const Any* value = descriptor.dictionaryStorage()->find(Any(fromUTF8(key)));
        return value && value->string() ? toUTF8(*value->string()) : std::string("-");
    };
    EXPECT_EQ(text(tologJSON(String(u"héllo")), "type"), "string");
    EXPECT_EQ(text(tologJSON(String(u"héllo")), "value"), "héllo");
    EXPECT_EQ(text(tologJSON(String(u"héllo")), "subType"), "-");
    auto ns = NSString::string("x");
    EXPECT_EQ(text(tologJSON(*ns), "type"), "NSString");
    EXPECT_EQ(text(tologJSON(*ns), "subType"), "string");
    EXPECT_EQ(text(tologJSON(rt::sel("decode::")), "type"), "Selector");
    EXPECT_EQ(text(tologJSON(rt::sel("decode::")), "value"), "decode::");
    // For-of over a text walks its characters.
    std::vector<String> seen;
    for (const String& c : resolveZYLValueIterator(String(u"a😀e\u0301")))
        seen.push_back(c);
    EXPECT_EQ(seen, (std::vector<String> { u"a", u"😀", u"e\u0301" }));
}

TEST(StringCharacters, FastPathAgreesWithBreakIterator)
{
    for (const String& s : { String(u"abc"), String(u"e\u0301\u0302x"), String(u"\r\n\r"), String(u"🇫🇷🇩🇪"),
             String(u"가각\u11A8"),
             String(u"\u0600"
                    u"1x"),
             String(u"a\u200Db") }) {
        text::Characters chars(s);
        std::vector<size_t> starts;
        for (size_t i = 0; i <= chars.count(); ++i)
            starts.push_back(chars.offset(i));
        EXPECT_EQ(starts.back(), s.size());
        EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    }
    EXPECT_EQ(text::Characters(u"\r\n\r").count(), 2u);
    EXPECT_EQ(text::Characters(u"🇫🇷🇩🇪").count(), 2u);
    EXPECT_EQ(text::Characters(u"가각\u11A8").count(), 2u);
    EXPECT_EQ(text::Characters(u"\u0600"
                               u"1x")
                  .count(),
        2u); // a prepended mark joins what follows
    EXPECT_EQ(text::Characters(u"e\u0301\u0302x").count(), 2u);
}

} // namespace
