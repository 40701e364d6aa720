#include "platform/dispatch/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(ThreadTest, TestThreadIsTheMainThreadNamedMainUntilRenamed)
{
    EXPECT_TRUE(dsp::isMainThread());
    EXPECT_EQ(dsp::currentThreadName(), "main");
    dsp::setCurrentThreadName("ui");
    EXPECT_EQ(dsp::currentThreadName(), "ui");
    dsp::setCurrentThreadName("");
    EXPECT_EQ(dsp::currentThreadName(), "main");
}

TEST(ThreadTest, OtherThreadsAreUnnamedAndNamedIndependently)
{
    bool isMain = true;
    std::string before;
    std::string after;
    std::thread worker([&] {
        isMain = dsp::isMainThread();
        before = dsp::currentThreadName();
        dsp::setCurrentThreadName("loader");
        after = dsp::currentThreadName();
    });
    worker.join();
    EXPECT_FALSE(isMain);
    EXPECT_EQ(before, "");
    EXPECT_EQ(after, "loader");
    EXPECT_EQ(dsp::currentThreadName(), "main");
}

} // namespace
