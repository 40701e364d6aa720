// A weex page's video component over the engine's 1080p clip (bench/EngineClip.h):
// WeexVideoComponentFirstFrame1080p runs `weex.createElement("video", …)` with the clip and
// autoplay and pumps the main loop until the component's engine has shown its first frame, beside
// FfmpegFirstFrame1080p (the ffmpeg command line decoding that frame to raw BGRA, in
// mediaengine_bench.cpp). The difference from MediaEngineFirstFrame1080p is what the component,
// its context and the player view add on the way.
#include "bench/EngineClip.h"
#include "bench/Ratio.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSURL.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXPage.h"
#include "platform/mediaengine/MpvMediaEngine.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/web/WebConsole.h"
#include "plugins/video/PGWXVideoComponent.h"
#include "plugins/video/WXH5VideoPlayView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using WeexVideoClock = std::chrono::steady_clock;

std::shared_ptr<WXPage> weexVideoBenchPage()
{
    devlog::setSink([](std::string_view) {});
    webconsole::setSink([](webconsole::Level, std::string_view) {});
    auto folder = std::filesystem::temp_directory_path() / ("weex-video-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "index.weex.js") << "var player = null;\n";
    auto page = WXPage::create(NSURL::fileURLWithPath((folder / "index.weex.js").string()), "weexvideobench");
    bool ran = page->run();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!ran)
        return nullptr;
    page->instance()->componentManager()->rootView()->setFrame({ {}, { 375, 600 } });
    return page;
}

void WeexVideoComponentFirstFrame1080p(benchmark::State& state)
{
    if (!bench::clip1080p().ok)
        return state.SkipWithError("ffmpeg could not make the clip");
    // A page plays only files inside the application's places; without an application those are
    // the public folders of the home directory, so the clip is linked into a home of the bench's own.
    auto home = std::filesystem::temp_directory_path() / ("weex-video-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "Documents");
    std::error_code linking;
    std::filesystem::create_hard_link(bench::clip1080p().path, home / "Documents/clip.mp4", linking);
    if (linking)
        std::filesystem::copy_file(bench::clip1080p().path, home / "Documents/clip.mp4", linking);
    std::string previousHome = paths::homeDirectory();
    paths::setHomeDirectory(home.string());
    struct RestoreHome {
        std::string previous;
        std::filesystem::path home;
        ~RestoreHome()
        {
            paths::setHomeDirectory(previous == paths::defaultHomeDirectory() ? std::string() : previous);
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        }
    } restoreHome { previousHome, home };
    auto page = weexVideoBenchPage();
    if (!page)
        return state.SkipWithError("no weex page");
    std::string make
        = "player = weex.createElement('video', { styles: { width: 320, height: 180 }, attributes: { "
          "src: '_documents/clip.mp4', autoplay: true } });";
    long ref = 0;
    for (auto _ : state) {
        auto start = WeexVideoClock::now();
        page->page().runScript(make, "bench", 1);
        auto component = rt::dynamicCast<PGWXVideoComponent>(
            page->instance()->componentManager()->componentForRef(std::to_string(++ref)));
        auto shown = [&] {
            auto context = component ? component->videoContext() : nullptr;
            auto view = context ? context->videoPlayView() : nullptr;
            auto engine = view ? rt::dynamicCast<MpvMediaEngine>(view->videoPlayer()) : nullptr;
            return engine && engine->framesShown() > 0;
        };
        bool done = dsp::runUntil(dsp::Clock::now() + 30s, shown);
        double seconds = std::chrono::duration<double>(WeexVideoClock::now() - start).count();
        component = nullptr;
        page->page().runScript("player.remove();", "bench", 1);
        dsp::runUntilIdle();
        if (!done)
            return state.SkipWithError("no frame shown");
        state.SetIterationTime(seconds);
    }
    page->close();
    dsp::runUntilIdle();
}
BENCHMARK(WeexVideoComponentFirstFrame1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

const bench::Ratios weexVideoRatios {
    { "WeexVideoComponentFirstFrame1080p", "FfmpegFirstFrame1080p", 1.6 },
};
