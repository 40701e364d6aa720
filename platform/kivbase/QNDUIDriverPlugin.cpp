#include "platform/kivbase/QNDUIDriverPlugin.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDUIDriverCapture.h"
#include "platform/kivbase/QNDUIDriverPhotos.h"
#include "platform/kivbase/QNDUIDriverPushShare.h"
#include "platform/kivbase/QNDUIDriverSounds.h"
#include "platform/uikit/UIKitDriverText.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <cmath>
#include <filesystem>

namespace {

// The engine's own actions: the back key ({} → whether anything happened) and the network type
// ({"type": 0 to 7} → null).
void backKeyAction(const UIKitDriverCall& call)
{
    auto core = QNDCore::Instance();
    call.reply(rt::Id(NSNumber::numberWithBool(core && core->handleBackKey())));
}

void setNetTypeAction(const UIKitDriverCall& call)
{
    auto type = call.number("type", -1);
    if (!type)
        return call.reply(type.error());
    if (type.value() < 0 || type.value() > 7 || type.value() != std::floor(type.value()))
        return call.reply(UIKitDriverError {
            UIKitDriverErrorCode::InvalidParameter, "\"type\" is a whole number from 0 to 7" });
    if (auto core = QNDCore::Instance())
        core->netInfo()->setNetType(static_cast<long>(type.value()));
    call.reply(rt::Id());
}

// A crash of the top window's page ({} → whether there was a window): it recovers at once.
void crashPageAction(const UIKitDriverCall& call)
{
    auto core = QNDCore::Instance();
    auto top = core && core->activeApp() ? core->activeApp()->appWindow()->getTopWebview() : nullptr;
    if (top)
        top->recoveryCrashWebview();
    call.reply(rt::Id(NSNumber::numberWithBool(top != nullptr)));
}

// The application's image of a name as the application finds it in the main bundle ({name} →
// {width, height, scale}, the size in points, or null when there is none).
void namedImageAction(const UIKitDriverCall& call)
{
    auto name = call.arguments ? rt::dynamicCast<NSString>(call.arguments->objectForKey("name")) : nullptr;
    if (!name)
        return call.reply(UIKitDriverError { UIKitDriverErrorCode::InvalidParameter, "\"name\" is a text" });
    auto image = UIImage::imageNamed(name->utf8());
    if (!image)
        return call.reply(rt::Id());
    CGSize size = image->size();
    call.reply(rt::Id(NSDictionary::dictionary({ { nsstr("width"), NSNumber::numberWithDouble(size.width) },
        { nsstr("height"), NSNumber::numberWithDouble(size.height) },
        { nsstr("scale"), NSNumber::numberWithDouble(image->scale()) } })));
}

struct ActionRow final {
    std::string_view name;
    UIKitDriverAction action;
};

// Every action a page can ask for, by name; each part of the toolkit adds its own rows.
constexpr ActionRow kActions[] = {
    { "describe", &uikitdriver::describeAction },
    { "snapshot", &uikitdriver::snapshotAction },
    { "waitFor", &uikitdriver::waitForAction },
    { "pause", &uikitdriver::pauseAction },
    { "mainThreadViolations", &uikitdriver::mainThreadViolationsAction },
    { "systemSounds", &uikitdriver::systemSoundsAction },
    { "tapAlertAction", &uikitdriver::tapAlertActionAction },
    { "tapBarItem", &uikitdriver::tapBarItemAction },
    { "type", &uikitdriver::typeAction },
    { "deleteBackward", &uikitdriver::deleteBackwardAction },
    { "setMarkedText", &uikitdriver::setMarkedTextAction },
    { "commitMarkedText", &uikitdriver::commitMarkedTextAction },
    { "turnPickerWheel", &uikitdriver::turnPickerWheelAction },
    { "setDate", &uikitdriver::setDateAction },
    { "tapOutsidePopover", &uikitdriver::tapOutsidePopoverAction },
    { "touches", &uikitdriver::touchesAction },
    { "tapAt", &uikitdriver::tapAtAction },
    { "drag", &uikitdriver::dragAction },
    { "longPress", &uikitdriver::longPressAction },
    { "pinch", &uikitdriver::pinchAction },
    { "rotate", &uikitdriver::rotateAction },
    { "deliverRemoteNotification", &uikitdriver::deliverRemoteNotificationAction },
    { "openLastNotification", &uikitdriver::openLastNotificationAction },
    { "pendingNotifications", &uikitdriver::pendingNotificationsAction },
    { "answerActivitySheet", &uikitdriver::answerActivitySheetAction },
    { "takePicture", &uikitdriver::takePictureAction },
    { "startRecording", &uikitdriver::startRecordingAction },
    { "stopRecording", &uikitdriver::stopRecordingAction },
    { "cancelImagePicker", &uikitdriver::cancelImagePickerAction },
    { "pickFromLibrary", &uikitdriver::pickFromLibraryAction },
    { "answerPermissionPrompt", &uikitdriver::answerPermissionPromptAction },
    { "chooseLimitedPhotos", &uikitdriver::chooseLimitedPhotosAction },
    { "photoLibrary", &uikitdriver::photoLibraryAction },
    { "deletePhotoAssets", &uikitdriver::deletePhotoAssetsAction },
    { "backKey", &backKeyAction },
    { "setNetType", &setNetTypeAction },
    { "crashPage", &crashPageAction },
    { "namedImage", &namedImageAction },
};

std::string answerJSON(PGCommandStatus status, const rt::Id& message)
{
    return QNDPluginResult::resultWithStatusMessage(status, message ? message : rt::Id(NSNull::null()))
        ->toJSONString();
}

} // namespace

UIKitDriverAction QNDUIDriverPlugin::actionNamed(std::string_view name)
{
    for (auto& row : kActions) {
        if (row.name == name)
            return row.action;
    }
    return nullptr;
}

void QNDUIDriverPlugin::perform(PGMethod* method)
{
    rt::Ref<QNDUIDriverPlugin> self(this);
    auto callbackId = rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
    auto name = rt::dynamicCast<NSString>(method->getArgumentAtIndex(1));
    rt::Id arguments = method->getArgumentAtIndex(2);

    UIKitDriverCall call;
    call.reply = [self, callbackId](UIKitDriverCall::Answer answer) {
        if (answer)
            self->toCallback(callbackId, answerJSON(PGCommandStatus::OK, answer.value()));
        else
            self->toErrorCallback(callbackId, long(answer.error().code), nsstr(answer.error().message));
    };
    UIKitDriverAction action = name ? actionNamed(name->utf8()) : nullptr;
    if (!action)
        return call.reply(UIKitDriverError { UIKitDriverErrorCode::NotSupported,
            "no driver action " + (name ? name->utf8() : std::string("without a name")) });
    if (arguments && !isNull(arguments.get())) {
        call.arguments = rt::dynamicCast<NSDictionary>(arguments);
        if (!call.arguments)
            return call.reply(UIKitDriverError {
                UIKitDriverErrorCode::InvalidParameter, "the action's arguments are an object" });
    }
    call.writablePath = [self](std::string_view pagePath) -> std::optional<std::string> {
        auto frame = self->JSFrameContext();
        auto app = self->appContext();
        auto path = PTPathUtil::h5Path2SysPath(pagePath, frame ? frame->baseURL().get() : nullptr, app.get());
        if (!path || !PTPathUtil::allowsWritePath(*path, app.get()))
            return std::nullopt;
        // The folders below the writable root come with the file, as a page expects of a save.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), ignored);
        return path;
    };
    action(call);
}

RT_IMPLEMENT(QNDUIDriverPlugin)
{
    cls.method<&QNDUIDriverPlugin::perform>("perform:");
}

void uikitdriver::whenReady(
    dsp::Clock::time_point deadline, std::function<bool()> ready, std::function<void(bool)> then)
{
    if (ready())
        return then(true);
    if (dsp::Clock::now() >= deadline)
        return then(false);
    dsp::performAfter(std::chrono::milliseconds(10),
        [deadline, ready = std::move(ready), then = std::move(then)]() mutable {
            whenReady(deadline, std::move(ready), std::move(then));
        });
}
