#include "platform/dispatch/Semaphore.h"

#include "platform/dispatch/Group.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using dsp::Clock;
using dsp::Queue;
using dsp::WaitResult;

class VirtualTimeTest : public ::testing::Test {
protected:
    dsp::VirtualClockScope m_clock;
};

// Runs `wait` on another thread, lets it block, moves virtual time by `advanceBy`, then runs
// `release`; returns what the wait returned.
WaitResult waitOnWorker(
    const std::function<WaitResult()>& wait, Clock::duration advanceBy, const std::function<void()>& release)
{
    WaitResult result = WaitResult::Success;
    std::thread worker([&] { result = wait(); });
    dsp::waitForTimedWaiters(1);
    dsp::advance(advanceBy);
    release();
    worker.join();
    return result;
}

struct TimeoutCase {
    const char* name;
    Clock::duration advanceBy;
    bool releaseAfterAdvance;
    WaitResult expected;
};

const auto kTimeoutCases
    = ::testing::Values(TimeoutCase { "TimesOutOncePastTheDeadline", 500ms, false, WaitResult::TimedOut },
        TimeoutCase { "StillWaitingJustBeforeTheDeadline", 499ms, true, WaitResult::Success },
        TimeoutCase { "ReleasedWithoutTimeMoving", 0ms, true, WaitResult::Success });

auto caseName = [](const auto& info) { return std::string(info.param.name); };

class SemaphoreTimeoutTest : public VirtualTimeTest, public ::testing::WithParamInterface<TimeoutCase> { };

TEST_P(SemaphoreTimeoutTest, WaitOnAWorkerFollowsVirtualTime)
{
    const TimeoutCase& c = GetParam();
    dsp::Semaphore semaphore;
    auto result = waitOnWorker([&] { return semaphore.wait(500ms); }, c.advanceBy,
        [&] {
            if (c.releaseAfterAdvance)
                semaphore.signal();
        });
    EXPECT_EQ(result, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Timeouts, SemaphoreTimeoutTest, kTimeoutCases, caseName);

class GroupTimeoutTest : public VirtualTimeTest, public ::testing::WithParamInterface<TimeoutCase> { };

TEST_P(GroupTimeoutTest, WaitOnAWorkerFollowsVirtualTime)
{
    const TimeoutCase& c = GetParam();
    dsp::Group group;
    group.enter();
    auto result = waitOnWorker([&] { return group.wait(500ms); }, c.advanceBy,
        [&] {
            if (c.releaseAfterAdvance)
                group.leave();
        });
    EXPECT_EQ(result, c.expected);
    if (!c.releaseAfterAdvance)
        group.leave();
}

INSTANTIATE_TEST_SUITE_P(Timeouts, GroupTimeoutTest, kTimeoutCases, caseName);

TEST_F(VirtualTimeTest, WaitUntilAnAbsoluteDeadlineEndsThere)
{
    dsp::Semaphore semaphore;
    auto deadline = Clock::now() + 1s;
    auto result = waitOnWorker([&] { return semaphore.waitUntil(deadline); }, 1s, [] {});
    EXPECT_EQ(result, WaitResult::TimedOut);
    EXPECT_EQ(Clock::now(), deadline);
}

class SemaphoreCountTest : public VirtualTimeTest, public ::testing::WithParamInterface<long> { };

TEST_P(SemaphoreCountTest, InitialCountAllowsThatManyWaits)
{
    dsp::Semaphore semaphore(GetParam());
    for (long i = 0; i < GetParam(); ++i)
        EXPECT_EQ(semaphore.wait(0ms), WaitResult::Success);
    EXPECT_EQ(semaphore.wait(0ms), WaitResult::TimedOut);
    semaphore.signal();
    EXPECT_EQ(semaphore.wait(0ms), WaitResult::Success);
}

INSTANTIATE_TEST_SUITE_P(Counts, SemaphoreCountTest, ::testing::Values(0L, 1L, 3L));

TEST(SemaphoreTest, ForeverTimeoutOnTheRealClockWaitsForTheSignal)
{
    dsp::Semaphore semaphore;
    auto result = waitOnWorker(
        [&] { return semaphore.wait(Clock::duration::max()); }, 0ms, [&] { semaphore.signal(); });
    EXPECT_EQ(result, WaitResult::Success);
}

// Signals that come at once (taken while the waiter watches) and after a pause (taken after it
// fell asleep), to several waiters at a time: every signal lets exactly one wait through.
TEST(SemaphoreTest, EverySignalLetsExactlyOneWaitThrough)
{
    constexpr int kWaiters = 3;
    constexpr int kRounds = 300;
    dsp::Semaphore work;
    dsp::Semaphore done;
    std::atomic<int> taken { 0 };
    std::vector<std::thread> waiters;
    for (int w = 0; w < kWaiters; ++w) {
        waiters.emplace_back([&, w] {
            for (int i = 0; i < kRounds; ++i) {
                // One waiter waits with a deadline, the others without.
                if (w == 0)
                    ASSERT_EQ(work.wait(std::chrono::seconds(20)), WaitResult::Success);
                else
                    work.wait();
                ++taken;
                done.signal();
            }
        });
    }
    for (int i = 0; i < kRounds; ++i) {
        if (i % 50 == 0)
            std::this_thread::sleep_for(2ms);
        for (int w = 0; w < kWaiters; ++w)
            work.signal();
        for (int w = 0; w < kWaiters; ++w)
            done.wait();
        EXPECT_EQ(taken.load(), (i + 1) * kWaiters);
    }
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(work.wait(0ms), WaitResult::TimedOut);
}

TEST(GroupTest, WaitReturnsOnceEveryTaskFinished)
{
    dsp::Group group;
    std::atomic<int> finished { 0 };
    for (int i = 0; i < 20; ++i)
        group.async(Queue::global(), [&] { ++finished; });
    group.wait();
    EXPECT_EQ(finished.load(), 20);
}

TEST_F(VirtualTimeTest, EmptyGroupNeitherBlocksNorDelaysNotify)
{
    dsp::Group group;
    group.wait();
    EXPECT_EQ(group.wait(0ms), WaitResult::Success);
    bool notified = false;
    group.notify(Queue::main(), [&] { notified = true; });
    dsp::runUntilIdle();
    EXPECT_TRUE(notified);
}

TEST_F(VirtualTimeTest, GroupNotifiesItsQueueAfterTheLastLeave)
{
    dsp::Group group;
    std::vector<std::string> log;
    group.enter();
    group.enter();
    group.notify(Queue::main(), [&] { log.push_back("notified"); });
    group.leave();
    dsp::runUntilIdle();
    EXPECT_TRUE(log.empty());
    group.leave();
    dsp::runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string> { "notified" }));
    // A notification is spent once delivered.
    group.enter();
    group.leave();
    dsp::runUntilIdle();
    EXPECT_EQ(log.size(), 1u);
}

} // namespace
