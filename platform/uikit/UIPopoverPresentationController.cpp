#include "platform/uikit/UIPopoverPresentationController.h"

#include "platform/base/NSArray.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UITextInput.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>

namespace {

// Covers the window behind a popover: takes taps outside it (except on passthrough views) and
// draws the popover's arrow.
class PopoverDimmingView final : public UIControl {
    RT_CLASS_NAMED(PopoverDimmingView, "_UIPopoverDimmingView", UIControl)
public:
    explicit PopoverDimmingView(UIPopoverPresentationController* owner = nullptr)
        : m_owner(owner)
    {
        setOpaque(false);
        addTarget(rt::Ref<PopoverDimmingView>(this), rt::sel("_tappedOutside"), UIControlEventTouchUpInside);
    }
    void tapped()
    {
        if (auto owner = m_owner.lock())
            owner->dismissFromOutsideTap();
    }
    rt::Ref<UIView> hitTest(CGPoint point, const rt::Id& event) override
    {
        if (auto owner = m_owner.lock()) {
            if (auto views = owner->passthroughViews()) {
                for (const rt::Id& item : views->items()) {
                    auto view = rt::dynamicCast<UIView>(item);
                    if (view && view->pointInside(convertPointToView(point, view.get()), nullptr))
                        return nullptr;
                }
            }
        }
        return UIControl::hitTest(point, event);
    }
    void drawRect(CGRect) override
    {
        auto owner = m_owner.lock();
        CGContextRef context = UIGraphicsGetCurrentContext();
        if (!owner || !context || owner->isAdapted())
            return;
        CGRect f = owner->popoverFrame();
        CGRect s = m_source;
        double h = UIPopoverPresentationController::kArrowHeight;
        double midX
            = std::clamp(s.origin.x + s.size.width / 2, f.origin.x + h, f.origin.x + f.size.width - h);
        double midY
            = std::clamp(s.origin.y + s.size.height / 2, f.origin.y + h, f.origin.y + f.size.height - h);
        CGPoint a {}, b {}, tip {};
        switch (owner->arrowDirection()) {
        case UIPopoverArrowDirectionUp:
            a = { midX - h, f.origin.y }, b = { midX + h, f.origin.y }, tip = { midX, f.origin.y - h };
            break;
        case UIPopoverArrowDirectionDown: {
            double y = f.origin.y + f.size.height;
            a = { midX - h, y }, b = { midX + h, y }, tip = { midX, y + h };
            break;
        }
        case UIPopoverArrowDirectionLeft:
            a = { f.origin.x, midY - h }, b = { f.origin.x, midY + h }, tip = { f.origin.x - h, midY };
            break;
        case UIPopoverArrowDirectionRight: {
            double x = f.origin.x + f.size.width;
            a = { x, midY - h }, b = { x, midY + h }, tip = { x + h, midY };
            break;
        }
        default:
            return;
        }
        context->saveGState();
        context->setFillColor(UIColor::whiteColor()->CGColor());
        context->moveToPoint(a.x, a.y);
        context->addLineToPoint(tip.x, tip.y);
        context->addLineToPoint(b.x, b.y);
        context->closePath();
        context->fillPath();
        context->restoreGState();
    }
    void setSource(CGRect source) { m_source = source; }

private:
    rt::Weak<UIPopoverPresentationController> m_owner;
    CGRect m_source {};
};

RT_IMPLEMENT(PopoverDimmingView)
{
    cls.method<&PopoverDimmingView::tapped>("_tappedOutside");
}

} // namespace

UIPopoverPresentationController::UIPopoverPresentationController(UIViewController* presented)
    : m_presented(presented)
{
}

rt::Ref<UIViewController> UIPopoverPresentationController::presentedViewController() const
{
    return m_presented.lock();
}

void UIPopoverPresentationController::setPermittedArrowDirections(unsigned long directions)
{
    m_permittedArrowDirections = directions & UIPopoverArrowDirectionAny;
    if (m_permittedArrowDirections == 0)
        m_permittedArrowDirections = UIPopoverArrowDirectionAny;
}

rt::Ref<NSArray> UIPopoverPresentationController::passthroughViews() const
{
    std::vector<rt::Id> views;
    for (const auto& view : m_passthroughViews) {
        if (auto alive = view.lock())
            views.push_back(alive);
    }
    return views.empty() ? nullptr : rt::make<NSArray>(std::move(views));
}

void UIPopoverPresentationController::setPassthroughViews(const rt::Ref<NSArray>& views)
{
    m_passthroughViews.clear();
    if (!views)
        return;
    for (const rt::Id& item : views->items()) {
        if (auto view = rt::dynamicCast<UIView>(item))
            m_passthroughViews.emplace_back(view);
    }
}

CGRect UIPopoverPresentationController::place(CGRect source, CGSize size, CGRect area)
{
    double h = kArrowHeight;
    double areaRight = area.origin.x + area.size.width;
    double areaBottom = area.origin.y + area.size.height;
    double srcRight = source.origin.x + source.size.width;
    double srcBottom = source.origin.y + source.size.height;
    // The room beside the source on each side, for the popover and its arrow.
    struct Side {
        UIPopoverArrowDirection direction;
        double room;
        bool vertical;
    };
    const Side sides[] = {
        { UIPopoverArrowDirectionUp, areaBottom - srcBottom - h, true },
        { UIPopoverArrowDirectionDown, source.origin.y - h - area.origin.y, true },
        { UIPopoverArrowDirectionLeft, areaRight - srcRight - h, false },
        { UIPopoverArrowDirectionRight, source.origin.x - h - area.origin.x, false },
    };
    const Side* chosen = nullptr;
    const Side* roomiest = nullptr;
    for (const Side& side : sides) {
        if (!(m_permittedArrowDirections & side.direction))
            continue;
        if (!roomiest || side.room > roomiest->room)
            roomiest = &side;
        if (!chosen && side.room >= (side.vertical ? size.height : size.width))
            chosen = &side;
    }
    if (!chosen)
        chosen = roomiest;
    m_arrowDirection = chosen->direction;
    CGSize fitted { std::min(size.width, area.size.width), std::min(size.height, area.size.height) };
    if (chosen->vertical)
        fitted.height = std::max(0.0, std::min(fitted.height, chosen->room));
    else
        fitted.width = std::max(0.0, std::min(fitted.width, chosen->room));
    double x = std::clamp(
        source.origin.x + source.size.width / 2 - fitted.width / 2, area.origin.x, areaRight - fitted.width);
    double y = std::clamp(source.origin.y + source.size.height / 2 - fitted.height / 2, area.origin.y,
        areaBottom - fitted.height);
    switch (chosen->direction) {
    case UIPopoverArrowDirectionUp:
        y = srcBottom + h;
        break;
    case UIPopoverArrowDirectionDown:
        y = source.origin.y - h - fitted.height;
        break;
    case UIPopoverArrowDirectionLeft:
        x = srcRight + h;
        break;
    default:
        x = source.origin.x - h - fitted.width;
        break;
    }
    return { { x, y }, fitted };
}

void UIPopoverPresentationController::presentationWillShow(UIViewController& controller, UIWindow& window)
{
    if (controller.modalPresentationStyle() != UIModalPresentationStyle::Popover)
        return;
    if (auto popover = controller.popoverPresentationController())
        popover->show(controller, window);
}

void UIPopoverPresentationController::show(UIViewController& controller, UIWindow& window)
{
    m_adapted = false;
    m_arrowDirection = UIPopoverArrowDirectionUnknown;
    rt::Ref<UIPopoverPresentationController> self(this);
    rt::Id listener = delegate();
    if (!neverAdapts && UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiom::Pad) {
        // A compact width: full screen unless the delegate keeps the popover.
        long style = static_cast<long>(UIModalPresentationStyle::FullScreen);
        rt::SEL withTraits = rt::sel("adaptivePresentationStyleForPresentationController:traitCollection:");
        rt::SEL plain = rt::sel("adaptivePresentationStyleForPresentationController:");
        if (listener && rt::respondsTo(listener, withTraits))
            style = rt::send<long>(listener, withTraits, self, rt::Id {});
        else if (listener && rt::respondsTo(listener, plain))
            style = rt::send<long>(listener, plain, self);
        if (style != static_cast<long>(UIModalPresentationStyle::None)) {
            m_adapted = true;
            m_frame = window.bounds();
            return;
        }
    }
    auto source = sourceView();
    if (!source)
        throw rt::Exception("NSGenericException",
            "UIPopoverPresentationController (" + describe()
                + ") should have a non-nil sourceView or barButtonItem set before the presentation occurs.");
    ui::tellDelegate(listener, "prepareForPopoverPresentation:", self);
    CGRect rect = m_sourceRect == CGRect {} ? source->bounds() : m_sourceRect;
    m_sourceInWindow = source->convertRectToView(rect, &window);
    // Content that sizes itself (an action sheet) lays out first.
    controller.view()->layoutIfNeeded();
    CGSize size = controller.preferredContentSize();
    if (!(size.width > 0 && size.height > 0))
        size = kDefaultContentSize;
    CGRect bounds = window.bounds();
    UIEdgeInsets safe = window.safeAreaInsets();
    CGRect area { { bounds.origin.x + kMargin + safe.left, bounds.origin.y + kMargin + safe.top },
        { bounds.size.width - 2 * kMargin - safe.left - safe.right,
            bounds.size.height - 2 * kMargin - safe.top - safe.bottom } };
    m_frame = place(m_sourceInWindow, size, area);

    auto view = controller.view();
    view->setFrame(m_frame);
    view->layer()->setCornerRadius(13);
    view->setClipsToBounds(true);
    auto dimming = rt::make<PopoverDimmingView>(this);
    dimming->setFrame(bounds);
    dimming->setSource(m_sourceInWindow);
    window.insertSubviewBelowSubview(dimming, view);
    m_dimmingView = dimming;
}

void UIPopoverPresentationController::presentationDidEnd(UIViewController& controller)
{
    auto popover = controller.popoverPresentationController();
    if (!popover || !popover->m_dimmingView)
        return;
    popover->m_dimmingView->removeFromSuperview();
    popover->m_dimmingView = nullptr;
}

void UIPopoverPresentationController::dismissFromOutsideTap()
{
    rt::Ref<UIPopoverPresentationController> self(this);
    auto presented = presentedViewController();
    if (!presented || !m_dimmingView)
        return;
    if (shouldDismissHook && !shouldDismissHook())
        return;
    if (!ui::askDelegate(delegate(), "popoverPresentationControllerShouldDismissPopover:", self)
             .value_or(true))
        return;
    presented->dismissViewController(true, [self] {
        if (self->didDismissHook)
            self->didDismissHook();
        ui::tellDelegate(self->delegate(), "popoverPresentationControllerDidDismissPopover:", self);
    });
}

rt::Ref<UIViewController> ui::topmostController()
{
    auto window = UIApplication::sharedApplication()->keyWindow();
    auto controller = window ? window->rootViewController() : nullptr;
    while (controller) {
        auto next = controller->presentedViewController();
        if (!next || next == controller)
            break;
        controller = next;
    }
    return controller;
}

UIPopoverController::UIPopoverController(rt::Ref<UIViewController> content)
    : m_content(std::move(content))
{
}

rt::Ref<UIPopoverController> UIPopoverController::initWithContentViewController(
    const rt::Ref<UIViewController>& content)
{
    m_content = content;
    return rt::Ref<UIPopoverController>(this);
}

CGSize UIPopoverController::popoverContentSize() const
{
    if (!m_content)
        return {};
    CGSize size = m_content->preferredContentSize();
    return size.width > 0 && size.height > 0 ? size : UIPopoverPresentationController::kDefaultContentSize;
}

void UIPopoverController::setPopoverContentSize(CGSize size)
{
    if (m_content)
        m_content->setPreferredContentSize(size);
}

bool UIPopoverController::isPopoverVisible() const
{
    if (!m_content || m_content->modalPresentationStyle() != UIModalPresentationStyle::Popover)
        return false;
    auto popover = m_content->popoverPresentationController();
    return popover && popover->isShowing();
}

UIPopoverArrowDirection UIPopoverController::popoverArrowDirection() const
{
    if (!isPopoverVisible())
        return UIPopoverArrowDirectionUnknown;
    return m_content->popoverPresentationController()->arrowDirection();
}

void UIPopoverController::presentPopoverFromRect(
    CGRect rect, const rt::Ref<UIView>& view, unsigned long directions, bool animated)
{
    if (!m_content)
        throw rt::Exception(
            rt::kInvalidArgumentException, "UIPopoverController has no content view controller");
    if (!view || !view->window())
        throw rt::Exception(rt::kInvalidArgumentException,
            "-[UIPopoverController presentPopoverFromRect:inView:permittedArrowDirections:animated:]: "
            "Popovers "
            "cannot be presented from a view which does not have a window.");
    m_content->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    auto popover = m_content->popoverPresentationController();
    popover->setSourceView(view);
    popover->setSourceRect(rect);
    popover->setPermittedArrowDirections(directions);
    popover->neverAdapts = true;
    rt::Weak<UIPopoverController> weakSelf(this);
    popover->shouldDismissHook = [weakSelf] {
        auto self = weakSelf.lock();
        return !self
            || ui::askDelegate(self->delegate(), "popoverControllerShouldDismissPopover:", self)
                   .value_or(true);
    };
    popover->didDismissHook = [weakSelf] {
        if (auto self = weakSelf.lock())
            ui::tellDelegate(self->delegate(), "popoverControllerDidDismissPopover:", self);
    };
    auto presenter = ui::topmostController();
    if (!presenter)
        throw rt::Exception(
            rt::kInvalidArgumentException, "UIPopoverController: no key window to present in");
    presenter->presentViewController(m_content, animated);
}

void UIPopoverController::dismissPopoverAnimated(bool animated)
{
    if (isPopoverVisible())
        m_content->dismissViewController(animated);
}

RT_IMPLEMENT(UIPopoverPresentationController)
{
    cls.method<&UIPopoverPresentationController::presentedViewController>("presentedViewController");
    cls.property<&UIPopoverPresentationController::sourceView,
        &UIPopoverPresentationController::setSourceView>("sourceView", rt::Ownership::Weak);
    cls.property<&UIPopoverPresentationController::sourceRect,
        &UIPopoverPresentationController::setSourceRect>("sourceRect");
    cls.property<&UIPopoverPresentationController::permittedArrowDirections,
        &UIPopoverPresentationController::setPermittedArrowDirections>("permittedArrowDirections");
    cls.method<&UIPopoverPresentationController::arrowDirection>("arrowDirection");
    cls.property<&UIPopoverPresentationController::delegate, &UIPopoverPresentationController::setDelegate>(
        "delegate", rt::Ownership::Weak);
    cls.property<&UIPopoverPresentationController::passthroughViews,
        &UIPopoverPresentationController::setPassthroughViews>("passthroughViews", rt::Ownership::Copy);
}

RT_IMPLEMENT(UIPopoverController)
{
    cls.method<&UIPopoverController::initWithContentViewController>("initWithContentViewController:");
    cls.method<&UIPopoverController::contentViewController>("contentViewController");
    cls.property<&UIPopoverController::delegate, &UIPopoverController::setDelegate>(
        "delegate", rt::Ownership::Weak);
    cls.property<&UIPopoverController::popoverContentSize, &UIPopoverController::setPopoverContentSize>(
        "popoverContentSize");
    cls.method<&UIPopoverController::isPopoverVisible>("isPopoverVisible");
    cls.method<&UIPopoverController::popoverArrowDirection>("popoverArrowDirection");
    cls.method<&UIPopoverController::presentPopoverFromRect>(
        "presentPopoverFromRect:inView:permittedArrowDirections:animated:");
    cls.method<&UIPopoverController::dismissPopoverAnimated>("dismissPopoverAnimated:");
}
