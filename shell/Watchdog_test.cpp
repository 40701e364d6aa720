#include "shell/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// What the main thread is doing, as the watchdog's probe sees it.
std::atomic<bool> g_inScript { false };
bool inScript()
{
    return g_inScript.load();
}

// The main thread after the timeout: `native` of work that is no script, then `script` of a script,
// then an orderly end (status 7). The watchdog's own end is status 1.
void holdTheMainThread(std::chrono::milliseconds native, std::chrono::milliseconds script,
    std::chrono::milliseconds nativeAllowance)
{
    Watchdog watchdog(0.05, 250ms, inScript, nativeAllowance);
    while (!watchdog.stopRequested())
        std::this_thread::sleep_for(1ms);
    g_inScript = false;
    std::this_thread::sleep_for(native);
    g_inScript = true;
    std::this_thread::sleep_for(script);
    ::_exit(7);
}

struct HoldCase {
    const char* name;
    std::chrono::milliseconds native;
    std::chrono::milliseconds script;
    std::chrono::milliseconds nativeAllowance;
    bool endsInOrder;
};

const HoldCase kHoldCases[] = {
    // Painting a screen of cells may take seconds on a loaded machine: the run still ends in order.
    { "LongNativeWorkIsWaitedFor", 1500ms, 0ms, 10s, true },
    // A script that holds the thread costs the orderly end, at once or after native work.
    { "AScriptHoldingTheThreadEndsIt", 0ms, 60s, 10s, false },
    { "AScriptAfterNativeWorkEndsIt", 600ms, 60s, 10s, false },
    // Native work that never ends is not waited for beyond the allowance.
    { "NativeWorkPastTheAllowanceEndsIt", 60s, 0ms, 300ms, false },
};

class WatchdogHold : public ::testing::TestWithParam<HoldCase> { };

TEST_P(WatchdogHold, OnlyAScriptOrEndlessWorkCostsTheOrderlyEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto& param = GetParam();
    if (param.endsInOrder) {
        EXPECT_EXIT(holdTheMainThread(param.native, param.script, param.nativeAllowance),
            ::testing::ExitedWithCode(7), "timed out after");
    } else {
        EXPECT_EXIT(holdTheMainThread(param.native, param.script, param.nativeAllowance),
            ::testing::ExitedWithCode(1), "the main thread did not finish in time");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchdogHold, ::testing::ValuesIn(kHoldCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
