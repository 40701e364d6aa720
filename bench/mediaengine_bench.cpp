// The media player engine over libmpv beside FFmpeg, on one 1080p clip made once with ffmpeg (4 s of
// testsrc2 at 25 frames a second, a key frame every 2 s, and a tone):
//   - MediaEngineFirstFrame1080p: from making the engine to its first frame shown in its view,
//     beside FfmpegFirstFrame1080p, ffmpeg decoding the first frame to raw BGRA, and beside
//     LibavFirstFrame1080p, FFmpeg's libraries doing the same in this process: most of the
//     command's time is its own start-up, which flatters the engine; both rows in this process
//     are timed after five untimed openings, in the steady state a page's later videos meet;
//   - MediaEngineExactSeek1080p: an exact seek of an open, paused engine to the clip's middle
//     (between key frames) until that frame is shown, beside FfmpegSeekFrame1080p, ffmpeg decoding
//     the frame at that time (`-ss` before the input, which is exact) to raw BGRA, and beside
//     LibavSeekFrame1080p, the libraries opening the clip and decoding that frame in this process;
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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cmath>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kMiddle = "2.04";
constexpr double kMiddleSeconds = 2.04;
// Untimed openings before a first-frame row's timed ones.
constexpr int kWarmRounds = 5;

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
    // The first engines of a process fault in the memory that the decoders' threads keep in the
    // allocator (some 150 MB at 1080p, 40,000 page faults for the first engine, a hundred from the
    // fourth on); the figure is the steady state, and the peer row is warmed the same way.
    for (int i = 0; i < kWarmRounds; ++i) {
        if (auto warm = openToFirstFrame(false))
            warm->shutdown();
    }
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

// The in-process peer: libavformat opens the clip, libavcodec decodes from the key frame at or before
// `seconds` up to the frame shown at that time (an exact seek, as `-ss` before the input does) and
// libswscale turns it into BGRA, as the ffmpeg rows ask for. Decoding threads are as many as the
// machine has, as the command and libmpv choose. Answers the seconds that took; the teardown is not
// counted, as the engine's shutdown is not.
std::optional<double> libavFrameSeconds(const std::string& path, double seconds)
{
    auto start = EngineClock::now();
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    auto closeFormat = [](AVFormatContext* format) { avformat_close_input(&format); };
    std::unique_ptr<AVFormatContext, decltype(closeFormat)> format(opened, closeFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return std::nullopt;
    const AVStream& stream = *format->streams[index];
    auto freeCodec = [](AVCodecContext* context) { avcodec_free_context(&context); };
    std::unique_ptr<AVCodecContext, decltype(freeCodec)> decoder(avcodec_alloc_context3(codec), freeCodec);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0)
        return std::nullopt;
    decoder->pkt_timebase = stream.time_base;
    decoder->thread_count = 0;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;
    int64_t first = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
    int64_t target = first + std::llround(seconds * stream.time_base.den / stream.time_base.num);
    if (seconds > 0 && av_seek_frame(format.get(), index, target, AVSEEK_FLAG_BACKWARD) < 0)
        return std::nullopt;
    auto freePacket = [](AVPacket* packet) { av_packet_free(&packet); };
    auto freeFrame = [](AVFrame* frame) { av_frame_free(&frame); };
    std::unique_ptr<AVPacket, decltype(freePacket)> packet(av_packet_alloc(), freePacket);
    std::unique_ptr<AVFrame, decltype(freeFrame)> frame(av_frame_alloc(), freeFrame);
    if (!packet || !frame)
        return std::nullopt;
    // The frame shown at the target: the first whose time reaches it.
    auto landed = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            if (frame->best_effort_timestamp == AV_NOPTS_VALUE || frame->best_effort_timestamp >= target)
                return true;
        }
        return false;
    };
    bool found = false;
    while (!found && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            found = landed();
        av_packet_unref(packet.get());
    }
    if (!found && avcodec_send_packet(decoder.get(), nullptr) >= 0)
        found = landed();
    if (!found)
        return std::nullopt;
    int width = frame->width, height = frame->height;
    SwsContext* scaler = sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), width,
        height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return std::nullopt;
    std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
    uint8_t* planes[4] = { bgra.data(), nullptr, nullptr, nullptr };
    int strides[4] = { width * 4, 0, 0, 0 };
    int rows = sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, strides);
    double took = secondsSince(start);
    sws_freeContext(scaler);
    if (rows != height)
        return std::nullopt;
    benchmark::DoNotOptimize(bgra.data());
    return took;
}

void LibavFirstFrame1080p(benchmark::State& state)
{
    if (!clip1080p().ok)
        return state.SkipWithError("ffmpeg could not make the clip");
    // Warmed as the engine's row is.
    for (int i = 0; i < kWarmRounds; ++i)
        (void)libavFrameSeconds(clip1080p().path, 0);
    for (auto _ : state) {
        auto seconds = libavFrameSeconds(clip1080p().path, 0);
        if (!seconds)
            return state.SkipWithError("FFmpeg's libraries decoded no frame");
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(LibavFirstFrame1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void LibavSeekFrame1080p(benchmark::State& state)
{
    if (!clip1080p().ok)
        return state.SkipWithError("ffmpeg could not make the clip");
    for (auto _ : state) {
        auto seconds = libavFrameSeconds(clip1080p().path, kMiddleSeconds);
        if (!seconds)
            return state.SkipWithError("FFmpeg's libraries decoded no frame at the middle");
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(LibavSeekFrame1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
    // The same work in this process, without a command's start-up.
    { "MediaEngineFirstFrame1080p", "LibavFirstFrame1080p", 3 },
    { "MediaEngineExactSeek1080p", "LibavSeekFrame1080p", 3 },
    // Flat: what fifty more cycles leave in use is within a tenth of what was in use after the
    // warm-up. The resident size is shown for scale (see inUseMB).
    { bench::counter("MediaEngineCycles", "in_use_after_50_MB"),
        bench::counter("MediaEngineCycles", "in_use_warm_MB"), 1.1 },
    { bench::counter("MediaEngineCycles", "rss_after_50_MB"),
        bench::counter("MediaEngineCycles", "rss_warm_MB"), bench::noTarget },
};
