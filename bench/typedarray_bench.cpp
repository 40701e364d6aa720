// Typed arrays over 10,000,000 elements: fill, set from another array, sort, map and reduce, and
// DataView reads and writes, beside the same work in Node.js measured in the same run (each Node
// figure is the mean of its repetitions after a warm-up; "Node/..." rows report it as manual time,
// and each native row carries it as the counter node_ms).
#include "bench/Ratio.h"
#include "foundation/binary/TypedArrays.h"
#include "foundation/core/NodeScript_test.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr long kCount = 10'000'000;

const char* kNodeScript = R"JS(
const N = 10000000, R = 5;
// The mean of the repetitions after one warm-up run, as the native side reports its mean.
function best(name, setup, work, reps = R) {
  let total = 0;
  for (let r = -1; r < reps; ++r) {
    const state = setup();
    const t0 = process.hrtime.bigint();
    work(state);
    const t1 = process.hrtime.bigint();
    if (r >= 0) total += Number(t1 - t0) / 1e6;
  }
  console.log(name + ' ' + total / reps);
}
let seed = 7;
const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const source = new Float64Array(N); for (let i = 0; i < N; ++i) source[i] = random() * 2e6 - 1e6;
// Targets are made once and reused, as on the native side, so no repetition pays for fresh pages.
const target = new Float64Array(N);
best('fill', () => target, a => a.fill(1.5));
best('set', () => target, a => a.set(source));
best('sort', () => source.slice(), a => a.sort(), 3);
best('map', () => source, a => a.map(x => x * 2));
best('reduce', () => source, a => a.reduce((s, x) => s + x, 0));
const dv64 = new DataView(new ArrayBuffer(N * 8)), dv32 = new DataView(new ArrayBuffer(N * 4));
best('dataview', () => dv64, dv => {
  for (let i = 0; i < N; ++i) dv.setFloat64(i * 8, i, true);
  let s = 0; for (let i = 0; i < N; ++i) s += dv.getFloat64(i * 8, true);
  if (s < 0) console.log(s);
});
best('dataview_int32_be', () => dv32, dv => {
  for (let i = 0; i < N; ++i) dv.setInt32(i * 4, i, false);
  let s = 0; for (let i = 0; i < N; ++i) s += dv.getInt32(i * 4, false);
  if (s < 0) console.log(s);
});
)JS";

// Node's best times in milliseconds by operation; empty when node is not there.
const std::map<std::string, double>& nodeTimes()
{
    static const std::map<std::string, double> times = [] {
        std::map<std::string, double> out;
        if (auto lines = zyl::testing::runNodeScript(kNodeScript, "--max-old-space-size=4096")) {
            for (const auto& line : *lines) {
                std::istringstream fields(line);
                std::string name;
                double ms = 0;
                if (fields >> name >> ms)
                    out[name] = ms;
            }
        }
        return out;
    }();
    return times;
}

const std::vector<double>& sourceValues()
{
    static const std::vector<double> values = [] {
        std::vector<double> v(kCount);
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> spread(-1e6, 1e6);
        for (auto& x : v)
            x = spread(random);
        return v;
    }();
    return values;
}

zyl::Float64Array& source()
{
    static auto array = zyl::Float64Array::make(sourceValues());
    return *array;
}

void reportNode(benchmark::State& state, const char* name)
{
    auto& times = nodeTimes();
    auto found = times.find(name);
    if (found != times.end())
        state.counters["node_ms"] = found->second;
}

void Node(benchmark::State& state, const char* name)
{
    auto& times = nodeTimes();
    auto found = times.find(name);
    if (found == times.end()) {
        state.SkipWithError("node is not installed");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(found->second / 1000);
}

void Fill(benchmark::State& state)
{
    auto array = zyl::Float64Array::make(kCount);
    array->fill(zyl::NumberValue(0L)); // first touch outside the timing, as Node's reused target
    for (auto _ : state)
        array->fill(zyl::NumberValue(1.5));
    reportNode(state, "fill");
}

void Set(benchmark::State& state)
{
    auto array = zyl::Float64Array::make(kCount);
    array->set(source(), zyl::NumberValue(0L));
    for (auto _ : state)
        array->set(source(), zyl::NumberValue(0L));
    reportNode(state, "set");
}

void Sort(benchmark::State& state)
{
    auto array = zyl::Float64Array::make(kCount);
    for (auto _ : state) {
        state.PauseTiming();
        array->set(source(), zyl::NumberValue(0L));
        state.ResumeTiming();
        array->sort();
    }
    reportNode(state, "sort");
}

void MapElements(benchmark::State& state)
{
    source();
    for (auto _ : state) {
        auto doubled
            = source().map([](const zyl::NumberValue& x) { return zyl::NumberValue(x.doubleValue() * 2); });
        benchmark::DoNotOptimize(doubled.get());
    }
    reportNode(state, "map");
}

void Reduce(benchmark::State& state)
{
    source();
    for (auto _ : state) {
        auto sum = source().reduce(
            [](const zyl::NumberValue& s, const zyl::NumberValue& x) {
                return zyl::NumberValue(s.doubleValue() + x.doubleValue());
            },
            zyl::NumberValue(0L));
        benchmark::DoNotOptimize(sum);
    }
    reportNode(state, "reduce");
}

void DataViewAccess(benchmark::State& state)
{
    auto view = zyl::DataView::make(zyl::ArrayBuffer::make(kCount * 8));
    std::memset(view->_buffer_internal(), 0, kCount * 8);
    for (auto _ : state) {
        for (long i = 0; i < kCount; ++i)
            view->setFloat64(i * 8, static_cast<double>(i), true);
        double sum = 0;
        for (long i = 0; i < kCount; ++i)
            sum += view->getFloat64(i * 8, true)->doubleValue();
        benchmark::DoNotOptimize(sum);
    }
    reportNode(state, "dataview");
}

void DataViewInt32BigEndian(benchmark::State& state)
{
    auto view = zyl::DataView::make(zyl::ArrayBuffer::make(kCount * 4));
    std::memset(view->_buffer_internal(), 0, kCount * 4);
    for (auto _ : state) {
        for (long i = 0; i < kCount; ++i)
            view->setInt32(i * 4, static_cast<int>(i), false);
        long sum = 0;
        for (long i = 0; i < kCount; ++i)
            sum += view->getInt32(i * 4, false)->intValue();
        benchmark::DoNotOptimize(sum);
    }
    reportNode(state, "dataview_int32_be");
}

} // namespace

BENCHMARK(Fill)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Node, fill, "fill")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Set)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Node, set, "set")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Sort)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Node, sort, "sort")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(MapElements)->Name("Map")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Node, map, "map")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Reduce)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Node, reduce, "reduce")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(DataViewAccess)->Name("DataView")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Node, dataview, "dataview")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(DataViewInt32BigEndian)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Node, dataview_int32_be, "dataview_int32_be")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

const bench::Ratios typedArrayRatios {
    { "Fill", "Node/fill", 1 },
    { "Set", "Node/set", 1 },
    { "Sort", "Node/sort", 1 },
    { "Map", "Node/map", 1 },
    { "Reduce", "Node/reduce", 1 },
    { "DataView", "Node/dataview", 1 },
    { "DataViewInt32BigEndian", "Node/dataview_int32_be", 1 },
};
