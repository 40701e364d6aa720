// The GIF page pushed in a picker over a library GIF: its title, the bar's height on a notched and
// a plain phone (with pictures of both), taps that hide and show the bars, and Done with and
// without auto-dismiss (handed over once per dismissal, never blocked for good); on its own the
// page closes and reports nothing.
#include "editor/unopened/leftovers/JZQPGifPhotoPreviewController.h"

#include "picker/JZQPPreviewFixture_test.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What the gallery plug-in hears as the picker's delegate when a GIF is picked.
class JZQPGifPageDelegateProbe final : public rt::Object {
    RT_CLASS(JZQPGifPageDelegateProbe, rt::Object)
public:
    void didFinishPickingGif(JZQPImagePickerController* picker, UIImage* image, PHAsset* asset)
    {
        log.push_back(std::string("gif") + (picker && picker->presentingViewController() ? " presented" : "")
            + (image && image->images().size() == 2 ? " animated" : "")
            + (asset ? " " + asset->localIdentifier()->utf8() : ""));
    }
    std::vector<std::string> log;
};

} // namespace

RT_IMPLEMENT(JZQPGifPageDelegateProbe)
{
    cls.method<&JZQPGifPageDelegateProbe::didFinishPickingGif>(
        "imagePickerController:didFinishPickingGifImage:sourceAssets:");
}

namespace {

class JZQPGifPhotoPreviewControllerTest : public JZQPPreviewFixture {
protected:
    ~JZQPGifPhotoPreviewControllerTest() override
    {
        UIApplication::sharedApplication()->setStatusBarHidden(false);
        PTDeviceOSInfo::setDeviceType(PTDeviceOSInfo::kNotchedPhone);
        UIScreen::resetForTests();
    }
    // A library of one two-frame GIF; its model, typed as a GIF.
    rt::Ref<JZQPAssetModel> gifModel()
    {
        std::vector<cg::GIFFrame> frames { { phototest::pictureOf(60, 40), 10 },
            { CGImage::filled(60, 40, { 40, 160, 90, 255 }), 10 } };
        photos.writeBytes("moving.gif", *cg::encodeGIF(frames, 0));
        if (!loadLibrary())
            return nullptr;
        auto models = rollModels();
        EXPECT_EQ(models.size(), 1u);
        return models.empty()
            ? nullptr
            : JZQPAssetModel::modelWithAsset(models[0]->asset(), JZQPAssetModelMediaTypePhotoGif);
    }
    // The page pushed on a presented picker (set up by `prepare` before the push), its picture
    // animated and its size shown.
    rt::Ref<JZQPGifPhotoPreviewController> openGifPage(
        rt::Id delegate = nullptr, const std::function<void(JZQPImagePickerController&)>& prepare = {})
    {
        auto model = gifModel();
        if (!model)
            return nullptr;
        picker = presentPicker(std::move(delegate));
        picker->setPreviewBtnTitleStr("Preview");
        picker->setNeedShowStatusBar(false);
        if (prepare)
            prepare(*picker);
        auto page = rt::make<JZQPGifPhotoPreviewController>();
        page->setModel(model);
        picker->pushViewController(page, false);
        EXPECT_TRUE(settle([&] {
            auto image = page->previewView() ? page->previewView()->imageView()->image() : nullptr;
            return image && image->images().size() == 2 && !page->sizeLabel()->text().empty();
        }));
        settleRequests();
        page->view()->layoutIfNeeded();
        return page;
    }

    // A finger on the Done button, as the user taps it.
    void tapDone(JZQPGifPhotoPreviewController& page)
    {
        window->layoutIfNeeded();
        auto done = page.doneButton();
        CGRect frame = done->convertRectToView(done->bounds(), window.get());
        ui::touchTap(*window, { CGRectGetMidX(frame), CGRectGetMidY(frame) });
    }

    rt::Ref<JZQPImagePickerController> picker;
};

} // namespace

TEST_F(JZQPGifPhotoPreviewControllerTest, TheBarIs78PointsOnANotchedPhoneAnd44ElsewhereAndTheHooksSeeIt)
{
    struct Case {
        const char* name;
        bool notched;
        double barHeight;
    };
    const Case cases[] = { { "gif-page-notched", true, 78 }, { "gif-page-plain", false, 44 } };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        if (!each.notched) {
            UIScreen::setMainScreen({ 375, 667 }, 2, {});
            PTDeviceOSInfo::setDeviceType(PTDeviceOSInfo::kPlainPhone);
            window->setFrame(UIScreen::mainScreen()->bounds());
        }
        photos::resetImageRequestsForTests();
        std::vector<std::string> hooks;
        auto record = [&hooks](const char* name) {
            return rt::Block::make([&hooks, name](UIView* bar, UIButton* done) {
                hooks.push_back(std::string(name) + (bar ? " bar" : "") + (done ? " done" : ""));
            });
        };
        auto page = openGifPage(nullptr, [&](JZQPImagePickerController& opened) {
            opened.setGifPreviewPageUIConfigBlock(record("config"));
            opened.setGifPreviewPageDidLayoutSubviewsBlock(record("layout"));
        });
        ASSERT_TRUE(page);

        EXPECT_EQ(page->navigationItem()->title(), "GIF Preview");
        CGRect bounds = page->view()->bounds();
        EXPECT_EQ(page->toolBar()->frame(),
            CGRectMake(0, bounds.size.height - each.barHeight, bounds.size.width, each.barHeight));
        EXPECT_EQ(page->doneButton()->frame(), CGRectMake(bounds.size.width - 56, 0, 44, 44));
        EXPECT_EQ(page->previewView()->frame(), bounds);
        EXPECT_EQ(page->doneButton()->titleForState(UIControlStateNormal)->utf8(), picker->doneBtnTitleStr());
        EXPECT_EQ(page->sizeLabel()->frame(), CGRectMake(10, 0, 100, 44));
        ASSERT_FALSE(hooks.empty());
        EXPECT_EQ(hooks.front(), "config bar done");
        EXPECT_EQ(hooks.back(), "layout bar done");
        EXPECT_FALSE(page->progress());
        dsp::advance(std::chrono::milliseconds(50));
        expectPreviewPicture(*window, (std::string(each.name) + ".png").c_str());

        picker->setGifPreviewPageUIConfigBlock(nullptr);
        picker->setGifPreviewPageDidLayoutSubviewsBlock(nullptr);
        root->dismissViewController(false);
        settleRequests();
        page = nullptr;
        picker = nullptr;
    }
}

TEST_F(JZQPGifPhotoPreviewControllerTest, TwoTapsHideAndShowTheBarsAndTheStatusBarStaysHidden)
{
    auto page = openGifPage();
    ASSERT_TRUE(page);
    auto application = UIApplication::sharedApplication();
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::LightContent);
    CGPoint middle { window->bounds().size.width / 2, window->bounds().size.height / 2 };
    struct Step {
        bool barsHidden;
        bool statusBarHidden;
    };
    // needShowStatusBar is off: the second tap brings the bars back, not the status bar.
    const Step steps[] = { { true, true }, { false, true } };
    for (const auto& step : steps) {
        ui::touchTap(*window, middle);
        // Past the double-tap window, so the single tap is heard.
        ui::TouchDriver(*window).wait(1);
        EXPECT_EQ(page->toolBar()->isHidden(), step.barsHidden);
        EXPECT_EQ(picker->isNavigationBarHidden(), step.barsHidden);
        EXPECT_EQ(application->isStatusBarHidden(), step.statusBarHidden);
    }
}

TEST_F(JZQPGifPhotoPreviewControllerTest, DoneHandsTheGifOverAtOnceOrOnceAfterThePickerIsDismissed)
{
    for (bool autoDismiss : { false, true }) {
        SCOPED_TRACE(autoDismiss ? "auto dismiss" : "the plug-in dismisses");
        auto probe = rt::make<JZQPGifPageDelegateProbe>();
        auto page = openGifPage(rt::Id(probe));
        ASSERT_TRUE(page);
        picker->setAutoDismiss(autoDismiss);
        std::vector<std::string> handled;
        picker->setDidFinishPickingGifImageHandle(rt::Block::make([&](UIImage* image, PHAsset* asset) {
            handled.push_back(
                std::string(image ? "image " : "") + (asset ? asset->localIdentifier()->utf8() : ""));
        }));
        std::string id = page->model()->asset()->localIdentifier()->utf8();

        tapDone(*page);
        // A second tap while the picker goes away does not hand the GIF over again.
        page->doneButtonClick();
        dsp::runUntilIdle();
        std::string heard = std::string("gif") + (autoDismiss ? "" : " presented") + " animated " + id;
        if (autoDismiss) {
            EXPECT_EQ(probe->log, std::vector<std::string> { heard });
            EXPECT_EQ(handled, std::vector<std::string> { "image " + id });
            EXPECT_FALSE(root->presentedViewController());
        } else {
            // Each tap answers at once; the picker stays with its indicator up.
            EXPECT_EQ(probe->log, (std::vector<std::string> { heard, heard }));
            EXPECT_EQ(handled.size(), 2u);
            EXPECT_EQ(root->presentedViewController(), picker);
            EXPECT_TRUE(picker->isProgressHUDShown());
            picker->hideProgressHUD();
        }

        picker->setDidFinishPickingGifImageHandle(nullptr);
        if (root->presentedViewController())
            root->dismissViewController(false);
        settleRequests();
        photos::resetImageRequestsForTests();
        page = nullptr;
        picker = nullptr;
    }
}

// Presented without a picker: Done closes the page and tells nobody; shown again, Done works again.
TEST_F(JZQPGifPhotoPreviewControllerTest, OnItsOwnDoneClosesThePageEveryTime)
{
    auto model = gifModel();
    ASSERT_TRUE(model);
    auto page = rt::make<JZQPGifPhotoPreviewController>();
    page->setModel(model);
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        root->presentViewController(page, false);
        dsp::runUntilIdle();
        page->view()->layoutIfNeeded();
        EXPECT_EQ(page->navigationItem()->title(), "");
        EXPECT_EQ(page->doneButton()->titleForState(UIControlStateNormal)->utf8(), "Done");
        page->doneButtonClick();
        dsp::runUntilIdle();
        EXPECT_FALSE(root->presentedViewController());
    }
    settleRequests();
}

// The picker's Cancel begins its dismissal: a Done during it goes with that dismissal and hands
// nothing over; once the picker is shown again, Done hands the GIF over as the first time.
TEST_F(JZQPGifPhotoPreviewControllerTest, DoneAfterADismissalBegunElsewhereStillHandsTheGifOver)
{
    auto probe = rt::make<JZQPGifPageDelegateProbe>();
    auto page = openGifPage(rt::Id(probe));
    ASSERT_TRUE(page);
    picker->setAutoDismiss(true);
    picker->cancelButtonClick();
    page->doneButtonClick();
    dsp::runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(probe->log.empty());
    picker->hideProgressHUD();

    root->presentViewController(picker, false);
    dsp::runUntilIdle();
    ASSERT_EQ(picker->topViewController(), page);
    tapDone(*page);
    dsp::runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(probe->log,
        std::vector<std::string> { "gif animated " + page->model()->asset()->localIdentifier()->utf8() });
    settleRequests();
}
