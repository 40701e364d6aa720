#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIViewController.h"

#include <gtest/gtest.h>

namespace {

using SheetTest = KeyWindowTest;

TEST_F(SheetTest, APageSheetLiesInASheetViewWithAPullDownRecognizer)
{
    auto sheet = rt::make<UIViewController>();
    sheet->setModalPresentationStyle(UIModalPresentationStyle::PageSheet);
    root->presentViewController(sheet, false);
    dsp::runUntilIdle();
    auto container = sheet->sheetView();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->superview().get(), window.get());
    EXPECT_EQ(sheet->view()->superview(), container);
    EXPECT_EQ(sheet->view()->frame(), container->bounds());
    auto pan = sheet->sheetPullDownGestureRecognizer();
    ASSERT_TRUE(pan);
    EXPECT_EQ(pan->view(), container);

    root->dismissViewController(false);
    dsp::runUntilIdle();
    EXPECT_FALSE(container->superview());
    EXPECT_FALSE(sheet->view()->superview());
    EXPECT_FALSE(sheet->sheetView());
    EXPECT_FALSE(sheet->sheetPullDownGestureRecognizer());
}

TEST_F(SheetTest, OtherStylesHaveNoSheet)
{
    for (auto style : { UIModalPresentationStyle::FullScreen, UIModalPresentationStyle::OverFullScreen }) {
        auto presented = rt::make<UIViewController>();
        presented->setModalPresentationStyle(style);
        root->presentViewController(presented, false);
        dsp::runUntilIdle();
        EXPECT_EQ(presented->view()->superview().get(), window.get());
        EXPECT_FALSE(presented->sheetView());
        EXPECT_FALSE(presented->sheetPullDownGestureRecognizer());
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(SheetTest, PullingDownFarEnoughDismissesUnlessModalInPresentation)
{
    struct Case {
        const char* name;
        bool modal;
        double pull; // points down; the screen is 812 high
        bool dismissed;
    };
    const Case cases[] = {
        { "far", false, 400, true },
        { "short", false, 100, false },
        { "upwards", false, -300, false },
        { "modal", true, 400, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = rt::make<UIViewController>();
        sheet->setModalPresentationStyle(UIModalPresentationStyle::PageSheet);
        rt::send(sheet, rt::sel("setModalInPresentation:"), c.modal);
        EXPECT_EQ(sheet->isModalInPresentation(), c.modal);
        root->presentViewController(sheet, false);
        dsp::runUntilIdle();
        ui::playTouches(*window, ui::dragScript({ 180, 400 }, { 180, 400 + c.pull }, 0.3, 10));
        dsp::runUntilIdle();
        EXPECT_EQ(root->presentedViewController() == nullptr, c.dismissed);
        if (!c.dismissed) {
            // The sheet springs back where it was.
            EXPECT_EQ(sheet->sheetView()->frame(), window->bounds());
            root->dismissViewController(false);
            dsp::runUntilIdle();
        }
    }
}

} // namespace
