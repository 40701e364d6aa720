#include "platform/uikit/CAShapeLayer.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

double CAShapeLayer::clampUnit(double value, double fallback)
{
    return std::isnan(value) ? fallback : std::clamp(value, 0.0, 1.0);
}

namespace {

// The length of cairo's current path, flattened.
double pathLength(cairo_t* cr)
{
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    double length = 0;
    double x = 0, y = 0, startX = 0, startY = 0;
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t* data = &flat->data[i];
        switch (data->header.type) {
        case CAIRO_PATH_MOVE_TO:
            x = startX = data[1].point.x;
            y = startY = data[1].point.y;
            break;
        case CAIRO_PATH_LINE_TO:
            length += std::hypot(data[1].point.x - x, data[1].point.y - y);
            x = data[1].point.x;
            y = data[1].point.y;
            break;
        case CAIRO_PATH_CLOSE_PATH:
            length += std::hypot(startX - x, startY - y);
            x = startX;
            y = startY;
            break;
        case CAIRO_PATH_CURVE_TO:
            break; // a flat path has none
        }
    }
    cairo_path_destroy(flat);
    return length;
}

} // namespace

void CAShapeLayer::drawInContext(CGContext& context)
{
    if (!m_path || m_path->isEmpty())
        return;
    cairo_t* cr = context.cairoContext();
    cairo_save(cr);
    cairo_new_path(cr);
    m_path->appendTo(cr);
    if (m_fillColor && m_fillColor->alpha() > 0) {
        cairo_set_fill_rule(
            cr, m_fillRule == kCAFillRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        context.setCairoSource(*m_fillColor);
        cairo_fill_preserve(cr);
    }
    if (m_strokeColor && m_strokeColor->alpha() > 0 && m_lineWidth > 0 && m_strokeEnd > m_strokeStart) {
        cairo_set_line_width(cr, m_lineWidth);
        cairo_set_line_cap(cr,
            m_lineCap == kCALineCapRound        ? CAIRO_LINE_CAP_ROUND
                : m_lineCap == kCALineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr,
            m_lineJoin == kCALineJoinRound       ? CAIRO_LINE_JOIN_ROUND
                : m_lineJoin == kCALineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                 : CAIRO_LINE_JOIN_MITER);
        if (m_strokeStart > 0 || m_strokeEnd < 1) {
            // One dash from the start fraction to the end fraction, with a gap longer than the path.
            double length = pathLength(cr);
            double shown = (m_strokeEnd - m_strokeStart) * length;
            double gap = 2 * length + 1;
            double dashes[] = { shown, gap };
            cairo_set_dash(cr, dashes, 2, shown + gap - m_strokeStart * length);
        }
        context.setCairoSource(*m_strokeColor);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

void CAGradientLayer::drawInContext(CGContext& context)
{
    if (m_colors.empty())
        return;
    CGRect b = bounds();
    cairo_t* cr = context.cairoContext();
    auto at = [&](CGPoint unit) {
        return CGPoint { b.origin.x + unit.x * b.size.width, b.origin.y + unit.y * b.size.height };
    };
    CGPoint start = at(m_startPoint);
    CGPoint end = at(m_endPoint);
    cairo_pattern_t* pattern = m_type == kCAGradientLayerRadial
        ? cairo_pattern_create_radial(
            start.x, start.y, 0, start.x, start.y, std::hypot(end.x - start.x, end.y - start.y))
        : cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    const bool given = m_locations.size() == m_colors.size();
    for (size_t i = 0; i < m_colors.size(); ++i) {
        double offset
            = given ? m_locations[i] : (m_colors.size() == 1 ? 0 : double(i) / double(m_colors.size() - 1));
        auto rgba = m_colors[i].rgba();
        cairo_pattern_add_color_stop_rgba(
            pattern, std::clamp(offset, 0.0, 1.0), rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
}

namespace {
rt::Ref<CAShapeLayer> makeShape(rt::Class*)
{
    return CAShapeLayer::layer();
}
rt::Ref<CAGradientLayer> makeGradient(rt::Class*)
{
    return CAGradientLayer::layer();
}
} // namespace

RT_IMPLEMENT(CAShapeLayer)
{
    cls.classMethod<&makeShape>("layer");
    cls.property<&CAShapeLayer::lineWidth, &CAShapeLayer::setLineWidth>("lineWidth");
    cls.property<&CAShapeLayer::strokeStart, &CAShapeLayer::setStrokeStart>("strokeStart");
    cls.property<&CAShapeLayer::strokeEnd, &CAShapeLayer::setStrokeEnd>("strokeEnd");
}

RT_IMPLEMENT(CAGradientLayer)
{
    cls.classMethod<&makeGradient>("layer");
    cls.property<&CAGradientLayer::startPoint, &CAGradientLayer::setStartPoint>("startPoint");
    cls.property<&CAGradientLayer::endPoint, &CAGradientLayer::setEndPoint>("endPoint");
}
