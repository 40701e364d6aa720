// Timers and the main run loop under the platform's names, over dsp::RunLoopTimer and the run
// loop's modes (platform/dispatch/RunLoop.h), so they run on dsp::Clock.
//
// A scheduled timer is in the main run loop's default mode; `addTimer:forMode:` adds others. The
// run loop keeps a timer (and the timer its target and user info) until it is invalidated; a
// one-shot timer invalidates itself after firing. An interval of zero or less counts as 0.1 ms,
// as on the platform. Main thread only.
#pragma once

#include "platform/base/NSDate.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Selector.h"

#include <functional>
#include <memory>

// The mode names as the platform's constants spell them.
rt::Ref<NSString> NSDefaultRunLoopMode();
rt::Ref<NSString> NSRunLoopCommonModes();
rt::Ref<NSString> UITrackingRunLoopMode();

class NSTimer final : public rt::Object {
    RT_CLASS(NSTimer, rt::Object)
public:
    NSTimer() = default;
    ~NSTimer() override;

    // Made and added to the main run loop in the default mode.
    static rt::Ref<NSTimer> scheduledTimerWithTimeInterval(
        double interval, bool repeats, std::function<void(NSTimer*)> block);
    static rt::Ref<NSTimer> scheduledTimerWithTimeInterval(
        double interval, rt::Id target, rt::SEL selector, rt::Id userInfo, bool repeats);
    // Made but not scheduled: nothing happens until NSRunLoop::addTimer.
    static rt::Ref<NSTimer> timerWithTimeInterval(
        double interval, bool repeats, std::function<void(NSTimer*)> block);
    static rt::Ref<NSTimer> timerWithTimeInterval(
        double interval, rt::Id target, rt::SEL selector, rt::Id userInfo, bool repeats);

    // Runs the timer's action now; a one-shot timer is then invalid.
    void fire();
    void invalidate();
    bool isValid() const;
    double timeInterval() const { return m_repeats ? m_interval : 0; }
    rt::Id userInfo() const { return m_userInfo; }
    double tolerance() const { return m_tolerance; }
    // Kept for callers; firings never come late here, so any tolerance is met.
    void setTolerance(double tolerance) { m_tolerance = tolerance > 0 ? tolerance : 0; }
    rt::Ref<NSDate> fireDate() const;
    void setFireDate(const rt::Ref<NSDate>& date);

    // Internal to the run loop: adds the timer to `mode`, starting its schedule on the first mode.
    void addToRunLoopMode(std::string_view mode);

private:
    static rt::Ref<NSTimer> make(double interval, bool repeats);
    void fired();

    std::unique_ptr<dsp::RunLoopTimer> m_timer;
    std::function<void(NSTimer*)> m_block;
    rt::Id m_target;
    rt::SEL m_selector {};
    rt::Id m_userInfo;
    double m_interval { 0 };
    double m_tolerance { 0 };
    bool m_repeats { false };
    bool m_inRunLoop { false };
};

class NSRunLoop final : public rt::Object {
    RT_CLASS(NSRunLoop, rt::Object)
public:
    NSRunLoop() = default;
    static rt::Ref<NSRunLoop> mainRunLoop();
    // The main run loop (the only one this process runs).
    static rt::Ref<NSRunLoop> currentRunLoop();

    rt::Ref<NSString> currentMode() const;
    void addTimer(const rt::Ref<NSTimer>& timer, const rt::Ref<NSString>& mode);
    // Pumps the loop in the default mode until the date.
    void runUntilDate(const rt::Ref<NSDate>& date);
    // Pumps the loop in `mode` until the date; true (the loop ran).
    bool runModeBeforeDate(const rt::Ref<NSString>& mode, const rt::Ref<NSDate>& date);
};

// The clock time `date` stands for (now plus its distance from now).
dsp::Clock::time_point NSDateToClock(const NSDate& date);
