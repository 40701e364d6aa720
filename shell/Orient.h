// The application's rotation rules for every navigation controller (a category on
// UINavigationController, installed when the shell library loads): no auto-rotation while the
// engine locks the screen, and the orientations of the root view controller when it is on top,
// portrait otherwise.
#pragma once

#include "platform/uikit/UINavigationController.h"

class Orient final {
public:
    static bool shouldAutorotate(UINavigationController* navigation);
    static unsigned long supportedInterfaceOrientations(UINavigationController* navigation);
};
