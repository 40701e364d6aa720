#include "platform/coregraphics/CGPath.h"

#include "platform/coregraphics/CGGeometry.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Control-point distance of a quarter ellipse, as a fraction of its radius.
constexpr double kQuarterArc = 0.5522847498307936;

CGPoint add(CGPoint a, CGPoint b)
{
    return { a.x + b.x, a.y + b.y };
}

CGPoint sub(CGPoint a, CGPoint b)
{
    return { a.x - b.x, a.y - b.y };
}

CGPoint mul(CGPoint a, double k)
{
    return { a.x * k, a.y * k };
}

double length(CGPoint a)
{
    return std::hypot(a.x, a.y);
}

bool finite(CGPoint p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The parameters in (0, 1) where one coordinate of a cubic Bézier has an extreme.
void cubicExtremes(double p0, double p1, double p2, double p3, std::vector<double>& out)
{
    // Derivative / 3: a·t² + b·t + c.
    double a = -p0 + 3 * p1 - 3 * p2 + p3;
    double b = 2 * (p0 - 2 * p1 + p2);
    double c = p1 - p0;
    auto keep = [&](double t) {
        if (t > 0 && t < 1)
            out.push_back(t);
    };
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12)
            keep(-c / b);
        return;
    }
    double discriminant = b * b - 4 * a * c;
    if (discriminant < 0)
        return;
    double root = std::sqrt(discriminant);
    keep((-b + root) / (2 * a));
    keep((-b - root) / (2 * a));
}

CGPoint cubicAt(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3, double t)
{
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return { a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y };
}

// The cubic equivalent of a quadratic curve.
std::array<CGPoint, 2> cubicControls(CGPoint start, CGPoint control, CGPoint end)
{
    return { add(start, mul(sub(control, start), 2.0 / 3.0)), add(end, mul(sub(control, end), 2.0 / 3.0)) };
}

} // namespace

void CGPath::push(CGPathElementType type, std::array<CGPoint, 3> points)
{
    m_elements.push_back({ type, points });
}

void CGPath::moveToPoint(CGPoint point)
{
    push(kCGPathElementMoveToPoint, { point });
    m_current = point;
    m_subpathStart = point;
}

void CGPath::addLineToPoint(CGPoint point)
{
    if (!m_current)
        return;
    push(kCGPathElementAddLineToPoint, { point });
    m_current = point;
}

void CGPath::addQuadCurveToPoint(CGPoint control, CGPoint end)
{
    if (!m_current)
        return;
    push(kCGPathElementAddQuadCurveToPoint, { control, end });
    m_current = end;
}

void CGPath::addCurveToPoint(CGPoint control1, CGPoint control2, CGPoint end)
{
    if (!m_current)
        return;
    push(kCGPathElementAddCurveToPoint, { control1, control2, end });
    m_current = end;
}

void CGPath::closeSubpath()
{
    if (!m_current)
        return;
    push(kCGPathElementCloseSubpath, {});
    m_current = m_subpathStart;
}

void CGPath::addRect(CGRect rect)
{
    double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    moveToPoint({ x, y });
    addLineToPoint({ x + w, y });
    addLineToPoint({ x + w, y + h });
    addLineToPoint({ x, y + h });
    closeSubpath();
}

void CGPath::addEllipseInRect(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    if (CGRectIsNull(r))
        return;
    double rx = r.size.width / 2, ry = r.size.height / 2;
    double cx = r.origin.x + rx, cy = r.origin.y + ry;
    double kx = rx * kQuarterArc, ky = ry * kQuarterArc;
    moveToPoint({ cx + rx, cy });
    addCurveToPoint({ cx + rx, cy + ky }, { cx + kx, cy + ry }, { cx, cy + ry });
    addCurveToPoint({ cx - kx, cy + ry }, { cx - rx, cy + ky }, { cx - rx, cy });
    addCurveToPoint({ cx - rx, cy - ky }, { cx - kx, cy - ry }, { cx, cy - ry });
    addCurveToPoint({ cx + kx, cy - ry }, { cx + rx, cy - ky }, { cx + rx, cy });
    closeSubpath();
}

void CGPath::addRoundedRect(CGRect rect, double cornerWidth, double cornerHeight)
{
    CGRect r = CGRectStandardize(rect);
    if (CGRectIsNull(r))
        return;
    double cw = std::clamp(std::isfinite(cornerWidth) ? cornerWidth : 0.0, 0.0, r.size.width / 2);
    double ch = std::clamp(std::isfinite(cornerHeight) ? cornerHeight : 0.0, 0.0, r.size.height / 2);
    if (cw == 0 || ch == 0) {
        addRect(r);
        return;
    }
    double minX = r.origin.x, minY = r.origin.y;
    double maxX = minX + r.size.width, maxY = minY + r.size.height;
    double kx = cw * kQuarterArc, ky = ch * kQuarterArc;
    moveToPoint({ minX + cw, minY });
    addLineToPoint({ maxX - cw, minY });
    addCurveToPoint({ maxX - cw + kx, minY }, { maxX, minY + ch - ky }, { maxX, minY + ch });
    addLineToPoint({ maxX, maxY - ch });
    addCurveToPoint({ maxX, maxY - ch + ky }, { maxX - cw + kx, maxY }, { maxX - cw, maxY });
    addLineToPoint({ minX + cw, maxY });
    addCurveToPoint({ minX + cw - kx, maxY }, { minX, maxY - ch + ky }, { minX, maxY - ch });
    addLineToPoint({ minX, minY + ch });
    addCurveToPoint({ minX, minY + ch - ky }, { minX + cw - kx, minY }, { minX + cw, minY });
    closeSubpath();
}

void CGPath::addArc(CGPoint center, double radius, double startAngle, double endAngle, ArcDirection direction)
{
    if (!(radius >= 0) || !std::isfinite(radius) || !finite(center) || !std::isfinite(startAngle)
        || !std::isfinite(endAngle))
        return;
    double sweep = endAngle - startAngle;
    if (direction == ArcDirection::IncreasingAngle) {
        if (sweep < 0)
            sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
        sweep = std::min(sweep, kTwoPi);
    } else {
        if (sweep > 0)
            sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
        sweep = std::max(sweep, -kTwoPi);
    }
    CGPoint start = { center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle) };
    if (m_current)
        addLineToPoint(start);
    else
        moveToPoint(start);
    if (sweep == 0 || radius == 0)
        return;
    // Quarter turns at most per curve keep the cubic within a tiny fraction of the circle.
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kTwoPi / 4) - 1e-9)));
    double step = sweep / segments;
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double angle = startAngle;
    for (int i = 0; i < segments; ++i) {
        double next = i + 1 == segments ? startAngle + sweep : angle + step;
        double c0 = std::cos(angle), s0 = std::sin(angle), c1 = std::cos(next), s1 = std::sin(next);
        CGPoint p0 = { center.x + radius * c0, center.y + radius * s0 };
        CGPoint p3 = { center.x + radius * c1, center.y + radius * s1 };
        CGPoint p1 = { p0.x - k * radius * s0, p0.y + k * radius * c0 };
        CGPoint p2 = { p3.x + k * radius * s1, p3.y - k * radius * c1 };
        addCurveToPoint(p1, p2, p3);
        angle = next;
    }
}

void CGPath::addArcToPoint(CGPoint tangent1, CGPoint tangent2, double radius)
{
    if (!m_current)
        return;
    CGPoint p0 = *m_current;
    CGPoint v1 = sub(p0, tangent1);
    CGPoint v2 = sub(tangent2, tangent1);
    double l1 = length(v1), l2 = length(v2);
    double cross = v1.x * v2.y - v1.y * v2.x;
    if (!(radius > 0) || !std::isfinite(radius) || l1 == 0 || l2 == 0 || std::fabs(cross) < 1e-12 * l1 * l2) {
        addLineToPoint(tangent1);
        return;
    }
    CGPoint u1 = mul(v1, 1 / l1), u2 = mul(v2, 1 / l2);
    double cosine = std::clamp(u1.x * u2.x + u1.y * u2.y, -1.0, 1.0);
    double half = std::acos(cosine) / 2;
    double distance = radius / std::tan(half);
    CGPoint t1 = add(tangent1, mul(u1, distance));
    CGPoint t2 = add(tangent1, mul(u2, distance));
    CGPoint bisector = add(u1, u2);
    CGPoint centre = add(tangent1, mul(bisector, (radius / std::sin(half)) / length(bisector)));
    double a1 = std::atan2(t1.y - centre.y, t1.x - centre.x);
    double a2 = std::atan2(t2.y - centre.y, t2.x - centre.x);
    // The arc between the touching points is always the short one.
    double sweep = std::remainder(a2 - a1, kTwoPi);
    addArc(centre, radius, a1, a1 + sweep,
        sweep >= 0 ? ArcDirection::IncreasingAngle : ArcDirection::DecreasingAngle);
}

void CGPath::addPath(const CGPath& other, const CGAffineTransform& transform)
{
    CGPath moved = other.transformed(transform);
    for (const CGPathElement& element : moved.m_elements) {
        switch (element.type) {
        case kCGPathElementMoveToPoint:
            moveToPoint(element.points[0]);
            break;
        case kCGPathElementAddLineToPoint:
            addLineToPoint(element.points[0]);
            break;
        case kCGPathElementAddQuadCurveToPoint:
            addQuadCurveToPoint(element.points[0], element.points[1]);
            break;
        case kCGPathElementAddCurveToPoint:
            addCurveToPoint(element.points[0], element.points[1], element.points[2]);
            break;
        case kCGPathElementCloseSubpath:
            closeSubpath();
            break;
        }
    }
}

static size_t pointCount(CGPathElementType type)
{
    switch (type) {
    case kCGPathElementMoveToPoint:
    case kCGPathElementAddLineToPoint:
        return 1;
    case kCGPathElementAddQuadCurveToPoint:
        return 2;
    case kCGPathElementAddCurveToPoint:
        return 3;
    case kCGPathElementCloseSubpath:
        return 0;
    }
    return 0;
}

CGRect CGPath::boundingBox() const
{
    CGRect box = CGRectNull;
    for (const CGPathElement& element : m_elements) {
        for (size_t i = 0; i < pointCount(element.type); ++i)
            box = CGRectUnion(box, { element.points[i], { 0, 0 } });
    }
    return box;
}

CGRect CGPath::pathBoundingBox() const
{
    CGRect box = CGRectNull;
    auto include = [&](CGPoint p) { box = CGRectUnion(box, { p, { 0, 0 } }); };
    CGPoint current {};
    CGPoint start {};
    std::vector<double> extremes;
    for (const CGPathElement& element : m_elements) {
        switch (element.type) {
        case kCGPathElementMoveToPoint:
            current = start = element.points[0];
            include(current);
            break;
        case kCGPathElementAddLineToPoint:
            current = element.points[0];
            include(current);
            break;
        case kCGPathElementAddQuadCurveToPoint:
        case kCGPathElementAddCurveToPoint: {
            CGPoint c1, c2, end;
            if (element.type == kCGPathElementAddQuadCurveToPoint) {
                auto controls = cubicControls(current, element.points[0], element.points[1]);
                c1 = controls[0];
                c2 = controls[1];
                end = element.points[1];
            } else {
                c1 = element.points[0];
                c2 = element.points[1];
                end = element.points[2];
            }
            extremes.clear();
            cubicExtremes(current.x, c1.x, c2.x, end.x, extremes);
            cubicExtremes(current.y, c1.y, c2.y, end.y, extremes);
            for (double t : extremes)
                include(cubicAt(current, c1, c2, end, t));
            include(end);
            current = end;
            break;
        }
        case kCGPathElementCloseSubpath:
            current = start;
            break;
        }
    }
    return box;
}

bool CGPath::containsPoint(CGPoint point, CGPathFillRule rule) const
{
    if (m_elements.empty() || !finite(point))
        return false;
    // cairo answers the question exactly as filling would; a 1×1 surface is enough for it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    appendTo(cr);
    cairo_set_fill_rule(
        cr, rule == kCGPathFillRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    bool inside = cairo_in_fill(cr, point.x, point.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inside;
}

CGPath CGPath::transformed(const CGAffineTransform& transform) const
{
    CGPath copy = *this;
    if (CGAffineTransformIsIdentity(transform))
        return copy;
    for (CGPathElement& element : copy.m_elements) {
        for (size_t i = 0; i < pointCount(element.type); ++i)
            element.points[i] = CGPointApplyAffineTransform(element.points[i], transform);
    }
    if (copy.m_current)
        copy.m_current = CGPointApplyAffineTransform(*copy.m_current, transform);
    copy.m_subpathStart = CGPointApplyAffineTransform(copy.m_subpathStart, transform);
    return copy;
}

void CGPath::appendTo(cairo_t* cr, bool skipLeadingMove) const
{
    CGPoint current {};
    CGPoint start {};
    bool first = true;
    for (const CGPathElement& element : m_elements) {
        switch (element.type) {
        case kCGPathElementMoveToPoint:
            current = start = element.points[0];
            if (!(first && skipLeadingMove))
                cairo_move_to(cr, current.x, current.y);
            break;
        case kCGPathElementAddLineToPoint:
            current = element.points[0];
            cairo_line_to(cr, current.x, current.y);
            break;
        case kCGPathElementAddQuadCurveToPoint: {
            auto controls = cubicControls(current, element.points[0], element.points[1]);
            current = element.points[1];
            cairo_curve_to(
                cr, controls[0].x, controls[0].y, controls[1].x, controls[1].y, current.x, current.y);
            break;
        }
        case kCGPathElementAddCurveToPoint:
            current = element.points[2];
            cairo_curve_to(cr, element.points[0].x, element.points[0].y, element.points[1].x,
                element.points[1].y, current.x, current.y);
            break;
        case kCGPathElementCloseSubpath:
            cairo_close_path(cr);
            current = start;
            break;
        }
        first = false;
    }
}

namespace {

CGPoint through(const CGAffineTransform* transform, double x, double y)
{
    return transform ? CGPointApplyAffineTransform({ x, y }, *transform) : CGPoint { x, y };
}

// Builds a shape in its own path and appends it transformed, so transforms apply to every
// generated control point exactly.
template <class Build> void addShape(CGPath& path, const CGAffineTransform* transform, Build build)
{
    if (!transform) {
        build(path);
        return;
    }
    CGPath shape;
    if (auto current = path.currentPoint())
        shape.moveToPoint(CGPointApplyAffineTransform(*current, CGAffineTransformInvert(*transform)));
    build(shape);
    CGPath moved = shape.transformed(*transform);
    bool seeded = path.currentPoint().has_value();
    for (const CGPathElement& element : moved.elements()) {
        if (seeded) {
            seeded = false;
            continue;
        }
        switch (element.type) {
        case kCGPathElementMoveToPoint:
            path.moveToPoint(element.points[0]);
            break;
        case kCGPathElementAddLineToPoint:
            path.addLineToPoint(element.points[0]);
            break;
        case kCGPathElementAddQuadCurveToPoint:
            path.addQuadCurveToPoint(element.points[0], element.points[1]);
            break;
        case kCGPathElementAddCurveToPoint:
            path.addCurveToPoint(element.points[0], element.points[1], element.points[2]);
            break;
        case kCGPathElementCloseSubpath:
            path.closeSubpath();
            break;
        }
    }
}

} // namespace

CGPath CGPathCreateMutable()
{
    return {};
}

CGPath CGPathCreateWithRect(CGRect rect, const CGAffineTransform* transform)
{
    CGPath path;
    CGPathAddRect(path, transform, rect);
    return path;
}

CGPath CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* transform)
{
    CGPath path;
    CGPathAddEllipseInRect(path, transform, rect);
    return path;
}

CGPath CGPathCreateWithRoundedRect(
    CGRect rect, double cornerWidth, double cornerHeight, const CGAffineTransform* transform)
{
    CGPath path;
    CGPathAddRoundedRect(path, transform, rect, cornerWidth, cornerHeight);
    return path;
}

void CGPathMoveToPoint(CGPath& path, const CGAffineTransform* transform, double x, double y)
{
    path.moveToPoint(through(transform, x, y));
}

void CGPathAddLineToPoint(CGPath& path, const CGAffineTransform* transform, double x, double y)
{
    path.addLineToPoint(through(transform, x, y));
}

void CGPathAddQuadCurveToPoint(
    CGPath& path, const CGAffineTransform* transform, double cpx, double cpy, double x, double y)
{
    path.addQuadCurveToPoint(through(transform, cpx, cpy), through(transform, x, y));
}

void CGPathAddCurveToPoint(CGPath& path, const CGAffineTransform* transform, double cp1x, double cp1y,
    double cp2x, double cp2y, double x, double y)
{
    path.addCurveToPoint(
        through(transform, cp1x, cp1y), through(transform, cp2x, cp2y), through(transform, x, y));
}

void CGPathAddRect(CGPath& path, const CGAffineTransform* transform, CGRect rect)
{
    addShape(path, transform, [&](CGPath& p) { p.addRect(rect); });
}

void CGPathAddEllipseInRect(CGPath& path, const CGAffineTransform* transform, CGRect rect)
{
    addShape(path, transform, [&](CGPath& p) { p.addEllipseInRect(rect); });
}

void CGPathAddRoundedRect(
    CGPath& path, const CGAffineTransform* transform, CGRect rect, double cornerWidth, double cornerHeight)
{
    addShape(path, transform, [&](CGPath& p) { p.addRoundedRect(rect, cornerWidth, cornerHeight); });
}

void CGPathAddArc(CGPath& path, const CGAffineTransform* transform, double x, double y, double radius,
    double startAngle, double endAngle, bool clockwise)
{
    addShape(path, transform, [&](CGPath& p) {
        p.addArc({ x, y }, radius, startAngle, endAngle,
            clockwise ? ArcDirection::DecreasingAngle : ArcDirection::IncreasingAngle);
    });
}

void CGPathAddArcToPoint(CGPath& path, const CGAffineTransform* transform, double x1, double y1, double x2,
    double y2, double radius)
{
    addShape(path, transform, [&](CGPath& p) { p.addArcToPoint({ x1, y1 }, { x2, y2 }, radius); });
}

void CGPathAddPath(CGPath& path, const CGAffineTransform* transform, const CGPath& other)
{
    path.addPath(other, transform ? *transform : CGAffineTransform {});
}

void CGPathCloseSubpath(CGPath& path)
{
    path.closeSubpath();
}

bool CGPathIsEmpty(const CGPath& path)
{
    return path.isEmpty();
}

CGPoint CGPathGetCurrentPoint(const CGPath& path)
{
    return path.currentPoint().value_or(CGPoint {});
}

CGRect CGPathGetBoundingBox(const CGPath& path)
{
    return path.boundingBox();
}

CGRect CGPathGetPathBoundingBox(const CGPath& path)
{
    return path.pathBoundingBox();
}

bool CGPathContainsPoint(const CGPath& path, const CGAffineTransform* transform, CGPoint point, bool eoFill)
{
    // The transform applies to the path, so the point travels through its inverse.
    CGPoint local
        = transform ? CGPointApplyAffineTransform(point, CGAffineTransformInvert(*transform)) : point;
    return path.containsPoint(local, eoFill ? kCGPathFillRuleEvenOdd : kCGPathFillRuleWinding);
}

bool CGPathEqualToPath(const CGPath& a, const CGPath& b)
{
    return a.elements().size() == b.elements().size()
        && std::equal(a.elements().begin(), a.elements().end(), b.elements().begin());
}
