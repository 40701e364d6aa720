#include "editor/KWMEEditorPanels.h"

#include "editor/KWStickerItem.h"
#include "editor/KWTipsGuideManager.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITouch.h"

#include <vector>

namespace {
constexpr double kTextBarSlide = 0.25;
} // namespace

std::string KWMEEditorPanels::text(std::string_view key)
{
    auto localized = NSBundleKWME::KWME_localizedStringForKey(key);
    return localized ? localized->utf8() : std::string(key);
}

rt::Ref<KWTextBar> KWMEEditorPanels::showTextBar(KWBaseEditingController& editor,
    const rt::Ref<UIView>& naviBar, const rt::Ref<KWText>& text, long tag, unsigned long colourIndex,
    std::function<void()> shown)
{
    auto root = editor.view();
    if (!root || root->viewWithTag(tag))
        return nullptr;
    const CGRect bounds = root->bounds();
    rt::Weak<KWBaseEditingController> weakEditor { rt::Ref<KWBaseEditingController>(&editor) };
    rt::Weak<UIView> weakNaviBar { naviBar };
    auto bar = rt::make<KWTextBar>(
        CGRect { { 0, bounds.size.height }, bounds.size }, [weakEditor, weakNaviBar](KWTextBar& made) {
            if (auto owner = weakEditor.lock())
                dressBar(made, *owner, weakNaviBar.lock().get());
        });
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    bar->setShowText(text);
    bar->setDelegate(rt::Id(rt::Ref<KWBaseEditingController>(&editor)));
    bar->setTag(tag);
    if (!text)
        bar->setTextSliderColorAtIndex(colourIndex);
    root->addSubview(bar);
    bar->becomeFirstResponder();
    UIView::animateWithDuration(
        kTextBarSlide,
        [bar] {
            CGRect frame = bar->frame();
            bar->setFrame({ { frame.origin.x, 0 }, frame.size });
        },
        [shown = std::move(shown)](bool) {
            if (shown)
                shown();
        });
    return bar;
}

double KWMEEditorPanels::navigationBarHeight(UIViewController& editor)
{
    auto navigation = editor.navigationController();
    auto navigationBar = navigation ? navigation->navigationBar() : nullptr;
    return navigationBar ? navigationBar->frame().size.height : 0;
}

void KWMEEditorPanels::applyFinishedText(
    UIView* canvas, const rt::Ref<KWTextBar>& bar, const rt::Ref<KWText>& text)
{
    if (!canvas)
        return;
    const bool existing = bar && bar->showText();
    if (text) {
        auto item = rt::make<KWStickerItem>();
        item->setText(text);
        if (existing)
            UIViewKWEditingProtocol::changeSelectSticker(canvas, rt::Id(item));
        else
            UIViewKWEditingProtocol::createSticker(canvas, rt::Id(item));
    } else if (existing) {
        UIViewKWEditingProtocol::removeSelectStickerView(canvas);
    }
}

void KWMEEditorPanels::dismissTextBar(UIView* canvas, const rt::Ref<KWTextBar>& bar, double height)
{
    if (!bar)
        return;
    if (bar->showText() && canvas)
        UIViewKWEditingProtocol::activeSelectStickerView(canvas);
    bar->resignFirstResponder();
    UIView::animateWithDuration(
        kTextBarSlide, 0, UIViewAnimationOptionCurveLinear,
        [bar, height] {
            CGRect frame = bar->frame();
            bar->setFrame({ { frame.origin.x, height }, frame.size });
        },
        [bar](bool) { bar->removeFromSuperview(); });
}

rt::Ref<KWText> KWMEEditorPanels::takeSelectedText(UIView* canvas)
{
    if (!canvas)
        return nullptr;
    auto item = rt::dynamicCast<KWStickerItem>(UIViewKWEditingProtocol::getSelectSticker(canvas));
    if (!item || !item->text())
        return nullptr;
    UIViewKWEditingProtocol::stickerDeactivated(canvas);
    return item->text();
}

void KWMEEditorPanels::offerToolBarScrollTip(UIViewController& editor, const rt::Ref<KWEditToolbar>& toolBar)
{
    if (!toolBar || toolBar->items() <= KWEditToolbar::kToolsPerWidth)
        return;
    auto navigation = editor.navigationController();
    if (!navigation)
        return;
    auto root = editor.view();
    const CGRect bounds = root->bounds();
    const double height = KWEditToolbar::kMainMenuHeight + root->safeAreaInsets().bottom;
    kw_showInView(&editor, navigation->view(),
        std::vector<CGRect> { { { 0, bounds.size.height - height }, { bounds.size.width, height } } },
        std::vector<std::string> { text("_KWME_UserGuide_ToolBar_Scroll") });
}

bool KWMEEditorPanels::touchIsInside(const rt::Id& touch, UIView* canvas)
{
    auto touched = rt::dynamicCast<UITouch>(touch);
    auto touchedView = touched ? touched->view() : nullptr;
    return touchedView && canvas && touchedView->isDescendantOfView(canvas);
}

void KWMEEditorPanels::tellCancel(
    const rt::Id& delegate, const rt::Id& editor, const char* cancel, const char* cancelWithEdit)
{
    if (!delegate)
        return;
    if (rt::respondsTo(delegate, rt::sel(cancel)))
        rt::send<void>(delegate, rt::sel(cancel), editor);
    else if (rt::respondsTo(delegate, rt::sel(cancelWithEdit)))
        rt::send<void>(delegate, rt::sel(cancelWithEdit), editor, rt::Id());
}
