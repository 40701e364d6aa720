#include "editor/unopened/video/KWVideoTrimmerGridLayer.h"

#include "editor/KWGridLayer.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/CAAnimation.h"

KWVideoTrimmerGridLayer::KWVideoTrimmerGridLayer()
{
    setContentsScale(cg::mainScreenScale());
    m_bgColor = UIColor::clearColor();
    m_gridColor = UIColor::whiteColor();
}

void KWVideoTrimmerGridLayer::setGridRect(CGRect rect, bool animated)
{
    if (rect == m_gridRect)
        return;
    m_gridRect = rect;
    CGPath path = drawGrid();
    if (animated) {
        // The crop grid's path value carries both ends of the slide.
        auto animation = CABasicAnimation::animationWithKeyPath("path");
        animation->setDuration(0.25);
        animation->setFromValue(rt::make<KWGridLayer::PathValue>(this->path()));
        animation->setToValue(rt::make<KWGridLayer::PathValue>(path));
        addAnimation(animation, NSString::string("kw_videoGridLayer_contentsRectAnimate"));
    }
    setPath(std::move(path));
}

CGPath KWVideoTrimmerGridLayer::drawGrid()
{
    setFillColor(m_bgColor ? std::optional<CGColor>(m_bgColor->CGColor()) : std::nullopt);
    setStrokeColor(m_gridColor ? std::optional<CGColor>(m_gridColor->CGColor()) : std::nullopt);
    CGPath path;
    path.addRect(m_gridRect);
    return path;
}

namespace {
void trimmerGridLayerSetRect(KWVideoTrimmerGridLayer* layer, CGRect rect)
{
    layer->setGridRect(rect);
}
void trimmerGridLayerSetRectAnimated(KWVideoTrimmerGridLayer* layer, CGRect rect, bool animated)
{
    layer->setGridRect(rect, animated);
}
} // namespace

RT_IMPLEMENT(KWVideoTrimmerGridLayer)
{
    cls.property<&KWVideoTrimmerGridLayer::gridRect, &trimmerGridLayerSetRect>("gridRect");
    cls.method<&trimmerGridLayerSetRectAnimated>("setGridRect:animated:");
    cls.property<&KWVideoTrimmerGridLayer::bgColor, &KWVideoTrimmerGridLayer::setBgColor>(
        "bgColor", rt::Ownership::Strong);
    cls.property<&KWVideoTrimmerGridLayer::gridColor, &KWVideoTrimmerGridLayer::setGridColor>(
        "gridColor", rt::Ownership::Strong);
}
