#include "platform/base/NSArray.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"

#include "platform/uikit/KeyWindowFixture_test.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class AlertTest : public KeyWindowTest {
protected:
    void present(const rt::Ref<UIViewController>& controller)
    {
        root->presentViewController(controller, true);
        dsp::runUntilIdle();
    }
};

TEST_F(AlertTest, HandlersRunAfterTheDismissalAndMayPresentAgain)
{
    auto alert = UIAlertController::alert("Title", "Message");
    std::vector<std::string> log;
    alert->addAction(UIAlertAction::action("OK", UIAlertActionStyleDefault, [&](UIAlertAction* action) {
        log.push_back("handler " + action->title());
        // The alert is gone: the presenter presents nothing and may present again.
        EXPECT_FALSE(root->presentedViewController());
        auto next = UIAlertController::alert("Next", "");
        next->addAction(UIAlertAction::action("Close", UIAlertActionStyleCancel));
        root->presentViewController(next, true);
    }));
    present(alert);
    EXPECT_EQ(root->presentedViewController().get(), alert.get());
    EXPECT_TRUE(alert->tapAction(0));
    EXPECT_TRUE(log.empty()); // not before the dismissal ends
    EXPECT_FALSE(alert->tapAction(0)); // a second tap while leaving does nothing
    dsp::runUntilIdle();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "handler OK");
    auto next = rt::dynamicCast<UIAlertController>(root->presentedViewController());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->title(), "Next");
    EXPECT_FALSE(alert->view()->superview()); // the first one left the window
}

TEST_F(AlertTest, DisabledActionsAndBrokenRulesAreRefused)
{
    auto alert = UIAlertController::alert("Delete?", "");
    int runs = 0;
    auto disabled
        = UIAlertAction::action("Delete", UIAlertActionStyleDestructive, [&](UIAlertAction*) { ++runs; });
    disabled->setEnabled(false);
    alert->addAction(disabled);
    alert->addAction(UIAlertAction::action("Cancel", UIAlertActionStyleCancel));
    EXPECT_THROW(alert->addAction(UIAlertAction::action("Again", UIAlertActionStyleCancel)), rt::Exception);
    EXPECT_FALSE(alert->tapAction(0)); // not shown yet
    present(alert);
    EXPECT_FALSE(alert->tapAction(0));
    EXPECT_FALSE(alert->tapActionTitled("Nope"));
    dsp::runUntilIdle();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(root->presentedViewController());
    auto sheet = UIAlertController::alert("", "", UIAlertControllerStyleActionSheet);
    EXPECT_THROW(sheet->addTextFieldWithConfigurationHandler(nullptr), rt::Exception);
}

TEST_F(AlertTest, ButtonsAreLaidOutAsThePlatformDoesAndTakeTaps)
{
    auto alert = UIAlertController::alert("Two", "side by side");
    std::string chosen;
    alert->addAction(
        UIAlertAction::action("OK", UIAlertActionStyleDefault, [&](UIAlertAction*) { chosen = "OK"; }));
    alert->addAction(UIAlertAction::action("Cancel", UIAlertActionStyleCancel));
    present(alert);
    CGRect ok = alert->frameOfAction(0);
    CGRect cancel = alert->frameOfAction(1);
    EXPECT_EQ(ok.size, CGSizeMake(135, 44));
    EXPECT_LT(cancel.origin.x, ok.origin.x); // the cancel action on the left
    EXPECT_EQ(cancel.origin.y, ok.origin.y);
    EXPECT_NEAR(cancel.origin.x + 135, 375.0 / 2, 1e-9); // a 270-point box in the middle
    // A tap on the dimmed area does nothing to an alert; one on the button chooses it.
    ui::tap(*window, CGPointMake(5, 5));
    dsp::runUntilIdle();
    EXPECT_TRUE(root->presentedViewController());
    ui::tap(*window, CGPointMake(ok.origin.x + 10, ok.origin.y + 10));
    dsp::runUntilIdle();
    EXPECT_EQ(chosen, "OK");
    EXPECT_FALSE(root->presentedViewController());

    // Three stack with the cancel action last.
    auto stacked = UIAlertController::alert("Three", "");
    stacked->addAction(UIAlertAction::action("Cancel", UIAlertActionStyleCancel));
    stacked->addAction(UIAlertAction::action("A", UIAlertActionStyleDefault));
    stacked->addAction(UIAlertAction::action("B", UIAlertActionStyleDefault));
    present(stacked);
    EXPECT_EQ(stacked->frameOfAction(1).size, CGSizeMake(270, 44));
    EXPECT_EQ(stacked->frameOfAction(2).origin.y, stacked->frameOfAction(1).origin.y + 44);
    EXPECT_EQ(stacked->frameOfAction(0).origin.y, stacked->frameOfAction(2).origin.y + 44);
}

TEST_F(AlertTest, ActionSheetsSitAtTheBottomAndCancelOnATapAround)
{
    auto sheet = UIAlertController::alert("Share", "", UIAlertControllerStyleActionSheet);
    std::vector<std::string> log;
    sheet->addAction(UIAlertAction::action(
        "Cancel", UIAlertActionStyleCancel, [&](UIAlertAction*) { log.push_back("cancel"); }));
    sheet->addAction(UIAlertAction::action("Copy", UIAlertActionStyleDefault));
    present(sheet);
    CGRect cancel = sheet->frameOfAction(0);
    CGRect copy = sheet->frameOfAction(1);
    // 8 points in from the sides, above the home indicator, the cancel action in its own box.
    EXPECT_EQ(cancel, CGRectMake(8, 812 - 34 - 57, 359, 57));
    EXPECT_EQ(copy.origin.y + copy.size.height, cancel.origin.y - 8);
    ui::tap(*window, CGPointMake(100, 100));
    dsp::runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string> { "cancel" });
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(AlertTest, TextFieldsTakeTheKeyboardAndLetGoOnAnAction)
{
    auto alert = UIAlertController::alert("Sign in", "");
    alert->addTextFieldWithConfigurationHandler(
        [](UITextField* field) { field->setPlaceholder(NSString::string("Name")); });
    std::string typed;
    alert->addAction(UIAlertAction::action(
        "OK", UIAlertActionStyleDefault, [&](UIAlertAction*) { typed = alert->textFields()[0]->text(); }));
    present(alert);
    ASSERT_EQ(alert->textFields().size(), 1u);
    auto field = alert->textFields()[0];
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(UIKeyboard::shared().isVisible());
    field->insertText(u"zoë");
    alert->tapAction(0);
    EXPECT_FALSE(field->isFirstResponder());
    dsp::runUntilIdle();
    EXPECT_EQ(typed, "zoë");
}

class LegacyDelegate final : public rt::Object {
    RT_CLASS_NAMED(LegacyDelegate, "UIKitTestLegacyAlertDelegate", rt::Object)
public:
    void clicked(rt::Object*, long index) { log.push_back("clicked " + std::to_string(index)); }
    void willDismiss(rt::Object*, long index) { log.push_back("will " + std::to_string(index)); }
    void didDismiss(rt::Object*, long index) { log.push_back("did " + std::to_string(index)); }
    std::vector<std::string> log;
};

RT_IMPLEMENT(LegacyDelegate)
{
    cls.method<&LegacyDelegate::clicked>("alertView:clickedButtonAtIndex:");
    cls.method<&LegacyDelegate::willDismiss>("alertView:willDismissWithButtonIndex:");
    cls.method<&LegacyDelegate::didDismiss>("alertView:didDismissWithButtonIndex:");
    cls.method<&LegacyDelegate::clicked>("actionSheet:clickedButtonAtIndex:");
    cls.method<&LegacyDelegate::didDismiss>("actionSheet:didDismissWithButtonIndex:");
}

TEST_F(AlertTest, OlderAlertsNumberTheirButtonsAndTellTheirDelegateInOrder)
{
    auto delegate = rt::make<LegacyDelegate>();
    auto alert = rt::make<UIAlertView>(std::string("Old"), std::string("style"), delegate,
        std::string("Cancel"), std::vector<std::string> { "A", "B" });
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->numberOfButtons(), 3);
    alert->setAlertViewStyle(UIAlertViewStyleLoginAndPasswordInput);
    EXPECT_THROW(alert->textFieldAtIndex(2), rt::Exception);
    alert->show();
    dsp::runUntilIdle();
    ASSERT_TRUE(alert->isVisible());
    EXPECT_TRUE(alert->textFieldAtIndex(1)->isSecureTextEntry());
    alert->controller()->tapActionTitled("B");
    dsp::runUntilIdle();
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "clicked 2", "will 2", "did 2" }));
    EXPECT_FALSE(alert->isVisible());

    delegate->log.clear();
    auto sheet = rt::make<UIActionSheet>(std::string("Sheet"), delegate, std::string("Cancel"),
        std::string("Delete"), std::vector<std::string> { "Other" });
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    sheet->showInView(root->view());
    dsp::runUntilIdle();
    ui::tap(*window, CGPointMake(100, 100)); // around the sheet: the cancel button
    dsp::runUntilIdle();
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "clicked 2", "did 2" }));
}

class PopoverDelegate final : public rt::Object {
    RT_CLASS_NAMED(PopoverDelegate, "UIKitTestPopoverDelegate", rt::Object)
public:
    long adaptive(rt::Object*) { return adaptiveStyle; }
    bool shouldDismiss(rt::Object*)
    {
        log.push_back("should");
        return allow;
    }
    void didDismiss(rt::Object*) { log.push_back("did"); }
    long adaptiveStyle { -1 };
    bool allow { true };
    std::vector<std::string> log;
};

RT_IMPLEMENT(PopoverDelegate)
{
    cls.method<&PopoverDelegate::adaptive>("adaptivePresentationStyleForPresentationController:");
    cls.method<&PopoverDelegate::shouldDismiss>("popoverPresentationControllerShouldDismissPopover:");
    cls.method<&PopoverDelegate::didDismiss>("popoverPresentationControllerDidDismissPopover:");
    cls.method<&PopoverDelegate::didDismiss>("popoverControllerDidDismissPopover:");
}

TEST_F(AlertTest, PopoversSitBesideTheirSourceAndGoOnATapOutside)
{
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    auto button = rt::make<UIView>(CGRectMake(100, 100, 40, 40));
    root->view()->addSubview(button);
    auto content = rt::make<UIViewController>();
    content->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    content->setPreferredContentSize({ 200, 150 });
    auto popover = content->popoverPresentationController();
    ASSERT_TRUE(popover);
    auto delegate = rt::make<PopoverDelegate>();
    popover->setDelegate(delegate);
    popover->setSourceView(button);
    present(content);
    EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionUp);
    EXPECT_EQ(content->view()->frame(), CGRectMake(20, 153, 200, 150)); // below, centred, kept 10 in
    // A tap inside the popover is its own; one outside asks and dismisses.
    ui::tap(*window, CGPointMake(100, 200));
    delegate->allow = false;
    ui::tap(*window, CGPointMake(300, 600));
    dsp::runUntilIdle();
    EXPECT_TRUE(root->presentedViewController());
    delegate->allow = true;
    ui::tap(*window, CGPointMake(300, 600));
    dsp::runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "should", "should", "did" }));
    EXPECT_FALSE(popover->isShowing());

    // Only left is allowed near the right edge: the arrow points left, the popover to the right.
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionLeft);
    present(content);
    EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionLeft);
    EXPECT_EQ(content->view()->frame().origin.x, 140 + 13);
    root->dismissViewController(false);
    dsp::runUntilIdle();

    // No source: refused as the platform refuses.
    auto lost = rt::make<UIViewController>();
    lost->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    EXPECT_THROW(root->presentViewController(lost, false), rt::Exception);
}

TEST_F(AlertTest, PopoversAdaptOnAPhoneUnlessTheDelegateSaysNone)
{
    auto content = rt::make<UIViewController>();
    content->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    auto popover = content->popoverPresentationController();
    auto delegate = rt::make<PopoverDelegate>();
    delegate->adaptiveStyle = static_cast<long>(UIModalPresentationStyle::FullScreen);
    popover->setDelegate(delegate);
    present(content);
    EXPECT_TRUE(popover->isAdapted());
    EXPECT_EQ(content->view()->frame(), window->bounds());
    root->dismissViewController(false);
    dsp::runUntilIdle();
    delegate->adaptiveStyle = static_cast<long>(UIModalPresentationStyle::None);
    popover->setSourceView(root->view());
    popover->setSourceRect(CGRectMake(10, 700, 20, 20));
    present(content);
    EXPECT_FALSE(popover->isAdapted());
    EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionDown); // no room below
}

TEST_F(AlertTest, ActionSheetsOnAPadAreCancelledByATapOutside)
{
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    auto sheet = UIAlertController::alert("Pad", "", UIAlertControllerStyleActionSheet);
    std::vector<std::string> log;
    sheet->addAction(UIAlertAction::action(
        "Cancel", UIAlertActionStyleCancel, [&](UIAlertAction*) { log.push_back("cancel"); }));
    sheet->addAction(UIAlertAction::action("Save", UIAlertActionStyleDefault));
    EXPECT_EQ(sheet->modalPresentationStyle(), UIModalPresentationStyle::Popover);
    sheet->popoverPresentationController()->setSourceView(root->view());
    sheet->popoverPresentationController()->setSourceRect(CGRectMake(150, 100, 50, 30));
    present(sheet);
    EXPECT_EQ(sheet->frameOfAction(0), CGRect {}); // no cancel button in a popover
    EXPECT_EQ(sheet->view()->frame().size.width, 304);
    ui::tap(*window, CGPointMake(300, 750));
    dsp::runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string> { "cancel" });

    // The older popover controller reports to its own delegate.
    auto delegate = rt::make<PopoverDelegate>();
    auto content = rt::make<UIViewController>();
    auto older = rt::make<UIPopoverController>(content);
    older->setDelegate(delegate);
    older->presentPopoverFromRect(CGRectMake(10, 10, 10, 10), root->view(), UIPopoverArrowDirectionAny, true);
    dsp::runUntilIdle();
    EXPECT_TRUE(older->isPopoverVisible());
    ui::tap(*window, CGPointMake(370, 800));
    dsp::runUntilIdle();
    EXPECT_FALSE(older->isPopoverVisible());
    EXPECT_EQ(delegate->log, std::vector<std::string> { "did" });
}

TEST_F(AlertTest, APresentationRefusedForWantOfAnAnchorLeavesNothingPresented)
{
    struct Case {
        const char* name;
        UIUserInterfaceIdiom idiom;
        std::function<rt::Ref<UIViewController>()> make;
    };
    auto keepsPopover = rt::make<PopoverDelegate>();
    keepsPopover->adaptiveStyle = static_cast<long>(UIModalPresentationStyle::None);
    const Case cases[] = {
        { "action sheet on a pad", UIUserInterfaceIdiom::Pad,
            [] {
                auto sheet = UIAlertController::alert("Pad", "", UIAlertControllerStyleActionSheet);
                sheet->addAction(UIAlertAction::action("Save", UIAlertActionStyleDefault));
                return rt::Ref<UIViewController>(sheet);
            } },
        { "popover on a pad", UIUserInterfaceIdiom::Pad,
            [] {
                auto content = rt::make<UIViewController>();
                content->setModalPresentationStyle(UIModalPresentationStyle::Popover);
                return content;
            } },
        { "popover kept on a phone", UIUserInterfaceIdiom::Phone,
            [&] {
                auto content = rt::make<UIViewController>();
                content->setModalPresentationStyle(UIModalPresentationStyle::Popover);
                content->popoverPresentationController()->setDelegate(keepsPopover);
                return content;
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIDevice::currentDevice()->setUserInterfaceIdiom(c.idiom);
        size_t windowViews = window->subviews().size();
        auto refused = c.make();
        EXPECT_THROW(root->presentViewController(refused, true), rt::Exception);
        dsp::runUntilIdle();
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_FALSE(refused->presentingViewController());
        EXPECT_FALSE(refused->view()->superview());
        EXPECT_EQ(window->subviews().size(), windowViews);
        EXPECT_FALSE(refused->popoverPresentationController()->isShowing());

        // The presenter is free: the next presentation shows, and the refused one may try again
        // once it has an anchor.
        auto next = UIAlertController::alert("Next", "");
        next->addAction(UIAlertAction::action("OK", UIAlertActionStyleCancel));
        present(next);
        EXPECT_EQ(root->presentedViewController().get(), next.get());
        EXPECT_EQ(next->view()->superview().get(), window.get());
        root->dismissViewController(false);
        dsp::runUntilIdle();
        refused->popoverPresentationController()->setSourceView(root->view());
        present(refused);
        EXPECT_EQ(root->presentedViewController().get(), refused.get());
        EXPECT_EQ(refused->view()->superview().get(), window.get());
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

} // namespace
