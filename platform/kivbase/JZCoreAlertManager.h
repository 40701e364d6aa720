// The engine's one alert manager: shows a system alert with a title, a content text and buttons
// from the controller on top of the key window, and tells a click block which button was tapped.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/UIAlertController.h"

#include <functional>

class JZCoreAlertManager final : public rt::Object {
    RT_CLASS(JZCoreAlertManager, rt::Object)
public:
    static rt::Ref<JZCoreAlertManager> sharedManager();

    // Each element of `buttons` that is a text becomes a button, in order; the click hears the
    // tapped button's position among them. Answers the alert shown, or nothing when no controller
    // can present it (no key window).
    rt::Ref<UIAlertController> showAlert(const rt::Ref<NSString>& title, const rt::Ref<NSString>& content,
        const rt::Ref<NSArray>& buttons, std::function<void(unsigned long)> click);
    // The same with a block ("v@?Q") for the click.
    void showAlertWithBlock(const rt::Ref<NSString>& title, const rt::Ref<NSString>& content,
        const rt::Ref<NSArray>& buttons, const rt::Ref<rt::Block>& click);
};
