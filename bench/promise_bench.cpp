// Promises at volume, beside the same work in Node.js in the same run: a chain of 1,000,000 `then`
// handlers, each adding one, settled from its head; and 100,000 pending promises combined with
// `all`, then each resolved from outside. Node measures its own work with its own clock and reports
// it here as manual time, so its start-up does not count against it.
#include "bench/Ratio.h"
#include "foundation/core/NodeScript_test.h"
#include "foundation/core/ZYLPromise.h"
#include "platform/base/NSNumber.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using zyl::Int;
using IntPromise = zyl::ZYLPromise<Int>;
using Engine = zyl::ZYLObjcPromise;

constexpr long kChainLength = 1'000'000;
constexpr long kAllCount = 100'000;

void Chain(benchmark::State& state)
{
    for (auto _ : state) {
        auto head = IntPromise::pending();
        auto end = head;
        for (long i = 0; i < kChainLength; ++i)
            end = end->then([](Int v) { return v + 1; });
        head->objCPromise()->fulfill(NSNumber::numberWithLongLong(0));
        if (zyl::awaitPromise(end) != kChainLength)
            state.SkipWithError("the chain's end has the wrong value");
    }
    state.counters["handlers"] = kChainLength;
}
BENCHMARK(Chain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same chain on the untyped engine: what the typed layer's conversions cost.
void ChainEngine(benchmark::State& state)
{
    for (auto _ : state) {
        auto head = Engine::pendingPromise();
        auto end = head;
        for (long i = 0; i < kChainLength; ++i)
            end = end->then([](const rt::Id& v) -> rt::Id {
                return NSNumber::numberWithLongLong(static_cast<NSNumber*>(v.get())->longLongValue() + 1);
            });
        head->fulfill(NSNumber::numberWithLongLong(0));
        auto value = zyl::ZYLObjcPromiseAwait(end);
        if (!value || static_cast<NSNumber*>(value.get())->longLongValue() != kChainLength)
            state.SkipWithError("the chain's end has the wrong value");
    }
    state.counters["handlers"] = kChainLength;
}
BENCHMARK(ChainEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void All(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<IntPromise::Ref> promises;
        promises.reserve(kAllCount);
        for (long i = 0; i < kAllCount; ++i)
            promises.push_back(IntPromise::pending());
        auto all = IntPromise::all(promises);
        for (long i = 0; i < kAllCount; ++i)
            promises[i]->objCPromise()->fulfill(NSNumber::numberWithLongLong(i));
        auto values = zyl::awaitPromise(all);
        if (values.size() != static_cast<size_t>(kAllCount) || values.back() != kAllCount - 1)
            state.SkipWithError("all gave the wrong values");
    }
    state.counters["promises"] = kAllCount;
}
BENCHMARK(All)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// `work` is a Node.js expression giving a promise of the check value; each iteration runs it in a
// fresh process and takes the milliseconds Node measured for it.
void NodePeer(benchmark::State& state, const std::string& work, const std::string& expected)
{
    std::string script = "const t0 = process.hrtime.bigint(); (" + work
        + ").then(v => console.log(String(v) + ' ' + Number(process.hrtime.bigint() - t0) / 1e6));";
    for (auto _ : state) {
        auto lines = zyl::testing::runNodeScript(script);
        auto output = lines && !lines->empty() ? std::optional(lines->back()) : std::nullopt;
        auto blank = output ? output->find(' ') : std::string::npos;
        if (blank == std::string::npos || output->substr(0, blank) != expected) {
            state.SkipWithError("node did not run the work or gave the wrong value");
            return;
        }
        state.SetIterationTime(std::stod(output->substr(blank + 1)) / 1000.0);
    }
}

void ChainNode(benchmark::State& state)
{
    NodePeer(state,
        "(() => { const N = " + std::to_string(kChainLength)
            + "; let resolve; const head = new Promise(r => { resolve = r; }); let end = head;"
              " for (let i = 0; i < N; i++) end = end.then(v => v + 1); resolve(0); return end; })()",
        std::to_string(kChainLength));
    state.counters["handlers"] = kChainLength;
}
BENCHMARK(ChainNode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void AllNode(benchmark::State& state)
{
    NodePeer(state,
        "(() => { const N = " + std::to_string(kAllCount)
            + "; const resolvers = []; const promises = [];"
              " for (let i = 0; i < N; i++) promises.push(new Promise(r => resolvers.push(r)));"
              " const all = Promise.all(promises); for (let i = 0; i < N; i++) resolvers[i](i);"
              " return all.then(values => values[N - 1]); })()",
        std::to_string(kAllCount - 1));
    state.counters["promises"] = kAllCount;
}
BENCHMARK(AllNode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

const bench::Ratios promiseRatios {
    { "Chain", "ChainNode", 2 },
    { "All", "AllNode", 2 },
};
