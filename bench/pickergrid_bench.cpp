// The picker's album grid beside the tools that do the same work, in the same run:
// - the first screen: a picker presented over 200 camera photos until every visible cell shows its
//   final thumbnail, beside `vipsthumbnail` of the same visible files at the size the cells asked
//   the library for (read from the request log);
// - scrolling a 5,000-asset grid 40 points a frame (layout, the turn showing thumbnails, a render of
//   the window): the 99th percentile frame ("p99_ms", target under 16.7) and how much the resident
//   size grew past the thumbnails the models keep ("extra_mb", target at most 64);
// - Done of nine 4032 × 3024 JPEGs delivered at width 828, beside `vipsthumbnail` of the same
//   files to width 828.
#include "bench/PhotoFiles.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "picker/JZQPAssetCell.h"
#include "picker/JZQPCollectionView.h"
#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "picker/JZQPPhotoPickerController.h"
#include "platform/base/NSIndexPath.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotoFolder.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

class PickerGridBench final {
public:
    static PickerGridBench& shared()
    {
        static PickerGridBench instance;
        return instance;
    }

    std::optional<std::vector<std::string>> cameraFiles(int count)
    {
        return bench::cameraPhotos(m_folder.path(), count);
    }

    // `count` phone-screen photos, links to one file.
    std::optional<std::vector<std::string>> smallFiles(int count)
    {
        namespace fs = std::filesystem;
        std::string first = m_folder.path() + "/small0.jpg";
        if (!bench::noisyPhotoJPEG(first, 640, 480, 85))
            return std::nullopt;
        std::vector<std::string> paths { first };
        for (int i = 1; i < count; ++i) {
            std::string path = m_folder.path() + "/small" + std::to_string(i) + ".jpg";
            std::error_code ec;
            if (!fs::exists(path))
                fs::create_hard_link(first, path, ec);
            if (ec)
                return std::nullopt;
            paths.push_back(path);
        }
        return paths;
    }

    // A library of the files, in their order.
    static bool load(const std::vector<std::string>& paths)
    {
        photos::resetLibrary();
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        for (const auto& path : paths) {
            photos::AssetRecord record;
            record.file = path;
            record.originalFile = path;
            photos::probeAssetFile(record, false, false, false);
            if (record.unreadable)
                return false;
            photos::addAsset(record);
        }
        return true;
    }

    // A picker presented as the gallery presents it, its grid shown.
    rt::Ref<JZQPImagePickerController> present()
    {
        auto picker = JZQPImagePickerController::initWithMaxImagesCount(9, 4, nullptr);
        picker->setAutoDismiss(false);
        picker->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        m_window->rootViewController()->presentViewController(picker, false);
        bool shown = wait([&] {
            auto grid = picker->photoPickerVc();
            return grid && grid->collectionView() && !grid->collectionView()->isHidden();
        });
        return shown ? picker : nullptr;
    }

    void dismiss()
    {
        m_window->rootViewController()->dismissViewController(false);
        dsp::runUntilIdle();
    }

    static bool wait(const std::function<bool()>& done)
    {
        return dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(2), done);
    }

    // Every visible asset cell shows its final thumbnail.
    static bool thumbnailsShown(JZQPPhotoPickerController& grid)
    {
        for (auto& cell : grid.collectionView()->visibleCells()) {
            auto asset = rt::dynamicCast<JZQPAssetCell>(cell);
            if (asset && (asset->imageRequestID() != 0 || !asset->imageView()->image()))
                return false;
        }
        return true;
    }

    UIWindow& window() { return *m_window; }

private:
    PickerGridBench()
    {
        m_window = rt::make<UIWindow>();
        m_window->setRootViewController(rt::make<UIViewController>());
        m_window->makeKeyAndVisible();
    }

    TemporaryFolder m_folder;
    rt::Ref<UIWindow> m_window;
};

// What the first screen asked for, for the peer: the visible files and the thumbnail size.
struct PickerGridScreen {
    std::vector<std::string> files;
    CGSize target {};
};

PickerGridScreen& pickerGridScreen()
{
    static PickerGridScreen screen;
    return screen;
}

void PickerGridFirstScreen(benchmark::State& state)
{
    auto& bench = PickerGridBench::shared();
    auto files = bench.cameraFiles(200);
    if (!files || !PickerGridBench::load(*files)) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    size_t visible = 0;
    for (auto _ : state) {
        photos::resetImageRequestsForTests();
        auto picker = bench.present();
        auto grid = picker ? picker->photoPickerVc() : nullptr;
        if (!grid || !PickerGridBench::wait([&] { return PickerGridBench::thumbnailsShown(*grid); })) {
            state.SkipWithError("the first screen never showed its thumbnails");
            return;
        }
        state.PauseTiming();
        auto& screen = pickerGridScreen();
        screen.files.clear();
        for (auto& cell : grid->collectionView()->visibleCells()) {
            auto asset = rt::dynamicCast<JZQPAssetCell>(cell);
            if (!asset || !asset->model())
                continue;
            auto id = asset->model()->asset()->localIdentifier()->utf8();
            if (auto record = photos::assetRecord(id))
                screen.files.push_back(record->file);
        }
        for (const auto& request : photos::imageRequestLog())
            if (request.kind == photos::ImageRequestKind::Image)
                screen.target = request.targetSize;
        visible = screen.files.size();
        bench.dismiss();
        state.ResumeTiming();
    }
    state.counters["cells"] = static_cast<double>(visible);
}

void VipsThumbnailPickerGridScreen(benchmark::State& state)
{
    auto& screen = pickerGridScreen();
    if (screen.files.empty() || !(screen.target.width >= 1)) {
        state.SkipWithError("the grid row did not run first");
        return;
    }
    std::string box = std::to_string(static_cast<int>(std::ceil(screen.target.width))) + "x"
        + std::to_string(static_cast<int>(std::ceil(screen.target.height)));
    std::vector<std::string> command { "vipsthumbnail", "-s", box, "-m", "centre", "-o", "grid_%s.jpg" };
    command.insert(command.end(), screen.files.begin(), screen.files.end());
    for (auto _ : state) {
        if (!bench::runTool(command).ok) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
    state.SetLabel(box);
}

void PickerGridScroll(benchmark::State& state)
{
    auto& bench = PickerGridBench::shared();
    auto files = bench.smallFiles(5000);
    if (!files || !PickerGridBench::load(*files)) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    for (auto _ : state) {
        auto picker = bench.present();
        auto grid = picker ? picker->photoPickerVc() : nullptr;
        if (!grid) {
            state.SkipWithError("the grid never showed");
            return;
        }
        auto view = grid->collectionView();
        // The grid opens at the newest end; scroll back from the top so every frame moves.
        view->setContentOffset(CGPointMake(0, 0));
        PickerGridBench::wait([&] { return PickerGridBench::thumbnailsShown(*grid); });
        long before = bench::statusKilobytes("VmRSS:");
        std::vector<double> frames;
        double bottom = view->contentSize().height - view->bounds().size.height;
        for (double y = 40; y < bottom && frames.size() < 2000; y += 40) {
            auto start = std::chrono::steady_clock::now();
            view->setContentOffset(CGPointMake(0, y));
            view->layoutIfNeeded();
            dsp::runUntilIdle();
            UIViewRenderImage(bench.window(), 1);
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        // Let the last requests land before the memory is read.
        PickerGridBench::wait([&] { return PickerGridBench::thumbnailsShown(*grid); });
        long after = bench::statusKilobytes("VmRSS:");
        double cached = 0;
        for (auto& model : grid->models())
            if (auto image = model->cachedImage(); image && image->CGImage())
                cached += static_cast<double>(image->CGImage()->width() * image->CGImage()->height() * 4);
        std::sort(frames.begin(), frames.end());
        double p99 = frames.empty() ? 0 : frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
        state.counters["frames"] = static_cast<double>(frames.size());
        state.counters["p50_ms"] = frames.empty() ? 0 : frames[frames.size() / 2];
        state.counters["p99_ms"] = p99;
        state.counters["extra_mb"] = (static_cast<double>(after - before) * 1024 - cached) / (1024 * 1024);
        bench.dismiss();
    }
}

void PickerGridDone(benchmark::State& state)
{
    auto& bench = PickerGridBench::shared();
    auto files = bench.cameraFiles(9);
    if (!files || !PickerGridBench::load(*files)) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    // All threads' CPU time, beside the peer's: on a shared machine it compares where the wall
    // time does not.
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto picker = bench.present();
        auto grid = picker ? picker->photoPickerVc() : nullptr;
        if (!grid) {
            state.SkipWithError("the grid never showed");
            return;
        }
        for (auto& model : grid->models()) {
            model->setIsSelected(true);
            picker->addSelectedModel(model);
        }
        bool delivered = false;
        picker->setDidFinishPickingPhotosHandle(
            rt::Block::make([&](rt::Id, rt::Id, bool) { delivered = true; }));
        state.ResumeTiming();
        double before = bench::processCPUSeconds();
        grid->doneButtonClick();
        if (!PickerGridBench::wait([&] { return delivered; })) {
            state.SkipWithError("Done never delivered");
            return;
        }
        cpu += bench::processCPUSeconds() - before;
        state.PauseTiming();
        bench.dismiss();
        state.ResumeTiming();
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

void VipsThumbnailPickerGridDone(benchmark::State& state)
{
    auto files = PickerGridBench::shared().cameraFiles(9);
    if (!files) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    std::vector<std::string> command { "vipsthumbnail", "-s", "828x", "-o", "done_%s.jpg" };
    command.insert(command.end(), files->begin(), files->end());
    double cpu = 0;
    for (auto _ : state) {
        auto run = bench::runTool(command);
        if (!run.ok) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
        cpu += run.cpuSeconds;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(PickerGridFirstScreen)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsThumbnailPickerGridScreen)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PickerGridScroll)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PickerGridDone)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsThumbnailPickerGridDone)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios pickerGridRatios {
    { "PickerGridFirstScreen", "VipsThumbnailPickerGridScreen", 1.5 },
    { "PickerGridDone", "VipsThumbnailPickerGridDone", 1.5 },
};

} // namespace
