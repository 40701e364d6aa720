// Popovers. A controller presented in the popover style (UIModalPresentationStyle::Popover) is
// placed by its popover presentation controller next to a source rectangle of a source view, on
// the side its permitted arrow directions allow and where it fits (tried in the order up, down,
// left, right: "up" means the arrow points up at the source, the popover below it), inside the
// window less 10 points of margin. Its size is the controller's preferredContentSize, else
// 320 × 480, cut to what fits. A transparent dimming view behind it covers the window: a tap there
// (outside the popover, not on a passthrough view) asks the delegate's
// popoverPresentationControllerShouldDismissPopover:, dismisses the controller and then tells
// popoverPresentationControllerDidDismissPopover:. The dimming view draws the arrow.
//
// On a phone the popover adapts: it is shown full screen unless the delegate's
// adaptivePresentationStyleForPresentationController: (or …:traitCollection:) answers
// UIModalPresentationNone (-1). Presenting without a source view raises
// "NSGenericException", as the platform does.
//
// UIPopoverController is the older form for pads: it presents its content controller this way from
// a rectangle of a view and reports to its own delegate (popoverControllerShouldDismissPopover:,
// popoverControllerDidDismissPopover:); it never adapts.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIControl.h"

#include <functional>
#include <vector>

class UIViewController;
class UIWindow;

using UIPopoverArrowDirection = unsigned long;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionUp = 1 << 0;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionDown = 1 << 1;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionLeft = 1 << 2;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionRight = 1 << 3;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionAny = 15;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionUnknown = ~0ul;

class UIPopoverPresentationController final : public rt::Object {
    RT_CLASS(UIPopoverPresentationController, rt::Object)
public:
    explicit UIPopoverPresentationController(UIViewController* presented = nullptr);

    static constexpr double kArrowHeight = 13;
    static constexpr double kMargin = 10;
    static constexpr CGSize kDefaultContentSize { 320, 480 };

    rt::Ref<UIViewController> presentedViewController() const;
    rt::Ref<UIView> sourceView() const { return m_sourceView.lock(); }
    void setSourceView(const rt::Ref<UIView>& view) { m_sourceView = view; }
    // Zero: the source view's bounds.
    CGRect sourceRect() const { return m_sourceRect; }
    void setSourceRect(CGRect rect) { m_sourceRect = rect; }
    UIPopoverArrowDirection permittedArrowDirections() const { return m_permittedArrowDirections; }
    void setPermittedArrowDirections(unsigned long directions);
    // The side chosen when shown; unknown before (and when adapted to full screen).
    UIPopoverArrowDirection arrowDirection() const { return m_arrowDirection; }
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    rt::Ref<NSArray> passthroughViews() const;
    void setPassthroughViews(const rt::Ref<NSArray>& views);
    // Where the popover is in its window (zero until shown), and whether it adapted to full screen.
    CGRect popoverFrame() const { return m_frame; }
    bool isAdapted() const { return m_adapted; }
    bool isShowing() const { return static_cast<bool>(m_dimmingView); }

    // Hooks for the toolkit's own users (alerts, the older popover controller): asked before and
    // told after a dismissal by a tap outside; `neverAdapts` keeps the popover on a phone.
    std::function<bool()> shouldDismissHook;
    std::function<void()> didDismissHook;
    bool neverAdapts { false };

    // A tap outside: asks, dismisses, tells (what the dimming view does).
    void dismissFromOutsideTap();

    // Called by the presentation: places a controller presented in the popover style, and cleans up.
    static void presentationWillShow(UIViewController& controller, UIWindow& window);
    static void presentationDidEnd(UIViewController& controller);

private:
    void show(UIViewController& controller, UIWindow& window);
    CGRect place(CGRect source, CGSize size, CGRect area);

    rt::Weak<UIViewController> m_presented;
    rt::Weak<UIView> m_sourceView;
    CGRect m_sourceRect {};
    UIPopoverArrowDirection m_permittedArrowDirections { UIPopoverArrowDirectionAny };
    UIPopoverArrowDirection m_arrowDirection { UIPopoverArrowDirectionUnknown };
    rt::Weak<rt::Object> m_delegate;
    std::vector<rt::Weak<UIView>> m_passthroughViews;
    CGRect m_frame {};
    CGRect m_sourceInWindow {};
    bool m_adapted { false };
    rt::Ref<UIView> m_dimmingView;
};

namespace ui {
// The controller on top in the key window: its root controller or the last one presented above
// it (what alerts and popovers are presented from); nothing without a key window.
rt::Ref<UIViewController> topmostController();
} // namespace ui

class UIPopoverController final : public rt::Object {
    RT_CLASS(UIPopoverController, rt::Object)
public:
    explicit UIPopoverController(rt::Ref<UIViewController> content = nullptr);
    // The platform's initialiser: answers the receiver.
    rt::Ref<UIPopoverController> initWithContentViewController(const rt::Ref<UIViewController>& content);

    rt::Ref<UIViewController> contentViewController() const { return m_content; }
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    CGSize popoverContentSize() const;
    void setPopoverContentSize(CGSize size);
    bool isPopoverVisible() const;
    UIPopoverArrowDirection popoverArrowDirection() const;

    // Presents the content from `rect` of `view` through the key window's topmost controller.
    void presentPopoverFromRect(
        CGRect rect, const rt::Ref<UIView>& view, unsigned long directions, bool animated);
    // Dismisses without telling the delegate, as on the platform.
    void dismissPopoverAnimated(bool animated);

private:
    rt::Ref<UIViewController> m_content;
    rt::Weak<rt::Object> m_delegate;
};
