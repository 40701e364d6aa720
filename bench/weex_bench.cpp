// Calls from a weex page into a compiled typed-script class through the JZZYLProxyModule weex module:
// a synchronous instance call with two integers and an asynchronous one answered through its
// callback, beside a bare JavaScriptCore native function taking and returning a text in the same
// page context. The memory run reports, after 100,000 answered asynchronous calls, what the page,
// the module and the process still hold.
#include "bench/BareEngine.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "foundation/core/JZZYLProxy.h"
#include "foundation/core/JZZYLProxyModule.h"
#include "foundation/core/ZYLCallback.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/kivbase/WXPage.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/web/WebConsole.h"

#include <JavaScriptCore/JavaScript.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// The page's class: one instance method adding two integers, one answering through its completion
// handler at once (the answer still reaches the page a turn later, through the main queue).
class WeexBenchCounter final : public rt::Object {
    RT_CLASS(WeexBenchCounter, rt::Object)
public:
    long long add(long long a, long long b) { return a + b; }
    void fetch(long long n, rt::Ref<rt::Block> done)
    {
        done->call<void>(rt::Id(NSNumber::numberWithLongLong(n)), rt::Id());
    }
};

} // namespace

RT_IMPLEMENT(WeexBenchCounter)
{
    cls.method<&WeexBenchCounter::add>("add::")
        .method<&WeexBenchCounter::fetch>("fetch:zylCompletionHandler:")
        .protocol(zyl::kZYLScriptClass);
}

namespace {

constexpr int kWeexCallsPerIteration = 1000;

struct WeexBenchPage {
    std::shared_ptr<WXPage> page;
};

// One page for every benchmark here: made on first use, with an instance of the class in `target`.
WeexBenchPage& weexBenchPage()
{
    static WeexBenchPage instance = [] {
        devlog::setSink([](std::string_view) {});
        webconsole::setSink([](webconsole::Level, std::string_view) {});
        auto folder = std::filesystem::temp_directory_path() / ("weex-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "index.weex.js") << "var zyl = weex.requireModule('JZZYLProxyModule');\n"
                                                   "var target = zyl.invokeSync({ class: 'WeexBenchCounter', "
                                                   "name: 'init', params: [] }).params;\n"
                                                   "var answered = 0;\n";
        auto page = WXPage::create(NSURL::fileURLWithPath((folder / "index.weex.js").string()), "weexbench");
        bool ran = page->run();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored); // read once, by run()
        if (!ran)
            std::abort();
        auto& context = page->page().context();
        JSStringRef name = JSStringCreateWithUTF8CString("__bareText");
        JSObjectSetProperty(context.ref(), JSContextGetGlobalObject(context.ref()), name,
            JSObjectMakeFunctionWithCallback(context.ref(), name, bench::bareEcho), kJSPropertyAttributeNone,
            nullptr);
        JSStringRelease(name);
        return WeexBenchPage { page };
    }();
    return instance;
}

void weexRun(benchmark::State& state, const std::string& script)
{
    auto result = weexBenchPage().page->page().context().evaluate(script);
    if (!result.ok())
        state.SkipWithError(result.error().message.c_str());
}

// Runs the main loop until every asynchronous call of the page has had its answer. Only the page's
// own calls are waited for: a repeating timer left by another benchmark of the program keeps the
// loop's work from ever running out.
void weexSettle()
{
    while (weexBenchPage().page->pendingCallbacks() != 0)
        dsp::runOnce();
    dsp::runUntilIdle();
}

void WeexBareTextCall(benchmark::State& state)
{
    for (auto _ : state)
        weexRun(state,
            "for (var i = 0; i < 1000; i++) { __bareText('{\"id\":' + (i & 7) + ',\"cmd\":\"go\"}'); }");
    state.SetItemsProcessed(state.iterations() * kWeexCallsPerIteration);
}
BENCHMARK(WeexBareTextCall);

void WeexSynchronousCall(benchmark::State& state)
{
    weexRun(state,
        "var sum = zyl.invokeSync({ id: target, name: 'add', params: [40, 2], method: [{}, {}] });"
        "if (sum.params !== 42) throw new Error(JSON.stringify(sum));");
    for (auto _ : state)
        weexRun(state,
            "for (var i = 0; i < 1000; i++) { zyl.invokeSync({ id: target, name: 'add', params: [i, 2], "
            "method: [{}, {}] }); }");
    state.SetItemsProcessed(state.iterations() * kWeexCallsPerIteration);
}
BENCHMARK(WeexSynchronousCall);

void WeexAsynchronousCall(benchmark::State& state)
{
    for (auto _ : state) {
        weexRun(state,
            "for (var i = 0; i < 1000; i++) { zyl.invokeAsync({ id: target, name: 'fetch', params: [i], "
            "method: [{}] }, function () { answered++; }); }");
        weexSettle();
    }
    state.SetItemsProcessed(state.iterations() * kWeexCallsPerIteration);
}
BENCHMARK(WeexAsynchronousCall);

// 100,000 answered calls after a warm-up of twice that (the engine's heap reaches its working size
// over the first two batches): the page's callbacks, the module's tables and the process's size must
// come back to where they were.
void WeexAsynchronousMemory(benchmark::State& state)
{
    auto& bench = weexBenchPage();
    auto batch = [&] {
        weexRun(state,
            "answered = 0; for (var i = 0; i < 100000; i++) { zyl.invokeAsync({ id: target, name: 'fetch', "
            "params: [i], method: [{}] }, function () { answered++; }); }");
        weexSettle();
        bench.page->page().context().garbageCollect();
    };
    for (auto _ : state) {
        batch();
        batch();
        long before = bench::statusKilobytes("VmRSS:");
        batch();
        long after = bench::statusKilobytes("VmRSS:");
        weexRun(state, "if (answered !== 100000) throw new Error('answered ' + answered);");
        state.counters["growth_kB"] = static_cast<double>(after - before);
        state.counters["rss_kB"] = static_cast<double>(after);
        state.counters["held_callbacks"] = static_cast<double>(bench.page->heldCallbacks());
        state.counters["pending"] = static_cast<double>(bench.page->pendingCallbacks());
        state.counters["tmp_objects"] = static_cast<double>(zyl::JZZYLProxy::jzZYLTmpObj()->count());
        state.counters["script_callbacks"] = static_cast<double>(zyl::ZYLCallbackTable::shared().count());
    }
}
BENCHMARK(WeexAsynchronousMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// CPU time: the shared machine stretches the wall time of these calls several times.
const bench::Ratios weexRatios {
    { bench::cpuTime("WeexSynchronousCall"), bench::cpuTime("WeexBareTextCall"), 15 },
    { bench::cpuTime("WeexAsynchronousCall"), bench::cpuTime("WeexBareTextCall"), 40 },
};
