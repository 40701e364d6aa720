// The notification centre: authorisation, settings, requests (content, attachments, triggers) and
// the delegate's two callbacks.
//
// Time-interval triggers fire on the dispatch clock; a fired request is shown (willPresent asks the
// delegate; without one it is shown as it is) and becomes the last shown notification. Test side:
// the authorisation answer and the settings are scripted; a test (or the driver) presents a remote
// notification, opens the notification shown last as a person would (didReceiveResponse), and
// lists the pending requests. Main thread, except the settings completion, which runs on a global
// queue as on the platform.
#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string>
#include <vector>

class UNNotificationAttachment final : public rt::Object {
    RT_CLASS(UNNotificationAttachment, rt::Object)
public:
    UNNotificationAttachment() = default;
    // attachmentWithIdentifier:URL:options:error: — a file URL of a file that exists, or the error
    // (UNErrorDomain 100, "invalid attachment file URL").
    static ErrorOr<rt::Ref<UNNotificationAttachment>> attachmentWithIdentifier(
        std::string identifier, const rt::Ref<NSURL>& url);
    const std::string& identifier() const { return m_identifier; }
    const rt::Ref<NSURL>& URL() const { return m_url; }

private:
    std::string m_identifier;
    rt::Ref<NSURL> m_url;
};

// UNNotificationContent and its mutable form in one: the platform's mutable copy changes nothing here.
class UNMutableNotificationContent final : public rt::Object {
    RT_CLASS(UNMutableNotificationContent, rt::Object)
public:
    UNMutableNotificationContent() = default;
    rt::Ref<NSString> title() const { return m_title; }
    void setTitle(rt::Ref<NSString> text) { m_title = std::move(text); }
    rt::Ref<NSString> subtitle() const { return m_subtitle; }
    void setSubtitle(rt::Ref<NSString> text) { m_subtitle = std::move(text); }
    rt::Ref<NSString> body() const { return m_body; }
    void setBody(rt::Ref<NSString> text) { m_body = std::move(text); }
    // The default sound, or none.
    bool hasSound() const { return m_sound; }
    void setSound(bool sound) { m_sound = sound; }
    rt::Ref<NSDictionary> userInfo() const { return m_userInfo; }
    void setUserInfo(rt::Ref<NSDictionary> info) { m_userInfo = std::move(info); }
    rt::Ref<NSString> categoryIdentifier() const { return m_category; }
    void setCategoryIdentifier(rt::Ref<NSString> text) { m_category = std::move(text); }
    const std::vector<rt::Ref<UNNotificationAttachment>>& attachments() const { return m_attachments; }
    void setAttachments(std::vector<rt::Ref<UNNotificationAttachment>> list)
    {
        m_attachments = std::move(list);
    }

private:
    rt::Ref<NSString> m_title { nsstr("") };
    rt::Ref<NSString> m_subtitle { nsstr("") };
    rt::Ref<NSString> m_body { nsstr("") };
    bool m_sound { false };
    rt::Ref<NSDictionary> m_userInfo { rt::make<NSDictionary>() };
    rt::Ref<NSString> m_category { nsstr("") };
    std::vector<rt::Ref<UNNotificationAttachment>> m_attachments;
};
using UNNotificationContent = UNMutableNotificationContent;

// A trigger: a time interval (seconds, at least a fraction above 0) or a push from the service.
class UNNotificationTrigger : public rt::Object {
    RT_CLASS(UNNotificationTrigger, rt::Object)
public:
    UNNotificationTrigger() = default;
    bool repeats() const { return m_repeats; }

protected:
    bool m_repeats { false };
};

class UNTimeIntervalNotificationTrigger final : public UNNotificationTrigger {
    RT_CLASS(UNTimeIntervalNotificationTrigger, UNNotificationTrigger)
public:
    UNTimeIntervalNotificationTrigger() = default;
    static rt::Ref<UNTimeIntervalNotificationTrigger> triggerWithTimeInterval(double seconds, bool repeats);
    double timeInterval() const { return m_interval; }

private:
    double m_interval { 0 };
};

class UNPushNotificationTrigger final : public UNNotificationTrigger {
    RT_CLASS(UNPushNotificationTrigger, UNNotificationTrigger)
public:
    UNPushNotificationTrigger() = default;
};

class UNNotificationRequest final : public rt::Object {
    RT_CLASS(UNNotificationRequest, rt::Object)
public:
    UNNotificationRequest() = default;
    static rt::Ref<UNNotificationRequest> requestWithIdentifier(std::string identifier,
        rt::Ref<UNNotificationContent> content, rt::Ref<UNNotificationTrigger> trigger);
    const std::string& identifier() const { return m_identifier; }
    const rt::Ref<UNNotificationContent>& content() const { return m_content; }
    const rt::Ref<UNNotificationTrigger>& trigger() const { return m_trigger; }

private:
    std::string m_identifier;
    rt::Ref<UNNotificationContent> m_content;
    rt::Ref<UNNotificationTrigger> m_trigger;
};

class UNNotification final : public rt::Object {
    RT_CLASS(UNNotification, rt::Object)
public:
    UNNotification() = default;
    explicit UNNotification(rt::Ref<UNNotificationRequest> request)
        : m_request(std::move(request))
    {
    }
    const rt::Ref<UNNotificationRequest>& request() const { return m_request; }

private:
    rt::Ref<UNNotificationRequest> m_request;
};

class UNNotificationResponse final : public rt::Object {
    RT_CLASS(UNNotificationResponse, rt::Object)
public:
    UNNotificationResponse() = default;
    explicit UNNotificationResponse(rt::Ref<UNNotification> notification)
        : m_notification(std::move(notification))
    {
    }
    const rt::Ref<UNNotification>& notification() const { return m_notification; }
    // The default action (the person opened the notification).
    std::string actionIdentifier() const { return "com.apple.UNNotificationDefaultActionIdentifier"; }

private:
    rt::Ref<UNNotification> m_notification;
};

// Authorisation 0 not determined, 1 denied, 2 authorized; settings 0 not supported, 1 disabled,
// 2 enabled.
class UNNotificationSettings final : public rt::Object {
    RT_CLASS(UNNotificationSettings, rt::Object)
public:
    UNNotificationSettings() = default;
    long authorizationStatus { 0 };
    long alertSetting { 0 };
    long badgeSetting { 0 };
    long soundSetting { 0 };
};

class UNUserNotificationCenter final : public rt::Object {
    RT_CLASS(UNUserNotificationCenter, rt::Object)
public:
    UNUserNotificationCenter() = default;
    static rt::Ref<UNUserNotificationCenter> currentNotificationCenter();

    // Held weakly; asked by selector ("userNotificationCenter:willPresentNotification:
    // withCompletionHandler:", "userNotificationCenter:didReceiveNotificationResponse:
    // withCompletionHandler:") only when it answers them.
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = rt::Weak<rt::Object>(delegate); }

    // Asks once while undetermined (the answer a test scripted, granted by default); the completion
    // (granted, error) runs on the main queue in a later turn.
    void requestAuthorizationWithOptions(
        unsigned long options, std::function<void(bool, NSError*)> completion);
    // The settings as now, handed to the completion on a global queue.
    void getNotificationSettingsWithCompletionHandler(std::function<void(rt::Ref<UNNotificationSettings>)>);
    // Adds (or replaces, by identifier) a pending request; the completion hears the error, if any, in
    // a later main turn. A request without a time-interval trigger is refused.
    void addNotificationRequest(
        rt::Ref<UNNotificationRequest> request, std::function<void(NSError*)> completion = nullptr);
    void removeAllPendingNotificationRequests();

    // Test side.
    std::vector<rt::Ref<UNNotificationRequest>> pendingRequests() const;
    std::vector<rt::Ref<UNNotification>> deliveredNotifications() const { return m_delivered; }
    void setAuthorizationAnswer(bool granted) { m_answer = granted; }
    void setSettings(long authorizationStatus, long alert, long badge, long sound);
    size_t authorizationRequestCount() const { return m_authorizationRequests; }
    // A remote notification arriving while the application runs: willPresent with a push trigger.
    // Answers the presentation options the delegate chose (7 without a delegate).
    unsigned long presentRemoteNotification(rt::Ref<NSDictionary> userInfo);
    // Opens the notification shown last: didReceiveResponse. False when none was shown.
    bool openLastNotification();
    // A remote notification opened by a person (cold or warm): didReceiveResponse with a push trigger.
    void openRemoteNotification(rt::Ref<NSDictionary> userInfo);
    // The presentation options of the last willPresent answer.
    unsigned long lastPresentationOptions() const { return m_lastOptions; }
    static void resetForTests();

private:
    void fire(const std::string& identifier);
    unsigned long present(const rt::Ref<UNNotification>&);
    void respond(const rt::Ref<UNNotification>&);

    rt::Weak<rt::Object> m_delegate;
    bool m_answer { true };
    size_t m_authorizationRequests { 0 };
    rt::Ref<UNNotificationSettings> m_settings { rt::make<UNNotificationSettings>() };
    struct Pending {
        rt::Ref<UNNotificationRequest> request;
        unsigned long long token { 0 };
    };
    std::vector<Pending> m_pending;
    std::vector<rt::Ref<UNNotification>> m_delivered;
    rt::Ref<UNNotification> m_lastShown;
    unsigned long m_lastOptions { 0 };
};
