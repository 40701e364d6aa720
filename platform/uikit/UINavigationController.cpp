#include "platform/uikit/UINavigationController.h"

#include "platform/base/NSArray.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <cmath>

rt::Ref<UINavigationController> UINavigationController::navigationControllerWithRootViewController(
    const rt::Ref<UIViewController>& root)
{
    auto navigation = rt::make<UINavigationController>();
    if (root) {
        navigation->addChildViewController(root);
        root->didMoveToParentViewController(navigation.get());
    }
    return navigation;
}

namespace {

constexpr double kNavigationBarHeight = 44;
// The status bar's height on a window whose safe area has no top (a phone without a notch).
constexpr double kNavigationPlainStatusBarHeight = 20;

} // namespace

rt::Ref<UINavigationBar> UINavigationController::navigationBar() const
{
    if (!m_navigationBar) {
        m_navigationBar = rt::make<UINavigationBar>();
        m_navigationBar->setHidden(m_navigationBarHidden);
        m_navigationBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        m_navigationBar->setAppearanceContainer(const_cast<UINavigationController*>(this));
        rt::Weak<UINavigationController> weak(const_cast<UINavigationController*>(this));
        m_navigationBar->setBackHandler([weak] {
            if (auto self = weak.lock())
                self->popByBackButton();
        });
        m_navigationBar->setTranslucencyHandler([weak] {
            if (auto self = weak.lock())
                self->layoutBarAndTop();
        });
    }
    return m_navigationBar;
}

void UINavigationController::loadView()
{
    setView(rt::make<UIView>(UIScreen::mainScreen()->bounds()));
    auto root = UIViewController::view();
    if (auto top = topViewController()) {
        // The top's view loads first: its viewDidLoad may hide the bar.
        root->addSubview(top->view());
    }
    root->addSubview(navigationBar());
    syncBarItems();
    layoutBarAndTop();
}

void UINavigationController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    layoutBarAndTop();
}

void UINavigationController::setNavigationBarHidden(bool hidden)
{
    m_navigationBarHidden = hidden;
    if (m_navigationBar)
        m_navigationBar->setHidden(hidden);
    if (isViewLoaded())
        layoutBarAndTop();
}

CGRect UINavigationController::topFrame() const
{
    CGRect bounds = const_cast<UINavigationController*>(this)->UIViewController::view()->bounds();
    if (m_navigationBarHidden || !m_navigationBar || m_navigationBar->isTranslucent())
        return bounds;
    CGRect barFrame = m_navigationBar->frame();
    double barBottom = barFrame.origin.y + barFrame.size.height;
    double top = std::clamp(barBottom - bounds.origin.y, 0.0, bounds.size.height);
    return CGRectMake(bounds.origin.x, bounds.origin.y + top, bounds.size.width, bounds.size.height - top);
}

void UINavigationController::layoutBarAndTop()
{
    if (!isViewLoaded())
        return;
    auto root = UIViewController::view();
    auto bar = navigationBar();
    // The status bar's bottom in window terms: the window's safe-area top, or the plain phone's
    // status bar when the window has no safe area at all. A view that starts lower (a nested or
    // sheet controller) is only covered by what reaches down to it.
    auto window = root->window();
    double statusBottom
        = window ? window->safeAreaInsets().top : UIScreen::mainScreen()->safeAreaInsets().top;
    if (!(statusBottom > 0))
        statusBottom
            = UIApplication::sharedApplication()->isStatusBarHidden() ? 0 : kNavigationPlainStatusBarHeight;
    double viewTop = window ? root->convertRectToView(root->bounds(), window.get()).origin.y : 0;
    double statusBar = std::isfinite(viewTop) ? std::max(0.0, statusBottom - viewTop) : 0;
    CGRect bounds = root->bounds();
    bar->setFrame(
        CGRectMake(bounds.origin.x, bounds.origin.y + statusBar, bounds.size.width, kNavigationBarHeight));
    // A top bar's background runs up behind the status bar.
    bar->setBackgroundTopExtension(statusBar);
    if (auto top = topViewController(); top && top->isViewLoaded() && top->view()->superview() == root)
        top->view()->setFrame(topFrame());
}

void UINavigationController::syncBarItems()
{
    if (!m_navigationBar)
        return;
    std::vector<rt::Ref<UINavigationItem>> items;
    for (auto& controller : childViewControllers())
        items.push_back(controller->navigationItem());
    m_navigationBar->setItems(std::move(items));
}

void UINavigationController::popByBackButton()
{
    popViewController(true);
}

UIStatusBarStyle UINavigationController::preferredStatusBarStyle()
{
    if (!m_navigationBarHidden && m_navigationBar && m_navigationBar->barStyle() == UIBarStyleBlack)
        return UIStatusBarStyle::LightContent;
    return UIViewController::preferredStatusBarStyle();
}

rt::Ref<UIViewController> UINavigationController::topViewController() const
{
    auto& stack = childViewControllers();
    return stack.empty() ? nullptr : stack.back();
}

rt::Ref<UIViewController> UINavigationController::visibleViewController() const
{
    if (auto presented = presentedViewController())
        return presented;
    return topViewController();
}

rt::Ref<UIViewController> UINavigationController::childViewControllerForStatusBarStyle()
{
    return m_navigationBarHidden ? topViewController() : nullptr;
}

std::vector<rt::Ref<UIViewController>> UINavigationController::appearanceChildren() const
{
    if (auto top = topViewController())
        return { top };
    return {};
}

void UINavigationController::pushViewController(
    const rt::Ref<UIViewController>& controller, bool animated, std::function<void()> completion)
{
    if (!controller)
        return;
    if (controller->parentViewController().get() == this)
        throw rt::Exception(rt::kInvalidArgumentException,
            "Pushing the same view controller instance more than once is not supported");
    if (controller->parentViewController() || controller->presentingViewController())
        throw rt::Exception(rt::kInvalidArgumentException,
            "Pushing a view controller that is shown elsewhere is not supported");
    auto outgoing = topViewController();
    addChildViewController(controller);
    swapTop(outgoing, controller, animated, {},
        [controller, self = rt::Ref<UINavigationController>(this), completion] {
            controller->didMoveToParentViewController(self.get());
            if (completion)
                completion();
        });
}

rt::Ref<UIViewController> UINavigationController::popViewController(
    bool animated, std::function<void()> completion)
{
    auto& stack = childViewControllers();
    if (stack.size() < 2)
        return nullptr;
    auto outgoing = stack.back();
    auto incoming = stack[stack.size() - 2];
    outgoing->willMoveToParentViewController(nullptr);
    swapTop(outgoing, incoming, animated, { outgoing }, std::move(completion));
    return outgoing;
}

std::vector<rt::Ref<UIViewController>> UINavigationController::popToRootViewController(bool animated)
{
    auto stack = childViewControllers();
    if (stack.size() < 2)
        return {};
    std::vector<rt::Ref<UIViewController>> removed(stack.begin() + 1, stack.end());
    for (auto& controller : removed)
        controller->willMoveToParentViewController(nullptr);
    swapTop(stack.back(), stack.front(), animated, removed, nullptr);
    return removed;
}

void UINavigationController::swapTop(const rt::Ref<UIViewController>& outgoing,
    const rt::Ref<UIViewController>& incoming, bool animated, std::vector<rt::Ref<UIViewController>> removed,
    std::function<void()> completion)
{
    // The stack changes at once, as viewControllers does on the platform; the old top's view and
    // its parent link go when the transition ends.
    bool onScreen = isVisible();
    if (isViewLoaded()) {
        auto view = incoming->view();
        view->setFrame(topFrame());
        // Under the bar, which stays on top.
        UIViewController::view()->insertSubviewBelowSubview(view, navigationBar());
    }
    if (onScreen) {
        if (outgoing)
            outgoing->beginAppearanceTransition(false, animated);
        incoming->beginAppearanceTransition(true, animated);
    }
    for (auto& controller : removed)
        controller->removeFromParentViewController();
    syncBarItems();
    rt::Ref<UINavigationController> self(this);
    dsp::Queue::main().async([self, outgoing, incoming, onScreen, completion = std::move(completion)] {
        if (outgoing && outgoing != self->topViewController() && outgoing->isViewLoaded())
            outgoing->view()->removeFromSuperview();
        if (onScreen) {
            if (outgoing)
                outgoing->endAppearanceTransition();
            incoming->endAppearanceTransition();
        }
        if (completion)
            completion();
    });
}

namespace {
void pushOf(UINavigationController* self, UIViewController* controller, bool animated)
{
    self->pushViewController(rt::Ref<UIViewController>(controller), animated);
}
rt::Ref<UIViewController> popOf(UINavigationController* self, bool animated)
{
    return self->popViewController(animated);
}
} // namespace

RT_IMPLEMENT(UINavigationController)
{
    cls.method<&UINavigationController::childViewControllers>("viewControllers");
    cls.method<&UINavigationController::topViewController>("topViewController");
    cls.method<&UINavigationController::visibleViewController>("visibleViewController");
    cls.method<&pushOf>("pushViewController:animated:");
    cls.method<&popOf>("popViewControllerAnimated:");
    cls.method<&UINavigationController::isNavigationBarHidden>("isNavigationBarHidden");
    cls.method<&UINavigationController::setNavigationBarHidden>("setNavigationBarHidden:");
    cls.method<&UINavigationController::setNavigationBarHiddenAnimated>("setNavigationBarHidden:animated:");
    cls.method<&UINavigationController::navigationBar>("navigationBar");
}
