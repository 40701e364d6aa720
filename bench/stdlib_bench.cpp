// The standard library beside Node.js in the same run: JSON.parse and JSON.stringify of one
// generated 10 MB document of mixed objects, arrays, numbers and texts, and the number texts of
// 1,000,000 doubles. Node's figures are measured by Node itself on the same document and doubles,
// started for each "Node*" row right after the row it stands beside, and reported as manual times.
#include "bench/NodeTiming.h"
#include "bench/Ratio.h"
#include "foundation/core/NodeScript_test.h"
#include "foundation/stdlib/FixedWidthNumbers.h"
#include "foundation/stdlib/JSON.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace {

using namespace zyl;

// A document of about 10 MB: records with integers, doubles, booleans, null, texts with escapes
// and characters outside ASCII, nested arrays and objects.
const std::string& stdlibDocumentText()
{
    static const std::string text = [] {
        std::mt19937 random(10);
        auto below = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
        const char* names[]
            = { "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m", "\xE6\x9D\xB1\xE4\xBA\xAC \xE5\xA4\xA7\xE9\x98\xAA",
                  "plain ascii name", "emoji \xF0\x9F\x98\x80 and \\\"quotes\\\"", "tab\\tand\\nnewline",
                  "a somewhat longer description of an item in a list" };
        std::string out = "{\"version\":\"1.0\",\"records\":[";
        char number[64];
        for (int i = 0; out.size() < 10'000'000; ++i) {
            if (i)
                out += ',';
            out += "{\"id\":" + std::to_string(1'000'000'000LL * i + below(1000));
            out += ",\"name\":\"" + std::string(names[below(6)]) + "\"";
            std::snprintf(number, sizeof number, "%.17g", below(1'000'000) / 1000.0);
            out += ",\"score\":" + std::string(number);
            out += std::string(",\"active\":") + (below(2) ? "true" : "false");
            out += ",\"parent\":null,\"tags\":[";
            for (int t = below(6); t > 0; --t)
                out += "\"" + std::string(names[below(6)]) + "\"" + (t > 1 ? "," : "");
            std::snprintf(number, sizeof number, "%.17g", below(100000) / 7.0);
            out += "],\"position\":{\"x\":" + std::string(number) + ",\"y\":" + std::to_string(-below(1000))
                + ",\"z\":[1,2.5,-3e-7]}}";
        }
        return out + "]}";
    }();
    return text;
}

const std::vector<double>& doubles()
{
    static const std::vector<double> values = [] {
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> mantissa(1.0, 10.0);
        std::uniform_int_distribution<int> exponent(-8, 12);
        std::vector<double> made(1'000'000);
        for (auto& v : made)
            v = mantissa(random) * std::pow(10.0, exponent(random));
        return made;
    }();
    return values;
}

// Node's seconds per operation for one of "parse", "stringify", "toString", "toFixed" and
// "toPrecision", measured by a Node process started for that row, so each Node row runs right
// after the row it stands beside and meets the same load; nothing when Node could not run.
std::optional<double> nodeStdlibSeconds(const std::string& operation)
{
    // Written once per run; removed when the run ends.
    static const TemporaryFolder folder;
    static const bool written = [] {
        folder.write("doc.json", stdlibDocumentText());
        folder.write("doubles.bin",
            std::string_view(
                reinterpret_cast<const char*>(doubles().data()), doubles().size() * sizeof(double)));
        return true;
    }();
    (void)written;
    std::string script = "const dir = '" + folder.path() + "', operation = '" + operation + "';" + R"(
const fs = require('fs');
function time(f, n) { f(); const t = process.hrtime.bigint(); for (let i = 0; i < n; ++i) f(); return Number(process.hrtime.bigint() - t) / 1e9 / n; }
let sink = 0, seconds;
if (operation === 'parse' || operation === 'stringify') {
  const text = fs.readFileSync(dir + '/doc.json', 'utf8');
  let value = JSON.parse(text);
  seconds = operation === 'parse' ? time(() => { value = JSON.parse(text); }, 10) : time(() => { sink += JSON.stringify(value).length; }, 10);
} else {
  const bytes = fs.readFileSync(dir + '/doubles.bin');
  const xs = new Float64Array(bytes.buffer, bytes.byteOffset, bytes.length / 8);
  const format = { toString: x => String(x), toFixed: x => x.toFixed(2), toPrecision: x => x.toPrecision(6) }[operation];
  seconds = time(() => { for (let i = 0; i < xs.length; ++i) sink += format(xs[i]).length; }, 3);
}
console.log(JSON.stringify({ seconds, sink }));
)";
    return nodeSecondsOf(script);
}

void reportNodeStdlib(benchmark::State& state, const std::string& operation)
{
    reportNodeSeconds(state, nodeStdlibSeconds(operation));
}

const String& documentString()
{
    static const String text = fromUTF8(stdlibDocumentText());
    return text;
}

// The parse alone; freeing the value is timed in the next row (Node frees in its collector).
void JSONParse(benchmark::State& state)
{
    const String& text = documentString();
    // Warmed up once, as Node's figure is.
    JSON::parse(text);
    for (auto _ : state) {
        Any value = JSON::parse(text);
        benchmark::DoNotOptimize(value);
        state.PauseTiming();
        value = Any();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stdlibDocumentText().size()));
}
BENCHMARK(JSONParse)->Iterations(5)->Unit(benchmark::kMillisecond);

void JSONParseAndFree(benchmark::State& state)
{
    const String& text = documentString();
    for (auto _ : state) {
        Any value = JSON::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stdlibDocumentText().size()));
}
BENCHMARK(JSONParseAndFree)->Unit(benchmark::kMillisecond);

void NodeJSONParse(benchmark::State& state)
{
    reportNodeStdlib(state, "parse");
}
BENCHMARK(NodeJSONParse)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void JSONStringify(benchmark::State& state)
{
    static const Any value = JSON::parse(documentString());
    // Warmed up once, as Node's figure is: the first text of a thread grows its buffer step by step.
    JSON::stringify(value);
    for (auto _ : state) {
        auto text = JSON::stringify(value);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stdlibDocumentText().size()));
}
BENCHMARK(JSONStringify)->Unit(benchmark::kMillisecond);

void NodeJSONStringify(benchmark::State& state)
{
    reportNodeStdlib(state, "stringify");
}
BENCHMARK(NodeJSONStringify)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

template <class Format> void formatAll(benchmark::State& state, Format format)
{
    static const std::vector<Number> numbers = [] {
        std::vector<Number> made;
        made.reserve(doubles().size());
        for (double v : doubles())
            made.push_back(makeDouble(v));
        return made;
    }();
    for (auto _ : state) {
        size_t length = 0;
        for (const auto& n : numbers)
            length += format(n).size();
        benchmark::DoNotOptimize(length);
    }
}

void NumberToString(benchmark::State& state)
{
    formatAll(state, [](const Number& n) { return toString(n); });
}
BENCHMARK(NumberToString)->Unit(benchmark::kMillisecond);
void NodeNumberToString(benchmark::State& state)
{
    reportNodeStdlib(state, "toString");
}
BENCHMARK(NodeNumberToString)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void NumberToFixed(benchmark::State& state)
{
    formatAll(state, [](const Number& n) { return toFixed(n, Int { 2 }); });
}
BENCHMARK(NumberToFixed)->Unit(benchmark::kMillisecond);
void NodeNumberToFixed(benchmark::State& state)
{
    reportNodeStdlib(state, "toFixed");
}
BENCHMARK(NodeNumberToFixed)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void NumberToPrecision(benchmark::State& state)
{
    formatAll(state, [](const Number& n) { return toPrecision(n, Int { 6 }); });
}
BENCHMARK(NumberToPrecision)->Unit(benchmark::kMillisecond);
void NodeNumberToPrecision(benchmark::State& state)
{
    reportNodeStdlib(state, "toPrecision");
}
BENCHMARK(NodeNumberToPrecision)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// Number formatting is shown beside Node for scale only.
const bench::Ratios stdlibRatios {
    { "JSONParse", "NodeJSONParse", 1 },
    { "JSONStringify", "NodeJSONStringify", 1 },
    { "NumberToString", "NodeNumberToString", bench::noTarget },
    { "NumberToFixed", "NodeNumberToFixed", bench::noTarget },
    { "NumberToPrecision", "NodeNumberToPrecision", bench::noTarget },
};
