#include "platform/avfoundation/UIImagePickerController.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/avfoundation/ToneWav_test.h"
#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/NSNumber.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using avtest::ffprobe;
using avtest::haveFFmpegTools;
using avtest::videoFixture;

UIKitDriverTarget labelled(std::string label)
{
    UIKitDriverTarget target;
    target.label = std::move(label);
    return target;
}

// What the picker told its delegate.
class PickerTestDelegate final : public rt::Object {
    RT_CLASS(PickerTestDelegate, rt::Object)
public:
    void picked(UIImagePickerController* picker, NSDictionary* info)
    {
        calledOffMain |= !dsp::Queue::main().isCurrent();
        pickers.push_back(rt::Ref<UIImagePickerController>(picker));
        results.push_back(rt::Ref<NSDictionary>(info));
    }
    void cancelled(UIImagePickerController* picker)
    {
        calledOffMain |= !dsp::Queue::main().isCurrent();
        pickers.push_back(rt::Ref<UIImagePickerController>(picker));
        ++cancels;
    }
    std::vector<rt::Ref<UIImagePickerController>> pickers;
    std::vector<rt::Ref<NSDictionary>> results;
    int cancels { 0 };
    // Every answer comes on main, whatever thread made the movie or the choice.
    bool calledOffMain { false };
};

RT_IMPLEMENT(PickerTestDelegate)
{
    cls.method<&PickerTestDelegate::picked>("imagePickerController:didFinishPickingMediaWithInfo:");
    cls.method<&PickerTestDelegate::cancelled>("imagePickerControllerDidCancel:");
}

std::string infoText(const NSDictionary& info, std::string_view key)
{
    auto text = rt::dynamicCast<NSString>(info.objectForKey(key));
    return text ? text->utf8() : std::string();
}

// A 160 × 120 picture: red on the left half, blue on the right, a white square at the top left.
rt::Ref<CGImage> cameraPicture()
{
    std::vector<uint8_t> pixels(160 * 120 * 4);
    for (size_t y = 0; y < 120; ++y) {
        for (size_t x = 0; x < 160; ++x) {
            uint8_t* p = &pixels[(y * 160 + x) * 4];
            bool white = x < 20 && y < 20;
            bool left = x < 80;
            // B, G, R, A in memory.
            p[0] = white || !left ? 255 : 0;
            p[1] = white ? 255 : 0;
            p[2] = white || left ? 255 : 0;
            p[3] = 255;
        }
    }
    return CGImage::create(160, 120, std::move(pixels), ImageOpacity::Opaque);
}

class ImagePickerTest : public KeyWindowTest {
protected:
    ImagePickerTest()
    {
        av::CameraSource::resetForTests();
        AVCaptureDevice::resetForTests();
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
        AVAudioSession::sharedInstance()->reset();
        auto destination = CGImageDestination::create("public.png", 1, nullptr);
        destination->setPath(folder / "camera.png");
        destination->addImage(cameraPicture(), nullptr);
        EXPECT_TRUE(destination->finalize());
        folder.write("tone.wav", avtest::toneWav(1));
        EXPECT_TRUE(av::Microphone::shared().setSourceFile(folder / "tone.wav"));
    }
    ~ImagePickerTest() override
    {
        EXPECT_FALSE(delegate->calledOffMain);
        (void)av::Microphone::shared().setSourceFile("");
        AVAudioSession::sharedInstance()->reset();
        av::CameraSource::resetForTests();
        AVCaptureDevice::resetForTests();
        for (auto& path : written) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            std::filesystem::remove(std::filesystem::path(path).replace_extension("largeThumbnail"), ignored);
        }
    }

    void giveCameras(bool back, bool front)
    {
        if (back) {
            ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, folder / "camera.png"));
        }
        if (front) {
            ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Front, folder / "camera.png"));
        }
        AVCaptureDevice::resetForTests();
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
    }

    // A camera picker for `types` on screen over the root controller.
    rt::Ref<UIImagePickerController> showCamera(std::vector<std::string_view> types)
    {
        auto picker = rt::make<UIImagePickerController>();
        picker->setSourceType(UIImagePickerControllerSourceType::Camera);
        auto list = NSMutableArray::array();
        for (auto type : types)
            list->addObject(nsstr(type));
        picker->setMediaTypes(list);
        picker->setDelegate(delegate);
        root->presentViewController(picker, false);
        dsp::runUntilIdle();
        return picker;
    }

    // The bound only ends a picker that never answers: encoding a movie under ThreadSanitizer takes
    // a minute where it takes a second elsewhere.
    bool waitForAnswer()
    {
        return dsp::runUntil(
            dsp::Clock::now() + 300s, [&] { return !delegate->results.empty() || delegate->cancels > 0; });
    }

    // The movie a result names (remembered for removal).
    std::string moviePathOf(const NSDictionary& info)
    {
        auto url = rt::dynamicCast<NSURL>(info.objectForKey(UIImagePickerControllerMediaURL));
        if (!url)
            return {};
        written.push_back(url->path());
        return url->path();
    }

    rt::Ref<UIButton> button(const char* title)
    {
        // The button's title label is found first; the button holds it.
        for (auto view = UIKitDriver::find(labelled(title)); view; view = view->superview()) {
            if (auto found = rt::dynamicCast<UIButton>(view))
                return found;
        }
        return nullptr;
    }

    TemporaryFolder folder;
    rt::Ref<PickerTestDelegate> delegate { rt::make<PickerTestDelegate>() };
    std::vector<std::string> written;
};

TEST_F(ImagePickerTest, TheClassAloneAnswersWhatTheDeviceHas)
{
    struct Case {
        const char* name;
        bool back;
        bool front;
    } cases[] = {
        { "no camera", false, false },
        { "back camera only", true, false },
        { "both cameras", true, true },
    };
    rt::Class* cls = UIImagePickerController::staticClass();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        av::CameraSource::resetForTests();
        giveCameras(c.back, c.front);
        using Source = UIImagePickerControllerSourceType;
        using Device = UIImagePickerControllerCameraDevice;
        EXPECT_EQ(rt::send<bool>(cls, rt::sel("isSourceTypeAvailable:"), Source::Camera), c.back || c.front);
        EXPECT_TRUE(rt::send<bool>(cls, rt::sel("isSourceTypeAvailable:"), Source::PhotoLibrary));
        EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(Source::SavedPhotosAlbum));
        EXPECT_EQ(UIImagePickerController::isCameraDeviceAvailable(Device::Rear), c.back);
        EXPECT_EQ(UIImagePickerController::isCameraDeviceAvailable(Device::Front), c.front);
        auto types = UIImagePickerController::availableMediaTypesForSourceType(Source::Camera);
        ASSERT_EQ(types != nullptr, c.back || c.front);
        if (types) {
            ASSERT_EQ(types->count(), 2u);
            EXPECT_EQ(rt::dynamicCast<NSString>(types->objectAtIndex(0))->utf8(), kUTTypeImage);
            EXPECT_EQ(rt::dynamicCast<NSString>(types->objectAtIndex(1))->utf8(), kUTTypeMovie);
        }
        EXPECT_TRUE(UIImagePickerController::availableMediaTypesForSourceType(Source::PhotoLibrary));
        auto modes = rt::send<rt::Ref<NSArray>>(
            cls, rt::sel("availableCaptureModesForCameraDevice:"), Device::Front);
        ASSERT_EQ(modes != nullptr, c.front);
        if (modes) {
            ASSERT_EQ(modes->count(), 2u);
            EXPECT_EQ(rt::dynamicCast<NSNumber>(modes->objectAtIndex(0))->longValue(), 0);
            EXPECT_EQ(rt::dynamicCast<NSNumber>(modes->objectAtIndex(1))->longValue(), 1);
        }
    }
    // An instance answers none of the class's queries, which the capture plug-in checks for.
    auto picker = rt::make<UIImagePickerController>();
    for (const char* query : { "isSourceTypeAvailable:", "availableMediaTypesForSourceType:",
             "isCameraDeviceAvailable:", "availableCaptureModesForCameraDevice:" }) {
        EXPECT_FALSE(rt::respondsTo(picker.get(), rt::sel(query))) << query;
        EXPECT_TRUE(rt::respondsTo(cls, rt::sel(query))) << query;
    }
}

TEST_F(ImagePickerTest, PropertiesKeepWhatTheCameraPlugInSets)
{
    auto picker = rt::make<UIImagePickerController>();
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceType::PhotoLibrary);
    EXPECT_EQ(picker->videoMaximumDuration(), 600);
    // Its screens draw their own chrome: the navigation bar stays hidden.
    EXPECT_TRUE(picker->isNavigationBarHidden());
    EXPECT_TRUE(picker->navigationBar()->isHidden());
    ASSERT_EQ(picker->mediaTypes()->count(), 1u);
    EXPECT_EQ(rt::dynamicCast<NSString>(picker->mediaTypes()->objectAtIndex(0))->utf8(), kUTTypeImage);
    // Without a camera the camera source is refused, as on the platform.
    EXPECT_THROW(picker->setSourceType(UIImagePickerControllerSourceType::Camera), rt::Exception);
    EXPECT_THROW(picker->setMediaTypes(NSArray::array({})), rt::Exception);

    giveCameras(true, true);
    rt::send<void>(picker.get(), rt::sel("setSourceType:"), UIImagePickerControllerSourceType::Camera);
    rt::send<void>(picker.get(), rt::sel("setCameraDevice:"), UIImagePickerControllerCameraDevice::Front);
    rt::send<void>(
        picker.get(), rt::sel("setVideoQuality:"), UIImagePickerControllerQualityType::TypeIFrame1280x720);
    rt::send<void>(picker.get(), rt::sel("setVideoMaximumDuration:"), 12.5);
    rt::send<void>(
        picker.get(), rt::sel("setImageExportPreset:"), UIImagePickerControllerImageURLExportPreset::Current);
    rt::send<void>(picker.get(), rt::sel("setMediaTypes:"), NSArray::array({ nsstr(kUTTypeMovie) }).get());
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceType::Camera);
    EXPECT_EQ(picker->cameraDevice(), UIImagePickerControllerCameraDevice::Front);
    EXPECT_EQ(picker->videoQuality(), UIImagePickerControllerQualityType::TypeIFrame1280x720);
    EXPECT_EQ(rt::send<double>(picker.get(), rt::sel("videoMaximumDuration")), 12.5);
    EXPECT_EQ(picker->imageExportPreset(), UIImagePickerControllerImageURLExportPreset::Current);
    // Only movies: the camera records.
    EXPECT_EQ(picker->cameraCaptureMode(), UIImagePickerControllerCameraCaptureMode::Video);
    EXPECT_THROW(
        picker->setCameraCaptureMode(UIImagePickerControllerCameraCaptureMode::Photo), rt::Exception);
    // A length that is no length leaves the limit.
    picker->setVideoMaximumDuration(0);
    picker->setVideoMaximumDuration(std::nan(""));
    EXPECT_EQ(picker->videoMaximumDuration(), 12.5);
    // The delegate is not kept alive by the picker.
    {
        auto passing = rt::make<PickerTestDelegate>();
        picker->setDelegate(passing);
        EXPECT_EQ(picker->delegate().get(), passing.get());
    }
    EXPECT_FALSE(picker->delegate());
}

TEST_F(ImagePickerTest, APhotoIsTheCamerasPictureAsTheDeviceWasTurned)
{
    struct Case {
        const char* name;
        std::optional<UIImageOrientation> turn;
        bool byButton;
        CGSize size;
    } cases[] = {
        { "the shutter button", std::nullopt, true, { 160, 120 } },
        { "upright", UIImageOrientationUp, false, { 160, 120 } },
        { "turned right", UIImageOrientationRight, false, { 120, 160 } },
    };
    giveCameras(true, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->results.clear();
        auto picker = showCamera({ kUTTypeImage });
        auto shutter = button("Take Picture");
        ASSERT_TRUE(shutter);
        EXPECT_TRUE(shutter->isEnabled());
        EXPECT_TRUE(picker->showsCameraPicture());
        if (c.byButton) {
            shutter->sendActionsForControlEvents(UIControlEventTouchUpInside);
        } else {
            picker->setPictureOrientation(*c.turn);
            EXPECT_TRUE(picker->takePicture());
        }
        // The answer comes in a later turn of the main loop.
        EXPECT_TRUE(delegate->results.empty());
        ASSERT_TRUE(waitForAnswer());
        ASSERT_EQ(delegate->results.size(), 1u);
        auto& info = *delegate->results[0];
        EXPECT_EQ(delegate->pickers[0].get(), picker.get());
        EXPECT_EQ(infoText(info, UIImagePickerControllerMediaType), kUTTypeImage);
        EXPECT_FALSE(info.objectForKey(UIImagePickerControllerMediaURL));
        auto photo = rt::dynamicCast<UIImage>(info.objectForKey(UIImagePickerControllerOriginalImage));
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->imageOrientation(), c.turn.value_or(UIImageOrientationUp));
        EXPECT_EQ(photo->size().width, c.size.width);
        EXPECT_EQ(photo->size().height, c.size.height);
        // The pixels are the camera's, as stored: white top left, red left, blue right.
        auto bitmap = photo->CGImage();
        EXPECT_EQ(bitmap->pixelAt(5, 5).g, 255);
        EXPECT_EQ(bitmap->pixelAt(40, 60).r, 255);
        EXPECT_EQ(bitmap->pixelAt(40, 60).b, 0);
        EXPECT_EQ(bitmap->pixelAt(120, 60).b, 255);
        // Once answered, the shutter is off until the delegate is done with the picker.
        EXPECT_FALSE(picker->takePicture());
        root->dismissViewController(false);
        dsp::runUntilIdle();
        delegate->pickers.clear();
    }
}

TEST_F(ImagePickerTest, WithBothKindsOfferedTheScreenSwitchesBetweenThem)
{
    giveCameras(true, false);
    auto photosOnly = showCamera({ kUTTypeImage });
    EXPECT_FALSE(button("Video"));
    root->dismissViewController(false);
    dsp::runUntilIdle();

    auto picker = showCamera({ kUTTypeImage, kUTTypeMovie });
    EXPECT_EQ(picker->cameraCaptureMode(), UIImagePickerControllerCameraCaptureMode::Photo);
    ASSERT_TRUE(button("Take Picture"));
    ASSERT_TRUE(button("Video"));
    button("Video")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(picker->cameraCaptureMode(), UIImagePickerControllerCameraCaptureMode::Video);
    ASSERT_TRUE(button("Record"));
    EXPECT_FALSE(button("Take Picture"));
    button("Record")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(picker->isRecording());
    // No switching while recording.
    ASSERT_TRUE(button("Photo"));
    EXPECT_FALSE(button("Photo")->isEnabled());
    EXPECT_TRUE(picker->cancel());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(delegate->cancels, 1);
}

TEST_F(ImagePickerTest, WithoutCameraAccessTheScreenShowsNoPictureAndTakesNone)
{
    giveCameras(true, false);
    AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusDenied);
    auto picker = showCamera({ kUTTypeImage, kUTTypeMovie });
    auto shutter = button("Take Picture");
    ASSERT_TRUE(shutter);
    EXPECT_FALSE(shutter->isEnabled());
    EXPECT_FALSE(picker->takePicture());
    picker->setCameraCaptureMode(UIImagePickerControllerCameraCaptureMode::Video);
    EXPECT_FALSE(picker->startVideoCapture());
    dsp::advance(1s);
    EXPECT_FALSE(picker->showsCameraPicture());
    EXPECT_TRUE(delegate->results.empty());
    // Cancel still answers.
    ASSERT_TRUE(button("Cancel"));
    button("Cancel")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(delegate->cancels, 1);
}

TEST_F(ImagePickerTest, AnUndecidedCameraIsAskedForOnceAndShownWhenAllowed)
{
    giveCameras(true, false);
    AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusNotDetermined);
    AVCaptureDevice::setCameraPromptAnswer(std::nullopt);
    auto picker = showCamera({ kUTTypeImage });
    EXPECT_TRUE(AVCaptureDevice::hasPendingCameraPrompt());
    EXPECT_FALSE(picker->showsCameraPicture());
    EXPECT_FALSE(button("Take Picture")->isEnabled());
    // Showing the screen again does not ask again.
    root->dismissViewController(false);
    dsp::runUntilIdle();
    root->presentViewController(picker, false);
    dsp::runUntilIdle();
    EXPECT_EQ(AVCaptureDevice::cameraPromptCount(), 1u);
    ASSERT_TRUE(AVCaptureDevice::answerCameraPrompt(true));
    EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + 5s, [&] { return picker->showsCameraPicture(); }));
    EXPECT_TRUE(button("Take Picture")->isEnabled());
    EXPECT_TRUE(picker->takePicture());
}

TEST_F(ImagePickerTest, AMovieHoldsTheRecordedTimeAndTheMicrophoneWhenAllowed)
{
    if (!haveFFmpegTools())
        GTEST_SKIP() << "ffprobe is needed";
    struct Case {
        const char* name;
        AVAudioSessionRecordPermission permission;
        bool sound;
    } cases[] = {
        { "record permission granted", AVAudioSessionRecordPermissionGranted, true },
        { "record permission denied", AVAudioSessionRecordPermissionDenied, false },
    };
    giveCameras(true, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->results.clear();
        AVAudioSession::sharedInstance()->setRecordPermission(c.permission);
        auto picker = showCamera({ kUTTypeMovie });
        ASSERT_TRUE(button("Record"));
        button("Record")->sendActionsForControlEvents(UIControlEventTouchUpInside);
        ASSERT_TRUE(picker->isRecording());
        dsp::advance(3s);
        auto clock = UIKitDriver::find(labelled("00:00:03"));
        EXPECT_TRUE(clock) << "the elapsed time shows";
        ASSERT_TRUE(button("Stop"));
        button("Stop")->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_FALSE(picker->isRecording());
        EXPECT_DOUBLE_EQ(picker->recordedSeconds(), 3);
        ASSERT_TRUE(waitForAnswer());
        ASSERT_EQ(delegate->results.size(), 1u);
        auto& info = *delegate->results[0];
        EXPECT_EQ(infoText(info, UIImagePickerControllerMediaType), kUTTypeMovie);
        std::string path = moviePathOf(info);
        ASSERT_FALSE(path.empty());
        auto name = std::filesystem::path(path);
        EXPECT_EQ(name.extension(), ".MOV");
        EXPECT_EQ(name.parent_path().string() + "/", NSTemporaryDirectory()->utf8());

        auto probed = ffprobe(path);
        EXPECT_NE(probed.format["format_name"].find("mov"), std::string::npos);
        EXPECT_NEAR(std::atof(probed.format["duration"].c_str()), 3, 0.04);
        auto video = probed.stream("video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->at("codec_name"), "h264");
        // Every picture of the three seconds at the camera's 30 a second, however late the
        // machine delivered them.
        EXPECT_EQ(video->at("nb_frames"), "90");
        // Medium quality fits the camera's 160 × 120 without enlarging it.
        EXPECT_EQ(video->at("width"), "160");
        auto audio = probed.stream("audio");
        EXPECT_EQ(audio != nullptr, c.sound);
        if (audio) {
            EXPECT_EQ(audio->at("codec_name"), "aac");
            EXPECT_NEAR(std::atof(audio->at("duration").c_str()), 3, 0.05);
        }

        // Beside it, a JPEG of its first picture.
        auto thumbnail = name;
        thumbnail.replace_extension("largeThumbnail");
        auto image = UIImage::imageWithContentsOfFile(thumbnail.string());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size().width, 160);
        std::ifstream in(thumbnail, std::ios::binary);
        EXPECT_EQ(in.get(), 0xFF);
        EXPECT_EQ(in.get(), 0xD8);
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(ImagePickerTest, TheVideoQualityFitsTheCamerasPictureIntoItsSize)
{
    if (!haveFFmpegTools())
        GTEST_SKIP() << "ffprobe is needed";
    using Quality = UIImagePickerControllerQualityType;
    struct Case {
        const char* name;
        size_t cameraWidth;
        size_t cameraHeight;
        Quality quality;
        const char* width;
        const char* height;
    } cases[] = {
        { "high keeps the camera's size", 640, 480, Quality::High, "640", "480" },
        { "medium", 640, 480, Quality::Medium, "480", "360" },
        { "low", 640, 480, Quality::Low, "192", "144" },
        { "960 by 540 keeps the proportions", 640, 480, Quality::TypeIFrame960x540, "640", "480" },
        { "640 by 480 holds a portrait picture upright", 480, 640, Quality::Type640x480, "480", "640" },
        { "a box of another shape", 800, 400, Quality::Type640x480, "640", "320" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->results.clear();
        auto destination = CGImageDestination::create("public.png", 1, nullptr);
        destination->setPath(folder / "large.png");
        destination->addImage(CGImage::filled(c.cameraWidth, c.cameraHeight, { 90, 160, 40, 255 }), nullptr);
        ASSERT_TRUE(destination->finalize());
        ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, folder / "large.png"));
        auto picker = showCamera({ kUTTypeMovie });
        picker->setVideoQuality(c.quality);
        ASSERT_TRUE(picker->startVideoCapture());
        dsp::advance(200ms);
        picker->stopVideoCapture();
        ASSERT_TRUE(waitForAnswer());
        ASSERT_EQ(delegate->results.size(), 1u);
        auto probed = ffprobe(moviePathOf(*delegate->results[0]));
        auto video = probed.stream("video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->at("width"), c.width);
        EXPECT_EQ(video->at("height"), c.height);
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(ImagePickerTest, ARecordingStopsItselfAtTheMaximumDuration)
{
    if (!haveFFmpegTools())
        GTEST_SKIP() << "ffprobe is needed";
    giveCameras(true, false);
    auto picker = showCamera({ kUTTypeMovie });
    picker->setVideoMaximumDuration(2);
    ASSERT_TRUE(picker->startVideoCapture());
    dsp::advance(1900ms);
    EXPECT_TRUE(picker->isRecording());
    dsp::advance(200ms);
    EXPECT_FALSE(picker->isRecording());
    EXPECT_DOUBLE_EQ(picker->recordedSeconds(), 2);
    ASSERT_TRUE(waitForAnswer());
    ASSERT_EQ(delegate->results.size(), 1u);
    auto path = moviePathOf(*delegate->results[0]);
    EXPECT_NEAR(std::atof(ffprobe(path).format["duration"].c_str()), 2, 0.04);
    // The stop that comes too late changes nothing.
    picker->stopVideoCapture();
    dsp::runUntilIdle();
    EXPECT_EQ(delegate->results.size(), 1u);
}

TEST_F(ImagePickerTest, CancelWhileRecordingLeavesNoMovie)
{
    giveCameras(true, false);
    auto picker = showCamera({ kUTTypeMovie });
    ASSERT_TRUE(picker->startVideoCapture());
    std::string path = picker->moviePath();
    ASSERT_FALSE(path.empty());
    written.push_back(path);
    dsp::advance(1s);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(picker->cancel());
    EXPECT_FALSE(picker->isRecording());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_TRUE(delegate->results.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).replace_extension("largeThumbnail")));
    // Answered once.
    EXPECT_FALSE(picker->cancel());
}

TEST_F(ImagePickerTest, APickerTakenAwayWhileItsMovieIsWrittenLeavesNoFile)
{
    giveCameras(true, false);
    auto picker = showCamera({ kUTTypeMovie });
    ASSERT_TRUE(picker->startVideoCapture());
    std::filesystem::path path = picker->moviePath();
    written.push_back(path);
    dsp::advance(1s);
    picker->stopVideoCapture();
    root->dismissViewController(false);
    auto thumbnail = path;
    thumbnail.replace_extension("largeThumbnail");
    EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + 20s,
        [&] { return !std::filesystem::exists(path) && !std::filesystem::exists(thumbnail); }));
    dsp::runUntilIdle();
    EXPECT_TRUE(delegate->results.empty());
    EXPECT_EQ(delegate->cancels, 0);
}

TEST_F(ImagePickerTest, TheLibraryWaitsForAChoice)
{
    std::string clip = videoFixture("videoonly.mp4");
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg is needed";
    folder.write("notes.txt", "not a picture");
    struct Case {
        const char* name;
        std::vector<std::string_view> types;
        std::string file;
        std::string answer; // the media type, or "" for a refusal
    } cases[] = {
        { "a picture", { kUTTypeImage }, folder / "camera.png", std::string(kUTTypeImage) },
        { "a movie", { kUTTypeImage, kUTTypeMovie }, clip, std::string(kUTTypeMovie) },
        { "a movie where only pictures are offered", { kUTTypeImage }, clip, "" },
        { "neither", { kUTTypeImage, kUTTypeMovie }, folder / "notes.txt", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->results.clear();
        auto picker = rt::make<UIImagePickerController>();
        auto list = NSMutableArray::array();
        for (auto type : c.types)
            list->addObject(nsstr(type));
        picker->setMediaTypes(list);
        picker->setDelegate(delegate);
        root->presentViewController(picker, false);
        dsp::runUntilIdle();
        EXPECT_EQ(UIImagePickerController::shownPicker().get(), picker.get());
        EXPECT_FALSE(button("Take Picture") && UIKitDriver::isOnScreen(*button("Take Picture")));
        // Nothing happens until a choice is made.
        dsp::advance(2s);
        EXPECT_TRUE(delegate->results.empty());
        auto picked = picker->pickFromLibrary(c.file);
        ASSERT_EQ(picked.ok(), !c.answer.empty());
        if (picked.ok()) {
            EXPECT_EQ(picked.value(), c.answer);
            ASSERT_TRUE(waitForAnswer());
            ASSERT_EQ(delegate->results.size(), 1u);
            auto& info = *delegate->results[0];
            EXPECT_EQ(infoText(info, UIImagePickerControllerMediaType), c.answer);
            if (c.answer == kUTTypeImage) {
                auto image
                    = rt::dynamicCast<UIImage>(info.objectForKey(UIImagePickerControllerOriginalImage));
                ASSERT_TRUE(image);
                EXPECT_EQ(image->size().width, 160);
            } else {
                // A copy that is the delegate's: the library's file stays.
                std::string copy = moviePathOf(info);
                EXPECT_NE(copy, c.file);
                EXPECT_EQ(
                    std::filesystem::path(copy).parent_path().string() + "/", NSTemporaryDirectory()->utf8());
                EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(c.file));
                std::filesystem::remove(copy);
                EXPECT_TRUE(std::filesystem::exists(c.file));
            }
            // One answer only.
            EXPECT_FALSE(picker->pickFromLibrary(c.file).ok());
        } else {
            dsp::runUntilIdle();
            EXPECT_TRUE(delegate->results.empty());
        }
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
    EXPECT_FALSE(UIImagePickerController::shownPicker());
}

TEST_F(ImagePickerTest, TheCameraRefusesALibraryChoice)
{
    giveCameras(true, false);
    auto picker = showCamera({ kUTTypeImage });
    EXPECT_FALSE(picker->pickFromLibrary(folder / "camera.png").ok());
    dsp::runUntilIdle();
    EXPECT_TRUE(delegate->results.empty());
}

// The camera screen drawn as a person sees it: the picture filling the screen, its buttons.
TEST_F(ImagePickerTest, TheCameraScreenLooksAsStored)
{
    struct Case {
        const char* name;
        std::string_view type;
        bool recording;
        const char* picture;
    } cases[] = {
        { "photo", kUTTypeImage, false, "PickerCameraPhoto.png" },
        { "recording", kUTTypeMovie, true, "PickerCameraRecording.png" },
    };
    giveCameras(true, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picker = showCamera({ c.type });
        if (c.recording) {
            ASSERT_TRUE(picker->startVideoCapture());
            dsp::advance(3s);
        } else {
            dsp::advance(100ms);
        }
        auto picture = UIViewRenderImage(*window, 1);
        ASSERT_TRUE(picture);
        auto result = cg::compareWithExpectedPNG(*picture->CGImage(),
            (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / c.picture).string(), { 3, 0.01 });
        EXPECT_TRUE(result.matched) << result.message;
        if (c.recording) {
            picker->stopVideoCapture();
            ASSERT_TRUE(waitForAnswer());
            if (!delegate->results.empty())
                moviePathOf(*delegate->results[0]);
        }
        root->dismissViewController(false);
        dsp::runUntilIdle();
        delegate->results.clear();
    }
}

} // namespace
