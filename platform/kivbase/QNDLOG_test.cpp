#include "platform/base/NSDate.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/kivbase/QNDLOG.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

namespace {

std::set<std::string> filesIn(const std::string& directory)
{
    std::set<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

class QNDLOGTest : public ::testing::Test {
protected:
    QNDLOGTest()
    {
        m_logger->setLogPath(m_folder / "log");
        m_logger->setLogFile(m_folder / ("log/" + QNDLOG::fileNameWithDate()));
        m_logger->setLogType(QNDLogType::File);
    }
    TemporaryFolder m_folder;
    rt::Ref<QNDLOG> m_logger { rt::make<QNDLOG>() };
};

TEST_F(QNDLOGTest, LinesAreAppendedAsGivenAndOnlyWhenTheTypeWritesFiles)
{
    EXPECT_TRUE(m_logger->write("[log] : one\r\n"));
    EXPECT_TRUE(m_logger->write(nsstr("[warn] : \xE4\xB8\xAD\r\n").get()));
    m_logger->setLogType(QNDLogType::Off);
    EXPECT_FALSE(m_logger->write("[log] : dropped\r\n"));
    EXPECT_EQ(TemporaryFolder::read(m_logger->logFile()), "[log] : one\r\n[warn] : \xE4\xB8\xAD\r\n");
}

TEST_F(QNDLOGTest, LinesFromManyThreadsNeverInterleave)
{
    std::vector<std::thread> threads;
    for (char c = 'a'; c < 'e'; ++c) {
        threads.emplace_back([this, c] {
            for (int i = 0; i < 200; ++i)
                m_logger->write(std::string(100, c) + "\n");
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::string text = TemporaryFolder::read(m_logger->logFile());
    ASSERT_EQ(text.size(), 4u * 200u * 101u);
    for (size_t line = 0; line < text.size(); line += 101)
        EXPECT_EQ(text.substr(line, 100), std::string(100, text[line]));
}

TEST_F(QNDLOGTest, OutdatedFilesGoAndOtherFilesStay)
{
    double now = currentTimeIntervalSince1970();
    std::string recent = QNDLOG::fileNameWithDate(now - 7 * 86400.0);
    std::string old = QNDLOG::fileNameWithDate(now - 9 * 86400.0);
    for (auto& name : { recent, old, std::string("lc.log"), std::string("notes.txt") })
        m_folder.write("log/" + name, "x");
    m_logger->write("today\n");
    m_logger->clearOutDatelog();
    EXPECT_EQ(filesIn(m_folder / "log"),
        (std::set<std::string> { recent, QNDLOG::fileNameWithDate(), "lc.log", "notes.txt" }));
    m_logger->clear();
    EXPECT_EQ(filesIn(m_folder / "log"), (std::set<std::string> { "lc.log", "notes.txt" }));
    m_logger->write("again\n");
    EXPECT_EQ(TemporaryFolder::read(m_logger->logFile()), "again\n");
}

TEST(QNDLOG, DatedNamesAreRecognisedExactly)
{
    struct Case {
        const char* name;
        bool dated;
    } cases[] = {
        { "2024-05-01.log", true },
        { "2024-5-01.log", false },
        { "2024-05-01.txt", false },
        { "lc.log", false },
        { "x2024-05-01.log", false },
        { "2024-05-0a.log", false },
    };
    for (auto& c : cases)
        EXPECT_EQ(QNDLOG::isDatedFileName(c.name), c.dated) << c.name;
    EXPECT_TRUE(QNDLOG::isDatedFileName(QNDLOG::fileNameWithDate()));
}

} // namespace
