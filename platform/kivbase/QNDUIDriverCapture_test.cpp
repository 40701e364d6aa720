#include "platform/kivbase/QNDUIDriverCapture.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDUIDriverPluginEngine_test.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/photos/PhotosLimitedPicker.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace std::chrono_literals;

namespace {

// What the picker told the application.
class CaptureDriverDelegate final : public rt::Object {
    RT_CLASS(CaptureDriverDelegate, rt::Object)
public:
    void picked(UIImagePickerController*, NSDictionary* info)
    {
        results.push_back(rt::Ref<NSDictionary>(info));
    }
    void cancelled(UIImagePickerController*) { ++cancels; }
    std::vector<rt::Ref<NSDictionary>> results;
    int cancels { 0 };
};

RT_IMPLEMENT(CaptureDriverDelegate)
{
    cls.method<&CaptureDriverDelegate::picked>("imagePickerController:didFinishPickingMediaWithInfo:");
    cls.method<&CaptureDriverDelegate::cancelled>("imagePickerControllerDidCancel:");
}

class UIDriverCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplication::resetForTests();
        av::CameraSource::resetForTests();
        AVCaptureDevice::resetForTests();
        AVAudioSession::sharedInstance()->reset();
        m_folder.write("app/manifest.json",
            R"({"id": "cap", "name": "Capture", "version": "1.0", "launch_path": "index.html",
  "features": {"UIDriver": "QNDUIDriverPlugin"}})");
        m_folder.write("app/index.html", "<html></html>");
        m_folder.write("app/notes.txt", "words");
        // 40 × 30, grey.
        auto destination = CGImageDestination::create("public.png", 1, nullptr);
        destination->setPath(m_folder / "app/photo.png");
        destination->addImage(CGImage::filled(40, 30, { 128, 128, 128, 255 }), nullptr);
        ASSERT_TRUE(destination->finalize());
        ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, m_folder / "app/photo.png"));
        AVCaptureDevice::resetForTests();
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
        paths::setHomeDirectory(m_folder / "data");
        m_frame = startEngine(m_folder / "app", "SilentEngine");
        ASSERT_TRUE(m_frame);
        setAnswerObserver([this](const std::string&, const std::string& callbackId, const std::string& json) {
            m_answers[callbackId] = json;
        });
        m_window = rt::make<UIWindow>();
        m_root = rt::make<UIViewController>();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        dsp::runUntilIdle();
    }
    void TearDown() override
    {
        if (m_root->presentedViewController())
            m_root->dismissViewController(false);
        dsp::runUntilIdle();
        setAnswerObserver(nullptr);
        QNDCore::destoryEngine();
        paths::setHomeDirectory("");
        UIApplication::resetForTests();
        av::CameraSource::resetForTests();
        AVCaptureDevice::resetForTests();
        AVAudioSession::sharedInstance()->reset();
        for (auto& result : m_delegate->results) {
            if (auto url = rt::dynamicCast<NSURL>(result->objectForKey(UIImagePickerControllerMediaURL))) {
                std::error_code ignored;
                std::filesystem::remove(url->path(), ignored);
                std::filesystem::remove(
                    std::filesystem::path(url->path()).replace_extension("largeThumbnail"), ignored);
            }
        }
    }

    rt::Ref<UIImagePickerController> present(UIImagePickerControllerSourceType source, std::string_view type)
    {
        auto picker = rt::make<UIImagePickerController>();
        picker->setSourceType(source);
        picker->setMediaTypes(NSArray::array({ nsstr(type) }));
        picker->setDelegate(m_delegate);
        m_root->presentViewController(picker, false);
        dsp::runUntilIdle();
        return picker;
    }

    // Sends one action and lets the main loop answer it.
    std::string perform(const std::string& action, const std::string& arguments)
    {
        m_answers.erase("c");
        m_frame->handleScriptMessage(R"(["UIDriver","perform",["c",")" + action + R"(",)" + arguments + "]]");
        dsp::runUntil(dsp::Clock::now() + 10s, [&] { return m_answers.count("c") > 0; });
        // What the picker tells the application comes in the turns after.
        dsp::runUntilIdle();
        return m_answers["c"];
    }

    static std::string success(const std::string& message)
    {
        return R"({"status":1,"message":)" + message + R"(,"keepCallback":false})";
    }
    static std::string failure(int code, const std::string& message)
    {
        return R"({"status":2,"message":{"code":)" + std::to_string(code) + R"(,"message":")" + message
            + R"("},"keepCallback":false})";
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    rt::Ref<QNDCoreAppFrame> m_frame;
    rt::Ref<UIWindow> m_window;
    rt::Ref<UIViewController> m_root;
    rt::Ref<CaptureDriverDelegate> m_delegate { rt::make<CaptureDriverDelegate>() };
    std::map<std::string, std::string> m_answers;
};

TEST_F(UIDriverCaptureTest, WithoutAPickerOnScreenEveryActionAnswersNotFoundInTime)
{
    for (const char* action : { "takePicture", "startRecording", "stopRecording", "cancelImagePicker" }) {
        SCOPED_TRACE(action);
        auto start = dsp::Clock::now();
        EXPECT_EQ(perform(action, R"({"timeout":0.5})"), failure(3, "no image picker is shown"));
        EXPECT_GE(dsp::Clock::now() - start, 500ms);
    }
    EXPECT_EQ(perform("pickFromLibrary", R"({"path":"_www/photo.png","timeout":0})"),
        failure(3, "no image picker is shown"));
}

// Another picker screen up instead of the system's: the answer says what closes it.
TEST_F(UIDriverCaptureTest, WithAnotherPickerScreenUpTheAnswerSaysWhatClosesIt)
{
    m_root->presentViewController(rt::make<PHLimitedPickerController>(), false);
    dsp::runUntilIdle();
    EXPECT_EQ(perform("cancelImagePicker", R"({"timeout":0})"),
        failure(3,
            "no image picker is shown; the limited-library picker is on screen: chooseLimitedPhotos with "
            "cancel: true closes it"));
}

TEST_F(UIDriverCaptureTest, ThePhotoIsTakenAsTheDeviceIsHeld)
{
    // A picker that comes a moment later is waited for.
    dsp::performAfter(200ms, [&] { present(UIImagePickerControllerSourceType::Camera, kUTTypeImage); });
    EXPECT_EQ(perform("takePicture", R"({"orientation":"left"})"), success(R"({"width":30,"height":40})"));
    ASSERT_EQ(m_delegate->results.size(), 1u);
    auto photo = rt::dynamicCast<UIImage>(
        m_delegate->results[0]->objectForKey(UIImagePickerControllerOriginalImage));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->imageOrientation(), UIImageOrientationLeft);
    // Answered: a second photo is not taken.
    EXPECT_EQ(perform("takePicture", "{}"), failure(4, "the camera cannot take a photo now"));
    EXPECT_EQ(perform("takePicture", R"({"orientation":"sideways"})"),
        failure(2, "\\\"orientation\\\" is up, down, left, right or one of them mirrored (upMirrored, ...)"));
}

TEST_F(UIDriverCaptureTest, RecordingStartsAndStopsOnTheClock)
{
    present(UIImagePickerControllerSourceType::Camera, kUTTypeMovie);
    EXPECT_EQ(perform("stopRecording", "{}"), failure(4, "the camera is not recording"));
    EXPECT_EQ(perform("takePicture", "{}"), failure(4, "the camera cannot do that now"));
    EXPECT_EQ(perform("startRecording", "{}"), success("null"));
    EXPECT_EQ(perform("startRecording", "{}"), failure(4, "the camera is already recording"));
    dsp::advance(2s);
    EXPECT_EQ(perform("stopRecording", "{}"), success(R"({"seconds":2})"));
    dsp::runUntil(dsp::Clock::now() + 20s, [&] { return !m_delegate->results.empty(); });
    ASSERT_EQ(m_delegate->results.size(), 1u);
    auto type
        = rt::dynamicCast<NSString>(m_delegate->results[0]->objectForKey(UIImagePickerControllerMediaType));
    EXPECT_EQ(type->utf8(), kUTTypeMovie);
}

TEST_F(UIDriverCaptureTest, ACameraOfferingBothIsSwitchedAsAPersonWould)
{
    auto picker = rt::make<UIImagePickerController>();
    picker->setSourceType(UIImagePickerControllerSourceType::Camera);
    picker->setMediaTypes(NSArray::array({ nsstr(kUTTypeImage), nsstr(kUTTypeMovie) }));
    picker->setDelegate(m_delegate);
    m_root->presentViewController(picker, false);
    dsp::runUntilIdle();
    EXPECT_EQ(perform("startRecording", "{}"), success("null"));
    EXPECT_EQ(picker->cameraCaptureMode(), UIImagePickerControllerCameraCaptureMode::Video);
    // Not while recording.
    EXPECT_EQ(perform("takePicture", "{}"), failure(4, "the camera cannot take a photo now"));
    dsp::advance(1s);
    EXPECT_EQ(perform("stopRecording", "{}"), success(R"({"seconds":1})"));
    dsp::runUntil(dsp::Clock::now() + 20s, [&] { return !m_delegate->results.empty(); });
    EXPECT_EQ(m_delegate->results.size(), 1u);
}

TEST_F(UIDriverCaptureTest, TheLibraryTakesAPagesFileOrACancel)
{
    present(UIImagePickerControllerSourceType::PhotoLibrary, kUTTypeImage);
    EXPECT_EQ(perform("takePicture", "{}"), failure(4, "the image picker shows the library"));
    EXPECT_EQ(perform("pickFromLibrary", R"({"path":"_www/missing.png"})"),
        failure(2, "no file at \\\"_www/missing.png\\\""));
    EXPECT_EQ(perform("pickFromLibrary", "{}"), failure(2, "no file at \\\"\\\""));
    auto notes = perform("pickFromLibrary", R"({"path":"_www/notes.txt"})");
    EXPECT_NE(notes.find(R"("code":4)"), std::string::npos) << notes;
    EXPECT_EQ(perform("pickFromLibrary", R"({"path":"_www/photo.png"})"), success(R"("public.image")"));
    ASSERT_EQ(m_delegate->results.size(), 1u);
    EXPECT_EQ(perform("cancelImagePicker", "{}"), failure(4, "the image picker has already answered"));

    m_root->dismissViewController(false);
    dsp::runUntilIdle();
    present(UIImagePickerControllerSourceType::SavedPhotosAlbum, kUTTypeImage);
    EXPECT_EQ(perform("cancelImagePicker", "{}"), success("null"));
    EXPECT_EQ(m_delegate->cancels, 1);
}

TEST_F(UIDriverCaptureTest, TheScreensButtonsTakeRealTaps)
{
    auto picker = present(UIImagePickerControllerSourceType::Camera, kUTTypeMovie);
    EXPECT_EQ(perform("tapAt", R"({"target":{"label":"Record"}})"), success("null"));
    EXPECT_TRUE(picker->isRecording());
    dsp::advance(1s);
    EXPECT_EQ(perform("tapAt", R"({"target":{"label":"Stop"}})"), success("null"));
    EXPECT_FALSE(picker->isRecording());
    dsp::runUntil(dsp::Clock::now() + 20s, [&] { return !m_delegate->results.empty(); });
    EXPECT_EQ(m_delegate->results.size(), 1u);

    m_root->dismissViewController(false);
    dsp::runUntilIdle();
    present(UIImagePickerControllerSourceType::Camera, kUTTypeImage);
    EXPECT_EQ(perform("tapAt", R"({"target":{"label":"Take Picture"}})"), success("null"));
    EXPECT_EQ(m_delegate->results.size(), 2u);

    m_root->dismissViewController(false);
    dsp::runUntilIdle();
    present(UIImagePickerControllerSourceType::PhotoLibrary, kUTTypeImage);
    EXPECT_EQ(perform("tapAt", R"({"target":{"label":"Cancel"}})"), success("null"));
    EXPECT_EQ(m_delegate->cancels, 1);
}

} // namespace
