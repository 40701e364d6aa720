#include "platform/uikit/UITextInput.h"

#include <algorithm>

bool UITextPosition::isEqual(const rt::Object* other) const
{
    auto* position = dynamic_cast<const UITextPosition*>(other);
    return position && position->m_offset == m_offset;
}

namespace ui {

void TextInput::setSelectedRange(NSRange range)
{
    NSRange before = m_buffer.selectedRange();
    m_buffer.setSelectedRange(range);
    if (m_buffer.selectedRange() != before)
        selectionDidChange();
}

void TextInput::insertText(std::u16string_view text)
{
    if (text == u"\n" && handleReturn())
        return;
    if (!isTextEditable())
        return;
    NSRange range = m_buffer.insertionRange();
    std::u16string replacement(text);
    if (!shouldChangeText(range, replacement)) {
        // A refused commit takes its composition with it rather than leaving it half-typed.
        discardMarkedText();
        return;
    }
    textWillReplace(range, replacement);
    m_buffer.insert(replacement);
    textDidChange();
    selectionDidChange();
}

void TextInput::discardMarkedText()
{
    auto marked = m_buffer.markedRange();
    if (!marked)
        return;
    textWillReplace(*marked, {});
    m_buffer.setMarkedText({}, { 0, 0 });
    textDidChange();
    selectionDidChange();
}

void TextInput::deleteBackward()
{
    if (!isTextEditable())
        return;
    if (m_buffer.markedRange()) {
        // Deleting during composition shortens the composition by one cluster.
        NSRange marked = *m_buffer.markedRange();
        std::u16string composed = m_buffer.text().substr(marked.location, marked.length);
        size_t keep = clusterStartAtOrBefore(composed, composed.empty() ? 0 : composed.size() - 1);
        composed.resize(keep);
        setMarkedText(composed, { composed.size(), 0 });
        return;
    }
    NSRange range = m_buffer.deletionRange();
    if (range.length == 0 || !shouldChangeText(range, std::u16string()))
        return;
    textWillReplace(range, {});
    m_buffer.replace(range, {});
    textDidChange();
    selectionDidChange();
}

bool TextInput::replaceRange(NSRange range, std::u16string_view text)
{
    if (!isTextEditable())
        return false;
    NSRange edited = m_buffer.editRange(range);
    std::u16string replacement(text);
    if (!shouldChangeText(edited, replacement))
        return false;
    textWillReplace(edited, replacement);
    m_buffer.replace(edited, replacement);
    textDidChange();
    selectionDidChange();
    return true;
}

void TextInput::setMarkedText(std::u16string_view text, NSRange selectedWithin)
{
    if (!isTextEditable())
        return;
    NSRange range = m_buffer.insertionRange();
    std::u16string replacement(text);
    if (range.length == 0 && replacement.empty())
        return;
    // Composing is typing too: the delegate sees each step, so a length limit holds meanwhile.
    if (!shouldChangeText(range, replacement))
        return;
    textWillReplace(range, replacement);
    m_buffer.setMarkedText(replacement, selectedWithin);
    textDidChange();
    selectionDidChange();
}

void TextInput::unmarkText()
{
    if (!m_buffer.markedRange())
        return;
    // The text stays as the delegate last allowed it, so there is nothing to ask.
    NSRange before = m_buffer.selectedRange();
    m_buffer.unmarkText();
    textDidChange();
    if (m_buffer.selectedRange() != before)
        selectionDidChange();
}

void TextInput::setSelectedTextRange(const rt::Ref<UITextRange>& range)
{
    if (range)
        setSelectedRange(range->range());
}

rt::Ref<UITextRange> TextInput::markedTextRange() const
{
    return m_buffer.markedRange() ? rt::make<UITextRange>(*m_buffer.markedRange()) : nullptr;
}

long TextInput::offsetFromPositionToPosition(
    const rt::Ref<UITextPosition>& from, const rt::Ref<UITextPosition>& to) const
{
    long a = from ? static_cast<long>(from->offset()) : 0;
    long b = to ? static_cast<long>(to->offset()) : 0;
    return b - a;
}

rt::Ref<UITextPosition> TextInput::positionFromPositionOffset(
    const rt::Ref<UITextPosition>& position, long offset) const
{
    if (!position)
        return nullptr;
    long target = static_cast<long>(position->offset()) + offset;
    if (target < 0 || target > static_cast<long>(m_buffer.text().size()))
        return nullptr;
    return rt::make<UITextPosition>(static_cast<size_t>(target));
}

rt::Ref<UITextRange> TextInput::textRangeFromPositionToPosition(
    const rt::Ref<UITextPosition>& from, const rt::Ref<UITextPosition>& to) const
{
    if (!from || !to)
        return nullptr;
    size_t a = std::min(from->offset(), to->offset());
    size_t b = std::max(from->offset(), to->offset());
    return rt::make<UITextRange>(NSRange { a, b - a });
}

rt::Ref<NSString> TextInput::textInRange(const rt::Ref<UITextRange>& range) const
{
    if (!range)
        return nullptr;
    const std::u16string& text = m_buffer.text();
    NSRange r = range->range();
    size_t start = std::min<size_t>(r.location, text.size());
    size_t length = std::min<size_t>(r.length, text.size() - start);
    return NSString::stringWithUTF16(text.substr(start, length));
}

void TextInput::replaceRangeWithText(const rt::Ref<UITextRange>& range, const rt::Ref<NSString>& text)
{
    if (range)
        replaceRange(range->range(), text ? std::u16string_view(text->utf16()) : std::u16string_view());
}

void TextInput::insertTextString(const rt::Ref<NSString>& text)
{
    if (text)
        insertText(text->utf16());
}

void TextInput::setMarkedTextString(const rt::Ref<NSString>& text, NSRange selectedWithin)
{
    setMarkedText(text ? std::u16string_view(text->utf16()) : std::u16string_view(), selectedWithin);
}

} // namespace ui

RT_IMPLEMENT(UITextPosition) { }

RT_IMPLEMENT(UITextRange)
{
    cls.method<&UITextRange::start>("start");
    cls.method<&UITextRange::end>("end");
    cls.method<&UITextRange::isEmpty>("isEmpty");
}
