#include "editor/unopened/stickers/KWStickerProgressView.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/CAAnimation.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// A clockwise arc (on the screen) around (r, r) of radius r − w ÷ 2.
CGPath stickerArcPath(double radius, double lineWidth, double start, double end)
{
    CGPath path;
    path.addArc({ radius, radius }, radius - lineWidth / 2, start, end, ArcDirection::IncreasingAngle);
    return path;
}

} // namespace

KWStickerProgressView::KWStickerProgressView()
    : UIView(CGRectMake(0, 0, kDefaultSide, kDefaultSide))
{
    commonInit();
}

KWStickerProgressView::KWStickerProgressView(CGRect frame)
    : UIView(frame)
{
    commonInit();
}

void KWStickerProgressView::commonInit()
{
    setBackgroundColor(UIColor::clearColor());
    m_circlesSize = CGRect { { 20, 1 }, { 18, 18 } };
    resetProgressView();
}

rt::Ref<CAShapeLayer> KWStickerProgressView::circleLayer(double radius, double lineWidth) const
{
    auto layer = CAShapeLayer::layer();
    CGRect area = bounds();
    layer->setFrame(
        CGRectMake(CGRectGetMidX(area) - radius, CGRectGetMidY(area) - radius, 2 * radius, 2 * radius));
    layer->setFillColor(UIColor::clearColor()->CGColor());
    layer->setBackgroundColor(UIColor::clearColor()->CGColor());
    layer->setStrokeColor(UIColor::whiteColor()->CGColor());
    layer->setLineWidth(lineWidth);
    return layer;
}

void KWStickerProgressView::addBackCircleWithSize(double radius, double lineWidth)
{
    auto ring = circleLayer(radius, lineWidth);
    ring->setPath(stickerArcPath(radius, lineWidth, 0, 2 * kPi));
    ring->setLineCap(kCALineCapRound);
    ring->setStrokeStart(0);
    ring->setStrokeEnd(1);
    m_backCircle = ring;
    layer()->addSublayer(ring);
    stopAnimation();
}

void KWStickerProgressView::addForeCircleWidthSize(double radius, double lineWidth)
{
    auto pie = circleLayer(radius, lineWidth);
    pie->setPath(stickerArcPath(radius, lineWidth, -kPi / 2, 3 * kPi / 2));
    pie->setLineCap(kCALineCapButt);
    pie->setStrokeStart(0);
    pie->setStrokeEnd(0);
    m_foreCircle = pie;
    layer()->addSublayer(pie);
}

void KWStickerProgressView::setProgress(float progress)
{
    m_progress = progress;
    if (std::isnan(progress) || progress < 0)
        return;
    if (!m_backCircle)
        addBackCircleWithSize(m_circlesSize.origin.x, m_circlesSize.origin.y);
    if (!m_foreCircle)
        addForeCircleWidthSize(m_circlesSize.size.width, m_circlesSize.size.height);
    m_foreCircle->setStrokeEnd(progress);
    double end = m_foreCircle->strokeEnd();
    if (end > 0.99) {
        startAnimation();
        m_foreCircle->removeFromSuperlayer();
        m_foreCircle = nullptr;
    } else if (end > 0) {
        stopAnimation();
    } else {
        startAnimation();
    }
}

void KWStickerProgressView::drawBackCircle(bool gap)
{
    if (!m_backCircle)
        return;
    double radius = m_circlesSize.origin.x;
    double lineWidth = m_circlesSize.origin.y;
    m_backCircle->setLineWidth(lineWidth);
    m_backCircle->setPath(stickerArcPath(radius, lineWidth, -kPi / 2, gap ? 1.3 * kPi : 1.5 * kPi));
}

bool KWStickerProgressView::isSpinning() const
{
    return m_backCircle && m_backCircle->animationForKey(NSString::string(kRotationAnimationKey));
}

void KWStickerProgressView::startAnimation()
{
    if (!m_backCircle || isSpinning())
        return;
    drawBackCircle(true);
    auto rotation = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    rotation->setToValue(NSNumber::numberWithDouble(2 * kPi));
    rotation->setDuration(1);
    rotation->setCumulative(true);
    rotation->setRepeatCount(HUGE_VALF);
    rotation->setRemovedOnCompletion(false);
    m_backCircle->addAnimation(rotation, NSString::string(kRotationAnimationKey));
}

void KWStickerProgressView::stopAnimation()
{
    if (!m_backCircle)
        return;
    drawBackCircle(false);
    m_backCircle->removeAllAnimations();
}

void KWStickerProgressView::resetProgressView()
{
    if (m_backCircle)
        m_backCircle->removeFromSuperlayer();
    if (m_foreCircle)
        m_foreCircle->removeFromSuperlayer();
    m_backCircle = nullptr;
    m_foreCircle = nullptr;
    m_progress = 0;
}

void KWStickerProgressView::layoutSubviews()
{
    UIView::layoutSubviews();
    if (m_backCircle) {
        bool spinning = isSpinning();
        m_backCircle->removeFromSuperlayer();
        m_backCircle = nullptr;
        addBackCircleWithSize(m_circlesSize.origin.x, m_circlesSize.origin.y);
        if (spinning)
            startAnimation();
    }
    if (m_foreCircle) {
        m_foreCircle->removeFromSuperlayer();
        m_foreCircle = nullptr;
        addForeCircleWidthSize(m_circlesSize.size.width, m_circlesSize.size.height);
        if (m_progress > 0)
            m_foreCircle->setStrokeEnd(m_progress);
    }
}

RT_IMPLEMENT(KWStickerProgressView)
{
    cls.method<&KWStickerProgressView::progress>("progress");
    cls.method<&KWStickerProgressView::setProgress>("setProgress:");
    cls.method<&KWStickerProgressView::startAnimation>("startAnimation");
    cls.method<&KWStickerProgressView::stopAnimation>("stopAnimation");
    cls.method<&KWStickerProgressView::resetProgressView>("resetProgressView");
    cls.method<&KWStickerProgressView::addBackCircleWithSize>("addBackCircleWithSize:lineWidth:");
    cls.method<&KWStickerProgressView::addForeCircleWidthSize>("addForeCircleWidthSize:lineWidth:");
    cls.method<&KWStickerProgressView::drawBackCircle>("drawBackCircle:");
}
