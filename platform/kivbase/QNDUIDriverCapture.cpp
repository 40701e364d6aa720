#include "platform/kivbase/QNDUIDriverCapture.h"

#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDUIDriverPlugin.h"
#include "platform/photos/PhotosLimitedPicker.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

#include <array>
#include <filesystem>
#include <string>
#include <utility>

namespace uikitdriver {

namespace {

// Why none of the system's image pickers was found, naming what closes the picker screen shown
// instead (a page that opened the gallery's picker asks here first).
std::string noPickerMessage()
{
    std::string message = "no image picker is shown";
    auto window = UIApplication::sharedApplication()->keyWindow();
    auto shown = window && window->rootViewController()
        ? window->rootViewController()->presentedViewController()
        : nullptr;
    // The gallery's picker lives in a library the driver does not link: found by its class.
    auto* gallery = rt::classFromString("JZQPImagePickerController");
    for (; shown; shown = shown->presentedViewController()) {
        if (gallery && shown->isa()->isSubclassOf(gallery))
            return message
                + "; the gallery's photo picker is on screen: tap its close button (label \"关闭\", or "
                  "\"Cancel\" "
                  "on its album list) to close it";
        if (rt::dynamicCast<PHLimitedPickerController>(shown))
            return message
                + "; the limited-library picker is on screen: chooseLimitedPhotos with cancel: true "
                  "closes it";
    }
    return message;
}

// Runs `action` on the picker on screen; 3 when none came in time.
void withPicker(const UIKitDriverCall& call,
    std::function<UIKitDriverCall::Answer(UIImagePickerController& picker)> action)
{
    auto limit = call.limit();
    if (!limit)
        return call.reply(limit.error());
    auto reply = call.reply;
    whenReady(
        dsp::Clock::now() + limit.value(), [] { return bool(UIImagePickerController::shownPicker()); },
        [reply, action = std::move(action)](bool shown) {
            auto picker = shown ? UIImagePickerController::shownPicker() : nullptr;
            if (!picker)
                return reply(UIKitDriverError { UIKitDriverErrorCode::NotFound, noPickerMessage() });
            reply(action(*picker));
        });
}

UIKitDriverError notDone(std::string message)
{
    return UIKitDriverError { UIKitDriverErrorCode::OperationFailed, std::move(message) };
}

UIKitDriverError cameraOnly(const UIImagePickerController& picker)
{
    return notDone(picker.sourceType() == UIImagePickerControllerSourceType::Camera
            ? "the camera cannot do that now"
            : "the image picker shows the library");
}

// Puts a camera screen in `mode` as a person would with its Photo/Video switch; false when it is no
// camera screen or does not offer that mode.
bool switchTo(UIImagePickerController& picker, UIImagePickerControllerCameraCaptureMode mode)
{
    if (picker.sourceType() != UIImagePickerControllerSourceType::Camera)
        return false;
    if (picker.cameraCaptureMode() == mode)
        return true;
    auto type = mode == UIImagePickerControllerCameraCaptureMode::Video ? kUTTypeMovie : kUTTypeImage;
    auto types = picker.mediaTypes();
    if (!types || !types->containsObject(nsstr(type).get()))
        return false;
    picker.setCameraCaptureMode(mode);
    return true;
}

} // namespace

void takePictureAction(const UIKitDriverCall& call)
{
    static constexpr std::array<std::pair<std::string_view, UIImageOrientation>, 8> kOrientations { {
        { "up", UIImageOrientationUp },
        { "down", UIImageOrientationDown },
        { "left", UIImageOrientationLeft },
        { "right", UIImageOrientationRight },
        { "upMirrored", UIImageOrientationUpMirrored },
        { "downMirrored", UIImageOrientationDownMirrored },
        { "leftMirrored", UIImageOrientationLeftMirrored },
        { "rightMirrored", UIImageOrientationRightMirrored },
    } };
    auto name = call.text("orientation", "up");
    if (!name)
        return call.reply(name.error());
    std::optional<UIImageOrientation> orientation;
    for (auto& [text, value] : kOrientations) {
        if (text == name.value())
            orientation = value;
    }
    if (!orientation)
        return call.reply(UIKitDriverError { UIKitDriverErrorCode::InvalidParameter,
            "\"orientation\" is up, down, left, right or one of them mirrored (upMirrored, ...)" });
    withPicker(call, [turn = *orientation](UIImagePickerController& picker) -> UIKitDriverCall::Answer {
        if (!switchTo(picker, UIImagePickerControllerCameraCaptureMode::Photo))
            return cameraOnly(picker);
        picker.setPictureOrientation(turn);
        auto photo = picker.takePicture();
        picker.setPictureOrientation(UIImageOrientationUp);
        if (!photo)
            return notDone("the camera cannot take a photo now");
        CGSize size = photo->size();
        return rt::Id(NSDictionary::dictionary({ { nsstr("width"), NSNumber::numberWithDouble(size.width) },
            { nsstr("height"), NSNumber::numberWithDouble(size.height) } }));
    });
}

void startRecordingAction(const UIKitDriverCall& call)
{
    withPicker(call, [](UIImagePickerController& picker) -> UIKitDriverCall::Answer {
        if (picker.isRecording())
            return notDone("the camera is already recording");
        if (!switchTo(picker, UIImagePickerControllerCameraCaptureMode::Video))
            return cameraOnly(picker);
        if (!picker.startVideoCapture())
            return notDone("the camera cannot record now");
        return rt::Id();
    });
}

void stopRecordingAction(const UIKitDriverCall& call)
{
    withPicker(call, [](UIImagePickerController& picker) -> UIKitDriverCall::Answer {
        if (!picker.isRecording())
            return notDone("the camera is not recording");
        picker.stopVideoCapture();
        return rt::Id(NSDictionary::dictionary(
            { { nsstr("seconds"), NSNumber::numberWithDouble(picker.recordedSeconds()) } }));
    });
}

void cancelImagePickerAction(const UIKitDriverCall& call)
{
    withPicker(call, [](UIImagePickerController& picker) -> UIKitDriverCall::Answer {
        if (!picker.cancel())
            return notDone("the image picker has already answered");
        return rt::Id();
    });
}

void pickFromLibraryAction(const UIKitDriverCall& call)
{
    auto pagePath = call.text("path");
    if (!pagePath)
        return call.reply(pagePath.error());
    auto app = QNDCore::runningApp();
    auto path
        = pagePath.value().empty() ? std::nullopt : PTPathUtil::absolutePath(pagePath.value(), app.get());
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error))
        return call.reply(UIKitDriverError {
            UIKitDriverErrorCode::InvalidParameter, "no file at \"" + pagePath.value() + "\"" });
    withPicker(call, [file = *path](UIImagePickerController& picker) -> UIKitDriverCall::Answer {
        auto picked = picker.pickFromLibrary(file);
        if (!picked)
            return notDone(picked.error().message);
        return rt::Id(nsstr(picked.value()));
    });
}

} // namespace uikitdriver
