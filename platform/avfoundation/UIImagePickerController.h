// The system image picker: a navigation controller whose root screen is the camera (a photo or a
// movie) or the photo library. What the device can do is asked of the class only, as on the
// platform: the four availability queries are class methods, so an instance answers neither
// respondsToSelector: for them.
//
// The camera screen shows the camera's latest picture filling the screen (aspect fill), a shutter
// ("Take Picture" for photos; "Record", then "Stop" beside the elapsed time "00:00:03" for movies)
// and "Cancel". Without camera access it shows no picture and its shutter is off. A photo is the
// camera's current picture as a UIImage (orientation up unless the driver says otherwise). A movie
// holds the pictures of the recorded time and, when the record permission is granted, what the
// microphone heard: H.264 and AAC in a QuickTime file NAME.MOV in the temporary folder, beside a
// JPEG of its first picture, NAME.largeThumbnail; it stops by itself at videoMaximumDuration.
//
// Results reach the delegate on the main queue, by selector:
//     imagePickerController:didFinishPickingMediaWithInfo:   (UIImagePickerControllerMediaType,
//                                                             ...OriginalImage, ...MediaURL)
//     imagePickerControllerDidCancel:
// The picker does not dismiss itself: its delegate does, as on the platform.
//
// The library screens wait for a choice (pickFromLibrary: an image gives its original image, a
// movie the URL of a copy in the temporary folder) or for Cancel. The test driver reaches a picker
// on screen through shownPicker().
#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UINavigationController.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

enum class UIImagePickerControllerSourceType : long { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };
enum class UIImagePickerControllerCameraDevice : long { Rear = 0, Front = 1 };
enum class UIImagePickerControllerCameraCaptureMode : long { Photo = 0, Video = 1 };
enum class UIImagePickerControllerQualityType : long {
    High = 0,
    Medium = 1,
    Low = 2,
    Type640x480 = 3,
    TypeIFrame1280x720 = 4,
    TypeIFrame960x540 = 5,
};
enum class UIImagePickerControllerImageURLExportPreset : long { Compatible = 0, Current = 1 };

// The platform's type identifiers of pictures and movies.
inline constexpr std::string_view kUTTypeImage = "public.image";
inline constexpr std::string_view kUTTypeMovie = "public.movie";

// Keys of the result's info dictionary.
inline constexpr std::string_view UIImagePickerControllerMediaType = "UIImagePickerControllerMediaType";
inline constexpr std::string_view UIImagePickerControllerOriginalImage
    = "UIImagePickerControllerOriginalImage";
inline constexpr std::string_view UIImagePickerControllerMediaURL = "UIImagePickerControllerMediaURL";

namespace av {
class PickerRecording;
}
namespace dsp {
class TimerSource;
}
class PickerScreen;

class UIImagePickerController : public UINavigationController {
    RT_CLASS(UIImagePickerController, UINavigationController)
public:
    UIImagePickerController();
    ~UIImagePickerController() override;

    // Cameras as the device has them; the library sources always.
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);
    // ["public.image", "public.movie"] for an available source, nothing otherwise.
    static rt::Ref<NSArray> availableMediaTypesForSourceType(UIImagePickerControllerSourceType type);
    static bool isCameraDeviceAvailable(UIImagePickerControllerCameraDevice device);
    // [0 (photo), 1 (video)] as numbers for a camera the device has, nothing otherwise.
    static rt::Ref<NSArray> availableCaptureModesForCameraDevice(UIImagePickerControllerCameraDevice device);

    UIImagePickerControllerSourceType sourceType() const { return m_sourceType; }
    // A source the device lacks raises NSInvalidArgumentException, as on the platform.
    void setSourceType(UIImagePickerControllerSourceType type);
    // Texts; ["public.image"] unless set. An empty list raises NSInvalidArgumentException.
    const rt::Ref<NSArray>& mediaTypes() const { return m_mediaTypes; }
    void setMediaTypes(const rt::Ref<NSArray>& types);
    UIImagePickerControllerCameraDevice cameraDevice() const { return m_cameraDevice; }
    void setCameraDevice(UIImagePickerControllerCameraDevice device);
    // Photo when the media types hold the image type, else video (set again with the media
    // types); a mode the media types lack raises NSInvalidArgumentException.
    UIImagePickerControllerCameraCaptureMode cameraCaptureMode() const { return m_captureMode; }
    void setCameraCaptureMode(UIImagePickerControllerCameraCaptureMode mode);
    UIImagePickerControllerQualityType videoQuality() const { return m_videoQuality; }
    void setVideoQuality(UIImagePickerControllerQualityType quality) { m_videoQuality = quality; }
    // Seconds; 600 unless set.
    double videoMaximumDuration() const { return m_videoMaximumDuration; }
    void setVideoMaximumDuration(double seconds);
    UIImagePickerControllerImageURLExportPreset imageExportPreset() const { return m_imageExportPreset; }
    void setImageExportPreset(UIImagePickerControllerImageURLExportPreset preset)
    {
        m_imageExportPreset = preset;
    }
    // Held weakly.
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }

    // Camera in photo mode: the current picture becomes the result, and is answered here too.
    // Nothing (and nothing happens) when the camera shows no picture, in video mode, or once the
    // picker has answered.
    rt::Ref<UIImage> takePicture();
    // Camera in video mode only: false when it cannot start (no picture, not video mode, already
    // recording, or the file cannot be made).
    bool startVideoCapture();
    // Ends a recording; its movie becomes the result once written. Nothing when none runs.
    void stopVideoCapture();
    bool isRecording() const;
    // Seconds recorded so far (the final length once stopped).
    double recordedSeconds() const;

    // The Cancel button: the delegate hears imagePickerControllerDidCancel: (false, and nothing
    // happens, once the picker has answered).
    bool cancel();
    // A library source's choice: an image file gives its picture, a movie a copy of it; answers the
    // media type, or why not (not a library screen, or a file of no type the picker offers).
    ErrorOr<std::string> pickFromLibrary(const std::string& path);
    // The orientation the next photo is given (up unless set); the driver's turn of the device.
    void setPictureOrientation(UIImageOrientation orientation) { m_pictureOrientation = orientation; }

    // Test side: the movie file being recorded ("" when none), and whether the camera screen
    // shows a picture.
    std::string moviePath() const;
    bool showsCameraPicture() const;

    // The picker whose screen is on screen (the newest when several), or nothing.
    static rt::Ref<UIImagePickerController> shownPicker();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    friend class PickerScreen;
    friend class av::PickerRecording;
    rt::Ref<PickerScreen> screen();
    bool isCameraScreen() const { return m_sourceType == UIImagePickerControllerSourceType::Camera; }
    bool wantsMovie() const;
    bool offersBothModes() const;
    // Sends the result with the info dictionary on the main queue.
    void deliver(rt::Ref<NSDictionary> info);
    void recordingEnded(std::shared_ptr<av::PickerRecording> recording, rt::Ref<NSURL> movie);

    UIImagePickerControllerSourceType m_sourceType { UIImagePickerControllerSourceType::PhotoLibrary };
    rt::Ref<NSArray> m_mediaTypes;
    UIImagePickerControllerCameraDevice m_cameraDevice { UIImagePickerControllerCameraDevice::Rear };
    UIImagePickerControllerCameraCaptureMode m_captureMode {
        UIImagePickerControllerCameraCaptureMode::Photo
    };
    UIImagePickerControllerQualityType m_videoQuality { UIImagePickerControllerQualityType::Medium };
    double m_videoMaximumDuration { 600 };
    UIImagePickerControllerImageURLExportPreset m_imageExportPreset {
        UIImagePickerControllerImageURLExportPreset::Compatible
    };
    UIImageOrientation m_pictureOrientation { UIImageOrientationUp };
    rt::Weak<rt::Object> m_delegate;
    rt::Ref<PickerScreen> m_screen;
    std::shared_ptr<av::PickerRecording> m_recording;
    // The limit that ends the recording.
    std::unique_ptr<dsp::TimerSource> m_limitTimer;
    double m_lastRecorded { 0 };
    // Set once the picker has answered (until it appears again): its buttons are off.
    bool m_finishing { false };
};
