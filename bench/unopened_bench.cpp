// The video editor's first picture: kw_firstImageWithSize:error: on the 1080p clip (4 s of
// testsrc2 at 25 frames a second, bench/EngineClip.h) at its full size, decoded into a bitmap of its
// own, beside `ffmpeg -i clip.mp4 -frames:v 1 -f rawvideo -pix_fmt bgra -` in the same run. Each of
// our iterations opens the asset afresh, as the tool opens the file.
#include "bench/EngineClip.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "editor/unopened/video/AVAssetKWAssetDegress.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSURL.h"

#include <benchmark/benchmark.h>

namespace {

void UnopenedFirstImage1080p(benchmark::State& state)
{
    const auto& clip = bench::clip1080p();
    if (!clip.ok) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    for (auto _ : state) {
        auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(clip.path));
        auto image = AVAssetKWAssetDegress::kw_firstImageWithSize(asset, { 1920, 1080 }, nullptr);
        if (!image || image->CGImage()->width() != 1920) {
            state.SkipWithError("no picture");
            return;
        }
        benchmark::DoNotOptimize(image->CGImage()->bytes().data());
    }
}

void UnopenedFfmpegFirstFrame1080p(benchmark::State& state)
{
    const auto& clip = bench::clip1080p();
    if (!clip.ok) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    for (auto _ : state) {
        auto run = bench::runTool({ "ffmpeg", "-v", "error", "-i", clip.path, "-frames:v", "1", "-f",
            "rawvideo", "-pix_fmt", "bgra", "-" });
        if (!run.ok || run.output.size() != 1920u * 1080u * 4u) {
            state.SkipWithError("ffmpeg gave no frame");
            return;
        }
    }
}

} // namespace

BENCHMARK(UnopenedFirstImage1080p)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(UnopenedFfmpegFirstFrame1080p)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios unopenedRatios {
    { "UnopenedFirstImage1080p", "UnopenedFfmpegFirstFrame1080p", 1.2 },
};

} // namespace
