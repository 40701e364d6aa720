// Date, Array and Math beside Node.js in the same run. Each "Node*" row is a Node process started
// right after the row it stands beside, timing the same work on the same sizes itself (after one
// warm-up), reported as manual time. The device zone is Asia/Shanghai on both sides.
#include "bench/Ratio.h"
#include "foundation/core/NodeScript_test.h"
#include "foundation/core/ZYLPromise.h"
#include "foundation/stdlib/Array.h"
#include "foundation/stdlib/ArrayFrom.h"
#include "foundation/stdlib/Date.h"
#include "foundation/stdlib/Math.h"
#include "platform/base/NSTimeZone.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace zyl;

namespace {

// Seconds per run of `body` in Node, after `setup`, timed over `runs` runs after one warm-up.
std::optional<double> nodeSeconds(const std::string& setup, const std::string& body, int runs)
{
    std::string script = "process.env.TZ = 'Asia/Shanghai';\nlet sink = 0;\n" + setup + "\n"
        + "async function run() { " + body + " }\n"
        + "(async () => { await run(); const t = process.hrtime.bigint(); for (let i = 0; i < "
        + std::to_string(runs)
        + "; ++i) await run(); console.log(Number(process.hrtime.bigint() - t) / 1e9 / "
        + std::to_string(runs) + ", sink === 0.5); })();\n";
    auto lines = zyl::testing::runNodeScript(script);
    if (!lines || lines->empty())
        return std::nullopt;
    return std::strtod(lines->back().c_str(), nullptr);
}

void nodeRow(benchmark::State& state, const std::string& setup, const std::string& body, int runs = 3)
{
    auto seconds = nodeSeconds(setup, body, runs);
    if (!seconds) {
        state.SkipWithError("node did not run");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(*seconds);
}

struct Zone {
    Zone() { NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("Asia/Shanghai")); }
};
void inShanghai()
{
    static Zone zone;
}

#define NODE_ROW(Name, Setup, Body)                                                                          \
    void Node##Name(benchmark::State& state)                                                                 \
    {                                                                                                        \
        nodeRow(state, Setup, Body);                                                                         \
    }                                                                                                        \
    BENCHMARK(Node##Name)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Date ---------------------------------------------------------------------------------------

constexpr int kTexts = 10000;

void parseRow(benchmark::State& state, const String& text)
{
    inShanghai();
    double sink = 0;
    for (auto _ : state)
        for (int i = 0; i < kTexts; ++i)
            sink += DateParse(text)->doubleValue();
    benchmark::DoNotOptimize(sink);
}
#define PARSE_ROW(Name, Text)                                                                                \
    void Name(benchmark::State& state)                                                                       \
    {                                                                                                        \
        parseRow(state, u##Text);                                                                            \
    }                                                                                                        \
    BENCHMARK(Name)->Unit(benchmark::kMillisecond);                                                          \
    NODE_ROW(Name, "const text = '" Text "';", "for (let i = 0; i < 10000; ++i) sink += Date.parse(text);")

PARSE_ROW(DateParseISODate, "2024-03-05")
PARSE_ROW(DateParseLocalDateTime, "2024-03-05 14:03:09")
PARSE_ROW(DateParseRFC1123, "Tue, 05 Mar 2024 14:03:09 GMT")
PARSE_ROW(DateParseMonthName, "Mar 05, 2024")

void DateToString(benchmark::State& state)
{
    inShanghai();
    size_t sink = 0;
    for (auto _ : state)
        for (int i = 0; i < kTexts; ++i)
            sink += toString(Date(1709618589.0 + i * 3600.0)).size();
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(DateToString)->Unit(benchmark::kMillisecond);
NODE_ROW(DateToString, "",
    "for (let i = 0; i < 10000; ++i) sink += new Date(1709618589000 + i * 3600000).toString().length;")

constexpr int kDates = 100000;

void DateGetters(benchmark::State& state)
{
    inShanghai();
    long long sink = 0;
    for (auto _ : state)
        for (int i = 0; i < kDates; ++i) {
            Date date(1709618589.0 + i * 7919.0);
            sink += getFullYear(date)->longLongValue() + getMonth(date)->longLongValue()
                + getDate(date)->longLongValue() + getHours(date)->longLongValue();
        }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(DateGetters)->Unit(benchmark::kMillisecond);
NODE_ROW(DateGetters, "",
    "for (let i = 0; i < 100000; ++i) { const d = new Date(1709618589000 + i * 7919000); sink += "
    "d.getFullYear() + "
    "d.getMonth() + d.getDate() + d.getHours(); }")

void DateFromFields(benchmark::State& state)
{
    inShanghai();
    double sink = 0;
    for (auto _ : state)
        for (int i = 0; i < kDates; ++i)
            sink += DateInit(Int { 2024 }, Int { i % 12 }, Int { i % 28 + 1 }, Int { i % 24 }, Int { 3 })
                        .timeIntervalSince1970();
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(DateFromFields)->Unit(benchmark::kMillisecond);
NODE_ROW(DateFromFields, "",
    "for (let i = 0; i < 100000; ++i) sink += new Date(2024, i % 12, i % 28 + 1, i % 24, 3).getTime();")

// ---- Array --------------------------------------------------------------------------------------

const std::vector<Int>& million()
{
    static const std::vector<Int> values = [] {
        std::mt19937_64 random(3);
        std::vector<Int> made(1'000'000);
        for (auto& v : made)
            v = static_cast<Int>(random() % 1'000'000'000);
        return made;
    }();
    return values;
}
const char* const kNodeMillion
    = "let seed = 3; const million = Array.from({ length: 1000000 }, () => { seed = "
      "(seed * 1103515245 + 12345) % 2147483648; return seed % 1000000000; });";

void ArrayPushPop(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<Int> array;
        for (Int i = 0; i < 1'000'000; ++i)
            push(array, i);
        Int sink = 0;
        while (auto last = pop(array))
            sink += *last;
        benchmark::DoNotOptimize(sink);
    }
}
BENCHMARK(ArrayPushPop)->Unit(benchmark::kMillisecond);
NODE_ROW(ArrayPushPop, "",
    "const a = []; for (let i = 0; i < 1000000; ++i) a.push(i); while (a.length) sink += a.pop();")

void ArraySlice(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(slice(million(), Int { 1 }, std::optional<Int>(Int { -1 })));
}
BENCHMARK(ArraySlice)->Unit(benchmark::kMillisecond);
NODE_ROW(ArraySlice, kNodeMillion, "sink += million.slice(1, -1).length;")

void ArrayIndexOf(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(indexOf(million(), Int { -1 }, Int { 0 }));
}
BENCHMARK(ArrayIndexOf)->Unit(benchmark::kMillisecond);
NODE_ROW(ArrayIndexOf, kNodeMillion, "sink += million.indexOf(-1);")

void ArraySortDefault(benchmark::State& state)
{
    for (auto _ : state) {
        auto copy = million();
        sort(copy);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(ArraySortDefault)->Unit(benchmark::kMillisecond);
NODE_ROW(ArraySortDefault, kNodeMillion, "sink += million.slice().sort()[0];")

void ArraySortComparator(benchmark::State& state)
{
    for (auto _ : state) {
        auto copy = million();
        sort(copy, [](Int a, Int b) { return a - b; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(ArraySortComparator)->Unit(benchmark::kMillisecond);
NODE_ROW(ArraySortComparator, kNodeMillion, "sink += million.slice().sort((a, b) => a - b)[0];")

const std::vector<Int>& tenMillion()
{
    static const std::vector<Int> values = [] {
        std::vector<Int> made(10'000'000);
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = static_cast<Int>(i % 1000);
        return made;
    }();
    return values;
}
const char* const kNodeTenMillion = "const ten = Array.from({ length: 10000000 }, (_, i) => i % 1000);";

void ArrayMapFilterReduce(benchmark::State& state)
{
    for (auto _ : state) {
        auto doubled = map(tenMillion(), [](Int e) { return e * 2; });
        auto odd = filter(doubled, [](Int e) { return e % 3 == 0; });
        benchmark::DoNotOptimize(reduce(
            odd, [](Int a, Int b) { return a + b; }, Int { 0 }));
    }
}
BENCHMARK(ArrayMapFilterReduce)->Unit(benchmark::kMillisecond);
NODE_ROW(ArrayMapFilterReduce, kNodeTenMillion,
    "sink += ten.map(e => e * 2).filter(e => e % 3 === 0).reduce((a, b) => a + b, 0);")

void ArrayFromMapping(benchmark::State& state)
{
    static const Any source = [] {
        std::vector<Any> items;
        for (Int i = 0; i < 1'000'000; ++i)
            items.push_back(Any(i));
        return Any(items);
    }();
    for (auto _ : state)
        benchmark::DoNotOptimize(ArrayFrom(source,
            [](const std::optional<Any>&, const Number& index) { return std::optional<Any>(Any(index)); }));
}
BENCHMARK(ArrayFromMapping)->Unit(benchmark::kMillisecond);
NODE_ROW(ArrayFromMapping, "const source = Array.from({ length: 1000000 }, (_, i) => i);",
    "sink += Array.from(source, (e, i) => i).length;")

// ---- Math ---------------------------------------------------------------------------------------

const std::vector<Number>& numbers()
{
    static const std::vector<Number> values = [] {
        std::vector<Number> made;
        for (int i = 0; i < 1'000'000; ++i)
            made.push_back(makeDouble(i * 0.001 - 300));
        return made;
    }();
    return values;
}
const char* const kNodeNumbers = "const xs = Array.from({ length: 1000000 }, (_, i) => i * 0.001 - 300);";

#define MATH_ROW(Name, Ours, Node)                                                                           \
    void Name(benchmark::State& state)                                                                       \
    {                                                                                                        \
        const auto& xs = numbers();                                                                          \
        double sink = 0;                                                                                     \
        for (auto _ : state)                                                                                 \
            for (size_t i = 0; i + 1 < xs.size(); ++i)                                                       \
                sink += (Ours)->doubleValue();                                                               \
        benchmark::DoNotOptimize(sink);                                                                      \
    }                                                                                                        \
    BENCHMARK(Name)->Unit(benchmark::kMillisecond);                                                          \
    NODE_ROW(Name, kNodeNumbers, "for (let i = 0; i + 1 < xs.length; ++i) sink += " Node ";")

MATH_ROW(MathSin, Math::sin(xs[i]), "Math.sin(xs[i])")
MATH_ROW(MathFloor, Math::floor(xs[i]), "Math.floor(xs[i])")
MATH_ROW(MathMax, Math::max(xs[i], xs[i + 1]), "Math.max(xs[i], xs[i + 1])")
MATH_ROW(MathHypot, Math::hypot(xs[i], xs[i + 1]), "Math.hypot(xs[i], xs[i + 1])")
MATH_ROW(MathRandom, Math::random(), "Math.random()")

// ---- fromAsync ----------------------------------------------------------------------------------

void ArrayFromAsyncFulfilled(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<Any> promises;
        promises.reserve(10000);
        for (Int i = 0; i < 10000; ++i)
            promises.push_back(Any(ZYLPromise<Int>::resolve(i)));
        benchmark::DoNotOptimize(awaitPromise(ArrayFromAsync(Any(promises))));
    }
}
BENCHMARK(ArrayFromAsyncFulfilled)->Unit(benchmark::kMillisecond);
NODE_ROW(ArrayFromAsyncFulfilled, "",
    "const ps = []; for (let i = 0; i < 10000; ++i) ps.push(Promise.resolve(i)); const out = []; for await "
    "(const v "
    "of ps) out.push(v); sink += out.length;")

} // namespace

// Parsing searches with ICU's formatters, hence its wide target.
const bench::Ratios dateArrayMathRatios {
    { "DateParseISODate", "NodeDateParseISODate", 60 },
    { "DateParseLocalDateTime", "NodeDateParseLocalDateTime", 60 },
    { "DateParseRFC1123", "NodeDateParseRFC1123", 60 },
    { "DateParseMonthName", "NodeDateParseMonthName", 60 },
    { "DateToString", "NodeDateToString", 10 },
    { "DateGetters", "NodeDateGetters", 5 },
    { "DateFromFields", "NodeDateFromFields", 5 },
    { "ArrayPushPop", "NodeArrayPushPop", 1 },
    { "ArraySlice", "NodeArraySlice", 1 },
    { "ArrayIndexOf", "NodeArrayIndexOf", 1 },
    { "ArraySortDefault", "NodeArraySortDefault", 2 },
    { "ArraySortComparator", "NodeArraySortComparator", 1 },
    { "ArrayMapFilterReduce", "NodeArrayMapFilterReduce", 1 },
    { "ArrayFromMapping", "NodeArrayFromMapping", 1 },
    { "MathSin", "NodeMathSin", 2 },
    { "MathFloor", "NodeMathFloor", 2 },
    { "MathMax", "NodeMathMax", 2 },
    { "MathHypot", "NodeMathHypot", 2 },
    { "MathRandom", "NodeMathRandom", 2 },
    { "ArrayFromAsyncFulfilled", "NodeArrayFromAsyncFulfilled", 20 },
};
