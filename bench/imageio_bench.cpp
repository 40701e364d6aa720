// Image sources and destinations beside the vips programs doing the same work, in the same run:
//   - every frame of a 120-frame 480 × 360 GIF decoded, beside `vips avg in.gif[n=-1]`;
//   - the same GIF read and written again frame by frame with its delays, beside
//     `vips copy in.gif[n=-1] out.gif`;
//   - 256-pixel thumbnails of 50 JPEGs of 4032 × 3024, each written as a JPEG file, beside
//     `vipsthumbnail --size 256` over the same files.
// The inputs are made once per run in a temporary folder with the ffmpeg program.
#include "bench/PhotoFiles.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/CGImageSource.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kThumbnailFiles = 50;

class ImageIOBench final {
public:
    static ImageIOBench& shared()
    {
        static ImageIOBench instance;
        return instance;
    }

    const std::string& folder() const { return m_folder.path(); }

    // 120 frames of ffmpeg's moving test picture, 480 × 360, ten a second.
    std::optional<std::string> animation()
    {
        std::string path = m_folder / "in.gif";
        if (!fs::exists(path)
            && !bench::runTool({ "ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "testsrc2=size=480x360:rate=10", "-frames:v", "120", "-y", path })
                    .ok)
            return std::nullopt;
        return path;
    }

    // 50 photos of 4032 × 3024.
    std::optional<std::vector<std::string>> photos()
    {
        return bench::cameraPhotos(m_folder.path(), kThumbnailFiles);
    }

private:
    ImageIOBench() = default;
    TemporaryFolder m_folder;
};

rt::Ref<NSDictionary> noCache()
{
    auto options = NSMutableDictionary::dictionary();
    options->setObject(NSNumber::numberWithBool(false), kCGImageSourceShouldCache);
    return options;
}

void ImageSourceGIFFrames(benchmark::State& state)
{
    auto path = ImageIOBench::shared().animation();
    if (!path) {
        state.SkipWithError("ffmpeg could not make the GIF");
        return;
    }
    auto options = noCache();
    for (auto _ : state) {
        auto source = CGImageSourceCreateWithURL(NSURL::fileURLWithPath(*path).get(), options.get());
        size_t count = CGImageSourceGetCount(source.get());
        if (count != 120) {
            state.SkipWithError("the GIF does not read as 120 frames");
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            auto frame = CGImageSourceCreateImageAtIndex(source.get(), i, nullptr);
            if (!frame) {
                state.SkipWithError("a frame did not decode");
                return;
            }
            benchmark::DoNotOptimize(frame->bytes().data());
        }
    }
}

void VipsAvgGIFFrames(benchmark::State& state)
{
    auto path = ImageIOBench::shared().animation();
    if (!path) {
        state.SkipWithError("ffmpeg could not make the GIF");
        return;
    }
    for (auto _ : state) {
        if (!bench::runTool({ "vips", "avg", *path + "[n=-1]" }).ok) {
            state.SkipWithError("vips avg failed");
            return;
        }
    }
}

void ImageDestinationGIFReencode(benchmark::State& state)
{
    auto path = ImageIOBench::shared().animation();
    if (!path) {
        state.SkipWithError("ffmpeg could not make the GIF");
        return;
    }
    std::string out = ImageIOBench::shared().folder() + "/ours.gif";
    auto options = noCache();
    for (auto _ : state) {
        auto source = CGImageSourceCreateWithURL(NSURL::fileURLWithPath(*path).get(), options.get());
        size_t count = CGImageSourceGetCount(source.get());
        auto destination
            = CGImageDestinationCreateWithURL(NSURL::fileURLWithPath(out).get(), kUTTypeGIF, count, nullptr);
        CGImageDestinationSetProperties(
            destination.get(), CGImageSourceCopyProperties(source.get(), nullptr).get());
        for (size_t i = 0; i < count; ++i) {
            auto frame = CGImageSourceCreateImageAtIndex(source.get(), i, nullptr);
            auto properties = CGImageSourceCopyPropertiesAtIndex(source.get(), i, nullptr);
            CGImageDestinationAddImage(destination.get(), frame.get(), properties.get());
        }
        if (!CGImageDestinationFinalize(destination.get())) {
            state.SkipWithError("the GIF was not written");
            return;
        }
    }
}

void VipsCopyGIF(benchmark::State& state)
{
    auto path = ImageIOBench::shared().animation();
    if (!path) {
        state.SkipWithError("ffmpeg could not make the GIF");
        return;
    }
    std::string out = ImageIOBench::shared().folder() + "/theirs.gif";
    for (auto _ : state) {
        if (!bench::runTool({ "vips", "copy", *path + "[n=-1]", out }).ok) {
            state.SkipWithError("vips copy failed");
            return;
        }
    }
}

void ImageSourceThumbnails(benchmark::State& state)
{
    auto photos = ImageIOBench::shared().photos();
    if (!photos) {
        state.SkipWithError("ffmpeg could not make the photos");
        return;
    }
    auto options = NSMutableDictionary::dictionary();
    options->setObject(NSNumber::numberWithBool(true), kCGImageSourceCreateThumbnailFromImageAlways);
    options->setObject(NSNumber::numberWithBool(true), kCGImageSourceCreateThumbnailWithTransform);
    options->setObject(NSNumber::numberWithInt(256), kCGImageSourceThumbnailMaxPixelSize);
    for (auto _ : state) {
        for (size_t i = 0; i < photos->size(); ++i) {
            auto source = CGImageSourceCreateWithURL(NSURL::fileURLWithPath((*photos)[i]).get(), nullptr);
            auto thumbnail = CGImageSourceCreateThumbnailAtIndex(source.get(), 0, options.get());
            std::string out = ImageIOBench::shared().folder() + "/ours_tn" + std::to_string(i) + ".jpg";
            auto destination
                = CGImageDestinationCreateWithURL(NSURL::fileURLWithPath(out).get(), kUTTypeJPEG, 1, nullptr);
            CGImageDestinationAddImage(destination.get(), thumbnail.get(), nullptr);
            if (!thumbnail || !CGImageDestinationFinalize(destination.get())) {
                state.SkipWithError("a thumbnail failed");
                return;
            }
        }
    }
}

void VipsThumbnail256(benchmark::State& state)
{
    auto photos = ImageIOBench::shared().photos();
    if (!photos) {
        state.SkipWithError("ffmpeg could not make the photos");
        return;
    }
    std::vector<std::string> command { "vipsthumbnail", "--size", "256", "-o", "theirs_tn_%s.jpg" };
    command.insert(command.end(), photos->begin(), photos->end());
    for (auto _ : state) {
        if (!bench::runTool(command).ok) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(ImageSourceGIFFrames)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsAvgGIFFrames)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImageDestinationGIFReencode)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsCopyGIF)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImageSourceThumbnails)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsThumbnail256)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios imageIORatios {
    { "ImageSourceGIFFrames", "VipsAvgGIFFrames", 1.3 },
    { "ImageDestinationGIFReencode", "VipsCopyGIF", 1.3 },
    { "ImageSourceThumbnails", "VipsThumbnail256", 1.3 },
};

} // namespace
