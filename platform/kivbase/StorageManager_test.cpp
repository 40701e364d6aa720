#include "platform/base/NSLog.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/kivbase/StorageManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

rt::Ref<NSString> u16(std::u16string text)
{
    return NSString::stringWithUTF16(std::move(text));
}

std::vector<std::string> keysOf(StorageDomain& storage)
{
    std::vector<std::string> out;
    auto keys = storage.getAllKeys();
    for (auto& key : keys->items())
        out.push_back(rt::dynamicCast<NSString>(key)->utf8());
    return out;
}

class StorageManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StorageManager::resetStorages();
        paths::setHomeDirectory(m_folder / "home");
    }
    void TearDown() override
    {
        StorageManager::resetStorages();
        paths::setHomeDirectory("");
    }
    rt::Ref<StorageDomain> storage(std::string_view domain = "app", std::string_view root = "data")
    {
        auto found = StorageManager::storageWithDomain(nsstr(domain).get());
        found->setRootPath(m_folder / root);
        return found;
    }
    // Pairs of the domain as the database file holds them.
    long long rowsOnDisk(std::string_view domain, std::string_view root = "data")
    {
        return StorageManager::committedPairCount(m_folder / root, domain);
    }

    TemporaryFolder m_folder;
};

TEST_F(StorageManagerTest, TextsOfEveryPlaneComeBackUnitForUnitAfterARestart)
{
    const std::u16string texts[] = {
        u"",
        u"plain",
        u"\u00e9\u4e2d\u6587",
        u"\U0001F600\U00010348",
        std::u16string(u"nul\0inside", 10),
        u"lone \xD800 high",
        u"lone \xDC00 low",
        u"\uFFFF\uFEFF",
    };
    {
        auto store = storage();
        for (auto& text : texts)
            ASSERT_TRUE(store->setItemPersistent(u16(u"k" + text).get(), u16(text).get()));
    }
    StorageManager::resetStorages();
    auto store = storage();
    EXPECT_EQ(store->length(), std::size(texts));
    for (auto& text : texts) {
        auto value = store->getItem(u16(u"k" + text).get());
        ASSERT_TRUE(value);
        EXPECT_EQ(value->utf16(), text);
    }
}

TEST_F(StorageManagerTest, KeysKeepTheOrderTheyWereFirstSetInAcrossRestarts)
{
    {
        auto store = storage();
        store->setItemPersistent(nsstr("b").get(), nsstr("1").get());
        store->setItem(nsstr("a").get(), nsstr("2").get());
        store->setItemPersistent(nsstr("c").get(), nsstr("3").get());
        store->setItemPersistent(nsstr("b").get(), nsstr("4").get()); // keeps its place
        store->removeItem(nsstr("c").get());
        store->setItemPersistent(nsstr("c").get(), nsstr("5").get()); // comes back at the end
        EXPECT_EQ(keysOf(*store), (std::vector<std::string> { "b", "a", "c" }));
        EXPECT_EQ(store->keyAtIndex(1)->utf8(), "a");
        EXPECT_FALSE(store->keyAtIndex(3));
    }
    StorageManager::resetStorages();
    auto store = storage();
    EXPECT_EQ(keysOf(*store), (std::vector<std::string> { "b", "a", "c" }));
    EXPECT_EQ(store->getItem(nsstr("b").get())->utf8(), "4");
}

TEST_F(StorageManagerTest, PlainWritesReachTheDiskWhenTheDomainIsSerialised)
{
    auto store = storage();
    store->setItemPersistent(nsstr("now").get(), nsstr("1").get());
    store->setItem(nsstr("later").get(), nsstr("2").get());
    EXPECT_EQ(rowsOnDisk("app"), 1);
    EXPECT_TRUE(store->hasPendingWrites());
    EXPECT_TRUE(StorageManager::serializeStorageWithDomain(nsstr("app").get()));
    EXPECT_EQ(rowsOnDisk("app"), 2);
    EXPECT_FALSE(store->hasPendingWrites());
}

TEST_F(StorageManagerTest, RemovalAndClearAreCommittedAtOnce)
{
    auto store = storage();
    store->setItemPersistent(nsstr("a").get(), nsstr("1").get());
    store->setItemPersistent(nsstr("b").get(), nsstr("2").get());
    store->setItem(nsstr("pending").get(), nsstr("3").get());
    EXPECT_TRUE(store->removeItem(nsstr("a").get()));
    EXPECT_TRUE(store->removeItem(nsstr("missing").get()));
    EXPECT_EQ(rowsOnDisk("app"), 1);
    EXPECT_TRUE(store->clear());
    EXPECT_EQ(rowsOnDisk("app"), 0);
    EXPECT_EQ(store->length(), 0u);
    EXPECT_FALSE(store->hasPendingWrites()); // a cleared pending pair is not written later
}

TEST_F(StorageManagerTest, DomainsSharingARootStaySeparate)
{
    auto one = storage("one");
    auto two = storage("two");
    one->setItemPersistent(nsstr("k").get(), nsstr("1").get());
    two->setItemPersistent(nsstr("k").get(), nsstr("2").get());
    two->clear();
    StorageManager::resetStorages();
    EXPECT_EQ(storage("one")->getItem(nsstr("k").get())->utf8(), "1");
    EXPECT_FALSE(storage("two")->getItem(nsstr("k").get()));
}

TEST_F(StorageManagerTest, MovingTheRootWritesPendingPairsToTheOldRootFirst)
{
    auto store = StorageManager::storageWithDomain(nsstr("app").get());
    EXPECT_EQ(store->rootPath(), "");
    store->setItem(nsstr("early").get(), nsstr("1").get());
    store->setRootPath(m_folder / "data");
    EXPECT_FALSE(store->getItem(nsstr("early").get()));
    EXPECT_EQ(rowsOnDisk("app", "home/Library/Storage"), 1);
}

TEST_F(StorageManagerTest, AnUnwritableRootRefusesPersistentWritesAndKeepsNothing)
{
    devlog::Capture log;
    m_folder.write("blocker", "a file where a folder should be");
    auto store = storage("app", "blocker/data");
    EXPECT_FALSE(store->setItemPersistent(nsstr("k").get(), nsstr("v").get()));
    EXPECT_FALSE(store->getItem(nsstr("k").get()));
    EXPECT_TRUE(store->setItem(nsstr("k").get(), nsstr("v").get())); // memory only ...
    EXPECT_FALSE(store->serialize()); // ... and it stays pending
    EXPECT_TRUE(store->hasPendingWrites());
    EXPECT_TRUE(log.contains("cannot open"));
}

TEST_F(StorageManagerTest, AnAnsweredPersistentWriteSurvivesAKilledProcess)
{
    storage()->getItem(nsstr("warm").get()); // the database exists before the child writes
    // The child opens the file itself: a connection must not cross a fork.
    StorageManager::resetStorages();
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        bool written = storage()->setItemPersistent(nsstr("k").get(), nsstr("survives").get());
        ::kill(::getpid(), written ? SIGKILL : SIGTERM);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
    StorageManager::resetStorages();
    auto value = storage()->getItem(nsstr("k").get());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->utf8(), "survives");
}

TEST_F(StorageManagerTest, CallsFromManyThreadsLoseNothing)
{
    constexpr int kThreads = 8, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                auto store = StorageManager::storageWithDomain(nsstr("app").get());
                std::string key = std::to_string(t) + "-" + std::to_string(i);
                if (i % 2)
                    store->setItemPersistent(nsstr(key).get(), nsstr(key).get());
                else
                    store->setItem(nsstr(key).get(), nsstr(key).get());
                (void)store->getAllKeys();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    StorageManager::resetStorages();
    auto store = StorageManager::storageWithDomain(nsstr("app").get());
    EXPECT_EQ(store->length(), static_cast<size_t>(kThreads * kEach));
}

} // namespace
