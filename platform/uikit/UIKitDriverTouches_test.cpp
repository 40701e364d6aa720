#include "platform/uikit/UIKitDriverTouches.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

class DriverGestureLog final : public rt::Object {
    RT_CLASS_NAMED(DriverGestureLog, "DriverTouchesTestLog", rt::Object)
public:
    std::vector<std::string> log;
    void tapped(UITapGestureRecognizer* r)
    {
        CGPoint p = r->locationInView(r->view().get());
        log.push_back("tap " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
    void panned(UIPanGestureRecognizer* r)
    {
        if (r->state() == UIGestureRecognizerStateEnded)
            log.push_back("pan " + std::to_string(int(r->translationInView(nullptr).x)));
    }
    void pressed() { log.push_back("pressed"); }
    void pinched(UIPinchGestureRecognizer* r)
    {
        if (r->state() == UIGestureRecognizerStateEnded)
            log.push_back("pinch " + std::to_string(r->scale()));
    }
};

} // namespace

RT_IMPLEMENT(DriverGestureLog)
{
    cls.method<&DriverGestureLog::tapped>("tapped:");
    cls.method<&DriverGestureLog::panned>("panned:");
    cls.method<&DriverGestureLog::pinched>("pinched:");
    cls.method<&DriverGestureLog::pressed>("pressed");
}

namespace {

rt::Ref<NSArray> point(double x, double y)
{
    return NSArray::array({ NSNumber::numberWithDouble(x), NSNumber::numberWithDouble(y) });
}

class DriverTouches : public ::testing::Test {
protected:
    dsp::VirtualClockScope m_clock;
    rt::Ref<UIWindow> window;
    rt::Ref<UIView> pad = rt::make<UIView>(CGRectMake(50, 50, 100, 100));
    rt::Ref<DriverGestureLog> log = rt::make<DriverGestureLog>();
    std::vector<std::string> answers;

    void SetUp() override
    {
        UIApplication::resetForTests();
        window = rt::make<UIWindow>(CGRectMake(0, 0, 200, 200));
        window->makeKeyAndVisible();
        pad->setAccessibilityIdentifier("pad");
        window->addSubview(pad);
        for (auto [kind, action] : { std::pair { 0, "tapped:" }, { 1, "panned:" }, { 2, "pinched:" } }) {
            rt::Ref<UIGestureRecognizer> recognizer;
            if (kind == 0)
                recognizer = rt::make<UITapGestureRecognizer>();
            else if (kind == 1)
                recognizer = rt::make<UIPanGestureRecognizer>();
            else
                recognizer = rt::make<UIPinchGestureRecognizer>();
            recognizer->addTarget(log, rt::sel(action));
            pad->addGestureRecognizer(recognizer);
        }
        dsp::runUntilIdle();
    }
    void TearDown() override { UIApplication::resetForTests(); }

    // Runs an action; bad arguments are answered at once, touches once they have been played.
    void run(UIKitDriverAction action, std::initializer_list<std::pair<const char*, rt::Id>> arguments,
        bool answeredAtOnce = false)
    {
        auto entries = NSMutableDictionary::dictionary();
        for (auto& [key, value] : arguments)
            entries->setObject(value, std::string_view(key));
        UIKitDriverCall call;
        call.arguments = entries;
        call.reply = [this](UIKitDriverCall::Answer answer) {
            answers.push_back(answer ? (answer.value() ? answer.value()->describe() : "nothing")
                                     : "error " + std::to_string(long(answer.error().code)));
        };
        size_t before = answers.size();
        action(call);
        EXPECT_EQ(answers.size(), before + (answeredAtOnce ? 1 : 0));
        dsp::advance(std::chrono::seconds(2));
        EXPECT_EQ(answers.size(), before + 1) << "one answer per call";
    }
    rt::Id padTarget() { return NSDictionary::dictionary({ { nsstr("id"), nsstr("pad") } }); }
};

TEST_F(DriverTouches, ActionsStreamTouchesAtTheTargetsPoints)
{
    run(&uikitdriver::tapAtAction, { { "target", padTarget() } });
    run(&uikitdriver::tapAtAction, { { "target", padTarget() }, { "point", point(10, 20) } });
    run(&uikitdriver::dragAction,
        { { "target", padTarget() }, { "from", point(10, 50) }, { "to", point(70, 50) } });
    run(&uikitdriver::pinchAction,
        { { "target", padTarget() }, { "from", NSNumber::numberWithDouble(20) },
            { "to", NSNumber::numberWithDouble(60) } });
    // Without a target the points are the key window's.
    run(&uikitdriver::touchesAction,
        { { "fingers", NSArray::array({ NSArray::array({ point(60, 100), point(140, 100) }) }) } });
    EXPECT_EQ(log->log,
        (std::vector<std::string> { "tap 50,50", "tap 10,20", "pan 60", "pinch 3.000000", "pan 80" }));
    EXPECT_EQ(answers, std::vector<std::string>(5, "nothing"));
}

// A tap that lands on a disabled control (on it or on its title) fails with 4 naming the control,
// and the control hears nothing; enabled again, the same tap reaches it.
TEST_F(DriverTouches, TapsOnADisabledControlFail)
{
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setTitle("Done", UIControlStateNormal);
    button->setFrame(CGRectMake(10, 150, 80, 40));
    button->addTarget(log, rt::sel("pressed"), UIControlEventTouchUpInside);
    button->setEnabled(false);
    window->addSubview(button);
    auto done = NSDictionary::dictionary({ { nsstr("label"), nsstr("Done") } });
    std::vector<UIKitDriverCall::Answer> heard;
    auto tap = [&](std::initializer_list<std::pair<const char*, rt::Id>> arguments) {
        auto entries = NSMutableDictionary::dictionary();
        for (auto& [key, value] : arguments)
            entries->setObject(value, std::string_view(key));
        UIKitDriverCall call;
        call.arguments = entries;
        call.reply = [&](UIKitDriverCall::Answer answer) { heard.push_back(std::move(answer)); };
        uikitdriver::tapAtAction(call);
        dsp::advance(std::chrono::seconds(2));
    };
    tap({ { "target", done } });
    tap({ { "point", point(50, 170) } });
    ASSERT_EQ(heard.size(), 2u);
    for (auto& answer : heard) {
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().code, UIKitDriverErrorCode::OperationFailed);
        EXPECT_TRUE(answer.error().message.starts_with("the control is disabled: UIButton"))
            << answer.error().message;
        EXPECT_NE(answer.error().message.find(R"(label="Done")"), std::string::npos)
            << answer.error().message;
    }
    EXPECT_TRUE(log->log.empty());

    button->setEnabled(true);
    tap({ { "target", done } });
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_TRUE(heard[2]);
    EXPECT_EQ(log->log, std::vector<std::string> { "pressed" });
}

TEST_F(DriverTouches, ActionsRefuseBadArguments)
{
    run(&uikitdriver::dragAction, { { "target", padTarget() }, { "from", point(10, 50) } }, true);
    run(&uikitdriver::dragAction, { { "from", nsstr("10,50") }, { "to", point(1, 1) } }, true);
    run(&uikitdriver::touchesAction, { { "fingers", NSArray::array({}) } }, true);
    run(&uikitdriver::tapAtAction, { { "taps", NSNumber::numberWithDouble(9) } }, true);
    run(&uikitdriver::pinchAction,
        { { "from", NSNumber::numberWithDouble(0) }, { "to", NSNumber::numberWithDouble(5) } }, true);
    run(&uikitdriver::rotateAction, { { "radius", NSNumber::numberWithDouble(5) } }, true);
    run(&uikitdriver::longPressAction, { { "duration", NSNumber::numberWithDouble(-1) } }, true);
    EXPECT_EQ(answers, std::vector<std::string>(7, "error 2"));
    // A target that never shows: not found once the limit has passed.
    run(&uikitdriver::tapAtAction,
        { { "target", NSDictionary::dictionary({ { nsstr("id"), nsstr("nobody") } }) },
            { "timeout", NSNumber::numberWithDouble(0.5) } });
    EXPECT_EQ(answers.back(), "error 3");
    EXPECT_TRUE(log->log.empty());
}

} // namespace
