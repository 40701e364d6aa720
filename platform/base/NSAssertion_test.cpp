#include "platform/base/NSAssertion.h"

#include "platform/base/NSLog.h"
#include "platform/runtime/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(NSAssertion, WithoutHandlerLogsAndRaisesInconsistency)
{
    devlog::Capture log;
    try {
        NSAssertionFailure("Widget", "the widget needs a frame");
        FAIL() << "no exception";
    } catch (const rt::Exception& e) {
        EXPECT_EQ(e.name(), rt::kInternalInconsistencyException);
        EXPECT_EQ(e.reason(), "the widget needs a frame");
    }
    EXPECT_TRUE(log.contains("*** Assertion failure in Widget: the widget needs a frame"));
}

TEST(NSAssertion, HandlersNestRecordAndRestore)
{
    devlog::Capture log;
    std::vector<std::string> outer;
    {
        ScopedNSAssertionHandler outerScope([&outer](std::string_view message, std::string_view file) {
            outer.push_back(std::string(file) + "|" + std::string(message));
        });
        std::vector<std::string> inner;
        {
            ScopedNSAssertionHandler innerScope(
                [&inner](std::string_view message, std::string_view) { inner.emplace_back(message); });
            NSAssertionFailure("A", "first");
        }
        NSAssertionFailure("B", "second\nline");
        EXPECT_EQ(inner, std::vector<std::string> { "first" });
        EXPECT_EQ(outer, std::vector<std::string> { "B|second\nline" });
    }
    // The log keeps the failure on one line.
    EXPECT_TRUE(log.contains("*** Assertion failure in B: second\\nline"));
    EXPECT_THROW(NSAssertionFailure("C", "third"), rt::Exception);
}

TEST(NSAssertion, AHandlerMayFailAgainWithoutDeadlock)
{
    devlog::Capture log;
    std::vector<std::string> seen;
    ScopedNSAssertionHandler scope([&seen](std::string_view message, std::string_view) {
        seen.emplace_back(message);
        if (seen.size() == 1)
            NSAssertionFailure("again", "nested");
    });
    NSAssertionFailure("once", "outer");
    EXPECT_EQ(seen, (std::vector<std::string> { "outer", "nested" }));
}

TEST(NSAssertion, FailuresFromOtherThreadsReachTheHandler)
{
    devlog::Capture log;
    std::mutex lock;
    int count = 0;
    ScopedNSAssertionHandler scope([&](std::string_view, std::string_view) {
        std::lock_guard guard(lock);
        ++count;
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] {
            for (int j = 0; j < 50; ++j)
                NSAssertionFailure("thread", "failure");
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(count, 200);
}

} // namespace
