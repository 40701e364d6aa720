// Modes of the main run loop and the sources that fire in them, on dsp::Clock.
//
// The main run loop always runs in one mode: the default mode unless something entered another
// (a scroll view enters the tracking mode while a finger drags it, and leaves it when the drag and
// its deceleration end; nested entries leave in reverse order). A run-loop timer is added to modes;
// it fires only while the loop runs in one of them. A firing that comes due in another mode waits
// and happens once, in a later turn, as soon as the loop is back in one of its modes; a repeating
// timer then keeps its grid of due times and skips the ones it missed, as the platform's timers do.
// The common modes stand for the default and the tracking mode together.
//
// Main thread only, like the run loop it models.
#pragma once

#include "platform/dispatch/Clock.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dsp {

inline constexpr std::string_view kRunLoopDefaultMode = "kCFRunLoopDefaultMode";
inline constexpr std::string_view kRunLoopTrackingMode = "UITrackingRunLoopMode";
inline constexpr std::string_view kRunLoopCommonModes = "kCFRunLoopCommonModes";

// The mode the main run loop runs in now.
std::string currentRunLoopMode();
// Enters `mode` until the matching leave; sources of the new mode that waited fire in a later turn.
void pushRunLoopMode(std::string mode);
// Leaves the innermost mode entered; nothing when only the default mode is left.
void popRunLoopMode();
// Whether a source in `modes` may fire in the current mode.
bool runLoopModesMatch(const std::vector<std::string>& modes);
// Pumps the main loop in `mode` until `deadline` (NSRunLoop's runMode:beforeDate:).
void runInMode(std::string mode, Clock::time_point deadline);
// Back to the default mode with no source waiting (part of dsp::resetForTests).
void resetRunLoopModesForTests();

namespace detail {
struct RunLoopTimerState;
}

class RunLoopTimer final {
public:
    // A timer that does nothing until scheduled; `handler` runs on the main thread at each firing.
    explicit RunLoopTimer(std::function<void()> handler);
    // Invalidates the timer.
    ~RunLoopTimer();
    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;

    // First due at `fireDate`, then every `interval` after it (zero: once; a one-shot timer is
    // idle once it has fired, until scheduled again). Replaces an earlier schedule; nothing once
    // invalid.
    void schedule(Clock::time_point fireDate, Clock::duration interval);
    // Adds a mode it fires in (none at first: a timer in no mode never fires).
    void addMode(std::string_view mode);
    // Moves the next due time; nothing once invalid.
    void setFireDate(Clock::time_point fireDate);
    Clock::time_point fireDate() const;
    Clock::duration interval() const;
    // Runs the handler now, whatever the mode; a one-shot timer becomes idle, a repeating one keeps
    // its schedule.
    void fire();
    // Stops every further firing, also one waiting for its mode; callable from the handler.
    void invalidate();
    bool isValid() const;

private:
    std::shared_ptr<detail::RunLoopTimerState> m_state;
};

} // namespace dsp
