// A burst of jobs: 100,000 empty jobs posted from one thread to a concurrent queue and waited on
// with a group, beside the same jobs on the smallest fixed pool that can run them (one mutex, one
// condition variable, one worker per core). Our pool must also grow when workers block, which the
// fixed one cannot; the burst shows what that costs when nothing blocks.
#include "bench/Ratio.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr long kJobs = 100'000;

// One queue of jobs under one mutex; workers and the waiter share one condition variable.
class FixedPool final {
public:
    explicit FixedPool(unsigned workers)
    {
        for (unsigned i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { workerMain(); });
    }
    ~FixedPool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (auto& thread : m_threads)
            thread.join();
    }

    void submit(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            ++m_unfinished;
        }
        m_changed.notify_one();
    }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_unfinished == 0; });
    }

private:
    void workerMain()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
            // One condition variable for both sides: the last job wakes everyone, the waiter included.
            if (--m_unfinished == 0)
                m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    long m_unfinished { 0 };
    bool m_stopping { false };
    std::vector<std::thread> m_threads;
};

void BurstOnConcurrentQueue(benchmark::State& state)
{
    auto queue = dsp::Queue::concurrent("com.quorbit.bench.burst");
    for (auto _ : state) {
        dsp::Group group;
        for (long i = 0; i < kJobs; ++i)
            group.async(queue, [] {});
        group.wait();
    }
    state.counters["jobs"] = kJobs;
}
BENCHMARK(BurstOnConcurrentQueue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BurstOnFixedPool(benchmark::State& state)
{
    FixedPool pool(std::max(2u, std::thread::hardware_concurrency()));
    for (auto _ : state) {
        for (long i = 0; i < kJobs; ++i)
            pool.submit([] {});
        pool.wait();
    }
    state.counters["jobs"] = kJobs;
}
BENCHMARK(BurstOnFixedPool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

const bench::Ratios dispatchRatios {
    { "BurstOnConcurrentQueue", "BurstOnFixedPool", 2 },
};
