// The animated image view on the virtual clock: each frame stays for its own duration, passes end
// after the loop count on the last frame, ticks add the screen's refresh interval, GIF data plays
// with the file's delays, data of any shape ends in the log line or a still image, and the display
// link never keeps the view alive.
#include "editor/KWFilterGifView_test.h"
#include "editor/KWDataFilterImageView.h"
#include "editor/KWFilterGifView.h"
#include "editor/KWWeakSelectorTarget.h"
#include "editor/KWZoomingView.h"

#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/RunLoop.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr cg::PixelRGBA kKWGifRed { 255, 0, 0, 255 };
constexpr cg::PixelRGBA kKWGifGreen { 0, 255, 0, 255 };
constexpr cg::PixelRGBA kKWGifBlue { 0, 0, 255, 255 };

rt::Ref<UIImage> kwGifFrame(cg::PixelRGBA colour)
{
    return UIImage::imageWithCGImage(CGImage::filled(4, 2, colour));
}

rt::Ref<NSArray> kwGifSeconds(std::initializer_list<double> seconds)
{
    std::vector<rt::Id> numbers;
    for (double s : seconds)
        numbers.push_back(NSNumber::numberWithDouble(s));
    return rt::make<NSArray>(std::move(numbers));
}

struct KWGifTestFrame {
    cg::PixelRGBA colour;
    std::optional<double> delay;
};

// A GIF of 4 × 2 frames of one colour each; a frame without a delay is written with none.
rt::Ref<NSData> kwGifData(const std::vector<KWGifTestFrame>& frames)
{
    auto data = NSMutableData::data();
    auto destination = CGImageDestinationCreateWithData(data, kUTTypeGIF, frames.size(), nullptr);
    for (const auto& frame : frames) {
        rt::Ref<NSDictionary> properties;
        if (frame.delay)
            properties = NSDictionary::dictionary({ { NSString::string(kCGImagePropertyGIFDictionary),
                NSDictionary::dictionary({ { NSString::string(kCGImagePropertyGIFUnclampedDelayTime),
                    NSNumber::numberWithDouble(*frame.delay) } }) } });
        CGImageDestinationAddImage(
            destination.get(), CGImage::filled(4, 2, frame.colour).get(), properties.get());
    }
    CGImageDestinationFinalize(destination.get());
    return data;
}

// The colour on screen: what the view renders now.
cg::PixelRGBA kwGifShown(KWFilterGifView& view)
{
    auto rendered = view.renderedUIImage();
    return rendered ? rendered->CGImage()->pixelAt(0, 0) : cg::PixelRGBA {};
}

class KWFilterGifTimingTest : public ::testing::Test {
protected:
    // Moves the clock to `seconds` after the start of the test.
    void advanceTo(double seconds)
    {
        auto target = m_start
            + std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(seconds));
        if (target > dsp::Clock::now())
            dsp::advance(target - dsp::Clock::now());
    }
    dsp::VirtualClockScope m_clock;
    dsp::Clock::time_point m_start { dsp::Clock::now() };
};

} // namespace

TEST_F(KWFilterGifTimingTest, EachFrameStaysForItsOwnDuration)
{
    auto view = rt::make<KWFilterGifView>(CGRectMake(0, 0, 4, 2));
    view->setImageByUIImage(
        UIImage::animatedImageWithImages({ kwGifFrame(kKWGifRed), kwGifFrame(kKWGifGreen) }, 1.5),
        kwGifSeconds({ 1.0, 0.5 }));
    ASSERT_TRUE(view->displayLink());
    EXPECT_EQ(kwGifShown(*view), kKWGifRed);
    // Checked a few screen refreshes either side of each change.
    struct Step {
        double at;
        long frame;
    };
    for (const Step& s : { Step { 0.5, 0 }, Step { 0.95, 0 }, Step { 1.05, 1 }, Step { 1.45, 1 },
             Step { 1.55, 0 }, Step { 2.45, 0 }, Step { 2.55, 1 }, Step { 2.95, 1 }, Step { 3.05, 0 } }) {
        SCOPED_TRACE(s.at);
        advanceTo(s.at);
        EXPECT_EQ(view->index(), s.frame);
        EXPECT_EQ(kwGifShown(*view), s.frame == 0 ? kKWGifRed : kKWGifGreen);
        EXPECT_EQ(view->CIImageTime() == 0 ? 1 : view->CIImageTime(), s.frame + 1);
    }
    EXPECT_EQ(view->loopTimes(), 2u);
}

TEST_F(KWFilterGifTimingTest, TheLoopCountEndsTheAnimationOnItsLastFrame)
{
    struct Case {
        unsigned long loopCount;
        bool stops;
    };
    for (const Case& c : { Case { 1, true }, Case { 2, true }, Case { 0, false } }) {
        SCOPED_TRACE(c.loopCount);
        auto view = rt::make<KWFilterGifView>(CGRectMake(0, 0, 4, 2));
        view->setLoopCount(c.loopCount);
        // No duration list: each of the three frames lasts a third of the whole.
        view->setImageByUIImage(UIImage::animatedImageWithImages(
            { kwGifFrame(kKWGifRed), kwGifFrame(kKWGifGreen), kwGifFrame(kKWGifBlue) }, 0.3));
        EXPECT_FLOAT_EQ(view->frameDurationAtIndex(0), 0.1f);
        dsp::advance(std::chrono::milliseconds(300 * (c.loopCount ? c.loopCount : 3) + 50));
        if (c.stops) {
            EXPECT_TRUE(view->displayLink()->isPaused());
            EXPECT_EQ(view->loopTimes(), c.loopCount);
            EXPECT_EQ(view->index(), 2);
            EXPECT_EQ(kwGifShown(*view), kKWGifBlue);
            dsp::advance(2s);
            EXPECT_EQ(view->index(), 2);
            EXPECT_EQ(view->loopTimes(), c.loopCount);
            // Played again, a new pass starts at frame 0 and the count no longer stops it.
            view->playGif();
            dsp::advance(20ms);
            EXPECT_EQ(view->index(), 0);
            EXPECT_EQ(kwGifShown(*view), kKWGifRed);
            dsp::advance(1s);
            EXPECT_FALSE(view->displayLink()->isPaused());
            EXPECT_GT(view->loopTimes(), c.loopCount + 2);
        } else {
            EXPECT_FALSE(view->displayLink()->isPaused());
            EXPECT_EQ(view->loopTimes(), 3u);
            dsp::advance(3s);
            EXPECT_EQ(view->loopTimes(), 13u);
        }
    }
}

TEST_F(KWFilterGifTimingTest, TheAnimationGoesOnWhileAScrollViewTracks)
{
    auto view = rt::make<KWFilterGifView>(CGRectMake(0, 0, 4, 2));
    view->setImageByUIImage(
        UIImage::animatedImageWithImages({ kwGifFrame(kKWGifRed), kwGifFrame(kKWGifGreen) }, 0.4));
    dsp::pushRunLoopMode(std::string(dsp::kRunLoopTrackingMode));
    dsp::advance(250ms);
    EXPECT_EQ(view->index(), 1);
    dsp::popRunLoopMode();
    // Each tick adds one refresh interval: the time stands at the ticks shown, 15 of them.
    EXPECT_NEAR(
        view->timestamp(), 15 * CADisplayLink::kRefreshInterval - 0.2, 2 * CADisplayLink::kRefreshInterval);
}

TEST_F(KWFilterGifTimingTest, DurationsThatAreNoTimeCountAsATenthOfASecondInPlayingAndRendering)
{
    struct Case {
        const char* name;
        rt::Ref<NSArray> durations;
        double whole;
        float frame;
    };
    auto odd = rt::make<NSArray>(std::vector<rt::Id> { NSNumber::numberWithDouble(0),
        NSNumber::numberWithDouble(-1), NSNumber::numberWithDouble(NAN), NSString::string("soon") });
    // An empty list is no list: the image's own whole shares out (0.8 over 4 frames, not 0.1 each).
    for (const Case& c : { Case { "empty", NSArray::array({}), 0.8, 0.2f }, Case { "odd", odd, 0.8, 0.1f },
             Case { "no list, whole of 0", nullptr, 0, 0.1f } }) {
        SCOPED_TRACE(c.name);
        auto view = rt::make<KWFilterGifView>(CGRectMake(0, 0, 4, 2));
        view->setImageByUIImage(
            UIImage::animatedImageWithImages({ kwGifFrame(kKWGifRed), kwGifFrame(kKWGifGreen),
                                                 kwGifFrame(kKWGifBlue), kwGifFrame(kKWGifRed) },
                c.whole),
            c.durations);
        for (long i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(view->frameDurationAtIndex(i), c.frame) << i;
        auto after = [](double seconds) {
            return std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(seconds));
        };
        dsp::advance(after(c.frame * 1.5));
        EXPECT_EQ(view->index(), 1);
        dsp::advance(after(c.frame));
        EXPECT_EQ(view->index(), 2);
        // The rendered animation lasts what playing it lasts.
        auto animated = view->renderedAnimatedUIImage();
        ASSERT_TRUE(animated);
        EXPECT_EQ(animated->images().size(), 4u);
        EXPECT_NEAR(animated->duration(), 4 * c.frame, 1e-6);
    }
}

TEST_F(KWFilterGifTimingTest, APausedAnimationStaysPausedWhenANewOneArrives)
{
    auto view = rt::make<KWFilterGifView>(CGRectMake(0, 0, 4, 2));
    auto twoFrames = [] {
        return UIImage::animatedImageWithImages({ kwGifFrame(kKWGifRed), kwGifFrame(kKWGifGreen) }, 0.2);
    };
    view->setImageByUIImage(twoFrames());
    view->stopGif();
    view->setImageByUIImage(twoFrames());
    dsp::advance(1s);
    EXPECT_TRUE(view->displayLink()->isPaused());
    EXPECT_EQ(view->index(), 0);
    // Nor does one that stopped after its passes.
    view->playGif();
    view->setLoopCount(1);
    dsp::advance(1s);
    ASSERT_TRUE(view->displayLink()->isPaused());
    view->setGifData(kwGifData({ { kKWGifBlue, 0.1 }, { kKWGifRed, 0.1 } }));
    dsp::advance(1s);
    EXPECT_TRUE(view->displayLink()->isPaused());
    EXPECT_EQ(kwGifShown(*view), kKWGifBlue);
    view->playGif();
    dsp::advance(150ms);
    EXPECT_EQ(kwGifShown(*view), kKWGifRed);
}

TEST_F(KWFilterGifTimingTest, AFewBytesOfFramesOnAHugeCanvasStayWithinTheDecodingBudget)
{
    struct Case {
        size_t frames;
        bool animated;
    };
    // A 1000-pixel square canvas is 4 MB a frame: 67 frames fit the 256 MB budget, 68 do not.
    for (const Case& c : { Case { 3, true }, Case { 68, false }, Case { 1500, false } }) {
        SCOPED_TRACE(c.frames);
        auto data = kwGifHostileData(1000, c.frames);
        EXPECT_LT(data->length(), 40'000u);
        auto view = rt::make<KWFilterGifView>(CGRectMake(0, 0, 4, 2));
        view->setGifData(data);
        ASSERT_EQ(view->frameCount(), long(c.frames));
        // Playing goes on, a frame at a time.
        dsp::advance(250ms);
        EXPECT_EQ(view->index(), 2);
        auto rendered = view->renderedAnimatedUIImage();
        ASSERT_TRUE(rendered);
        EXPECT_EQ(rendered->size(), CGSizeMake(1000, 1000));
        // Past the budget the answer is frame 0 alone rather than every frame decoded.
        EXPECT_EQ(rendered->images().size(), c.animated ? c.frames : 0u);
    }
}

TEST_F(KWFilterGifTimingTest, AutoPlayOffKeepsTheLinkPausedUntilPlayed)
{
    auto view = rt::make<KWFilterGifView>(CGRectMake(0, 0, 4, 2));
    view->setAutoPlay(false);
    view->setImageByUIImage(
        UIImage::animatedImageWithImages({ kwGifFrame(kKWGifRed), kwGifFrame(kKWGifGreen) }, 0.2));
    ASSERT_TRUE(view->displayLink());
    EXPECT_TRUE(view->displayLink()->isPaused());
    dsp::advance(1s);
    EXPECT_EQ(view->index(), 0);
    view->setAutoPlay(true);
    dsp::advance(150ms);
    EXPECT_EQ(view->index(), 1);
    // A still image stops and drops the link.
    view->setImageByUIImage(kwGifFrame(kKWGifBlue));
    EXPECT_FALSE(view->displayLink());
    EXPECT_EQ(kwGifShown(*view), kKWGifBlue);
}

TEST_F(KWFilterGifTimingTest, GifDataPlaysWithTheDelaysOfTheFile)
{
    auto view = rt::make<KWDataFilterImageView>(CGRectMake(0, 0, 4, 2));
    view->setGifData(kwGifData({ { kKWGifRed, 0.5 }, { kKWGifGreen, std::nullopt }, { kKWGifBlue, 0.25 } }));
    EXPECT_EQ(view->frameCount(), 3);
    ASSERT_TRUE(view->durations());
    ASSERT_EQ(view->durations()->count(), 3u);
    EXPECT_FLOAT_EQ(view->frameDurationAtIndex(0), 0.5f);
    EXPECT_FLOAT_EQ(view->frameDurationAtIndex(1), 0.1f); // no delay in the file
    EXPECT_FLOAT_EQ(view->frameDurationAtIndex(2), 0.25f);
    EXPECT_EQ(view->CIImageTime(), 1);
    EXPECT_EQ(kwGifShown(*view), kKWGifRed);
    ASSERT_TRUE(view->displayLink());
    advanceTo(0.55);
    EXPECT_EQ(kwGifShown(*view), kKWGifGreen);
    advanceTo(0.65);
    EXPECT_EQ(kwGifShown(*view), kKWGifBlue);
    advanceTo(0.9);
    EXPECT_EQ(kwGifShown(*view), kKWGifRed);

    auto animated = view->renderedAnimatedUIImage();
    ASSERT_TRUE(animated);
    ASSERT_EQ(animated->images().size(), 3u);
    EXPECT_NEAR(animated->duration(), 0.85, 1e-6);
    EXPECT_EQ(animated->images()[2]->CGImage()->pixelAt(3, 1), kKWGifBlue);
    // The same data again changes nothing; none stops the animation.
    auto data = view->gifData();
    view->setGifData(data);
    EXPECT_EQ(view->index(), 0);
    view->setGifData(nullptr);
    EXPECT_FALSE(view->displayLink());
}

TEST_F(KWFilterGifTimingTest, GifDataOfAnyShapeEndsInTheLogLineOrAStillImage)
{
    auto good = kwGifData({ { kKWGifRed, 0.5 }, { kKWGifGreen, 0.5 } });
    auto bytes = [](std::span<const uint8_t> b) { return NSData::dataWithBytes(b); };
    struct Case {
        const char* name;
        rt::Ref<NSData> data;
    };
    std::span<const uint8_t> whole = good->bytes();
    std::vector<Case> cases = {
        { "empty", NSData::data() },
        { "text", NSData::dataWithText("GIF89a but not really") },
        { "header only", bytes(whole.first(13)) },
        { "one frame", kwGifData({ { kKWGifBlue, 0 } }) },
        { "two frames", good },
    };
    // Cut anywhere: before the first frame is whole there is nothing to show, after it a still.
    for (size_t cut = 14; cut < whole.size(); cut += 7)
        cases.push_back({ "cut", bytes(whole.first(cut)) });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.data->length());
        auto source = CGImageSourceCreateWithData(c.data, nullptr);
        size_t frames = CGImageSourceGetCount(source.get());
        bool logged = frames == 0;
        auto view = rt::make<KWFilterGifView>(CGRectMake(0, 0, 4, 2));
        devlog::Capture capture;
        view->setGifData(c.data);
        EXPECT_EQ(capture.contains("Unable to interpret gif data"), logged);
        EXPECT_EQ(bool(view->displayLink()), frames > 1);
        dsp::advance(500ms);
        auto animated = view->renderedAnimatedUIImage();
        if (logged) {
            EXPECT_EQ(view->frameCount(), 0);
            EXPECT_FALSE(animated);
        } else {
            ASSERT_TRUE(animated);
            EXPECT_NE(animated->CGImage()->pixelAt(0, 0).a, 0);
        }
    }
}

TEST_F(KWFilterGifTimingTest, TheDisplayLinkNeverKeepsTheViewAlive)
{
    rt::Weak<KWFilterGifView> weak;
    rt::Ref<CADisplayLink> link;
    {
        auto view = rt::make<KWFilterGifView>(CGRectMake(0, 0, 4, 2));
        view->setImageByUIImage(
            UIImage::animatedImageWithImages({ kwGifFrame(kKWGifRed), kwGifFrame(kKWGifGreen) }, 0.2));
        weak = view;
        link = view->displayLink();
        dsp::advance(150ms);
        EXPECT_EQ(view->index(), 1);
    }
    EXPECT_FALSE(weak.lock());
    EXPECT_FALSE(link->isValid());
    dsp::advance(1s);

    // The proxy forwards while its target lives and answers whether it still does.
    auto target = rt::make<KWFilterGifView>(CGRectMake(0, 0, 4, 2));
    target->setAutoPlay(false);
    target->setImageByUIImage(
        UIImage::animatedImageWithImages({ kwGifFrame(kKWGifRed), kwGifFrame(kKWGifGreen) }, 0.2));
    auto proxy = rt::make<KWWeakSelectorTarget>(rt::Id(target), rt::sel("displayGif"));
    EXPECT_EQ(KWWeakSelectorTarget::handleSelector(), rt::sel("sendMessageToTarget:"));
    EXPECT_TRUE(proxy->sendMessageToTarget(nullptr));
    target = nullptr;
    EXPECT_FALSE(proxy->target());
    EXPECT_FALSE(proxy->sendMessageToTarget(nullptr));
}

TEST_F(KWFilterGifTimingTest, TheCanvasPlaysAnAnimatedEditImageOnItsSurface)
{
    auto zooming = rt::make<KWZoomingView>(CGRectMake(0, 0, 4, 2));
    zooming->setImage(
        UIImage::animatedImageWithImages({ kwGifFrame(kKWGifRed), kwGifFrame(kKWGifGreen) }, 0.5),
        kwGifSeconds({ 0.2, 0.3 }));
    auto imageView = zooming->imageView();
    ASSERT_EQ(imageView->contextType(), KWContextTypeDefault);
    imageView->setLoopCount(1);
    auto onSurface = [&] { return imageView->plainView()->layer()->contents()->pixelAt(0, 0); };
    EXPECT_EQ(onSurface(), kKWGifRed);
    advanceTo(0.25);
    EXPECT_EQ(onSurface(), kKWGifGreen);
    // One pass, then the last frame stays.
    advanceTo(2);
    EXPECT_EQ(onSurface(), kKWGifGreen);
    EXPECT_TRUE(imageView->displayLink()->isPaused());
    zooming = nullptr;
}
