#include "platform/dispatch/Queue.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainLoopCore.h"
#include "platform/dispatch/Scheduler.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/Thread.h"
#include "platform/dispatch/TimedWait.h"
#include "platform/dispatch/WorkerPool.h"

#include <deque>
#include <mutex>
#include <utility>

namespace dsp {

namespace detail {

enum class QueueKind { Main, Serial, Concurrent };

class QueueCore final : public std::enable_shared_from_this<QueueCore>, public WorkerPool::Runner {
public:
    QueueCore(QueueKind kind, std::string label)
        : m_kind { kind }
        , m_label { std::move(label) }
    {
    }

    QueueKind kind() const { return m_kind; }
    const std::string& label() const { return m_label; }

    void async(Task task, std::shared_ptr<JobCompletion> completion = nullptr);
    void sync(const std::function<void()>& task);
    bool isCurrent() const;
    // A pool job: a concurrent queue's task, or a serial queue's drain (which carries no task).
    void runJob(Task& task) override;

private:
    template <class F> void runInContext(F& task);
    // Queues a serial task; true when no drain job is running, so the caller must start one.
    bool enqueueStartsDrain(Task task);
    void drain();

    QueueKind m_kind { QueueKind::Serial };
    std::string m_label;
    std::mutex m_mutex;
    std::deque<Task> m_pending;
    bool m_draining { false };
};

namespace {

thread_local QueueCore* t_currentQueue { nullptr };

} // namespace

void QueueCore::async(Task task, std::shared_ptr<JobCompletion> completion)
{
    if (completion && m_kind != QueueKind::Concurrent) {
        // Only pool jobs carry a completion; elsewhere the task tells it itself.
        task = [task = std::move(task), completion = std::move(completion)]() mutable {
            task();
            completion->jobDone();
        };
    }
    switch (m_kind) {
    case QueueKind::Main:
        postToMain(std::move(task));
        return;
    case QueueKind::Concurrent:
        WorkerPool::shared().submit(shared_from_this(), std::move(task), std::move(completion));
        return;
    case QueueKind::Serial:
        // One drain job at a time keeps the tasks in order and never two of them at once.
        if (enqueueStartsDrain(std::move(task)))
            WorkerPool::shared().submit(shared_from_this(), nullptr);
        return;
    }
}

void QueueCore::runJob(Task& task)
{
    if (m_kind == QueueKind::Serial)
        drain();
    else
        runInContext(task);
}

bool QueueCore::enqueueStartsDrain(Task task)
{
    std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(task));
    return !std::exchange(m_draining, true);
}

void QueueCore::sync(const std::function<void()>& task)
{
    if ((m_kind == QueueKind::Main && isMainThread()) || m_kind == QueueKind::Concurrent) {
        runInContext(task);
        return;
    }
    if (m_kind == QueueKind::Serial && t_currentQueue == this)
        fatal("sync onto the serial queue that runs the caller would never return");
    Semaphore done(0);
    async([&] {
        task();
        done.signal();
    });
    done.wait();
}

bool QueueCore::isCurrent() const
{
    if (m_kind == QueueKind::Main)
        return isMainThread();
    return t_currentQueue == this;
}

template <class F> void QueueCore::runInContext(F& task)
{
    if (m_kind == QueueKind::Main) {
        task();
        return;
    }
    auto* outerQueue = std::exchange(t_currentQueue, this);
    bool renames = !m_label.empty();
    const std::string* outerName = nullptr;
    if (renames)
        outerName = exchangeTaskName(&m_label);
    task();
    if (renames)
        exchangeTaskName(outerName);
    t_currentQueue = outerQueue;
}

void QueueCore::drain()
{
    while (true) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty()) {
                m_draining = false;
                return;
            }
            task = std::move(m_pending.front());
            m_pending.pop_front();
        }
        runInContext(task);
    }
}

} // namespace detail

namespace {

using detail::QueueCore;
using detail::QueueKind;

// The process-wide queues are leaked on purpose: tasks may still hold them while the process exits.
std::shared_ptr<QueueCore>& leaked(QueueKind kind, const char* label)
{
    return *new std::shared_ptr<QueueCore>(std::make_shared<QueueCore>(kind, label));
}

} // namespace

Queue::Queue(std::shared_ptr<detail::QueueCore> core)
    : m_core { std::move(core) }
{
}

Queue Queue::main()
{
    static auto& core = leaked(QueueKind::Main, "dsp.main");
    return Queue(core);
}

Queue Queue::global(Priority priority)
{
    static auto& high = leaked(QueueKind::Concurrent, "dsp.global.high");
    static auto& normal = leaked(QueueKind::Concurrent, "dsp.global.default");
    static auto& low = leaked(QueueKind::Concurrent, "dsp.global.low");
    static auto& background = leaked(QueueKind::Concurrent, "dsp.global.background");
    switch (priority) {
    case Priority::High:
        return Queue(high);
    case Priority::Default:
        return Queue(normal);
    case Priority::Low:
        return Queue(low);
    case Priority::Background:
        return Queue(background);
    }
    return Queue(normal);
}

Queue Queue::serial(std::string label)
{
    return Queue(std::make_shared<QueueCore>(QueueKind::Serial, std::move(label)));
}

Queue Queue::concurrent(std::string label)
{
    return Queue(std::make_shared<QueueCore>(QueueKind::Concurrent, std::move(label)));
}

void Queue::async(Task task) const
{
    m_core->async(std::move(task));
}

void Queue::async(Task task, std::shared_ptr<detail::JobCompletion> completion) const
{
    m_core->async(std::move(task), std::move(completion));
}

void Queue::sync(const std::function<void()>& task) const
{
    m_core->sync(task);
}

void Queue::after(Clock::duration delay, Task task) const
{
    detail::Scheduler::shared().schedule(detail::deadlineAfter(delay), Clock::duration::zero(),
        [core = m_core, task = std::move(task)]() mutable { core->async(std::move(task)); });
}

const std::string& Queue::label() const
{
    return m_core->label();
}

bool Queue::isSerial() const
{
    return m_core->kind() != QueueKind::Concurrent;
}

bool Queue::isCurrent() const
{
    return m_core->isCurrent();
}

std::optional<Queue> currentQueue()
{
    if (detail::t_currentQueue)
        return Queue(detail::t_currentQueue->shared_from_this());
    if (isMainThread())
        return Queue::main();
    return std::nullopt;
}

} // namespace dsp
