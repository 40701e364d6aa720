// Internal to dispatch: deadline waits that honour both clocks. Under the virtual clock no real
// timeout can end a wait, so each timed waiter registers its condition variable and every move of
// the virtual clock (and every switch of clock mode) wakes it to re-check its deadline.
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
        while (!pred()) {
            auto now = Clock::now();
            if (now >= deadline)
                return false;
            // A clock change after the checks above needs our mutex to notify us, so it cannot slip
            // in between the check and the wait.
            if (Clock::isVirtual())
                m_condition.wait(lock);
            else
                m_condition.wait_for(lock, std::min(deadline - now, kLongestRealWait));
        }
        return true;
    }

    std::mutex& mutex() { return m_mutex; }
    std::condition_variable& condition() { return m_condition; }

private:
    // The standard waits add the timeout to their own clock's now, which a far deadline (a
    // "forever" timeout) would overflow; long waits go in slices instead.
    static constexpr Clock::duration kLongestRealWait { std::chrono::hours(24) };

    std::mutex& m_mutex;
    std::condition_variable& m_condition;
    WaiterVisibility m_visibility { WaiterVisibility::Counted };
};

// now() + timeout, held at the end of time instead of overflowing for "forever" timeouts.
inline Clock::time_point deadlineAfter(Clock::duration timeout)
{
    auto now = Clock::now();
    if (timeout > Clock::time_point::max() - now)
        return Clock::time_point::max();
    return now + timeout;
}

// Moves the virtual clock forward to `time` (never back) and wakes every timed waiter.
void setVirtualNow(Clock::time_point time);

} // namespace dsp::detail
