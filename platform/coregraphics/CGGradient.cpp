#include "platform/coregraphics/CGGradient.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace {

bool allFinite(std::span<const double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

double evenLocation(size_t index, size_t count)
{
    return count == 1 ? 0 : double(index) / double(count - 1);
}

} // namespace

CGGradient::CGGradient(std::vector<Stop> stops)
    : m_stops(std::move(stops))
{
    for (auto& stop : m_stops)
        stop.location = std::clamp(stop.location, 0.0, 1.0);
}

std::optional<CGGradient> CGGradientCreateWithColorComponents(
    CGColorSpaceRef space, const double* components, const double* locations, size_t count)
{
    if (!space || !components || count == 0 || count > kCGGradientMaximumStops)
        return std::nullopt;
    const bool rgb = space->model == kCGColorSpaceModelRGB;
    if (!rgb && space->model != kCGColorSpaceModelMonochrome)
        return std::nullopt;
    const size_t perColour = rgb ? 4 : 2;
    std::span<const double> values(components, count * perColour);
    if (!allFinite(values) || (locations && !allFinite({ locations, count })))
        return std::nullopt;
    std::vector<CGGradient::Stop> stops;
    stops.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const double* c = components + i * perColour;
        CGGradient::Stop stop;
        stop.location = locations ? locations[i] : evenLocation(i, count);
        stop.rgba = rgb ? std::array<double, 4> { c[0], c[1], c[2], c[3] }
                        : std::array<double, 4> { c[0], c[0], c[0], c[1] };
        stops.push_back(stop);
    }
    return CGGradient(std::move(stops));
}

std::optional<CGGradient> CGGradientCreateWithColors(
    CGColorSpaceRef, std::span<const CGColor> colors, const double* locations)
{
    if (colors.empty() || colors.size() > kCGGradientMaximumStops)
        return std::nullopt;
    if (locations && !allFinite({ locations, colors.size() }))
        return std::nullopt;
    std::vector<CGGradient::Stop> stops;
    stops.reserve(colors.size());
    for (size_t i = 0; i < colors.size(); ++i) {
        if (colors[i].isPattern() || !allFinite(colors[i].componentSpan()))
            return std::nullopt;
        stops.push_back({ locations ? locations[i] : evenLocation(i, colors.size()), colors[i].rgba() });
    }
    return CGGradient(std::move(stops));
}

void CGContext::drawLinearGradient(const CGGradient& gradient, CGPoint start, CGPoint end, uint32_t options)
{
    if (gradient.stops().empty() || !canDraw())
        return;
    if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) || !std::isfinite(end.y))
        return;
    const double length = std::hypot(end.x - start.x, end.y - start.y);
    if (!(length > 0) || !std::isfinite(length))
        return;
    cairo_t* cr = m_cairo;

    // The band runs along the axis from the start line to the end line (or on past either), and
    // reaches across far enough to cover whatever the clip leaves.
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    double reach = length + 1;
    for (CGPoint corner : { CGPoint { x1, y1 }, CGPoint { x2, y1 }, CGPoint { x1, y2 }, CGPoint { x2, y2 } })
        reach = std::max(reach, std::hypot(corner.x - start.x, corner.y - start.y) + 1);
    const CGPoint along { (end.x - start.x) / length, (end.y - start.y) / length };
    const CGPoint across { -along.y, along.x };
    const double from = (options & kCGGradientDrawsBeforeStartLocation) ? -reach : 0;
    const double to = length + ((options & kCGGradientDrawsAfterEndLocation) ? reach : 0);
    auto band = [&](cairo_t* c) {
        auto at = [&](double a, double b) {
            return CGPoint { start.x + along.x * a + across.x * b, start.y + along.y * a + across.y * b };
        };
        CGPoint p[] = { at(from, -reach), at(to, -reach), at(to, reach), at(from, reach) };
        cairo_move_to(c, p[0].x, p[0].y);
        for (int i = 1; i < 4; ++i)
            cairo_line_to(c, p[i].x, p[i].y);
        cairo_close_path(c);
    };

    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (const auto& stop : gradient.stops()) {
        auto v = [&](size_t i) { return std::clamp(stop.rgba[i], 0.0, 1.0); };
        cairo_pattern_add_color_stop_rgba(pattern, stop.location, v(0), v(1), v(2), v(3));
    }
    // The band decides where paint goes; padding gives the end colours beyond the ends.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);

    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    render(
        Source::Own,
        [&](cairo_t* c) {
            band(c);
            cairo_fill(c);
        },
        [&](cairo_t* c, double alpha) {
            cairo_save(c);
            band(c);
            cairo_clip(c);
            cairo_set_source(c, pattern);
            cairo_paint_with_alpha(c, alpha);
            cairo_restore(c);
        });
    cairo_new_path(cr);
    if (path->status == CAIRO_STATUS_SUCCESS)
        cairo_append_path(cr, path);
    cairo_path_destroy(path);
    cairo_pattern_destroy(pattern);
}
