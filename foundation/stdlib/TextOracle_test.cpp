// Differential tests against Node.js for the String members, regular expressions, templates,
// splitting, matching and the text codecs. Generated inputs go through our members and, in the
// same run, through Node's; each answer is compared as the JSON text JSON.stringify writes.
// Inputs stay inside the domains where the script API means what ECMAScript means; where it
// deliberately differs, the difference is a named row of `deliberateDifferences()`, checked on
// both sides: ours must give the script API's answer and Node its own.
#include "foundation/core/NodeScript_test.h"
#include "foundation/stdlib/RegExp.h"
#include "foundation/stdlib/String.h"
#include "foundation/stdlib/TextDecoder.h"
#include "foundation/stdlib/TextEncoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>

using namespace zyl;

namespace {

// ---- JSON texts as JSON.stringify writes them ----

std::string json(const String& s)
{
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        char buffer[8];
        switch (c) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\b':
            out += "\\b";
            continue;
        case u'\f':
            out += "\\f";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        bool paired
            = (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF);
        if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF && !paired)) {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
            continue;
        }
        if (paired) {
            out += toUTF8(s.substr(i, 2));
            ++i;
            continue;
        }
        out += toUTF8(String(1, c));
    }
    return out + "\"";
}

std::string json(long long v)
{
    return std::to_string(v);
}

std::string json(long v)
{
    return std::to_string(v);
}

std::string json(bool v)
{
    return v ? "true" : "false";
}

std::string json(const std::vector<String>& list)
{
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i)
        out += (i ? "," : "") + json(list[i]);
    return out + "]";
}

std::string json(const std::optional<Number>& n)
{
    return n ? json((*n)->longLongValue()) : "null";
}

std::string js(const String& text)
{
    return zyl::testing::jsStringLiteral(text);
}

// One comparison: a JavaScript expression and the JSON of our answer.
struct Row {
    std::string expression;
    std::string ours;
};

// Runs every row's expression in one Node process and names each row whose answers differ.
void compareWithNode(const std::vector<Row>& rows)
{
    std::string program
        = "const out = [];\n"
          "const adv = (s, i) => { const c = s.codePointAt(i); return i + (c > 0xffff ? 2 : 1); };\n"
          "const run = (f) => { try { return JSON.stringify(f()); } catch (e) { return '!' + e.message; } "
          "};\n";
    for (const Row& row : rows)
        program += "out.push(run(() => " + row.expression + "));\n";
    program += "process.stdout.write(out.join('\\n') + '\\n');\n";
    auto lines = zyl::testing::runNodeScript(program);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), rows.size());
    size_t failures = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if ((*lines)[i] == rows[i].ours)
            continue;
        if (++failures <= 20)
            ADD_FAILURE() << rows[i].expression << "\n  node: " << (*lines)[i].substr(0, 400)
                          << "\n  ours: " << rows[i].ours.substr(0, 400);
    }
    EXPECT_EQ(failures, 0u) << "of " << rows.size() << " rows";
}

// ---- inputs ----

// Units that are characters of their own, where character positions are UTF-16 positions.
const String kSimple = u"abcXYZ 019,.-é中文日本ß";
// Anything well-formed: pairs, marks, line ends, letters with special case mappings.
const String kRich = u"abcXYZ 019,.-é中文ßİΣσﬃǅ\r\n\t$";
const std::vector<String> kRichExtras = { u"😀", u"🎉", u"e\u0301", u"\r\n" };

String randomText(
    std::mt19937& random, const String& alphabet, const std::vector<String>& extras, size_t maxLength)
{
    std::uniform_int_distribution<size_t> length(0, maxLength);
    size_t n = length(random);
    String out;
    for (size_t i = 0; i < n; ++i) {
        size_t pick = std::uniform_int_distribution<size_t>(0, alphabet.size() + extras.size() - 1)(random);
        out += pick < alphabet.size() ? String(1, alphabet[pick]) : extras[pick - alphabet.size()];
    }
    return out;
}

// ---- String members ----

TEST(TextOracle, StringMembersInTheirDomains)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    std::mt19937 random(18);
    std::vector<Row> rows;
    for (int round = 0; round < 150; ++round) {
        String rich = randomText(random, kRich, kRichExtras, 12);
        String s = randomText(random, kSimple, {}, 12);
        String needle = randomText(random, u"abc中 ,", {}, 2);
        if (needle.empty())
            needle = u"a";
        Int n = length(s);
        Int p = std::uniform_int_distribution<Int>(0, std::max<Int>(n - 1, 0))(random);
        Int q = std::uniform_int_distribution<Int>(-n, n + 2)(random);
        String pad = randomText(random, u"xy-", {}, 3);
        if (pad.empty())
            pad = u"*";
        Int target = std::uniform_int_distribution<Int>(0, 20)(random);
        std::string S = js(s), R = js(rich), N = js(needle);

        // UTF-16 units on any well-formed text.
        rows.push_back({ R + ".length", json(length(rich)) });
        Int i = std::uniform_int_distribution<Int>(-2, length(rich) + 1)(random);
        rows.push_back({ R + ".charCodeAt(" + std::to_string(i) + ") ?? null",
            i >= 0 && i < length(rich) ? json(charCodeAt(rich, i)->longLongValue()) : "null" });
        rows.push_back({ R + ".codePointAt(" + std::to_string(i) + ") ?? null", json(codePointAt(rich, i)) });
        rows.push_back({ R + ".toUpperCase()", json(toUpperCase(rich)) });
        rows.push_back({ R + ".toLowerCase()", json(toLowerCase(rich)) });
        rows.push_back({ R + ".concat(" + S + ", " + N + ")", json(concat(rich, s, needle)) });
        rows.push_back({ R + ".repeat(3)", json(repeat(rich, 3)) });
        rows.push_back({ "String.fromCodePoint(...[...(" + R + ")].map(c => c.codePointAt(0)))", [&] {
                            std::vector<Number> points;
                            for (size_t k = 0; k < rich.size(); k = text::nextCodePoint(rich, k))
                                points.push_back(*codePointAt(rich, static_cast<Int>(k)));
                            return json(fromCodePoint(points));
                        }() });

        // Characters, on texts whose units are characters, with non-empty needles.
        rows.push_back({ S + ".indexOf(" + N + ")", json(indexOf(s, needle)) });
        rows.push_back({ S + ".indexOf(" + N + ", " + std::to_string(p) + ")", json(indexOf(s, needle, p)) });
        rows.push_back(
            { S + ".includes(" + N + ", " + std::to_string(p) + ")", json(includes(s, needle, p)) });
        rows.push_back({ S + ".lastIndexOf(" + N + ")", json(lastIndexOf(s, needle)->longLongValue()) });
        rows.push_back({ S + ".startsWith(" + N + ", " + std::to_string(std::clamp<Int>(q, 0, n)) + ")",
            json(startsWith(s, needle, std::clamp<Int>(q, 0, n))) });
        rows.push_back({ S + ".endsWith(" + N + ", " + std::to_string(std::clamp<Int>(q, 0, n)) + ")",
            json(endsWith(s, needle, std::clamp<Int>(q, 0, n))) });
        rows.push_back({ S + ".padStart(" + std::to_string(target) + ", " + js(pad) + ")",
            json(padStart(s, target, pad)) });
        rows.push_back(
            { S + ".padEnd(" + std::to_string(target) + ", " + js(pad) + ")", json(padEnd(s, target, pad)) });
        rows.push_back({ S + ".padEnd(" + std::to_string(target) + ")", json(padEnd(s, target)) });
        if (q >= 0 || q + n > 0) {
            rows.push_back({ S + ".slice(" + std::to_string(q) + ")", json(slice(s, q)) });
        }
        Int e = std::uniform_int_distribution<Int>(-n, n + 2)(random);
        if (q >= 0)
            rows.push_back(
                { S + ".slice(" + std::to_string(q) + ", " + std::to_string(e) + ")", json(slice(s, q, e)) });
        rows.push_back({ S + ".substring(" + std::to_string(q) + ", " + std::to_string(e) + ")",
            json(substring(s, q, e)) });
        rows.push_back({ S + ".split(" + N + ")", json(split(s, needle)) });
        rows.push_back({ S + ".split(" + N + ", 2)", json(split(s, needle, Int(2))) });
        rows.push_back({ S + ".split('')", json(split(s, u"")) });

        // White space that both sides count alike (not U+0085 or U+FEFF).
        String spaced = randomText(random, u" \t\n\u00A0\u2028\u3000", {}, 3) + s
            + randomText(random, u" \t\r\u2029\u1680", {}, 3);
        rows.push_back({ js(spaced) + ".trim()", json(trim(spaced)) });
        rows.push_back({ js(spaced) + ".trimStart()", json(trimStart(spaced)) });
        rows.push_back({ js(spaced) + ".trimEnd()", json(trimEnd(spaced)) });
    }
    compareWithNode(rows);
}

// ---- regular expressions ----

struct PatternCase {
    String pattern;
    String flags;
};

const std::vector<PatternCase> kPatterns = {
    { u"\\d+", u"g" },
    { u"[a-z]+", u"gi" },
    { u"é+", u"g" },
    { u"[\\u4E00-\\u9FA5]+", u"g" },
    { u"😀", u"g" },
    { u"[😀🎉]", u"gu" },
    { u".", u"gu" },
    { u".", u"gs" },
    { u"\\w+", u"g" },
    { u"(\\w)(\\d)?", u"g" },
    { u"(?<word>[a-z]+)(?<num>\\d+)?", u"g" },
    { u"[^ ]+", u"g" },
    { u"\\bX", u"gi" },
    { u"^.", u"gm" },
    { u"\\p{L}+", u"gu" },
    { u"\\s+", u"g" },
    { u"(?:ab)+|ß", u"gi" },
    { u"(?<=a)b", u"g" },
    { u"(a)|(b)", u"g" },
    { u"e\u0301", u"g" },
    { u"x*", u"gu" },
};

std::string jsRegExp(const PatternCase& p)
{
    return "new RegExp(" + js(p.pattern) + ", " + js(p.flags) + ")";
}

std::vector<String> regexpSubjects()
{
    std::mt19937 random(2026);
    std::vector<String> subjects
        = { u"", u"abc", u"ab1 ab22 XaX", u"café é中文😀b", u"x\r\nline2 🎉😀", u"aXb ab", u"ßSS" };
    for (int i = 0; i < 40; ++i)
        subjects.push_back(randomText(random, u"abX1 é中ß", { u"😀", u"🎉", u"e\u0301", u"\r\n", u"ab" }, 14));
    return subjects;
}

TEST(TextOracle, ExecTestSearch)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    std::vector<Row> rows;
    for (const auto& p : kPatterns) {
        bool named = p.pattern.find(u"(?<") != String::npos && p.pattern.find(u"(?<=") == String::npos;
        for (const String& s : regexpSubjects()) {
            // Every match of a global walk: index, elements (undefined as ""), named groups taking part.
            std::string ours = "[";
            auto regexp = ZYLRegExp::make(p.pattern, p.flags);
            for (int n = 0; n < 1000; ++n) {
                auto m = regexp->exec(s);
                if (!m)
                    break;
                ours += (n ? "," : "") + std::string("[") + json(m->index()->longLongValue()) + ","
                    + json(m->elements());
                if (named) {
                    std::vector<std::pair<String, String>> entries;
                    for (const auto& [name, group] : regexp->namedCaptureGroups())
                        if (auto value = m->groups()->get(name); value.string())
                            entries.emplace_back(name, *value.string());
                    std::sort(entries.begin(), entries.end());
                    ours += ",{";
                    for (size_t k = 0; k < entries.size(); ++k)
                        ours += (k ? "," : "") + json(entries[k].first) + ":" + json(entries[k].second);
                    ours += "}";
                }
                ours += "]";
                if ((*m)[0].empty())
                    regexp->setLastIndex(static_cast<Int>(
                        text::nextCodePoint(s, static_cast<size_t>(regexp->lastIndex()->longLongValue()))));
            }
            ours += "]";
            std::string groups = named
                ? ", Object.fromEntries(Object.entries(m.groups).filter(e => e[1] !== undefined)"
                  ".sort((a, b) => a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))"
                : "";
            rows.push_back({ "(() => { const re = " + jsRegExp(p) + ", s = " + js(s)
                    + ", r = []; let m; while ((m = re.exec(s)) !== null && r.length < 1000) { "
                      "r.push([m.index, "
                      "Array.from(m, x => x ?? '')"
                    + groups + "]); if (m[0] === '') re.lastIndex = adv(s, re.lastIndex); } return r; })()",
                ours });
            auto once = ZYLRegExp::make(p.pattern, p.flags);
            rows.push_back({ js(s) + ".search(" + jsRegExp(p) + ")", json(search(s, once)) });
            rows.push_back({ jsRegExp(p) + ".test(" + js(s) + ")", json(once->test(s)) });
        }
    }
    compareWithNode(rows);
}

TEST(TextOracle, TemplatesSplitAndMatch)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    const std::vector<String> templates = { u"[$&]", u"$1", u"<$`|$'>", u"$$", u"x$2y", u"-", u"$'$`", u"$" };
    std::vector<Row> rows;
    for (const auto& p : kPatterns) {
        bool emptyMatches = p.pattern == u"x*";
        for (const String& s : regexpSubjects()) {
            for (const String& t : templates) {
                rows.push_back({ js(s) + ".replace(" + jsRegExp(p) + ", " + js(t) + ")",
                    json(ZYLRegExp::make(p.pattern, p.flags)->replace(s, t)) });
                if (!s.empty())
                    rows.push_back({ js(s) + ".replaceAll(" + jsRegExp(p) + ", " + js(t) + ")",
                        json(ZYLRegExp::make(p.pattern, p.flags)->replaceAll(s, t)) });
            }
            auto plain = ZYLRegExp::make(p.pattern, p.flags.substr(1));
            rows.push_back({ js(s) + ".replace(new RegExp(" + js(p.pattern) + ", " + js(p.flags.substr(1))
                    + "), '{$&}')",
                json(plain->replace(s, u"{$&}")) });
            rows.push_back({ "(" + js(s) + ".match(" + jsRegExp(p) + ") ?? [])",
                json(std::get<std::vector<String>>(match(s, ZYLRegExp::make(p.pattern, p.flags)))) });
            bool captures = p.pattern.find(u'(') != String::npos && p.pattern.find(u"(?:") == String::npos
                && p.pattern.find(u"(?<=") == String::npos;
            if (!emptyMatches && !captures)
                rows.push_back({ js(s) + ".split(" + jsRegExp(p) + ")",
                    json(ZYLRegExp::make(p.pattern, p.flags)->split(s)) });
        }
    }
    compareWithNode(rows);
}

// ---- codecs ----

std::string hexBytes(std::string_view bytes)
{
    std::string out;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x", c);
        out += buffer;
    }
    return out;
}

TEST(TextOracle, Codecs)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    std::mt19937 random(4143);
    std::vector<Row> rows;
    // UTF-8 of arbitrary bytes, biased towards the lead and continuation bytes that make sequences.
    const std::vector<uint8_t> interesting = { 0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE4,
        0xB8, 0xAD, 0xED, 0xA0, 0x9F, 0xEF, 0xBB, 0xF0, 0x90, 0x9F, 0x98, 0xF4, 0x8F, 0xF5, 0xFF };
    for (int i = 0; i < 400; ++i) {
        std::string bytes;
        size_t n = std::uniform_int_distribution<size_t>(0, 12)(random);
        for (size_t k = 0; k < n; ++k)
            bytes += static_cast<char>(i % 2
                    ? interesting[std::uniform_int_distribution<size_t>(0, interesting.size() - 1)(random)]
                    : std::uniform_int_distribution<int>(0, 255)(random));
        String ours = decode({ reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() },
            TextDecoderSupportEncoding::utf8);
        rows.push_back({ "new TextDecoder('utf-8', { ignoreBOM: true }).decode(Buffer.from('"
                + hexBytes(bytes) + "', 'hex'))",
            json(ours) });
    }
    // GBK of common Han: the first level of GB 2312 (rows 16 to 55).
    for (int i = 0; i < 100; ++i) {
        std::string bytes;
        size_t n = std::uniform_int_distribution<size_t>(1, 10)(random);
        for (size_t k = 0; k < n; ++k) {
            int row = std::uniform_int_distribution<int>(0xB0, 0xD6)(random);
            int cell = std::uniform_int_distribution<int>(0xA1, 0xFE)(random);
            bytes += static_cast<char>(row);
            bytes += static_cast<char>(cell);
            if (k % 3 == 0)
                bytes += 'a';
        }
        String ours = decode({ reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() },
            TextDecoderSupportEncoding::gbk);
        rows.push_back(
            { "new TextDecoder('gbk', { fatal: true }).decode(Buffer.from('" + hexBytes(bytes) + "', 'hex'))",
                json(ours) });
    }
    // Encoding well-formed texts.
    for (int i = 0; i < 100; ++i) {
        String s = randomText(random, kRich, kRichExtras, 16);
        auto array = TextEncoder::make()->encode(s);
        std::string bytes(reinterpret_cast<const char*>(array->buffer()->buffer()),
            static_cast<size_t>(array->byteLength()));
        rows.push_back({ "Buffer.from(new TextEncoder().encode(" + js(s) + ")).toString('hex')",
            json(fromUTF8(hexBytes(bytes))) });
    }
    compareWithNode(rows);
}

// ---- deliberate differences ----

// Where the script API means something else than ECMAScript, on purpose. Each row states both
// answers; the test checks ours against the first and Node's against the second.
struct Difference {
    const char* name;
    std::string expression; // in Node
    std::function<std::string()> ours;
    std::string ourAnswer;
    std::string nodeAnswer;
};

const std::vector<Difference>& deliberateDifferences()
{
    static const std::vector<Difference> rows = {
        { "character units: search positions count characters", "'a😀b'.indexOf('b')",
            [] { return json(indexOf(u"a😀b", u"b")); }, "2", "3" },
        { "character units: padding counts characters", "'é'.normalize('NFD').padEnd(3, '*')",
            [] { return json(padEnd(u"e\u0301", 3, u"*")); }, json(String(u"e\u0301**")),
            json(String(u"e\u0301*")) },
        { "character units: canonical equivalence", "'caf\\u00e9'.indexOf('e\\u0301')",
            [] { return json(indexOf(u"caf\u00E9", u"e\u0301")); }, "3", "-1" },
        { "empty needles are never found", "'abc'.indexOf('')", [] { return json(indexOf(u"abc", u"")); },
            "-1", "0" },
        { "empty needles are never found (includes)", "'abc'.includes('')",
            [] { return json(includes(u"abc", u"")); }, "false", "true" },
        { "indexOf lowers its position to the last character", "'abc'.indexOf('c', 5)",
            [] { return json(indexOf(u"abc", u"c", Int(5))); }, "2", "-1" },
        { "lastIndexOf finds no occurrence reaching past its position", "'aXXa'.lastIndexOf('XX', 2)",
            [] { return json(lastIndexOf(u"aXXa", u"XX", Int(2))); }, "-1", "1" },
        { "slice from at or before the beginning is empty", "'abc'.slice(-3)",
            [] { return json(slice(u"abc", Int(-3))); }, "\"\"", "\"abc\"" },
        { "trim takes U+0085 and leaves U+FEFF", "'\\u0085x\\ufeff'.trim()",
            [] { return json(trim(u"\u0085x\uFEFF")); }, json(String(u"x\uFEFF")), json(String(u"\u0085x")) },
        { "at() on a surrogate half answers U+FFFD", "'😀'.at(0)", [] { return json(*at(u"😀", 0)); },
            json(String(u"\uFFFD")), "\"\\ud83d\"" },
        { "fromCharCode drops lone halves", "String.fromCharCode(0x41, 0xDE00)",
            [] { return json(fromCharCode(makeInteger(0x41), makeInteger(0xDE00))); }, "\"A\"",
            "\"A\\ude00\"" },
        { "fromCodePoint of an invalid point is empty",
            "(() => { try { return String.fromCodePoint(65, 0x110000) } catch (e) { return 'RangeError' } "
            "})()",
            [] { return json(fromCodePoint(makeInteger(65), makeInteger(0x110000))); }, "\"\"",
            "\"RangeError\"" },
        { "sticky is never anchored", "/a/y.exec('ba')?.index ?? null",
            [] {
                auto m = ZYLRegExp::make(u"a", u"y")->exec(u"ba");
                return m ? json(m->index()->longLongValue()) : std::string("null");
            },
            "1", "null" },
        { "lastIndex starts every attempt, g or not",
            "(() => { const r = /a/; r.lastIndex = 2; return r.exec('aaa').index })()",
            [] {
                auto r = ZYLRegExp::make(u"a");
                r->setLastIndex(2);
                return json(r->exec(u"aaa")->index()->longLongValue());
            },
            "2", "0" },
        { "groups \"1\"… for unnamed groups", "JSON.stringify(/(a)/.exec('a').groups ?? null)",
            [] { return json(fromUTF8(ZYLRegExp::make(u"(a)")->exec(u"a")->groups()->describe())); },
            "\"{\\\"1\\\":\\\"a\\\"}\"", "\"null\"" },
        { "unmatched groups are empty texts", "/(x)?a/.exec('a')[1] ?? null",
            [] { return json((*ZYLRegExp::make(u"(x)?a")->exec(u"a"))[1]); }, "\"\"", "null" },
        { "$0 is the match; $<name> without names is empty", "'abc'.replace(/b/, '$0|$<n>')",
            [] { return json(ZYLRegExp::make(u"b")->replace(u"abc", u"$0|$<n>")); }, "\"ab|c\"",
            "\"a$0|$<n>c\"" },
        { "\"$$&\" is a dollar and the match", "'abc'.replace(/b/, '$$&')",
            [] { return json(ZYLRegExp::make(u"b")->replace(u"abc", u"$$&")); }, "\"a$bc\"", "\"a$&c\"" },
        { "$10 is $1 then 0", "'abcdefghijk'.replace(/(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)/, '$10')",
            [] {
                return json(
                    ZYLRegExp::make(u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)")->replace(u"abcdefghijk", u"$10"));
            },
            "\"a0k\"", "\"jk\"" },
        { "a replacer replaces the first match only, g or not", "'aa'.replace(/a/g, () => 'b')",
            [] {
                return json(
                    ZYLRegExp::make(u"a", u"g")->replace(u"aa", [](const String&) { return String(u"b"); }));
            },
            "\"ba\"", "\"bb\"" },
        { "split keeps the empty match at the start, no captures", "'abc'.split(/(?:)/)",
            [] { return json(ZYLRegExp::make(u"(?:)")->split(u"abc")); }, "[\"\",\"a\",\"b\",\"c\"]",
            "[\"a\",\"b\",\"c\"]" },
        { "split of the empty text is one empty piece", "''.split(/(?:)/)",
            [] { return json(ZYLRegExp::make(u"(?:)")->split(u"")); }, "[\"\"]", "[]" },
        { "replaceAll of the empty text collects nothing", "''.replaceAll(/x*/g, '-')",
            [] { return json(ZYLRegExp::make(u"x*", u"g")->replaceAll(u"", u"-")); }, "\"\"", "\"-\"" },
        { "replaceAll walks without g too",
            "(() => { try { return 'aba'.replaceAll(/a/, 'c') } catch (e) { return 'TypeError' } })()",
            [] { return json(ZYLRegExp::make(u"a")->replaceAll(u"aba", u"c")); }, "\"cbc\"",
            "\"TypeError\"" },
        { "empty matches step by code point without u", "'😀'.replace(/(?:)/g, '-')",
            [] { return json(ZYLRegExp::make(u"(?:)", u"g")->replace(u"😀", u"-")); }, json(String(u"-😀-")),
            "\"-\\ud83d-\\ude00-\"" },
        { "matchAll answers texts", "[...'a1b2'.matchAll(/\\d/g)].map(m => m.index)",
            [] { return json(*matchAll(u"a1b2", ZYLRegExp::make(u"\\d", u"g"))); }, "[\"1\",\"2\"]",
            "[1,3]" },
        { "the byte-order mark stays", "new TextDecoder('utf-8').decode(Buffer.from('efbbbf78', 'hex'))",
            [] {
                return json(
                    decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("\xEF\xBB\xBFx"), 4),
                        TextDecoderSupportEncoding::utf8));
            },
            json(String(u"\uFEFFx")), "\"x\"" },
        { "an unsupported label answers a text",
            "(() => { try { return new TextDecoder('latin2').decode(new Uint8Array([65])) } catch (e) { "
            "return 'RangeError' } })()",
            [] {
                auto buffer = ArrayBuffer::make(1);
                buffer->buffer()[0] = 'A';
                return json(TextDecoder::make(u"latin2")->decode(buffer));
            },
            json(String(u"iOS 暂不支持文本编码格式：latin2")), "\"A\"" },
    };
    return rows;
}

TEST(TextOracle, DeliberateDifferences)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    std::vector<Row> nodeRows;
    for (const auto& d : deliberateDifferences()) {
        EXPECT_EQ(d.ours(), d.ourAnswer) << d.name;
        nodeRows.push_back({ d.expression, d.nodeAnswer });
    }
    compareWithNode(nodeRows);
}

} // namespace
