// A multi-line editable text view. Its text lives in an attributed text storage laid out by its
// layout manager in its text container, which tracks the view's width less `textContainerInset`
// (8 points above and below by default) and pads each line by the container's 5 points. Editing
// works as in the text field (see UITextField.h) with the text view's delegate messages:
// textViewShouldBeginEditing:, textViewDidBeginEditing:, textView:shouldChangeTextInRange:
// replacementText: (the return key types a line break, offered like any text),
// textViewDidChange:, textViewDidChangeSelection:, textViewShouldEndEditing:,
// textViewDidEndEditing:, and "UITextViewTextDidBeginEditingNotification", "…DidChange…",
// "…DidEndEditing…". Typed text takes the typing attributes (the view's font and colour unless
// set). Unlike the platform's, it does not scroll: `contentSize` tells how much it would.
#pragma once

#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/uikit/NSLayoutManager.h"
#include "platform/uikit/UITextInput.h"
#include "platform/uikit/UIView.h"

class UIColor;
class UIFont;

class UITextView : public UIView, public ui::TextInput {
    RT_CLASS(UITextView, UIView)
public:
    UITextView();
    explicit UITextView(CGRect frame);
    // With a container whose layout manager (a subclass, say) lays the text out.
    UITextView(CGRect frame, rt::Ref<NSTextContainer> container);

    rt::Ref<NSString> text() const;
    void setText(const rt::Ref<NSString>& text);
    void setTextUTF8(std::string_view utf8);
    rt::Ref<NSAttributedString> attributedText() const { return m_storage->copy(); }
    void setAttributedText(const rt::Ref<NSAttributedString>& text);
    // The storage itself.
    rt::Ref<NSMutableAttributedString> textStorage() const { return m_storage; }

    // The system font at 12 points and black unless set; setting them restyles the whole text.
    rt::Ref<UIFont> font() const { return m_font; }
    void setFont(const rt::Ref<UIFont>& font);
    rt::Ref<UIColor> textColor() const { return m_textColor; }
    void setTextColor(const rt::Ref<UIColor>& color);
    NSTextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(long alignment);
    rt::Ref<NSDictionary> typingAttributes() const;
    void setTypingAttributes(const rt::Ref<NSDictionary>& attributes);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    UIReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(long type);
    bool spellCheckingEnabled() const { return m_spellChecking; }
    void setSpellCheckingEnabled(bool enabled) { m_spellChecking = enabled; }
    UIEdgeInsets textContainerInset() const { return m_inset; }
    void setTextContainerInset(UIEdgeInsets inset);
    rt::Ref<NSTextContainer> textContainer() const { return m_container; }
    rt::Ref<NSLayoutManager> layoutManager() const { return m_container->layoutManager(); }
    // The used rectangle with the insets: what a scroll view's content would be.
    CGSize contentSize() const;
    // The caret's rectangle in the view for a UTF-16 offset.
    CGRect caretRectForOffset(size_t offset) const;

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    bool isEditing() const { return m_editing; }

    // The used height with the insets at the given width.
    CGSize sizeThatFits(CGSize size) const override;

    // The text, unless a value was set.
    std::string accessibilityValue() const override;

    bool canBecomeFirstResponder() const override;
    bool canResignFirstResponder() const override;
    bool takesKeyboardInput() const override { return m_editable; }

protected:
    void boundsDidChange() override;
    void drawRect(CGRect rect) override;
    // Leaving the window ends editing (and takes the keyboard down).
    void didMoveToWindow() override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    bool isTextEditable() const override { return m_editable; }
    bool shouldChangeText(NSRange range, const std::u16string& replacement) override;
    void textWillReplace(NSRange range, const std::u16string& replacement) override;
    void textDidChange() override;
    void selectionDidChange() override;

private:
    cg::TextStyle baseStyle() const;
    rt::Ref<NSDictionary> defaultAttributes() const;
    // Lays the storage out again at the current width.
    void relayout();
    void post(const char* notification);

    rt::Ref<NSMutableAttributedString> m_storage;
    rt::Ref<NSTextContainer> m_container;
    rt::Ref<NSLayoutManager> m_layoutManager;
    rt::Ref<UIFont> m_font;
    rt::Ref<UIColor> m_textColor;
    rt::Ref<NSDictionary> m_typingAttributes;
    NSTextAlignment m_textAlignment { NSTextAlignmentNatural };
    UIEdgeInsets m_inset { 8, 0, 8, 0 };
    UIReturnKeyType m_returnKeyType { UIReturnKeyDefault };
    bool m_editable { true };
    bool m_selectable { true };
    bool m_spellChecking { true };
    bool m_editing { false };
    rt::Weak<rt::Object> m_delegate;
};
