// The video editor's live preview: the 1080p clip (bench/EngineClip.h) playing through effect 5
// ("CIPhotoEffectMono") in a KWDataFilterVideoView that fills the width of a 375-point key window
// at scale 3, on the virtual clock. One tick is one refresh of the screen: the display link pulls
// the coming picture from the video output and hands it over as a Core Image image, and the
// window is drawn into a screen bitmap, which runs the picture through the filter and scales it
// into the view. Counters: tick_median_ms over the ticks of the row beside frame_budget_ms (one
// refresh of a 60 Hz screen); target: within it. pulling_tick_median_ms takes only the ticks that
// pulled a new picture (a 25 fps clip gives one at about two refreshes in five), shown for scale. The
// player's own read-ahead decodes pictures on its workers before their time, as a phone's decoder does: the
// row waits for it between ticks, so the figure is the main thread's share of a refresh.
#include "bench/EngineClip.h"
#include "bench/Ratio.h"
#include "editor/unopened/filters/KWDataFilterVideoView.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr double kFilterViewBudgetMs = 1000.0 / 60;

void UnopenedFilterVideoTick1080p(benchmark::State& state)
{
    const auto& clip = bench::clip1080p();
    if (!clip.ok) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    dsp::VirtualClockScope clock;
    UIApplication::resetForTests();
    auto window = rt::make<UIWindow>(CGRectMake(0, 0, 375, 812));
    window->setRootViewController(rt::make<UIViewController>());
    window->makeKeyAndVisible();
    auto view = rt::make<KWDataFilterVideoView>(CGRectMake(0, 300, 375, 211));
    view->setType(5);
    window->addSubview(view);
    auto player
        = AVPlayer::playerWithPlayerItem(AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(clip.path)));
    bool ready = dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(10),
        [&] { return player->currentItem()->status() != AVPlayerItemStatus::Unknown; });
    if (!ready || player->currentItem()->status() != AVPlayerItemStatus::ReadyToPlay) {
        state.SkipWithError("the clip did not load");
        return;
    }
    view->setPlayer(player);
    player->play();
    UIGraphicsBeginImageContextWithOptions(window->bounds().size, ImageOpacity::Opaque, 3);
    std::vector<double> ticks;
    std::vector<double> pullingTicks;
    const CIImage* last = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        // Past the end the clip starts over, so that every tick has a picture to pull.
        if (CMTimeGetSeconds(player->currentTime()) > 3.5) {
            bool sought = false;
            player->seekToTime(kCMTimeZero, [&](bool) { sought = true; });
            dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(1), [&] { return sought; });
            player->play();
        }
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(1));
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        dsp::advance(std::chrono::microseconds(16667));
        window->drawViewHierarchyInRect(window->bounds(), false);
        ticks.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (view->CIImage().get() != last) {
            last = view->CIImage().get();
            pullingTicks.push_back(ticks.back());
        }
    }
    UIGraphicsEndImageContext();
    view->setPlayer(nullptr);
    window->setWindowHidden(true);
    UIApplication::resetForTests();
    if (ticks.empty())
        return;
    auto median = [](std::vector<double>& values) {
        if (values.empty())
            return 0.0;
        std::nth_element(values.begin(), values.begin() + ptrdiff_t(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    state.counters["tick_median_ms"] = median(ticks);
    state.counters["pulling_tick_median_ms"] = median(pullingTicks);
    state.counters["frame_budget_ms"] = kFilterViewBudgetMs;
    state.counters["pictures_pulled"] = double(pullingTicks.size());
}
BENCHMARK(UnopenedFilterVideoTick1080p)->Iterations(120)->Unit(benchmark::kMillisecond);

} // namespace

// Both figures come from the one row: the median tick against one refresh of the screen.
const bench::Ratios unopenedFilterViewRatios {
    { bench::counter("UnopenedFilterVideoTick1080p", "tick_median_ms"),
        bench::counter("UnopenedFilterVideoTick1080p", "frame_budget_ms"), 1 },
    { bench::counter("UnopenedFilterVideoTick1080p", "pulling_tick_median_ms"),
        bench::counter("UnopenedFilterVideoTick1080p", "frame_budget_ms"), bench::noTarget },
};
