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

inline constexpr double kUnlimitedWidth = std::numeric_limits<double>::infinity();

class TextLayout final {
public:
    // Lays out UTF-8 text (invalid sequences show as replacement characters) within `maxWidth`
    // points (unlimited, or not positive: one line per paragraph).
    TextLayout(std::string_view utf8, const TextStyle& style, double maxWidth = kUnlimitedWidth);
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

    // Draws with its top-left corner at `origin`, in the style's colour, through the context's
    // state, cut to the shown lines.
    void drawAtPoint(CGContext& context, CGPoint origin) const;
    // Draws at the rectangle's origin, cut to the rectangle.
    void drawInRect(CGContext& context, CGRect rect) const;

private:
    void draw(CGContext& context, CGPoint origin, CGRect clip) const;

    PangoLayout* m_layout { nullptr };
    CGColor m_color;
    CGSize m_size {};
    std::vector<CGRect> m_lineRects;
    double m_firstBaseline { 0 };
    double m_maxWidth { kUnlimitedWidth };
};

// sizeWithAttributes: with a maximum width (boundingRectWithSize:'s width).
CGSize measureText(std::string_view utf8, const TextStyle& style, double maxWidth = kUnlimitedWidth);
// Lays the text out at the rectangle's width and draws it cut to the rectangle.
void drawTextInRect(CGContext& context, std::string_view utf8, const TextStyle& style, CGRect rect);

} // namespace cg
