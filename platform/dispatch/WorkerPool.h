// Internal to dispatch: the threads behind every queue but main. Tasks may block their thread
// for a long time (waiting for a promise another task settles), so a job that finds no idle
// worker gets a new one rather than waiting for a busy one; idle workers retire after a while.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace dsp::detail {

class WorkerPool final {
public:
    static WorkerPool& shared();

    void submit(std::function<void()> job);
    // True while a job is queued or running.
    bool isBusy();

    // Enough for any sane number of simultaneously blocked tasks; beyond it jobs wait their turn.
    static constexpr std::size_t kMaxWorkers = 512;
    // Real time on purpose: retiring threads is housekeeping, not behaviour a test observes.
    static constexpr std::chrono::seconds kIdleRetirement { 10 };

private:
    WorkerPool() = default;
    void workerMain();

    std::mutex m_mutex;
    std::condition_variable m_jobAvailable;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_idle { 0 };
    std::size_t m_workers { 0 };
};

} // namespace dsp::detail
