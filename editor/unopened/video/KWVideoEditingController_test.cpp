// The video editor as its caller opens it (initWithOrientation:, a clip, attributes and a delegate,
// pushed in a navigation controller in the key window) and as a person uses it: taps on its
// buttons and tools, strokes on the canvas, the panels opened and closed.
#include "editor/unopened/video/KWVideoEditingController.h"

#include "editor/EditorScreens_test.h"
#include "editor/KWEasyNoticeBar.h"
#include "editor/KWEditCollectionView.h"
#include "editor/KWMovingView.h"
#include "editor/KWStickerItem.h"
#include "editor/KWStickerView.h"
#include "editor/KWTextBar.h"
#include "editor/KWTipsGuideManager.h"
#include "editor/KWTipsGuideView.h"
#include "editor/KWToolCollectionViewCell.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "editor/unopened/filters/JRFilterBar.h"
#include "editor/unopened/stickers/KWStickerBar.h"
#include "editor/unopened/video/KWVideoClippingView.h"
#include "editor/unopened/video/KWVideoEditingView.h"
#include "editor/unopened/video/KWVideoPlayer.h"
#include "editor/unopened/video/UnopenedClips_test.h"
#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverText.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UINavigationController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

// What the caller of the editor hears, in order.
class VideoEditorRecorder final : public rt::Object {
    RT_CLASS(VideoEditorRecorder, rt::Object)
public:
    void didCancel(const rt::Id&) { events.emplace_back("cancel"); }
    void didCancelEdit(const rt::Id&, const rt::Id& edit)
    {
        events.emplace_back(edit ? "cancel-edit with record" : "cancel-edit");
    }
    void didFinish(const rt::Id&, const rt::Id& edit)
    {
        events.emplace_back(edit ? "finish with record" : "finish");
        result = rt::dynamicCast<KWVideoEdit>(edit);
    }
    std::vector<std::string> events;
    rt::Ref<KWVideoEdit> result;
};
RT_IMPLEMENT(VideoEditorRecorder)
{
    cls.method<&VideoEditorRecorder::didCancel>("kw_VideoEditingControllerDidCancel:");
    cls.method<&VideoEditorRecorder::didCancelEdit>("kw_VideoEditingController:didCancelPhotoEdit:");
    cls.method<&VideoEditorRecorder::didFinish>("kw_VideoEditingController:didFinishPhotoEdit:");
}

// A caller that answers only the older cancel message.
class VideoEditorOldCanceller final : public rt::Object {
    RT_CLASS(VideoEditorOldCanceller, rt::Object)
public:
    void didCancelEdit(const rt::Id&, const rt::Id& edit)
    {
        events.emplace_back(edit ? "cancel-edit with record" : "cancel-edit");
    }
    std::vector<std::string> events;
};
RT_IMPLEMENT(VideoEditorOldCanceller)
{
    cls.method<&VideoEditorOldCanceller::didCancelEdit>("kw_VideoEditingController:didCancelPhotoEdit:");
}

// A caller that answers nothing at all.
class VideoEditorDeafCaller final : public rt::Object {
    RT_CLASS(VideoEditorDeafCaller, rt::Object)
};
RT_IMPLEMENT(VideoEditorDeafCaller) { }

namespace {

using namespace std::chrono_literals;

rt::Ref<NSNumber> num(double value)
{
    return NSNumber::numberWithDouble(value);
}

rt::Ref<NSNumber> integer(long long value)
{
    return NSNumber::numberWithLongLong(value);
}

rt::Ref<NSDictionary> attrs(std::vector<std::pair<std::string_view, rt::Id>> entries)
{
    auto made = NSMutableDictionary::dictionary();
    for (auto& [key, value] : entries)
        made->setObject(value, NSString::string(key));
    return made;
}

constexpr uint64_t kAllSeven = 1 | 2 | 4 | 8 | 16 | 32 | 64;

class KWVideoEditingControllerTest : public KeyWindowTest {
protected:
    KWVideoEditingControllerTest()
    {
        // Exports empty their work folder first: each test process keeps its own.
        paths::setHomeDirectory(m_home.path());
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        KWTipsGuideManager::turnOffForProcess();
        AVAudioSession::sharedInstance()->reset();
        recorder = rt::make<VideoEditorRecorder>();
    }
    ~KWVideoEditingControllerTest() override
    {
        if (navigation && navigation->presentingViewController())
            navigation->dismissViewController(false);
        dsp::runUntilIdle();
        KWTipsGuideManager::setManagerForTests(nullptr);
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
        AVAudioSession::sharedInstance()->reset();
        paths::setHomeDirectory("");
    }

    static rt::Ref<AVAsset> clip(const char* name = "testsrc10.mp4")
    {
        auto path = unopened_test::unopenedClip(name);
        return path.empty() ? nullptr : AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
    }

    // An editor as a caller makes one, not shown yet.
    rt::Ref<KWVideoEditingController> make(uint64_t operations = kAllSeven, uint64_t defaults = 0,
        rt::Ref<NSDictionary> attributes = nullptr, rt::Id delegate = nullptr)
    {
        auto editor = rt::make<KWVideoEditingController>();
        editor->initWithOrientation(1);
        editor->setVideoAsset(clip(), nullptr);
        editor->setOperationType(operations);
        editor->setDefaultOperationType(defaults);
        editor->setOperationAttrs(attributes);
        editor->setDelegate(delegate ? delegate : rt::Id(recorder));
        return editor;
    }

    // Pushed in a navigation controller presented full screen, and the clip ready to play.
    rt::Ref<KWVideoEditingController> open(uint64_t operations = kAllSeven, uint64_t defaults = 0,
        rt::Ref<NSDictionary> attributes = nullptr, rt::Id delegate = nullptr)
    {
        auto editor = make(operations, defaults, std::move(attributes), delegate);
        if (navigation && navigation->presentingViewController()) {
            navigation->dismissViewController(false);
            settle(300ms);
        }
        // The editor draws its own bar where the navigation bar would be; callers hide theirs.
        navigation = UINavigationController::navigationControllerWithRootViewController(
            rt::make<UIViewController>());
        navigation->setNavigationBarHidden(true);
        navigation->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        root->presentViewController(navigation, false);
        dsp::runUntilIdle();
        navigation->pushViewController(editor, false);
        settle();
        return editor;
    }

    // Opens the editor, trims the clip to 2 s to 5 s of its 10 s (a trimmed range is an edit) and
    // taps Done.
    rt::Ref<KWVideoEditingController> openTrimmedAndTapDone()
    {
        auto editor = open();
        auto clipping = editor->editingView()->clippingView();
        EXPECT_TRUE(clipping);
        if (clipping) {
            clipping->setStartTime(2);
            clipping->setEndTime(5);
        }
        tapView(naviButton(*editor, "_KWME_oKButtonTitle"));
        return editor;
    }

    static void settle(std::chrono::milliseconds time = 2000ms)
    {
        dsp::advance(time);
        dsp::runUntilIdle();
    }

    // Taps a view's middle through the window, as a finger does, and lets the animations end.
    void tapView(const rt::Ref<UIView>& view)
    {
        ASSERT_TRUE(view);
        CGRect bounds = view->bounds();
        CGPoint middle = view->convertPointToView(
            { bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2 },
            window.get());
        ui::touchTap(*window, middle);
        settle(500ms);
    }

    // The tool bar's button of a tool.
    static rt::Ref<UIButton> toolButton(KWEditToolbar& bar, unsigned long bit)
    {
        auto row = bar.edit_scrollMenu();
        if (!row)
            return nullptr;
        row->layoutIfNeeded();
        if (auto inner = row->collectionView())
            inner->layoutIfNeeded();
        for (const auto& cell : row->visibleCells()) {
            auto toolCell = rt::dynamicCast<KWToolCollectionViewCell>(rt::Id(cell));
            if (toolCell && toolCell->item() && static_cast<unsigned long>(toolCell->item()->tag()) == bit)
                return toolCell->kw_button();
        }
        return nullptr;
    }

    // A tool chosen by a tap on its button when it is on screen, else as such a tap would.
    void chooseTool(KWVideoEditingController& editor, unsigned long bit)
    {
        auto button = toolButton(*editor.edit_toolBar(), bit);
        if (button && UIKitDriver::isOnScreen(*button, window.get()))
            tapView(button);
        else {
            editor.edit_toolBar()->selectMainMenuIndex(bit);
            settle(500ms);
        }
    }

    // The items on the canvas's sticker layer, bottom to top.
    static std::vector<rt::Ref<KWStickerItem>> stickerItems(KWVideoEditingController& editor)
    {
        std::vector<rt::Ref<KWStickerItem>> items;
        auto layer = editor.editingView()->clippingView()->stickerView();
        if (!layer)
            return items;
        for (const auto& moving : layer->movingViews()) {
            if (moving->item())
                items.push_back(moving->item());
        }
        return items;
    }
    static std::string textOf(const rt::Ref<KWStickerItem>& item)
    {
        auto text = item && item->text() ? item->text()->attributedText() : nullptr;
        auto plain = text ? text->string() : nullptr;
        return plain ? plain->utf8() : std::string();
    }

    // The navigation bar's button with a title.
    static rt::Ref<UIButton> naviButton(KWVideoEditingController& editor, std::string_view key)
    {
        auto title = NSBundleKWME::KWME_localizedStringForKey(key);
        std::vector<rt::Ref<UIView>> pending { editor.edit_naviBar() };
        while (!pending.empty()) {
            auto view = pending.back();
            pending.pop_back();
            if (auto button = rt::dynamicCast<UIButton>(rt::Id(view))) {
                auto shown = button->titleForState(UIControlStateNormal);
                if (shown && title && shown->utf8() == title->utf8())
                    return button;
            }
            for (const auto& child : view->subviews())
                pending.push_back(child);
        }
        return nullptr;
    }

    static bool barsShown(KWVideoEditingController& editor)
    {
        return editor.edit_naviBar()->alpha() > 0.99 && editor.edit_toolBar()->alpha() > 0.99;
    }
    static bool barsHidden(KWVideoEditingController& editor)
    {
        return editor.edit_naviBar()->alpha() < 0.01 && editor.edit_toolBar()->alpha() < 0.01;
    }

    TemporaryFolder m_home;
    rt::Ref<VideoEditorRecorder> recorder;
    rt::Ref<UINavigationController> navigation;
};

TEST_F(KWVideoEditingControllerTest, AttributeReadersAnswerByTypeAndLogTheCallersMistakes)
{
    auto editor = make(kAllSeven, 0,
        attrs({
            { KWVideoEditDrawColorAttributeName, integer(14) },
            { KWVideoEditTextColorAttributeName, NSString::string("red") },
            { KWVideoEditAudioMuteAttributeName, NSString::string("yes") },
            { KWVideoEditRateAttributeName, NSString::string("fast") },
            { KWVideoEditClipMaxDurationAttributeName, num(6.5) },
            { KWVideoEditStickerContentsAttributeName, integer(3) },
            { KWVideoEditAudioUrlsAttributeName,
                NSArray::array(
                    { rt::Id(NSURL::fileURLWithPath("/tmp/a.m4a")), rt::Id(NSString::string("b")) }) },
            { "SomeOtherKey", NSString::string("free") },
        }));
    struct Row {
        const char* what;
        std::function<double()> read;
        double expected;
        const char* logged; // nothing: no line
    };
    const std::vector<Row> rows {
        { "sub-type",
            [&] { return double(editor->operationSubTypeForKey(KWVideoEditDrawColorAttributeName)); }, 14,
            nullptr },
        { "sub-type absent",
            [&] { return double(editor->operationSubTypeForKey(KWVideoEditFilterAttributeName)); }, 0,
            nullptr },
        { "sub-type of text",
            [&] { return double(editor->operationSubTypeForKey(KWVideoEditTextColorAttributeName)); }, 0,
            "The type corresponding to this key KWVideoEditTextColorAttributeName is "
            "KWVideoEditOperationSubType" },
        { "BOOL of text",
            [&] { return double(editor->operationBOOLForKey(KWVideoEditAudioMuteAttributeName)); }, 0,
            "The type corresponding to this key KWVideoEditAudioMuteAttributeName is BOOL" },
        { "rate of text", [&] { return editor->operationDoubleForKey(KWVideoEditRateAttributeName); }, 0,
            "The type corresponding to this key KWVideoEditRateAttributeName is double" },
        { "minimum absent",
            [&] { return editor->operationDoubleForKey(KWVideoEditClipMinDurationAttributeName); }, 1.0,
            nullptr },
        { "maximum", [&] { return editor->operationDoubleForKey(KWVideoEditClipMaxDurationAttributeName); },
            6.5, nullptr },
        { "sticker pages of a number",
            [&] {
                return double(bool(editor->operationArrayForKey(KWVideoEditStickerContentsAttributeName)));
            },
            0, "The type corresponding to this key KWVideoEditStickerContentsAttributeName is NSArray" },
        { "URLs with a text among them",
            [&] {
                return double(editor->operationArrayURLForKey(KWVideoEditAudioUrlsAttributeName)->count());
            },
            2, "The value of key KWVideoEditAudioUrlsAttributeName can only contain NSURL." },
        { "a key of no attribute", [&] { return double(editor->operationSubTypeForKey("SomeOtherKey")); }, 0,
            nullptr },
    };
    for (const auto& row : rows) {
        devlog::Capture log;
        EXPECT_EQ(row.read(), row.expected) << row.what;
        if (row.logged) {
            EXPECT_TRUE(log.contains(row.logged)) << row.what;
            EXPECT_EQ(log.lines().size(), 1u) << row.what;
        } else {
            EXPECT_TRUE(log.lines().empty()) << row.what;
        }
    }
}

TEST_F(KWVideoEditingControllerTest, AttributesBecomeToolPresetsWithinTheirRanges)
{
    struct Row {
        std::string_view key;
        rt::Id value;
        std::function<double(KWVideoEditingController&)> preset;
        double expected;
    };
    auto drawColour = [](KWVideoEditingController& e) { return double(e.presetDrawColorIndex()); };
    auto textColour = [](KWVideoEditingController& e) { return double(e.presetTextColorIndex()); };
    auto filter = [](KWVideoEditingController& e) { return double(e.presetFilterType()); };
    auto brush = [](KWVideoEditingController& e) {
        auto chosen = e.presetDrawBrush();
        return double(chosen.brushIndex * 10 + chosen.subIndex);
    };
    auto rate
        = [](KWVideoEditingController& e) { return e.operationDoubleForKey(KWVideoEditRateAttributeName); };
    const std::vector<Row> rows {
        { KWVideoEditDrawColorAttributeName, integer(1), drawColour, 0 },
        { KWVideoEditDrawColorAttributeName, integer(14), drawColour, 13 },
        { KWVideoEditDrawColorAttributeName, integer(15), drawColour, 2 },
        { KWVideoEditDrawColorAttributeName, integer(0), drawColour, 2 },
        { KWVideoEditTextColorAttributeName, integer(100), textColour, 0 },
        { KWVideoEditTextColorAttributeName, integer(101), textColour, 1 },
        { KWVideoEditTextColorAttributeName, integer(113), textColour, 13 },
        { KWVideoEditFilterAttributeName, integer(405), filter, 6 },
        { KWVideoEditFilterAttributeName, integer(400), filter, 1 },
        { KWVideoEditFilterAttributeName, integer(411), filter, 12 },
        { KWVideoEditFilterAttributeName, integer(399), filter, 0 },
        { KWVideoEditFilterAttributeName, integer(412), filter, 0 },
        { KWVideoEditDrawBrushAttributeName, integer(50), brush, 0 },
        { KWVideoEditDrawBrushAttributeName, integer(53), brush, 30 },
        { KWVideoEditDrawBrushAttributeName, integer(55), brush, 41 },
        { KWVideoEditDrawBrushAttributeName, integer(56), brush, 42 },
        { KWVideoEditDrawBrushAttributeName, integer(57), brush, 0 },
        { KWVideoEditRateAttributeName, num(3.0), rate, 1.0 },
        { KWVideoEditRateAttributeName, num(0.25), rate, 1.0 },
        { KWVideoEditRateAttributeName, num(0.5), rate, 0.5 },
        { KWVideoEditRateAttributeName, num(2.0), rate, 2.0 },
        { KWVideoEditRateAttributeName, num(std::numeric_limits<double>::quiet_NaN()), rate, 1.0 },
        { KWVideoEditDrawColorAttributeName, num(1e300), drawColour, 2 },
    };
    for (const auto& row : rows) {
        auto editor = make(kAllSeven, 0, attrs({ { row.key, row.value } }));
        EXPECT_EQ(row.preset(*editor), row.expected) << row.key << " " << row.value->describe();
    }
}

TEST_F(KWVideoEditingControllerTest, OperationBitsBecomeToolBarItems)
{
    struct Row {
        uint64_t operations;
        unsigned long items;
    };
    for (const auto& row : std::vector<Row> { { 1, 1 }, { 2, 2 }, { 4, 4 }, { 8, 32 }, { 16, 128 },
             { 32, 256 }, { 64, 64 }, { kAllSeven, 1 | 2 | 4 | 32 | 64 | 128 | 256 }, { 128 | 1024, 0 } })
        EXPECT_EQ(KWVideoEditingController::editToolbarTypeForOperationType(row.operations), row.items)
            << row.operations;
}

TEST_F(KWVideoEditingControllerTest, TheSetUpAppliesRateFilterAndClipLimits)
{
    auto editor = open(kAllSeven, 0,
        attrs({ { KWVideoEditRateAttributeName, num(0.5) }, { KWVideoEditFilterAttributeName, integer(405) },
            { KWVideoEditClipMinDurationAttributeName, num(2) },
            { KWVideoEditClipMaxDurationAttributeName, num(6) },
            { KWVideoEditDrawColorAttributeName, integer(14) } }));
    auto canvas = editor->editingView();
    ASSERT_TRUE(canvas);
    EXPECT_FLOAT_EQ(canvas->rate(), 0.5f);
    EXPECT_FLOAT_EQ(editor->edit_toolBar()->rate(), 0.5f);
    EXPECT_EQ(UIViewKWEditingProtocol::getFilterType(canvas.get()), 6);
    EXPECT_EQ(canvas->minClippingDuration(), 2);
    EXPECT_EQ(canvas->maxClippingDuration(), 6);
    // The custom bar: the navigation bar's height and the top inset, the buttons at its edges.
    const CGRect naviFrame = editor->edit_naviBar()->frame();
    EXPECT_EQ(naviFrame.size.height,
        navigation->navigationBar()->frame().size.height + navigation->view()->safeAreaInsets().top);
    auto finish = naviButton(*editor, "_KWME_oKButtonTitle");
    ASSERT_TRUE(finish);
    EXPECT_EQ(finish->convertRectToView(finish->bounds(), editor->view().get()).origin.x
            + finish->frame().size.width,
        editor->view()->bounds().size.width - 5);
    // Durations out of order: one line, the editor goes on.
    devlog::Capture log;
    auto wrong = open(kAllSeven, 0,
        attrs({ { KWVideoEditClipMinDurationAttributeName, num(5) },
            { KWVideoEditClipMaxDurationAttributeName, num(3) } }));
    EXPECT_TRUE(log.contains("Must be greater than KWVideoEditClipMinDurationAttributeName"));
    EXPECT_TRUE(wrong->editingView());
}

TEST_F(KWVideoEditingControllerTest, DefaultToolsOpenTrimmingFirstThenOneMore)
{
    struct Row {
        const char* what;
        uint64_t defaults;
        std::function<bool(KWVideoEditingController&)> opened;
        uint64_t pending;
    };
    auto textBarShown = [](KWVideoEditingController& e) {
        return bool(e.view()->viewWithTag(KWVideoEditingController::kTextBarTag));
    };
    const std::vector<Row> rows {
        { "clip and text", 64 | 4, [](KWVideoEditingController& e) { return e.editingView()->isClipping(); },
            4 },
        { "draw and sticker", 1 | 2,
            [](KWVideoEditingController& e) {
                return UIViewKWEditingProtocol::drawEnable(e.editingView().get()) && !e.stickerBarIfMade();
            },
            0 },
        { "text", 4, textBarShown, 0 },
        { "filter", 16, [](KWVideoEditingController& e) { return bool(e.filterBarIfMade()); }, 0 },
        { "audio", 8,
            [](KWVideoEditingController& e) {
                for (const auto& view : e.view()->subviews()) {
                    if (rt::dynamicCast<KWAudioTrackBar>(rt::Id(view)))
                        return true;
                }
                return false;
            },
            0 },
    };
    for (const auto& row : rows) {
        auto editor = open(kAllSeven, row.defaults);
        EXPECT_TRUE(row.opened(*editor)) << row.what;
        EXPECT_EQ(editor->initSelectedOperationType(), row.pending) << row.what;
        if (navigation)
            navigation->dismissViewController(false);
        settle(300ms);
    }
}

TEST_F(KWVideoEditingControllerTest, TrimmingFirstThenTheTextBarWhenTheClipToolCloses)
{
    auto editor = open(kAllSeven, 64 | 4);
    ASSERT_TRUE(editor->editingView()->isClipping());
    auto clipBar = editor->clipToolBarIfMade();
    ASSERT_TRUE(clipBar && clipBar->superview());
    EXPECT_TRUE(barsHidden(*editor));
    EXPECT_FALSE(editor->singleTapRecognizer()->isEnabled());
    // Cancel on the clip tool bar: back to the range, the bars back, the text bar opens.
    editor->kw_videoClipToolbarDidCancel(rt::Id(clipBar));
    settle(1000ms);
    EXPECT_FALSE(editor->editingView()->isClipping());
    EXPECT_FALSE(clipBar->superview());
    EXPECT_TRUE(editor->singleTapRecognizer()->isEnabled());
    EXPECT_TRUE(editor->view()->viewWithTag(KWVideoEditingController::kTextBarTag));
    EXPECT_EQ(editor->initSelectedOperationType(), 0u);
}

TEST_F(KWVideoEditingControllerTest, TheClipOnlyEditorEndsTheWholeEditFromItsClipBar)
{
    auto editor = open(64, 64);
    ASSERT_TRUE(editor->editingView()->isClipping());
    EXPECT_TRUE(barsHidden(*editor));
    auto clipBar = editor->clipToolBarIfMade();
    ASSERT_TRUE(clipBar);
    // The clip tool bar's buttons, by the action each sends to the bar.
    auto clipButton = [&](const char* action) {
        for (const auto& view : clipBar->subviews()) {
            auto button = rt::dynamicCast<UIButton>(rt::Id(view));
            if (!button)
                continue;
            for (auto sent : button->actionsForTarget(rt::Id(clipBar), UIControlEventTouchUpInside)) {
                if (sent == rt::sel(action))
                    return button;
            }
        }
        return rt::Ref<UIButton>();
    };
    tapView(clipButton("cancelAction:"));
    settle();
    EXPECT_EQ(recorder->events, std::vector<std::string> { "cancel" });
    // Finishing without any edit answers at once with no record and no export.
    tapView(clipButton("finishAction:"));
    // The answer comes back to main through the global queue.
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 60s, [&] { return recorder->events.size() == 2; }));
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "cancel", "finish" }));
}

TEST_F(KWVideoEditingControllerTest, FinishingWithoutEditsAnswersNothingAndLetsOtherSoundResume)
{
    auto editor = open();
    tapView(naviButton(*editor, "_KWME_oKButtonTitle"));
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 60s, [&] { return !recorder->events.empty(); }));
    EXPECT_EQ(recorder->events, std::vector<std::string> { "finish" });
    EXPECT_FALSE(recorder->result);
    EXPECT_EQ(AVAudioSession::sharedInstance()->lastSetActiveOptions(), 1u);
    // The overlay is gone and the editor stays for its caller to take away.
    auto hud = editor->progressHUD();
    EXPECT_TRUE(!hud || !hud->superview());
    EXPECT_EQ(navigation->topViewController().get(), editor.get());
}

TEST_F(KWVideoEditingControllerTest, FinishingAnEditExportsAndHandsOverARecordOfTheFile)
{
    auto editor = openTrimmedAndTapDone();
    // The overlay with its bar shows while the export runs on its queues.
    EXPECT_TRUE(editor->progressHUD() && editor->progressHUD()->superview());
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 600s, [&] { return !recorder->events.empty(); }));
    EXPECT_EQ(recorder->events, std::vector<std::string> { "finish with record" });
    auto record = recorder->result;
    ASSERT_TRUE(record);
    EXPECT_EQ(record->editAsset().get(), editor->asset().get());
    ASSERT_TRUE(record->editFinalURL());
    EXPECT_TRUE(std::filesystem::exists(record->editFinalURL()->path()));
    EXPECT_NEAR(record->duration(), 3, 0.11);
    EXPECT_TRUE(record->editData());
    EXPECT_EQ(AVAudioSession::sharedInstance()->lastSetActiveOptions(), 1u);
    EXPECT_FALSE(editor->progressHUD()->superview());
    EXPECT_EQ(navigation->topViewController().get(), editor.get());
}

TEST_F(KWVideoEditingControllerTest, DoneAgainWhileItsExportRunsIsIgnored)
{
    auto editor = openTrimmedAndTapDone();
    // The overlay may cover the bar, so the second Done is the button's message itself.
    editor->finishButtonClick();
    editor->finishButtonClick();
    // The overlay stays until the one export hands over its record; no failure is shown.
    bool hiddenEarly = false;
    bool noticed = false;
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 600s, [&] {
        if (recorder->events.empty()) {
            auto hud = editor->progressHUD();
            hiddenEarly = hiddenEarly || !hud || !hud->superview();
        }
        for (const auto& shown : UIKitDriver::visibleWindows()) {
            for (const auto& view : shown->subviews())
                noticed = noticed || bool(rt::dynamicCast<KWEasyNoticeBar>(rt::Id(view)));
        }
        return !recorder->events.empty();
    }));
    settle();
    EXPECT_FALSE(hiddenEarly);
    EXPECT_FALSE(noticed);
    EXPECT_EQ(recorder->events, std::vector<std::string> { "finish with record" });
    ASSERT_TRUE(recorder->result && recorder->result->editFinalURL());
    EXPECT_TRUE(std::filesystem::exists(recorder->result->editFinalURL()->path()));
    // Once it is over, Done exports again.
    tapView(naviButton(*editor, "_KWME_oKButtonTitle"));
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 600s, [&] { return recorder->events.size() == 2; }));
    EXPECT_EQ(recorder->events.back(), "finish with record");
}

TEST_F(KWVideoEditingControllerTest, CancelGoesToWhicheverCancelMessageTheCallerAnswers)
{
    auto oldCaller = rt::make<VideoEditorOldCanceller>();
    auto deaf = rt::make<VideoEditorDeafCaller>();
    struct Row {
        const char* what;
        rt::Id delegate;
        std::function<std::vector<std::string>()> heard;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows {
        { "both", rt::Id(recorder), [&] { return recorder->events; }, { "cancel" } },
        { "older only", rt::Id(oldCaller), [&] { return oldCaller->events; }, { "cancel-edit" } },
        { "neither", rt::Id(deaf), [] { return std::vector<std::string> {}; }, {} },
    };
    for (const auto& row : rows) {
        AVAudioSession::sharedInstance()->reset();
        auto editor = open(kAllSeven, 0, nullptr, row.delegate);
        tapView(naviButton(*editor, "_KWME_cancelButtonTitle"));
        EXPECT_EQ(row.heard(), row.expected) << row.what;
        EXPECT_EQ(AVAudioSession::sharedInstance()->lastSetActiveOptions(), 1u) << row.what;
        navigation->dismissViewController(false);
        settle(300ms);
    }
}

TEST_F(KWVideoEditingControllerTest, ATapOnTheCanvasFlipsTheBarsAndATapOnABarDoesNot)
{
    auto editor = open();
    ASSERT_TRUE(barsShown(*editor));
    const CGRect bounds = editor->view()->bounds();
    ui::touchTap(*window, { bounds.size.width / 2, bounds.size.height / 2 });
    settle(500ms);
    EXPECT_TRUE(barsHidden(*editor));
    ui::touchTap(*window, { bounds.size.width / 2, bounds.size.height / 2 });
    settle(500ms);
    EXPECT_TRUE(barsShown(*editor));
    // On the navigation bar, away from its buttons.
    ui::touchTap(*window, { bounds.size.width / 2, editor->edit_naviBar()->frame().size.height - 10 });
    settle(500ms);
    EXPECT_TRUE(barsShown(*editor));
}

TEST_F(KWVideoEditingControllerTest, TheStickerBarSlidesUpClosesOnTheNextFlipAndHandsItsCacheOn)
{
    auto editor = open();
    chooseTool(*editor, KWEditToolbarTypeSticker);
    auto first = editor->stickerBarIfMade();
    ASSERT_TRUE(first && first->superview());
    const CGRect viewBounds = editor->view()->bounds();
    EXPECT_EQ(first->frame().origin.y + first->frame().size.height, viewBounds.size.height);
    EXPECT_EQ(first->frame().size.height, 370 + navigation->view()->safeAreaInsets().bottom);
    EXPECT_TRUE(barsHidden(*editor));
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s,
        [&] { return bool(rt::dynamicCast<KWStickerBar>(rt::Id(first))->stickerDisplayView()); }));
    // A tap on the canvas flips the bars, and every flip closes the sticker bar.
    ui::touchTap(*window, { viewBounds.size.width / 2, 200 });
    settle(500ms);
    EXPECT_FALSE(first->superview());
    EXPECT_FALSE(editor->stickerBarIfMade());
    auto cache = editor->stickerBarCacheResource();
    EXPECT_TRUE(cache);
    chooseTool(*editor, KWEditToolbarTypeSticker);
    auto second = rt::dynamicCast<KWStickerBar>(rt::Id(editor->stickerBarIfMade()));
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), rt::dynamicCast<KWStickerBar>(rt::Id(first)).get());
    // Made from the cache: its pages are there at once, without expanding the resources again.
    EXPECT_TRUE(second->stickerDisplayView());
    // Choosing a sticker adds it, shows the bars and closes the bar.
    auto red = editor_test::quartersPhoto(40, 40);
    editor->kw_stickerBarDidSelectImage(rt::Id(second), red);
    settle(500ms);
    auto items = stickerItems(*editor);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->image().get(), red.get());
    EXPECT_TRUE(barsShown(*editor));
    EXPECT_FALSE(second->superview());
}

TEST_F(KWVideoEditingControllerTest, TheFilterBarOffersThirteenLocalisedEffectsAndChangesTheCanvas)
{
    auto editor = open();
    chooseTool(*editor, KWEditToolbarTypeFilter);
    auto bar = rt::dynamicCast<JRFilterBar>(rt::Id(editor->filterBarIfMade()));
    ASSERT_TRUE(bar && bar->superview());
    EXPECT_EQ(bar->frame().size.height, 100 + navigation->view()->safeAreaInsets().bottom);
    ASSERT_EQ(bar->list().size(), 13u);
    EXPECT_EQ(editor->jr_filterBarNameForEffectType(0)->utf8(), "Original");
    EXPECT_EQ(editor->jr_filterBarNameForEffectType(12)->utf8(), "Monochrome");
    // The thumbnail source: at most 100 points of the screen wide, never wider than the video.
    auto small = editor->filterSmallImage();
    ASSERT_TRUE(small);
    EXPECT_LE(small->size().width * small->scale(), 96);
    EXPECT_TRUE(editor->jr_async_filterBarImageForEffectType(5));
    editor->jr_filterBarDidSelectImage(rt::Id(bar), nullptr, 3);
    EXPECT_EQ(UIViewKWEditingProtocol::getFilterType(editor->editingView().get()), 3);
    editor->singlePressed();
    settle(500ms);
    EXPECT_FALSE(bar->superview());
    EXPECT_FALSE(editor->filterBarIfMade());
}

TEST_F(KWVideoEditingControllerTest, OneTextBarAtATimeAndItsTextBecomesAnItem)
{
    auto editor = open();
    chooseTool(*editor, KWEditToolbarTypeText);
    auto bar = rt::dynamicCast<KWTextBar>(
        rt::Id(editor->view()->viewWithTag(KWVideoEditingController::kTextBarTag)));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame().origin.y, 0);
    EXPECT_TRUE(barsHidden(*editor));
    editor->showTextBarController(nullptr);
    settle(500ms);
    size_t bars = 0;
    for (const auto& view : editor->view()->subviews())
        bars += view->tag() == KWVideoEditingController::kTextBarTag ? 1 : 0;
    EXPECT_EQ(bars, 1u);
    // An empty text for a new item adds nothing.
    editor->kw_textBarControllerDidFinishText(bar, nullptr);
    settle(500ms);
    EXPECT_FALSE(bar->superview());
    EXPECT_TRUE(barsShown(*editor));
    EXPECT_FALSE(UIViewKWEditingProtocol::getSelectSticker(editor->editingView().get()));
}

TEST_F(KWVideoEditingControllerTest, ATappedTextOpensForItsTextAndIsReplacedOrRemoved)
{
    auto editor = open();
    auto textBar = [&] {
        return rt::dynamicCast<KWTextBar>(
            rt::Id(editor->view()->viewWithTag(KWVideoEditingController::kTextBarTag)));
    };
    // Reopens the only item's text bar by a tap on the item.
    auto reopen = [&] {
        auto layer = editor->editingView()->clippingView()->stickerView();
        auto moving = layer ? layer->movingViews() : std::vector<rt::Ref<KWMovingView>> {};
        if (moving.size() != 1)
            return rt::Ref<KWTextBar>();
        tapView(moving.front());
        dsp::advance(1s);
        return textBar();
    };
    chooseTool(*editor, KWEditToolbarTypeText);
    auto bar = textBar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->showText());
    dsp::advance(1s);
    auto typed = uikitdriver::typeText(bar->kw_textView().get(), u"Hello");
    ASSERT_TRUE(typed);
    EXPECT_EQ(*typed, "Hello");
    tapView(bar->finishButton());
    dsp::advance(1s);
    EXPECT_FALSE(textBar());
    auto items = stickerItems(*editor);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(textOf(items[0]), "Hello");

    // A tap on the item opens the bar for its text; what is typed replaces the item.
    auto again = reopen();
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->showText());
    EXPECT_TRUE(barsHidden(*editor));
    auto cleared = uikitdriver::deleteBackward(nullptr, 5);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(*cleared, "");
    typed = uikitdriver::typeText(nullptr, u"Bye");
    ASSERT_TRUE(typed);
    EXPECT_EQ(*typed, "Bye");
    tapView(again->finishButton());
    dsp::advance(1s);
    EXPECT_FALSE(textBar());
    EXPECT_TRUE(barsShown(*editor));
    items = stickerItems(*editor);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(textOf(items[0]), "Bye");

    // Emptied and finished, the existing item goes.
    auto last = reopen();
    ASSERT_TRUE(last);
    ASSERT_TRUE(last->showText());
    cleared = uikitdriver::deleteBackward(nullptr, 3);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(*cleared, "");
    tapView(last->finishButton());
    dsp::advance(1s);
    EXPECT_FALSE(textBar());
    EXPECT_TRUE(stickerItems(*editor).empty());
}

TEST_F(KWVideoEditingControllerTest, TheAudioBarPausesAtTheStartAndGivesTheCanvasItsList)
{
    auto music = unopened_test::unopenedClip("music3.m4a");
    auto editor = open(kAllSeven, 0,
        attrs({ { KWVideoEditAudioMuteAttributeName, NSNumber::numberWithBool(true) },
            { KWVideoEditAudioUrlsAttributeName,
                NSArray::array({ rt::Id(NSURL::fileURLWithPath(music)) }) } }));
    auto list = editor->editingView()->audioUrls();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2u);
    auto original = rt::dynamicCast<KWAudioItem>(list->objectAtIndex(0));
    auto song = rt::dynamicCast<KWAudioItem>(list->objectAtIndex(1));
    ASSERT_TRUE(original && song);
    EXPECT_TRUE(original->isOriginal());
    EXPECT_FALSE(original->isEnable());
    EXPECT_EQ(song->title(), "music3");
    EXPECT_TRUE(song->isEnable());
    auto clipping = editor->editingView()->clippingView();
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 600s, [&] { return clipping->totalDuration() > 0; }));
    EXPECT_TRUE(clipping->muteOriginal());
    ASSERT_TRUE(clipping->audioUrls());
    EXPECT_EQ(clipping->audioUrls()->count(), 1u);

    // Playing from the clip's start of 2 s; the bar stops playback there.
    clipping->setStartTime(2);
    editor->editingView()->playVideo();
    ASSERT_TRUE(clipping->isPlaying());
    auto findBar = [&] {
        rt::Ref<KWAudioTrackBar> bar;
        for (const auto& view : editor->view()->subviews()) {
            if (auto found = rt::dynamicCast<KWAudioTrackBar>(rt::Id(view)))
                bar = found;
        }
        return bar;
    };
    chooseTool(*editor, KWEditToolbarTypeAudio);
    auto bar = findBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame().origin.y, 0);
    EXPECT_FALSE(editor->singleTapRecognizer()->isEnabled());
    EXPECT_TRUE(barsHidden(*editor));
    EXPECT_EQ(bar->audioUrls().size(), 2u);
    EXPECT_FALSE(clipping->isPlaying());
    auto position = [&] { return CMTimeGetSeconds(clipping->videoPlayer()->player()->currentTime()); };
    EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s, [&] { return std::abs(position() - 2) < 0.05; }))
        << position();

    // Original sound on, the music off, by taps on their rows; the canvas takes them with Done.
    auto tapItem = [&](const rt::Ref<KWAudioItem>& item) {
        const auto& sections = bar->sections();
        for (size_t section = 0; section < sections.size(); ++section) {
            for (size_t row = 0; row < sections[section].size(); ++row) {
                if (sections[section][row].get() != item.get())
                    continue;
                auto table = bar->tableView();
                CGRect rect = table->convertRectToView(
                    table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(long(row), long(section))),
                    window.get());
                ui::touchTap(*window, { CGRectGetMidX(rect), CGRectGetMidY(rect) });
                settle(300ms);
                return;
            }
        }
        ADD_FAILURE() << "no row of " << item->title();
    };
    tapItem(original);
    tapItem(song);
    EXPECT_TRUE(original->isEnable());
    EXPECT_FALSE(song->isEnable());
    tapView(bar->finishButton());
    EXPECT_FALSE(bar->superview());
    EXPECT_FALSE(clipping->muteOriginal());
    ASSERT_TRUE(clipping->audioUrls());
    EXPECT_EQ(clipping->audioUrls()->count(), 0u);
    auto kept = editor->editingView()->audioUrls();
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->count(), 2u);
    EXPECT_EQ(rt::dynamicCast<KWAudioItem>(kept->objectAtIndex(1)).get(), song.get());
    EXPECT_TRUE(clipping->isPlaying());
    EXPECT_TRUE(editor->singleTapRecognizer()->isEnabled());
    EXPECT_TRUE(barsShown(*editor));

    // Cancel closes the bar the same way.
    chooseTool(*editor, KWEditToolbarTypeAudio);
    bar = findBar();
    ASSERT_TRUE(bar);
    tapView(bar->cancelButton());
    EXPECT_FALSE(bar->superview());
    EXPECT_TRUE(editor->singleTapRecognizer()->isEnabled());
    EXPECT_TRUE(barsShown(*editor));
}

TEST_F(KWVideoEditingControllerTest, TheBarsComeBackOneSecondAfterTheLastStroke)
{
    auto editor = open();
    chooseTool(*editor, KWEditToolbarTypeDraw);
    ASSERT_TRUE(UIViewKWEditingProtocol::drawEnable(editor->editingView().get()));
    const CGRect bounds = editor->view()->bounds();
    const double middle = bounds.size.height / 2;
    ui::touchDrag(*window, { 100, middle - 40 }, { 250, middle - 40 }, 0.3);
    EXPECT_TRUE(barsHidden(*editor));
    dsp::advance(600ms);
    // A second stroke within the second cancels the first restore.
    ui::touchDrag(*window, { 100, middle + 40 }, { 250, middle + 40 }, 0.3);
    dsp::advance(700ms);
    dsp::runUntilIdle();
    EXPECT_TRUE(barsHidden(*editor));
    dsp::advance(400ms);
    dsp::runUntilIdle();
    settle(300ms);
    EXPECT_TRUE(barsShown(*editor));
    EXPECT_TRUE(UIViewKWEditingProtocol::drawCanUndo(editor->editingView().get()));
    // The tool bar's undo answers for the draw tool only, and undoes on the canvas.
    auto bar = editor->edit_toolBar();
    EXPECT_TRUE(editor->kw_editToolbarCanRevokeAtIndex(bar, KWEditToolbarTypeDraw));
    EXPECT_FALSE(editor->kw_editToolbarCanRevokeAtIndex(bar, KWEditToolbarTypeSplash));
    editor->kw_editToolbarSubDidRevokeAtIndex(bar, KWEditToolbarTypeDraw);
    editor->kw_editToolbarSubDidRevokeAtIndex(bar, KWEditToolbarTypeDraw);
    EXPECT_FALSE(UIViewKWEditingProtocol::drawCanUndo(editor->editingView().get()));
}

TEST_F(KWVideoEditingControllerTest, TheRateToolShowsTheCanvasRateAndSetsIt)
{
    auto editor = open(kAllSeven, 0, attrs({ { KWVideoEditRateAttributeName, num(1.5) } }));
    auto bar = editor->edit_toolBar();
    editor->kw_editToolbarRateDidChange(bar, 0.5f);
    EXPECT_FLOAT_EQ(editor->editingView()->rate(), 0.5f);
    bar->setRate(2.0f);
    chooseTool(*editor, KWEditToolbarTypeRate);
    EXPECT_FLOAT_EQ(bar->rate(), 0.5f);
}

TEST_F(KWVideoEditingControllerTest, TheScrollTipIsOfferedOnlyForMoreThanSixTools)
{
    for (uint64_t operations : { kAllSeven, kAllSeven & ~uint64_t { 32 } }) {
        KWTipsGuideManager::setManagerForTests(
            rt::make<KWTipsGuideManager>(KWTipsGuideManager::MemoryOnly {}));
        auto editor = open(operations);
        bool tipShown = false;
        for (const auto& view : navigation->view()->subviews())
            tipShown = tipShown || bool(rt::dynamicCast<KWTipsGuideView>(rt::Id(view)));
        EXPECT_EQ(tipShown, operations == kAllSeven) << operations;
        navigation->dismissViewController(false);
        settle(300ms);
    }
}

TEST_F(KWVideoEditingControllerTest, ReopeningFromARecordEditsTheSourceAgainWithoutTheAttributes)
{
    // A first edit: rate 2.0 and the original sound off.
    auto first = open(kAllSeven, 0,
        attrs({ { KWVideoEditRateAttributeName, num(2.0) },
            { KWVideoEditAudioMuteAttributeName, NSNumber::numberWithBool(true) },
            { KWVideoEditAudioUrlsAttributeName,
                NSArray::array(
                    { rt::Id(NSURL::fileURLWithPath(unopened_test::unopenedClip("music3.m4a"))) }) } }));
    auto data = first->editingView()->photoEditData();
    ASSERT_TRUE(data);
    auto source = first->asset();
    auto record = KWVideoEdit::initWithEditAsset(source, nullptr, data);

    // Reopened with attributes that would change rate, effect and sound: the record wins.
    auto editor = make(kAllSeven, 0,
        attrs({ { KWVideoEditRateAttributeName, num(0.5) }, { KWVideoEditFilterAttributeName, integer(405) },
            { KWVideoEditAudioMuteAttributeName, NSNumber::numberWithBool(false) } }));
    editor->setVideoEdit(record);
    EXPECT_EQ(editor->asset().get(), source.get());
    navigation->dismissViewController(false);
    settle(300ms);
    navigation
        = UINavigationController::navigationControllerWithRootViewController(rt::make<UIViewController>());
    navigation->setNavigationBarHidden(true);
    navigation->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    root->presentViewController(navigation, false);
    dsp::runUntilIdle();
    navigation->pushViewController(editor, false);
    settle();
    auto canvas = editor->editingView();
    EXPECT_FLOAT_EQ(canvas->rate(), 2.0f);
    EXPECT_EQ(UIViewKWEditingProtocol::getFilterType(canvas.get()), 0);
    auto list = canvas->audioUrls();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2u);
    auto original = rt::dynamicCast<KWAudioItem>(list->objectAtIndex(0));
    ASSERT_TRUE(original);
    EXPECT_FALSE(original->isEnable());
}

TEST_F(KWVideoEditingControllerTest, APageSheetOnAPhoneIsSetUpOnceWhenItAppears)
{
    auto editor = make();
    navigation = UINavigationController::navigationControllerWithRootViewController(editor);
    navigation->setNavigationBarHidden(true);
    navigation->setModalPresentationStyle(UIModalPresentationStyle::PageSheet);
    editor->view();
    EXPECT_FALSE(editor->editingView());
    root->presentViewController(navigation, false);
    settle();
    auto canvas = editor->editingView();
    ASSERT_TRUE(canvas);
    editor->viewWillAppear(false);
    EXPECT_EQ(editor->editingView().get(), canvas.get());
    size_t canvases = 0;
    for (const auto& view : editor->view()->subviews())
        canvases += rt::dynamicCast<KWVideoEditingView>(rt::Id(view)) ? 1 : 0;
    EXPECT_EQ(canvases, 1u);
}

TEST_F(KWVideoEditingControllerTest, AVideoThatCannotPlayShowsTheErrorAndTheEditorStays)
{
    auto editor = make();
    editor->setVideoURL(NSURL::fileURLWithPath("/nonexistent/clip.mp4"), nullptr);
    navigation
        = UINavigationController::navigationControllerWithRootViewController(rt::make<UIViewController>());
    navigation->setNavigationBarHidden(true);
    navigation->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    root->presentViewController(navigation, false);
    dsp::runUntilIdle();
    navigation->pushViewController(editor, false);
    // The clip is found missing on a worker; however long that takes, the notice follows it.
    auto noticeShown = [] {
        for (const auto& shown : UIKitDriver::visibleWindows()) {
            for (const auto& view : shown->subviews()) {
                if (rt::dynamicCast<KWEasyNoticeBar>(rt::Id(view)))
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + 600s, noticeShown));
    EXPECT_EQ(navigation->topViewController().get(), editor.get());
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(KWVideoEditingControllerTest, StoredScreensWithSevenToolsAndWithTheFilterBarOpen)
{
    auto editor = open();
    // Paused at the clip's start, so the picture does not depend on how far playback got.
    // Playback must be ready (the clip loads on a worker) before the first picture is taken.
    ASSERT_TRUE(dsp::runUntil(
        dsp::Clock::now() + 60s, [&] { return editor->editingView()->clippingView()->totalDuration() > 0; }));
    auto still = [&] {
        editor->editingView()->resetVideoDisplay();
        settle(1000ms);
    };
    still();
    editor_test::expectStoredScreen(window.get(), "video-editor-seven-tools");
    chooseTool(*editor, KWEditToolbarTypeFilter);
    ASSERT_TRUE(editor->filterBarIfMade());
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s, [&] {
        auto bar = rt::dynamicCast<JRFilterBar>(rt::Id(editor->filterBarIfMade()));
        // The row's first pictures, those on screen.
        for (size_t type = 1; type < 4; ++type) {
            if (!bar->list()[type]->image())
                return false;
        }
        return true;
    }));
    still();
    editor_test::expectStoredScreen(window.get(), "video-editor-filter-bar");
}

} // namespace
