#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/PropertyList.h"
#include "platform/kivbase/StorageManager.h"
#include "plugins/services/PGNStorage.h"
#include "plugins/services/PGNStorageLegacy.h"
#include "plugins/services/ServicePluginHarness_test.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>

namespace {

constexpr const char* kFailed
    = R"({"status":2,"message":{"code":-1,"message":"failed"},"keepCallback":false})";
constexpr const char* kEmpty = R"({"status":1,"message":{},"keepCallback":false})";

rt::Id uid(long long index)
{
    return NSDictionary::dictionary({ { nsstr("CF$UID"), NSNumber::numberWithLongLong(index) } });
}

// The keyed archive of a dictionary of texts, laid out as NSKeyedArchiver writes one; `mutableValues`
// archives the values as mutable texts ({"NS.string" = ...}).
std::vector<uint8_t> keyedArchive(
    const std::vector<std::pair<std::string, rt::Id>>& pairs, bool mutableValues = false)
{
    auto objects = NSMutableArray::array();
    objects->addObject(nsstr("$null"));
    auto root = NSMutableDictionary::dictionary();
    objects->addObject(root);
    auto keys = NSMutableArray::array();
    auto values = NSMutableArray::array();
    size_t classIndex = 2 + 2 * pairs.size(); // the dictionary's class; the text class follows it
    for (auto& [key, value] : pairs) {
        keys->addObject(uid(static_cast<long long>(objects->count())));
        objects->addObject(nsstr(key));
    }
    for (auto& [key, value] : pairs) {
        values->addObject(uid(static_cast<long long>(objects->count())));
        if (mutableValues && rt::dynamicCast<NSString>(value))
            objects->addObject(NSDictionary::dictionary({ { nsstr("NS.string"), value },
                { nsstr("$class"), uid(static_cast<long long>(classIndex + 1)) } }));
        else
            objects->addObject(value);
    }
    root->setObject(keys, "NS.keys");
    root->setObject(values, "NS.objects");
    root->setObject(uid(static_cast<long long>(objects->count())), "$class");
    objects->addObject(NSDictionary::dictionary({ { nsstr("$classname"), nsstr("NSMutableDictionary") },
        { nsstr("$classes"),
            NSArray::array({ nsstr("NSMutableDictionary"), nsstr("NSDictionary"), nsstr("NSObject") }) } }));
    if (mutableValues) {
        objects->addObject(NSDictionary::dictionary({ { nsstr("$classname"), nsstr("NSMutableString") },
            { nsstr("$classes"),
                NSArray::array({ nsstr("NSMutableString"), nsstr("NSString"), nsstr("NSObject") }) } }));
    }
    auto archive = NSDictionary::dictionary({
        { nsstr("$archiver"), nsstr("NSKeyedArchiver") },
        { nsstr("$version"), NSNumber::numberWithLongLong(100000) },
        { nsstr("$top"), NSDictionary::dictionary({ { nsstr("root"), uid(1) } }) },
        { nsstr("$objects"), objects },
    });
    auto data
        = NSPropertyListSerialization::dataWithPropertyList(archive.get(), NSPropertyListBinaryFormat_v1_0);
    EXPECT_TRUE(data);
    return data ? std::vector<uint8_t>(data->bytes().begin(), data->bytes().end()) : std::vector<uint8_t>();
}

// AES-128-ECB with PKCS#7 padding, as the legacy file was written.
std::string encrypted(const std::vector<uint8_t>& plain, std::string_view key = PGNStorageLegacy::kArchiveKey)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::string out(plain.size() + 16, '\0');
    int written = 0, tail = 0;
    EVP_EncryptInit_ex(
        context, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written, plain.data(),
        static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &tail);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<size_t>(written + tail));
    return out;
}

std::string propertyList(
    const std::vector<std::pair<std::string, rt::Id>>& pairs, NSPropertyListFormat format)
{
    auto dictionary = NSMutableDictionary::dictionary();
    for (auto& [key, value] : pairs)
        dictionary->setObject(value, key);
    auto data = NSPropertyListSerialization::dataWithPropertyList(dictionary.get(), format);
    return data ? std::string(data->view()) : std::string();
}

class PGNStorageTest : public ::testing::Test {
protected:
    void SetUp() override { StorageManager::resetStorages(); }
    void TearDown() override { StorageManager::resetStorages(); }

    rt::Ref<PGNStorage> plugin() { return m_harness.make<PGNStorage>(); }
    std::string legacyPath(std::string_view name) const
    {
        return m_harness.dataPath() + "/" + std::string(name);
    }
    void writeLegacy(std::string_view name, const std::string& bytes) const
    {
        std::ofstream(legacyPath(name), std::ios::binary) << bytes;
    }
    bool exists(std::string_view name) const { return std::filesystem::exists(legacyPath(name)); }
    // The pairs a later start of the application finds.
    std::vector<std::string> storedAfterRestart()
    {
        StorageManager::resetStorages();
        auto storage = StorageManager::storageWithDomain(nsstr("app").get());
        storage->setRootPath(m_harness.dataPath());
        std::vector<std::string> out;
        auto keys = storage->getAllKeys();
        for (auto& key : keys->items()) {
            auto name = rt::dynamicCast<NSString>(key);
            out.push_back(name->utf8() + "=" + storage->getItem(name.get())->utf8());
        }
        return out;
    }

    ServicePluginHarness m_harness;
    AnswerRecorder m_answers;
    devlog::Capture m_log;
};

TEST_F(PGNStorageTest, SynchronousCallsAnswerTheirResultData)
{
    auto storage = plugin();
    struct Case {
        const char* method;
        const char* arguments;
        const char* data;
    } cases[] = {
        { "getItem", R"(["missing"])", "null:" },
        { "setItem", R"(["abc","v1"])", "true" },
        { "getItem", R"(["abc"])", "string:v1" },
        { "setItem", R"(["n",5])", "false" },
        { "setItem", R"([5,"x"])", "false" },
        { "setItem", R"(["only key"])", "false" },
        { "getItem", R"([5])", "null:" },
        { "setItem", R"(["\ud83d\ude00 \u4e2d","\u00e9\ud800\udc00"])", "true" },
        { "getItem", R"(["\ud83d\ude00 \u4e2d"])", "string:\xC3\xA9\xF0\x90\x80\x80" },
        { "getLength", "[]", "number:2" },
        { "key", "[0]", "string:abc" },
        { "key", "[]", "string:abc" },
        { "key", "[1.9]", "string:\xF0\x9F\x98\x80 \xE4\xB8\xAD" },
        { "key", R"(["1"])", "string:\xF0\x9F\x98\x80 \xE4\xB8\xAD" },
        { "key", "[-1]", "null:" },
        { "key", "[2]", "null:" },
        { "getAllKeys", "[]", "json:[\"abc\",\"\xF0\x9F\x98\x80 \xE4\xB8\xAD\"]" },
        { "SyncexecMethod", R"(["getItem",["abc"]])", "string:v1" },
        { "SyncexecMethod", R"(["getItemAsync",["cb","abc"]])", "v1" },
        { "SyncexecMethod", R"(["getItemAsync",["cb","missing"]])", "null:" },
        { "SyncexecMethod", R"(["setItemAsync",["cb","k2","v2"]])", "true" },
        { "SyncexecMethod", R"(["removeItemASync",["cb","k2"]])", "true" },
        { "SyncexecMethod", R"(["noSuchMethod",[]])", "(none)" },
        { "SyncexecMethod", R"(["getItem:extra",["abc"]])", "(none)" },
        { "SyncexecMethod", "[]", "(none)" },
        { "removeItem", R"(["abc"])", "true" },
        { "removeItem", R"(["never there"])", "true" },
        { "removeItem", "[3]", "false" },
        { "getItem", R"(["abc"])", "null:" },
        { "clear", "[]", "true" },
        { "getLength", "[]", "number:0" },
        { "getAllKeys", "[]", "json:[]" },
    };
    for (auto& c : cases)
        EXPECT_EQ(ServicePluginHarness::syncCall(*storage, c.method, c.arguments), c.data)
            << c.method << " " << c.arguments;
}

TEST_F(PGNStorageTest, AsynchronousCallsAnswerOnceEach)
{
    auto storage = plugin();
    struct Case {
        const char* method;
        const char* arguments;
        const char* answer;
    } cases[] = {
        { "getItemAsync", R"(["c1"])", kFailed },
        { "getItemAsync", R"(["c2","missing"])", kFailed },
        { "setItemAsync", R"(["c3","k","v"])", kEmpty },
        { "getItemAsync", R"(["c4","k"])", R"({"status":1,"message":{"data":"v"},"keepCallback":false})" },
        // Nothing stored is no success.
        { "setItemAsync", R"(["c5","k",5])", kFailed },
        { "setItemAsync", R"(["c6","k"])", kFailed },
        { "setItemAsync", R"(["c7"])", kFailed },
        // A value that reads "null:" is a value.
        { "setItemAsync", R"(["c8","n","null:"])", kEmpty },
        { "getItemAsync", R"(["c9","n"])",
            R"({"status":1,"message":{"data":"null:"},"keepCallback":false})" },
        { "getAllKeysAsync", R"(["c10"])",
            R"({"status":1,"message":{"keys":["k","n"]},"keepCallback":false})" },
        { "removeItemAsync", R"(["c11","k"])", kEmpty },
        { "removeItemAsync", R"(["c12",7])", kFailed },
        { "removeItemAsync", R"(["c13"])", kFailed },
        { "clearAsync", R"(["c14"])", kEmpty },
        { "getAllKeysAsync", R"(["c15"])", R"({"status":1,"message":{"keys":[]},"keepCallback":false})" },
    };
    for (auto& c : cases) {
        EXPECT_TRUE(ServicePluginHarness::asyncCall(*storage, c.method, c.arguments));
        auto callbackId = ServicePluginHarness::call(c.method, c.arguments)->getArgumentAtIndex(0);
        auto answers = m_answers.to(rt::dynamicCast<NSString>(callbackId)->utf8());
        EXPECT_EQ(answers, std::vector<std::string> { c.answer }) << c.method << " " << c.arguments;
    }
}

TEST_F(PGNStorageTest, WritesFromPagesAreOnDiskWhenAnswered)
{
    auto storage = plugin();
    ServicePluginHarness::syncCall(*storage, "setItem", R"(["sync","1"])");
    ServicePluginHarness::asyncCall(*storage, "setItemAsync", R"(["cb","async","2"])");
    EXPECT_FALSE(StorageManager::storageWithDomain(nsstr("app").get())->hasPendingWrites());
    EXPECT_EQ(storedAfterRestart(), (std::vector<std::string> { "sync=1", "async=2" }));
}

TEST_F(PGNStorageTest, LegacyFilesAreImportedAndDeletedOnceTheirPairsAreOnDisk)
{
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        std::vector<std::string> stored;
    } cases[] = {
        { "XML property list", "storage.plist",
            propertyList({ { "a", nsstr("1") }, { "b", NSNumber::numberWithLongLong(2) } },
                NSPropertyListXMLFormat_v1_0),
            { "a=1" } },
        { "binary property list", "storage.plist",
            propertyList(
                { { "x", nsstr("\xE4\xB8\xAD") }, { "y", nsstr("") } }, NSPropertyListBinaryFormat_v1_0),
            { "x=\xE4\xB8\xAD", "y=" } },
        { "encrypted archive", "egarotsn",
            encrypted(keyedArchive({ { "k1", nsstr("v1") }, { "k2", nsstr("\xF0\x9F\x98\x80") },
                { "n", NSNumber::numberWithLongLong(3) } })),
            { "k1=v1", "k2=\xF0\x9F\x98\x80" } },
        { "encrypted archive of mutable texts", "egarotsn",
            encrypted(keyedArchive({ { "m", nsstr("text") } }, true)), { "m=text" } },
        { "encrypted archive from the keyed archiver", "egarotsn", encrypted([] {
             auto data = NSKeyedArchiver::archivedDataWithRootObject(NSDictionary::dictionary(
                 { { nsstr("z"), NSMutableString::string("last") },
                     { nsstr("list"),
                         NSArray::array({ nsstr("no text") }) } }).get());
             return std::vector<uint8_t>(data->bytes().begin(), data->bytes().end());
         }()),
            { "z=last" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServicePluginHarness harness;
        StorageManager::resetStorages();
        std::ofstream(harness.dataPath() + "/" + c.file, std::ios::binary) << c.bytes;
        auto storage = harness.make<PGNStorage>();
        storage->onAppStarted(nullptr);
        EXPECT_FALSE(StorageManager::storageWithDomain(nsstr("app").get())->hasPendingWrites());
        EXPECT_FALSE(std::filesystem::exists(harness.dataPath() + "/" + c.file));
        StorageManager::resetStorages();
        auto reread = StorageManager::storageWithDomain(nsstr("app").get());
        reread->setRootPath(harness.dataPath());
        std::vector<std::string> stored;
        auto keys = reread->getAllKeys();
        for (auto& key : keys->items()) {
            auto name = rt::dynamicCast<NSString>(key);
            stored.push_back(name->utf8() + "=" + reread->getItem(name.get())->utf8());
        }
        EXPECT_EQ(stored, c.stored);
    }
}

TEST_F(PGNStorageTest, LegacyFilesThatCannotBeReadAreKeptAndNothingIsImported)
{
    auto archive = keyedArchive({ { "k", nsstr("v") } });
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "not a multiple of the block size", "garbage" },
        { "another key", encrypted(archive, "0123456789abcdef") },
        { "no keyed archive inside", encrypted(std::vector<uint8_t>(40, 'x')) },
        { "a property list that is no archive", encrypted([] {
             auto data = NSPropertyListSerialization::dataWithPropertyList(
                 NSArray::array({ nsstr("x") }).get(), NSPropertyListBinaryFormat_v1_0);
             return std::vector<uint8_t>(data->bytes().begin(), data->bytes().end());
         }()) },
        { "empty", "" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServicePluginHarness harness;
        StorageManager::resetStorages();
        std::ofstream(harness.dataPath() + "/egarotsn", std::ios::binary) << c.bytes;
        harness.make<PGNStorage>()->onAppStarted(nullptr);
        ASSERT_TRUE(std::filesystem::exists(harness.dataPath() + "/egarotsn"));
        EXPECT_EQ(TemporaryFolder::read(harness.dataPath() + "/egarotsn"), c.bytes);
        EXPECT_EQ(StorageManager::storageWithDomain(nsstr("app").get())->length(), 0u);
    }
    EXPECT_TRUE(m_log.contains("it is kept"));
}

TEST_F(PGNStorageTest, TheListWinsAndTheArchiveWaitsForALaterStart)
{
    writeLegacy("storage.plist", propertyList({ { "from", nsstr("plist") } }, NSPropertyListXMLFormat_v1_0));
    writeLegacy(
        "egarotsn", encrypted(keyedArchive({ { "from", nsstr("archive") }, { "only", nsstr("archive") } })));
    plugin()->onAppStarted(nullptr);
    plugin()->onAppStarted(nullptr); // another frame's plug-in of the same start imports nothing
    EXPECT_FALSE(exists("storage.plist"));
    EXPECT_TRUE(exists("egarotsn"));
    EXPECT_EQ(storedAfterRestart(), (std::vector<std::string> { "from=plist" }));
    StorageManager::resetStorages();
    m_harness.make<PGNStorage>(m_harness.restartedApp())->onAppStarted(nullptr);
    EXPECT_FALSE(exists("egarotsn"));
    EXPECT_EQ(storedAfterRestart(), (std::vector<std::string> { "from=archive", "only=archive" }));
}

TEST_F(PGNStorageTest, AnUnreadableListDoesNotKeepTheArchiveFromBeingImported)
{
    writeLegacy("storage.plist", "<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    writeLegacy("egarotsn", encrypted(keyedArchive({ { "k", nsstr("v") } })));
    plugin()->onAppStarted(nullptr);
    EXPECT_TRUE(exists("storage.plist"));
    EXPECT_FALSE(exists("egarotsn"));
    EXPECT_EQ(storedAfterRestart(), (std::vector<std::string> { "k=v" }));
}

TEST_F(PGNStorageTest, ALegacyFileStaysWhenItsPairsCannotBeWritten)
{
    writeLegacy("storage.plist", propertyList({ { "a", nsstr("1") } }, NSPropertyListXMLFormat_v1_0));
    // A folder where the database file would be: the storage cannot open it.
    std::filesystem::create_directories(legacyPath(StorageDomain::kDatabaseFileName));
    plugin()->onAppStarted(nullptr);
    EXPECT_TRUE(exists("storage.plist"));
    EXPECT_TRUE(m_log.contains("storage.plist is kept"));
}

TEST_F(PGNStorageTest, AStartWithoutLegacyFilesChangesNothing)
{
    auto storage = plugin();
    ServicePluginHarness::syncCall(*storage, "setItem", R"(["kept","1"])");
    plugin()->onAppStarted(nullptr);
    EXPECT_EQ(storedAfterRestart(), (std::vector<std::string> { "kept=1" }));
}

} // namespace
