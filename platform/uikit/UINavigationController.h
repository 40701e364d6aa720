// A stack of controllers of which the top one is shown. Pushing and popping swap the top
// controller's view and, while the navigation controller is on screen, make the old top disappear
// and the new one appear ("did" callbacks and the completion in a later main-loop turn).
// The navigation bar (made with the view) lies 44 points high below the status bar (the window's
// safe-area top, 20 points on a screen without one) and shows the navigation items of the stack;
// its back button pops. The top controller's view fills the navigation controller's view, or starts
// below the bar when the bar is shown and not translucent. Hiding the bar takes it off screen. The
// status bar and home indicator follow the top controller (the status-bar style only while the bar
// is hidden; a shown bar decides it: light content for the black style).
#pragma once

#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIViewController.h"

class UINavigationController : public UIViewController {
    RT_CLASS(UINavigationController, UIViewController)
public:
    UINavigationController() = default;
    // initWithRootViewController:
    static rt::Ref<UINavigationController> navigationControllerWithRootViewController(
        const rt::Ref<UIViewController>& root);

    const std::vector<rt::Ref<UIViewController>>& viewControllers() const { return childViewControllers(); }
    rt::Ref<UIViewController> topViewController() const;
    // What is presented over the navigation controller, else the top controller.
    rt::Ref<UIViewController> visibleViewController() const;

    // Raises NSInvalidArgumentException for a controller already in the stack or held elsewhere.
    // Subclasses may prepare what is pushed, then call this.
    virtual void pushViewController(const rt::Ref<UIViewController>& controller, bool animated,
        std::function<void()> completion = nullptr);
    // Nothing when only the root is left.
    rt::Ref<UIViewController> popViewController(bool animated, std::function<void()> completion = nullptr);
    // The controllers taken off, top last.
    std::vector<rt::Ref<UIViewController>> popToRootViewController(bool animated);

    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden);
    void setNavigationBarHiddenAnimated(bool hidden, bool) { setNavigationBarHidden(hidden); }
    // Made on first use; placed in the view when the view loads.
    rt::Ref<UINavigationBar> navigationBar() const;
    // Places the bar and the top controller's view again (after the bar's translucency or the
    // status bar changed).
    void layoutBarAndTop();

    void loadView() override;
    // After each layout pass of the controller's view (a size change); nothing here.
    void viewDidLayoutSubviews() override { }
    // Places the bar again: the status bar and the safe area are known once the view is in a window.
    void viewWillAppear(bool animated) override;
    UIStatusBarStyle preferredStatusBarStyle() override;
    rt::Ref<UIViewController> childViewControllerForStatusBarHidden() override { return topViewController(); }
    rt::Ref<UIViewController> childViewControllerForStatusBarStyle() override;
    rt::Ref<UIViewController> childViewControllerForHomeIndicatorAutoHidden() override
    {
        return topViewController();
    }

protected:
    std::vector<rt::Ref<UIViewController>> appearanceChildren() const override;

private:
    // Shows `incoming` in place of `outgoing` (either may be nothing).
    void swapTop(const rt::Ref<UIViewController>& outgoing, const rt::Ref<UIViewController>& incoming,
        bool animated, std::vector<rt::Ref<UIViewController>> removed, std::function<void()> completion);

    // The frame the top controller's view takes.
    CGRect topFrame() const;
    // The bar shows the stack's navigation items.
    void syncBarItems();
    void popByBackButton();

    bool m_navigationBarHidden { false };
    mutable rt::Ref<UINavigationBar> m_navigationBar;
};
