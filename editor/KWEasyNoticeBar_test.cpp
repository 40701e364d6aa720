// The notice bar: its frames for the screen, the orientation and the top inset (again after a
// safe-area change), the picture of each type (stored pictures; refresh them with
// ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them), its stay and its way out on the virtual clock,
// the status-bar style it borrows and gives back, and the editors' info and error messages.
#include "editor/KWEasyNoticeBar.h"

#include "editor/KWBaseEditingController.h"
#include "editor/NSBundleKWME.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>

namespace {

using namespace std::chrono_literals;

class KWEasyNoticeBarTest : public ::testing::Test {
protected:
    KWEasyNoticeBarTest()
    {
        UIApplication::resetForTests();
        UIScreen::resetForTests();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        NSBundleKWME::KW_forgetMediaEditingBundle();
        JZLocalizable::useBundleTables();
    }
    ~KWEasyNoticeBarTest() override
    {
        KWEasyNoticeBar::hideAll();
        dsp::runUntilIdle();
        if (window)
            window->setWindowHidden(true);
        UIApplication::resetForTests();
        UIScreen::resetForTests();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
    }

    void showKeyWindow()
    {
        window = rt::make<UIWindow>();
        window->setRootViewController(rt::make<UIViewController>());
        window->makeKeyAndVisible();
        dsp::runUntilIdle();
    }

    static rt::Ref<KWEasyNoticeBarConfig> config(
        unsigned long type, std::string title = "Saved", UIStatusBarStyle style = UIStatusBarStyle::Default)
    {
        auto made = rt::make<KWEasyNoticeBarConfig>();
        made->setType(type);
        made->setTitle(title);
        made->setStatusBarStyle(style);
        return made;
    }

    static bool onWindow(const KWEasyNoticeBar& bar, const UIWindow& window)
    {
        return bar.superview().get() == &window;
    }

    dsp::VirtualClockScope clock;
    rt::Ref<UIWindow> window;
};

TEST_F(KWEasyNoticeBarTest, TheConfigStartsWithItsDefaults)
{
    auto made = rt::make<KWEasyNoticeBarConfig>();
    EXPECT_TRUE(made->title().empty());
    EXPECT_EQ(made->type(), 0u);
    EXPECT_EQ(made->margin(), 20);
    EXPECT_TRUE(made->textColor()->isEqual(UIColor::blackColor().get()));
    EXPECT_TRUE(made->backgroundColor()->isEqual(UIColor::whiteColor().get()));
    EXPECT_EQ(made->statusBarStyle(), UIStatusBarStyle::Default);

    // By selector, as a page's code sets it.
    EXPECT_FALSE(rt::send<rt::Ref<NSString>>(made, rt::sel("title")));
    rt::send<void>(made, rt::sel("setTitle:"), NSString::string("Saved"));
    EXPECT_EQ(made->title(), "Saved");
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(made, rt::sel("title"))->utf8(), "Saved");
    rt::send<void>(made, rt::sel("setStatusBarStyle:"), 1L);
    EXPECT_EQ(made->statusBarStyle(), UIStatusBarStyle::LightContent);
    EXPECT_EQ(rt::send<long>(made, rt::sel("statusBarStyle")), 1);
    rt::send<void>(made, rt::sel("setTitle:"), rt::Ref<NSString>());
    EXPECT_TRUE(made->title().empty());
}

TEST_F(KWEasyNoticeBarTest, TheBarLaysOutForTheScreenItsSideAndTheTopInset)
{
    struct Case {
        const char* name;
        CGSize screen;
        UIEdgeInsets insets;
        UIInterfaceOrientation orientation;
        double margin;
        CGRect bar, image, label;
    };
    const Case cases[] = {
        { "notched phone upright", UIScreen::kPhoneSize, UIScreen::kPhoneSafeArea,
            UIInterfaceOrientation::Portrait, 20, { -50, -50, 475, 138 }, { 80, 101, 30, 30 },
            { 120, 94, 345, 44 } },
        { "plain phone upright", { 375, 667 }, { 20, 0, 0, 0 }, UIInterfaceOrientation::Portrait, 20,
            { -50, -50, 475, 114 }, { 80, 77, 30, 30 }, { 120, 70, 345, 44 } },
        { "notched phone on its side: a lower row, no top inset", UIScreen::kPhoneSize,
            UIScreen::kPhoneSafeArea, UIInterfaceOrientation::LandscapeRight, 20, { -50, -50, 912, 84 },
            { 80, 52, 30, 30 }, { 120, 50, 782, 34 } },
        { "no margin", UIScreen::kPhoneSize, UIScreen::kPhoneSafeArea, UIInterfaceOrientation::Portrait, 0,
            { -50, -50, 475, 138 }, { 60, 101, 30, 30 }, { 100, 94, 365, 44 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIScreen::setMainScreen(c.screen, 2, c.insets);
        UIApplication::sharedApplication()->setStatusBarOrientation(c.orientation);
        showKeyWindow();
        auto made = config(KWEasyNoticeBarDisplayTypeInfo);
        made->setMargin(c.margin);
        auto bar = rt::make<KWEasyNoticeBar>(made);
        bar->showWithDuration(2);
        // The model holds the end of the drop at once.
        EXPECT_EQ(bar->frame(), c.bar);
        EXPECT_EQ(bar->imageView()->frame(), c.image);
        EXPECT_EQ(bar->titleLabel()->frame(), c.label);
        EXPECT_EQ(bar->titleLabel()->numberOfLines(), 3);
        EXPECT_TRUE(bar->titleLabel()->adjustsFontSizeToFitWidth());
        KWEasyNoticeBar::hideAll();
        dsp::runUntilIdle();
        window->setWindowHidden(true);
        UIApplication::resetForTests();
    }
}

TEST_F(KWEasyNoticeBarTest, ASafeAreaChangeLaysTheBarOutAgain)
{
    showKeyWindow();
    auto bar = KWEasyNoticeBar::showAnimationWithConfig(config(KWEasyNoticeBarDisplayTypeInfo));
    window->layoutIfNeeded();
    EXPECT_EQ(bar->frame().size.height, 138);
    UIScreen::setMainScreen(UIScreen::kPhoneSize, 3, { 20, 0, 0, 0 });
    window->layoutIfNeeded();
    EXPECT_EQ(bar->frame().size.height, 114);
    EXPECT_EQ(bar->titleLabel()->frame().origin.y, 70);
}

TEST_F(KWEasyNoticeBarTest, EachTypeShowsItsPicture)
{
    showKeyWindow();
    struct Case {
        unsigned long type;
        const char* picture; // nothing: no image
        const char* title;
    };
    const Case cases[] = {
        { KWEasyNoticeBarDisplayTypeInfo, "notice-bar-info", "Saved to the album" },
        { KWEasyNoticeBarDisplayTypeSuccess, "notice-bar-success", "Done" },
        { KWEasyNoticeBarDisplayTypeWarning, "notice-bar-warning",
            "Only nine pictures can be chosen at a time" },
        { KWEasyNoticeBarDisplayTypeError, "notice-bar-error",
            "The picture could not be saved because the album is full; free some room and try once more, "
            "or choose a smaller picture" },
        { 4, nullptr, "No picture" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto bar = KWEasyNoticeBar::showAnimationWithConfig(config(c.type, c.title));
        dsp::runUntilIdle();
        EXPECT_EQ(bar->titleLabel()->text(), c.title);
        if (!c.picture) {
            EXPECT_FALSE(bar->imageView()->image());
            continue;
        }
        ASSERT_TRUE(bar->imageView()->image());
        // The bar alone: a missing picture or title changes far more than the comparison allows.
        bar->setTransform(CGAffineTransformIdentity);
        auto image = UIViewRenderImage(*bar, 2);
        ASSERT_TRUE(image);
        auto path
            = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (std::string(c.picture) + ".png");
        auto result = cg::compareWithExpectedPNG(*image->CGImage(), path.string());
        EXPECT_TRUE(result.matched) << result.message;
    }
}

TEST_F(KWEasyNoticeBarTest, TheBarStaysItsTimeThenRisesAndGoesGivingTheStyleBack)
{
    showKeyWindow();
    auto application = UIApplication::sharedApplication();
    // The application's own style decides only when the controllers do not.
    application->setViewControllerBasedStatusBarAppearance(false);
    application->setStatusBarStyle(UIStatusBarStyle::DarkContent);
    auto bar = KWEasyNoticeBar::showAnimationWithConfig(
        config(KWEasyNoticeBarDisplayTypeError, "Failed", UIStatusBarStyle::LightContent));
    ASSERT_TRUE(onWindow(*bar, *window));
    EXPECT_EQ(bar->currentStatusBarStyle(), UIStatusBarStyle::DarkContent);
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::LightContent);
    // Dropped in (0.65 s) and shown for two seconds: still there.
    dsp::advance(2500ms);
    EXPECT_TRUE(onWindow(*bar, *window));
    EXPECT_EQ(bar->transform(), CGAffineTransformMakeTranslation(0, -bar->frame().size.height));
    // Risen away (0.25 s): gone, and the style is the one it found.
    dsp::advance(500ms);
    EXPECT_FALSE(bar->superview());
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::DarkContent);
}

TEST_F(KWEasyNoticeBarTest, ASecondBarTakesTheFirstDownAndGetsTheStyleTheFirstFound)
{
    showKeyWindow();
    auto application = UIApplication::sharedApplication();
    application->setViewControllerBasedStatusBarAppearance(false);
    auto first = KWEasyNoticeBar::showAnimationWithConfig(
        config(KWEasyNoticeBarDisplayTypeInfo, "One", UIStatusBarStyle::LightContent));
    dsp::advance(300ms);
    auto second = KWEasyNoticeBar::showAnimationWithConfig(
        config(KWEasyNoticeBarDisplayTypeInfo, "Two", UIStatusBarStyle::DarkContent));
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(second->currentStatusBarStyle(), UIStatusBarStyle::Default);
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::DarkContent);
    size_t bars = 0;
    for (auto& view : window->subviews())
        bars += rt::isKindOf(view.get(), KWEasyNoticeBar::staticClass()) ? 1 : 0;
    EXPECT_EQ(bars, 1u);
    // The first bar's animations end later: its way out must not touch the second one's style.
    dsp::advance(1000ms);
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::DarkContent);
    dsp::advance(3000ms);
    EXPECT_FALSE(second->superview());
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::Default);
}

TEST_F(KWEasyNoticeBarTest, AnInterruptedDropTakesTheBarDownAtOnce)
{
    showKeyWindow();
    auto bar = KWEasyNoticeBar::showAnimationWithConfig(config(KWEasyNoticeBarDisplayTypeInfo));
    dsp::advance(100ms);
    bar->layer()->removeAllAnimations();
    dsp::runUntilIdle();
    EXPECT_FALSE(bar->superview());
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(), UIStatusBarStyle::Default);
}

TEST_F(KWEasyNoticeBarTest, BadStaysAndNoWindowHarmNothing)
{
    // Without a key window there is nowhere to show: nothing changes.
    auto lost = rt::make<KWEasyNoticeBar>(
        config(KWEasyNoticeBarDisplayTypeInfo, "x", UIStatusBarStyle::LightContent));
    lost->showWithDuration(2);
    EXPECT_FALSE(lost->superview());
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(), UIStatusBarStyle::Default);

    showKeyWindow();
    const double stays[]
        = { std::numeric_limits<double>::quiet_NaN(), -5, std::numeric_limits<double>::infinity() };
    for (double stay : stays) {
        SCOPED_TRACE(stay);
        auto bar = rt::make<KWEasyNoticeBar>(config(KWEasyNoticeBarDisplayTypeInfo));
        bar->showWithDuration(stay);
        EXPECT_TRUE(bar->superview());
        // Counted as no stay: the drop and the rise only.
        dsp::advance(1000ms);
        EXPECT_FALSE(bar->superview());
    }
}

TEST_F(KWEasyNoticeBarTest, TheEditorsMessagesAreInfoAndErrorBars)
{
    showKeyWindow();
    auto editor = rt::make<KWBaseEditingController>()->initWithOrientation(1);
    struct Case {
        const char* selector;
        unsigned long type;
    };
    const Case cases[] = { { "showInfoMessage:", KWEasyNoticeBarDisplayTypeInfo },
        { "showErrorMessage:", KWEasyNoticeBarDisplayTypeError } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        rt::send<void>(editor, rt::sel(c.selector), NSString::string(c.selector));
        rt::Ref<KWEasyNoticeBar> bar;
        for (auto& view : window->subviews())
            if (auto found = rt::dynamicCast<KWEasyNoticeBar>(view))
                bar = found;
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->config()->type(), c.type);
        EXPECT_EQ(bar->titleLabel()->text(), c.selector);
    }
}

} // namespace
