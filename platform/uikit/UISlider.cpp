#include "platform/uikit/UISlider.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/UIViewAnimationRecorder.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kThumb = 28;
constexpr double kTrack = 2;
constexpr double kDot = 7;
constexpr double kDotGap = 9;

rt::Ref<UIColor> systemBlue()
{
    return UIColor::colorWithRed(0, 122.0 / 255, 1, 1);
}
} // namespace

UISlider::UISlider()
    : m_minimumTint { systemBlue() }
    , m_maximumTint { UIColor::colorWithWhite(0.85, 1) }
    , m_thumbTint { UIColor::whiteColor() }
{
    setOpaque(false);
}

UISlider::UISlider(CGRect frame)
    : UISlider()
{
    setFrame(frame);
}

void UISlider::setValue(float value)
{
    if (std::isnan(value))
        return;
    m_value = std::clamp(value, m_minimum, m_maximum);
}

void UISlider::setValueAnimated(float value, bool animated)
{
    if (!animated) {
        setValue(value);
        return;
    }
    UIView::animateWithDuration(0.25, [&] {
        setValue(value);
        UIViewAnimationRecorder::noteChange(*this, "value");
    });
}

void UISlider::setValueFromUser(float value)
{
    float before = m_value;
    setValue(value);
    if (m_value != before)
        sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISlider::setMinimumValue(float value)
{
    if (std::isnan(value))
        return;
    m_minimum = value;
    m_maximum = std::max(m_maximum, m_minimum);
    setValue(m_value);
}

void UISlider::setMaximumValue(float value)
{
    if (std::isnan(value))
        return;
    m_maximum = value;
    m_minimum = std::min(m_minimum, m_maximum);
    setValue(m_value);
}

void UISlider::setThumbImage(const rt::Ref<UIImage>& image, unsigned long)
{
    m_thumbImage = image;
}

CGRect UISlider::thumbRect() const
{
    CGRect b = bounds();
    double fraction = m_maximum > m_minimum ? (m_value - m_minimum) / (m_maximum - m_minimum) : 0;
    double x = b.origin.x + fraction * std::max(0.0, b.size.width - kThumb);
    return CGRectMake(x, b.origin.y + (b.size.height - kThumb) / 2, kThumb, kThumb);
}

CGSize UISlider::intrinsicContentSize() const
{
    return CGSizeMake(UIViewNoIntrinsicMetric, 31);
}

CGSize UISlider::sizeThatFits(CGSize) const
{
    return CGSizeMake(bounds().size.width, 31);
}

std::string UISlider::accessibilityValue() const
{
    std::string set = UIView::accessibilityValue();
    if (!set.empty())
        return set;
    double fraction = m_maximum > m_minimum ? (m_value - m_minimum) / (m_maximum - m_minimum) : 0;
    return std::to_string(std::lround(fraction * 100)) + "%";
}

void UISlider::drawRect(CGRect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGRect b = bounds();
    CGRect thumb = thumbRect();
    double middleY = b.origin.y + b.size.height / 2;
    double split = thumb.origin.x + kThumb / 2;
    CGRect left = CGRectMake(b.origin.x + kThumb / 2, middleY - kTrack / 2,
        std::max(0.0, split - b.origin.x - kThumb / 2), kTrack);
    CGRect right = CGRectMake(
        split, middleY - kTrack / 2, std::max(0.0, b.origin.x + b.size.width - kThumb / 2 - split), kTrack);
    if (m_maximumTint) {
        context->setFillColor(m_maximumTint->CGColor());
        context->fillRect(right);
    }
    if (m_minimumTint) {
        context->setFillColor(m_minimumTint->CGColor());
        context->fillRect(left);
    }
    if (m_thumbImage) {
        CGSize size = m_thumbImage->size();
        m_thumbImage->drawInRect(CGRectMake(CGRectGetMidX(thumb) - size.width / 2,
            CGRectGetMidY(thumb) - size.height / 2, size.width, size.height));
        return;
    }
    // The thumb, with a faint outline standing in for its shadow.
    context->setFillColor(m_thumbTint ? m_thumbTint->CGColor() : UIColor::whiteColor()->CGColor());
    context->fillEllipseInRect(CGRectInset(thumb, 0.5, 0.5));
    context->setStrokeColor(CGColorCreateGenericGray(0, 0.15));
    context->setLineWidth(0.5);
    context->strokeEllipseInRect(CGRectInset(thumb, 0.5, 0.5));
}

UIPageControl::UIPageControl()
    : m_tint { UIColor::colorWithWhite(1, 0.35) }
    , m_currentTint { UIColor::whiteColor() }
{
    setOpaque(false);
}

UIPageControl::UIPageControl(CGRect frame)
    : UIPageControl()
{
    setFrame(frame);
}

void UIPageControl::setNumberOfPages(long pages)
{
    m_pages = std::max(0L, pages);
    setCurrentPage(m_current);
}

void UIPageControl::setCurrentPage(long page)
{
    m_current = std::clamp(page, 0L, std::max(0L, m_pages - 1));
}

void UIPageControl::stepFromUser(bool forward)
{
    long before = m_current;
    setCurrentPage(m_current + (forward ? 1 : -1));
    if (m_current != before)
        sendActionsForControlEvents(UIControlEventValueChanged);
}

CGSize UIPageControl::sizeForNumberOfPages(long pages) const
{
    pages = std::max(0L, pages);
    return CGSizeMake(pages ? double(pages) * kDot + double(pages - 1) * kDotGap : 0, 37);
}

CGSize UIPageControl::intrinsicContentSize() const
{
    return sizeForNumberOfPages(m_pages);
}

CGSize UIPageControl::sizeThatFits(CGSize) const
{
    return sizeForNumberOfPages(m_pages);
}

std::string UIPageControl::accessibilityValue() const
{
    std::string set = UIView::accessibilityValue();
    if (!set.empty())
        return set;
    if (m_pages == 0)
        return {};
    return "page " + std::to_string(m_current + 1) + " of " + std::to_string(m_pages);
}

void UIPageControl::drawRect(CGRect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context || m_pages == 0 || (m_pages == 1 && m_hidesForSinglePage))
        return;
    CGRect b = bounds();
    CGSize size = sizeForNumberOfPages(m_pages);
    double x = b.origin.x + (b.size.width - size.width) / 2;
    double y = b.origin.y + (b.size.height - kDot) / 2;
    for (long i = 0; i < m_pages; ++i) {
        auto& color = i == m_current ? m_currentTint : m_tint;
        if (color) {
            context->setFillColor(color->CGColor());
            context->fillEllipseInRect(CGRectMake(x, y, kDot, kDot));
        }
        x += kDot + kDotGap;
    }
}

UIVisualEffectView::UIVisualEffectView(UIBlurEffectStyle style)
    : m_contentView { rt::make<UIView>() }
{
    setOpaque(false);
    setStyle(style);
    addSubview(m_contentView);
}

void UIVisualEffectView::setStyle(long style)
{
    switch (style) {
    case UIBlurEffectStyleExtraLight:
        setBackgroundColor(UIColor::colorWithWhite(1, 0.85));
        break;
    case UIBlurEffectStyleLight:
        setBackgroundColor(UIColor::colorWithWhite(1, 0.7));
        break;
    case UIBlurEffectStyleRegular:
        setBackgroundColor(UIColor::colorWithWhite(1, 0.6));
        break;
    case UIBlurEffectStyleProminent:
        setBackgroundColor(UIColor::colorWithWhite(1, 0.75));
        break;
    default:
        style = UIBlurEffectStyleDark;
        setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
    }
    m_style = static_cast<UIBlurEffectStyle>(style);
}

void UIVisualEffectView::layoutSubviews()
{
    m_contentView->setFrame(bounds());
}

RT_IMPLEMENT(UISlider)
{
    cls.property<&UISlider::value, &UISlider::setValue>("value");
    cls.property<&UISlider::minimumValue, &UISlider::setMinimumValue>("minimumValue");
    cls.property<&UISlider::maximumValue, &UISlider::setMaximumValue>("maximumValue");
    cls.method<&UISlider::setValueAnimated>("setValue:animated:");
}

RT_IMPLEMENT(UIPageControl)
{
    cls.property<&UIPageControl::numberOfPages, &UIPageControl::setNumberOfPages>("numberOfPages");
    cls.property<&UIPageControl::currentPage, &UIPageControl::setCurrentPage>("currentPage");
}

RT_IMPLEMENT(UIVisualEffectView)
{
    cls.property<&UIVisualEffectView::contentView>("contentView", rt::Ownership::Strong);
}
