// The media player engine over libmpv beside the ffmpeg command line, on one 1080p clip made once
// with ffmpeg (4 s of testsrc2 at 25 frames a second, a key frame every 2 s, and a tone):
//   - MediaEngineFirstFrame1080p: from making the engine to its first frame shown in its view,
//     beside FfmpegFirstFrame1080p, ffmpeg decoding the first frame to raw BGRA;
//   - MediaEngineExactSeek1080p: an exact seek of an open, paused engine to the clip's middle
//     (between key frames) until that frame is shown, beside FfmpegSeekFrame1080p, ffmpeg decoding
//     the frame at that time (`-ss` before the input, which is exact) to raw BGRA;
//   - MediaEngineCycles: fifty cycles of making an engine, playing to its first frame and shutting
//     it down, after five to warm up; the memory in use after them beside what was in use after
//     the warm-up shows whether anything is left behind.
#include "bench/EngineClip.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/mediaengine/MpvMediaEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kMiddle = "2.04";
constexpr double kMiddleSeconds = 2.04;

using bench::clip1080p;

using EngineClock = std::chrono::steady_clock;

double secondsSince(EngineClock::time_point start)
{
    return std::chrono::duration<double>(EngineClock::now() - start).count();
}

// Makes an engine of the clip and pumps the main loop until its first frame is shown.
rt::Ref<MpvMediaEngine> openToFirstFrame(bool play, rt::Ref<MediaEngineOptions> options = nullptr)
{
    auto engine = MpvMediaEngine::make(
        NSURL::fileURLWithPath(clip1080p().path), options ? *options : *MediaEngineOptions::defaultOptions());
    if (!engine)
        return nullptr;
    if (play)
        engine->play();
    else
        engine->prepareToPlay();
    if (!dsp::runUntil(dsp::Clock::now() + 30s, [&] { return engine->framesShown() > 0; })) {
        engine->shutdown();
        return nullptr;
    }
    return engine;
}

void MediaEngineFirstFrame1080p(benchmark::State& state)
{
    if (!clip1080p().ok)
        return state.SkipWithError("ffmpeg could not make the clip");
    for (auto _ : state) {
        auto start = EngineClock::now();
        auto engine = openToFirstFrame(false);
        double seconds = secondsSince(start);
        if (!engine)
            return state.SkipWithError("no frame shown");
        engine->shutdown();
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(MediaEngineFirstFrame1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void FfmpegFirstFrame1080p(benchmark::State& state)
{
    if (!clip1080p().ok)
        return state.SkipWithError("ffmpeg could not make the clip");
    for (auto _ : state) {
        auto run = bench::runTool({ "ffmpeg", "-v", "error", "-y", "-i", clip1080p().path, "-frames:v", "1",
                                      "-f", "rawvideo", "-pix_fmt", "bgra", "first.bgra" },
            clip1080p().folder);
        if (!run.ok)
            return state.SkipWithError("ffmpeg failed");
    }
}
BENCHMARK(FfmpegFirstFrame1080p)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void MediaEngineExactSeek1080p(benchmark::State& state)
{
    if (!clip1080p().ok)
        return state.SkipWithError("ffmpeg could not make the clip");
    auto options = MediaEngineOptions::defaultOptions();
    options->setPlayerOptionInt("enable-accurate-seek", 1);
    for (auto _ : state) {
        auto engine = openToFirstFrame(false, options);
        if (!engine)
            return state.SkipWithError("no frame shown");
        auto shown = engine->framesShown();
        auto start = EngineClock::now();
        engine->setCurrentPlaybackTime(kMiddleSeconds);
        bool landed = dsp::runUntil(dsp::Clock::now() + 30s,
            [&] { return engine->seeksCompleted() == 1 && engine->framesShown() > shown; });
        double seconds = secondsSince(start);
        double position = engine->currentPlaybackTime();
        engine->shutdown();
        if (!landed || std::abs(position - kMiddleSeconds) > 0.001)
            return state.SkipWithError("the seek did not land");
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(MediaEngineExactSeek1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void FfmpegSeekFrame1080p(benchmark::State& state)
{
    if (!clip1080p().ok)
        return state.SkipWithError("ffmpeg could not make the clip");
    for (auto _ : state) {
        auto run = bench::runTool({ "ffmpeg", "-v", "error", "-y", "-ss", kMiddle, "-i", clip1080p().path,
                                      "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "middle.bgra" },
            clip1080p().folder);
        if (!run.ok)
            return state.SkipWithError("ffmpeg failed");
    }
}
BENCHMARK(FfmpegSeekFrame1080p)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// What the cycles leave behind is read two ways. The allocator's bytes in use (all arenas, and
// the large blocks it maps) is the figure held to a target: libmpv starts a dozen threads per
// engine, and the C library gives new threads arenas of their own, up to eight per core, each
// keeping the pages that its small live blocks pin, so the resident size rises by some 40 MB over
// the first hundred cycles and then stays, whatever is left behind. The resident size (after the
// allocator handed back what it could) is shown beside it.
double inUseMB()
{
    struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double residentMB()
{
    ::malloc_trim(0);
    return double(bench::statusKilobytes("VmRSS:")) / 1024.0;
}

void MediaEngineCycles(benchmark::State& state)
{
    if (!clip1080p().ok)
        return state.SkipWithError("ffmpeg could not make the clip");
    auto cycle = [] {
        auto engine = openToFirstFrame(true);
        if (!engine)
            return false;
        engine->shutdown();
        engine = nullptr;
        dsp::runUntilIdle();
        return true;
    };
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i)
            if (!cycle())
                return state.SkipWithError("no frame shown");
        double warmInUse = inUseMB();
        double warmResident = residentMB();
        for (int i = 0; i < 50; ++i)
            if (!cycle())
                return state.SkipWithError("no frame shown");
        state.counters["in_use_warm_MB"] = warmInUse;
        state.counters["in_use_after_50_MB"] = inUseMB();
        state.counters["rss_warm_MB"] = warmResident;
        state.counters["rss_after_50_MB"] = residentMB();
    }
}
BENCHMARK(MediaEngineCycles)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

const bench::Ratios mediaEngineRatios {
    { "MediaEngineFirstFrame1080p", "FfmpegFirstFrame1080p", 1.5 },
    { "MediaEngineExactSeek1080p", "FfmpegSeekFrame1080p", 1.5 },
    // Flat: what fifty more cycles leave in use is within a tenth of what was in use after the
    // warm-up. The resident size is shown for scale (see inUseMB).
    { bench::counter("MediaEngineCycles", "in_use_after_50_MB"),
        bench::counter("MediaEngineCycles", "in_use_warm_MB"), 1.1 },
    { bench::counter("MediaEngineCycles", "rss_after_50_MB"),
        bench::counter("MediaEngineCycles", "rss_warm_MB"), bench::noTarget },
};
