#include "editor/KWMEDelayedCall.h"

#include "platform/dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

class KWMEDelayedCallTest : public ::testing::Test {
protected:
    dsp::VirtualClockScope clock;
    std::vector<std::thread::id> runs;
    std::function<void()> work()
    {
        return [this] { runs.push_back(std::this_thread::get_id()); };
    }
};

TEST_F(KWMEDelayedCallTest, RunsOnceOnTheMainQueueWhenTheDelayHasPassed)
{
    auto handle = KWMEDispatchAfterCancellable(work(), 0.5);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->signature(), "v@?B");
    dsp::advance(499ms);
    EXPECT_TRUE(runs.empty());
    dsp::advance(1ms);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::this_thread::get_id());
    // Cancelling after the work ran, even twice, changes nothing.
    KWMECancelDelayedBlock(handle);
    KWMECancelDelayedBlock(handle);
    dsp::advance(10s);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(KWMEDelayedCallTest, CancellingBeforeTheDelayKeepsTheWorkFromRunning)
{
    auto handle = KWMEDispatchAfterCancellable(work(), 1.0);
    dsp::advance(400ms);
    KWMECancelDelayedBlock(handle);
    KWMECancelDelayedBlock(handle);
    dsp::advance(5s);
    EXPECT_TRUE(runs.empty());
    KWMECancelDelayedBlock(nullptr);
}

TEST_F(KWMEDelayedCallTest, CallingTheHandleRunsTheWorkAtOnceAndDisarmsTheTimer)
{
    auto handle = KWMEDispatchAfterCancellable(work(), 1.0);
    handle->call(false);
    EXPECT_EQ(runs.size(), 1u);
    dsp::advance(2s);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(KWMEDelayedCallTest, TheHandleCalledOnAnotherThreadQueuesTheWorkToMain)
{
    auto handle = KWMEDispatchAfterCancellable(work(), 3.0);
    std::thread background([handle] { handle->call(false); });
    background.join();
    EXPECT_TRUE(runs.empty());
    dsp::runUntilIdle();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::this_thread::get_id());
    dsp::advance(5s);
    EXPECT_EQ(runs.size(), 1u);

    // A cancel from another thread disarms the timer just the same.
    auto other = KWMEDispatchAfterCancellable(work(), 1.0);
    std::thread canceller([other] { KWMECancelDelayedBlock(other); });
    canceller.join();
    dsp::advance(2s);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(KWMEDelayedCallTest, UnusableDelaysCountAsNone)
{
    for (double delay : { -1.0, 0.0, std::numeric_limits<double>::quiet_NaN() }) {
        runs.clear();
        KWMEDispatchAfterCancellable(work(), delay);
        dsp::runUntilIdle();
        EXPECT_EQ(runs.size(), 1u) << delay;
    }
    // A huge delay is armed but does not fire within any test's reach, nor overflow the clock.
    runs.clear();
    auto handle = KWMEDispatchAfterCancellable(work(), std::numeric_limits<double>::infinity());
    dsp::advance(24h);
    EXPECT_TRUE(runs.empty());
    KWMECancelDelayedBlock(handle);
}

TEST_F(KWMEDelayedCallTest, ABlockWorkRunsAndANullBlockDoesNothing)
{
    int calls = 0;
    auto handle = KWMEDispatchAfterCancellable(rt::Block::make([&calls] { ++calls; }), 0.1);
    dsp::advance(100ms);
    EXPECT_EQ(calls, 1);
    KWMEDispatchAfterCancellable(rt::Ref<rt::Block>(), 0.1);
    dsp::advance(100ms);
    EXPECT_EQ(calls, 1);
}

} // namespace
