#include "platform/base/NSString.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIAccessibility.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

TEST(Appearance, DynamicColoursFollowTheStyleOfTheViewDrawn)
{
    auto ink = UIColor::colorWithDynamicProvider(
        [](long style) { return style == 2 ? UIColor::whiteColor() : UIColor::blackColor(); });
    EXPECT_TRUE(ink->isDynamic());
    EXPECT_EQ(ink->resolvedColorWithStyle(2)->CGColor(), UIColor::whiteColor()->CGColor());
    EXPECT_EQ(ink->CGColor(), UIColor::blackColor()->CGColor()); // light outside drawing

    auto root = rt::make<UIView>(CGRectMake(0, 0, 20, 10));
    auto light = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    auto dark = rt::make<UIView>(CGRectMake(10, 0, 10, 10));
    light->setBackgroundColor(ink);
    dark->setBackgroundColor(ink);
    dark->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
    root->addSubview(light);
    root->addSubview(dark);
    auto image = UIViewRenderImage(*root, 1);
    EXPECT_EQ(image->CGImage()->pixelAt(5, 5), (cg::PixelRGBA { 0, 0, 0, 255 }));
    EXPECT_EQ(image->CGImage()->pixelAt(15, 5), (cg::PixelRGBA { 255, 255, 255, 255 }));
    EXPECT_EQ(UIColor::currentStyle(), 1); // restored after drawing
}

TEST(Appearance, HigherWindowLevelsLieAboveNewerWindows)
{
    dsp::VirtualClockScope clock;
    UIApplication::resetForTests();
    auto alert = rt::make<UIWindow>(CGRectMake(0, 0, 100, 100));
    alert->setWindowLevel(UIWindowLevelAlert);
    alert->makeKeyAndVisible();
    auto normal = rt::make<UIWindow>(CGRectMake(0, 0, 100, 100));
    normal->makeKeyAndVisible();
    auto windows = UIKitDriver::visibleWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0], alert);
    auto above = rt::make<UILabel>(CGRectMake(0, 0, 50, 20));
    above->setText("same");
    alert->addSubview(above);
    auto below = rt::make<UILabel>(CGRectMake(0, 0, 50, 20));
    below->setText("same");
    normal->addSubview(below);
    UIKitDriverTarget target;
    target.label = "same";
    EXPECT_EQ(UIKitDriver::find(target), above);
    alert->setWindowLevel(NAN);
    EXPECT_EQ(alert->windowLevel(), UIWindowLevelNormal);
    EXPECT_EQ(UIKitDriver::find(target), below); // now the newer one lies on top
    UIApplication::resetForTests();
}

TEST(Appearance, AccessibilityNotificationsAreRecordedInOrder)
{
    UIAccessibilityClearPostedNotifications();
    EXPECT_FALSE(UIAccessibilityIsVoiceOverRunning());
    UIAccessibilitySetVoiceOverRunning(true);
    EXPECT_TRUE(UIAccessibilityIsVoiceOverRunning());
    UIAccessibilitySetVoiceOverRunning(false);
    auto element = rt::make<UIView>();
    UIAccessibilityPostNotification(UIAccessibilityScreenChangedNotification, element);
    UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification, nsstr("Saved"));
    auto posted = UIAccessibilityPostedNotifications();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].notification, UIAccessibilityScreenChangedNotification);
    EXPECT_EQ(posted[0].argument, element);
    EXPECT_EQ(posted[1].argument->describe(), "Saved");
    UIAccessibilityClearPostedNotifications();
    EXPECT_TRUE(UIAccessibilityPostedNotifications().empty());
}

} // namespace
