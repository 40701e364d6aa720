// The camera's photo roads on a 4032 × 3024 frame, beside vipsthumbnail on the same file: the
// default road (the frame decoded, redrawn at the 1280 resolution's size and written as JPEG at the
// writer's default quality) beside `vipsthumbnail --size 1280`, and the "compressed" road (the same,
// then shrunk by the 1080 rule and passed through JPEG at quality 0.5 before the write) beside
// `vipsthumbnail --size 1080` at Q=50. The frame is made once per run with the ffmpeg program.
#include "bench/PhotoFiles.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/base/NSData.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/UIImage.h"
#include "plugins/capture/PGCamera.h"
#include "plugins/capture/UIImageJZLubanCompress.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

// The resolution a capture takes when the page names none (1280 × 720: photos get a long side of
// 1280), the writer's JPEG (encodingType 1) and the quality of the "compressed" road.
constexpr int64_t kCameraBenchResolution = 4;
constexpr int64_t kCameraBenchJPEG = 1;
constexpr double kCameraBenchCompressedQuality = 0.5;

class CameraBench final {
public:
    static CameraBench& shared()
    {
        static CameraBench instance;
        return instance;
    }

    const std::string& folder() const { return m_folder.path(); }

    // The frame the camera hands over, made once per run.
    std::optional<std::string> frame()
    {
        auto photos = bench::cameraPhotos(m_folder.path(), 1);
        if (!photos)
            return std::nullopt;
        return photos->front();
    }

private:
    CameraBench() = default;
    TemporaryFolder m_folder;
};

// The photo road as the plug-in runs it on its background queue; the written picture's size.
std::optional<std::pair<size_t, size_t>> cameraBenchRoad(
    const std::string& frame, const std::string& out, bool compressed)
{
    auto captured = UIImage::imageWithData(NSData::dataWithContentsOfFile(frame));
    auto photo = PGCamera::processImageAtResolution(captured.get(), kCameraBenchResolution);
    if (photo && compressed)
        photo = UIImageJZLubanCompress::imageWithOriginalImage(photo, kCameraBenchCompressedQuality);
    if (!photo || !PGCamera::saveImage(photo.get(), kCameraBenchJPEG, nullptr, out))
        return std::nullopt;
    return std::make_pair(photo->CGImage()->width(), photo->CGImage()->height());
}

void cameraBenchRunRoad(benchmark::State& state, bool compressed, std::pair<size_t, size_t> expected)
{
    auto frame = CameraBench::shared().frame();
    if (!frame) {
        state.SkipWithError("ffmpeg could not make the frame");
        return;
    }
    std::string out = CameraBench::shared().folder() + "/ours.jpg";
    for (auto _ : state) {
        if (cameraBenchRoad(*frame, out, compressed) != expected) {
            state.SkipWithError("the photo was not written at its size");
            return;
        }
    }
}

void cameraBenchRunVips(benchmark::State& state, const char* size, const char* output)
{
    auto frame = CameraBench::shared().frame();
    if (!frame) {
        state.SkipWithError("ffmpeg could not make the frame");
        return;
    }
    std::string out = CameraBench::shared().folder() + "/" + output;
    for (auto _ : state) {
        if (!bench::runTool({ "vipsthumbnail", *frame, "--size", size, "-o", out }).ok) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
}

void CameraDefaultPhotoRoad(benchmark::State& state)
{
    cameraBenchRunRoad(state, false, { 1280, 960 });
}

void VipsThumbnailCamera1280(benchmark::State& state)
{
    cameraBenchRunVips(state, "1280", "theirs.jpg");
}

void CameraCompressedPhotoRoad(benchmark::State& state)
{
    cameraBenchRunRoad(state, true, { 1080, 810 });
}

void VipsThumbnailCamera1080Q50(benchmark::State& state)
{
    cameraBenchRunVips(state, "1080", "theirs-compressed.jpg[Q=50]");
}

} // namespace

BENCHMARK(CameraDefaultPhotoRoad)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsThumbnailCamera1280)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CameraCompressedPhotoRoad)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsThumbnailCamera1080Q50)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios cameraRatios {
    { "CameraDefaultPhotoRoad", "VipsThumbnailCamera1280", 1.5 },
    { "CameraCompressedPhotoRoad", "VipsThumbnailCamera1080Q50", 1.5 },
};

} // namespace
