#include "platform/uikit/UIViewController.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSLog.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

UIViewController::~UIViewController() = default;

rt::Ref<UIView> UIViewController::view()
{
    if (!m_view) {
        loadView();
        if (!m_view)
            setView(rt::make<UIView>(UIScreen::mainScreen()->bounds()));
        viewDidLoad();
    }
    return m_view;
}

void UIViewController::loadView()
{
    setView(rt::make<UIView>(UIScreen::mainScreen()->bounds()));
}

void UIViewController::setView(rt::Ref<UIView> view)
{
    if (m_view && m_view != view && m_view->layoutObserver().get() == this)
        m_view->setLayoutObserver(nullptr);
    m_view = std::move(view);
    if (m_view)
        m_view->setLayoutObserver(rt::Id(this));
}

void UIViewController::viewWillAppear(bool) { }
void UIViewController::viewDidAppear(bool) { }
void UIViewController::viewWillDisappear(bool) { }
void UIViewController::viewDidDisappear(bool) { }

void UIViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing ? isVisible() : !isVisible())
        return;
    m_appearance = appearing ? Appearance::Appearing : Appearance::Disappearing;
    m_appearanceAnimated = animated;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    for (auto& child : appearanceChildren())
        child->beginAppearanceTransition(appearing, animated);
}

void UIViewController::endAppearanceTransition()
{
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_appearanceAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_appearanceAnimated);
    } else {
        return;
    }
    for (auto& child : appearanceChildren())
        child->endAppearanceTransition();
}

void UIViewController::addChildViewController(const rt::Ref<UIViewController>& child)
{
    if (!child || child.get() == this)
        return;
    if (auto old = child->parentViewController()) {
        if (old.get() == this)
            return;
        child->willMoveToParentViewController(nullptr);
        child->removeFromParentViewController();
    }
    child->willMoveToParentViewController(this);
    child->m_parent = rt::Ref<UIViewController>(this);
    m_children.push_back(child);
}

void UIViewController::removeFromParentViewController()
{
    auto parent = parentViewController();
    if (!parent)
        return;
    rt::Ref<UIViewController> keep(this);
    auto& siblings = parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    m_parent = rt::Weak<UIViewController>();
    didMoveToParentViewController(nullptr);
}

void UIViewController::willMoveToParentViewController(UIViewController*) { }
void UIViewController::didMoveToParentViewController(UIViewController*) { }

rt::Ref<UINavigationController> UIViewController::navigationController() const
{
    for (auto node = parentViewController(); node; node = node->parentViewController()) {
        if (auto navigation = rt::dynamicCast<UINavigationController>(node))
            return navigation;
    }
    return nullptr;
}

rt::Ref<UIViewController> UIViewController::presentationContext() const
{
    rt::Ref<UIViewController> context(const_cast<UIViewController*>(this));
    while (auto parent = context->parentViewController())
        context = parent;
    return context;
}

rt::Ref<UIViewController> UIViewController::presentedViewController() const
{
    return presentationContext()->m_presented;
}

rt::Ref<UIViewController> UIViewController::presentingViewController() const
{
    return presentationContext()->m_presenting.lock();
}

bool UIViewController::presentationHidesPresenter() const
{
    // Sheets, popovers and "over" styles leave the presenter on screen behind them.
    return m_modalPresentationStyle == UIModalPresentationStyle::FullScreen
        || m_modalPresentationStyle == UIModalPresentationStyle::CurrentContext;
}

bool UIViewController::presentsAsSheet() const
{
    return m_modalPresentationStyle == UIModalPresentationStyle::PageSheet
        || m_modalPresentationStyle == UIModalPresentationStyle::FormSheet;
}

rt::Ref<UIPanGestureRecognizer> UIViewController::sheetPullDownGestureRecognizer() const
{
    return m_sheetPan;
}

void UIViewController::removePresentedView()
{
    if (isViewLoaded())
        view()->removeFromSuperview();
    if (m_sheetView)
        m_sheetView->removeFromSuperview();
    m_sheetView = nullptr;
    m_sheetPan = nullptr;
}

void UIViewController::sheetPulled(UIPanGestureRecognizer* pan)
{
    auto sheet = m_sheetView;
    if (!pan || !sheet)
        return;
    double pulled = std::max(0.0, pan->translationInView(sheet.get()).y);
    if (!std::isfinite(pulled))
        pulled = 0;
    switch (pan->state()) {
    case UIGestureRecognizerStateBegan:
    case UIGestureRecognizerStateChanged:
        // A modal sheet stays where it is.
        sheet->setTransform(CGAffineTransformMakeTranslation(0, m_modalInPresentation ? 0 : pulled));
        break;
    case UIGestureRecognizerStateEnded:
        sheet->setTransform(CGAffineTransformIdentity);
        if (!m_modalInPresentation && pulled > sheet->bounds().size.height / 4) {
            // The presenter dismisses the sheet with whatever the sheet itself presents.
            if (auto presenting = presentingViewController())
                presenting->dismissViewController(true);
        }
        break;
    default:
        sheet->setTransform(CGAffineTransformIdentity);
        break;
    }
}

namespace {
// The window the controller's view hangs in, else the key window.
rt::Ref<UIWindow> windowFor(UIViewController& controller)
{
    if (controller.isViewLoaded()) {
        if (auto window = rt::dynamicCast<UIWindow>(controller.view()->window()))
            return window;
    }
    return UIApplication::sharedApplication()->keyWindow();
}
} // namespace

void UIViewController::presentViewController(
    const rt::Ref<UIViewController>& controller, bool animated, std::function<void()> completion)
{
    if (!controller)
        return;
    auto context = presentationContext();
    bool waits = context->m_presented && context->m_presented->m_dismissing;
    if (context->m_presented && !waits) {
        NSLog("Attempt to present " + controller->describe() + " on " + context->describe()
            + " which is already presenting " + context->m_presented->describe());
        return;
    }
    if (controller->m_presenting.lock() || controller->m_waitingOn.lock()
        || controller->parentViewController() || controller.get() == context.get())
        throw rt::Exception(rt::kInvalidArgumentException,
            "Application tried to present modally a view controller " + controller->describe()
                + " that is already shown");
    if (waits) {
        // Shown on the controller that is going away, it would go with it, unseen and unanswered.
        controller->m_waitingOn = context;
        context->m_waitingPresentations.push_back({ controller, animated, std::move(completion) });
        return;
    }
    context->m_presented = controller;
    controller->m_presenting = context;
    bool hides = controller->presentationHidesPresenter();
    bool onScreen = context->isVisible();
    if (auto window = windowFor(*context)) {
        try {
            auto view = controller->view();
            view->setFrame(window->bounds());
            if (controller->presentsAsSheet()) {
                auto sheet = rt::make<UIView>(window->bounds());
                auto pan = rt::make<UIPanGestureRecognizer>();
                pan->addTarget(controller, rt::sel("_sheetPulled:"));
                sheet->addGestureRecognizer(pan);
                sheet->addSubview(view);
                window->addSubview(sheet);
                controller->m_sheetView = sheet;
                controller->m_sheetPan = pan;
            } else {
                window->addSubview(view);
            }
            // A popover moves the view next to its source; one without a source refuses.
            UIPopoverPresentationController::presentationWillShow(*controller, *window);
        } catch (...) {
            // A refused presentation leaves nothing behind, so the presenter can present again.
            UIPopoverPresentationController::presentationDidEnd(*controller);
            if (controller->m_sheetView)
                controller->removePresentedView();
            else if (controller->isViewLoaded() && controller->view()->superview().get() == window.get())
                controller->view()->removeFromSuperview();
            controller->m_presenting = rt::Weak<UIViewController>();
            context->m_presented = nullptr;
            throw;
        }
    }
    if (onScreen) {
        if (hides)
            context->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }
    dsp::Queue::main().async([context, controller, hides, onScreen, completion = std::move(completion)] {
        if (onScreen) {
            if (hides)
                context->endAppearanceTransition();
            controller->endAppearanceTransition();
        }
        UIApplication::sharedApplication()->statusBarAppearanceNeedsUpdate(controller.get());
        if (completion)
            completion();
    });
}

void UIViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    auto context = presentationContext();
    if (context->m_presented) {
        context->finishDismissal(animated, std::move(completion));
        return;
    }
    if (auto presenting = context->m_presenting.lock()) {
        presenting->finishDismissal(animated, std::move(completion));
        return;
    }
    if (auto waitingOn = std::exchange(context->m_waitingOn, rt::Weak<UIViewController>()).lock()) {
        std::erase_if(waitingOn->m_waitingPresentations,
            [&](const WaitingPresentation& waiting) { return waiting.controller == context; });
    }
    // Nothing to dismiss: the platform still calls the completion.
    if (completion)
        dsp::Queue::main().async(std::move(completion));
}

void UIViewController::finishDismissal(bool animated, std::function<void()> completion)
{
    auto presented = m_presented;
    if (!presented || presented->m_dismissing)
        return;
    presented->m_dismissing = true;
    // What the presented controller presents goes with it, without callbacks of its own.
    std::vector<rt::Ref<UIViewController>> chain;
    for (auto node = presented->m_presented; node; node = node->m_presented)
        chain.push_back(node);
    rt::Ref<UIViewController> self(this);
    bool hides = presented->presentationHidesPresenter();
    bool onScreen = presented->isVisible();
    if (onScreen) {
        presented->beginAppearanceTransition(false, animated);
        if (hides)
            beginAppearanceTransition(true, animated);
    }
    dsp::Queue::main().async([self, presented, chain, hides, onScreen, completion = std::move(completion)] {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            (*it)->removePresentedView();
            (*it)->m_presenting = rt::Weak<UIViewController>();
            (*it)->m_presented = nullptr;
        }
        presented->m_presented = nullptr;
        UIPopoverPresentationController::presentationDidEnd(*presented);
        presented->removePresentedView();
        if (onScreen) {
            presented->endAppearanceTransition();
            if (hides)
                self->endAppearanceTransition();
        }
        presented->m_presenting = rt::Weak<UIViewController>();
        presented->m_dismissing = false;
        if (self->m_presented == presented)
            self->m_presented = nullptr;
        UIApplication::sharedApplication()->statusBarAppearanceNeedsUpdate(self.get());
        if (completion)
            completion();
        for (auto& waiting : std::exchange(self->m_waitingPresentations, {})) {
            waiting.controller->m_waitingOn = rt::Weak<UIViewController>();
            try {
                self->presentViewController(
                    waiting.controller, waiting.animated, std::move(waiting.completion));
            } catch (const rt::Exception& error) {
                // Its caller has long returned: the refusal can only be logged.
                NSLog("Could not present " + waiting.controller->describe() + ": " + error.reason());
            }
        }
    });
}

rt::Ref<UIPopoverPresentationController> UIViewController::popoverPresentationController()
{
    if (m_modalPresentationStyle != UIModalPresentationStyle::Popover)
        return m_popoverPresentationController; // kept once made, as the platform's
    if (!m_popoverPresentationController)
        m_popoverPresentationController = rt::make<UIPopoverPresentationController>(this);
    return m_popoverPresentationController;
}

void UIViewController::setNeedsStatusBarAppearanceUpdate()
{
    UIApplication::sharedApplication()->statusBarAppearanceNeedsUpdate(this);
}

void UIViewController::setNeedsUpdateOfHomeIndicatorAutoHidden()
{
    UIApplication::sharedApplication()->homeIndicatorNeedsUpdate(this);
}

unsigned long UIViewController::supportedInterfaceOrientations()
{
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad
        ? UIInterfaceOrientationMask::All
        : UIInterfaceOrientationMask::AllButUpsideDown;
}

void UIViewController::viewWillTransitionToSize(
    CGSize size, UIViewControllerTransitionCoordinator* coordinator)
{
    for (auto& child : std::vector(m_children))
        rt::send(child, rt::sel("viewWillTransitionToSize:withTransitionCoordinator:"), size, coordinator);
}

void UIViewController::willAnimateRotationToInterfaceOrientation(
    UIInterfaceOrientation orientation, double duration)
{
    for (auto& child : std::vector(m_children))
        rt::send(
            child, rt::sel("willAnimateRotationToInterfaceOrientation:duration:"), orientation, duration);
}

void UIViewController::didReceiveMemoryWarning()
{
    for (auto& child : std::vector(m_children))
        rt::send(child, rt::sel("didReceiveMemoryWarning"));
}

namespace {
void presentOf(UIViewController* self, UIViewController* controller, bool animated, rt::Block* completion)
{
    rt::Ref<rt::Block> block(completion);
    self->presentViewController(rt::Ref<UIViewController>(controller), animated,
        block ? std::function<void()>([block] { block->call(); }) : nullptr);
}
void dismissOf(UIViewController* self, bool animated, rt::Block* completion)
{
    rt::Ref<rt::Block> block(completion);
    self->dismissViewController(
        animated, block ? std::function<void()>([block] { block->call(); }) : nullptr);
}
} // namespace

rt::Ref<UINavigationItem> UIViewController::navigationItem() const
{
    if (!m_navigationItem)
        m_navigationItem = UINavigationItem::itemWithTitle(m_title);
    return m_navigationItem;
}

void UIViewController::setTitle(std::string_view title)
{
    m_title = title;
    if (m_navigationItem)
        m_navigationItem->setTitle(title);
}

RT_IMPLEMENT(UIViewController)
{
    cls.property<&UIViewController::navigationItem>("navigationItem", rt::Ownership::Strong);
    cls.property<&UIViewController::title, &UIViewController::setTitle>("title", rt::Ownership::Copy);
    cls.method<&UIViewController::view>("view");
    cls.method<&UIViewController::setView>("setView:");
    cls.method<&UIViewController::isViewLoaded>("isViewLoaded");
    cls.method<&UIViewController::loadView>("loadView");
    cls.method<&UIViewController::viewDidLoad>("viewDidLoad");
    cls.method<&UIViewController::viewWillLayoutSubviews>("viewWillLayoutSubviews");
    cls.method<&UIViewController::viewDidLayoutSubviews>("viewDidLayoutSubviews");
    cls.method<&UIViewController::viewWillAppear>("viewWillAppear:");
    cls.method<&UIViewController::viewDidAppear>("viewDidAppear:");
    cls.method<&UIViewController::viewWillDisappear>("viewWillDisappear:");
    cls.method<&UIViewController::viewDidDisappear>("viewDidDisappear:");
    cls.method<&UIViewController::childViewControllers>("childViewControllers");
    cls.method<&UIViewController::addChildViewController>("addChildViewController:");
    cls.method<&UIViewController::removeFromParentViewController>("removeFromParentViewController");
    cls.method<&UIViewController::willMoveToParentViewController>("willMoveToParentViewController:");
    cls.method<&UIViewController::didMoveToParentViewController>("didMoveToParentViewController:");
    cls.method<&UIViewController::parentViewController>("parentViewController");
    cls.method<&UIViewController::navigationController>("navigationController");
    cls.method<&presentOf>("presentViewController:animated:completion:");
    cls.method<&dismissOf>("dismissViewControllerAnimated:completion:");
    cls.method<&UIViewController::presentedViewController>("presentedViewController");
    cls.method<&UIViewController::presentingViewController>("presentingViewController");
    cls.method<&UIViewController::modalPresentationStyle>("modalPresentationStyle");
    cls.method<&UIViewController::popoverPresentationController>("popoverPresentationController");
    cls.property<&UIViewController::preferredContentSize, &UIViewController::setPreferredContentSize>(
        "preferredContentSize");
    cls.method<&UIViewController::setModalPresentationStyle>("setModalPresentationStyle:");
    cls.property<&UIViewController::isModalInPresentation, &UIViewController::setModalInPresentation>(
        "modalInPresentation", rt::Ownership::Assign, "isModalInPresentation");
    cls.method<&UIViewController::sheetPulled>("_sheetPulled:");
    cls.property<&UIViewController::automaticallyAdjustsScrollViewInsets,
        &UIViewController::setAutomaticallyAdjustsScrollViewInsets>("automaticallyAdjustsScrollViewInsets");
    cls.method<&UIViewController::prefersStatusBarHidden>("prefersStatusBarHidden");
    cls.method<&UIViewController::preferredStatusBarStyle>("preferredStatusBarStyle");
    cls.method<&UIViewController::preferredStatusBarUpdateAnimation>("preferredStatusBarUpdateAnimation");
    cls.method<&UIViewController::prefersHomeIndicatorAutoHidden>("prefersHomeIndicatorAutoHidden");
    cls.method<&UIViewController::childViewControllerForStatusBarHidden>(
        "childViewControllerForStatusBarHidden");
    cls.method<&UIViewController::childViewControllerForStatusBarStyle>(
        "childViewControllerForStatusBarStyle");
    cls.method<&UIViewController::childViewControllerForHomeIndicatorAutoHidden>(
        "childViewControllerForHomeIndicatorAutoHidden");
    cls.method<&UIViewController::setNeedsStatusBarAppearanceUpdate>("setNeedsStatusBarAppearanceUpdate");
    cls.method<&UIViewController::setNeedsUpdateOfHomeIndicatorAutoHidden>(
        "setNeedsUpdateOfHomeIndicatorAutoHidden");
    cls.method<&UIViewController::shouldAutorotate>("shouldAutorotate");
    cls.method<&UIViewController::supportedInterfaceOrientations>("supportedInterfaceOrientations");
    cls.method<&UIViewController::preferredInterfaceOrientationForPresentation>(
        "preferredInterfaceOrientationForPresentation");
    cls.method<&UIViewController::viewWillTransitionToSize>(
        "viewWillTransitionToSize:withTransitionCoordinator:");
    cls.method<&UIViewController::willAnimateRotationToInterfaceOrientation>(
        "willAnimateRotationToInterfaceOrientation:duration:");
    cls.method<&UIViewController::didReceiveMemoryWarning>("didReceiveMemoryWarning");
}
