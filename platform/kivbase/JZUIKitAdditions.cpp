#include "platform/kivbase/JZUIKitAdditions.h"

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
        if (auto presented = controller->presentedViewController(); presented && presented != controller) {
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

namespace {
long long styleOf(rt::Class*)
{
    return JZUIKitAdditions::jz_getStatusBarStyle();
}
rt::Ref<UIWindow> keyWindowOf(rt::Class*)
{
    return JZUIKitAdditions::jz_getKeyWindow();
}
rt::Ref<UIViewController> showingOf(rt::Class*)
{
    return JZUIKitAdditions::jz_findCurrentShowingViewController();
}

// Registered when the engine library loads, as a category is.
const bool g_registered = [] {
    rt::addFunction<&styleOf>(UIApplication::staticClass()->metaClass(), "jz_getStatusBarStyle");
    rt::addFunction<&keyWindowOf>(UIApplication::staticClass()->metaClass(), "jz_getKeyWindow");
    rt::addFunction<&showingOf>(
        UIViewController::staticClass()->metaClass(), "jz_findCurrentShowingViewController");
    return true;
}();
} // namespace
