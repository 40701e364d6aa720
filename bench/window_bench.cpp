// The window model's cost: opening, showing and closing 1,000 windows that load a one-line page,
// beside loading the same page into 1,000 bare legacy web views in the same run (the least any
// window costs). Memory is read after a warm-up and after the runs: the windows must leave nothing
// behind.
#include "bench/BenchPage.h"
#include "bench/Ratio.h"
#include "platform/base/NSURLRequest.h"
#include "platform/kivbase/H5CoreWebviewCreateOptins.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/uikit/web/UIWebView.h"

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

constexpr int kWindows = 1000;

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

// Notes when a bare web view's load has ended.
class LoadWaiter final : public rt::Object {
    RT_CLASS(LoadWaiter, rt::Object)
public:
    void finished(UIWebView*) { done = true; }
    void failed(UIWebView*, NSError*) { done = true; }
    bool done { false };
};

struct OneLinePage {
    std::unique_ptr<TemporaryApp> folder { std::make_unique<TemporaryApp>("", "<p>One line</p>") };
    rt::Ref<NSURL> url { NSURL::fileURLWithPath(folder->launchPage()) };

    rt::Ref<QNDCoreAppContext> application(const std::string& id) const
    {
        AppManifest manifest;
        manifest.folder = folder->appFolder();
        manifest.id = id;
        manifest.launchPath = "index.html";
        return QNDCoreAppContext::contextWithManifest(manifest);
    }
};

// Opens, shows, loads and closes `count` windows.
void openShowClose(const OneLinePage& page, QNDCoreAppContext& app, int count)
{
    for (int i = 0; i < count; ++i) {
        auto options = H5CoreWebviewCreateOptins::createOptions();
        options->setUUID(nsstr("w" + std::to_string(i)));
        auto frame = app.createWebview(nsstr(page.url->absoluteString()), options.get());
        if (!frame)
            std::abort();
        app.appWindow()->showFrame(frame);
        waitUntilLoaded(*frame);
        app.appWindow()->closeFrame(frame);
    }
    dsp::runFor(std::chrono::milliseconds(20));
}

// Loads the page into `count` bare web views, one after the other.
void loadBare(const OneLinePage& page, int count)
{
    for (int i = 0; i < count; ++i) {
        auto web = rt::make<UIWebView>(CGRect { {}, { 375, 812 } });
        auto waiter = rt::make<LoadWaiter>();
        web->setDelegate(waiter);
        web->loadRequest(NSURLRequest::requestWithURL(page.url));
        while (!waiter->done)
            dsp::runFor(std::chrono::milliseconds(1));
    }
    dsp::runFor(std::chrono::milliseconds(20));
}

// Memory is read after a first round that warms the allocators and caches up, so what grows is
// what the windows (or web views) leave behind.
constexpr int kWarmUp = 200;

void WindowsOpenShowClose(benchmark::State& state)
{
    OneLinePage page;
    auto app = page.application("windows");
    QNDCore::setWebEngineClassName("H5WEUIWebview");
    openShowClose(page, *app, kWarmUp);
    long before = residentKilobytes();
    for (auto _ : state)
        openShowClose(page, *app, kWindows);
    state.counters["rss_kB_growth"] = static_cast<double>(residentKilobytes() - before);
    state.counters["windows_left"] = static_cast<double>(app->appWindow()->allFrames().size());
}
BENCHMARK(WindowsOpenShowClose)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BareWebViewsLoad(benchmark::State& state)
{
    OneLinePage page;
    loadBare(page, kWarmUp);
    long before = residentKilobytes();
    for (auto _ : state)
        loadBare(page, kWindows);
    state.counters["rss_kB_growth"] = static_cast<double>(residentKilobytes() - before);
}
BENCHMARK(BareWebViewsLoad)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames and page without the window manager: what the engine itself costs per page (it
// injects the page library into every page), to tell the window model's share.
void EngineFramesWithoutWindowManager(benchmark::State& state)
{
    OneLinePage page;
    auto app = page.application("frames");
    for (auto _ : state) {
        for (int i = 0; i < kWindows; ++i) {
            auto frame = QNDCoreAppFrame::frameWithID(nsstr("f"), app, "H5WEUIWebview");
            frame->loadPage(page.url);
            waitUntilLoaded(*frame);
            frame->close();
        }
    }
}
BENCHMARK(EngineFramesWithoutWindowManager)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

RT_IMPLEMENT(LoadWaiter)
{
    cls.method<&LoadWaiter::finished>("webViewDidFinishLoad:");
    cls.method<&LoadWaiter::failed>("webView:didFailLoadWithError:");
}

// The main thread's CPU time: both sides load pages on it, and the wall clock moves with the load.
const bench::Ratios windowRatios {
    { bench::cpuTime("WindowsOpenShowClose"), bench::cpuTime("BareWebViewsLoad"), 1.5 },
};
