#include "platform/uikit/CALayer.h"

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewAnimationRecorder.h"
#include "platform/uikit/UIViewRenderer.h"

#include <algorithm>
#include <cmath>

CALayer::CALayer(UIView* view)
    : m_view { rt::Ref<UIView>(view) }
{
}

rt::Ref<UIView> CALayer::delegate() const
{
    return m_view.lock();
}

void CALayer::setCornerRadius(double radius)
{
    m_cornerRadius = std::isfinite(radius) && radius > 0 ? radius : 0;
}

void CALayer::setBorderWidth(double width)
{
    m_borderWidth = std::isfinite(width) && width > 0 ? width : 0;
}

void CALayer::setOpacity(float opacity)
{
    m_opacity = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
}

CGRect CALayer::bounds() const
{
    auto view = delegate();
    return view ? view->bounds() : CGRect {};
}

CGRect CALayer::frame() const
{
    auto view = delegate();
    return view ? view->frame() : CGRect {};
}

CGAffineTransform CALayer::affineTransform() const
{
    auto view = delegate();
    return view ? view->transform() : CGAffineTransform {};
}

void CALayer::setAffineTransform(CGAffineTransform transform)
{
    if (auto view = delegate())
        view->setTransform(transform);
}

void CALayer::removeAllAnimations()
{
    if (auto view = delegate())
        UIViewAnimationRecorder::removeAnimations(*view);
}

void CALayer::renderInContext(CGContext& context)
{
    if (auto view = delegate())
        UIViewRenderer::drawLayerTree(*view, context);
}

RT_IMPLEMENT(CALayer)
{
    cls.property<&CALayer::cornerRadius, &CALayer::setCornerRadius>("cornerRadius");
    cls.property<&CALayer::borderWidth, &CALayer::setBorderWidth>("borderWidth");
    cls.property<&CALayer::masksToBounds, &CALayer::setMasksToBounds>("masksToBounds");
    cls.property<&CALayer::opacity, &CALayer::setOpacity>("opacity");
    cls.property<&CALayer::contents, &CALayer::setContents>("contents", rt::Ownership::Strong);
    cls.property<&CALayer::delegate>("delegate", rt::Ownership::Weak);
    cls.property<&CALayer::bounds>("bounds");
    cls.property<&CALayer::frame>("frame");
    cls.property<&CALayer::affineTransform, &CALayer::setAffineTransform>("affineTransform");
    cls.method<&CALayer::removeAllAnimations>("removeAllAnimations");
}
