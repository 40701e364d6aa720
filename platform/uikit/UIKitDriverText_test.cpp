#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDatePicker.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIKitDriverText.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"

#include "platform/uikit/KeyWindowFixture_test.h"

#include <gtest/gtest.h>

namespace {

class Counter final : public rt::Object {
    RT_CLASS_NAMED(Counter, "UIKitTestDriverCounter", rt::Object)
public:
    void hit() { ++count; }
    long components(UIPickerView*) { return 1; }
    long rows(UIPickerView*, long) { return 10; }
    std::string title(UIPickerView*, long row, long) { return std::to_string(row); }
    int count { 0 };
};

RT_IMPLEMENT(Counter)
{
    cls.method<&Counter::hit>("hit");
    cls.method<&Counter::components>("numberOfComponentsInPickerView:");
    cls.method<&Counter::rows>("pickerView:numberOfRowsInComponent:");
    cls.method<&Counter::title>("pickerView:titleForRow:forComponent:");
}

// Runs one driver action the way the feature does and keeps its answer.
class DriverTextTest : public KeyWindowTest {
protected:
    UIKitDriverCall::Answer run(UIKitDriverAction action, rt::Ref<NSDictionary> arguments)
    {
        std::optional<UIKitDriverCall::Answer> answer;
        UIKitDriverCall call;
        call.arguments = std::move(arguments);
        call.reply = [&](UIKitDriverCall::Answer a) { answer = std::move(a); };
        action(call);
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10), [&] { return answer.has_value(); });
        EXPECT_TRUE(answer);
        return answer ? std::move(*answer) : UIKitDriverCall::Answer(UIKitDriverError {});
    }
    static rt::Ref<NSDictionary> args(std::initializer_list<NSDictionary::Entry> entries)
    {
        return NSDictionary::dictionary(entries);
    }
    static rt::Ref<NSDictionary> targetId(const char* id)
    {
        return args({ { NSString::string("id"), NSString::string(id) } });
    }
    static std::string text(const UIKitDriverCall::Answer& answer)
    {
        auto value = answer ? rt::dynamicCast<NSString>(answer.value()) : nullptr;
        return value ? value->utf8() : "";
    }
};

TEST_F(DriverTextTest, TapsAlertActionsWaitingForTheAlert)
{
    auto alert = UIAlertController::alert("Save?", "");
    std::string ran;
    alert->addAction(UIAlertAction::action("Cancel", UIAlertActionStyleCancel));
    alert->addAction(
        UIAlertAction::action("Save", UIAlertActionStyleDefault, [&](UIAlertAction*) { ran = "save"; }));
    // The alert comes 100 ms after the action starts waiting for it.
    dsp::performAfter(std::chrono::milliseconds(100), [&] { root->presentViewController(alert, true); });
    auto answer = run(&uikitdriver::tapAlertActionAction,
        args({ { NSString::string("title"), NSString::string("Save") } }));
    EXPECT_EQ(text(answer), "Save");
    dsp::runUntilIdle();
    EXPECT_EQ(ran, "save");
    // None shown within the limit; an index beyond the actions.
    auto none = run(&uikitdriver::tapAlertActionAction,
        args({ { NSString::string("timeout"), NSNumber::numberWithDouble(0.05) } }));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, UIKitDriverErrorCode::NotFound);
    root->presentViewController(alert, false);
    dsp::runUntilIdle();
    auto beyond = run(&uikitdriver::tapAlertActionAction,
        args({ { NSString::string("index"), NSNumber::numberWithInt(7) } }));
    EXPECT_FALSE(beyond);
}

TEST_F(DriverTextTest, TypesIntoATargetAClusterAtATime)
{
    auto field = rt::make<UITextField>(CGRectMake(10, 100, 200, 30));
    field->setAccessibilityIdentifier("name");
    root->view()->addSubview(field);
    int changes = 0;
    auto counter = rt::make<Counter>();
    field->addTarget(counter, rt::sel("hit"), UIControlEventEditingChanged);
    auto answer = run(&uikitdriver::typeAction,
        args({ { NSString::string("target"), targetId("name") },
            { NSString::string("text"), NSString::string("a👍🏽é") } }));
    EXPECT_EQ(text(answer), "a👍🏽é");
    EXPECT_TRUE(field->isFirstResponder());
    changes = counter->count;
    EXPECT_EQ(changes, 3); // three clusters, three keys
    // Without a target: into the first responder.
    answer = run(&uikitdriver::typeAction, args({ { NSString::string("text"), NSString::string("!") } }));
    EXPECT_EQ(text(answer), "a👍🏽é!");
    window->endEditing(true);
    answer = run(&uikitdriver::typeAction, args({ { NSString::string("text"), NSString::string("x") } }));
    EXPECT_FALSE(answer);
}

TEST_F(DriverTextTest, ComposesDeletesAndCommitsAsAKeyboardDoes)
{
    auto field = rt::make<UITextField>(CGRectMake(10, 100, 200, 30));
    field->setAccessibilityIdentifier("name");
    root->view()->addSubview(field);
    auto key = [](const char* name, rt::Id value) {
        return NSDictionary::Entry { NSString::string(name), value };
    };
    auto answer = run(&uikitdriver::setMarkedTextAction,
        args({ key("target", targetId("name")), key("text", NSString::string("ni")) }));
    EXPECT_EQ(text(answer), "ni");
    ASSERT_TRUE(field->markedRange());
    EXPECT_EQ(*field->markedRange(), (NSRange { 0, 2 }));
    EXPECT_EQ(field->selectedRange(), (NSRange { 2, 0 }));
    answer = run(&uikitdriver::setMarkedTextAction,
        args({ key("text", NSString::string("nih")), key("caret", NSNumber::numberWithInt(1)) }));
    EXPECT_EQ(text(answer), "nih");
    EXPECT_EQ(field->selectedRange(), (NSRange { 1, 0 }));
    // The delete key shortens the composition; a chosen candidate replaces it.
    answer = run(&uikitdriver::deleteBackwardAction, args({}));
    EXPECT_EQ(text(answer), "ni");
    answer = run(&uikitdriver::commitMarkedTextAction, args({ key("text", NSString::string("你")) }));
    EXPECT_EQ(text(answer), "你");
    EXPECT_FALSE(field->markedRange());
    // Without a candidate, what was composed stays as typed.
    answer = run(&uikitdriver::setMarkedTextAction, args({ key("text", NSString::string("hao")) }));
    EXPECT_EQ(text(answer), "你hao");
    answer = run(&uikitdriver::commitMarkedTextAction, args({}));
    EXPECT_EQ(text(answer), "你hao");
    EXPECT_FALSE(field->markedRange());
    answer = run(&uikitdriver::deleteBackwardAction, args({ key("count", NSNumber::numberWithInt(3)) }));
    EXPECT_EQ(text(answer), "你");

    // Bad counts and carets; nothing that takes typing.
    for (double count : { 0.0, 1.5, 10001.0 }) {
        auto bad = run(
            &uikitdriver::deleteBackwardAction, args({ key("count", NSNumber::numberWithDouble(count)) }));
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().code, UIKitDriverErrorCode::InvalidParameter);
    }
    auto bad = run(&uikitdriver::setMarkedTextAction,
        args({ key("text", NSString::string("a")), key("caret", NSNumber::numberWithInt(-1)) }));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, UIKitDriverErrorCode::InvalidParameter);
    window->endEditing(true);
    for (UIKitDriverAction action : { &uikitdriver::deleteBackwardAction, &uikitdriver::setMarkedTextAction,
             &uikitdriver::commitMarkedTextAction }) {
        auto none = run(action, args({ key("text", NSString::string("x")) }));
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error().code, UIKitDriverErrorCode::OperationFailed);
    }
    EXPECT_EQ(field->utf16Text(), u"你");
}

TEST_F(DriverTextTest, TurnsWheelsSetsDatesAndTapsBarItems)
{
    auto counter = rt::make<Counter>();
    auto picker = rt::make<UIPickerView>(CGRectMake(0, 300, 375, 216));
    picker->setAccessibilityIdentifier("wheels");
    picker->setDataSource(counter);
    picker->setDelegate(counter);
    root->view()->addSubview(picker);
    auto row = run(&uikitdriver::turnPickerWheelAction,
        args({ { NSString::string("target"), targetId("wheels") },
            { NSString::string("rows"), NSNumber::numberWithInt(3) } }));
    ASSERT_TRUE(row);
    EXPECT_EQ(rt::dynamicCast<NSNumber>(row.value())->longLongValue(), 3);

    auto dates = rt::make<UIDatePicker>(CGRectMake(0, 520, 375, 216));
    dates->setAccessibilityIdentifier("when");
    dates->setDatePickerMode(UIDatePickerModeDate);
    dates->setMinimumDate(NSDate::dateWithTimeIntervalSince1970(1e9));
    dates->addTarget(counter, rt::sel("hit"), UIControlEventValueChanged);
    root->view()->addSubview(dates);
    auto taken = run(&uikitdriver::setDateAction,
        args({ { NSString::string("target"), targetId("when") },
            { NSString::string("seconds"), NSNumber::numberWithDouble(5) } }));
    ASSERT_TRUE(taken);
    EXPECT_EQ(rt::dynamicCast<NSNumber>(taken.value())->doubleValue(), 1e9); // held at the minimum
    EXPECT_EQ(counter->count, 1);

    auto done = UIButton::buttonWithType(UIButtonTypeSystem);
    done->setTitle("Done", UIControlStateNormal);
    done->setFrame(CGRectMake(300, 50, 60, 44));
    done->addTarget(counter, rt::sel("hit"), UIControlEventTouchUpInside);
    root->view()->addSubview(done);
    auto tapped = run(
        &uikitdriver::tapBarItemAction, args({ { NSString::string("title"), NSString::string("Done") } }));
    EXPECT_TRUE(tapped);
    EXPECT_EQ(counter->count, 2);

    // A disabled control takes no tap: the failure names it.
    done->setEnabled(false);
    auto refused = run(
        &uikitdriver::tapBarItemAction, args({ { NSString::string("title"), NSString::string("Done") } }));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, UIKitDriverErrorCode::OperationFailed);
    EXPECT_TRUE(refused.error().message.starts_with("the control is disabled: UIButton"))
        << refused.error().message;
    EXPECT_EQ(counter->count, 2);
}

TEST_F(DriverTextTest, TapsOutsideAPopover)
{
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    auto content = rt::make<UIViewController>();
    content->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    content->popoverPresentationController()->setSourceView(root->view());
    content->popoverPresentationController()->setSourceRect(CGRectMake(0, 0, 40, 40));
    root->presentViewController(content, false);
    auto answer = run(&uikitdriver::tapOutsidePopoverAction, nullptr);
    EXPECT_TRUE(answer);
    dsp::runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
    auto none = run(&uikitdriver::tapOutsidePopoverAction,
        args({ { NSString::string("timeout"), NSNumber::numberWithDouble(0.05) } }));
    EXPECT_FALSE(none);
}

} // namespace
