// The text tool's full-screen entry: a dark veil, a top bar with Cancel and Done, a 35-point text
// view whose layout manager draws the line backgrounds, and a bar riding on the keyboard with the
// background toggle and the colour selector. Its result is a KWText (the attributed text, the
// layout manager's layout data and the rectangle the text used).
//
// Reports go to the delegate, each only when it answers it (asked at each send):
//   kw_textBarController:didFinishText: (the bar, a KWText or none for an empty text),
//   kw_textBarControllerDidCancel: and kw_textBarControllerDidReachMaximumLimit: (the bar).
//
// The text holds at most `maxLimitCount` (150) UTF-16 units once nothing is being composed. A change
// that would leave more is refused, a deletion from a loaded text that is already longer included;
// the part of it that fits (whole grapheme clusters while their units fit) is put in through the
// text view's replaceRange:withText:, and the delegate is told of the limit. With the "zh-Hans"
// input language a composition may run past the limit while it is marked (only its start must lie
// below it), and the text is cut once it ends; with any other language a text past the limit is
// cut at once, composition or not. Either cut falls at the cluster boundary at or before the limit
// and is reported as the limit too. Nothing here ever splits a surrogate pair or a composed
// sequence.
//
// The bar never holds invalid UTF-16: each lone surrogate of typed or pasted text, and of a loaded
// text, becomes U+FFFD (one unit, like the surrogate, so lengths and runs stay as they were); such
// a change is put in repaired through replaceRange:withText: and answered NO. A composition step
// holding one is refused. Main thread only.
#pragma once

#include "editor/JRPickColorView.h"
#include "editor/KWText.h"
#include "editor/KWTextViewBackgroundLayoutManager.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIView.h"

#include <functional>
#include <string>
#include <vector>

// KWTextBarDelegate: the three reports above.
rt::Protocol* KWTextBarDelegate();

class KWTextBar final : public UIView {
    RT_CLASS(KWTextBar, UIView)
public:
    // The colour selector's fourteen colours, white first.
    static std::vector<rt::Ref<UIColor>> paletteColors();
    static constexpr unsigned long kDefaultMaxLimitCount = 150;

    // Unbuilt until initWithFrame: (the runtime's alloc).
    KWTextBar();
    explicit KWTextBar(CGRect frame);
    // The callback sees the bar before anything is built, so it can change customTopbarHeight and
    // naviHeight.
    KWTextBar(CGRect frame, const std::function<void(KWTextBar&)>& layout);
    ~KWTextBar() override;

    rt::Ref<KWTextBar> initWithFrame(CGRect frame);
    // initWithFrame:layout: for the runtime: the block takes the bar (one object argument; a block
    // of another signature, or one that refuses the bar, leaves the bar built as without one).
    rt::Ref<KWTextBar> initWithFrameLayout(CGRect frame, const rt::Ref<rt::Block>& layout);

    const rt::Ref<KWText>& showText() const { return m_showText; }
    // Loads an existing text for editing (a text whose attributed text is empty only sets the
    // background toggle from the layout manager's current type).
    void setShowText(const rt::Ref<KWText>& text);

    // Set by the controller; the bar's own buttons keep their fixed colours and titles.
    const rt::Ref<UIColor>& oKButtonTitleColorNormal() const { return m_oKButtonTitleColorNormal; }
    void setOKButtonTitleColorNormal(rt::Ref<UIColor> color)
    {
        m_oKButtonTitleColorNormal = std::move(color);
    }
    const rt::Ref<UIColor>& cancelButtonTitleColorNormal() const { return m_cancelButtonTitleColorNormal; }
    void setCancelButtonTitleColorNormal(rt::Ref<UIColor> color)
    {
        m_cancelButtonTitleColorNormal = std::move(color);
    }
    const std::string& oKButtonTitle() const { return m_oKButtonTitle; }
    void setOKButtonTitle(std::string title) { m_oKButtonTitle = std::move(title); }
    const std::string& cancelButtonTitle() const { return m_cancelButtonTitle; }
    void setCancelButtonTitle(std::string title) { m_cancelButtonTitle = std::move(title); }

    unsigned long maxLimitCount() const { return m_maxLimitCount; }
    void setMaxLimitCount(unsigned long count) { m_maxLimitCount = count; }
    double customTopbarHeight() const { return m_customTopbarHeight; }
    void setCustomTopbarHeight(double height);
    double naviHeight() const { return m_naviHeight; }
    void setNaviHeight(double height) { m_naviHeight = height; }

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }

    rt::Ref<UIView> topbar() const { return m_topbar.lock(); }
    rt::Ref<UITextView> kw_textView() const { return m_textView.lock(); }
    const rt::Ref<KWTextViewBackgroundLayoutManager>& layoutManager() const { return m_layoutManager; }
    rt::Ref<JRPickColorView> kw_colorSlider() const { return m_colorSlider.lock(); }
    rt::Ref<UIView> kw_keyboardBar() const { return m_keyboardBar.lock(); }
    // The top bar's buttons and the background toggle.
    rt::Ref<UIButton> cancelButton() const { return m_cancelButton.lock(); }
    rt::Ref<UIButton> finishButton() const { return m_finishButton.lock(); }
    rt::Ref<UIButton> backgroundButton() const { return m_backgroundButton.lock(); }

    // The text with each lone surrogate replaced by U+FFFD.
    static std::u16string validText(std::u16string_view text);
    // The part of `text` that fits `room` UTF-16 units: whole grapheme clusters from its start, made
    // valid (validText).
    static std::u16string fittingPrefix(std::u16string_view text, size_t room);
    // Where a text longer than `limit` is cut: the cluster boundary at or before it.
    static size_t cutOffset(std::u16string_view text, size_t limit);

    void setTextSliderColorAtIndex(unsigned long index);
    void setTextSliderColor(const rt::Ref<UIColor>& color);
    // With a background, the text is black on white and white on any other colour; without one the
    // text takes the colour. The background takes the colour either way.
    void setTextColor(const rt::Ref<UIColor>& color);

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void cancelButtonClick();
    void finishButtonClick();
    void fontBG_buttonClick(const rt::Id& sender);
    void keyboardWillShow(const rt::Ref<NSNotification>& notification);
    void keyboardWillHide(const rt::Ref<NSNotification>& notification);
    bool textViewShouldChangeTextInRange(
        const rt::Ref<UITextView>& textView, NSRange range, const rt::Ref<NSString>& text);
    void textViewDidChange(const rt::Ref<UITextView>& textView);
    void pickColorViewDidSelectColor(const rt::Ref<JRPickColorView>& view, const rt::Ref<UIColor>& color);

private:
    void build(const std::function<void(KWTextBar&)>& layout);
    void rebuild(CGRect frame, const std::function<void(KWTextBar&)>& layout);
    void followKeyboard(const rt::Ref<NSNotification>& notification);
    void tellLimit();
    // Typed text takes the bar's font, line spacing and the current text colour.
    void updateTypingAttributes();
    // The line rectangles of the text as it is now (they are otherwise collected by drawing).
    void refreshLineRects();

    rt::Ref<KWText> m_showText;
    rt::Ref<UIColor> m_oKButtonTitleColorNormal;
    rt::Ref<UIColor> m_cancelButtonTitleColorNormal;
    std::string m_oKButtonTitle;
    std::string m_cancelButtonTitle;
    unsigned long m_maxLimitCount { kDefaultMaxLimitCount };
    double m_customTopbarHeight { 64 };
    double m_naviHeight { 44 };
    rt::Weak<rt::Object> m_delegate;
    rt::Weak<UIView> m_topbar;
    rt::Weak<UITextView> m_textView;
    rt::Ref<KWTextViewBackgroundLayoutManager> m_layoutManager;
    rt::Weak<JRPickColorView> m_colorSlider;
    rt::Weak<UIView> m_keyboardBar;
    rt::Weak<UIButton> m_cancelButton;
    rt::Weak<UIButton> m_finishButton;
    rt::Weak<UIButton> m_backgroundButton;
    // What typed text is styled with besides its colour.
    rt::Ref<UIFont> m_typingFont;
    rt::Ref<NSParagraphStyle> m_typingParagraphStyle;
    bool m_built { false };
};
