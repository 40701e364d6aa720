#include "platform/dispatch/Queue.h"

#include "platform/dispatch/Group.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using dsp::Queue;

// Real clock: a deadlock shows up as a failure after a minute instead of a hung run.
constexpr auto kDeadlockGuard = 60s;

TEST(SerialQueueTest, RunsTasksOneAtATimeInSubmissionOrder)
{
    auto queue = Queue::serial("com.quorbit.test.serial");
    std::vector<int> order; // unguarded on purpose: overlapping tasks would be a data race
    std::atomic<int> running { 0 };
    std::atomic<bool> overlapped { false };
    dsp::Group group;
    for (int i = 0; i < 200; ++i) {
        group.async(queue, [&, i] {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    ASSERT_EQ(group.wait(kDeadlockGuard), dsp::WaitResult::Success);
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(SerialQueueTest, SyncFromAnotherThreadRunsOnTheQueueAfterEarlierTasks)
{
    auto queue = Queue::serial("com.quorbit.test.sync");
    std::vector<std::string> log;
    bool wasCurrent = false;
    bool ranOnCaller = true;
    queue.async([&] { log.push_back("async"); });
    queue.sync([&] {
        log.push_back("sync");
        wasCurrent = queue.isCurrent();
        ranOnCaller = dsp::isMainThread();
    });
    EXPECT_EQ(log, (std::vector<std::string> { "async", "sync" }));
    EXPECT_TRUE(wasCurrent);
    EXPECT_FALSE(ranOnCaller);
}

TEST(SerialQueueTest, AfterRunsOnTheQueueOnceTheDelayHasPassed)
{
    auto queue = Queue::serial("com.quorbit.test.after");
    dsp::Semaphore ran;
    bool onQueue = false;
    queue.after(1ms, [&] {
        onQueue = queue.isCurrent();
        ran.signal();
    });
    ASSERT_EQ(ran.wait(kDeadlockGuard), dsp::WaitResult::Success);
    EXPECT_TRUE(onQueue);
}

class ConcurrentQueueTest : public ::testing::TestWithParam<Queue> { };

TEST_P(ConcurrentQueueTest, RunsTasksInParallel)
{
    // Each task waits for the other's signal, so both finish only if they run at the same time.
    auto queue = GetParam();
    dsp::Semaphore first;
    dsp::Semaphore second;
    dsp::Group group;
    group.async(queue, [&] {
        first.signal();
        second.wait();
    });
    group.async(queue, [&] {
        second.signal();
        first.wait();
    });
    EXPECT_EQ(group.wait(kDeadlockGuard), dsp::WaitResult::Success);
}

INSTANTIATE_TEST_SUITE_P(Queues, ConcurrentQueueTest,
    ::testing::Values(Queue::global(), Queue::global(dsp::Priority::Background),
        Queue::concurrent("com.quorbit.ZYLObjcPromises.Await")),
    [](const auto& info) {
        std::string name;
        for (char c : info.param.label())
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// How a pool task blocks: in a wait of our own, which tells the pool, or in a plain standard
// semaphore, which the pool only notices because no job moves.
struct Blocking {
    const char* name;
    std::function<void(int blocked)> prepare;
    std::function<void()> wait;
    std::function<void(int blocked)> release;
};

void PrintTo(const Blocking& value, std::ostream* out)
{
    *out << value.name;
}

class WorkerPoolBlockingTest : public ::testing::TestWithParam<Blocking> { };

TEST_P(WorkerPoolBlockingTest, GrowsWhenEveryWorkerIsBlocked)
{
    // Many more blocked tasks than cores, released only by a task submitted after all of them.
    const int blocked = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()) * 2);
    const auto& blocking = GetParam();
    blocking.prepare(blocked);
    dsp::Group group;
    for (int i = 0; i < blocked; ++i)
        group.async(Queue::global(), [&] { blocking.wait(); });
    group.async(Queue::global(), [&] { blocking.release(blocked); });
    EXPECT_EQ(group.wait(kDeadlockGuard), dsp::WaitResult::Success);
}

std::optional<dsp::Semaphore> g_ownRelease;
std::optional<std::counting_semaphore<>> g_plainRelease;

INSTANTIATE_TEST_SUITE_P(Kinds, WorkerPoolBlockingTest,
    ::testing::Values(
        Blocking { "DispatchSemaphore", [](int) { g_ownRelease.emplace(0); }, [] { g_ownRelease->wait(); },
            [](int n) {
                for (int i = 0; i < n; ++i)
                    g_ownRelease->signal();
            } },
        Blocking { "PlainSemaphore", [](int) { g_plainRelease.emplace(0); },
            [] { g_plainRelease->acquire(); }, [](int n) { g_plainRelease->release(n); } }),
    [](const auto& info) { return std::string(info.param.name); });

// Threads of this process, from the kernel's own count.
int processThreads()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

TEST(WorkerPoolTest, ABurstFromOneThreadReusesWorkers)
{
    // A thread per job that finds no idle worker would start hundreds here; a burst gets about one
    // per core (with room for a few more should the machine stall every worker at once).
    const int cores = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    const int before = processThreads();
    ASSERT_GT(before, 0);
    auto queue = Queue::concurrent("com.quorbit.test.burst");
    std::atomic<int> ran { 0 };
    dsp::Group group;
    for (int i = 0; i < 20'000; ++i)
        group.async(queue, [&] { ran.fetch_add(1, std::memory_order_relaxed); });
    ASSERT_EQ(group.wait(kDeadlockGuard), dsp::WaitResult::Success);
    EXPECT_EQ(ran.load(), 20'000);
    EXPECT_LE(processThreads() - before, cores + 64);
}

// Counts the copies made of it; moves are free.
struct CopyTally {
    std::atomic<int>* copies;
    explicit CopyTally(std::atomic<int>* tally)
        : copies { tally }
    {
    }
    CopyTally(const CopyTally& other)
        : copies { other.copies }
    {
        ++*copies;
    }
    CopyTally(CopyTally&&) = default;
};

struct HandOver {
    const char* name;
    std::function<void(dsp::Task)> post;
};

void PrintTo(const HandOver& value, std::ostream* out)
{
    *out << value.name;
}

class TaskHandOverTest : public ::testing::TestWithParam<HandOver> { };

TEST_P(TaskHandOverTest, MovesCapturesAlongWithoutCopying)
{
    std::atomic<int> copies { 0 };
    dsp::Semaphore ran;
    int seen = 0;
    GetParam().post([owned = std::make_unique<int>(7), tally = CopyTally(&copies), &seen, &ran] {
        seen = *owned;
        ran.signal();
    });
    // Some hand-overs run on main, so the loop turns while the task is on its way.
    auto giveUp = dsp::Clock::now() + kDeadlockGuard;
    while (ran.wait(1ms) == dsp::WaitResult::TimedOut && dsp::Clock::now() < giveUp)
        dsp::runOnce();
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(copies.load(), 0);
}

dsp::Group& handOverGroup()
{
    static auto* group = new dsp::Group;
    return *group;
}

INSTANTIATE_TEST_SUITE_P(Ways, TaskHandOverTest,
    ::testing::Values(HandOver { "SerialAsync",
                          [](dsp::Task t) { Queue::serial("com.quorbit.test.move").async(std::move(t)); } },
        HandOver { "ConcurrentAsync", [](dsp::Task t) { Queue::global().async(std::move(t)); } },
        HandOver { "MainAsync", [](dsp::Task t) { Queue::main().async(std::move(t)); } },
        HandOver { "After", [](dsp::Task t) { Queue::global().after(1ms, std::move(t)); } },
        HandOver { "GroupAsync", [](dsp::Task t) { handOverGroup().async(Queue::global(), std::move(t)); } },
        HandOver { "GroupNotify",
            [](dsp::Task t) {
                handOverGroup().enter();
                handOverGroup().notify(Queue::global(), std::move(t));
                handOverGroup().leave();
            } },
        HandOver { "PerformAfter", [](dsp::Task t) { dsp::performAfter(1ms, std::move(t)); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QueueTest, SyncOntoAConcurrentQueueRunsOnTheCallerUnderTheQueueLabel)
{
    auto queue = Queue::concurrent("com.quorbit.test.inline");
    std::string nameInside;
    std::string nameAfter;
    bool sameThread = false;
    std::thread caller([&] {
        dsp::setCurrentThreadName("caller");
        auto callerId = std::this_thread::get_id();
        queue.sync([&] {
            nameInside = dsp::currentThreadName();
            sameThread = std::this_thread::get_id() == callerId;
        });
        nameAfter = dsp::currentThreadName();
    });
    caller.join();
    EXPECT_EQ(nameInside, "com.quorbit.test.inline");
    EXPECT_TRUE(sameThread);
    EXPECT_EQ(nameAfter, "caller");
}

TEST(QueueTest, PoolThreadsCarryTheLabelOnlyWhileRunningALabelledTask)
{
    auto labelled = Queue::serial("com.quorbit.test.named");
    auto unlabelled = Queue::serial("");
    std::string insideLabelled;
    std::string insideUnlabelled;
    labelled.sync([&] { insideLabelled = dsp::currentThreadName(); });
    unlabelled.sync([&] { insideUnlabelled = dsp::currentThreadName(); });
    EXPECT_EQ(insideLabelled, "com.quorbit.test.named");
    EXPECT_EQ(insideUnlabelled, "");
}

TEST(QueueTest, CurrentQueueIsTheOneRunningTheCaller)
{
    auto queue = Queue::serial("com.quorbit.test.current");
    std::optional<Queue> inside;
    bool mainIsCurrent = true;
    queue.sync([&] {
        inside = dsp::currentQueue();
        mainIsCurrent = Queue::main().isCurrent();
    });
    EXPECT_EQ(inside, queue);
    EXPECT_FALSE(mainIsCurrent);
    EXPECT_EQ(dsp::currentQueue(), Queue::main());

    bool plainThreadHasQueue = true;
    std::thread plain([&] { plainThreadHasQueue = dsp::currentQueue().has_value(); });
    plain.join();
    EXPECT_FALSE(plainThreadHasQueue);
}

TEST(QueueTest, GlobalQueuesAreSharedPerPriority)
{
    EXPECT_EQ(Queue::global(), Queue::global(dsp::Priority::Default));
    EXPECT_NE(Queue::global(dsp::Priority::High), Queue::global(dsp::Priority::Low));
    EXPECT_FALSE(Queue::global().isSerial());
    EXPECT_NE(Queue::serial("x"), Queue::serial("x"));
}

} // namespace
