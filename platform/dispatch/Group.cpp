#include "platform/dispatch/Group.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/TimedWait.h"

#include <utility>
#include <vector>

namespace dsp {

namespace detail {

struct GroupState final {
    std::mutex mutex;
    std::condition_variable emptied;
    long pending { 0 };
    std::vector<std::pair<Queue, std::function<void()>>> notifications;

    void leave()
    {
        std::vector<std::pair<Queue, std::function<void()>>> due;
        {
            std::lock_guard lock(mutex);
            if (pending == 0)
                fatal("group left more often than entered");
            if (--pending > 0)
                return;
            due.swap(notifications);
            emptied.notify_all();
        }
        for (auto& [queue, task] : due)
            queue.async(std::move(task));
    }
};

} // namespace detail

Group::Group()
    : m_state { std::make_shared<detail::GroupState>() }
{
}

Group::~Group() = default;

void Group::enter()
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->pending;
}

void Group::leave()
{
    m_state->leave();
}

void Group::async(const Queue& queue, std::function<void()> task)
{
    enter();
    queue.async([state = m_state, task = std::move(task)] {
        task();
        state->leave();
    });
}

void Group::notify(const Queue& queue, std::function<void()> task)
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
    std::unique_lock lock(m_state->mutex);
    m_state->emptied.wait(lock, [&] { return m_state->pending == 0; });
}

WaitResult Group::wait(Clock::duration timeout)
{
    return waitUntil(detail::deadlineAfter(timeout));
}

WaitResult Group::waitUntil(Clock::time_point deadline)
{
    detail::TimedWait clockChanges(m_state->mutex, m_state->emptied);
    std::unique_lock lock(m_state->mutex);
    if (clockChanges.until(lock, deadline, [&] { return m_state->pending == 0; }))
        return WaitResult::Success;
    return WaitResult::TimedOut;
}

} // namespace dsp
