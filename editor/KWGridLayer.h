// The lines of the crop grid: a 3 × 3 grid over `gridRect` with thick corner brackets on the
// rectangle grown by one point, stroked in `gridColor` over a soft shadow. A rectangle change may be
// animated ("path" over 0.25 s under the key "kw_gridLayer_contentsRectAnimate", the layer being the
// animation's delegate); the completion of the pending change is called once: at once when not
// animated, else when that animation stops.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGPath.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/CAAnimation.h"
#include "platform/uikit/CAShapeLayer.h"

#include <functional>

class KWGridLayer : public CAShapeLayer {
    RT_CLASS(KWGridLayer, CAShapeLayer)
public:
    using Completion = std::function<void(bool finished)>;

    // A path as an object, for the from and to values of the path animation.
    class PathValue final : public rt::Object {
        RT_CLASS_NAMED(PathValue, "KWGridLayerPathValue", rt::Object)
    public:
        PathValue() = default;
        explicit PathValue(std::optional<CGPath> path)
            : m_path { std::move(path) }
        {
        }
        const std::optional<CGPath>& path() const { return m_path; }

    private:
        std::optional<CGPath> m_path;
    };

    KWGridLayer();
    static rt::Ref<KWGridLayer> layer() { return rt::make<KWGridLayer>(); }

    // Kept for a round form; nothing in the editor switches it on.
    bool isCircle() const { return m_circle; }
    void setCircle(bool circle) { m_circle = circle; }
    rt::Ref<UIColor> bgColor() const { return m_bgColor; }
    void setBgColor(const rt::Ref<UIColor>& color) { m_bgColor = color; }
    rt::Ref<UIColor> gridColor() const { return m_gridColor; }
    void setGridColor(const rt::Ref<UIColor>& color) { m_gridColor = color; }
    const Completion& callback() const { return m_callback; }
    void setCallback(Completion callback) { m_callback = std::move(callback); }
    CGRect gridRect() const { return m_gridRect; }

    void setGridRect(CGRect rect) { setGridRect(rect, false, nullptr); }
    void setGridRect(CGRect rect, bool animated) { setGridRect(rect, animated, nullptr); }
    // A given completion replaces the pending one.
    void setGridRect(CGRect rect, bool animated, Completion completion);

    // The animation's delegate: only the animation under the path key calls the completion.
    void animationDidStop(CAAnimation* animation, bool finished);

    // Sets the fill and stroke colours and answers the grid's path for `gridRect`.
    CGPath drawGrid();

private:
    bool m_circle { false };
    rt::Ref<UIColor> m_bgColor;
    rt::Ref<UIColor> m_gridColor;
    Completion m_callback;
    CGRect m_gridRect {};
};
