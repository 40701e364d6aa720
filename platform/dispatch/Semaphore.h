// A counting semaphore whose timed waits follow dsp::Clock, virtual time included.
#pragma once

#include "platform/dispatch/Clock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace dsp {

enum class WaitResult { Success, TimedOut };

class Semaphore final {
public:
    explicit Semaphore(long initial = 0)
        : m_count { initial }
    {
    }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds one to the count, waking one waiter.
    void signal();
    // Takes one from the count, blocking until there is one. A waiter watches the count for a few
    // tens of microseconds before it sleeps: an answer from another thread often comes that soon,
    // and waking a sleeping thread can cost more than that.
    void wait();
    // Like wait(), but gives up when the clock reaches now() + timeout; under the virtual clock
    // only dsp::advance() gets it there.
    WaitResult wait(Clock::duration timeout);
    WaitResult waitUntil(Clock::time_point deadline);

private:
    bool tryTake();
    bool takeSoon();
    std::mutex m_mutex;
    std::condition_variable m_available;
    // Changed only under m_mutex; read without it while a waiter watches.
    std::atomic<long> m_count { 0 };
};

} // namespace dsp
