#include "platform/dispatch/Timer.h"

#include "platform/dispatch/Scheduler.h"
#include "platform/dispatch/TimedWait.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace dsp {

namespace detail {

struct TimerState final : std::enable_shared_from_this<TimerState> {
    explicit TimerState(Queue target)
        : queue { std::move(target) }
    {
    }

    // With `mutex` held: puts the current schedule into the scheduler, replacing any earlier one.
    void reschedule()
    {
        if (entry)
            Scheduler::shared().cancel(*std::exchange(entry, std::nullopt));
        if (!resumed || cancelled || !firstDue)
            return;
        entry = Scheduler::shared().schedule(*firstDue, interval, [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->fired();
        });
    }

    // Runs on whichever thread fires timers. A firing that is still queued absorbs later ones, so a
    // slow handler or a busy queue never piles up a backlog.
    void fired()
    {
        if (pending.exchange(true))
            return;
        queue.async([self = shared_from_this()] {
            self->pending = false;
            self->runHandler();
        });
    }

    void runHandler()
    {
        std::function<void()> current;
        {
            std::lock_guard lock(mutex);
            if (cancelled)
                return;
            current = handler;
        }
        if (current)
            current();
    }

    const Queue queue;
    std::mutex mutex;
    std::function<void()> handler;
    std::optional<Clock::time_point> firstDue;
    Clock::duration interval { TimerSource::kOneShot };
    std::optional<std::uint64_t> entry;
    bool resumed { false };
    bool cancelled { false };
    std::atomic<bool> pending { false };
};

} // namespace detail

TimerSource::TimerSource(Queue queue)
    : m_state { std::make_shared<detail::TimerState>(std::move(queue)) }
{
}

TimerSource::~TimerSource()
{
    cancel();
}

void TimerSource::setTimer(Clock::duration start, Clock::duration interval, Clock::duration)
{
    std::lock_guard lock(m_state->mutex);
    m_state->firstDue = detail::deadlineAfter(start);
    m_state->interval = interval;
    m_state->reschedule();
}

void TimerSource::setEventHandler(std::function<void()> handler)
{
    // The old handler dies after our lock is released: its captures may call back into the timer.
    std::function<void()> old;
    std::lock_guard lock(m_state->mutex);
    old = std::exchange(m_state->handler, std::move(handler));
}

void TimerSource::resume()
{
    std::lock_guard lock(m_state->mutex);
    if (std::exchange(m_state->resumed, true))
        return;
    m_state->reschedule();
}

void TimerSource::cancel()
{
    // Dropping the handler breaks cycles through its captures (a handler that holds its owner).
    std::function<void()> dropped;
    std::lock_guard lock(m_state->mutex);
    m_state->cancelled = true;
    m_state->reschedule();
    dropped = std::move(m_state->handler);
}

bool TimerSource::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

} // namespace dsp
