#include "picker/JZQPProgressView.h"

#include "platform/coregraphics/CGPath.h"
#include "platform/coregraphics/UIColor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

JZQPProgressView::JZQPProgressView()
    : m_progressLayer { CAShapeLayer::layer() }
{
    setBackgroundColor(UIColor::clearColor());
    m_progressLayer->setFillColor(UIColor::clearColor()->CGColor());
    m_progressLayer->setStrokeColor(UIColor::whiteColor()->CGColor());
    m_progressLayer->setOpacity(1);
    m_progressLayer->setLineCap(kCALineCapRound);
    m_progressLayer->setLineWidth(5);
    m_progressLayer->setShadowColor(UIColor::blackColor()->CGColor());
    m_progressLayer->setShadowOffset({ 1, 1 });
    m_progressLayer->setShadowOpacity(0.5);
    m_progressLayer->setShadowRadius(2);
    layer()->addSublayer(m_progressLayer);
    updateRing();
}

void JZQPProgressView::setProgress(double progress)
{
    m_progress = progress;
    updateRing();
    layer()->setNeedsDisplay();
}

void JZQPProgressView::drawRect(CGRect)
{
    // The ring is rebuilt as the values change, never while the tree is being drawn (the layer
    // list must not change under the renderer).
}

void JZQPProgressView::boundsDidChange()
{
    updateRing();
}

void JZQPProgressView::layoutSubviews()
{
    updateRing();
}

void JZQPProgressView::updateRing()
{
    CGRect r = bounds();
    m_progressLayer->setFrame(r);
    // A fraction that is no number draws nothing; one past a whole turn draws the whole ring.
    double fraction = std::isfinite(m_progress) ? std::clamp(m_progress, 0.0, 1.0) : 0.0;
    CGPath path;
    double start = -std::numbers::pi / 2;
    path.addArc({ r.size.width / 2, r.size.height / 2 }, r.size.width / 2, start,
        start + 2 * std::numbers::pi * fraction, ArcDirection::IncreasingAngle);
    m_progressLayer->setPath(std::move(path));
}

RT_IMPLEMENT(JZQPProgressView)
{
    cls.property<&JZQPProgressView::progress, &JZQPProgressView::setProgress>("progress");
    cls.property<&JZQPProgressView::progressLayer>("progressLayer", rt::Ownership::Strong);
}
