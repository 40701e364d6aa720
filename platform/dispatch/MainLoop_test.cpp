#include "platform/dispatch/MainLoop.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/TimedWait.h"

#include "platform/dispatch/VirtualClock_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using dsp::Clock;
using dsp::Queue;

class MainLoopTest : public ::testing::Test {
protected:
    dsp::VirtualClockScope m_clock;
    std::vector<std::string> m_log;

    std::function<void()> logs(std::string entry)
    {
        return [this, entry] { m_log.push_back(entry); };
    }
};

TEST_F(MainLoopTest, RunsWorkInPostingOrderOnlyWhenPumped)
{
    for (auto* name : { "a", "b", "c" })
        Queue::main().async(logs(name));
    EXPECT_TRUE(m_log.empty());
    dsp::runUntilIdle();
    EXPECT_EQ(m_log, (std::vector<std::string> { "a", "b", "c" }));
}

TEST_F(MainLoopTest, WorkPostedDuringATurnWaitsForTheNextTurn)
{
    Queue::main().async([this] {
        m_log.push_back("first");
        Queue::main().async(logs("second"));
    });
    EXPECT_TRUE(dsp::runOnce());
    EXPECT_EQ(m_log, (std::vector<std::string> { "first" }));
    EXPECT_TRUE(dsp::runOnce());
    EXPECT_EQ(m_log, (std::vector<std::string> { "first", "second" }));
    EXPECT_FALSE(dsp::runOnce());
}

TEST_F(MainLoopTest, RunUntilIdleFollowsChainsOfWork)
{
    Queue::main().async([this] {
        m_log.push_back("1");
        Queue::main().async([this] {
            m_log.push_back("2");
            Queue::main().async(logs("3"));
        });
    });
    dsp::runUntilIdle();
    EXPECT_EQ(m_log, (std::vector<std::string> { "1", "2", "3" }));
}

TEST_F(MainLoopTest, WorkFromOtherThreadsRunsOnTheMainThread)
{
    bool ranOnMain = false;
    std::thread poster([&] { Queue::main().async([&] { ranOnMain = dsp::isMainThread(); }); });
    poster.join();
    dsp::runUntilIdle();
    EXPECT_TRUE(ranOnMain);
}

struct DelayCase {
    const char* name;
    Clock::duration delay;
    Clock::duration advanceBy;
    bool runs;
};

class PerformAfterTest : public MainLoopTest, public ::testing::WithParamInterface<DelayCase> { };

TEST_P(PerformAfterTest, RunsOnceItsDelayHasPassedAndSeesItsDueTime)
{
    auto [name, delay, advanceBy, runs] = GetParam();
    long long ranAt = -1;
    dsp::performAfter(delay, [&] { ranAt = virtualMs(); });
    dsp::advance(advanceBy);
    if (runs)
        EXPECT_EQ(ranAt, std::chrono::duration_cast<std::chrono::milliseconds>(delay).count());
    else
        EXPECT_EQ(ranAt, -1);
}

INSTANTIATE_TEST_SUITE_P(Delays, PerformAfterTest,
    ::testing::Values(DelayCase { "ZeroDelayRunsWithoutTimePassing", 0ms, 0ms, true },
        DelayCase { "NotBeforeItIsDue", 100ms, 99ms, false },
        DelayCase { "ExactlyWhenDue", 100ms, 100ms, true },
        DelayCase { "AtItsOwnTimeWhenAdvancedPastIt", 100ms, 250ms, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainLoopTest, CancelledPerformNeverRuns)
{
    bool ran = false;
    auto token = dsp::performAfter(100ms, [&] { ran = true; });
    EXPECT_TRUE(dsp::cancelPerform(token));
    EXPECT_FALSE(dsp::cancelPerform(token));
    dsp::advance(200ms);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(dsp::cancelPerform(dsp::PerformToken {}));
}

TEST_F(MainLoopTest, CancellingAPerformThatAlreadyRanFails)
{
    auto token = dsp::performAfter(10ms, [] {});
    dsp::advance(10ms);
    EXPECT_FALSE(dsp::cancelPerform(token));
}

TEST_F(MainLoopTest, CancelWinsOverAPerformThatFiredButHasNotRun)
{
    bool ran = false;
    dsp::PerformToken token;
    // Queued ahead of the firing, so it runs in the same turn, between firing and running.
    Queue::main().async([&] { EXPECT_TRUE(dsp::cancelPerform(token)); });
    token = dsp::performAfter(0ms, [&] { ran = true; });
    dsp::runUntilIdle();
    EXPECT_FALSE(ran);
}

// A zero delay is asked-for-now work: it runs in its place among the work queued around it, as
// an async would, yet never ahead of a perform that fell due before it was asked for, even while
// that one still waits for the scheduler.
TEST_F(MainLoopTest, ZeroDelayPerformsKeepTheirOrder)
{
    Queue::main().async(logs("queued before"));
    dsp::performAfter(0ms, logs("zero"));
    Queue::main().async(logs("queued after"));
    dsp::runUntilIdle();
    EXPECT_EQ(m_log, (std::vector<std::string> { "queued before", "zero", "queued after" }));

    m_log.clear();
    dsp::performAfter(5ms, logs("due earlier"));
    dsp::performAfter(50ms, logs("later"));
    dsp::detail::setVirtualNow(Clock::now() + 5ms);
    dsp::performAfter(0ms, logs("zero"));
    dsp::runUntilIdle();
    EXPECT_EQ(m_log, (std::vector<std::string> { "due earlier", "zero" }));
    dsp::advance(50ms);
    EXPECT_EQ(m_log.back(), "later");
}

TEST_F(MainLoopTest, AdvanceFiresEachTimerAtItsOwnTimeInDueOrder)
{
    std::vector<long long> times;
    dsp::performAfter(200ms, [&] { times.push_back(virtualMs()); });
    dsp::performAfter(100ms, [&] { times.push_back(virtualMs()); });
    Queue::main().after(150ms, [&] { times.push_back(virtualMs()); });
    dsp::advance(300ms);
    EXPECT_EQ(times, (std::vector<long long> { 100, 150, 200 }));
    EXPECT_EQ(virtualMs(), 300);
}

TEST_F(MainLoopTest, WorkPostedByATimerRunsBeforeTheNextTimer)
{
    dsp::performAfter(100ms, [this] {
        m_log.push_back("timer 100");
        Queue::main().async(logs("posted at 100"));
    });
    dsp::performAfter(101ms, logs("timer 101"));
    dsp::advance(1s);
    EXPECT_EQ(m_log, (std::vector<std::string> { "timer 100", "posted at 100", "timer 101" }));
}

TEST_F(MainLoopTest, RunForMovesVirtualTimeAndFiresWhatIsDue)
{
    dsp::performAfter(50ms, logs("due"));
    dsp::runFor(80ms);
    EXPECT_EQ(m_log, (std::vector<std::string> { "due" }));
    EXPECT_EQ(virtualMs(), 80);
}

TEST_F(MainLoopTest, RunForOffTheMainThreadEndsWhenVirtualTimePassesIt)
{
    dsp::Semaphore done;
    std::thread waiter([&] {
        dsp::runFor(100ms);
        done.signal();
    });
    dsp::waitForTimedWaiters(1);
    dsp::advance(100ms);
    done.wait();
    waiter.join();
}

TEST_F(MainLoopTest, ResetDropsQueuedWorkAndTimers)
{
    Queue::main().async(logs("queued"));
    dsp::performAfter(10ms, logs("performed"));
    Queue::main().after(10ms, logs("after"));
    dsp::resetForTests();
    dsp::advance(1s);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(MainLoopTest, RunMainLoopWaitsForWorkUntilStopped)
{
    std::thread poster([this] {
        Queue::main().async(logs("from worker"));
        Queue::main().async(dsp::stopMainLoop);
    });
    dsp::runMainLoop();
    poster.join();
    EXPECT_EQ(m_log, (std::vector<std::string> { "from worker" }));
}

TEST_F(MainLoopTest, SyncToMainFromAWorkerReturnsAfterMainRanIt)
{
    bool ranOnMain = false;
    bool sawResultAfterSync = false;
    std::thread worker([&] {
        int result = 0;
        Queue::main().sync([&] {
            ranOnMain = dsp::isMainThread();
            result = 42;
        });
        sawResultAfterSync = result == 42;
        Queue::main().async(dsp::stopMainLoop);
    });
    dsp::runMainLoop();
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(sawResultAfterSync);
}

TEST_F(MainLoopTest, SyncToMainOnTheMainThreadRunsInline)
{
    Queue::main().async(logs("queued earlier"));
    Queue::main().sync(logs("inline"));
    EXPECT_EQ(m_log, (std::vector<std::string> { "inline" }));
}

TEST(MainLoopRealClockTest, PerformAfterFiresByRealTimeIntoARunningLoop)
{
    dsp::resetForTests();
    bool ran = false;
    dsp::performAfter(1ms, [&] {
        ran = true;
        dsp::stopMainLoop();
    });
    dsp::runMainLoop();
    EXPECT_TRUE(ran);
}

// Work that queues more work in every turn (a page asking again in each answer) never lets the
// loop go idle; a pump with a deadline still returns at it, with the chain still going. The chain
// gives up on its own after far longer, so a pump that waits for idle ends too, and is seen to.
struct EndlessChainCase {
    const char* name;
    // Pumps for a short while; answers what the pump answers, or true when it answers nothing.
    std::function<bool(Clock::time_point deadline)> pump;
    bool answer;
};

const EndlessChainCase kEndlessChainCases[] = {
    { "RunFor",
        [](Clock::time_point) {
            dsp::runFor(20ms);
            return true;
        },
        true },
    { "RunUntil",
        [](Clock::time_point deadline) {
            dsp::runUntil(deadline);
            return true;
        },
        true },
    { "RunUntilIdleWithADeadline", [](Clock::time_point deadline) { return dsp::runUntilIdle(deadline); },
        false },
    { "RunUntilDone",
        [](Clock::time_point deadline) { return dsp::runUntil(deadline, [] { return false; }); }, false },
};

void PrintTo(const EndlessChainCase& chainCase, std::ostream* out)
{
    *out << chainCase.name;
}

class MainLoopEndlessChain : public ::testing::TestWithParam<EndlessChainCase> { };

TEST_P(MainLoopEndlessChain, EndsAtTheDeadline)
{
    dsp::resetForTests();
    struct Chain final {
        Clock::time_point givesUpAt;
        bool gaveUp { false };
        long turns { 0 };
        void next()
        {
            ++turns;
            if (Clock::now() >= givesUpAt) {
                gaveUp = true;
                return;
            }
            Queue::main().async([this] { next(); });
        }
    } chain { Clock::now() + 10s };
    Queue::main().async([&chain] { chain.next(); });
    EXPECT_EQ(GetParam().pump(Clock::now() + 20ms), GetParam().answer);
    EXPECT_FALSE(chain.gaveUp);
    EXPECT_GT(chain.turns, 0);
    dsp::resetForTests();
}

INSTANTIATE_TEST_SUITE_P(Pumps, MainLoopEndlessChain, ::testing::ValuesIn(kEndlessChainCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST_F(MainLoopTest, PendingWorkCoversMainTasksTimersAndPoolJobs)
{
    EXPECT_FALSE(dsp::hasPendingWork());
    dsp::Queue::main().async([] {});
    EXPECT_TRUE(dsp::hasPendingWork());
    dsp::runUntilIdle();
    EXPECT_FALSE(dsp::hasPendingWork());

    auto token = dsp::performAfter(50ms, [] {});
    EXPECT_TRUE(dsp::hasPendingWork());
    dsp::cancelPerform(token);
    EXPECT_FALSE(dsp::hasPendingWork());

    dsp::Semaphore release;
    dsp::Semaphore started;
    dsp::Queue::global().async([&] {
        started.signal();
        release.wait();
    });
    started.wait();
    EXPECT_TRUE(dsp::hasPendingWork());
    release.signal();
    while (dsp::hasPendingWork())
        std::this_thread::yield();
}
