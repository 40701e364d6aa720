// What the brush tests share: the shipped brush shapes, a fixture that leaves no cache and no
// background render behind, and a wait for a loader's completion on the virtual clock.
#pragma once

#include "editor/KWBrush.h"
#include "editor/KWBrushCache.h"

#include "platform/base/NSBundle.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/WorkerPool.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

// Virtual time a test gives a loader's render on the background queue: it moves on only after
// the worker pool had its moment, so a sanitizer build's slow render still ends inside it.
inline constexpr std::chrono::seconds kKWBrushLoadDeadline { 120 };

// The editor's shipped bundle, where the chalk texture, the smear shape and the stamps lie.
inline rt::Ref<NSBundle> kwBrushShippedBundle()
{
    return NSBundle::bundleWithPath(std::string(ZYL_RESOURCES_DIR) + "/JZMediaEditingController.bundle");
}

inline void kwBrushPostMemoryWarning()
{
    NSNotificationCenter::defaultCenter()->postNotificationName(
        "UIApplicationDidReceiveMemoryWarningNotification");
}

// One loader's answer: whether it came, what it said, and whether it came on the main thread.
struct KWBrushLoadAnswer final {
    struct State final {
        int calls { 0 };
        bool success { false };
        bool onMain { false };
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    KWBrushLoadCompletion completion() const
    {
        auto s = state;
        return [s](bool success) {
            ++s->calls;
            s->success = success;
            s->onMain = dsp::Queue::main().isCurrent();
        };
    }
    int calls() const { return state->calls; }
    bool success() const { return state->success; }
    bool onMain() const { return state->onMain; }
    // Runs the main loop until the answer came; false when it never did.
    bool wait() const
    {
        auto s = state;
        return dsp::runUntil(dsp::Clock::now() + kKWBrushLoadDeadline, [s] { return s->calls > 0; });
    }
};

class KWBrushTestBase : public ::testing::Test {
protected:
    void SetUp() override { KWBrushCache::free(); }
    void TearDown() override
    {
        // A render still running would store into the next test's cache.
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        KWBrushCache::free();
    }

    dsp::VirtualClockScope clock;
};
