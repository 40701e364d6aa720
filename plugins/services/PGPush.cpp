#include "plugins/services/PGPush.h"

#include "platform/base/NSDate.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSUUID.h"
#include "platform/base/NSUserDefaults.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/JZH5ScreenAdvertisingBrowser.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreNotifications.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILocalNotification.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/usernotifications/UNUserNotificationCenter.h"
#include "plugins/services/PGFileSupport.h"
#include "plugins/services/PGPushIcon.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace {

// Process-wide values shared by every push plug-in.
std::atomic<bool> g_inactive { false };
std::atomic<bool> g_clientInfoReady { false };
std::atomic<bool> g_pushActionHandled { false };
std::atomic<int> g_localCounter { 0 };
std::mutex g_instanceLock;
rt::Weak<PGPush> g_instance;
// The permission texts are written by settings completions on other threads.
std::mutex g_permissionLock;
rt::Ref<NSString> g_notification, g_alert, g_badge, g_sound;

constexpr const char* kWillResign = "UIApplicationWillResignActiveNotification";
constexpr const char* kDidBecome = "UIApplicationDidBecomeActiveNotification";
constexpr const char* kImageName = "localNotificationImage.png";

std::optional<std::string> pushTextOf(const rt::Id& value)
{
    auto text = rt::dynamicCast<NSString>(value);
    if (!text)
        return std::nullopt;
    return text->utf8();
}

rt::Ref<NSDictionary> dictOf(const rt::Id& value)
{
    return rt::dynamicCast<NSDictionary>(value);
}

rt::Id nullIfNone(rt::Id value)
{
    return value ? value : rt::Id(NSNull::null());
}

// The JSON text of a value (texts and numbers as fragments); nothing when it is no JSON.
std::optional<std::string> jsonFragment(const rt::Object* value)
{
    auto written = NSJSONSerialization::dataWithJSONObject(
        value, NSJSONWritingOptions::FragmentsAllowed | NSJSONWritingOptions::SortedKeys);
    if (!written.ok())
        return std::nullopt;
    return written.value();
}

// A text's JSON value.
rt::Id jsonValue(
    const std::string& text, NSJSONReadingOptions options = NSJSONReadingOptions::FragmentsAllowed)
{
    auto parsed = NSJSONSerialization::JSONObjectWithData(std::string_view(text), options);
    return parsed.ok() ? parsed.value() : nullptr;
}

std::string displayName()
{
    auto core = QNDCore::Instance();
    auto info = core ? core->firstAppInfo() : nullptr;
    return info ? info->m_name : std::string();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The two kinds of local notification: a notification content, or the legacy notification.
rt::Ref<NSDictionary> userInfoOf(const rt::Id& notification)
{
    if (auto content = rt::dynamicCast<UNNotificationContent>(notification))
        return content->userInfo();
    if (auto legacy = rt::dynamicCast<UILocalNotification>(notification))
        return legacy->userInfo();
    return nullptr;
}

std::string categoryOf(const rt::Id& notification)
{
    if (auto content = rt::dynamicCast<UNNotificationContent>(notification))
        return content->categoryIdentifier() ? content->categoryIdentifier()->utf8() : std::string();
    if (auto legacy = rt::dynamicCast<UILocalNotification>(notification))
        return legacy->category() ? legacy->category()->utf8() : std::string();
    return {};
}

// The payload of a legacy advertising notification: user information {"payload": {"pushAction": ad}}.
rt::Ref<NSDictionary> advertisingPayload(const NSDictionary* userInfo)
{
    auto payload = userInfo ? dictOf(userInfo->objectForKey(g_qnd_string_payload)) : nullptr;
    if (payload && pushTextOf(payload->objectForKey("pushAction")) == std::string(g_qnd_string_adpushaction))
        return payload;
    return nullptr;
}

rt::Ref<UIViewController> presenter()
{
    if (auto shown = JZUIKitAdditions::jz_findCurrentShowingViewController())
        return shown;
    auto core = QNDCore::Instance();
    return core ? core->persentViewController() : nullptr;
}

void setPushFlagNo()
{
    if (auto core = QNDCore::Instance())
        core->cmd()->setPush(false);
}

rt::Ref<NSString> permissionText(long setting, rt::Ref<NSString> previous)
{
    if (setting == 0 || setting == 1)
        return nsstr(g_qnd_string_denied);
    if (setting == 2)
        return nsstr(g_qnd_string_authorized);
    return previous;
}

} // namespace

// ---- start and end ----

rt::Ref<PGPlugin> PGPush::initWithWebView(QNDCoreAppFrame* frame, QNDCoreAppContext* app)
{
    PGPlugin::initWithWebView(frame, app);
    onCreate();
    return rt::Ref<PGPlugin>(this);
}

PGPush::~PGPush()
{
    onDestroy();
}

void PGPush::onCreate()
{
    auto* center = NSNotificationCenter::defaultCenter();
    if (!m_observing) {
        m_observing = true;
        center->addObserver(this, rt::sel("onWillResignActive:"), nsstr(kWillResign), nullptr);
        center->addObserver(this, rt::sel("onDidBecomeActive:"), nsstr(kDidBecome), nullptr);
        center->addObserver(this, rt::sel("onRevLocationNotification:"),
            nsstr(QNDCoreAppDidRevLocalNotificationKey), nullptr);
        center->addObserver(
            this, rt::sel("onRevRemoteNotification:"), nsstr(QNDCoreAppDidRevApnsKey), nullptr);
    }
    m_handleOfflineMsg = true;
    auto core = QNDCore::Instance();
    auto options = core ? core->launchOptions() : nullptr;
    if (options) {
        if (auto remote = options->objectForKey(UIApplicationLaunchOptionsRemoteNotificationKey)) {
            setPushFlagNo();
            m_handleOfflineMsg = false;
            saveRemoteMessage(remote, false);
        }
        if (auto local = options->objectForKey(UIApplicationLaunchOptionsLocalNotificationKey)) {
            setPushFlagNo();
            saveLocalMessage(local, false);
        }
    }
    std::lock_guard guard(g_instanceLock);
    if (!g_instance.lock())
        g_instance = rt::Weak<PGPush>(rt::Ref<PGPush>(this));
}

void PGPush::onDestroy()
{
    if (!m_observing)
        return;
    m_observing = false;
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

rt::Ref<PGPush> PGPush::instance()
{
    std::lock_guard guard(g_instanceLock);
    return g_instance.lock();
}

void PGPush::resetProcessStateForTests()
{
    g_inactive = false;
    g_clientInfoReady = false;
    g_pushActionHandled = false;
    g_localCounter = 0;
    {
        std::lock_guard guard(g_instanceLock);
        g_instance = rt::Weak<PGPush>();
    }
    std::lock_guard guard(g_permissionLock);
    g_notification = g_alert = g_badge = g_sound = nullptr;
}

int PGPush::localMessageCounter()
{
    return g_localCounter;
}

// ---- the notification road ----

void PGPush::onWillResignActive(NSNotification*)
{
    m_handleOfflineMsg = true;
    g_inactive = true;
}

void PGPush::onDidBecomeActive(NSNotification*)
{
    g_inactive = false;
}

void PGPush::onRevDeviceToken(rt::Object*)
{
    g_clientInfoReady = true;
    handleClinetInfoReady();
}

void PGPush::onRegRemoteNotificationsError(rt::Object*)
{
    g_clientInfoReady = true;
    handleClinetInfoReady();
}

void PGPush::onRevRemoteNotification(NSNotification* notification)
{
    m_handleOfflineMsg = false;
    onRevRemoteNotificationIsReceive(notification ? notification->object() : nullptr, !g_inactive);
}

void PGPush::onRevRemoteNotificationIsReceive(const rt::Id& given, bool receive)
{
    handleRemoteNotification(given.get());
    rt::Id message = given;
    if (auto text = pushTextOf(message)) {
        if (auto parsed = dictOf(jsonValue(*text, NSJSONReadingOptions::MutableContainers)))
            message = parsed;
    }
    if (kivpush20ForceNotification(message.get()) && receive) {
        forcePushToPathNotifaction(dictOf(message));
        return;
    }
    bool silent = false;
    auto record = packageApsMessage2JSPushMessage(
        message, receive ? g_qnd_string_receive : g_qnd_string_click, &silent, nullptr);
    if (kivpush20(message.get()))
        record = buildForceNotificationPayload(record.get(), dictOf(message).get());
    bool effective = receive || silent;
    record->setObject(nsstr(effective ? g_qnd_string_receive : g_qnd_string_click), g_qnd_string_type);
    if (!doRevApnsWithDict(record))
        saveRemoteMessage(given, effective);
}

void PGPush::dispatchEventWithPayload(bool receive, const rt::Id& payload)
{
    auto dictionary = dictOf(payload);
    if (!dictionary)
        return;
    auto record = dictionary->mutableCopy();
    record->setObject(nsstr(receive ? g_qnd_string_receive : g_qnd_string_click), g_qnd_string_type);
    if (!doRevApnsWithDict(record))
        saveRemoteMessage(payload, receive);
}

void PGPush::dispatchEventStandardPayload(bool receive, const rt::Id& message)
{
    onRevRemoteNotificationIsReceive(message, receive);
}

void PGPush::forcePushToPathNotifaction(const rt::Ref<NSDictionary>& message)
{
    auto formatObject = [](const rt::Id& value) -> std::string {
        if (auto text = pushTextOf(value))
            return *text;
        if (rt::dynamicCast<NSDictionary>(value))
            return jsonFragment(value.get()).value_or("");
        return "";
    };
    auto notification = rt::make<UILocalNotification>();
    notification->setFireDate(NSDate::date()->timeIntervalSince1970());
    notification->setAlertTitle(nsstr(formatObject(message->objectForKey(g_qnd_string_title))));
    notification->setAlertBody(nsstr(formatObject(message->objectForKey(g_qnd_string_content))));
    notification->setUserInfo(message);
    UIApplication::sharedApplication()->scheduleLocalNotification(notification);
}

// ---- packaging ----

rt::Ref<NSMutableDictionary> PGPush::packageApsMessage2JSPushMessage(
    const rt::Id& given, const std::string& type, bool* silent, rt::Id* payloadOut)
{
    std::string title = displayName();
    auto record = NSMutableDictionary::dictionary();
    rt::Id message = given;
    if (auto text = pushTextOf(message)) {
        if (auto parsed = dictOf(jsonValue(*text)))
            message = parsed;
    }
    auto withoutAps = [](const NSDictionary* dictionary) -> rt::Id {
        auto copy = dictionary->mutableCopy();
        copy->removeObjectForKey(nsstr(g_qnd_string_aps).get());
        if (copy->count() == 0)
            return NSNull::null();
        return copy;
    };
    if (auto dictionary = dictOf(message)) {
        if (auto aps = dictOf(dictionary->objectForKey(g_qnd_string_aps))) {
            rt::Id alert = aps->objectForKey(g_qnd_string_alert);
            auto alertDictionary = dictOf(alert);
            bool hasBody = alertDictionary && alertDictionary->objectForKey(g_qnd_string_body);
            if (aps->objectForKey("content-available") && !hasBody) {
                if (silent)
                    *silent = true;
                rt::Id payload = withoutAps(dictionary.get());
                if (payloadOut)
                    *payloadOut = payload;
                record->setObject(nsstr(title), g_qnd_string_title);
                record->setObject(nsstr(g_qnd_string_empty), g_qnd_string_content);
                record->setObject(payload, g_qnd_string_payload);
                record->setObject(aps, g_qnd_string_aps);
                record->setObject(nsstr(g_qnd_string_receive), g_qnd_string_type);
                return record;
            }
            rt::Id content;
            if (alertDictionary) {
                if (auto body = pushTextOf(alertDictionary->objectForKey(g_qnd_string_body))) {
                    content = nsstr(*body);
                } else if (auto key = pushTextOf(alertDictionary->objectForKey("loc-key"))) {
                    auto localised = JZLocalizable::userLocalizedStringForKey(nsstr(*key));
                    std::string text = localised ? localised->utf8() : std::string();
                    auto args = rt::dynamicCast<NSArray>(alertDictionary->objectForKey("loc-args"));
                    if (!text.empty() && args && args->count() > 0) {
                        std::string formatted = stringWithFormatArgs(text, args.get());
                        if (!formatted.empty())
                            text = formatted;
                    }
                    content = nsstr(text.empty() ? *key : text);
                } else {
                    content = alertDictionary;
                }
            } else {
                content = alert;
            }
            rt::Id payload;
            rt::Id given = dictionary->objectForKey(g_qnd_string_payload);
            if (dictOf(given)) {
                payload = given;
            } else if (auto text = pushTextOf(given)) {
                auto parsed = dictOf(jsonValue(*text));
                payload = parsed ? rt::Id(parsed) : given;
            } else {
                payload = withoutAps(dictionary.get());
            }
            if (payloadOut)
                *payloadOut = payload;
            record->setObject(nsstr(title), g_qnd_string_title);
            record->setObject(content ? content : rt::Id(nsstr(g_qnd_string_empty)), g_qnd_string_content);
            record->setObject(payload, g_qnd_string_payload);
            record->setObject(aps, g_qnd_string_aps);
        } else {
            record->setObject(NSNull::null(), g_qnd_string_aps);
            auto title0 = dictionary->objectForKey(g_qnd_string_title);
            auto content0 = dictionary->objectForKey(g_qnd_string_content);
            auto payload0 = dictionary->objectForKey(g_qnd_string_payload);
            if (title0 && content0 && payload0) {
                record->setObject(title0, g_qnd_string_title);
                record->setObject(content0, g_qnd_string_content);
                record->setObject(payload0, g_qnd_string_payload);
            } else {
                record->setObject(nsstr(title), g_qnd_string_title);
                record->setObject(nsstr(jsonFragment(dictionary.get()).value_or("")), g_qnd_string_content);
                record->setObject(dictionary, g_qnd_string_payload);
            }
        }
    } else if (auto text = pushTextOf(message)) {
        record->setObject(nsstr(title), g_qnd_string_title);
        record->setObject(message, g_qnd_string_content);
        record->setObject(message, g_qnd_string_payload);
        record->setObject(NSNull::null(), g_qnd_string_aps);
    } else {
        record->setObject(nsstr(g_qnd_string_empty), g_qnd_string_title);
        record->setObject(nsstr(g_qnd_string_empty), g_qnd_string_content);
        record->setObject(NSNull::null(), g_qnd_string_payload);
        record->setObject(NSNull::null(), g_qnd_string_aps);
    }
    record->setObject(nsstr(type), g_qnd_string_type);
    return record;
}

std::string PGPush::stringWithFormatArgs(const std::string& format, const NSArray* args)
{
    auto argText = [&](size_t index) -> std::string {
        if (!args || index >= args->count())
            return "";
        rt::Id value = args->objectAtIndex(index);
        if (auto text = pushTextOf(value))
            return *text;
        return value ? value->describe() : std::string();
    };
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        size_t j = i + 1;
        size_t position = 0;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && position < 1000)
            position = position * 10 + (format[j++] - '0');
        bool positional = j < format.size() && format[j] == '$' && j > i + 1;
        if (positional)
            ++j;
        else
            j = i + 1;
        if (j >= format.size()) {
            out += format.substr(i);
            break;
        }
        char conversion = format[j];
        if (conversion == '%' && !positional) {
            out += '%';
        } else if (conversion == '@' || conversion == 'd' || conversion == 'i' || conversion == 's') {
            out += argText(positional ? position - 1 : next++);
        } else {
            out += format.substr(i, j - i + 1);
        }
        i = j;
    }
    return out;
}

bool PGPush::kivpush20(const rt::Object* message)
{
    auto dictionary = dynamic_cast<const NSDictionary*>(message);
    if (!dictionary)
        return false;
    rt::Id version = dictionary->objectForKey(g_qnd_string_kivpush_version);
    if (auto number = rt::dynamicCast<NSNumber>(version))
        return number->longLongValue() == 2;
    if (auto text = pushTextOf(version))
        return std::atoll(text->c_str()) == 2;
    return false;
}

bool PGPush::kivpush20ForceNotification(const rt::Object* message)
{
    auto dictionary = dynamic_cast<const NSDictionary*>(message);
    if (!dictionary || !PGPluginParamHelper::getBoolValueInDict(dictionary, "force_notification", false))
        return false;
    auto version
        = PGPluginParamHelper::getStringValueInDict(dictionary, g_qnd_string_kivpush_version, nsstr(""));
    return std::atoll(version->utf8().c_str()) == 2;
}

rt::Ref<NSMutableDictionary> PGPush::buildForceNotificationPayload(
    const NSDictionary* record, const NSDictionary* userInfo)
{
    auto copy = record ? record->mutableCopy() : NSMutableDictionary::dictionary();
    for (const char* key : { g_qnd_string_aps, g_qnd_string_content, g_qnd_string_type, g_qnd_string_title,
             g_qnd_string_kivpush_version, "force_notification", "path", g_qnd_string_payload })
        copy->setObject(nullIfNone(userInfo ? userInfo->objectForKey(key) : nullptr), key);
    return copy;
}

// ---- delivery ----

rt::Ref<NSMutableDictionary> PGPush::deliveryRecord(const NSDictionary* record)
{
    auto copy = record->mutableCopy();
    auto aps = dictOf(record->objectForKey(g_qnd_string_aps));
    if (aps && kivpush20(aps.get())) {
        copy->setObject(
            nullIfNone(aps->objectForKey(g_qnd_string_kivpush_version)), g_qnd_string_kivpush_version);
        if (auto data = dictOf(aps->objectForKey(g_qnd_string_kivpush_data))) {
            copy->setObject(nullIfNone(data->objectForKey("force_notification")), "force_notification");
            copy->setObject(nullIfNone(data->objectForKey("path")), "path");
            auto trimmed = aps->mutableCopy();
            trimmed->removeObjectForKey(nsstr(g_qnd_string_kivpush_version).get());
            trimmed->removeObjectForKey(nsstr(g_qnd_string_kivpush_data).get());
            copy->setObject(trimmed, g_qnd_string_aps);
        }
    }
    return copy;
}

std::optional<std::string> PGPush::callbackScript(
    const std::string& callbackId, const std::string& type, const NSDictionary* record)
{
    // The callback id and the type come from pages and pushes: written as JSON texts they stay data.
    // The record travels as a JSON text parsed by the page, not as a literal, so a key such as
    // "__proto__" stays a key of the message instead of changing its prototype.
    auto cb = jsonFragment(nsstr(callbackId).get());
    auto kind = jsonFragment(nsstr(type).get());
    auto body = jsonFragment(record);
    auto text = body ? jsonFragment(nsstr(*body).get()) : std::nullopt;
    if (!cb || !kind || !text)
        return std::nullopt;
    return "setTimeout(function(){var cbHandle = vorn.push.__Mkey__Push__  || __Mkey__Push__; "
           "cbHandle.execCallback_Push("
        + *cb + "," + *kind + ", JSON.parse(" + *text + ") )},0);";
}

bool PGPush::tiggerJSInFrameId(const std::string& frameID, const std::string& callbackId,
    const std::string& type, const NSDictionary* record)
{
    auto script = callbackScript(callbackId, type, record);
    auto app = appContext();
    auto frame = app && app->appWindow() ? app->appWindow()->getFrameByID(frameID) : nullptr;
    if (!script || !frame)
        return false;
    frame->evaluateJavaScript(nsstr(*script));
    return true;
}

bool PGPush::doRevApnsWithDict(const rt::Ref<NSDictionary>& record)
{
    if (!record)
        return false;
    auto copy = deliveryRecord(record.get());
    std::string type = pushTextOf(copy->objectForKey(g_qnd_string_type)).value_or("");
    bool delivered = false;
    auto listeners = m_pApsListenerList;
    for (auto& listener : listeners) {
        if (listener.type == type)
            delivered |= tiggerJSInFrameId(listener.frameID, listener.callbackId, listener.type, copy.get());
    }
    return delivered;
}

// ---- queues ----

void PGPush::saveRemoteMessage(const rt::Id& message, bool receive)
{
    if (!message)
        return;
    if (receive)
        m_apsCache[g_qnd_string_receive].push_back(message);
    else
        m_apsCache[g_qnd_string_click] = { message };
}

std::vector<rt::Id> PGPush::getRemoteMessageWithType(const std::string& type) const
{
    auto found = m_apsCache.find(type);
    return found == m_apsCache.end() ? std::vector<rt::Id> {} : found->second;
}

void PGPush::saveLocalMessage(const rt::Id& notification, bool receive)
{
    if (!notification)
        return;
    if (receive) {
        m_localNotiCache[g_qnd_string_receive].push_back(notification);
        return;
    }
    if (!g_pushActionHandled) {
        auto userInfo = userInfoOf(notification);
        rt::Id payload = userInfo ? userInfo->objectForKey(g_qnd_string_payload) : nullptr;
        bool advertising = (categoryOf(notification) == g_qnd_string_adpushaction && payload)
            || advertisingPayload(userInfo.get());
        if (advertising) {
            g_pushActionHandled = true;
            procressPushActions(dictOf(payload));
            return;
        }
    }
    m_localNotiCache[g_qnd_string_click] = { notification };
}

std::vector<rt::Id> PGPush::getLocalMessageWithType(const std::string& type) const
{
    auto found = m_localNotiCache.find(type);
    return found == m_localNotiCache.end() ? std::vector<rt::Id> {} : found->second;
}

// ---- the local road ----

void PGPush::onRevLocationNotification(NSNotification* notification)
{
    rt::Id object = notification ? notification->object() : nullptr;
    bool inactive = g_inactive;
    if (!canRespondAction(object, inactive))
        return;
    if (!processLocalMessage(object, inactive ? g_qnd_string_click : g_qnd_string_receive))
        saveLocalMessage(object, !inactive);
}

void PGPush::onRevLocationNotificationIsReceive(const rt::Id& content, bool receive)
{
    if (canRespondAction(content, !receive)
        && !processLocalMessage(content, receive ? g_qnd_string_receive : g_qnd_string_click))
        saveLocalMessage(content, receive);
}

bool PGPush::canRespondAction(const rt::Id& notification, bool click)
{
    auto* center = NSNotificationCenter::defaultCenter();
    if (auto content = rt::dynamicCast<UNNotificationContent>(notification)) {
        if (categoryOf(content) != g_qnd_string_adpushaction)
            return true;
        if (click) {
            auto userInfo = content->userInfo();
            center->postNotificationName(std::string_view(QNDCoreAppDidClickADNotificationKey),
                userInfo ? userInfo->objectForKey(g_qnd_string_payload) : nullptr);
        }
        return false;
    }
    if (auto legacy = rt::dynamicCast<UILocalNotification>(notification)) {
        if (auto payload = advertisingPayload(legacy->userInfo().get())) {
            center->postNotificationName(std::string_view(QNDCoreAppDidClickADNotificationKey), payload);
            return false;
        }
    }
    return true;
}

rt::Ref<NSMutableDictionary> PGPush::localRecord(const rt::Id& notification)
{
    std::string title = displayName();
    rt::Ref<NSString> subtitle;
    rt::Ref<NSString> body;
    if (auto content = rt::dynamicCast<UNNotificationContent>(notification)) {
        if (content->title() && !content->title()->utf8().empty())
            title = content->title()->utf8();
        if (content->subtitle() && !content->subtitle()->utf8().empty())
            subtitle = content->subtitle();
        body = content->body();
    } else if (auto legacy = rt::dynamicCast<UILocalNotification>(notification)) {
        body = legacy->alertBody();
    }
    auto userInfo = userInfoOf(notification);
    auto record = NSMutableDictionary::dictionary();
    record->setObject(nsstr(title), g_qnd_string_title);
    record->setObject(nullIfNone(body), g_qnd_string_content);
    record->setObject(
        nullIfNone(userInfo ? userInfo->objectForKey(g_qnd_string_payload) : nullptr), g_qnd_string_payload);
    record->setObject(NSNull::null(), g_qnd_string_aps);
    if (subtitle)
        record->setObject(subtitle, "subtitle");
    return record;
}

bool PGPush::processLocalMessage(const rt::Id& notification, const std::string& type)
{
    auto userInfo = userInfoOf(notification);
    if (rt::dynamicCast<UNNotificationContent>(notification)
        && categoryOf(notification) == g_qnd_string_adpushaction) {
        if (type == g_qnd_string_click) {
            procressPushActions(userInfo ? dictOf(userInfo->objectForKey(g_qnd_string_payload)) : nullptr);
            return true;
        }
        if (type == g_qnd_string_receive)
            return true;
    }
    if (type == g_qnd_string_click) {
        if (auto payload = advertisingPayload(userInfo.get())) {
            procressPushActions(payload);
            return true;
        }
    }
    auto record = localRecord(notification);
    if (kivpush20(userInfo.get())) {
        record = buildForceNotificationPayload(record.get(), userInfo.get());
        record->setObject(nsstr(type), g_qnd_string_type);
    }
    if (m_path) {
        record->setObject(m_path, "path");
        record->setObject(NSNumber::numberWithBool(m_forceNotification), "force_notification");
        m_path = nullptr;
        m_forceNotification = false;
    }
    bool delivered = false;
    auto listeners = m_pApsListenerList;
    for (auto& listener : listeners) {
        if (listener.type == type)
            delivered
                |= tiggerJSInFrameId(listener.frameID, listener.callbackId, listener.type, record.get());
    }
    return delivered;
}

// ---- notification centre ----

void PGPush::userNotificationCenterWillPresent(rt::Object*, rt::Object* notification, rt::Block* completion)
{
    auto shown = dynamic_cast<UNNotification*>(notification);
    auto request = shown ? shown->request() : nullptr;
    bool push = request && rt::dynamicCast<UNPushNotificationTrigger>(request->trigger());
    if (push)
        onRevRemoteNotificationIsReceive(request->content()->userInfo(), true);
    if (completion)
        completion->call<void>(static_cast<unsigned long>(push ? 0 : 7));
}

void PGPush::userNotificationCenterDidReceive(rt::Object*, rt::Object* response, rt::Block* completion)
{
    if (UIApplication::sharedApplication()->applicationState() != UIApplicationState::Active)
        setPushFlagNo();
    auto answered = dynamic_cast<UNNotificationResponse*>(response);
    auto request = answered && answered->notification() ? answered->notification()->request() : nullptr;
    if (request) {
        if (rt::dynamicCast<UNPushNotificationTrigger>(request->trigger()))
            onRevRemoteNotificationIsReceive(request->content()->userInfo(), false);
        else
            onRevLocationNotificationIsReceive(request->content(), false);
    }
    if (completion)
        completion->call<void>();
}

// ---- script methods ----

rt::Ref<NSData> PGPush::getClientInfo(PGMethod*)
{
    return resultWithJSON(getClientInfoJSObjcet().get());
}

std::string PGPush::getHexStringForData(const NSData* data)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    if (!data)
        return out;
    for (uint8_t byte : data->bytes()) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

rt::Ref<NSDictionary> PGPush::getClientInfoJSObjcet()
{
    auto core = QNDCore::Instance();
    auto token = core ? rt::dynamicCast<NSData>(core->deviceToken()) : nullptr;
    return NSDictionary::dictionary({ { nsstr(g_qnd_string_token),
        nsstr(token ? getHexStringForData(token.get()) : g_qnd_string_empty) } });
}

bool PGPush::isClientInfoReady()
{
    return g_clientInfoReady;
}

void PGPush::getClientInfoAsync(PGMethod* method)
{
    auto callbackId = rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
    std::string htmlID = method->htmlID() ? method->htmlID()->utf8() : std::string();
    // A push platform answers its server by replacing getPushServer.
    rt::Id server = rt::send<rt::Id>(rt::Id(this), rt::sel("getPushServer"));
    auto* actClass = rt::classFromString("PGPushServerAct");
    if (server && actClass && rt::isKindOf(server.get(), actClass)) {
        if (rt::respondsTo(server.get(), rt::sel("registerForRemoteNotificationTypes")))
            rt::send<void>(server, rt::sel("registerForRemoteNotificationTypes"));
        if (g_clientInfoReady) {
            toSucessCallback(callbackId, getClientInfoJSObjcet());
            return;
        }
        // The request it replaces is answered, not dropped.
        if (!m_getClinetInfoCbId.empty()) {
            auto frame
                = appContext() ? appContext()->appWindow()->getFrameByID(m_getClinetInfoWebId) : nullptr;
            if (frame)
                toCallback(nsstr(m_getClinetInfoCbId),
                    QNDPluginResult::resultWithStatusMessageToErrorObject(
                        PGCommandStatus::Error, -1, nsstr("no push platform"))
                        ->toJSONString(),
                    frame.get());
        }
        m_getClinetInfoCbId = callbackId ? callbackId->utf8() : std::string();
        m_getClinetInfoWebId = htmlID;
        return;
    }
    toErrorCallback(callbackId, -1, nsstr("no push platform"));
}

void PGPush::handleClinetInfoReady()
{
    if (!g_clientInfoReady || m_getClinetInfoCbId.empty() || m_getClinetInfoWebId.empty())
        return;
    auto app = appContext();
    auto frame = app ? app->appWindow()->getFrameByID(m_getClinetInfoWebId) : nullptr;
    if (frame)
        toSucessCallback(nsstr(m_getClinetInfoCbId), frame.get(), getClientInfoJSObjcet(), KeepCallback::No);
    m_getClinetInfoCbId.clear();
    m_getClinetInfoWebId.clear();
}

void PGPush::addEventListener(PGMethod* method)
{
    std::string type = g_qnd_string_receive;
    if (auto given = pushTextOf(method->getArgumentAtIndex(2));
        given == std::string(g_qnd_string_receive) || given == std::string(g_qnd_string_click))
        type = *given;
    auto callbackId = pushTextOf(method->getArgumentAtIndex(1));
    auto* arguments = method->arguments().get();
    if (answerLeftOutArgument("Push.addEventListener", arguments, 1, -1))
        return;
    // A listener without its frame would never hear anything.
    if (!callbackId || !pushTextOf(method->getArgumentAtIndex(0))) {
        answerBadArgument("Push.addEventListener", arguments, method->getArgumentAtIndex(1), -1,
            std::string(callbackId ? "the frame id" : "the callback id") + " is missing or not a text");
        return;
    }
    auto frameID = *pushTextOf(method->getArgumentAtIndex(0));
    m_pApsListenerList.push_back({ *callbackId, type, frameID });

    bool delivered = false;
    for (auto& message : getRemoteMessageWithType(type)) {
        auto record = packageApsMessage2JSPushMessage(message, type, nullptr, nullptr);
        if (kivpush20(message.get()))
            record = buildForceNotificationPayload(record.get(), dictOf(message).get());
        delivered |= doRevApnsWithDict(record);
    }
    if (delivered)
        clearRemoteMessageWithType(type);
    delivered = false;
    for (auto& notification : getLocalMessageWithType(type))
        delivered |= processLocalMessage(notification, type);
    if (delivered)
        clearLocalMessageWithType(type);
}

void PGPush::clear(PGMethod*)
{
    auto application = UIApplication::sharedApplication();
    application->setScheduledLocalNotifications(application->scheduledLocalNotifications());
    application->setApplicationIconBadgeNumber(1);
    application->setApplicationIconBadgeNumber(0);
}

void PGPush::addRequest(rt::Ref<rt::Object> contentObject, rt::Ref<rt::Object> triggerObject, bool cover)
{
    auto content = rt::dynamicCast<UNNotificationContent>(contentObject);
    auto trigger = rt::dynamicCast<UNNotificationTrigger>(triggerObject);
    if (!cover)
        ++g_localCounter;
    char identifier[64];
    std::snprintf(identifier, sizeof identifier, "JZPushID232%d", g_localCounter.load());
    auto request = UNNotificationRequest::requestWithIdentifier(identifier, content, trigger);
    auto center = UNUserNotificationCenter::currentNotificationCenter();
    center->setDelegate(rt::Id(this));
    center->addNotificationRequest(request, [](NSError* error) {
        if (error)
            NSLog(error->describe());
    });
}

void PGPush::attachIconThenAdd(std::string icon, bool encode, bool webIntoTmp, bool relativeAllowed,
    std::function<void(std::string)> add)
{
    if (icon.empty())
        return add("");
    if (PGPushIcon::isWebUrl(icon)) {
        std::string folder = webIntoTmp ? paths::temporaryDirectory() : paths::libraryDirectory();
        PGPushIcon::download(encode ? PGPushIcon::urlEncode(icon) : icon, folder, kImageName, std::move(add));
        return;
    }
    std::optional<std::string> path;
    if (!icon.empty() && icon[0] == '/')
        path = icon;
    else if (relativeAllowed)
        path = PTPathUtil::absolutePath(icon, appContext().get());
    // A page names only files it may read, so no other file of the application leaves as an attachment.
    if (path && relativeAllowed)
        path = pgfile::readableSystemPath(*path, appContext().get());
    if (!path || path->empty())
        return add("");
    std::string copy = paths::join(paths::temporaryDirectory(), kImageName);
    std::error_code error;
    paths::makeDirectories(paths::temporaryDirectory());
    std::filesystem::copy_file(*path, copy, std::filesystem::copy_options::overwrite_existing, error);
    add(copy);
}

void PGPush::createMessage(PGMethod* method)
{
    auto contentText = PGPluginParamHelper::getStringValue(method->getArgumentAtIndex(0).get());
    rt::Id payload = method->getArgumentAtIndex(1);
    auto options = dictOf(method->getArgumentAtIndex(2));
    double delay = PGPluginParamHelper::getFloatValueInDict(options.get(), g_qnd_string_delay, 0);
    auto sound
        = PGPluginParamHelper::getStringValueInDict(options.get(), "sound", nsstr(g_qnd_string_system));
    auto icon = PGPluginParamHelper::getStringValueInDict(options.get(), "icon", nullptr);
    bool cover = PGPluginParamHelper::getBoolValueInDict(options.get(), "cover", false);
    auto title = PGPluginParamHelper::getStringValueInDict(options.get(), "title", nullptr);
    auto subtitle = PGPluginParamHelper::getStringValueInDict(options.get(), "subtitle", nullptr);
    m_path = PGPluginParamHelper::getStringValueInDict(options.get(), "path", nullptr);
    m_forceNotification = PGPluginParamHelper::getBoolValueInDict(options.get(), "force_notification", false);

    auto content = rt::make<UNNotificationContent>();
    content->setBody(contentText ? contentText : nsstr(""));
    if (pushTextOf(payload) || dictOf(payload))
        content->setUserInfo(NSDictionary::dictionary({ { nsstr(g_qnd_string_payload), payload } }));
    content->setSound(!(sound && equalsIgnoringCase(sound->utf8(), g_qnd_string_none)));
    if (title)
        content->setTitle(title);
    if (subtitle)
        content->setSubtitle(subtitle);
    auto trigger = UNTimeIntervalNotificationTrigger::triggerWithTimeInterval(delay == 0 ? 1 : delay, false);

    rt::Ref<PGPush> self(this);
    attachIconThenAdd(icon ? icon->utf8() : std::string(), true, false, true,
        [self, content, trigger, cover](std::string attachment) {
            if (!attachment.empty() && attachment[0] == '/') {
                auto made = UNNotificationAttachment::attachmentWithIdentifier(
                    NSUUID::UUID()->UUIDString()->utf8(), NSURL::fileURLWithPath(attachment));
                if (made.ok())
                    content->setAttachments(std::vector<rt::Ref<UNNotificationAttachment>> { made.value() });
            }
            self->addRequest(content, trigger, cover);
        });
}

void PGPush::createLocalActionMessage(NSDictionary* dictionary)
{
    if (g_pushActionHandled || !dictionary)
        return;
    auto body = PGPluginParamHelper::getStringValueInDict(dictionary, "content", nsstr(""));
    auto icon = PGPluginParamHelper::getStringValueInDict(dictionary, "icon", nullptr);
    double delay = PGPluginParamHelper::getFloatValueInDict(dictionary, "delay", 0) / 1000;
    auto content = rt::make<UNNotificationContent>();
    content->setBody(body);
    content->setCategoryIdentifier(nsstr(g_qnd_string_adpushaction));
    content->setUserInfo(NSDictionary::dictionary(
        { { nsstr(g_qnd_string_payload), rt::Id(rt::Ref<NSDictionary>(dictionary)) } }));
    auto trigger = UNTimeIntervalNotificationTrigger::triggerWithTimeInterval(delay == 0 ? 1 : delay, false);
    rt::Ref<PGPush> self(this);
    attachIconThenAdd(icon ? icon->utf8() : std::string(), false, true, false,
        [self, content, trigger](std::string attachment) {
            if (!attachment.empty() && attachment[0] == '/') {
                auto made = UNNotificationAttachment::attachmentWithIdentifier(
                    NSUUID::UUID()->UUIDString()->utf8(), NSURL::fileURLWithPath(attachment));
                if (made.ok())
                    content->setAttachments(std::vector<rt::Ref<UNNotificationAttachment>> { made.value() });
            }
            auto request = UNNotificationRequest::requestWithIdentifier(
                NSUUID::UUID()->UUIDString()->utf8(), content, trigger);
            auto center = UNUserNotificationCenter::currentNotificationCenter();
            center->setDelegate(rt::Id(self));
            center->addNotificationRequest(request, [](NSError* error) {
                if (error)
                    NSLog(error->describe());
            });
        });
}

// ---- push actions ----

void PGPush::procressPushActions(const rt::Ref<NSDictionary>& payload)
{
    if (!payload)
        return;
    rt::Ref<PGPush> self(this);
    dsp::Queue::main().async([self, payload] {
        auto* center = NSNotificationCenter::defaultCenter();
        auto post = [center](const char* name, rt::Id object) {
            dsp::Queue::main().async(
                [center, name, object] { center->postNotificationName(std::string_view(name), object); });
        };
        // Push platforms send the id as a number or as its text; both report the same integer.
        char tid[32];
        std::snprintf(tid, sizeof tid, "%d",
            static_cast<int>(pgfile::integerOf(payload->objectForKey("tid").get()).value_or(0)));
        post(QNDCoreAppPushActionClicked, nsstr(tid));

        auto application = UIApplication::sharedApplication();
        if (auto link = pushTextOf(payload->objectForKey("dplk"))) {
            auto url = NSURL::URLWithString(*link);
            if (url && application->canOpenURL(url)) {
                application->openURL(url, rt::make<NSDictionary>());
                return;
            }
        }
        auto page = pushTextOf(payload->objectForKey(g_qnd_string_url));
        auto appid = pushTextOf(payload->objectForKey(g_qnd_string_appid));
        auto openPage = [&] {
            if (!page)
                return;
            if (auto url = NSURL::URLWithString(*page))
                application->openURL(url, rt::make<NSDictionary>());
        };
        auto startApp = [&] {
            auto parameters = dictOf(payload->objectForKey("parameters"));
            auto command = parameters ? parameters->mutableCopy() : NSMutableDictionary::dictionary();
            command->setObject(nsstr(*appid), g_qnd_string_appid);
            post(QNDCoreAppPushActionStartAppKey, command);
        };
        std::string action = pushTextOf(payload->objectForKey("click_action")).value_or("");
        if (equalsIgnoringCase(action, "browser")) {
            openPage();
        } else if (equalsIgnoringCase(action, "url")) {
            auto browser = makeAdvertisingBrowser();
            browser->setDelegate(rt::Id(self));
            browser->loadURL(page.value_or(""));
            auto navigation = UINavigationController::navigationControllerWithRootViewController(browser);
            if (auto from = presenter())
                from->presentViewController(navigation, false);
            self->m_navigationController = navigation;
        } else if (equalsIgnoringCase(action, "tidelet")) {
            if (appid)
                startApp();
        } else if (appid) {
            startApp();
        } else {
            openPage();
        }
    });
}

void PGPush::webviewWillClosed(rt::Object*)
{
    if (!m_navigationController)
        return;
    auto navigation = std::exchange(m_navigationController, nullptr);
    if (navigation->presentingViewController())
        navigation->dismissViewController(false);
}

void PGPush::onAppFrameWillClose(QNDCoreAppFrame* frame)
{
    std::string closing = frame && frame->frameID() ? frame->frameID()->utf8() : std::string();
    std::erase_if(m_pApsListenerList,
        [&](const Listener& listener) { return equalsIgnoringCase(listener.frameID, closing); });
    if (m_navigationController)
        webviewWillClosed(nullptr);
}

// ---- permission state ----

rt::Ref<NSString> PGPush::notificationAuthorized()
{
    std::lock_guard guard(g_permissionLock);
    return g_notification;
}

rt::Ref<NSString> PGPush::notificationAlertAuthorized()
{
    std::lock_guard guard(g_permissionLock);
    return g_alert;
}

rt::Ref<NSString> PGPush::notificationBadgeAuthorized()
{
    std::lock_guard guard(g_permissionLock);
    return g_badge;
}

rt::Ref<NSString> PGPush::notificationSoundAuthorized()
{
    std::lock_guard guard(g_permissionLock);
    return g_sound;
}

void PGPush::refreshPushAuthored()
{
    UNUserNotificationCenter::currentNotificationCenter()->getNotificationSettingsWithCompletionHandler(
        [](rt::Ref<UNNotificationSettings> settings) {
            std::lock_guard guard(g_permissionLock);
            long status = settings->authorizationStatus;
            g_notification = nsstr(status == 2 ? g_qnd_string_authorized
                    : status == 1              ? g_qnd_string_denied
                                               : g_qnd_string_notDetermined);
            g_sound = permissionText(settings->soundSetting, g_sound);
            g_alert = permissionText(settings->alertSetting, g_alert);
            g_badge = permissionText(settings->badgeSetting, g_badge);
        });
}

void PGPush::restoreAlertAuthorized()
{
    UNUserNotificationCenter::currentNotificationCenter()->getNotificationSettingsWithCompletionHandler(
        [](rt::Ref<UNNotificationSettings> settings) {
            auto defaults = NSUserDefaults::standardUserDefaults();
            defaults->setObject(
                nsstr(settings->alertSetting == 2 ? g_qnd_string_authorized : g_qnd_string_denied),
                g_qnd_string_kivad_pushAlert_enable);
            defaults->synchronize();
        });
}

bool PGPush::isUserNotificationSettingSupportAlert()
{
    restoreAlertAuthorized();
    auto stored = NSUserDefaults::standardUserDefaults()->stringForKey(g_qnd_string_kivad_pushAlert_enable);
    return stored && stored->utf8() == g_qnd_string_authorized;
}

// ---- the server ----

void PGPushServer::onCreate()
{
    m_multiDelegate = rt::make<H5MultiDelegate>();
    enableRevAps();
    auto core = QNDCore::Instance();
    if (!core || !core->settings()->isDelayRegisterPush())
        registerForRemoteNotificationTypes();
}

void PGPushServer::onDestroy()
{
    disableRevAps();
    m_multiDelegate = nullptr;
}

void PGPushServer::registerForRemoteNotificationTypes()
{
    if (jz_mask_test(1))
        return;
    auto center = UNUserNotificationCenter::currentNotificationCenter();
    center->setDelegate(rt::Id(this));
    center->requestAuthorizationWithOptions(15, [](bool, NSError*) {});
    PGPush::refreshPushAuthored();
    UIApplication::sharedApplication()->registerForRemoteNotifications();
    jz_mask_set(1);
}

void PGPushServer::enableRevAps()
{
    auto* center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, rt::sel("handleRevDeviceToken:"), nsstr(QNDCoreRevDeviceToken), nullptr);
    center->addObserver(this, rt::sel("handleRegRemoteNotificationsError:"),
        nsstr(QNDCoreRegRemoteNotificationsError), nullptr);
}

void PGPushServer::disableRevAps()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void PGPushServer::handleRevDeviceToken(NSNotification* notification)
{
    rt::Id token = notification ? notification->object() : nullptr;
    if (m_multiDelegate)
        m_multiDelegate->fanOut(rt::sel("onRevDeviceToken:"), token.get());
    if (rt::respondsTo(this, rt::sel("onRevDeviceToken:")))
        rt::send<void>(rt::Id(this), rt::sel("onRevDeviceToken:"), token.get());
}

void PGPushServer::handleRegRemoteNotificationsError(NSNotification* notification)
{
    rt::Id error = notification ? notification->object() : nullptr;
    m_pushErrorInfo = rt::dynamicCast<NSError>(error);
    if (rt::respondsTo(this, rt::sel("onRegRemoteNotificationsError:")))
        rt::send<void>(rt::Id(this), rt::sel("onRegRemoteNotificationsError:"), error.get());
    if (m_multiDelegate)
        m_multiDelegate->fanOut(rt::sel("onRegRemoteNotificationsError:"), error.get());
}

void PGPushServer::userNotificationCenterWillPresent(
    rt::Object* center, rt::Object* notification, rt::Block* completion)
{
    if (m_multiDelegate)
        m_multiDelegate->fanOut(
            rt::sel("userNotificationCenter:willPresentNotification:withCompletionHandler:"), center,
            notification, completion);
}

void PGPushServer::userNotificationCenterDidReceive(
    rt::Object* center, rt::Object* response, rt::Block* completion)
{
    if (UIApplication::sharedApplication()->applicationState() != UIApplicationState::Active)
        setPushFlagNo();
    if (m_multiDelegate)
        m_multiDelegate->fanOut(
            rt::sel("userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:"), center,
            response, completion);
}

RT_IMPLEMENT(PGPush)
{
    cls.method<&PGPush::onAppStarted>("onAppStarted:");
    cls.classMethod<&PGPush::instance>("instance");
    cls.classMethod<&PGPush::notificationAuthorized>("notificationAuthorized");
    cls.classMethod<&PGPush::notificationAlertAuthorized>("notificationAlertAuthorized");
    cls.classMethod<&PGPush::notificationBadgeAuthorized>("notificationBadgeAuthorized");
    cls.classMethod<&PGPush::notificationSoundAuthorized>("notificationSoundAuthorized");
    cls.classMethod<&PGPush::refreshPushAuthored>("refreshPushAuthored");
    cls.classMethod<&PGPush::restoreAlertAuthorized>("restoreAlertAuthorized");
    cls.classMethod<&PGPush::isUserNotificationSettingSupportAlert>("isUserNotificationSettingSupportAlert");
    cls.method<&PGPush::onCreate>("onCreate");
    cls.method<&PGPush::onDestroy>("onDestroy");
    cls.method<&PGPush::getClientInfo>("getClientInfo:");
    cls.method<&PGPush::getClientInfoAsync>("getClientInfoAsync:");
    cls.method<&PGPush::addEventListener>("addEventListener:");
    cls.method<&PGPush::clear>("clear:");
    cls.method<&PGPush::createMessage>("createMessage:");
    cls.method<&PGPush::createLocalActionMessage>("createLocalActionMessage:");
    cls.method<&PGPush::onWillResignActive>("onWillResignActive:");
    cls.method<&PGPush::onDidBecomeActive>("onDidBecomeActive:");
    cls.method<&PGPush::onRevDeviceToken>("onRevDeviceToken:");
    cls.method<&PGPush::onRegRemoteNotificationsError>("onRegRemoteNotificationsError:");
    cls.method<&PGPush::onRevRemoteNotification>("onRevRemoteNotification:");
    cls.method<&PGPush::onRevLocationNotification>("onRevLocationNotification:");
    cls.method<&PGPush::getPushServer>("getPushServer");
    cls.method<&PGPush::authorizeStatus>("authorizeStatus");
    cls.method<&PGPush::onAppEnterBackground>("onAppEnterBackground");
    cls.method<&PGPush::onAppEnterForeground>("onAppEnterForeground");
    cls.method<&PGPush::onAppFrameWillClose>("onAppFrameWillClose:");
    cls.method<&PGPush::webviewWillClosed>("webviewWillClosed:");
    cls.method<&PGPush::userNotificationCenterWillPresent>(
        "userNotificationCenter:willPresentNotification:withCompletionHandler:");
    cls.method<&PGPush::userNotificationCenterDidReceive>(
        "userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:");
}

RT_IMPLEMENT(PGPushServer)
{
    cls.method<&PGPushServer::registerForRemoteNotificationTypes>("registerForRemoteNotificationTypes");
    cls.method<&PGPushServer::handleRevDeviceToken>("handleRevDeviceToken:");
    cls.method<&PGPushServer::handleRegRemoteNotificationsError>("handleRegRemoteNotificationsError:");
    cls.method<&PGPushServer::userNotificationCenterWillPresent>(
        "userNotificationCenter:willPresentNotification:withCompletionHandler:");
    cls.method<&PGPushServer::userNotificationCenterDidReceive>(
        "userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:");
}
