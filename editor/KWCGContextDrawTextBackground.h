// The coloured background behind the lines of a text: one rounded rectangle per line, neighbouring
// lines joined by concave fillets where one juts out and squared off where they share an edge.
// The text bar draws it live from its layout manager's line rectangles; a text item draws it later
// from the layout data that layout manager handed over, refitted to the item's width.
//
// Also the two attributed-string operations the text item measures and draws with.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIColor.h"

#include <memory>
#include <span>

namespace cg {
class TextLayout;
}

// Layout data keys (what KWTextViewBackgroundLayoutManager::layoutData writes).
inline constexpr const char* KWCGContextDrawTextBackgroundTypeName = "KWCGContextDrawTextBackgroundTypeName";
inline constexpr const char* KWCGContextDrawTextBackgroundRadiusName
    = "KWCGContextDrawTextBackgroundRadiusName";
inline constexpr const char* KWCGContextDrawTextBackgroundColorName
    = "KWCGContextDrawTextBackgroundColorName";
inline constexpr const char* KWCGContextDrawTextBackgroundLineUsedRectsName
    = "KWCGContextDrawTextBackgroundLineUsedRectsName";
inline constexpr const char* KWCGContextDrawTextBackgroundTextContainerSizeName
    = "KWCGContextDrawTextBackgroundTextContainerSizeName";

// Background kinds: none, and a filled background behind each line.
inline constexpr long KWTextBackgroundTypeNone = 0;
inline constexpr long KWTextBackgroundTypeFill = 2;

// Fills (and outlines) the background of `lines` (top to bottom, y growing downwards) in `color`
// when `type` is the filled kind; without a colour it is black with a white outline. Corner radius
// is `radiusFraction` of each line's height. Any other type draws nothing.
void KWCGContextDrawTextBackgroundRects(CGContext& context, const UIColor* color,
    std::span<const CGRect> lines, long type, double radiusFraction);
// The same over an array of rectangle values (members of other kinds are skipped).
void KWCGContextDrawTextBackgroundRects(
    CGContext& context, const UIColor* color, const NSArray* lines, long type, double radiusFraction);

// Draws the background that layout data describes into a box `width` wide, moving each line across
// when the data was laid out in a container of another width. `height` is not used.
void KWCGContextDrawTextBackground(
    CGContext& context, const NSDictionary* layoutData, double width, double height);

// The line rectangles of layout data moved from a container `fromWidth` wide into `toWidth`: a line at
// x 0 stays, a line flush with the right edge stays flush, others keep their share of the free space.
std::vector<CGRect> KWTextBackgroundRefitLines(
    std::span<const CGRect> lines, double fromWidth, double toWidth);

// KWME_sizeWithConstrainedToSize: — the size the text needs within `size` (a width or height that is
// not positive means unlimited); zero for an empty text.
CGSize KWME_sizeWithConstrainedToSize(const NSAttributedString& text, CGSize size);
// KWME_drawInContext:withPosition:andHeight:andWidth: — draws the whole text into the box
// (position, width, height) of the context's user space: the lines that fit its height, laid out
// at its width, not cut at its sides.
void KWME_drawInContext(
    CGContext& context, const NSAttributedString& text, CGPoint position, float height, float width);

// The two above for one text measured and then drawn, as a text item renders it: the layout made to
// measure is drawn again when laying the text out at the box's width could not change it (lines
// flush left, not justified, all fitting), which spares shaping the text twice.
struct KWMEMeasuredText final {
    CGSize size {};
    std::shared_ptr<const cg::TextLayout> layout;
};
KWMEMeasuredText KWME_measureText(const NSAttributedString& text, CGSize size);
void KWME_drawMeasuredText(CGContext& context, const NSAttributedString& text,
    const KWMEMeasuredText& measured, CGPoint position, float height, float width);
