// The full editor's answers to its tool bar, its text bar and its canvas: the presets the tool bar
// opens with, tool choices, undo, the bars hidden while a stroke lasts and back a second after the
// last one, the text bar (one at a time, cleared texts), the default tool, the scrolling guide and
// the splash patterns loaded again when they are gone. On the virtual clock, in the key window.
#include "editor/CropChannel_test.h"
#include "editor/EditorScreens_test.h"
#include "editor/JZPhotoEditingController.h"
#include "editor/KWBrush.h"
#include "editor/KWBrushCache.h"
#include "editor/KWClipToolbar.h"
#include "editor/KWClippingView.h"
#include "editor/KWDrawView.h"
#include "editor/KWEditCollectionView.h"
#include "editor/KWEditToolbar.h"
#include "editor/KWEditingView.h"
#include "editor/KWPhotoEditingController.h"
#include "editor/KWStickerItem.h"
#include "editor/KWText.h"
#include "editor/KWTextBar.h"
#include "editor/KWTipsGuideView.h"
#include "editor/KWZoomingView.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

rt::Ref<NSDictionary> editingToolsPresets(std::initializer_list<std::pair<std::string_view, long>> entries)
{
    std::vector<NSDictionary::Entry> list;
    for (const auto& [key, value] : entries)
        list.emplace_back(NSString::string(key), NSNumber::numberWithLongLong(value));
    return rt::make<NSDictionary>(std::move(list));
}

// The view at the end of the canvas's chain of executors, which holds the layers.
UIView* editingToolsLayerHolder(UIView* canvas)
{
    UIView* view = canvas;
    while (auto next = UIViewKWEditingProtocol::kw_protocolxecutor(view))
        view = next.get();
    return view;
}

class PhotoEditingToolsTest : public KeyWindowTest {
protected:
    PhotoEditingToolsTest()
    {
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
    }
    ~PhotoEditingToolsTest() override
    {
        if (root->presentedViewController())
            root->dismissViewController(false);
        dsp::runUntilIdle();
        CropChannel::clear();
        KWBrushCache::free();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
    }

    // The full editor as the picker's preview opens it.
    rt::Ref<JZPhotoEditingController> openEditor(rt::Ref<NSDictionary> attrs = nullptr, uint64_t type = 45,
        uint64_t defaultType = 0, rt::Ref<UIImage> photo = nullptr)
    {
        auto editor = rt::make<JZPhotoEditingController>();
        editor->init();
        editor->setOperationType(type);
        editor->setEditImage(
            photo ? photo : editor_test::quartersPhoto(120, 80, editor_test::kPhotoQuarters));
        editor->setOperationAttrs(attrs);
        if (defaultType)
            editor->setDefaultOperationType(defaultType);
        editor->setDelegate(probe);
        editor->setNaviHeight(64);
        navigation = editor_test::pushFullScreen(*root, editor);
        waitForSplashLoads(*editor);
        return editor;
    }

    // The splash patterns load on the worker pool and report on the main queue.
    static void waitForSplashLoads(KWPhotoEditingController& editor)
    {
        auto bar = editor.edit_toolBar();
        auto menu = bar ? bar->edit_splashMenu() : nullptr;
        if (!menu)
            return;
        dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&menu] {
            for (long tag : { 101, 102, 103 })
                if (menu->viewWithTag(tag))
                    return false;
            return true;
        });
    }

    static UIView* canvasOf(KWPhotoEditingController& editor) { return editor.EditingView().get(); }
    static rt::Ref<UIView> textBarOf(KWPhotoEditingController& editor)
    {
        return editor.view()->viewWithTag(KWPhotoEditingController::kTextBarTag);
    }

    rt::Ref<UINavigationController> navigation;
    rt::Ref<editor_test::EditorDelegateProbe> probe = rt::make<editor_test::EditorDelegateProbe>();
};

} // namespace

TEST_F(PhotoEditingToolsTest, PresetsReachTheToolBar)
{
    using Keys = std::initializer_list<std::pair<std::string_view, long>>;
    struct Case {
        const char* name;
        Keys keys;
        unsigned long colour;
        unsigned long brush;
        unsigned long stamp;
        long splashKind;
    };
    const Case cases[] = {
        { "no presets", {}, 2, 0, 0, 1 },
        { "colour 1 is white, brush 53 fluorescent, splash 302 smear",
            { { KWPhotoEditDrawColorAttributeName, 1 }, { KWPhotoEditDrawBrushAttributeName, 53 },
                { KWPhotoEditSplashAttributeName, 302 } },
            0, 3, 0, 3 },
        { "brush 51", { { KWPhotoEditDrawBrushAttributeName, 51 } }, 2, 1, 0, 1 },
        { "brush 52", { { KWPhotoEditDrawBrushAttributeName, 52 } }, 2, 2, 0, 1 },
        { "brush 54: the first stamps", { { KWPhotoEditDrawBrushAttributeName, 54 } }, 2, 4, 0, 1 },
        { "brush 55: the second stamps", { { KWPhotoEditDrawBrushAttributeName, 55 } }, 2, 4, 1, 1 },
        { "colour 14 and heart stamps",
            { { KWPhotoEditDrawColorAttributeName, 14 }, { KWPhotoEditDrawBrushAttributeName, 56 } }, 13, 4,
            2, 1 },
        { "out of range: defaults",
            { { KWPhotoEditDrawColorAttributeName, 15 }, { KWPhotoEditDrawBrushAttributeName, 57 },
                { KWPhotoEditSplashAttributeName, 303 } },
            2, 0, 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = openEditor(editingToolsPresets(c.keys));
        auto bar = editor->edit_toolBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->type(), 29U);
        EXPECT_EQ(bar->items(), 4U);
        EXPECT_EQ(bar->draw_colorSlider()->index(), c.colour);
        EXPECT_EQ(bar->edit_drawMenu_brushType(), c.brush);
        EXPECT_EQ(bar->edit_drawMenu_stampBrushType(), c.stamp);
        EXPECT_EQ(bar->edit_splashMenu_action_button()->tag(), c.splashKind);
        EXPECT_EQ(UIViewKWEditingProtocol::splashStateType(canvasOf(*editor)),
            static_cast<unsigned long>(c.splashKind - 1));
        EXPECT_TRUE(jr_isEqualToColor(
            UIViewKWEditingProtocol::kw_drawLineColor(editingToolsLayerHolder(canvasOf(*editor))).get(),
            KWEditToolbar::drawColors()[c.colour].get()));
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(PhotoEditingToolsTest, ToolChoicesSwitchTheCanvasModes)
{
    auto editor = openEditor();
    auto bar = editor->edit_toolBar();
    UIView* canvas = canvasOf(*editor);
    struct Step {
        unsigned long tool;
        bool draw;
        bool splash;
        bool textBar;
        bool clipping;
    };
    const Step steps[] = {
        { 1, true, false, false, false },
        { 8, false, true, false, false },
        { 1, true, false, false, false },
        { 1, false, false, false, false },
        // Audio and clip only deactivate the selected item.
        { 32, false, false, false, false },
        { 64, false, false, false, false },
        { 4, false, false, true, false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tool);
        editor->kw_editToolbarMainDidSelectAtIndex(bar, step.tool);
        dsp::advance(1s);
        EXPECT_EQ(UIViewKWEditingProtocol::drawEnable(canvas), step.draw);
        EXPECT_EQ(UIViewKWEditingProtocol::splashEnable(canvas), step.splash);
        EXPECT_EQ(static_cast<bool>(textBarOf(*editor)), step.textBar);
        EXPECT_EQ(editor->EditingView()->isClipping(), step.clipping);
    }
    // A second text tool while the bar is up opens no second bar.
    auto first = textBarOf(*editor);
    editor->kw_editToolbarMainDidSelectAtIndex(bar, 4);
    dsp::advance(1s);
    size_t bars = 0;
    for (const auto& view : editor->view()->subviews())
        bars += view->tag() == KWPhotoEditingController::kTextBarTag ? 1 : 0;
    EXPECT_EQ(bars, 1U);
    EXPECT_EQ(textBarOf(*editor), first);
    EXPECT_TRUE(editor->isHideNaviBar());

    // The crop tool enters cropping and shows the crop bar; the bars hide.
    editor->kw_textBarControllerDidCancel(rt::dynamicCast<KWTextBar>(rt::Id(first)));
    dsp::advance(1s);
    EXPECT_FALSE(textBarOf(*editor));
    EXPECT_FALSE(editor->isHideNaviBar());
    editor->kw_editToolbarMainDidSelectAtIndex(bar, 16);
    dsp::advance(1s);
    EXPECT_TRUE(editor->EditingView()->isClipping());
    ASSERT_TRUE(editor->clippingToolBarIfMade());
    EXPECT_TRUE(editor->clippingToolBarIfMade()->superview());
    EXPECT_TRUE(editor->isHideNaviBar());
}

TEST_F(PhotoEditingToolsTest, UndoAndSubChoicesGoToTheCanvas)
{
    auto editor = openEditor();
    auto bar = editor->edit_toolBar();
    UIView* canvas = canvasOf(*editor);
    struct Case {
        unsigned long tool;
        bool answer;
    };
    for (const Case& c : { Case { 1, false }, Case { 8, false }, Case { 2, false } })
        EXPECT_EQ(editor->kw_editToolbarCanRevokeAtIndex(bar, c.tool), c.answer) << c.tool;

    struct Choice {
        long row;
        long section;
        unsigned long kind;
    };
    for (const Choice& c :
        { Choice { 2, 8, 2 }, Choice { 1, 8, 1 }, Choice { 0, 1, 1 }, Choice { -1, 8, 1 } }) {
        SCOPED_TRACE(std::to_string(c.row) + "/" + std::to_string(c.section));
        editor->kw_editToolbarSubDidSelectAtIndex(bar, NSIndexPath::indexPathForRow(c.row, c.section));
        EXPECT_EQ(UIViewKWEditingProtocol::splashStateType(canvas), c.kind);
    }
    waitForSplashLoads(*editor);

    // A splash stroke: the bar may offer its undo, and the undo takes it back.
    editor->kw_editToolbarMainDidSelectAtIndex(bar, 8);
    waitForSplashLoads(*editor);
    auto zooming = editor->EditingView()->clippingView()->zoomingView();
    CGRect area = zooming->convertRectToView(zooming->bounds(), nullptr);
    const double y = area.origin.y + area.size.height / 2;
    ui::touchDrag(*window, { area.origin.x + area.size.width * 0.2, y },
        { area.origin.x + area.size.width * 0.8, y }, 0.3, 12);
    dsp::advance(1500ms);
    ASSERT_TRUE(UIViewKWEditingProtocol::splashCanUndo(canvas));
    EXPECT_TRUE(editor->kw_editToolbarCanRevokeAtIndex(bar, 8));
    EXPECT_FALSE(editor->kw_editToolbarCanRevokeAtIndex(bar, 1));
    editor->kw_editToolbarSubDidRevokeAtIndex(bar, 8);
    EXPECT_FALSE(UIViewKWEditingProtocol::splashCanUndo(canvas));
    EXPECT_FALSE(editor->kw_editToolbarCanRevokeAtIndex(bar, 8));
}

TEST_F(PhotoEditingToolsTest, BarsHideDuringStrokesAndComeBackASecondAfterTheLast)
{
    auto editor = openEditor();
    auto bar = editor->edit_toolBar();
    auto naviBar = editor->edit_naviBar();
    UIViewKWEditingProtocol::setDrawEnable(canvasOf(*editor), true);

    editor->kw_photoEditDrawBegan();
    dsp::advance(300ms);
    EXPECT_TRUE(editor->isHideNaviBar());
    EXPECT_DOUBLE_EQ(bar->alpha(), 0);
    EXPECT_DOUBLE_EQ(naviBar->alpha(), 0);
    editor->kw_photoEditDrawEnded();
    dsp::advance(500ms);
    editor->kw_photoEditDrawBegan();
    dsp::advance(100ms);
    editor->kw_photoEditDrawEnded();
    // A second after the first stroke: still hidden.
    dsp::advance(600ms);
    EXPECT_TRUE(editor->isHideNaviBar());
    EXPECT_DOUBLE_EQ(bar->alpha(), 0);
    // A second after the last.
    dsp::advance(500ms);
    EXPECT_FALSE(editor->isHideNaviBar());
    dsp::advance(300ms);
    EXPECT_DOUBLE_EQ(bar->alpha(), 1);
    EXPECT_DOUBLE_EQ(naviBar->alpha(), 1);

    // Splash strokes alike; a tap in the meantime cancels the re-show.
    editor->kw_photoEditSplashBegan();
    editor->kw_photoEditSplashEnded();
    dsp::advance(200ms);
    editor->singlePressedWithAnimated(false);
    EXPECT_FALSE(editor->isHideNaviBar());
    editor->singlePressedWithAnimated(false);
    EXPECT_TRUE(editor->isHideNaviBar());
    dsp::advance(2s);
    EXPECT_TRUE(editor->isHideNaviBar());
}

TEST_F(PhotoEditingToolsTest, ATapWhileAStrokeIsInProgressKeepsTheBars)
{
    auto editor = openEditor();
    UIView* canvas = canvasOf(*editor);
    UIViewKWEditingProtocol::setDrawEnable(canvas, true);
    auto drawView = UIViewKWEditingProtocol::kw_drawView(editingToolsLayerHolder(canvas));
    ASSERT_TRUE(drawView);
    ASSERT_TRUE(UIViewKWEditingProtocol::drawEnable(canvas));
    // A stroke under way: touches began and moved on the drawing layer.
    auto window = editor->view()->window();
    ASSERT_TRUE(window);
    CGPoint start = drawView->convertPointToView(
        { drawView->bounds().size.width / 2, drawView->bounds().size.height / 2 }, nullptr);
    ui::TouchDriver stroke(*window);
    size_t finger = stroke.down(start);
    stroke.wait(0.05);
    stroke.move(finger, { start.x + 20, start.y + 10 });
    stroke.wait(0.05);
    ASSERT_TRUE(UIViewKWEditingProtocol::isDrawing(canvas));
    const bool before = editor->isHideNaviBar();
    editor->singlePressed();
    EXPECT_EQ(editor->isHideNaviBar(), before);
    stroke.up(finger);
    dsp::advance(2s);
    EXPECT_FALSE(editor->isHideNaviBar());
}

TEST_F(PhotoEditingToolsTest, TheTextBarMakesChangesOrRemovesItems)
{
    auto editor = openEditor(editingToolsPresets({ { KWPhotoEditTextColorAttributeName, 104 } }));
    UIView* canvas = canvasOf(*editor);
    auto stickers = UIViewKWEditingProtocol::kw_stickerView(editingToolsLayerHolder(canvas));
    ASSERT_TRUE(stickers);
    auto itemCount = [&stickers] { return stickers->subviews().size(); };
    const size_t empty = itemCount();

    // A new text with the colour preset; a cleared new text adds nothing.
    editor->showTextBarController(nullptr);
    dsp::advance(1s);
    auto bar = rt::dynamicCast<KWTextBar>(rt::Id(textBarOf(*editor)));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame().origin.y, 0);
    EXPECT_EQ(bar->kw_colorSlider()->index(), 4U);
    editor->kw_textBarControllerDidFinishText(bar, nullptr);
    dsp::advance(1s);
    EXPECT_EQ(itemCount(), empty);
    EXPECT_FALSE(textBarOf(*editor));

    auto text = [](const char* words) {
        auto attributed = rt::make<NSAttributedString>(
            std::u16string(words, words + std::char_traits<char>::length(words)), nullptr);
        return rt::make<KWText>(attributed, nullptr, CGRect { { 0, 0 }, { 60, 30 } });
    };
    editor->showTextBarController(nullptr);
    dsp::advance(1s);
    bar = rt::dynamicCast<KWTextBar>(rt::Id(textBarOf(*editor)));
    ASSERT_TRUE(bar);
    editor->kw_textBarControllerDidFinishText(bar, text("Hi"));
    dsp::advance(1s);
    EXPECT_EQ(itemCount(), empty + 1);

    // Editing the item: a cleared text removes it.
    auto item = rt::dynamicCast<KWStickerItem>(UIViewKWEditingProtocol::getSelectSticker(canvas));
    ASSERT_TRUE(item);
    editor->kw_photoEditStickerDidSelectViewIsActive(true);
    dsp::advance(1s);
    bar = rt::dynamicCast<KWTextBar>(rt::Id(textBarOf(*editor)));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->showText(), item->text());
    editor->kw_textBarControllerDidFinishText(bar, nullptr);
    dsp::advance(1s);
    EXPECT_EQ(itemCount(), empty);
}

TEST_F(PhotoEditingToolsTest, TheDefaultToolOpensOnce)
{
    struct Case {
        const char* name;
        uint64_t type;
        uint64_t defaultType;
        unsigned long selected;
        bool clipping;
    };
    const Case cases[] = {
        { "none", 45, 0, KWEditToolbar::kNoSelection, false },
        { "draw", 45, 1, 1, false },
        { "text before splash: the first wanted of draw, sticker, text, splash", 45, 12,
            KWEditToolbar::kNoSelection, false },
        { "crop first", 45, 33, KWEditToolbar::kNoSelection, true },
        { "a tool not offered", 45, 2, KWEditToolbar::kNoSelection, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = openEditor(nullptr, c.type, c.defaultType);
        dsp::advance(1s);
        EXPECT_EQ(editor->edit_toolBar()->mainSelectAtIndex(), c.selected);
        EXPECT_EQ(editor->EditingView()->isClipping(), c.clipping);
        if (c.defaultType != 33)
            EXPECT_EQ(editor->initSelectedOperationType(), 0U);
        if (c.defaultType == 12) {
            // Text is the first wanted: its bar is up.
            EXPECT_TRUE(textBarOf(*editor));
        }
        if (c.clipping) {
            // The rest of the default runs when the crop ends: the draw tool.
            auto clipBar = editor->clippingToolBarIfMade();
            ASSERT_TRUE(clipBar);
            clipBar->clippingCancel(rt::Id(clipBar));
            dsp::advance(2s);
            EXPECT_FALSE(editor->EditingView()->isClipping());
            EXPECT_EQ(editor->edit_toolBar()->mainSelectAtIndex(), 1U);
            EXPECT_TRUE(UIViewKWEditingProtocol::drawEnable(canvasOf(*editor)));
            EXPECT_EQ(editor->initSelectedOperationType(), 0U);
        }
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(PhotoEditingToolsTest, TheScrollingGuideNeverShowsForTheToolsOffered)
{
    for (uint64_t type : { uint64_t { 45 }, ~uint64_t { 0 } }) {
        SCOPED_TRACE(type);
        auto editor = openEditor(nullptr, type);
        EXPECT_LE(editor->edit_toolBar()->items(), KWEditToolbar::kToolsPerWidth);
        editor->view()->setNeedsLayout();
        editor->view()->layoutIfNeeded();
        dsp::advance(1s);
        for (const auto& view : navigation->view()->subviews())
            EXPECT_FALSE(rt::dynamicCast<KWTipsGuideView>(rt::Id(view)));
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(PhotoEditingToolsTest, AGoneSplashPatternIsLoadedAgainWithItsSpinner)
{
    auto photo = editor_test::checkeredPhoto(120, 80);
    auto editor = openEditor(nullptr, 45, 0, photo);
    auto bar = editor->edit_toolBar();
    auto menu = bar->edit_splashMenu();
    ASSERT_TRUE(KWMosaicBrush::mosaicBrushCache());
    ASSERT_TRUE(KWBlurryBrush::blurryBrushCache());

    // A memory warning (or another editor) frees the shared cache.
    KWBrushCache::free();
    ASSERT_FALSE(KWMosaicBrush::mosaicBrushCache());

    struct Step {
        const char* name;
        std::function<void()> choose;
        long spinnerTag;
        std::function<bool()> ready;
        // The row of the photo (a fraction of its height) the stroke after the reload crosses.
        double row;
    };
    const Step steps[] = {
        { "the splash tool, mosaic chosen", [&] { editor->kw_editToolbarMainDidSelectAtIndex(bar, 8); }, 101,
            [] { return KWMosaicBrush::mosaicBrushCache(); }, 0.3 },
        { "the blur kind", [&] { bar->setSplashIndex(1); }, 102,
            [] { return KWBlurryBrush::blurryBrushCache(); }, 0.7 },
    };
    auto zooming = editor->EditingView()->clippingView()->zoomingView();
    CGRect area = zooming->convertRectToView(zooming->bounds(), nullptr);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.choose();
        EXPECT_TRUE(menu->viewWithTag(step.spinnerTag));
        waitForSplashLoads(*editor);
        EXPECT_FALSE(menu->viewWithTag(step.spinnerTag));
        EXPECT_TRUE(step.ready());
        const double y = area.origin.y + area.size.height * step.row;
        ui::touchDrag(*window, { area.origin.x + area.size.width * 0.1, y },
            { area.origin.x + area.size.width * 0.9, y }, 0.3, 12);
        dsp::advance(1500ms);
    }
    EXPECT_TRUE(UIViewKWEditingProtocol::splashCanUndo(canvasOf(*editor)));

    // The reloaded patterns paint: along each stroke the checker is no longer what it was.
    rt::Ref<UIImage> result;
    bool done = false;
    editor->EditingView()->createEditImage([&](const rt::Ref<UIImage>& image) {
        result = image;
        done = true;
    });
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return done; }));
    ASSERT_TRUE(result && result->CGImage());
    auto painted = result->CGImage();
    auto original = photo->CGImage();
    ASSERT_EQ(painted->width(), original->width());
    ASSERT_EQ(painted->height(), original->height());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto y = static_cast<size_t>(static_cast<double>(original->height()) * step.row);
        size_t changed = 0, looked = 0;
        for (size_t x = original->width() / 4; x < original->width() * 3 / 4; ++x, ++looked) {
            cg::PixelRGBA a = painted->pixelAt(x, y);
            cg::PixelRGBA b = original->pixelAt(x, y);
            changed += std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g))
                        + std::abs(int(a.b) - int(b.b))
                    > 24
                ? 1
                : 0;
        }
        EXPECT_GT(changed, looked / 4);
    }
}

TEST_F(PhotoEditingToolsTest, ACameraPhotosResultKeepsItsMarks)
{
    // Uncropped, a 4000 × 3000 photo's marks at a three-pixel screen would need a bitmap of
    // 12000 × 9000 pixels: the render lays them over at the photo's own scale instead.
    auto canvas = rt::make<KWEditingView>(CGRect { { 0, 0 }, { 375, 812 } });
    canvas->setImage(editor_test::quartersPhoto(4000, 3000, editor_test::kPhotoQuarters), nullptr);
    auto draw = UIViewKWEditingProtocol::kw_drawView(editingToolsLayerHolder(canvas.get()));
    ASSERT_TRUE(draw);
    const CGSize area = draw->bounds().size;
    auto pen = rt::make<KWPaintBrush>();
    pen->setLineColor(UIColor::whiteColor());
    pen->setLineWidth(20);
    pen->createDrawLayerWithPoint({ area.width * 0.1, area.height * 0.25 });
    for (double x : { 0.3, 0.5, 0.7, 0.9 })
        pen->addPoint({ area.width * x, area.height * 0.25 });
    auto track = pen->allTracks();
    ASSERT_TRUE(track);
    draw->setData(NSDictionary::dictionary(
        { { NSString::string(kKWDrawViewDataKey), rt::make<NSArray>(std::vector<rt::Id> { track }) } }));

    rt::Ref<UIImage> result;
    bool done = false;
    devlog::Capture log;
    canvas->createEditImage([&](const rt::Ref<UIImage>& image) {
        result = image;
        done = true;
    });
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return done; }));
    ASSERT_TRUE(result && result->CGImage());
    // The size is checked against the bitmap limit first: no context is tried and refused.
    EXPECT_FALSE(log.contains("failed to allocate"));
    auto bitmap = result->CGImage();
    EXPECT_GE(bitmap->width(), 3990U);
    // The photo has no white: the stroke is there when a column across it meets white.
    size_t white = 0;
    for (size_t y = 0; y < bitmap->height(); y += 4) {
        cg::PixelRGBA p = bitmap->pixelAt(bitmap->width() / 4, y);
        white += p.r > 230 && p.g > 230 && p.b > 230 ? 1 : 0;
    }
    EXPECT_GT(white, 0U);
}
