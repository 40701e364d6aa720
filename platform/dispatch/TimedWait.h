// Internal to dispatch: deadline waits that honour both clocks. Under the virtual clock no real
// timeout can end a wait, so each timed waiter registers its condition variable; a move of the
// virtual clock wakes the waiters it takes to or past their deadlines, and a switch of clock mode
// wakes them all, to re-check.
#pragma once

#include "platform/dispatch/Clock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace dsp::detail {

// Whether waitForTimedWaiters() sees the waiter; our own housekeeping threads stay out of the count.
enum class WaiterVisibility { Counted, Hidden };

// Registers for clock wake-ups for as long as it lives. Construct it before locking `mutex`:
// the clock locks `mutex` while holding its registry, so registering under `mutex` could deadlock.
class TimedWait final {
public:
    TimedWait(std::mutex&, std::condition_variable&, WaiterVisibility = WaiterVisibility::Counted);
    ~TimedWait();
    TimedWait(const TimedWait&) = delete;
    TimedWait& operator=(const TimedWait&) = delete;

    // With `lock` held on the registered mutex: waits until pred() or the clock reaches `deadline`;
    // returns pred().
    template <class Predicate>
    bool until(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, Predicate pred)
    {
        bool satisfied = true;
        while (!pred()) {
            auto now = Clock::now();
            if (now >= deadline) {
                satisfied = false;
                break;
            }
            // A clock change after the checks above needs our mutex to notify us, so it cannot slip
            // in between the check and the wait.
            if (Clock::isVirtual()) {
                // Read by the clock under our mutex, so it cannot miss the wait it belongs to.
                m_virtualDeadline = deadline;
                m_condition.wait(lock);
            } else
                m_condition.wait_for(lock, std::min(deadline - now, kLongestRealWait));
        }
        // Other waits on the same condition (no deadline) need no clock.
        m_virtualDeadline = Clock::time_point::max();
        return satisfied;
    }

    std::mutex& mutex() { return m_mutex; }
    std::condition_variable& condition() { return m_condition; }
    // With mutex() held: the deadline of the virtual-time wait under way (none: the end of time). A
    // clock short of it leaves the waiter asleep; waking a thread is a system call and a switch of
    // cores, on every step.
    Clock::time_point virtualDeadline() const { return m_virtualDeadline; }

private:
    // The standard waits add the timeout to their own clock's now, which a far deadline (a
    // "forever" timeout) would overflow; long waits go in slices instead.
    static constexpr Clock::duration kLongestRealWait { std::chrono::hours(24) };

    std::mutex& m_mutex;
    std::condition_variable& m_condition;
    WaiterVisibility m_visibility { WaiterVisibility::Counted };
    Clock::time_point m_virtualDeadline { Clock::time_point::max() };
};

// now() + timeout, held at the end of time instead of overflowing for "forever" timeouts.
inline Clock::time_point deadlineAfter(Clock::duration timeout)
{
    auto now = Clock::now();
    if (timeout > Clock::time_point::max() - now)
        return Clock::time_point::max();
    return now + timeout;
}

// Moves the virtual clock forward to `time` (never back) and wakes the timed waiters it has reached.
void setVirtualNow(Clock::time_point time);

} // namespace dsp::detail
