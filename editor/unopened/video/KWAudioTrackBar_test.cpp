// The audio track bar in a key window, driven as a person would: taps on rows and toolbar buttons,
// a left swipe that shows Delete, and the music picker answered by its test side. A host controller
// is the bar's delegate (it presents the picker) and writes down the reports. The stored picture
// is refreshed with ZYL_UPDATE_EXPECTED_IMAGES=1.
#include "editor/unopened/video/KWAudioTrackBar.h"

#include "editor/NSBundleKWME.h"
#include "editor/unopened/video/UnopenedClips_test.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSBundle.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace audiotrackbar_test {

// The editor controller's part: presents the picker and hears the bar's two reports.
class AudioTrackHost final : public UIViewController {
    RT_CLASS(AudioTrackHost, UIViewController)
public:
    void didFinish(const rt::Id&, NSArray* items)
    {
        finished.emplace_back();
        for (const auto& item : *items)
            finished.back().push_back(rt::dynamicCast<KWAudioItem>(item));
    }
    void didCancel(const rt::Id&) { ++cancels; }

    std::vector<std::vector<rt::Ref<KWAudioItem>>> finished;
    int cancels { 0 };
};

} // namespace audiotrackbar_test

RT_IMPLEMENT(audiotrackbar_test::AudioTrackHost)
{
    cls.protocol("KWAudioTrackBarDelegate");
    cls.method<&audiotrackbar_test::AudioTrackHost::didFinish>("kw_audioTrackBar:didFinishAudioUrls:");
    cls.method<&audiotrackbar_test::AudioTrackHost::didCancel>("kw_audioTrackBarDidCancel:");
}

namespace audiotrackbar_test {

constexpr CGSize kScreen { 320, 480 };

rt::Ref<KWAudioItem> songItem(const char* title, bool enabled = true)
{
    return rt::make<KWAudioItem>(
        title, NSURL::fileURLWithPath(std::string("/music/") + title + ".m4a"), enabled);
}

rt::Ref<MPMediaItem> librarySong(const char* title, bool readable = true)
{
    return MPMediaItem::itemWithTitle(
        title, readable ? NSURL::fileURLWithPath(std::string("/music/") + title + ".m4a") : nullptr);
}

UIKitDriverTarget byLabel(std::string label)
{
    UIKitDriverTarget target;
    target.label = std::move(label);
    return target;
}

// The sections as text: items by title, "-" after a switched-off one, sections split by "|".
std::string describeSections(const KWAudioTrackBar& bar)
{
    std::string text;
    for (const auto& section : bar.sections()) {
        if (&section != &bar.sections().front())
            text += "|";
        std::string line;
        for (const auto& item : section)
            line += (line.empty() ? "" : ",") + (item->isOriginal() ? std::string("O") : item->title())
                + (item->isEnable() ? "" : "-");
        text += line;
    }
    return text;
}

// The toolbar as text: "all" with "on"/"off" and "sel", then "inv" with "on"/"off".
std::string describeToolbar(const KWAudioTrackBar& bar)
{
    auto all = bar.allSelectButton();
    auto inverse = bar.inverseSelectButton();
    return std::string("all ") + (all->isEnabled() ? "on" : "off") + (all->isSelected() ? " sel" : "")
        + ", inv " + (inverse->isEnabled() ? "on" : "off");
}

class AudioTrackBarTest : public ::testing::Test {
protected:
    AudioTrackBarTest()
    {
        UIApplication::resetForTests();
        UIScreen::setMainScreen(kScreen, 2, {});
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        window = rt::make<UIWindow>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        dsp::runUntilIdle();
        bar = rt::make<KWAudioTrackBar>(CGRect { {}, kScreen }, [](KWAudioTrackBar& made) {
            made.setCancelButtonTitle("Cancel");
            made.setOKButtonTitle("Done");
            made.setCancelButtonTitleColorNormal(UIColor::whiteColor());
            made.setOKButtonTitleColorNormal(UIColor::colorWithRed(0.1, 0.8, 0.4, 1));
        });
        bar->setDelegate(host);
        host->view()->addSubview(bar);
    }
    ~AudioTrackBarTest() override
    {
        if (host->presentedViewController())
            host->dismissViewController(false);
        dsp::runUntilIdle();
        MPMediaPickerController::resetForTests();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
        UIScreen::resetForTests();
    }

    void show(const std::vector<rt::Ref<KWAudioItem>>& items)
    {
        bar->setAudioUrls(items);
        bar->tableView()->reloadData();
        window->layoutIfNeeded();
    }

    // The middle of a row, in the window.
    CGPoint rowCenter(long section, long row) const
    {
        auto table = bar->tableView();
        CGRect rect = table->convertRectToView(
            table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)), window.get());
        return { CGRectGetMidX(rect), CGRectGetMidY(rect) };
    }
    static CGPoint centerOf(const UIView& view, const UIView& root)
    {
        CGRect rect = view.convertRectToView(view.bounds(), &root);
        return { CGRectGetMidX(rect), CGRectGetMidY(rect) };
    }
    void tap(const rt::Ref<UIButton>& button) { ui::touchTap(*window, centerOf(*button, *window)); }
    // Taps Add; the picker answers as scripted, and goes away.
    void addThroughPicker()
    {
        tap(bar->addButton());
        dsp::runUntilIdle();
    }
    std::string headerPrompt() const
    {
        auto text = NSBundleKWME::KWME_localizedStringForKey("_KWME_AudioTackTitle_prompt");
        return text ? text->utf8() : std::string();
    }

    dsp::VirtualClockScope clock;
    rt::Ref<AudioTrackHost> host = rt::make<AudioTrackHost>();
    rt::Ref<UIWindow> window;
    rt::Ref<KWAudioTrackBar> bar;
};

TEST_F(AudioTrackBarTest, ContentFormsSectionsAndSetsTheToolbar)
{
    struct Case {
        const char* name;
        std::vector<rt::Ref<KWAudioItem>> items;
        std::string sections;
        const char* toolbar;
    } cases[] = {
        { "nothing", {}, "", "all off, inv off" },
        { "original only", { KWAudioItem::defaultAudioItem() }, "O", "all off, inv off" },
        { "songs only", { songItem("a"), songItem("b", false) }, "a,b-", "all off, inv off" },
        { "original after songs", { songItem("a"), KWAudioItem::defaultAudioItem(), songItem("b") }, "O|a,b",
            "all on sel, inv on" },
        { "a song switched off", { KWAudioItem::defaultAudioItem(), songItem("a"), songItem("b", false) },
            "O|a,b-", "all on, inv on" },
        // Only the default name without a URL makes the original sound.
        { "default name with a URL",
            { KWAudioItem::defaultAudioItem(),
                rt::make<KWAudioItem>(
                    KWAudioItem::defaultAudioItemName(), NSURL::fileURLWithPath("/m/x.m4a"), true) },
            "O|" + KWAudioItem::defaultAudioItemName(), "all on sel, inv on" },
    };
    for (auto& c : cases) {
        show(c.items);
        EXPECT_EQ(describeSections(*bar), c.sections) << c.name;
        EXPECT_EQ(describeToolbar(*bar), c.toolbar) << c.name;
        auto table = bar->tableView();
        ASSERT_EQ(table->numberOfSections(), long(bar->sections().size())) << c.name;
        // A header above every section but the first.
        for (long section = 0; section < table->numberOfSections(); ++section)
            EXPECT_EQ(table->rectForHeaderInSection(section).size.height, section == 0 ? 0 : 44) << c.name;
        EXPECT_EQ(bar->audioUrls().size(), c.items.size()) << c.name;
    }
}

TEST_F(AudioTrackBarTest, TheBarIsLaidOutFromItsHeightsAndTitleWidths)
{
    auto all = bar->allSelectButton();
    auto inverse = bar->inverseSelectButton();
    EXPECT_EQ(all->frame(), (CGRect { { 10, 0 }, { 44, 44 } }));
    EXPECT_EQ(inverse->frame(), (CGRect { { 74, 0 }, { 44, 44 } }));
    EXPECT_EQ(bar->addButton()->frame(), (CGRect { { kScreen.width - 54, 0 }, { 44, 44 } }));
    EXPECT_EQ(bar->tableView()->frame(), (CGRect { { 0, 64 }, { kScreen.width, kScreen.height - 108 } }));
    CGRect cancel = bar->cancelButton()->frame();
    CGRect finish = bar->finishButton()->frame();
    EXPECT_EQ(cancel.origin, (CGPoint { 8, 20 }));
    EXPECT_EQ(cancel.size.height, 44);
    EXPECT_GT(cancel.size.width, finish.size.width) << "\"Cancel\" is wider than \"Done\"";
    EXPECT_GT(finish.size.width, 30);
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(finish), kScreen.width - 8);
    EXPECT_TRUE(all->imageForState(UIControlStateNormal));
    EXPECT_TRUE(all->imageForState(UIControlStateSelected | UIControlStateHighlighted));
    EXPECT_TRUE(bar->selectCacheImage());
    EXPECT_TRUE(bar->noSelectCacheImage());

    // Heights the layout block sets, and ones that make no sense.
    struct Case {
        double topbar, navi, toolbar;
        CGRect table;
        double buttonY, buttonHeight;
    } cases[] = {
        { 80, 30, 50, { { 0, 80 }, { kScreen.width, kScreen.height - 130 } }, 50, 30 },
        { -5, std::nan(""), 1e9, { { 0, 0 }, { kScreen.width, 0 } }, 0, 0 },
    };
    for (auto& c : cases) {
        auto custom = rt::make<KWAudioTrackBar>(CGRect { {}, kScreen }, [&](KWAudioTrackBar& made) {
            made.setCustomTopbarHeight(c.topbar);
            made.setNaviHeight(c.navi);
            made.setCustomToolbarHeight(c.toolbar);
        });
        EXPECT_EQ(custom->tableView()->frame(), c.table) << c.topbar;
        EXPECT_EQ(custom->cancelButton()->frame().origin.y, c.buttonY) << c.topbar;
        EXPECT_EQ(custom->cancelButton()->frame().size.height, c.buttonHeight) << c.topbar;
    }
    // init builds once, at no size.
    auto plain = rt::send<rt::Ref<KWAudioTrackBar>>(rt::make<KWAudioTrackBar>(), rt::sel("init"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->subviews().size(), 3u);
    EXPECT_EQ(plain->tableView()->frame().size.height, 0);
}

TEST_F(AudioTrackBarTest, RowsAndToolbarButtonsSwitchItems)
{
    auto original = KWAudioItem::defaultAudioItem();
    auto a = songItem("a");
    auto b = songItem("b", false);
    show({ original, a, b });
    ASSERT_EQ(describeToolbar(*bar), "all on, inv on");

    // Each step as a person takes it, and what the bar shows after it.
    struct Step {
        const char* action;
        const char* sections;
        const char* toolbar;
    } steps[] = {
        { "row 1-1", "O|a,b", "all on sel, inv on" },
        { "row 0-0", "O-|a,b", "all on sel, inv on" },
        { "all", "O-|a-,b-", "all on, inv on" },
        { "all", "O-|a,b", "all on sel, inv on" },
        { "row 1-0", "O-|a-,b", "all on, inv on" },
        // Sent without a button (through the runtime): the songs go off; the buttons stay as shown.
        { "all nil", "O-|a-,b-", "all on, inv on" },
        { "row 1-1", "O-|a-,b", "all on, inv on" },
        { "invert", "O-|a,b-", "all on, inv on" },
        { "invert", "O-|a-,b", "all on, inv on" },
        { "trash", "O-|a-", "all on, inv on" },
    };
    for (auto& step : steps) {
        std::string action = step.action;
        if (action == "all")
            tap(bar->allSelectButton());
        else if (action == "all nil")
            rt::send<void>(bar, rt::sel("audioTrackAllSelect:"), rt::Id());
        else if (action == "invert")
            tap(bar->inverseSelectButton());
        else if (action == "trash")
            bar->audioTrackTrash();
        else
            ui::touchTap(*window, rowCenter(action[4] - '0', action[6] - '0'));
        window->layoutIfNeeded();
        EXPECT_EQ(describeSections(*bar), step.sections) << action;
        EXPECT_EQ(describeToolbar(*bar), step.toolbar) << action;
    }
    // The rows show the check of their items; the original sound was switched by its own row.
    auto cell = bar->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->imageView()->image().get(), bar->noSelectCacheImage().get());
    EXPECT_EQ(cell->textLabel()->text(), KWAudioItem::defaultAudioItemName());
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyleNone);
    // Items are the caller's own.
    EXPECT_FALSE(original->isEnable());
    EXPECT_FALSE(a->isEnable());
}

TEST_F(AudioTrackBarTest, PickedSongsGoIntoTheLastSectionOncePerPick)
{
    struct Case {
        const char* name;
        std::vector<rt::Ref<KWAudioItem>> items;
        std::vector<rt::Ref<MPMediaItem>> picked;
        const char* sections;
        const char* toolbar;
    } cases[] = {
        { "after the original sound", { KWAudioItem::defaultAudioItem() },
            { librarySong("x"), librarySong("locked", false), librarySong("x"), librarySong("y") }, "O|x,y",
            "all on sel, inv on" },
        { "after songs only", { songItem("a", false) }, { librarySong("x") }, "a-|x", "all on sel, inv on" },
        // Songs already listed are not compared: a song of an earlier pick is listed again.
        { "into the last of two", { KWAudioItem::defaultAudioItem(), songItem("x", false) },
            { librarySong("x") }, "O|x-,x", "all on, inv on" },
        { "into an empty list", {}, { librarySong("x") }, "x", "all off, inv off" },
        // Nothing readable: the sections stay as they were.
        { "nothing readable", { KWAudioItem::defaultAudioItem() }, { librarySong("locked", false) }, "O",
            "all off, inv off" },
        { "nothing at all", { KWAudioItem::defaultAudioItem() }, {}, "O", "all off, inv off" },
    };
    for (auto& c : cases) {
        show(c.items);
        MPMediaPickerController::pickOnNextPresentation(c.picked);
        addThroughPicker();
        EXPECT_FALSE(host->presentedViewController()) << c.name << ": the picker is dismissed";
        EXPECT_EQ(describeSections(*bar), c.sections) << c.name;
        EXPECT_EQ(describeToolbar(*bar), c.toolbar) << c.name;
        window->layoutIfNeeded();
        auto table = bar->tableView();
        ASSERT_EQ(table->numberOfSections(), long(bar->sections().size())) << c.name;
        // The table keeps up: tapping the first row updates it without complaint.
        if (!bar->sections().empty()) {
            bool before = bar->sections()[0][0]->isEnable();
            ui::touchTap(*window, rowCenter(0, 0));
            EXPECT_NE(bar->sections()[0][0]->isEnable(), before) << c.name;
        }
    }
    // What the bar asked of the picker.
    auto history = MPMediaPickerController::presentationHistory();
    ASSERT_EQ(history.size(), std::size(cases));
    auto prompt = NSBundleKWME::KWME_localizedStringForKey("_KWME_MediaPicker_prompt");
    ASSERT_TRUE(prompt);
    EXPECT_EQ(history[0]->mediaTypes(), 0xFFu);
    EXPECT_EQ(history[0]->prompt(), prompt->utf8());
    EXPECT_TRUE(history[0]->showsCloudItems());
    EXPECT_TRUE(history[0]->allowsPickingMultipleItems());
    EXPECT_EQ(history[0]->delegate().get(), bar.get());
}

TEST_F(AudioTrackBarTest, TheFirstPickShowsTheHeaderAboveTheSongs)
{
    // A song of the library as a file the player can read.
    std::string music = unopened_test::unopenedClip("music3.m4a");
    if (music.empty())
        GTEST_SKIP() << "the ffmpeg command line is needed to make the song";
    show({ KWAudioItem::defaultAudioItem() });
    EXPECT_FALSE(UIKitDriver::find(byLabel(headerPrompt())));
    MPMediaPickerController::pickOnNextPresentation(
        { MPMediaItem::itemWithTitle("x", NSURL::fileURLWithPath(music)) });
    addThroughPicker();
    window->layoutIfNeeded();
    auto header = UIKitDriver::find(byLabel(headerPrompt()));
    ASSERT_TRUE(header);
    CGRect headerRect = header->convertRectToView(header->bounds(), window.get());
    EXPECT_EQ(headerRect, (CGRect { { 10, 64 + 44 }, { kScreen.width - 20, 44 } }));
    EXPECT_LT(headerRect.origin.y, rowCenter(1, 0).y);

    // The finished list hands over the song's URL as picked: the file plays for its 3 s.
    tap(bar->finishButton());
    ASSERT_EQ(host->finished.size(), 1u);
    ASSERT_EQ(host->finished[0].size(), 2u);
    auto url = host->finished[0][1]->url();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), music);
    EXPECT_NEAR(CMTimeGetSeconds(AVURLAsset::URLAssetWithURL(url)->duration()), 3, 0.1);
}

TEST_F(AudioTrackBarTest, ACancelledPickerChangesNothing)
{
    show({ KWAudioItem::defaultAudioItem(), songItem("a") });
    MPMediaPickerController::cancelOnNextPresentation();
    addThroughPicker();
    EXPECT_FALSE(host->presentedViewController());
    EXPECT_EQ(describeSections(*bar), "O|a");
    EXPECT_EQ(MPMediaPickerController::presentationHistory().size(), 1u);
    EXPECT_TRUE(host->finished.empty());
    EXPECT_EQ(host->cancels, 0);
}

TEST_F(AudioTrackBarTest, SwipingAwayTheOriginalRowLeavesItOutOfTheFinishedList)
{
    auto a = songItem("a");
    show({ KWAudioItem::defaultAudioItem(), a });
    CGPoint row = rowCenter(0, 0);
    ui::touchDrag(*window, { row.x + 100, row.y }, { row.x - 60, row.y }, 0.2);
    auto remove = UIKitDriver::find(byLabel("Delete"));
    ASSERT_TRUE(remove);
    ui::touchTap(*window, centerOf(*remove, *window));
    window->layoutIfNeeded();
    // The section stays, empty.
    EXPECT_EQ(describeSections(*bar), "|a");
    EXPECT_EQ(describeToolbar(*bar), "all on sel, inv on");

    tap(bar->finishButton());
    ASSERT_EQ(host->finished.size(), 1u);
    ASSERT_EQ(host->finished[0].size(), 1u);
    EXPECT_EQ(host->finished[0][0].get(), a.get());

    // Emptying the last section too: select-all shows selected over an empty last section.
    row = rowCenter(1, 0);
    ui::touchDrag(*window, { row.x + 100, row.y }, { row.x - 60, row.y }, 0.2);
    remove = UIKitDriver::find(byLabel("Delete"));
    ASSERT_TRUE(remove);
    ui::touchTap(*window, centerOf(*remove, *window));
    EXPECT_EQ(describeSections(*bar), "|");
    EXPECT_EQ(describeToolbar(*bar), "all on sel, inv on");
    tap(bar->cancelButton());
    EXPECT_EQ(host->cancels, 1);
}

TEST_F(AudioTrackBarTest, ReportsGoOnlyToADelegateThatHearsThem)
{
    auto a = songItem("a");
    show({ a });
    // A switch sticks to the caller's item even when the bar is then cancelled.
    ui::touchTap(*window, rowCenter(0, 0));
    tap(bar->cancelButton());
    EXPECT_EQ(host->cancels, 1);
    EXPECT_FALSE(a->isEnable());

    auto deaf = rt::make<UIViewController>();
    bar->setDelegate(deaf);
    tap(bar->cancelButton());
    tap(bar->finishButton());
    EXPECT_EQ(host->cancels, 1);
    EXPECT_TRUE(host->finished.empty());
    // Without a delegate Add presents nothing.
    bar->setDelegate(nullptr);
    tap(bar->addButton());
    dsp::runUntilIdle();
    EXPECT_TRUE(MPMediaPickerController::presentationHistory().empty());
}

TEST_F(AudioTrackBarTest, StoredPictureWithTwoSections)
{
    show({ KWAudioItem::defaultAudioItem(), songItem("Morning"), songItem("Evening", false) });
    auto path = (std::filesystem::temp_directory_path() / "audio-track-bar.snapshot.png").string();
    ASSERT_TRUE(UIKitDriver::snapshot(path, window.get(), 1));
    auto shot = UIImage::imageWithContentsOfFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(shot);
    auto expected
        = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "audio-track-bar.png").string();
    auto result = cg::compareWithExpectedPNG(*shot->CGImage(), expected);
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace audiotrackbar_test
