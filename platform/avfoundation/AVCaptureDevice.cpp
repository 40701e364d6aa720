#include "platform/avfoundation/AVCaptureDevice.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/base/NSLog.h"
#include "platform/dispatch/Queue.h"

#include <map>
#include <vector>

namespace {

struct CameraPermission final {
    std::mutex lock;
    AVAuthorizationStatus status { AVAuthorizationStatusNotDetermined };
    std::optional<bool> promptAnswer { true };
    bool prompting { false };
    // The prompt showing is answered by promptAnswer, queued: nobody else may answer it meanwhile.
    bool answeredBySetting { false };
    std::vector<std::function<void(bool)>> waiting;
    size_t prompts { 0 };
};

CameraPermission& permission()
{
    static CameraPermission state;
    return state;
}

std::mutex g_devicesLock;
std::map<AVCaptureDevicePosition, rt::Ref<AVCaptureDevice>> g_devices;

bool isVideoType(const NSString* mediaType)
{
    return mediaType && mediaType->utf8() == AVMediaTypeVideo;
}

bool isAudioType(const NSString* mediaType)
{
    return mediaType && mediaType->utf8() == AVMediaTypeAudio;
}

// Answers off the main thread, as the platform does: code that waits on main for the answer must
// not be woken on main.
void answerOffMain(std::function<void(bool)> handler, bool granted)
{
    if (handler)
        dsp::Queue::global().async([handler = std::move(handler), granted] { handler(granted); });
}

// Closes the showing prompt with `granted`: by the set answer (`bySetting`) or by someone waiting for
// it to wait. False when there is no such prompt.
bool closePrompt(bool granted, bool bySetting)
{
    auto& state = permission();
    std::vector<std::function<void(bool)>> waiting;
    {
        std::lock_guard guard(state.lock);
        if (!state.prompting || state.answeredBySetting != bySetting)
            return false;
        state.prompting = false;
        state.answeredBySetting = false;
        state.status = granted ? AVAuthorizationStatusAuthorized : AVAuthorizationStatusDenied;
        waiting.swap(state.waiting);
    }
    for (auto& handler : waiting)
        answerOffMain(std::move(handler), granted);
    return true;
}

} // namespace

rt::Ref<AVCaptureDevice> AVCaptureDevice::deviceWithPosition(AVCaptureDevicePosition position)
{
    auto where
        = position == AVCaptureDevicePositionFront ? av::CameraPosition::Front : av::CameraPosition::Back;
    if (position == AVCaptureDevicePositionUnspecified || !av::CameraSource::camera(where))
        return nullptr;
    std::lock_guard guard(g_devicesLock);
    auto& device = g_devices[position];
    if (!device) {
        device = rt::make<AVCaptureDevice>();
        device->m_position = position;
    }
    return device;
}

rt::Ref<NSArray> AVCaptureDevice::devicesWithMediaType(const NSString* mediaType)
{
    auto devices = NSMutableArray::array();
    if (!isVideoType(mediaType))
        return devices;
    for (auto position : { AVCaptureDevicePositionBack, AVCaptureDevicePositionFront })
        if (auto device = deviceWithPosition(position))
            devices->addObject(device);
    return devices;
}

rt::Ref<AVCaptureDevice> AVCaptureDevice::defaultDeviceWithMediaType(const NSString* mediaType)
{
    if (!isVideoType(mediaType))
        return nullptr;
    if (auto back = deviceWithPosition(AVCaptureDevicePositionBack))
        return back;
    return deviceWithPosition(AVCaptureDevicePositionFront);
}

rt::Ref<AVCaptureDevice> AVCaptureDevice::deviceWithUniqueID(const NSString* uniqueID)
{
    if (!uniqueID)
        return nullptr;
    for (auto position : { AVCaptureDevicePositionBack, AVCaptureDevicePositionFront })
        if (auto device = deviceWithPosition(position);
            device && device->uniqueID()->utf8() == uniqueID->utf8())
            return device;
    return nullptr;
}

AVAuthorizationStatus AVCaptureDevice::authorizationStatusForMediaType(const NSString* mediaType)
{
    if (isAudioType(mediaType)) {
        switch (AVAudioSession::sharedInstance()->recordPermission()) {
        case AVAudioSessionRecordPermissionGranted:
            return AVAuthorizationStatusAuthorized;
        case AVAudioSessionRecordPermissionDenied:
            return AVAuthorizationStatusDenied;
        default:
            return AVAuthorizationStatusNotDetermined;
        }
    }
    auto& state = permission();
    std::lock_guard guard(state.lock);
    return state.status;
}

void AVCaptureDevice::requestAccessForMediaType(const NSString* mediaType, rt::Ref<rt::Block> handler)
{
    std::function<void(bool)> call;
    if (handler)
        call = [handler](bool granted) { handler->call<void>(granted); };
    requestAccess(mediaType ? mediaType->utf8() : std::string(), std::move(call));
}

void AVCaptureDevice::requestAccess(std::string_view mediaType, std::function<void(bool granted)> handler)
{
    if (mediaType == AVMediaTypeAudio) {
        auto onAnswer = rt::Block::make([handler = std::move(handler)](bool granted) mutable {
            answerOffMain(std::move(handler), granted);
        });
        AVAudioSession::sharedInstance()->requestRecordPermission(onAnswer);
        return;
    }
    auto& state = permission();
    std::unique_lock guard(state.lock);
    if (state.status != AVAuthorizationStatusNotDetermined) {
        bool granted = state.status == AVAuthorizationStatusAuthorized;
        guard.unlock();
        answerOffMain(std::move(handler), granted);
        return;
    }
    state.waiting.push_back(std::move(handler));
    if (state.prompting)
        return; // one prompt answers every request made while it shows
    state.prompting = true;
    ++state.prompts;
    if (auto answer = state.promptAnswer) {
        state.answeredBySetting = true;
        guard.unlock();
        // The user answers later than the request returns.
        dsp::Queue::main().async([answer = *answer] { closePrompt(answer, true); });
    }
}

rt::Ref<NSString> AVCaptureDevice::uniqueID() const
{
    return nsstr(m_position == AVCaptureDevicePositionFront ? "camera:front" : "camera:back");
}

rt::Ref<NSString> AVCaptureDevice::localizedName() const
{
    return nsstr(m_position == AVCaptureDevicePositionFront ? "Front Camera" : "Back Camera");
}

bool AVCaptureDevice::hasMediaType(const NSString* mediaType) const
{
    return isVideoType(mediaType);
}

std::shared_ptr<av::CameraSource> AVCaptureDevice::source() const
{
    return av::CameraSource::camera(
        m_position == AVCaptureDevicePositionFront ? av::CameraPosition::Front : av::CameraPosition::Back);
}

bool AVCaptureDevice::isConnected() const
{
    return source() != nullptr;
}

bool AVCaptureDevice::lockForConfiguration(rt::Ref<NSError>* error)
{
    if (!isConnected()) {
        if (error)
            *error = NSError::error(AVFoundationErrorDomain, AVErrorDeviceNotConnected);
        return false;
    }
    std::lock_guard guard(m_lock);
    m_locked = true;
    return true;
}

void AVCaptureDevice::unlockForConfiguration()
{
    std::lock_guard guard(m_lock);
    m_locked = false;
}

bool AVCaptureDevice::isLockedForConfiguration() const
{
    std::lock_guard guard(m_lock);
    return m_locked;
}

bool AVCaptureDevice::checkLocked(const char* what) const
{
    if (m_locked)
        return true;
    NSLog(std::string("AVCaptureDevice: ") + what + " refused: the device is not locked for configuration");
    return false;
}

bool AVCaptureDevice::isTorchModeSupported(AVCaptureTorchMode mode) const
{
    return hasTorch() && mode >= AVCaptureTorchModeOff && mode <= AVCaptureTorchModeAuto;
}

AVCaptureTorchMode AVCaptureDevice::torchMode() const
{
    std::lock_guard guard(m_lock);
    return m_torch;
}

void AVCaptureDevice::setTorchMode(AVCaptureTorchMode mode)
{
    std::lock_guard guard(m_lock);
    if (!checkLocked("setTorchMode:"))
        return;
    if (!isTorchModeSupported(mode)) {
        NSLog("AVCaptureDevice: setTorchMode: refused: the mode is not supported");
        return;
    }
    m_torch = mode;
}

bool AVCaptureDevice::isFocusModeSupported(AVCaptureFocusMode mode) const
{
    return mode >= AVCaptureFocusModeLocked && mode <= AVCaptureFocusModeContinuousAutoFocus;
}

AVCaptureFocusMode AVCaptureDevice::focusMode() const
{
    std::lock_guard guard(m_lock);
    return m_focus;
}

void AVCaptureDevice::setFocusMode(AVCaptureFocusMode mode)
{
    std::lock_guard guard(m_lock);
    if (!checkLocked("setFocusMode:"))
        return;
    if (!isFocusModeSupported(mode)) {
        NSLog("AVCaptureDevice: setFocusMode: refused: the mode is not supported");
        return;
    }
    m_focus = mode;
}

void AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatus status)
{
    auto& state = permission();
    std::lock_guard guard(state.lock);
    state.status = status;
}

void AVCaptureDevice::setCameraPromptAnswer(std::optional<bool> granted)
{
    auto& state = permission();
    std::lock_guard guard(state.lock);
    state.promptAnswer = granted;
}

bool AVCaptureDevice::hasPendingCameraPrompt()
{
    auto& state = permission();
    std::lock_guard guard(state.lock);
    return state.prompting && !state.answeredBySetting;
}

bool AVCaptureDevice::answerCameraPrompt(bool granted)
{
    return closePrompt(granted, false);
}

size_t AVCaptureDevice::cameraPromptCount()
{
    auto& state = permission();
    std::lock_guard guard(state.lock);
    return state.prompts;
}

void AVCaptureDevice::resetForTests()
{
    {
        auto& state = permission();
        std::lock_guard guard(state.lock);
        state.status = AVAuthorizationStatusNotDetermined;
        state.promptAnswer = true;
        state.prompting = false;
        state.answeredBySetting = false;
        state.waiting.clear();
        state.prompts = 0;
    }
    std::lock_guard guard(g_devicesLock);
    g_devices.clear();
}

rt::Ref<AVCaptureDeviceInput> AVCaptureDeviceInput::deviceInputWithDevice(
    rt::Ref<AVCaptureDevice> device, rt::Ref<NSError>* error)
{
    long code = 0;
    if (AVCaptureDevice::authorizationStatusForMediaType(nsstr(AVMediaTypeVideo).get())
        != AVAuthorizationStatusAuthorized)
        code = AVErrorApplicationIsNotAuthorizedToUseDevice;
    else if (!device || !device->isConnected())
        code = AVErrorDeviceNotConnected;
    if (code) {
        if (error)
            *error = NSError::error(AVFoundationErrorDomain, code);
        return nullptr;
    }
    auto input = rt::make<AVCaptureDeviceInput>();
    input->m_device = std::move(device);
    return input;
}

RT_IMPLEMENT(AVCaptureDevice)
{
    cls.method<&AVCaptureDevice::uniqueID>("uniqueID")
        .method<&AVCaptureDevice::localizedName>("localizedName")
        .method<&AVCaptureDevice::position>("position")
        .method<&AVCaptureDevice::isConnected>("isConnected")
        .method<&AVCaptureDevice::unlockForConfiguration>("unlockForConfiguration")
        .method<&AVCaptureDevice::hasTorch>("hasTorch")
        .method<&AVCaptureDevice::isTorchAvailable>("isTorchAvailable")
        .method<&AVCaptureDevice::isTorchModeSupported>("isTorchModeSupported:")
        .method<&AVCaptureDevice::torchMode>("torchMode")
        .method<&AVCaptureDevice::setTorchMode>("setTorchMode:")
        .method<&AVCaptureDevice::isFocusModeSupported>("isFocusModeSupported:")
        .method<&AVCaptureDevice::focusMode>("focusMode")
        .method<&AVCaptureDevice::setFocusMode>("setFocusMode:");
}

RT_IMPLEMENT(AVCaptureInput) { }

RT_IMPLEMENT(AVCaptureDeviceInput)
{
    cls.method<&AVCaptureDeviceInput::device>("device");
}
