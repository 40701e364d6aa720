#include "platform/coregraphics/CGGeometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

void expectTransformNear(CGAffineTransform actual, CGAffineTransform expected)
{
    EXPECT_NEAR(actual.a, expected.a, 1e-12);
    EXPECT_NEAR(actual.b, expected.b, 1e-12);
    EXPECT_NEAR(actual.c, expected.c, 1e-12);
    EXPECT_NEAR(actual.d, expected.d, 1e-12);
    EXPECT_NEAR(actual.tx, expected.tx, 1e-12);
    EXPECT_NEAR(actual.ty, expected.ty, 1e-12);
}

TEST(CGGeometry, EdgesReadTheStandardizedRectangle)
{
    struct Case {
        CGRect rect;
        double minX, midX, maxX, minY, midY, maxY, width, height;
    };
    const Case cases[] = {
        { CGRectMake(10, 20, 30, 40), 10, 25, 40, 20, 40, 60, 30, 40 },
        { CGRectMake(10, 20, -30, -40), -20, -5, 10, -20, 0, 20, 30, 40 },
        { CGRectMake(0, 0, 0, 0), 0, 0, 0, 0, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NSStringFromCGRect(c.rect));
        EXPECT_EQ(CGRectGetMinX(c.rect), c.minX);
        EXPECT_EQ(CGRectGetMidX(c.rect), c.midX);
        EXPECT_EQ(CGRectGetMaxX(c.rect), c.maxX);
        EXPECT_EQ(CGRectGetMinY(c.rect), c.minY);
        EXPECT_EQ(CGRectGetMidY(c.rect), c.midY);
        EXPECT_EQ(CGRectGetMaxY(c.rect), c.maxY);
        EXPECT_EQ(CGRectGetWidth(c.rect), c.width);
        EXPECT_EQ(CGRectGetHeight(c.rect), c.height);
    }
}

TEST(CGGeometry, StandardizeMakesSizesPositive)
{
    struct Case {
        CGRect in;
        CGRect out;
    };
    const Case cases[] = {
        { CGRectMake(1, 2, 3, 4), CGRectMake(1, 2, 3, 4) },
        { CGRectMake(10, 10, -4, 5), CGRectMake(6, 10, 4, 5) },
        { CGRectMake(10, 10, 4, -5), CGRectMake(10, 5, 4, 5) },
        { CGRectMake(0, 0, -1, -1), CGRectMake(-1, -1, 1, 1) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGRectStandardize(c.in), c.out) << NSStringFromCGRect(c.in);
    EXPECT_TRUE(CGRectIsNull(CGRectStandardize(CGRectNull)));
}

TEST(CGGeometry, NullAndEmpty)
{
    EXPECT_TRUE(CGRectIsNull(CGRectNull));
    EXPECT_TRUE(CGRectIsEmpty(CGRectNull));
    EXPECT_FALSE(CGRectIsNull(CGRectZero));
    EXPECT_TRUE(CGRectIsEmpty(CGRectZero));
    EXPECT_TRUE(CGRectIsEmpty(CGRectMake(5, 5, 0, 10)));
    EXPECT_FALSE(CGRectIsEmpty(CGRectMake(5, 5, -1, 10)));
    EXPECT_TRUE(CGRectIsInfinite(CGRectInfinite));
    EXPECT_TRUE(CGRectEqualToRect(CGRectNull, CGRectNull));
    EXPECT_TRUE(CGRectEqualToRect(CGRectMake(0, 0, -2, -2), CGRectMake(-2, -2, 2, 2)));
}

TEST(CGGeometry, IntersectionOfDisjointRectanglesIsNull)
{
    struct Case {
        CGRect a;
        CGRect b;
        CGRect expected;
        bool intersects;
    };
    const Case cases[] = {
        { CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10), CGRectMake(5, 5, 5, 5), true },
        { CGRectMake(0, 0, 10, 10), CGRectMake(20, 20, 5, 5), CGRectNull, false },
        // Touching edges meet in a rectangle without width, which does not count as intersecting.
        { CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 10, 10), CGRectMake(10, 0, 0, 10), false },
        { CGRectMake(0, 0, 10, 10), CGRectMake(12, 0, -4, 5), CGRectMake(8, 0, 2, 5), true },
        { CGRectMake(0, 0, 10, 10), CGRectNull, CGRectNull, false },
        { CGRectInfinite, CGRectMake(1, 2, 3, 4), CGRectMake(1, 2, 3, 4), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NSStringFromCGRect(c.a) + " ∩ " + NSStringFromCGRect(c.b));
        CGRect result = CGRectIntersection(c.a, c.b);
        EXPECT_TRUE(CGRectEqualToRect(result, c.expected)) << NSStringFromCGRect(result);
        EXPECT_EQ(CGRectIntersectsRect(c.a, c.b), c.intersects);
    }
}

TEST(CGGeometry, UnionIgnoresNull)
{
    EXPECT_EQ(CGRectUnion(CGRectMake(0, 0, 1, 1), CGRectMake(4, 5, 1, 1)), CGRectMake(0, 0, 5, 6));
    EXPECT_EQ(CGRectUnion(CGRectNull, CGRectMake(4, 5, -1, 1)), CGRectMake(3, 5, 1, 1));
    EXPECT_EQ(CGRectUnion(CGRectMake(4, 5, 1, 1), CGRectNull), CGRectMake(4, 5, 1, 1));
    EXPECT_TRUE(CGRectIsNull(CGRectUnion(CGRectNull, CGRectNull)));
}

TEST(CGGeometry, InsetOffsetIntegral)
{
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 20), 2, 3), CGRectMake(2, 3, 6, 14));
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 20), -1, -1), CGRectMake(-1, -1, 12, 22));
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectMake(0, 0, 10, 20), 6, 0)));
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 20), 5, 0), CGRectMake(5, 0, 0, 20));
    EXPECT_EQ(CGRectOffset(CGRectMake(1, 1, -2, 2), 10, 20), CGRectMake(9, 21, 2, 2));
    EXPECT_TRUE(CGRectIsNull(CGRectOffset(CGRectNull, 1, 1)));
    EXPECT_EQ(CGRectIntegral(CGRectMake(0.5, 1.2, 2.1, 3.8)), CGRectMake(0, 1, 3, 4));
    EXPECT_EQ(CGRectIntegral(CGRectMake(-0.5, -0.5, 1, 1)), CGRectMake(-1, -1, 2, 2));
}

TEST(CGGeometry, ContainmentCountsOnlyTheMinimumEdges)
{
    struct Case {
        CGPoint point;
        bool inside;
    };
    const CGRect rect = CGRectMake(0, 0, 10, 10);
    const Case cases[] = {
        { { 0, 0 }, true },
        { { 9.999, 9.999 }, true },
        { { 10, 5 }, false },
        { { 5, 10 }, false },
        { { -0.001, 5 }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGRectContainsPoint(rect, c.point), c.inside) << NSStringFromCGPoint(c.point);
    EXPECT_FALSE(CGRectContainsPoint(CGRectNull, { 0, 0 }));
    EXPECT_TRUE(CGRectContainsRect(rect, CGRectMake(0, 0, 10, 10)));
    EXPECT_TRUE(CGRectContainsRect(rect, CGRectMake(2, 2, 1, 1)));
    EXPECT_FALSE(CGRectContainsRect(rect, CGRectMake(2, 2, 9, 1)));
    EXPECT_FALSE(CGRectContainsRect(rect, CGRectNull));
}

TEST(CGGeometry, ConcatAppliesTheFirstTransformFirst)
{
    CGAffineTransform scale = CGAffineTransformMakeScale(2, 3);
    CGAffineTransform move = CGAffineTransformMakeTranslation(10, 20);
    // Scale then move: (1, 1) → (2, 3) → (12, 23).
    EXPECT_EQ(
        CGPointApplyAffineTransform({ 1, 1 }, CGAffineTransformConcat(scale, move)), CGPointMake(12, 23));
    // Move then scale: (1, 1) → (11, 21) → (22, 63).
    EXPECT_EQ(
        CGPointApplyAffineTransform({ 1, 1 }, CGAffineTransformConcat(move, scale)), CGPointMake(22, 63));
    // The modifying forms apply their own operation before the given transform.
    EXPECT_EQ(CGAffineTransformTranslate(scale, 10, 20), CGAffineTransformConcat(move, scale));
    EXPECT_EQ(CGAffineTransformScale(move, 2, 3), CGAffineTransformConcat(scale, move));
}

TEST(CGGeometry, RotationAndInverse)
{
    CGAffineTransform quarter = CGAffineTransformMakeRotation(kPi / 2);
    CGPoint p = CGPointApplyAffineTransform({ 1, 0 }, quarter);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    CGAffineTransform t = CGAffineTransformRotate(CGAffineTransformMake(2, 0, 0, 4, 5, 6), 0.3);
    expectTransformNear(CGAffineTransformConcat(t, CGAffineTransformInvert(t)), CGAffineTransformIdentity);
    // A transform without an inverse comes back as it was.
    CGAffineTransform flat = CGAffineTransformMakeScale(0, 1);
    EXPECT_EQ(CGAffineTransformInvert(flat), flat);
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformIdentity));
    EXPECT_FALSE(CGAffineTransformIsIdentity(quarter));
}

TEST(CGGeometry, TransformedRectangleIsTheBoundingBox)
{
    CGRect r = CGRectApplyAffineTransform(CGRectMake(0, 0, 10, 20), CGAffineTransformMakeRotation(kPi / 2));
    EXPECT_NEAR(r.origin.x, -20, 1e-9);
    EXPECT_NEAR(r.origin.y, 0, 1e-9);
    EXPECT_NEAR(r.size.width, 20, 1e-9);
    EXPECT_NEAR(r.size.height, 10, 1e-9);
    EXPECT_EQ(CGRectApplyAffineTransform(CGRectMake(1, 1, 2, 2), CGAffineTransformMakeScale(-1, 1)),
        CGRectMake(-3, 1, 2, 2));
    EXPECT_TRUE(CGRectIsNull(CGRectApplyAffineTransform(CGRectNull, CGAffineTransformMakeScale(2, 2))));
    EXPECT_EQ(CGSizeApplyAffineTransform({ 3, 4 }, CGAffineTransformMakeScale(-1, 2)), CGSizeMake(-3, 8));
}

TEST(CGGeometry, EdgeInsets)
{
    EXPECT_EQ(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), UIEdgeInsetsMake(1, 2, 3, 4)),
        CGRectMake(2, 1, 94, 46));
    EXPECT_EQ(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 4, 4), UIEdgeInsetsMake(3, 3, 3, 3)),
        CGRectMake(3, 3, -2, -2));
    EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsetsMake(1, 2, 3, 4), UIEdgeInsetsMake(1, 2, 3, 4)));
}

} // namespace
