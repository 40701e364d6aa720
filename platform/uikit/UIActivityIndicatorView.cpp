#include "platform/uikit/UIActivityIndicatorView.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/UIViewAnimationRecorder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

UIActivityIndicatorView::UIActivityIndicatorView()
    : UIActivityIndicatorView(UIActivityIndicatorViewStyleMedium)
{
}

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
    setActivityIndicatorViewStyle(style);
    CGSize size = intrinsicContentSize();
    setFrame(CGRectMake(0, 0, size.width, size.height));
    setHidden(true);
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(long style)
{
    switch (style) {
    case UIActivityIndicatorViewStyleWhiteLarge:
    case UIActivityIndicatorViewStyleWhite:
    case UIActivityIndicatorViewStyleGray:
    case UIActivityIndicatorViewStyleLarge:
        m_style = static_cast<UIActivityIndicatorViewStyle>(style);
        break;
    default:
        m_style = UIActivityIndicatorViewStyleMedium;
    }
}

void UIActivityIndicatorView::setColor(const rt::Ref<UIColor>& color)
{
    m_color = color;
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    setHidden(hides && !m_animating);
}

void UIActivityIndicatorView::startAnimating()
{
    m_animating = true;
    setHidden(false);
}

void UIActivityIndicatorView::stopAnimating()
{
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
}

double UIActivityIndicatorView::side() const
{
    return m_style == UIActivityIndicatorViewStyleLarge || m_style == UIActivityIndicatorViewStyleWhiteLarge
        ? 37
        : 20;
}

CGSize UIActivityIndicatorView::intrinsicContentSize() const
{
    return CGSizeMake(side(), side());
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const
{
    return intrinsicContentSize();
}

std::string UIActivityIndicatorView::accessibilityValue() const
{
    std::string set = UIView::accessibilityValue();
    if (!set.empty())
        return set;
    return m_animating ? "in progress" : "progress halted";
}

void UIActivityIndicatorView::drawRect(CGRect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    rt::Ref<UIColor> color = m_color;
    if (!color)
        color = m_style == UIActivityIndicatorViewStyleWhite
                || m_style == UIActivityIndicatorViewStyleWhiteLarge
            ? UIColor::whiteColor()
            : UIColor::grayColor();
    CGRect b = bounds();
    double s = std::min(b.size.width, b.size.height);
    CGPoint middle { b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2 };
    double outer = s / 2;
    double inner = outer * 0.45;
    double width = std::max(1.0, s / 10);
    auto rgba = color->CGColor().rgba();
    context->saveGState();
    context->setLineWidth(width);
    context->setLineCap(kCGLineCapRound);
    for (int i = 0; i < 12; ++i) {
        double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 6;
        double fade = 1.0 - 0.7 * (double((12 - i) % 12) / 12.0);
        context->setStrokeColor(CGColorCreateGenericRGB(rgba[0], rgba[1], rgba[2], rgba[3] * fade));
        context->beginPath();
        context->moveToPoint(middle.x + (inner + width / 2) * std::cos(angle),
            middle.y + (inner + width / 2) * std::sin(angle));
        context->addLineToPoint(middle.x + (outer - width / 2) * std::cos(angle),
            middle.y + (outer - width / 2) * std::sin(angle));
        context->strokePath();
    }
    context->restoreGState();
}

UIProgressView::UIProgressView()
    : m_progressTint { UIColor::colorWithRed(0, 122.0 / 255, 1, 1) }
    , m_trackTint { UIColor::colorWithWhite(0.9, 1) }
{
    setOpaque(false);
    setUserInteractionEnabled(false);
}

UIProgressView::UIProgressView(CGRect frame)
    : UIProgressView()
{
    setFrame(frame);
}

void UIProgressView::setProgress(float progress)
{
    m_progress = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
}

void UIProgressView::setProgressAnimated(float progress, bool animated)
{
    if (!animated) {
        setProgress(progress);
        return;
    }
    UIView::animateWithDuration(0.25, [&] {
        setProgress(progress);
        UIViewAnimationRecorder::noteChange(*this, "progress");
    });
}

CGSize UIProgressView::intrinsicContentSize() const
{
    return CGSizeMake(UIViewNoIntrinsicMetric, 4);
}

CGSize UIProgressView::sizeThatFits(CGSize) const
{
    return CGSizeMake(bounds().size.width, 4);
}

std::string UIProgressView::accessibilityValue() const
{
    std::string set = UIView::accessibilityValue();
    if (!set.empty())
        return set;
    return std::to_string(std::lround(m_progress * 100)) + "%";
}

void UIProgressView::drawRect(CGRect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGRect b = bounds();
    double radius = std::min(b.size.height / 2, b.size.width / 2);
    if (m_trackTint) {
        context->setFillColor(m_trackTint->CGColor());
        context->addRoundedRect(b, radius, radius);
        context->fillPath();
    }
    if (m_progressTint && m_progress > 0) {
        CGRect filled = b;
        filled.size.width *= m_progress;
        context->setFillColor(m_progressTint->CGColor());
        context->addRoundedRect(filled, std::min(radius, filled.size.width / 2), radius);
        context->fillPath();
    }
}

RT_IMPLEMENT(UIActivityIndicatorView)
{
    cls.method<&UIActivityIndicatorView::startAnimating>("startAnimating");
    cls.method<&UIActivityIndicatorView::stopAnimating>("stopAnimating");
    cls.property<&UIActivityIndicatorView::isAnimating>("animating", rt::Ownership::Assign, "isAnimating");
    cls.property<&UIActivityIndicatorView::hidesWhenStopped, &UIActivityIndicatorView::setHidesWhenStopped>(
        "hidesWhenStopped");
    cls.property<&UIActivityIndicatorView::color, &UIActivityIndicatorView::setColor>(
        "color", rt::Ownership::Strong);
}

RT_IMPLEMENT(UIProgressView)
{
    cls.property<&UIProgressView::progress, &UIProgressView::setProgress>("progress");
    cls.method<&UIProgressView::setProgressAnimated>("setProgress:animated:");
}
