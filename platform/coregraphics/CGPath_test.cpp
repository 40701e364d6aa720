#include "platform/coregraphics/CGPath.h"

#include "platform/coregraphics/CGGeometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

void expectNear(CGPoint actual, CGPoint expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

void expectRectNear(CGRect actual, CGRect expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

TEST(CGPath, RectangleElementsInThePlatformsOrder)
{
    CGPath path;
    path.addRect(CGRectMake(1, 2, 3, 4));
    auto elements = path.elements();
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_EQ(elements[0].type, kCGPathElementMoveToPoint);
    EXPECT_EQ(elements[0].points[0], CGPointMake(1, 2));
    EXPECT_EQ(elements[1].points[0], CGPointMake(4, 2));
    EXPECT_EQ(elements[2].points[0], CGPointMake(4, 6));
    EXPECT_EQ(elements[3].points[0], CGPointMake(1, 6));
    EXPECT_EQ(elements[4].type, kCGPathElementCloseSubpath);
    EXPECT_EQ(path.currentPoint(), CGPointMake(1, 2));
}

TEST(CGPath, LinesNeedACurrentPoint)
{
    CGPath path;
    path.addLineToPoint({ 5, 5 });
    path.addCurveToPoint({ 1, 1 }, { 2, 2 }, { 3, 3 });
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(CGPathGetCurrentPoint(path), CGPointZero);
}

TEST(CGPath, ArcDirectionIsNamedByTheAngle)
{
    struct Case {
        ArcDirection direction;
        double start, end;
        CGPoint midpoint;
    };
    // Quarter arcs of the unit circle from angle 0; the midpoint tells which way they went.
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        { ArcDirection::IncreasingAngle, 0, std::numbers::pi / 2, { h, h } },
        { ArcDirection::DecreasingAngle, 0, -std::numbers::pi / 2, { h, -h } },
        // Increasing from 0 to -π/2 goes the long way round, through π.
        { ArcDirection::IncreasingAngle, 0, -std::numbers::pi / 2, { -h, h } },
    };
    for (const Case& c : cases) {
        CGPath path;
        path.addArc({ 0, 0 }, 1, c.start, c.end, c.direction);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(path.elements()[0].type, kCGPathElementMoveToPoint);
        expectNear(path.elements()[0].points[0], { 1, 0 });
        // The box of the drawn outline shows where the arc went.
        CGRect box = path.pathBoundingBox();
        EXPECT_TRUE(CGRectContainsPoint(CGRectInset(box, -1e-6, -1e-6), c.midpoint))
            << NSStringFromCGRect(box);
    }
}

TEST(CGPath, PlatformClockwiseFlagMeansDecreasingAngle)
{
    CGPath a;
    CGPathAddArc(a, nullptr, 0, 0, 1, 0, std::numbers::pi / 2, true);
    CGPath b;
    b.addArc({ 0, 0 }, 1, 0, std::numbers::pi / 2, ArcDirection::DecreasingAngle);
    EXPECT_TRUE(CGPathEqualToPath(a, b));
    // Three quarters of the circle: the box spans from -1 to 1 in x.
    expectRectNear(a.pathBoundingBox(), CGRectMake(-1, -1, 2, 2), 1e-3);
}

TEST(CGPath, ArcJoinsTheCurrentPointWithALine)
{
    CGPath path;
    path.moveToPoint({ -5, 0 });
    path.addArc({ 0, 0 }, 2, std::numbers::pi, 0, ArcDirection::IncreasingAngle);
    ASSERT_GE(path.elements().size(), 3u);
    EXPECT_EQ(path.elements()[1].type, kCGPathElementAddLineToPoint);
    expectNear(path.elements()[1].points[0], { -2, 0 });
    expectNear(*path.currentPoint(), { 2, 0 });
}

TEST(CGPath, FullCircleAndEllipseBoxes)
{
    CGPath circle;
    circle.addArc({ 10, 10 }, 5, 0, 2 * std::numbers::pi, ArcDirection::IncreasingAngle);
    expectRectNear(circle.pathBoundingBox(), CGRectMake(5, 5, 10, 10), 1e-3);
    CGPath ellipse = CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 20, 10), nullptr);
    expectRectNear(ellipse.pathBoundingBox(), CGRectMake(0, 0, 20, 10));
    expectRectNear(ellipse.boundingBox(), CGRectMake(0, 0, 20, 10));
}

TEST(CGPath, ArcToPointTouchesBothLines)
{
    CGPath path;
    path.moveToPoint({ 0, 0 });
    path.addArcToPoint({ 10, 0 }, { 10, 10 }, 3);
    // A line to where the circle touches the first line, then the arc to the second.
    ASSERT_GE(path.elements().size(), 3u);
    EXPECT_EQ(path.elements()[1].type, kCGPathElementAddLineToPoint);
    expectNear(path.elements()[1].points[0], { 7, 0 });
    expectNear(*path.currentPoint(), { 10, 3 });
    // Collinear points draw a line to the first tangent point.
    CGPath straight;
    straight.moveToPoint({ 0, 0 });
    straight.addArcToPoint({ 5, 0 }, { 10, 0 }, 3);
    EXPECT_EQ(straight.elements().back().type, kCGPathElementAddLineToPoint);
    EXPECT_EQ(*straight.currentPoint(), CGPointMake(5, 0));
}

TEST(CGPath, RoundedRectangleRadiiAreClamped)
{
    CGPath path = CGPathCreateWithRoundedRect(CGRectMake(0, 0, 10, 4), 8, 8, nullptr);
    expectRectNear(path.pathBoundingBox(), CGRectMake(0, 0, 10, 4));
    EXPECT_TRUE(path.containsPoint({ 5, 2 }, kCGPathFillRuleWinding));
    // The corner is cut away.
    EXPECT_FALSE(path.containsPoint({ 0.2, 0.2 }, kCGPathFillRuleWinding));
    CGPath square = CGPathCreateWithRoundedRect(CGRectMake(0, 0, 10, 4), 0, 0, nullptr);
    EXPECT_TRUE(CGPathEqualToPath(square, CGPathCreateWithRect(CGRectMake(0, 0, 10, 4), nullptr)));
}

TEST(CGPath, FillRulesDecideHoles)
{
    CGPath path;
    path.addRect(CGRectMake(0, 0, 10, 10));
    path.addRect(CGRectMake(3, 3, 4, 4));
    struct Case {
        CGPoint point;
        CGPathFillRule rule;
        bool inside;
    };
    const Case cases[] = {
        { { 5, 5 }, kCGPathFillRuleWinding, true },
        { { 5, 5 }, kCGPathFillRuleEvenOdd, false },
        { { 1, 1 }, kCGPathFillRuleEvenOdd, true },
        { { 11, 1 }, kCGPathFillRuleWinding, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(path.containsPoint(c.point, c.rule), c.inside) << NSStringFromCGPoint(c.point);
}

TEST(CGPath, TransformsApplyToEveryPoint)
{
    CGAffineTransform shift = CGAffineTransformMakeTranslation(100, 0);
    CGPath moved = CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 10, 10), &shift);
    expectRectNear(moved.pathBoundingBox(), CGRectMake(100, 0, 10, 10));
    CGPath copy;
    copy.addPath(CGPathCreateWithRect(CGRectMake(0, 0, 1, 1), nullptr), CGAffineTransformMakeScale(3, 2));
    EXPECT_EQ(copy.boundingBox(), CGRectMake(0, 0, 3, 2));
    EXPECT_TRUE(CGPathContainsPoint(moved, nullptr, { 105, 5 }, false));
    EXPECT_TRUE(CGPathContainsPoint(
        CGPathCreateWithRect(CGRectMake(0, 0, 1, 1), nullptr), &shift, { 100.5, 0.5 }, false));
}

TEST(CGPath, QuadraticCurveBox)
{
    CGPath path;
    path.moveToPoint({ 0, 0 });
    path.addQuadCurveToPoint({ 5, 10 }, { 10, 0 });
    // The control point is in the box of points but the curve only reaches half way.
    EXPECT_EQ(path.boundingBox(), CGRectMake(0, 0, 10, 10));
    expectRectNear(path.pathBoundingBox(), CGRectMake(0, 0, 10, 5));
    EXPECT_TRUE(CGRectIsNull(CGPath().boundingBox()));
}

} // namespace
