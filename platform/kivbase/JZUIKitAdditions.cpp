#include "platform/kivbase/JZUIKitAdditions.h"

#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"

long JZUIKitAdditions::jz_getStatusBarStyle()
{
    return static_cast<long>(UIApplication::sharedApplication()->statusBarStyle());
}

rt::Ref<UIWindow> JZUIKitAdditions::jz_getKeyWindow()
{
    return UIApplication::sharedApplication()->keyWindow();
}

rt::Ref<UIViewController> JZUIKitAdditions::jz_findCurrentShowingViewController()
{
    auto window = jz_getKeyWindow();
    auto controller = window ? window->rootViewController() : nullptr;
    // Bounded: a malformed chain must not hang the question.
    for (int depth = 0; controller && depth < 64; ++depth) {
        // A controller on its way out is no place to show anything: it takes what it shows along.
        if (auto presented = controller->presentedViewController();
            presented && presented != controller && !presented->isBeingDismissed()) {
            controller = presented;
            continue;
        }
        auto navigation = rt::dynamicCast<UINavigationController>(controller);
        auto top = navigation ? navigation->topViewController() : nullptr;
        if (!top)
            break;
        controller = top;
    }
    return controller;
}

UIInterfaceOrientation JZUIKitAdditions::jz_statusBarOrientation()
{
    auto orientation = UIInterfaceOrientation::Unknown;
    // The main queue's sync runs inline on the main thread, so a caller there cannot wait on itself.
    dsp::Queue::main().sync(
        [&] { orientation = UIApplication::sharedApplication()->statusBarOrientation(); });
    return orientation;
}

namespace {
// Registered when the engine library loads, as a category is.
const bool g_registered = [] {
    rt::addClassFunction<&JZUIKitAdditions::jz_getStatusBarStyle>(
        UIApplication::staticClass(), "jz_getStatusBarStyle");
    rt::addClassFunction<&JZUIKitAdditions::jz_getKeyWindow>(UIApplication::staticClass(), "jz_getKeyWindow");
    rt::addClassFunction<&JZUIKitAdditions::jz_findCurrentShowingViewController>(
        UIViewController::staticClass(), "jz_findCurrentShowingViewController");
    return true;
}();
} // namespace
