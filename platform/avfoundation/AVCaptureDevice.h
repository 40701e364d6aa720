// Capture devices: the cameras the device has (av::CameraSource: --camera is the back one,
// --front-camera the front one) and the camera permission.
//
// Devices are shared: the same object stands for a camera as long as it is configured. Settings
// (torch, focus) change only between lockForConfiguration: and unlockForConfiguration; a change
// without the lock is refused with a log line, as the platform refuses it with an exception.
// Only the back camera has a torch. Focus modes: locked (0), auto (1) and continuous auto (2, the
// start value).
//
// Permission: the camera's status is the test's (or --camera-permission's); the microphone's is
// AVAudioSession's record permission. requestAccessForMediaType:completionHandler: answers on a
// global queue, never on the main thread: at once when the status is decided, else with the
// prompt's answer, which then becomes the status. The prompt answers as set (grant by default), or
// waits until the test (or the driver) answers it.
#pragma once

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

enum AVCaptureDevicePosition : long {
    AVCaptureDevicePositionUnspecified = 0,
    AVCaptureDevicePositionBack = 1,
    AVCaptureDevicePositionFront = 2,
};
enum AVCaptureTorchMode : long {
    AVCaptureTorchModeOff = 0,
    AVCaptureTorchModeOn = 1,
    AVCaptureTorchModeAuto = 2
};
enum AVCaptureFocusMode : long {
    AVCaptureFocusModeLocked = 0,
    AVCaptureFocusModeAutoFocus = 1,
    AVCaptureFocusModeContinuousAutoFocus = 2,
};
enum AVAuthorizationStatus : long {
    AVAuthorizationStatusNotDetermined = 0,
    AVAuthorizationStatusRestricted = 1,
    AVAuthorizationStatusDenied = 2,
    AVAuthorizationStatusAuthorized = 3,
};

// The error of a device input made without camera access (AVFoundationErrorDomain).
inline constexpr long AVErrorApplicationIsNotAuthorizedToUseDevice = -11852;
inline constexpr long AVErrorDeviceNotConnected = -11814;

class AVCaptureDevice final : public rt::Object {
    RT_CLASS(AVCaptureDevice, rt::Object)
public:
    AVCaptureDevice() = default;

    // The cameras for AVMediaTypeVideo, back then front (those the device has); none for other types.
    static rt::Ref<NSArray> devicesWithMediaType(const NSString* mediaType);
    // The back camera, else the front one, else nothing.
    static rt::Ref<AVCaptureDevice> defaultDeviceWithMediaType(const NSString* mediaType);
    static rt::Ref<AVCaptureDevice> deviceWithPosition(AVCaptureDevicePosition position);
    static rt::Ref<AVCaptureDevice> deviceWithUniqueID(const NSString* uniqueID);

    static AVAuthorizationStatus authorizationStatusForMediaType(const NSString* mediaType);
    // The handler gets the granted flag (see above).
    static void requestAccessForMediaType(const NSString* mediaType, rt::Ref<rt::Block> handler);
    static void requestAccess(std::string_view mediaType, std::function<void(bool granted)> handler);

    rt::Ref<NSString> uniqueID() const;
    rt::Ref<NSString> localizedName() const;
    AVCaptureDevicePosition position() const { return m_position; }
    bool hasMediaType(const NSString* mediaType) const;
    // The camera whose frames this device gives now; nothing while the device has no such camera.
    std::shared_ptr<av::CameraSource> source() const;
    bool isConnected() const;

    bool lockForConfiguration(rt::Ref<NSError>* error);
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;

    bool hasTorch() const { return m_position == AVCaptureDevicePositionBack; }
    bool isTorchAvailable() const { return hasTorch(); }
    bool isTorchModeSupported(AVCaptureTorchMode mode) const;
    AVCaptureTorchMode torchMode() const;
    void setTorchMode(AVCaptureTorchMode mode);
    bool isFocusModeSupported(AVCaptureFocusMode mode) const;
    AVCaptureFocusMode focusMode() const;
    void setFocusMode(AVCaptureFocusMode mode);

    // Test side. The camera's status and what its prompt answers (nothing: it waits for
    // answerCameraPrompt).
    static void setCameraAuthorizationStatus(AVAuthorizationStatus status);
    static void setCameraPromptAnswer(std::optional<bool> granted);
    // Whether a camera prompt waits for its answer. A prompt the answer set above will answer does
    // not wait, even before that answer arrives.
    static bool hasPendingCameraPrompt();
    // Answers the waiting prompt (the status becomes it, every waiting handler hears it); false
    // when none waits.
    static bool answerCameraPrompt(bool granted);
    // Prompts shown since the reset.
    static size_t cameraPromptCount();
    // Undetermined status, a prompt that grants, nothing waiting; devices start over from the
    // cameras configured now (torch off, continuous focus).
    static void resetForTests();

private:
    // Logs the refusal and answers false when the device is not locked.
    bool checkLocked(const char* what) const;

    AVCaptureDevicePosition m_position { AVCaptureDevicePositionUnspecified };
    mutable std::mutex m_lock;
    bool m_locked { false };
    AVCaptureTorchMode m_torch { AVCaptureTorchModeOff };
    AVCaptureFocusMode m_focus { AVCaptureFocusModeContinuousAutoFocus };
};

class AVCaptureInput : public rt::Object {
    RT_CLASS(AVCaptureInput, rt::Object)
public:
    AVCaptureInput() = default;
};

class AVCaptureDeviceInput final : public AVCaptureInput {
    RT_CLASS(AVCaptureDeviceInput, AVCaptureInput)
public:
    AVCaptureDeviceInput() = default;

    // deviceInputWithDevice:error: / initWithDevice:error:. Nothing, with an AVFoundationErrorDomain
    // error, without camera access (-11852) or for a camera the device no longer has (-11814).
    static rt::Ref<AVCaptureDeviceInput> deviceInputWithDevice(
        rt::Ref<AVCaptureDevice> device, rt::Ref<NSError>* error);

    const rt::Ref<AVCaptureDevice>& device() const { return m_device; }

private:
    rt::Ref<AVCaptureDevice> m_device;
};
