// Operations on the geometry records of platform/base/Geometry.h, with the platform's conventions:
// rectangles may have negative sizes and are read through their standardized form; the null
// rectangle (origin at +infinity) is what an empty intersection answers; a point lies inside a
// rectangle when it is on the minimum edges but not on the maximum ones; affine transforms act on
// row vectors, so Concat(t1, t2) applies t1 first.
#pragma once

#include "platform/base/Geometry.h"

#include <limits>

// The rectangle of nothing: no point, absorbed by unions, answered by empty intersections.
inline constexpr CGRect CGRectNull {
    { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() }, { 0, 0 }
};
// The rectangle that holds every point.
inline constexpr CGRect CGRectInfinite { { -std::numeric_limits<double>::max() / 2,
                                             -std::numeric_limits<double>::max() / 2 },
    { std::numeric_limits<double>::max(), std::numeric_limits<double>::max() } };

// Whether the rectangle is the null rectangle (either origin coordinate at +infinity).
bool CGRectIsNull(CGRect rect);
// Whether the rectangle is CGRectInfinite.
bool CGRectIsInfinite(CGRect rect);
// Null, or no width, or no height.
bool CGRectIsEmpty(CGRect rect);
// The same area with non-negative width and height; the null rectangle stays null.
CGRect CGRectStandardize(CGRect rect);

// Edges and centre of the standardized rectangle.
double CGRectGetMinX(CGRect rect);
double CGRectGetMidX(CGRect rect);
double CGRectGetMaxX(CGRect rect);
double CGRectGetMinY(CGRect rect);
double CGRectGetMidY(CGRect rect);
double CGRectGetMaxY(CGRect rect);
// Width and height of the standardized rectangle (never negative).
double CGRectGetWidth(CGRect rect);
double CGRectGetHeight(CGRect rect);

// Equal areas (compared standardized); two null rectangles are equal.
bool CGRectEqualToRect(CGRect a, CGRect b);
bool CGPointEqualToPoint(CGPoint a, CGPoint b);
bool CGSizeEqualToSize(CGSize a, CGSize b);

// Shrinks each side by dx, dy (grows for negative values); null when nothing is left.
CGRect CGRectInset(CGRect rect, double dx, double dy);
// Moves the standardized rectangle; the null rectangle does not move.
CGRect CGRectOffset(CGRect rect, double dx, double dy);
// The smallest rectangle holding both; a null operand is ignored.
CGRect CGRectUnion(CGRect a, CGRect b);
// The common area, or the null rectangle when they do not meet (touching edges meet in an empty
// rectangle of zero width or height).
CGRect CGRectIntersection(CGRect a, CGRect b);
// Whether the two share interior area (touching edges do not).
bool CGRectIntersectsRect(CGRect a, CGRect b);
// Whether the point lies in the rectangle, counting the minimum edges but not the maximum ones.
bool CGRectContainsPoint(CGRect rect, CGPoint point);
// Whether `inner` lies wholly inside `outer` (edges included); false when either is null.
bool CGRectContainsRect(CGRect outer, CGRect inner);
// The smallest rectangle with whole-number edges that holds the standardized rectangle.
CGRect CGRectIntegral(CGRect rect);
// The bounding box of the transformed corners; the null rectangle stays null.
CGRect CGRectApplyAffineTransform(CGRect rect, CGAffineTransform t);

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
CGPoint CGPointApplyAffineTransform(CGPoint point, CGAffineTransform t);
// The linear part only: w' = a·w + c·h, h' = b·w + d·h (signs kept).
CGSize CGSizeApplyAffineTransform(CGSize size, CGAffineTransform t);

CGAffineTransform CGAffineTransformMake(double a, double b, double c, double d, double tx, double ty);
CGAffineTransform CGAffineTransformMakeTranslation(double tx, double ty);
CGAffineTransform CGAffineTransformMakeScale(double sx, double sy);
// Rotation by `angle` radians: counter-clockwise when y points up, clockwise on a y-down screen.
CGAffineTransform CGAffineTransformMakeRotation(double angle);
// t1 applied first, then t2.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2);
// Translation applied before `t`.
CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, double tx, double ty);
// Scale applied before `t`.
CGAffineTransform CGAffineTransformScale(CGAffineTransform t, double sx, double sy);
// Rotation applied before `t`.
CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, double angle);
// The inverse; a transform that cannot be inverted is answered unchanged, as on the platform.
CGAffineTransform CGAffineTransformInvert(CGAffineTransform t);
bool CGAffineTransformIsIdentity(CGAffineTransform t);
bool CGAffineTransformEqualToTransform(CGAffineTransform a, CGAffineTransform b);

// The rectangle less its insets (negative insets grow it; sizes may go negative, as in UIKit).
CGRect UIEdgeInsetsInsetRect(CGRect rect, UIEdgeInsets insets);
bool UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsets a, UIEdgeInsets b);
