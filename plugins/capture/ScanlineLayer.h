// The overlay's scan line: a thin layer that fades in from its left end to full colour in the
// middle and out again to its right end, in the scan-bar colour (red when there is none). The
// overlay moves it up and down with an animation of "transform.translation.y". The weex
// component's line is the same class under its weex name.
#pragma once

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/CALayer.h"

class ScanlineLayer : public CALayer {
    RT_CLASS(ScanlineLayer, CALayer)
public:
    ScanlineLayer() = default;
    static rt::Ref<ScanlineLayer> layer() { return rt::make<ScanlineLayer>(); }

    rt::Ref<UIColor> scanbarColor() const { return m_scanbarColor; }
    // Redraws the line in the new colour.
    void setScanbarColor(rt::Ref<UIColor> color);

    void drawInContext(CGContext& context) override;
    // A device-RGB gradient from `from` at the rectangle's left edge to `to` at its right edge,
    // through its vertical middle, clipped to the rectangle and not drawn beyond its ends.
    static void drawScanGradient(CGContext& context, CGRect rect, const CGColor& from, const CGColor& to);

private:
    rt::Ref<UIColor> m_scanbarColor;
};

// The weex component's name for the same line.
class WXScanlineLayer final : public ScanlineLayer {
    RT_CLASS(WXScanlineLayer, ScanlineLayer)
public:
    WXScanlineLayer() = default;
};
