// The filtering video views on the virtual clock, over clips the ffmpeg command line makes, shown
// in a key window: the player's item gets its output only when ready, the link runs only while
// something can come, every picture is pulled once, and rotated clips are shown upright.
#include "editor/unopened/filters/KWDataFilterVideoView.h"
#include "editor/unopened/filters/KWFilterVideoView.h"

#include "editor/UIViewKWEditingProtocol.h"
#include "editor/unopened/video/UnopenedClips_test.h"
#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class FilterVideoViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (unopened_test::unopenedClip("upright.mp4").empty())
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
        UIApplication::resetForTests();
        m_window = rt::make<UIWindow>();
        m_window->setRootViewController(rt::make<UIViewController>());
        m_window->makeKeyAndVisible();
        dsp::runUntilIdle();
    }
    void TearDown() override
    {
        if (m_window)
            m_window->setWindowHidden(true);
        m_window = nullptr;
        // Loading and decoding run on the pool: none may outlive the test's clock.
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        UIApplication::resetForTests();
        UIScreen::resetForTests();
    }

    // A player over a clip (the unopened tools' or, with `media`, the media layer's), not waited for.
    static rt::Ref<AVPlayer> clipPlayer(const std::string& name, bool media = false)
    {
        std::string path = media ? avtest::videoFixture(name) : unopened_test::unopenedClip(name);
        EXPECT_FALSE(path.empty()) << name;
        return AVPlayer::playerWithPlayerItem(AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(path)));
    }
    static bool readyOrFailed(const rt::Ref<AVPlayer>& player)
    {
        return dsp::runUntil(dsp::Clock::now() + 600s, [&] {
            auto item = player->currentItem();
            return item && item->status() != AVPlayerItemStatus::Unknown;
        });
    }
    static rt::Ref<AVPlayer> readyPlayer(const std::string& name, bool media = false)
    {
        auto player = clipPlayer(name, media);
        EXPECT_TRUE(readyOrFailed(player));
        EXPECT_EQ(player->currentItem()->status(), AVPlayerItemStatus::ReadyToPlay) << name;
        return player;
    }
    template <class View = KWFilterVideoView> rt::Ref<View> shownView(CGRect frame)
    {
        auto view = rt::make<View>(frame);
        m_window->addSubview(view);
        return view;
    }
    // The screen one refresh at a time, until `done` or `refreshes` have passed.
    static void refreshes(int count)
    {
        for (int i = 0; i < count; ++i)
            dsp::advance(std::chrono::microseconds(16667));
    }
    // What the view shows, as a person would take it, at scale 1.
    static rt::Ref<CGImage> snapshotOf(UIView* view, const std::string& name)
    {
        auto path = (std::filesystem::temp_directory_path() / (name + ".snapshot.png")).string();
        EXPECT_TRUE(UIKitDriver::snapshot(path, view, 1)) << name;
        auto shot = UIImage::imageWithContentsOfFile(path);
        std::filesystem::remove(path);
        return shot ? shot->CGImage() : nullptr;
    }

    dsp::VirtualClockScope m_clock;
    rt::Ref<UIWindow> m_window;
};

size_t filterVideoOutputCount(const rt::Ref<AVPlayerItem>& item)
{
    return item->outputs() ? item->outputs()->count() : 0;
}

bool filterVideoHoldsOutput(const rt::Ref<AVPlayerItem>& item, const rt::Ref<AVPlayerItemVideoOutput>& output)
{
    auto outputs = item->outputs();
    for (size_t i = 0; outputs && i < outputs->count(); ++i)
        if (outputs->objectAtIndex(i).get() == output.get())
            return true;
    return false;
}

TEST_F(FilterVideoViewTest, AnItemGetsItsOutputOnlyOnceReady)
{
    auto view = shownView({ { 0, 0 }, { 96, 64 } });
    EXPECT_TRUE(view->shouldSuppressPlayerRendering());
    EXPECT_FALSE(view->displayLink());
    auto player = clipPlayer("upright.mp4");
    auto item = player->currentItem();
    ASSERT_EQ(item->status(), AVPlayerItemStatus::Unknown);
    view->setPlayer(player);
    // The link is there but waits; nothing is attached to an item still loading.
    ASSERT_TRUE(view->displayLink());
    EXPECT_TRUE(view->displayLink()->isPaused());
    EXPECT_FALSE(view->videoOutput());
    EXPECT_EQ(filterVideoOutputCount(item), 0u);

    ASSERT_TRUE(readyOrFailed(player));
    dsp::runUntilIdle();
    auto output = view->videoOutput();
    ASSERT_TRUE(output);
    EXPECT_TRUE(filterVideoHoldsOutput(item, output));
    EXPECT_EQ(filterVideoOutputCount(item), 1u);
    EXPECT_EQ(output->pixelFormatType(), kCVPixelFormatType_420YpCbCr8BiPlanarFullRange);
    EXPECT_TRUE(output->suppressesPlayerRendering());
    EXPECT_EQ(output->delegate().get(), view.get());
    EXPECT_FALSE(view->displayLink()->isPaused());

    view->setShouldSuppressPlayerRendering(false);
    EXPECT_FALSE(output->suppressesPlayerRendering());
}

TEST_F(FilterVideoViewTest, TheSamePlayerTwiceChangesNothing)
{
    auto view = shownView({ { 0, 0 }, { 96, 64 } });
    auto player = readyPlayer("upright.mp4");
    view->setPlayer(player);
    auto link = view->displayLink();
    auto output = view->videoOutput();
    ASSERT_TRUE(link && output);
    ASSERT_FALSE(link->isPaused());

    view->setPlayer(player);
    dsp::runUntilIdle();
    // Suspending, or attaching afresh, would pause the link or swap the output.
    EXPECT_EQ(view->displayLink().get(), link.get());
    EXPECT_FALSE(link->isPaused());
    EXPECT_EQ(view->videoOutput().get(), output.get());
    EXPECT_EQ(filterVideoOutputCount(player->currentItem()), 1u);
}

TEST_F(FilterVideoViewTest, ANewPlayerOrItemTakesTheOutputAlongAndNoneLetsEverythingGo)
{
    auto view = shownView({ { 0, 0 }, { 96, 64 } });
    auto first = readyPlayer("upright.mp4");
    view->setPlayer(first);
    auto firstItem = first->currentItem();
    auto firstOutput = view->videoOutput();
    ASSERT_TRUE(firstOutput);

    // A new item of the same player: the output goes with it once it is ready.
    auto nextItem
        = AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(unopened_test::unopenedClip("noaudio.mp4")));
    first->replaceCurrentItemWithPlayerItem(nextItem);
    dsp::runUntilIdle();
    EXPECT_FALSE(filterVideoHoldsOutput(firstItem, firstOutput));
    EXPECT_FALSE(firstOutput->delegate());
    ASSERT_TRUE(readyOrFailed(first));
    dsp::runUntilIdle();
    auto nextOutput = view->videoOutput();
    ASSERT_TRUE(nextOutput);
    EXPECT_NE(nextOutput.get(), firstOutput.get());
    EXPECT_TRUE(filterVideoHoldsOutput(nextItem, nextOutput));

    // Another player: the old item is let go and no longer heard.
    auto second = readyPlayer("testsrc10.mp4");
    view->setPlayer(second);
    dsp::runUntilIdle();
    EXPECT_EQ(filterVideoOutputCount(nextItem), 0u);
    ASSERT_TRUE(view->videoOutput());
    EXPECT_TRUE(filterVideoHoldsOutput(second->currentItem(), view->videoOutput()));
    first->replaceCurrentItemWithPlayerItem(firstItem);
    dsp::runUntilIdle();
    EXPECT_EQ(filterVideoOutputCount(firstItem), 0u);
    EXPECT_TRUE(filterVideoHoldsOutput(second->currentItem(), view->videoOutput()));

    // None: the link stops for good and the output leaves the item.
    auto link = view->displayLink();
    auto secondOutput = view->videoOutput();
    view->setPlayer(nullptr);
    dsp::runUntilIdle();
    EXPECT_FALSE(link->isValid());
    EXPECT_FALSE(view->displayLink());
    EXPECT_FALSE(view->videoOutput());
    EXPECT_EQ(filterVideoOutputCount(second->currentItem()), 0u);

    // A view that goes away with a player set lets it go as well.
    rt::Weak<KWFilterVideoView> gone;
    {
        auto shortLived = rt::make<KWFilterVideoView>(CGRect { { 0, 0 }, { 10, 10 } });
        shortLived->setPlayer(second);
        gone = shortLived;
        EXPECT_EQ(filterVideoOutputCount(second->currentItem()), 1u);
    }
    dsp::runUntilIdle();
    EXPECT_FALSE(gone.lock());
    EXPECT_EQ(filterVideoOutputCount(second->currentItem()), 0u);
}

TEST_F(FilterVideoViewTest, APausedLinkRunsAgainWhenPicturesAreAboutToChange)
{
    auto view = shownView({ { 0, 0 }, { 96, 64 } });
    auto player = readyPlayer("testsrc10.mp4");
    view->setPlayer(player);
    auto output = view->videoOutput();
    ASSERT_TRUE(output);
    view->displayLink()->setPaused(true);
    output->requestNotificationOfMediaDataChangeWithAdvanceInterval(
        KWFilterVideoView::kMediaDataChangeAdvanceInterval);
    refreshes(3);
    EXPECT_TRUE(view->displayLink()->isPaused());
    player->play();
    refreshes(3);
    EXPECT_FALSE(view->displayLink()->isPaused());
    EXPECT_TRUE(view->isPlaying());
    EXPECT_NEAR(CMTimeGetSeconds(view->itemDuration()), 10, 0.05);
    EXPECT_NEAR(CMTimeGetSeconds(view->playableDuration()), CMTimeGetSeconds(view->itemDuration()), 1e-6);
}

// The frame-index clip (30 pictures a second, picture n of grey level Y = 2n in the video range)
// played at 60 refreshes a second: each picture is pulled once, in order, none skipped.
TEST_F(FilterVideoViewTest, EveryPictureIsPulledOnceAndShownAtItsTime)
{
    if (avtest::videoFixture("frameindex.mp4").empty())
        GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    auto view = shownView({ { 0, 0 }, { 64, 48 } });
    auto player = readyPlayer("frameindex.mp4", true);
    view->setPlayer(player);
    // From picture 30 on, whose grey is well above black.
    bool sought = false;
    player->seekToTime(CMTimeMake(1, 1), [&](bool) { sought = true; });
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 600s, [&] { return sought; }));
    player->play();

    struct Pull {
        const CIImage* image;
        int index;
        double time;
    };
    std::vector<Pull> pulls;
    for (int i = 0; i < 40; ++i) {
        refreshes(1);
        rt::Ref<CIImage> shown = view->CIImage();
        if (!shown || (!pulls.empty() && pulls.back().image == shown.get()))
            continue;
        auto bitmap = view->newRenderedCGImageInCIImage(shown);
        ASSERT_TRUE(bitmap);
        // Full-range grey back to the clip's video-range level: Y = 16 + grey × 219 / 255 = 2n.
        double grey = bitmap->pixelAt(32, 24).g;
        int index = static_cast<int>(std::lround((16 + grey * 219 / 255) / 2));
        pulls.push_back({ shown.get(), index, view->CIImageTime() });
    }
    player->pause();
    ASSERT_GE(pulls.size(), 15u);
    for (size_t i = 1; i < pulls.size(); ++i) {
        SCOPED_TRACE(i);
        // A second pull of one picture shows as a new image of the same index.
        EXPECT_EQ(pulls[i].index, pulls[i - 1].index + 1);
        EXPECT_NEAR(pulls[i].time, pulls[i].index / 30.0, 1.0 / 30);
    }
    // Paused, nothing new is pulled.
    refreshes(1);
    rt::Ref<CIImage> still = view->CIImage();
    refreshes(6);
    EXPECT_EQ(view->CIImage().get(), still.get());
}

TEST_F(FilterVideoViewTest, TheDisplayTransformTurnsQuarterTurnsAndFitsTheViewsShape)
{
    const CGAffineTransform identity = CGAffineTransformIdentity;
    const CGAffineTransform quarter = CGAffineTransformMake(0, 1, -1, 0, 0, 0);
    const CGAffineTransform threeQuarters = CGAffineTransformMake(0, -1, 1, 0, 0, 0);
    const CGAffineTransform half = CGAffineTransformMake(-1, 0, 0, -1, 0, 0);
    const CGSize wide { 96, 64 }, tall { 375, 812 }, wideView { 400, 300 }, square { 300, 300 };
    struct Case {
        const char* name;
        CGAffineTransform preferred;
        CGSize natural;
        bool autoRotate;
        CGSize view;
        CGAffineTransform expected;
    } cases[] = {
        { "upright", identity, wide, false, tall, identity },
        { "upright, autoRotate, wide view", identity, wide, true, wideView, identity },
        { "upright, autoRotate, tall view", identity, wide, true, tall, quarter },
        { "upright, autoRotate, square view", identity, wide, true, square, quarter },
        { "square clip, autoRotate, square view", identity, { 64, 64 }, true, square, identity },
        // Either quarter turn is turned half a turn more: the other way round for a y-up picture.
        { "(0, -1, 1, 0) turned by half", threeQuarters, wide, false, wideView, quarter },
        { "(0, -1, 1, 0), autoRotate, tall view", threeQuarters, wide, true, tall, quarter },
        { "(0, -1, 1, 0), autoRotate, wide view", threeQuarters, wide, true, wideView, half },
        { "(0, 1, -1, 0) turned by half", quarter, wide, false, tall, threeQuarters },
        { "(0, 1, -1, 0) with its move", CGAffineTransformMake(0, 1, -1, 0, 64, 0), wide, false, tall,
            CGAffineTransformMake(0, -1, 1, 0, 64, 0) },
        { "(0, 1, -1, 0), autoRotate, wide view", quarter, wide, true, wideView, identity },
        { "half turn kept", half, wide, true, wideView, half },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGAffineTransform t
            = KWFilterVideoView::displayTransform(c.preferred, c.natural, c.autoRotate, c.view);
        EXPECT_NEAR(t.a, c.expected.a, 1e-9);
        EXPECT_NEAR(t.b, c.expected.b, 1e-9);
        EXPECT_NEAR(t.c, c.expected.c, 1e-9);
        EXPECT_NEAR(t.d, c.expected.d, 1e-9);
        EXPECT_NEAR(t.tx, c.expected.tx, 1e-9);
        EXPECT_NEAR(t.ty, c.expected.ty, 1e-9);
    }
}

// The clips carry their turn in the file's display matrix; shown in a view of their upright shape
// they must look like their upright first pictures (stored beside the asset helpers' tests).
TEST_F(FilterVideoViewTest, RotatedClipsShowUpright)
{
    for (const char* name : { "display-90", "display-270" }) {
        SCOPED_TRACE(name);
        auto view = shownView({ { 0, 0 }, { 64, 96 } });
        auto player = readyPlayer(std::string(name) + ".mp4");
        view->setPlayer(player);
        refreshes(2);
        ASSERT_TRUE(view->CIImage());
        auto shot = snapshotOf(view.get(), name);
        ASSERT_TRUE(shot);
        auto expected = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata"
            / ("first-image-" + std::string(name) + ".png");
        // 4:2:0 pictures against 4:4:4 ones: colours differ along the bars' edges (a fifth of the
        // pixels); a picture the wrong way round differs almost everywhere.
        auto result = cg::compareWithExpectedPNG(*shot, expected.string(), { 48, 0.3 });
        EXPECT_TRUE(result.matched) << result.message;
        view->removeFromSuperview();
    }
}

TEST_F(FilterVideoViewTest, AutoRotateTurnsAWidePictureForATallView)
{
    auto player = readyPlayer("upright.mp4");
    for (bool autoRotate : { false, true }) {
        SCOPED_TRACE(autoRotate);
        auto view = shownView({ { 0, 0 }, { 64, 96 } });
        view->setAutoRotate(autoRotate);
        view->setPlayer(player);
        refreshes(2);
        auto picture = view->renderedCIImage();
        ASSERT_TRUE(picture);
        CGSize size = picture->extent().size;
        EXPECT_EQ(size.width, autoRotate ? 64 : 96);
        EXPECT_EQ(size.height, autoRotate ? 96 : 64);
        view->setPlayer(nullptr);
        view->removeFromSuperview();
    }
}

TEST(DataFilterVideoView, TheEffectTypeIsTheFilterAndTheEditData)
{
    struct Case {
        const char* name;
        rt::Ref<NSDictionary> data;
        unsigned long type;
        const char* filter;
    } cases[] = {
        { "nothing", nullptr, 0, nullptr },
        { "empty", NSDictionary::dictionary({}), 0, nullptr },
        { "5",
            NSDictionary::dictionary(
                { { nsstr(kKWDataFilterVideoViewDataKey), NSNumber::numberWithInt(5) } }),
            5, "CIPhotoEffectMono" },
        { "12 as a double",
            NSDictionary::dictionary(
                { { nsstr(kKWDataFilterVideoViewDataKey), NSNumber::numberWithDouble(12.7) } }),
            12, "" },
        { "13, no effect",
            NSDictionary::dictionary(
                { { nsstr(kKWDataFilterVideoViewDataKey), NSNumber::numberWithInt(13) } }),
            13, nullptr },
        { "text", NSDictionary::dictionary({ { nsstr(kKWDataFilterVideoViewDataKey), nsstr("5") } }), 0,
            nullptr },
        { "null", NSDictionary::dictionary({ { nsstr(kKWDataFilterVideoViewDataKey), NSNull::null() } }), 0,
            nullptr },
        { "not a number",
            NSDictionary::dictionary(
                { { nsstr(kKWDataFilterVideoViewDataKey), NSNumber::numberWithDouble(NAN) } }),
            0, nullptr },
        { "-1",
            NSDictionary::dictionary(
                { { nsstr(kKWDataFilterVideoViewDataKey), NSNumber::numberWithInt(-1) } }),
            static_cast<unsigned long>(-1), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = rt::make<KWDataFilterVideoView>(CGRect { { 0, 0 }, { 10, 10 } });
        view->setType(3);
        view->setData(c.data);
        EXPECT_EQ(view->type(), c.type);
        if (!c.filter) {
            EXPECT_FALSE(view->filter());
        } else {
            ASSERT_TRUE(view->filter());
            if (*c.filter) {
                ASSERT_TRUE(view->filter()->CIFilter());
                EXPECT_EQ(view->filter()->CIFilter()->name(), c.filter);
            }
        }
        auto data = view->data();
        if (c.type == 0) {
            EXPECT_FALSE(data);
            continue;
        }
        ASSERT_TRUE(data);
        EXPECT_EQ(data->count(), 1u);
        auto number = rt::dynamicCast<NSNumber>(data->objectForKey(kKWDataFilterVideoViewDataKey));
        ASSERT_TRUE(number);
        EXPECT_EQ(number->unsignedLongValue(), c.type);
    }
}

// The canvas's filter command reaches the video surface as it reaches the photo's display view.
TEST(DataFilterVideoView, TheEditingProtocolsFilterCommandSetsTheType)
{
    EXPECT_TRUE(KWDataFilterVideoView::staticClass()->conformsTo(rt::Protocol::named(kKWFilterDataProtocol)));
    auto canvas = rt::make<UIView>(CGRect { { 0, 0 }, { 10, 10 } });
    auto surface = rt::make<KWDataFilterVideoView>(CGRect { { 0, 0 }, { 10, 10 } });
    UIViewKWEditingProtocol::setKw_displayView(canvas.get(), rt::Id(surface));
    UIViewKWEditingProtocol::changeFilterType(canvas.get(), 5);
    EXPECT_EQ(surface->type(), 5u);
    ASSERT_TRUE(surface->filter());
    EXPECT_EQ(UIViewKWEditingProtocol::getFilterType(canvas.get()), 5);
}

} // namespace
