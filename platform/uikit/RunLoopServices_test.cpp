#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CADisplayLink.h"
#include "platform/uikit/NSObjectPerform.h"
#include "platform/uikit/NSTimer.h"
#include "platform/uikit/UIScreen.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Notes what it was sent, with the clock's milliseconds since the test began.
class Listener final : public rt::Object {
    RT_CLASS(Listener, rt::Object)
public:
    void tick(CADisplayLink* link)
    {
        log.push_back("tick " + std::to_string(std::lround(link->timestamp() * 1000 - startMs)));
        durations.push_back(link->duration());
        targets.push_back(std::lround((link->targetTimestamp() - link->timestamp()) * 1000));
    }
    void timer(NSTimer* timer)
    {
        auto info = rt::dynamicCast<NSString>(timer->userInfo());
        log.push_back("timer " + (info ? info->utf8() : std::string()) + " " + std::to_string(nowMs()));
    }
    void bare() { log.push_back("bare " + std::to_string(nowMs())); }
    void with(rt::Object* argument)
    {
        log.push_back("with " + (argument ? argument->describe() : std::string("nothing")) + " "
            + std::to_string(nowMs()));
    }
    long nowMs() const { return long(std::lround(CACurrentMediaTime() * 1000 - startMs)); }

    double startMs { 0 };
    std::vector<std::string> log;
    std::vector<double> durations;
    std::vector<long> targets;
};

RT_IMPLEMENT(Listener)
{
    cls.method<&Listener::tick>("tick:");
    cls.method<&Listener::timer>("timer:");
    cls.method<&Listener::bare>("bare");
    cls.method<&Listener::with>("with:");
}

class RunLoopServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start on a frame boundary of the 60 Hz grid: one hour is frame 216000.
        m_listener = rt::make<Listener>();
        m_listener->startMs = CACurrentMediaTime() * 1000;
    }

    dsp::VirtualClockScope m_clock;
    rt::Ref<Listener> m_listener;
};

TEST_F(RunLoopServicesTest, DisplayLinkTicksOnTheFrameGridOfTheVirtualClock)
{
    auto link = CADisplayLink::displayLinkWithTarget(m_listener, rt::sel("tick:"));
    link->addToRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes());
    link = nullptr; // the run loop keeps it
    dsp::advance(50ms);
    EXPECT_EQ(m_listener->log, (std::vector<std::string> { "tick 17", "tick 33", "tick 50" }));
    EXPECT_DOUBLE_EQ(m_listener->durations.front(), 1.0 / 60);
    EXPECT_EQ(m_listener->targets, (std::vector<long> { 17, 17, 17 }));
}

TEST_F(RunLoopServicesTest, DisplayLinkRateModesPauseAndInvalidate)
{
    auto link = CADisplayLink::displayLinkWithTarget(m_listener, rt::sel("tick:"));
    link->setPreferredFramesPerSecond(4); // every fifteenth frame
    link->addToRunLoop(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode());
    dsp::advance(500ms);
    EXPECT_EQ(m_listener->log, (std::vector<std::string> { "tick 250", "tick 500" }));
    EXPECT_EQ(m_listener->targets.back(), 250);

    // In the default mode only: a drag holds it; the frame it then shows in is reported.
    dsp::pushRunLoopMode(std::string(dsp::kRunLoopTrackingMode));
    dsp::advance(400ms);
    EXPECT_EQ(m_listener->log.size(), 2u);
    dsp::popRunLoopMode();
    dsp::runUntilIdle();
    EXPECT_EQ(m_listener->log.back(), "tick 900");
    dsp::advance(100ms);
    EXPECT_EQ(m_listener->log.back(), "tick 1000");

    link->setPaused(true);
    dsp::advance(1s);
    EXPECT_EQ(m_listener->log.size(), 4u);
    link->setPaused(false);
    dsp::advance(250ms);
    EXPECT_EQ(m_listener->log.back(), "tick 2250");

    rt::Weak<Listener> weak(m_listener);
    link->invalidate();
    m_listener = nullptr;
    EXPECT_FALSE(weak.lock()); // the link let its target go
    dsp::advance(1s);
    EXPECT_FALSE(link->isValid());
}

TEST_F(RunLoopServicesTest, DisplayLinkWithAHandlerRemovedFromItsOnlyModeStops)
{
    int calls = 0;
    auto link = CADisplayLink::displayLinkWithHandler([&](CADisplayLink*) { ++calls; });
    link->addToRunLoopMode(dsp::kRunLoopDefaultMode);
    dsp::advance(34ms);
    EXPECT_EQ(calls, 2);
    link->removeFromRunLoop(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode());
    dsp::advance(100ms);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(link->isValid());
}

TEST_F(RunLoopServicesTest, TimersRepeatStopAndFollowTheirModes)
{
    auto repeating
        = NSTimer::scheduledTimerWithTimeInterval(0.1, m_listener, rt::sel("timer:"), nsstr("r"), true);
    auto once
        = NSTimer::scheduledTimerWithTimeInterval(0.25, m_listener, rt::sel("timer:"), nsstr("o"), false);
    EXPECT_DOUBLE_EQ(once->timeInterval(), 0); // a one-shot timer answers zero
    dsp::advance(300ms);
    EXPECT_EQ(m_listener->log,
        (std::vector<std::string> { "timer r 100", "timer r 200", "timer o 250", "timer r 300" }));
    EXPECT_FALSE(once->isValid());
    EXPECT_FALSE(once->userInfo()); // an invalid timer lets its user info go

    // The scheduled timer is in the default mode; one added to the common modes goes on in a drag.
    int commonTicks = 0;
    auto common = NSTimer::timerWithTimeInterval(0.1, true, [&](NSTimer*) { ++commonTicks; });
    NSRunLoop::mainRunLoop()->addTimer(common, NSRunLoopCommonModes());
    dsp::pushRunLoopMode(std::string(dsp::kRunLoopTrackingMode));
    EXPECT_EQ(NSRunLoop::mainRunLoop()->currentMode()->utf8(), "UITrackingRunLoopMode");
    dsp::advance(300ms);
    EXPECT_EQ(m_listener->log.size(), 4u);
    EXPECT_EQ(commonTicks, 3);
    dsp::popRunLoopMode();
    dsp::runUntilIdle();
    EXPECT_EQ(m_listener->log.back(), "timer r 600");

    repeating->fire();
    EXPECT_EQ(m_listener->log.back(), "timer r 600");
    EXPECT_EQ(m_listener->log.size(), 6u);
    repeating->invalidate();
    common->invalidate();
    dsp::advance(1s);
    EXPECT_EQ(m_listener->log.size(), 6u);
    EXPECT_EQ(commonTicks, 3);
}

TEST_F(RunLoopServicesTest, ABlockTimerInvalidatedInItsBlockAndTimersMadeBySelector)
{
    int ticks = 0;
    NSTimer::scheduledTimerWithTimeInterval(0, true, [&](NSTimer* timer) {
        if (++ticks == 3)
            timer->invalidate();
    });
    dsp::advance(10ms); // an interval of zero counts as 0.1 ms
    EXPECT_EQ(ticks, 3);

    auto made = rt::send<rt::Ref<NSTimer>>(NSTimer::staticClass(),
        rt::sel("scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:"), 0.5, rt::Id(m_listener),
        rt::sel("timer:"), rt::Id(nsstr("s")), false);
    ASSERT_TRUE(made);
    dsp::advance(500ms);
    EXPECT_EQ(m_listener->log, (std::vector<std::string> { "timer s 510" }));

    // runUntilDate: pumps the loop (and so fires timers) until the date. Dates read the dispatch
    // clock's calendar, as in shellapp, so the date lies 0.3 s of that clock ahead however long the
    // machine takes between making it and running to it.
    setDateClock(
        [] { return std::chrono::duration<double>(dsp::Clock::wallNow().time_since_epoch()).count(); });
    NSTimer::scheduledTimerWithTimeInterval(0.2, m_listener, rt::sel("timer:"), nsstr("u"), false);
    NSRunLoop::mainRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.3));
    setDateClock(nullptr);
    EXPECT_EQ(m_listener->log.back(), "timer u 710");
    EXPECT_EQ(m_listener->nowMs(), 810);
}

TEST_F(RunLoopServicesTest, DelayedPerformsRunInTheirModesAndCancelByTargetSelectorAndArgument)
{
    rt::Id listener(m_listener);
    auto perform = [&](const char* selector, rt::Id argument, double delay) {
        rt::send<void>(
            listener, rt::sel("performSelector:withObject:afterDelay:"), rt::sel(selector), argument, delay);
    };
    perform("bare", nullptr, 0);
    perform("with:", nsstr("a"), 0.1);
    perform("with:", nsstr("b"), 0.1);
    perform("with:", nsstr("a"), 0.2);
    EXPECT_EQ(NSObjectPendingPerformRequests(), 4u);
    // Equal, not identical, arguments are cancelled; "b" stays.
    rt::send<void>(rt::Object::staticClass(),
        rt::sel("cancelPreviousPerformRequestsWithTarget:selector:object:"), listener, rt::sel("with:"),
        rt::Id(nsstr(std::string("a"))));
    dsp::advance(300ms);
    EXPECT_EQ(m_listener->log, (std::vector<std::string> { "bare 0", "with b 100" }));

    perform("bare", nullptr, 1);
    perform("with:", nullptr, 1);
    rt::send<void>(rt::Object::staticClass(), rt::sel("cancelPreviousPerformRequestsWithTarget:"), listener);
    EXPECT_EQ(NSObjectPendingPerformRequests(), 0u);

    // A request in the default mode waits out a drag; one in the common modes does not.
    NSObjectPerformSelectorAfterDelay(listener, rt::sel("bare"), nullptr, 0.1);
    NSObjectPerformSelectorAfterDelay(
        listener, rt::sel("with:"), nsstr("c"), 0.1, { std::string(dsp::kRunLoopCommonModes) });
    dsp::pushRunLoopMode(std::string(dsp::kRunLoopTrackingMode));
    dsp::advance(200ms);
    dsp::popRunLoopMode();
    dsp::runUntilIdle();
    EXPECT_EQ(
        m_listener->log, (std::vector<std::string> { "bare 0", "with b 100", "with c 400", "bare 500" }));

    // The request keeps its target until it runs.
    rt::Weak<Listener> weak(m_listener);
    NSObjectPerformSelectorAfterDelay(listener, rt::sel("bare"), nullptr, 1);
    listener = nullptr;
    m_listener = nullptr;
    EXPECT_TRUE(weak.lock());
    dsp::advance(1s);
    EXPECT_FALSE(weak.lock());
}

TEST_F(RunLoopServicesTest, ObservationHearsChangesMadeByTimersOnTheVirtualClock)
{
    UIScreen::resetForTests();
    auto screen = UIScreen::mainScreen();
    std::vector<std::string> heard;
    auto observation = NSKeyValueObservation::observe(screen.get(), "brightness",
        NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld,
        [&](rt::Object*, NSDictionary* change) {
            auto old = rt::dynamicCast<NSNumber>(change->objectForKey("old"));
            auto now = rt::dynamicCast<NSNumber>(change->objectForKey("new"));
            heard.push_back(std::to_string(m_listener->nowMs()) + ": "
                + (old ? old->stringValue() + " -> " : std::string()) + now->stringValue());
        });
    size_t posted = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr("UIScreenBrightnessDidChangeNotification"), screen.get(), [&](NSNotification*) { ++posted; });
    // A fade in steps of a quarter every 100 ms, clamped at full brightness.
    NSTimer::scheduledTimerWithTimeInterval(0.1, true, [&](NSTimer* timer) {
        screen->setBrightness(screen->brightness() + 0.25);
        if (m_listener->nowMs() >= 400)
            timer->invalidate();
    });
    dsp::advance(1s);
    EXPECT_EQ(heard, (std::vector<std::string> { "0: 0.5", "100: 0.5 -> 0.75", "200: 0.75 -> 1" }));
    EXPECT_EQ(posted, 2u); // unchanged levels post nothing
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    observation->invalidate();
    UIScreen::resetForTests();
}

} // namespace
