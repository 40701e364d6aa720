#include "platform/dispatch/Timer.h"

#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Semaphore.h"

#include "platform/dispatch/VirtualClock_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using dsp::Clock;
using dsp::Queue;
using dsp::TimerSource;

class TimerTest : public ::testing::Test {
protected:
    dsp::VirtualClockScope m_clock;
    std::vector<long long> m_firings;

    // A main-queue timer that records the virtual time of each firing.
    std::unique_ptr<TimerSource> recordingTimer(Clock::duration start, Clock::duration interval)
    {
        auto timer = std::make_unique<TimerSource>(Queue::main());
        timer->setTimer(start, interval);
        timer->setEventHandler([this] { m_firings.push_back(virtualMs()); });
        return timer;
    }
};

struct ScheduleCase {
    const char* name;
    Clock::duration start;
    Clock::duration interval;
    Clock::duration advanceBy;
    std::vector<long long> firings;
};

class TimerScheduleTest : public TimerTest, public ::testing::WithParamInterface<ScheduleCase> { };

TEST_P(TimerScheduleTest, FiresAtItsDueTimes)
{
    const auto& param = GetParam();
    auto timer = recordingTimer(param.start, param.interval);
    timer->resume();
    dsp::advance(param.advanceBy);
    EXPECT_EQ(m_firings, param.firings);
}

INSTANTIATE_TEST_SUITE_P(Schedules, TimerScheduleTest,
    ::testing::Values(ScheduleCase { "OneShotNotBeforeItsStart", 100ms, TimerSource::kOneShot, 99ms, {} },
        ScheduleCase { "OneShotAtItsStart", 100ms, TimerSource::kOneShot, 100ms, { 100 } },
        ScheduleCase { "OneShotOnlyOnce", 100ms, TimerSource::kOneShot, 10s, { 100 } },
        ScheduleCase {
            "RepeatingFromItsStartByItsInterval", 100ms, 50ms, 300ms, { 100, 150, 200, 250, 300 } },
        ScheduleCase { "RepeatingFromAnImmediateStart", 0ms, 100ms, 250ms, { 0, 100, 200 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerTest, NeverFiresUntilResumed)
{
    auto timer = recordingTimer(10ms, TimerSource::kOneShot);
    dsp::advance(50ms);
    EXPECT_TRUE(m_firings.empty());
    // The start is counted from setTimer, so a late resume fires at once.
    timer->resume();
    dsp::runUntilIdle();
    EXPECT_EQ(m_firings, (std::vector<long long> { 50 }));
}

TEST_F(TimerTest, CancelStopsFurtherFirings)
{
    auto timer = recordingTimer(10ms, 10ms);
    timer->resume();
    dsp::advance(35ms);
    timer->cancel();
    dsp::advance(100ms);
    EXPECT_EQ(m_firings, (std::vector<long long> { 10, 20, 30 }));
    EXPECT_TRUE(timer->isCancelled());
}

TEST_F(TimerTest, CancelFromItsOwnHandler)
{
    TimerSource timer(Queue::main());
    timer.setTimer(10ms, 10ms);
    timer.setEventHandler([&] {
        m_firings.push_back(virtualMs());
        if (m_firings.size() == 2)
            timer.cancel();
    });
    timer.resume();
    dsp::advance(100ms);
    EXPECT_EQ(m_firings, (std::vector<long long> { 10, 20 }));
}

TEST_F(TimerTest, CancelDropsAFiringAlreadyQueued)
{
    auto timer = recordingTimer(0ms, TimerSource::kOneShot);
    // Queued ahead of the firing, so it runs in the same turn, between firing and handler.
    Queue::main().async([&] { timer->cancel(); });
    timer->resume();
    dsp::runUntilIdle();
    EXPECT_TRUE(m_firings.empty());
}

TEST_F(TimerTest, DestroyingTheTimerStopsIt)
{
    auto timer = recordingTimer(10ms, 10ms);
    timer->resume();
    dsp::advance(10ms);
    timer.reset();
    dsp::advance(100ms);
    EXPECT_EQ(m_firings, (std::vector<long long> { 10 }));
}

TEST_F(TimerTest, SetTimerReplacesTheScheduleOfARunningTimer)
{
    auto timer = recordingTimer(10ms, 10ms);
    timer->resume();
    dsp::advance(10ms);
    timer->setTimer(100ms, TimerSource::kOneShot);
    dsp::advance(200ms);
    EXPECT_EQ(m_firings, (std::vector<long long> { 10, 110 }));
}

TEST_F(TimerTest, FiresOnItsOwnQueue)
{
    auto queue = Queue::serial("com.quorbit.test.timer");
    TimerSource timer(queue);
    dsp::Semaphore fired;
    bool onQueue = false;
    timer.setTimer(100ms, TimerSource::kOneShot);
    timer.setEventHandler([&] {
        onQueue = queue.isCurrent();
        fired.signal();
    });
    timer.resume();
    dsp::advance(100ms);
    fired.wait();
    EXPECT_TRUE(onQueue);
}

} // namespace
