#include "platform/dispatch/WorkerPool.h"

#include "platform/dispatch/Fatal.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

namespace dsp::detail {

namespace {

thread_local bool t_isWorker { false };

} // namespace

WorkerPool& WorkerPool::shared()
{
    // Leaked on purpose: detached workers may still touch it while the process exits.
    static auto* instance = new WorkerPool;
    return *instance;
}

WorkerPool::WorkerPool()
    : m_runningTarget { std::max<std::size_t>(2, std::thread::hardware_concurrency()) }
{
}

bool WorkerPool::isWorkerThread()
{
    return t_isWorker;
}

void WorkerPool::submit(std::shared_ptr<Runner> runner, Task task, std::shared_ptr<JobCompletion> completion)
{
    bool start = false;
    bool wake = false;
    bool wakeMonitor = false;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(Job { std::move(runner), std::move(task), std::move(completion) });
        m_queued.store(m_jobs.size(), std::memory_order_relaxed);
        wake = claimWakeUp();
        start = claimNewWorker();
        wakeMonitor = std::exchange(m_monitorWaiting, false);
    }
    // Woken outside our lock, so the worker does not wake only to wait for it.
    if (wake)
        m_jobAvailable.notify_one();
    if (wakeMonitor)
        m_monitorWake.notify_one();
    if (start)
        startWorker();
}

bool WorkerPool::claimWakeUp()
{
    // A spinning worker or one already on its way will take the next job; waking sleepers one at a
    // time (each passes the wake-up on when it finds more) keeps a burst from paying a wake-up per job.
    if (m_idle <= m_waking || m_spinning > 0 || m_waking > 0)
        return false;
    ++m_waking;
    return true;
}

bool WorkerPool::claimNewWorker()
{
    // Idle and starting workers will take the waiting jobs; beyond them, a new thread only while
    // fewer workers than cores are running (blocked ones do not count).
    if (m_jobs.size() <= m_idle + m_starting || m_workers >= kMaxWorkers)
        return false;
    if (m_workers - m_blocked >= m_runningTarget)
        return false;
    ++m_workers;
    ++m_starting;
    return true;
}

void WorkerPool::startWorker()
{
    try {
        bool startMonitor = false;
        {
            std::lock_guard lock(m_mutex);
            startMonitor = !std::exchange(m_monitorStarted, true);
        }
        if (startMonitor)
            std::thread([this] { monitorMain(); }).detach();
        std::thread([this] { workerMain(); }).detach();
    } catch (const std::system_error&) {
        // Out of threads: the job waits for a running worker, unless there is none to run it.
        std::lock_guard lock(m_mutex);
        --m_workers;
        --m_starting;
        if (m_workers == 0)
            fatal("cannot start a worker thread");
    }
}

void WorkerPool::workerMain()
{
    t_isWorker = true;
    std::unique_lock lock(m_mutex);
    --m_starting;
    while (true) {
        if (!m_jobs.empty()) {
            {
                auto job = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_queued.store(m_jobs.size(), std::memory_order_relaxed);
                ++m_taken;
                // More jobs behind this one: pass the wake-up on, one worker at a time.
                bool wake = !m_jobs.empty() && claimWakeUp();
                lock.unlock();
                if (wake)
                    m_jobAvailable.notify_one();
                job.runner->runJob(job.task);
                if (job.completion)
                    job.completion->jobDone();
                // Captures die here, outside our lock, since their destructors may submit more jobs.
            }
            lock.lock();
            continue;
        }
        if (m_spinning < m_runningTarget / 2) {
            ++m_spinning;
            lock.unlock();
            spinForJob();
            lock.lock();
            --m_spinning;
            if (!m_jobs.empty())
                continue;
        }
        ++m_idle;
        if (m_idleWaiters > 0 && !isBusyLocked())
            m_becameIdle.notify_all();
        auto retireAt = std::chrono::steady_clock::now() + kIdleRetirement;
        bool retire = false;
        while (m_jobs.empty() && !retire) {
            retire = m_jobAvailable.wait_until(lock, retireAt) == std::cv_status::timeout && m_jobs.empty();
            // Each return from the wait spends one wake-up, whoever it was meant for: a worker
            // woken for a job that a busy worker took first goes back to waiting, and the next job
            // wakes an idle worker again.
            if (m_waking > 0)
                --m_waking;
        }
        --m_idle;
        m_waking = std::min(m_waking, m_idle);
        if (retire) {
            --m_workers;
            return;
        }
    }
}

bool WorkerPool::spinForJob() const
{
    auto giveUp = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    while (true) {
        for (int i = 0; i < 64; ++i) {
            if (m_queued.load(std::memory_order_relaxed) > 0)
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
    }
}

void WorkerPool::monitorMain()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        if (m_jobs.empty()) {
            m_monitorWaiting = true;
            m_monitorWake.wait(lock, [&] { return !m_monitorWaiting; });
            continue;
        }
        auto taken = m_taken;
        lock.unlock();
        std::this_thread::sleep_for(kStallTick);
        lock.lock();
        // Jobs waited a whole tick and no worker took one: every worker is held up (blocked in a
        // way we were not told about, or busy for long), so one more thread gets the queue moving.
        bool stalled = !m_jobs.empty() && m_taken == taken && m_starting == 0;
        if (!stalled)
            continue;
        if (m_idle > 0) {
            // A worker is idle yet the jobs wait: wake them all rather than add one.
            m_jobAvailable.notify_all();
            continue;
        }
        if (m_workers >= kMaxWorkers)
            continue;
        ++m_workers;
        ++m_starting;
        lock.unlock();
        startWorker();
        lock.lock();
    }
}

void WorkerPool::workerBlocks()
{
    bool start = false;
    {
        std::lock_guard lock(m_mutex);
        ++m_blocked;
        start = claimNewWorker();
    }
    if (start)
        startWorker();
}

void WorkerPool::workerResumes()
{
    std::lock_guard lock(m_mutex);
    --m_blocked;
}

bool WorkerPool::isBusy()
{
    std::lock_guard lock(m_mutex);
    return isBusyLocked();
}

bool WorkerPool::waitUntilIdle(std::chrono::steady_clock::duration limit)
{
    std::unique_lock lock(m_mutex);
    ++m_idleWaiters;
    bool idle = m_becameIdle.wait_for(lock, limit, [&] { return !isBusyLocked(); });
    --m_idleWaiters;
    return idle;
}

} // namespace dsp::detail
