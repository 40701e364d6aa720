// The full editor driven through its own tool bar as a user drives it, opened as the picker's
// preview opens it (type 45, a recording delegate) on a 4000 × 3000 photo: the draw tool, a colour
// and strokes (the bars hidden while they last and back a second after the last one), undo, stamps,
// mosaic, blur and smear, a typed text reopened by a tap, a crop ratio chosen from the sheet and the
// crop's Done; then Done, whose edit handed to a new editor renders the same picture. Screens and
// the result are stored pictures (refresh with ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#include "editor/CropChannel_test.h"
#include "editor/EditorScreens_test.h"
#include "editor/JZPhotoEditingController.h"
#include "editor/KWBrush.h"
#include "editor/KWBrushCache.h"
#include "editor/KWClipToolbar.h"
#include "editor/KWClippingView.h"
#include "editor/KWEditCollectionView.h"
#include "editor/KWEditToolbar.h"
#include "editor/KWEditingView.h"
#include "editor/KWPhotoEdit.h"
#include "editor/KWStickerView.h"
#include "editor/KWTextBar.h"
#include "editor/KWZoomingView.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIImageKWME.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/base/NSBundle.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverText.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace std::chrono_literals;

namespace {

class FullEditorDriverTest : public KeyWindowTest {
protected:
    FullEditorDriverTest()
    {
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        KWSmearBrush::seedRandom(61);
    }
    ~FullEditorDriverTest() override
    {
        if (root->presentedViewController())
            root->dismissViewController(false);
        dsp::runUntilIdle();
        KWStickerView::KWStickerViewDeactivated();
        CropChannel::clear();
        KWBrushCache::free();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
    }

    rt::Ref<JZPhotoEditingController> openEditor(const rt::Ref<KWPhotoEdit>& edit = nullptr)
    {
        auto editor = rt::make<JZPhotoEditingController>();
        editor->init();
        editor->setOperationType(45);
        if (edit)
            editor->setPhotoEdit(edit);
        else
            editor->setEditImage(editor_test::checkeredPhoto(4000, 3000));
        editor->setNaviHeight(64);
        editor->setDelegate(probe);
        navigation = editor_test::pushFullScreen(*root, editor);
        waitForSpinners(*editor);
        return editor;
    }

    // The splash patterns load on the worker pool; their spinners go when they are ready.
    static void waitForSpinners(KWPhotoEditingController& editor)
    {
        auto menu = editor.edit_toolBar()->edit_splashMenu();
        ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&menu] {
            return !menu->viewWithTag(101) && !menu->viewWithTag(102) && !menu->viewWithTag(103);
        }));
    }

    // The middle of a view in window coordinates.
    static CGPoint middleOf(UIView& view)
    {
        return view.convertPointToView(
            { view.bounds().size.width / 2, view.bounds().size.height / 2 }, nullptr);
    }
    void tapAt(CGPoint point, std::chrono::milliseconds after = 400ms)
    {
        ui::touchTap(*window, point);
        dsp::advance(after);
    }
    void tapView(UIView& view) { tapAt(middleOf(view)); }
    // The tool bar's button of a tool.
    static rt::Ref<UIButton> toolButton(KWEditToolbar& bar, unsigned long bit)
    {
        for (const auto& cell : bar.edit_scrollMenu()->visibleCells()) {
            auto tool = rt::dynamicCast<KWToolCollectionViewCell>(rt::Id(cell));
            if (tool && static_cast<unsigned long>(tool->item()->tag()) == bit)
                return tool->kw_button();
        }
        return nullptr;
    }
    // A stroke across the photo, from and to fractions of the photo on screen.
    void stroke(KWPhotoEditingController& editor, CGPoint from, CGPoint to)
    {
        auto photo = editor.EditingView()->clippingView()->zoomingView();
        CGRect area = photo->convertRectToView(photo->bounds(), nullptr);
        auto at = [&area](CGPoint p) {
            return CGPoint { area.origin.x + area.size.width * p.x, area.origin.y + area.size.height * p.y };
        };
        ui::touchDrag(*window, at(from), at(to), 0.3, 12);
    }
    void expectScreen(const std::string& name) { editor_test::expectStoredScreen(window.get(), name); }
    // The window's screen at scale 1, as the driver takes it.
    rt::Ref<CGImage> screen()
    {
        // A folder of its own: the same test may run in another process at the same time.
        TemporaryFolder shots;
        auto path = shots / "full-editor-driver.snapshot.png";
        if (!UIKitDriver::snapshot(path, window.get(), 1))
            return nullptr;
        auto shot = UIImage::imageWithContentsOfFile(path);
        std::filesystem::remove(path);
        return shot ? shot->CGImage() : nullptr;
    }
    // The button under `view` (itself included) whose touch-up sends `action` to `target`.
    static rt::Ref<UIButton> buttonSending(UIView& view, const rt::Id& target, const char* action)
    {
        if (auto button = rt::dynamicCast<UIButton>(rt::Id(rt::Ref<UIView>(&view)))) {
            for (auto sent : button->actionsForTarget(target, UIControlEventTouchUpInside))
                if (sent == rt::sel(action))
                    return button;
        }
        for (const auto& sub : view.subviews())
            if (auto found = buttonSending(*sub, target, action))
                return found;
        return nullptr;
    }

    rt::Ref<UINavigationController> navigation;
    rt::Ref<editor_test::EditorDelegateProbe> probe = rt::make<editor_test::EditorDelegateProbe>();
};

} // namespace

TEST_F(FullEditorDriverTest, EveryToolThroughTheToolBarThenDoneAndReopened)
{
    auto editor = openEditor();
    auto bar = editor->edit_toolBar();
    auto naviBar = editor->edit_naviBar();
    UIView* canvas = editor->EditingView().get();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->items(), 4U);

    // Draw: the tool, a colour (the fourth, orange), two strokes half a second apart.
    tapView(*toolButton(*bar, KWEditToolbarTypeDraw));
    EXPECT_EQ(bar->selectMenu(), bar->edit_drawMenu());
    EXPECT_TRUE(UIViewKWEditingProtocol::drawEnable(canvas));
    auto selector = bar->draw_colorSlider();
    CGRect colours = selector->convertRectToView(selector->bounds(), nullptr);
    tapAt({ colours.origin.x + colours.size.width * 3.5 / 14, colours.origin.y + colours.size.height / 2 });
    EXPECT_EQ(selector->index(), 3U);
    expectScreen("full-editor-draw-menu");

    stroke(*editor, { 0.2, 0.3 }, { 0.8, 0.35 });
    EXPECT_TRUE(editor->isHideNaviBar());
    dsp::advance(500ms);
    stroke(*editor, { 0.2, 0.6 }, { 0.7, 0.7 });
    // A second after the first stroke ended: still hidden.
    dsp::advance(400ms);
    EXPECT_TRUE(editor->isHideNaviBar());
    EXPECT_DOUBLE_EQ(bar->alpha(), 0);
    // A second after the last.
    dsp::advance(700ms);
    EXPECT_FALSE(editor->isHideNaviBar());
    dsp::advance(300ms);
    EXPECT_DOUBLE_EQ(bar->alpha(), 1);
    EXPECT_DOUBLE_EQ(naviBar->alpha(), 1);

    // Undo takes the second stroke back; the first stays.
    auto undo = bar->edit_drawMenu_revoke();
    ASSERT_TRUE(undo->isEnabled());
    tapView(*undo);
    EXPECT_TRUE(UIViewKWEditingProtocol::drawCanUndo(canvas));
    EXPECT_TRUE(undo->isEnabled());

    // Stamps: the stamp brush (as a preset chooses it: the indicator takes no taps), the heart kind.
    bar->setDrawBrushAtIndex(4, 0);
    auto stamps = bar->draw_stampView();
    ASSERT_FALSE(stamps->isHidden());
    tapView(*stamps->viewWithTag(3));
    EXPECT_EQ(bar->edit_drawMenu_stampBrushType(), 2U);
    stroke(*editor, { 0.3, 0.8 }, { 0.6, 0.85 });
    dsp::advance(1500ms);

    // Mosaic, blur and smear from the splash menu.
    tapView(*toolButton(*bar, KWEditToolbarTypeSplash));
    EXPECT_EQ(bar->selectMenu(), bar->edit_splashMenu());
    EXPECT_FALSE(UIViewKWEditingProtocol::drawEnable(canvas));
    EXPECT_TRUE(UIViewKWEditingProtocol::splashEnable(canvas));
    auto splash = bar->edit_splashMenu();
    // The mosaic shows on screen: along the stroke the checker is no longer what it was.
    auto beforeMosaic = screen();
    stroke(*editor, { 0.3, 0.62 }, { 0.7, 0.68 });
    dsp::advance(1500ms);
    auto afterMosaic = screen();
    ASSERT_TRUE(beforeMosaic && afterMosaic);
    {
        auto photo = editor->EditingView()->clippingView()->zoomingView();
        CGRect area = photo->convertRectToView(photo->bounds(), nullptr);
        size_t changed = 0, looked = 0;
        for (double t = 0.05; t < 0.95; t += 0.01, ++looked) {
            auto x = static_cast<size_t>(area.origin.x + area.size.width * (0.3 + 0.4 * t));
            auto y = static_cast<size_t>(area.origin.y + area.size.height * (0.62 + 0.06 * t));
            cg::PixelRGBA a = beforeMosaic->pixelAt(x, y);
            cg::PixelRGBA b = afterMosaic->pixelAt(x, y);
            changed += std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g))
                        + std::abs(int(a.b) - int(b.b))
                    > 24
                ? 1
                : 0;
        }
        EXPECT_GT(changed, looked / 4);
    }
    for (long kind : { 2L, 3L }) {
        tapView(*splash->viewWithTag(kind));
        waitForSpinners(*editor);
        EXPECT_EQ(UIViewKWEditingProtocol::splashStateType(canvas), static_cast<unsigned long>(kind - 1));
        stroke(*editor, { 0.55, 0.1 + 0.1 * static_cast<double>(kind) },
            { 0.9, 0.15 + 0.1 * static_cast<double>(kind) });
        dsp::advance(1500ms);
    }
    EXPECT_TRUE(UIViewKWEditingProtocol::splashCanUndo(canvas));
    tapView(*toolButton(*bar, KWEditToolbarTypeSplash));
    EXPECT_FALSE(bar->selectMenu());
    EXPECT_FALSE(UIViewKWEditingProtocol::splashEnable(canvas));

    // A text: the tool, typed, Done; a tap on the item opens it again, Cancel.
    tapView(*toolButton(*bar, KWEditToolbarTypeText));
    auto textBar = rt::dynamicCast<KWTextBar>(
        rt::Id(editor->view()->viewWithTag(KWPhotoEditingController::kTextBarTag)));
    ASSERT_TRUE(textBar);
    dsp::advance(1s);
    auto typed = uikitdriver::typeText(textBar->kw_textView().get(), u"Hello");
    ASSERT_TRUE(typed);
    EXPECT_EQ(*typed, "Hello");
    tapView(*textBar->finishButton());
    dsp::advance(1s);
    EXPECT_FALSE(editor->view()->viewWithTag(KWPhotoEditingController::kTextBarTag));
    auto item = UIViewKWEditingProtocol::getSelectSticker(canvas);
    ASSERT_TRUE(item);
    auto itemView = rt::dynamicCast<UIView>(rt::Id(
        UIViewKWEditingProtocol::kw_stickerView(editor->EditingView()->clippingView()->zoomingView().get())
            ->subviews()
            .back()));
    ASSERT_TRUE(itemView);
    tapView(*itemView);
    dsp::advance(1s);
    auto reopened = rt::dynamicCast<KWTextBar>(
        rt::Id(editor->view()->viewWithTag(KWPhotoEditingController::kTextBarTag)));
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(reopened->showText());
    tapView(*reopened->cancelButton());
    dsp::advance(1s);
    EXPECT_FALSE(editor->view()->viewWithTag(KWPhotoEditingController::kTextBarTag));
    expectScreen("full-editor-edited");

    // The crop: the tool, a ratio from the sheet, Done.
    tapView(*toolButton(*bar, KWEditToolbarTypeCrop));
    auto clipBar = editor->clippingToolBarIfMade();
    ASSERT_TRUE(clipBar);
    EXPECT_TRUE(editor->EditingView()->isClipping());
    auto ratio = clipBar->clampButton();
    ASSERT_TRUE(ratio);
    tapView(*ratio);
    auto descriptions = editor->EditingView()->aspectRatioDescs();
    ASSERT_TRUE(descriptions && descriptions->count() > 1);
    auto chosen = uikitdriver::tapAlertAction("", 2);
    ASSERT_TRUE(chosen);
    dsp::advance(2s);
    EXPECT_EQ(editor->EditingView()->aspectRatioIndex(), 2U);
    expectScreen("full-editor-crop-ratio");
    auto cropDone = buttonSending(*clipBar, rt::Id(clipBar), "clippingOk:");
    ASSERT_TRUE(cropDone);
    tapView(*cropDone);
    dsp::advance(2s);
    EXPECT_FALSE(editor->EditingView()->isClipping());
    EXPECT_FALSE(editor->isHideNaviBar());

    // Done: the delegate gets the edit.
    auto done = buttonSending(*naviBar, rt::Id(editor), "finishButtonClick");
    ASSERT_TRUE(done);
    tapView(*done);
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return probe->finishes.size() >= 1; }));
    auto edit = probe->finishes.front();
    ASSERT_TRUE(edit);
    ASSERT_TRUE(edit->editPreviewImage());
    auto small = UIImageKWME::KWME_scaleToFitSize(edit->editPreviewImage(), { 160, 160 });
    editor_test::expectStoredPicture(*small->CGImage(), "full-editor-result");

    // The edit on a new editor: strokes, item and crop come back; the same picture.
    root->dismissViewController(false);
    dsp::runUntilIdle();
    auto again = openEditor(edit);
    auto againDone = buttonSending(*again->edit_naviBar(), rt::Id(again), "finishButtonClick");
    ASSERT_TRUE(againDone);
    tapView(*againDone);
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return probe->finishes.size() >= 2; }));
    auto second = probe->finishes.back();
    ASSERT_TRUE(second && second->editPreviewImage());
    auto first = edit->editPreviewImage()->CGImage();
    auto other = second->editPreviewImage()->CGImage();
    ASSERT_EQ(first->width(), other->width());
    ASSERT_EQ(first->height(), other->height());
    auto same = cg::compareImages(*other, *first, { 8, 0.001 });
    EXPECT_TRUE(same.matched) << same.message;
}
