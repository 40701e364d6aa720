// Names of the notifications the engine posts on the default notification centre (main thread).
#pragma once

// Event 8: the device token (NSData) as object.
inline constexpr const char* QNDCoreRevDeviceToken = "QNDCoreRevDeviceToken";
// Event 9: the registration error (NSError) as object.
inline constexpr const char* QNDCoreRegRemoteNotificationsError = "QNDCoreRegRemoteNotificationsError";
// Event 7: the remote notification's user information as object.
inline constexpr const char* QNDCoreAppDidRevApnsKey = "QNDCoreAppDidRevApnsKey";
// Event 6: the local notification as object.
inline constexpr const char* QNDCoreAppDidRevLocalNotificationKey = "QNDCoreAppDidRevLocalNotificationKey";
// An advertising notification was clicked: its payload as object.
inline constexpr const char* QNDCoreAppDidClickADNotificationKey = "QNDCoreAppDidClickADNotificationKey";
// Push actions: the click report (the "tid" text) and the request to start an application.
inline constexpr const char* QNDCoreAppPushActionClicked = "QNDCoreAppPushActionClicked";
inline constexpr const char* QNDCoreAppPushActionStartAppKey = "QNDCoreAppPushActionStartAppKey";
// Launch option keys of the platform.
inline constexpr const char* UIApplicationLaunchOptionsRemoteNotificationKey
    = "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr const char* UIApplicationLaunchOptionsLocalNotificationKey
    = "UIApplicationLaunchOptionsLocalNotificationKey";
