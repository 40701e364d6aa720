// The crop-only editor's road on a camera photo, beside the vips programs doing the same work: a
// 4000 × 3000 JPEG read and decoded, cut to 3:2, turned a quarter, and handed back as the edit
// result with its poster and JPEG data, beside `vips crop`, `rot`, `jpegsave` and `vipsthumbnail`
// of the same file. The photo is made once per run with libvips in a temporary folder.
#include "bench/PhotoFiles.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "editor/KWMEImageOutput.h"
#include "editor/KWPhotoEdit.h"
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

constexpr int kPhotoEditWidth = 4000;
constexpr int kPhotoEditHeight = 3000;
// 3:2 across the middle of the photo.
constexpr int kPhotoEditCutTop = 167;
constexpr int kPhotoEditCutHeight = 2666;

class PhotoEditBench final {
public:
    static PhotoEditBench& shared()
    {
        static PhotoEditBench instance;
        return instance;
    }

    const std::string& folder() const { return m_folder.path(); }

    // The photo, upright, made once per run.
    std::optional<std::string> photo()
    {
        std::string path = m_folder / "photo.jpg";
        if (!bench::noisyPhotoJPEG(path, kPhotoEditWidth, kPhotoEditHeight, 90))
            return std::nullopt;
        return path;
    }

private:
    PhotoEditBench() = default;
    TemporaryFolder m_folder;
};

// What the crop-only canvas renders and the controller hands back: the edit image decoded once,
// the crop in its pixels, the quarter turn, the rendered result decoded, and the edit result
// (poster and JPEG data at the default quality).
void KWPhotoEditCropTurnResult(benchmark::State& state)
{
    auto path = PhotoEditBench::shared().photo();
    if (!path) {
        state.SkipWithError("libvips could not make the photo");
        return;
    }
    for (auto _ : state) {
        auto photo = KWMEDecodedImage(UIImage::imageWithData(NSData::dataWithContentsOfFile(*path)));
        auto cut = UIImageKWME::KWME_cropInRect(
            photo, CGRect { { 0, kPhotoEditCutTop }, { kPhotoEditWidth, kPhotoEditCutHeight } });
        auto turned = KWMEDecodedImage(UIImageKWME::KWME_imageRotatedByRadians(cut, std::numbers::pi / 2));
        auto edit = rt::make<KWPhotoEdit>()->initWithEditImage(photo, turned, nullptr);
        if (!turned || turned->CGImage()->width() != kPhotoEditCutHeight
            || turned->CGImage()->height() != kPhotoEditWidth || !edit->editPreviewData()
            || !edit->editPosterImage() || edit->editPosterImage()->size().width != 160) {
            state.SkipWithError("the photo did not go through");
            return;
        }
        benchmark::DoNotOptimize(edit->editPreviewData()->length());
    }
}

void VipsCropRotJPEGThumbnail(benchmark::State& state)
{
    auto path = PhotoEditBench::shared().photo();
    if (!path) {
        state.SkipWithError("libvips could not make the photo");
        return;
    }
    // libvips' own uncompressed format between the steps, so that they cost no coding.
    const std::string& folder = PhotoEditBench::shared().folder();
    std::string cut = folder + "/cut.v";
    std::string turned = folder + "/turned.v";
    std::string out = folder + "/theirs.jpg";
    std::string poster = folder + "/poster.v";
    for (auto _ : state) {
        bool ok = bench::runTool({ "vips", "crop", *path, cut, "0", std::to_string(kPhotoEditCutTop),
                                     std::to_string(kPhotoEditWidth), std::to_string(kPhotoEditCutHeight) })
                      .ok
            && bench::runTool({ "vips", "rot", cut, turned, "d90" }).ok
            && bench::runTool({ "vips", "jpegsave", turned, out, "--Q",
                                  std::to_string(static_cast<int>(cg::kDefaultLossyQuality * 100)) })
                   .ok
            && bench::runTool({ "vipsthumbnail", turned, "--size", "160x", "-o", poster }).ok;
        if (!ok) {
            state.SkipWithError("a vips step failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(KWPhotoEditCropTurnResult)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsCropRotJPEGThumbnail)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios photoEditRatios {
    { "KWPhotoEditCropTurnResult", "VipsCropRotJPEGThumbnail", 1.5 },
};

} // namespace
