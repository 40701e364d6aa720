// The editable text behind text fields and text views: UTF-16 text (as the platform's strings count
// it), a selection and an optional marked range (text being composed by an input method).
//
// Offsets are UTF-16 units. Every edit and every selection snaps outwards to grapheme-cluster
// boundaries (ICU's character breaks), so no edit splits a surrogate pair, a base letter from its
// combining marks or an emoji sequence; lone surrogates count as clusters of their own. Ranges
// beyond the end are cut to it.
//
// The one exception is marked text. A composition may begin inside a cluster (a combining mark
// composed after its letter, the low half of a pair after a lone high one), and what lies before or
// after it is not the composition's to change: the marked range is replaced exactly as it lies, and
// the selection inside it snaps to the composition's own clusters. Once the text is unmarked, the
// selection snaps to the whole text's clusters again.
#pragma once

#include "platform/base/Geometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The cluster boundary at or before `offset` (0 … text length).
size_t clusterStartAtOrBefore(std::u16string_view text, size_t offset);
// The cluster boundary at or after `offset`.
size_t clusterEndAtOrAfter(std::u16string_view text, size_t offset);
// The range cut to the text and widened to cluster boundaries; an empty range (a caret) moves to
// the start of the cluster it falls in.
NSRange clusterAlignedRange(std::u16string_view text, NSRange range);
// The number of grapheme clusters (what a person counts as characters).
size_t clusterCount(std::u16string_view text);

class TextBuffer final {
public:
    const std::u16string& text() const { return m_text; }
    // Replaces the whole text; the caret goes to the end, nothing stays marked.
    void setText(std::u16string text);

    NSRange selectedRange() const { return m_selected; }
    // Cut and snapped to clusters.
    void setSelectedRange(NSRange range);
    const std::optional<NSRange>& markedRange() const { return m_marked; }

    // The range an edit of `range` really touches (cut and widened to clusters).
    NSRange editRange(NSRange range) const { return clusterAlignedRange(m_text, range); }
    // Where typing and composing land: the marked text exactly, else the selection (widened).
    NSRange insertionRange() const { return m_marked ? *m_marked : editRange(m_selected); }
    // What deleting backwards removes: the selection, else the cluster before the caret (empty at
    // the start).
    NSRange deletionRange() const;

    // Replaces `range` (widened as above) and puts the caret after the new text; ends marking.
    // Answers the range the new text occupies.
    NSRange replace(NSRange range, std::u16string_view replacement);
    // Replaces the insertion range (committing what is marked) as typing does; ends marking.
    NSRange insert(std::u16string_view text);
    // Replaces the insertion range with `marked`, which stays marked; the selection becomes
    // `selectedWithin` inside it (cut to it). Empty text ends marking.
    void setMarkedText(std::u16string_view marked, NSRange selectedWithin);
    // Keeps the marked text as typed text.
    void unmarkText();

private:
    NSRange replaceExactly(NSRange range, std::u16string_view replacement);

    std::u16string m_text;
    NSRange m_selected { 0, 0 };
    std::optional<NSRange> m_marked;
};

} // namespace ui
