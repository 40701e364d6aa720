#include "platform/dispatch/WorkerPool.h"

#include "platform/dispatch/Fatal.h"

#include <system_error>
#include <thread>
#include <utility>

namespace dsp::detail {

WorkerPool& WorkerPool::shared()
{
    // Leaked on purpose: detached workers may still touch it while the process exits.
    static auto* instance = new WorkerPool;
    return *instance;
}

void WorkerPool::submit(std::function<void()> job)
{
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    if (m_idle > 0)
        m_jobAvailable.notify_one();
    // Each idle worker takes one job; any job beyond them would wait behind tasks that may be
    // blocked for good, so it gets a thread of its own.
    if (m_jobs.size() <= m_idle || m_workers >= kMaxWorkers)
        return;
    try {
        std::thread([this] { workerMain(); }).detach();
        ++m_workers;
    } catch (const std::system_error&) {
        // Out of threads: the job waits for a running worker, unless there is none to run it.
        if (m_workers == 0)
            fatal("cannot start a worker thread");
    }
}

void WorkerPool::workerMain()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        if (!m_jobs.empty()) {
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            // Captures die here, outside our lock, since their destructors may submit more jobs.
            job = nullptr;
            lock.lock();
            continue;
        }
        ++m_idle;
        bool woken = m_jobAvailable.wait_for(lock, kIdleRetirement, [&] { return !m_jobs.empty(); });
        --m_idle;
        if (!woken) {
            --m_workers;
            return;
        }
    }
}

bool WorkerPool::isBusy()
{
    std::lock_guard lock(m_mutex);
    return !m_jobs.empty() || m_idle < m_workers;
}

} // namespace dsp::detail
