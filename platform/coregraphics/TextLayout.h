// Text measured and drawn through pango with the fixed font library: what UIKit's string drawing
// (sizeWithAttributes:, boundingRectWithSize:options:attributes:, drawInRect:withAttributes:) and
// labels stand on. Positions are in points with the origin at the layout's top-left corner and y
// down, so text draws upright in UIKit-style contexts; in a y-up context flip first.
//
// Line breaking follows the platform's paragraph styles:
// - word wrapping (words, and characters within a word longer than the line) and character
//   wrapping wrap at the maximum width; with numberOfLines > 0 only that many lines are kept;
// - clipping and the truncating modes keep each paragraph on one line, cut or ellipsized at the
//   maximum width; with numberOfLines > 0 the text wraps into that many lines and the last one
//   is ellipsized (a label's behaviour).
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGColor.h"
#include "platform/coregraphics/UIFont.h"

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CGContext;

typedef struct _PangoLayout PangoLayout;

enum NSTextAlignment : long {
    NSTextAlignmentLeft = 0,
    NSTextAlignmentCenter = 1,
    NSTextAlignmentRight = 2,
    NSTextAlignmentJustified = 3,
    NSTextAlignmentNatural = 4,
};

enum NSLineBreakMode : long {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping = 1,
    NSLineBreakByClipping = 2,
    NSLineBreakByTruncatingHead = 3,
    NSLineBreakByTruncatingTail = 4,
    NSLineBreakByTruncatingMiddle = 5,
};

namespace cg {

// The platform's numbers read leniently: a value outside the list gives the fallback.
inline NSTextAlignment textAlignmentFrom(long value, NSTextAlignment fallback = NSTextAlignmentNatural)
{
    return value >= NSTextAlignmentLeft && value <= NSTextAlignmentNatural
        ? static_cast<NSTextAlignment>(value)
        : fallback;
}
inline NSLineBreakMode lineBreakModeFrom(long value, NSLineBreakMode fallback = NSLineBreakByWordWrapping)
{
    return value >= NSLineBreakByWordWrapping && value <= NSLineBreakByTruncatingMiddle
        ? static_cast<NSLineBreakMode>(value)
        : fallback;
}

struct TextStyle final {
    // Nothing means the system font at 12 points, the platform's default for attributed text.
    rt::Ref<UIFont> font;
    CGColor color { kCGColorSpaceModelMonochrome, { 0, 1, 0, 0 } };
    NSTextAlignment alignment { NSTextAlignmentNatural };
    NSLineBreakMode lineBreakMode { NSLineBreakByWordWrapping };
    // 0: every line.
    long numberOfLines { 0 };
    // Extra space between lines, in points.
    double lineSpacing { 0 };
};

// A shadow under text: offset (y down, as UIKit draws), blur radius (not drawn: the shadow is
// sharp) and colour.
struct TextShadow final {
    CGSize offset { 0, -3 };
    double blurRadius { 0 };
    CGColor color { kCGColorSpaceModelMonochrome, { 0, 1.0 / 3, 0, 0 } };
};

// How a stretch of attributed text differs from the style, in UTF-16 units of the text it styles.
// Members left unset take the style's.
struct TextRun final {
    size_t location { 0 };
    size_t length { 0 };
    rt::Ref<UIFont> font;
    std::optional<CGColor> color;
    std::optional<CGColor> backgroundColor;
    // Extra points between the characters of the run.
    double kern { 0 };
    // The platform's underline and strikethrough styles: 0 none, 1 single, 2 thick, 9 double.
    long underlineStyle { 0 };
    std::optional<CGColor> underlineColor;
    long strikethroughStyle { 0 };
    std::optional<TextShadow> shadow;
};

inline constexpr double kUnlimitedWidth = std::numeric_limits<double>::infinity();

class TextLayout final {
public:
    // Lays out UTF-8 text (invalid sequences show as replacement characters) within `maxWidth`
    // points (unlimited, or not positive: one line per paragraph).
    TextLayout(std::string_view utf8, const TextStyle& style, double maxWidth = kUnlimitedWidth);
    // Lays out UTF-16 text (lone surrogates show as replacement characters, NULs take no room)
    // with attribute runs over the style; runs reaching beyond the text are cut to it.
    TextLayout(std::u16string_view utf16, const TextStyle& style, const std::vector<TextRun>& runs,
        double maxWidth = kUnlimitedWidth);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The size the shown lines take: the widest line's advance by the lines' height (fractional;
    // UIKit rounds up where it sizes views).
    CGSize size() const { return m_size; }
    // Lines shown.
    size_t lineCount() const { return m_lineRects.size(); }
    // Each shown line's rectangle (logical extents: advance width by line height).
    const std::vector<CGRect>& lineRects() const { return m_lineRects; }
    // The first line's baseline below the top.
    double firstBaseline() const { return m_firstBaseline; }
    // Each shown line's range of the text, in UTF-16 units (of the UTF-16 form of UTF-8 text); a
    // line's range takes in the break that ends it.
    std::vector<NSRange> lineRanges() const;
    // Where a caret before the UTF-16 offset stands: a zero-width rectangle as tall as its line.
    CGRect caretRect(size_t utf16Offset) const;
    // The UTF-16 offset nearest to a point of the layout (the nearer edge of the character hit).
    size_t offsetAtPoint(CGPoint point) const;

    // Draws with its top-left corner at `origin`, in the style's colour, through the context's
    // state, cut to the shown lines.
    void drawAtPoint(CGContext& context, CGPoint origin) const;
    // Draws at the rectangle's origin, cut to the rectangle.
    void drawInRect(CGContext& context, CGRect rect) const;
    // Draws with its top-left corner at `origin`, cut to `clip` alone.
    void drawAtPoint(CGContext& context, CGPoint origin, CGRect clip) const { draw(context, origin, clip); }

private:
    void layOut(
        std::u16string_view utf16, const TextStyle& style, const std::vector<TextRun>& runs, double maxWidth);
    void draw(CGContext& context, CGPoint origin, CGRect clip) const;
    size_t byteOffset(size_t utf16Offset) const;
    size_t utf16Offset(size_t byteOffset) const;

    // Whole paragraphs laid out together. pango finds the place of each paragraph by counting the
    // characters before it, which makes a text of many paragraphs cost their number times its
    // length: such a text is laid out in pieces of a few paragraphs each, stacked.
    struct Piece final {
        PangoLayout* layout { nullptr };
        // A copy coloured for the shadows of the runs that have one, drawn first at m_shadowOffset.
        PangoLayout* shadowLayout { nullptr };
        // The piece's text in m_utf8 (the break after its last paragraph belongs to no piece).
        size_t start { 0 };
        size_t end { 0 };
        // Points from the layout's top to the piece's, and the piece's own height.
        double top { 0 };
        double height { 0 };
        // Its lines in m_lineRects.
        size_t firstLine { 0 };
    };
    // The piece holding the byte offset (a break between pieces goes with the one before).
    const Piece& pieceAt(size_t byteOffset) const;

    // At least one once laid out; more only for texts of many paragraphs.
    std::vector<Piece> m_pieces;
    // Whether the last piece reaches the end of the text (a layout cut to numberOfLines may stop
    // before it).
    bool m_piecesReachTheEnd { true };
    CGSize m_shadowOffset {};
    std::string m_utf8;
    // The UTF-8 offset of each UTF-16 offset (one more than the text's length).
    std::vector<size_t> m_byteOffsets;
    CGColor m_color;
    CGSize m_size {};
    std::vector<CGRect> m_lineRects;
    double m_firstBaseline { 0 };
    double m_maxWidth { kUnlimitedWidth };
};

// sizeWithAttributes: with a maximum width (boundingRectWithSize:'s width): TextLayout's size,
// remembered for the texts measured last.
CGSize measureText(std::string_view utf8, const TextStyle& style, double maxWidth = kUnlimitedWidth);
// Lays the text out at the rectangle's width and draws it cut to the rectangle.
void drawTextInRect(CGContext& context, std::string_view utf8, const TextStyle& style, CGRect rect);

} // namespace cg
