#include "platform/uikit/UIAccessibility.h"

#include <mutex>

namespace {
std::mutex g_accessibilityLock;
std::vector<UIAccessibilityPostedNotification> g_posted;
bool g_voiceOver = false;
// A long-running process keeps only the latest ones.
constexpr size_t kKept = 1024;
} // namespace

void UIAccessibilityPostNotification(UIAccessibilityNotifications notification, rt::Id argument)
{
    std::lock_guard lock(g_accessibilityLock);
    if (g_posted.size() >= kKept)
        g_posted.erase(g_posted.begin());
    g_posted.push_back({ notification, std::move(argument) });
}

bool UIAccessibilityIsVoiceOverRunning()
{
    std::lock_guard lock(g_accessibilityLock);
    return g_voiceOver;
}

std::vector<UIAccessibilityPostedNotification> UIAccessibilityPostedNotifications()
{
    std::lock_guard lock(g_accessibilityLock);
    return g_posted;
}

void UIAccessibilityClearPostedNotifications()
{
    std::lock_guard lock(g_accessibilityLock);
    g_posted.clear();
}

void UIAccessibilitySetVoiceOverRunning(bool running)
{
    std::lock_guard lock(g_accessibilityLock);
    g_voiceOver = running;
}
