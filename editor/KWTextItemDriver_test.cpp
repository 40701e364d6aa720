// A text item made and handled as a user does it, in the full editor on a four-colour photo:
// the text bar laid over the editor as its text tool lays it, "Hi 😀" typed, a Chinese composition
// marked and committed ("你好"), the background switched on and a colour picked, Done; the text
// made into an item on the canvas, then dragged, pinched and turned, dragged over the remove area
// and back; then the editor's Done, and last the item dropped on the remove area. The text bar,
// the item, the remove area and the preview of the edit are compared with stored pictures
// (refresh with ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#include "editor/CropChannel_test.h"
#include "editor/EditorScreens_test.h"
#include "editor/JZPhotoEditingController.h"
#include "editor/KWEditingView.h"
#include "editor/KWPhotoEdit.h"
#include "editor/KWStickerItem.h"
#include "editor/KWStickerView.h"
#include "editor/KWText.h"
#include "editor/KWTextBar.h"
#include "editor/KWZoomingView.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIImageKWME.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/base/NSBundle.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIKitDriverText.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The tag the editor gives its text bar.
constexpr long kTextItemDriverBarTag = 32735;

// The editor's flag for hidden bars, applied as its text tool does: a toggle when it differs runs
// changedBarState (animated) with the new flag.
void textItemDriverSetBarsHidden(JZPhotoEditingController& editor, bool hidden)
{
    if (editor.isHideNaviBar() != hidden)
        editor.singlePressedWithAnimated(true);
}

// What the editor's controller does with the text bar's reports and its own Done.
class TextItemDriverController final : public rt::Object {
    RT_CLASS(TextItemDriverController, rt::Object)
public:
    void didFinishText(const rt::Id& bar, const rt::Id& text)
    {
        ++finishes;
        result = rt::dynamicCast<KWText>(text);
        if (result && canvas) {
            auto item = rt::make<KWStickerItem>();
            item->setText(result);
            UIViewKWEditingProtocol::createSticker(canvas.get(), item);
        }
        didCancel(bar);
    }
    void didCancel(const rt::Id& sender)
    {
        auto bar = rt::dynamicCast<KWTextBar>(sender);
        if (!bar)
            return;
        // The editor's bars come back as the text bar leaves.
        if (auto shown = editor.lock())
            textItemDriverSetBarsHidden(*shown, false);
        bar->resignFirstResponder();
        double height = bar->superview() ? bar->superview()->bounds().size.height : 0;
        UIView::animateWithDuration(
            0.25, 0, UIViewAnimationOptions(0x30000),
            [bar, height] {
                CGRect frame = bar->frame();
                frame.origin.y = height;
                bar->setFrame(frame);
            },
            [bar](bool) { bar->removeFromSuperview(); });
    }
    void reachedLimit(const rt::Id&) { ++limits; }
    void editorDidFinish(const rt::Id&, const rt::Id& edit)
    {
        ++editorFinishes;
        edit_ = rt::dynamicCast<KWPhotoEdit>(edit);
    }
    void editorDidCancel(const rt::Id&) { }
    void itemMovingBegan() { ++movesBegun; }
    void itemMovingEnded() { ++movesEnded; }

    rt::Ref<UIView> canvas;
    rt::Weak<JZPhotoEditingController> editor;
    int finishes { 0 };
    int limits { 0 };
    int editorFinishes { 0 };
    int movesBegun { 0 };
    int movesEnded { 0 };
    rt::Ref<KWText> result;
    rt::Ref<KWPhotoEdit> edit_;
};

} // namespace

RT_IMPLEMENT(TextItemDriverController)
{
    cls.method<&TextItemDriverController::didFinishText>("kw_textBarController:didFinishText:");
    cls.method<&TextItemDriverController::didCancel>("kw_textBarControllerDidCancel:");
    cls.method<&TextItemDriverController::reachedLimit>("kw_textBarControllerDidReachMaximumLimit:");
    cls.method<&TextItemDriverController::editorDidFinish>("kw_PhotoEditingController:didFinishPhotoEdit:");
    cls.method<&TextItemDriverController::editorDidCancel>("kw_PhotoEditingControllerDidCancel:");
    cls.method<&TextItemDriverController::itemMovingBegan>("kw_photoEditStickerMovingBegan");
    cls.method<&TextItemDriverController::itemMovingEnded>("kw_photoEditStickerMovingEnded");
}

namespace {

CGPoint textItemDriverMiddle(UIView& view)
{
    CGRect bounds = view.bounds();
    return view.convertPointToView({ CGRectGetMidX(bounds), CGRectGetMidY(bounds) }, nullptr);
}

class TextItemDriverTest : public KeyWindowTest {
protected:
    TextItemDriverTest()
    {
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
    }
    ~TextItemDriverTest() override
    {
        KWStickerView::KWStickerViewDeactivated();
        CropChannel::clear();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
    }

    void settle() { dsp::advance(2s); }
    void expectScreen(const std::string& name) { editor_test::expectStoredScreen(window.get(), name); }

    // The text tool's bar as the editor lays it: below the screen, its top bar as high as the
    // editor's, sliding up once it is first responder.
    rt::Ref<KWTextBar> showTextBar(JZPhotoEditingController& editor, const rt::Id& delegate)
    {
        auto view = editor.view();
        CGRect bounds = view->bounds();
        double naviBarHeight = editor.edit_naviBar() ? editor.edit_naviBar()->frame().size.height : 64;
        auto bar
            = rt::make<KWTextBar>(CGRect { { 0, bounds.size.height }, bounds.size }, [&](KWTextBar& made) {
                  made.setOKButtonTitle(
                      NSBundleKWME::KWME_localizedStringForKey("_KWME_oKButtonTitle")->utf8());
                  made.setCancelButtonTitle(
                      NSBundleKWME::KWME_localizedStringForKey("_KWME_cancelButtonTitle")->utf8());
                  made.setCustomTopbarHeight(naviBarHeight);
                  made.setNaviHeight(44);
              });
        bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        bar->setDelegate(delegate);
        bar->setTag(kTextItemDriverBarTag);
        bar->setTextSliderColorAtIndex(0);
        view->addSubview(bar);
        bar->becomeFirstResponder();
        rt::Weak<JZPhotoEditingController> weakEditor(&editor);
        UIView::animateWithDuration(
            0.25, 0, UIViewAnimationOptions(0),
            [bar] {
                CGRect frame = bar->frame();
                frame.origin.y = 0;
                bar->setFrame(frame);
            },
            // Once the bar is up the editor's own bars hide, so that only the text bar's show.
            [weakEditor](bool) {
                if (auto shown = weakEditor.lock())
                    textItemDriverSetBarsHidden(*shown, true);
            });
        EXPECT_FALSE(editor.isHideNaviBar());
        settle();
        EXPECT_TRUE(editor.isHideNaviBar());
        return bar;
    }
};

} // namespace

TEST_F(TextItemDriverTest, ATypedTextBecomesAnItemThatMovesAndShowsInTheEdit)
{
    auto controller = rt::make<TextItemDriverController>();
    auto editor = rt::make<JZPhotoEditingController>();
    editor->init();
    editor->setNaviHeight(64);
    editor->setDelegate(controller);
    editor->setOperationType(45);
    editor->setEditImage(editor_test::quartersPhoto(800, 600, editor_test::kPhotoQuarters));
    auto navigation = editor_test::pushFullScreen(*root, editor);
    auto canvas = editor->EditingView();
    ASSERT_TRUE(canvas);
    controller->canvas = canvas;
    controller->editor = editor;
    auto layer = canvas->clippingView()->zoomingView()->stickerView();
    ASSERT_TRUE(layer);

    // The text bar: typed text, a Chinese composition, the background and a colour.
    auto bar = showTextBar(*editor, controller);
    auto textView = bar->kw_textView();
    ASSERT_TRUE(textView);
    ASSERT_TRUE(textView->isFirstResponder());
    auto typed = uikitdriver::typeText(textView.get(), u"Hi 😀");
    ASSERT_TRUE(typed.ok());
    UIKeyboard::shared().setPrimaryLanguage("zh-Hans");
    ASSERT_TRUE(uikitdriver::setMarkedText(textView.get(), u"nihao", 5).ok());
    auto committed = uikitdriver::commitMarkedText(textView.get(), u"你好");
    ASSERT_TRUE(committed.ok());
    EXPECT_EQ(committed.value(), "Hi 😀你好");
    settle();

    auto toggle = bar->backgroundButton();
    ASSERT_TRUE(toggle);
    ui::touchTap(*window, textItemDriverMiddle(*toggle));
    settle();
    EXPECT_EQ(bar->layoutManager()->type(), 2);
    auto slider = bar->kw_colorSlider();
    ASSERT_TRUE(slider);
    // A colour two thirds along the selector.
    CGRect sliderBounds = slider->bounds();
    ui::touchTap(*window,
        slider->convertPointToView(
            { sliderBounds.size.width * 2 / 3, CGRectGetMidY(sliderBounds) }, nullptr));
    settle();
    ASSERT_TRUE(bar->layoutManager()->usedColor());
    EXPECT_NE(bar->layoutManager()->usedColor()->CGColor(), UIColor::whiteColor()->CGColor());
    // Under the text bar the editor's bars are hidden: one Cancel, one Done.
    ASSERT_TRUE(editor->edit_naviBar());
    EXPECT_DOUBLE_EQ(editor->edit_naviBar()->alpha(), 0);
    expectScreen("text-item-bar");

    // Done: the controller makes the text an item on the canvas and takes the bar away.
    auto done = bar->finishButton();
    ASSERT_TRUE(done);
    ui::touchTap(*window, textItemDriverMiddle(*done));
    settle();
    EXPECT_EQ(controller->finishes, 1);
    ASSERT_TRUE(controller->result);
    EXPECT_FALSE(bar->superview());
    // The editor's bars are back.
    EXPECT_FALSE(editor->isHideNaviBar());
    EXPECT_DOUBLE_EQ(editor->edit_naviBar()->alpha(), 1);
    ASSERT_EQ(layer->count(), 1u);
    auto item = layer->movingViews().front();
    EXPECT_EQ(item->item()->text(), controller->result);
    // On screen the item shows at its rendered size.
    double onScreen = item->scale() * layer->screenScale();
    EXPECT_NEAR(onScreen, 1, 1e-9);

    // Moved, pinched and turned.
    CGPoint middle = textItemDriverMiddle(*item->contentView());
    ui::touchDrag(*window, middle, { middle.x - 90, middle.y + 20 }, 0.4, 12);
    settle();
    EXPECT_GT(textItemDriverMiddle(*item->contentView()).y, middle.y + 10);
    middle = textItemDriverMiddle(*item->contentView());
    double scale = item->scale();
    ui::touchPinch(*window, middle, 60, 90, 0.4, 12);
    settle();
    EXPECT_NEAR(item->scale() / scale, 1.5, 0.1);
    ui::touchRotate(*window, middle, 40, -0.35, 0.4, 12);
    settle();
    EXPECT_NEAR(item->rotation(), -0.35, 0.05);
    EXPECT_TRUE(item->isActive());
    expectScreen("text-item-moved");

    // Over the remove area, which turns red, then back out: the item stays.
    ui::TouchDriver touches(*window);
    middle = textItemDriverMiddle(*item->contentView());
    size_t finger = touches.down(middle);
    touches.wait(0.05);
    touches.move(finger, { middle.x, middle.y + 15 });
    touches.wait(0.3);
    auto area = layer->movingRemoveView();
    ASSERT_TRUE(area);
    CGPoint areaMiddle = textItemDriverMiddle(*area);
    for (int step = 1; step <= 10; ++step) {
        touches.wait(0.03);
        touches.move(finger,
            { middle.x + (areaMiddle.x - middle.x) * step / 10,
                middle.y + 15 + (areaMiddle.y - middle.y - 15) * step / 10 });
    }
    touches.wait(0.3);
    EXPECT_TRUE(area->isSelected());
    expectScreen("text-item-remove-area");
    touches.move(finger, middle);
    touches.wait(0.05);
    touches.upAll();
    settle();
    EXPECT_FALSE(area->superview());
    EXPECT_EQ(layer->count(), 1u);

    // Left alone it lets go after 4 s; a drag on it then still moves it, not the photo.
    dsp::advance(3s);
    EXPECT_FALSE(item->isActive());
    CGPoint before = item->center();
    middle = textItemDriverMiddle(*item->contentView());
    ui::touchDrag(*window, middle, { middle.x + 30, middle.y - 20 }, 0.3, 10);
    settle();
    EXPECT_NEAR(item->center().x - before.x, 30 / layer->screenScale(), 1);
    EXPECT_NEAR(item->center().y - before.y, -20 / layer->screenScale(), 1);

    // The editor's Done: the edit's preview shows the text, without the item's frame.
    auto finish = editor->edit_naviBar();
    ASSERT_TRUE(finish);
    rt::Ref<UIButton> finishButton;
    for (const auto& subview : finish->subviews()) {
        auto button = rt::dynamicCast<UIButton>(subview);
        if (!button)
            continue;
        for (rt::SEL each : button->actionsForTarget(editor, UIControlEventTouchUpInside))
            if (each == rt::sel("finishButtonClick"))
                finishButton = button;
    }
    ASSERT_TRUE(finishButton);
    ui::touchTap(*window, textItemDriverMiddle(*finishButton));
    ASSERT_TRUE(dsp::runUntil(
        dsp::Clock::now() + kCropRenderDeadline, [&] { return controller->editorFinishes >= 1; }));
    ASSERT_TRUE(controller->edit_);
    EXPECT_FALSE(item->isActive());
    auto preview = controller->edit_->editPreviewImage();
    ASSERT_TRUE(preview);
    auto small = UIImageKWME::KWME_scaleToFitSize(preview, { 200, 200 });
    ASSERT_TRUE(small);
    editor_test::expectStoredPicture(*small->CGImage(), "text-item-result");

    // Dropped on the remove area the item goes: the canvas's delegate hears the move begin and end,
    // and the layer is empty. (The editor does not answer these yet; the test's controller listens.)
    UIViewKWEditingProtocol::setEditDelegate(canvas.get(), controller);
    ASSERT_EQ(layer->count(), 1u);
    middle = textItemDriverMiddle(*item->contentView());
    finger = touches.down(middle);
    touches.wait(0.05);
    touches.move(finger, { middle.x, middle.y + 15 });
    touches.wait(0.3);
    EXPECT_EQ(controller->movesBegun, 1);
    area = layer->movingRemoveView();
    ASSERT_TRUE(area);
    areaMiddle = textItemDriverMiddle(*area);
    for (int step = 1; step <= 10; ++step) {
        touches.wait(0.03);
        touches.move(finger,
            { middle.x + (areaMiddle.x - middle.x) * step / 10,
                middle.y + 15 + (areaMiddle.y - middle.y - 15) * step / 10 });
    }
    touches.wait(0.05);
    EXPECT_TRUE(area->isSelected());
    touches.upAll();
    settle();
    EXPECT_EQ(layer->count(), 0u);
    EXPECT_FALSE(item->superview());
    EXPECT_EQ(controller->movesEnded, 1);
    UIViewKWEditingProtocol::setEditDelegate(canvas.get(), editor);
    (void)navigation;
}
