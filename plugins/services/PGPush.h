// The push plug-in behind `vorn.push` (one per frame) and its server.
//
// Remote and local notifications reach the plug-in through the engine's notifications, the launch
// options and the notification centre; each is packaged as a script message record and delivered
// to the listeners of its event type (receive or click) by evaluating a call of
// `vorn.push.__Mkey__Push__.execCallback_Push(callbackId, type, record)` in the listener's frame.
// A message that no listener's frame takes waits in a queue per type (every receive in order, only
// the last click) until a listener of that type registers.
//
// Script methods: getClientInfo (sync), getClientInfoAsync, addEventListener, clear,
// createMessage. The engine's advertising module calls createLocalActionMessage:. Push actions
// (deep link, system browser, in-app browser, application start) run when an advertising local
// notification is clicked. The class methods keep the notification permission as the engine's
// permission texts (the navigator asks notificationAuthorized by name).
#pragma once

#include "platform/base/NSNotificationCenter.h"
#include "platform/kivbase/H5Server.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/runtime/Block.h"

#include <map>
#include <string>
#include <vector>

class NSError;
class UINavigationController;

class PGPush final : public PGPlugin {
    RT_CLASS(PGPush, PGPlugin)
public:
    PGPush() = default;
    ~PGPush() override;
    // The plug-in starts when it is made: by the engine in the launch frame when the application
    // starts (it answers onAppStarted:), so that messages arriving before a page first calls it
    // wait in its queues; in any other frame when that frame first names the feature.
    rt::Ref<PGPlugin> initWithWebView(QNDCoreAppFrame* frame, QNDCoreAppContext* app) override;
    void onAppStarted(rt::Object*) { }
    void onCreate();
    void onDestroy();

    // The process-wide instance: the first plug-in that started (held weakly: it lives with its frame).
    static rt::Ref<PGPush> instance();

    // Script methods.
    rt::Ref<NSData> getClientInfo(PGMethod*);
    void getClientInfoAsync(PGMethod*);
    void addEventListener(PGMethod*);
    void clear(PGMethod*);
    void createMessage(PGMethod*);
    // The engine's advertising module: a local advertising notification.
    void createLocalActionMessage(NSDictionary*);

    // The notification road.
    void onWillResignActive(NSNotification*);
    void onDidBecomeActive(NSNotification*);
    void onRevDeviceToken(rt::Object*);
    void onRegRemoteNotificationsError(rt::Object*);
    void onRevRemoteNotification(NSNotification*);
    void onRevRemoteNotificationIsReceive(const rt::Id& message, bool receive);
    void onRevLocationNotification(NSNotification*);
    void onRevLocationNotificationIsReceive(const rt::Id& content, bool receive);
    void dispatchEventWithPayload(bool receive, const rt::Id& payload);
    void dispatchEventStandardPayload(bool receive, const rt::Id& message);
    void handleRemoteNotification(rt::Object*) { }
    rt::Id getPushServer() { return nullptr; }
    long authorizeStatus() { return 3; }
    void onAppEnterBackground() { }
    void onAppEnterForeground() { }
    void onAppFrameWillClose(QNDCoreAppFrame*);
    void webviewWillClosed(rt::Object*);
    void userNotificationCenterWillPresent(
        rt::Object* center, rt::Object* notification, rt::Block* completion);
    void userNotificationCenterDidReceive(rt::Object* center, rt::Object* response, rt::Block* completion);

    // Delivery: YES when a script was evaluated in at least one listener's frame.
    bool doRevApnsWithDict(const rt::Ref<NSDictionary>& record);
    // Evaluates the listener's callback in its frame; NO when the frame is gone (the message then
    // waits in the queue instead of being lost).
    bool tiggerJSInFrameId(const std::string& frameID, const std::string& callbackId, const std::string& type,
        const NSDictionary* record);
    bool processLocalMessage(const rt::Id& notification, const std::string& type);
    bool canRespondAction(const rt::Id& notification, bool click);
    void procressPushActions(const rt::Ref<NSDictionary>& payload);

    // Queues.
    void saveRemoteMessage(const rt::Id& message, bool receive);
    std::vector<rt::Id> getRemoteMessageWithType(const std::string& type) const;
    void clearRemoteMessageWithType(const std::string& type) { m_apsCache.erase(type); }
    void clearRemoteMessage() { m_apsCache.clear(); }
    void saveLocalMessage(const rt::Id& notification, bool receive);
    std::vector<rt::Id> getLocalMessageWithType(const std::string& type) const;
    void clearLocalMessageWithType(const std::string& type) { m_localNotiCache.erase(type); }
    void clearLocalMessage() { m_localNotiCache.clear(); }

    // Client information.
    void handleClinetInfoReady();
    static bool isClientInfoReady();
    static rt::Ref<NSDictionary> getClientInfoJSObjcet();
    static std::string getHexStringForData(const NSData*);

    // Packaging (pure): the record of a message for the type; `silent` and `payload` (may be null)
    // receive what the Part's out-parameters carry.
    static rt::Ref<NSMutableDictionary> packageApsMessage2JSPushMessage(
        const rt::Id& message, const std::string& type, bool* silent, rt::Id* payload);
    static bool kivpush20(const rt::Object* message);
    static bool kivpush20ForceNotification(const rt::Object* message);
    static rt::Ref<NSMutableDictionary> buildForceNotificationPayload(
        const NSDictionary* record, const NSDictionary* userInfo);
    // The record as delivery hands it to scripts (version-2 fields lifted to the top level).
    static rt::Ref<NSMutableDictionary> deliveryRecord(const NSDictionary* record);
    // The script that delivers `record` to a callback; nothing when the record is no JSON.
    static std::optional<std::string> callbackScript(
        const std::string& callbackId, const std::string& type, const NSDictionary* record);
    // `format` with its "%@" (and "%n$@", "%d", "%%") taken from `args` in order.
    static std::string stringWithFormatArgs(const std::string& format, const NSArray* args);

    // Permission state (process-wide); texts are the engine's, none before the first read.
    static rt::Ref<NSString> notificationAuthorized();
    static rt::Ref<NSString> notificationAlertAuthorized();
    static rt::Ref<NSString> notificationBadgeAuthorized();
    static rt::Ref<NSString> notificationSoundAuthorized();
    static void refreshPushAuthored();
    static void restoreAlertAuthorized();
    static bool isUserNotificationSettingSupportAlert();

    // Test side: forgets the process-wide flags, counter, texts and instance.
    static void resetProcessStateForTests();
    // The local message counter (the number in "JZPushID232%d").
    static int localMessageCounter();
    // The in-app browser of a push action while it is shown.
    const rt::Ref<UINavigationController>& navigationController() const { return m_navigationController; }

private:
    struct Listener {
        std::string callbackId;
        std::string type;
        std::string frameID;
    };
    void forcePushToPathNotifaction(const rt::Ref<NSDictionary>& message);
    void addRequest(rt::Ref<rt::Object> content, rt::Ref<rt::Object> trigger, bool cover);
    void attachIconThenAdd(std::string icon, bool encode, bool webIntoTmp, bool relativeAllowed,
        std::function<void(std::string)> add);
    rt::Ref<NSMutableDictionary> localRecord(const rt::Id& notification);

    std::vector<Listener> m_pApsListenerList;
    std::map<std::string, std::vector<rt::Id>> m_apsCache;
    std::map<std::string, std::vector<rt::Id>> m_localNotiCache;
    bool m_handleOfflineMsg { true };
    bool m_forceNotification { false };
    rt::Ref<UINavigationController> m_navigationController;
    std::string m_getClinetInfoCbId;
    std::string m_getClinetInfoWebId;
    rt::Ref<NSString> m_path;
    bool m_observing { false };
};

// The application's push server: asks for permission, registers for remote notifications once and
// fans the centre's callbacks and the engine's token and registration-error notifications out to
// the modules that added themselves to `multiDelegate`.
class PGPushServer final : public H5Server {
    RT_CLASS(PGPushServer, H5Server)
public:
    PGPushServer() = default;
    void onCreate() override;
    void onDestroy() override;
    void registerForRemoteNotificationTypes();
    void enableRevAps();
    void disableRevAps();
    void handleRevDeviceToken(NSNotification*);
    void handleRegRemoteNotificationsError(NSNotification*);
    void userNotificationCenterWillPresent(
        rt::Object* center, rt::Object* notification, rt::Block* completion);
    void userNotificationCenterDidReceive(rt::Object* center, rt::Object* response, rt::Block* completion);
    const rt::Ref<H5MultiDelegate>& multiDelegate() const { return m_multiDelegate; }
    const rt::Ref<NSError>& pushErrorInfo() const { return m_pushErrorInfo; }

private:
    rt::Ref<H5MultiDelegate> m_multiDelegate;
    rt::Ref<NSError> m_pushErrorInfo;
};
