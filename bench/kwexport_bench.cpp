// The video editor's exports beside the ffmpeg program doing the same work, in the same run:
//   - a trimming export (no effect, no overlay, rate 1): seconds 10 to 50 of a 60 s 1080p clip put
//     into a composition at zero, as the filtered export builds it, and written by the reader-writer
//     export session at preset 7 (1920 x 1080, 7.9 Mbit/s, High, no B-frames, AAC 128 kbit/s at
//     44.1 kHz stereo), beside `ffmpeg -ss 10 -t 40` re-encoding with the same settings, since the
//     editor always re-encodes.
// The clip (60 s of 1920 x 1080 at 30 frames a second with a tone) is made once per run with the
// ffmpeg program. Each row reports its time and its CPU time (all threads; for the tool, the
// child's): on a shared machine the CPU figure moves less.
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "editor/unopened/filters/KWAssetExportSession.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/dispatch/MainLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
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

    std::optional<std::string> clip()
    {
        std::string path = m_folder + "/clip60-1080.mp4";
        if (!fs::exists(path)
            && !bench::runTool(
                { "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=60", "-c:v",
                    "libx264", "-preset", "veryfast", "-b:v", "8M", "-c:a", "aac", "-shortest", "-y", path })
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

BENCHMARK(kwexportTrim40s1080p)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegTrim40s1080p)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

const bench::Ratios kwExportRatios {
    { "kwexportTrim40s1080p", "FfmpegTrim40s1080p", 1.3 },
};
