// The dimming around the crop: a shape layer filled even-odd over its bounds with a clear hole at
// `maskRect`, so everything outside the hole is dimmed by the fill colour. Showing a hole or
// clearing it can fade the layer in ("opacity" from 0 to 1 over 0.25 s, under the key
// "kw_maskLayer_opacityAnimate").
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGColor.h"
#include "platform/coregraphics/CGPath.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/CAShapeLayer.h"

#include <optional>

class KWGridMaskLayer : public CAShapeLayer {
    RT_CLASS(KWGridMaskLayer, CAShapeLayer)
public:
    KWGridMaskLayer();
    static rt::Ref<KWGridMaskLayer> layer() { return rt::make<KWGridMaskLayer>(); }

    // Kept for a round hole; nothing in the editor switches it on.
    bool isCircle() const { return m_circle; }
    void setCircle(bool circle) { m_circle = circle; }
    // The fill colour; setting it also turns the fill rule to even-odd.
    std::optional<CGColor> maskColor() const { return fillColor(); }
    void setMaskColor(std::optional<CGColor> color);
    CGRect maskRect() const { return m_maskRect; }
    // The zero rectangle clears the mask (nothing is filled). A rectangle with a non-finite value
    // counts as the zero rectangle: there is no hole to cut at infinity.
    void setMaskRect(CGRect rect) { setMaskRect(rect, false); }
    void setMaskRect(CGRect rect, bool animated);
    void clearMask() { clearMaskWithAnimated(false); }
    void clearMaskWithAnimated(bool animated) { setMaskRect(CGRect {}, animated); }

    // The bounds and the hole: everything outside the hole is filled.
    CGPath newDrawGrid() const;
    // The bounds twice: nothing is filled.
    CGPath newDrawClearGrid() const;

private:
    bool m_circle { false };
    CGRect m_maskRect {};
};
