// The video editor's exports beside the ffmpeg program doing the same work, in the same run:
//   - a trimming export (no effect, no overlay, rate 1): seconds 10 to 50 of a 60 s 1080p clip put
//     into a composition at zero, as the filtered export builds it, and written by the reader-writer
//     export session at preset 7 (1920 x 1080, 7.9 Mbit/s, High, no B-frames, AAC 128 kbit/s at
//     44.1 kHz stereo), beside `ffmpeg -ss 10 -t 40` re-encoding with the same settings, since the
//     editor always re-encodes.
//   - a filtered export: the same range of the clip through KWFilterVideoExportSession with effect 5
//     (the 601 luma grey), a red sticker overlay and one 7 s music file looped under the clip's own
//     sound and fading to 0.3, beside the program with the equivalent filters (trim, the grey as a
//     colour matrix, overlay of the same picture, amix with a volume ramp, libx264 at 7.9 Mbit/s,
//     AAC 128 kbit/s). Its peak memory rise is also shown for 13 s out of a 20 s clip beside 40 s out
//     of the 60 s clip: what the export holds must not grow with the length. Each export's rise
//     is measured from the same state, with what earlier ones left kept given back.
// The clip (60 s of 1920 x 1080 at 30 frames a second with a tone) is made once per run with the
// ffmpeg program. Each row reports its time and its CPU time (all threads; for the tool, the
// child's): on a shared machine the CPU figure moves less.
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "editor/KWContext.h"
#include "editor/KWFilterEffects.h"
#include "editor/unopened/filters/KWAssetExportSession.h"
#include "editor/unopened/filters/KWFilterVideoExportSession.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <malloc.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class KWExportBench final {
public:
    static KWExportBench& shared()
    {
        static KWExportBench instance;
        return instance;
    }

    const std::string& folder() const { return m_folder; }

    // A clip of `seconds` (60 unless asked).
    std::optional<std::string> clip(int seconds = 60)
    {
        std::string length = std::to_string(seconds);
        std::string path = m_folder + "/clip" + length + "-1080.mp4";
        if (!fs::exists(path)
            && !bench::runTool(
                { "ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                    "testsrc2=size=1920x1080:rate=30:duration=" + length, "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100:duration=" + length, "-c:v", "libx264", "-preset",
                    "veryfast", "-b:v", "8M", "-c:a", "aac", "-shortest", "-y", path })
                    .ok)
            return std::nullopt;
        return path;
    }
    // 7 s of a 660 Hz tone: the music under the filtered export.
    std::optional<std::string> music()
    {
        std::string path = m_folder + "/music7.m4a";
        if (!fs::exists(path)
            && !bench::runTool(
                { "ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                    "sine=frequency=660:sample_rate=44100:duration=7", "-c:a", "aac", "-y", path })
                    .ok)
            return std::nullopt;
        return path;
    }
    // The sticker over the frame as the program lays it: transparent 1920 x 1080 with the red
    // rectangle where the export's overlay view draws it (kwExportOverlayView, stretched 5x).
    std::optional<std::string> overlayPicture()
    {
        std::string path = m_folder + "/overlay.png";
        if (!fs::exists(path)
            && !bench::runTool({ "ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "color=c=black@0:s=1920x1080,format=rgba,"
                                   "drawbox=x=100:y=100:w=400:h=300:color=red@1:t=fill",
                                   "-frames:v", "1", "-y", path })
                    .ok)
            return std::nullopt;
        return path;
    }

private:
    KWExportBench()
    {
        m_folder = (fs::temp_directory_path() / ("kwexport-bench-" + std::to_string(::getpid()))).string();
        fs::create_directories(m_folder);
    }
    ~KWExportBench() { fs::remove_all(m_folder); }
    std::string m_folder;
};

// Seconds 10 to 50 of the clip at zero, its sound kept, as the filtered export composes a trim.
rt::Ref<AVMutableComposition> kwExportTrimmed(const std::string& clip)
{
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(clip));
    auto composition = AVMutableComposition::composition();
    CMTimeRange range = CMTimeRangeMake(CMTimeMake(10, 1), CMTimeMake(40, 1));
    for (auto type : { AVMediaTypeVideo, AVMediaTypeAudio }) {
        auto tracks = asset->tracksWithMediaType(type);
        auto source = rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndexOrNil(0));
        if (!source)
            return nullptr;
        auto track = composition->addMutableTrackWithMediaType(type, 0);
        track->setPreferredTransform(source->preferredTransform());
        if (!track->insertTimeRange(range, source, kCMTimeZero))
            return nullptr;
    }
    return composition;
}

void kwexportTrim40s1080p(benchmark::State& state)
{
    auto& bench = KWExportBench::shared();
    auto clip = bench.clip();
    if (!clip) {
        state.SkipWithError("cannot make the clip");
        return;
    }
    std::string output = bench.folder() + "/trimmed.mp4";
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(output);
        auto composition = kwExportTrimmed(*clip);
        if (!composition) {
            state.SkipWithError("cannot compose the clip");
            return;
        }
        auto session = KWAssetExportSession::exportSessionWithAsset(composition, 7);
        session->setOutputURL(NSURL::fileURLWithPath(output));
        session->setOutputFileType(nsstr(AVFileTypeMPEG4));
        state.ResumeTiming();
        double before = bench::processCPUSeconds();
        long status = -1;
        session->exportAsynchronouslyWithCompletionHandler(
            [&status, raw = session.get()] { status = raw->status(); });
        dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(10), [&status] { return status >= 0; });
        cpu += bench::processCPUSeconds() - before;
        if (status != 3) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

void FfmpegTrim40s1080p(benchmark::State& state)
{
    auto& bench = KWExportBench::shared();
    auto clip = bench.clip();
    if (!clip) {
        state.SkipWithError("cannot make the clip");
        return;
    }
    std::string output = bench.folder() + "/ffmpeg-trimmed.mp4";
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
        auto run = bench::runTool({ "ffmpeg", "-v", "error", "-y", "-ss", "10", "-t", "40", "-i", *clip,
            "-c:v", "libx264", "-b:v", "7900k", "-profile:v", "high", "-bf", "0", "-c:a", "aac", "-b:a",
            "128k", "-ar", "44100", "-ac", "2", output });
        if (!run.ok) {
            state.SkipWithError("the tool failed");
            return;
        }
        cpu += run.cpuSeconds;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

// A 384 x 216 point overlay with an 80 x 60 red sticker at (20, 20): 1920 x 1080 once stretched.
rt::Ref<UIView> kwExportOverlayView()
{
    auto overlay = rt::make<UIView>(CGRectMake(0, 0, 384, 216));
    auto sticker = rt::make<UIView>(CGRectMake(20, 20, 80, 60));
    sticker->setBackgroundColor(UIColor::redColor());
    overlay->addSubview(sticker);
    return overlay;
}

// The filtered export of the middle two thirds of a clip of state.range(0) seconds (10 to 50 s of
// the 60 s clip).
void kwexportFiltered1080p(benchmark::State& state)
{
    auto& bench = KWExportBench::shared();
    int seconds = static_cast<int>(state.range(0));
    auto clip = bench.clip(seconds);
    auto music = bench.music();
    if (!clip || !music) {
        state.SkipWithError("cannot make the clip");
        return;
    }
    std::string output = bench.folder() + "/filtered.mp4";
    double cpu = 0;
    long peakRise = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(output);
        auto session = KWFilterVideoExportSession::initWithURL(NSURL::fileURLWithPath(*clip));
        session->setTimeRange(CMTimeRangeMake(CMTimeMake(seconds / 6, 1), CMTimeMake(seconds * 2 / 3, 1)));
        session->setFilter(KWFilterForType(5));
        session->setOverlayView(kwExportOverlayView());
        session->setAudioUrls(NSArray::array({ rt::Id(NSURL::fileURLWithPath(*music)) }));
        session->setOutputURL(NSURL::fileURLWithPath(output));
        // Each export starts from much the same state: what an earlier one left in the process's
        // keeping (Core Image's buffers, the allocator's free memory) is given back first, or the
        // row that runs second would draw on it and rise less. Only what a thread keeps for its
        // next picture (its converter and one frame of rows, about 12 MB at 1080p) stays, and that
        // counts against the row that runs first.
        ci::FloatBuffer::releasePool();
        malloc_trim(0);
        bench::resetPeakResident();
        long start = bench::statusKilobytes("VmHWM:");
        state.ResumeTiming();
        double before = bench::processCPUSeconds();
        bool done = false;
        rt::Ref<NSError> failure;
        session->exportAsynchronouslyWithCompletionHandler([&](rt::Ref<NSError> error) {
            failure = error;
            done = true;
        });
        dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(10), [&done] { return done; });
        cpu += bench::processCPUSeconds() - before;
        peakRise = std::max(peakRise, bench::statusKilobytes("VmHWM:") - start);
        if (!done || failure) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["peak_rise_MB"] = static_cast<double>(peakRise) / 1024.0;
}

// One 1080p frame as the export's handler filters it and the compositor renders it: state.range(0)
// picks the work (0 the effect and the overlay, 1 the effect only, 2 the overlay only), to show
// where a filtered frame's time goes.
void kwexportFilteredFrame1080p(benchmark::State& state)
{
    auto session = KWFilterVideoExportSession::initWithAsset(nullptr);
    if (state.range(0) != 2)
        session->setFilter(KWFilterForType(5));
    if (state.range(0) != 1)
        session->setOverlayView(kwExportOverlayView());
    const CGSize size = CGSizeMake(1920, 1080);
    auto filter = session->generateRenderingFilterForVideoSize(size);
    auto frame = CVPixelBuffer::create(1920, 1080, kCVPixelFormatType_32BGRA);
    if (!filter || !frame) {
        state.SkipWithError("cannot make the filter");
        return;
    }
    frame->lockBaseAddress(0);
    for (size_t y = 0; y < 1080; ++y) {
        uint8_t* row = frame->baseAddress() + y * frame->bytesPerRow();
        for (size_t x = 0; x < 1920; ++x) {
            row[4 * x] = static_cast<uint8_t>(x);
            row[4 * x + 1] = static_cast<uint8_t>(y);
            row[4 * x + 2] = static_cast<uint8_t>(x + y);
            row[4 * x + 3] = 255;
        }
    }
    frame->unlockBaseAddress(0);
    auto context = CIContext::contextWithOptions(KWContextDefaultOptions().get());
    auto source = CIImage::imageWithCVPixelBuffer(frame.get());
    double time = 0;
    for (auto _ : state) {
        auto image = filter->imageByProcessingImage(source, time);
        auto pixels = CVPixelBuffer::create(1920, 1080, kCVPixelFormatType_32BGRA);
        if (!image || !pixels || !context->render(image.get(), pixels.get())) {
            state.SkipWithError("the frame cannot be rendered");
            return;
        }
        time += 1.0 / 30;
    }
}

void FfmpegFiltered40s1080p(benchmark::State& state)
{
    auto& bench = KWExportBench::shared();
    auto clip = bench.clip();
    auto music = bench.music();
    auto overlay = bench.overlayPicture();
    if (!clip || !music || !overlay) {
        state.SkipWithError("cannot make the clip");
        return;
    }
    std::string output = bench.folder() + "/ffmpeg-filtered.mp4";
    // The grey is the 601 luma in every channel; the music loops, is cut to the range and fades
    // linearly from 1 to 0.3 over it, then is summed with the clip's own sound unscaled.
    std::string graph = "[0:v]colorchannelmixer=.299:.587:.114:0:.299:.587:.114:0:.299:.587:.114[grey];"
                        "[grey][1:v]overlay=0:0[v];"
                        "[2:a]atrim=duration=40,volume='1-0.7*t/40':eval=frame[music];"
                        "[0:a][music]amix=inputs=2:duration=first:normalize=0[a]";
    double cpu = 0;
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
        auto run = bench::runTool({ "ffmpeg", "-v", "error", "-y", "-ss", "10", "-t", "40", "-i", *clip, "-i",
            *overlay, "-stream_loop", "-1", "-i", *music, "-filter_complex", graph, "-map", "[v]", "-map",
            "[a]", "-c:v", "libx264", "-b:v", "7900k", "-profile:v", "high", "-bf", "0", "-c:a", "aac",
            "-b:a", "128k", "-ar", "44100", "-ac", "2", output });
        if (!run.ok) {
            state.SkipWithError("the tool failed");
            return;
        }
        cpu += run.cpuSeconds;
        peak = std::max(peak, run.peakKilobytes);
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

BENCHMARK(kwexportTrim40s1080p)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegTrim40s1080p)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(kwexportFiltered1080p)
    ->Arg(60)
    ->Arg(20)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(kwexportFilteredFrame1080p)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegFiltered40s1080p)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

const bench::Ratios kwExportRatios {
    { "kwexportTrim40s1080p", "FfmpegTrim40s1080p", 1.3 },
    { "kwexportFiltered1080p/60", "FfmpegFiltered40s1080p", 1.3 },
    // Flat in the length: 40 s of a 60 s clip holds no more than 13 s of a 20 s one.
    { bench::counter("kwexportFiltered1080p/60", "peak_rise_MB"),
        bench::counter("kwexportFiltered1080p/20", "peak_rise_MB"), 1.25 },
    { bench::counter("kwexportFiltered1080p/60", "peak_rise_MB"),
        bench::counter("FfmpegFiltered40s1080p", "peak_MB"), bench::noTarget },
};
