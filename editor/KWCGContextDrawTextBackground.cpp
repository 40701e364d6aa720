#include "editor/KWCGContextDrawTextBackground.h"

void KWCGContextDrawTextBackgroundRects(CGContext&, const UIColor*, std::span<const CGRect>, long, double) { }

void KWCGContextDrawTextBackgroundRects(CGContext&, const UIColor*, const NSArray*, long, double) { }

void KWCGContextDrawTextBackground(CGContext&, const NSDictionary*, double, double) { }

std::vector<CGRect> KWTextBackgroundRefitLines(std::span<const CGRect> lines, double, double)
{
    return { lines.begin(), lines.end() };
}

CGSize KWME_sizeWithConstrainedToSize(const NSAttributedString&, CGSize)
{
    return { 0, 0 };
}

void KWME_drawInContext(CGContext&, const NSAttributedString&, CGPoint, float, float) { }
