// The video page over a library clip the test writes: Done waits for the cover and works once,
// the delegate and the result block hear the video (after the dismissal when the picker dismisses
// itself), every way of pausing brings the bars back, and a video at its end plays from its start.
#include "picker/JZQPVideoPlayerController.h"

#include "picker/JZQPCommonTools.h"
#include "picker/JZQPPreviewFixture_test.h"
#include "picker/UIImageMyBundle.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplicationDriver.h"
#include "platform/uikit/UINavigationController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What the gallery plug-in hears as the picker's delegate when a video is picked.
class JZQPVideoPageDelegateProbe final : public rt::Object {
    RT_CLASS(JZQPVideoPageDelegateProbe, rt::Object)
public:
    void didFinishPickingVideo(
        JZQPImagePickerController* picker, UIImage* cover, PHAsset* asset, bool original)
    {
        log.push_back(std::string("video")
            + (picker && picker->presentingViewController() ? " presented" : "") + (cover ? " cover" : "")
            + (asset ? " " + asset->localIdentifier()->utf8() : "") + (original ? " original" : ""));
    }
    std::vector<std::string> log;
};

} // namespace

RT_IMPLEMENT(JZQPVideoPageDelegateProbe)
{
    cls.method<&JZQPVideoPageDelegateProbe::didFinishPickingVideo>(
        "imagePickerController:didFinishPickingVideo:sourceAssets:isSelectOriginalPhoto:");
}

namespace {

class JZQPVideoPlayerControllerTest : public JZQPPreviewFixture {
protected:
    // A picker over a library of one clip with the video page pushed and ready; nothing without
    // ffmpeg to write the clip.
    rt::Ref<JZQPVideoPlayerController> openVideoPage(rt::Id delegate = nullptr)
    {
        if (photos.writeMP4("clip.mp4").empty() || !loadLibrary())
            return nullptr;
        picker = presentPicker(delegate);
        auto models = rollModels();
        EXPECT_EQ(models.size(), 1u);
        if (models.empty())
            return nullptr;
        auto page = rt::make<JZQPVideoPlayerController>();
        page->setModel(models[0]);
        picker->pushViewController(page, false);
        dsp::runUntilIdle();
        bool ready = settle([&] {
            return page->player() && page->cover() && page->player()->currentItem()
                && page->player()->currentItem()->status() == AVPlayerItemStatus::ReadyToPlay;
        });
        EXPECT_TRUE(ready);
        page->view()->layoutIfNeeded();
        return page;
    }
    bool barsShown(JZQPVideoPlayerController& page) const
    {
        return !picker->isNavigationBarHidden() && !page.toolBar()->isHidden()
            && page.playButton()->imageForState(UIControlStateNormal);
    }

    rt::Ref<JZQPImagePickerController> picker;
};

TEST_F(JZQPVideoPlayerControllerTest, EveryPauseBringsTheBarsBackAndAVideoAtItsEndPlaysFromItsStart)
{
    auto page = openVideoPage();
    if (!page)
        GTEST_SKIP() << "ffmpeg is needed to write the clip";
    EXPECT_TRUE(page->doneButton()->isEnabled());

    struct Case {
        const char* name;
        std::function<void()> pause;
    };
    const std::vector<Case> cases = {
        { "the play button again", [&] { page->playButtonClick(); } },
        { "resign active", [] { UIApplicationDriver::resignActive(); } },
        { "played to the end", [] { dsp::advance(3s); } },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        UIApplicationDriver::becomeActive();
        page->player()->seekToTime(kCMTimeZero);
        dsp::runUntilIdle();
        page->playButtonClick();
        EXPECT_NE(page->player()->rate(), 0);
        EXPECT_TRUE(picker->isNavigationBarHidden());
        EXPECT_TRUE(page->toolBar()->isHidden());
        EXPECT_FALSE(page->playButton()->imageForState(UIControlStateNormal));
        EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
        each.pause();
        dsp::runUntilIdle();
        EXPECT_EQ(page->player()->rate(), 0);
        EXPECT_TRUE(barsShown(*page));
    }

    // The last case left the clip at its end: play starts it again from 0.
    CMTime duration = page->player()->currentItem()->duration();
    EXPECT_GE(CMTimeCompare(page->player()->currentTime(), duration), 0);
    page->playButtonClick();
    dsp::runUntilIdle();
    EXPECT_NE(page->player()->rate(), 0);
    EXPECT_LT(CMTimeGetSeconds(page->player()->currentTime()), 0.5);
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

TEST_F(JZQPVideoPlayerControllerTest, DoneHandsTheVideoOverOnceAfterTheDismissalWhenThePickerDismissesItself)
{
    for (bool autoDismiss : { false, true }) {
        SCOPED_TRACE(autoDismiss ? "auto dismiss" : "the plug-in dismisses");
        auto probe = rt::make<JZQPVideoPageDelegateProbe>();
        auto page = openVideoPage(rt::Id(probe));
        if (!page)
            GTEST_SKIP() << "ffmpeg is needed to write the clip";
        picker->setAutoDismiss(autoDismiss);
        std::vector<std::string> handled;
        picker->setDidFinishPickingVideoHandle(rt::Block::make([&](UIImage* cover, PHAsset* asset) {
            handled.push_back(
                std::string(cover ? "cover " : "") + (asset ? asset->localIdentifier()->utf8() : ""));
        }));
        std::string id = page->model()->asset()->localIdentifier()->utf8();

        page->doneButtonClick();
        // A picker that dismisses itself takes its indicator down with it.
        EXPECT_EQ(picker->isProgressHUDShown(), !autoDismiss);
        EXPECT_FALSE(page->doneButton()->isEnabled());
        EXPECT_TRUE(page->playButton()->isHidden());
        dsp::runUntilIdle();
        std::string expected = std::string("video") + (autoDismiss ? "" : " presented") + " cover " + id;
        EXPECT_EQ(probe->log, std::vector<std::string> { expected });
        EXPECT_EQ(handled, std::vector<std::string> { "cover " + id });

        // Done cannot finish the video a second time.
        page->doneButtonClick();
        dsp::runUntilIdle();
        EXPECT_EQ(probe->log.size(), 1u);
        EXPECT_EQ(handled.size(), 1u);

        picker->setDidFinishPickingVideoHandle(nullptr);
        if (root->presentedViewController())
            root->dismissViewController(false);
        settleRequests();
        photos::resetImageRequestsForTests();
        page = nullptr;
        picker = nullptr;
    }
}

TEST_F(JZQPVideoPlayerControllerTest, TheBarsLeaveTheVideoFreeBetweenThemAndTheHooksSeeTheirViews)
{
    if (photos.writeMP4("clip.mp4").empty() || !loadLibrary())
        GTEST_SKIP() << "ffmpeg is needed to write the clip";
    picker = presentPicker();
    std::vector<std::string> hooks;
    auto record = [&](const char* name) {
        return rt::Block::make([&hooks, name](UIButton* play, UIView* bar, UIButton* done) {
            hooks.push_back(
                std::string(name) + (play ? " play" : "") + (bar ? " bar" : "") + (done ? " done" : ""));
        });
    };
    picker->setVideoPreviewPageUIConfigBlock(record("config"));
    picker->setVideoPreviewPageDidLayoutSubviewsBlock(record("layout"));
    auto page = rt::make<JZQPVideoPlayerController>();
    page->setModel(rollModels().at(0));
    picker->pushViewController(page, false);
    ASSERT_TRUE(settle([&] { return page->player() && page->cover(); }));
    page->view()->setNeedsLayout();
    page->view()->layoutIfNeeded();

    CGRect bounds = page->view()->bounds();
    double width = bounds.size.width;
    double height = bounds.size.height;
    double top = JZQPCommonTools::qp_statusBarHeight() + picker->navigationBar()->frame().size.height;
    double bottom = JZQPCommonTools::qp_isIPhoneX() ? 78 : 44;
    EXPECT_EQ(page->toolBar()->frame(), CGRectMake(0, height - bottom, width, bottom));
    EXPECT_EQ(page->doneButton()->frame(), CGRectMake(width - 56, 0, 44, 44));
    EXPECT_EQ(page->playButton()->frame(), CGRectMake(0, top, width, height - top - bottom));
    EXPECT_EQ(page->playerLayer()->frame(), bounds);
    ASSERT_FALSE(hooks.empty());
    // Layout passes before the player item arrived have no bar yet to show the hook.
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "config play bar done"), 1);
    EXPECT_EQ(hooks.back(), "layout play bar done");
    picker->setVideoPreviewPageUIConfigBlock(nullptr);
    picker->setVideoPreviewPageDidLayoutSubviewsBlock(nullptr);
}

// A degraded still (a cloud video's first, small picture) never enables Done; the full one does.
TEST_F(JZQPVideoPlayerControllerTest, DoneWaitsForTheFullCoverAndADegradedOneNeverEnablesIt)
{
    if (photos.writeMP4("clip.mp4").empty() || !loadLibrary())
        GTEST_SKIP() << "ffmpeg is needed to write the clip";
    picker = presentPicker();
    auto model = rollModels().at(0);
    photos::setDegraded(model->asset()->localIdentifier()->utf8(), true);
    photos::holdFinalImages();
    auto page = rt::make<JZQPVideoPlayerController>();
    page->setModel(model);
    picker->pushViewController(page, false);
    auto degradedCoverCame = [] {
        for (const auto& request : photos::imageRequestLog()) {
            if (request.kind == photos::ImageRequestKind::Image && !request.deliveries.empty()
                && request.deliveries.front().degraded)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(settle([&] { return page->doneButton() && degradedCoverCame(); }));
    dsp::runUntilIdle();
    EXPECT_FALSE(page->cover());
    EXPECT_FALSE(page->doneButton()->isEnabled());
    page->doneButtonClick();
    EXPECT_FALSE(picker->isProgressHUDShown());

    photos::releaseImageRequests();
    ASSERT_TRUE(settle([&] { return static_cast<bool>(page->cover()); }));
    EXPECT_TRUE(page->doneButton()->isEnabled());
}

// The player item is installed on main, and only while the page still wants it: a page that went
// away before its item arrived leaves nothing behind, and a page that shows another model by then
// takes neither the first model's item nor its cover.
TEST_F(JZQPVideoPlayerControllerTest, APageGoneBeforeItsPlayerItemArrivesIsLeftAlone)
{
    if (photos.writeMP4("clip.mp4").empty() || !loadLibrary())
        GTEST_SKIP() << "ffmpeg is needed to write the clip";
    picker = presentPicker();
    photos::holdImageRequests();
    rt::Weak<JZQPVideoPlayerController> weak;
    {
        auto page = rt::make<JZQPVideoPlayerController>();
        weak = page;
        page->setModel(rollModels().at(0));
        picker->pushViewController(page, false);
        dsp::runUntilIdle();
        picker->popViewController(false);
        dsp::runUntilIdle();
    }
    auto kept = rt::make<JZQPVideoPlayerController>();
    kept->setModel(rollModels().at(0));
    picker->pushViewController(kept, false);
    dsp::runUntilIdle();
    // Reused for another model (another item of the same clip) while its requests are held.
    auto other = rollModels().at(0);
    kept->setModel(other);

    photos::releaseImageRequests();
    settleRequests();
    EXPECT_FALSE(weak.lock());
    EXPECT_EQ(kept->model().get(), other.get());
    EXPECT_FALSE(kept->player());
    EXPECT_FALSE(kept->cover());
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

} // namespace
