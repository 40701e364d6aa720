// Test side of the application (and the run entry's own road): raises the application delegate's
// callbacks as the system would, moves the application's state and posts the platform's
// notifications through the default notification center:
//     "UIApplicationDidFinishLaunchingNotification", "UIApplicationDidBecomeActiveNotification",
//     "UIApplicationWillResignActiveNotification", "UIApplicationDidEnterBackgroundNotification",
//     "UIApplicationWillEnterForegroundNotification", "UIApplicationWillTerminateNotification",
//     "UIApplicationDidReceiveMemoryWarningNotification",
//     "UIApplicationDidChangeStatusBarOrientationNotification".
// The delegate is sent each callback by selector only when it answers it, first; the notification
// follows. Main thread only.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/uikit/UIKitTypes.h"

#include <functional>

class UIApplicationDriver final {
public:
    // application:didFinishLaunchingWithOptions: (state inactive); true when the delegate does not answer.
    static bool launch(rt::Ref<NSDictionary> options);
    // applicationDidBecomeActive:.
    static void becomeActive();
    // applicationWillResignActive: (only from the active state).
    static void resignActive();
    // Resigns when active, then applicationDidEnterBackground:.
    static void enterBackground();
    // applicationWillEnterForeground:, then becomes active.
    static void enterForeground();
    // applicationWillTerminate:.
    static void terminate();

    // application:openURL:options: — the delegate's answer (false when it does not answer).
    static bool openURL(const rt::Ref<NSURL>& url, rt::Ref<NSDictionary> options);
    // application:continueUserActivity:restorationHandler: — the handler hears the array the delegate passes.
    static bool continueUserActivity(
        rt::Id activity, std::function<void(rt::Ref<NSArray>)> restorationHandler);
    // application:performActionForShortcutItem:completionHandler:.
    static void performShortcut(rt::Id item, std::function<void(bool)> completion);
    // A push: the fetch variant when the delegate answers it (the completion hears its result),
    // else application:didReceiveRemoteNotification:. False when the delegate answers neither.
    static bool receiveRemoteNotification(rt::Ref<NSDictionary> userInfo,
        std::function<void(UIBackgroundFetchResult)> fetchCompletion = nullptr);
    static void receiveLocalNotification(rt::Id notification);
    static void registerDeviceToken(rt::Ref<NSData> token);
    static void failToRegisterForRemoteNotifications(rt::Ref<NSError> error);
    // applicationDidReceiveMemoryWarning:, the notification, then didReceiveMemoryWarning for the
    // root controller of every window and what it presents.
    static void receiveMemoryWarning();

    // Turns the device. When the key window's deciding controller agrees (shouldAutorotate, its
    // orientations and the window's), the interface follows: the status-bar orientation changes, the
    // root controller hears viewWillTransitionToSize:withTransitionCoordinator: and
    // willAnimateRotationToInterfaceOrientation:duration:, the window takes the new size, and the
    // coordinator finishes in a later main-loop turn. Answers whether the interface rotated.
    static bool rotate(UIDeviceOrientation orientation);
    // Whether rotate would turn the interface to `orientation` now: a key window, another
    // orientation than the current one, and the deciding controller and the window allowing it.
    static bool mayTurnInterface(UIInterfaceOrientation orientation);
};
