#include "platform/base/NSDate.h"
#include "platform/base/NSLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(DeveloperLog, CaptureCollectsWholeMessagesAndNests)
{
    devlog::Capture outer;
    NSLog("first");
    {
        devlog::Capture inner;
        NSLogf("frame = %d", 7);
        NSLog("two\nlines");
        EXPECT_EQ(inner.lines(), (std::vector<std::string> { "frame = 7", "two\nlines" }));
    }
    NSLogf("%s", "");
    EXPECT_EQ(outer.lines(), (std::vector<std::string> { "first", "" }));
    EXPECT_TRUE(outer.contains("fir"));
    outer.clear();
    EXPECT_TRUE(outer.lines().empty());
}

TEST(DeveloperLog, LongFormattedTextsAreWhole)
{
    devlog::Capture log;
    std::string longText(10000, 'x');
    NSLogf("value--%s!", longText.c_str());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "value--" + longText + "!");
}

TEST(DeveloperLog, LinesFromManyThreadsArriveWhole)
{
    devlog::Capture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                NSLogf("thread %d line %d", t, i);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(log.lines().size(), 400u);
}

TEST(DeveloperLog, StderrLinesCarryTimeProcessAndThread)
{
    std::string line = devlog::formatLine("hello", 1797048306.25);
    std::regex shape(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.250 shellapp\[\d+:\d+\] hello$)");
    EXPECT_TRUE(std::regex_match(line, shape)) << line;

    // Without a sink, a message goes to stderr with the time of the date clock.
    setDateClock([] { return 1797048306.5; });
    testing::internal::CaptureStderr();
    NSLog("to stderr");
    std::string printed = testing::internal::GetCapturedStderr();
    setDateClock(nullptr);
    std::regex printedShape(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.500 shellapp\[\d+:\d+\] to stderr\n$)");
    EXPECT_TRUE(std::regex_match(printed, printedShape)) << printed;
}

} // namespace
