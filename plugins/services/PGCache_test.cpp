#include "platform/base/NSHTTPCookieStorage.h"
#include "platform/base/NSURLCache.h"
#include "platform/dispatch/MainLoop.h"
#include "plugins/services/PGCache.h"
#include "plugins/services/ServicePluginHarness_test.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class PGCacheTest : public ::testing::Test {
protected:
    std::string caches() const { return m_harness.folder() / "home/Library/Caches"; }
    // Runs the main loop until the next answer.
    void runUntilAnswered()
    {
        m_answers.setOnAnswer([] { dsp::stopMainLoop(); });
        dsp::runMainLoop();
        m_answers.setOnAnswer(nullptr);
    }

    dsp::VirtualClockScope m_clock;
    ServicePluginHarness m_harness;
    AnswerRecorder m_answers;
    rt::Ref<PGCache> m_cache { m_harness.make<PGCache>() };
};

TEST_F(PGCacheTest, ClearEmptiesTheCookiesTheURLCacheAndTheCachesFolder)
{
    m_harness.folder().write("home/Library/Caches/a/b.bin", "12345");
    m_harness.folder().write("home/Library/Caches/c.txt", "x");
    auto* cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    cookies->setCookiesFromNetscapeLines({ "a.test\tFALSE\t/\tFALSE\t0\tk\tv" });
    NSURLCache::sharedURLCache()->storeCachedResponse("http://a.test/", NSData::dataWithText("body"));
    EXPECT_TRUE(ServicePluginHarness::asyncCall(*m_cache, "clear", R"(["c1"])"));
    EXPECT_EQ(m_answers.to("c1"),
        std::vector<std::string> { R"({"status":1,"message":"sucess","keepCallback":false})" });
    EXPECT_TRUE(std::filesystem::is_directory(caches()));
    EXPECT_TRUE(std::filesystem::is_empty(caches()));
    EXPECT_EQ(cookies->cookies()->count(), 0u);
    EXPECT_EQ(NSURLCache::sharedURLCache()->currentMemoryUsage(), 0u);
}

TEST_F(PGCacheTest, ClearSucceedsWithoutACachesFolderAndLeavesAnEmptyOne)
{
    std::filesystem::remove_all(caches());
    ServicePluginHarness::asyncCall(*m_cache, "clear", R"(["c1"])");
    EXPECT_EQ(m_answers.to("c1").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(caches()));
}

TEST_F(PGCacheTest, CalculateAnswersTheBytesBelowTheCachesFolder)
{
    m_harness.folder().write("home/Library/Caches/a/b.bin", std::string(1000, 'x'));
    m_harness.folder().write("home/Library/Caches/c.txt", "12345");
    ServicePluginHarness::asyncCall(*m_cache, "calculate", R"(["s1"])");
    runUntilAnswered();
    EXPECT_EQ(m_answers.to("s1"),
        std::vector<std::string> { R"({"status":1,"message":1005,"keepCallback":false})" });
    ServicePluginHarness::asyncCall(*m_cache, "clear", R"(["c1"])");
    ServicePluginHarness::asyncCall(*m_cache, "calculate", R"(["s2"])");
    runUntilAnswered();
    EXPECT_EQ(
        m_answers.to("s2"), std::vector<std::string> { R"({"status":1,"message":0,"keepCallback":false})" });
}

TEST_F(PGCacheTest, CallsWithoutArgumentsAreNotAnswered)
{
    m_harness.folder().write("home/Library/Caches/kept.txt", "x");
    ServicePluginHarness::asyncCall(*m_cache, "clear", "[]");
    ServicePluginHarness::asyncCall(*m_cache, "calculate", "[]");
    // Whatever the calls could have started has ended, whichever thread it ran on: the file is
    // still there.
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(10), [] { return !dsp::hasPendingWork(); }));
    EXPECT_TRUE(std::filesystem::exists(caches() + "/kept.txt"));
}

} // namespace
