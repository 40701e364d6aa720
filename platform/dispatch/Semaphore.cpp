#include "platform/dispatch/Semaphore.h"

#include "platform/dispatch/TimedWait.h"
#include "platform/dispatch/WorkerPool.h"

#include <chrono>
#include <thread>

namespace dsp {

namespace {
// Long enough for a hand-over to another core and back with a little work between; short enough
// that a longer wait wastes next to nothing.
constexpr auto kWatchBeforeSleeping = std::chrono::microseconds(50);

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

bool othersCanRun()
{
    // With one processor the signal cannot come while we watch.
    static const bool several = std::thread::hardware_concurrency() > 1;
    return several;
}
} // namespace

bool Semaphore::tryTake()
{
    std::lock_guard lock(m_mutex);
    if (m_count <= 0)
        return false;
    --m_count;
    return true;
}

// Takes one from the count if it turns positive within kWatchBeforeSleeping. Real time on purpose,
// virtual clock or not: this is about how long a processor waits, not about the waiter's deadline.
bool Semaphore::takeSoon()
{
    if (!othersCanRun())
        return false;
    auto until = std::chrono::steady_clock::now() + kWatchBeforeSleeping;
    for (unsigned round = 1;; ++round) {
        if (m_count.load(std::memory_order_relaxed) > 0 && tryTake())
            return true;
        if (round % 64 == 0 && std::chrono::steady_clock::now() >= until)
            return false;
        relax();
    }
}

void Semaphore::signal()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
    m_available.notify_one();
}

void Semaphore::wait()
{
    if (tryTake() || takeSoon())
        return;
    // A pool thread about to block lets another worker take its place.
    detail::BlockingScope blocking;
    std::unique_lock lock(m_mutex);
    m_available.wait(lock, [&] { return m_count > 0; });
    --m_count;
}

WaitResult Semaphore::wait(Clock::duration timeout)
{
    return waitUntil(detail::deadlineAfter(timeout));
}

WaitResult Semaphore::waitUntil(Clock::time_point deadline)
{
    // A wait that may not last (a try) is not stretched by watching.
    if (tryTake() || (deadline > Clock::now() && takeSoon()))
        return WaitResult::Success;
    detail::BlockingScope blocking;
    detail::TimedWait clockChanges(m_mutex, m_available);
    std::unique_lock lock(m_mutex);
    if (!clockChanges.until(lock, deadline, [&] { return m_count > 0; }))
        return WaitResult::TimedOut;
    --m_count;
    return WaitResult::Success;
}

} // namespace dsp
