#include "editor/unopened/video/KWVideoClippingView.h"

#include "editor/KWStickerItem.h"
#include "editor/KWStickerItem_test.h"
#include "editor/KWText.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "editor/unopened/video/UnopenedClips_test.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/coreimage/CIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include <filesystem>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// The canvas as the clipping view sees it: what it heard, in order.
class ClippingTestCanvas final : public rt::Object {
    RT_CLASS(ClippingTestCanvas, rt::Object)
public:
    void ready(const rt::Id&) { events.emplace_back("ready"); }
    void failed(const rt::Id&, const rt::Id&) { events.emplace_back("failed"); }
    void position(const rt::Id&, double time) { positions.push_back(time); }
    double progressWidth(const rt::Id&) { return 320; }
    void play(const rt::Id&) { events.emplace_back("play"); }
    void pause(const rt::Id&) { events.emplace_back("pause"); }
    void end(const rt::Id&) { events.emplace_back("end"); }

    std::vector<std::string> events;
    std::vector<double> positions;
};

RT_IMPLEMENT(ClippingTestCanvas)
{
    cls.method<&ClippingTestCanvas::ready>("kw_videoClippingViewReadyToPlay:");
    cls.method<&ClippingTestCanvas::failed>("kw_videoClippingViewFailedToPrepare:error:");
    cls.method<&ClippingTestCanvas::position>("kw_videoClippingView:duration:");
    cls.method<&ClippingTestCanvas::progressWidth>("kw_videoClippingViewProgressWidth:");
    cls.method<&ClippingTestCanvas::play>("kw_videoClippingViewPlay:");
    cls.method<&ClippingTestCanvas::pause>("kw_videoClippingViewPause:");
    cls.method<&ClippingTestCanvas::end>("kw_videoClippingViewPlayToEndTime:");
}

namespace {

using namespace std::chrono_literals;

rt::Ref<AVAsset> clippingClip(const char* name)
{
    auto path = unopened_test::unopenedClip(name);
    return path.empty() ? nullptr : AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
}

rt::Ref<NSDictionary> rangeEntry(const rt::Ref<NSDictionary>& data)
{
    return data ? rt::dynamicCast<NSDictionary>(data->objectForKey(kKWVideoClippingViewDataKey)) : nullptr;
}

double numberAt(const rt::Ref<NSDictionary>& range, std::string_view key)
{
    auto number = rt::dynamicCast<NSNumber>(range->objectForKey(key));
    return number ? number->doubleValue() : std::numeric_limits<double>::quiet_NaN();
}

rt::Ref<NSDictionary> rangeEditData(double start, double end)
{
    return NSDictionary::dictionary({ { NSString::string(kKWVideoClippingViewDataKey),
        NSDictionary::dictionary({
            { NSString::string(kKWVideoClippingViewStartTimeKey), NSNumber::numberWithDouble(start) },
            { NSString::string(kKWVideoClippingViewEndTimeKey), NSNumber::numberWithDouble(end) },
        }) } });
}

// Runs main-loop turns until a turn finds nothing to do; false once the player has been asked for
// more than `seeks` seeks meanwhile, as it is by playback that feeds itself (a replay whose seek
// is heard past the end and replays, and so on).
bool settles(const AVPlayer& player, uint64_t seeks = 50)
{
    const uint64_t before = player.seekCount();
    while (dsp::runOnce()) {
        if (player.seekCount() - before > seeks)
            return false;
    }
    return true;
}

class VideoClippingViewTest : public KeyWindowTest {
protected:
    ~VideoClippingViewTest() override
    {
        // Loading and decoding run on the pool: none may outlive the test's clock.
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
    }
    rt::Ref<KWVideoClippingView> makeClipping(CGRect frame = { {}, { 375, 812 } })
    {
        auto clipping = rt::make<KWVideoClippingView>(frame);
        clipping->setClipDelegate(canvas);
        window->addSubview(clipping);
        return clipping;
    }
    // Loads the clip and waits until playback is ready.
    bool load(KWVideoClippingView& clipping, const char* clip)
    {
        auto asset = clippingClip(clip);
        if (!asset)
            return false;
        clipping.setVideoAsset(asset, nullptr);
        return dsp::runUntil(dsp::Clock::now() + 600s, [&] { return clipping.totalDuration() > 0; });
    }

    rt::Ref<ClippingTestCanvas> canvas = rt::make<ClippingTestCanvas>();
};

TEST_F(VideoClippingViewTest, BuildsThreeLayersInAFixedZoomContainer)
{
    auto clipping = makeClipping();
    EXPECT_FALSE(clipping->isScrollEnabled());
    EXPECT_EQ(clipping->originalRect(), (CGRect { {}, { 375, 812 } }));
    auto zooming = clipping->zoomingView();
    ASSERT_TRUE(zooming);
    EXPECT_EQ(clipping->viewForZoomingInScrollView(clipping).get(), zooming.get());
    ASSERT_EQ(zooming->subviews().size(), 3u);
    EXPECT_EQ(zooming->subviews()[0].get(), clipping->playerView().get());
    EXPECT_EQ(zooming->subviews()[1].get(), clipping->drawView().get());
    EXPECT_EQ(zooming->subviews()[2].get(), clipping->stickerView().get());
    EXPECT_FALSE(clipping->drawView()->isUserInteractionEnabled());
    EXPECT_EQ(clipping->playerView()->contentMode(), UIViewContentModeScaleAspectFit);
    // The editing commands reach these layers.
    EXPECT_EQ(UIViewKWEditingProtocol::kw_drawView(clipping.get()).get(), clipping->drawView().get());
    EXPECT_EQ(UIViewKWEditingProtocol::kw_stickerView(clipping.get()).get(), clipping->stickerView().get());
    EXPECT_EQ(UIViewKWEditingProtocol::kw_displayView(clipping.get()).get(),
        static_cast<rt::Object*>(clipping->playerView().get()));
    // Nothing drawn, no stickers: no overlay, no edit data.
    EXPECT_FALSE(clipping->hasWatermark());
    EXPECT_FALSE(clipping->overlayView());
    EXPECT_FALSE(clipping->photoEditData());
    // It answers the player and its own zooming.
    for (const char* protocol : { "KWVideoPlayerDelegate", "UIScrollViewDelegate", "KWEditingProtocol" })
        EXPECT_TRUE(clipping->rtClass()->conformsTo(rt::Protocol::named(protocol))) << protocol;
}

TEST_F(VideoClippingViewTest, WithoutAPlayerTheCanvasStillHearsPlayAndPause)
{
    auto clipping = makeClipping();
    struct Case {
        const char* name;
        void (KWVideoClippingView::*call)();
        const char* heard;
    };
    const Case cases[] = {
        { "play", &KWVideoClippingView::playVideo, "play" },
        { "pause", &KWVideoClippingView::pauseVideo, "pause" },
        { "replay", &KWVideoClippingView::replayVideo, "play" },
        { "reset", &KWVideoClippingView::resetVideoDisplay, "pause" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        canvas->events.clear();
        ((*clipping).*c.call)();
        EXPECT_EQ(canvas->events, (std::vector<std::string> { c.heard }));
        EXPECT_FALSE(clipping->isPlaying());
    }
}

TEST_F(VideoClippingViewTest, AStickerLeavingTheVisibleAreaComesBack)
{
    // 300 × 200 shrunk to 0.9 and scrolled by (10, 20): the visible area, 44 points in, is
    // x 54 to 236 and y 64 to 156 of the view, which is 0.9 of the sticker layer's points.
    auto clipping = makeClipping({ {}, { 300, 200 } });
    clipping->setCropRect({ {}, { 270, 180 } });
    ASSERT_NEAR(clipping->zoomScale(), 0.9, 1e-12);
    clipping->setContentOffset({ 10, 20 });
    ASSERT_EQ(clipping->contentOffset(), (CGPoint { 10, 20 }));
    auto moveCenter = clipping->stickerView()->moveCenter();
    ASSERT_TRUE(moveCenter);
    struct Case {
        const char* name;
        CGRect item;
        bool movedBack;
    };
    const Case cases[] = {
        { "in the middle", { { 100, 100 }, { 10, 10 } }, false },
        // Unzoomed or unscrolled, each of these would answer the other way.
        { "just inside the left edge", { { 51, 100 }, { 10, 10 } }, false },
        { "just beyond the left edge", { { 49, 100 }, { 10, 10 } }, true },
        { "just inside the top edge", { { 100, 62 }, { 10, 10 } }, false },
        { "just beyond the top edge", { { 100, 60 }, { 10, 10 } }, true },
        { "just inside the right edge", { { 261, 100 }, { 10, 10 } }, false },
        { "just beyond the right edge", { { 263, 100 }, { 10, 10 } }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(moveCenter->call<bool>(c.item), c.movedBack) << c.name;
}

TEST_F(VideoClippingViewTest, RangeAndRateEditData)
{
    struct Case {
        const char* name;
        double start, end;
        float rate; // 0: never set
        bool written;
        float writtenRate;
    };
    const Case cases[] = {
        { "whole clip", 0, 10, 0, false, 0 },
        { "whole clip at 1.0", 0, 10, 1.0f, false, 0 },
        { "start 2", 2, 10, 0, true, 1.0f },
        { "end 8", 0, 8, 0, true, 1.0f },
        { "rate 1.5", 0, 10, 1.5f, true, 1.5f },
        { "rate a step off 1", 0, 10, 1.0f + std::numeric_limits<float>::epsilon(), true,
            1.0f + std::numeric_limits<float>::epsilon() },
        // Rates no player takes go out as 1.0, so stored edit data never carries them.
        { "rate 5", 0, 10, 5.0f, true, 1.0f },
        { "rate below the player's", 0, 10, 0.25f, true, 1.0f },
        { "rate of infinity", 0, 10, std::numeric_limits<float>::infinity(), true, 1.0f },
        { "rate -3", 0, 10, -3.0f, false, 0 },
        { "rate as no number", 0, 10, std::numeric_limits<float>::quiet_NaN(), false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clipping = makeClipping();
        // Readiness as the player reports it, with no player to start.
        clipping->KWVideoPlayerReadyToPlay(nullptr, 10);
        EXPECT_EQ(clipping->endTime(), 10);
        clipping->setStartTime(c.start);
        clipping->setEndTime(c.end);
        if (c.rate != 0)
            clipping->setRate(c.rate);
        EXPECT_EQ(clipping->rate(), c.written ? c.writtenRate : 1.0f);
        auto range = rangeEntry(clipping->photoEditData());
        ASSERT_EQ(static_cast<bool>(range), c.written);
        if (!range)
            continue;
        EXPECT_EQ(numberAt(range, kKWVideoClippingViewStartTimeKey), c.start);
        EXPECT_EQ(numberAt(range, kKWVideoClippingViewEndTimeKey), c.end);
        EXPECT_EQ(static_cast<float>(numberAt(range, kKWVideoClippingViewRateKey)), c.writtenRate);

        // Read back by a new view, the range and the rate are restored as saved ones too.
        auto restored = makeClipping();
        restored->setPhotoEditData(clipping->photoEditData());
        EXPECT_EQ(restored->startTime(), c.start);
        EXPECT_EQ(restored->old_startTime(), c.start);
        EXPECT_EQ(restored->endTime(), c.end);
        EXPECT_EQ(restored->old_endTime(), c.end);
        EXPECT_EQ(restored->rate(), c.writtenRate);
        // A restored end stays when playback becomes ready.
        restored->KWVideoPlayerReadyToPlay(nullptr, 10);
        EXPECT_EQ(restored->endTime(), c.end);
    }
}

TEST_F(VideoClippingViewTest, RangesAreKeptInOrderAndWithinTheClip)
{
    // Edit data over a 10 s clip, read once its length is known or before (then fitted when
    // playback becomes ready, as when the editor opens a saved edit).
    struct DataCase {
        const char* name;
        double start, end;
        double fittedStart, fittedEnd;
    };
    const DataCase dataCases[] = {
        { "in order", 2, 6, 2, 6 },
        { "reversed", 8, 3, 3, 8 },
        { "past the clip's end", 50, 60, 0, 10 },
        { "starting before zero", -5, 4, 0, 4 },
        { "ending past the clip", 2, 60, 2, 10 },
        { "of no length", 4, 4, 0, 10 },
        { "from the clip's end without an end", 10, 0, 0, 10 },
        { "a hair before the clip's end", 9.9999999, 10, 0, 10 },
        { "a hair long inside the clip", 4, 4.0000001, 0, 10 },
        { "two hundredths of a second", 4, 4.02, 4, 4.02 },
    };
    for (bool lengthKnown : { true, false }) {
        for (const auto& c : dataCases) {
            SCOPED_TRACE(std::string(c.name) + (lengthKnown ? ", length known" : ", length not yet known"));
            auto clipping = makeClipping();
            if (lengthKnown)
                clipping->KWVideoPlayerReadyToPlay(nullptr, 10);
            clipping->setPhotoEditData(rangeEditData(c.start, c.end));
            if (!lengthKnown)
                clipping->KWVideoPlayerReadyToPlay(nullptr, 10);
            EXPECT_EQ(clipping->startTime(), c.fittedStart);
            EXPECT_EQ(clipping->endTime(), c.fittedEnd);
            if (lengthKnown) {
                EXPECT_EQ(clipping->old_startTime(), c.fittedStart);
                EXPECT_EQ(clipping->old_endTime(), c.fittedEnd);
            }
        }
    }

    // The setters, from a range of 4 to 6 s: an edge moved past the other takes it along, so a
    // range moved edge by edge ends where it was moved to, whichever edge goes first.
    struct SetterCase {
        const char* name;
        std::vector<std::pair<char, double>> calls; // 's' start, 'e' end
        double start, end;
    };
    const SetterCase setterCases[] = {
        { "later, start first", { { 's', 7 }, { 'e', 9 } }, 7, 9 },
        { "later, end first", { { 'e', 9 }, { 's', 7 } }, 7, 9 },
        { "earlier, start first", { { 's', 1 }, { 'e', 3 } }, 1, 3 },
        { "earlier, end first", { { 'e', 3 }, { 's', 1 } }, 1, 3 },
        { "start past the end", { { 's', 8 } }, 8, 8 },
        { "end before the start", { { 'e', 2 } }, 2, 2 },
        { "past the clip's end", { { 's', 50 }, { 'e', 60 } }, 10, 10 },
        { "before zero", { { 's', -1 } }, 0, 6 },
        { "no number", { { 's', std::numeric_limits<double>::quiet_NaN() } }, 0, 6 },
        { "an end of 0 is no end", { { 'e', 0 } }, 4, 0 },
    };
    for (const auto& c : setterCases) {
        SCOPED_TRACE(c.name);
        auto clipping = makeClipping();
        clipping->KWVideoPlayerReadyToPlay(nullptr, 10);
        clipping->setStartTime(4);
        clipping->setEndTime(6);
        for (const auto& [edge, seconds] : c.calls) {
            if (edge == 's')
                clipping->setStartTime(seconds);
            else
                clipping->setEndTime(seconds);
        }
        EXPECT_EQ(clipping->startTime(), c.start);
        EXPECT_EQ(clipping->endTime(), c.end);
    }
}

TEST_F(VideoClippingViewTest, ARangeOutsideTheClipOrReversedPlaysWithoutReplayingForEver)
{
    // Outside the window: should playback never settle, the view's end stops its player.
    auto clipping = rt::make<KWVideoClippingView>(CGRect { {}, { 375, 812 } });
    clipping->setClipDelegate(canvas);
    ASSERT_TRUE(load(*clipping, "testsrc10.mp4"));
    const double total = clipping->totalDuration();
    ASSERT_NEAR(total, 10, 0.1);
    struct Case {
        const char* name;
        double start, end;
        bool editData; // else the setters, start first
        double loopStart, loopEnd;
    };
    const Case cases[] = {
        { "reversed edit data", 8, 3, true, 3, 8 },
        { "edit data past the clip's end", 50, 60, true, 0, total },
        { "reversed by the setters", 8, 3, false, 0, total },
        { "the setters past the clip's end", 50, 60, false, 0, total },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.editData) {
            clipping->setPhotoEditData(rangeEditData(c.start, c.end));
        } else {
            clipping->setStartTime(c.start);
            clipping->setEndTime(c.end);
        }
        auto player = clipping->videoPlayer()->player();
        const uint64_t seeks = player->seekCount();
        clipping->playVideo();
        ASSERT_TRUE(settles(*player));
        // Long enough to play past the range's end, or the clip's, and loop once.
        dsp::runFor(12s);
        EXPECT_TRUE(clipping->isPlaying());
        const double position = CMTimeGetSeconds(player->currentTime());
        EXPECT_GE(position, c.loopStart);
        EXPECT_LE(position, c.loopEnd);
        // A start, a loop or two: a handful of seeks, not one every turn.
        EXPECT_LT(player->seekCount() - seeks, 10u);
    }
}

TEST_F(VideoClippingViewTest, AStartWithinASeeksReachOfTheEndPlaysWithoutReplayingForEver)
{
    // A start a hair before the end holds nothing to loop: the whole clip plays. On a clip whose
    // length is kept at one tick a second, a start half a second before the end is a range of its
    // own, played from where it starts.
    enum class Given { EditData, Setters, EditDataWhileLoading, SettersWhileLoading };
    struct Case {
        const char* name;
        bool oneTickASecond;
        double start, end;
        Given given;
        double loopStart, loopEnd;
    };
    const Case cases[] = {
        { "a hair before the end", false, 9.9999999, 10, Given::EditData, 0, 10 },
        { "a hair before the end, no end", false, 9.9999999, 0, Given::EditData, 0, 10 },
        { "a hair before the end, by the setters", false, 9.9999999, 10, Given::Setters, 0, 10 },
        { "a hair before the end, no end, by the setters", false, 9.9999999, 0, Given::Setters, 0, 10 },
        { "a hair before the end, while loading", false, 9.9999999, 10, Given::EditDataWhileLoading, 0, 10 },
        { "a hair before the end, by the setters while loading", false, 9.9999999, 10,
            Given::SettersWhileLoading, 0, 10 },
        { "one tick a second, the last 0.4 s", true, 9.6, 10, Given::EditData, 9.6, 10 },
        { "one tick a second, 2.6 to 2.9", true, 2.6, 2.9, Given::EditData, 2.6, 2.9 },
        { "one tick a second, the last 0.4 s by the setters", true, 9.6, 0, Given::Setters, 9.6, 10 },
        { "one tick a second, a hair before the end", true, 9.9999999, 10, Given::EditDataWhileLoading, 0,
            10 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = c.oneTickASecond ? rt::Ref<AVAsset>(unopened_test::editOfOneTickASecond(10))
                                      : clippingClip("testsrc10.mp4");
        ASSERT_TRUE(asset);
        auto clipping = makeClipping();
        auto give = [&] {
            if (c.given == Given::EditData || c.given == Given::EditDataWhileLoading) {
                clipping->setPhotoEditData(rangeEditData(c.start, c.end));
            } else {
                clipping->setStartTime(c.start);
                clipping->setEndTime(c.end);
            }
        };
        const bool whileLoading
            = c.given == Given::EditDataWhileLoading || c.given == Given::SettersWhileLoading;
        clipping->setVideoAsset(asset, nullptr);
        if (whileLoading)
            give();
        ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 600s, [&] { return clipping->totalDuration() > 0; }));
        ASSERT_EQ(clipping->totalDuration(), 10);
        auto player = clipping->videoPlayer()->player();
        ASSERT_TRUE(settles(*player));
        if (!whileLoading)
            give();
        const uint64_t seeks = player->seekCount();
        clipping->playVideo();
        ASSERT_TRUE(settles(*player));
        // Where it starts: the range's own start, not one rounded to the clip's clock.
        ASSERT_GT(player->seekCount(), seeks);
        EXPECT_NEAR(CMTimeGetSeconds(player->seekHistory().back()), c.loopStart, 1e-6);
        // Long enough to reach the end and loop at least once.
        dsp::runFor(12s);
        EXPECT_TRUE(clipping->isPlaying());
        const double position = CMTimeGetSeconds(player->currentTime());
        EXPECT_GE(position, c.loopStart);
        // The end is seen at the next position report, a moment after it passed.
        EXPECT_LE(position, c.loopEnd + 0.05);
        // A few seeks for each loop the time allows, not one for every turn.
        const double loops = 12 / (c.loopEnd - c.loopStart);
        EXPECT_LT(static_cast<double>(player->seekCount() - seeks), 3 * loops + 10);
        clipping->removeFromSuperview();
    }
}

TEST_F(VideoClippingViewTest, AnEndReachedAgainAtTheInstantOfItsReplayStopsPlayback)
{
    auto clipping = makeClipping();
    ASSERT_TRUE(load(*clipping, "testsrc10.mp4"));
    auto player = clipping->videoPlayer()->player();
    ASSERT_TRUE(settles(*player));
    // The ends the player reports, in order, and whether the clock moved before each: an end at
    // the instant of the last replay stops playback rather than replaying.
    struct Step {
        bool clockMoves;
        bool replays;
    };
    const Step steps[]
        = { { true, true }, { false, false }, { true, true }, { false, false }, { true, true } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.clockMoves ? "after the clock moved" : "at the same instant");
        if (step.clockMoves)
            dsp::advance(1ms);
        canvas->events.clear();
        const uint64_t seeks = player->seekCount();
        clipping->KWVideoPlayerPlayDidReachEnd(nullptr);
        EXPECT_EQ(player->seekCount() > seeks, step.replays);
        EXPECT_EQ(canvas->events, (std::vector<std::string> { "end", step.replays ? "play" : "pause" }));
        EXPECT_EQ(clipping->isPlaying(), step.replays);
    }
}

TEST_F(VideoClippingViewTest, AReplayThatLandsPastTheEndStartsNoOther)
{
    auto clipping = rt::make<KWVideoClippingView>(CGRect { {}, { 375, 812 } });
    clipping->setClipDelegate(canvas);
    ASSERT_TRUE(load(*clipping, "testsrc10.mp4"));
    clipping->setStartTime(2);
    clipping->setEndTime(4);
    auto player = clipping->videoPlayer()->player();
    // The positions the player reports, in order: past the end a replay starts; past the end again
    // before the range was reached (the replay's seek landed where it started), or at the clip's
    // first picture on the way, no other does; once inside the range, the next end replays again.
    struct Step {
        double time;
        bool replays;
    };
    const Step steps[]
        = { { 4.5, true }, { 4.5, false }, { 0, false }, { 4.6, false }, { 3, false }, { 4.5, true } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.time);
        const uint64_t seeks = player->seekCount();
        clipping->KWVideoPlayerSyncScrub(nullptr, step.time);
        EXPECT_EQ(player->seekCount() > seeks, step.replays);
    }
}

TEST_F(VideoClippingViewTest, EditDataOfTheWrongKindCountsAsMissing)
{
    auto clipping = makeClipping();
    clipping->setStartTime(3);
    clipping->drawView()->setUserInteractionEnabled(true);
    ui::touchDrag(*window, { 100, 300 }, { 200, 400 }, 0.2, 8);
    ASSERT_TRUE(clipping->drawView()->canUndo());
    ASSERT_TRUE(clipping->photoEditData()->objectForKey(kKWVideoClippingViewDrawKey));

    auto data = NSDictionary::dictionary({
        { NSString::string(kKWVideoClippingViewDataKey),
            NSDictionary::dictionary({
                { NSString::string(kKWVideoClippingViewStartTimeKey), NSString::string("2") },
                { NSString::string(kKWVideoClippingViewEndTimeKey),
                    NSNumber::numberWithDouble(std::numeric_limits<double>::infinity()) },
                { NSString::string(kKWVideoClippingViewRateKey), NSNumber::numberWithFloat(1.5f) },
            }) },
        { NSString::string(kKWVideoClippingViewStickerKey), NSString::string("not a dictionary") },
    });
    clipping->setPhotoEditData(data);
    EXPECT_EQ(clipping->startTime(), 0);
    EXPECT_EQ(clipping->endTime(), 0);
    EXPECT_EQ(clipping->rate(), 1.5f);
    // No drawing entry: the drawing is cleared.
    EXPECT_FALSE(clipping->drawView()->canUndo());
    EXPECT_FALSE(clipping->hasWatermark());
    // A range entry that is no dictionary leaves the range alone.
    clipping->setStartTime(4);
    clipping->setPhotoEditData(NSDictionary::dictionary(
        { { NSString::string(kKWVideoClippingViewDataKey), NSNumber::numberWithDouble(1) } }));
    EXPECT_EQ(clipping->startTime(), 4);
}

TEST_F(VideoClippingViewTest, AStrokeAndAStickerMakeTheOverlay)
{
    auto clipping = makeClipping();
    clipping->drawView()->setUserInteractionEnabled(true);
    ui::touchDrag(*window, { 100, 300 }, { 200, 400 }, 0.2, 8);
    auto overlay = clipping->overlayView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->bounds(), clipping->zoomingView()->bounds());
    EXPECT_FALSE(overlay->isUserInteractionEnabled());
    ASSERT_EQ(overlay->subviews().size(), 1u);
    EXPECT_TRUE(overlay->subviews()[0]->layer()->contents());

    UIViewKWEditingProtocol::createSticker(clipping.get(), editor_test::whiteTextStickerItem("Hi"));
    overlay = clipping->overlayView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->subviews().size(), 2u);
    auto data = clipping->photoEditData();
    EXPECT_TRUE(data->objectForKey(kKWVideoClippingViewDrawKey));
    EXPECT_TRUE(data->objectForKey(kKWVideoClippingViewStickerKey));

    // The same edit data read back twice holds one stroke and one sticker, not two of each.
    clipping->setPhotoEditData(data);
    clipping->setPhotoEditData(data);
    EXPECT_EQ(clipping->drawView()->count(), 1);
    EXPECT_EQ(clipping->stickerView()->movingViews().size(), 1u);
}

TEST_F(VideoClippingViewTest, FitsTheVideoAndScalesIntoACropRect)
{
    auto clipping = makeClipping();
    auto asset = clippingClip("testsrc10.mp4");
    ASSERT_TRUE(asset);
    clipping->setVideoAsset(asset, nullptr);
    // 96 × 64 across a 375-point-wide portrait space: the full width, centred.
    EXPECT_EQ(clipping->frame(), (CGRect { { 0, 281 }, { 375, 250 } }));
    EXPECT_EQ(clipping->zoomingView()->bounds().size, (CGSize { 375, 250 }));
    for (const auto& layer : clipping->zoomingView()->subviews())
        EXPECT_EQ(layer->frame(), (CGRect { {}, { 375, 250 } }));

    clipping->setCropRect({ { 18.75, 300 }, { 337.5, 225 } });
    EXPECT_EQ(clipping->cropRect(), (CGRect { { 18.75, 300 }, { 337.5, 225 } }));
    EXPECT_NEAR(clipping->zoomScale(), 0.9, 1e-12);
    EXPECT_NEAR(clipping->minimumZoomScale(), 0.9, 1e-12);
    EXPECT_NEAR(clipping->maximumZoomScale(), 0.9, 1e-12);

    // A fitting space of no size gives no scale: the zoom stays.
    auto empty = makeClipping(CGRect {});
    empty->setCropRect({ {}, { 100, 100 } });
    EXPECT_EQ(empty->zoomScale(), 1);
}

TEST_F(VideoClippingViewTest, PlaybackLoopsInsideTheRange)
{
    auto clipping = makeClipping();
    ASSERT_TRUE(load(*clipping, "testsrc10.mp4"));
    EXPECT_NEAR(clipping->totalDuration(), 10, 0.1);
    EXPECT_EQ(clipping->endTime(), clipping->totalDuration());
    ASSERT_FALSE(canvas->events.empty());
    EXPECT_EQ(canvas->events.back(), "ready");
    EXPECT_TRUE(clipping->isPlaying());
    EXPECT_EQ(clipping->KWVideoPlayerSyncScrubProgressWidth(nullptr), 320);

    clipping->setStartTime(2);
    clipping->setEndTime(4);
    // A position inside the range, or on its end, goes to the canvas; one beyond the end starts
    // over at 2 s.
    for (double time : { 3.0, 4.0 }) {
        canvas->positions.clear();
        clipping->KWVideoPlayerSyncScrub(nullptr, time);
        EXPECT_EQ(canvas->positions, (std::vector<double> { time }));
    }
    canvas->positions.clear();
    clipping->KWVideoPlayerSyncScrub(nullptr, 4.5);
    EXPECT_TRUE(canvas->positions.empty());
    EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + 600s, [&] {
        return std::fabs(CMTimeGetSeconds(clipping->videoPlayer()->player()->currentTime()) - 2) < 0.2;
    }));

    // While scrubbing, positions are ignored.
    clipping->beginScrubbing();
    EXPECT_TRUE(clipping->isScrubbing());
    const size_t heard = canvas->positions.size();
    clipping->KWVideoPlayerSyncScrub(nullptr, 3);
    EXPECT_EQ(canvas->positions.size(), heard);
    clipping->endScrubbing();

    // An end of 0 is no end yet: nothing loops.
    clipping->setEndTime(0);
    clipping->KWVideoPlayerSyncScrub(nullptr, 6);
    EXPECT_EQ(canvas->positions.back(), 6);

    // The end of the file plays again from the start of the range.
    canvas->events.clear();
    clipping->KWVideoPlayerPlayDidReachEnd(nullptr);
    EXPECT_EQ(canvas->events, (std::vector<std::string> { "end", "play" }));
}

TEST_F(VideoClippingViewTest, WithAPlayerTheRateIsThePlayers)
{
    auto clipping = makeClipping();
    ASSERT_TRUE(load(*clipping, "testsrc10.mp4"));
    EXPECT_EQ(clipping->rate(), 1.0f);
    clipping->setRate(1.5f);
    EXPECT_EQ(clipping->rate(), 1.5f);
    // The player refuses 5 and keeps 1.5, which is what the edit data says.
    clipping->setRate(5);
    EXPECT_EQ(clipping->rate(), 1.5f);
    auto range = rangeEntry(clipping->photoEditData());
    ASSERT_TRUE(range);
    EXPECT_EQ(static_cast<float>(numberAt(range, kKWVideoClippingViewRateKey)), 1.5f);
    // Paused, the picture stands still but the chosen rate is still the answer.
    clipping->pauseVideo();
    EXPECT_EQ(clipping->rate(), 1.5f);
}

TEST_F(VideoClippingViewTest, ADroppedClippingViewStopsItsPlayerAndIsSilent)
{
    // Dropped while the player prepares, and while it plays.
    for (bool playing : { false, true }) {
        SCOPED_TRACE(playing ? "playing" : "preparing");
        auto clipping = makeClipping();
        if (playing) {
            ASSERT_TRUE(load(*clipping, "testsrc10.mp4"));
            ASSERT_TRUE(clipping->isPlaying());
        } else {
            auto asset = clippingClip("testsrc10.mp4");
            ASSERT_TRUE(asset);
            clipping->setVideoAsset(asset, nullptr);
        }
        rt::Ref<KWVideoPlayer> player = clipping->videoPlayer();
        ASSERT_TRUE(player);
        rt::Weak<KWVideoClippingView> weak(clipping);
        clipping->removeFromSuperview();
        clipping = nullptr;
        EXPECT_FALSE(weak.lock());
        EXPECT_FALSE(player->isPlaying());
        EXPECT_FALSE(player->delegate());
        // Whatever the player still has to say reaches no one: no ready, no position, no end.
        canvas->events.clear();
        canvas->positions.clear();
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runFor(12s);
        EXPECT_TRUE(canvas->events.empty());
        EXPECT_TRUE(canvas->positions.empty());
        EXPECT_FALSE(player->isPlaying());
    }
}

TEST_F(VideoClippingViewTest, UprightWithEffectStrokeAndStickerAtAFixedTime)
{
    for (const char* name : { "display-90", "display-270" }) {
        SCOPED_TRACE(name);
        // Centred in the window, where a new sticker is placed.
        auto clipping = makeClipping({ { 88, 256 }, { 200, 300 } });
        ASSERT_TRUE(load(*clipping, (std::string(name) + ".mp4").c_str()));
        // The 64 × 96 upright picture fills the 200-point width.
        EXPECT_EQ(clipping->frame(), (CGRect { { 88, 256 }, { 200, 300 } }));
        clipping->pauseVideo();
        clipping->seekToTime(0);
        for (int i = 0; i < 6; ++i)
            dsp::advance(std::chrono::microseconds(16667));
        dsp::runUntilIdle();
        // Without the effect, the first picture is the clip's first picture as ffmpeg shows it
        // turned (the asset helpers' stored pictures): the two clips are half a turn apart.
        auto picture = clipping->playerView()->renderedCIImage();
        ASSERT_TRUE(picture);
        auto plain = picture->renderCGImage(picture->extent());
        ASSERT_TRUE(plain);
        auto upright = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata"
            / ("first-image-" + std::string(name) + ".png");
        auto uprightResult = cg::compareWithExpectedPNG(*plain, upright.string(), { 48, 0.3 });
        EXPECT_TRUE(uprightResult.matched) << uprightResult.message;
        clipping->seekToTime(0.5);
        UIViewKWEditingProtocol::changeFilterType(clipping.get(), 5);
        clipping->drawView()->setUserInteractionEnabled(true);
        ui::touchDrag(*window, { 127.5, 306 }, { 247.5, 506 }, 0.2, 8);
        clipping->drawView()->setUserInteractionEnabled(false);
        UIViewKWEditingProtocol::createSticker(clipping.get(), editor_test::whiteTextStickerItem("Hi"));
        for (int i = 0; i < 6; ++i)
            dsp::advance(std::chrono::microseconds(16667));
        dsp::runUntilIdle();
        auto data = clipping->photoEditData();
        ASSERT_TRUE(data);
        EXPECT_TRUE(data->objectForKey(kKWVideoClippingViewFilterKey));

        auto path = (std::filesystem::temp_directory_path() / "clipping.snapshot.png").string();
        ASSERT_TRUE(UIKitDriver::snapshot(path, clipping.get(), 1));
        auto shot = UIImage::imageWithContentsOfFile(path);
        std::filesystem::remove(path);
        ASSERT_TRUE(shot);
        auto expected = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata"
            / ("clipping-effect5-" + std::string(name) + ".png");
        auto result = cg::compareWithExpectedPNG(*shot->CGImage(), expected.string(), { 48, 0.08 });
        EXPECT_TRUE(result.matched) << result.message;
        clipping->removeFromSuperview();
    }
}

} // namespace
