// The navigation controller's own bar: where it lies, what it shows of the stack, how it colours
// its items, and what lies under it.
#include "platform/uikit/UINavigationController.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/TestData_test.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewAnimationRecorder.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

namespace {

// A navigation controller class of its own, to contain appearance proxies.
class NavBarTestNavigation final : public UINavigationController {
    RT_CLASS(NavBarTestNavigation, UINavigationController)
public:
    NavBarTestNavigation() = default;
};

RT_IMPLEMENT(NavBarTestNavigation) { }

class NavBarTest : public KeyWindowTest {
protected:
    ~NavBarTest() override { UIBarButtonItem::resetAppearanceForTests(); }

    // Presents `navigation` full screen over the window's root, with `root` titled `title`.
    template <class N = UINavigationController> rt::Ref<N> presentNavigation(const std::string& title)
    {
        auto navigation = rt::make<N>();
        auto first = rt::make<UIViewController>();
        first->setTitle(title);
        navigation->addChildViewController(first);
        first->didMoveToParentViewController(navigation.get());
        navigation->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        root->presentViewController(navigation, false);
        dsp::runUntilIdle();
        return navigation;
    }
    static rt::Ref<UIButton> buttonOf(const rt::Ref<UIBarButtonItem>& item)
    {
        return rt::dynamicCast<UIButton>(item->shownView());
    }
    static rt::Ref<NSDictionary> look(const rt::Ref<UIColor>& color, double size)
    {
        return NSDictionary::dictionary({ { nsstr(NSForegroundColorAttributeName), color },
            { nsstr(NSFontAttributeName), UIFont::systemFontOfSize(size) } });
    }
};

TEST_F(NavBarTest, TheBarLiesBelowTheStatusBarShowsTheStackAndItsBackButtonPops)
{
    auto navigation = presentNavigation("Albums");
    auto bar = navigation->navigationBar();
    CGRect bounds = navigation->view()->bounds();
    EXPECT_EQ(bar->superview(), navigation->view());
    EXPECT_EQ(bar->frame(), CGRectMake(0, 44, bounds.size.width, 44)) << "below the notch's status bar";
    EXPECT_TRUE(bar->isTranslucent());
    EXPECT_EQ(navigation->topViewController()->view()->frame(), bounds) << "a translucent bar covers the top";
    EXPECT_EQ(bar->titleLabel()->text(), "Albums");

    auto second = rt::make<UIViewController>();
    second->setTitle("Photos");
    navigation->pushViewController(second, false);
    dsp::runUntilIdle();
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->titleLabel()->text(), "Photos");
    ASSERT_TRUE(bar->shownBackItem());
    EXPECT_EQ(bar->shownBackItem()->title(), "Albums");
    second->setTitle("Camera Roll");
    EXPECT_EQ(bar->titleLabel()->text(), "Camera Roll") << "the bar follows the top item";

    bar->setTranslucent(false);
    EXPECT_EQ(second->view()->frame(), CGRectMake(0, 88, bounds.size.width, bounds.size.height - 88))
        << "an opaque bar pushes the top down";
    navigation->setNavigationBarHidden(true);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(second->view()->frame(), bounds);
    navigation->setNavigationBarHidden(false);

    bar->layoutIfNeeded();
    CGRect back = UIKitDriver::visibleRect(*bar->shownBackItem()->shownView());
    ui::tap(*window, CGPointMake(back.origin.x + back.size.width / 2, back.origin.y + back.size.height / 2));
    dsp::runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "the back button pops";
    EXPECT_EQ(bar->titleLabel()->text(), "Albums");
    EXPECT_FALSE(bar->shownBackItem());
}

TEST_F(NavBarTest, OnlyAControllerAtTheWindowsTopLeavesRoomForTheStatusBarAndPaintsBehindIt)
{
    // A navigation controller nested in a page at `nestedAt` (none: presented itself); a plain
    // phone's window has no safe area, so its status bar is the twenty-point one.
    struct Case {
        const char* name;
        bool notched;
        double nestedAt; // < 0: presented full screen
        double barY;
    };
    for (Case c : { Case { "notched, full screen", true, -1, 44 },
             Case { "plain, full screen", false, -1, 20 }, Case { "notched, nested at the top", true, 0, 44 },
             Case { "plain, nested at the top", false, 0, 20 },
             Case { "notched, nested lower", true, 100, 0 }, Case { "plain, nested lower", false, 100, 0 },
             Case { "notched, nested under the notch", true, 30, 14 } }) {
        if (!c.notched)
            UIScreen::setMainScreen({ 320, 480 }, 1, {});
        auto navigation = rt::make<UINavigationController>();
        auto first = rt::make<UIViewController>();
        navigation->addChildViewController(first);
        first->didMoveToParentViewController(navigation.get());
        auto shown = rt::Ref<UIViewController>(navigation);
        if (c.nestedAt >= 0) {
            auto page = rt::make<UIViewController>();
            page->addChildViewController(navigation);
            CGRect bounds = page->view()->bounds();
            navigation->view()->setFrame(
                CGRectMake(0, c.nestedAt, bounds.size.width, bounds.size.height - c.nestedAt));
            page->view()->addSubview(navigation->view());
            navigation->didMoveToParentViewController(page.get());
            shown = page;
        }
        shown->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        root->presentViewController(shown, false);
        dsp::runUntilIdle();
        navigation->layoutBarAndTop();
        auto bar = navigation->navigationBar();
        bar->setBarStyle(UIBarStyleBlack);
        bar->setTranslucent(false);
        EXPECT_EQ(bar->frame().origin.y, c.barY) << c.name;
        EXPECT_EQ(bar->frame().size.height, 44) << c.name;
        EXPECT_EQ(bar->backgroundTopExtension(), c.barY) << c.name << ": the background reaches the top";
        EXPECT_EQ(first->view()->frame().origin.y, c.barY + 44) << c.name;

        // The status bar's strip is drawn in the bar's colour but still takes no touches of the bar.
        if (c.nestedAt < 0) {
            window->layoutIfNeeded();
            auto image = UIViewRenderImage(*window, 1);
            ASSERT_TRUE(image);
            cg::PixelRGBA top = image->CGImage()->pixelAt(5, 2);
            cg::PixelRGBA inBar = image->CGImage()->pixelAt(5, static_cast<size_t>(c.barY) + 2);
            EXPECT_EQ(top, inBar) << c.name;
            EXPECT_LT(top.r, 60) << c.name << ": dark, not the white page";
            auto hit = window->hitTest(CGPointMake(5, 2), nullptr);
            EXPECT_FALSE(hit && hit->isDescendantOfView(bar.get())) << c.name;
        }
        root->dismissViewController(false);
        dsp::runUntilIdle();
        UIScreen::resetForTests();
    }
}

TEST_F(NavBarTest, ItemTitlesTakeTheItemsOwnLookThenTheContainedProxyThenTheAppearanceThenTheTint)
{
    auto proxy = UIBarButtonItem::appearanceWhenContainedInInstancesOfClasses(
        { NavBarTestNavigation::staticClass() });
    EXPECT_EQ(proxy,
        UIBarButtonItem::appearanceWhenContainedInInstancesOfClasses(
            { NavBarTestNavigation::staticClass() }));
    proxy->setTitleTextAttributes(look(UIColor::greenColor(), 15), 0);
    auto viaRuntime = rt::send<rt::Id>(rt::Id(UIBarButtonItem::staticClass()),
        rt::sel("appearanceWhenContainedInInstancesOfClasses:"),
        rt::Id(NSArray::array({ rt::Id(NavBarTestNavigation::staticClass()) })));
    EXPECT_EQ(viaRuntime.get(), proxy.get()) << "one proxy for the same classes";

    auto contained = presentNavigation<NavBarTestNavigation>("Contained");
    auto proxied = UIBarButtonItem::itemWithTitle("Proxied", UIBarButtonItemStylePlain, nullptr, nullptr);
    auto own = UIBarButtonItem::itemWithTitle("Own", UIBarButtonItemStylePlain, nullptr, nullptr);
    own->setTitleTextAttributes(look(UIColor::redColor(), 13), 0);
    own->setTitleTextAttributes(look(UIColor::blueColor(), 13), 2);
    auto item = contained->topViewController()->navigationItem();
    item->setRightBarButtonItems({ proxied, own });
    contained->navigationBar()->setTintColor(UIColor::whiteColor());
    EXPECT_TRUE(buttonOf(proxied)->titleColorForState(0)->isEqual(UIColor::greenColor().get()));
    EXPECT_EQ(buttonOf(proxied)->titleLabel()->font()->pointSize(), 15);
    EXPECT_TRUE(buttonOf(own)->titleColorForState(0)->isEqual(UIColor::redColor().get()));
    EXPECT_TRUE(buttonOf(own)->titleColorForState(2)->isEqual(UIColor::blueColor().get()));
    contained->dismissViewController(false);
    dsp::runUntilIdle();

    // A plain navigation controller is outside the proxy: the bar's appearance, else its tint.
    auto plain = presentNavigation("Plain");
    auto tinted = UIBarButtonItem::itemWithTitle("Tinted", UIBarButtonItemStylePlain, nullptr, nullptr);
    plain->topViewController()->navigationItem()->setRightBarButtonItem(tinted);
    plain->navigationBar()->setTintColor(UIColor::whiteColor());
    EXPECT_TRUE(buttonOf(tinted)->titleColorForState(0)->isEqual(UIColor::whiteColor().get()));
    auto appearance = rt::make<UINavigationBarAppearance>();
    appearance->setBackgroundColor(UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 1));
    appearance->setTitleTextAttributes(look(UIColor::yellowColor(), 19));
    appearance->buttonAppearance()->normal()->setTitleTextAttributes(look(UIColor::orangeColor(), 14));
    plain->navigationBar()->setStandardAppearance(appearance);
    EXPECT_TRUE(buttonOf(tinted)->titleColorForState(0)->isEqual(UIColor::orangeColor().get()));
    EXPECT_TRUE(plain->navigationBar()->titleLabel()->textColor()->isEqual(UIColor::yellowColor().get()));
    EXPECT_EQ(plain->navigationBar()->titleLabel()->font()->pointSize(), 19);
    EXPECT_TRUE(plain->navigationBar()->backgroundColor()->isEqual(appearance->backgroundColor().get()));
}

TEST_F(NavBarTest, ABlackOpaqueBarWithATitleABackIndicatorAndAnItemMatchesThePicture)
{
    auto navigation = presentNavigation("Albums");
    auto second = rt::make<UIViewController>();
    second->setTitle("Camera Roll");
    second->navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::itemWithTitle("Cancel", UIBarButtonItemStylePlain, nullptr, nullptr));
    navigation->pushViewController(second, false);
    dsp::runUntilIdle();
    auto bar = navigation->navigationBar();
    bar->setBarStyle(UIBarStyleBlack);
    bar->setTranslucent(false);
    bar->setTintColor(UIColor::whiteColor());
    // A small white chevron drawn here, as the application's back picture would be.
    std::vector<uint8_t> pixels(12 * 20 * 4, 0);
    for (int y = 0; y < 20; ++y) {
        int x = y < 10 ? 9 - y : y - 10;
        for (int dx = 0; dx < 2; ++dx) {
            uint8_t* p = &pixels[(y * 12 + x + dx) * 4];
            p[0] = p[1] = p[2] = p[3] = 255;
        }
    }
    bar->setBackIndicatorImage(
        UIImage::imageWithCGImage(CGImage::create(12, 20, std::move(pixels), ImageOpacity::Transparent)));
    EXPECT_EQ(navigation->preferredStatusBarStyle(), UIStatusBarStyle::LightContent);
    bar->layoutIfNeeded();
    auto image = UIViewRenderImage(*bar, 1);
    ASSERT_TRUE(image);
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), testdata("navigation-bar-black.png"));
    EXPECT_TRUE(result.matched) << result.message;
}

TEST_F(NavBarTest, LayerTransformScaleIsATransformChangeThatKeepsTheRotation)
{
    auto view = rt::make<UIView>(CGRectMake(10, 10, 40, 40));
    window->addSubview(view);
    view->setTransform(CGAffineTransformMakeRotation(0.5));
    UIViewAnimationRecorder::clear();
    UIView::animateWithDuration(0.15, [&] {
        rt::send<void>(rt::Id(view->layer()), rt::sel("setValue:forKeyPath:"),
            rt::Id(NSNumber::numberWithDouble(1.15)), rt::Id(nsstr("transform.scale")));
    });
    auto records = UIViewAnimationRecorder::records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].changes.size(), 1u);
    EXPECT_EQ(records[0].changes[0].keys, (std::vector<std::string> { "transform" }));
    auto scale = rt::dynamicCast<NSNumber>(view->layer()->valueForKeyPath("transform.scale"));
    ASSERT_TRUE(scale);
    EXPECT_NEAR(scale->doubleValue(), 1.15, 1e-9);
    auto angle = rt::dynamicCast<NSNumber>(view->layer()->valueForKeyPath("transform.rotation.z"));
    ASSERT_TRUE(angle);
    EXPECT_NEAR(angle->doubleValue(), 0.5, 1e-9);

    // What is no finite number changes nothing; other paths go the ordinary way.
    CGAffineTransform before = view->transform();
    view->layer()->setValueForKeyPath(nsstr("big"), "transform.scale");
    view->layer()->setValueForKeyPath(NSNumber::numberWithDouble(NAN), "transform.scale");
    EXPECT_EQ(view->transform().a, before.a);
    view->layer()->setValueForKeyPath(NSNumber::numberWithDouble(6), "cornerRadius");
    EXPECT_EQ(view->layer()->cornerRadius(), 6);
    UIViewAnimationRecorder::clear();
}

TEST_F(NavBarTest, TheSettingsURLOpensByDefault)
{
    auto app = UIApplication::sharedApplication();
    auto settings = NSURL::URLWithString(UIApplicationOpenSettingsURLString);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(app->canOpenURL(settings));
    app->setOpenURLAnswer("app-settings", false);
    EXPECT_FALSE(app->canOpenURL(settings));
}

} // namespace
