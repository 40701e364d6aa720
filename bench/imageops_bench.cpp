// The editor's image category on a camera photo, beside the vips programs doing the same work: a
// 4000 × 3000 JPEG stored on its side (EXIF orientation 6) read, turned upright, cut to 3:2, turned
// a quarter and written as a JPEG, beside `vips autorot`, `crop`, `rot` and `jpegsave` of the same
// file. The photo is made once per run with libvips in a temporary folder.
#include "bench/PhotoFiles.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "editor/UIImageKWME.h"
#include "platform/base/NSData.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageCodec.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <numbers>
#include <optional>
#include <string>

namespace {

constexpr int kImageOpsPhotoWidth = 4000;
constexpr int kImageOpsPhotoHeight = 3000;
constexpr int kImageOpsJPEGQuality = 90;

class ImageOpsBench final {
public:
    static ImageOpsBench& shared()
    {
        static ImageOpsBench instance;
        return instance;
    }

    const std::string& folder() const { return m_folder.path(); }

    // The photo, stored 4000 × 3000 with the orientation that shows it 3000 × 4000.
    std::optional<std::string> photo()
    {
        std::string path = m_folder / "photo.jpg";
        if (!bench::noisyPhotoJPEG(path, kImageOpsPhotoWidth, kImageOpsPhotoHeight, kImageOpsJPEGQuality, 6))
            return std::nullopt;
        return path;
    }

private:
    ImageOpsBench() = default;
    TemporaryFolder m_folder;
};

void KWMEUprightCropTurnJPEG(benchmark::State& state)
{
    auto path = ImageOpsBench::shared().photo();
    if (!path) {
        state.SkipWithError("libvips could not make the photo");
        return;
    }
    std::string out = ImageOpsBench::shared().folder() + "/ours.jpg";
    for (auto _ : state) {
        auto photo = UIImage::imageWithData(NSData::dataWithContentsOfFile(*path));
        auto upright = UIImageKWME::KWME_fixOrientation(photo);
        // 3:2 across the middle of the upright 3000 × 4000 picture.
        auto cut = UIImageKWME::KWME_cropInRect(upright, CGRect { { 0, 1000 }, { 3000, 2000 } });
        auto turned = UIImageKWME::KWME_imageRotatedByRadians(cut, std::numbers::pi / 2);
        auto jpeg = UIImageJPEGRepresentation(turned.get(), kImageOpsJPEGQuality / 100.0);
        if (!photo || photo->imageOrientation() != UIImageOrientationRight || !turned
            || turned->CGImage()->width() != 2000 || turned->CGImage()->height() != 3000 || !jpeg
            || !jpeg->writeToFile(out, WriteMode::InPlace)) {
            state.SkipWithError("the photo did not go through");
            return;
        }
    }
}

void VipsAutorotCropRotJPEG(benchmark::State& state)
{
    auto path = ImageOpsBench::shared().photo();
    if (!path) {
        state.SkipWithError("libvips could not make the photo");
        return;
    }
    // libvips' own uncompressed format between the steps, so that they cost no coding.
    const std::string& folder = ImageOpsBench::shared().folder();
    std::string upright = folder + "/upright.v";
    std::string cut = folder + "/cut.v";
    std::string turned = folder + "/turned.v";
    std::string out = folder + "/theirs.jpg";
    for (auto _ : state) {
        bool ok = bench::runTool({ "vips", "autorot", *path, upright }).ok
            && bench::runTool({ "vips", "crop", upright, cut, "0", "1000", "3000", "2000" }).ok
            && bench::runTool({ "vips", "rot", cut, turned, "d90" }).ok
            && bench::runTool(
                { "vips", "jpegsave", turned, out, "--Q", std::to_string(kImageOpsJPEGQuality) })
                   .ok;
        if (!ok) {
            state.SkipWithError("a vips step failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(KWMEUprightCropTurnJPEG)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsAutorotCropRotJPEG)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios imageOpsRatios {
    { "KWMEUprightCropTurnJPEG", "VipsAutorotCropRotJPEG", 1.5 },
};

} // namespace
