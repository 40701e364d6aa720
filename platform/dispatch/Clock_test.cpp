#include "platform/dispatch/Clock.h"

#include "platform/dispatch/MainLoop.h"

#include <gtest/gtest.h>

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
