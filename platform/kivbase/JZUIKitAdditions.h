// The engine's additions to the UI toolkit's classes: the application's current status-bar style
// (`+[UIApplication jz_getStatusBarStyle]`) and the controller on top of the key window
// (`+[UIViewController jz_findCurrentShowingViewController]`). Both are also registered as class
// methods of those classes.
#pragma once

#include "platform/uikit/UIViewController.h"

class JZUIKitAdditions final {
public:
    // The status-bar style the application shows now.
    static long jz_getStatusBarStyle();
    // From the key window's root: through what is presented, then a navigation controller's
    // visible controller; nothing without a key window or root controller.
    static rt::Ref<UIViewController> jz_findCurrentShowingViewController();
};
