#include "platform/coregraphics/CGGeometry.h"

#include <algorithm>
#include <cmath>

bool CGRectIsNull(CGRect rect)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    return rect.origin.x == inf || rect.origin.y == inf;
}

bool CGRectIsInfinite(CGRect rect)
{
    return rect == CGRectInfinite;
}

bool CGRectIsEmpty(CGRect rect)
{
    return CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0;
}

CGRect CGRectStandardize(CGRect rect)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    if (rect.size.width < 0) {
        rect.origin.x += rect.size.width;
        rect.size.width = -rect.size.width;
    }
    if (rect.size.height < 0) {
        rect.origin.y += rect.size.height;
        rect.size.height = -rect.size.height;
    }
    return rect;
}

double CGRectGetMinX(CGRect rect)
{
    return CGRectStandardize(rect).origin.x;
}

double CGRectGetMidX(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    return r.origin.x + r.size.width / 2;
}

double CGRectGetMaxX(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    return r.origin.x + r.size.width;
}

double CGRectGetMinY(CGRect rect)
{
    return CGRectStandardize(rect).origin.y;
}

double CGRectGetMidY(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    return r.origin.y + r.size.height / 2;
}

double CGRectGetMaxY(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    return r.origin.y + r.size.height;
}

double CGRectGetWidth(CGRect rect)
{
    return std::fabs(rect.size.width);
}

double CGRectGetHeight(CGRect rect)
{
    return std::fabs(rect.size.height);
}

bool CGRectEqualToRect(CGRect a, CGRect b)
{
    if (CGRectIsNull(a) || CGRectIsNull(b))
        return CGRectIsNull(a) && CGRectIsNull(b);
    return CGRectStandardize(a) == CGRectStandardize(b);
}

bool CGPointEqualToPoint(CGPoint a, CGPoint b)
{
    return a == b;
}

bool CGSizeEqualToSize(CGSize a, CGSize b)
{
    return a == b;
}

CGRect CGRectInset(CGRect rect, double dx, double dy)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    CGRect r = CGRectStandardize(rect);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0)
        return CGRectNull;
    return r;
}

CGRect CGRectOffset(CGRect rect, double dx, double dy)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    CGRect r = CGRectStandardize(rect);
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

CGRect CGRectUnion(CGRect a, CGRect b)
{
    if (CGRectIsNull(a))
        return CGRectStandardize(b);
    if (CGRectIsNull(b))
        return CGRectStandardize(a);
    CGRect r = CGRectStandardize(a);
    CGRect s = CGRectStandardize(b);
    double minX = std::min(r.origin.x, s.origin.x);
    double minY = std::min(r.origin.y, s.origin.y);
    double maxX = std::max(r.origin.x + r.size.width, s.origin.x + s.size.width);
    double maxY = std::max(r.origin.y + r.size.height, s.origin.y + s.size.height);
    return { { minX, minY }, { maxX - minX, maxY - minY } };
}

CGRect CGRectIntersection(CGRect a, CGRect b)
{
    if (CGRectIsNull(a) || CGRectIsNull(b))
        return CGRectNull;
    CGRect r = CGRectStandardize(a);
    CGRect s = CGRectStandardize(b);
    double minX = std::max(r.origin.x, s.origin.x);
    double minY = std::max(r.origin.y, s.origin.y);
    double maxX = std::min(r.origin.x + r.size.width, s.origin.x + s.size.width);
    double maxY = std::min(r.origin.y + r.size.height, s.origin.y + s.size.height);
    if (maxX < minX || maxY < minY)
        return CGRectNull;
    return { { minX, minY }, { maxX - minX, maxY - minY } };
}

bool CGRectIntersectsRect(CGRect a, CGRect b)
{
    return !CGRectIsEmpty(CGRectIntersection(a, b));
}

bool CGRectContainsPoint(CGRect rect, CGPoint point)
{
    if (CGRectIsNull(rect))
        return false;
    CGRect r = CGRectStandardize(rect);
    return point.x >= r.origin.x && point.x < r.origin.x + r.size.width && point.y >= r.origin.y
        && point.y < r.origin.y + r.size.height;
}

bool CGRectContainsRect(CGRect outer, CGRect inner)
{
    if (CGRectIsNull(outer) || CGRectIsNull(inner))
        return false;
    CGRect r = CGRectStandardize(outer);
    CGRect s = CGRectStandardize(inner);
    return s.origin.x >= r.origin.x && s.origin.y >= r.origin.y
        && s.origin.x + s.size.width <= r.origin.x + r.size.width
        && s.origin.y + s.size.height <= r.origin.y + r.size.height;
}

CGRect CGRectIntegral(CGRect rect)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    CGRect r = CGRectStandardize(rect);
    double minX = std::floor(r.origin.x);
    double minY = std::floor(r.origin.y);
    double maxX = std::ceil(r.origin.x + r.size.width);
    double maxY = std::ceil(r.origin.y + r.size.height);
    return { { minX, minY }, { maxX - minX, maxY - minY } };
}

CGRect CGRectApplyAffineTransform(CGRect rect, CGAffineTransform t)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    CGRect r = CGRectStandardize(rect);
    const CGPoint corners[] = {
        CGPointApplyAffineTransform(r.origin, t),
        CGPointApplyAffineTransform({ r.origin.x + r.size.width, r.origin.y }, t),
        CGPointApplyAffineTransform({ r.origin.x, r.origin.y + r.size.height }, t),
        CGPointApplyAffineTransform({ r.origin.x + r.size.width, r.origin.y + r.size.height }, t),
    };
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const CGPoint& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return { { minX, minY }, { maxX - minX, maxY - minY } };
}

CGPoint CGPointApplyAffineTransform(CGPoint point, CGAffineTransform t)
{
    return { t.a * point.x + t.c * point.y + t.tx, t.b * point.x + t.d * point.y + t.ty };
}

CGSize CGSizeApplyAffineTransform(CGSize size, CGAffineTransform t)
{
    return { t.a * size.width + t.c * size.height, t.b * size.width + t.d * size.height };
}

CGAffineTransform CGAffineTransformMake(double a, double b, double c, double d, double tx, double ty)
{
    return { a, b, c, d, tx, ty };
}

CGAffineTransform CGAffineTransformMakeTranslation(double tx, double ty)
{
    return { 1, 0, 0, 1, tx, ty };
}

CGAffineTransform CGAffineTransformMakeScale(double sx, double sy)
{
    return { sx, 0, 0, sy, 0, 0 };
}

CGAffineTransform CGAffineTransformMakeRotation(double angle)
{
    double s = std::sin(angle);
    double c = std::cos(angle);
    return { c, s, -s, c, 0, 0 };
}

CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2)
{
    return {
        t1.a * t2.a + t1.b * t2.c,
        t1.a * t2.b + t1.b * t2.d,
        t1.c * t2.a + t1.d * t2.c,
        t1.c * t2.b + t1.d * t2.d,
        t1.tx * t2.a + t1.ty * t2.c + t2.tx,
        t1.tx * t2.b + t1.ty * t2.d + t2.ty,
    };
}

CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, double tx, double ty)
{
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}

CGAffineTransform CGAffineTransformScale(CGAffineTransform t, double sx, double sy)
{
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}

CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, double angle)
{
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

CGAffineTransform CGAffineTransformInvert(CGAffineTransform t)
{
    double determinant = t.a * t.d - t.b * t.c;
    if (determinant == 0 || !std::isfinite(determinant))
        return t;
    double a = t.d / determinant;
    double b = -t.b / determinant;
    double c = -t.c / determinant;
    double d = t.a / determinant;
    return { a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d) };
}

bool CGAffineTransformIsIdentity(CGAffineTransform t)
{
    return t == CGAffineTransformIdentity;
}

bool CGAffineTransformEqualToTransform(CGAffineTransform a, CGAffineTransform b)
{
    return a == b;
}

CGRect UIEdgeInsetsInsetRect(CGRect rect, UIEdgeInsets insets)
{
    rect.origin.x += insets.left;
    rect.origin.y += insets.top;
    rect.size.width -= insets.left + insets.right;
    rect.size.height -= insets.top + insets.bottom;
    return rect;
}

bool UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsets a, UIEdgeInsets b)
{
    return a == b;
}
