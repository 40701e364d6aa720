// A view controller: it loads its view on first use (loadView, then viewDidLoad), hears when its
// view appears and disappears (driven by the window, by presentation and by containers), holds child
// controllers, presents and dismisses others, and answers the status-bar, home-indicator and
// rotation questions that the application asks of the controllers on screen.
//
// UIKit asks those questions by selector (see UIApplication), so a subclass answers them by
// overriding the virtual member (its registration on this class dispatches virtually) and a
// category may replace them on a class, as on the platform.
//
// Appearance: "will" callbacks come at once, "did" callbacks and completions in a later main-loop
// turn, as the end of a transition does. Main thread only.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewControllerTransitionCoordinator.h"

#include <functional>
#include <string>
#include <vector>

class NSArray;
class UINavigationController;

class UIViewController : public UIResponder {
    RT_CLASS(UIViewController, UIResponder)
public:
    UIViewController() = default;
    ~UIViewController() override;

    // The view, loaded on first use.
    rt::Ref<UIView> view();
    bool isViewLoaded() const { return static_cast<bool>(m_view); }
    // The controller hears the view's layout passes (see viewWillLayoutSubviews).
    void setView(rt::Ref<UIView> view);
    // Makes the view (default: a plain view over the main screen's bounds); must call setView.
    virtual void loadView();
    virtual void viewDidLoad() { }
    // Around each layoutSubviews of the root view (a size change, setNeedsLayout): before it, and
    // after it and the view's constraints but before the subviews' own layout.
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }

    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    // Whether the view is on screen (appeared or appearing).
    bool isVisible() const
    {
        return m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared;
    }

    // Children.
    const std::vector<rt::Ref<UIViewController>>& childViewControllers() const { return m_children; }
    // Calls willMoveToParentViewController: on the child; the caller ends with
    // didMoveToParentViewController:.
    void addChildViewController(const rt::Ref<UIViewController>& child);
    // Calls didMoveToParentViewController: with nothing; the caller starts with
    // willMoveToParentViewController:.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* parent);
    virtual void didMoveToParentViewController(UIViewController* parent);
    rt::Ref<UIViewController> parentViewController() const { return m_parent.lock(); }
    // The nearest navigation controller among the receiver and its ancestors' parents.
    rt::Ref<UINavigationController> navigationController() const;

    // Presentation. The presentation context is the receiver's outermost parent; a context that is
    // already presenting refuses (a developer-log line, no completion), as the platform does. A
    // context whose presented controller is on its way out presents once that one has gone (after
    // the dismissal's completion), so what is asked for then shows on what stays on screen.
    void presentViewController(const rt::Ref<UIViewController>& controller, bool animated,
        std::function<void()> completion = nullptr);
    // Dismisses what the receiver's context presents, else the receiver itself when it was
    // presented; a receiver still waiting to be presented is then never presented.
    void dismissViewController(bool animated, std::function<void()> completion = nullptr);
    // Whether the receiver was dismissed and has not gone yet.
    bool isBeingDismissed() const { return m_dismissing; }
    // Whether the receiver waits for a presented controller to go before it is presented.
    bool isWaitingToBePresented() const { return bool(m_waitingOn.lock()); }
    rt::Ref<UIViewController> presentedViewController() const;
    rt::Ref<UIViewController> presentingViewController() const;
    UIModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { m_modalPresentationStyle = style; }
    // Whether presenting takes the whole screen from the presenter (which then disappears).
    bool presentationHidesPresenter() const;
    // Sheets (the page and form sheet styles): the presented view lies in a container view, the
    // sheet, whose pan recognizer follows a pull down and dismisses the sheet once it was pulled by
    // more than a quarter of its height, unless the presented controller is modal in presentation.
    // Both answer nothing while the receiver is not presented as a sheet.
    rt::Ref<UIView> sheetView() const { return m_sheetView; }
    rt::Ref<UIPanGestureRecognizer> sheetPullDownGestureRecognizer() const;
    // Whether the user may not pull the receiver's sheet away (off by default).
    bool isModalInPresentation() const { return m_modalInPresentation; }
    void setModalInPresentation(bool modal) { m_modalInPresentation = modal; }
    // The action of the sheet's recognizer ("_sheetPulled:").
    void sheetPulled(UIPanGestureRecognizer* pan);
    // How the receiver is placed when presented in the popover style (see
    // UIPopoverPresentationController.h); made on first use, nothing in other styles.
    rt::Ref<UIPopoverPresentationController> popoverPresentationController();
    // The size the receiver's content asks for in a popover (zero: the popover's default).
    CGSize preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(CGSize size) { m_preferredContentSize = size; }

    // Whether scroll views in the view are inset for the bars (on by default). Kept for the
    // controllers that turn it off; there are no scroll views here to inset.
    bool automaticallyAdjustsScrollViewInsets() const { return m_automaticallyAdjustsScrollViewInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool adjusts)
    {
        m_automaticallyAdjustsScrollViewInsets = adjusts;
    }

    // Status bar and home indicator.
    virtual bool prefersStatusBarHidden() { return false; }
    virtual UIStatusBarStyle preferredStatusBarStyle() { return UIStatusBarStyle::Default; }
    virtual UIStatusBarAnimation preferredStatusBarUpdateAnimation() { return UIStatusBarAnimation::Fade; }
    virtual bool prefersHomeIndicatorAutoHidden() { return false; }
    virtual rt::Ref<UIViewController> childViewControllerForStatusBarHidden() { return nullptr; }
    virtual rt::Ref<UIViewController> childViewControllerForStatusBarStyle() { return nullptr; }
    virtual rt::Ref<UIViewController> childViewControllerForHomeIndicatorAutoHidden() { return nullptr; }
    // Ask the application to read the answers above again.
    void setNeedsStatusBarAppearanceUpdate();
    void setNeedsUpdateOfHomeIndicatorAutoHidden();

    // Rotation.
    virtual bool shouldAutorotate() { return true; }
    // All orientations on a pad, all but upside down on a phone.
    virtual unsigned long supportedInterfaceOrientations();
    virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation()
    {
        return UIInterfaceOrientation::Portrait;
    }
    // Forwards to the children.
    virtual void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator);
    // The older rotation callback, sent before the new size is laid out; forwards to the children.
    virtual void willAnimateRotationToInterfaceOrientation(
        UIInterfaceOrientation orientation, double duration);
    // Forwards to the children.
    virtual void didReceiveMemoryWarning();

    // For containers and the window: start and end an appearance change of this controller and the
    // children it shows. Repeated or out-of-order calls are ignored, so a callback never comes twice.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // What a navigation bar shows for the controller (made on first use, titled by `title`).
    rt::Ref<UINavigationItem> navigationItem() const;
    const std::string& title() const { return m_title; }
    // Also the navigation item's title.
    void setTitle(std::string_view title);

protected:
    // The children that appear and disappear with the receiver (all by default).
    virtual std::vector<rt::Ref<UIViewController>> appearanceChildren() const { return m_children; }

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    rt::Ref<UIViewController> presentationContext() const;
    void finishDismissal(bool animated, std::function<void()> completion);
    bool presentsAsSheet() const;
    // Takes the presented view (and its sheet, if any) out of the window.
    void removePresentedView();

    rt::Ref<UIView> m_view;
    rt::Weak<UIViewController> m_parent;
    std::vector<rt::Ref<UIViewController>> m_children;
    rt::Ref<UIViewController> m_presented;
    rt::Weak<UIViewController> m_presenting;
    UIModalPresentationStyle m_modalPresentationStyle { UIModalPresentationStyle::Automatic };
    bool m_automaticallyAdjustsScrollViewInsets { true };
    Appearance m_appearance { Appearance::Disappeared };
    bool m_appearanceAnimated { false };
    bool m_dismissing { false };
    // Presentations asked of this context while its presented controller was on its way out, and
    // for a controller among them, the context it waits on.
    struct WaitingPresentation final {
        rt::Ref<UIViewController> controller;
        bool animated { false };
        std::function<void()> completion;
    };
    std::vector<WaitingPresentation> m_waitingPresentations;
    rt::Weak<UIViewController> m_waitingOn;
    bool m_modalInPresentation { false };
    rt::Ref<UIView> m_sheetView;
    rt::Ref<UIPanGestureRecognizer> m_sheetPan;
    std::string m_title;
    mutable rt::Ref<UINavigationItem> m_navigationItem;

    rt::Ref<UIPopoverPresentationController> m_popoverPresentationController;
    CGSize m_preferredContentSize {};
};
