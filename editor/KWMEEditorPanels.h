// What the photo editor and the video editor do alike around their canvas: the full-screen text
// bar (opened over the editor, its text made an item on the canvas, slid away), the tool bar's
// scrolling tip, the single tap's touch filter and the cancel messages to a delegate. Each editor
// keeps its own state (the bars' flag, the tags) and calls these with it. Main thread only.
#pragma once

#include "editor/KWBaseEditingController.h"
#include "editor/KWEditToolbar.h"
#include "editor/KWText.h"
#include "editor/KWTextBar.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

#include <functional>
#include <string>
#include <string_view>

class KWMEEditorPanels final {
public:
    // The localised text of a key of the editing bundle, the key itself when the tables lack it.
    static std::string text(std::string_view key);

    // Opens a text bar of `tag` over `editor`'s view, unless one with that tag is shown: for `text`
    // (nothing: a new text, preselected with colour `colourIndex`), titled and coloured like the
    // editor, its top bar as tall as `naviBar`. It becomes first responder and slides up in 0.25 s;
    // then `shown` runs. Answers the bar, or nothing when one was already there.
    static rt::Ref<KWTextBar> showTextBar(KWBaseEditingController& editor, const rt::Ref<UIView>& naviBar,
        const rt::Ref<KWText>& text, long tag, unsigned long colourIndex, std::function<void()> shown);
    // Titles and colours a text or sound bar like `editor`: its top bar as tall as `naviBar` (0
    // without one), its navigation height the editor's navigation bar's.
    template <class Bar> static void dressBar(Bar& bar, KWBaseEditingController& editor, UIView* naviBar)
    {
        bar.setOKButtonTitleColorNormal(editor.oKButtonTitleColorNormal());
        bar.setCancelButtonTitleColorNormal(editor.cancelButtonTitleColorNormal());
        bar.setOKButtonTitle(text("_KWME_oKButtonTitle"));
        bar.setCancelButtonTitle(text("_KWME_cancelButtonTitle"));
        bar.setCustomTopbarHeight(naviBar ? naviBar->frame().size.height : 0);
        bar.setNaviHeight(navigationBarHeight(editor));
    }
    // The height of `editor`'s navigation bar, 0 without one.
    static double navigationBarHeight(UIViewController& editor);
    // The bar's finished text on `canvas`: a new item, or the selected item's replacement when the bar
    // was opened for an existing text; no text removes that existing item.
    static void applyFinishedText(UIView* canvas, const rt::Ref<KWTextBar>& bar, const rt::Ref<KWText>& text);
    // Closes a text bar: the edited item selected again, the keyboard down, the bar slid below
    // `height` (0.25 s, linear) and removed.
    static void dismissTextBar(UIView* canvas, const rt::Ref<KWTextBar>& bar, double height);
    // The text of the canvas's selected item after it became active; the item is deactivated first.
    // Nothing when no item with a text is selected.
    static rt::Ref<KWText> takeSelectedText(UIView* canvas);

    // Offers the tips guide's scroll tip over the navigation controller's view when the tool bar holds
    // more tools than one width shows.
    static void offerToolBarScrollTip(UIViewController& editor, const rt::Ref<KWEditToolbar>& toolBar);
    // Whether a touch lies inside `canvas` (the single tap takes only those).
    static bool touchIsInside(const rt::Id& touch, UIView* canvas);
    // Sends `cancel` (the editor) when the delegate answers it, else `cancelWithEdit` (the editor and
    // no record) when it answers that.
    static void tellCancel(
        const rt::Id& delegate, const rt::Id& editor, const char* cancel, const char* cancelWithEdit);
};
