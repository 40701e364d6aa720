// The outline of the trimmer's range: a shape layer stroking `gridRect` in `gridColor` over a
// `bgColor` fill. A new rectangle may slide into place ("path" over 0.25 s under the key
// "kw_videoGridLayer_contentsRectAnimate"); setting the rectangle it already has does nothing.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGPath.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/CAShapeLayer.h"

class KWVideoTrimmerGridLayer : public CAShapeLayer {
    RT_CLASS(KWVideoTrimmerGridLayer, CAShapeLayer)
public:
    // A clear fill, a white stroke, drawn at the main screen's scale.
    KWVideoTrimmerGridLayer();
    static rt::Ref<KWVideoTrimmerGridLayer> layer() { return rt::make<KWVideoTrimmerGridLayer>(); }

    rt::Ref<UIColor> bgColor() const { return m_bgColor; }
    void setBgColor(const rt::Ref<UIColor>& color) { m_bgColor = color; }
    rt::Ref<UIColor> gridColor() const { return m_gridColor; }
    void setGridColor(const rt::Ref<UIColor>& color) { m_gridColor = color; }
    CGRect gridRect() const { return m_gridRect; }
    void setGridRect(CGRect rect) { setGridRect(rect, false); }
    void setGridRect(CGRect rect, bool animated);

    // Sets the fill and stroke colours and answers the outline of `gridRect`.
    CGPath drawGrid();

private:
    rt::Ref<UIColor> m_bgColor;
    rt::Ref<UIColor> m_gridColor;
    CGRect m_gridRect {};
};
