// A stack of controllers of which the top one is shown. Pushing and popping swap the top
// controller's view and, while the navigation controller is on screen, make the old top disappear
// and the new one appear ("did" callbacks and the completion in a later main-loop turn). The bar
// itself is not drawn; its hidden flag is kept. The status bar and home indicator follow the top
// controller (the status-bar style only while the bar is hidden; a shown bar decides it itself).
#pragma once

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
    void pushViewController(const rt::Ref<UIViewController>& controller, bool animated,
        std::function<void()> completion = nullptr);
    // Nothing when only the root is left.
    rt::Ref<UIViewController> popViewController(bool animated, std::function<void()> completion = nullptr);
    // The controllers taken off, top last.
    std::vector<rt::Ref<UIViewController>> popToRootViewController(bool animated);

    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden) { m_navigationBarHidden = hidden; }
    void setNavigationBarHiddenAnimated(bool hidden, bool) { m_navigationBarHidden = hidden; }

    void loadView() override;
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

    bool m_navigationBarHidden { false };
};
