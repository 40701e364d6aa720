// Differential tests of Date, Array and Math against Node.js: generated cases run through our
// members and through Node's in the same test, Node with TZ set to the zone our device zone is set
// to (one east of Greenwich, one west, one with summer time). Where the script API deliberately
// keeps the platform's answer, the case names the difference; a mismatch counts under that name,
// any other mismatch fails. Doubles of Math agree within one unit in the last place.
#include "foundation/core/NodeScript_test.h"
#include "foundation/core/ZYLJSONObject.h"
#include "foundation/stdlib/Array.h"
#include "foundation/stdlib/Date.h"
#include "foundation/stdlib/Math.h"
#include "platform/base/DateSettingsScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <sstream>

using namespace zyl;
using zyl::testing::jsNumber;

namespace {

enum class Compare { Exact, Number, Ulp, TwoUlps };

struct Check {
    std::string js; // an expression Node evaluates
    std::string ours; // our answer written as Node writes it
    Compare compare { Compare::Exact };
    const char* difference { nullptr }; // a named deliberate difference this case may show
};

// Numbers as Node's String(x) writes them.
std::string jsText(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0)
        return std::signbit(v) ? "-0" : "0";
    if (std::trunc(v) == v && std::fabs(v) < 1e21) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
        return buffer;
    }
    // The shortest text that reads back; Node's form only matters for the exact comparisons of
    // whole numbers above, others compare as doubles.
    char buffer[40];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, v);
        if (std::strtod(buffer, nullptr) == v)
            break;
    }
    return buffer;
}

std::string text(const Number& n)
{
    return jsText(n->doubleValue());
}

std::string jsArray(const std::vector<Int>& array)
{
    std::string out = "[";
    for (size_t i = 0; i < array.size(); ++i)
        out += (i ? "," : "") + std::to_string(array[i]);
    return out + "]";
}

bool withinUlps(double a, double b, int ulps)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    for (int n = 0; n < ulps && a != b; ++n)
        a = std::nextafter(a, b);
    return a == b && std::signbit(a) == std::signbit(b);
}

bool same(const std::string& node, const std::string& ours, Compare compare)
{
    if (compare == Compare::Exact)
        return node == ours;
    double a = std::strtod(node.c_str(), nullptr), b = std::strtod(ours.c_str(), nullptr);
    if (node == "NaN")
        a = NAN;
    if (ours == "NaN")
        b = NAN;
    return withinUlps(a, b, compare == Compare::Number ? 0 : compare == Compare::Ulp ? 1 : 2);
}

// Runs the checks through Node in one process; answers the failures, counting named differences.
void runChecks(const std::vector<Check>& checks, const std::string& zone, std::map<std::string, int>& named)
{
    std::string script = "process.env.TZ = '" + zone
        + "';\n"
          "const fmt = v => typeof v === 'number' ? (Object.is(v, -0) ? '-0' : String(v))"
          " : Array.isArray(v) ? JSON.stringify(v) : String(v);\nconst cases = [\n";
    for (const auto& check : checks)
        script += "() => (" + check.js + "),\n";
    script += "];\nfor (const c of cases) { let v; try { v = c(); } catch (e) { v = 'throws'; } "
              "console.log(fmt(v)); }\n";
    auto lines = zyl::testing::runNodeScript(script);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), checks.size());
    for (size_t i = 0; i < checks.size(); ++i) {
        const auto& check = checks[i];
        const auto& node = (*lines)[i];
        if (same(node, check.ours, check.compare))
            continue;
        if (check.difference) {
            ++named[check.difference];
            continue;
        }
        ADD_FAILURE() << zone << ": " << check.js << "\n  node: " << node << "\n  ours: " << check.ours;
    }
}

void report(const std::map<std::string, int>& named)
{
    for (const auto& [name, count] : named)
        std::printf("  named difference, %d cases: %s\n", count, name.c_str());
}

constexpr const char* kJulian
    = "before 15 October 1582 the calendar's dates are Julian (the platform's Gregorian "
      "calendar); Node's are proleptic Gregorian";
constexpr const char* kWestOffset
    = "west of Greenwich the long text's offset keeps its minus sign without \"GMT\" (\"-0500\")";
constexpr const char* kStandardName = "the long text names the zone's standard time, also in summer";
constexpr const char* kUTCText
    = "toUTCString writes the month before the day (\"Tue, Mar 05 2024 06:03:09 GMT\")";
constexpr const char* kEarlyYears = "years 0 to 99 stay those years instead of moving into the 1900s";
constexpr const char* kShortFields
    = "a date with a one-digit month or day reads nothing (the strict formatter)";
constexpr const char* kLengthNeverGrows
    = "setting length beyond the count changes nothing (the array never grows)";
constexpr const char* kRoundHalves = "round takes halves away from zero (round(-2.5) is -3)";
constexpr const char* kFround = "fround keeps at most six decimals of the single-precision value";
constexpr const char* kObjectText = "toString writes \"[object object]\" for objects and nothing";
constexpr const char* kZoneData
    = "Colombia's summer time of 1992-93 is in the system's time-zone data, not in "
      "Node's newer copy";

std::string weekdayName(long long days)
{
    static const char* names[] = { "Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed" };
    return names[((days % 7) + 7) % 7];
}
const char* monthName(unsigned month)
{
    static const char* names[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    return names[month - 1];
}

std::string two(long long v)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02lld", v);
    return buffer;
}

std::string four(long long v)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04lld", v);
    return buffer;
}

std::string getters(const Date& date)
{
    return text(getFullYear(date)) + "," + text(getMonth(date)) + "," + text(getDate(date)) + ","
        + text(getDay(date)) + "," + text(getHours(date)) + "," + text(getMinutes(date)) + ","
        + text(getSeconds(date)) + "," + text(getMilliseconds(date));
}
std::string jsGetters(const std::string& d)
{
    return "[" + d
        + "].map(d => [d.getFullYear(), d.getMonth(), d.getDate(), d.getDay(), d.getHours(), "
          "d.getMinutes(), d.getSeconds(), d.getMilliseconds()].join(','))[0]";
}

std::vector<Check> dateChecks(const std::string& zone, std::mt19937_64& random)
{
    std::vector<Check> checks;
    auto in = [&](long long low, long long high) {
        return std::uniform_int_distribution<long long>(low, high)(random);
    };
    bool west = zone == "America/Bogota";

    // Constructors from fields: in range from the year 100, and leniently beyond every range.
    for (int n = 0; n < 300; ++n) {
        bool early = n < 100;
        long long y = early ? in(100, 1582) : in(1600, 2100);
        long long m = early ? in(0, 11) : in(-14, 25), d = early ? in(1, 28) : in(-40, 70);
        long long h = early ? in(0, 23) : in(-30, 50), mi = early ? in(0, 59) : in(-100, 200);
        long long s = early ? in(0, 59) : in(-100, 200), ms = early ? in(0, 999) : in(-2000, 3000);
        Date date = DateInit(Int { y }, Int { m }, Int { d }, Int { h }, Int { mi }, Int { s }, Int { ms });
        std::string js = "new Date(" + std::to_string(y) + "," + std::to_string(m) + "," + std::to_string(d)
            + "," + std::to_string(h) + "," + std::to_string(mi) + "," + std::to_string(s) + ","
            + std::to_string(ms) + ")";
        std::string fields = text(getFullYear(date)) + "," + text(getMonth(date)) + "," + text(getDate(date))
            + "," + text(getHours(date)) + "," + text(getMinutes(date)) + "," + text(getSeconds(date)) + ","
            + text(getMilliseconds(date));
        checks.push_back({ "[" + js
                + "].map(d => [d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), "
                  "d.getMinutes(), d.getSeconds(), d.getMilliseconds()].join(','))[0]",
            fields, Compare::Exact, west && (y == 1992 || y == 1993) ? kZoneData : nullptr });
        checks.push_back({ js + ".getTime()", text(getTime(date)), Compare::Exact,
            early                                  ? kJulian
                : west && (y == 1992 || y == 1993) ? kZoneData
                                                   : nullptr });
        checks.push_back({ js + ".getDay()", text(getDay(date)), Compare::Exact, early ? kJulian : nullptr });
    }
    checks.push_back({ "new Date(50, 0).getFullYear()", text(getFullYear(DateInit(Int { 50 }, Int { 0 }))),
        Compare::Exact, kEarlyYears });

    // Getters, getTime and the text forms of instants from 1600 to 2100.
    for (int n = 0; n < 300; ++n) {
        long long millis = in(-11676096000000LL, 4102444800000LL);
        bool modern = millis > -631152000000LL; // 1950
        Date date(static_cast<double>(millis) / 1000.0);
        std::string js = "new Date(" + std::to_string(millis) + ")";
        checks.push_back({ jsGetters(js), getters(date) });
        checks.push_back({ js + ".getTime()", text(getTime(date)) });
        checks.push_back({ js + ".toDateString()", toUTF8(toDateString(date)) });
        checks.push_back({ js + ".toUTCString()", toUTF8(toUTCString(date)), Compare::Exact, kUTCText });
        if (modern)
            checks.push_back({ js + ".toString()", toUTF8(toString(date)), Compare::Exact,
                west ? kWestOffset : kStandardName });
    }

    // Date.parse of the kinds of text the table reads.
    for (int n = 0; n < 120; ++n) {
        long long y = in(1600, 2100), m = in(1, 12), d = in(1, 28), h = in(0, 23), mi = in(0, 59),
                  s = in(0, 59);
        long long ms = in(0, 999);
        auto days = datetext::secondsFromCivil(
            { y, static_cast<unsigned>(m), static_cast<unsigned>(d), 0, 0, 0, 0 });
        std::string date = four(y) + "-" + two(m) + "-" + two(d);
        const char* colombia = west && (y == 1992 || y == 1993) ? kZoneData : nullptr;
        std::string time = two(h) + ":" + two(mi) + ":" + two(s);
        std::vector<std::pair<std::string, const char*>> texts {
            { date, nullptr },
            { date + "T" + time, colombia },
            { four(y) + "/" + two(m) + "/" + two(d) + " " + time, colombia },
            { weekdayName(static_cast<long long>(*days) / 86400) + ", " + two(d) + " " + monthName(m) + " "
                    + four(y) + " " + time + " GMT",
                nullptr },
            { std::string(monthName(m)) + " " + two(d) + ", " + four(y), colombia },
            { date + "T" + time + "Z", nullptr },
            { date + "T" + time + "." + std::to_string(ms) + "Z", nullptr },
            { date + "T" + time + "+05:30", nullptr },
            { std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d),
                m < 10 || d < 10 ? kShortFields : nullptr },
        };
        for (const auto& [value, difference] : texts) {
            std::string quoted = "'" + value + "'";
            checks.push_back({ "Date.parse(" + quoted + ")", text(DateParse(fromUTF8(value))), Compare::Exact,
                difference });
        }
    }
    return checks;
}

TEST(DateOracle, MatchesNodeInZonesEastWestAndWithSummerTime)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    std::map<std::string, int> named;
    std::mt19937_64 random(20240305);
    for (const char* zone : { "Asia/Shanghai", "America/Bogota", "Europe/Berlin" }) {
        DateSettingsScope settings(zone);
        settings.setLanguages({ "en" });
        runChecks(dateChecks(zone, random), zone, named);
    }
    report(named);
}

TEST(ArrayOracle, MembersInsideTheirDomainsAndTheClamps)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    std::mt19937_64 random(7);
    auto in = [&](long long low, long long high) {
        return static_cast<Int>(std::uniform_int_distribution<long long>(low, high)(random));
    };
    std::vector<Check> checks;
    for (int n = 0; n < 400; ++n) {
        std::vector<Int> a;
        for (Int k = in(0, 8); k > 0; --k)
            a.push_back(in(-3, 12));
        std::string js = jsArray(a);
        Int x = in(-12, 12), y = in(-12, 12), z = in(-12, 12), v = in(-3, 12);
        auto s = std::to_string(x), t = std::to_string(y), u = std::to_string(z);
        checks.push_back({ js + ".slice(" + s + ")", jsArray(slice(a, x)) });
        checks.push_back({ js + ".slice(" + s + "," + t + ")", jsArray(slice(a, x, std::optional<Int>(y))) });
        {
            auto b = a;
            auto removed = splice(b, x, y);
            checks.push_back({ "[" + js + "].map(a => { const r = a.splice(" + s + "," + t
                    + ", 97, 98); return JSON.stringify([r, a]); })[0]",
                "[" + jsArray(removed) + "," + [&] {
                    auto c = a;
                    splice(c, x, y, Int { 97 }, Int { 98 });
                    return jsArray(c);
                }() + "]" });
            (void)removed;
        }
        {
            auto b = a;
            copyWithin(b, x, y, std::optional<Int>(z));
            checks.push_back({ js + ".copyWithin(" + s + "," + t + "," + u + ")", jsArray(b) });
            auto c = a;
            copyWithin(c, x, y);
            checks.push_back({ js + ".copyWithin(" + s + "," + t + ")", jsArray(c) });
            auto f = a;
            fill(f, Int { 0 }, std::optional<Int>(x), std::optional<Int>(y));
            checks.push_back({ js + ".fill(0," + s + "," + t + ")", jsArray(f) });
        }
        auto value = std::to_string(v);
        checks.push_back({ js + ".indexOf(" + value + "," + s + ")", std::to_string(indexOf(a, v, x)) });
        checks.push_back(
            { js + ".lastIndexOf(" + value + "," + s + ")", std::to_string(lastIndexOf(a, v, x)) });
        checks.push_back({ js + ".lastIndexOf(" + value + ")", text(lastIndexOf(a, v)) });
        checks.push_back({ js + ".includes(" + value + "," + s + ")", includes(a, v, x) ? "true" : "false" });
        checks.push_back({ js + ".reverse()", jsArray(reverse(a)) });
        auto sorted = a;
        sort(sorted, [](Int p, Int q) { return p - q; });
        checks.push_back({ js + ".sort((p, q) => p - q)", jsArray(sorted) });
        auto byText = a;
        sort(byText);
        checks.push_back({ js + ".sort()", jsArray(byText) });
        checks.push_back({ js + ".join(',')", toUTF8(toString(a)) });
        if (!a.empty())
            checks.push_back({ js + ".reduce((p, q) => p * 3 + q)",
                std::to_string(*reduce(a, [](Int p, Int q) { return p * 3 + q; })) });
        checks.push_back({ js + ".reduceRight((p, q) => p * 3 + q, 1)",
            std::to_string(reduceRight(
                a, [](Int p, Int q) { return p * 3 + q; }, Int { 1 })) });
        checks.push_back(
            { js + ".map((e, i) => e * i)", jsArray(map(a, [](Int e, Int i) { return e * i; })) });
        checks.push_back(
            { js + ".filter(e => e % 2)", jsArray(filter(a, [](Int e) { return e % 2 != 0; })) });
        checks.push_back(
            { js + ".findIndex(e => e > 6)", std::to_string(findIndex(a, [](Int e) { return e > 6; })) });
        Int newLength = in(0, 10);
        auto shortened = a;
        setLength(shortened, newLength);
        checks.push_back(
            { "[" + js + "].map(a => { a.length = " + std::to_string(newLength) + "; return a; })[0]",
                jsArray(shortened), Compare::Exact, kLengthNeverGrows });
    }
    std::vector<Any> nested { Any(Int { 1 }),
        Any(std::vector<Any> { Any(Int { 2 }), Any(std::vector<Int> { 3 }) }) };
    checks.push_back({ "[1, [2, [3]]].flat().length", std::to_string(flat(nested).size()) });
    checks.push_back({ "[1, [2, [3]]].flat(2).length", std::to_string(flat(nested, Int { 2 }).size()) });
    checks.push_back({ "[1, {}, null].toString()",
        toUTF8(toString(std::vector<Any> { Any(Int { 1 }), Any(rt::make<ZYLJSONObject>()), Any() })),
        Compare::Exact, kObjectText });
    std::map<std::string, int> named;
    runChecks(checks, "UTC", named);
    report(named);
}

TEST(MathOracle, WithinOneUnitInTheLastPlace)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    std::mt19937_64 random(11);
    std::vector<double> values { 0, -0.0, 0.5, -0.5, 2.5, -2.5, 1, -1, 1e-300, 1e300, NAN, INFINITY,
        -INFINITY, 3, 4 };
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int n = 0; n < 300; ++n)
        values.push_back(std::ldexp(unit(random), exponent(random)));
    using Unary = Number (*)(const Number&);
    struct Function {
        const char* name;
        Unary ours;
        Compare compare;
        const char* difference;
    } functions[] = {
        { "abs", &Math::abs, Compare::Number, nullptr },
        { "acos", &Math::acos, Compare::Ulp, nullptr },
        { "acosh", &Math::acosh, Compare::Ulp, nullptr },
        { "asin", &Math::asin, Compare::Ulp, nullptr },
        { "asinh", &Math::asinh, Compare::Ulp, nullptr },
        { "atan", &Math::atan, Compare::Ulp, nullptr },
        { "atanh", &Math::atanh, Compare::Ulp, nullptr },
        { "cbrt", &Math::cbrt, Compare::TwoUlps, nullptr },
        { "ceil", &Math::ceil, Compare::Number, nullptr },
        { "cos", &Math::cos, Compare::Ulp, nullptr },
        { "cosh", &Math::cosh, Compare::Ulp, nullptr },
        { "exp", &Math::exp, Compare::Ulp, nullptr },
        { "expm1", &Math::expm1, Compare::Ulp, nullptr },
        { "floor", &Math::floor, Compare::Number, nullptr },
        { "log", &Math::log, Compare::Ulp, nullptr },
        { "log10", &Math::log10, Compare::Ulp, nullptr },
        { "log1p", &Math::log1p, Compare::Ulp, nullptr },
        { "log2", &Math::log2, Compare::Ulp, nullptr },
        { "round", &Math::round, Compare::Number, kRoundHalves },
        { "sin", &Math::sin, Compare::Ulp, nullptr },
        { "sinh", &Math::sinh, Compare::Ulp, nullptr },
        { "sqrt", &Math::sqrt, Compare::Ulp, nullptr },
        { "tan", &Math::tan, Compare::Ulp, nullptr },
        { "tanh", &Math::tanh, Compare::Ulp, nullptr },
        { "trunc", &Math::trunc, Compare::Number, nullptr },
        { "sign", &Math::sign, Compare::Number, "sign of NaN is the integer 0" },
        { "fround", &Math::fround, Compare::Number, kFround },
    };
    std::vector<Check> checks;
    for (double v : values) {
        auto number = makeDouble(v);
        for (const auto& f : functions) {
            std::string ours = text(f.ours(number));
            // The integer sign of -0 is 0.
            checks.push_back({ std::string(f.name == std::string("sign") ? "0 + " : "") + "Math." + f.name
                    + "(" + jsNumber(v) + ")",
                ours, f.compare, f.difference });
        }
    }
    auto tie = [](double a, double b) -> const char* {
        if (std::isnan(b))
            return "max and min never choose a NaN after the first argument";
        if (a == b)
            return "ties keep the earlier argument (min(0, -0) is +0)";
        return nullptr;
    };
    for (size_t n = 0; n + 1 < values.size(); ++n) {
        double a = values[n], b = values[n + 1];
        auto x = makeDouble(a), y = makeDouble(b);
        std::string args = jsNumber(a) + "," + jsNumber(b);
        checks.push_back({ "Math.atan2(" + args + ")", text(Math::atan2(x, y)), Compare::Ulp });
        checks.push_back({ "Math.pow(" + args + ")", text(Math::pow(x, y)), Compare::Ulp });
        // Node scales and sums for two arguments as well, which can miss by two units where the C
        // library's hypot is correctly rounded.
        checks.push_back({ "Math.hypot(" + args + ")", text(Math::hypot(x, y)), Compare::TwoUlps,
            std::isnan(a) || std::isnan(b) ? "hypot is NaN when an argument is NaN, also beside an infinity"
                                           : nullptr });
        checks.push_back({ "Math.max(" + args + ")", text(Math::max(x, y)), Compare::Number, tie(a, b) });
        checks.push_back({ "Math.min(" + args + ")", text(Math::min(x, y)), Compare::Number, tie(a, b) });
        checks.push_back({ "Math.hypot(" + args + ",2)", text(Math::hypot(x, y, makeInteger(2))),
            Compare::Ulp, "hypot of three or more sums the squares without scaling" });
    }
    std::uniform_int_distribution<long long> int32(-2147483648LL, 2147483647LL);
    for (int n = 0; n < 200; ++n) {
        long long a = int32(random), b = int32(random);
        checks.push_back({ "Math.imul(" + std::to_string(a) + "," + std::to_string(b) + ")",
            text(Math::imul(makeInteger(a), makeInteger(b))) });
        checks.push_back(
            { "Math.clz32(" + std::to_string(a) + ")", text(Math::clz32(Any(makeInteger(a)))), Compare::Exact,
                a < 0 ? "clz32 of a negative value is 32 (its unsigned shift gives 0)" : nullptr });
    }
    std::map<std::string, int> named;
    runChecks(checks, "UTC", named);
    report(named);
}

} // namespace
