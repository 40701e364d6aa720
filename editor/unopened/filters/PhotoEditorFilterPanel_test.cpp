// The photo editor's filter panel, which only this library can make: the filter tool slides a
// JRFilterBar up to the bottom edge with the canvas's effect selected, previews from a small copy
// of the photo and localised names, a chosen effect reaching the canvas, and the panel sliding
// away and dropped when the bars toggle.
#include "editor/JZPhotoEditingController.h"
#include "editor/KWEditToolbar.h"
#include "editor/KWFilterEffects.h"
#include "editor/KWPhotoEditingController.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "editor/unopened/filters/FilterPhoto_test.h"
#include "editor/unopened/filters/JRFilterBar.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

using namespace std::chrono_literals;

namespace {

class PhotoEditorFilterPanelTest : public KeyWindowTest {
protected:
    PhotoEditorFilterPanelTest()
    {
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
    }
    ~PhotoEditorFilterPanelTest() override
    {
        if (editor && editor->filterToolBarIfMade())
            rt::dynamicCast<JRFilterBar>(editor->filterToolBarIfMade())->serialQueue().sync([] {});
        if (root->presentedViewController())
            root->dismissViewController(false);
        dsp::runUntilIdle();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
    }

    // The full editor with every tool, the filter tool included, over a photo `width` pixels wide
    // of `imageScale` pixels a point.
    void openEditor(size_t width, long presetFilter = -1, double imageScale = 1)
    {
        editor = rt::make<JZPhotoEditingController>();
        editor->init();
        editor->setOperationType(KWPhotoEditOperationTypeAll);
        auto photo = filters_test::filterTestPhoto();
        if (width != 60 || imageScale != 1)
            photo = photo->imageScaledToSize(
                { double(width) / imageScale, double(width) * 2 / 3 / imageScale }, imageScale);
        editor->setEditImage(photo);
        if (presetFilter >= 0)
            editor->setOperationAttrs(NSDictionary::dictionary(
                { { nsstr(KWPhotoEditFilterAttributeName), NSNumber::numberWithLongLong(presetFilter) } }));
        auto navigation = UINavigationController::navigationControllerWithRootViewController(
            rt::make<UIViewController>());
        navigation->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        root->presentViewController(navigation, false);
        dsp::runUntilIdle();
        navigation->pushViewController(editor, false);
        dsp::advance(2s);
    }

    rt::Ref<JRFilterBar> chooseFilterTool()
    {
        editor->kw_editToolbarMainDidSelectAtIndex(editor->edit_toolBar(), KWEditToolbarTypeFilter);
        dsp::advance(1s);
        return rt::dynamicCast<JRFilterBar>(editor->filterToolBarIfMade());
    }

    rt::Ref<JZPhotoEditingController> editor;
};

TEST_F(PhotoEditorFilterPanelTest, TheFilterToolSlidesUpAPanelOfTheThirteenEffects)
{
    openEditor(600, 404); // the preset of effect 5
    auto panel = chooseFilterTool();
    ASSERT_TRUE(panel);
    auto rootView = editor->view();
    EXPECT_EQ(panel->superview(), rootView);
    const double inset = rootView->safeAreaInsets().bottom;
    EXPECT_EQ(panel->frame().size.height, 100 + inset);
    EXPECT_EQ(panel->frame().size.width, rootView->bounds().size.width);
    EXPECT_EQ(CGRectGetMaxY(panel->frame()), rootView->bounds().size.height);
    ASSERT_EQ(panel->list().size(), 13u);
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(panel->list()[i]->effectType(), long(i));
    // The canvas's effect is the one selected.
    EXPECT_EQ(panel->defalutEffectType(), 5);
    EXPECT_EQ(panel->selectModel(), panel->list()[5]);
    EXPECT_EQ(panel->delegate(), rt::Id(editor));
    EXPECT_EQ(panel->dataSource(), rt::Id(editor));
    EXPECT_EQ(panel->defaultColor(), editor->cancelButtonTitleColorNormal());
    EXPECT_EQ(panel->selectColor(), editor->oKButtonTitleColorNormal());
    EXPECT_EQ(panel->backgroundColor()->CGColor(),
        UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.85)->CGColor());

    // Previews come from a copy at most 100 points of the screen wide; names are localised.
    auto small = editor->filterSmallImage();
    ASSERT_TRUE(small);
    EXPECT_LE(small->size().width * small->scale(), 100 * UIScreen::mainScreen()->scale());
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s, [&] { return bool(panel->list()[5]->image()); }));
    EXPECT_EQ(panel->list()[5]->image()->size().width, small->size().width);
    for (long type : { 4L, 5L, 6L }) {
        EXPECT_EQ(panel->list()[size_t(type)]->name()->utf8(),
            NSBundleKWME::KWME_localizedStringForKey("_KWME_filter_" + std::string(KWFilterNameForType(type)))
                ->utf8())
            << type;
    }
}

TEST_F(PhotoEditorFilterPanelTest, ThePreviewPhotoKeepsTheShapeOfThePhotoAtAnyScale)
{
    struct Case {
        size_t pixelsWide;
        double imageScale;
    };
    for (const Case& c : { Case { 600, 1 }, Case { 600, 2 }, Case { 900, 3 }, Case { 450, 1.5 } }) {
        SCOPED_TRACE(testing::Message() << c.pixelsWide << " pixels at @" << c.imageScale);
        openEditor(c.pixelsWide, -1, c.imageScale);
        ASSERT_TRUE(chooseFilterTool());
        auto photo = editor->editImage();
        auto small = editor->filterSmallImage();
        ASSERT_TRUE(small);
        const double screenScale = UIScreen::mainScreen()->scale();
        EXPECT_NEAR(small->size().width * small->scale(), 100 * screenScale, 0.5);
        EXPECT_NEAR(
            small->size().height / small->size().width, photo->size().height / photo->size().width, 0.02);
        rt::dynamicCast<JRFilterBar>(editor->filterToolBarIfMade())->serialQueue().sync([] {});
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(PhotoEditorFilterPanelTest, AChosenEffectReachesTheCanvas)
{
    openEditor(60);
    auto panel = chooseFilterTool();
    ASSERT_TRUE(panel);
    // A photo narrower than the preview width is its own preview.
    EXPECT_EQ(editor->filterSmallImage(), editor->editImage());
    auto view = panel->collectionView();
    auto cell = view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(2, 0));
    ASSERT_TRUE(cell);
    CGRect frame = cell->convertRectToView(cell->bounds(), window.get());
    ui::touchTap(*window, { CGRectGetMidX(frame), CGRectGetMidY(frame) });
    dsp::advance(1s);
    EXPECT_EQ(panel->selectModel(), panel->list()[2]);
    EXPECT_EQ(UIViewKWEditingProtocol::getFilterType(editor->EditingView().get()), 2);
}

TEST_F(PhotoEditorFilterPanelTest, ThePanelSlidesAwayAndIsDroppedWhenTheBarsToggle)
{
    openEditor(60);
    auto panel = chooseFilterTool();
    ASSERT_TRUE(panel);
    editor->singlePressed();
    // On its way down it is still there.
    dsp::advance(100ms);
    EXPECT_TRUE(panel->superview());
    dsp::advance(1s);
    EXPECT_FALSE(panel->superview());
    EXPECT_FALSE(editor->filterToolBarIfMade());
    // Hiding it again finds nothing; choosing the tool makes a new panel.
    editor->changeFilterMenu(false, true);
    auto again = chooseFilterTool();
    ASSERT_TRUE(again);
    EXPECT_NE(again, panel);
    // Shown again while sliding away, it stays.
    editor->changeFilterMenu(false, true);
    dsp::advance(100ms);
    editor->changeFilterMenu(true, true);
    dsp::advance(1s);
    EXPECT_TRUE(again->superview());
    EXPECT_EQ(editor->filterToolBarIfMade(), again);
}

} // namespace
