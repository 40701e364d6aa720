// The image manager's grid thumbnails beside vipsthumbnail, in the same run: 200 photos of
// 4032 × 3024 asked at 193 × 193, aspect fill, resize mode fast, one request after another, beside
// `vipsthumbnail -s 193x193 -m centre` (the box filled, the overflow cropped) over the same files.
// The photos are made once per run in a temporary folder with the ffmpeg program and added to an
// otherwise empty library.
#include "bench/LibraryAssets.h"
#include "bench/PhotoFiles.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PHPhotoLibrary.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kGridPhotos = 200;

class PhotosBench final {
public:
    static PhotosBench& shared()
    {
        static PhotosBench instance;
        return instance;
    }

    // The photos' files.
    std::optional<std::vector<std::string>> files()
    {
        return bench::cameraPhotos(m_folder.path(), kGridPhotos);
    }

    // The same photos as assets of the library.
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
            record.uniformTypeIdentifier = "public.jpeg";
            record.mediaType = PHAssetMediaTypeImage;
            record.pixelWidth = 4032;
            record.pixelHeight = 3024;
            auto stored = photos::assetRecord(photos::addAsset(record));
            if (!stored)
                return std::nullopt;
            m_assets.push_back(rt::make<PHAsset>(*stored));
        }
        return m_assets;
    }

private:
    PhotosBench() = default;
    TemporaryFolder m_folder;
    std::vector<rt::Ref<PHAsset>> m_assets;
};

void PhotosGridThumbnails(benchmark::State& state)
{
    auto assets = PhotosBench::shared().assets();
    if (!assets) {
        state.SkipWithError("ffmpeg could not make the photos");
        return;
    }
    auto options = rt::make<PHImageRequestOptions>();
    options->resizeMode = PHImageRequestOptionsResizeModeFast;
    auto manager = PHImageManager::defaultManager();
    std::mutex lock;
    std::condition_variable answered;
    for (auto _ : state) {
        for (const auto& asset : *assets) {
            bool done = false;
            bool covered = false;
            manager->requestImageForAsset(asset.get(), { 193, 193 }, PHImageContentModeAspectFill,
                options.get(), [&](UIImage* image, NSDictionary*) {
                    std::lock_guard guard(lock);
                    covered = image && image->size().width >= 193 && image->size().height >= 193;
                    done = true;
                    answered.notify_one();
                });
            std::unique_lock guard(lock);
            answered.wait(guard, [&] { return done; });
            if (!covered) {
                state.SkipWithError("a thumbnail did not cover 193 x 193");
                return;
            }
        }
    }
}

void VipsThumbnailGrid(benchmark::State& state)
{
    auto files = PhotosBench::shared().files();
    if (!files) {
        state.SkipWithError("ffmpeg could not make the photos");
        return;
    }
    std::vector<std::string> command { "vipsthumbnail", "-s", "193x193", "-m", "centre", "-o",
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

BENCHMARK(PhotosGridThumbnails)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsThumbnailGrid)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios photosRatios {
    { "PhotosGridThumbnails", "VipsThumbnailGrid", 1.2 },
};

} // namespace
