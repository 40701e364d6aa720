#include "platform/uikit/ProgressHUD.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

dsp::Clock::duration seconds(double value)
{
    return std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(value));
}

constexpr double kFadeDuration = 0.3;
constexpr double kSpacing = 4;

} // namespace

// The determinate indicators: a pie or a ring (37 points), or a bar (120 × 10).
class ProgressHUDIndicator final : public UIView {
    RT_CLASS(ProgressHUDIndicator, UIView)
public:
    ProgressHUDIndicator() { setOpaque(false); }
    ProgressHUDMode mode { ProgressHUDModeDeterminate };
    float progress { 0 };
    rt::Ref<UIColor> color;

    CGSize intrinsicContentSize() const override
    {
        return mode == ProgressHUDModeDeterminateHorizontalBar ? CGSizeMake(120, 10) : CGSizeMake(37, 37);
    }

    void drawRect(CGRect) override
    {
        CGContextRef context = UIGraphicsGetCurrentContext();
        if (!context || !color)
            return;
        CGRect b = bounds();
        const CGColor ink = color->CGColor();
        if (mode == ProgressHUDModeDeterminateHorizontalBar) {
            // An outline, and the filled part inside it.
            double radius = b.size.height / 2;
            context->setStrokeColor(ink);
            context->setLineWidth(2);
            context->addRoundedRect(CGRectInset(b, 1, 1), radius - 1, radius - 1);
            context->strokePath();
            CGRect inner = CGRectInset(b, 3, 3);
            inner.size.width *= progress;
            if (inner.size.width > 0) {
                context->setFillColor(ink);
                double r = std::min(inner.size.height, inner.size.width) / 2;
                context->addRoundedRect(inner, r, r);
                context->fillPath();
            }
            return;
        }
        CGPoint middle { b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2 };
        double start = -std::numbers::pi / 2;
        double end = start + 2 * std::numbers::pi * progress;
        if (mode == ProgressHUDModeAnnularDeterminate) {
            const double thickness = 4;
            double radius = (std::min(b.size.width, b.size.height) - thickness) / 2;
            auto rgba = ink.rgba();
            context->setLineWidth(thickness);
            context->setStrokeColor(CGColorCreateGenericRGB(rgba[0], rgba[1], rgba[2], rgba[3] * 0.1));
            context->beginPath();
            context->addArc(
                middle.x, middle.y, radius, 0, 2 * std::numbers::pi, ArcDirection::IncreasingAngle);
            context->strokePath();
            if (progress > 0) {
                context->setStrokeColor(ink);
                context->setLineCap(kCGLineCapRound);
                context->beginPath();
                context->addArc(middle.x, middle.y, radius, start, end, ArcDirection::IncreasingAngle);
                context->strokePath();
            }
            return;
        }
        double radius = std::min(b.size.width, b.size.height) / 2 - 1;
        context->setStrokeColor(ink);
        context->setLineWidth(2);
        context->beginPath();
        context->addArc(middle.x, middle.y, radius, 0, 2 * std::numbers::pi, ArcDirection::IncreasingAngle);
        context->strokePath();
        if (progress > 0) {
            context->setFillColor(ink);
            context->beginPath();
            context->moveToPoint(middle.x, middle.y);
            context->addArc(middle.x, middle.y, radius - 3, start, end, ArcDirection::IncreasingAngle);
            context->closePath();
            context->fillPath();
        }
    }
};

RT_IMPLEMENT(ProgressHUDIndicator) { }

ProgressHUD::ProgressHUD()
    : m_bezel { rt::make<UIView>() }
    , m_label { rt::make<UILabel>() }
    , m_detailsLabel { rt::make<UILabel>() }
    , m_contentColor { UIColor::whiteColor() }
{
    setOpaque(false);
    setAlpha(0);
    setHidden(true);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_bezel->setBackgroundColor(UIColor::colorWithWhite(0, 0.8));
    m_bezel->layer()->setCornerRadius(5);
    m_bezel->setClipsToBounds(true);
    addSubview(m_bezel);
    m_label->setFont(UIFont::boldSystemFontOfSize(16));
    m_label->setTextAlignment(NSTextAlignmentCenter);
    m_detailsLabel->setFont(UIFont::boldSystemFontOfSize(12));
    m_detailsLabel->setTextAlignment(NSTextAlignmentCenter);
    m_detailsLabel->setNumberOfLines(0);
    m_bezel->addSubview(m_label);
    m_bezel->addSubview(m_detailsLabel);
    setContentColor(m_contentColor);
    updateIndicator();
}

rt::Ref<ProgressHUD> ProgressHUD::HUDWithView(UIView* view)
{
    auto hud = rt::make<ProgressHUD>();
    if (view)
        hud->setFrame(view->bounds());
    return hud;
}

rt::Ref<ProgressHUD> ProgressHUD::showHUDAddedTo(UIView* view, bool animated)
{
    auto hud = HUDWithView(view);
    hud->setRemoveFromSuperViewOnHide(true);
    if (view)
        view->addSubview(hud);
    hud->showAnimated(animated);
    return hud;
}

rt::Ref<ProgressHUD> ProgressHUD::HUDForView(UIView* view)
{
    if (!view)
        return nullptr;
    auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto hud = rt::dynamicCast<ProgressHUD>(*it); hud && !hud->m_finished)
            return hud;
    }
    return nullptr;
}

bool ProgressHUD::hideHUDForView(UIView* view, bool animated)
{
    auto hud = HUDForView(view);
    if (!hud)
        return false;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hideAnimated(animated);
    return true;
}

void ProgressHUD::setMode(long mode)
{
    m_mode = mode >= ProgressHUDModeIndeterminate && mode <= ProgressHUDModeText
        ? static_cast<ProgressHUDMode>(mode)
        : ProgressHUDModeIndeterminate;
    updateIndicator();
}

void ProgressHUD::setProgress(float progress)
{
    m_progress = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    if (auto indicator = rt::dynamicCast<ProgressHUDIndicator>(m_indicator))
        indicator->progress = m_progress;
}

void ProgressHUD::setCustomView(const rt::Ref<UIView>& view)
{
    m_customView = view;
    updateIndicator();
}

void ProgressHUD::setContentColor(const rt::Ref<UIColor>& color)
{
    m_contentColor = color ? color : UIColor::whiteColor();
    m_label->setTextColor(m_contentColor);
    m_detailsLabel->setTextColor(m_contentColor);
    if (auto spinner = rt::dynamicCast<UIActivityIndicatorView>(m_indicator))
        spinner->setColor(m_contentColor);
    if (auto indicator = rt::dynamicCast<ProgressHUDIndicator>(m_indicator))
        indicator->color = m_contentColor;
}

void ProgressHUD::setMinSize(CGSize size)
{
    m_minSize = { std::max(0.0, size.width), std::max(0.0, size.height) };
    setNeedsLayout();
}

void ProgressHUD::setSquare(bool square)
{
    m_square = square;
    setNeedsLayout();
}

void ProgressHUD::setMargin(double margin)
{
    m_margin = std::isfinite(margin) && margin > 0 ? margin : 0;
    setNeedsLayout();
}

void ProgressHUD::setOffset(CGPoint offset)
{
    m_offset = offset;
    setNeedsLayout();
}

void ProgressHUD::updateIndicator()
{
    if (m_indicator)
        m_indicator->removeFromSuperview();
    m_indicator = nullptr;
    switch (m_mode) {
    case ProgressHUDModeIndeterminate: {
        auto spinner = rt::make<UIActivityIndicatorView>(UIActivityIndicatorViewStyleLarge);
        spinner->startAnimating();
        m_indicator = spinner;
        break;
    }
    case ProgressHUDModeDeterminate:
    case ProgressHUDModeAnnularDeterminate:
    case ProgressHUDModeDeterminateHorizontalBar: {
        auto indicator = rt::make<ProgressHUDIndicator>();
        indicator->mode = m_mode;
        indicator->progress = m_progress;
        m_indicator = indicator;
        break;
    }
    case ProgressHUDModeCustomView:
        m_indicator = m_customView;
        break;
    case ProgressHUDModeText:
        break;
    }
    if (m_indicator)
        m_bezel->addSubview(m_indicator);
    setContentColor(m_contentColor);
    setNeedsLayout();
}

void ProgressHUD::layoutSubviews()
{
    CGRect b = bounds();
    double maxWidth = std::max(0.0, b.size.width - 2 * m_margin);
    auto sizeOf = [&](UIView* view) -> CGSize {
        if (!view || view->isHidden())
            return {};
        if (view == m_label.get() || view == m_detailsLabel.get()) {
            auto label = static_cast<UILabel*>(view);
            if (label->text().empty())
                return {};
            CGSize fit = label->sizeThatFits(CGSizeMake(maxWidth, 0));
            return { std::min(fit.width, maxWidth), fit.height };
        }
        CGSize intrinsic = view->intrinsicContentSize();
        if (intrinsic.width < 0 || intrinsic.height < 0)
            return view->bounds().size;
        return intrinsic;
    };
    std::vector<std::pair<UIView*, CGSize>> items;
    for (UIView* view : { m_indicator.get(), static_cast<UIView*>(m_label.get()),
             static_cast<UIView*>(m_detailsLabel.get()) }) {
        CGSize size = sizeOf(view);
        if (view && size.width > 0 && size.height > 0)
            items.emplace_back(view, size);
    }
    double contentWidth = 0;
    double contentHeight = 0;
    for (auto& [view, size] : items) {
        contentWidth = std::max(contentWidth, size.width);
        contentHeight += size.height;
    }
    if (items.size() > 1)
        contentHeight += kSpacing * double(items.size() - 1);
    double width = std::max(contentWidth + 2 * m_margin, m_minSize.width);
    double height = std::max(contentHeight + 2 * m_margin, m_minSize.height);
    if (m_square)
        width = height = std::max(width, height);
    CGPoint middle { b.origin.x + b.size.width / 2 + m_offset.x,
        b.origin.y + b.size.height / 2 + m_offset.y };
    m_bezel->setFrame(
        CGRectMake(std::round(middle.x - width / 2), std::round(middle.y - height / 2), width, height));
    double y = std::round((height - contentHeight) / 2);
    for (auto& [view, size] : items) {
        view->setFrame(CGRectMake(std::round((width - size.width) / 2), y, size.width, size.height));
        y += size.height + kSpacing;
    }
}

void ProgressHUD::didMoveToSuperview()
{
    if (auto superview = this->superview())
        setFrame(superview->bounds());
}

void ProgressHUD::cancelTimers()
{
    for (auto* token : { &m_graceTimer, &m_minShowTimer, &m_delayedHide }) {
        if (token->id)
            dsp::cancelPerform(std::exchange(*token, dsp::PerformToken {}));
    }
}

void ProgressHUD::showAnimated(bool animated)
{
    cancelTimers();
    m_finished = false;
    if (m_graceTime > 0) {
        rt::Ref<ProgressHUD> self(this);
        m_graceTimer = dsp::performAfter(seconds(m_graceTime), [self, animated] {
            self->m_graceTimer = {};
            if (!self->m_finished)
                self->appear(animated);
        });
        return;
    }
    appear(animated);
}

void ProgressHUD::appear(bool animated)
{
    m_showing = true;
    m_shownAt = dsp::Clock::now();
    setHidden(false);
    setNeedsLayout();
    if (animated)
        UIView::animateWithDuration(kFadeDuration, [this] { setAlpha(1); });
    else
        UIView::performWithoutAnimation([this] { setAlpha(1); });
}

void ProgressHUD::hideAnimated(bool animated)
{
    if (m_delayedHide.id)
        dsp::cancelPerform(std::exchange(m_delayedHide, dsp::PerformToken {}));
    m_finished = true;
    if (m_graceTimer.id) {
        // Hidden before it ever showed: nothing appears, but the hide still completes.
        dsp::cancelPerform(std::exchange(m_graceTimer, dsp::PerformToken {}));
        done();
        return;
    }
    if (!m_showing) {
        done();
        return;
    }
    if (m_minShowTime > 0) {
        auto shownFor = dsp::Clock::now() - m_shownAt;
        auto least = seconds(m_minShowTime);
        if (shownFor < least) {
            if (m_minShowTimer.id)
                return;
            rt::Ref<ProgressHUD> self(this);
            m_minShowTimer = dsp::performAfter(least - shownFor, [self, animated] {
                self->m_minShowTimer = {};
                self->disappear(animated);
            });
            return;
        }
    }
    disappear(animated);
}

void ProgressHUD::hideAnimatedAfterDelay(bool animated, double delay)
{
    if (m_delayedHide.id)
        dsp::cancelPerform(m_delayedHide);
    rt::Ref<ProgressHUD> self(this);
    m_delayedHide = dsp::performAfter(seconds(std::max(0.0, delay)), [self, animated] {
        self->m_delayedHide = {};
        self->hideAnimated(animated);
    });
}

void ProgressHUD::disappear(bool animated)
{
    rt::Ref<ProgressHUD> self(this);
    if (!animated) {
        UIView::performWithoutAnimation([this] { setAlpha(0); });
        done();
        return;
    }
    UIView::animateWithDuration(
        kFadeDuration, [this] { setAlpha(0); }, [self](bool) { self->done(); });
}

void ProgressHUD::done()
{
    rt::Ref<ProgressHUD> self(this);
    if (!m_finished)
        return; // shown again meanwhile
    m_showing = false;
    setHidden(true);
    if (m_removeOnHide)
        removeFromSuperview();
    if (auto delegate = m_delegate.lock(); delegate && rt::respondsTo(delegate, rt::sel("hudWasHidden:")))
        rt::send<void>(delegate, rt::sel("hudWasHidden:"), self);
    if (auto completion = m_completion)
        completion();
}

std::string ProgressHUD::accessibilityLabel() const
{
    std::string set = UIView::accessibilityLabel();
    return set.empty() ? m_label->text() : set;
}

namespace {
rt::Ref<ProgressHUD> showAddedTo(rt::Class*, UIView* view, bool animated)
{
    return ProgressHUD::showHUDAddedTo(view, animated);
}
bool hideForView(rt::Class*, UIView* view, bool animated)
{
    return ProgressHUD::hideHUDForView(view, animated);
}
rt::Ref<ProgressHUD> initWithView(ProgressHUD* self, UIView* view)
{
    if (view)
        self->setFrame(view->bounds());
    return rt::Ref<ProgressHUD>(self);
}
} // namespace

RT_IMPLEMENT(ProgressHUD)
{
    cls.classMethod<&showAddedTo>("showHUDAddedTo:animated:");
    cls.classMethod<&hideForView>("hideHUDForView:animated:");
    cls.method<&initWithView>("initWithView:");
    cls.method<&ProgressHUD::showAnimated>("showAnimated:");
    cls.method<&ProgressHUD::hideAnimated>("hideAnimated:");
    cls.method<&ProgressHUD::hideAnimatedAfterDelay>("hideAnimated:afterDelay:");
    cls.property<&ProgressHUD::mode, &ProgressHUD::setMode>("mode");
    cls.property<&ProgressHUD::progress, &ProgressHUD::setProgress>("progress");
    cls.property<&ProgressHUD::label>("label", rt::Ownership::Strong);
    cls.property<&ProgressHUD::detailsLabel>("detailsLabel", rt::Ownership::Strong);
    cls.property<&ProgressHUD::minSize, &ProgressHUD::setMinSize>("minSize");
    cls.property<&ProgressHUD::graceTime, &ProgressHUD::setGraceTime>("graceTime");
    cls.property<&ProgressHUD::minShowTime, &ProgressHUD::setMinShowTime>("minShowTime");
    cls.property<&ProgressHUD::removeFromSuperViewOnHide, &ProgressHUD::setRemoveFromSuperViewOnHide>(
        "removeFromSuperViewOnHide");
    cls.property<&ProgressHUD::delegate, &ProgressHUD::setDelegate>("delegate", rt::Ownership::Weak);
}
