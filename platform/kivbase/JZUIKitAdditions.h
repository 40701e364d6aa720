// The engine's additions to the UI toolkit's classes: the application's current status-bar style
// (`+[UIApplication jz_getStatusBarStyle]`), its key window (`+[UIApplication jz_getKeyWindow]`)
// and the controller on top of the key window (`+[UIViewController
// jz_findCurrentShowingViewController]`). All are also registered as class methods of those classes.
// Besides, the status-bar orientation as callers on any thread may read it.
#pragma once

#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

class JZUIKitAdditions final {
public:
    // The status-bar style the application shows now.
    static long jz_getStatusBarStyle();
    // The key window, or nothing when there is none (before launch, or once it is gone).
    static rt::Ref<UIWindow> jz_getKeyWindow();
    // From the key window's root: through what is presented (but not into a controller being
    // dismissed), then a navigation controller's visible controller; nothing without a key window
    // or root controller.
    static rt::Ref<UIViewController> jz_findCurrentShowingViewController();
    // The application's status-bar orientation, read on the main thread: inline when the caller is
    // already there, else waiting for the main queue to run the read.
    static UIInterfaceOrientation jz_statusBarOrientation();
};
