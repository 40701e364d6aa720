// The plug-in through which pages take a photo or record a video with the camera picker (feature
// "Camera"): getCamera, captureImage, startVideoCapture, stopVideoCapture.
//
// One capture at a time per plug-in (per frame): a call while one runs is answered "device busy"
// and changes nothing of the running capture. A photo or a video is written off the main thread
// and answered with its page-relative path; a photo with a crop size goes through the crop-only
// photo editor pushed onto the picker, in a full-screen host that stays on screen when the crop is
// cancelled, so the camera comes back in the same place.
//
// Threads: script methods, presentation, the picker's and the popover's messages and every change
// of the capture's state run on the main thread. The saving and the crop editor's success run on
// background queues with the values they were handed and come back to the main thread to answer.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/runtime/Declare.h"
#include "plugins/capture/PGImagePickerController.h"
#include "plugins/capture/options/PGCameraOption.h"

#include <atomic>
#include <functional>
#include <string>

class ProgressHUD;
class UIPopoverController;
class UIView;

class PGCamera final : public PGPlugin {
    RT_CLASS(PGCamera, PGPlugin)
public:
    PGCamera() = default;
    ~PGCamera() override;

    // Script methods.
    void getCamera(PGMethod*);
    void captureImage(PGMethod*);
    void startVideoCapture(PGMethod*);
    void stopVideoCapture(PGMethod*);

    // The camera permission as the engine's text: "denied", "authorized" or "notDetermined". The
    // navigator asks it by name.
    static rt::Ref<NSString> authorizationStatusForVideoType();

    // A closing frame takes a shown picker away without an answer.
    void onAppFrameWillClose(QNDCoreAppFrame*);

    // ---- The picker's and the popover's messages (by selector).
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        UIImagePickerController* picker, NSDictionary* info);
    void imagePickerControllerDidCancel(UIImagePickerController* picker);
    void popoverControllerDidDismissPopover(UIPopoverController* popover);

    // ---- Capture results.
    // The photo to write: resized to the resolution's long side (1280, 960 or 640), else upright.
    rt::Ref<UIImage> processImage(const UIImage* image) const;
    static rt::Ref<UIImage> processImageAtResolution(const UIImage* image, int64_t resolution);
    // PNG for encodingType 0, else JPEG at the writer's default quality; false when nothing could
    // be written (no bitmap, no destination, or the write failed).
    static bool saveImage(
        const UIImage* image, int64_t encodingType, const NSDictionary* properties, const std::string& path);
    // A progress HUD on the key window (nothing without one).
    static rt::Ref<ProgressHUD> showWaiting();

    // ---- Internal steps, public for the tests.
    // Completion (granted, asked); called at once when the answer is known, else on the main
    // queue once the user answered.
    static void authorizeWithCameraCompletion(std::function<void(bool granted, bool asked)>);
    static void authorizeWithMicPhoneCompletion(std::function<void(bool granted, bool asked)>);
    static bool isCameraDeviceAvailable(int64_t device);
    static bool isCameraDeviceSupport(int64_t device, int64_t captureMode);
    // On a pad of the old system level, with the platform's popover class.
    static bool popoverSupported();
    CGRect getDefaultPopRect() const;
    void dismissImagePickerController();

    // The class the device questions are asked of: the platform picker unless a test sets another
    // (one without the per-device queries shows the fallbacks); nothing restores the default.
    static void setPickerClassForTests(rt::Class* cls);

    // ---- State, for the tests.
    bool hasPendingOperation() const { return m_hasPendingOperation.load(); }
    rt::Ref<PGImagePickerController> pickerController() const { return m_pickerController; }
    rt::Ref<PGEmptyBlackViewController> emptyViewController() const { return m_emptyViewController; }
    rt::Ref<PGCameraOption> options() const { return m_options; }
    bool editCanceled() const { return m_editCanceled; }
    rt::Ref<PGMethod> command() const { return m_command; }
    rt::Ref<NSString> saveFileName() const { return m_saveFileName; }

private:
    enum class CaptureKind { Photo, Video };
    void capture(PGMethod*, CaptureKind);
    // After the permissions: the busy check, the options, then the start.
    void begin(const rt::Ref<PGMethod>& call, const rt::Ref<NSString>& callbackId, const rt::Id& json,
        CaptureKind kind);
    void startWithOption(const rt::Ref<PGCameraOption>&);
    void popImgaeControllerWithOptions(const rt::Ref<PGCameraOption>&);
    void imagePickerControllerDidClose(PGImagePickerController* picker);
    void result(int status, const std::string& message, const rt::Ref<NSString>& callbackId);
    // A refused call: a crop host left on screen by a cancelled crop goes.
    void refuse(const std::string& message, const rt::Ref<NSString>& callbackId);
    // Whether the options take the crop road: a photo with a crop size.
    static bool cropsPhoto(const PGCameraOption* options);
    // Takes away what the plug-in presented.
    void dismissPresented(bool animated);
    void dropPopover(PGImagePickerController& picker, bool animated);
    // Back to idle: no picker, not busy.
    void endCapture();

    // Capture results (PGCameraResults.cpp).
    void startCropRoad(const rt::Ref<PGImagePickerController>& picker, const rt::Ref<UIImage>& image);
    void cropFinished(bool written, const rt::Ref<UIImage>& image, const rt::Ref<PGCameraOption>& options,
        const rt::Ref<NSString>& path);
    void cropFailed(const rt::Ref<PGCameraOption>& options);
    void cropCancelled(const rt::Id& editor);
    void answerSaved(const rt::Ref<NSString>& path, const rt::Ref<NSString>& callbackId);

    rt::Ref<PGMethod> m_command;
    rt::Ref<PGEmptyBlackViewController> m_emptyViewController;
    bool m_editCanceled { false };
    rt::Ref<NSString> m_saveFileName;
    rt::Ref<PGCameraOption> m_options;
    std::atomic<bool> m_hasPendingOperation { false };
    rt::Ref<PGImagePickerController> m_pickerController;
    // What the plug-in presented (the picker or the crop host), which the plug-in dismisses.
    rt::Ref<UIViewController> m_presented;
};
