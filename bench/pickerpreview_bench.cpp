// The picker's preview beside the tools that do the same work, in the same run:
// - paging: one recycled photo page shown each of 50 camera-size JPEGs in turn, every page waited
//   for until its full (not degraded) picture shows, beside `vipsthumbnail` of the same files at
//   the target size the preview asked the library for (read from the request log);
// - the video page: a video page given the 1080p H.264 clip until its player layer shows the first
//   frame, beside the media engine's rows on the same clip: `ffmpeg -frames:v 1` decoding it to raw
//   BGRA, and FFmpeg's libraries doing so in this process.
// The library is built again at the start of each row, since other rows reset it.
#include "bench/EngineClip.h"
#include "bench/PhotoFiles.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "picker/JZQPAssetPreviewCell.h"
#include "picker/JZQPImageManager.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotoFolder.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScreen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kPickerPreviewPhotos = 50;

class PickerPreviewBench final {
public:
    static PickerPreviewBench& shared()
    {
        static PickerPreviewBench instance;
        return instance;
    }

    std::optional<std::vector<std::string>> files()
    {
        return bench::cameraPhotos(m_folder.path(), kPickerPreviewPhotos);
    }

    // The photos as library assets, in a library built for this row.
    std::optional<std::vector<rt::Ref<JZQPAssetModel>>> photoModels()
    {
        auto paths = files();
        if (!paths)
            return std::nullopt;
        photos::resetLibrary();
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        // What a picker with its default settings hands the manager.
        auto manager = JZQPImageManager::manager();
        manager->setPhotoPreviewMaxWidth(600);
        manager->setColumnNumber(4);
        std::vector<rt::Ref<JZQPAssetModel>> models;
        for (const auto& path : *paths) {
            auto asset = add(path);
            if (!asset)
                return std::nullopt;
            models.push_back(JZQPAssetModel::modelWithAsset(asset, JZQPAssetModelMediaTypePhoto));
        }
        return models;
    }

    rt::Ref<JZQPAssetModel> videoModel()
    {
        const auto& clip = bench::clip1080p();
        if (!clip.ok)
            return nullptr;
        photos::resetLibrary();
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        auto asset = add(clip.path);
        return asset ? JZQPAssetModel::modelWithAsset(asset, JZQPAssetModelMediaTypeVideo) : nullptr;
    }

private:
    PickerPreviewBench() = default;

    static rt::Ref<PHAsset> add(const std::string& path)
    {
        photos::AssetRecord record;
        record.file = path;
        record.originalFile = path;
        photos::probeAssetFile(record, false, false, false);
        auto stored = photos::assetRecord(photos::addAsset(record));
        if (!stored || stored->unreadable)
            return nullptr;
        return rt::make<PHAsset>(*stored);
    }

    TemporaryFolder m_folder;
};

// A page as the preview lays it out on the default phone screen.
template <class Page> rt::Ref<Page> pickerPreviewPage()
{
    CGRect screen = UIScreen::mainScreen()->bounds();
    auto page = rt::make<Page>();
    page->setFrame(CGRectMake(0, 0, screen.size.width + 20, screen.size.height));
    page->layoutIfNeeded();
    return page;
}

bool pickerPreviewWait(const std::function<bool()>& done)
{
    return dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(2), done);
}

// The target size the preview's requests asked for, as the library logged it.
std::optional<CGSize> pickerPreviewTargetSize()
{
    auto log = photos::imageRequestLog();
    for (auto at = log.rbegin(); at != log.rend(); ++at) {
        if (at->kind == photos::ImageRequestKind::Image)
            return at->targetSize;
    }
    return std::nullopt;
}

void PickerPreviewPaging(benchmark::State& state)
{
    auto models = PickerPreviewBench::shared().photoModels();
    if (!models) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    auto page = pickerPreviewPage<JZQPPhotoPreviewCell>();
    for (auto _ : state) {
        for (const auto& model : *models) {
            page->setModel(model);
            auto view = page->previewView();
            bool shown = pickerPreviewWait([&] {
                return view->asset() == model->asset() && view->imageRequestID() == 0
                    && view->imageView()->image();
            });
            if (!shown) {
                state.SkipWithError("a page never showed its full picture");
                return;
            }
        }
    }
}

void VipsThumbnailPickerPreview(benchmark::State& state)
{
    auto files = PickerPreviewBench::shared().files();
    if (!files) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    // One page shown asks the library for the size vipsthumbnail then makes.
    photos::resetImageRequestsForTests();
    auto models = PickerPreviewBench::shared().photoModels();
    if (!models) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    auto page = pickerPreviewPage<JZQPPhotoPreviewCell>();
    page->setModel(models->front());
    pickerPreviewWait([&] { return page->previewView()->imageRequestID() == 0; });
    auto target = pickerPreviewTargetSize();
    if (!target || !(target->width >= 1) || !(target->height >= 1)) {
        state.SkipWithError("the preview asked for no picture size");
        return;
    }
    std::string box = std::to_string(static_cast<int>(std::ceil(target->width))) + "x"
        + std::to_string(static_cast<int>(std::ceil(target->height)));
    std::vector<std::string> command { "vipsthumbnail", "-s", box, "-o", "preview_%s.jpg" };
    command.insert(command.end(), files->begin(), files->end());
    for (auto _ : state) {
        if (!bench::runTool(command).ok) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
    state.SetLabel(box);
}

void PickerVideoPageFirstFrame(benchmark::State& state)
{
    auto model = PickerPreviewBench::shared().videoModel();
    if (!model) {
        state.SkipWithError("the clip could not be made");
        return;
    }
    for (auto _ : state) {
        // A fresh page each time: its player, item and first picture are made anew.
        auto page = pickerPreviewPage<JZQPVideoPreviewCell>();
        page->setModel(model);
        bool shown = pickerPreviewWait(
            [&] { return page->playerLayer() && page->playerLayer()->isReadyForDisplay(); });
        if (!shown) {
            state.SkipWithError("the video page never showed its first frame");
            return;
        }
    }
}

} // namespace

BENCHMARK(PickerPreviewPaging)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsThumbnailPickerPreview)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PickerVideoPageFirstFrame)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios pickerPreviewRatios {
    { "PickerPreviewPaging", "VipsThumbnailPickerPreview", 1.5 },
    // The media engine's rows: ffmpeg decoding the first frame to raw BGRA, and FFmpeg's libraries
    // doing the same in this process, shown for scale: the command's own start-up is most of its
    // figure, while the page also asks for the cover still and its player item decodes the clip's
    // sound before it is ready (some 3.4x on the shared machine).
    { "PickerVideoPageFirstFrame", "FfmpegFirstFrame1080p", 1.2 },
    { "PickerVideoPageFirstFrame", "LibavFirstFrame1080p", bench::noTarget },
};

} // namespace
