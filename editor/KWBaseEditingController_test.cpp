// The base editing controller: its answers, the status bar, the window level and the sheet rule
// while shown, the missing navigation controller, and the progress overlay (with stored pictures;
// refresh them with ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#include "editor/KWBaseEditingController.h"

#include "editor/KWBrush.h"
#include "editor/KWBrushCache.h"
#include "editor/NSBundleKWME.h"
#include "platform/base/NSAssertion.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSLog.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace {

// An application delegate that answers `window`, as the shell's does.
class WindowedAppDelegate final : public rt::Object {
    RT_CLASS_NAMED(WindowedAppDelegate, "BaseEditingTestWindowedAppDelegate", rt::Object)
public:
    rt::Ref<UIWindow> window() const { return m_window; }
    rt::Ref<UIWindow> m_window;
};

// One that does not.
class WindowlessAppDelegate final : public rt::Object {
    RT_CLASS_NAMED(WindowlessAppDelegate, "BaseEditingTestWindowlessAppDelegate", rt::Object)
};

} // namespace

RT_IMPLEMENT(WindowedAppDelegate)
{
    cls.method<&WindowedAppDelegate::window>("window");
}
RT_IMPLEMENT(WindowlessAppDelegate) { }

namespace {

class BaseEditingTest : public ::testing::Test {
protected:
    BaseEditingTest()
    {
        UIApplication::resetForTests();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        NSBundleKWME::KW_forgetMediaEditingBundle();
        JZLocalizable::useBundleTables();
    }
    ~BaseEditingTest() override
    {
        if (root && root->presentedViewController())
            root->dismissViewController(false);
        dsp::runUntilIdle();
        if (window)
            window->setWindowHidden(true);
        UIApplication::resetForTests();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
        JZLocalizable::useBundleTables();
    }

    static rt::Ref<KWBaseEditingController> makeEditor(long orientation = 1)
    {
        return rt::make<KWBaseEditingController>()->initWithOrientation(orientation);
    }

    // A key window over the main screen with a plain root controller on screen.
    void showKeyWindow()
    {
        window = rt::make<UIWindow>();
        root = rt::make<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        dsp::runUntilIdle();
    }

    // The editor in a navigation controller, presented from the root in `style`.
    rt::Ref<UINavigationController> presentInNavigation(
        const rt::Ref<KWBaseEditingController>& editor, UIModalPresentationStyle style)
    {
        auto navigation = UINavigationController::navigationControllerWithRootViewController(editor);
        // As the editors that derive from the base hide it while they are shown.
        navigation->setNavigationBarHidden(true);
        navigation->setModalPresentationStyle(style);
        root->presentViewController(navigation, false);
        dsp::runUntilIdle();
        return navigation;
    }

    static std::string labelText(const KWBaseEditingController& editor) { return editor.HUDLabel()->text(); }

    dsp::VirtualClockScope clock;
    rt::Ref<UIWindow> window;
    rt::Ref<UIViewController> root;
};

TEST_F(BaseEditingTest, TheOrientationGivesTheMaskAndTurnsTheDevice)
{
    struct Case {
        long orientation;
        unsigned long mask;
        UIDeviceOrientation device;
    };
    const Case cases[] = {
        { 1, 2, UIDeviceOrientation::Portrait },
        { 2, 2, UIDeviceOrientation::PortraitUpsideDown },
        { 3, 24, UIDeviceOrientation::LandscapeLeft },
        { 4, 24, UIDeviceOrientation::LandscapeRight },
        { 0, 2, UIDeviceOrientation::Portrait },
        { 5, 2, UIDeviceOrientation::Portrait },
        { -3, 2, UIDeviceOrientation::Portrait },
        { std::numeric_limits<long>::max(), 2, UIDeviceOrientation::Portrait },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        UIDevice::resetForTests();
        auto editor = makeEditor(c.orientation);
        EXPECT_EQ(editor->orientation(), c.orientation);
        EXPECT_EQ(editor->supportedInterfaceOrientations(), c.mask);
        EXPECT_EQ(rt::send<unsigned long>(editor, rt::sel("supportedInterfaceOrientations")), c.mask);
        EXPECT_EQ(UIDevice::currentDevice()->orientation(), c.device);
    }
}

TEST_F(BaseEditingTest, InitThroughTheRuntimeIsPortraitWithTheDefaultAnswers)
{
    auto made = rt::dynamicCast<KWBaseEditingController>(
        rt::send<rt::Id>(KWBaseEditingController::staticClass(), rt::sel("new")));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->orientation(), 1);
    EXPECT_EQ(made->supportedInterfaceOrientations(), 2u);
    EXPECT_EQ(made->preferredStatusBarStyle(), UIStatusBarStyle::Default);
    EXPECT_TRUE(made->shouldAutorotate());
    EXPECT_EQ(rt::send<unsigned long>(made, rt::sel("preferredScreenEdgesDeferringSystemGestures")), 15u);
    EXPECT_FALSE(made->automaticallyAdjustsScrollViewInsets());
    EXPECT_TRUE(made->oKButtonTitleColorNormal()->isEqual(
        UIColor::colorWithRed(26 / 255.0, 173 / 255.0, 25 / 255.0, 1).get()));
    EXPECT_TRUE(made->cancelButtonTitleColorNormal()->isEqual(UIColor::colorWithWhite(0.8, 1).get()));
}

TEST_F(BaseEditingTest, TheStatusBarHidesWhenTheAppWindowHasAHomeIndicator)
{
    struct Case {
        const char* name;
        int delegate; // 0 none, 1 answers `window`, 2 does not answer it
        bool withWindow;
        UIEdgeInsets screenInsets;
        bool hidden;
    };
    const Case cases[] = {
        { "no delegate", 0, false, UIScreen::kPhoneSafeArea, false },
        { "home indicator", 1, true, UIScreen::kPhoneSafeArea, true },
        { "notch without indicator", 1, true, { 20, 0, 0, 0 }, false },
        { "no insets", 1, true, {}, false },
        { "delegate with no window yet", 1, false, UIScreen::kPhoneSafeArea, false },
        { "delegate without window", 2, false, UIScreen::kPhoneSafeArea, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplication::resetForTests();
        UIScreen::setMainScreen(UIScreen::kPhoneSize, 3, c.screenInsets);
        auto app = UIApplication::sharedApplication();
        if (c.delegate == 1) {
            auto delegate = rt::make<WindowedAppDelegate>();
            if (c.withWindow)
                delegate->m_window = rt::make<UIWindow>();
            app->setDelegate(delegate);
        } else if (c.delegate == 2) {
            app->setDelegate(rt::make<WindowlessAppDelegate>());
        }
        auto editor = makeEditor();
        EXPECT_EQ(editor->isHiddenStatusBar(), c.hidden);
        EXPECT_EQ(editor->prefersStatusBarHidden(), c.hidden);
        EXPECT_EQ(rt::send<bool>(editor, rt::sel("prefersStatusBarHidden")), c.hidden);
    }
}

TEST_F(BaseEditingTest, WithoutANavigationControllerTheAssertionFailsAndTheViewIsStillBlack)
{
    devlog::Capture log;
    std::string message, file;
    {
        ScopedNSAssertionHandler handler([&](std::string_view m, std::string_view f) {
            message = m;
            file = f;
        });
        auto editor = makeEditor();
        auto view = editor->view();
        EXPECT_EQ(message, "You must wrap it with UINavigationController");
        EXPECT_EQ(file, "KWBaseEditingController");
        EXPECT_TRUE(view->backgroundColor() && view->backgroundColor()->isEqual(UIColor::blackColor().get()));
    }
    // Without a handler the failure is raised.
    auto editor = makeEditor();
    EXPECT_THROW(editor->view(), rt::Exception);

    // Inside a navigation controller nothing fails.
    message.clear();
    ScopedNSAssertionHandler handler([&](std::string_view m, std::string_view) { message = m; });
    auto wrapped = makeEditor();
    auto navigation = UINavigationController::navigationControllerWithRootViewController(wrapped);
    wrapped->view();
    EXPECT_TRUE(message.empty());
}

TEST_F(BaseEditingTest, TheKeyWindowCoversTheStatusBarOnlyWhileTheEditorIsShown)
{
    showKeyWindow();
    auto editor = makeEditor();
    presentInNavigation(editor, UIModalPresentationStyle::FullScreen);
    EXPECT_EQ(window->windowLevel(), UIWindowLevelStatusBar + 1);

    root->dismissViewController(false);
    dsp::runUntilIdle();
    EXPECT_EQ(window->windowLevel(), UIWindowLevelNormal);

    // Shown again, then another window becomes key: the lifted one is the one put back.
    presentInNavigation(editor, UIModalPresentationStyle::FullScreen);
    EXPECT_EQ(window->windowLevel(), UIWindowLevelStatusBar + 1);
    auto other = rt::make<UIWindow>();
    other->makeKeyAndVisible();
    root->dismissViewController(false);
    dsp::runUntilIdle();
    EXPECT_EQ(window->windowLevel(), UIWindowLevelNormal);
    EXPECT_EQ(other->windowLevel(), UIWindowLevelNormal);
    other->setWindowHidden(true);
}

TEST_F(BaseEditingTest, AnEditorInAPageSheetOnAPhoneCannotBePulledAway)
{
    struct Case {
        const char* name;
        UIUserInterfaceIdiom idiom;
        UIModalPresentationStyle style;
        bool heldInPlace;
    };
    const Case cases[] = {
        { "phone, page sheet", UIUserInterfaceIdiom::Phone, UIModalPresentationStyle::PageSheet, true },
        { "pad, page sheet", UIUserInterfaceIdiom::Pad, UIModalPresentationStyle::PageSheet, false },
        { "phone, form sheet", UIUserInterfaceIdiom::Phone, UIModalPresentationStyle::FormSheet, false },
    };
    showKeyWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIDevice::currentDevice()->setUserInterfaceIdiom(c.idiom);
        auto editor = makeEditor();
        auto navigation = presentInNavigation(editor, c.style);
        auto pan = navigation->sheetPullDownGestureRecognizer();
        ASSERT_TRUE(pan);
        EXPECT_EQ(editor->isModalInPresentation(), c.heldInPlace);
        EXPECT_EQ(pan->isEnabled(), !c.heldInPlace);

        root->dismissViewController(false);
        dsp::runUntilIdle();
        EXPECT_TRUE(pan->isEnabled());
    }
    UIDevice::resetForTests();
}

TEST_F(BaseEditingTest, NothingToHideOrFillBeforeTheFirstOverlay)
{
    auto editor = makeEditor();
    editor->hideProgressHUD();
    editor->setProgress(0.5);
    EXPECT_FALSE(editor->progressHUD());
    EXPECT_FALSE(editor->ProgressView());
    // A plain overlay makes no bar to fill.
    showKeyWindow();
    presentInNavigation(editor, UIModalPresentationStyle::FullScreen);
    editor->showProgressHUD();
    editor->setProgress(0.5);
    EXPECT_FALSE(editor->ProgressView());
}

TEST_F(BaseEditingTest, ASecondOverlayReplacesTheFirst)
{
    showKeyWindow();
    auto editor = makeEditor();
    presentInNavigation(editor, UIModalPresentationStyle::FullScreen);
    auto countIn = [](const UIView& host, const UIView* view) {
        return std::count_if(host.subviews().begin(), host.subviews().end(),
            [view](const rt::Ref<UIView>& subview) { return subview.get() == view; });
    };

    editor->showProgressHUDText(nsstr("First"));
    auto overlay = editor->progressHUD();
    ASSERT_TRUE(overlay);
    editor->showProgressHUDText(nsstr("Second"));
    EXPECT_EQ(editor->progressHUD(), overlay); // the views are kept and shown again
    EXPECT_EQ(overlay->superview(), editor->view());
    EXPECT_EQ(countIn(*editor->view(), overlay.get()), 1);
    EXPECT_EQ(labelText(*editor), "Second");
    EXPECT_TRUE(editor->HUDIndicatorView()->isAnimating());
    EXPECT_TRUE(CGRectEqualToRect(overlay->frame(), UIScreen::mainScreen()->bounds()));

    // On top: it leaves the editor's view for the key window, through the runtime as well.
    rt::send<void>(editor, rt::sel("showProgressHUDText:isTop:needProcess:"), nsstr("Third"), true, false);
    EXPECT_EQ(overlay->superview().get(), window.get());
    EXPECT_EQ(countIn(*editor->view(), overlay.get()), 0);
    EXPECT_EQ(labelText(*editor), "Third");

    editor->hideProgressHUD();
    EXPECT_FALSE(overlay->superview());
    EXPECT_FALSE(editor->HUDIndicatorView()->isAnimating());

    // An overlay on the key window goes with its editor.
    root->dismissViewController(false);
    dsp::runUntilIdle();
    auto other = makeEditor();
    other->showProgressHUDText(nullptr, true, false);
    auto left = other->progressHUD();
    EXPECT_EQ(left->superview().get(), window.get());
    other = nullptr;
    EXPECT_FALSE(left->superview());
}

TEST_F(BaseEditingTest, NoTextShowsTheLocalisedHint)
{
    showKeyWindow();
    auto editor = makeEditor();
    presentInNavigation(editor, UIModalPresentationStyle::FullScreen);
    auto hint = NSBundleKWME::KWME_localizedStringForKey("_KWME_processHintStr")->utf8();
    ASSERT_NE(hint, "_KWME_processHintStr");
    editor->setProcessHintStr(nsstr("Not read by the overlay"));
    editor->showProgressHUD();
    EXPECT_EQ(labelText(*editor), hint);
    editor->showProgressHUDText(nsstr("Saving"));
    editor->showProgressHUDText(nullptr);
    EXPECT_EQ(labelText(*editor), hint);
    rt::send<void>(editor, rt::sel("showProgressVideoHUD"));
    EXPECT_EQ(labelText(*editor), hint);
}

TEST_F(BaseEditingTest, TheProgressFormKeepsItsBoxAndBarWithTheBarResetByEachHide)
{
    showKeyWindow();
    auto editor = makeEditor();
    presentInNavigation(editor, UIModalPresentationStyle::FullScreen);
    CGSize screen = UIScreen::mainScreen()->bounds().size;

    editor->showProgressHUD();
    CGRect plainBox { { (screen.width - 120) / 2, (screen.height - 90) / 2 }, { 120, 90 } };
    EXPECT_TRUE(CGRectEqualToRect(editor->HUDContainer()->frame(), plainBox));

    editor->showProgressVideoHUD();
    CGRect tallBox = plainBox;
    tallBox.size.height = 100;
    EXPECT_TRUE(CGRectEqualToRect(editor->HUDContainer()->frame(), tallBox));
    auto bar = editor->ProgressView();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(CGRectEqualToRect(bar->frame(), CGRect { { 10, 90 }, { 100, 2.5 } }));
    EXPECT_EQ(bar->superview(), editor->HUDContainer());

    struct Case {
        double given;
        float shown;
    };
    const Case cases[] = { { 0.4, 0.4f }, { 7, 1 }, { -2, 0 }, { std::nan(""), 0 }, { 1e300, 1 },
        { -std::numeric_limits<double>::infinity(), 0 } };
    for (const auto& c : cases) {
        editor->setProgress(c.given);
        EXPECT_FLOAT_EQ(bar->progress(), c.shown) << c.given;
    }
    rt::send<void>(editor, rt::sel("setProgress:"), 0.75);
    EXPECT_FLOAT_EQ(bar->progress(), 0.75f);

    // A plain overlay after it: the same tall box and bar, the bar back at 0.
    editor->showProgressHUD();
    EXPECT_TRUE(CGRectEqualToRect(editor->HUDContainer()->frame(), tallBox));
    EXPECT_EQ(editor->ProgressView(), bar);
    EXPECT_EQ(bar->superview(), editor->HUDContainer());
    EXPECT_FLOAT_EQ(bar->progress(), 0);
    editor->setProgress(0.3);
    editor->hideProgressHUD();
    EXPECT_FLOAT_EQ(bar->progress(), 0);
}

TEST_F(BaseEditingTest, PicturesOfTheOverlayOnTheKeyWindow)
{
    UIScreen::setMainScreen({ 200, 240 }, 2, {});
    showKeyWindow();
    auto editor = makeEditor();
    presentInNavigation(editor, UIModalPresentationStyle::FullScreen);
    struct Case {
        const char* name;
        bool progress;
    };
    const Case cases[]
        = { { "base-controller-overlay", false }, { "base-controller-overlay-progress", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor->showProgressHUDText(nullptr, true, c.progress);
        if (c.progress)
            editor->setProgress(0.4);
        dsp::runUntilIdle();
        window->layoutIfNeeded();
        auto image = UIViewRenderImage(*window, 2);
        ASSERT_TRUE(image);
        auto path
            = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (std::string(c.name) + ".png"));
        auto result = cg::compareWithExpectedPNG(*image->CGImage(), path.string());
        EXPECT_TRUE(result.matched) << result.message;
    }
}

} // namespace

TEST_F(BaseEditingTest, AnEditorBoundsTheBrushCacheAndEmptiesItWhenItGoes)
{
    KWBrushCache::free();
    auto editor = makeEditor();
    ASSERT_TRUE(KWBrushCache::hasShared());
    EXPECT_EQ(KWBrushCache::share()->countLimit(), 20u);
    KWBrushCache::share()->setForceObject(UIColor::redColor(), kKWMosaicBrushImageColorKey);
    KWBrushCache::share()->setObject(UIColor::blueColor(), "brush/heart/1@2x.png");
    editor = nullptr;
    // The next editor starts without the colours and images of the one before.
    EXPECT_FALSE(KWBrushCache::hasShared());
    auto next = makeEditor();
    EXPECT_FALSE(KWMosaicBrush::mosaicBrushCache());
    EXPECT_FALSE(KWBrushCache::share()->objectForKey("brush/heart/1@2x.png"));
    next = nullptr;
    EXPECT_FALSE(KWBrushCache::hasShared());
}
