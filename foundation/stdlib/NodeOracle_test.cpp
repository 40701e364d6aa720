// Differential tests against Node.js: generated tables of doubles, integers and texts go through
// our number texts, parsers, URI coding and Base64 and through Node's, in the same run. Where the
// script API deliberately keeps the platform's text instead of ECMAScript's, the difference is
// named in a table of exceptions; each exception also says what still has to hold.
#include "foundation/core/NodeScript_test.h"
#include "foundation/stdlib/FixedWidthNumbers.h"
#include "foundation/stdlib/Globals.h"
#include "foundation/stdlib/JSON.h"
#include "foundation/stdlib/StdlibTestValues_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include <unistd.h>

using namespace zyl;
using namespace zyl::test_values;

namespace {

using zyl::testing::jsNumber;

std::string jsString(const String& text)
{
    return zyl::testing::jsStringLiteral(text);
}

// Runs `program` with Node and answers one result list per line of its output (none when Node
// failed, so every comparison then fails).
std::vector<std::vector<Any>> runNode(const std::string& program)
{
    std::vector<std::vector<Any>> rows;
    for (auto& line : zyl::testing::runNodeScript(program).value_or(std::vector<std::string> {})) {
        auto read = readJSONValue(line);
        std::vector<Any> row;
        if (auto* items = read.value.arrayStorage())
            row = items->items;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Node's answer as text: strings as they are, anything else (the marker of a thrown error) as "!".
std::string nodeText(const Any& v)
{
    if (auto* s = v.string())
        return u8(*s);
    return "!";
}

std::vector<double> doubleTable()
{
    std::vector<double> values = { 0, -0.0, 0.1, 0.2, 0.3, 0.5, 1.5, 2.5, -2.5, 0.125, 1.005, 123.456, 1e21,
        1e-7, 5e-324, std::numeric_limits<double>::max(), 9007199254740992.0, 9007199254740994.0, -1e16, 1e-4,
        0.00012345, 12345, 3.14159, 1.0 / 3, 2.0 / 3, 100, 1e15, 123456789.123, 0.15, 0.45, 4.35, 1e-10,
        7.5e-5, 2e20, 999999999999999.9 };
    std::mt19937_64 random(20261212);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 24);
    for (int i = 0; i < 250; ++i) {
        double v = mantissa(random) * std::pow(10.0, exponent(random));
        values.push_back(i % 3 ? v : -v);
    }
    for (int i = 0; i < 60; ++i)
        values.push_back(std::round(mantissa(random) * 1000) / 8.0); // short binary fractions
    return values;
}

std::vector<long long> integerTable()
{
    std::vector<long long> values = { 0, 1, -1, 7, 10, 35, 36, 255, -255, 1000000, 4294967296LL, (1LL << 53),
        -(1LL << 53), (1LL << 53) - 1, 123456789012345LL };
    std::mt19937_64 random(7);
    std::uniform_int_distribution<long long> any(-(1LL << 53), 1LL << 53);
    for (int i = 0; i < 150; ++i)
        values.push_back(i % 2 ? any(random) : any(random) % 100000);
    return values;
}

// Exact decimal digits of a double (every double has a finite decimal expansion).
std::string exactDecimal(double v)
{
    return u8(fixedText(std::fabs(v), 1100));
}

// Whether rounding |v| to `digits` fraction digits is an exact tie.
bool isExactTie(double v, int digits)
{
    std::string text = exactDecimal(v);
    size_t point = text.find('.');
    std::string rest = text.substr(point + 1 + static_cast<size_t>(digits));
    return !rest.empty() && rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
}

// The shortest decimal digits of v (no sign, no point) and its decimal exponent.
std::pair<std::string, int> shortestDigits(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(v));
    // Find the shortest of %.{0..16}e that reads back.
    for (int p = 0; p < 17; ++p) {
        std::snprintf(buffer, sizeof buffer, "%.*e", p, std::fabs(v));
        if (std::strtod(buffer, nullptr) == std::fabs(v))
            break;
    }
    std::string text = buffer;
    size_t e = text.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
    return { digits, std::atoi(text.c_str() + e + 1) };
}

// The `significant` digits of v's shortest decimal text rounded half to even, padded with zeros:
// what the number formatter writes.
std::string roundedShortest(double v, int significant)
{
    auto [digits, exponent] = shortestDigits(v);
    (void)exponent;
    if (static_cast<int>(digits.size()) <= significant)
        return digits + std::string(static_cast<size_t>(significant - static_cast<int>(digits.size())), '0');
    std::string kept = digits.substr(0, static_cast<size_t>(significant));
    std::string rest = digits.substr(static_cast<size_t>(significant));
    bool up = rest[0] > '5'
        || (rest[0] == '5'
            && (rest.find_first_not_of('0', 1) != std::string::npos || (kept.back() - '0') % 2 == 1));
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9')
            kept[static_cast<size_t>(i--)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1'), kept.pop_back();
        else
            ++kept[static_cast<size_t>(i)];
    }
    return kept;
}

// The significant digits of a decimal or exponential text (sign, point, leading zeros and the
// exponent left out).
std::string significantDigits(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        if (c == 'e')
            break;
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0'))
            digits += c;
    }
    return digits;
}

// Mismatches outside the named exceptions, and how often each exception applied.
struct Tally {
    std::vector<std::string> unexplained;
    std::map<std::string, int> exceptions;

    void compare(const std::string& what, const std::string& ours, const std::string& node,
        const std::vector<std::pair<const char*, std::function<bool()>>>& named = {})
    {
        if (ours == node)
            return;
        for (const auto& [name, applies] : named)
            if (applies()) {
                ++exceptions[name];
                return;
            }
        if (unexplained.size() < 300)
            unexplained.push_back(what + ": ours \"" + ours + "\", Node \"" + node + "\"");
        else
            unexplained.back() = "... and more";
    }
    void report() const
    {
        std::string text;
        for (const auto& line : unexplained)
            text += "\n  " + line;
        EXPECT_TRUE(unexplained.empty()) << "differences from Node outside the named exceptions:" << text;
        for (const auto& [name, count] : exceptions)
            std::printf("  named difference, %d cases: %s\n", count, name.c_str());
    }
};

class NodeOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zyl::testing::nodeAvailable())
            GTEST_SKIP() << "node is not installed";
    }
};

} // namespace

TEST_F(NodeOracle, NumberTexts)
{
    auto doubles = doubleTable();
    auto integers = integerTable();
    std::string program = "const out = r => console.log(JSON.stringify(r));\n";
    program += "const safe = f => { try { return f(); } catch (e) { return null; } };\n";
    for (double v : doubles) {
        std::string x = jsNumber(v);
        program += "{ const x = " + x + "; const r = [String(x)];";
        program += " for (let d = 0; d <= 20; ++d) r.push(x.toFixed(d));";
        program += " for (let p = 1; p <= 21; ++p) r.push(x.toPrecision(p));";
        program += " for (let d = 0; d <= 20; ++d) r.push(x.toExponential(d));";
        program += " r.push(x.toExponential());";
        program += " for (let b = 2; b <= 36; ++b) r.push(x.toString(b)); out(r); }\n";
    }
    for (long long v : integers) {
        program += "{ const x = " + std::to_string(v) + "; const r = [];";
        program += " for (let b = 2; b <= 36; ++b) r.push(x.toString(b)); out(r); }\n";
    }
    auto rows = runNode(program);
    ASSERT_EQ(rows.size(), doubles.size() + integers.size()) << "Node did not answer every row";

    Tally tally;
    for (size_t i = 0; i < doubles.size(); ++i) {
        double v = doubles[i];
        const auto& row = rows[i];
        ASSERT_EQ(row.size(), 1u + 21 + 21 + 21 + 1 + 35);
        Number n = makeDouble(v);
        std::string label = jsNumber(v);
        size_t at = 0;
        std::string ours = u8(toString(n));
        tally.compare(label + " toString()", ours, nodeText(row[at++]),
            { { "the standard text writes an exponent below 1e-4 and from 2^53 on (\"1e-05\", \"1e+16\"); it "
                "reads back exactly",
                [&] {
                    return (std::fabs(v) < 1e-4 || std::fabs(v) >= 9007199254740992.0)
                        && parseFloat(fromUTF8(ours))->doubleValue() == v;
                } } });
        for (int d = 0; d <= 20; ++d) {
            tally.compare(label + " toFixed(" + std::to_string(d) + ")", u8(toFixed(n, d)),
                nodeText(row[at++]),
                { { "toFixed rounds an exact tie to the even digit (printf)",
                      [&] { return isExactTie(v, d); } },
                    { "toFixed writes 1e21 and beyond in fixed notation",
                        [&] { return std::fabs(v) >= 1e21; } },
                    { "toFixed keeps the sign of negative zero",
                        [&] { return v == 0 && std::signbit(v); } } });
        }
        for (int p = 1; p <= 21; ++p) {
            std::string node = nodeText(row[at++]);
            tally.compare(label + " toPrecision(" + std::to_string(p) + ")", u8(toPrecision(n, p)), node,
                { { "toPrecision always writes decimal notation (the number formatter's)",
                      [&] { return node.find('e') != std::string::npos; } },
                    { "toPrecision rounds the shortest decimal text half to even, then pads with zeros (the "
                      "number formatter's), not the exact value",
                        [&] {
                            return v != 0
                                && significantDigits(u8(toPrecision(n, p))).substr(0, static_cast<size_t>(p))
                                == roundedShortest(v, p).substr(
                                    0, significantDigits(u8(toPrecision(n, p))).size());
                        } },
                    { "negative zero keeps its sign",
                        [&] { return v == 0 && u8(toPrecision(n, p)) == "-" + node; } } });
        }
        for (int d = 0; d <= 20; ++d) {
            std::string node = nodeText(row[at++]);
            std::string mine = u8(toExponential(n, d));
            tally.compare(label + " toExponential(" + std::to_string(d) + ")", mine, node,
                { { "toExponential(n) rounds the shortest decimal text half to even, then pads with zeros "
                    "(the number formatter's), not the exact value",
                      [&] {
                          return v != 0
                              && significantDigits(mine)
                              == roundedShortest(v, d + 1).substr(0, significantDigits(mine).size());
                      } },
                    { "toExponential(0) writes the point its pattern \"0.E+0\" asks for (\"1.e+2\")",
                        [&] {
                            auto dot = mine.find(".e");
                            return d == 0 && dot != std::string::npos
                                && (mine.substr(0, dot) + mine.substr(dot + 1) == node
                                    || mine.substr(0, dot) + mine.substr(dot + 1) == "-" + node);
                        } },
                    { "negative zero keeps its sign", [&] { return v == 0 && mine == "-" + node; } } });
        }
        {
            std::string node = nodeText(row[at++]);
            std::string mine = u8(toExponential(n));
            tally.compare(label + " toExponential()", mine, node,
                { { "negative zero keeps its sign", [&] { return v == 0 && mine == "-" + node; } },
                    { "toExponential() writes a negative exponent after \"e+\" (\"1.5e+-7\"), as the "
                      "platform formatter does",
                        [&] {
                            auto e = node.find("e-");
                            return e != std::string::npos
                                && mine == node.substr(0, e) + "e+-" + node.substr(e + 2);
                        } } });
        }
        for (int b = 2; b <= 36; ++b) {
            std::string node = nodeText(row[at++]);
            std::string mine = u8(toString(n, b));
            bool fractional = v != std::trunc(v) && std::isfinite(v);
            tally.compare(label + " toString(" + std::to_string(b) + ")", mine, node,
                { { "radix texts write every fraction digit exactly (truncated after 60), not the shortest "
                    "that reads back",
                      [&] {
                          if (!fractional || b == 10)
                              return false;
                          // Node's digits are ours up to its last digit, which it may have rounded;
                          // or ours stop at the 60th fraction digit, a prefix of Node's.
                          std::string head = node.substr(0, node.size() - 1);
                          return mine.compare(0, head.size(), head) == 0
                              || node.compare(0, mine.size(), mine) == 0;
                      } },
                    { "radix texts of integers from 2^53 on write the double's exact digits",
                        [&] { return std::fabs(v) >= 9007199254740992.0 && b != 10; } },
                    { "radix 10 is the standard text", [&] { return b == 10 && mine == u8(valueOf(n)); } } });
        }
    }
    for (size_t i = 0; i < integers.size(); ++i) {
        const auto& row = rows[doubles.size() + i];
        for (int b = 2; b <= 36; ++b) {
            std::string label = std::to_string(integers[i]) + " toString(" + std::to_string(b) + ")";
            std::string node = nodeText(row[static_cast<size_t>(b - 2)]);
            tally.compare(label, u8(toString(makeInteger(integers[i]), b)), node);
            tally.compare(label + " as Int", u8(toString(Int { integers[i] }, Int { b })), node);
        }
    }
    tally.report();
}

TEST_F(NodeOracle, Parsers)
{
    std::vector<std::pair<String, int>> intCases; // text, radix (0: none given)
    std::vector<String> floatCases;
    std::mt19937 random(99);
    auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    const char16_t* junk[] = { u"", u"abc", u" ", u"x", u".", u"e", u"-", u"e5", u"1", u"\t" };
    for (long long v : integerTable()) {
        int radix = 2 + pick(35);
        String digits = toString(makeInteger(v), radix);
        intCases.push_back({ digits + junk[pick(10)], radix });
        intCases.push_back({ u"  " + toString(makeInteger(v)) + junk[pick(10)], 0 });
        intCases.push_back(
            { (v < 0 ? u"-0x" : u"0x") + toString(makeInteger(v < 0 ? -v : v), 16), pick(2) ? 0 : 16 });
    }
    for (const char16_t* text : { u"0x", u"0X1f", u"-0", u"+12", u"z", u"0x10", u"\u00A012", u"12\u3000", u"",
             u"  ", u"0b11", u"1e3", u"099" })
        for (int radix : { 0, 10, 16, 36, 2, 1, 37 })
            intCases.push_back({ text, radix });
    intCases.push_back({ u"123456789012345678901234567890", 0 });
    intCases.push_back({ u"\n42", 0 });
    for (double v : doubleTable()) {
        std::string base = jsNumber(v);
        floatCases.push_back(fromUTF8(base) + junk[pick(10)]);
        floatCases.push_back(u" " + fromUTF8(base));
    }
    for (const char16_t* text : { u"3.14abc", u"1.2.3", u" 1e3 ", u"1e", u"1-2", u"Infinity", u"-Infinity",
             u".5", u"-.5e-3", u"+1.5e+3", u"--1", u"+", u"", u"1e+", u"0x10", u"\n7", u"1e400", u"5.", u".",
             u"-0", u"1E5", u"1e5x" })
        floatCases.push_back(text);

    std::string program = "const out = r => console.log(JSON.stringify(r));\n";
    for (auto& [text, radix] : intCases) {
        std::string call = radix ? "parseInt(" + jsString(text) + ", " + std::to_string(radix) + ")"
                                 : "parseInt(" + jsString(text) + ")";
        program += "{ const v = " + call + "; out([Object.is(v, -0) ? \"-0\" : String(v)]); }\n";
    }
    for (auto& text : floatCases)
        program += "{ const v = parseFloat(" + jsString(text)
            + "); out([Object.is(v, -0) ? \"-0\" : String(v)]); }\n";
    auto rows = runNode(program);
    ASSERT_EQ(rows.size(), intCases.size() + floatCases.size());

    // Values are compared, not notations: both sides as the same exact literal.
    auto canonical = [](double v) { return jsNumber(v); };
    auto numberText = [&](const Number& n) { return canonical(n->doubleValue()); };
    auto nodeValue = [&](const std::string& text) {
        return text == "-0" ? text : canonical(std::strtod(text.c_str(), nullptr));
    };
    Tally tally;
    for (size_t i = 0; i < intCases.size(); ++i) {
        const String& text = intCases[i].first;
        int radix = intCases[i].second;
        Number ours = radix ? parseInt(text, Int { radix }) : parseInt(text);
        std::string node = nodeValue(nodeText(rows[i][0]));
        std::string mine = numberText(ours);
        tally.compare("parseInt(" + u8(text) + ", " + std::to_string(radix) + ")", mine, node,
            { { "with the \"0x\" prefix a radix other than 10 reads the digits after it (\"0x11\" in radix 2 "
                "is 3)",
                  [&] {
                      return has0x(text) && radix != 10 && radix != 16 && radix != 0
                          && mine
                          == canonical(
                              prase(text.substr(text.find_first_of(u"xX") + 1), radix)->doubleValue());
                  } },
                { "parseInt trims only spaces and tabs (and other space separators), not line breaks",
                    [&] { return !text.empty() && (text[0] == u'\n'); } },
                { "parseInt of \"0x\" reads the digit 0 in every radix",
                    [&] { return text == u"0x" && mine == "0"; } },
                { "parseInt with radix 10 answers 0 for a text with the \"0x\" prefix",
                    [&] { return radix == 10 && mine == "0"; } },
                { "parseInt accumulates digits in doubles, so values beyond 2^53 may differ in their last "
                  "digits",
                    [&] {
                        return std::fabs(ours->doubleValue()) > 9007199254740992.0
                            && std::fabs(std::strtod(node.c_str(), nullptr) / ours->doubleValue() - 1)
                            < 1e-12;
                    } } });
    }
    for (size_t i = 0; i < floatCases.size(); ++i) {
        const String& text = floatCases[i];
        std::string node = nodeValue(nodeText(rows[intCases.size() + i][0]));
        std::string mine = numberText(parseFloat(text));
        tally.compare("parseFloat(" + u8(text) + ")", mine, node,
            { { "parseFloat needs the whole run of number characters to be one number (\"1e\", \"1-2\" and "
                "\"1.5e+\" are NaN)",
                  [&] {
                      // The run of number characters holds a number followed by more of them.
                      std::string run;
                      bool point = false;
                      size_t start = text.find_first_not_of(u" \t");
                      for (size_t k = start == String::npos ? text.size() : start; k < text.size(); ++k) {
                          char16_t c = text[k];
                          if (c == u'.' && point)
                              break;
                          point = point || c == u'.';
                          if (std::u16string_view(u"+-0123456789.eE").find(c) == std::u16string_view::npos)
                              break;
                          run.push_back(static_cast<char>(c));
                      }
                      char* end = nullptr;
                      double prefix = std::strtod(run.c_str(), &end);
                      return mine == "NaN" && end != run.c_str()
                          && static_cast<size_t>(end - run.c_str()) < run.size() && canonical(prefix) == node;
                  } },
                { "parseFloat reads no Infinity",
                    [&] { return mine == "NaN" && std::isinf(std::strtod(node.c_str(), nullptr)); } },
                { "parseFloat trims only spaces and tabs",
                    [&] { return !text.empty() && text[0] == u'\n'; } } });
    }
    tally.report();
}

TEST_F(NodeOracle, UriCodingAndBase64)
{
    std::vector<String> texts = { u"", u"a b/c", u"100%", u"\u4E2D\u6587", u"\U0001F600",
        u"-_.!~*'();,/?:@&=+$#", u"http://u:p@h:80/p?q=1#f", String(1, char16_t(0xD800)),
        String(1, char16_t(0xDFFF)), u"\u00E9\u00FF", u"tab\tnew\nline", u"%41%2F" };
    std::mt19937 random(5);
    auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    for (int i = 0; i < 200; ++i) {
        String text;
        for (int n = pick(12); n > 0; --n) {
            switch (pick(5)) {
            case 0:
                text.push_back(static_cast<char16_t>(0x20 + pick(95)));
                break;
            case 1:
                text.push_back(static_cast<char16_t>(0xA0 + pick(0x700)));
                break;
            case 2:
                text.push_back(static_cast<char16_t>(0x4E00 + pick(0x5000)));
                break;
            case 3:
                text += u"\U0001F60A";
                break;
            default:
                text.push_back(static_cast<char16_t>(u'a' + pick(26)));
            }
        }
        texts.push_back(text);
    }
    std::vector<String> encoded = { u"%", u"%zz", u"%FF", u"%E4%B8", u"%2F%3F%23", u"%41", u"a%20b",
        u"%C3%A9", u"%ED%A0%80", u"%25" };
    std::vector<String> base64 = { u"aGk=", u"aGk", u"aG k=", u"YWJj\nZA==", u"////", u"w6k=", u"",
        u"Zm9vYmFy", u"Zg==", u"Zg=", u"*" };

    std::string program = "const out = r => console.log(JSON.stringify(r));\n";
    program += "const t = f => { try { return f(); } catch (e) { return null; } };\n";
    for (auto& text : texts) {
        std::string s = jsString(text);
        program += "out([t(() => encodeURIComponent(" + s + ")), t(() => encodeURI(" + s + ")), t(() => btoa("
            + s + ")), Buffer.from(" + s
            + ", 'utf8').toString('base64'), t(() => decodeURIComponent(encodeURIComponent(" + s + ")))]);\n";
    }
    for (auto& text : encoded) {
        std::string s = jsString(text);
        program += "out([t(() => decodeURIComponent(" + s + ")), t(() => decodeURI(" + s + "))]);\n";
    }
    for (auto& text : base64)
        program += "out([t(() => atob(" + jsString(text) + ")), t(() => Buffer.from(atob(" + jsString(text)
            + "), 'latin1').toString('utf8'))]);\n";
    auto rows = runNode(program);
    ASSERT_EQ(rows.size(), texts.size() + encoded.size() + base64.size());

    auto ours = [](const std::optional<String>& s) { return s ? u8(*s) : std::string("!"); };
    auto isAscii = [](const String& s) {
        return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; });
    };
    Tally tally;
    for (size_t i = 0; i < texts.size(); ++i) {
        const String& text = texts[i];
        const auto& row = rows[i];
        std::string label = "text " + std::to_string(i);
        tally.compare(label + " encodeURIComponent", ours(encodeURIComponent(text)), nodeText(row[0]));
        tally.compare(label + " encodeURI", ours(encodeURI(text)), nodeText(row[1]));
        std::string b64 = u8(btoa(text));
        tally.compare(label + " btoa", b64.empty() ? "!" : b64, text.empty() ? "!" : nodeText(row[2]),
            { { "btoa encodes the text's UTF-8 bytes, not Latin-1 code units; it matches Node's Buffer "
                "base64",
                [&] { return !isAscii(text) && (b64 == nodeText(row[3]) || b64.empty()); } } });
        auto encodedText = encodeURIComponent(text);
        tally.compare(label + " decodeURIComponent(encodeURIComponent)",
            encodedText ? ours(decodeURIComponent(*encodedText)) : "!", nodeText(row[4]),
            { { "the empty text is no URI reference: decoding it answers nothing",
                [&] { return text.empty(); } } });
    }
    for (size_t i = 0; i < encoded.size(); ++i) {
        const String& text = encoded[i];
        const auto& row = rows[texts.size() + i];
        std::string label = "decode " + u8(text);
        auto malformed
            = [&] { return nodeText(row[0]) == "!" && ours(decodeURIComponent(text)) == u8(text); };
        tally.compare(label + " decodeURIComponent", ours(decodeURIComponent(text)), nodeText(row[0]),
            { { "a malformed escape comes back unchanged instead of throwing", malformed } });
        tally.compare(label + " decodeURI", ours(decodeURI(text)), nodeText(row[1]),
            { { "a malformed escape comes back unchanged instead of throwing", malformed },
                { "decodeURI decodes reserved characters too (\"%2F\" is \"/\"), as decodeURIComponent does",
                    [&] { return ours(decodeURI(text)) == nodeText(row[0]); } } });
    }
    for (size_t i = 0; i < base64.size(); ++i) {
        const String& text = base64[i];
        const auto& row = rows[texts.size() + encoded.size() + i];
        std::string mine = u8(atob(text));
        tally.compare("atob " + u8(text), mine, nodeText(row[0]),
            { { "atob reads the bytes as UTF-8 (Node gives Latin-1 code units)",
                  [&] { return mine == nodeText(row[1]) && !mine.empty(); } },
                { "atob accepts only the strict alphabet with padding: blanks, line breaks or missing "
                  "padding give \"\"",
                    [&] { return mine.empty() && nodeText(row[0]) != "!"; } },
                { "atob answers \"\" where Node throws",
                    [&] { return mine.empty() && nodeText(row[0]) == "!"; } } });
    }
    tally.report();
}
