// The set-up the script engine's tests share: a context of the test's own, and an evaluation that
// fails the running test with the script's message when the script throws.
#pragma once

#include "platform/javascriptcore/Context.h"

#include <gtest/gtest.h>

#include <string_view>

// The completion value of `script` in `context`; when it throws, the running test fails with the
// script's message and the value is undefined, so the test goes on to report what else differs.
inline jsc::Value evaluateOrFail(jsc::Context& context, std::string_view script)
{
    auto result = context.evaluate(script);
    EXPECT_TRUE(result) << script << ": " << (result ? "" : result.error().message);
    return result ? *result : jsc::Value();
}

// Overwrites the stack below the caller, so that no stale pointer to a collectable object stays
// there for the collector's conservative stack scan to find.
[[gnu::noinline]] inline void scrubStack()
{
    volatile char scratch[64 * 1024];
    for (auto& byte : scratch)
        byte = 0;
}

// A test with a fresh context, torn down with the test.
class ScriptTest : public ::testing::Test {
protected:
    jsc::Value eval(std::string_view script) { return evaluateOrFail(m_context, script); }

    jsc::Context m_context;
};
