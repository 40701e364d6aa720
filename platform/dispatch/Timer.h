// Timers that run a handler on a queue by dsp::Clock, once or repeatedly.
#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>

namespace dsp {

namespace detail {
struct TimerState;
}

class TimerSource final {
public:
    // The interval that makes a timer fire once.
    static constexpr Clock::duration kOneShot { 0 };

    // A timer that does nothing until it has a schedule (setTimer) and is resumed.
    explicit TimerSource(Queue queue);
    // Cancels the timer; a firing already queued then does nothing.
    ~TimerSource();
    TimerSource(const TimerSource&) = delete;
    TimerSource& operator=(const TimerSource&) = delete;

    // First firing `start` from now, then every `interval` after that first due time (kOneShot:
    // never again). Firings never come early and we add no slack, so any `leeway` is honoured.
    // Replaces an earlier schedule, also on a resumed timer.
    void setTimer(Clock::duration start, Clock::duration interval, Clock::duration leeway = {});
    void setEventHandler(std::function<void()> handler);
    // Starts firing; only the first call counts.
    void resume();
    // Stops all further firings, including one already queued; callable from the handler itself.
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<detail::TimerState> m_state;
};

} // namespace dsp
