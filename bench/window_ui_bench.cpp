// The window plug-in's calls from a page, beside the echo plug-in's in the same page: synchronous
// currentWebview against Echo.echoSync, asynchronous setcallbackid (sent, nothing answered) against
// Echo.echo (answered to its callback); enumWindow from a page whose application has 500
// windows; a show and hide pair; evalJSSync from a worker thread beside evaluating on the main one.
#include "bench/BenchPage.h"
#include "bench/Ratio.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/kivbase/PGMethod.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/uikit/web/WebConsole.h"
#include "shell/H5WEUIWebview.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

// The other windows of the 500: a view and no page.
class WindowUIBenchEngine final : public H5WEWebEngine {
    RT_CLASS(WindowUIBenchEngine, H5WEWebEngine)
public:
    WindowUIBenchEngine() = default;
};

// A page whose application has the window plug-in and the echo plug-in, and `windows` more
// windows without pages.
BenchPage makeWindowUIBenchPage(const std::string& id, int windows)
{
    auto page = makeBenchPage(id, { { "UI", "PGUI" }, { "Echo", "QNDEchoPlugin" } },
        [&](QNDCoreAppContext& app, QNDCoreAppFrame& frame) {
            app.appWindow()->showFrame(rt::Ref<QNDCoreAppFrame>(&frame));
            for (int i = 0; i < windows; ++i) {
                auto other = QNDCoreAppFrame::frameWithID(nsstr(id + "-" + std::to_string(i)),
                    rt::Ref<QNDCoreAppContext>(&app), "WindowUIBenchEngine");
                other->setUserData(
                    NSDictionary::dictionary({ { nsstr("index"), NSNumber::numberWithLongLong(i) } }));
                app.appWindow()->addFrame(other);
            }
        });
    page.run("var me = '" + id
        + "';"
          "function ui(m, A) { vorn.bridge.send('UI', m, ['UI', m, A]); }"
          "function uiSync(m, A) { return vorn.bridge.execSync('UI', m, ['UI', m, A]); }");
    return page;
}

const BenchPage& windowUIPage()
{
    static BenchPage page = makeWindowUIBenchPage("windowui", 0);
    return page;
}

constexpr int kWindowUICalls = 1000;

void WindowCurrentWebviewSync(benchmark::State& state)
{
    auto& page = windowUIPage();
    page.run("if (uiSync('currentWebview', [me]).uuid !== me) { throw new Error('no window'); }");
    for (auto _ : state)
        page.run("for (var i = 0; i < 1000; i++) { uiSync('currentWebview', [me]); }");
    state.SetItemsProcessed(state.iterations() * kWindowUICalls);
}
BENCHMARK(WindowCurrentWebviewSync);

void WindowEchoSyncBeside(benchmark::State& state)
{
    auto& page = windowUIPage();
    for (auto _ : state)
        page.run("for (var i = 0; i < 1000; i++) { vorn.bridge.execSync('Echo', 'echoSync', ['x']); }");
    state.SetItemsProcessed(state.iterations() * kWindowUICalls);
}
BENCHMARK(WindowEchoSyncBeside);

// The echo plug-in with a message and an answer of the window call's size and shape: the nested
// argument array goes out, and comes back as JSON that the page parses.
void WindowEchoSyncSameShape(benchmark::State& state)
{
    auto& page = windowUIPage();
    for (auto _ : state)
        page.run(
            "for (var i = 0; i < 1000; i++) { vorn.bridge.execSync('Echo', 'echoSync', [{uuid: me, id: null, "
            "extras: {}}, 'UI', [me]]); }");
    state.SetItemsProcessed(state.iterations() * kWindowUICalls);
}
BENCHMARK(WindowEchoSyncSameShape);

void WindowSetCallbackIdAsync(benchmark::State& state)
{
    auto& page = windowUIPage();
    for (auto _ : state) {
        page.run("for (var i = 0; i < 1000; i++) { ui('setcallbackid', [me, ['cb' + i]]); }");
        dsp::runUntilIdle();
    }
    state.SetItemsProcessed(state.iterations() * kWindowUICalls);
}
BENCHMARK(WindowSetCallbackIdAsync);

void WindowEchoAsyncBeside(benchmark::State& state)
{
    auto& page = windowUIPage();
    page.run("var answered = 0;");
    for (auto _ : state) {
        page.run("answered = 0; for (var i = 0; i < 1000; i++) { vorn.bridge.exec('Echo', 'echo', [i], "
                 "function () { answered++; }); }");
        page.runUntil("answered === 1000");
    }
    state.SetItemsProcessed(state.iterations() * kWindowUICalls);
}
BENCHMARK(WindowEchoAsyncBeside);

// One enumWindow from the page, answered with the descriptors of 501 windows and parsed there.
void WindowEnumWindow500(benchmark::State& state)
{
    static BenchPage page = makeWindowUIBenchPage("windows500", 500);
    page.run("if (uiSync('enumWindow', []).length !== 501) { throw new Error('not every window'); }");
    for (auto _ : state)
        page.run("uiSync('enumWindow', []);");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WindowEnumWindow500)->Unit(benchmark::kMicrosecond);

// A show and a hide without animation of a window without a page, through the bridge, beside the
// echo round trip above (WindowEchoAsyncBeside).
void WindowShowHidePair(benchmark::State& state)
{
    static BenchPage page = makeWindowUIBenchPage("showhide", 1);
    page.run("if (uiSync('isVisible', ['showhide-0']) !== false) { throw new Error('shown'); }");
    for (auto _ : state) {
        page.run("for (var i = 0; i < 1000; i++) { ui('show', ['showhide-0', ['none', 0]]); "
                 "ui('hide', ['showhide-0', ['none', 0]]); }");
        dsp::runUntilIdle();
    }
    state.SetItemsProcessed(state.iterations() * kWindowUICalls);
}
BENCHMARK(WindowShowHidePair);

// evalJSSync of one script in the page from a worker thread (the main thread evaluates), beside
// the main thread evaluating the same script in the same page. Wall time: two threads take part.
constexpr const char* kWindowEvalScript = "document.title.length + 1";

// Runs `call` kWindowUICalls times on a worker thread while the main thread pumps its loop.
template <class Call> void fromWorker(benchmark::State& state, const Call& call)
{
    for (auto _ : state) {
        std::atomic<bool> done { false };
        std::thread worker([&] {
            for (int i = 0; i < kWindowUICalls; ++i)
                call();
            done = true;
        });
        while (!done.load())
            dsp::runOnce();
        worker.join();
    }
    state.SetItemsProcessed(state.iterations() * kWindowUICalls);
}

void WindowEvalJSSyncFromWorker(benchmark::State& state)
{
    auto& page = windowUIPage();
    auto plugin = page.frame->pluginForFeature("UI");
    if (!plugin) {
        state.SkipWithError("the page has no UI plug-in");
        return;
    }
    auto arguments = NSArray::array({ nsstr("UI"), nsstr("evalJSSync"),
        NSArray::array({ page.frame->frameID(), NSArray::array({ nsstr(kWindowEvalScript) }) }) });
    auto method = PGMethod::method(nsstr("UI"), nsstr("evalJSSync"), arguments, nullptr);
    fromWorker(state, [&] {
        auto answer = plugin->syncExecMethod(method);
        if (!answer || answer->view() != "number:9")
            std::abort();
    });
}
BENCHMARK(WindowEvalJSSyncFromWorker)->UseRealTime();

// The hand-over alone, what no evaluation can save: work posted to the main loop that signals the
// waiting worker, with evalJSSync's wait.
void WindowEvalJSHandOverFromWorker(benchmark::State& state)
{
    fromWorker(state, [] {
        auto done = std::make_shared<dsp::Semaphore>();
        dsp::Queue::main().async([done] { done->signal(); });
        done->wait(std::chrono::seconds(20));
    });
}
BENCHMARK(WindowEvalJSHandOverFromWorker)->UseRealTime();

void WindowEvalJSOnMainBeside(benchmark::State& state)
{
    auto& page = windowUIPage();
    auto script = nsstr(kWindowEvalScript);
    for (auto _ : state) {
        for (int i = 0; i < kWindowUICalls; ++i) {
            page.frame->evaluateJavaScript(script, [](rt::Ref<NSString> result, rt::Ref<NSError>) {
                if (!result || result->utf8() != "9")
                    std::abort();
            });
        }
    }
    state.SetItemsProcessed(state.iterations() * kWindowUICalls);
}
BENCHMARK(WindowEvalJSOnMainBeside)->UseRealTime();

void WindowEvalJSWrappedOnMain(benchmark::State& state)
{
    auto& page = windowUIPage();
    auto script = nsstr("(function(){try{var v=(0,eval)(\"document.title.length + 1\");return "
                        "JSON.stringify({v:v});}catch(e){return '';}})()");
    for (auto _ : state) {
        for (int i = 0; i < kWindowUICalls; ++i)
            page.frame->evaluateJavaScript(script, [](rt::Ref<NSString>, rt::Ref<NSError>) {});
    }
    state.SetItemsProcessed(state.iterations() * kWindowUICalls);
}
BENCHMARK(WindowEvalJSWrappedOnMain)->UseRealTime();

// The main thread's part of the road from a worker: the script run as the page's global eval, its
// value typed without a text in between.
void WindowEvalJSTypedOnMain(benchmark::State& state)
{
    auto& page = windowUIPage();
    auto script = nsstr(kWindowEvalScript);
    for (auto _ : state) {
        for (int i = 0; i < kWindowUICalls; ++i) {
            auto value = page.frame->evaluateJavaScriptValue(*script);
            auto number = value ? rt::dynamicCast<NSNumber>(*value) : nullptr;
            if (!number || number->intValue() != 9)
                std::abort();
        }
    }
    state.SetItemsProcessed(state.iterations() * kWindowUICalls);
}
BENCHMARK(WindowEvalJSTypedOnMain)->UseRealTime();

} // namespace

RT_IMPLEMENT(WindowUIBenchEngine) { }

// CPU time where one thread does all the work; the worker's evaluation waits on another thread, so
// wall time there.
const bench::Ratios windowUIRatios {
    { bench::cpuTime("WindowCurrentWebviewSync"), bench::cpuTime("WindowEchoSyncBeside"), 1.5 },
    { bench::cpuTime("WindowSetCallbackIdAsync"), bench::cpuTime("WindowEchoAsyncBeside"), 1.5 },
    { bench::cpuTime("WindowShowHidePair"), bench::cpuTime("WindowEchoAsyncBeside"), 2 },
    { "WindowEvalJSSyncFromWorker", "WindowEvalJSOnMainBeside", 3 },
};
