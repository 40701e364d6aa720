// Accessibility notifications, recorded: what an app posts for assistive technology (a screen
// change, a layout change, an announcement, a page scroll) is kept in order for tests to read, as
// nothing here speaks. VoiceOver is off unless a test turns it on.
#pragma once

#include "platform/runtime/Object.h"

#include <string>
#include <vector>

using UIAccessibilityNotifications = unsigned int;
inline constexpr UIAccessibilityNotifications UIAccessibilityScreenChangedNotification = 1000;
inline constexpr UIAccessibilityNotifications UIAccessibilityLayoutChangedNotification = 1001;
inline constexpr UIAccessibilityNotifications UIAccessibilityAnnouncementNotification = 1008;
inline constexpr UIAccessibilityNotifications UIAccessibilityPageScrolledNotification = 1009;

struct UIAccessibilityPostedNotification final {
    UIAccessibilityNotifications notification { 0 };
    // The argument: the element to focus, or the text announced (nothing allowed).
    rt::Id argument;
};

void UIAccessibilityPostNotification(UIAccessibilityNotifications notification, rt::Id argument);
bool UIAccessibilityIsVoiceOverRunning();

// Test side.
std::vector<UIAccessibilityPostedNotification> UIAccessibilityPostedNotifications();
void UIAccessibilityClearPostedNotifications();
void UIAccessibilitySetVoiceOverRunning(bool running);
