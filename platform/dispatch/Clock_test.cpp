#include "platform/dispatch/Clock.h"

#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/TimedWait.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using dsp::Clock;

TEST(ClockTest, VirtualTimeStartsFixedAndMovesOnlyWithAdvance)
{
    dsp::VirtualClockScope scope;
    EXPECT_EQ(Clock::now(), dsp::kVirtualStart);
    EXPECT_EQ(Clock::wallNow(), dsp::kVirtualWallStart);

    dsp::advance(1500ms);
    EXPECT_EQ(Clock::now(), dsp::kVirtualStart + 1500ms);
    EXPECT_EQ(Clock::wallNow(), dsp::kVirtualWallStart + 1500ms);
}

TEST(ClockTest, UseVirtualRewindsToTheStart)
{
    dsp::VirtualClockScope scope;
    dsp::advance(10s);
    Clock::useVirtual();
    EXPECT_EQ(Clock::now(), dsp::kVirtualStart);
}

TEST(ClockTest, StepsShortOfADeadlineLeaveItsWaiterAsleep)
{
    dsp::VirtualClockScope scope;
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<int> checks { 0 };
    bool satisfied = true;
    std::thread worker([&] {
        dsp::detail::TimedWait wait(mutex, changed);
        std::unique_lock lock(mutex);
        satisfied = wait.until(lock, Clock::now() + 500ms, [&] {
            ++checks;
            return false;
        });
    });
    while (checks.load() == 0)
        std::this_thread::yield();
    // The worker gives the mutex up only once it sleeps.
    {
        std::lock_guard asleep(mutex);
    }
    for (int step = 0; step < 49; ++step) {
        dsp::advance(10ms);
        // Real time for a thread woken in vain to show itself; a sleeping one has nothing to show.
        std::this_thread::sleep_for(1ms);
    }
    {
        std::lock_guard settled(mutex);
    }
    EXPECT_EQ(checks.load(), 1);
    dsp::advance(10ms);
    worker.join();
    EXPECT_FALSE(satisfied);
    EXPECT_EQ(checks.load(), 2);
}

TEST(ClockTest, RealModeFollowsTheSystem)
{
    ASSERT_FALSE(Clock::isVirtual());
    auto first = Clock::now();
    EXPECT_LE(first, Clock::now());
    // Far looser than any scheduling hiccup; only catches the wrong clock or the virtual calendar.
    auto skew = Clock::wallNow() - std::chrono::system_clock::now();
    EXPECT_LT(skew < 0s ? -skew : skew, 1h);
}

} // namespace
