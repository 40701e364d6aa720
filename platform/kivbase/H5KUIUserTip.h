// Tips the engine shows the user. Headless, a tip is written to the developer log and recorded, so
// tests can see what would have been shown.
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <vector>

class H5KUIUserTip final : public rt::Object {
    RT_CLASS(H5KUIUserTip, rt::Object)
public:
    // The tip that a page asked for a feature the application's feature list does not name.
    static void showFeatureNotFound(const rt::Ref<NSString>& feature);
    // The latest tips shown, oldest first.
    static std::vector<std::string> shownTips();
    static void clearShownTips();
};
