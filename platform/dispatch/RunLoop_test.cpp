#include "platform/dispatch/RunLoop.h"

#include "platform/dispatch/MainLoop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    // Milliseconds since the test began, at each firing.
    std::function<void()> recorder(std::vector<long>& into)
    {
        return [this, &into] {
            into.push_back(long(
                std::chrono::duration_cast<std::chrono::milliseconds>(dsp::Clock::now() - m_start).count()));
        };
    }

    dsp::VirtualClockScope m_clock;
    dsp::Clock::time_point m_start { dsp::Clock::now() };
};

TEST_F(RunLoopTest, ModesNestAndTheCommonModesCoverDefaultAndTracking)
{
    EXPECT_EQ(dsp::currentRunLoopMode(), dsp::kRunLoopDefaultMode);
    dsp::pushRunLoopMode(std::string(dsp::kRunLoopTrackingMode));
    dsp::pushRunLoopMode("modal");
    EXPECT_EQ(dsp::currentRunLoopMode(), "modal");
    EXPECT_FALSE(dsp::runLoopModesMatch({ std::string(dsp::kRunLoopCommonModes) }));
    dsp::popRunLoopMode();
    EXPECT_EQ(dsp::currentRunLoopMode(), dsp::kRunLoopTrackingMode);
    EXPECT_TRUE(dsp::runLoopModesMatch({ std::string(dsp::kRunLoopCommonModes) }));
    EXPECT_FALSE(dsp::runLoopModesMatch({ std::string(dsp::kRunLoopDefaultMode) }));
    dsp::popRunLoopMode();
    dsp::popRunLoopMode(); // one too many: stays in the default mode
    EXPECT_EQ(dsp::currentRunLoopMode(), dsp::kRunLoopDefaultMode);
    EXPECT_TRUE(dsp::runLoopModesMatch({ std::string(dsp::kRunLoopCommonModes) }));
    EXPECT_FALSE(dsp::runLoopModesMatch({}));
}

TEST_F(RunLoopTest, ADefaultModeTimerWaitsOutTrackingAndKeepsItsGrid)
{
    std::vector<long> defaultTicks, commonTicks;
    dsp::RunLoopTimer plain(recorder(defaultTicks));
    plain.addMode(dsp::kRunLoopDefaultMode);
    plain.schedule(dsp::Clock::now() + 100ms, 100ms);
    dsp::RunLoopTimer common(recorder(commonTicks));
    common.addMode(dsp::kRunLoopCommonModes);
    common.schedule(dsp::Clock::now() + 100ms, 100ms);

    dsp::advance(250ms);
    dsp::pushRunLoopMode(std::string(dsp::kRunLoopTrackingMode)); // a drag from 250 ms to 570 ms
    dsp::advance(320ms);
    dsp::popRunLoopMode();
    dsp::runUntilIdle();
    dsp::advance(100ms);
    // Missed firings at 300, 400, 500 come as one at 570, then the grid goes on at 600.
    EXPECT_EQ(defaultTicks, (std::vector<long> { 100, 200, 570, 600 }));
    EXPECT_EQ(commonTicks, (std::vector<long> { 100, 200, 300, 400, 500, 600 }));
}

TEST_F(RunLoopTest, OneShotTimersRestAfterFiringAndInvalidateStopsEverything)
{
    std::vector<long> ticks;
    dsp::RunLoopTimer once(recorder(ticks));
    once.addMode(dsp::kRunLoopDefaultMode);
    once.schedule(dsp::Clock::now() + 50ms, 0ms);
    dsp::advance(200ms);
    EXPECT_EQ(ticks, (std::vector<long> { 50 }));
    EXPECT_TRUE(once.isValid());
    once.schedule(dsp::Clock::now() + 10ms, 0ms); // scheduled again
    dsp::advance(50ms);
    EXPECT_EQ(ticks, (std::vector<long> { 50, 210 }));
    once.invalidate();
    once.schedule(dsp::Clock::now() + 10ms, 0ms); // an invalid timer stays so
    dsp::advance(50ms);
    EXPECT_EQ(ticks.size(), 2u);

    // Invalidated, and even destroyed, from its own handler.
    int count = 0;
    std::unique_ptr<dsp::RunLoopTimer> self;
    self = std::make_unique<dsp::RunLoopTimer>([&] {
        ++count;
        self.reset();
    });
    self->addMode(dsp::kRunLoopDefaultMode);
    self->schedule(dsp::Clock::now() + 10ms, 10ms);
    dsp::advance(100ms);
    EXPECT_EQ(count, 1);
}

TEST_F(RunLoopTest, FireRunsNowAndAWaitingFiringCanBeInvalidated)
{
    std::vector<long> ticks;
    dsp::RunLoopTimer repeating(recorder(ticks));
    repeating.addMode(dsp::kRunLoopDefaultMode);
    repeating.schedule(dsp::Clock::now() + 100ms, 100ms);
    dsp::advance(30ms);
    repeating.fire();
    EXPECT_TRUE(repeating.isValid());
    dsp::advance(70ms);
    EXPECT_EQ(ticks, (std::vector<long> { 30, 100 }));

    dsp::pushRunLoopMode(std::string(dsp::kRunLoopTrackingMode));
    dsp::advance(150ms); // due at 200 in tracking: waits
    repeating.invalidate();
    dsp::popRunLoopMode();
    dsp::advance(300ms);
    EXPECT_EQ(ticks, (std::vector<long> { 30, 100 }));
}

TEST_F(RunLoopTest, AddingAModeLetsAWaitingFiringThroughAndRunInModeReturnsAfterwards)
{
    std::vector<long> ticks;
    dsp::RunLoopTimer timer(recorder(ticks));
    timer.addMode(dsp::kRunLoopDefaultMode);
    timer.schedule(dsp::Clock::now() + 10ms, 0ms);
    dsp::runInMode("custom", dsp::Clock::now() + 40ms);
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(dsp::currentRunLoopMode(), dsp::kRunLoopDefaultMode);
    dsp::runUntilIdle(); // back in the default mode it fires in a later turn
    EXPECT_EQ(ticks, (std::vector<long> { 40 }));

    dsp::RunLoopTimer other(recorder(ticks));
    other.addMode(dsp::kRunLoopDefaultMode);
    other.schedule(dsp::Clock::now() + 10ms, 0ms);
    dsp::pushRunLoopMode("custom");
    dsp::advance(20ms);
    other.addMode("custom");
    dsp::runUntilIdle();
    dsp::popRunLoopMode();
    EXPECT_EQ(ticks, (std::vector<long> { 40, 60 }));
}

} // namespace
