// Players with pictures on the virtual clock: video outputs answering frames by item time (the
// frame-index clip: frame n has luma 2n), exact seeks, the pull delegate, and the player layer
// (readiness, geometry, and its pictures in the three gravities compared with stored ones;
// ZYL_UPDATE_EXPECTED_IMAGES=1 writes them afresh).
#include "platform/avfoundation/AVPlayer.h"

#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVPlayerItemVideoOutput.h"
#include "platform/avfoundation/AVPlayerLayer.h"
#include "platform/avfoundation/VideoFixtures_test.h"

#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/CADisplayLink.h"
#include "platform/uikit/UIView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using namespace std::chrono_literals;

class PlayerPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (avtest::videoFixture("frameindex.mp4").empty())
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    }

    // A player on a loaded item of the clip `name`.
    rt::Ref<AVPlayer> playerOf(const std::string& name)
    {
        auto item = AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(avtest::videoFixture(name)));
        auto player = AVPlayer::playerWithPlayerItem(item);
        EXPECT_TRUE(dsp::runUntil(
            dsp::Clock::now() + 10s, [&] { return item->status() != AVPlayerItemStatus::Unknown; }));
        EXPECT_EQ(item->status(), AVPlayerItemStatus::ReadyToPlay);
        return player;
    }
    static rt::Ref<AVPlayerItemVideoOutput> outputOf(OSType format)
    {
        return AVPlayerItemVideoOutput::outputWithPixelBufferAttributes(NSDictionary::dictionary(
            { { nsstr("PixelFormatType"), NSNumber::numberWithUnsignedInt(format) } }));
    }
    // The frame index a picture of the index clip shows (its luma at the middle, halved).
    static int indexOf(const rt::Ref<CVPixelBuffer>& pixels)
    {
        if (!pixels || pixels->pixelFormatType() != kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange)
            return -1;
        return pixels->baseAddressOfPlane(0)[pixels->bytesPerRowOfPlane(0) * 24 + 32] / 2;
    }
    // Waits (on the virtual clock) until `done`.
    static bool waitFor(const std::function<bool()>& done)
    {
        return dsp::runUntil(dsp::Clock::now() + 10s, done);
    }

    dsp::VirtualClockScope m_clock;
};

TEST_F(PlayerPictures, AnOutputAnswersThePictureShownAtEachItemTime)
{
    auto player = playerOf("frameindex.mp4");
    auto output = outputOf(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
    player->currentItem()->addOutput(output);
    struct Case {
        CMTime time;
        int frame;
    } cases[] = {
        { kCMTimeZero, 0 }, { CMTimeMake(1, 30), 1 }, { CMTimeMake(1, 60), 0 }, { CMTimeMake(1, 2), 15 },
        { CMTimeMake(2, 1), 60 }, { CMTimeMake(1999, 1000), 59 }, { CMTimeMake(119, 30), 119 },
        { CMTimeMake(1, 3), 10 }, // backwards: decoded again
        { CMTimeMakeWithSeconds(7.0 / 30, 1'000'000), 7 }, // a microsecond short of frame 7
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CMTimeGetSeconds(c.time));
        CMTime shownFrom = kCMTimeInvalid;
        auto pixels = output->copyPixelBufferForItemTime(c.time, &shownFrom);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width(), 64u);
        EXPECT_EQ(indexOf(pixels), c.frame);
        EXPECT_NEAR(CMTimeGetSeconds(shownFrom), c.frame / 30.0, 1e-6);
    }
}

TEST_F(PlayerPictures, ACompositionPlaysItsPiecesInItsOwnTimeline)
{
    // The second second of the clip, then its first.
    auto source = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(avtest::videoFixture("frameindex.mp4")));
    auto sourceTrack
        = rt::dynamicCast<AVAssetTrack>(source->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0));
    auto composition = AVMutableComposition::composition();
    auto track = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
    ASSERT_TRUE(track->insertTimeRange(
        CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(1, 1)), sourceTrack, kCMTimeZero));
    ASSERT_TRUE(track->insertTimeRange(
        CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), sourceTrack, CMTimeMake(1, 1)));
    auto item = AVPlayerItem::playerItemWithAsset(composition);
    auto player = AVPlayer::playerWithPlayerItem(item);
    ASSERT_TRUE(waitFor([&] { return item->status() != AVPlayerItemStatus::Unknown; }));
    ASSERT_EQ(item->status(), AVPlayerItemStatus::ReadyToPlay)
        << (item->error() ? item->error()->describe() : "");
    EXPECT_EQ(item->asset(), composition);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(item->duration()), 2);
    EXPECT_EQ(item->duration(), composition->duration()); // with its timescale
    EXPECT_TRUE(CGSizeEqualToSize(item->presentationSize(), CGSizeMake(64, 48)));
    auto output = outputOf(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
    item->addOutput(output);
    std::vector<int> shown;
    for (double seconds : { 0.0, 0.5, 1.0, 1.5, 1.99 })
        shown.push_back(
            indexOf(output->copyPixelBufferForItemTime(CMTimeMakeWithSeconds(seconds, 600), nullptr)));
    EXPECT_EQ(shown, (std::vector<int> { 30, 45, 0, 15, 29 }));
    int ends = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr(AVPlayerItemDidPlayToEndTimeNotification), item.get(), [&](NSNotification*) { ++ends; });
    player->play();
    dsp::advance(2100ms);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_EQ(ends, 1);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(player->currentTime()), 2);
}

TEST_F(PlayerPictures, TheItemsDurationAndSizeAreHeardWhenItLoads)
{
    auto item
        = AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(avtest::videoFixture("marked-270.mp4")));
    std::vector<std::string> heard;
    std::vector<rt::Ref<NSKeyValueObservation>> observations;
    for (const char* key : { "status", "duration", "presentationSize" }) {
        observations.push_back(NSKeyValueObservation::observe(item.get(), key, NSKeyValueObservingOptionNew,
            [&heard, key](rt::Object*, NSDictionary*) { heard.push_back(key); }));
    }
    ASSERT_TRUE(waitFor([&] { return item->status() != AVPlayerItemStatus::Unknown; }));
    EXPECT_EQ(heard, (std::vector<std::string> { "status", "duration", "presentationSize" }));
    EXPECT_TRUE(CGSizeEqualToSize(item->presentationSize(), CGSizeMake(48, 64)));
}

TEST_F(PlayerPictures, AnOutputDeliversTheFormatItAskedFor)
{
    constexpr OSType kNoSuchFormat = 0x6E6F6E65; // 'none'

    auto player = playerOf("frameindex.mp4");
    struct Case {
        rt::Id attribute;
        OSType format;
    } cases[] = {
        { NSNumber::numberWithUnsignedInt(kCVPixelFormatType_420YpCbCr8BiPlanarFullRange),
            kCVPixelFormatType_420YpCbCr8BiPlanarFullRange },
        { NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA), kCVPixelFormatType_32BGRA },
        { rt::make<NSArray>(std::vector<rt::Id> { NSNumber::numberWithUnsignedInt(kNoSuchFormat),
              NSNumber::numberWithUnsignedInt(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange) }),
            kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange },
        { nullptr, kCVPixelFormatType_32BGRA },
    };
    for (const auto& c : cases) {
        auto output = AVPlayerItemVideoOutput::outputWithPixelBufferAttributes(
            c.attribute ? NSDictionary::dictionary({ { nsstr("PixelFormatType"), c.attribute } }) : nullptr);
        EXPECT_EQ(output->pixelFormatType(), c.format);
        player->currentItem()->addOutput(output);
        auto pixels = output->copyPixelBufferForItemTime(CMTimeMake(1, 1), nullptr);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->pixelFormatType(), c.format);
        EXPECT_EQ(pixels->height(), 48u);
    }
    EXPECT_EQ(player->currentItem()->outputs()->count(), 4u);
}

TEST_F(PlayerPictures, SeeksCompleteOnTheExactFrameWhateverTheTolerance)
{
    auto player = playerOf("frameindex.mp4");
    auto output = outputOf(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
    player->currentItem()->addOutput(output);
    player->play();
    dsp::advance(500ms);
    player->pause(); // so that the position stays where the seek put it while the test waits
    for (int frame : { 73, 2, 118, 31 }) {
        SCOPED_TRACE(frame);
        std::optional<bool> finished;
        player->seekToTime(CMTimeMake(frame, 30), CMTimeMake(5, 1), CMTimeMake(5, 1), [&](bool done) {
            finished = done;
            // At completion the picture at the new time is there, decoded.
            EXPECT_TRUE(player->currentItem()->isVideoFrameDecoded(
                player->currentTime(), kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, false));
            EXPECT_EQ(indexOf(output->copyPixelBufferForItemTime(player->currentTime(), nullptr)), frame);
        });
        ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
        EXPECT_TRUE(*finished);
    }
    // A finger scrubbing: each seek cancels the one before; the last lands on its picture.
    std::vector<std::string> completions;
    for (int frame = 10; frame <= 100; frame += 10) {
        player->seekToTime(CMTimeMake(frame, 30), kCMTimeZero, kCMTimeZero,
            [&, frame](bool done) { completions.push_back(std::to_string(frame) + (done ? " done" : "")); });
    }
    ASSERT_TRUE(waitFor([&] { return completions.size() == 10; }));
    EXPECT_EQ(completions.back(), "100 done");
    EXPECT_EQ(completions.front(), "10");
    EXPECT_EQ(indexOf(output->copyPixelBufferForItemTime(player->currentTime(), nullptr)), 100);
}

TEST_F(PlayerPictures, APlayingItemHasANewPictureAtEachFrameOfTheDisplayClock)
{
    auto player = playerOf("frameindex.mp4");
    auto output = outputOf(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
    player->currentItem()->addOutput(output);
    EXPECT_FALSE(CMTimeGetSeconds(output->itemTimeForHostTime(CACurrentMediaTime())) > 0);
    player->play();
    // A 60 Hz display over 30 frames a second: every other refresh brings a new picture.
    std::vector<int> shown;
    for (int refresh = 0; refresh < 12; ++refresh) {
        double host = CACurrentMediaTime() + 1.0 / 60;
        CMTime itemTime = output->itemTimeForHostTime(host);
        EXPECT_NEAR(CMTimeGetSeconds(itemTime), (refresh + 1) / 60.0, 1e-6);
        if (output->hasNewPixelBufferForItemTime(itemTime))
            shown.push_back(indexOf(output->copyPixelBufferForItemTime(itemTime, nullptr)));
        dsp::advance(std::chrono::nanoseconds(16'666'667));
    }
    EXPECT_EQ(shown, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }));
    // The host time maps at the rate.
    player->setRate(2);
    double now = CACurrentMediaTime();
    EXPECT_NEAR(CMTimeGetSeconds(output->itemTimeForHostTime(now + 0.5)),
        CMTimeGetSeconds(output->itemTimeForHostTime(now)) + 1, 1e-6);
}

// Counts the notices of an output's pull delegate.
class PullListener final : public rt::Object {
    RT_CLASS(PullListener, rt::Object)
public:
    void willChange(rt::Object*)
    {
        ++notices;
        if (then)
            then();
    }
    int notices { 0 };
    std::function<void()> then;
};

RT_IMPLEMENT(PullListener)
{
    cls.method<&PullListener::willChange>("outputMediaDataWillChange:");
}

TEST_F(PlayerPictures, ThePullDelegateHearsOnceForEachRequestWhenPicturesAreComing)
{
    auto player = playerOf("frameindex.mp4");
    auto output = outputOf(kCVPixelFormatType_420YpCbCr8BiPlanarFullRange);
    auto listener = rt::make<PullListener>();
    output->setDelegate(listener, std::nullopt);
    player->currentItem()->addOutput(output);

    output->requestNotificationOfMediaDataChangeWithAdvanceInterval(0.1);
    dsp::advance(1s);
    EXPECT_EQ(listener->notices, 0); // paused: nothing is coming
    player->play();
    dsp::runUntilIdle();
    EXPECT_EQ(listener->notices, 1);
    player->play(); // no request pending: nothing
    output->requestNotificationOfMediaDataChangeWithAdvanceInterval(0.1); // playing: at once
    dsp::runUntilIdle();
    EXPECT_EQ(listener->notices, 2);
    player->pause();
    output->requestNotificationOfMediaDataChangeWithAdvanceInterval(0.1);
    player->seekToTime(CMTimeMake(1, 1)); // a seek brings another picture
    ASSERT_TRUE(waitFor([&] { return listener->notices == 3; }));
    dsp::advance(1s);
    EXPECT_EQ(listener->notices, 3);
}

TEST_F(PlayerPictures, ADisplayLinkWokenByThePullDelegateCopiesEachPictureOnce)
{
    auto player = playerOf("frameindex.mp4");
    auto output = outputOf(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
    output->setSuppressesPlayerRendering(true);
    std::vector<int> shown;
    auto link = CADisplayLink::displayLinkWithHandler([&](CADisplayLink* link) {
        // The picture of the refresh being prepared: the host time it will be shown at.
        CMTime itemTime = output->itemTimeForHostTime(link->timestamp() + link->duration());
        if (output->hasNewPixelBufferForItemTime(itemTime))
            shown.push_back(indexOf(output->copyPixelBufferForItemTime(itemTime, nullptr)));
    });
    link->setPaused(true);
    link->addToRunLoopMode(dsp::kRunLoopCommonModes);
    auto listener = rt::make<PullListener>();
    listener->then = [&] { link->setPaused(false); };
    output->setDelegate(listener, dsp::Queue::main());
    player->currentItem()->addOutput(output);
    output->requestNotificationOfMediaDataChangeWithAdvanceInterval(0.1);
    dsp::advance(500ms);
    EXPECT_TRUE(shown.empty()); // asleep until pictures come
    player->play();
    dsp::advance(300ms);
    link->invalidate();
    ASSERT_FALSE(shown.empty());
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], shown[i - 1] + 1) << "no picture skipped or shown twice";
    // Up to the picture due at the coming refresh.
    CMTime now = output->itemTimeForHostTime(CACurrentMediaTime());
    int current = indexOf(output->copyPixelBufferForItemTime(now, nullptr));
    EXPECT_GE(shown.back(), current);
    EXPECT_LE(shown.back(), current + 1);
}

TEST_F(PlayerPictures, AnOutputBelongsToOneItemAtATime)
{
    auto first = playerOf("frameindex.mp4");
    auto second = playerOf("testsrc.mp4");
    auto output = outputOf(kCVPixelFormatType_32BGRA);
    first->currentItem()->addOutput(output);
    first->currentItem()->addOutput(output); // once only
    EXPECT_EQ(first->currentItem()->outputs()->count(), 1u);
    second->currentItem()->addOutput(output);
    EXPECT_EQ(first->currentItem()->outputs()->count(), 0u);
    EXPECT_EQ(output->item(), second->currentItem());
    second->currentItem()->removeOutput(output);
    EXPECT_FALSE(output->item());
    EXPECT_FALSE(output->copyPixelBufferForItemTime(kCMTimeZero, nullptr));
    EXPECT_FALSE(output->itemTimeForHostTime(CACurrentMediaTime()).flags & kCMTimeFlags_Valid);
}

TEST_F(PlayerPictures, TheLayerIsReadyForDisplayOnceThePictureAtThePlayersTimeIsDecoded)
{
    auto player = playerOf("frameindex.mp4");
    auto layer = rt::make<AVPlayerLayer>();
    std::vector<std::string> heard;
    auto observation = NSKeyValueObservation::observe(layer.get(), "readyForDisplay",
        NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew,
        [&](rt::Object*, NSDictionary* change) { heard.push_back(change->objectForKey("new")->describe()); });
    layer->setPlayer(player);
    EXPECT_FALSE(layer->isReadyForDisplay());
    ASSERT_TRUE(waitFor([&] { return layer->isReadyForDisplay(); }));
    std::optional<bool> sought;
    player->seekToTime(CMTimeMake(2, 1), [&](bool done) { sought = done; });
    ASSERT_TRUE(waitFor([&] { return sought.has_value(); }));
    EXPECT_TRUE(layer->isReadyForDisplay()); // a seek keeps showing
    auto other = playerOf("testsrc.mp4")->currentItem();
    player->replaceCurrentItemWithPlayerItem(other);
    dsp::runUntilIdle();
    ASSERT_TRUE(waitFor([&] { return layer->isReadyForDisplay(); }));
    player->replaceCurrentItemWithPlayerItem(nullptr);
    dsp::runUntilIdle();
    EXPECT_FALSE(layer->isReadyForDisplay());
    EXPECT_EQ(heard, (std::vector<std::string> { "0", "1", "0", "1", "0" }));
}

TEST_F(PlayerPictures, TheVideoRectFollowsTheGravityAndTheTurnedPicture)
{
    struct Case {
        const char* clip;
        std::string_view gravity;
        CGRect rect;
    } cases[] = {
        { "testsrc.mp4", AVLayerVideoGravityResizeAspect, CGRectMake(20, 0, 80, 60) },
        { "testsrc.mp4", AVLayerVideoGravityResizeAspectFill, CGRectMake(0, -15, 120, 90) },
        { "testsrc.mp4", AVLayerVideoGravityResize, CGRectMake(0, 0, 120, 60) },
        // Shown upright: 48 wide and 64 high.
        { "marked-270.mp4", AVLayerVideoGravityResizeAspect, CGRectMake(37.5, 0, 45, 60) },
        { "marked-270.mp4", AVLayerVideoGravityResizeAspectFill, CGRectMake(0, -50, 120, 160) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " " + std::string(c.gravity));
        auto layer = AVPlayerLayer::playerLayerWithPlayer(playerOf(c.clip));
        EXPECT_TRUE(CGRectEqualToRect(layer->videoRect(), CGRectZero)); // no bounds yet
        layer->setFrame(CGRectMake(5, 5, 120, 60));
        layer->setVideoGravity(nsstr(c.gravity));
        layer->setVideoGravity(nsstr("sideways")); // refused
        EXPECT_EQ(layer->videoGravity()->utf8(), c.gravity);
        EXPECT_TRUE(CGRectEqualToRect(layer->videoRect(), c.rect));
    }
    auto empty = AVPlayerLayer::playerLayerWithPlayer(nullptr);
    empty->setFrame(CGRectMake(0, 0, 120, 60));
    EXPECT_TRUE(CGRectEqualToRect(empty->videoRect(), CGRectZero));
}

class PlayerLayerView final : public UIView {
    RT_CLASS(PlayerLayerView, UIView)
public:
    using UIView::UIView;
    rt::Class* layerClass() const override { return AVPlayerLayer::staticClass(); }
};

RT_IMPLEMENT(PlayerLayerView) { }

std::string storedPlayerPicture(const std::string& name)
{
    return (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (name + ".png")).string();
}

TEST_F(PlayerPictures, TheLayerDrawsTheCurrentPictureInEachGravity)
{
    struct Case {
        const char* clip;
        std::string_view gravity;
        const char* picture;
    } cases[] = {
        { "testsrc.mp4", AVLayerVideoGravityResizeAspect, "PlayerLayerAspect" },
        { "testsrc.mp4", AVLayerVideoGravityResizeAspectFill, "PlayerLayerAspectFill" },
        { "testsrc.mp4", AVLayerVideoGravityResize, "PlayerLayerResize" },
        // Upright: the white corner of the encoded picture shows at the top right.
        { "marked-270.mp4", AVLayerVideoGravityResizeAspect, "PlayerLayerTurned" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        auto player = playerOf(c.clip);
        std::optional<bool> sought;
        player->seekToTime(CMTimeMake(1, 1), [&](bool done) { sought = done; });
        ASSERT_TRUE(waitFor([&] { return sought.has_value(); }));
        // A view whose layer class is the player layer, as a video view makes it.
        auto view = rt::make<PlayerLayerView>(CGRectMake(0, 0, 120, 60));
        auto layer = rt::dynamicCast<AVPlayerLayer>(view->layer());
        ASSERT_TRUE(layer);
        layer->setPlayer(player);
        view->setBackgroundColor(UIColor::colorWithRed(0.2, 0.3, 0.9, 1));
        layer->setVideoGravity(nsstr(c.gravity));
        auto context = CGContext::makeBitmap(120, 60, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
        layer->renderInContext(*context);
        auto picture = context->makeImage();
        ASSERT_TRUE(picture);
        // Decoding and colour conversion are exact; only scaling's rounding may move a channel.
        auto result = cg::compareWithExpectedPNG(*picture, storedPlayerPicture(c.picture), { 3, 0.002 });
        EXPECT_TRUE(result.matched) << result.message;
    }
}

TEST_F(PlayerPictures, AnOutputThatSuppressesRenderingLeavesTheLayerBlank)
{
    auto player = playerOf("testsrc.mp4");
    auto layer = AVPlayerLayer::playerLayerWithPlayer(player);
    layer->setFrame(CGRectMake(0, 0, 64, 48));
    auto draw = [&] {
        auto context = CGContext::makeBitmap(64, 48, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
        layer->renderInContext(*context);
        return context->makeImage();
    };
    auto output = outputOf(kCVPixelFormatType_32BGRA);
    player->currentItem()->addOutput(output);
    EXPECT_EQ(draw()->pixelAt(32, 24).a, 255);
    output->setSuppressesPlayerRendering(true);
    EXPECT_EQ(draw()->pixelAt(32, 24).a, 0);
    player->currentItem()->removeOutput(output);
    EXPECT_EQ(draw()->pixelAt(32, 24).a, 255);
}

} // namespace
