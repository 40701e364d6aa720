#include "editor/KWGridMaskLayer.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/CAAnimation.h"

#include <cmath>

namespace {

constexpr const char* kOpacityAnimationKey = "kw_maskLayer_opacityAnimate";

bool isFiniteMaskRect(CGRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width)
        && std::isfinite(r.size.height);
}

} // namespace

KWGridMaskLayer::KWGridMaskLayer()
{
    setContentsScale(cg::mainScreenScale());
}

void KWGridMaskLayer::setMaskColor(std::optional<CGColor> color)
{
    setFillColor(color);
    setFillRule(kCAFillRuleEvenOdd);
}

CGPath KWGridMaskLayer::newDrawGrid() const
{
    CGPath path;
    path.addRect(bounds());
    path.addRect(m_maskRect);
    return path;
}

CGPath KWGridMaskLayer::newDrawClearGrid() const
{
    CGPath path;
    path.addRect(bounds());
    path.addRect(bounds());
    return path;
}

void KWGridMaskLayer::setMaskRect(CGRect rect, bool animated)
{
    m_maskRect = isFiniteMaskRect(rect) ? rect : CGRect {};
    CGPath path = m_maskRect == CGRect {} ? newDrawClearGrid() : newDrawGrid();
    auto key = NSString::string(kOpacityAnimationKey);
    removeAnimationForKey(key);
    if (animated) {
        auto fade = CABasicAnimation::animationWithKeyPath("opacity");
        fade->setFromValue(NSNumber::numberWithInt(0));
        fade->setToValue(NSNumber::numberWithInt(1));
        fade->setDuration(0.25);
        addAnimation(fade, key);
    }
    setPath(std::move(path));
}

namespace {
void setMaskRectAnimated(KWGridMaskLayer* layer, CGRect rect, bool animated)
{
    layer->setMaskRect(rect, animated);
}
void setMaskRectPlain(KWGridMaskLayer* layer, CGRect rect)
{
    layer->setMaskRect(rect);
}
} // namespace

RT_IMPLEMENT(KWGridMaskLayer)
{
    cls.property<&KWGridMaskLayer::isCircle, &KWGridMaskLayer::setCircle>(
        "circle", rt::Ownership::Assign, "isCircle");
    cls.property<&KWGridMaskLayer::maskRect, &setMaskRectPlain>("maskRect");
    cls.method<&setMaskRectAnimated>("setMaskRect:animated:");
    cls.method<&KWGridMaskLayer::clearMask>("clearMask");
    cls.method<&KWGridMaskLayer::clearMaskWithAnimated>("clearMaskWithAnimated:");
}
