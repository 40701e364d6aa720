// The navigator's synchronous calls from a page, beside the echo plug-in's synchronous round trip
// in the same page: getSafeAreaInsets, isFullScreen, and getCookie of a URL whose domain holds 20
// of the 1,000 cookies (over 50 domains) in the store.
#include "bench/BenchPage.h"
#include "bench/Ratio.h"
#include "platform/base/NSHTTPCookieStorage.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSURL.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/uikit/web/WebConsole.h"
#include "shell/H5WEUIWebview.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

struct NavigatorBenchPage {
    rt::Ref<QNDCoreAppContext> app;
    rt::Ref<QNDCoreAppFrame> frame;
    rt::Ref<JSContext> context;

    void run(const std::string& script) const { runBenchScript(*context, script); }
};

const NavigatorBenchPage& navigatorPage()
{
    static NavigatorBenchPage instance = [] {
        silenceBenchLogs();
        static TemporaryApp app(R"({"id":"navbench","launch_path":"index.html",
            "features":{"Echo":"QNDEchoPlugin","Navigator":"PGNavigator"}})",
            "<html><title>navigator</title></html>");
        auto started = startBenchApp(app);
        auto frame = started.frame;
        auto context = loadedPageContext(*frame);
        auto* store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
        for (int domain = 0; domain < 50; ++domain) {
            auto url = NSURL::URLWithString("http://d" + std::to_string(domain) + ".test/shop/cart");
            for (int i = 0; i < 20; ++i) {
                auto text = "c" + std::to_string(i) + "=" + std::to_string(domain * 100 + i)
                    + (i % 2 ? "; Path=/" : "; Max-Age=86400");
                store->setCookie(NSHTTPCookie::cookieWithSetCookieText(text, url.get()).get());
            }
        }
        if (store->cookies()->count() != 1000)
            std::abort();
        return NavigatorBenchPage { started.app, frame, context };
    }();
    return instance;
}

constexpr int kNavigatorCalls = 1000;

void navigatorLoop(benchmark::State& state, const std::string& call, const std::string& check)
{
    auto& page = navigatorPage();
    page.run("if (!(" + check + ")) { throw new Error('unexpected answer'); }");
    for (auto _ : state)
        page.run("for (var i = 0; i < 1000; i++) { " + call + "; }");
    state.SetItemsProcessed(state.iterations() * kNavigatorCalls);
}

void NavigatorSafeAreaInsets(benchmark::State& state)
{
    navigatorLoop(state, "vorn.bridge.execSync('Navigator', 'getSafeAreaInsets', [])",
        "vorn.bridge.execSync('Navigator', 'getSafeAreaInsets', []).deviceBottom === 34");
}
BENCHMARK(NavigatorSafeAreaInsets);

void NavigatorIsFullScreen(benchmark::State& state)
{
    navigatorLoop(state, "vorn.bridge.execSync('Navigator', 'isFullScreen', [])",
        "vorn.bridge.execSync('Navigator', 'isFullScreen', []) === false");
}
BENCHMARK(NavigatorIsFullScreen);

void NavigatorGetCookieOf1000(benchmark::State& state)
{
    navigatorLoop(state, "vorn.bridge.execSync('Navigator', 'getCookie', ['http://d7.test/shop/'])",
        "vorn.bridge.execSync('Navigator', 'getCookie', ['http://d7.test/shop/']).split('; ').length === 20");
}
BENCHMARK(NavigatorGetCookieOf1000);

void NavigatorEchoSyncBeside(benchmark::State& state)
{
    navigatorLoop(state, "vorn.bridge.execSync('Echo', 'echoSync', ['x'])",
        "vorn.bridge.execSync('Echo', 'echoSync', ['x']) !== undefined");
}
BENCHMARK(NavigatorEchoSyncBeside);

// The echo plug-in answering JSON of the safe-area answer's shape, which the page parses.
void NavigatorEchoSyncSafeAreaShape(benchmark::State& state)
{
    navigatorLoop(state,
        "vorn.bridge.execSync('Echo', 'echoSync', [{top: 44, left: 0, bottom: 34, right: 0, deviceTop: 44, "
        "deviceLeft: 0, deviceBottom: 34, deviceRight: 0}])",
        "vorn.bridge.execSync('Echo', 'echoSync', [{top: 44}]) !== undefined");
}
BENCHMARK(NavigatorEchoSyncSafeAreaShape);

// The echo plug-in answering a text of the cookie answer's length (20 cookies, 159 characters).
void NavigatorEchoSyncCookieSize(benchmark::State& state)
{
    auto& page = navigatorPage();
    page.run("var cookieSized = vorn.bridge.execSync('Navigator', 'getCookie', ['http://d7.test/shop/']);");
    navigatorLoop(state, "vorn.bridge.execSync('Echo', 'echoSync', [cookieSized])",
        "vorn.bridge.execSync('Echo', 'echoSync', [cookieSized]) !== undefined");
}
BENCHMARK(NavigatorEchoSyncCookieSize);

} // namespace

// CPU time: on a shared machine it moves less than the wall clock, and nothing here waits.
const bench::Ratios navigatorRatios {
    { bench::cpuTime("NavigatorSafeAreaInsets"), bench::cpuTime("NavigatorEchoSyncBeside"), 1.5 },
    { bench::cpuTime("NavigatorIsFullScreen"), bench::cpuTime("NavigatorEchoSyncBeside"), 1.5 },
    { bench::cpuTime("NavigatorGetCookieOf1000"), bench::cpuTime("NavigatorEchoSyncBeside"), 3 },
};
