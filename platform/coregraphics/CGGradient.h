// Gradients as Core Graphics keeps and draws them: colour stops at locations along an axis. A
// gradient is a value; its colours are kept as red, green, blue and alpha whatever space they were
// given in (colour management is off, see CGColor.h).
//
// Drawing (CGContextDrawLinearGradient) paints the band between the lines through the start and
// end points at right angles to the axis, through the context's state (transform, clip, alpha,
// blend mode); beyond either line nothing is painted unless the options extend the end colour
// there. The current path is left alone.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGColor.h"
#include "platform/coregraphics/CGContext.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

enum CGGradientDrawingOptions : uint32_t {
    kCGGradientDrawsBeforeStartLocation = 1u << 0,
    kCGGradientDrawsAfterEndLocation = 1u << 1,
};

class CGGradient final {
public:
    struct Stop final {
        // Within [0, 1].
        double location { 0 };
        std::array<double, 4> rgba { 0, 0, 0, 0 };
        bool operator==(const Stop&) const = default;
    };

    CGGradient() = default;
    // Stops in the order given; locations are clamped to [0, 1].
    explicit CGGradient(std::vector<Stop> stops);

    const std::vector<Stop>& stops() const { return m_stops; }

private:
    std::vector<Stop> m_stops;
};
using CGGradientRef = const CGGradient*;

// The most stops a gradient takes: more is no gradient anyone draws, and a caller's count is not
// trusted to size an allocation.
inline constexpr size_t kCGGradientMaximumStops = 1024;

// A gradient of `count` colours whose components (two each in a grey space, four in an RGB space)
// follow one another in `components`; `locations` holds one per colour, or is null to spread them
// evenly from 0 to 1. Nothing without a grey or RGB space, components, colours, or with more than
// kCGGradientMaximumStops, or when a component or location is no finite number.
std::optional<CGGradient> CGGradientCreateWithColorComponents(
    CGColorSpaceRef space, const double* components, const double* locations, size_t count);
// The same from colours (pattern colours are refused); `locations` as above, one per colour.
std::optional<CGGradient> CGGradientCreateWithColors(
    CGColorSpaceRef space, std::span<const CGColor> colors, const double* locations);
// Gradients are values: releasing is a no-op kept for code written against the platform.
inline void CGGradientRelease(CGGradientRef) { }

// Paints `gradient` from `start` (location 0) to `end` (location 1); a null gradient, one without
// stops, coinciding or non-finite points paint nothing.
inline void CGContextDrawLinearGradient(
    CGContextRef c, CGGradientRef gradient, CGPoint start, CGPoint end, uint32_t options)
{
    if (c && gradient)
        c->drawLinearGradient(*gradient, start, end, options);
}
