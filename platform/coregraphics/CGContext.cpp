#include "platform/coregraphics/CGContext.h"

#include "platform/base/LargeBuffer.h"
#include "platform/coregraphics/AlphaBlur.h"
#include "platform/coregraphics/CGGeometry.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

cairo_operator_t cairoOperator(CGBlendMode mode)
{
    switch (mode) {
    case kCGBlendModeNormal:
        return CAIRO_OPERATOR_OVER;
    case kCGBlendModeMultiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case kCGBlendModeScreen:
        return CAIRO_OPERATOR_SCREEN;
    case kCGBlendModeOverlay:
        return CAIRO_OPERATOR_OVERLAY;
    case kCGBlendModeDarken:
        return CAIRO_OPERATOR_DARKEN;
    case kCGBlendModeLighten:
        return CAIRO_OPERATOR_LIGHTEN;
    case kCGBlendModeColorDodge:
        return CAIRO_OPERATOR_COLOR_DODGE;
    case kCGBlendModeColorBurn:
        return CAIRO_OPERATOR_COLOR_BURN;
    case kCGBlendModeSoftLight:
        return CAIRO_OPERATOR_SOFT_LIGHT;
    case kCGBlendModeHardLight:
        return CAIRO_OPERATOR_HARD_LIGHT;
    case kCGBlendModeDifference:
        return CAIRO_OPERATOR_DIFFERENCE;
    case kCGBlendModeExclusion:
        return CAIRO_OPERATOR_EXCLUSION;
    case kCGBlendModeHue:
        return CAIRO_OPERATOR_HSL_HUE;
    case kCGBlendModeSaturation:
        return CAIRO_OPERATOR_HSL_SATURATION;
    case kCGBlendModeColor:
        return CAIRO_OPERATOR_HSL_COLOR;
    case kCGBlendModeLuminosity:
        return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case kCGBlendModeClear:
        return CAIRO_OPERATOR_CLEAR;
    case kCGBlendModeCopy:
        return CAIRO_OPERATOR_SOURCE;
    case kCGBlendModeSourceIn:
        return CAIRO_OPERATOR_IN;
    case kCGBlendModeSourceOut:
        return CAIRO_OPERATOR_OUT;
    case kCGBlendModeSourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case kCGBlendModeDestinationOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case kCGBlendModeDestinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case kCGBlendModeDestinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case kCGBlendModeDestinationAtop:
        return CAIRO_OPERATOR_DEST_ATOP;
    case kCGBlendModeXOR:
        return CAIRO_OPERATOR_XOR;
    case kCGBlendModePlusLighter:
        return CAIRO_OPERATOR_ADD;
    case kCGBlendModePlusDarker:
        break;
    }
    return CAIRO_OPERATOR_OVER;
}

// cairo lets these operators change pixels outside the painted shape; Core Graphics never does.
bool isUnbounded(cairo_operator_t op)
{
    return op == CAIRO_OPERATOR_IN || op == CAIRO_OPERATOR_OUT || op == CAIRO_OPERATOR_DEST_IN
        || op == CAIRO_OPERATOR_DEST_ATOP;
}

double unit(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

bool finite(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}

cairo_filter_t cairoFilter(CGInterpolationQuality quality)
{
    switch (quality) {
    case kCGInterpolationNone:
        return CAIRO_FILTER_NEAREST;
    case kCGInterpolationLow:
        return CAIRO_FILTER_BILINEAR;
    case kCGInterpolationDefault:
    case kCGInterpolationMedium:
    case kCGInterpolationHigh:
        break;
    }
    return CAIRO_FILTER_GOOD;
}

cairo_matrix_t toCairo(const CGAffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

bool invertible(const cairo_matrix_t& m)
{
    for (double v : { m.xx, m.yx, m.xy, m.yy, m.x0, m.y0 }) {
        if (!std::isfinite(v))
            return false;
    }
    cairo_matrix_t copy = m;
    return cairo_matrix_invert(&copy) == CAIRO_STATUS_SUCCESS;
}

// Owns a copied cairo path for the lifetime of one painting.
class SavedPath final {
public:
    explicit SavedPath(cairo_t* cr)
        : m_path { cairo_copy_path(cr) }
    {
    }
    ~SavedPath() { cairo_path_destroy(m_path); }
    SavedPath(const SavedPath&) = delete;
    SavedPath& operator=(const SavedPath&) = delete;
    void restoreInto(cairo_t* cr) const
    {
        cairo_new_path(cr);
        if (m_path->status == CAIRO_STATUS_SUCCESS)
            cairo_append_path(cr, m_path);
    }

private:
    cairo_path_t* m_path;
};

} // namespace

rt::Ref<CGContext> CGContext::makeBitmap(
    size_t pixelWidth, size_t pixelHeight, CGContextOrigin origin, double scale, ImageOpacity opacity)
{
    auto bytes = cg::bitmapByteCount(pixelWidth, pixelHeight);
    if (!bytes || !std::isfinite(scale) || scale <= 0)
        return nullptr;
    auto context = rt::make<CGContext>(pixelWidth, pixelHeight, pixelWidth * 4, origin, scale, opacity,
        largebuffer::zeroedBytes(*bytes), nullptr);
    return context->m_cairo ? context : nullptr;
}

rt::Ref<CGContext> CGContext::makeBitmapOver(
    void* data, size_t pixelWidth, size_t pixelHeight, size_t bytesPerRow, ImageOpacity opacity)
{
    size_t total = 0;
    if (!data || !cg::bitmapByteCount(pixelWidth, pixelHeight) || bytesPerRow % 4 != 0
        || bytesPerRow < pixelWidth * 4 || bytesPerRow > static_cast<size_t>(INT32_MAX)
        || __builtin_mul_overflow(bytesPerRow, pixelHeight, &total))
        return nullptr;
    auto context = rt::make<CGContext>(pixelWidth, pixelHeight, bytesPerRow, CGContextOrigin::BottomLeft, 1.0,
        opacity, std::vector<uint8_t> {}, static_cast<uint8_t*>(data));
    return context->m_cairo ? context : nullptr;
}

CGContext::CGContext(size_t width, size_t height, size_t bytesPerRow, CGContextOrigin origin, double scale,
    ImageOpacity opacity, std::vector<uint8_t> owned, uint8_t* external)
    : m_width { width }
    , m_height { height }
    , m_bytesPerRow { bytesPerRow }
    , m_origin { origin }
    , m_scale { scale }
    , m_opacity { opacity }
    , m_owned { std::move(owned) }
    , m_pixels { external ? external : m_owned.data() }
{
    // An opaque context ignores alpha altogether, as the platform's alpha-skipping layout does.
    cairo_format_t format = opacity == ImageOpacity::Opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    m_surface = cairo_image_surface_create_for_data(
        m_pixels, format, static_cast<int>(width), static_cast<int>(height), static_cast<int>(bytesPerRow));
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
        return;
    }
    m_cairo = cairo_create(m_surface);
    if (origin == CGContextOrigin::BottomLeft) {
        cairo_translate(m_cairo, 0, static_cast<double>(height));
        cairo_scale(m_cairo, scale, -scale);
    } else {
        cairo_scale(m_cairo, scale, scale);
    }
    // Core Graphics' defaults where cairo's differ: none today, but the line style is set
    // explicitly so the two never drift apart.
    cairo_set_line_width(m_cairo, 1);
    cairo_set_line_cap(m_cairo, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(m_cairo, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(m_cairo, 10);
    state().patternAnchor = cairoMatrix();
}

CGContext::~CGContext()
{
    if (m_cairo)
        cairo_destroy(m_cairo);
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

std::span<uint8_t> CGContext::bitmapData()
{
    if (!m_surface)
        return {};
    cairo_surface_flush(m_surface);
    // The caller may write; cairo must not trust anything it cached about the pixels.
    cairo_surface_mark_dirty(m_surface);
    return { m_pixels, m_bytesPerRow * m_height };
}

rt::Ref<CGImage> CGContext::makeImage()
{
    if (!m_surface)
        return nullptr;
    cairo_surface_flush(m_surface);
    // Copied row by row into memory that is not cleared first: images are taken of every drawing.
    const size_t row = m_width * 4;
    std::vector<uint8_t> pixels;
    pixels.reserve(row * m_height);
    largebuffer::adviseHugePages(pixels.data(), row * m_height);
    for (size_t y = 0; y < m_height; ++y)
        pixels.insert(pixels.end(), m_pixels + y * m_bytesPerRow, m_pixels + y * m_bytesPerRow + row);
    return CGImage::create(m_width, m_height, std::move(pixels), m_opacity);
}

rt::Ref<CGImage> CGContext::takeImage()
{
    if (!m_surface || m_owned.empty() || m_bytesPerRow != m_width * 4)
        return nullptr;
    cairo_surface_flush(m_surface);
    cairo_destroy(m_cairo);
    cairo_surface_destroy(m_surface);
    m_cairo = nullptr;
    m_surface = nullptr;
    m_pixels = nullptr;
    return CGImage::create(m_width, m_height, std::exchange(m_owned, {}), m_opacity);
}

void CGContext::saveGState()
{
    if (!m_cairo)
        return;
    cairo_save(m_cairo);
    m_states.push_back(state());
}

void CGContext::restoreGState()
{
    size_t floor = m_layers.empty() ? 1 : m_layers.back().stateDepth + 1;
    if (!m_cairo || m_states.size() <= floor)
        return;
    cairo_restore(m_cairo);
    m_states.pop_back();
}

void CGContext::changeCTM(const std::function<void(cairo_matrix_t&)>& change)
{
    if (!canDraw())
        return;
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cairo, &matrix);
    change(matrix);
    if (!invertible(matrix)) {
        state().degenerate = true;
        return;
    }
    cairo_set_matrix(m_cairo, &matrix);
}

void CGContext::translateCTM(double tx, double ty)
{
    changeCTM([&](cairo_matrix_t& m) { cairo_matrix_translate(&m, tx, ty); });
}

void CGContext::scaleCTM(double sx, double sy)
{
    changeCTM([&](cairo_matrix_t& m) { cairo_matrix_scale(&m, sx, sy); });
}

void CGContext::rotateCTM(double angle)
{
    changeCTM([&](cairo_matrix_t& m) { cairo_matrix_rotate(&m, angle); });
}

void CGContext::concatCTM(const CGAffineTransform& transform)
{
    changeCTM([&](cairo_matrix_t& m) {
        cairo_matrix_t t = toCairo(transform);
        cairo_matrix_multiply(&m, &t, &m);
    });
}

CGAffineTransform CGContext::cairoMatrix() const
{
    if (!m_cairo)
        return CGAffineTransformIdentity;
    cairo_matrix_t m;
    cairo_get_matrix(m_cairo, &m);
    return { m.xx, m.yx, m.xy, m.yy, m.x0, m.y0 };
}

CGAffineTransform CGContext::userToPixelTransform() const
{
    return cairoMatrix();
}

CGAffineTransform CGContext::getCTM() const
{
    // cairo's device space has row 0 on top; the platform's has it at the bottom.
    CGAffineTransform flip { 1, 0, 0, -1, 0, static_cast<double>(m_height) };
    return CGAffineTransformConcat(cairoMatrix(), flip);
}

void CGContext::setFillColor(const CGColor& color)
{
    state().fill = color;
}

void CGContext::setStrokeColor(const CGColor& color)
{
    state().stroke = color;
}

void CGContext::anchorPatterns()
{
    if (canDraw())
        state().patternAnchor = cairoMatrix();
}

void CGContext::setCairoSource(const CGColor& color, double alpha) const
{
    if (!m_cairo)
        return;
    double a = unit(color.alpha()) * unit(alpha);
    if (!color.isPattern() || !color.pattern) {
        auto rgba = color.rgba();
        cairo_set_source_rgba(
            m_cairo, unit(rgba[0]), unit(rgba[1]), unit(rgba[2]), unit(rgba[3]) * unit(alpha));
        return;
    }
    const CGImage& image = *color.pattern;
    const int w = static_cast<int>(image.width());
    const int h = static_cast<int>(image.height());
    cairo_format_t format
        = image.opacity() == ImageOpacity::Opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    // cairo only reads a source surface, so it may wrap the image's bytes; a faded pattern is one
    // faded copy, which any blend mode then treats like an image of that alpha.
    cairo_surface_t* tile = cairo_image_surface_create_for_data(
        const_cast<uint8_t*>(image.bytes().data()), format, w, h, static_cast<int>(image.bytesPerRow()));
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tile);
        cairo_set_source_rgba(m_cairo, 0, 0, 0, 0);
        return;
    }
    // The source may outlive this call in cairo's state (a caller that sets it without a save and
    // restore), so the surface keeps the image alive for as long as cairo keeps the surface.
    static cairo_user_data_key_t keepImage;
    cairo_surface_set_user_data(tile, &keepImage, new rt::Ref<CGImage>(color.pattern),
        [](void* kept) { delete static_cast<rt::Ref<CGImage>*>(kept); });
    if (a < 1) {
        cairo_surface_t* faded = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* painter = cairo_create(faded);
        cairo_set_source_surface(painter, tile, 0, 0);
        cairo_paint_with_alpha(painter, a);
        cairo_destroy(painter);
        cairo_surface_destroy(tile);
        tile = faded;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, cairoFilter(state().interpolation));
    // Pattern space is the image's pixels, row 0 on top; a user space whose y runs up the device
    // (a bitmap context's) takes the rows downwards all the same, so the picture stays upright.
    const CGAffineTransform& anchor = state().patternAnchor;
    const bool flipped = anchor.a * anchor.d - anchor.b * anchor.c < 0;
    cairo_matrix_t toPattern;
    cairo_matrix_init_scale(
        &toPattern, color.patternScale, flipped ? -color.patternScale : color.patternScale);
    cairo_pattern_set_matrix(pattern, &toPattern);
    // cairo ties a source to the user space in force when it is set.
    cairo_matrix_t user;
    cairo_get_matrix(m_cairo, &user);
    cairo_matrix_t anchorMatrix = toCairo(anchor);
    cairo_set_matrix(m_cairo, &anchorMatrix);
    cairo_set_source(m_cairo, pattern);
    cairo_set_matrix(m_cairo, &user);
    cairo_pattern_destroy(pattern);
}

void CGContext::setAlpha(double alpha)
{
    state().alpha = unit(alpha);
}

void CGContext::setBlendMode(CGBlendMode mode)
{
    if (mode < kCGBlendModeNormal || mode > kCGBlendModePlusLighter || mode == kCGBlendModePlusDarker)
        return;
    state().blend = mode;
}

void CGContext::setShouldAntialias(Antialiasing antialiasing)
{
    state().antialiasing = antialiasing;
}

void CGContext::setInterpolationQuality(CGInterpolationQuality quality)
{
    state().interpolation = quality;
}

void CGContext::setShadow(CGSize offset, double blur, const CGColor& color)
{
    if (!finite(offset.width, offset.height) || !std::isfinite(blur) || blur < 0 || !(color.alpha() > 0)) {
        state().shadow.reset();
        return;
    }
    state().shadow = State::Shadow { offset, blur, color };
}

void CGContext::setShadow(CGSize offset, double blur)
{
    setShadow(offset, blur, CGColor { kCGColorSpaceModelMonochrome, { 0, 1.0 / 3, 0, 0 } });
}

void CGContext::setLineWidth(double width)
{
    if (m_cairo && std::isfinite(width) && width >= 0)
        cairo_set_line_width(m_cairo, width);
}

void CGContext::setLineCap(CGLineCap cap)
{
    if (!m_cairo)
        return;
    switch (cap) {
    case kCGLineCapButt:
        cairo_set_line_cap(m_cairo, CAIRO_LINE_CAP_BUTT);
        break;
    case kCGLineCapRound:
        cairo_set_line_cap(m_cairo, CAIRO_LINE_CAP_ROUND);
        break;
    case kCGLineCapSquare:
        cairo_set_line_cap(m_cairo, CAIRO_LINE_CAP_SQUARE);
        break;
    }
}

void CGContext::setLineJoin(CGLineJoin join)
{
    if (!m_cairo)
        return;
    switch (join) {
    case kCGLineJoinMiter:
        cairo_set_line_join(m_cairo, CAIRO_LINE_JOIN_MITER);
        break;
    case kCGLineJoinRound:
        cairo_set_line_join(m_cairo, CAIRO_LINE_JOIN_ROUND);
        break;
    case kCGLineJoinBevel:
        cairo_set_line_join(m_cairo, CAIRO_LINE_JOIN_BEVEL);
        break;
    }
}

void CGContext::setMiterLimit(double limit)
{
    if (m_cairo && std::isfinite(limit))
        cairo_set_miter_limit(m_cairo, limit);
}

void CGContext::setLineDash(double phase, std::span<const double> lengths)
{
    if (!m_cairo || !std::isfinite(phase))
        return;
    // cairo stops drawing for good after a dash pattern it refuses, so refuse it here first.
    bool anyPositive = false;
    for (double length : lengths) {
        if (!std::isfinite(length) || length < 0)
            return;
        anyPositive = anyPositive || length > 0;
    }
    if (!lengths.empty() && !anyPositive)
        return;
    cairo_set_dash(m_cairo, lengths.data(), static_cast<int>(lengths.size()), phase);
}

void CGContext::beginPath()
{
    if (m_cairo)
        cairo_new_path(m_cairo);
}

void CGContext::moveToPoint(double x, double y)
{
    if (canDraw() && finite(x, y))
        cairo_move_to(m_cairo, x, y);
}

void CGContext::addLineToPoint(double x, double y)
{
    // Without a current point cairo would start a subpath; the platform ignores the line.
    if (canDraw() && finite(x, y) && cairo_has_current_point(m_cairo))
        cairo_line_to(m_cairo, x, y);
}

void CGContext::addQuadCurveToPoint(double cpx, double cpy, double x, double y)
{
    CGPath path = seededPath();
    path.addQuadCurveToPoint({ cpx, cpy }, { x, y });
    appendSeeded(path);
}

void CGContext::addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y)
{
    if (canDraw() && finite(cp1x, cp1y) && finite(cp2x, cp2y) && finite(x, y)
        && cairo_has_current_point(m_cairo))
        cairo_curve_to(m_cairo, cp1x, cp1y, cp2x, cp2y, x, y);
}

void CGContext::addArc(
    double x, double y, double radius, double startAngle, double endAngle, ArcDirection direction)
{
    CGPath path = seededPath();
    path.addArc({ x, y }, radius, startAngle, endAngle, direction);
    appendSeeded(path);
}

void CGContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius)
{
    CGPath path = seededPath();
    path.addArcToPoint({ x1, y1 }, { x2, y2 }, radius);
    appendSeeded(path);
}

void CGContext::addRect(CGRect rect)
{
    // The path CGPath's addRect makes, handed to cairo directly: rectangles are most of what views
    // fill and clip.
    double x = rect.origin.x, y = rect.origin.y;
    double right = x + rect.size.width, bottom = y + rect.size.height;
    if (!canDraw() || !finite(x, y) || !finite(right, bottom))
        return;
    cairo_move_to(m_cairo, x, y);
    cairo_line_to(m_cairo, right, y);
    cairo_line_to(m_cairo, right, bottom);
    cairo_line_to(m_cairo, x, bottom);
    cairo_close_path(m_cairo);
}

void CGContext::addEllipseInRect(CGRect rect)
{
    CGPath path;
    path.addEllipseInRect(rect);
    addPath(path);
}

void CGContext::addRoundedRect(CGRect rect, double cornerWidth, double cornerHeight)
{
    CGPath path;
    path.addRoundedRect(rect, cornerWidth, cornerHeight);
    addPath(path);
}

void CGContext::addPath(const CGPath& path)
{
    if (!canDraw())
        return;
    for (const CGPathElement& element : path.elements()) {
        for (const CGPoint& point : element.points) {
            if (!finite(point.x, point.y))
                return;
        }
    }
    path.appendTo(m_cairo);
}

CGPath CGContext::seededPath() const
{
    CGPath path;
    if (canDraw() && cairo_has_current_point(m_cairo)) {
        double x = 0, y = 0;
        cairo_get_current_point(m_cairo, &x, &y);
        path.moveToPoint({ x, y });
    }
    return path;
}

void CGContext::appendSeeded(const CGPath& path)
{
    if (!canDraw())
        return;
    for (const CGPathElement& element : path.elements()) {
        for (const CGPoint& point : element.points) {
            if (!finite(point.x, point.y))
                return;
        }
    }
    path.appendTo(m_cairo, cairo_has_current_point(m_cairo));
}

void CGContext::closePath()
{
    if (m_cairo && cairo_has_current_point(m_cairo))
        cairo_close_path(m_cairo);
}

bool CGContext::isPathEmpty() const
{
    if (!m_cairo)
        return true;
    cairo_path_t* path = cairo_copy_path(m_cairo);
    bool empty = path->status != CAIRO_STATUS_SUCCESS || path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

CGPoint CGContext::getPathCurrentPoint() const
{
    if (!m_cairo || !cairo_has_current_point(m_cairo))
        return {};
    double x = 0, y = 0;
    cairo_get_current_point(m_cairo, &x, &y);
    return { x, y };
}

CGRect CGContext::getPathBoundingBox() const
{
    if (isPathEmpty())
        return CGRectNull;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_path_extents(m_cairo, &x1, &y1, &x2, &y2);
    return CGRectStandardize({ { x1, y1 }, { x2 - x1, y2 - y1 } });
}

void CGContext::render(Source source, const Shape& shape, const OwnPaint& ownPaint)
{
    if (!canDraw()) {
        if (m_cairo)
            cairo_new_path(m_cairo);
        return;
    }
    const State& s = state();
    cairo_t* cr = m_cairo;
    if (s.shadow)
        paintShadow(source, shape, ownPaint);
    cairo_save(cr);
    cairo_set_antialias(
        cr, s.antialiasing == Antialiasing::On ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    auto setColour = [&] { setCairoSource(source == Source::Stroke ? s.stroke : s.fill, s.alpha); };
    cairo_operator_t op = cairoOperator(s.blend);
    if (!isUnbounded(op)) {
        cairo_set_operator(cr, op);
        if (source == Source::Own) {
            ownPaint(cr, s.alpha);
        } else {
            setColour();
            shape(cr);
        }
    } else {
        // result = destination blended towards op(source, destination) by the shape's coverage:
        // the operator runs on a copy of the destination, and the copy is laid back through the
        // coverage, so nothing outside the shape changes.
        SavedPath path(cr);
        cairo_surface_t* target = cairo_get_group_target(cr);
        cairo_push_group(cr);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, target, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_set_operator(cr, op);
        if (source == Source::Own) {
            ownPaint(cr, s.alpha);
        } else {
            setColour();
            cairo_paint(cr);
        }
        cairo_pattern_t* blended = cairo_pop_group(cr);

        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        path.restoreInto(cr);
        shape(cr);
        cairo_pattern_t* coverage = cairo_pop_group(cr);

        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source(cr, blended);
        cairo_mask(cr, coverage);
        cairo_pattern_destroy(coverage);
        cairo_pattern_destroy(blended);
    }
    cairo_restore(cr);
    cairo_new_path(cr);
}

void CGContext::paintShadow(Source source, const Shape& shape, const OwnPaint& ownPaint)
{
    const State& s = state();
    cairo_t* cr = m_cairo;
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    const int width = cairo_image_surface_get_width(target);
    const int height = cairo_image_surface_get_height(target);
    if (width <= 0 || height <= 0)
        return;
    double originX = 0, originY = 0;
    cairo_surface_get_device_offset(target, &originX, &originY);

    // What the painting covers, painted as the painting itself would be.
    const SavedPath path(cr);
    auto paintCoverage = [&](cairo_surface_t* surface) {
        cairo_t* shadow = cairo_create(surface);
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        cairo_set_matrix(shadow, &matrix);
        cairo_set_antialias(shadow, cairo_get_antialias(cr));
        cairo_set_tolerance(shadow, cairo_get_tolerance(cr));
        cairo_set_fill_rule(shadow, cairo_get_fill_rule(cr));
        cairo_set_line_width(shadow, cairo_get_line_width(cr));
        cairo_set_line_cap(shadow, cairo_get_line_cap(cr));
        cairo_set_line_join(shadow, cairo_get_line_join(cr));
        cairo_set_miter_limit(shadow, cairo_get_miter_limit(cr));
        if (int dashes = cairo_get_dash_count(cr); dashes > 0) {
            std::vector<double> lengths(static_cast<size_t>(dashes));
            double offset = 0;
            cairo_get_dash(cr, lengths.data(), &offset);
            cairo_set_dash(shadow, lengths.data(), dashes, offset);
        }
        path.restoreInto(shadow);
        if (source == Source::Own) {
            ownPaint(shadow, s.alpha);
        } else {
            const CGColor& colour = source == Source::Stroke ? s.stroke : s.fill;
            cairo_set_source_rgba(shadow, 0, 0, 0, unit(colour.alpha()) * s.alpha);
            shape(shadow);
        }
        cairo_destroy(shadow);
    };

    // The coverage plane spans only the painting's extent grown by the blur's reach, within the
    // surface. The blur treats what lies past the plane's edges as clear, and on a plane the size
    // of the surface everything past that reach stays clear through every pass, so the shadow is
    // the same pixel for pixel. The extent comes from recording the painting once (the recording
    // is measured, not rasterised); a margin covers antialiasing past the measured outline.
    constexpr int kShadowExtentMargin = 2;
    const double sigma = s.shadow->blur / 2 * m_scale;
    const long long reach = (long long)cg::blurAlphaPlaneReach(sigma) + kShadowExtentMargin;
    long long left = 0, top = 0, right = width, bottom = height;
    if (cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
        cairo_surface_status(recording) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_set_device_offset(recording, originX, originY);
        paintCoverage(recording);
        double x = 0, y = 0, w = 0, h = 0;
        cairo_recording_surface_ink_extents(recording, &x, &y, &w, &h);
        cairo_surface_destroy(recording);
        if (!(w > 0 && h > 0))
            return;
        auto grown = [&](double edge, long long by, long long low, long long high) {
            if (!std::isfinite(edge))
                return edge < 0 ? low : high;
            return std::clamp((long long)std::clamp(edge, -1e15, 1e15) + by, low, high);
        };
        left = grown(std::floor(x), -reach, 0, width);
        top = grown(std::floor(y), -reach, 0, height);
        right = grown(std::ceil(x + w), reach, 0, width);
        bottom = grown(std::ceil(y + h), reach, 0, height);
    } else {
        cairo_surface_destroy(recording);
    }
    if (left >= right || top >= bottom)
        return;

    const double dx = s.shadow->offset.width * m_scale;
    const double dy = s.shadow->offset.height * m_scale * (m_origin == CGContextOrigin::TopLeft ? 1 : -1);
    // A shadow cast wholly off the surface paints nothing.
    if (!(left + dx < width + 1 && right + dx > -1 && top + dy < height + 1 && bottom + dy > -1))
        return;

    const int planeWidth = int(right - left);
    const int planeHeight = int(bottom - top);
    cairo_surface_t* coverage = cairo_image_surface_create(CAIRO_FORMAT_A8, planeWidth, planeHeight);
    if (cairo_surface_status(coverage) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(coverage);
        return;
    }
    // The plane's pixel (0, 0) is the surface's (left, top).
    cairo_surface_set_device_offset(coverage, originX - double(left), originY - double(top));
    paintCoverage(coverage);
    cairo_surface_flush(coverage);

    cg::blurAlphaPlane(cairo_image_surface_get_data(coverage), planeWidth, planeHeight,
        cairo_image_surface_get_stride(coverage), sigma);
    cairo_surface_mark_dirty(coverage);

    cairo_operator_t op = cairoOperator(s.blend);
    auto rgba = s.shadow->color.rgba();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, isUnbounded(op) ? CAIRO_OPERATOR_OVER : op);
    cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
    cairo_mask_surface(cr, coverage, dx, dy);
    cairo_restore(cr);
    cairo_surface_destroy(coverage);
}

void CGContext::fillShape(const Shape& shape)
{
    if (!m_cairo)
        return;
    // Text and other shapes leave the current path alone; without a current point there is no
    // path to keep (text is mostly drawn so).
    if (!cairo_has_current_point(m_cairo)) {
        render(Source::Fill, shape);
        return;
    }
    SavedPath path(m_cairo);
    cairo_new_path(m_cairo);
    render(Source::Fill, shape);
    path.restoreInto(m_cairo);
}

void CGContext::fillPath(CGPathFillRule rule)
{
    if (!m_cairo)
        return;
    cairo_fill_rule_t cairoRule
        = rule == kCGPathFillRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
    render(Source::Fill, [cairoRule](cairo_t* cr) {
        cairo_set_fill_rule(cr, cairoRule);
        cairo_fill(cr);
    });
}

void CGContext::strokePath()
{
    render(Source::Stroke, [](cairo_t* cr) { cairo_stroke(cr); });
}

void CGContext::drawPath(CGPathDrawingMode mode)
{
    if (!m_cairo)
        return;
    switch (mode) {
    case kCGPathFill:
        fillPath(kCGPathFillRuleWinding);
        return;
    case kCGPathEOFill:
        fillPath(kCGPathFillRuleEvenOdd);
        return;
    case kCGPathStroke:
        strokePath();
        return;
    case kCGPathFillStroke:
    case kCGPathEOFillStroke: {
        SavedPath path(m_cairo);
        fillPath(mode == kCGPathEOFillStroke ? kCGPathFillRuleEvenOdd : kCGPathFillRuleWinding);
        path.restoreInto(m_cairo);
        strokePath();
        return;
    }
    }
}

void CGContext::fillRect(CGRect rect)
{
    fillRects({ &rect, 1 });
}

void CGContext::fillRects(std::span<const CGRect> rects)
{
    beginPath();
    for (const CGRect& rect : rects)
        addRect(rect);
    fillPath();
}

void CGContext::strokeRect(CGRect rect)
{
    beginPath();
    addRect(rect);
    strokePath();
}

void CGContext::strokeRectWithWidth(CGRect rect, double width)
{
    if (!m_cairo)
        return;
    cairo_save(m_cairo);
    setLineWidth(width);
    strokeRect(rect);
    cairo_restore(m_cairo);
}

void CGContext::fillEllipseInRect(CGRect rect)
{
    beginPath();
    addEllipseInRect(rect);
    fillPath();
}

void CGContext::strokeEllipseInRect(CGRect rect)
{
    beginPath();
    addEllipseInRect(rect);
    strokePath();
}

void CGContext::strokeLineSegments(std::span<const CGPoint> points)
{
    beginPath();
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        moveToPoint(points[i].x, points[i].y);
        addLineToPoint(points[i + 1].x, points[i + 1].y);
    }
    strokePath();
}

void CGContext::clearRect(CGRect rect)
{
    if (!canDraw())
        return;
    beginPath();
    addRect(rect);
    cairo_save(m_cairo);
    cairo_set_operator(m_cairo, CAIRO_OPERATOR_CLEAR);
    cairo_fill(m_cairo);
    cairo_restore(m_cairo);
}

void CGContext::clip(CGPathFillRule rule)
{
    if (!m_cairo)
        return;
    if (state().degenerate) {
        cairo_new_path(m_cairo);
        return;
    }
    cairo_set_fill_rule(
        m_cairo, rule == kCGPathFillRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // The platform clips with an empty path to nothing; cairo does the same with no path.
    cairo_clip(m_cairo);
}

void CGContext::clipToRect(CGRect rect)
{
    clipToRects({ &rect, 1 });
}

void CGContext::clipToRects(std::span<const CGRect> rects)
{
    beginPath();
    for (const CGRect& rect : rects)
        addRect(CGRectStandardize(rect));
    clip();
}

CGRect CGContext::getClipBoundingBox() const
{
    if (!m_cairo)
        return CGRectNull;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(m_cairo, &x1, &y1, &x2, &y2);
    return CGRectStandardize({ { x1, y1 }, { x2 - x1, y2 - y1 } });
}

void CGContext::drawImage(CGRect rect, const CGImage* image)
{
    if (!image || image->width() == 0 || image->height() == 0)
        return;
    auto w = static_cast<double>(image->width());
    auto h = static_cast<double>(image->height());
    // Row 0 of the image goes to the rectangle's maximum y.
    CGAffineTransform toRect { rect.size.width / w, 0, 0, -rect.size.height / h, rect.origin.x,
        rect.origin.y + rect.size.height };
    drawImageWithTransform(image, toRect);
}

void CGContext::drawImageWithTransform(const CGImage* image, const CGAffineTransform& pixelToUser)
{
    if (!image || image->width() == 0 || image->height() == 0 || !canDraw())
        return;
    cairo_matrix_t placement = toCairo(pixelToUser);
    if (!invertible(placement))
        return;
    // cairo only reads a source surface, so it may wrap the image's bytes without a copy.
    cairo_surface_t* surface
        = cairo_image_surface_create_for_data(const_cast<uint8_t*>(image->bytes().data()),
            image->opacity() == ImageOpacity::Opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
            static_cast<int>(image->width()), static_cast<int>(image->height()),
            static_cast<int>(image->bytesPerRow()));
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    // Padding keeps scaled edges crisp instead of fading into the transparency beyond them.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, cairoFilter(state().interpolation));
    auto w = static_cast<double>(image->width());
    auto h = static_cast<double>(image->height());
    // Drawing an image leaves the current path alone.
    SavedPath path(m_cairo);
    cairo_new_path(m_cairo);
    auto outline = [&](cairo_t* cr) {
        cairo_save(cr);
        cairo_transform(cr, &placement);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_restore(cr);
    };
    render(
        Source::Own,
        [&](cairo_t* cr) {
            outline(cr);
            cairo_fill(cr);
        },
        [&](cairo_t* cr, double alpha) {
            cairo_save(cr);
            outline(cr);
            cairo_clip(cr);
            cairo_transform(cr, &placement);
            cairo_set_source(cr, pattern);
            cairo_paint_with_alpha(cr, alpha);
            cairo_restore(cr);
        });
    path.restoreInto(m_cairo);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

void CGContext::beginTransparencyLayer()
{
    if (!m_cairo)
        return;
    m_layers.push_back({ state().alpha, state().blend, m_states.size() });
    State inside = state();
    inside.alpha = 1;
    inside.blend = kCGBlendModeNormal;
    m_states.push_back(inside);
    cairo_push_group(m_cairo);
}

void CGContext::endTransparencyLayer()
{
    if (!m_cairo || m_layers.empty())
        return;
    Layer layer = m_layers.back();
    while (m_states.size() > layer.stateDepth + 1) {
        cairo_restore(m_cairo);
        m_states.pop_back();
    }
    m_states.pop_back();
    m_layers.pop_back();
    cairo_pattern_t* picture = cairo_pop_group(m_cairo);
    if (!state().degenerate) {
        cairo_save(m_cairo);
        cairo_set_operator(m_cairo, cairoOperator(layer.blend));
        cairo_set_source(m_cairo, picture);
        cairo_paint_with_alpha(m_cairo, layer.alpha);
        cairo_restore(m_cairo);
    }
    cairo_pattern_destroy(picture);
}

rt::Ref<CGContext> CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
    size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo)
{
    if (bitsPerComponent != 8 || (space && space->model != kCGColorSpaceModelRGB))
        return nullptr;
    if ((bitmapInfo & kCGBitmapByteOrderMask) != kCGBitmapByteOrder32Little)
        return nullptr;
    uint32_t alpha = bitmapInfo & kCGBitmapAlphaInfoMask;
    if (alpha != kCGImageAlphaPremultipliedFirst && alpha != kCGImageAlphaNoneSkipFirst)
        return nullptr;
    ImageOpacity opacity
        = alpha == kCGImageAlphaNoneSkipFirst ? ImageOpacity::Opaque : ImageOpacity::Transparent;
    if (data)
        return CGContext::makeBitmapOver(
            data, width, height, bytesPerRow == 0 ? width * 4 : bytesPerRow, opacity);
    if (bytesPerRow != 0 && bytesPerRow != width * 4)
        return nullptr;
    return CGContext::makeBitmap(width, height, CGContextOrigin::BottomLeft, 1.0, opacity);
}

rt::Ref<CGImage> CGBitmapContextCreateImage(CGContextRef context)
{
    return context ? context->makeImage() : nullptr;
}

void* CGBitmapContextGetData(CGContextRef context)
{
    return context ? context->bitmapData().data() : nullptr;
}

size_t CGBitmapContextGetWidth(CGContextRef context)
{
    return context ? context->width() : 0;
}

size_t CGBitmapContextGetHeight(CGContextRef context)
{
    return context ? context->height() : 0;
}

size_t CGBitmapContextGetBytesPerRow(CGContextRef context)
{
    return context ? context->bytesPerRow() : 0;
}

RT_IMPLEMENT(CGContext) { }
