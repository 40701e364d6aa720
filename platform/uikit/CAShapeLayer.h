// Layers that draw for themselves: a shape (a path filled and stroked) and a gradient.
#pragma once

#include "platform/coregraphics/CGContext.h"
#include "platform/uikit/CALayer.h"

#include <optional>
#include <vector>

inline constexpr std::string_view kCAFillRuleNonZero = "non-zero";
inline constexpr std::string_view kCAFillRuleEvenOdd = "even-odd";
inline constexpr std::string_view kCALineCapButt = "butt";
inline constexpr std::string_view kCALineCapRound = "round";
inline constexpr std::string_view kCALineCapSquare = "square";
inline constexpr std::string_view kCALineJoinMiter = "miter";
inline constexpr std::string_view kCALineJoinRound = "round";
inline constexpr std::string_view kCALineJoinBevel = "bevel";
inline constexpr std::string_view kCAGradientLayerAxial = "axial";
inline constexpr std::string_view kCAGradientLayerRadial = "radial";

// The path in the layer's coordinates (not clipped to the bounds), filled with fillColor (opaque
// black unless set; nothing: no fill) by its fill rule, then stroked with strokeColor (nothing
// unless set) at lineWidth with its caps and joins, between strokeStart and strokeEnd (fractions
// of the path's length, clamped to [0, 1]; nothing when the end is not past the start).
class CAShapeLayer : public CALayer {
    RT_CLASS(CAShapeLayer, CALayer)
public:
    CAShapeLayer() = default;
    static rt::Ref<CAShapeLayer> layer() { return rt::make<CAShapeLayer>(); }

    const std::optional<CGPath>& path() const { return m_path; }
    void setPath(std::optional<CGPath> path) { m_path = std::move(path); }
    const std::optional<CGColor>& fillColor() const { return m_fillColor; }
    void setFillColor(std::optional<CGColor> color) { m_fillColor = color; }
    const std::optional<CGColor>& strokeColor() const { return m_strokeColor; }
    void setStrokeColor(std::optional<CGColor> color) { m_strokeColor = color; }
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width) { m_lineWidth = std::isfinite(width) && width > 0 ? width : 0; }
    const std::string& lineCap() const { return m_lineCap; }
    void setLineCap(std::string_view cap) { m_lineCap = cap; }
    const std::string& lineJoin() const { return m_lineJoin; }
    void setLineJoin(std::string_view join) { m_lineJoin = join; }
    const std::string& fillRule() const { return m_fillRule; }
    void setFillRule(std::string_view rule) { m_fillRule = rule; }
    double strokeStart() const { return m_strokeStart; }
    void setStrokeStart(double value) { m_strokeStart = clampUnit(value, 0); }
    double strokeEnd() const { return m_strokeEnd; }
    void setStrokeEnd(double value) { m_strokeEnd = clampUnit(value, 1); }

    void drawInContext(CGContext& context) override;

private:
    static double clampUnit(double value, double fallback);

    std::optional<CGPath> m_path;
    std::optional<CGColor> m_fillColor { CGColor { kCGColorSpaceModelMonochrome, { 0, 1, 0, 0 } } };
    std::optional<CGColor> m_strokeColor;
    double m_lineWidth { 1 };
    std::string m_lineCap { kCALineCapButt };
    std::string m_lineJoin { kCALineJoinMiter };
    std::string m_fillRule { kCAFillRuleNonZero };
    double m_strokeStart { 0 };
    double m_strokeEnd { 1 };
};

// Fills the bounds with a gradient through `colors` at `locations` (fractions, spread evenly when
// not given or not one per colour), from startPoint to endPoint in unit coordinates of the bounds
// ((0.5, 0) to (0.5, 1) by default: top to bottom); "radial" spreads from the start point to the
// end point's distance. One colour fills evenly; none draws nothing.
class CAGradientLayer : public CALayer {
    RT_CLASS(CAGradientLayer, CALayer)
public:
    CAGradientLayer() = default;
    static rt::Ref<CAGradientLayer> layer() { return rt::make<CAGradientLayer>(); }

    const std::vector<CGColor>& colors() const { return m_colors; }
    void setColors(std::vector<CGColor> colors) { m_colors = std::move(colors); }
    const std::vector<double>& locations() const { return m_locations; }
    void setLocations(std::vector<double> locations) { m_locations = std::move(locations); }
    CGPoint startPoint() const { return m_startPoint; }
    void setStartPoint(CGPoint point) { m_startPoint = point; }
    CGPoint endPoint() const { return m_endPoint; }
    void setEndPoint(CGPoint point) { m_endPoint = point; }
    const std::string& type() const { return m_type; }
    void setType(std::string_view type) { m_type = type; }

    void drawInContext(CGContext& context) override;

private:
    std::vector<CGColor> m_colors;
    std::vector<double> m_locations;
    CGPoint m_startPoint { 0.5, 0 };
    CGPoint m_endPoint { 0.5, 1 };
    std::string m_type { kCAGradientLayerAxial };
};
