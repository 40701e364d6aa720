#include "platform/dispatch/Semaphore.h"

#include "platform/dispatch/TimedWait.h"
#include "platform/dispatch/WorkerPool.h"

namespace dsp {

void Semaphore::signal()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
    m_available.notify_one();
}

void Semaphore::wait()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_count > 0) {
            --m_count;
            return;
        }
    }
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
    detail::BlockingScope blocking;
    detail::TimedWait clockChanges(m_mutex, m_available);
    std::unique_lock lock(m_mutex);
    if (!clockChanges.until(lock, deadline, [&] { return m_count > 0; }))
        return WaitResult::TimedOut;
    --m_count;
    return WaitResult::Success;
}

} // namespace dsp
