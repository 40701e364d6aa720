// What text fields and text views share: the platform's text-input protocol over a TextBuffer.
// Typing (insertText:, deleteBackward, replaceRange:withText:) asks the view whether the change may
// happen, then changes the text and tells it; marked text (an input method's composition) replaces
// the marked range or the selection and stays marked until unmarked or replaced by typing. Each
// step of a composition is asked about as typing is; a refused commit (typing over the marked text)
// removes the composition. Every range snaps to grapheme clusters, the marked range aside (see
// TextBuffer.h). Positions and ranges travel as
// UITextPosition (an offset in UTF-16 units) and UITextRange objects.
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/TextBuffer.h"

#include <optional>
#include <string>

class UITextPosition final : public rt::Object {
    RT_CLASS(UITextPosition, rt::Object)
public:
    UITextPosition() = default;
    explicit UITextPosition(size_t offset)
        : m_offset(offset)
    {
    }
    size_t offset() const { return m_offset; }
    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override { return m_offset; }

private:
    size_t m_offset { 0 };
};

class UITextRange final : public rt::Object {
    RT_CLASS(UITextRange, rt::Object)
public:
    UITextRange() = default;
    explicit UITextRange(NSRange range)
        : m_range(range)
    {
    }
    NSRange range() const { return m_range; }
    rt::Ref<UITextPosition> start() const { return rt::make<UITextPosition>(m_range.location); }
    rt::Ref<UITextPosition> end() const
    {
        return rt::make<UITextPosition>(m_range.location + m_range.length);
    }
    bool isEmpty() const { return m_range.length == 0; }

private:
    NSRange m_range { 0, 0 };
};

enum UIReturnKeyType : long {
    UIReturnKeyDefault = 0,
    UIReturnKeyGo = 1,
    UIReturnKeyGoogle = 2,
    UIReturnKeyJoin = 3,
    UIReturnKeyNext = 4,
    UIReturnKeyRoute = 5,
    UIReturnKeySearch = 6,
    UIReturnKeySend = 7,
    UIReturnKeyYahoo = 8,
    UIReturnKeyDone = 9,
    UIReturnKeyEmergencyCall = 10,
    UIReturnKeyContinue = 11,
};

namespace ui {

// A return key type number read leniently (the default key outside the list).
inline UIReturnKeyType returnKeyTypeFrom(long value)
{
    return value >= UIReturnKeyDefault && value <= UIReturnKeyContinue ? static_cast<UIReturnKeyType>(value)
                                                                       : UIReturnKeyDefault;
}

// A delegate's answer to a question, or nothing when it has no delegate or does not answer.
template <class... Args>
std::optional<bool> askDelegate(const rt::Id& delegate, const char* selector, Args&&... args)
{
    rt::SEL sel = rt::sel(selector);
    if (!delegate || !rt::respondsTo(delegate, sel))
        return std::nullopt;
    return rt::send<bool>(delegate, sel, std::forward<Args>(args)...);
}

// Tells a delegate, when it listens.
template <class... Args> void tellDelegate(const rt::Id& delegate, const char* selector, Args&&... args)
{
    rt::SEL sel = rt::sel(selector);
    if (delegate && rt::respondsTo(delegate, sel))
        rt::send<void>(delegate, sel, std::forward<Args>(args)...);
}

class TextInput {
public:
    virtual ~TextInput() = default;

    const std::u16string& utf16Text() const { return m_buffer.text(); }
    NSRange selectedRange() const { return m_buffer.selectedRange(); }
    // Cut to the text and snapped to clusters; tells the view when it moved.
    void setSelectedRange(NSRange range);
    std::optional<NSRange> markedRange() const { return m_buffer.markedRange(); }

    // The keyboard's side. Typing "\n" offers the return key first (see handleReturn).
    bool hasText() const { return !m_buffer.text().empty(); }
    void insertText(std::u16string_view text);
    void deleteBackward();
    // Replaces a range as typing would (asking first); false when refused or not editable.
    bool replaceRange(NSRange range, std::u16string_view text);
    void setMarkedText(std::u16string_view text, NSRange selectedWithin);
    // Keeps the composition as typed (the delegate allowed each step of it already).
    void unmarkText();

    // The protocol's object forms, for the runtime.
    rt::Ref<UITextPosition> beginningOfDocument() const { return rt::make<UITextPosition>(0); }
    rt::Ref<UITextPosition> endOfDocument() const { return rt::make<UITextPosition>(m_buffer.text().size()); }
    rt::Ref<UITextRange> selectedTextRange() const { return rt::make<UITextRange>(selectedRange()); }
    void setSelectedTextRange(const rt::Ref<UITextRange>& range);
    // Nothing when no text is marked.
    rt::Ref<UITextRange> markedTextRange() const;
    long offsetFromPositionToPosition(
        const rt::Ref<UITextPosition>& from, const rt::Ref<UITextPosition>& to) const;
    // Nothing when the result falls outside the text.
    rt::Ref<UITextPosition> positionFromPositionOffset(
        const rt::Ref<UITextPosition>& position, long offset) const;
    rt::Ref<UITextRange> textRangeFromPositionToPosition(
        const rt::Ref<UITextPosition>& from, const rt::Ref<UITextPosition>& to) const;
    rt::Ref<NSString> textInRange(const rt::Ref<UITextRange>& range) const;
    void replaceRangeWithText(const rt::Ref<UITextRange>& range, const rt::Ref<NSString>& text);
    void insertTextString(const rt::Ref<NSString>& text);
    void setMarkedTextString(const rt::Ref<NSString>& text, NSRange selectedWithin);

protected:
    // Replaces the whole text without asking or telling (programmatic setting).
    void resetText(std::u16string text) { m_buffer.setText(std::move(text)); }
    virtual bool isTextEditable() const { return true; }
    // Asked before typing changes `range` (already snapped to clusters) to `replacement`.
    virtual bool shouldChangeText(NSRange range, const std::u16string& replacement) = 0;
    // Told just before the text's `range` becomes `replacement` (for views that keep a styled copy).
    virtual void textWillReplace(NSRange, const std::u16string&) { }
    // Told after the text changed (typing, marking or unmarking).
    virtual void textDidChange() = 0;
    virtual void selectionDidChange() { }
    // The return key: true when the view took it (a text field), false to type a line break.
    virtual bool handleReturn() { return false; }

private:
    // Removes the marked text, telling the view; nothing when nothing is marked.
    void discardMarkedText();

    TextBuffer m_buffer;
};

// Binds the text-input selectors on a class that derives from TextInput.
template <class T> void bindTextInput(rt::ClassBuilder<T>& cls)
{
    cls.template method<&T::hasText>("hasText");
    cls.template method<&T::insertTextString>("insertText:");
    cls.template method<&T::deleteBackward>("deleteBackward");
    cls.template method<&T::setMarkedTextString>("setMarkedText:selectedRange:");
    cls.template method<&T::unmarkText>("unmarkText");
    cls.template method<&T::beginningOfDocument>("beginningOfDocument");
    cls.template method<&T::endOfDocument>("endOfDocument");
    cls.template method<&T::selectedTextRange>("selectedTextRange");
    cls.template method<&T::setSelectedTextRange>("setSelectedTextRange:");
    cls.template method<&T::markedTextRange>("markedTextRange");
    cls.template method<&T::offsetFromPositionToPosition>("offsetFromPosition:toPosition:");
    cls.template method<&T::positionFromPositionOffset>("positionFromPosition:offset:");
    cls.template method<&T::textRangeFromPositionToPosition>("textRangeFromPosition:toPosition:");
    cls.template method<&T::textInRange>("textInRange:");
    cls.template method<&T::replaceRangeWithText>("replaceRange:withText:");
    cls.template method<&T::selectedRange>("selectedRange");
    cls.template method<&T::setSelectedRange>("setSelectedRange:");
}

} // namespace ui
