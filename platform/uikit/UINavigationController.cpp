#include "platform/uikit/UINavigationController.h"

#include "platform/base/NSArray.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIScreen.h"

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

void UINavigationController::loadView()
{
    setView(rt::make<UIView>(UIScreen::mainScreen()->bounds()));
    if (auto top = topViewController()) {
        auto view = top->view();
        view->setFrame(UIViewController::view()->bounds());
        UIViewController::view()->addSubview(view);
    }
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
        view->setFrame(UIViewController::view()->bounds());
        UIViewController::view()->addSubview(view);
    }
    if (onScreen) {
        if (outgoing)
            outgoing->beginAppearanceTransition(false, animated);
        incoming->beginAppearanceTransition(true, animated);
    }
    for (auto& controller : removed)
        controller->removeFromParentViewController();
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
}
