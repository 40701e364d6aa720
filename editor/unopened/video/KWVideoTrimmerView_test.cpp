#include "editor/unopened/video/KWVideoTrimmerView.h"

#include "editor/unopened/video/UnopenedClips_test.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

// Writes down the trimmer's messages with their ranges.
class TrimmerViewTestDelegate final : public rt::Object {
    RT_CLASS(TrimmerViewTestDelegate, rt::Object)
public:
    void begin(KWVideoTrimmerView*, NSRange range) { record("begin", range); }
    void resizing(KWVideoTrimmerView* trimmer, NSRange range)
    {
        record("resizing", range);
        // The times follow the message, not the other way round.
        endTimesSeen.push_back(trimmer->endTime());
    }
    void end(KWVideoTrimmerView*, NSRange range) { record("end", range); }

    std::vector<std::string> calls;
    std::vector<NSRange> ranges;
    std::vector<double> endTimesSeen;

private:
    void record(const char* name, NSRange range)
    {
        calls.emplace_back(name);
        ranges.push_back(range);
    }
};

RT_IMPLEMENT(TrimmerViewTestDelegate)
{
    cls.method<&TrimmerViewTestDelegate::begin>("kw_videoTrimmerViewDidBeginResizing:gridRange:");
    cls.method<&TrimmerViewTestDelegate::resizing>("kw_videoTrimmerViewDidResizing:gridRange:");
    cls.method<&TrimmerViewTestDelegate::end>("kw_videoTrimmerViewDidEndResizing:gridRange:");
}

namespace {

using namespace std::chrono_literals;

rt::Ref<AVAsset> trimmerClip(const char* name)
{
    auto path = unopened_test::unopenedClip(name);
    return path.empty() ? nullptr : AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
}

std::string text(const rt::Ref<UILabel>& label)
{
    return label->text();
}

class TrimmerViewTest : public KeyWindowTest {
protected:
    ~TrimmerViewTest() override
    {
        // Thumbnails are made on the pool: none may outlive the test's clock.
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        UIScreen::resetForTests();
    }

    // A strip 375 points wide whose thumbnails are 50 points high, on screen.
    rt::Ref<KWVideoTrimmerView> makeTrimmer()
    {
        auto trimmer = rt::make<KWVideoTrimmerView>(CGRect { { 0, 300 }, { 375, 74 } });
        trimmer->setDelegate(delegate);
        window->addSubview(trimmer);
        return trimmer;
    }
    // Runs the main loop until `count` thumbnails lie in the strip.
    bool waitForThumbnails(KWVideoTrimmerView& trimmer, size_t count)
    {
        return dsp::runUntil(
            dsp::Clock::now() + 600s, [&] { return trimmer.contentView()->subviews().size() >= count; });
    }

    rt::Ref<TrimmerViewTestDelegate> delegate = rt::make<TrimmerViewTestDelegate>();
};

TEST(TrimmerViewText, MinutesAndSecondsDropTheHours)
{
    struct Case {
        int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        { 0, "00:00" },
        { 5, "00:05" },
        { 59, "00:59" },
        { 60, "01:00" },
        { 754, "12:34" },
        { 3599, "59:59" },
        { 3725, "02:05" },
        { -5, "00:-5" },
        { -754, "-12:-34" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KWVideoTrimmerView::getMMSSWithSecond(c.seconds)->utf8(), c.text) << c.seconds;
}

TEST_F(TrimmerViewTest, BuildsLabelsStripAndGrid)
{
    auto trimmer = makeTrimmer();
    EXPECT_EQ(trimmer->maxImageCount(), 15);
    EXPECT_EQ(trimmer->startTimeLabel()->frame(), (CGRect { {}, { 60, 11 } }));
    EXPECT_EQ(trimmer->endTimeLabel()->frame(), (CGRect { { 315, 0 }, { 60, 11 } }));
    EXPECT_EQ(trimmer->totalTimeLabel()->frame(), (CGRect { { 157.5, 63 }, { 60, 11 } }));
    EXPECT_EQ(trimmer->endTimeLabel()->textAlignment(), NSTextAlignmentRight);
    EXPECT_EQ(trimmer->totalTimeLabel()->textAlignment(), NSTextAlignmentCenter);
    for (const auto& label :
        { trimmer->startTimeLabel(), trimmer->endTimeLabel(), trimmer->totalTimeLabel() })
        EXPECT_EQ(text(label), "00:00");
    EXPECT_EQ(trimmer->contentView()->frame(), (CGRect { { 0, 12 }, { 375, 50 } }));
    EXPECT_TRUE(trimmer->contentView()->clipsToBounds());
    EXPECT_EQ(trimmer->gridView()->frame(), trimmer->contentView()->frame());
    // The grid lies above the strip.
    auto& subviews = trimmer->subviews();
    EXPECT_EQ(subviews.back().get(), trimmer->gridView().get());

    for (int64_t bad : { 0, -3 }) {
        trimmer->setMaxImageCount(bad);
        EXPECT_EQ(trimmer->maxImageCount(), 15) << bad;
    }

    // The width bounds are clamped on their way to the grid.
    struct Case {
        const char* name;
        bool minimum;
        double value;
        double min, max;
    };
    const double third = 375 * 0.33000001311302185;
    const Case cases[] = {
        { "min above max", true, 1000, 375, 375 },
        { "min below 1", true, 0, 1, 375 },
        { "min as no number", true, std::numeric_limits<double>::quiet_NaN(), 1, 375 },
        { "max below min", false, 0.5, 1, 1 },
        { "max beyond the grid", false, 900, 1, 375 },
        { "min inside", true, third, third, 375 },
        { "max inside", false, 200, third, 200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.minimum ? trimmer->setControlMinWidth(c.value) : trimmer->setControlMaxWidth(c.value);
        EXPECT_EQ(trimmer->controlMinWidth(), c.min);
        EXPECT_EQ(trimmer->controlMaxWidth(), c.max);
    }
}

TEST_F(TrimmerViewTest, StripCountFollowsTheThumbnailWidth)
{
    struct Case {
        const char* clip;
        double scale;
        int64_t maxImageCount;
        CGSize maximumSize;
        size_t requests;
    };
    const Case cases[] = {
        // 15 of 177.78 pixels are wider than the strip.
        { "hd1080.mp4", 2, 15, { 100 * 1920.0 / 1080, 100 }, 15 },
        { "square.mp4", 3, 15, { 150, 150 }, 15 },
        // 2 × 150 < 375: as many as fill the strip, plus one.
        { "square.mp4", 3, 2, { 150, 150 }, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clip << " " << c.maxImageCount);
        UIScreen::setMainScreen(UIScreen::kPhoneSize, c.scale, UIScreen::kPhoneSafeArea);
        auto asset = trimmerClip(c.clip);
        ASSERT_TRUE(asset);
        auto trimmer = makeTrimmer();
        trimmer->setMaxImageCount(c.maxImageCount);
        trimmer->setAsset(asset);
        ASSERT_TRUE(trimmer->imageGenerator());
        EXPECT_NEAR(trimmer->imageGenerator()->maximumSize().width, c.maximumSize.width, 1e-9);
        EXPECT_EQ(trimmer->imageGenerator()->maximumSize().height, c.maximumSize.height);
        EXPECT_TRUE(trimmer->imageGenerator()->appliesPreferredTrackTransform());
        ASSERT_EQ(trimmer->requestTimes().size(), c.requests);
        // Equal steps of the duration's value, in its timescale, from 0.
        CMTime duration = asset->duration();
        for (size_t i = 0; i < c.requests; ++i) {
            EXPECT_EQ(trimmer->requestTimes()[i].timescale, duration.timescale) << i;
            EXPECT_EQ(trimmer->requestTimes()[i].value,
                static_cast<int64_t>(i) * (duration.value / static_cast<int64_t>(c.requests)))
                << i;
        }
        ASSERT_TRUE(waitForThumbnails(*trimmer, c.requests));
        trimmer->removeFromSuperview();
    }
}

TEST_F(TrimmerViewTest, ThumbnailsArePlacedByTheirRequest)
{
    auto asset = trimmerClip("square.mp4");
    ASSERT_TRUE(asset);
    auto trimmer = makeTrimmer();
    trimmer->setAsset(asset);
    ASSERT_TRUE(waitForThumbnails(*trimmer, 15));
    dsp::runUntilIdle();
    auto views = trimmer->contentView()->subviews();
    ASSERT_EQ(views.size(), 15u);
    for (const auto& view : views) {
        // 50 points high, as wide as the picture's shape makes it.
        EXPECT_EQ(view->frame().size.height, 50);
        EXPECT_NEAR(view->frame().size.width, 50, 1e-9);
        EXPECT_EQ(view->layer()->borderWidth(), 0.5);
        EXPECT_EQ(view->contentMode(), UIViewContentModeScaleAspectFit);
    }
    // Slot i (375 / 15 = 25 points each) shows the picture of the i-th request time, whatever
    // order the pictures came in.
    std::sort(views.begin(), views.end(),
        [](const auto& a, const auto& b) { return a->frame().origin.x < b->frame().origin.x; });
    rt::Ref<CGImage> previous;
    for (size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(views[i]->frame().origin.x, 25.0 * static_cast<double>(i), 1e-9);
        auto shown = rt::dynamicCast<UIImageView>(rt::Id(views[i]));
        ASSERT_TRUE(shown && shown->image());
        auto expected
            = trimmer->imageGenerator()->copyCGImageAtTime(trimmer->requestTimes()[i], nullptr, nullptr);
        ASSERT_TRUE(expected);
        EXPECT_TRUE(shown->image()->CGImage()->hasSamePixels(*expected));
        // The clip's pictures differ from one request time to the next, so a picture in the wrong
        // slot shows.
        if (previous) {
            EXPECT_FALSE(previous->hasSamePixels(*expected));
        }
        previous = expected;
    }

    // A new asset starts the strip over: no thumbnail of the old one stays or comes late.
    trimmer->setMaxImageCount(2);
    trimmer->setAsset(asset);
    EXPECT_TRUE(trimmer->contentView()->subviews().empty());
    ASSERT_TRUE(waitForThumbnails(*trimmer, 3));
    dsp::runUntilIdle();
    EXPECT_EQ(trimmer->contentView()->subviews().size(), 3u);
}

TEST_F(TrimmerViewTest, PicturesTheGeneratorCannotMakeLeaveTheirSlotsEmpty)
{
    // A clip of sound only: every time is asked for, none gives a picture.
    auto asset = trimmerClip("novideo.m4a");
    ASSERT_TRUE(asset);
    auto trimmer = makeTrimmer();
    trimmer->setAsset(asset);
    EXPECT_EQ(trimmer->requestTimes().size(), 15u);
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
    dsp::runUntilIdle();
    EXPECT_TRUE(trimmer->contentView()->subviews().empty());
    EXPECT_NEAR(trimmer->totalDuration(), 2, 0.05);
    EXPECT_EQ(text(trimmer->endTimeLabel()), "00:02");
}

TEST_F(TrimmerViewTest, ATrimmerDroppedWhileItsStripIsMadeGoesAwayAtOnce)
{
    auto asset = trimmerClip("square.mp4");
    ASSERT_TRUE(asset);
    // Dropped before any picture came, and with pictures landed and more on their way.
    for (size_t landed : { 0, 1 }) {
        SCOPED_TRACE(landed);
        auto trimmer = makeTrimmer();
        trimmer->setAsset(asset);
        if (landed > 0) {
            ASSERT_TRUE(waitForThumbnails(*trimmer, landed));
        }
        rt::Weak<KWVideoTrimmerView> weak(trimmer);
        rt::Weak<UIView> content(trimmer->contentView());
        trimmer->removeFromSuperview();
        trimmer = nullptr;
        // Nothing the generator holds keeps it: it went away here, on the main thread.
        EXPECT_FALSE(weak.lock());
        // The answers still to come find no strip to put their pictures into.
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        EXPECT_FALSE(content.lock());
    }
}

TEST_F(TrimmerViewTest, RangesBecomeWholeSecondsOfTheClip)
{
    auto asset = trimmerClip("trim10.4.mp4");
    ASSERT_TRUE(asset);
    auto trimmer = makeTrimmer();
    trimmer->setAsset(asset);
    EXPECT_NEAR(trimmer->totalDuration(), 10.4, 0.05);
    struct Case {
        NSRange range;
        double start, end;
        const char *startText, *endText, *lengthText;
    };
    const Case cases[] = {
        // The whole strip: 10.4 s is 10 whole seconds.
        { { 0, 375 }, 0, 10, "00:00", "00:10", "00:10" },
        // 2.496 s and 7.488 s round to the nearer second.
        { { 90, 180 }, 2, 7, "00:02", "00:07", "00:05" },
        { { 100, 175 }, 3, 8, "00:03", "00:08", "00:05" },
        // Beyond the strip the end stops at the clip's length.
        { { 300, 500 }, 8, 10, "00:08", "00:10", "00:02" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.location << "+" << c.range.length);
        trimmer->setGridRange(c.range, false);
        EXPECT_EQ(trimmer->gridView()->gridRect().size.height, 50);
        EXPECT_EQ(trimmer->startTime(), c.start);
        EXPECT_EQ(trimmer->endTime(), c.end);
        EXPECT_EQ(text(trimmer->startTimeLabel()), c.startText);
        EXPECT_EQ(text(trimmer->endTimeLabel()), c.endText);
        EXPECT_EQ(text(trimmer->totalTimeLabel()), c.lengthText);
    }
}

TEST_F(TrimmerViewTest, ADragReportsWholePointRanges)
{
    auto asset = trimmerClip("trim10.4.mp4");
    ASSERT_TRUE(asset);
    auto trimmer = makeTrimmer();
    trimmer->setAsset(asset);
    trimmer->setGridRange({ 0, 375 }, false);
    window->layoutIfNeeded();
    // The end handle sits on the strip's right edge (x 375, half of it outside the view).
    EXPECT_TRUE(trimmer->pointInside({ 380, 37 }, nullptr));
    ui::touchDrag(*window, { 370, 337 }, { 230.4, 337 }, 0.3, 10);
    dsp::runUntilIdle();
    ASSERT_GE(delegate->calls.size(), 3u);
    EXPECT_EQ(delegate->calls.front(), "begin");
    EXPECT_EQ(delegate->calls.back(), "end");
    EXPECT_EQ(delegate->ranges.front(), (NSRange { 0, 375 }));
    NSRange last = delegate->ranges.back();
    EXPECT_EQ(last.location, 0u);
    EXPECT_LT(last.length, 250u);
    EXPECT_EQ(static_cast<double>(last.length), std::trunc(trimmer->gridView()->gridRect().size.width));
    // The times were recomputed after each change, not before it was told.
    ASSERT_FALSE(delegate->endTimesSeen.empty());
    EXPECT_EQ(delegate->endTimesSeen.front(), 10);
    EXPECT_LT(trimmer->endTime(), 10);
}

TEST_F(TrimmerViewTest, MidDragPicture)
{
    UIScreen::setMainScreen(UIScreen::kPhoneSize, 2, UIScreen::kPhoneSafeArea);
    auto asset = trimmerClip("testsrc10.mp4");
    ASSERT_TRUE(asset);
    auto trimmer = makeTrimmer();
    trimmer->setBackgroundColor(UIColor::colorWithWhite(0.13, 1));
    trimmer->setAsset(asset);
    ASSERT_TRUE(waitForThumbnails(*trimmer, 15));
    dsp::runUntilIdle();
    trimmer->setGridRange({ 60, 240 }, false);
    trimmer->setProgress(0.4);
    window->layoutIfNeeded();

    // The start handle held part-way to the right: the whole strip's outline shows.
    ui::TouchDriver touches(*window);
    size_t finger = touches.down({ 60, 337 });
    for (double x : { 70.0, 80.0, 90.0, 100.0 }) {
        touches.wait(0.03);
        touches.move(finger, { x, 337 });
    }
    dsp::runUntilIdle();
    EXPECT_FALSE(trimmer->gridView()->bg_gridLayer()->isHidden());

    auto path = (std::filesystem::temp_directory_path() / "trimmer-mid-drag.snapshot.png").string();
    ASSERT_TRUE(UIKitDriver::snapshot(path, trimmer.get(), 2));
    auto shot = UIImage::imageWithContentsOfFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(shot);
    auto expected = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "trimmer-mid-drag.png";
    auto result = cg::compareWithExpectedPNG(*shot->CGImage(), expected.string());
    EXPECT_TRUE(result.matched) << result.message;
    touches.upAll();
    dsp::runUntilIdle();
    EXPECT_TRUE(trimmer->gridView()->bg_gridLayer()->isHidden());
}

} // namespace
