#include "foundation/core/ZYLiOS.h"

#include "foundation/core/ZYLBridge.h"
#include "foundation/core/ZYLJSONObject.h"
#include "foundation/core/console.h"
#include "foundation/stdlib/Globals.h"

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Paths.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/PTDeviceInfo.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace zyl;

namespace {

// A generic class hierarchy as compiled modules declare one: every specialisation shares its
// runtime class, and the type names carry the element type.
class ProbeShapeLevel : public rt::Object {
    RT_CLASS_NAMED(ProbeShapeLevel, "ProbeShape", rt::Object)
};
class ProbeCircleLevel : public ProbeShapeLevel {
    RT_CLASS_NAMED(ProbeCircleLevel, "ProbeCircle", ProbeShapeLevel)
};
template <class T> class ProbeShape : public ProbeShapeLevel {
public:
    static std::string zylTypeName() { return "ProbeShape<" + TypeName<T>::name() + ">"; }
};
template <class T> class ProbeCircle final : public ProbeCircleLevel {
public:
    static std::string zylTypeName() { return "ProbeCircle<" + TypeName<T>::name() + ">"; }
};
template <class T> class ProbeOther final : public rt::Object {
public:
    static std::string zylTypeName() { return "ProbeOther<" + TypeName<T>::name() + ">"; }
};

} // namespace

RT_IMPLEMENT(ProbeShapeLevel) { }
RT_IMPLEMENT(ProbeCircleLevel) { }

namespace {

std::string narrow(const String& text)
{
    return toUTF8(text);
}

class ZYLiOSTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        JZKivBridge::reset();
        UIApplication::resetForTests();
        home = std::filesystem::temp_directory_path() / ("ziios-home-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        paths::setHomeDirectory(home.string());
    }
    void TearDown() override
    {
        dsp::runUntilIdle();
        UIApplication::resetForTests();
        JZKivBridge::reset();
        paths::setHomeDirectory("");
        std::filesystem::remove_all(home);
    }

    std::filesystem::path home;
};

TEST_F(ZYLiOSTest, TypeofNamesEachKindOfValue)
{
    struct Case {
        const char* what;
        Any value;
        const char16_t* expected;
    };
    std::function<void(Int)> closure = [](Int) {};
    const Case cases[] = {
        { "absent", Any(), u"object" },
        { "empty optional", Any::none("Optional<Int>"), u"object" },
        { "Int", Any(Int { 3 }), u"Int" },
        { "Int8", Any(Int8 { 3 }), u"Int8" },
        { "UInt64", Any(UInt64 { 3 }), u"UInt64" },
        { "Int32", Any(Int32 { 3 }), u"Int32" },
        { "Float", Any(Float { 1.5f }), u"Float" },
        { "Double", Any(Double { 1.5 }), u"Double" },
        { "Bool", Any(true), u"boolean" },
        { "String", Any(String(u"a")), u"string" },
        { "platform text", Any(NSString::string("a")), u"string" },
        { "number object", Any(NSNumber::numberWithLongLong(3)), u"number" },
        { "double number object", Any(NSNumber::numberWithDouble(0.5)), u"number" },
        { "number object of code B", Any(NSNumber::numberWithBoolCode(true)), u"boolean" },
        // A bridged boolean's type code is a char's, which reads as an integer kind.
        { "bridged boolean object", Any(NSNumber::numberWithBool(true)), u"number" },
        { "closure", Any(closure), u"function" },
        { "dictionary", Any::dictionary({ { Any("k"), Any(Int { 1 }) } }), u"object" },
        { "array", Any::array({ Any(Int { 1 }) }), u"object" },
        { "plain object", Any(rt::make<ZYLJSONObject>()), u"object" },
        { "opaque structure", Any::opaque(Unit {}), u"object" },
    };
    for (auto& c : cases)
        EXPECT_EQ(narrow(ZYLiOS::typeof(c.value)), narrow(c.expected)) << c.what;
}

TEST_F(ZYLiOSTest, InstanceofByNumberKindClassNameOrCast)
{
    auto circle = Any(rt::make<ProbeCircle<Int>>());
    struct Case {
        const char* what;
        bool answer;
        bool expected;
    };
    const Case cases[] = {
        { "Int is Int", ZYLiOS:: instanceof (Any(Int { 3 }), As<Int> {}), true },
        { "Int is not Double", ZYLiOS:: instanceof (Any(Int { 3 }), As<Double> {}), false },
        { "Int32 is not Int", ZYLiOS:: instanceof (Any(Int32 { 3 }), As<Int> {}), false },
        { "UInt8 is UInt8", ZYLiOS:: instanceof (Any(UInt8 { 3 }), As<UInt8> {}), true },
        { "number object is a number object", ZYLiOS::
                instanceof (Any(NSNumber::numberWithLongLong(3)), As<rt::Ref<NSNumber>> {}), true },
        { "Int is not a number object", ZYLiOS::
                instanceof (Any(Int { 3 }), As<rt::Ref<NSNumber>> {}), false },
        { "number object is not Int", ZYLiOS::
                instanceof (Any(NSNumber::numberWithLongLong(3)), As<Int> {}), false },
        { "subclass instance of the generic base written with Any", ZYLiOS::
                instanceof (circle, As<rt::Ref<ProbeShape<Any>>> {}), true },
        { "its own generic class written with Any", ZYLiOS::
                instanceof (circle, As<rt::Ref<ProbeCircle<Any>>> {}), true },
        { "an unrelated generic class", ZYLiOS::
                instanceof (circle, As<rt::Ref<ProbeOther<Any>>> {}), false },
        { "its runtime level by cast", ZYLiOS:: instanceof (circle, As<rt::Ref<ProbeShapeLevel>> {}), true },
        { "a text is String", ZYLiOS:: instanceof (Any(NSString::string("a")), As<String> {}), true },
        { "a number is not String", ZYLiOS:: instanceof (Any(Int { 1 }), As<String> {}), false },
        { "nothing is an optional", ZYLiOS:: instanceof (Any(), As<std::optional<Int>> {}), true },
        { "nothing is not Int", ZYLiOS:: instanceof (Any(), As<Int> {}), false },
        { "nothing is not a number object", ZYLiOS:: instanceof (Any(), As<rt::Ref<NSNumber>> {}), false },
        { "nothing is not a class", ZYLiOS:: instanceof (Any(), As<rt::Ref<ProbeShape<Any>>> {}), false },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.answer, c.expected) << c.what;
}

TEST_F(ZYLiOSTest, Convert2AbsFullPathMapsTheFilePrefixes)
{
    std::string documents = paths::documentsDirectory();
    std::string caches = paths::cachesDirectory();
    std::string homeDir = paths::homeDirectory();
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        { "", "" },
        { "kivfile://usr/a.txt", documents + "/a.txt" },
        { "kivfile://cache/img/b.png", caches + "/img/b.png" },
        { "kivfile://sandbox/Library/c", homeDir + "/Library/c" },
        // Every occurrence of the leading prefix goes, as the prefix is replaced throughout.
        { "kivfile://usr/a/kivfile://usr/b", documents + "/a/" + documents + "/b" },
        // ".." is kept while it stays in the directory; climbing out of it is refused.
        { "kivfile://usr/a/../b", documents + "/a/../b" },
        { "kivfile://usr/../../etc/passwd", "" },
        { "kivfile://cache/..", "" },
        { "kivfile://sandbox/../x", "" },
        // A prefix that is not at the start is left to the page-path rules, which refuse it.
        { "x/kivfile://usr/a", "" },
        { "kivfile://app/a.js", "" },
        { "_documents/d.txt", homeDir + "/Documents/d.txt" },
    };
    for (auto& c : cases)
        EXPECT_EQ(narrow(ZYLiOS::convert2AbsFullPath(fromUTF8(c.path))), c.expected) << c.path;
}

TEST_F(ZYLiOSTest, RestOfAnObjectLeavesTheSourceAsItWas)
{
    auto source = rt::make<ZYLJSONObject>();
    source->set(u"a", Any(Int { 1 }));
    source->set(u"b", Any(Int { 2 }));
    source->set(u"gone", Any());
    source->set(u"c", Any(Int { 3 }));

    auto rest = _object_without_properties_loose(source, { u"a", u"C" });
    ASSERT_TRUE(rest);
    EXPECT_NE(rest.get(), source.get());
    EXPECT_EQ(rest->keys(), (std::vector<String> { u"b", u"c" }));
    EXPECT_EQ(rest->get(u"b"), Any(Int { 2 }));
    EXPECT_EQ(rest->get(u"c"), Any(Int { 3 }));
    EXPECT_EQ(source->keys(), (std::vector<String> { u"a", u"b", u"c" }));
    EXPECT_EQ(source->get(u"a"), Any(Int { 1 }));

    auto empty = _object_without_properties_loose(nullptr, { u"a" });
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->keys().empty());
}

TEST_F(ZYLiOSTest, HostEntriesOnlyFromHostDataOfTexts)
{
    auto text = [](const char* t) { return rt::Id(NSString::string(t)); };
    struct Case {
        const char* what;
        rt::Ref<NSDictionary> data;
        std::string name;
        std::string theme;
    };
    const Case cases[] = {
        { "no host data", nullptr, "", "" },
        { "texts",
            NSDictionary::dictionary(
                { { text("hostName"), text("Host") }, { text("hostTheme"), text("dark") } }),
            "Host", "dark" },
        { "lacking the entry", NSDictionary::dictionary({ { text("hostName"), text("Host") } }), "Host", "" },
        { "a value that is no text",
            NSDictionary::dictionary({ { text("hostName"), text("Host") },
                { text("hostVersion"), NSNumber::numberWithLongLong(2) } }),
            "", "" },
        { "a key that is no text",
            NSDictionary::dictionary(
                { { text("hostName"), text("Host") }, { NSNumber::numberWithLongLong(1), text("x") } }),
            "", "" },
    };
    for (auto& c : cases) {
        JZKivBridge::setDictionary(JZKivDictionary::KivMPData, c.data);
        EXPECT_EQ(narrow(ZYLiOS::getHostName()), c.name) << c.what;
        EXPECT_EQ(narrow(ZYLiOS::getHostTheme()), c.theme) << c.what;
    }
}

TEST_F(ZYLiOSTest, ConsoleDebugErrorReportsTheRecordedErrorOnlyForNothingInTheBasePackage)
{
    struct Case {
        const char* what;
        bool baseIpa;
        std::optional<Int> value;
        bool recorded;
        bool reported;
    };
    const Case cases[] = {
        { "nothing with a record", true, std::nullopt, true, true },
        { "a value with a record", true, Int { 5 }, true, false },
        { "nothing without a record", true, std::nullopt, false, false },
        { "nothing outside the base package", false, std::nullopt, true, false },
    };
    auto key = JZZYLApiErrorInfo::currentKey();
    for (auto& c : cases) {
        JZKivBridge::setFlag(JZKivFlag::BaseIpa, c.baseIpa);
        JZZYLApiErrorInfo::removeEntry(key);
        if (c.recorded)
            JZZYLApiErrorInfo::setEntry(key, u"JSON text is malformed");
        ConsoleCapture capture;
        auto answered = ZYLiOS::consoleDebugError(c.value, u"while reading settings");
        EXPECT_EQ(answered, c.value) << c.what;
        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), c.reported ? 1u : 0u) << c.what;
        if (c.reported) {
            EXPECT_EQ(entries[0].level, "ERROR");
            EXPECT_NE(entries[0].record.find("JSON text is malformed"), std::string::npos)
                << entries[0].record;
            EXPECT_NE(entries[0].record.find("while reading settings"), std::string::npos)
                << entries[0].record;
        }
        // The record is spent once reported, and kept otherwise.
        EXPECT_EQ(JZZYLApiErrorInfo::entry(key).has_value(), c.recorded && !c.reported) << c.what;
    }
    JZZYLApiErrorInfo::removeEntry(key);
}

TEST_F(ZYLiOSTest, OrientationIsReadOnMainFromEveryThread)
{
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientation::LandscapeLeft);
    // On the main thread the read runs inline instead of waiting for itself.
    EXPECT_EQ(narrow(ZYLiOS::getDeviceOrientation()), "landscape");

    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientation::PortraitUpsideDown);
    std::atomic<bool> done { false };
    String fromPool;
    std::thread reader([&] {
        fromPool = ZYLiOS::getDeviceOrientation();
        done = true;
    });
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10), [&] { return done.load(); });
    reader.join();
    EXPECT_EQ(narrow(fromPool), "portrait");
}

TEST_F(ZYLiOSTest, WindowAndThemeWithAndWithoutAKeyWindow)
{
    EXPECT_EQ(ZYLiOS::getKeyWindow(), nullptr);
    EXPECT_EQ(ZYLiOS::getCurrentViewController(), nullptr);
    EXPECT_EQ(narrow(ZYLiOS::getOsTheme()), "light");

    auto window = rt::make<UIWindow>();
    window->makeKeyAndVisible();
    window->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
    dsp::runUntilIdle();
    EXPECT_EQ(ZYLiOS::getKeyWindow(), window);
    EXPECT_EQ(narrow(ZYLiOS::getOsTheme()), "dark");
    UIDevice::currentDevice()->setSystemVersion("12.4");
    EXPECT_EQ(narrow(ZYLiOS::getOsTheme()), "light");
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    EXPECT_EQ(narrow(ZYLiOS::getDeviceType()), "pad");
}

TEST_F(ZYLiOSTest, DeviceRecordThroughTheSharedOne)
{
    PTDeviceInfo::deviceInfo()->setJZID("device-7");
    PTDeviceInfo::deviceInfo()->setModel("iPad");
    EXPECT_EQ(narrow(ZYLiOS::getDeviceId()), "device-7");
    EXPECT_EQ(narrow(ZYLiOS::getModel()), "iPad");
    auto byName = rt::send<rt::Id>(rt::classFromString("JZZYLProxy"), rt::sel("deviceInfo"));
    EXPECT_EQ(byName, rt::Id(PTDeviceInfo::deviceInfo()));
    PTDeviceInfo::resetForTests();
}

TEST_F(ZYLiOSTest, EngineDictionariesKeepTextKeysOnly)
{
    JZKivBridge::setDictionary(JZKivDictionary::SafeAreaInsets,
        NSDictionary::dictionary({ { rt::Id(NSString::string("top")), NSNumber::numberWithDouble(47) },
            { NSNumber::numberWithLongLong(7), NSString::string("dropped") } }));
    auto insets = ZYLiOS::getSafeAreaInsets();
    ASSERT_TRUE(insets.dictionaryStorage());
    ASSERT_EQ(insets.dictionaryStorage()->entries.size(), 1u);
    EXPECT_EQ(cast<Double>(*insets.dictionaryStorage()->find(Any(u"top"))), 47.0);
    EXPECT_TRUE(ZYLiOS::getWindowInfo().dictionaryStorage()->entries.empty());
}

TEST_F(ZYLiOSTest, ConversionsOfAnyValue)
{
    EXPECT_EQ(narrow(ZYLiOS::convertString(Any(Int { 12 }))), "12");
    EXPECT_EQ(narrow(ZYLiOS::convertString(Any())), "");
    EXPECT_TRUE(ZYLiOS::convertBool(Any(String(u"true"))));
    EXPECT_EQ(ZYLiOS::convertInt(Any(String(u"12px"))), 12);
    EXPECT_FLOAT_EQ(ZYLiOS::convertFloat(Any(Double { 0.1 })), 0.1f);
    auto number = ZYLiOS::convertNumber(Any(String(u"42")));
    ASSERT_TRUE(number);
    EXPECT_EQ(number->longLongValue(), 42);
    EXPECT_FALSE(ZYLiOS::convertNumber(Any(String(u"four"))));

    auto list = Any::array({ Any(Int { 1 }), Any(u"x") });
    EXPECT_EQ(ZYLiOS::convertArray(list).size(), 2u);
    EXPECT_TRUE(ZYLiOS::convertArray(Any(u"x")).empty());

    auto map = Any::dictionary({ { Any(u"k"), Any(Int { 1 }) } }, "Dictionary<String, Any>");
    EXPECT_EQ(ZYLiOS::convertDictionary(map).identity(), map.identity());
    auto mixedKeys = Any::dictionary({ { Any(u"k"), Any(Int { 1 }) }, { Any(Int { 2 }), Any(Int { 3 }) } });
    EXPECT_TRUE(ZYLiOS::convertDictionary(mixedKeys).dictionaryStorage()->entries.empty());
    EXPECT_TRUE(ZYLiOS::convertDictionary(Any(Int { 1 })).dictionaryStorage()->entries.empty());
}

TEST_F(ZYLiOSTest, AESDecryptOfTheLegacyStorageCipher)
{
    std::string plain = "{\"k\":\"v\"}";
    std::vector<uint8_t> cipher(plain.size() + 16);
    int written = 0, tail = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr,
        reinterpret_cast<const unsigned char*>(jz_storage_aes_key.data()), nullptr);
    EVP_EncryptUpdate(context, cipher.data(), &written, reinterpret_cast<const unsigned char*>(plain.data()),
        static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(context, cipher.data() + written, &tail);
    EVP_CIPHER_CTX_free(context);
    cipher.resize(static_cast<size_t>(written + tail));

    auto data = NSData::dataWithBytes(cipher);
    auto opened = ZYLiOS::jz_AESDecrypt(data, fromUTF8(jz_storage_aes_key));
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->bytes().begin(), opened->bytes().end()), plain);
    EXPECT_FALSE(ZYLiOS::jz_AESDecrypt(data, u"short"));
    EXPECT_FALSE(ZYLiOS::jz_AESDecrypt(nullptr, fromUTF8(jz_storage_aes_key)));
}

TEST_F(ZYLiOSTest, LoadImageAnswersOnMainWithWhatTheLoaderHad)
{
    auto file = home / "not-an-image.txt";
    std::filesystem::create_directories(home);
    std::ofstream(file) << "plain text";
    bool answered = false;
    rt::Ref<UIImage> image;
    rt::Ref<NSData> bytes;
    ZYLiOS::loadImage(fromUTF8(file.string()), [&](rt::Ref<UIImage> i, rt::Ref<NSData> d) {
        EXPECT_TRUE(dsp::Queue::main().isCurrent());
        image = i;
        bytes = d;
        answered = true;
    });
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10), [&] { return answered; });
    ASSERT_TRUE(answered);
    EXPECT_FALSE(image);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->bytes().size(), 10u);
}

TEST_F(ZYLiOSTest, PrivacyListenerHearsChangesUntilRemoved)
{
    std::vector<bool> heard;
    auto id = ZYLiOS::onPrivacyAgreeChange([&](bool agree) { heard.push_back(agree); });
    ZYLiOS::setPrivacyAgree(true);
    EXPECT_TRUE(ZYLiOS::isPrivacyAgree());
    ZYLiOS::offPrivacyAgreeChange(id);
    ZYLiOS::setPrivacyAgree(false);
    EXPECT_EQ(heard, (std::vector<bool> { true }));
}

TEST_F(ZYLiOSTest, DestroyInstanceRemovesTheRegisteredObject)
{
    auto object = rt::make<ZYLJSONObject>();
    auto before = ZYLBridge::instanceCount();
    ZYLBridge::storeInstance(object);
    ASSERT_EQ(ZYLBridge::instanceCount(), before + 1);
    ZYLiOS::destroyInstance(Any(object));
    EXPECT_EQ(ZYLBridge::instanceCount(), before);
}

} // namespace
