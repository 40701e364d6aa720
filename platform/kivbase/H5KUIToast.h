// The engine's toast: a short text shown over the application for a moment. Headless, a toast is
// written to the developer log and recorded, so tests can see what would have been shown.
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <vector>

class H5KUIToast final : public rt::Object {
    RT_CLASS(H5KUIToast, rt::Object)
public:
    struct Shown {
        std::string text;
        long verticalAlignment;
    };
    // show:withVerticalAlignment: — 0 top, 1 centre, 2 bottom.
    static void show(const rt::Ref<NSString>& text, long verticalAlignment);
    // The latest toasts shown, oldest first.
    static std::vector<Shown> shownToasts();
    static void clearShownToasts();
};
