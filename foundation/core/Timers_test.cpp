#include "foundation/core/Timers.h"

#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using namespace zyl;

namespace {

class TimersTest : public ::testing::Test {
protected:
    // A firing reaches main through a pool thread, so the loop turns until the closure has run.
    void pumpUntil(const std::function<bool()>& done)
    {
        while (!done()) {
            dsp::runOnce();
            std::this_thread::yield();
        }
    }
    // Turns until no timer, pool job or main-queue work is left (only with no live interval).
    void settle()
    {
        while (dsp::hasPendingWork()) {
            dsp::runOnce();
            std::this_thread::yield();
        }
    }

    dsp::VirtualClockScope m_clock;
};

long long idOf(const rt::Ref<NSNumber>& id)
{
    return id->longLongValue();
}

} // namespace

TEST_F(TimersTest, TimeoutFiresOnceOnMainAfterItsDelay)
{
    int fired = 0;
    bool onMain = false;
    auto start = dsp::Clock::now();
    dsp::Clock::time_point firedAt;
    auto id = setTimeout(
        [&] {
            ++fired;
            onMain = dsp::isMainThread();
            firedAt = dsp::Clock::now();
        },
        100);
    dsp::advance(99ms);
    EXPECT_EQ(fired, 0);
    dsp::advance(1ms);
    pumpUntil([&] { return fired == 1; });
    dsp::advance(1s);
    settle();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(firedAt, start + 100ms);

    // Ids count on; the next timer of either kind takes the next one.
    auto next = setInterval([] {}, 50);
    EXPECT_EQ(idOf(next), idOf(id) + 1);
    clearInterval(next);
    // Clearing a spent one-shot does nothing.
    clearTimeout(id);
    settle();
}

TEST_F(TimersTest, ClearingBeforeTheFiringPreventsIt)
{
    bool fired = false;
    auto id = setTimeout([&] { fired = true; }, 10);
    dsp::advance(5ms);
    clearTimeout(id);
    dsp::advance(1s);
    settle();
    EXPECT_FALSE(fired);

    // Cleared once it fired but before its closure had its turn on main: time moves on another
    // thread, so main does not turn meanwhile.
    fired = false;
    id = setTimeout([&] { fired = true; }, 10);
    std::thread([] { dsp::advance(10ms); }).join();
    clearTimeout(id);
    settle();
    EXPECT_FALSE(fired);
}

TEST_F(TimersTest, IntervalClearedFromItsOwnCallbackFiresNoMore)
{
    int fired = 0;
    rt::Ref<NSNumber> id;
    std::vector<dsp::Clock::duration> times;
    auto start = dsp::Clock::now();
    id = setInterval(
        [&] {
            times.push_back(dsp::Clock::now() - start);
            if (++fired == 3)
                clearInterval(id);
        },
        50);
    for (int i = 1; i <= 3; ++i) {
        dsp::advance(50ms);
        pumpUntil([&] { return fired == i; });
    }
    dsp::advance(1s);
    settle();
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(times, (std::vector<dsp::Clock::duration> { 50ms, 100ms, 150ms }));
}

TEST_F(TimersTest, ClearTimeoutStopsAnIntervalAndUnknownIdsDoNothing)
{
    int fired = 0;
    auto id = setInterval([&] { ++fired; }, 20);
    dsp::advance(20ms);
    pumpUntil([&] { return fired == 1; });
    clearTimeout(id);
    clearInterval(NSNumber::numberWithLongLong(idOf(id) + 1000));
    clearInterval(nullptr);
    clearInterval(NSNumber::numberWithDouble(0.5));
    // A delay too long for the clock never fires and still clears.
    auto far = setTimeout([&] { ++fired; }, std::numeric_limits<Int>::max());
    clearTimeout(far);
    dsp::advance(1s);
    settle();
    EXPECT_EQ(fired, 1);
}

TEST_F(TimersTest, TimersMadeOnManyThreadsAtOnceGetDistinctIds)
{
    std::mutex lock;
    std::vector<rt::Ref<NSNumber>> ids;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                auto id = setTimeout([] {}, 1000);
                std::lock_guard guard(lock);
                ids.push_back(id);
            }
        });
    for (auto& thread : threads)
        thread.join();
    std::set<long long> distinct;
    for (auto& id : ids)
        distinct.insert(idOf(id));
    EXPECT_EQ(distinct.size(), ids.size());
    for (auto& id : ids)
        clearTimeout(id);
    settle();
}

namespace {

// Timers that fall due at one instant: each made `madeAt` ms into the test with `delay` ms.
struct SameDeadline {
    const char* name;
    std::vector<std::pair<int, Int>> timers; // (madeAt, delay), in creation order
};

void PrintTo(const SameDeadline& value, std::ostream* out)
{
    *out << value.name;
}

class TimersOrderTest : public TimersTest, public ::testing::WithParamInterface<SameDeadline> { };

} // namespace

TEST_P(TimersOrderTest, EqualDeadlinesRunInCreationOrder)
{
    std::vector<int> ran;
    int made = 0;
    int now = 0;
    for (auto [madeAt, delay] : GetParam().timers) {
        dsp::advance(std::chrono::milliseconds(madeAt - now));
        now = madeAt;
        setTimeout([&ran, index = made] { ran.push_back(index); }, delay);
        ++made;
    }
    dsp::advance(1s);
    settle();
    std::vector<int> expected;
    for (int i = 0; i < made; ++i)
        expected.push_back(i);
    EXPECT_EQ(ran, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimersOrderTest,
    ::testing::Values(
        SameDeadline { "MadeTogether",
            { { 0, 10 }, { 0, 10 }, { 0, 10 }, { 0, 10 }, { 0, 10 }, { 0, 10 }, { 0, 10 }, { 0, 10 } } },
        SameDeadline { "LaterWithAShorterDelay", { { 0, 30 }, { 10, 20 }, { 20, 10 }, { 25, 5 } } },
        SameDeadline { "ZeroDelays", { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } } }),
    [](const auto& info) { return std::string(info.param.name); });
