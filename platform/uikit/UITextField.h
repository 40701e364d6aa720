// A one-line editable text control. Tapping it (or becomeFirstResponder) starts editing: the
// delegate's textFieldShouldBeginEditing: may refuse; then textFieldDidBeginEditing:, the
// UIControlEventEditingDidBegin actions and "UITextFieldTextDidBeginEditingNotification", and the
// keyboard comes up. Typing asks textField:shouldChangeCharactersInRange:replacementString:
// (ranges in UTF-16 units, never splitting a cluster), then sends UIControlEventEditingChanged and
// posts "UITextFieldTextDidChangeNotification". The return key asks textFieldShouldReturn: and
// sends UIControlEventEditingDidEndOnExit; when that event has targets the field stops editing.
// Resigning asks textFieldShouldEndEditing: (unless forced by endEditing:), then
// textFieldDidEndEditing:, UIControlEventEditingDidEnd and
// "UITextFieldTextDidEndEditingNotification". Setting the text in code asks and tells nobody.
//
// It draws its border style, the text (or the placeholder in grey when empty) centred vertically,
// bullets for secure entry, the marked text underlined and, while editing, the caret.
#pragma once

#include "platform/coregraphics/TextLayout.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UITextInput.h"

#include <memory>
#include <string>

#include "platform/base/NSAttributedString.h"
class UIColor;
class UIFont;

inline constexpr UIControlEvents UIControlEventEditingDidBegin = 1 << 16;
inline constexpr UIControlEvents UIControlEventEditingChanged = 1 << 17;
inline constexpr UIControlEvents UIControlEventEditingDidEnd = 1 << 18;
inline constexpr UIControlEvents UIControlEventEditingDidEndOnExit = 1 << 19;

enum UITextBorderStyle : long {
    UITextBorderStyleNone = 0,
    UITextBorderStyleLine = 1,
    UITextBorderStyleBezel = 2,
    UITextBorderStyleRoundedRect = 3,
};

class UITextField : public UIControl, public ui::TextInput {
    RT_CLASS(UITextField, UIControl)
public:
    UITextField();
    explicit UITextField(CGRect frame);

    // The text (never nothing through the runtime: an empty text).
    std::string text() const;
    void setText(std::string_view utf8);
    rt::Ref<NSString> textString() const;
    void setTextString(const rt::Ref<NSString>& text);
    // The text in the field's font and colour; setting one takes its text, and the font and colour
    // of its first character as the field's.
    rt::Ref<NSAttributedString> attributedText() const;
    void setAttributedText(const rt::Ref<NSAttributedString>& text);
    rt::Ref<NSString> placeholder() const { return m_placeholder; }
    void setPlaceholder(const rt::Ref<NSString>& placeholder);
    rt::Ref<NSAttributedString> attributedPlaceholder() const { return m_attributedPlaceholder; }
    void setAttributedPlaceholder(const rt::Ref<NSAttributedString>& placeholder);

    // The system font at 17 points and black unless set; nothing restores them.
    rt::Ref<UIFont> font() const { return m_font; }
    void setFont(const rt::Ref<UIFont>& font);
    rt::Ref<UIColor> textColor() const { return m_textColor; }
    void setTextColor(const rt::Ref<UIColor>& color);
    NSTextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(long alignment);
    UITextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(long style);
    UIReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(long type);
    long keyboardType() const { return m_keyboardType; }
    void setKeyboardType(long type) { m_keyboardType = type; }
    bool isSecureTextEntry() const { return m_secureTextEntry; }
    void setSecureTextEntry(bool secure);
    bool clearsOnBeginEditing() const { return m_clearsOnBeginEditing; }
    void setClearsOnBeginEditing(bool clears) { m_clearsOnBeginEditing = clears; }

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    bool isEditing() const { return m_editing; }

    // Where text and placeholder go: the bounds less the border's margins.
    virtual CGRect textRectForBounds(CGRect bounds) const;
    CGRect editingRectForBounds(CGRect bounds) const { return textRectForBounds(bounds); }
    CGRect placeholderRectForBounds(CGRect bounds) const { return textRectForBounds(bounds); }
    // The caret's rectangle in the field's bounds for a UTF-16 offset.
    CGRect caretRectForOffset(size_t offset) const;

    // One line of the font, with the border's margins.
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

    // The placeholder unless a label was set; the value is the text (bullets for secure entry).
    std::string accessibilityLabel() const override;
    std::string accessibilityValue() const override;

    bool canBecomeFirstResponder() const override;
    bool canResignFirstResponder() const override;
    bool takesKeyboardInput() const override { return true; }

protected:
    void drawContent(CGRect bounds) override;
    // Leaving the window ends editing (and takes the keyboard down).
    void didMoveToWindow() override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    bool isTextEditable() const override { return isEnabled(); }
    bool shouldChangeText(NSRange range, const std::u16string& replacement) override;
    void textDidChange() override;
    void selectionDidChange() override;
    bool handleReturn() override;

private:
    friend void textFieldTapped(UITextField*);
    cg::TextStyle textStyle() const;
    // What is drawn: bullets for secure entry, else the text.
    std::u16string shownText() const;
    std::unique_ptr<cg::TextLayout> layoutOfShownText() const;
    // How far the text moves left in the text rectangle: to keep the caret in view while editing
    // a text too long for it, or right (negative) to align a text that fits.
    double scrollOffset(const cg::TextLayout& layout, CGRect textRect) const;
    void post(const char* notification);

    rt::Ref<NSString> m_placeholder;
    rt::Ref<NSAttributedString> m_attributedPlaceholder;
    rt::Ref<UIFont> m_font;
    rt::Ref<UIColor> m_textColor;
    NSTextAlignment m_textAlignment { NSTextAlignmentNatural };
    UITextBorderStyle m_borderStyle { UITextBorderStyleNone };
    UIReturnKeyType m_returnKeyType { UIReturnKeyDefault };
    long m_keyboardType { 0 };
    bool m_secureTextEntry { false };
    bool m_clearsOnBeginEditing { false };
    bool m_editing { false };
    rt::Weak<rt::Object> m_delegate;
};
