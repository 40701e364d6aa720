#include "editor/KWPresentationTracking.h"
#include "editor/UIDeviceKWME.h"

#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIMainThreadCheck.h"

#include <gtest/gtest.h>

namespace {

class PresentationTrackingTest : public KeyWindowTest {
protected:
    PresentationTrackingTest() { UIResetMainThreadViolations(); }
    ~PresentationTrackingTest() override { EXPECT_TRUE(UIMainThreadViolations().empty()); }

    rt::Ref<UIViewController> present(UIModalPresentationStyle style)
    {
        auto presented = rt::make<UIViewController>();
        presented->setModalPresentationStyle(style);
        root->presentViewController(presented, false);
        dsp::runUntilIdle();
        return presented;
    }
};

TEST_F(PresentationTrackingTest, AControllerInAPageSheetFindsTheSheetsPullDownRecognizer)
{
    auto sheet = present(UIModalPresentationStyle::PageSheet);
    auto pan = sheet->sheetPullDownGestureRecognizer();
    ASSERT_TRUE(pan);
    EXPECT_EQ(kw_dropShadowPanGestureRecognizer(*sheet), pan);
    auto property = kw_dropShadowViewProperty(*sheet);
    ASSERT_TRUE(property);
    EXPECT_EQ(property->kw_dropShadowView(), sheet->sheetView());

    // A child whose view lies inside the sheet finds the same recognizer.
    auto child = rt::make<UIViewController>();
    sheet->addChildViewController(child);
    sheet->view()->addSubview(child->view());
    child->didMoveToParentViewController(sheet.get());
    EXPECT_EQ(kw_dropShadowPanGestureRecognizer(*child), pan);

    // The presenter is in no sheet.
    EXPECT_FALSE(kw_dropShadowPanGestureRecognizer(*root));

    // Once dismissed, the sheet is gone and so is what was found for it.
    root->dismissViewController(false);
    dsp::runUntilIdle();
    EXPECT_FALSE(kw_dropShadowPanGestureRecognizer(*sheet));
    EXPECT_FALSE(kw_dropShadowPanGestureRecognizer(*child));
    pan = nullptr;
    sheet = nullptr;
    EXPECT_FALSE(property->kw_dropShadowView());
    EXPECT_FALSE(property->kw_dropShadowPanGestureRecognizer());
}

TEST_F(PresentationTrackingTest, ControllersOutsideASheetFindNone)
{
    auto full = present(UIModalPresentationStyle::FullScreen);
    EXPECT_FALSE(kw_dropShadowPanGestureRecognizer(*full));
    EXPECT_FALSE(kw_dropShadowViewProperty(*full));
    // Neither a controller that never loaded its view nor one outside any window.
    auto unloaded = rt::make<UIViewController>();
    EXPECT_FALSE(kw_dropShadowPanGestureRecognizer(*unloaded));
    EXPECT_FALSE(unloaded->isViewLoaded());
    auto loose = rt::make<UIViewController>();
    loose->view();
    EXPECT_FALSE(kw_dropShadowPanGestureRecognizer(*loose));
}

TEST_F(PresentationTrackingTest, TheDeviceTakesInterfaceOrientationsOnly)
{
    struct Case {
        long orientation;
        UIDeviceOrientation expected;
    };
    const Case cases[] = {
        { 3, UIDeviceOrientation::LandscapeLeft }, // interface landscape right
        { 4, UIDeviceOrientation::LandscapeRight },
        { 2, UIDeviceOrientation::PortraitUpsideDown },
        { 0, UIDeviceOrientation::Portrait }, // unknown: nothing happens
        { 5, UIDeviceOrientation::Portrait }, // a device-only orientation
        { -1, UIDeviceOrientation::Portrait },
        { 1L << 40, UIDeviceOrientation::Portrait },
    };
    for (const auto& c : cases) {
        UIDevice::resetForTests();
        UIDeviceKWME::KWME_setOrientation(c.orientation);
        EXPECT_EQ(UIDevice::currentDevice()->orientation(), c.expected) << c.orientation;
    }
}

} // namespace
