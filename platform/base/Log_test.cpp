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

// A text written on one line stays one line whatever it holds: every control character, and the
// Unicode line and paragraph separators, come out escaped; other text, accents and emoji among it,
// as it is.
TEST(DeveloperLog, OneLineTextsEscapeEveryLineBreakAndControlCharacter)
{
    struct Case {
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        { "plain \"quoted\" back\\slash", "plain \"quoted\" back\\slash" },
        { "one\ntwo\r\tthree", R"(one\ntwo\r\tthree)" },
        { std::string("nul\0end", 7), R"(nul\u0000end)" },
        { "\x1b[31mred\x1b[0m", R"(\u001B[31mred\u001B[0m)" },
        { "bell\a form\f \x1f \x7f", R"(bell\u0007 form\u000C \u001F \u007F)" },
        { "next\xc2\x85line \xc2\x80 \xc2\x9f", R"(next\u0085line \u0080 \u009F)" },
        { "line\xe2\x80\xa8para\xe2\x80\xa9"
          "end",
            R"(line\u2028para\u2029end)" },
        // Neighbours of the separators and of the second control set pass through.
        { "\xe2\x80\xa7 \xe2\x80\xaa \xc2\xa0 \xc3\xa9 \xf0\x9f\x99\x82",
            "\xe2\x80\xa7 \xe2\x80\xaa \xc2\xa0 \xc3\xa9 \xf0\x9f\x99\x82" },
        // A sequence cut short at the end is left as it is.
        { "cut\xe2\x80", "cut\xe2\x80" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(devlog::oneLine(c.text), c.line);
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
