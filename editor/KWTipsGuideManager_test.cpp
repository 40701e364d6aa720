// The tips-guide state: keys, the counts of a guide shown once, n times or always, a second
// registration, forgetting, the file written and read back, unreadable files and failed saves.
//
// The editor's tests run with the shared guide turned off, in memory only, (see the
// environment below), so that no test depends on what an earlier run left in the caches folder and
// no overlay covers another test's screen; tests of the guide make their own managers.
#include "editor/KWTipsGuideManager.h"

#include "editor/KWTipsGuideView.h"
#include "platform/base/NSData.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/base/PropertyList.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UILabel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class KWTipsGuideQuietEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { KWTipsGuideManager::turnOffForProcess(); }
    void TearDown() override { KWTipsGuideManager::setManagerForTests(nullptr); }
};

[[maybe_unused]] const ::testing::Environment* const kKWTipsGuideQuietEnvironment
    = ::testing::AddGlobalTestEnvironment(new KWTipsGuideQuietEnvironment);

class KWTipsGuideManagerTest : public ::testing::Test {
protected:
    KWTipsGuideManagerTest()
    {
        folder = fs::temp_directory_path()
            / ("kw-tips-guide-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
    }
    ~KWTipsGuideManagerTest() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    rt::Ref<KWTipsGuideManager> make() const { return rt::make<KWTipsGuideManager>(folder.string()); }
    fs::path file() const { return folder / KWTipsGuideManager::kFileName; }
    void writeFile(std::string_view bytes) const
    {
        fs::create_directories(folder);
        std::ofstream(file(), std::ios::binary) << bytes;
    }

    const std::vector<CGRect> rects { CGRectMake(10, 20, 30, 40) };
    const std::vector<std::string> tips { "Pinch to resize" };
    fs::path folder;
};

TEST_F(KWTipsGuideManagerTest, KeysAreBase64OfTheClassAndOfTheJoinedTexts)
{
    struct Case {
        const char* name;
        std::vector<std::string> tips;
        std::string subKey;
    };
    const Case cases[] = {
        { "one text", { "ab" }, "YWI=" },
        { "texts joined with a comma", { "a", "b" }, "YSxi" },
        { "no texts", {}, "" },
        { "UTF-8 bytes", { "\xC3\xA9" }, "w6k=" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KWTipsGuideManager::getSubKeyWithRects(rects, c.tips), c.subKey);
        // The rectangles play no part.
        EXPECT_EQ(KWTipsGuideManager::getSubKeyWithRects({}, c.tips), c.subKey);
    }
    EXPECT_EQ(KWTipsGuideManager::getMainKeyWithClass("KWStickerView"), "S1dTdGlja2VyVmlldw==");
    EXPECT_EQ(KWTipsGuideManager::getMainKeyWithClass(""), "");
}

TEST_F(KWTipsGuideManagerTest, ShowingsCountDownToUsedUp)
{
    struct Case {
        const char* name;
        unsigned long times;
        // The answers of successive requests and the count stored after each.
        std::vector<bool> shown;
        std::vector<long> stored;
    };
    const Case cases[] = {
        { "once", 1, { true, false, false }, { -1, -1, -1 } },
        { "three times", 3, { true, true, true, false }, { 2, 1, -1, -1 } },
        { "every time", 0, { true, true, true }, { 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        auto manager = make();
        manager->writeClass("KWStickerView", rects, tips, c.times);
        for (size_t i = 0; i < c.shown.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(manager->isValidWithClass("KWStickerView", rects, tips), c.shown[i]);
            EXPECT_EQ(manager->countForClass("KWStickerView", tips), c.stored[i]);
            // Every count reaches the file.
            EXPECT_EQ(make()->countForClass("KWStickerView", tips), c.stored[i]);
        }
    }
}

TEST_F(KWTipsGuideManagerTest, ARegistrationKnownAlreadyChangesNothing)
{
    auto manager = make();
    manager->writeClass("KWStickerView", rects, tips, 3);
    EXPECT_TRUE(manager->isValidWithClass("KWStickerView", rects, tips));
    // Other rectangles, other times: the same guide, which keeps its count.
    manager->writeClass("KWStickerView", { CGRectMake(0, 0, 1, 1) }, tips, 1);
    manager->writeClass("KWStickerView", rects, tips, 0);
    EXPECT_EQ(manager->countForClass("KWStickerView", tips), 2);
    // Another class with the same texts is another guide.
    EXPECT_FALSE(manager->isValidWithClass("KWPhotoEditingController", rects, tips));
    manager->writeClass("", rects, tips, 1);
    EXPECT_FALSE(manager->isValidWithClass("", rects, tips));
}

TEST_F(KWTipsGuideManagerTest, ATurnedOffManagerShowsNothingAndCountsNothing)
{
    auto manager = make();
    manager->writeClass("KWStickerView", rects, tips, 1);
    manager->setEnable(false);
    EXPECT_FALSE(manager->isValidWithClass("KWStickerView", rects, tips));
    EXPECT_EQ(manager->countForClass("KWStickerView", tips), 1);
}

TEST_F(KWTipsGuideManagerTest, ForgettingTheLastGuideOfAClassForgetsTheClass)
{
    auto manager = make();
    manager->writeClass("KWStickerView", rects, tips, 1);
    manager->writeClass("KWEditToolbar", rects, tips, 1);
    manager->writeClass("KWEditToolbar", rects, { "Scroll for more" }, 1);
    manager->removeClass("KWStickerView", { CGRectMake(5, 5, 5, 5) }, tips);
    auto stored = rt::dynamicCast<NSDictionary>(NSPropertyListSerialization::propertyListWithData(
        NSData::dataWithContentsOfFile(file().string()).get(), NSPropertyListImmutable));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->objectForKey(KWTipsGuideManager::getMainKeyWithClass("KWStickerView")));
    ASSERT_TRUE(stored->objectForKey(KWTipsGuideManager::getMainKeyWithClass("KWEditToolbar")));

    manager->removeClass("KWEditToolbar", rects, tips);
    EXPECT_FALSE(manager->countForClass("KWEditToolbar", tips));
    EXPECT_EQ(manager->countForClass("KWEditToolbar", { "Scroll for more" }), 1);
    manager->removeClass("KWEditToolbar");
    EXPECT_EQ(make()->datas()->count(), 0u);
    // Forgetting what was never known only saves.
    manager->removeClass("Unknown", rects, tips);
    manager->removeClass("Unknown");
}

TEST_F(KWTipsGuideManagerTest, TheFileIsABinaryPropertyList)
{
    make()->writeClass("KWStickerView", rects, tips, 2);
    auto data = NSData::dataWithContentsOfFile(file().string());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->view().substr(0, 8), "bplist00");
    NSPropertyListFormat format {};
    auto stored = rt::dynamicCast<NSDictionary>(
        NSPropertyListSerialization::propertyListWithData(data.get(), NSPropertyListImmutable, &format));
    EXPECT_EQ(format, NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(stored);
    auto entries = rt::dynamicCast<NSDictionary>(stored->objectForKey("S1dTdGlja2VyVmlldw=="));
    ASSERT_TRUE(entries);
    auto count
        = rt::dynamicCast<NSNumber>(entries->objectForKey(KWTipsGuideManager::getSubKeyWithRects({}, tips)));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->longValue(), 2);
}

TEST_F(KWTipsGuideManagerTest, AnUnreadableFileGivesAnEmptyState)
{
    auto dictionaryOf = [](rt::Id value) {
        auto root = NSMutableDictionary::dictionary();
        root->setObject(value, KWTipsGuideManager::getMainKeyWithClass("KWStickerView"));
        auto data
            = NSPropertyListSerialization::dataWithPropertyList(root.get(), NSPropertyListBinaryFormat_v1_0);
        return std::string(data->view());
    };
    auto arrayList = NSPropertyListSerialization::dataWithPropertyList(
        rt::make<NSArray>().get(), NSPropertyListBinaryFormat_v1_0);
    auto textCount = NSMutableDictionary::dictionary();
    textCount->setObject(NSString::string("five"), KWTipsGuideManager::getSubKeyWithRects({}, tips));
    struct Case {
        const char* name;
        std::string bytes;
        bool logged;
        // Whether a guide of the stored class shows afterwards.
        bool shows;
    };
    const std::string badTrailer = std::string("bplist00") + std::string(40, '\xff');
    const Case cases[] = {
        { "not a property list", "hello, tips", true, false },
        { "a broken binary list", badTrailer, true, false },
        { "a list that is no dictionary", std::string(arrayList->view()), true, false },
        { "a class entry that is no dictionary", dictionaryOf(NSString::string("x")), false, false },
        { "a count that is no number: as if absent", dictionaryOf(textCount), false, true },
        { "empty", "", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.bytes);
        devlog::Capture log;
        auto manager = make();
        EXPECT_EQ(log.contains("KWTipsGuide read error:"), c.logged);
        EXPECT_EQ(manager->isValidWithClass("KWStickerView", rects, tips), c.shows);
        // A registration puts a count where there was none.
        manager->writeClass("KWStickerView", rects, tips, 1);
        EXPECT_EQ(manager->countForClass("KWStickerView", tips), 1);
        // The state works on: a new guide registers and shows once.
        manager->writeClass("KWPhotoEditingController", rects, tips, 1);
        EXPECT_TRUE(manager->isValidWithClass("KWPhotoEditingController", rects, tips));
        EXPECT_FALSE(manager->isValidWithClass("KWPhotoEditingController", rects, tips));
    }
}

TEST_F(KWTipsGuideManagerTest, AReReadThatFailsKeepsTheCountsOfThisRun)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
    };
    const Case cases[] = {
        { "the file removed", [](const fs::path& file) { fs::remove(file); } },
        { "the file spoilt", [](const fs::path& file) { std::ofstream(file, std::ios::binary) << "junk"; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        auto manager = make();
        manager->writeClass("KWStickerView", rects, tips, 3);
        EXPECT_TRUE(manager->isValidWithClass("KWStickerView", rects, tips));
        c.spoil(file());
        manager->readData();
        EXPECT_EQ(manager->countForClass("KWStickerView", tips), 2);
        // The next save writes the kept state back.
        EXPECT_TRUE(manager->isValidWithClass("KWStickerView", rects, tips));
        EXPECT_EQ(make()->countForClass("KWStickerView", tips), 1);
    }
}

TEST_F(KWTipsGuideManagerTest, TurnedOffForTheProcessTheSharedGuideTouchesNoFile)
{
    auto previous = KWTipsGuideManager::manager();
    KWTipsGuideManager::turnOffForProcess();
    auto quiet = KWTipsGuideManager::manager();
    EXPECT_FALSE(quiet->isEnable());
    EXPECT_TRUE(quiet->dataPath().empty());
    auto parent = rt::make<UIView>(CGRectMake(0, 0, 200, 300));
    auto asker = rt::make<UIView>();
    EXPECT_FALSE(kw_showInView(asker.get(), parent, rects, tips));
    EXPECT_TRUE(parent->subviews().empty());
    // The registration is kept in memory only; a save writes nothing anywhere.
    EXPECT_EQ(quiet->countForClass("UIView", tips), 1);
    quiet->saveData();
    EXPECT_FALSE(fs::exists(KWTipsGuideManager::kFileName));
    KWTipsGuideManager::setManagerForTests(previous);
}

TEST_F(KWTipsGuideManagerTest, TheManagerAnswersItsSelectors)
{
    auto manager = make();
    rt::Class* asker = UILabel::staticClass();
    auto selectorRects = rt::make<NSArray>(std::vector<rt::Id> { NSValue::valueWithCGRect(rects[0]) });
    auto selectorTips = rt::make<NSArray>(std::vector<rt::Id> { NSString::string(tips[0]) });
    rt::send<void>(
        manager, rt::sel("writeClass:maskRects:withTips:times:"), asker, selectorRects, selectorTips, 2ul);
    EXPECT_EQ(manager->countForClass("UILabel", tips), 2);
    EXPECT_TRUE(rt::send<bool>(
        manager, rt::sel("isValidWithClass:maskRects:withTips:"), asker, selectorRects, selectorTips));
    EXPECT_EQ(manager->countForClass("UILabel", tips), 1);
    rt::send<void>(manager, rt::sel("removeClass:maskRects:withTips:"), asker, selectorRects, selectorTips);
    EXPECT_FALSE(manager->countForClass("UILabel", tips));
    auto views = rt::make<NSArray>(std::vector<rt::Id> { rt::make<UIView>(CGRectMake(0, 0, 10, 10)) });
    rt::send<void>(manager, rt::sel("writeClass:maskViews:withTips:times:"), asker, views, selectorTips, 1ul);
    EXPECT_TRUE(
        rt::send<bool>(manager, rt::sel("isValidWithClass:maskViews:withTips:"), asker, views, selectorTips));
    EXPECT_FALSE(
        rt::send<bool>(manager, rt::sel("isValidWithClass:maskViews:withTips:"), asker, views, selectorTips));
    rt::send<void>(manager, rt::sel("removeClass:"), asker);
    EXPECT_FALSE(manager->countForClass("UILabel", tips));
    EXPECT_EQ(
        rt::send<rt::Ref<KWTipsGuideManager>>(KWTipsGuideManager::staticClass(), rt::sel("manager")).get(),
        KWTipsGuideManager::manager().get());
}

TEST_F(KWTipsGuideManagerTest, AFailedSaveIsLoggedAndLeavesWhatWasThere)
{
    struct Case {
        const char* name;
        // Makes the folder unwritable for the manager in its own way.
        void (*spoil)(const fs::path& folder, const fs::path& file);
    };
    const Case cases[] = {
        { "the file's place is taken by a folder",
            [](const fs::path&, const fs::path& file) {
                fs::create_directories(file);
                std::ofstream(file / "kept") << "kept";
            } },
        { "the folder's place is taken by a file",
            [](const fs::path& folder, const fs::path&) {
                fs::create_directories(folder.parent_path());
                std::ofstream(folder) << "kept";
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        c.spoil(folder, file());
        devlog::Capture log;
        auto manager = make();
        manager->writeClass("KWStickerView", rects, tips, 1);
        EXPECT_TRUE(log.contains("KWTipsGuide save error:"));
        // The guide still works for this run.
        EXPECT_TRUE(manager->isValidWithClass("KWStickerView", rects, tips));
        EXPECT_FALSE(manager->isValidWithClass("KWStickerView", rects, tips));
        if (fs::is_directory(folder))
            EXPECT_TRUE(fs::exists(file() / "kept"));
        else
            EXPECT_TRUE(fs::is_regular_file(folder));
        fs::remove_all(folder, ignored);
    }
}

TEST_F(KWTipsGuideManagerTest, ViewsStandForTheirFramesGrownByFivePoints)
{
    struct Case {
        CGRect frame;
        CGRect rect;
    };
    const Case cases[] = {
        { { 10, 20, 30, 40 }, { 5, 15, 40, 50 } },
        { { 10.5, 20.7, 30.2, 40.9 }, { 5, 15, 40, 50 } },
        { { -2.5, 0, 0, 0 }, { -8, -5, 10, 10 } },
    };
    for (const auto& c : cases) {
        auto view = rt::make<UIView>(c.frame);
        EXPECT_EQ(KWTipsGuideManager::rectForMaskView(view.get()), c.rect);
    }
    EXPECT_EQ(KWTipsGuideManager::rectForMaskView(nullptr), CGRectZero);
    auto manager = make();
    auto view = rt::make<UIView>(CGRectMake(10, 20, 30, 40));
    manager->writeClass("KWStickerView", std::vector<rt::Ref<UIView>> { view }, tips, 1);
    EXPECT_TRUE(manager->isValidWithClass("KWStickerView", rects, tips));
    manager->removeClass("KWStickerView", std::vector<rt::Ref<UIView>> { view }, tips);
    EXPECT_FALSE(manager->countForClass("KWStickerView", tips));
}

TEST_F(KWTipsGuideManagerTest, AskersGetTheirGuideOnceThroughTheSharedManager)
{
    dsp::VirtualClockScope clock;
    auto previous = KWTipsGuideManager::manager();
    KWTipsGuideManager::setManagerForTests(make());
    auto parent = rt::make<UIView>(CGRectMake(0, 0, 200, 300));
    auto asker = rt::make<UIView>();
    auto first = kw_showInView(asker.get(), parent, rects, tips);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->superview().get(), parent.get());
    EXPECT_FALSE(kw_showInView(asker.get(), parent, rects, tips));
    // The asking class is the key: another class has its own guide.
    auto other = rt::make<UIImageView>();
    EXPECT_TRUE(kw_showInView(other.get(), parent, std::vector<rt::Ref<UIView>> { parent }, tips, 2));
    EXPECT_EQ(KWTipsGuideManager::manager()->countForClass("UIImageView", tips), 1);
    EXPECT_FALSE(kw_showInView(nullptr, parent, rects, tips));

    // By selector, as any object asks: a class of its own, shown once.
    auto label = rt::make<UILabel>();
    auto selectorRects = rt::make<NSArray>(std::vector<rt::Id> { NSValue::valueWithCGRect(rects[0]) });
    auto selectorTips = rt::make<NSArray>(std::vector<rt::Id> { NSString::string(tips[0]) });
    auto sendRects = [&] {
        rt::send<void>(label, rt::sel("kw_showInView:maskRects:withTips:"), rt::Ref<UIView>(parent),
            selectorRects, selectorTips);
    };
    sendRects();
    EXPECT_EQ(KWTipsGuideManager::manager()->countForClass("UILabel", tips), -1);
    size_t before = parent->subviews().size();
    sendRects();
    EXPECT_EQ(parent->subviews().size(), before);
    rt::send<void>(label, rt::sel("kw_showInView:maskViews:withTips:times:"), rt::Ref<UIView>(parent),
        rt::make<NSArray>(std::vector<rt::Id> { parent }),
        rt::make<NSArray>(std::vector<rt::Id> { NSString::string("b") }), 3ul);
    EXPECT_EQ(KWTipsGuideManager::manager()->countForClass("UILabel", { "b" }), 2);
    KWTipsGuideManager::setManagerForTests(previous);
}

} // namespace
