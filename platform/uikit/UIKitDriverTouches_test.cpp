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

#include <algorithm>
#include <gtest/gtest.h>

// Under a sanitizer the allocator is the sanitizer's, which keeps its own count.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZYL_TEST_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZYL_TEST_SANITIZED_HEAP 1
#endif
#endif
#ifdef ZYL_TEST_SANITIZED_HEAP
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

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

// The bytes the process's allocator has handed out and not yet taken back.
size_t heapBytesInUse()
{
#ifdef ZYL_TEST_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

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

    using Arguments = std::vector<std::pair<const char*, rt::Id>>;

    // A call with `arguments` whose answers go to `heard`.
    static UIKitDriverCall callWith(const Arguments& arguments, std::vector<UIKitDriverCall::Answer>& heard)
    {
        auto entries = NSMutableDictionary::dictionary();
        for (auto& [key, value] : arguments)
            entries->setObject(value, std::string_view(key));
        UIKitDriverCall call;
        call.arguments = entries;
        call.reply = [&heard](UIKitDriverCall::Answer answer) { heard.push_back(std::move(answer)); };
        return call;
    }

    // A button on the window whose taps the log hears as "pressed".
    rt::Ref<UIButton> addButton(CGRect frame, const char* title, bool enabled)
    {
        auto button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setTitle(title, UIControlStateNormal);
        button->setFrame(frame);
        button->addTarget(log, rt::sel("pressed"), UIControlEventTouchUpInside);
        button->setEnabled(enabled);
        window->addSubview(button);
        return button;
    }

    // Runs an action; bad arguments are answered at once, touches once they have been played.
    void run(UIKitDriverAction action, const Arguments& arguments, bool answeredAtOnce = false)
    {
        std::vector<UIKitDriverCall::Answer> heard;
        auto call = callWith(arguments, heard);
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
    auto button = addButton(CGRectMake(10, 150, 80, 40), "Done", false);
    auto done = NSDictionary::dictionary({ { nsstr("label"), nsstr("Done") } });
    std::vector<UIKitDriverCall::Answer> heard;
    auto tap = [&](const Arguments& arguments) {
        uikitdriver::tapAtAction(callWith(arguments, heard));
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

// Any finger that goes down on a disabled control and lifts inside it taps it: a second finger of
// `tapAt`, a path of `touches` (still or wandering, alone or beside other fingers). Such a call
// fails with 4 before any finger moves; fingers that only pass over it, or leave it, are played.
TEST_F(DriverTouches, EveryFingerThatTapsADisabledControlFails)
{
    // The pad spans 50…150; the disabled button lies right of it at 160…190, 60…100, and an
    // enabled one on the pad at 110…140.
    addButton(CGRectMake(160, 60, 30, 40), "Off", false);
    addButton(CGRectMake(110, 60, 30, 40), "On", true);
    auto path = [](std::initializer_list<std::pair<double, double>> points) {
        auto list = NSMutableArray::array();
        for (auto [x, y] : points)
            list->addObject(point(x, y));
        return rt::Ref<NSArray>(list);
    };
    auto fingers = [](std::initializer_list<rt::Ref<NSArray>> paths) {
        auto list = NSMutableArray::array();
        for (auto& one : paths)
            list->addObject(one);
        return rt::Id(list);
    };
    struct Case {
        const char* name;
        UIKitDriverAction action;
        Arguments arguments;
        const char* answer;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        { "the third finger of a tap lands on it", &uikitdriver::tapAtAction,
            { { "point", point(130, 80) }, { "fingers", NSNumber::numberWithDouble(3) } }, "error 4", {} },
        { "the second finger lands on it", &uikitdriver::tapAtAction,
            { { "point", point(150, 80) }, { "fingers", NSNumber::numberWithDouble(2) } }, "error 4", {} },
        { "the fingers of a tap land beside it, on the pad and the enabled button", &uikitdriver::tapAtAction,
            { { "point", point(100, 80) }, { "fingers", NSNumber::numberWithDouble(2) } }, "nothing",
            { "tap 50,30", "pressed" } },
        { "one still finger", &uikitdriver::touchesAction,
            { { "fingers", fingers({ path({ { 175, 80 } }) }) } }, "error 4", {} },
        { "a finger that wanders inside it", &uikitdriver::touchesAction,
            { { "fingers", fingers({ path({ { 165, 70 }, { 185, 95 }, { 170, 75 } }) }) } }, "error 4", {} },
        { "the second of two fingers", &uikitdriver::touchesAction,
            { { "fingers",
                  fingers({ path({ { 60, 60 }, { 120, 60 } }), path({ { 175, 80 }, { 176, 81 } }) }) },
                { "duration", NSNumber::numberWithDouble(1) } },
            "error 4", {} },
        { "a finger that leaves it", &uikitdriver::touchesAction,
            { { "fingers", fingers({ path({ { 175, 80 }, { 100, 80 } }) }) } }, "nothing", {} },
        { "a finger that ends on it", &uikitdriver::touchesAction,
            { { "fingers", fingers({ path({ { 100, 80 }, { 175, 80 } }) }) } }, "nothing", { "pan 75" } },
    };
    for (const auto& c : cases) {
        log->log.clear();
        std::vector<UIKitDriverCall::Answer> heard;
        c.action(callWith(c.arguments, heard));
        dsp::advance(std::chrono::seconds(3));
        ASSERT_EQ(heard.size(), 1u) << c.name;
        if (heard[0]) {
            EXPECT_STREQ(c.answer, "nothing") << c.name;
        } else {
            EXPECT_EQ("error " + std::to_string(long(heard[0].error().code)), c.answer) << c.name;
            EXPECT_TRUE(
                heard[0].error().message.starts_with("the control is disabled: UIButton {160, 60, 30, 40}"))
                << c.name << ": " << heard[0].error().message;
        }
        EXPECT_EQ(log->log, c.heard) << c.name;
    }
}

// What a stream holds follows its points, not its steps times its points: a path of n points is
// played in about n steps, and none of them keeps a copy of the paths of its own.
TEST_F(DriverTouches, AStreamHoldsItsPointsOnce)
{
    struct Case {
        size_t paths;
        size_t points;
    };
    for (auto c : { Case { 1, 3000 }, Case { 5, 1000 } }) {
        auto list = NSMutableArray::array();
        for (size_t finger = 0; finger < c.paths; ++finger) {
            auto path = NSMutableArray::array();
            for (size_t i = 0; i < c.points; ++i)
                path->addObject(
                    point(60 + 80.0 * double(i) / double(c.points - 1), 60 + 15.0 * double(finger)));
            list->addObject(path);
        }
        std::vector<UIKitDriverCall::Answer> heard;
        auto call = callWith({ { "fingers", list }, { "duration", NSNumber::numberWithDouble(1) } }, heard);
        log->log.clear();

        const size_t before = heapBytesInUse();
        uikitdriver::touchesAction(call);
        // The stream is now waiting for its first move, all of its steps made.
        const size_t after = heapBytesInUse();
        const size_t held = after > before ? after - before : 0;
        const size_t pointBytes = c.paths * c.points * sizeof(CGPoint);
        const size_t steps = c.points;
        EXPECT_LT(held, 4 * pointBytes + 256 * steps + 65536) << c.paths << " x " << c.points;

        dsp::advance(std::chrono::seconds(2));
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_TRUE(heard[0]);
        // The fingers went all the way: the pad's pan saw the whole stroke.
        EXPECT_NE(std::find(log->log.begin(), log->log.end(), "pan 80"), log->log.end())
            << c.paths << " x " << c.points;
    }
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
