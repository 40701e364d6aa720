#include "platform/dispatch/Group.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/TimedWait.h"
#include "platform/dispatch/WorkerPool.h"

#include <atomic>
#include <utility>
#include <vector>

namespace dsp {

namespace detail {

struct GroupState final : JobCompletion {
    std::mutex mutex;
    std::condition_variable emptied;
    // Counted outside the mutex so a burst of members does not queue on it; the mutex only orders
    // the last leave with waiters and notifications.
    std::atomic<long> pending { 0 };
    std::vector<std::pair<Queue, Task>> notifications;

    void leave()
    {
        auto before = pending.fetch_sub(1, std::memory_order_acq_rel);
        if (before <= 0)
            fatal("group left more often than entered");
        if (before > 1)
            return;
        std::vector<std::pair<Queue, Task>> due;
        {
            // Taken after the count reached zero: a waiter that saw it above zero is now in its wait.
            std::lock_guard lock(mutex);
            if (pending.load(std::memory_order_acquire) != 0)
                return;
            due.swap(notifications);
            emptied.notify_all();
        }
        for (auto& [queue, task] : due)
            queue.async(std::move(task));
    }

    void jobDone() override { leave(); }
};

} // namespace detail

Group::Group()
    : m_state { std::make_shared<detail::GroupState>() }
{
}

Group::~Group() = default;

void Group::enter()
{
    m_state->pending.fetch_add(1, std::memory_order_relaxed);
}

void Group::leave()
{
    m_state->leave();
}

void Group::async(const Queue& queue, Task task)
{
    enter();
    queue.async(std::move(task), m_state);
}

void Group::notify(const Queue& queue, Task task)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->pending > 0) {
            m_state->notifications.emplace_back(queue, std::move(task));
            return;
        }
    }
    queue.async(std::move(task));
}

void Group::wait()
{
    detail::BlockingScope blocking;
    std::unique_lock lock(m_state->mutex);
    m_state->emptied.wait(lock, [&] { return m_state->pending == 0; });
}

WaitResult Group::wait(Clock::duration timeout)
{
    return waitUntil(detail::deadlineAfter(timeout));
}

WaitResult Group::waitUntil(Clock::time_point deadline)
{
    detail::BlockingScope blocking;
    detail::TimedWait clockChanges(m_state->mutex, m_state->emptied);
    std::unique_lock lock(m_state->mutex);
    if (clockChanges.until(lock, deadline, [&] { return m_state->pending == 0; }))
        return WaitResult::Success;
    return WaitResult::TimedOut;
}

} // namespace dsp
