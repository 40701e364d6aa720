// A display link: calls its target once per shown frame of a 60 Hz screen, on dsp::Clock. Frames
// lie on one grid for the whole process (frame n at n/60 s of the clock), so links agree with one
// another; a link with preferredFramesPerSecond p (0: the screen's rate) calls on every (60 / p)th
// frame. At each call `timestamp` is the frame's time, `duration` the screen's refresh interval
// (1/60 s) and `targetTimestamp` the time of the link's next frame. A link calls only while added
// to the run loop in a mode the loop runs in (a link in the default mode waits out a drag; one in
// the common modes keeps going) and not paused. The run loop keeps an added link, and the link its
// target, until it is invalidated, as on the platform. Main thread only.
#pragma once

#include "platform/base/NSString.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Selector.h"

#include <functional>
#include <memory>

class NSRunLoop;

// Seconds of the clock: the time base of timestamps.
double CACurrentMediaTime();

class CADisplayLink final : public rt::Object {
    RT_CLASS(CADisplayLink, rt::Object)
public:
    static constexpr double kRefreshInterval = 1.0 / 60;

    CADisplayLink() = default;
    ~CADisplayLink() override;

    static rt::Ref<CADisplayLink> displayLinkWithTarget(rt::Id target, rt::SEL selector);
    static rt::Ref<CADisplayLink> displayLinkWithHandler(std::function<void(CADisplayLink*)> handler);

    void addToRunLoop(const rt::Ref<NSRunLoop>& runLoop, const rt::Ref<NSString>& mode);
    void addToRunLoopMode(std::string_view mode);
    // Takes the link out of `mode`; with no mode left it stops calling (but stays valid).
    void removeFromRunLoop(const rt::Ref<NSRunLoop>& runLoop, const rt::Ref<NSString>& mode);
    // Out of every mode; lets the target go.
    void invalidate();
    bool isValid() const { return m_valid; }

    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    long preferredFramesPerSecond() const { return m_preferredFramesPerSecond; }
    // Negative counts as 0; more than 60 as 60.
    void setPreferredFramesPerSecond(long framesPerSecond);

    double timestamp() const { return m_timestamp; }
    double targetTimestamp() const { return m_targetTimestamp; }
    double duration() const { return m_duration; }

private:
    long frameStep() const;
    // Schedules the call at the link's next frame after now.
    void scheduleNext();
    void resetTimer();
    void tick();

    std::unique_ptr<dsp::RunLoopTimer> m_timer;
    std::vector<std::string> m_modes;
    std::function<void(CADisplayLink*)> m_handler;
    rt::Id m_target;
    rt::SEL m_selector {};
    long m_preferredFramesPerSecond { 0 };
    double m_timestamp { 0 };
    double m_targetTimestamp { 0 };
    double m_duration { 0 };
    bool m_paused { false };
    bool m_valid { true };
    bool m_inRunLoop { false };
};
