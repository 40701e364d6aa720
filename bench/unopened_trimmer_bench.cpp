// The trimmer's strip of a 60 s 1080p clip (testsrc2 at 25 frames a second, a key frame every 2 s,
// made once per run): 15 thumbnails 150 pixels high (a 50-point strip on a scale-3 screen), from
// setAsset: until the last one lies in the strip, beside the ffmpeg command line making the same
// 15 frames one after another (`-ss t -i clip -frames:v 1 -vf scale=-2:150`), each run opening the
// file afresh as the trimmer's new generator does.
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "editor/unopened/video/KWVideoTrimmerView.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIScreen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr int kTrimmerBenchSeconds = 60;
constexpr size_t kTrimmerBenchThumbnails = 15;

struct TrimmerBenchClip {
    std::string path;
    bool ok { false };
};

const TrimmerBenchClip& trimmerBenchClip()
{
    static const TrimmerBenchClip clip = [] {
        TrimmerBenchClip made;
        auto folder
            = std::filesystem::temp_directory_path() / ("trimmer-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        made.path = (folder / "clip60.mp4").string();
        made.ok = bench::runTool(
            { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-t",
                std::to_string(kTrimmerBenchSeconds), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                "yuv420p", "-g", "50", made.path })
                      .ok;
        return made;
    }();
    return clip;
}

void UnopenedTrimmerStrip1080p(benchmark::State& state)
{
    const auto& clip = trimmerBenchClip();
    if (!clip.ok) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    UIScreen::setMainScreen(UIScreen::kPhoneSize, 3, UIScreen::kPhoneSafeArea);
    for (auto _ : state) {
        auto trimmer = rt::make<KWVideoTrimmerView>(CGRect { {}, { 375, 74 } });
        trimmer->setAsset(AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(clip.path)));
        bool filled = dsp::runUntil(dsp::Clock::now() + 60s,
            [&] { return trimmer->contentView()->subviews().size() >= kTrimmerBenchThumbnails; });
        if (!filled || trimmer->requestTimes().size() != kTrimmerBenchThumbnails) {
            state.SkipWithError("the strip was not filled");
            break;
        }
    }
    UIScreen::resetForTests();
}

void UnopenedFfmpegStripFrames1080p(benchmark::State& state)
{
    const auto& clip = trimmerBenchClip();
    if (!clip.ok) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < kTrimmerBenchThumbnails; ++i) {
            char at[32];
            std::snprintf(at, sizeof at, "%.3f",
                static_cast<double>(kTrimmerBenchSeconds) * static_cast<double>(i) / kTrimmerBenchThumbnails);
            auto run = bench::runTool({ "ffmpeg", "-v", "error", "-ss", at, "-i", clip.path, "-frames:v", "1",
                "-vf", "scale=-2:150", "-f", "rawvideo", "-pix_fmt", "bgra", "-" });
            if (!run.ok || run.output.empty()) {
                state.SkipWithError("ffmpeg gave no frame");
                return;
            }
        }
    }
}

} // namespace

BENCHMARK(UnopenedTrimmerStrip1080p)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(UnopenedFfmpegStripFrames1080p)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios unopenedTrimmerRatios {
    { "UnopenedTrimmerStrip1080p", "UnopenedFfmpegStripFrames1080p", 1.0 },
};

} // namespace
