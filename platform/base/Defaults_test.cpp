#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSUserDefaults.h"
#include "platform/base/Paths.h"
#include "platform/base/PropertyList.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// Points the home directory at a fresh folder for the test and forgets the standard defaults.
class HomeFixture : public testing::Test {
protected:
    void SetUp() override
    {
        paths::setHomeDirectory(m_folder.path());
        NSUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override
    {
        NSUserDefaults::resetStandardUserDefaults();
        paths::setHomeDirectory("");
    }

    rt::Ref<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }
    // Reads the defaults again from disk, as the next start of the process would.
    rt::Ref<NSUserDefaults> reloaded()
    {
        NSUserDefaults::resetStandardUserDefaults();
        return NSUserDefaults::standardUserDefaults();
    }

    TemporaryFolder m_folder;
};

using Defaults = HomeFixture;
using Paths = HomeFixture;

TEST_F(Defaults, EveryChangeReachesTheFileWithoutSynchronize)
{
    defaults()->setObject(nsstr("lc3.log"), "kLCLogCurrentFileNameKey");
    defaults()->setInteger(0, "WebKitCacheModelPreferenceKey");
    defaults()->setBool(false, "WebKitDiskImageCacheEnabled");
    defaults()->setDouble(2.5, "ratio");
    defaults()->setObject(NSArray::array({ nsstr("a"), NSNumber::numberWithInt(1) }), "list");

    EXPECT_EQ(NSUserDefaults::standardPath(), m_folder / "Library/Preferences/shellapp.plist");
    auto again = reloaded();
    EXPECT_EQ(again->stringForKey("kLCLogCurrentFileNameKey")->utf8(), "lc3.log");
    auto cacheModel = rt::dynamicCast<NSNumber>(again->objectForKey("WebKitCacheModelPreferenceKey"));
    ASSERT_TRUE(cacheModel);
    EXPECT_FALSE(cacheModel->isBoolean());
    EXPECT_EQ(cacheModel->longLongValue(), 0);
    auto diskCache = rt::dynamicCast<NSNumber>(again->objectForKey("WebKitDiskImageCacheEnabled"));
    ASSERT_TRUE(diskCache);
    EXPECT_TRUE(diskCache->isBoolean());
    EXPECT_EQ(again->doubleForKey("ratio"), 2.5);
    EXPECT_EQ(again->arrayForKey("list")->count(), 2u);

    // The file is an ordinary XML property list.
    std::string text = TemporaryFolder::read(NSUserDefaults::standardPath());
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(
        text.find("<key>kLCLogCurrentFileNameKey</key>\n\t<string>lc3.log</string>"), std::string::npos);
}

TEST_F(Defaults, RemovingPersistsToo)
{
    defaults()->setObject(nsstr("v"), "one");
    defaults()->setObject(nsstr("v"), "two");
    defaults()->removeObjectForKey("one");
    defaults()->setObject(nullptr, "two"); // nothing removes
    auto again = reloaded();
    EXPECT_FALSE(again->objectForKey("one"));
    EXPECT_FALSE(again->objectForKey("two"));
    EXPECT_EQ(again->dictionaryRepresentation()->count(), 0u);
}

TEST_F(Defaults, StoresACopyAndRefusesWhatIsNoPropertyList)
{
    auto list = NSMutableArray::array();
    list->addObject(nsstr("first"));
    defaults()->setObject(list, "list");
    list->addObject(nsstr("second"));
    EXPECT_EQ(defaults()->arrayForKey("list")->count(), 1u);
    EXPECT_FALSE(defaults()->arrayForKey("list")->isMutable());

    EXPECT_THROW(defaults()->setObject(NSNull::null(), "null"), rt::Exception);
    EXPECT_THROW(defaults()->setObject(NSArray::array({ NSNull::null() }), "nested"), rt::Exception);
    EXPECT_FALSE(reloaded()->objectForKey("null"));
}

TEST_F(Defaults, TypedReadsConvertLikeThePlatform)
{
    struct Case {
        rt::Id value;
        long integer;
        bool boolean;
        double real;
        const char* text; // nullptr: no text
    } cases[] = {
        { nsstr("12abc"), 12, true, 12, "12abc" },
        { nsstr("  -7"), -7, true, -7, "  -7" },
        { nsstr("YES"), 0, true, 0, "YES" },
        { nsstr("true"), 0, true, 0, "true" },
        { nsstr("no"), 0, false, 0, "no" },
        { nsstr("007"), 7, true, 7, "007" },
        { nsstr("0.5"), 0, false, 0.5, "0.5" },
        { nsstr("99999999999999999999"), LONG_MAX, true, 1e20, "99999999999999999999" },
        { NSNumber::numberWithDouble(3.75), 3, true, 3.75, "3.75" },
        { NSNumber::numberWithBool(true), 1, true, 1, "1" },
        { NSArray::array({}), 0, false, 0, nullptr },
    };
    for (auto& c : cases) {
        defaults()->setObject(c.value, "key");
        SCOPED_TRACE(c.value->describe());
        EXPECT_EQ(defaults()->integerForKey("key"), c.integer);
        EXPECT_EQ(defaults()->boolForKey("key"), c.boolean);
        EXPECT_DOUBLE_EQ(defaults()->doubleForKey("key"), c.real);
        auto text = defaults()->stringForKey("key");
        EXPECT_EQ(text ? text->utf8() : "(none)", c.text ? c.text : "(none)");
    }
    EXPECT_EQ(defaults()->integerForKey("absent"), 0);
    EXPECT_FALSE(defaults()->stringForKey("absent"));
}

TEST_F(Defaults, AMalformedFileGivesEmptyDefaultsAndALogLine)
{
    std::filesystem::create_directories(m_folder / "Library/Preferences");
    m_folder.write("Library/Preferences/shellapp.plist", "<plist><dict><key>k</key>");
    devlog::Capture log;
    EXPECT_EQ(defaults()->dictionaryRepresentation()->count(), 0u);
    EXPECT_TRUE(log.contains("Ignoring malformed user defaults"));
    // The next change writes a sound file over it.
    defaults()->setObject(nsstr("v"), "k");
    EXPECT_EQ(reloaded()->stringForKey("k")->utf8(), "v");
}

TEST_F(Defaults, ANewHomeDirectoryMeansNewDefaults)
{
    defaults()->setObject(nsstr("first home"), "where");
    TemporaryFolder other;
    paths::setHomeDirectory(other.path());
    EXPECT_FALSE(defaults()->objectForKey("where"));
    paths::setHomeDirectory(m_folder.path());
    EXPECT_EQ(defaults()->stringForKey("where")->utf8(), "first home");
}

TEST_F(Defaults, SettingTheHeldValueWritesNothing)
{
    std::string file = NSUserDefaults::standardPath();
    defaults()->setObject(nsstr("v"), "k");
    defaults()->setInteger(1, "n");
    ASSERT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove(file);
    defaults()->setObject(nsstr("v"), "k");
    defaults()->setInteger(1, "n");
    EXPECT_TRUE(defaults()->synchronize());
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing changed since this store wrote it";

    // A boolean in place of the number 1 is a change.
    defaults()->setBool(true, "n");
    ASSERT_TRUE(std::filesystem::exists(file));
    auto kept = rt::dynamicCast<NSNumber>(reloaded()->objectForKey("n"));
    ASSERT_TRUE(kept);
    EXPECT_STREQ(kept->objCType(), rt::dynamicCast<NSNumber>(NSNumber::numberWithBool(true))->objCType());
    EXPECT_EQ(defaults()->stringForKey("k")->utf8(), "v");

    // A store that has not written its file yet writes it when asked.
    std::filesystem::remove(file);
    EXPECT_TRUE(reloaded()->synchronize());
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(Defaults, ReachableByNameThroughTheRuntime)
{
    auto store = rt::send<rt::Ref<NSUserDefaults>>(
        rt::classFromString("NSUserDefaults"), rt::sel("standardUserDefaults"));
    ASSERT_TRUE(store);
    rt::send<void>(store, rt::sel("setObject:forKey:"), nsstr("authorized"), nsstr("pushAlert"));
    rt::send<void>(store, rt::sel("setInteger:forKey:"), 5L, nsstr("count"));
    EXPECT_TRUE(rt::send<bool>(store, rt::sel("synchronize")));
    EXPECT_EQ(reloaded()->stringForKey("pushAlert")->utf8(), "authorized");
    EXPECT_EQ(rt::send<long>(defaults(), rt::sel("integerForKey:"), nsstr("count")), 5);

    // A store allocated by the runtime has no file and keeps its values in memory.
    auto memoryOnly = rt::dynamicCast<NSUserDefaults>(rt::classFromString("NSUserDefaults")->alloc());
    ASSERT_TRUE(memoryOnly);
    memoryOnly->setObject(nsstr("v"), "k");
    EXPECT_EQ(memoryOnly->stringForKey("k")->utf8(), "v");
    EXPECT_TRUE(memoryOnly->synchronize());
}

TEST_F(Paths, DerivedDirectoriesAreMadeOnDemand)
{
    struct Case {
        std::string path;
        const char* relative;
    } cases[] = {
        { paths::documentsDirectory(), "Documents" },
        { paths::libraryDirectory(), "Library" },
        { paths::cachesDirectory(), "Library/Caches" },
        { paths::preferencesDirectory(), "Library/Preferences" },
        { paths::temporaryDirectory(), "tmp" },
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.path, m_folder / c.relative);
        EXPECT_TRUE(std::filesystem::is_directory(c.path)) << c.path;
    }
    EXPECT_EQ(NSHomeDirectory()->utf8(), m_folder.path());
    EXPECT_EQ(NSTemporaryDirectory()->utf8(), m_folder / "tmp/");
    auto caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask);
    ASSERT_EQ(caches->count(), 1u);
    EXPECT_EQ(caches->items()[0]->describe(), m_folder / "Library/Caches");

    // A home removed under the process comes back when next asked for.
    std::filesystem::remove_all(m_folder / "Library");
    EXPECT_TRUE(std::filesystem::is_directory(paths::cachesDirectory()));
}

TEST_F(Paths, HomeIsMadeAbsoluteAndNormal)
{
    paths::setHomeDirectory(m_folder / "a/../b/");
    EXPECT_EQ(paths::homeDirectory(), m_folder / "b");
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "b"));
}

// Sets or clears an environment variable for one scope.
class ScopedEnvironment final {
public:
    ScopedEnvironment(const char* name, const char* value)
        : m_name { name }
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(PathsDefault, FollowsXdgDataHomeElseTheUsersHome)
{
    ScopedEnvironment home("HOME", "/home/someone");
    {
        ScopedEnvironment data("XDG_DATA_HOME", "/data/");
        EXPECT_EQ(paths::defaultHomeDirectory(), "/data/shellapp");
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", "relative/ignored");
        EXPECT_EQ(paths::defaultHomeDirectory(), "/home/someone/.local/share/shellapp");
    }
    ScopedEnvironment data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(paths::defaultHomeDirectory(), "/home/someone/.local/share/shellapp");
}

} // namespace
