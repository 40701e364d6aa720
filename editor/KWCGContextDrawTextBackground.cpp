#include "editor/KWCGContextDrawTextBackground.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/CGPath.h"
#include "platform/coregraphics/NSStringDrawing.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kKWTextBackgroundPi = std::numbers::pi;

bool kwTextBackgroundFinite(const CGRect& rect)
{
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width)
        && std::isfinite(rect.size.height);
}

// A fillet piece: the first arc, the second arc as a sub-path of its own, then a line from the
// second arc's end to `to`. Both arcs turn the same way; it is the two sub-paths that wind
// opposite ways: the first closes on its chord into a sliver bulging towards the corner, the second
// runs round the line's own corner, out along its edge to `to` and closes back across the corner.
// Under the non-zero rule the sliver cancels out of the second, leaving the concave fillet.
CGPath kwTextBackgroundPiece(CGPoint firstCenter, double firstStart, double firstEnd, CGPoint secondCenter,
    double secondStart, double secondEnd, ArcDirection direction, double r, CGPoint to)
{
    CGPath piece;
    piece.addArc(firstCenter, r, firstStart, firstEnd, direction);
    piece.moveToPoint(
        { secondCenter.x + r * std::cos(secondStart), secondCenter.y + r * std::sin(secondStart) });
    piece.addArc(secondCenter, r, secondStart, secondEnd, direction);
    piece.addLineToPoint(to);
    return piece;
}

} // namespace

void KWCGContextDrawTextBackgroundRects(
    CGContext& context, const UIColor* color, std::span<const CGRect> lines, long type, double radiusFraction)
{
    if (type != KWTextBackgroundTypeFill || lines.empty())
        return;
    const double k = std::isfinite(radiusFraction) && radiusFraction > 0 ? radiusFraction : 0;
    // View-space clockwise: angles grow (y runs down).
    constexpr ArcDirection clockwise = ArcDirection::IncreasingAngle;
    constexpr ArcDirection counterClockwise = ArcDirection::DecreasingAngle;
    constexpr double pi = kKWTextBackgroundPi;

    CGPath path;
    const CGRect* previous = nullptr;
    for (const CGRect& line : lines) {
        if (!kwTextBackgroundFinite(line))
            continue;
        const double x = line.origin.x, y = line.origin.y, h = line.size.height;
        const double r = h * k;
        const double cx2 = x + line.size.width;
        path.addRoundedRect(line, r, r);
        if (previous) {
            const double bx = previous->origin.x;
            const double bx2 = bx + previous->size.width;
            const double by2 = previous->origin.y + previous->size.height;
            if (x - bx >= 2 * r) {
                path.addPath(kwTextBackgroundPiece({ x - r, y + r }, 3 * pi / 2, 0, { x + r, y + r }, pi,
                    3 * pi / 2, clockwise, r, { x - r, y }));
            }
            if (x == bx) {
                path.moveToPoint({ x, y - r });
                path.addLineToPoint({ x, y + r });
                path.addArc({ x + r, y + r }, r, pi, 3 * pi / 2, clockwise);
                path.addArc({ x + r, y - r }, r, pi / 2, pi, clockwise);
            }
            if (bx2 - cx2 >= 2 * r) {
                path.addPath(kwTextBackgroundPiece({ cx2 + r, y + r }, 3 * pi / 2, pi, { cx2 - r, y + r }, 0,
                    3 * pi / 2, counterClockwise, r, { cx2 + r, y }));
            }
            if (bx2 == cx2) {
                path.moveToPoint({ cx2, y - r });
                path.addLineToPoint({ cx2, y + r });
                path.addArc({ cx2 - r, y + r }, r, 0, 3 * pi / 2, counterClockwise);
                path.addArc({ cx2 - r, y - r }, r, pi / 2, 0, counterClockwise);
            }
            if (bx - x >= 2 * r) {
                path.addPath(kwTextBackgroundPiece({ bx - r, by2 - r }, pi / 2, 0, { bx + r, by2 - r }, pi,
                    pi / 2, counterClockwise, r, { bx - r, by2 }));
            }
            if (cx2 - bx2 >= 2 * r) {
                path.addPath(kwTextBackgroundPiece({ bx2 + r, by2 - r }, pi / 2, pi, { bx2 - r, by2 - r }, 0,
                    pi / 2, clockwise, r, { bx2 + r, by2 }));
            }
        }
        previous = &line;
    }
    if (path.isEmpty())
        return;

    context.saveGState();
    context.setBlendMode(kCGBlendModeNormal);
    if (color) {
        context.setFillColor(color->CGColor());
        context.setStrokeColor(color->CGColor());
    } else {
        context.setFillColor(UIColor::blackColor()->CGColor());
        context.setStrokeColor(UIColor::whiteColor()->CGColor());
    }
    context.beginPath();
    context.addPath(path);
    context.strokePath();
    context.addPath(path);
    context.fillPath();
    context.restoreGState();
}

void KWCGContextDrawTextBackgroundRects(
    CGContext& context, const UIColor* color, const NSArray* lines, long type, double radiusFraction)
{
    std::vector<CGRect> rects;
    if (lines) {
        rects.reserve(lines->count());
        for (const rt::Id& member : *lines) {
            if (auto value = rt::dynamicCast<NSValue>(member)) {
                if (auto rect = value->valueAs<CGRect>())
                    rects.push_back(*rect);
            }
        }
    }
    KWCGContextDrawTextBackgroundRects(context, color, rects, type, radiusFraction);
}

std::vector<CGRect> KWTextBackgroundRefitLines(
    std::span<const CGRect> lines, double fromWidth, double toWidth)
{
    std::vector<CGRect> moved(lines.begin(), lines.end());
    if (!std::isfinite(fromWidth) || !std::isfinite(toWidth) || fromWidth == toWidth)
        return moved;
    for (CGRect& line : moved) {
        const double x = line.origin.x, w = line.size.width;
        if (x == 0)
            continue;
        if (x == fromWidth - w) {
            line.origin.x = toWidth - w;
            continue;
        }
        // A line as wide as its container has no free space to share: it stays where it is
        // rather than being moved by a division by zero.
        const double freeSpace = fromWidth - w;
        if (freeSpace != 0) {
            const double refitted = (toWidth - w) * x / freeSpace;
            if (std::isfinite(refitted))
                line.origin.x = refitted;
        }
    }
    return moved;
}

void KWCGContextDrawTextBackground(CGContext& context, const NSDictionary* layoutData, double width, double)
{
    if (!layoutData)
        return;
    auto color = rt::dynamicCast<UIColor>(layoutData->objectForKey(KWCGContextDrawTextBackgroundColorName));
    auto radius
        = rt::dynamicCast<NSNumber>(layoutData->objectForKey(KWCGContextDrawTextBackgroundRadiusName));
    auto type = rt::dynamicCast<NSNumber>(layoutData->objectForKey(KWCGContextDrawTextBackgroundTypeName));
    auto lines
        = rt::dynamicCast<NSArray>(layoutData->objectForKey(KWCGContextDrawTextBackgroundLineUsedRectsName));
    auto container = rt::dynamicCast<NSValue>(
        layoutData->objectForKey(KWCGContextDrawTextBackgroundTextContainerSizeName));
    const long kind = type ? type->longValue() : 0;
    if (kind != KWTextBackgroundTypeFill || !lines)
        return;

    std::vector<CGRect> rects;
    rects.reserve(lines->count());
    for (const rt::Id& member : *lines) {
        if (auto value = rt::dynamicCast<NSValue>(member)) {
            if (auto rect = value->valueAs<CGRect>())
                rects.push_back(*rect);
        }
    }
    if (auto size = container ? container->valueAs<CGSize>() : std::nullopt)
        rects = KWTextBackgroundRefitLines(rects, size->width, width);
    KWCGContextDrawTextBackgroundRects(context, color.get(), rects, kind, radius ? radius->floatValue() : 0);
}

namespace {

constexpr double kKWMETextRoundingRoom = 1e-3;
constexpr double kKWMETextFrameReach = 1e6;

// Lines are drawn whole, not cut at the box, so a shadow or an overhanging glyph shows whole; when
// the layout keeps fewer lines than the text has, the cut below the last kept line hides the rest.
void kwmeDrawLayout(CGContext& context, const cg::TextLayout& layout, CGPoint position, bool cutBelow)
{
    const double top = position.y - kKWMETextFrameReach;
    const double bottom = cutBelow ? position.y + layout.size().height : position.y + kKWMETextFrameReach;
    layout.drawAtPoint(context, position,
        { { position.x - kKWMETextFrameReach, top }, { 2 * kKWMETextFrameReach, bottom - top } });
}

// The first character's paragraph style rules the whole text's layout.
bool kwmeJustified(const NSAttributedString& text)
{
    auto style = rt::dynamicCast<NSParagraphStyle>(text.attributeAtIndex(NSParagraphStyleAttributeName, 0));
    return style && style->alignment() == NSTextAlignmentJustified;
}

bool kwmeDrawable(CGPoint position, float height, float width)
{
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(height)
        && std::isfinite(width) && height > 0 && width > 0;
}

} // namespace

KWMEMeasuredText KWME_measureText(const NSAttributedString& text, CGSize size)
{
    if (text.length() == 0)
        return {};
    const double width = std::isfinite(size.width) && size.width > 0 ? size.width : cg::kUnlimitedWidth;
    const bool heightLimited = std::isfinite(size.height) && size.height > 0;
    std::shared_ptr<const cg::TextLayout> layout = cg::layOut(text, width);
    CGSize measured = layout->size();
    if (heightLimited && measured.height > size.height && layout->lineCount() > 1)
        return { cg::boundingRect(text, { width, size.height }, NSStringDrawingUsesLineFragmentOrigin).size,
            nullptr };
    return { measured, std::move(layout) };
}

CGSize KWME_sizeWithConstrainedToSize(const NSAttributedString& text, CGSize size)
{
    return KWME_measureText(text, size).size;
}

void KWME_drawMeasuredText(CGContext& context, const NSAttributedString& text,
    const KWMEMeasuredText& measured, CGPoint position, float height, float width)
{
    if (text.length() == 0 || !kwmeDrawable(position, height, width))
        return;
    const cg::TextLayout* layout = measured.layout.get();
    bool same = layout && measured.size.height <= double(height) + kKWMETextRoundingRoom
        && measured.size.width <= double(width) + kKWMETextRoundingRoom && !kwmeJustified(text);
    for (size_t i = 0; same && i < layout->lineRects().size(); ++i)
        same = layout->lineRects()[i].origin.x == 0;
    if (!same) {
        KWME_drawInContext(context, text, position, height, width);
        return;
    }
    kwmeDrawLayout(context, *layout, position, false);
}

void KWME_drawInContext(
    CGContext& context, const NSAttributedString& text, CGPoint position, float height, float width)
{
    if (text.length() == 0 || !kwmeDrawable(position, height, width))
        return;
    // The width usually comes from a measurement passed through single precision; a hair of
    // room keeps the last word of the widest line from wrapping on the rounding.
    const double room = double(width) + kKWMETextRoundingRoom;
    auto layout = cg::layOut(text, room);
    // As a text frame does, only the lines that fit the box's height are drawn.
    size_t fitting = 0;
    for (const CGRect& line : layout->lineRects()) {
        if (line.origin.y + line.size.height > double(height) + kKWMETextRoundingRoom)
            break;
        ++fitting;
    }
    if (fitting == 0)
        return;
    const bool cut = fitting < layout->lineCount();
    if (cut) {
        cg::TextStyle kept;
        kept.numberOfLines = long(fitting);
        layout = cg::layOut(text, room, kept);
    }
    kwmeDrawLayout(context, *layout, position, cut);
}
