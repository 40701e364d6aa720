// The picker's grid thumbnails beside vipsthumbnail, in the same run: 200 camera-size photos (140
// JPEGs, half of them stored turned with EXIF orientation 6, 30 PNGs and 30 HEICs) through the
// picker manager's getPhotoWithAsset:photoWidth: at the grid's size with the manager turning each
// picture upright, one request after another, beside `vipsthumbnail -s S×S -m centre` (which turns
// them upright too, filling the box) over the same files. The photos are encoded once per run in a
// temporary folder from one picture; the files of a format are links to one file, so each is read
// from the page cache alike.
#include "bench/LibraryAssets.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "picker/JZQPImageManager.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotoFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kPickerThumbsWidth = 4032;
constexpr size_t kPickerThumbsHeight = 3024;

// A camera-size picture of gradients with a fine pattern, so that every format has detail to code.
rt::Ref<CGImage> pickerThumbsPicture()
{
    std::vector<uint8_t> pixels(kPickerThumbsWidth * kPickerThumbsHeight * 4);
    for (size_t y = 0; y < kPickerThumbsHeight; ++y) {
        for (size_t x = 0; x < kPickerThumbsWidth; ++x) {
            uint8_t* p = &pixels[(y * kPickerThumbsWidth + x) * 4];
            p[0] = static_cast<uint8_t>(((x ^ y) & 31) * 4 + 64);
            p[1] = static_cast<uint8_t>(y * 255 / kPickerThumbsHeight);
            p[2] = static_cast<uint8_t>(x * 255 / kPickerThumbsWidth);
            p[3] = 255;
        }
    }
    return CGImage::create(kPickerThumbsWidth, kPickerThumbsHeight, std::move(pixels), ImageOpacity::Opaque);
}

class PickerThumbsBench final {
public:
    static PickerThumbsBench& shared()
    {
        static PickerThumbsBench instance;
        return instance;
    }

    std::optional<std::vector<std::string>> files()
    {
        if (!m_files.empty())
            return m_files;
        auto picture = pickerThumbsPicture();
        if (!picture)
            return std::nullopt;
        struct Kind {
            const char* name;
            int count;
            ErrorOr<std::vector<uint8_t>> bytes;
        };
        Kind kinds[] = {
            { "upright.jpg", 70, cg::encodeJPEG(*picture, 0.9) },
            { "turned.jpg", 70, cg::encodeJPEG(*picture, 0.9, 6) },
            { "photo.png", 30, cg::encodePNG(*picture) },
            { "photo.heic", 30, cg::encodeHEIF(*picture, 0.75) },
        };
        for (auto& kind : kinds) {
            if (!kind.bytes)
                return std::nullopt;
            std::string first = m_folder / kind.name;
            std::ofstream(first, std::ios::binary)
                .write(reinterpret_cast<const char*>(kind.bytes->data()),
                    static_cast<std::streamsize>(kind.bytes->size()));
            for (int i = 0; i < kind.count; ++i) {
                std::string path = m_folder / (std::to_string(i) + "-" + kind.name);
                fs::create_hard_link(first, path);
                m_files.push_back(path);
            }
        }
        return m_files;
    }

    std::optional<std::vector<rt::Ref<PHAsset>>> assets()
    {
        auto paths = files();
        if (!paths)
            return std::nullopt;
        if (bench::libraryHoldsAll(m_assets, *paths))
            return m_assets;
        m_assets.clear();
        photos::resetLibrary();
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        for (const auto& path : *paths) {
            photos::AssetRecord record;
            record.file = path;
            record.originalFile = path;
            photos::probeAssetFile(record, false, false, false);
            auto stored = photos::assetRecord(photos::addAsset(record));
            if (!stored || stored->unreadable)
                return std::nullopt;
            m_assets.push_back(rt::make<PHAsset>(*stored));
        }
        return m_assets;
    }

private:
    PickerThumbsBench() = default;
    TemporaryFolder m_folder;
    std::vector<std::string> m_files;
    std::vector<rt::Ref<PHAsset>> m_assets;
};

// The grid of the default phone with four columns: the thumbnail side the grid asks for.
double pickerThumbsGridSide()
{
    auto manager = JZQPImageManager::manager();
    manager->setPhotoPreviewMaxWidth(600);
    manager->setColumnNumber(4);
    return JZQPImageManager::assetGridThumbnailSize().width;
}

void PickerGridThumbnails(benchmark::State& state)
{
    auto assets = PickerThumbsBench::shared().assets();
    if (!assets) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    double side = pickerThumbsGridSide();
    auto manager = JZQPImageManager::manager();
    manager->setShouldFixOrientation(true);
    std::mutex lock;
    std::condition_variable answered;
    for (auto _ : state) {
        for (const auto& asset : *assets) {
            bool done = false;
            bool good = false;
            // Any width below the screen's asks for the grid's thumbnail.
            manager->getPhotoWithAsset(asset.get(), 80, [&](UIImage* image, NSDictionary*, bool) {
                std::lock_guard guard(lock);
                good = image && image->imageOrientation() == UIImageOrientationUp
                    && std::min(image->size().width, image->size().height) >= std::floor(side);
                done = true;
                answered.notify_one();
            });
            std::unique_lock guard(lock);
            answered.wait(guard, [&] { return done; });
            if (!good) {
                state.SkipWithError("a thumbnail was not upright or did not cover the grid cell");
                manager->setShouldFixOrientation(false);
                return;
            }
        }
    }
    manager->setShouldFixOrientation(false);
}

void VipsThumbnailPickerGrid(benchmark::State& state)
{
    auto files = PickerThumbsBench::shared().files();
    if (!files) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    auto side = std::to_string(static_cast<int>(std::ceil(pickerThumbsGridSide())));
    std::vector<std::string> command { "vipsthumbnail", "-s", side + "x" + side, "-m", "centre", "-o",
        "grid_%s.jpg" };
    command.insert(command.end(), files->begin(), files->end());
    for (auto _ : state) {
        if (!bench::runTool(command).ok) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(PickerGridThumbnails)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsThumbnailPickerGrid)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios pickerThumbsRatios {
    { "PickerGridThumbnails", "VipsThumbnailPickerGrid", 1.5 },
};

} // namespace
