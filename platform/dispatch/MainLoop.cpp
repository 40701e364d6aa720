#include "platform/dispatch/MainLoop.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainLoopCore.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Scheduler.h"
#include "platform/dispatch/TimedWait.h"
#include "platform/dispatch/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace dsp {

namespace {

struct MainLoopState final {
    std::mutex mutex;
    std::condition_variable workPosted;
    std::deque<Task> tasks;
    // Whether `tasks` has any, kept under `mutex` and read without it: a loop pumped while another
    // thread works would otherwise take the lock on every turn and make each post wait for it.
    std::atomic<bool> queued { false };
    // Performs that have not run, with their scheduler entries: a perform already handed to the
    // queue can still be cancelled.
    std::unordered_map<std::uint64_t, std::uint64_t> pendingPerforms;
    std::uint64_t nextPerform { 1 };
    bool stopRequested { false };
};

// Leaked on purpose: other threads may post to main while static destructors run at exit.
MainLoopState& state()
{
    static auto* instance = new MainLoopState;
    return *instance;
}

void requireMainThread(const char* message)
{
    if (!isMainThread())
        detail::fatal(message);
}

// Makes time pass in virtual mode: brings everything due at the current time to completion.
void settleVirtualStep()
{
    if (isMainThread())
        runUntilIdle();
    else
        detail::Scheduler::shared().fireDue();
}

// Queues work for the main thread; the caller holds the loop's lock.
void queueLocked(MainLoopState& loop, Task task)
{
    loop.tasks.push_back(std::move(task));
    loop.queued.store(true, std::memory_order_release);
    loop.workPosted.notify_all();
}

} // namespace

void detail::postToMain(Task task)
{
    auto& loop = state();
    std::lock_guard lock(loop.mutex);
    queueLocked(loop, std::move(task));
}

bool runOnce()
{
    requireMainThread("the main loop can only be pumped on the main thread");
    detail::Scheduler::shared().fireDue();
    auto& loop = state();
    // A deque allocates as it is made: a turn finds out first whether it has anything to run, so
    // a loop pumped until idle, or spun while another thread works, allocates nothing and takes no
    // lock for its empty turns.
    if (!loop.queued.load(std::memory_order_acquire))
        return false;
    std::deque<Task> turn;
    {
        std::lock_guard lock(loop.mutex);
        turn.swap(loop.tasks);
        loop.queued.store(false, std::memory_order_relaxed);
    }
    for (auto& task : turn)
        task();
    return !turn.empty();
}

bool hasPendingWork()
{
    {
        auto& loop = state();
        std::lock_guard lock(loop.mutex);
        if (!loop.tasks.empty())
            return true;
    }
    return !detail::Scheduler::shared().isEmpty() || detail::WorkerPool::shared().isBusy();
}

void runUntilIdle()
{
    while (runOnce()) { }
}

bool runUntilIdle(Clock::time_point deadline)
{
    requireMainThread("the main loop can only be pumped on the main thread");
    if (Clock::isVirtual()) {
        runUntilIdle();
        return true;
    }
    // Work that queues more work in every turn (a page asking again in each answer) never lets
    // the loop go idle: the deadline is looked at between turns.
    while (runOnce()) {
        if (Clock::now() >= deadline)
            return false;
    }
    return true;
}

void advance(Clock::duration step)
{
    if (!Clock::isVirtual()) {
        runFor(step);
        return;
    }
    auto target = detail::deadlineAfter(step);
    auto& scheduler = detail::Scheduler::shared();
    settleVirtualStep();
    for (auto next = scheduler.nextDue(); next && *next <= target; next = scheduler.nextDue()) {
        detail::setVirtualNow(*next);
        settleVirtualStep();
    }
    detail::setVirtualNow(target);
    settleVirtualStep();
}

void runUntil(Clock::time_point deadline)
{
    if (!isMainThread()) {
        std::mutex mutex;
        std::condition_variable never;
        detail::TimedWait clockChanges(mutex, never);
        std::unique_lock lock(mutex);
        clockChanges.until(lock, deadline, [] { return false; });
        return;
    }
    if (Clock::isVirtual()) {
        auto now = Clock::now();
        if (deadline > now)
            advance(deadline - now);
        else
            runUntilIdle();
        return;
    }
    auto& loop = state();
    detail::TimedWait clockChanges(loop.mutex, loop.workPosted, detail::WaiterVisibility::Hidden);
    while (true) {
        if (!runUntilIdle(deadline))
            return;
        std::unique_lock lock(loop.mutex);
        if (!clockChanges.until(lock, deadline, [&] { return !loop.tasks.empty(); }))
            return;
    }
}

bool runUntil(Clock::time_point deadline, const std::function<bool()>& done)
{
    requireMainThread("the main loop can only be pumped on the main thread");
    using namespace std::chrono_literals;
    constexpr auto kStep = 10ms;
    // Real time on purpose: how long other threads get to finish before virtual time moves on.
    constexpr auto kGrace = 1ms;
    auto& loop = state();
    while (true) {
        runUntilIdle(deadline);
        if (done())
            return true;
        auto now = Clock::now();
        if (now >= deadline)
            return false;
        if (Clock::isVirtual())
            detail::WorkerPool::shared().waitUntilIdle(kStep);
        {
            std::unique_lock lock(loop.mutex);
            auto wait = Clock::isVirtual() ? Clock::duration(kGrace)
                                           : std::min<Clock::duration>(kGrace, deadline - now);
            loop.workPosted.wait_for(lock, wait, [&] { return !loop.tasks.empty(); });
        }
        if (!Clock::isVirtual() || done())
            continue;
        bool posted = false;
        {
            std::lock_guard lock(loop.mutex);
            posted = !loop.tasks.empty();
        }
        if (!posted)
            advance(std::min<Clock::duration>(kStep, deadline - Clock::now()));
    }
}

void runFor(Clock::duration duration)
{
    runUntil(detail::deadlineAfter(duration));
}

void runMainLoop()
{
    requireMainThread("the main loop can only run on the main thread");
    auto& loop = state();
    while (true) {
        runUntilIdle();
        std::unique_lock lock(loop.mutex);
        loop.workPosted.wait(lock, [&] { return !loop.tasks.empty() || loop.stopRequested; });
        if (std::exchange(loop.stopRequested, false))
            return;
    }
}

void stopMainLoop()
{
    auto& loop = state();
    std::lock_guard lock(loop.mutex);
    loop.stopRequested = true;
    loop.workPosted.notify_all();
}

PerformToken performAfter(Clock::duration delay, Task task)
{
    auto& loop = state();
    // Our lock is held until the perform is pending, so even a zero delay cannot post it earlier.
    std::lock_guard lock(loop.mutex);
    auto id = loop.nextPerform++;
    auto ranOrCancelled = [id](Task& task) {
        bool live = false;
        {
            auto& loop = state();
            std::lock_guard lock(loop.mutex);
            live = loop.pendingPerforms.erase(id) > 0;
        }
        if (live)
            task();
    };
    // Nothing due yet: the scheduler would post this at once, behind what is queued already, so
    // it is queued here. Waking the scheduler's thread for it cost a page's setTimeout(f, 0) a
    // quarter of its time; with an entry already due, the scheduler posts both in their order.
    if (delay <= Clock::duration::zero()) {
        auto next = detail::Scheduler::shared().nextDue();
        if (!next || *next > Clock::now()) {
            loop.pendingPerforms.emplace(id, 0);
            queueLocked(loop, [ranOrCancelled, task = std::move(task)]() mutable { ranOrCancelled(task); });
            return PerformToken { id };
        }
    }
    auto entry = detail::Scheduler::shared().schedule(detail::deadlineAfter(delay), Clock::duration::zero(),
        [ranOrCancelled, task = std::move(task)]() mutable {
            detail::postToMain([ranOrCancelled, task = std::move(task)]() mutable { ranOrCancelled(task); });
        });
    loop.pendingPerforms.emplace(id, entry);
    return PerformToken { id };
}

bool cancelPerform(PerformToken token)
{
    std::uint64_t entry = 0;
    {
        auto& loop = state();
        std::lock_guard lock(loop.mutex);
        auto found = loop.pendingPerforms.find(token.id);
        if (found == loop.pendingPerforms.end())
            return false;
        entry = found->second;
        loop.pendingPerforms.erase(found);
    }
    // A perform queued straight away has no scheduler entry (0).
    if (entry != 0)
        detail::Scheduler::shared().cancel(entry);
    return true;
}

void resetForTests()
{
    std::deque<Task> dropped;
    {
        auto& loop = state();
        std::lock_guard lock(loop.mutex);
        dropped.swap(loop.tasks);
        loop.queued.store(false, std::memory_order_relaxed);
        loop.pendingPerforms.clear();
        loop.stopRequested = false;
    }
    detail::Scheduler::shared().clear();
    resetRunLoopModesForTests();
}

} // namespace dsp
