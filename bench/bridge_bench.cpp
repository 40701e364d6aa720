// Bridge round trips from a page: synchronous (__jz__vornGo through the engine to a plug-in and
// back) and asynchronous (a message, a plug-in answer, the page callback), beside a bare native
// function call in the same page context. The asynchronous run also reports how much the process
// grew over 100,000 answered calls.
#include "bench/BenchPage.h"
#include "bench/Ratio.h"
#include "platform/base/NSLog.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/uikit/web/WebConsole.h"
#include "shell/H5WEUIWebview.h"

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

struct Page {
    rt::Ref<QNDCoreAppContext> app;
    rt::Ref<QNDCoreAppFrame> frame;
    rt::Ref<JSContext> context;
};

Page& page()
{
    static Page instance = [] {
        devlog::setSink([](std::string_view) {});
        webconsole::setSink([](webconsole::Level, std::string_view) {});
        static TemporaryApp app(
            R"({"id":"bench","launch_path":"index.html","features":{"Echo":"QNDEchoPlugin"}})",
            "<html><title>bench</title></html>");
        auto started = startBenchApp(app);
        auto frame = started.frame;
        waitUntilLoaded(*frame);
        auto engine = rt::dynamicCast<H5WEUIWebview>(frame->webEngine());
        auto context = engine->getJavaScriptContext();
        auto& js = context->context();
        (void)js.globalObject().set("__bare",
            js.makeFunction("__bare",
                [](jsc::Context&, const jsc::Value&, std::span<const jsc::Value> args) { return args[0]; }));
        return Page { started.app, frame, context };
    }();
    return instance;
}

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

void runScript(const std::string& script)
{
    auto result = page().context->context().evaluate(script);
    if (!result.ok())
        std::abort();
}

constexpr int kCallsPerIteration = 1000;

void BareNativeCall(benchmark::State& state)
{
    for (auto _ : state)
        runScript("for (var i = 0; i < 1000; i++) { __bare('[\"Echo\",\"echoSync\",[\"x\"]]'); }");
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(BareNativeCall);

void SynchronousRoundTrip(benchmark::State& state)
{
    for (auto _ : state)
        runScript("for (var i = 0; i < 1000; i++) { vorn.bridge.execSync('Echo', 'echoSync', ['x']); }");
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(SynchronousRoundTrip);

void AsynchronousRoundTrip(benchmark::State& state)
{
    runScript("var answered = 0;");
    for (auto _ : state) {
        runScript("answered = 0; for (var i = 0; i < 1000; i++) { vorn.bridge.exec('Echo', 'echo', [i], "
                  "function () { answered++; }); }");
        runUntilAnswered(*page().context, "answered === 1000");
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(AsynchronousRoundTrip);

// 100,000 answered calls, after a warm-up of the same size: the growth must stay near zero.
void AsynchronousMemory(benchmark::State& state)
{
    auto batch = [] {
        runScript(
            "for (var i = 0; i < 100000; i++) { vorn.bridge.exec('Echo', 'echo', [i], function () {}); }");
        runUntilAnswered(*page().context, "vorn.bridge.pendingCallbacks() === 0");
        page().context->context().garbageCollect();
    };
    for (auto _ : state) {
        batch();
        long before = residentKilobytes();
        batch();
        long after = residentKilobytes();
        state.counters["growth_kB"] = static_cast<double>(after - before);
        state.counters["rss_kB"] = static_cast<double>(after);
        runScript("if (vorn.bridge.pendingCallbacks() !== 0) { throw new Error('unanswered'); }");
    }
}
BENCHMARK(AsynchronousMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

const bench::Ratios bridgeRatios {
    { "SynchronousRoundTrip", "BareNativeCall", 5 },
};
