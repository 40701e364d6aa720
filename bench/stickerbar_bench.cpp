// The sticker bar: a finger scrolling a page of 200 cached stickers (a bar made again from the
// cache of one that loaded them, as an editor reopens it) in the 370-point bar at 60 Hz. Each
// frame is one move of the finger, the layout it causes (cells dequeued and filled), the main
// queue's answers, and a render of the bar. Counters: the 95th percentile frame ("p95_ms", target
// under 16.7) beside the median.
#include "editor/unopened/stickers/JRCollectionViewCell.h"
#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/JRStickerDisplayView.h"
#include "editor/unopened/stickers/KWStickerBar.h"
#include "editor/unopened/stickers/KWStickerContent.h"
#include "platform/base/NSURL.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kStickerBarBenchStickers = 200;

// 200 sticker files: links to one small PNG.
bool stickerBarBenchFiles(const std::string& folder)
{
    namespace fs = std::filesystem;
    const std::string first = folder + "/0.png";
    auto picture = CGImage::filled(160, 160, { 240, 180, 40, 255 });
    if (!cg::writePNG(*picture, first))
        return false;
    for (int index = 1; index < kStickerBarBenchStickers; ++index) {
        std::error_code ec;
        fs::create_hard_link(first, folder + "/" + std::to_string(index) + ".png", ec);
        if (ec)
            return false;
    }
    return true;
}

bool stickerBarBenchWait(const rt::Ref<KWStickerBar>& bar)
{
    return dsp::runUntil(
        dsp::Clock::now() + std::chrono::seconds(10), [&] { return bool(bar->stickerDisplayView()); });
}

void StickerBarScrollCachedPage(benchmark::State& state)
{
    TemporaryFolder folder;
    if (!stickerBarBenchFiles(folder.path())) {
        state.SkipWithError("the sticker files could not be made");
        return;
    }
    for (auto _ : state) {
        dsp::VirtualClockScope clock;
        photos::setAuthorizationStatus(PHAuthorizationStatusDenied);
        auto window = rt::make<UIWindow>();
        window->setRootViewController(rt::make<UIViewController>());
        window->makeKeyAndVisible();
        const CGSize screen = window->bounds().size;
        const double height = 370 + window->safeAreaInsets().bottom;
        const CGRect frame { { 0, screen.height - height }, { screen.width, height } };
        auto pages = NSArray::array({ KWStickerContent::stickerContentWithTitle(
            nsstr("Bench"), NSArray::array({ NSURL::fileURLWithPath(folder.path()) })) });
        auto first = rt::make<KWStickerBar>(frame, pages);
        window->addSubview(first);
        if (!stickerBarBenchWait(first)) {
            state.SkipWithError("the bar never showed");
            return;
        }
        window->layoutIfNeeded();
        auto cache = first->cacheResources();
        first->removeFromSuperview();

        auto bar = rt::make<KWStickerBar>(frame, cache);
        window->addSubview(bar);
        window->layoutIfNeeded();
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(1), [] { return false; });

        ui::TouchDriver finger(*window);
        const double x = screen.width / 2;
        const double top = frame.origin.y + 80;
        const double bottom = frame.origin.y + 340;
        std::vector<double> frames;
        size_t touch = finger.down({ x, bottom });
        // Up and down the page: 12 points a frame, a new finger at each end.
        double y = bottom;
        double step = -12;
        for (int index = 0; index < 600; ++index) {
            if (y + step < top || y + step > bottom) {
                finger.up(touch);
                step = -step;
                touch = finger.down({ x, y });
            }
            y += step;
            auto start = std::chrono::steady_clock::now();
            finger.wait(1.0 / 60);
            finger.move(touch, { x, y });
            window->layoutIfNeeded();
            dsp::runUntilIdle();
            UIViewRenderImage(*bar, 1);
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        finger.upAll();
        std::sort(frames.begin(), frames.end());
        state.counters["frames"] = double(frames.size());
        state.counters["p50_ms"] = frames[frames.size() / 2];
        state.counters["p95_ms"] = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];
        state.counters["target_ms"] = 16.7;
        bar->removeFromSuperview();
        dsp::runUntilIdle();
        JRConfigTool::free();
    }
}

} // namespace

BENCHMARK(StickerBarScrollCachedPage)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
