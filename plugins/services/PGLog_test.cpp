#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSUserDefaults.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/kivbase/QNDCore.h"
#include "plugins/services/LCLog.h"
#include "plugins/services/PGLog.h"
#include "plugins/services/ServicePluginHarness_test.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string kMarker = "\xFF\xFF\xFF\xFF";

// Waits until the engine's background queue has written everything queued before.
void drainBackgroundQueue()
{
    dsp::Semaphore done;
    QNDCore::runInBackgroud([&] { done.signal(); });
    done.wait();
}

std::string line(char fill, size_t length)
{
    return std::string(length - 2, fill) + "\r\n";
}

class LCLogTest : public ::testing::Test {
protected:
    std::string file(std::string_view name) const
    {
        return TemporaryFolder::read(m_harness.logPath() + "/" + std::string(name));
    }
    bool exists(std::string_view name) const
    {
        return std::filesystem::exists(m_harness.logPath() + "/" + std::string(name));
    }
    std::string currentName() const
    {
        auto name = NSUserDefaults::standardUserDefaults()->stringForKey(LCLog::kCurrentFileNameKey);
        return name ? name->utf8() : "(none)";
    }
    void log(const std::string& text) { m_log->logToLCDebugConsole(text); }
    void resignActive() { m_center->postNotificationName(LCLog::kWillResignActiveNotification); }

    ServicePluginHarness m_harness;
    rt::Ref<NSNotificationCenter> m_center { rt::make<NSNotificationCenter>() };
    rt::Ref<LCLog> m_log { LCLog::logWithRootPath(m_harness.logPath(), m_center.get()) };
};

TEST_F(LCLogTest, TheFirstLineReplacesAnOldFirstFile)
{
    m_harness.folder().write("home/apps/app/log/lc.log", "from an earlier run");
    log("[log] : first\r\n");
    drainBackgroundQueue();
    EXPECT_EQ(file("lc.log"), "[log] : first\r\n");
    EXPECT_EQ(currentName(), "lc.log");
}

TEST_F(LCLogTest, AFullFileLinksToTheNextAndTheLineGoesThere)
{
    // Eleven lines of 1000 bytes: 10000 bytes are not more than 10239, so the eleventh still fits.
    for (char c = 'a'; c < 'a' + 11; ++c)
        log(line(c, 1000));
    log(line('z', 10));
    drainBackgroundQueue();
    std::string first;
    for (char c = 'a'; c < 'a' + 11; ++c)
        first += line(c, 1000);
    EXPECT_EQ(file("lc.log"), first + kMarker + "lc0.log" + kMarker);
    EXPECT_EQ(file("lc0.log"), line('z', 10));
    EXPECT_EQ(currentName(), "lc0.log");
}

TEST_F(LCLogTest, LinesFromTheStaleInstanceWarningLeaveNoTrace)
{
    log("[ERROR] : Error: [JS Framework] Using invalid instance id 7\r\n");
    log("[log] : kept\r\n");
    drainBackgroundQueue();
    EXPECT_EQ(file("lc.log"), "[log] : kept\r\n");
}

TEST_F(LCLogTest, ResigningActiveLinksTheLastFileBackToTheFirst)
{
    // One 10240-byte line per file: each next line moves on. lc.log, lc0.log, lc1.log, lc2.log.
    for (char c : { 'a', 'b', 'c', 'd' })
        log(line(c, 10240));
    resignActive();
    log("[log] : after\r\n");
    log(line('e', 10240));
    log("[log] : next\r\n");
    drainBackgroundQueue();
    EXPECT_EQ(file("lc2.log"), line('d', 10240) + kMarker + "lc.log" + kMarker);
    // The chain starts again with a new first file; the numbers go on.
    EXPECT_EQ(file("lc.log"), "[log] : after\r\n" + line('e', 10240) + kMarker + "lc3.log" + kMarker);
    EXPECT_EQ(file("lc3.log"), "[log] : next\r\n");
    EXPECT_EQ(currentName(), "lc3.log");
}

TEST_F(LCLogTest, ResigningActiveOnTheFirstFileChangesNothing)
{
    log("[log] : one\r\n");
    resignActive();
    log("[log] : two\r\n");
    drainBackgroundQueue();
    EXPECT_EQ(file("lc.log"), "[log] : one\r\n[log] : two\r\n");
    EXPECT_EQ(currentName(), "lc.log");
}

TEST_F(LCLogTest, ARemovedCurrentFileComesBackForTheNextLine)
{
    log("[log] : one\r\n");
    drainBackgroundQueue();
    std::filesystem::remove(m_harness.logPath() + "/lc.log");
    log("[log] : two\r\n");
    drainBackgroundQueue();
    EXPECT_EQ(file("lc.log"), "[log] : two\r\n");
}

TEST(PGLog, ALineGoesToTheDatedFileTheDeveloperLogAndTheChain)
{
    ServicePluginHarness harness;
    LCLog::resetSharedInstance();
    devlog::Capture developerLog;
    auto plugin = harness.make<PGLog>();
    EXPECT_TRUE(ServicePluginHarness::asyncCall(*plugin, "logLevel", R"(["warn","x"])"));
    ServicePluginHarness::asyncCall(*plugin, "logLevel", R"(["log",{"a":1}])");
    ServicePluginHarness::asyncCall(*plugin, "logLevel", "[]"); // nothing to log
    plugin->onMessage(
        NSDictionary::dictionary({ { nsstr("l"), nsstr("info") }, { nsstr("m"), nsstr("chain only") } })
            .get());
    drainBackgroundQueue();
    std::string dated = harness.logPath() + "/" + QNDLOG::fileNameWithDate();
    EXPECT_EQ(TemporaryFolder::read(dated), "[warn] : x\r\n[log] : {\n    a = 1;\n}\r\n");
    EXPECT_TRUE(developerLog.contains("[warn] : x\r\n"));
    EXPECT_FALSE(developerLog.contains("chain only"));
    EXPECT_EQ(TemporaryFolder::read(harness.logPath() + "/lc.log"),
        "[warn] : x\r\n[log] : {\n    a = 1;\n}\r\n[info] : chain only\r\n");
    // clear removes the dated files only.
    ServicePluginHarness::asyncCall(*plugin, "clear", "[]");
    EXPECT_FALSE(std::filesystem::exists(dated));
    EXPECT_TRUE(std::filesystem::exists(harness.logPath() + "/lc.log"));
    LCLog::resetSharedInstance();
}

TEST(PGLog, ValuesArePrintedAsThePlatformPrintsThem)
{
    struct Case {
        rt::Id level;
        rt::Id message;
        const char* line;
    } cases[] = {
        { nsstr("warn"), nsstr("x"), "[warn] : x\r\n" },
        { nullptr, nsstr("x"), "[(null)] : x\r\n" },
        { nsstr("log"), NSNumber::numberWithDouble(1.5), "[log] : 1.5\r\n" },
        { nsstr("log"), rt::Id(NSNull::null()), "[log] : <null>\r\n" },
    };
    for (auto& c : cases)
        EXPECT_EQ(PGLog::lineFor(c.level.get(), c.message.get()), c.line);
}

} // namespace
