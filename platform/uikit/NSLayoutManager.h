// The text system behind a text view: a container (the area text flows in, less its line-fragment
// padding on each side) and a layout manager that lays the view's attributed text out in it through
// cg::TextLayout and answers line fragments and used rectangles. Glyphs are characters here: glyph
// ranges and character ranges are the same UTF-16 ranges. A subclass may draw behind the glyphs by
// overriding drawBackgroundForGlyphRange (the text view calls it before the glyphs).
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/runtime/Declare.h"

#include <memory>
#include <vector>

class NSAttributedString;
class NSLayoutManager;

class NSTextContainer final : public rt::Object {
    RT_CLASS(NSTextContainer, rt::Object)
public:
    NSTextContainer() = default;
    explicit NSTextContainer(CGSize size)
        : m_size(size)
    {
    }

    // The area text flows in; a width that is not positive means unlimited.
    CGSize size() const { return m_size; }
    void setSize(CGSize size) { m_size = size; }
    // Space kept clear at both ends of each line: 5 points.
    double lineFragmentPadding() const { return m_lineFragmentPadding; }
    void setLineFragmentPadding(double padding) { m_lineFragmentPadding = padding > 0 ? padding : 0; }
    // 0: as many as the text needs.
    long maximumNumberOfLines() const { return m_maximumNumberOfLines; }
    void setMaximumNumberOfLines(long lines) { m_maximumNumberOfLines = lines > 0 ? lines : 0; }
    rt::Ref<NSLayoutManager> layoutManager() const;
    void setLayoutManager(const rt::Ref<NSLayoutManager>& manager);

private:
    CGSize m_size { 0, 0 };
    double m_lineFragmentPadding { 5 };
    long m_maximumNumberOfLines { 0 };
    rt::Weak<NSLayoutManager> m_layoutManager;
};

class NSLayoutManager : public rt::Object {
    RT_CLASS(NSLayoutManager, rt::Object)
public:
    struct LineFragment final {
        // The whole line across the container, and the part its text (with padding) uses; container
        // coordinates.
        CGRect rect;
        CGRect usedRect;
        NSRange glyphRange;
    };

    NSLayoutManager() = default;

    rt::Ref<NSTextContainer> textContainer() const { return m_container; }
    void addTextContainer(const rt::Ref<NSTextContainer>& container);
    // Lays `text` out in the container (`base` fills in missing attributes); called by the text view
    // whenever text, style or size change.
    void setText(rt::Ref<NSAttributedString> text, const cg::TextStyle& base);

    const std::vector<LineFragment>& lineFragments() const { return m_fragments; }
    // The union of the used rectangles (an empty text uses one line's height).
    CGRect usedRectForTextContainer(const NSTextContainer* container) const;
    long numberOfGlyphs() const;
    NSRange glyphRangeForCharacterRange(NSRange range) const { return range; }
    NSRange characterRangeForGlyphRange(NSRange range) const { return range; }
    // The fragment rectangle of the line holding a glyph (zero beyond the text).
    CGRect lineFragmentRectForGlyphAtIndex(size_t index) const;
    CGRect lineFragmentUsedRectForGlyphAtIndex(size_t index) const;
    bool allowsNonContiguousLayout() const { return m_allowsNonContiguousLayout; }
    void setAllowsNonContiguousLayout(bool allows) { m_allowsNonContiguousLayout = allows; }
    // Where a caret before a UTF-16 offset stands, in container coordinates.
    CGRect caretRect(size_t offset) const;

    // Drawing at `origin` (the container's origin) in the current context.
    virtual void drawBackgroundForGlyphRange(NSRange range, CGPoint origin);
    virtual void drawGlyphsForGlyphRange(NSRange range, CGPoint origin);

private:
    const LineFragment* fragmentForGlyph(size_t index) const;

    rt::Ref<NSTextContainer> m_container;
    rt::Ref<NSAttributedString> m_text;
    std::unique_ptr<cg::TextLayout> m_layout;
    std::vector<LineFragment> m_fragments;
    double m_emptyLineHeight { 0 };
    bool m_allowsNonContiguousLayout { false };
};
