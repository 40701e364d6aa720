#include "platform/usernotifications/UNUserNotificationCenter.h"

#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>

namespace {

rt::Ref<UNUserNotificationCenter>& currentSlot()
{
    static rt::Ref<UNUserNotificationCenter> center;
    return center;
}

std::mutex g_centerLock;

constexpr const char* kWillPresent = "userNotificationCenter:willPresentNotification:withCompletionHandler:";
constexpr const char* kDidReceive
    = "userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:";

// Badge, sound and alert: how a notification shows when the delegate does not decide.
constexpr unsigned long kShowAll = 7;

} // namespace

ErrorOr<rt::Ref<UNNotificationAttachment>> UNNotificationAttachment::attachmentWithIdentifier(
    std::string identifier, const rt::Ref<NSURL>& url)
{
    std::error_code error;
    if (!url || !url->isFileURL() || !std::filesystem::is_regular_file(url->path(), error))
        return Error { "invalid attachment file URL" };
    auto attachment = rt::make<UNNotificationAttachment>();
    attachment->m_identifier = std::move(identifier);
    attachment->m_url = url;
    return attachment;
}

rt::Ref<UNTimeIntervalNotificationTrigger> UNTimeIntervalNotificationTrigger::triggerWithTimeInterval(
    double seconds, bool repeats)
{
    auto trigger = rt::make<UNTimeIntervalNotificationTrigger>();
    trigger->m_interval = seconds;
    trigger->m_repeats = repeats;
    return trigger;
}

rt::Ref<UNNotificationRequest> UNNotificationRequest::requestWithIdentifier(
    std::string identifier, rt::Ref<UNNotificationContent> content, rt::Ref<UNNotificationTrigger> trigger)
{
    auto request = rt::make<UNNotificationRequest>();
    request->m_identifier = std::move(identifier);
    request->m_content = content ? std::move(content) : rt::make<UNNotificationContent>();
    request->m_trigger = std::move(trigger);
    return request;
}

rt::Ref<UNUserNotificationCenter> UNUserNotificationCenter::currentNotificationCenter()
{
    std::lock_guard guard(g_centerLock);
    auto& center = currentSlot();
    if (!center)
        center = rt::make<UNUserNotificationCenter>();
    return center;
}

void UNUserNotificationCenter::resetForTests()
{
    rt::Ref<UNUserNotificationCenter> old;
    {
        std::lock_guard guard(g_centerLock);
        old = std::exchange(currentSlot(), nullptr);
    }
    if (old)
        old->removeAllPendingNotificationRequests();
}

void UNUserNotificationCenter::requestAuthorizationWithOptions(
    unsigned long, std::function<void(bool, NSError*)> completion)
{
    ++m_authorizationRequests;
    if (m_settings->authorizationStatus == 0) {
        m_settings->authorizationStatus = m_answer ? 2 : 1;
        long setting = m_answer ? 2 : 1;
        m_settings->alertSetting = m_settings->badgeSetting = m_settings->soundSetting = setting;
    }
    bool granted = m_settings->authorizationStatus == 2;
    if (completion)
        dsp::Queue::main().async(
            [completion = std::move(completion), granted] { completion(granted, nullptr); });
}

void UNUserNotificationCenter::setSettings(long authorizationStatus, long alert, long badge, long sound)
{
    auto settings = rt::make<UNNotificationSettings>();
    settings->authorizationStatus = authorizationStatus;
    settings->alertSetting = alert;
    settings->badgeSetting = badge;
    settings->soundSetting = sound;
    m_settings = settings;
}

void UNUserNotificationCenter::getNotificationSettingsWithCompletionHandler(
    std::function<void(rt::Ref<UNNotificationSettings>)> completion)
{
    if (!completion)
        return;
    // A snapshot: the completion reads it on another thread while the main thread may script anew.
    auto snapshot = rt::make<UNNotificationSettings>();
    snapshot->authorizationStatus = m_settings->authorizationStatus;
    snapshot->alertSetting = m_settings->alertSetting;
    snapshot->badgeSetting = m_settings->badgeSetting;
    snapshot->soundSetting = m_settings->soundSetting;
    dsp::Queue::global().async([completion = std::move(completion), snapshot] { completion(snapshot); });
}

void UNUserNotificationCenter::addNotificationRequest(
    rt::Ref<UNNotificationRequest> request, std::function<void(NSError*)> completion)
{
    auto answer = [&completion](rt::Ref<NSError> error) {
        if (completion)
            dsp::Queue::main().async(
                [completion = std::move(completion), error] { completion(error.get()); });
    };
    auto trigger = request ? rt::dynamicCast<UNTimeIntervalNotificationTrigger>(request->trigger()) : nullptr;
    if (!trigger || !(trigger->timeInterval() > 0))
        return answer(NSError::error("UNErrorDomain", 1, nullptr));
    std::string identifier = request->identifier();
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                        [&](const Pending& pending) {
                            if (pending.request->identifier() != identifier)
                                return false;
                            dsp::cancelPerform(dsp::PerformToken { pending.token });
                            return true;
                        }),
        m_pending.end());
    auto delay = std::chrono::duration_cast<dsp::Clock::duration>(
        std::chrono::duration<double>(trigger->timeInterval()));
    rt::Ref<UNUserNotificationCenter> self(this);
    auto token = dsp::performAfter(delay, [self, identifier] { self->fire(identifier); });
    m_pending.push_back({ std::move(request), token.id });
    answer(nullptr);
}

void UNUserNotificationCenter::removeAllPendingNotificationRequests()
{
    for (auto& pending : m_pending)
        dsp::cancelPerform(dsp::PerformToken { pending.token });
    m_pending.clear();
}

std::vector<rt::Ref<UNNotificationRequest>> UNUserNotificationCenter::pendingRequests() const
{
    std::vector<rt::Ref<UNNotificationRequest>> out;
    for (auto& pending : m_pending)
        out.push_back(pending.request);
    return out;
}

void UNUserNotificationCenter::fire(const std::string& identifier)
{
    auto found = std::find_if(m_pending.begin(), m_pending.end(),
        [&](const Pending& pending) { return pending.request->identifier() == identifier; });
    if (found == m_pending.end())
        return;
    auto notification = rt::make<UNNotification>(found->request);
    m_pending.erase(found);
    present(notification);
}

unsigned long UNUserNotificationCenter::present(const rt::Ref<UNNotification>& notification)
{
    m_delivered.push_back(notification);
    m_lastShown = notification;
    m_lastOptions = kShowAll;
    auto delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate.get(), rt::sel(kWillPresent))) {
        rt::Ref<UNUserNotificationCenter> self(this);
        auto handler = rt::Block::make([self](unsigned long options) { self->m_lastOptions = options; });
        rt::send<void>(delegate, rt::sel(kWillPresent), this, notification.get(), handler);
    }
    return m_lastOptions;
}

void UNUserNotificationCenter::respond(const rt::Ref<UNNotification>& notification)
{
    auto delegate = m_delegate.lock();
    if (!delegate || !rt::respondsTo(delegate.get(), rt::sel(kDidReceive)))
        return;
    auto response = rt::make<UNNotificationResponse>(notification);
    auto handler = rt::Block::make([] {});
    rt::send<void>(delegate, rt::sel(kDidReceive), this, response.get(), handler);
}

unsigned long UNUserNotificationCenter::presentRemoteNotification(rt::Ref<NSDictionary> userInfo)
{
    auto content = rt::make<UNNotificationContent>();
    content->setUserInfo(userInfo ? std::move(userInfo) : rt::make<NSDictionary>());
    auto request = UNNotificationRequest::requestWithIdentifier(
        "remote", content, rt::make<UNPushNotificationTrigger>());
    return present(rt::make<UNNotification>(request));
}

void UNUserNotificationCenter::openRemoteNotification(rt::Ref<NSDictionary> userInfo)
{
    auto content = rt::make<UNNotificationContent>();
    content->setUserInfo(userInfo ? std::move(userInfo) : rt::make<NSDictionary>());
    auto request = UNNotificationRequest::requestWithIdentifier(
        "remote", content, rt::make<UNPushNotificationTrigger>());
    respond(rt::make<UNNotification>(request));
}

bool UNUserNotificationCenter::openLastNotification()
{
    if (!m_lastShown)
        return false;
    respond(m_lastShown);
    return true;
}

RT_IMPLEMENT(UNNotificationAttachment) { }
RT_IMPLEMENT(UNMutableNotificationContent)
{
    cls.method<&UNMutableNotificationContent::title>("title");
    cls.method<&UNMutableNotificationContent::subtitle>("subtitle");
    cls.method<&UNMutableNotificationContent::body>("body");
    cls.method<&UNMutableNotificationContent::userInfo>("userInfo");
    cls.method<&UNMutableNotificationContent::categoryIdentifier>("categoryIdentifier");
}
RT_IMPLEMENT(UNNotificationTrigger) { }
RT_IMPLEMENT(UNTimeIntervalNotificationTrigger) { }
RT_IMPLEMENT(UNPushNotificationTrigger) { }
RT_IMPLEMENT(UNNotificationRequest) { }
RT_IMPLEMENT(UNNotification) { }
RT_IMPLEMENT(UNNotificationResponse) { }
RT_IMPLEMENT(UNNotificationSettings) { }
RT_IMPLEMENT(UNUserNotificationCenter) { }
