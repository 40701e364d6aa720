#include "platform/kivbase/QNDUIDriverPushShare.h"

#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIApplicationDriver.h"
#include "platform/usernotifications/UNUserNotificationCenter.h"

#include <filesystem>
#include <memory>

namespace uikitdriver {

void deliverRemoteNotificationAction(const UIKitDriverCall& call)
{
    auto userInfo
        = call.arguments ? rt::dynamicCast<NSDictionary>(call.arguments->objectForKey("userInfo")) : nullptr;
    if (!userInfo)
        return call.reply(
            UIKitDriverError { UIKitDriverErrorCode::InvalidParameter, "userInfo must be an object" });
    auto active = call.arguments->objectForKey("active");
    bool inactive
        = active && rt::dynamicCast<NSNumber>(active) && !rt::dynamicCast<NSNumber>(active)->boolValue();
    bool wasActive = UIApplication::sharedApplication()->applicationState() == UIApplicationState::Active;
    if (inactive)
        UIApplicationDriver::resignActive();
    UIApplicationDriver::receiveRemoteNotification(userInfo);
    if (inactive && wasActive)
        UIApplicationDriver::becomeActive();
    call.reply(rt::Id());
}

void openLastNotificationAction(const UIKitDriverCall& call)
{
    if (!UNUserNotificationCenter::currentNotificationCenter()->openLastNotification())
        return call.reply(UIKitDriverError { UIKitDriverErrorCode::NotFound, "no notification was shown" });
    call.reply(rt::Id(NSNumber::numberWithBool(true)));
}

void pendingNotificationsAction(const UIKitDriverCall& call)
{
    auto list = NSMutableArray::array();
    for (auto& request : UNUserNotificationCenter::currentNotificationCenter()->pendingRequests()) {
        auto entry = NSMutableDictionary::dictionary();
        auto& content = request->content();
        entry->setObject(nsstr(request->identifier()), "identifier");
        entry->setObject(content->title(), "title");
        entry->setObject(content->subtitle(), "subtitle");
        entry->setObject(content->body(), "body");
        entry->setObject(NSNumber::numberWithBool(content->hasSound()), "sound");
        if (auto trigger = rt::dynamicCast<UNTimeIntervalNotificationTrigger>(request->trigger()))
            entry->setObject(NSNumber::numberWithDouble(trigger->timeInterval()), "interval");
        auto files = NSMutableArray::array();
        for (auto& attachment : content->attachments())
            files->addObject(nsstr(std::filesystem::path(attachment->URL()->path()).filename().string()));
        entry->setObject(files, "attachments");
        list->addObject(entry);
    }
    call.reply(rt::Id(list));
}

namespace {
// Looks for the sheet now and every 10 ms of the clock until the deadline, without blocking.
void whenSheetShown(
    dsp::Clock::time_point deadline, std::function<void(rt::Ref<UIActivityViewController>)> then)
{
    if (auto sheet = UIActivityViewController::shownSheet())
        return then(sheet);
    if (dsp::Clock::now() >= deadline)
        return then(nullptr);
    dsp::performAfter(std::chrono::milliseconds(10),
        [deadline, then = std::move(then)]() mutable { whenSheetShown(deadline, std::move(then)); });
}
} // namespace

void answerActivitySheetAction(const UIKitDriverCall& call)
{
    auto limit = call.limit();
    auto type = call.text("activityType", "com.apple.UIKit.activity.CopyToPasteboard");
    if (!limit || !type)
        return call.reply(!limit ? limit.error() : type.error());
    auto completedValue
        = call.arguments ? rt::dynamicCast<NSNumber>(call.arguments->objectForKey("completed")) : nullptr;
    bool completed = !completedValue || completedValue->boolValue();
    auto reply = call.reply;
    whenSheetShown(dsp::Clock::now() + limit.value(),
        [reply, completed, activityType = type.value()](rt::Ref<UIActivityViewController> sheet) {
            if (!sheet)
                return reply(
                    UIKitDriverError { UIKitDriverErrorCode::NotFound, "no activity sheet is shown" });
            size_t count = sheet->activityItems()->count();
            sheet->finish(completed ? activityType : std::string(), completed);
            reply(rt::Id(NSNumber::numberWithLongLong(static_cast<long long>(count))));
        });
}

} // namespace uikitdriver
