// The application: its state, delegate, windows, status bar, home indicator and the URLs it opens.
//
// Status bar: as on the platform with controller-based appearance (the default), what is shown
// comes from the key window's controllers: the root, or what covers it full screen, then down
// through childViewControllerForStatusBarHidden/Style. The setters are kept and answered only
// while no window shows a controller (or with controller-based appearance turned off). The
// controllers are asked by selector, so categories on controller classes are heard.
//
// Test side: canOpenURL answers and openURL outcomes are scripted per scheme (http, https and the
// settings scheme open by default), every openURL is recorded; status-bar and home-indicator updates are
// counted. UIApplicationDriver raises the delegate's callbacks.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSURL.h"
#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UILocalNotification.h"
#include "platform/uikit/UIResponder.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class UIViewController;
class UIWindow;

// The URL that opens the application's own page in the system settings.
inline constexpr const char* UIApplicationOpenSettingsURLString = "app-settings:";

class UIApplication final : public UIResponder {
    RT_CLASS(UIApplication, UIResponder)
public:
    UIApplication() = default;

    static rt::Ref<UIApplication> sharedApplication();

    UIApplicationState applicationState() const { return m_state; }
    void setApplicationState(UIApplicationState state) { m_state = state; }

    // Held strongly (the run entry makes the delegate and nothing else would keep it).
    rt::Id delegate() const { return m_delegate; }
    void setDelegate(rt::Id delegate) { m_delegate = std::move(delegate); }

    rt::Ref<UIWindow> keyWindow() const;
    // The visible windows, oldest first.
    std::vector<rt::Ref<UIWindow>> windows() const;
    void addWindow(const rt::Ref<UIWindow>& window);
    void setKeyWindow(const rt::Ref<UIWindow>& window);

    // Status bar.
    bool isStatusBarHidden() const;
    void setStatusBarHidden(bool hidden, UIStatusBarAnimation animation = UIStatusBarAnimation::None);
    UIStatusBarStyle statusBarStyle() const;
    void setStatusBarStyle(UIStatusBarStyle style, bool animated = false);
    UIInterfaceOrientation statusBarOrientation() const { return m_statusBarOrientation; }
    void setStatusBarOrientation(UIInterfaceOrientation orientation) { m_statusBarOrientation = orientation; }
    bool viewControllerBasedStatusBarAppearance() const { return m_controllerBasedStatusBar; }
    void setViewControllerBasedStatusBarAppearance(bool based) { m_controllerBasedStatusBar = based; }
    bool isHomeIndicatorAutoHidden() const;

    // The controller whose answer decides the status bar's visibility or style, the home
    // indicator, or the orientations: nothing without a key window that has a root controller.
    enum class Question { StatusBarHidden, StatusBarStyle, HomeIndicator, Orientation };
    rt::Ref<UIViewController> decidingController(Question question) const;

    // A controller asked to have its answers read again (setNeedsStatusBarAppearanceUpdate).
    void statusBarAppearanceNeedsUpdate(UIViewController* asker);
    void homeIndicatorNeedsUpdate(UIViewController* asker);
    size_t statusBarAppearanceUpdateCount() const { return m_statusBarUpdates; }
    size_t homeIndicatorUpdateCount() const { return m_homeIndicatorUpdates; }
    // The animation of the latest status-bar change (an update, or a setter call).
    UIStatusBarAnimation lastStatusBarAnimation() const { return m_lastAnimation; }

    // The orientations the window may take: the delegate's
    // application:supportedInterfaceOrientationsForWindow: when answered, else the application's own
    // (all on a pad, all but upside down on a phone).
    unsigned long supportedInterfaceOrientationsForWindow(UIWindow* window);

    // URLs.
    bool canOpenURL(const rt::Ref<NSURL>& url) const;
    // Records the request; the completion hears in a later main-loop turn whether it opened.
    void openURL(const rt::Ref<NSURL>& url, rt::Ref<NSDictionary> options = nullptr,
        std::function<void(bool)> completion = nullptr);
    // Test side: canOpenURL and openURL answer `opens` for this scheme (lower case).
    void setOpenURLAnswer(std::string scheme, bool opens) { m_urlAnswers[std::move(scheme)] = opens; }
    // Test side: every URL asked to open, oldest first.
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }

    // Remote notifications: each registration is counted; a test answers it through
    // UIApplicationDriver (registerDeviceToken or failToRegisterForRemoteNotifications).
    void registerForRemoteNotifications() { ++m_remoteRegistrations; }
    size_t remoteRegistrationCount() const { return m_remoteRegistrations; }
    // Legacy local notifications, recorded in the order they were scheduled, and the icon's badge.
    void scheduleLocalNotification(rt::Ref<UILocalNotification> notification);
    std::vector<rt::Ref<UILocalNotification>> scheduledLocalNotifications() const
    {
        return m_localNotifications;
    }
    void setScheduledLocalNotifications(std::vector<rt::Ref<UILocalNotification>> list);
    long applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(long number);
    // Test side: every badge number set, oldest first.
    const std::vector<long>& badgeHistory() const { return m_badgeHistory; }

    // Test side: a fresh application (no delegate, no windows, defaults), a fresh phone screen and device.
    static void resetForTests();

private:
    UIApplicationState m_state { UIApplicationState::Inactive };
    rt::Id m_delegate;
    std::vector<rt::Weak<UIWindow>> m_windows;
    rt::Weak<UIWindow> m_keyWindow;
    bool m_statusBarHidden { false };
    UIStatusBarStyle m_statusBarStyle { UIStatusBarStyle::Default };
    UIInterfaceOrientation m_statusBarOrientation { UIInterfaceOrientation::Portrait };
    bool m_controllerBasedStatusBar { true };
    size_t m_statusBarUpdates { 0 };
    size_t m_homeIndicatorUpdates { 0 };
    UIStatusBarAnimation m_lastAnimation { UIStatusBarAnimation::None };
    std::map<std::string, bool> m_urlAnswers { { "http", true }, { "https", true },
        { "app-settings", true } };
    std::vector<std::string> m_openedURLs;
    size_t m_remoteRegistrations { 0 };
    std::vector<rt::Ref<UILocalNotification>> m_localNotifications;
    long m_badge { 0 };
    std::vector<long> m_badgeHistory;
};

// The platform's run entry: makes the shared application, makes the delegate from its class name,
// launches (application:didFinishLaunchingWithOptions:), becomes active in the next main-loop turn,
// runs the main loop with the installed runner, then terminates (applicationWillTerminate:) and
// answers the runner's status. A delegate class that does not exist ends with status 1.
int UIApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName);
// What UIApplicationMain runs between launch and termination (default: the main loop until
// stopMainLoop()); the runner's answer becomes UIApplicationMain's.
void UIApplicationSetMainLoopRunner(std::function<int()> runner);
