// The application delegate: sets the engine up and gives it a window and the root view controller
// at launch, starts it one main-loop turn later, forwards every application event to the engine
// as a numbered system event, answers the engine-delegate messages by asking the root view
// controller, and answers the window's orientations.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIWindow.h"
#include "shell/ViewController.h"

class AppDelegate final : public UIResponder {
    RT_CLASS(AppDelegate, UIResponder)
public:
    AppDelegate() = default;

    // Platform callbacks (main thread).
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary* launchOptions);
    void applicationDidEnterBackground(UIApplication*);
    void applicationWillEnterForeground(UIApplication*);
    void applicationWillResignActive(UIApplication*);
    void applicationDidBecomeActive(UIApplication*);
    void applicationWillTerminate(UIApplication*);
    bool applicationOpenURL(UIApplication*, NSURL* url, NSDictionary* options);
    bool applicationContinueUserActivity(UIApplication*, rt::Object* activity, rt::Block* restorationHandler);
    void applicationPerformActionForShortcutItem(
        UIApplication*, rt::Object* item, rt::Block* completionHandler);
    void applicationDidReceiveRemoteNotification(UIApplication*, NSDictionary* userInfo);
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        UIApplication*, NSDictionary* userInfo, rt::Block* completionHandler);
    void applicationDidReceiveLocalNotification(UIApplication*, rt::Object* notification);
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication*, NSData* deviceToken);
    void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication*, NSError* error);
    unsigned long applicationSupportedInterfaceOrientationsForWindow(UIApplication*, UIWindow* window);

    // Engine-delegate answers, each the root view controller's.
    bool getStatusBarHidden();
    void setStatusBarHidden(bool hidden);
    long getStatusBarStyle();
    void setStatusBarStyle(long style);
    void setHomeIndicatorAutoHidden(bool autoHidden);
    void wantsFullScreen(bool fullScreen);

    // Queues the engine's start on the main queue.
    void startMainApp();
    // Posts "wxDebugModeopenHub".
    void showWXdebugHud();

    rt::Ref<UIWindow> window() const { return m_window; }
    rt::Ref<UINavigationController> rootViewController() const { return m_rootViewController; }
    rt::Ref<ViewController> h5ViewContoller() const { return m_h5ViewContoller; }

private:
    rt::Ref<UIWindow> m_window;
    rt::Ref<UINavigationController> m_rootViewController;
    rt::Ref<ViewController> m_h5ViewContoller;
};
