#include "plugins/capture/PGCamera.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/base/NSNumber.h"
#include "platform/base/Paths.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "plugins/capture/options/PGOptionValues.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

std::atomic<rt::Class*> g_cameraPickerClass { nullptr };

rt::Class* cameraPickerClass()
{
    if (auto* cls = g_cameraPickerClass.load())
        return cls;
    return rt::classFromString("UIImagePickerController");
}

constexpr const char* kCameraPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

} // namespace

RT_IMPLEMENT(PGCamera)
{
    cls.method<&PGCamera::getCamera>("getCamera:");
    cls.method<&PGCamera::captureImage>("captureImage:");
    cls.method<&PGCamera::startVideoCapture>("startVideoCapture:");
    cls.method<&PGCamera::stopVideoCapture>("stopVideoCapture:");
    cls.classMethod<&PGCamera::authorizationStatusForVideoType>("authorizationStatusForVideoType");
    cls.method<&PGCamera::onAppFrameWillClose>("onAppFrameWillClose:");
    cls.method<&PGCamera::imagePickerControllerDidFinishPickingMediaWithInfo>(
        "imagePickerController:didFinishPickingMediaWithInfo:");
    cls.method<&PGCamera::imagePickerControllerDidCancel>("imagePickerControllerDidCancel:");
    cls.method<&PGCamera::popoverControllerDidDismissPopover>("popoverControllerDidDismissPopover:");
}

PGCamera::~PGCamera()
{
    // The picker holds its popover and the popover its picker: the pair goes with the plug-in.
    if (m_pickerController) {
        m_pickerController->setDelegate(nullptr);
        if (auto popover = m_pickerController->popoverController())
            popover->setDelegate(nullptr);
        m_pickerController->setPopoverController(nullptr);
    }
}

// ---- Script methods

void PGCamera::getCamera(PGMethod*) { }

void PGCamera::captureImage(PGMethod* method)
{
    capture(method, CaptureKind::Photo);
}

void PGCamera::startVideoCapture(PGMethod* method)
{
    capture(method, CaptureKind::Video);
}

void PGCamera::stopVideoCapture(PGMethod*)
{
    if (m_hasPendingOperation && m_pickerController)
        m_pickerController->stopVideoCapture();
}

void PGCamera::capture(PGMethod* method, CaptureKind kind)
{
    auto arguments = method ? method->arguments() : nullptr;
    if (!arguments || arguments->count() == 0)
        return;
    auto callbackId = rt::dynamicCast<NSString>(arguments->objectAtIndex(0));
    pgoption::noteNoCallbackId(
        std::string("Camera.") + (kind == CaptureKind::Photo ? "captureImage" : "startVideoCapture"),
        arguments->objectAtIndex(0).get());
    // A call without options takes the defaults.
    rt::Id json = arguments->count() > 1 ? arguments->objectAtIndex(1) : nullptr;
    // Busy comes first: a refused call asks for no permission and leaves the audio session alone.
    if (m_hasPendingOperation)
        return result(2, "device busy", callbackId);
    rt::Ref<PGCamera> self(this);
    rt::Ref<PGMethod> call(method);
    authorizeWithCameraCompletion([self, call, callbackId, json, kind](bool granted, bool) {
        if (!granted)
            return self->refuse("No filming permission", callbackId);
        if (kind == CaptureKind::Photo)
            return self->begin(call, callbackId, json, kind);
        authorizeWithMicPhoneCompletion([self, call, callbackId, json, kind](bool microphone, bool) {
            if (!microphone)
                return self->refuse("No microphone permissions", callbackId);
            self->begin(call, callbackId, json, kind);
        });
    });
}

void PGCamera::begin(
    const rt::Ref<PGMethod>& call, const rt::Ref<NSString>& callbackId, const rt::Id& json, CaptureKind kind)
{
    // The running capture keeps its options: a refused call must not redirect its answers. Asked
    // again here for a capture that began while this call waited for a permission answer.
    if (m_hasPendingOperation) {
        result(2, "device busy", callbackId);
        return;
    }
    auto options = PGCameraOption::optionWithJSON(json.get());
    options->setCaptureMode(kind == CaptureKind::Photo ? 1 : 0);
    options->setCallbackId(callbackId);
    m_options = options;
    m_command = cropsPhoto(options.get()) ? call : nullptr;
    startWithOption(options);
}

rt::Ref<NSString> PGCamera::authorizationStatusForVideoType()
{
    switch (AVCaptureDevice::authorizationStatusForMediaType(nsstr(AVMediaTypeVideo).get())) {
    case AVAuthorizationStatusRestricted:
    case AVAuthorizationStatusDenied:
        return nsstr(g_qnd_string_denied);
    case AVAuthorizationStatusAuthorized:
        return nsstr(g_qnd_string_authorized);
    default:
        return nsstr(g_qnd_string_notDetermined);
    }
}

// ---- Permissions

void PGCamera::authorizeWithCameraCompletion(std::function<void(bool granted, bool asked)> completion)
{
    switch (AVCaptureDevice::authorizationStatusForMediaType(nsstr(AVMediaTypeVideo).get())) {
    case AVAuthorizationStatusRestricted:
    case AVAuthorizationStatusDenied:
        completion(false, false);
        return;
    case AVAuthorizationStatusAuthorized:
        completion(true, false);
        return;
    case AVAuthorizationStatusNotDetermined:
        // The request answers on a global queue; the capture goes on on the main thread.
        AVCaptureDevice::requestAccess(AVMediaTypeVideo, [completion](bool granted) {
            dsp::Queue::main().async([completion, granted] { completion(granted, true); });
        });
        return;
    }
}

void PGCamera::authorizeWithMicPhoneCompletion(std::function<void(bool granted, bool asked)> completion)
{
    auto session = AVAudioSession::sharedInstance();
    switch (session->recordPermission()) {
    case AVAudioSessionRecordPermissionDenied:
        completion(false, false);
        return;
    case AVAudioSessionRecordPermissionGranted:
        completion(true, false);
        return;
    case AVAudioSessionRecordPermissionUndetermined:
        // Recording needs the category that records; if it cannot be set the request still asks.
        session->setCategory(nsstr(kCameraPlayAndRecord).get());
        session->requestRecordPermission(rt::Block::make([completion](bool granted) {
            dsp::Queue::main().async([completion, granted] { completion(granted, true); });
        }));
        return;
    }
    completion(false, true);
}

// ---- Device checks

void PGCamera::setPickerClassForTests(rt::Class* cls)
{
    g_cameraPickerClass = cls;
}

bool PGCamera::isCameraDeviceAvailable(int64_t device)
{
    // The per-device queries are class methods: asked of the class, never of an instance.
    rt::Id cls(cameraPickerClass());
    static const rt::SEL perDevice = rt::sel("isCameraDeviceAvailable:");
    static const rt::SEL source = rt::sel("isSourceTypeAvailable:");
    if (!cls)
        return false;
    if (rt::respondsTo(cls, perDevice))
        return rt::send<bool>(cls, perDevice, static_cast<UIImagePickerControllerCameraDevice>(device));
    return rt::respondsTo(cls, source)
        && rt::send<bool>(cls, source, UIImagePickerControllerSourceType::Camera);
}

bool PGCamera::isCameraDeviceSupport(int64_t device, int64_t captureMode)
{
    if (captureMode != 0 && captureMode != 1)
        return false;
    rt::Id cls(cameraPickerClass());
    static const rt::SEL modes = rt::sel("availableCaptureModesForCameraDevice:");
    static const rt::SEL types = rt::sel("availableMediaTypesForSourceType:");
    if (!cls)
        return false;
    if (rt::respondsTo(cls, modes)) {
        auto list = rt::dynamicCast<NSArray>(
            rt::send<rt::Id>(cls, modes, static_cast<UIImagePickerControllerCameraDevice>(device)));
        long wanted = captureMode == 1 ? static_cast<long>(UIImagePickerControllerCameraCaptureMode::Photo)
                                       : static_cast<long>(UIImagePickerControllerCameraCaptureMode::Video);
        for (size_t i = 0; list && i < list->count(); ++i) {
            auto number = rt::dynamicCast<NSNumber>(list->objectAtIndex(i));
            if (number && number->longValue() == wanted)
                return true;
        }
        return false;
    }
    if (!rt::respondsTo(cls, types))
        return false;
    auto list
        = rt::dynamicCast<NSArray>(rt::send<rt::Id>(cls, types, UIImagePickerControllerSourceType::Camera));
    std::string_view wanted = captureMode == 1 ? kUTTypeImage : kUTTypeMovie;
    for (size_t i = 0; list && i < list->count(); ++i) {
        auto text = rt::dynamicCast<NSString>(list->objectAtIndex(i));
        if (text && text->utf8() == wanted)
            return true;
    }
    return false;
}

// ---- Start

bool PGCamera::cropsPhoto(const PGCameraOption* options)
{
    // A video has no picture to crop: its crop options are ignored.
    return options && options->captureMode() == 1 && options->hasFixedCropSize();
}

void PGCamera::startWithOption(const rt::Ref<PGCameraOption>& options)
{
    auto callbackId = options->callbackId();
    int64_t device = options->cameraDevice();
    if (!isCameraDeviceAvailable(device))
        return refuse("device invalid", callbackId);
    if (!isCameraDeviceSupport(device, options->captureMode()))
        return refuse("no support", callbackId);

    bool photo = options->captureMode() == 1;
    auto picker = rt::make<PGImagePickerController>();
    try {
        picker->setDelegate(rt::Id(this));
        picker->setCallbackId(callbackId);
        picker->setAnimated(true);
        picker->setSourceType(UIImagePickerControllerSourceType::Camera);
        picker->setCameraDevice(static_cast<UIImagePickerControllerCameraDevice>(device));
        picker->setVideoQuality(static_cast<UIImagePickerControllerQualityType>(
            std::clamp<int64_t>(options->resolution(), 0, 5)));
        if (PTDeviceOSInfo::systemVersion() >= 3)
            picker->setImageExportPreset(UIImagePickerControllerImageURLExportPreset::Current);
        picker->setMediaTypes(NSArray::array({ nsstr(photo ? kUTTypeImage : kUTTypeMovie) }));
    } catch (const rt::Exception&) {
        // The class said the camera is there and the picker found none (the fallback query only
        // knows whether there is any camera).
        picker->setDelegate(nullptr);
        return refuse("device invalid", callbackId);
    }
    if (cropsPhoto(options.get()) && !m_emptyViewController) {
        m_emptyViewController = rt::make<PGEmptyBlackViewController>();
        m_emptyViewController->setNavigationBarHidden(true);
        m_emptyViewController->view()->setBackgroundColor(UIColor::clearColor());
    }

    std::string requested = options->savePath() ? options->savePath()->utf8() : std::string();
    auto app = appContext();
    // Only a place the page may write: a file named in the package (or anywhere else) is none,
    // and its capture then answers that nothing could be written. A folder that is not there yet
    // is made.
    auto writable = [&app](std::optional<std::string> path) -> std::optional<std::string> {
        if (!path || !PTPathUtil::allowsWritePath(*path, app.get()))
            return std::nullopt;
        paths::makeDirectories(std::filesystem::path(*path).parent_path().string());
        return path;
    };
    if (photo) {
        const char* suffix = options->encodingType() == 1 ? g_qnd_string_jpg : g_qnd_string_png;
        auto path = writable(
            PTPathUtil::absolutePathPrefix(requested, "photo_", suffix, PTSameName::MakeUnique, app.get()));
        rt::Ref<NSString> file = path ? nsstr(*path) : nullptr;
        picker->setSaveFileName(file);
        m_saveFileName = file;
    } else {
        auto path = writable(
            PTPathUtil::absolutePathPrefix(requested, "video_", "mp4", PTSameName::MakeUnique, app.get()));
        picker->setSaveFileName(path ? nsstr(*path) : nullptr);
        picker->setVideoMaximumDuration(options->videoMaximumDuration());
    }
    m_pickerController = picker;
    popImgaeControllerWithOptions(m_options);
}

void PGCamera::refuse(const std::string& message, const rt::Ref<NSString>& callbackId)
{
    // A crop cancel left the host on screen for the camera that was to come back: it goes.
    if (m_editCanceled && !m_hasPendingOperation) {
        dismissPresented(false);
        m_editCanceled = false;
    }
    result(2, message, callbackId);
}

// ---- Presentation

bool PGCamera::popoverSupported()
{
    return PTDeviceOSInfo::systemVersion() <= 2 && rt::classFromString("UIPopoverController")
        && UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
}

CGRect PGCamera::getDefaultPopRect() const
{
    auto frame = JSFrameContext();
    CGPoint centre = frame ? frame->center() : CGPoint {};
    auto orientation = UIDevice::currentDevice()->orientation();
    bool landscape = orientation == UIDeviceOrientation::LandscapeLeft
        || orientation == UIDeviceOrientation::LandscapeRight;
    return CGRectMake(centre.x, centre.y - (landscape ? 160 : 240), 1, 1);
}

void PGCamera::popImgaeControllerWithOptions(const rt::Ref<PGCameraOption>& options)
{
    auto picker = m_pickerController;
    if (!picker || !options)
        return;
    auto frame = JSFrameContext();
    if (popoverSupported() && frame) {
        auto popover = picker->popoverController();
        if (!popover) {
            popover = rt::make<UIPopoverController>(picker);
            picker->setPopoverController(popover);
        }
        picker->setPopoverSupported(true);
        CGRect anchor = options->rectValid() ? options->rect() : getDefaultPopRect();
        auto directions = options->rectValid() ? UIPopoverArrowDirectionAny : UIPopoverArrowDirectionUp;
        popover->setDelegate(rt::Id(this));
        popover->presentPopoverFromRect(anchor, frame, directions, options->animation());
    } else {
        auto presenter = JZUIKitAdditions::jz_findCurrentShowingViewController();
        if (cropsPhoto(options.get())) {
            m_emptyViewController->addImagePicker(picker.get());
            // After a cancelled crop the host is still on screen: only its camera is new.
            if (!m_editCanceled) {
                if (!presenter)
                    return refuse("no support", options->callbackId());
                m_emptyViewController->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
                presenter->presentViewController(m_emptyViewController, false);
                m_presented = m_emptyViewController;
            }
        } else {
            if (!presenter)
                return refuse("no support", options->callbackId());
            presenter->presentViewController(picker, options->animation());
            m_presented = picker;
        }
    }
    m_hasPendingOperation = true;
}

// ---- Dismissal and cancel

void PGCamera::dismissPresented(bool animated)
{
    auto presented = std::exchange(m_presented, nullptr);
    if (!presented)
        return;
    if (auto presenting = presented->presentingViewController())
        presenting->dismissViewController(animated);
    else
        presented->dismissViewController(animated);
}

void PGCamera::dropPopover(PGImagePickerController& picker, bool animated)
{
    if (auto popover = picker.popoverController()) {
        popover->dismissPopoverAnimated(animated);
        popover->setDelegate(nullptr);
    }
    picker.setPopoverController(nullptr);
}

void PGCamera::endCapture()
{
    m_hasPendingOperation = false;
    if (auto picker = std::exchange(m_pickerController, nullptr)) {
        picker->setDelegate(nullptr);
        picker->setPopoverController(nullptr);
    }
}

void PGCamera::dismissImagePickerController()
{
    bool animated = m_options ? m_options->animation() : true;
    if (m_pickerController && m_pickerController->popoverController())
        dropPopover(*m_pickerController, animated);
    else
        dismissPresented(animated);
    // The host is gone, so a later crop presents a new one.
    m_editCanceled = false;
    endCapture();
}

void PGCamera::imagePickerControllerDidClose(PGImagePickerController* picker)
{
    if (picker->popoverController()) {
        dropPopover(*picker, picker->animated());
    } else if (m_emptyViewController && m_presented == m_emptyViewController) {
        picker->setDelegate(nullptr);
        m_pickerController = nullptr;
        dismissPresented(false);
    } else {
        dismissPresented(picker->animated());
    }
    picker->setDelegate(nullptr);
    m_pickerController = nullptr;
}

void PGCamera::imagePickerControllerDidCancel(UIImagePickerController* sender)
{
    auto picker = rt::Ref<PGImagePickerController>(rt::dynamicCast<PGImagePickerController>(rt::Id(sender)));
    if (!picker || picker != m_pickerController)
        return;
    imagePickerControllerDidClose(picker.get());
    m_hasPendingOperation = false;
    result(2, "cancel", picker->callbackId());
    m_options = nullptr;
    m_command = nullptr;
    m_emptyViewController = nullptr;
    m_saveFileName = nullptr;
    m_editCanceled = false;
}

void PGCamera::popoverControllerDidDismissPopover(UIPopoverController* popover)
{
    if (!popover)
        return;
    popover->dismissPopoverAnimated(true);
    popover->setDelegate(nullptr);
    auto picker = m_pickerController;
    if (picker && picker->callbackId() && picker->popoverController()) {
        picker->setPopoverController(nullptr);
        result(2, "cancel", picker->callbackId());
    }
    endCapture();
}

void PGCamera::onAppFrameWillClose(QNDCoreAppFrame* frame)
{
    auto own = JSFrameContext();
    if (own && frame && own.get() != frame)
        return;
    if (m_pickerController || m_presented)
        dismissImagePickerController();
    setJSFrameContext(nullptr);
}

// ---- Answers

void PGCamera::result(int status, const std::string& message, const rt::Ref<NSString>& callbackId)
{
    if (status == 1)
        toSucessCallbackWithString(callbackId, nsstr(message));
    else
        toErrorCallback(callbackId, status, nsstr(message));
}
