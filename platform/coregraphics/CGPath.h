// Paths as values: a list of move, line, quadratic and cubic curve and close elements in the
// coordinates they were added in. Arcs, ellipses and rounded corners become cubic curves when they
// are added (as on the platform), so a path transforms exactly and compares element by element.
//
// Arc direction is named by the angle, not by the clock: the platform's "clockwise" flag means
// decreasing angles in Core Graphics calls but increasing angles in UIKit's bezier paths, and the
// same arc looks clockwise on a y-down screen and counter-clockwise in a y-up bitmap.
#pragma once

#include "platform/base/Geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

typedef struct _cairo cairo_t;

enum CGPathElementType : int32_t {
    kCGPathElementMoveToPoint = 0,
    kCGPathElementAddLineToPoint = 1,
    kCGPathElementAddQuadCurveToPoint = 2,
    kCGPathElementAddCurveToPoint = 3,
    kCGPathElementCloseSubpath = 4,
};

enum CGPathFillRule : int32_t {
    kCGPathFillRuleWinding = 0,
    kCGPathFillRuleEvenOdd = 1,
};

// Which way an arc runs from its start angle to its end angle.
enum class ArcDirection : uint8_t {
    IncreasingAngle, // Core Graphics' clockwise = 0; UIKit's clockwise = YES
    DecreasingAngle, // Core Graphics' clockwise = 1; UIKit's clockwise = NO
};

// One element: the points it uses (1 for move and line, 2 for a quadratic curve: control then
// end, 3 for a cubic: two controls then end, 0 for close).
struct CGPathElement final {
    CGPathElementType type { kCGPathElementMoveToPoint };
    std::array<CGPoint, 3> points {};
    bool operator==(const CGPathElement&) const = default;
};

class CGPath final {
public:
    CGPath() = default;

    // Starts a new subpath.
    void moveToPoint(CGPoint point);
    // Ignored without a current point, as on the platform.
    void addLineToPoint(CGPoint point);
    void addQuadCurveToPoint(CGPoint control, CGPoint end);
    void addCurveToPoint(CGPoint control1, CGPoint control2, CGPoint end);
    // Closes the subpath; the current point returns to its start.
    void closeSubpath();

    // A closed subpath: origin, then along the x axis, then y, then back.
    void addRect(CGRect rect);
    // A closed ellipse inscribed in the rectangle, starting at its maximum-x middle point and
    // running with increasing angle.
    void addEllipseInRect(CGRect rect);
    // A closed rectangle with elliptical corners; radii are clamped to half the sides, and zero
    // radii give a plain rectangle.
    void addRoundedRect(CGRect rect, double cornerWidth, double cornerHeight);
    // An arc of the circle, joined to the current point by a straight line (or starting a
    // subpath). A sweep beyond a full turn is cut to one turn; a negative or non-finite radius
    // adds nothing.
    void addArc(CGPoint center, double radius, double startAngle, double endAngle, ArcDirection direction);
    // A line towards `tangent1` ending where a circle of `radius` touches both the line from the
    // current point to `tangent1` and the line from `tangent1` to `tangent2`, then the arc to the
    // second touching point. Degenerate cases (no radius, coinciding or collinear points) add a
    // line to `tangent1`.
    void addArcToPoint(CGPoint tangent1, CGPoint tangent2, double radius);
    // Appends every element of `other`, transformed.
    void addPath(const CGPath& other, const CGAffineTransform& transform = CGAffineTransform {});

    bool isEmpty() const { return m_elements.empty(); }
    // The current point, or nothing for an empty path.
    std::optional<CGPoint> currentPoint() const { return m_current; }
    std::span<const CGPathElement> elements() const { return m_elements; }

    // The box of every point, control points included; the null rectangle for an empty path.
    CGRect boundingBox() const;
    // The tight box of the drawn outline (curve extremes instead of control points).
    CGRect pathBoundingBox() const;
    // Whether filling with `rule` would cover the point.
    bool containsPoint(CGPoint point, CGPathFillRule rule) const;
    // A copy with every point transformed.
    CGPath transformed(const CGAffineTransform& transform) const;

    // Adds the elements to cairo's current path (in cairo's user space); `skipLeadingMove` drops a
    // first move, for callers that seeded the path with their own current point.
    void appendTo(cairo_t* cr, bool skipLeadingMove = false) const;

    bool operator==(const CGPath&) const = default;

private:
    void push(CGPathElementType type, std::array<CGPoint, 3> points);

    std::vector<CGPathElement> m_elements;
    std::optional<CGPoint> m_current;
    CGPoint m_subpathStart {};
};

using CGMutablePath = CGPath;

// The platform's free functions; a transform, when given, applies to the added points.
CGPath CGPathCreateMutable();
CGPath CGPathCreateWithRect(CGRect rect, const CGAffineTransform* transform);
CGPath CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* transform);
CGPath CGPathCreateWithRoundedRect(
    CGRect rect, double cornerWidth, double cornerHeight, const CGAffineTransform* transform);
void CGPathMoveToPoint(CGPath& path, const CGAffineTransform* transform, double x, double y);
void CGPathAddLineToPoint(CGPath& path, const CGAffineTransform* transform, double x, double y);
void CGPathAddQuadCurveToPoint(
    CGPath& path, const CGAffineTransform* transform, double cpx, double cpy, double x, double y);
void CGPathAddCurveToPoint(CGPath& path, const CGAffineTransform* transform, double cp1x, double cp1y,
    double cp2x, double cp2y, double x, double y);
void CGPathAddRect(CGPath& path, const CGAffineTransform* transform, CGRect rect);
void CGPathAddEllipseInRect(CGPath& path, const CGAffineTransform* transform, CGRect rect);
void CGPathAddRoundedRect(
    CGPath& path, const CGAffineTransform* transform, CGRect rect, double cornerWidth, double cornerHeight);
// `clockwise` as Core Graphics means it: true runs with decreasing angle.
void CGPathAddArc(CGPath& path, const CGAffineTransform* transform, double x, double y, double radius,
    double startAngle, double endAngle, bool clockwise);
void CGPathAddArcToPoint(CGPath& path, const CGAffineTransform* transform, double x1, double y1, double x2,
    double y2, double radius);
void CGPathAddPath(CGPath& path, const CGAffineTransform* transform, const CGPath& other);
void CGPathCloseSubpath(CGPath& path);
bool CGPathIsEmpty(const CGPath& path);
// The current point, or the zero point for an empty path.
CGPoint CGPathGetCurrentPoint(const CGPath& path);
CGRect CGPathGetBoundingBox(const CGPath& path);
CGRect CGPathGetPathBoundingBox(const CGPath& path);
bool CGPathContainsPoint(const CGPath& path, const CGAffineTransform* transform, CGPoint point, bool eoFill);
bool CGPathEqualToPath(const CGPath& a, const CGPath& b);
