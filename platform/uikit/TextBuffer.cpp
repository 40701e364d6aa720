#include "platform/uikit/TextBuffer.h"

#include <algorithm>
#include <memory>
#include <unicode/ubrk.h>

namespace ui {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

// A character-break iterator over `text`, one per thread (opening one loads rules).
UBreakIterator* breaksOver(std::u16string_view text)
{
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator;
    UErrorCode status = U_ZERO_ERROR;
    if (!iterator) {
        iterator.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
        if (U_FAILURE(status))
            iterator.reset();
    }
    if (!iterator)
        return nullptr;
    status = U_ZERO_ERROR;
    ubrk_setText(iterator.get(), reinterpret_cast<const UChar*>(text.data()),
        static_cast<int32_t>(text.size()), &status);
    return U_SUCCESS(status) ? iterator.get() : nullptr;
}

bool isHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Without ICU's rules, at least a surrogate pair stays whole.
size_t pairSafe(std::u16string_view text, size_t offset, bool forward)
{
    if (offset > 0 && offset < text.size() && isHigh(text[offset - 1]) && isLow(text[offset]))
        return forward ? offset + 1 : offset - 1;
    return offset;
}

} // namespace

size_t clusterStartAtOrBefore(std::u16string_view text, size_t offset)
{
    // ICU moves an offset inside a surrogate pair to the pair's start before it looks, so the
    // pair is settled here first.
    offset = pairSafe(text, std::min(offset, text.size()), false);
    if (offset == 0 || offset == text.size())
        return offset;
    UBreakIterator* breaks = breaksOver(text);
    if (!breaks)
        return pairSafe(text, offset, false);
    if (ubrk_isBoundary(breaks, static_cast<int32_t>(offset)))
        return offset;
    int32_t before = ubrk_preceding(breaks, static_cast<int32_t>(offset));
    return before == UBRK_DONE ? 0 : static_cast<size_t>(before);
}

size_t clusterEndAtOrAfter(std::u16string_view text, size_t offset)
{
    offset = pairSafe(text, std::min(offset, text.size()), true);
    if (offset == 0 || offset == text.size())
        return offset;
    UBreakIterator* breaks = breaksOver(text);
    if (!breaks)
        return pairSafe(text, offset, true);
    if (ubrk_isBoundary(breaks, static_cast<int32_t>(offset)))
        return offset;
    int32_t after = ubrk_following(breaks, static_cast<int32_t>(offset));
    return after == UBRK_DONE ? text.size() : static_cast<size_t>(after);
}

NSRange clusterAlignedRange(std::u16string_view text, NSRange range)
{
    size_t start = std::min<size_t>(range.location, text.size());
    size_t end = start + std::min<size_t>(range.length, text.size() - start);
    start = clusterStartAtOrBefore(text, start);
    // A caret inside a cluster moves to its start rather than selecting it.
    if (range.length == 0)
        return { start, 0 };
    end = clusterEndAtOrAfter(text, end);
    return { start, end - start };
}

size_t clusterCount(std::u16string_view text)
{
    if (text.empty())
        return 0;
    UBreakIterator* breaks = breaksOver(text);
    if (!breaks) {
        size_t count = 0;
        for (size_t i = 0; i < text.size(); i = pairSafe(text, i + 1, true))
            ++count;
        return count;
    }
    size_t count = 0;
    ubrk_first(breaks);
    while (ubrk_next(breaks) != UBRK_DONE)
        ++count;
    return count;
}

void TextBuffer::setText(std::u16string text)
{
    m_text = std::move(text);
    m_selected = { m_text.size(), 0 };
    m_marked.reset();
}

void TextBuffer::setSelectedRange(NSRange range)
{
    m_selected = clusterAlignedRange(m_text, range);
}

NSRange TextBuffer::deletionRange() const
{
    if (m_selected.length > 0)
        return m_selected;
    size_t caret = m_selected.location;
    if (caret == 0)
        return { 0, 0 };
    size_t start = clusterStartAtOrBefore(m_text, caret - 1);
    return { start, caret - start };
}

NSRange TextBuffer::replace(NSRange range, std::u16string_view replacement)
{
    return replaceExactly(editRange(range), replacement);
}

NSRange TextBuffer::insert(std::u16string_view text)
{
    return replaceExactly(insertionRange(), text);
}

NSRange TextBuffer::replaceExactly(NSRange range, std::u16string_view replacement)
{
    size_t start = std::min<size_t>(range.location, m_text.size());
    size_t length = std::min<size_t>(range.length, m_text.size() - start);
    m_text.replace(start, length, replacement);
    m_marked.reset();
    // The new text may join a cluster with its neighbours (a combining mark after a letter).
    m_selected = clusterAlignedRange(m_text, { start + replacement.size(), 0 });
    return { start, replacement.size() };
}

void TextBuffer::setMarkedText(std::u16string_view marked, NSRange selectedWithin)
{
    NSRange target = insertionRange();
    size_t start = std::min<size_t>(target.location, m_text.size());
    size_t length = std::min<size_t>(target.length, m_text.size() - start);
    m_text.replace(start, length, marked);
    if (marked.empty()) {
        m_marked.reset();
        m_selected = { start, 0 };
        return;
    }
    m_marked = NSRange { start, marked.size() };
    // The composition's own clusters: the text around it may join its first or last one, and a
    // selection snapped with them could leave the composition.
    NSRange within = clusterAlignedRange(marked, selectedWithin);
    m_selected = { start + within.location, within.length };
}

void TextBuffer::unmarkText()
{
    m_marked.reset();
    m_selected = clusterAlignedRange(m_text, m_selected);
}

} // namespace ui
