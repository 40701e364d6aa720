#include "editor/unopened/video/KWVideoEditingView.h"

#include "editor/KWStickerItem_test.h"
#include "editor/KWTipsGuideManager.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "editor/unopened/video/KWAudioItem.h"
#include "editor/unopened/video/KWVideoEdit.h"
#include "editor/unopened/video/UnopenedClips_test.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/AVUtilities.h"
#include "platform/avfoundation/MovieProbe_test.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSUUID.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// The controller as the canvas sees it: what it heard, in order.
class EditingViewTestPlayerDelegate final : public rt::Object {
    RT_CLASS(EditingViewTestPlayerDelegate, rt::Object)
public:
    void failed(const rt::Id& canvas, const rt::Id& error)
    {
        events.emplace_back("failed");
        lastCanvas = canvas;
        lastError = rt::dynamicCast<NSError>(error);
    }
    void play(const rt::Id&) { events.emplace_back("play"); }
    void pause(const rt::Id&) { events.emplace_back("pause"); }
    void end(const rt::Id&) { events.emplace_back("end"); }

    std::vector<std::string> events;
    rt::Id lastCanvas;
    rt::Ref<NSError> lastError;
};

RT_IMPLEMENT(EditingViewTestPlayerDelegate)
{
    cls.method<&EditingViewTestPlayerDelegate::failed>("kw_videoEditingViewFailedToPrepare:error:");
    cls.method<&EditingViewTestPlayerDelegate::play>("kw_videoEditingViewPlay:");
    cls.method<&EditingViewTestPlayerDelegate::pause>("kw_videoEditingViewPause:");
    cls.method<&EditingViewTestPlayerDelegate::end>("kw_videoEditingViewPlayToEndTime:");
}

namespace {

using namespace std::chrono_literals;

rt::Ref<AVURLAsset> editingClip(const char* name)
{
    auto path = unopened_test::unopenedClip(name);
    return path.empty() ? nullptr : AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
}

rt::Ref<KWAudioItem> originalSound(bool enabled)
{
    auto item = KWAudioItem::defaultAudioItem();
    item->setIsEnable(enabled);
    return item;
}

rt::Ref<KWAudioItem> musicItem(const char* file, bool enabled)
{
    return rt::make<KWAudioItem>(file, NSURL::fileURLWithPath(std::string("/music/") + file), enabled);
}

std::vector<std::string> mixPaths(const rt::Ref<NSArray>& urls)
{
    std::vector<std::string> out;
    if (urls)
        for (const auto& url : *urls)
            out.push_back(rt::dynamicCast<NSURL>(url)->path());
    return out;
}

class VideoEditingViewTest : public KeyWindowTest {
protected:
    VideoEditingViewTest()
    {
        // The stickers a test places would lay their first-use tip over the window, and the shared
        // guide would keep its state in this test's home, gone when a later test shows a window.
        KWTipsGuideManager::turnOffForProcess();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        paths::setHomeDirectory(m_home.path());
    }
    ~VideoEditingViewTest() override
    {
        if (canvas)
            canvas->removeFromSuperview();
        canvas = nullptr;
        // Loading, decoding and exporting run on the pool: none may outlive the test's clock.
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        paths::setHomeDirectory("");
        NSBundle::setMainBundlePath("");
        UIScreen::resetForTests();
    }
    rt::Ref<KWVideoEditingView> makeCanvas()
    {
        canvas = rt::make<KWVideoEditingView>(window->bounds());
        canvas->setPlayerDelegate(delegate);
        window->addSubview(canvas);
        window->layoutIfNeeded();
        return canvas;
    }
    // Gives the canvas the clip and waits until playback is ready.
    bool load(KWVideoEditingView& view, const rt::Ref<AVAsset>& asset)
    {
        if (!asset)
            return false;
        view.setVideoAsset(asset, nullptr);
        return dsp::runUntil(
            dsp::Clock::now() + 600s, [&] { return view.clippingView()->totalDuration() > 0; });
    }

    // What one export's completion was handed; `done` once it ran.
    struct ExportOutcome {
        rt::Ref<NSURL> url;
        rt::Ref<NSError> error;
        bool done { false };
    };
    // Starts an export whose completion fills `outcome` (kept by the caller until it has run).
    static void startExport(
        KWVideoEditingView& view, ExportOutcome& outcome, KWVideoEditingView::ExportProgress progress = {})
    {
        outcome = {};
        view.exportAsynchronouslyWithTrimVideo(
            [&outcome](const rt::Ref<NSURL>& url, const rt::Ref<NSError>& error) {
                outcome.url = url;
                outcome.error = error;
                outcome.done = true;
            },
            std::move(progress));
    }
    static bool waitForExport(const ExportOutcome& outcome)
    {
        return dsp::runUntil(dsp::Clock::now() + 600s, [&] { return outcome.done; });
    }

    TemporaryFolder m_home;
    rt::Ref<EditingViewTestPlayerDelegate> delegate = rt::make<EditingViewTestPlayerDelegate>();
    rt::Ref<KWVideoEditingView> canvas;
};

TEST_F(VideoEditingViewTest, BuildsTheClippingViewAndAHiddenTrimmerThatDrivesTheLayers)
{
    auto view = makeCanvas();
    auto clipping = view->clippingView();
    auto trimmer = view->trimmerView();
    ASSERT_TRUE(clipping && trimmer);
    ASSERT_EQ(view->subviews().size(), 2u);
    EXPECT_EQ(view->subviews()[0].get(), clipping.get());
    EXPECT_EQ(view->subviews()[1].get(), trimmer.get());
    EXPECT_EQ(clipping->clipDelegate().get(), static_cast<rt::Object*>(view.get()));
    EXPECT_EQ(trimmer->delegate().get(), static_cast<rt::Object*>(view.get()));
    EXPECT_TRUE(trimmer->isHidden());
    EXPECT_FALSE(view->isClipping());
    EXPECT_EQ(view->minClippingDuration(), 1.0);
    EXPECT_EQ(view->maxClippingDuration(), 0);
    EXPECT_EQ(view->editToolbarDefaultHeight(), 44);

    // The trimmer sits above the tool bar and the bottom safe area.
    const double bottom = view->safeAreaInsets().bottom;
    EXPECT_EQ(trimmer->frame(), (CGRect { { 50, 812 - 80 - (44 + bottom) - 10 }, { 275, 80 } }));
    EXPECT_EQ(view->refer_clippingRect(), (CGRect { { 20, 20 }, { 335, 812 - 20 - 144 } }));

    // Editing messages sent to the canvas land on the clipping view's layers; the construction's
    // line width and screen scale went there as well.
    EXPECT_EQ(UIViewKWEditingProtocol::kw_protocolxecutor(view.get()).get(), clipping.get());
    EXPECT_EQ(UIViewKWEditingProtocol::kw_drawLineWidth(clipping.get()), 5.0);
    EXPECT_EQ(UIViewKWEditingProtocol::screenScale(view.get()), 1.0);
    UIViewKWEditingProtocol::setDrawEnable(view.get(), true);
    EXPECT_TRUE(clipping->drawView()->isUserInteractionEnabled());
    UIViewKWEditingProtocol::setDrawEnable(view.get(), false);
    for (const char* protocol :
        { "KWVideoClippingViewDelegate", "KWVideoTrimmerViewDelegate", "KWEditingProtocol" })
        EXPECT_TRUE(view->rtClass()->conformsTo(rt::Protocol::named(protocol))) << protocol;
}

TEST_F(VideoEditingViewTest, TheSoundListDecidesPlaybackAndItsEditData)
{
    struct Case {
        const char* name;
        std::vector<rt::Ref<KWAudioItem>> items;
        std::vector<std::string> mix;
        bool muted;
        bool audioEntry;
    };
    const std::vector<Case> cases = {
        { "the untouched original sound", { originalSound(true) }, {}, false, false },
        { "the original sound off", { originalSound(false) }, {}, true, true },
        { "music on and off beside the sound",
            { originalSound(true), musicItem("a.m4a", true), musicItem("b.m4a", false) }, { "/music/a.m4a" },
            false, true },
        { "the last of two originals decides", { originalSound(true), originalSound(false) }, {}, true,
            true },
        { "music alone mutes nothing", { musicItem("a.m4a", true) }, { "/music/a.m4a" }, false, true },
        { "music off alone", { musicItem("a.m4a", false) }, {}, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeCanvas();
        std::vector<rt::Id> items(c.items.begin(), c.items.end());
        view->setAudioUrls(rt::make<NSArray>(items));
        EXPECT_EQ(mixPaths(view->clippingView()->audioUrls()), c.mix);
        EXPECT_EQ(view->clippingView()->muteOriginal(), c.muted);
        auto data = view->photoEditData();
        EXPECT_EQ(static_cast<bool>(data), c.audioEntry);
        if (!data)
            continue;
        auto audio = rt::dynamicCast<NSDictionary>(data->objectForKey(kKWVideoEditingViewDataKey));
        ASSERT_TRUE(audio);
        auto list = rt::dynamicCast<NSArray>(audio->objectForKey(kKWVideoEditingViewAudioUrlListKey));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count(), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            auto entry = rt::dynamicCast<NSDictionary>(list->objectAtIndex(i));
            ASSERT_TRUE(entry);
            auto flag = [&](std::string_view key) {
                auto number = rt::dynamicCast<NSNumber>(entry->objectForKey(key));
                return number ? std::optional<bool>(number->boolValue()) : std::nullopt;
            };
            EXPECT_EQ(flag(kKWVideoEditingViewAudioOriginalKey), c.items[i]->isOriginal());
            EXPECT_EQ(flag(kKWVideoEditingViewAudioEnableKey), c.items[i]->isEnable());
            auto url = rt::dynamicCast<NSURL>(entry->objectForKey(kKWVideoEditingViewAudioUrlKey));
            EXPECT_EQ(static_cast<bool>(url), static_cast<bool>(c.items[i]->url()));
        }
        view->removeFromSuperview();
    }
}

TEST_F(VideoEditingViewTest, ANewClipGetsTheOriginalSoundAndNoEditData)
{
    auto view = makeCanvas();
    auto asset = editingClip("testsrc10.mp4");
    ASSERT_TRUE(load(*view, asset));
    ASSERT_TRUE(view->audioUrls());
    ASSERT_EQ(view->audioUrls()->count(), 1u);
    auto item = rt::dynamicCast<KWAudioItem>(view->audioUrls()->objectAtIndex(0));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isOriginal());
    EXPECT_TRUE(item->isEnable());
    EXPECT_EQ(view->asset().get(), asset.get());
    EXPECT_FALSE(view->photoEditData());
    // A list already given is kept when the clip comes.
    auto other = makeCanvas();
    auto list = NSArray::array({ musicItem("a.m4a", true) });
    other->setAudioUrls(list);
    other->setVideoAsset(asset, nullptr);
    EXPECT_EQ(other->audioUrls().get(), list.get());
}

TEST_F(VideoEditingViewTest, RangeLimitsApplyWhenPlaybackIsReady)
{
    // The clip lasts 10 s and the trimmer is 275 points wide.
    struct Case {
        const char* name;
        double min, max;
        double start; // set before the clip loads
        bool clipping; // trim mode entered before the clip loads
        double minWidth;
        std::optional<double> maxWidth;
        double end;
        NSRange trimmerRange; // when clipping
    };
    const Case cases[] = {
        { "no maximum", 1, 0, 0, false, 27.5, std::nullopt, 10, {} },
        { "a maximum shorter than the clip", 2, 4, 0, false, 55, 110, 4, {} },
        { "a maximum longer than the clip", 1, 20, 0, false, 27.5, 275, 10, {} },
        { "the end follows a late start", 1, 4, 3, false, 27.5, 110, 7, {} },
        { "trimming before the clip is ready", 1, 4, 0, true, 27.5, 110, 4, { 0, 110 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeCanvas();
        view->setMinClippingDuration(c.min);
        view->setMaxClippingDuration(c.max);
        view->clippingView()->setStartTime(c.start);
        const double defaultMaxWidth = view->trimmerView()->controlMaxWidth();
        if (c.clipping) {
            // Before the length is known the trimmer's range is left alone.
            const NSRange untouched = view->trimmerView()->gridRange();
            view->setIsClipping(true);
            EXPECT_EQ(view->trimmerView()->gridRange(), untouched);
        }
        ASSERT_TRUE(load(*view, editingClip("testsrc10.mp4")));
        ASSERT_NEAR(view->clippingView()->totalDuration(), 10, 0.05);
        const double total = view->clippingView()->totalDuration();
        EXPECT_NEAR(view->trimmerView()->controlMinWidth(), c.minWidth * 10 / total, 1e-9);
        EXPECT_NEAR(view->trimmerView()->controlMaxWidth(),
            c.maxWidth ? std::min(275.0, *c.maxWidth * 10 / total) : defaultMaxWidth, 1e-9);
        EXPECT_NEAR(view->clippingView()->endTime(), std::min(c.end, total), 1e-9);
        if (c.clipping) {
            EXPECT_EQ(view->trimmerView()->gridRange(), c.trimmerRange);
            // The limited range is what leaving by cancel comes back to.
            EXPECT_NEAR(view->clippingView()->old_endTime(), c.end, 1e-9);
        }
        view->removeFromSuperview();
    }
}

TEST_F(VideoEditingViewTest, HostileRangeLimitsKeepTheHandlesWithinTheStrip)
{
    // The clip lasts about 10 s and the trimmer is 275 points wide; a handle is never below 1 point.
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        const char* name;
        double min, max;
        double minWidth, maxWidth, end;
    };
    const Case cases[] = {
        { "a negative minimum", -3, 0, 1, 275, 10 },
        { "no number as minimum", nan, 0, 1, 275, 10 },
        { "an infinite minimum", inf, 0, 275, 275, 10 },
        { "a minimum of centuries", 1e308, 0, 275, 275, 10 },
        { "the smallest minimum", 5e-324, 0, 1, 275, 10 },
        { "an infinite maximum", 1, inf, 27.5, 275, 10 },
        { "a maximum of centuries", 1, 1e308, 27.5, 275, 10 },
        { "no number as maximum", 1, nan, 27.5, 275, 10 },
        { "a negative maximum", 1, -4, 27.5, 275, 10 },
        { "a negative infinite maximum", 1, -inf, 27.5, 275, 10 },
        { "a maximum below the minimum", 4, 2, 110, 110, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeCanvas();
        view->setMinClippingDuration(c.min);
        view->setMaxClippingDuration(c.max);
        ASSERT_TRUE(load(*view, editingClip("testsrc10.mp4")));
        const double total = view->clippingView()->totalDuration();
        ASSERT_NEAR(total, 10, 0.05);
        const double minWidth = view->trimmerView()->controlMinWidth();
        const double maxWidth = view->trimmerView()->controlMaxWidth();
        // Within a point: widths that follow a duration follow the clip's exact length.
        EXPECT_NEAR(minWidth, c.minWidth, 1);
        EXPECT_NEAR(maxWidth, c.maxWidth, 1);
        EXPECT_LE(minWidth, maxWidth);
        EXPECT_NEAR(view->clippingView()->endTime(), std::min(c.end, total), 1e-9);
        // Trimming shows a range inside the strip.
        view->setIsClipping(true, false);
        const NSRange range = view->trimmerView()->gridRange();
        EXPECT_LE(range.location + range.length, 275u);
        view->removeFromSuperview();
    }
}

TEST_F(VideoEditingViewTest, TrimModeShrinksTheVideoAndShowsTheTrimmer)
{
    for (bool animated : { false, true }) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        auto view = makeCanvas();
        auto asset = editingClip("testsrc10.mp4");
        ASSERT_TRUE(load(*view, asset));
        auto clipping = view->clippingView();
        auto trimmer = view->trimmerView();
        clipping->setStartTime(2);
        clipping->setEndTime(6);
        const CGRect fitted = clipping->frame();
        ASSERT_EQ(fitted, AVMakeRectWithAspectRatioInsideRect({ 96, 64 }, view->bounds()));

        view->setIsClipping(true, animated);
        EXPECT_TRUE(view->isClipping());
        EXPECT_FALSE(trimmer->isHidden());
        const CGRect shrunk = AVMakeRectWithAspectRatioInsideRect(fitted.size, view->refer_clippingRect());
        EXPECT_EQ(view->clippingRect(), shrunk);
        EXPECT_EQ(clipping->cropRect(), shrunk);
        // The trimmer shows the range in whole points: 2 s and 6 s of 10 over 275 points.
        const double total = clipping->totalDuration();
        EXPECT_EQ(trimmer->gridRange(),
            (NSRange { static_cast<unsigned long long>(2 / total * 275),
                static_cast<unsigned long long>(6 / total * 275 - 2 / total * 275) }));
        EXPECT_EQ(clipping->old_startTime(), 2);
        EXPECT_EQ(clipping->old_endTime(), 6);
        // The strip is built once shown: at once, or after the fade when animated.
        EXPECT_EQ(trimmer->asset().get(), animated ? nullptr : asset.get());
        dsp::advance(300ms);
        dsp::runUntilIdle();
        EXPECT_EQ(trimmer->asset().get(), asset.get());
        EXPECT_EQ(trimmer->alpha(), 1);

        view->setIsClipping(false, animated);
        dsp::advance(300ms);
        dsp::runUntilIdle();
        EXPECT_FALSE(view->isClipping());
        EXPECT_TRUE(trimmer->isHidden());
        EXPECT_EQ(trimmer->alpha(), 1);
        EXPECT_EQ(view->clippingRect(), AVMakeRectWithAspectRatioInsideRect(shrunk.size, view->bounds()));
        view->removeFromSuperview();
    }
}

TEST_F(VideoEditingViewTest, EnteringTrimModeDuringTheLeavingFadeKeepsTheTrimmerShown)
{
    auto view = makeCanvas();
    ASSERT_TRUE(load(*view, editingClip("testsrc10.mp4")));
    auto trimmer = view->trimmerView();
    for (bool animated : { false, true }) {
        SCOPED_TRACE(animated ? "entered animated" : "entered at once");
        view->setIsClipping(true, false);
        view->setIsClipping(false, true);
        view->setIsClipping(true, animated);
        // Past the end of both fades.
        dsp::advance(300ms);
        dsp::runUntilIdle();
        EXPECT_TRUE(view->isClipping());
        EXPECT_FALSE(trimmer->isHidden());
        EXPECT_EQ(trimmer->alpha(), 1);
        // Touches on the empty canvas go to the strip that is shown.
        EXPECT_EQ(view->hitTest({ 5, 5 }, nullptr).get(), static_cast<UIView*>(trimmer.get()));
        view->setIsClipping(false, false);
    }
}

TEST_F(VideoEditingViewTest, TheTrimmerKeepsAboveTheBottomSafeArea)
{
    struct Case {
        const char* name;
        UIEdgeInsets safeArea;
        double bottom;
    };
    const Case cases[] = {
        { "no safe area", {}, 0 },
        { "a phone's safe area", UIScreen::kPhoneSafeArea, 34 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIScreen::setMainScreen(UIScreen::kPhoneSize, 1, c.safeArea);
        auto view = makeCanvas();
        ASSERT_EQ(view->safeAreaInsets().bottom, c.bottom);
        EXPECT_EQ(
            view->trimmerView()->frame(), (CGRect { { 50, 812 - 80 - 44 - c.bottom - 10 }, { 275, 80 } }));
        view->removeFromSuperview();
    }
}

TEST_F(VideoEditingViewTest, CancellingTheTrimModeRestoresTheSavedRange)
{
    auto view = makeCanvas();
    ASSERT_TRUE(load(*view, editingClip("testsrc10.mp4")));
    auto clipping = view->clippingView();
    clipping->setStartTime(1);
    clipping->setEndTime(8);
    view->setIsClipping(true);
    clipping->setStartTime(3);
    clipping->setEndTime(5);
    view->cancelClipping(false);
    EXPECT_FALSE(view->isClipping());
    EXPECT_EQ(clipping->startTime(), 1);
    EXPECT_EQ(clipping->endTime(), 8);
    // Finishing keeps the new range.
    view->setIsClipping(true);
    clipping->setStartTime(3);
    clipping->setEndTime(5);
    view->setIsClipping(false);
    EXPECT_EQ(clipping->startTime(), 3);
    EXPECT_EQ(clipping->endTime(), 5);
}

TEST_F(VideoEditingViewTest, HandlePositionsBecomeTimesAndThePreviewFollowsTheMovedHandle)
{
    auto view = makeCanvas();
    ASSERT_TRUE(load(*view, editingClip("testsrc10.mp4")));
    view->setIsClipping(true);
    auto clipping = view->clippingView();
    auto trimmer = view->trimmerView();
    const double total = clipping->totalDuration();
    auto seconds = [&](double points) { return points / 275 * total; };
    auto previewAt = [&] {
        dsp::runUntilIdle();
        return CMTimeGetSeconds(clipping->videoPlayer()->player()->currentTime());
    };

    view->kw_videoTrimmerViewDidBeginResizing(trimmer, { 0, 275 });
    EXPECT_TRUE(clipping->isScrubbing());
    EXPECT_FALSE(clipping->isPlaying());
    struct Case {
        const char* name;
        NSRange range;
        double previewPoints; // where the preview is shown, in points
    };
    const Case cases[] = {
        { "the start handle moves", { 55, 220 }, 55 },
        { "only the end handle moves", { 55, 165 }, 220 },
        { "both move", { 110, 55 }, 110 },
        { "only the end handle, to the strip's end", { 110, 165 }, 275 },
        { "the start handle to the end", { 220, 55 }, 220 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->kw_videoTrimmerViewDidResizing(trimmer, c.range);
        EXPECT_NEAR(clipping->startTime(), seconds(c.range.location), 1e-9);
        EXPECT_NEAR(clipping->endTime(), seconds(c.range.location + c.range.length), 1e-9);
        EXPECT_NEAR(previewAt(), seconds(c.previewPoints), 0.11);
    }
    view->kw_videoTrimmerViewDidEndResizing(trimmer, { 220, 55 });
    EXPECT_FALSE(clipping->isScrubbing());
    EXPECT_TRUE(clipping->isPlaying());
    EXPECT_NEAR(trimmer->progress(), clipping->startTime() / total, 1e-9);

    // The player's time as the strip's progress: a share of the clip, where 0 (no seek landed
    // yet) stands for the range's start.
    view->pauseVideo();
    clipping->setStartTime(2);
    clipping->setEndTime(8);
    const struct {
        double time, progressTime;
    } times[] = { { 0, 2 }, { 5, 5 }, { 8, 8 } };
    for (const auto& t : times) {
        SCOPED_TRACE(t.time);
        view->kw_videoClippingViewDuration(clipping, t.time);
        EXPECT_NEAR(trimmer->progress(), t.progressTime / total, 1e-9);
    }
    EXPECT_EQ(view->kw_videoClippingViewProgressWidth(clipping), 275);
}

TEST_F(VideoEditingViewTest, TouchesWhileTrimmingGoToTheTrimmer)
{
    auto view = makeCanvas();
    ASSERT_TRUE(load(*view, editingClip("testsrc10.mp4")));
    auto tap = rt::make<UITapGestureRecognizer>();
    auto pinch = rt::make<UIPinchGestureRecognizer>();
    struct Case {
        const char* name;
        bool clipping, drawing, stickers;
        bool tapReceives, pinchReceives;
    };
    const Case cases[] = {
        { "nothing on", false, false, false, true, true },
        { "drawing", false, true, false, false, true },
        { "sticker layer", false, false, true, false, true },
        { "trimming", true, false, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->setIsClipping(c.clipping);
        UIViewKWEditingProtocol::setDrawEnable(view.get(), c.drawing);
        auto stickers = view->clippingView()->stickerView();
        if (c.stickers) {
            // A touch on the active sticker makes the sticker layer the one in use.
            UIViewKWEditingProtocol::createSticker(view.get(), editor_test::whiteTextStickerItem("Hi"));
            ASSERT_EQ(stickers->movingViews().size(), 1u);
            auto item = stickers->movingViews()[0];
            // (On the canvas itself: the sticker's first-use tip lies over the window.)
            view->hitTest(view->convertPointFromView(item->center(), item->superview().get()), nullptr);
            ASSERT_TRUE(UIViewKWEditingProtocol::stickerEnable(view.get()));
        }
        EXPECT_EQ(view->shouldReceiveTouch(tap, nullptr), c.tapReceives);
        EXPECT_EQ(view->shouldReceiveTouch(pinch, nullptr), c.pinchReceives);
        // A point on the black part of the canvas above the video.
        auto hit = view->hitTest({ 5, 5 }, nullptr);
        EXPECT_EQ(hit.get(), c.clipping ? static_cast<UIView*>(view->trimmerView().get()) : view.get());
        UIViewKWEditingProtocol::setDrawEnable(view.get(), false);
        UIViewKWEditingProtocol::removeSelectStickerView(view.get());
    }
    view->setIsClipping(false);
}

TEST_F(VideoEditingViewTest, PlaybackEventsAndFailuresReachThePlayerDelegate)
{
    auto view = makeCanvas();
    view->kw_videoClippingViewPlay(nullptr);
    view->kw_videoClippingViewPause(nullptr);
    view->kw_videoClippingViewPlayToEndTime(nullptr);
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "play", "pause", "end" }));

    // A file that is no video fails to prepare; the canvas passes the error on with itself.
    delegate->events.clear();
    std::ofstream(m_home / "broken.mp4") << "not a movie at all";
    view->setVideoAsset(AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(m_home / "broken.mp4")), nullptr);
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 60s, [&] { return delegate->lastError != nullptr; }));
    EXPECT_EQ(delegate->lastCanvas.get(), static_cast<rt::Object*>(view.get()));
    EXPECT_EQ(view->clippingView()->totalDuration(), 0);
}

TEST(VideoEditingViewExportName, TheFileIsNamedAfterTheClipAndTheClock)
{
    using std::chrono::seconds;
    using std::chrono::system_clock;
    struct Case {
        const char* base;
        system_clock::time_point when;
        const char* name;
    };
    const Case cases[] = {
        { "clip.mov", system_clock::time_point(seconds(1704067200)), "clip_Edit1704067200.mp4" },
        { "clip.backup.mov", system_clock::time_point(seconds(1704067200) + std::chrono::milliseconds(999)),
            "clip.backup_Edit1704067200.mp4" },
        { "no-extension", system_clock::time_point(seconds(7)), "no-extension_Edit7.mp4" },
        { ".hidden", system_clock::time_point(seconds(7)), ".hidden_Edit7.mp4" },
        // Past 2038 the stamp keeps to 32 bits, as it always did, and wraps instead of overflowing.
        { "late.mp4", system_clock::time_point(seconds(2147483648LL)), "late_Edit-2147483648.mp4" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KWVideoEditingView::exportFileName(c.base, c.when), c.name) << c.base;
}

TEST(VideoEditingViewExportName, TheBaseNameComesFromTheFileOrIsAUUID)
{
    auto path = unopened_test::unopenedClip("testsrc10.mp4");
    ASSERT_FALSE(path.empty());
    auto file = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
    EXPECT_EQ(KWVideoEditingView::exportBaseName(file), "testsrc10.mp4");

    // A composition is named after the file under its first video segment.
    auto composition = AVMutableComposition::composition();
    auto track = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
    auto source
        = rt::dynamicCast<AVAssetTrack>(file->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0));
    ASSERT_TRUE(track->insertTimeRange(CMTimeRangeMake(kCMTimeZero, file->duration()), source, kCMTimeZero));
    EXPECT_EQ(KWVideoEditingView::exportBaseName(composition), "testsrc10.mp4");

    auto isUUID = [](const std::string& name) { return static_cast<bool>(NSUUID::UUIDWithString(name)); };
    EXPECT_TRUE(isUUID(KWVideoEditingView::exportBaseName(AVMutableComposition::composition())));
    EXPECT_TRUE(isUUID(KWVideoEditingView::exportBaseName(nullptr)));
    // Each one is new.
    EXPECT_NE(KWVideoEditingView::exportBaseName(nullptr), KWVideoEditingView::exportBaseName(nullptr));
}

TEST_F(VideoEditingViewTest, EditDataRoundTripsAndReopensFromAnEditRecord)
{
    auto asset = editingClip("testsrc10.mp4");
    auto view = makeCanvas();
    ASSERT_TRUE(load(*view, asset));
    view->clippingView()->setStartTime(1.5);
    view->clippingView()->setEndTime(4);
    view->setRate(1.5);
    view->setAudioUrls(
        NSArray::array({ originalSound(false), musicItem("a.m4a", true), musicItem("b.m4a", false) }));
    UIViewKWEditingProtocol::changeFilterType(view.get(), 3);
    UIViewKWEditingProtocol::createSticker(view.get(), editor_test::whiteTextStickerItem("Hi"));
    dsp::runUntilIdle();
    auto data = view->photoEditData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->objectForKey(kKWVideoEditingViewClippingKey));
    EXPECT_TRUE(data->objectForKey(kKWVideoEditingViewDataKey));

    // The record carries the data; a new canvas over the record's source comes back the same.
    auto edit = KWVideoEdit::initWithEditAsset(asset, nullptr, data);
    view->removeFromSuperview();
    auto reopened = makeCanvas();
    reopened->setVideoAsset(edit->editAsset(), edit->editPreviewImage());
    reopened->setPhotoEditData(edit->editData());
    ASSERT_TRUE(dsp::runUntil(
        dsp::Clock::now() + 600s, [&] { return reopened->clippingView()->totalDuration() > 0; }));
    dsp::runUntilIdle();
    EXPECT_EQ(reopened->clippingView()->startTime(), 1.5);
    EXPECT_EQ(reopened->clippingView()->endTime(), 4);
    EXPECT_FLOAT_EQ(reopened->rate(), 1.5f);
    EXPECT_EQ(UIViewKWEditingProtocol::getFilterType(reopened.get()), 3);
    EXPECT_EQ(reopened->clippingView()->stickerView()->movingViews().size(), 1u);
    ASSERT_EQ(reopened->audioUrls()->count(), 3u);
    struct Expected {
        bool isOriginal, enabled;
        const char* path;
    };
    const Expected expected[]
        = { { true, false, nullptr }, { false, true, "/music/a.m4a" }, { false, false, "/music/b.m4a" } };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto item = rt::dynamicCast<KWAudioItem>(reopened->audioUrls()->objectAtIndex(i));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->isOriginal(), expected[i].isOriginal);
        EXPECT_EQ(item->isEnable(), expected[i].enabled);
        EXPECT_EQ(
            item->url() ? item->url()->path() : std::string(), expected[i].path ? expected[i].path : "");
    }
    // Playback took the restored list.
    EXPECT_TRUE(reopened->clippingView()->muteOriginal());
    EXPECT_EQ(mixPaths(reopened->clippingView()->audioUrls()), (std::vector<std::string> { "/music/a.m4a" }));
    auto again = reopened->photoEditData();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->objectForKey(kKWVideoEditingViewDataKey)
                    ->isEqual(data->objectForKey(kKWVideoEditingViewDataKey).get()));
}

TEST_F(VideoEditingViewTest, EditDataOfTheWrongKindIsLeftOut)
{
    auto view = makeCanvas();
    auto before = NSArray::array({ musicItem("kept.m4a", true) });
    view->setAudioUrls(before);
    struct Case {
        const char* name;
        rt::Ref<NSDictionary> data;
        bool listReplaced;
    };
    auto wrapped = [](rt::Id list) {
        auto audio = NSMutableDictionary::dictionary();
        audio->setObject(list, kKWVideoEditingViewAudioUrlListKey);
        auto data = NSMutableDictionary::dictionary();
        data->setObject(audio, kKWVideoEditingViewDataKey);
        return rt::Ref<NSDictionary>(data);
    };
    auto stringEntry = NSMutableDictionary::dictionary();
    stringEntry->setObject(NSString::string("x"), kKWVideoEditingViewAudioUrlKey);
    stringEntry->setObject(NSString::string("yes"), kKWVideoEditingViewAudioEnableKey);
    stringEntry->setObject(NSNumber::numberWithInt(5), kKWVideoEditingViewAudioTitleKey);
    const Case cases[] = {
        { "nothing", nullptr, false },
        { "a list that is no list", wrapped(NSString::string("list")), false },
        { "a list of no entries",
            wrapped(NSArray::array({ NSString::string("a"), NSNumber::numberWithInt(1) })), false },
        { "an entry of wrong values", wrapped(NSArray::array({ stringEntry })), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->setAudioUrls(before);
        view->setPhotoEditData(c.data);
        if (!c.listReplaced) {
            EXPECT_EQ(view->audioUrls().get(), before.get());
            continue;
        }
        ASSERT_EQ(view->audioUrls()->count(), 1u);
        auto item = rt::dynamicCast<KWAudioItem>(view->audioUrls()->objectAtIndex(0));
        EXPECT_FALSE(item->url());
        EXPECT_FALSE(item->isEnable());
        EXPECT_EQ(item->title(), "");
    }
}

TEST_F(VideoEditingViewTest, ExportWritesTheTrimmedClipUnderItsNameAndEmptiesTheFolderFirst)
{
    auto view = makeCanvas();
    auto asset = editingClip("testsrc10.mp4");
    ASSERT_TRUE(load(*view, asset));
    const std::string folder = KWVideoEditingView::workFolderPath();
    std::filesystem::create_directories(folder);
    const std::string earlier = folder + "/earlier_Edit1.mp4";
    std::ofstream(earlier) << "an earlier export";

    view->clippingView()->setStartTime(2);
    view->clippingView()->setEndTime(5);
    const auto stamp
        = std::chrono::duration_cast<std::chrono::seconds>(dsp::Clock::wallNow().time_since_epoch()).count();
    std::vector<float> progress;
    ExportOutcome outcome;
    startExport(*view, outcome, [&](float value) { progress.push_back(value); });
    // The folder was emptied as the export began.
    EXPECT_FALSE(std::filesystem::exists(earlier));
    ASSERT_TRUE(view->exportSession());
    ASSERT_TRUE(waitForExport(outcome));
    ASSERT_FALSE(outcome.error) << outcome.error->describe();
    auto written = outcome.url;
    ASSERT_TRUE(written);
    EXPECT_EQ(written->path(), folder + "/testsrc10_Edit" + std::to_string(stamp) + ".mp4");
    ASSERT_TRUE(std::filesystem::exists(written->path()));
    auto result = AVURLAsset::URLAssetWithURL(written);
    EXPECT_NEAR(CMTimeGetSeconds(result->duration()), 3, 0.11);
    ASSERT_FALSE(progress.empty());
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1], progress[i]);
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);

    // The next export starts from an empty folder: this file goes with it.
    startExport(*view, outcome);
    EXPECT_FALSE(std::filesystem::exists(written->path()));
    ASSERT_TRUE(waitForExport(outcome));
}

TEST_F(VideoEditingViewTest, ANewerExportCancelsTheRunningOneAndKeepsPlaybackPaused)
{
    auto view = makeCanvas();
    ASSERT_TRUE(load(*view, editingClip("testsrc10.mp4")));
    view->playVideo();
    ExportOutcome first;
    ExportOutcome second;
    startExport(*view, first);
    auto replaced = view->exportSession();
    startExport(*view, second);
    EXPECT_NE(view->exportSession().get(), replaced.get());
    ASSERT_TRUE(waitForExport(first));
    ASSERT_TRUE(waitForExport(second));
    ASSERT_TRUE(first.error);
    EXPECT_EQ(first.error->code(), kKWFilterVideoExportSessionCanceledCode);
    ASSERT_FALSE(second.error) << second.error->describe();
    EXPECT_TRUE(std::filesystem::exists(second.url->path()));
    // The cancelled export does not resume the preview under the one that replaced it.
    EXPECT_FALSE(view->clippingView()->isPlaying());
}

TEST_F(VideoEditingViewTest, TheExportTakesTheRangeRateAndChosenSounds)
{
    auto view = makeCanvas();
    ASSERT_TRUE(load(*view, editingClip("testsrc10.mp4")));
    const std::string musicPath = unopened_test::unopenedClip("music3.m4a");
    ASSERT_FALSE(musicPath.empty());
    auto song = [&](bool enabled) {
        return rt::make<KWAudioItem>("music3", NSURL::fileURLWithPath(musicPath), enabled);
    };
    struct Case {
        const char* name;
        double start, end;
        float rate;
        std::vector<rt::Ref<KWAudioItem>> sounds;
        double seconds;
        bool hasSound;
    };
    const std::vector<Case> cases = {
        { "a range at rate 1", 1, 4, 1, { originalSound(true) }, 3, true },
        { "rate 2 halves it", 1, 4, 2, { originalSound(true) }, 1.5, true },
        { "rate 0.5 doubles it", 2, 3, 0.5, { originalSound(true) }, 2, true },
        { "the sound off and no music", 0, 2, 1, { originalSound(false), song(false) }, 2, false },
        { "the sound off under music", 0, 2, 1, { originalSound(false), song(true) }, 2, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->clippingView()->setStartTime(c.start);
        view->clippingView()->setEndTime(c.end);
        view->setRate(c.rate);
        std::vector<rt::Id> items(c.sounds.begin(), c.sounds.end());
        view->setAudioUrls(rt::make<NSArray>(items));
        ExportOutcome outcome;
        startExport(*view, outcome);
        ASSERT_TRUE(waitForExport(outcome));
        ASSERT_FALSE(outcome.error) << outcome.error->describe();
        auto result = AVURLAsset::URLAssetWithURL(outcome.url);
        // Within a frame of the clip's 10 a second.
        EXPECT_NEAR(CMTimeGetSeconds(result->duration()), c.seconds, 0.11);
        EXPECT_EQ(result->tracksWithMediaType(AVMediaTypeAudio)->count() > 0, c.hasSound);
        EXPECT_EQ(result->tracksWithMediaType(AVMediaTypeVideo)->count(), 1u);
    }
}

TEST_F(VideoEditingViewTest, TheExportKeepsTheRangeOfAClipOfOneTickASecond)
{
    // Edges between the ticks of the edit's clock (and the source's pictures, one a second) are
    // kept where they are, not rounded onto a tick, which would cut a range short or move it; the
    // picture shown at the start is shown from there, and the last one lasts to the end. A range
    // inside one picture is that picture for the range's length.
    auto view = makeCanvas();
    auto clip = unopened_test::editOfOneTickASecond(10);
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->duration().timescale, 1);
    ASSERT_TRUE(load(*view, clip));
    const std::string source = unopened_test::unopenedClip("tick1.mp4");
    // How far a picture's luma lies from the source's picture `index` (64 × 48, one a second).
    auto distanceToSource = [&](const std::string& luma, int index) {
        std::string other = movietest::lumaOfFrame(source, index, 64, 48);
        EXPECT_EQ(other.size(), luma.size());
        double sum = 0;
        for (size_t i = 0; i < std::min(luma.size(), other.size()); ++i)
            sum += std::abs(
                int(static_cast<unsigned char>(luma[i])) - int(static_cast<unsigned char>(other[i])));
        return sum;
    };
    struct Case {
        double start, end;
        int firstPicture; // the source's picture on screen at the start
    };
    const Case cases[] = { { 0.4, 1.6, 0 }, { 9.4, 10, 9 }, { 0.5, 9.5, 0 }, { 2.6, 2.9, 2 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        view->clippingView()->setStartTime(c.start);
        view->clippingView()->setEndTime(c.end);
        ExportOutcome outcome;
        startExport(*view, outcome);
        ASSERT_TRUE(waitForExport(outcome));
        ASSERT_FALSE(outcome.error) << outcome.error->describe();
        auto movie = movietest::probeMovie(outcome.url->path());
        ASSERT_TRUE(movie.hasVideo);
        EXPECT_NEAR(movie.format.number("duration"), c.end - c.start, 0.05);
        EXPECT_EQ(movie.video.number("start_time"), 0);
        ASSERT_EQ(movie.video.integer("width"), 64);
        ASSERT_EQ(movie.video.integer("height"), 48);
        std::string first = movietest::lumaOfFrame(outcome.url->path(), 0, 64, 48);
        ASSERT_FALSE(first.empty());
        const double shown = distanceToSource(first, c.firstPicture);
        for (int neighbour : { c.firstPicture - 1, c.firstPicture + 1 }) {
            if (neighbour >= 0 && neighbour < 10) {
                EXPECT_LT(shown, distanceToSource(first, neighbour)) << "picture " << neighbour;
            }
        }
    }
}

TEST_F(VideoEditingViewTest, AFailedExportHandsBackTheURLAndResumesPlayback)
{
    auto view = makeCanvas();
    std::ofstream(m_home / "tiny.mp4") << "moov";
    view->setVideoAsset(AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(m_home / "tiny.mp4")), nullptr);
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 60s, [&] { return delegate->lastError != nullptr; }));
    delegate->events.clear();
    ExportOutcome outcome;
    startExport(*view, outcome);
    ASSERT_TRUE(waitForExport(outcome));
    EXPECT_TRUE(outcome.error);
    auto written = outcome.url;
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->path().starts_with(KWVideoEditingView::workFolderPath() + "/tiny_Edit"));
    EXPECT_FALSE(std::filesystem::exists(written->path()));
    // Paused for the export, playing again after the failure.
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "pause", "play" }));
}

TEST_F(VideoEditingViewTest, TrimModePicture)
{
    UIScreen::setMainScreen(UIScreen::kPhoneSize, 1, UIScreen::kPhoneSafeArea);
    auto view = makeCanvas();
    ASSERT_TRUE(load(*view, editingClip("testsrc10.mp4")));
    auto clipping = view->clippingView();
    clipping->setStartTime(2);
    clipping->setEndTime(7);
    view->setIsClipping(true);
    auto trimmer = view->trimmerView();
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 600s, [&] {
        return !trimmer->requestTimes().empty()
            && trimmer->contentView()->subviews().size() >= trimmer->requestTimes().size();
    }));
    view->pauseVideo();
    clipping->seekToTime(3);
    for (int i = 0; i < 6; ++i)
        dsp::advance(std::chrono::microseconds(16667));
    dsp::runUntilIdle();
    trimmer->setProgress(0.3);
    window->layoutIfNeeded();

    auto path = (std::filesystem::temp_directory_path() / "editing-view-trim-mode.snapshot.png").string();
    ASSERT_TRUE(UIKitDriver::snapshot(path, view.get(), 1));
    auto shot = UIImage::imageWithContentsOfFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(shot);
    auto expected = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "editing-view-trim-mode.png";
    auto result = cg::compareWithExpectedPNG(*shot->CGImage(), expected.string(), { 48, 0.08 });
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace
