// The regular-expression door (UTF-16 positions, the bounds), ZYLRegExp's match core and the
// operations that walk a text with it.
#include "foundation/core/console.h"
#include "foundation/stdlib/RegExp.h"
#include "foundation/stdlib/String.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

#include <gtest/gtest.h>

extern "C" {
#include "third_party/quickjs/libregexp.h"
#include "third_party/quickjs/libunicode.h"
}

#include <chrono>
#include <thread>

using namespace zyl;

namespace {

using L = std::vector<String>;

// ---- the door ----

struct Compiled {
    qjs_re* re { nullptr };
    std::string error;
    Compiled(const String& pattern, int32_t flags)
    {
        char* message = nullptr;
        re = qjs_re_create(
            reinterpret_cast<const uint16_t*>(pattern.data()), pattern.size(), flags, &message);
        if (message)
            error = message;
        std::free(message);
    }
    ~Compiled() { qjs_re_free(re); }
    // Group ranges of one attempt, or the negative `matched`.
    std::vector<int32_t> run(
        const String& input, int32_t lastIndex, int32_t* matched = nullptr, int32_t* next = nullptr)
    {
        qjs_re_exec_result result;
        EXPECT_EQ(qjs_re_exec(re, reinterpret_cast<const uint16_t*>(input.data()),
                      static_cast<int32_t>(input.size()), lastIndex, &result),
            0);
        std::vector<int32_t> ranges;
        if (result.matched == 1)
            ranges.assign(result.ranges, result.ranges + 2 * result.group_count);
        if (matched)
            *matched = result.matched;
        if (next)
            *next = result.next_last_index;
        qjs_re_free_exec_result(&result);
        return ranges;
    }
};

TEST(RegExpDoor, FlagsAndForcedUnicode)
{
    Compiled escaped(u"\\u0041", 0);
    ASSERT_TRUE(escaped.re);
    EXPECT_EQ(escaped.re->flags, QJS_RE_UNICODE);
    Compiled plain(u"a", QJS_RE_GLOBAL | QJS_RE_STICKY);
    EXPECT_EQ(plain.re->flags, QJS_RE_GLOBAL | QJS_RE_STICKY);
    EXPECT_EQ(plain.re->aux, 16);
    // g and y never reach the engine: a sticky pattern still finds a later match.
    EXPECT_EQ(plain.run(u"xxa", 0), (std::vector<int32_t> { 2, 3 }));
}

TEST(RegExpDoor, PositionsAreUTF16)
{
    Compiled cjk(u"[\\u4E00-\\u9FA5]+", 0);
    int32_t next = 0;
    EXPECT_EQ(cjk.run(u"ab中文c", 0, nullptr, &next), (std::vector<int32_t> { 2, 4 })); // anywhere, a run
    EXPECT_EQ(next, 4);
    Compiled lower(u"[\\u4e00-\\u9fa5]", 0);
    EXPECT_EQ(lower.run(u"x文", 0), (std::vector<int32_t> { 1, 2 }));
    Compiled accent(u"é", QJS_RE_UNICODE);
    EXPECT_EQ(accent.run(u"café", 0), (std::vector<int32_t> { 3, 4 }));
    Compiled dot(u"^.$", QJS_RE_UNICODE);
    EXPECT_EQ(dot.run(u"😀", 0), (std::vector<int32_t> { 0, 2 }));
    Compiled units(u"^..$", 0); // without u a pair is two units
    EXPECT_EQ(units.run(u"😀", 0), (std::vector<int32_t> { 0, 2 }));
    Compiled fold(u"ÉCOLE", QJS_RE_IGNORECASE);
    EXPECT_EQ(fold.run(u"école", 0), (std::vector<int32_t> { 0, 5 }));
    Compiled pair(u"😀", 0); // a supplementary character in a pattern without u
    ASSERT_TRUE(pair.re) << pair.error;
    EXPECT_EQ(pair.run(u"a😀", 0), (std::vector<int32_t> { 1, 3 }));
}

TEST(RegExpDoor, StartPositionsEmptyMatchesAndGroups)
{
    Compiled end(u"$", 0);
    int32_t next = 0;
    EXPECT_EQ(end.run(u"abc", 0, nullptr, &next), (std::vector<int32_t> { 3, 3 }));
    EXPECT_EQ(next, 3);
    Compiled a(u"a", 0);
    EXPECT_EQ(a.run(u"ab", -5), (std::vector<int32_t> { 0, 1 }));
    int32_t matched = 9;
    EXPECT_TRUE(a.run(u"ab", 9, &matched).empty());
    EXPECT_EQ(matched, 0);
    Compiled optional(u"(x)?a", 0);
    EXPECT_EQ(optional.run(u"a", 0), (std::vector<int32_t> { 0, 1, -1, -1 }));
}

TEST(RegExpDoor, TextAfterNulIsMatched)
{
    Compiled b(u"b", 0);
    EXPECT_EQ(b.run(String(u"a\0b", 3), 0), (std::vector<int32_t> { 2, 3 }));
    Compiled nul(String(u"a\0b", 3), 0);
    ASSERT_TRUE(nul.re);
    EXPECT_EQ(nul.run(String(u"xa\0b", 4), 0), (std::vector<int32_t> { 1, 4 }));
    EXPECT_TRUE(nul.run(u"ab", 0).empty());
}

TEST(RegExpDoor, ErrorsAndNothing)
{
    Compiled open(u"(", 0);
    EXPECT_FALSE(open.re);
    EXPECT_FALSE(open.error.empty());
    char* message = nullptr;
    EXPECT_EQ(qjs_re_create(nullptr, 3, 0, &message), nullptr);
    EXPECT_STREQ(message, "pattern is null");
    std::free(message);
    qjs_re_free(nullptr);
    qjs_re_free_exec_result(nullptr);
    EXPECT_EQ(qjs_re_exec(nullptr, nullptr, 0, 0, nullptr), -1);
    qjs_re_exec_result result;
    EXPECT_EQ(qjs_re_exec(nullptr, nullptr, 0, 0, &result), -1);
    EXPECT_EQ(result.matched, -1);
}

TEST(RegExpDoor, GroupNamesComeFromTheProgram)
{
    for (auto [pattern, expected] : std::vector<std::pair<String, Int>> { { u"(?<=a)(?<n>b)", 1 },
             { u"[(](?<n>b)", 1 }, { u"\\((?<n>b)", 1 }, { u"(a)(?<n>b)", 2 }, { u"(?:a)(?<n>b)", 1 } }) {
        auto regexp = ZYLRegExp::make(pattern);
        ASSERT_TRUE(regexp->isCompiled());
        EXPECT_EQ(regexp->namedCaptureGroups().at(u"n"), expected) << toUTF8(pattern);
    }
}

// The door skips positions where no match can begin and runs the program anchored at the others;
// every answer must be the one of the engine's own search loop (the program as compiled).
TEST(RegExpDoor, SkippingToPossibleStartsAnswersAsTheEngine)
{
    const String text
        = u"ab 12 caf\u00E9 CAF\u00C9 Na\u00EFve na\u00CFve Kk\u212A sS\u017F 中文字 😀😁😂 \xD83D lone \xDC00 "
          u"x\xD83D\xDE00y \xDE00\xD83D abab aab z xz yz 2024-05 foo@bar.b \u00C0\u00E0 ";
    const int32_t U = QJS_RE_UNICODE, I = QJS_RE_IGNORECASE;
    struct Case {
        const char16_t* pattern;
        int32_t flags;
        bool skips; // whether the program says where matches begin
    };
    const Case cases[] = {
        { u"\\d+", 0, true }, { u"[A-Za-z]+", 0, true },
        { u"caf\u00E9|na\u00EFve", I, true }, // the escape turns u on
        { u"café|naïve", I, true }, { u"CAFÉ|NAÏVE", I, true },
        { u"k", I | U, true }, // KELVIN SIGN folds to k
        { u"s+", I | U, true }, // so does LONG S to s
        { u"K", I, true }, // without u neither does
        { u"[\\u4E00-\\u9FA5]+", 0, true }, { u"\\p{Emoji_Presentation}", U, true }, { u"😀", U, true },
        { u"😀", 0, true }, { u"[😀-😂]+", U, true }, { u"[a😁]", U, true },
        { u"[\\uDC00-\\uDFFF]", U, true }, // never the low half of a pair with u
        { u"[\\uDC00-\\uDFFF]", 0, true }, // any low half without
        { u"[\\uD800-\\uDBFF]", U, true },
        // A 16-bit class whose last range is open-ended: the engine takes it past the BMP.
        { u"[^\\u0000-\\uFFFE]", U, true }, { u"a{2,3}b", 0, true }, { u"(?:ab){0,2}c", 0, true },
        { u"(?:x|y)?z", 0, true }, { u"[a-c]+?b", 0, true }, { u"\\w+@\\w+", 0, true },
        { u"(a)|b(c)?", 0, true },
        { u"\u00C0", I | U, false }, // a set beyond ASCII under i: every position is tried
        { u"[^a]", 0, false }, { u"a|", 0, false }, // may match empty
        { u"x*", 0, false }, { u"(?<=a)b", 0, false }, { u"(?=b)\\w", 0, false }, { u"\\bfoo", 0, false },
        { u"^a", QJS_RE_MULTILINE, false }, { u".a", 0, false }, { u"(a)\\1", 0, true },
        { u"[]|b", 0, true }, // an empty class reads nothing that can match
    };
    for (const Case& c : cases) {
        for (int32_t extra : { 0, QJS_RE_GLOBAL | QJS_RE_STICKY }) {
            Compiled compiled(c.pattern, c.flags | extra);
            ASSERT_TRUE(compiled.re) << toUTF8(c.pattern) << ": " << compiled.error;
            EXPECT_EQ(compiled.re->starts != nullptr, c.skips) << toUTF8(c.pattern);
            std::vector<uint8_t*> capture(2 * static_cast<size_t>(compiled.re->capture_count));
            auto* base = reinterpret_cast<const uint8_t*>(text.data());
            for (int32_t from = 0; from <= static_cast<int32_t>(text.size()); ++from) {
                std::vector<int32_t> expected;
                if (lre_exec(capture.data(), compiled.re->bytecode, base, from, static_cast<int>(text.size()),
                        1, nullptr)
                    == 1) {
                    for (uint8_t* at : capture)
                        expected.push_back(at ? static_cast<int32_t>((at - base) / 2) : -1);
                }
                EXPECT_EQ(compiled.run(text, from), expected) << toUTF8(c.pattern) << " from " << from;
            }
        }
    }
}

// Under i the door takes the canonical form of ASCII-only sets as ASCII plus the only two characters
// beyond it that fold into ASCII with u; without u the engine never maps a character beyond ASCII
// into it.
TEST(RegExpDoor, OnlyTwoCharactersFoldIntoASCII)
{
    std::vector<uint32_t> folding;
    for (uint32_t c = 128; c <= 0x10FFFF; ++c) {
        uint32_t res[LRE_CC_RES_LEN_MAX];
        lre_case_conv(res, c, 2);
        if (res[0] < 128)
            folding.push_back(c);
    }
    EXPECT_EQ(folding, (std::vector<uint32_t> { 0x017F, 0x212A }));
}

// ---- the bounds ----

struct TimeLimit {
    int64_t saved = qjs_re_time_limit();
    explicit TimeLimit(int64_t ms) { qjs_re_set_time_limit(ms); }
    ~TimeLimit() { qjs_re_set_time_limit(saved); }
};

TEST(RegExpBounds, DeepNestingIsAnIllegalPattern)
{
    String pattern;
    for (int i = 0; i < 100000; ++i)
        pattern += u"(?:";
    pattern += u"a";
    for (int i = 0; i < 100000; ++i)
        pattern += u")";
    ConsoleCapture capture;
    auto regexp = ZYLRegExp::make(pattern);
    EXPECT_FALSE(regexp->isCompiled());
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].level, "ERROR");
    // On a small thread stack too.
    std::thread([&] {
        Compiled deep(pattern, 0);
        EXPECT_FALSE(deep.re);
        EXPECT_EQ(deep.error, "stack overflow");
    }).join();
}

TEST(RegExpBounds, RunawayAttemptIsCutOff)
{
    TimeLimit limit(200);
    ConsoleCapture capture;
    auto regexp = ZYLRegExp::make(u"(a*)*b", u"g");
    String subject(40, u'a');
    regexp->setLastIndex(5);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(regexp->test(subject));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(regexp->lastIndex()->longLongValue(), 0); // fails like any failed attempt
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].level, "ERROR");
    // The thread goes on matching, and cuts the next runaway attempt too.
    EXPECT_TRUE(ZYLRegExp::make(u"a+")->test(subject));
    EXPECT_EQ(regexp->search(subject)->longLongValue(), -1);
    EXPECT_EQ(capture.entries().size(), 2u);
}

TEST(RegExpBounds, RunawayAttemptsOnSeveralThreads)
{
    TimeLimit limit(100);
    std::vector<std::thread> threads;
    std::atomic<int> stopped { 0 };
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            auto regexp = ZYLRegExp::make(u"(x+x+)+y");
            if (!regexp->test(String(60, u'x')) && regexp->test(u"xxy"))
                ++stopped;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(stopped, 3);
}

TEST(RegExpBounds, BacktrackingStackHasABudget)
{
    size_t saved = qjs_re_memory_limit();
    qjs_re_set_memory_limit(64 * 1024);
    ConsoleCapture capture;
    auto regexp = ZYLRegExp::make(u"(?:a|b)*c");
    EXPECT_FALSE(regexp->test(String(100000, u'a') + u"c"));
    EXPECT_EQ(capture.entries().size(), 1u);
    qjs_re_set_memory_limit(saved);
    EXPECT_TRUE(regexp->test(String(100000, u'a') + u"c"));
}

// ---- ZYLRegExp ----

TEST(ZYLRegExp, FlagsSourceAndText)
{
    auto r = ZYLRegExp::make(u"a", u"mig");
    EXPECT_EQ(r->flags(), u"gim");
    EXPECT_EQ(r->toString(), u"/a/gim");
    EXPECT_TRUE(r->global() && r->ignoreCase() && r->multiline());
    EXPECT_FALSE(r->sticky() || r->unicode() || r->dotAll() || r->hasIndices());
    EXPECT_EQ(ZYLRegExp::make(u"a", u"gg")->flags(), u"gg");
    auto x = ZYLRegExp::make(u"a", u"xd");
    EXPECT_TRUE(x->hasIndices());
    EXPECT_FALSE(x->global());
    EXPECT_EQ(ZYLRegExp::make(*r, u"y")->toString(), u"/a/y");
    auto log = ZYLRegExp::make(u"a+", u"g")->tologJSON();
    EXPECT_EQ(log->count(), 4u);
    for (auto [key, expected] : std::vector<std::pair<const char*, const char*>> { { "type", "object" },
             { "subType", "regexp" }, { "value", "/a+/g" }, { "className", "ZYLRegExp" } })
        EXPECT_EQ(log->objectForKey(key)->describe(), expected) << key;
}

TEST(ZYLRegExp, ExecAndLastIndex)
{
    auto plain = ZYLRegExp::make(u"a");
    plain->setLastIndex(3);
    auto m = plain->exec(u"aaaaa");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->index()->longLongValue(), 3);
    EXPECT_EQ(plain->lastIndex()->longLongValue(), 3);

    auto global = ZYLRegExp::make(u"b+", u"g");
    m = global->exec(u"abbc");
    ASSERT_TRUE(m);
    EXPECT_EQ(global->lastIndex()->longLongValue(), 3);
    EXPECT_FALSE(global->exec(u"abbc"));
    EXPECT_EQ(global->lastIndex()->longLongValue(), 0);

    // Past the end nothing matches, so a loop that steps over empty matches ends.
    auto empty = ZYLRegExp::make(u"x*", u"g");
    empty->setLastIndex(4);
    EXPECT_FALSE(empty->exec(u"abc"));
    EXPECT_EQ(empty->lastIndex()->longLongValue(), 0);
    empty->setLastIndex(3);
    EXPECT_TRUE(empty->test(u"abc"));

    auto either = ZYLRegExp::make(u"(a)|(b)");
    m = either->exec(u"b");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->elements(), (L { u"b", u"", u"b" }));
    EXPECT_EQ(m->index()->longLongValue(), 0);
    EXPECT_EQ(m->groups()->describe(), "{\"2\":\"b\"}");
    EXPECT_EQ(m->input(), u"b");

    auto date = ZYLRegExp::make(u"(?<y>\\d{4})-(?<m>\\d{2})");
    m = date->exec(u"2024-05");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->elements(), (L { u"2024-05", u"2024", u"05" }));
    EXPECT_EQ(toUTF8(m->groups()->get(u"y").string() ? *m->groups()->get(u"y").string() : u"?"), "2024");
    EXPECT_EQ(toUTF8(*m->groups()->get(u"m").string()), "05");

    auto dollar = ZYLRegExp::make(u"$", u"g");
    m = dollar->exec(u"abc");
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[0], u"");
    EXPECT_EQ(m->index()->longLongValue(), 3);
    EXPECT_EQ(dollar->lastIndex()->longLongValue(), 3);

    EXPECT_EQ(ZYLRegExp::make(u"a")->exec(u"😀a")->index()->longLongValue(), 2);
    // A match ending between a letter and its mark keeps its UTF-16 end.
    auto letter = ZYLRegExp::make(u"e", u"g");
    EXPECT_TRUE(letter->exec(u"e\u0301e"));
    EXPECT_EQ(letter->lastIndex()->longLongValue(), 1);
    EXPECT_EQ(letter->exec(u"e\u0301e")->index()->longLongValue(), 2);
}

TEST(ZYLRegExp, SharedInputIsNotCopied)
{
    auto text = std::make_shared<const String>(u"xay");
    auto m = ZYLRegExp::make(u"a")->exec(text);
    ASSERT_TRUE(m);
    EXPECT_EQ(&m->input(), text.get());
    RegExpMatchArray empty;
    EXPECT_EQ(empty.index()->longLongValue(), 0);
    EXPECT_EQ(empty.input(), u"");
    EXPECT_EQ(empty.groups()->describe(), "{}");
}

TEST(ZYLRegExp, TestAndSearch)
{
    auto global = ZYLRegExp::make(u"a", u"g");
    EXPECT_TRUE(global->test(u"a"));
    EXPECT_FALSE(global->test(u"a"));
    EXPECT_EQ(global->lastIndex()->longLongValue(), 0);
    auto plain = ZYLRegExp::make(u"b");
    plain->setLastIndex(2);
    EXPECT_EQ(plain->search(u"abc")->longLongValue(), 1);
    EXPECT_EQ(plain->lastIndex()->longLongValue(), 2);
    EXPECT_EQ(search(u"abc", plain), 1);
}

TEST(ZYLRegExp, IllegalPattern)
{
    ConsoleCapture capture;
    auto r = ZYLRegExp::make(u"(");
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].level, "ERROR");
    EXPECT_FALSE(r->test(u"("));
    EXPECT_FALSE(r->exec(u"("));
    EXPECT_EQ(r->search(u"(")->longLongValue(), -1);
    EXPECT_EQ(r->replace(u"(", u"x"), u"(");
    EXPECT_EQ(r->split(u"a(b"), (L { u"a(b" }));
    EXPECT_EQ(r->split(u"a(b", makeInteger(0)), L {});
    EXPECT_EQ(std::get<std::vector<String>>(match(u"(", ZYLRegExp::make(u"(", u"g"))), L {});
}

TEST(ZYLRegExp, UTF8PositionStatics)
{
    const String s = u"aé😀e\u0301b";
    EXPECT_EQ(ZYLRegExp::utf16IndexToUTF8Offset(s, 2), 3);
    EXPECT_EQ(ZYLRegExp::utf16IndexToUTF8Offset(s, 3), 11); // inside the pair: the end
    EXPECT_EQ(ZYLRegExp::utf16IndexToUTF8Offset(s, -4), 0);
    EXPECT_EQ(ZYLRegExp::utf8OffsetToUTF16Index(s, 3)->longLongValue(), 2);
    EXPECT_EQ(ZYLRegExp::utf8OffsetToUTF16Index(s, 8)->longLongValue(), 7); // between e and its mark
    EXPECT_EQ(ZYLRegExp::substringByUTF8Offsets(s, 3, 7), u"😀");
    EXPECT_EQ(ZYLRegExp::substringByUTF8Offsets(s, 2, 7), u"aé😀"); // an inner start is the text's start
    EXPECT_EQ(ZYLRegExp::substringByUTF8Offsets(s, 7, 3), u"");
}

// ---- replacement ----

TEST(RegExpReplace, Templates)
{
    struct Case {
        const char16_t* input;
        const char16_t* pattern;
        const char16_t* flags;
        const char16_t* replacement;
        const char16_t* expected;
    } cases[] = {
        { u"aaa", u"a", u"g", u"b", u"bbb" },
        { u"aaa", u"a", u"", u"b", u"baa" },
        { u"", u"x*", u"g", u"-", u"-" },
        { u"abc", u"x*", u"g", u"-", u"-a-b-c-" },
        { u"John Smith", u"(\\w+)\\s(\\w+)", u"", u"$2, $1", u"Smith, John" },
        { u"abc", u"b", u"", u"[$`|$&|$']", u"a[a|b|c]c" },
        { u"abc", u"b", u"", u"$$&", u"a$bc" },
        { u"abc", u"b", u"", u"$0", u"abc" },
        { u"abc", u"b", u"", u"$$$$&", u"a$$bc" },
        { u"abc", u"b", u"", u"$x$", u"a$x$c" },
        { u"a", u"(?<first>a)", u"", u"$<first>", u"a" },
        { u"a", u"(a)", u"", u"[$<first>]", u"[]" },
        { u"a", u"(a)", u"", u"$<>", u"$<>" },
        { u"a😀b", u"b", u"", u"x", u"a😀x" },
        { u"line1\r\nline2", u"2", u"", u"3", u"line1\r\nline3" },
        { u"abc", u"(b)", u"", u"$10", u"ab0c" },
        { u"abc", u"(b)", u"", u"$2", u"a$2c" },
        // Inserted text is never expanded again.
        { u"x$'y", u"\\$'", u"", u"$&", u"x$'y" },
        { u"a$2b", u"(\\$2)", u"", u"[$1]", u"a[$2]b" },
        { u"ab", u"(a)(b)", u"", u"$2$1", u"ba" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZYLRegExp::make(c.pattern, c.flags)->replace(c.input, c.replacement), c.expected)
            << toUTF8(c.input) << " /" << toUTF8(c.pattern) << "/ " << toUTF8(c.replacement);
}

TEST(RegExpReplace, ReplaceAllWalksEveryMatch)
{
    EXPECT_EQ(ZYLRegExp::make(u"x*", u"g")->replaceAll(u"", u"-"), u"");
    EXPECT_EQ(ZYLRegExp::make(u"x*", u"g")->replaceAll(u"abc", u"-"), u"-a-b-c-");
    // Without g or y it walks as if global instead of gathering the first match again and again.
    EXPECT_EQ(ZYLRegExp::make(u"ab")->replaceAll(u"abxab", u"Q"), u"QxQ");
    EXPECT_EQ(ZYLRegExp::make(u"a", u"y")->replaceAll(u"aba", u"c"), u"cbc");
    auto r = ZYLRegExp::make(u"a", u"g");
    r->setLastIndex(2);
    EXPECT_EQ(r->replaceAll(u"aaa", u"b"), u"bbb");
    EXPECT_EQ(r->lastIndex()->longLongValue(), 2);
    // An empty match moves on by a whole code point.
    EXPECT_EQ(ZYLRegExp::make(u"", u"g")->replace(u"😀", u"-"), u"-😀-");
}

TEST(RegExpReplace, ReplacerForms)
{
    auto r = [] { return ZYLRegExp::make(u"(\\d+)-(\\d+)"); };
    EXPECT_EQ(r()->replace(u"10-20", [](const String& m) { return u"<" + m + u">"; }), u"<10-20>");
    EXPECT_EQ(r()->replace(u"10-20", [](const String&, std::optional<String> p1) { return *p1; }), u"10");
    EXPECT_EQ(r()->replace(u"10-20",
                  [](const String&, std::optional<String>, std::optional<String> p2) { return *p2; }),
        u"20");
    EXPECT_EQ(r()->replace(u"x10-20",
                  [](const String&, const std::vector<String>& captures) {
                      EXPECT_EQ(captures, (L { u"10-20", u"10", u"20" }));
                      return String(u"!");
                  }),
        u"x!");
    EXPECT_EQ(r()->replace(u"x10-20",
                  [](const String&, const std::vector<String>&, const Number& index) {
                      return fromUTF8(std::to_string(index->longLongValue()));
                  }),
        u"x1");
    EXPECT_EQ(r()->replace(u"x10-20",
                  [](const String&, const std::vector<String>&, const Number&, const String& input,
                      const ZYLJSONObjectRef& groups) { return input + fromUTF8(groups->describe()); }),
        u"xx10-20{\"1\":\"10\",\"2\":\"20\"}");
    // p3 of a two-group pattern is nothing; index, input and groups follow the groups.
    EXPECT_EQ(r()->replace(u"10-20",
                  [](const String& m, std::optional<String>, std::optional<String>, std::optional<String> p3,
                      const Number& index, const String&) {
                      return p3 ? m : u"none@" + fromUTF8(std::to_string(index->longLongValue()));
                  }),
        u"none@0");
    std::function<String(const String&)> absent;
    EXPECT_EQ(r()->replace(u"10-20", absent), u"10-20");
    // Only the first match, with g too; lastIndex moves as exec moves it.
    auto g = ZYLRegExp::make(u"a", u"g");
    EXPECT_EQ(g->replace(u"aaa", [](const String&) { return String(u"b"); }), u"baa");
    EXPECT_EQ(g->lastIndex()->longLongValue(), 1);
    EXPECT_EQ(
        ZYLRegExp::make(u"a", u"g")->replaceAll(u"aXa", [](const String& m) { return m + m; }), u"aaXaa");
    EXPECT_EQ(replace(u"10-20", r(), [](const String&) { return String(u"z"); }), u"z");
}

// ---- splitting and matching ----

TEST(RegExpSplit, Pieces)
{
    auto comma = ZYLRegExp::make(u",");
    EXPECT_EQ(comma->split(u"a,b,c"), (L { u"a", u"b", u"c" }));
    EXPECT_EQ(comma->split(u"a,b,c", makeInteger(2)), (L { u"a", u"b" }));
    EXPECT_EQ(comma->split(u"a,b,c", makeInteger(0)), L {});
    EXPECT_EQ(comma->split(u",a"), (L { u"", u"a" }));
    EXPECT_EQ(comma->split(u"a,"), (L { u"a", u"" }));
    EXPECT_EQ(comma->split(u""), (L { u"" }));
    EXPECT_EQ(ZYLRegExp::make(u"(?:)")->split(u"abc"), (L { u"", u"a", u"b", u"c" }));
    EXPECT_EQ(ZYLRegExp::make(u"(-)")->split(u"a-b"), (L { u"a", u"b" })); // captures are no pieces
    EXPECT_EQ(ZYLRegExp::make(u"")->split(u"😀x"), (L { u"", u"😀", u"x" }));
    EXPECT_EQ(split(u"a1b22c", ZYLRegExp::make(u"\\d+"), Int(2)), (L { u"a", u"b" }));
}

TEST(RegExpMatch, StringMembers)
{
    auto digits = ZYLRegExp::make(u"\\d", u"g");
    EXPECT_EQ(std::get<std::vector<String>>(match(u"a1b2", digits)), (L { u"1", u"2" }));
    EXPECT_EQ(std::get<std::vector<String>>(match(u"ab", digits)), L {});
    EXPECT_EQ(matchAll(u"a1b2", digits), (L { u"1", u"2" }));
    EXPECT_EQ(matchAll(u"a1b2", ZYLRegExp::make(u"\\d")), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(match(u"abc", nullptr)));
    auto first = match(u"a1b2", ZYLRegExp::make(u"\\d"));
    ASSERT_TRUE(std::holds_alternative<RegExpMatchArray>(first));
    EXPECT_EQ(std::get<RegExpMatchArray>(first).index()->longLongValue(), 1);
    auto sticky = ZYLRegExp::make(u"\\d", u"y");
    match(u"a1b2", sticky);
    EXPECT_EQ(sticky->lastIndex()->longLongValue(), 2); // not reset: moved as exec moves it
    EXPECT_EQ(std::get<std::vector<String>>(match(u"é😀é", ZYLRegExp::make(u"[😀é]", u"gu"))),
        (L { u"é", u"😀", u"é" }));
}

} // namespace
