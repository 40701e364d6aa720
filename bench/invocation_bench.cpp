// The native-object bridge from a page: 100,000 `__exec:` calls (the "count" of an array: page →
// __jz__vornGo → frame → PGInvocation → the object table → an invocation → a result record →
// result data → page) beside 100,000 synchronous round trips of the engine's echo plug-in in the
// same page and the same run. No outside program does this; the bridge's own round trip is the
// yardstick.
#include "bench/BenchPage.h"
#include "bench/Ratio.h"
#include "platform/dispatch/MainLoop.h"
#include "plugins/services/PGInvocation.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kCalls = 100000;

BenchPage& invocationPage()
{
    static BenchPage instance = [] {
        BenchPage page = makeBenchPage("invocationbench", "Invocation", "PGInvocation");
        page.app->addFeature("Echo", "QNDEchoPlugin");
        auto made = page.context->context().evaluate(
            "var array = vorn.bridge.execSync('Invocation', '__newObject', ['NSMutableArray']).value;"
            "vorn.bridge.execSync('Invocation', '__exec', [array, 'addObject:', [{type: 'string', value: "
            "'x'}]]);");
        if (!made.ok())
            std::abort();
        return page;
    }();
    return instance;
}

void runInvocationScript(const std::string& script)
{
    auto result = invocationPage().context->context().evaluate(script);
    if (!result.ok())
        std::abort();
}

void InvocationExecCount(benchmark::State& state)
{
    for (auto _ : state) {
        runInvocationScript("for (var i = 0; i < " + std::to_string(kCalls)
            + "; i++) {"
              "  if (vorn.bridge.execSync('Invocation', '__exec', [array, 'count', []]).value !== 1) {"
              "    throw new Error('wrong count'); }"
              "}");
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(InvocationExecCount)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void InvocationEchoRoundTrip(benchmark::State& state)
{
    for (auto _ : state) {
        runInvocationScript("for (var i = 0; i < " + std::to_string(kCalls)
            + "; i++) {"
              "  if (vorn.bridge.execSync('Echo', 'echoSync', ['x']) !== 'x') { throw new Error('lost'); }"
              "}");
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(InvocationEchoRoundTrip)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The echo plug-in with the bridge's message and answer shapes (the same arguments out, a JSON
// record back): what the page and the road cost for a call of that shape, without the bridge's
// own work.
void InvocationEchoSameShape(benchmark::State& state)
{
    for (auto _ : state) {
        runInvocationScript("for (var i = 0; i < " + std::to_string(kCalls)
            + "; i++) {"
              "  if (vorn.bridge.execSync('Echo', 'echoSync', [{type: 'basic', value: 1, id: array, m: "
              "'count', "
              "a: []}]).value !== 1) {"
              "    throw new Error('lost'); }"
              "}");
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(InvocationEchoSameShape)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The bridge's own part of a call: the plug-in method alone, given the parsed call (no page, no
// message text, no answer text).
void InvocationExecNative(benchmark::State& state)
{
    auto plugin = rt::dynamicCast<PGInvocation>(invocationPage().frame->pluginForFeature("Invocation"));
    if (!plugin) {
        state.SkipWithError("the page has no Invocation plug-in");
        return;
    }
    auto record = plugin->syncExecMethod(PGMethod::method(nsstr("Invocation"), nsstr("__newObject"),
        NSArray::array({ nsstr("NSMutableArray") }), nsstr("bench")));
    std::string text(record->view());
    auto key = text.substr(text.find("native_"));
    key = key.substr(0, key.find('"'));
    auto call = PGMethod::method(nsstr("Invocation"), nsstr("__exec"),
        NSArray::array({ nsstr(key), nsstr("count"), NSArray::array({}) }), nsstr("bench"));
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(plugin->syncExecMethod(call));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(InvocationExecNative)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

const bench::Ratios invocationRatios {
    { "InvocationExecCount", "InvocationEchoRoundTrip", 2 },
};
