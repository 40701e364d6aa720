// The image generator's picture at 10 s of a 20 s 1080p clip (exact: zero tolerances, so it
// decodes forward from the key frame before, as the tool does), beside
// `ffmpeg -ss 10 -i clip.mp4 -frames:v 1 -f rawvideo -pix_fmt bgra -` in the same run. Each of our
// iterations opens the asset afresh, as the tool opens the file. A row with the default tolerance
// (a key frame near the time will do) is shown for scale.
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/avfoundation/AVAssetImageGenerator.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSURL.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

class VideoFramesBench final {
public:
    static VideoFramesBench& shared()
    {
        static VideoFramesBench instance;
        return instance;
    }

    // 20 s of testsrc2 at 1920 × 1080, 30 frames a second, x264 with its default key frame spacing.
    std::optional<std::string> clip()
    {
        std::string path = m_folder + "/clip.mp4";
        if (!fs::exists(path)
            && !bench::runTool(
                { "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "20",
                    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-y", path })
                    .ok)
            return std::nullopt;
        return path;
    }

private:
    VideoFramesBench()
    {
        std::string pattern = (fs::temp_directory_path() / "videoframes-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
    }
    ~VideoFramesBench()
    {
        std::error_code ignored;
        if (!m_folder.empty())
            fs::remove_all(m_folder, ignored);
    }
    std::string m_folder;
};

void generatorFrame(benchmark::State& state, bool exact)
{
    auto path = VideoFramesBench::shared().clip();
    if (!path) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    for (auto _ : state) {
        auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*path));
        auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
        if (exact) {
            generator->setRequestedTimeToleranceBefore(kCMTimeZero);
            generator->setRequestedTimeToleranceAfter(kCMTimeZero);
        }
        CMTime actual;
        auto image = generator->copyCGImageAtTime(CMTimeMake(10, 1), &actual, nullptr);
        if (!image || image->width() != 1920) {
            state.SkipWithError("no picture");
            return;
        }
        benchmark::DoNotOptimize(image->bytes().data());
    }
}

void GeneratorFrameAt10s(benchmark::State& state)
{
    generatorFrame(state, true);
}

void GeneratorNearFrameAt10s(benchmark::State& state)
{
    generatorFrame(state, false);
}

void FfmpegFrameAt10s(benchmark::State& state)
{
    auto path = VideoFramesBench::shared().clip();
    if (!path) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    for (auto _ : state) {
        auto run = bench::runTool({ "ffmpeg", "-v", "error", "-ss", "10", "-i", *path, "-frames:v", "1", "-f",
            "rawvideo", "-pix_fmt", "bgra", "-" });
        if (!run.ok || run.output.size() != 1920u * 1080u * 4u) {
            state.SkipWithError("ffmpeg gave no frame");
            return;
        }
    }
}

} // namespace

BENCHMARK(GeneratorFrameAt10s)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GeneratorNearFrameAt10s)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegFrameAt10s)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios videoFramesRatios {
    { "GeneratorFrameAt10s", "FfmpegFrameAt10s", 1.2 },
    { "GeneratorNearFrameAt10s", "FfmpegFrameAt10s", bench::noTarget },
};

} // namespace
