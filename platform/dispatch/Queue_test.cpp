#include "platform/dispatch/Queue.h"

#include "platform/dispatch/Group.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <optional>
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

TEST(WorkerPoolTest, GrowsWhenEveryWorkerIsBlocked)
{
    // Many more blocked tasks than cores, released only by a task submitted after all of them.
    const int blocked = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()) * 2);
    dsp::Semaphore release;
    dsp::Group group;
    for (int i = 0; i < blocked; ++i)
        group.async(Queue::global(), [&] { release.wait(); });
    group.async(Queue::global(), [&] {
        for (int i = 0; i < blocked; ++i)
            release.signal();
    });
    EXPECT_EQ(group.wait(kDeadlockGuard), dsp::WaitResult::Success);
}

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
