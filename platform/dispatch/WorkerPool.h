// Internal to dispatch: the threads behind every queue but main.
//
// A burst of jobs is served by about one worker per core: a job that finds no idle worker starts a
// new thread only while fewer workers than cores are running, and never under the pool's lock;
// otherwise it waits for a worker to come free. Tasks may block their thread for a long time
// (waiting for a promise another task settles), so a fixed pool could deadlock: a worker that
// blocks in one of dispatch's own waits stops counting against the cores at once, and a monitor
// adds one thread at a time while jobs wait and none has been taken for a while (blocking of any
// other kind). Idle workers retire after a while.
#pragma once

#include "platform/dispatch/Task.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace dsp::detail {

// Told when a job it was attached to has run (before the job's captures die): how a group counts
// its members without wrapping each one in a task of its own.
class JobCompletion {
public:
    virtual void jobDone() = 0;

protected:
    ~JobCompletion() = default;
};

class WorkerPool final {
public:
    // What runs a job on a worker: the queue that submitted it, which sets up its context.
    class Runner {
    public:
        virtual void runJob(Task& task) = 0;

    protected:
        ~Runner() = default;
    };

    static WorkerPool& shared();

    void submit(
        std::shared_ptr<Runner> runner, Task task, std::shared_ptr<JobCompletion> completion = nullptr);
    // True while a job is queued or running.
    bool isBusy();
    // Waits at most `limit` of real time for no job to be queued or running; answers !isBusy().
    bool waitUntilIdle(std::chrono::steady_clock::duration limit);

    // Told by dispatch's own blocking waits; on a pool thread, the worker stops counting as
    // running until workerResumes(), so waiting jobs get a thread at once.
    void workerBlocks();
    void workerResumes();
    static bool isWorkerThread();

    // Enough for any sane number of simultaneously blocked tasks; beyond it jobs wait their turn.
    static constexpr std::size_t kMaxWorkers = 512;
    // Real time on purpose: retiring threads and spotting stalls are housekeeping, not behaviour
    // a test observes.
    static constexpr std::chrono::seconds kIdleRetirement { 10 };
    static constexpr std::chrono::milliseconds kStallTick { 2 };
    // How long a worker that ran out of jobs keeps looking before it sleeps: within a burst the
    // next job is usually a moment away, and waking a sleeping thread costs far more than the job.
    static constexpr std::chrono::microseconds kSpinBeforeSleep { 50 };

private:
    WorkerPool();
    struct Job final {
        std::shared_ptr<Runner> runner;
        Task task;
        std::shared_ptr<JobCompletion> completion;
    };

    // With the lock held: whether a waiting job should get a new thread now, counting it as
    // started when so; the caller then calls startWorker() after releasing the lock.
    bool claimNewWorker();
    // With the lock held: whether a sleeping worker should be woken for a queued job, counting it
    // as woken when so; the caller then notifies after releasing the lock.
    bool claimWakeUp();
    void startWorker();
    void workerMain();
    void monitorMain();
    // Looks for a queued job without our lock for a short while; answers whether one showed up.
    bool spinForJob() const;
    bool isBusyLocked() const { return !m_jobs.empty() || m_idle < m_workers; }

    std::mutex m_mutex;
    std::condition_variable m_jobAvailable;
    std::condition_variable m_becameIdle;
    std::condition_variable m_monitorWake;
    std::deque<Job> m_jobs;
    const std::size_t m_runningTarget;
    std::size_t m_workers { 0 };
    std::size_t m_idle { 0 };
    // Idle workers already woken for a job but not yet running: a burst wakes each idle worker once.
    std::size_t m_waking { 0 };
    // Workers looking for a job without our lock before they sleep; each will take one that comes.
    std::size_t m_spinning { 0 };
    // m_jobs.size(), readable without our lock by spinning workers.
    std::atomic<std::size_t> m_queued { 0 };
    std::size_t m_starting { 0 };
    std::size_t m_blocked { 0 };
    std::size_t m_idleWaiters { 0 };
    // Jobs taken so far: the monitor compares it across a tick to spot a pool that makes no progress.
    std::uint64_t m_taken { 0 };
    bool m_monitorStarted { false };
    bool m_monitorWaiting { false };
};

// Marks the calling pool thread as blocked for its lifetime; nothing on other threads. Construct
// it with no lock held.
class BlockingScope final {
public:
    BlockingScope()
        : m_worker { WorkerPool::isWorkerThread() }
    {
        if (m_worker)
            WorkerPool::shared().workerBlocks();
    }
    ~BlockingScope()
    {
        if (m_worker)
            WorkerPool::shared().workerResumes();
    }
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;

private:
    bool m_worker { false };
};

} // namespace dsp::detail
