// The camera plug-in driven in-process: a frame over a web engine without pages calls its methods
// with arguments written as JSON, the camera picker it presents is answered as a user would (a photo
// taken, Cancel, a tap outside its popover), the crop editor's callbacks are called as the editor
// calls them, and every answer is heard.
#include "plugins/capture/PGCamera.h"

#include "editor/JZPhotoSizeEditController.h"
#include "editor/NSBundleKWME.h"
#include "picker/JZQPImageManager.h"
#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSURL.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/runtime/Association.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/ProgressHUD.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIKitDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// A picker class with only the source queries: the per-device queries are missing, as on a
// platform that has none, so the plug-in's fallbacks answer.
class PGCameraSourceOnlyPicker final : public rt::Object {
    RT_CLASS(PGCameraSourceOnlyPicker, rt::Object)
public:
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type)
    {
        return UIImagePickerController::isSourceTypeAvailable(type);
    }
    static rt::Ref<NSArray> availableMediaTypesForSourceType(UIImagePickerControllerSourceType type)
    {
        return UIImagePickerController::availableMediaTypesForSourceType(type);
    }
};
RT_IMPLEMENT(PGCameraSourceOnlyPicker)
{
    cls.classMethod<&PGCameraSourceOnlyPicker::isSourceTypeAvailable>("isSourceTypeAvailable:");
    cls.classMethod<&PGCameraSourceOnlyPicker::availableMediaTypesForSourceType>(
        "availableMediaTypesForSourceType:");
}

// Attached to an object, it notes whether the object was let go on the main thread.
class PGCameraDeallocWitness final : public rt::Object {
    RT_CLASS(PGCameraDeallocWitness, rt::Object)
public:
    ~PGCameraDeallocWitness() override
    {
        std::lock_guard guard(s_lock);
        s_onMainThread.push_back(dsp::isMainThread());
    }
    static void watch(rt::Object* object)
    {
        static const char key = 0;
        rt::setAssociatedObject(
            object, &key, rt::make<PGCameraDeallocWitness>(), rt::AssociationPolicy::RetainNonatomic);
    }
    // One entry per object let go: whether it went on the main thread.
    static std::vector<bool> takeRecords()
    {
        std::lock_guard guard(s_lock);
        return std::exchange(s_onMainThread, {});
    }

private:
    static inline std::mutex s_lock;
    static inline std::vector<bool> s_onMainThread;
};
RT_IMPLEMENT(PGCameraDeallocWitness) { }

namespace {

// Long enough for a photo written under a sanitizer on a loaded machine; virtual time.
constexpr auto kCameraAnswerDeadline = 600s;

struct CameraAnswer {
    std::string callbackId;
    std::string json;
};

class PGCameraTest : public KeyWindowTest {
protected:
    PGCameraTest()
    {
        paths::setHomeDirectory(m_folder / "home");
        setAnswerObserver([this](const std::string&, const std::string& callbackId, const std::string& json) {
            std::lock_guard guard(m_lock);
            m_answers.push_back({ callbackId, json });
        });
        av::CameraSource::resetForTests();
        writePicture(m_folder / "camera.png", 400, 300);
        EXPECT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, m_folder / "camera.png").ok());
        AVCaptureDevice::resetForTests();
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
        AVAudioSession::sharedInstance()->reset();
        AVAudioSession::sharedInstance()->setRecordPermission(AVAudioSessionRecordPermissionGranted);

        AppManifest manifest;
        manifest.id = "camera";
        manifest.folder = m_folder / "www";
        m_folder.write("www/index.html", "");
        manifest.features.push_back({ "Camera", "PGCamera", nullptr });
        m_app = QNDCoreAppContext::contextWithManifest(manifest);
        m_app->appWindow()->setFrame({ {}, { 375, 812 } });
        root->view()->addSubview(m_app->appWindow());
        m_engineClass = QNDCore::webEngineClassName();
        QNDCore::setWebEngineClassName("PagelessWebEngine");
        m_page = QNDCoreAppFrame::frameWithID(nsstr("page"), m_app, "PagelessWebEngine");
        m_app->appWindow()->addFrame(m_page);
        m_app->appWindow()->showFrame(m_page);
    }
    ~PGCameraTest() override
    {
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        auto manager = JZQPImageManager::manager();
        manager->setCropSuccessCallback(nullptr);
        manager->setCropFailCallback(nullptr);
        manager->setCropCancelCallback(nullptr);
        manager->setOriginalEditImage(nullptr);
        manager->setOption(nullptr);
        PGCamera::setPickerClassForTests(nullptr);
        PTDeviceOSInfo::setSystemVersion(3);
        setAnswerObserver(nullptr);
        QNDCore::setWebEngineClassName(m_engineClass);
        AVAudioSession::sharedInstance()->reset();
        av::CameraSource::resetForTests();
        AVCaptureDevice::resetForTests();
        paths::setHomeDirectory("");
    }

    // Four coloured quarters, so that a turn or a crop shows.
    static void writePicture(const std::string& path, size_t width, size_t height)
    {
        auto canvas = CGContext::makeBitmap(width, height, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
        const double colours[][3]
            = { { 0.9, 0.2, 0.2 }, { 0.2, 0.8, 0.3 }, { 0.2, 0.3, 0.9 }, { 0.9, 0.8, 0.2 } };
        for (int i = 0; i < 4; ++i) {
            canvas->setFillColor(CGColorCreateGenericRGB(colours[i][0], colours[i][1], colours[i][2], 1));
            canvas->fillRect(CGRectMake(double(i % 2) * width / 2, double(i / 2) * height / 2,
                double(width) / 2, double(height) / 2));
        }
        EXPECT_TRUE(cg::writePNG(*canvas->makeImage(), path));
    }

    rt::Ref<PGCamera> camera() { return rt::dynamicCast<PGCamera>(m_page->pluginForFeature("Camera")); }
    void call(std::string_view name, std::string_view json)
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(json);
        ASSERT_TRUE(parsed.ok()) << json;
        auto arguments = rt::dynamicCast<NSArray>(parsed.value());
        auto method = PGMethod::method(nsstr("Camera"), nsstr(name), arguments, m_page->frameID());
        EXPECT_TRUE(camera()->execMethod(method)) << name;
        dsp::runUntilIdle();
    }
    std::vector<CameraAnswer> answers()
    {
        std::lock_guard guard(m_lock);
        return m_answers;
    }
    std::vector<std::string> answersTo(const std::string& callbackId)
    {
        std::vector<std::string> out;
        for (auto& answer : answers())
            if (answer.callbackId == callbackId)
                out.push_back(answer.json);
        return out;
    }
    bool waitForAnswerTo(const std::string& callbackId)
    {
        return dsp::runUntil(
            dsp::Clock::now() + kCameraAnswerDeadline, [&] { return !answersTo(callbackId).empty(); });
    }
    static std::string failure(int code, const std::string& message)
    {
        return R"({"status":2,"message":{"code":)" + std::to_string(code) + R"(,"message":")" + message
            + R"("},"keepCallback":false})";
    }
    // The page path of a success answer, or "" for any other answer.
    static std::string answeredPath(const std::string& json)
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(json);
        auto record = parsed.ok() ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
        auto status = record ? rt::dynamicCast<NSNumber>(record->objectForKey("status")) : nullptr;
        auto message = record ? rt::dynamicCast<NSString>(record->objectForKey("message")) : nullptr;
        return status && status->longValue() == 1 && message ? message->utf8() : std::string();
    }
    std::string systemPath(const std::string& pagePath)
    {
        auto path = PTPathUtil::absolutePath(pagePath, m_app.get());
        return path ? *path : std::string();
    }
    // Takes the photo on the picker shown now; false when none is shown.
    bool takePhoto()
    {
        auto picker = camera()->pickerController();
        if (!picker || !picker->takePicture())
            return false;
        dsp::runUntilIdle();
        return true;
    }

    // The picker's hand-over as the picker makes it: the media type and the recording's URL, if any.
    void handOver(
        const rt::Ref<PGImagePickerController>& picker, std::string_view mediaType, const std::string& movie)
    {
        auto info = NSMutableDictionary::dictionary();
        if (!mediaType.empty())
            info->setObject(nsstr(mediaType), nsstr(UIImagePickerControllerMediaType));
        if (!movie.empty())
            info->setObject(NSURL::fileURLWithPath(movie), nsstr(UIImagePickerControllerMediaURL));
        camera()->imagePickerControllerDidFinishPickingMediaWithInfo(picker.get(), info.get());
    }
    static std::string cameraFileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TemporaryFolder m_folder;
    rt::Ref<QNDCoreAppContext> m_app;
    rt::Ref<QNDCoreAppFrame> m_page;
    std::string m_engineClass;
    std::mutex m_lock;
    std::vector<CameraAnswer> m_answers;
};

TEST_F(PGCameraTest, TheVideoPermissionAsTheNavigatorAsksIt)
{
    const std::pair<AVAuthorizationStatus, const char*> cases[] = {
        { AVAuthorizationStatusNotDetermined, "notDetermined" },
        { AVAuthorizationStatusRestricted, "denied" },
        { AVAuthorizationStatusDenied, "denied" },
        { AVAuthorizationStatusAuthorized, "authorized" },
    };
    for (auto [status, text] : cases) {
        AVCaptureDevice::setCameraAuthorizationStatus(status);
        auto answer = rt::send<rt::Id>(
            rt::Id(rt::classFromString("PGCamera")), rt::sel("authorizationStatusForVideoType"));
        auto answered = rt::dynamicCast<NSString>(answer);
        ASSERT_TRUE(answered) << text;
        EXPECT_EQ(answered->utf8(), text);
    }
}

// Each refusal, in the order the checks run: the first one that fails answers.
TEST_F(PGCameraTest, RefusedCapturesAnswerTheFirstFailedCheck)
{
    struct Case {
        const char* name;
        const char* method;
        const char* options;
        AVAuthorizationStatus camera;
        AVAudioSessionRecordPermission microphone;
        const char* answer;
    };
    const Case cases[] = {
        { "camera denied", "captureImage", "{}", AVAuthorizationStatusDenied,
            AVAudioSessionRecordPermissionGranted, "No filming permission" },
        { "camera restricted, video", "startVideoCapture", "{}", AVAuthorizationStatusRestricted,
            AVAudioSessionRecordPermissionDenied, "No filming permission" },
        { "microphone denied", "startVideoCapture", "{}", AVAuthorizationStatusAuthorized,
            AVAudioSessionRecordPermissionDenied, "No microphone permissions" },
        { "microphone not asked for a photo", "captureImage", R"({"index": 2})",
            AVAuthorizationStatusAuthorized, AVAudioSessionRecordPermissionDenied, "device invalid" },
        { "no front camera, index as text", "captureImage", R"({"index": "2"})",
            AVAuthorizationStatusAuthorized, AVAudioSessionRecordPermissionGranted, "device invalid" },
        { "no front camera, video", "startVideoCapture", R"({"index": 2})", AVAuthorizationStatusAuthorized,
            AVAudioSessionRecordPermissionGranted, "device invalid" },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AVCaptureDevice::setCameraAuthorizationStatus(c.camera);
        AVAudioSession::sharedInstance()->setRecordPermission(c.microphone);
        std::string cb = "refused" + std::to_string(++n);
        call(c.method, "[\"" + cb + "\", " + c.options + "]");
        EXPECT_EQ(answersTo(cb), std::vector<std::string> { failure(2, c.answer) });
        EXPECT_FALSE(camera()->hasPendingOperation());
        EXPECT_FALSE(root->presentedViewController());
    }
}

TEST_F(PGCameraTest, AnUndecidedCameraIsAskedAndTheAnswerDecides)
{
    for (bool grant : { false, true }) {
        SCOPED_TRACE(grant);
        AVCaptureDevice::resetForTests();
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusNotDetermined);
        AVCaptureDevice::setCameraPromptAnswer(grant);
        std::string cb = grant ? "asked-yes" : "asked-no";
        call("captureImage", "[\"" + cb + "\", {}]");
        ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 60s,
            [&] { return !answersTo(cb).empty() || camera()->hasPendingOperation(); }));
        if (!grant) {
            EXPECT_EQ(answersTo(cb), std::vector<std::string> { failure(2, "No filming permission") });
            continue;
        }
        EXPECT_TRUE(camera()->pickerController());
        ASSERT_TRUE(takePhoto());
        ASSERT_TRUE(waitForAnswerTo(cb));
    }
}

TEST_F(PGCameraTest, AnUndecidedMicrophoneIsAskedForAVideo)
{
    for (bool grant : { false, true }) {
        SCOPED_TRACE(grant);
        auto session = AVAudioSession::sharedInstance();
        session->reset();
        session->setRecordPermission(AVAudioSessionRecordPermissionUndetermined);
        session->setPermissionPromptAnswer(grant);
        std::string cb = grant ? "mic-yes" : "mic-no";
        call("startVideoCapture", "[\"" + cb + "\", {}]");
        ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 60s,
            [&] { return !answersTo(cb).empty() || camera()->hasPendingOperation(); }));
        EXPECT_EQ(session->permissionPromptCount(), 1u);
        if (!grant) {
            EXPECT_EQ(answersTo(cb), std::vector<std::string> { failure(2, "No microphone permissions") });
            continue;
        }
        auto picker = camera()->pickerController();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->mediaTypes()->count(), 1u);
        ASSERT_TRUE(picker->cancel());
        dsp::runUntilIdle();
        EXPECT_EQ(answersTo(cb), std::vector<std::string> { failure(2, "cancel") });
    }
}

// The per-device queries are the class's; without them, only "a camera at all" and the source's
// media types are known.
TEST_F(PGCameraTest, DeviceChecksWithAndWithoutThePerDeviceQueries)
{
    struct Case {
        const char* name;
        bool perDeviceQueries;
        bool front;
        int64_t device;
        int64_t mode;
        bool available;
        bool supported;
    };
    const Case cases[] = {
        { "rear photo", true, false, 0, 1, true, true },
        { "rear video", true, false, 0, 0, true, true },
        { "missing front", true, false, 1, 1, false, false },
        { "front there", true, true, 1, 1, true, true },
        { "unknown mode", true, false, 0, 7, true, false },
        { "fallback: rear", false, false, 0, 1, true, true },
        { "fallback: any camera stands for the front one", false, false, 1, 0, true, true },
        { "fallback: unknown mode", false, false, 0, 2, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            av::CameraSource::configure(av::CameraPosition::Front, c.front ? m_folder / "camera.png" : "")
                .ok());
        PGCamera::setPickerClassForTests(
            c.perDeviceQueries ? nullptr : rt::classFromString("PGCameraSourceOnlyPicker"));
        EXPECT_EQ(PGCamera::isCameraDeviceAvailable(c.device), c.available);
        EXPECT_EQ(PGCamera::isCameraDeviceSupport(c.device, c.mode), c.supported);
    }
    // No camera at all: both roads refuse.
    av::CameraSource::resetForTests();
    for (bool perDevice : { true, false }) {
        PGCamera::setPickerClassForTests(
            perDevice ? nullptr : rt::classFromString("PGCameraSourceOnlyPicker"));
        EXPECT_FALSE(PGCamera::isCameraDeviceAvailable(0)) << perDevice;
        EXPECT_FALSE(PGCamera::isCameraDeviceSupport(0, 1)) << perDevice;
    }
}

TEST_F(PGCameraTest, TheFallbackQueryAdmitsAMissingFrontCameraThatThePickerThenRefuses)
{
    PGCamera::setPickerClassForTests(rt::classFromString("PGCameraSourceOnlyPicker"));
    call("captureImage", R"(["front", {"index": 2}])");
    // The picker is made for the front camera; it shows no picture, so Cancel is all there is.
    auto picker = camera()->pickerController();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->cameraDevice(), UIImagePickerControllerCameraDevice::Front);
    EXPECT_FALSE(picker->takePicture());
    ASSERT_TRUE(picker->cancel());
    dsp::runUntilIdle();
    EXPECT_EQ(answersTo("front"), std::vector<std::string> { failure(2, "cancel") });
}

TEST_F(PGCameraTest, GetCameraAndAStopWithNothingRunningDoNothing)
{
    call("getCamera", "[]");
    call("getCamera", R"(["cb", {}])");
    call("stopVideoCapture", "[]");
    // Too few arguments: nothing at all, or the defaults.
    call("captureImage", "[]");
    call("startVideoCapture", "[]");
    EXPECT_TRUE(answers().empty());
    EXPECT_FALSE(camera()->hasPendingOperation());
    call("captureImage", R"(["only-id"])");
    EXPECT_TRUE(camera()->hasPendingOperation());
    ASSERT_TRUE(takePhoto());
    ASSERT_TRUE(waitForAnswerTo("only-id"));
    EXPECT_TRUE(answeredPath(answersTo("only-id")[0]).starts_with("_doc/photo_"));
}

// A first argument that is no text leaves the capture's answer without a page: the capture still
// runs, and standard error says what came where the callback id goes.
TEST_F(PGCameraTest, ACallbackIdThatIsNoTextIsNamedOnStandardError)
{
    const struct {
        const char* method;
        const char* arguments;
        const char* line;
    } cases[] = {
        { "captureImage", R"([{"format": "png"}])",
            "Camera.captureImage: the options came where the callback id goes, so they are not read" },
        { "startVideoCapture", R"([5, {}])",
            "Camera.startVideoCapture: the callback id is 5, which is no callback id" },
        { "captureImage", R"(["cb", {}])", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        devlog::Capture log;
        call(c.method, c.arguments);
        auto lines = log.lines();
        if (c.line) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
        EXPECT_TRUE(camera()->hasPendingOperation());
        camera()->imagePickerControllerDidCancel(camera()->pickerController().get());
        dsp::runUntilIdle();
        EXPECT_FALSE(camera()->hasPendingOperation());
    }
}

TEST_F(PGCameraTest, PhotosAreWrittenAtTheResolutionAndFormatAsked)
{
    struct Case {
        const char* name;
        const char* options;
        const char* suffix;
        cg::ImageFormat format;
        size_t width, height;
    };
    const Case cases[] = {
        { "defaults: 1280 long side, JPEG", "{}", ".jpg", cg::ImageFormat::JPEG, 1280, 960 },
        { "960*540", R"({"resolution": "960*540"})", ".jpg", cg::ImageFormat::JPEG, 960, 720 },
        { "640*480, PNG", R"({"resolution": "640*480", "format": "png"})", ".png", cg::ImageFormat::PNG, 640,
            480 },
        { "high keeps the size", R"({"resolution": "high"})", ".jpg", cg::ImageFormat::JPEG, 400, 300 },
        { "compressed below 1080 keeps the size", R"({"resolution": "high", "sizeType": ["compressed"]})",
            ".jpg", cg::ImageFormat::JPEG, 400, 300 },
        { "compressed, PNG", R"({"sizeType": ["compressed"], "format": "png"})", ".png", cg::ImageFormat::PNG,
            1080, 810 },
        { "a file name", R"({"filename": "_doc/shots/mine.jpg", "format": "png"})", "mine.jpg",
            cg::ImageFormat::PNG, 1280, 960 },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cb = "photo" + std::to_string(++n);
        call("captureImage", "[\"" + cb + "\", " + c.options + "]");
        ASSERT_TRUE(takePhoto());
        ASSERT_TRUE(waitForAnswerTo(cb));
        auto heard = answersTo(cb);
        ASSERT_EQ(heard.size(), 1u);
        std::string path = answeredPath(heard[0]);
        EXPECT_TRUE(path.starts_with("_doc/")) << heard[0];
        EXPECT_TRUE(path.ends_with(c.suffix)) << path;
        std::ifstream in(systemPath(path), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(cg::sniffImageFormat(bytes), c.format);
        auto image = UIImage::imageWithContentsOfFile(systemPath(path));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), CGSizeMake(c.width, c.height));
        EXPECT_FALSE(camera()->hasPendingOperation());
        EXPECT_FALSE(camera()->pickerController());
        dsp::runUntilIdle();
        EXPECT_FALSE(root->presentedViewController());
    }
}

TEST_F(PGCameraTest, ProcessingResizesToTheLongSideOrTurnsUpright)
{
    auto canvas = CGContext::makeBitmap(40, 30, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
    auto bitmap = canvas->makeImage();
    struct Case {
        const char* name;
        UIImageOrientation orientation;
        int64_t resolution;
        CGSize size;
        bool same;
    };
    const Case cases[] = {
        { "1280*720: enlarged to 1280", UIImageOrientationUp, 4, { 1280, 960 }, false },
        { "960*540", UIImageOrientationUp, 5, { 960, 720 }, false },
        { "640*480, turned", UIImageOrientationRight, 3, { 480, 640 }, false },
        { "high, upright: the image itself", UIImageOrientationUp, 0, { 40, 30 }, true },
        { "medium, turned: redrawn upright", UIImageOrientationLeft, 1, { 30, 40 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = UIImage::imageWithCGImageScaleOrientation(bitmap, 1, c.orientation);
        auto processed = PGCamera::processImageAtResolution(image.get(), c.resolution);
        ASSERT_TRUE(processed);
        EXPECT_EQ(processed->size(), c.size);
        EXPECT_EQ(processed->imageOrientation(), UIImageOrientationUp);
        EXPECT_EQ(processed.get() == image.get(), c.same);
    }
    EXPECT_FALSE(PGCamera::processImageAtResolution(nullptr, 4));
}

TEST_F(PGCameraTest, APhotoThatCannotBeWrittenIsAnsweredAsAFailure)
{
    // Below a file nothing can be written; the package is no place for pages to write.
    m_folder.write("home/apps/camera/doc/plain", "a file");
    const char* const names[] = { "_doc/plain/photo.jpg", "_www/photo.jpg", "../../photo.jpg" };
    int n = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string cb = "unwritable" + std::to_string(++n);
        call("captureImage", "[\"" + cb + R"(", {"filename": ")" + name + "\"}]");
        ASSERT_TRUE(camera()->pickerController());
        ASSERT_TRUE(takePhoto());
        ASSERT_TRUE(waitForAnswerTo(cb));
        EXPECT_EQ(answersTo(cb), std::vector<std::string> { failure(2, "The photo could not be written") });
        EXPECT_FALSE(camera()->hasPendingOperation());
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder / "www/photo.jpg"));
}

// A second call while a capture runs is refused before any permission is asked, without touching
// the running one: its photo keeps its own options and answers its own callback.
TEST_F(PGCameraTest, ABusyRefusalLeavesTheRunningCaptureAlone)
{
    call("captureImage", R"(["first", {"format": "png"}])");
    auto picker = camera()->pickerController();
    ASSERT_TRUE(picker);
    // Undecided permissions would prompt (and set the recording category) if they were asked.
    auto session = AVAudioSession::sharedInstance();
    session->setRecordPermission(AVAudioSessionRecordPermissionUndetermined);
    session->setPermissionPromptAnswer(true);
    AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusNotDetermined);
    AVCaptureDevice::setCameraPromptAnswer(true);
    auto categories = session->categoryHistory();
    call("captureImage", R"(["second", {"format": "jpg", "crop": {"width": 30, "height": 20}}])");
    call("startVideoCapture", R"(["third", {}])");
    EXPECT_EQ(answersTo("second"), std::vector<std::string> { failure(2, "device busy") });
    EXPECT_EQ(answersTo("third"), std::vector<std::string> { failure(2, "device busy") });
    EXPECT_EQ(session->permissionPromptCount(), 0u);
    EXPECT_EQ(session->categoryHistory(), categories);
    EXPECT_EQ(AVCaptureDevice::cameraPromptCount(), 0u);
    AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
    EXPECT_EQ(camera()->pickerController(), picker);
    EXPECT_EQ(camera()->options()->callbackId()->utf8(), "first");
    EXPECT_FALSE(camera()->command());
    ASSERT_TRUE(takePhoto());
    ASSERT_TRUE(waitForAnswerTo("first"));
    EXPECT_TRUE(answeredPath(answersTo("first")[0]).ends_with(".png"));
    EXPECT_EQ(answersTo("second").size(), 1u);
}

// A recording is copied as it is or compressed; when the file cannot be made the page hears
// "Video export failed". Either way the recording and its thumbnail go, and the HUD shown while
// saving is let go on the main thread (the saving work never holds it).
TEST_F(PGCameraTest, RecordingsAreCopiedOrCompressedOrTheExportFails)
{
    struct Case {
        const char* name;
        const char* options;
        bool destinationTaken;
        bool saved;
    };
    const Case cases[] = {
        { "copy", R"({"filename": "_doc/copy.mp4", "videoCompress": false})", false, true },
        { "copy over a file made meanwhile", R"({"filename": "_doc/taken.mp4", "videoCompress": false})",
            true, false },
        { "compress a recording that is no movie", R"({"filename": "_doc/squeezed.mp4"})", false, false },
    };
    const std::string recording = "recorded bytes \x01\x02 as the picker wrote them";
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cb = "video" + std::to_string(++n);
        call("startVideoCapture", "[\"" + cb + "\", " + c.options + "]");
        auto picker = camera()->pickerController();
        ASSERT_TRUE(picker);
        std::string page = std::string(c.options).substr(std::string(c.options).find("_doc/"));
        page = page.substr(0, page.find('"'));
        if (c.destinationTaken)
            m_folder.write("home/apps/camera/doc/" + page.substr(5), "already here");
        auto movie = m_folder.write("tmp/recorded" + std::to_string(n) + ".MOV", recording);
        auto thumbnail = m_folder.write("tmp/recorded" + std::to_string(n) + ".largeThumbnail", "jpeg");
        handOver(picker, kUTTypeMovie, movie);
        {
            auto hud = ProgressHUD::HUDForView(window.get());
            ASSERT_TRUE(hud);
            PGCameraDeallocWitness::watch(hud.get());
        }
        PGCameraDeallocWitness::takeRecords();
        ASSERT_TRUE(waitForAnswerTo(cb));
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        if (c.saved) {
            EXPECT_EQ(answeredPath(answersTo(cb)[0]), page);
            EXPECT_EQ(cameraFileBytes(systemPath(page)), recording);
        } else {
            EXPECT_EQ(answersTo(cb), std::vector<std::string> { failure(2, "Video export failed") });
        }
        if (c.destinationTaken) {
            EXPECT_EQ(cameraFileBytes(systemPath(page)), "already here");
        }
        EXPECT_FALSE(std::filesystem::exists(movie));
        EXPECT_FALSE(std::filesystem::exists(thumbnail));
        EXPECT_FALSE(ProgressHUD::HUDForView(window.get()));
        EXPECT_EQ(PGCameraDeallocWitness::takeRecords(), std::vector<bool> { true });
        EXPECT_FALSE(camera()->hasPendingOperation());
    }
}

// A hand-over of nothing this plug-in writes ends the capture without an answer.
TEST_F(PGCameraTest, AMediaTypeThePluginDoesNotWriteEndsTheCaptureUnanswered)
{
    for (const char* type : { "public.audio", "" }) {
        SCOPED_TRACE(type);
        call("startVideoCapture", R"(["unwritten", {"videoCompress": false}])");
        auto picker = camera()->pickerController();
        ASSERT_TRUE(picker);
        auto movie = m_folder.write("tmp/unwritten.MOV", "a movie");
        handOver(picker, type, movie);
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        EXPECT_TRUE(answers().empty());
        EXPECT_FALSE(camera()->hasPendingOperation());
        EXPECT_FALSE(camera()->pickerController());
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_FALSE(ProgressHUD::HUDForView(window.get()));
    }
}

TEST_F(PGCameraTest, CancelAnswersAndClearsTheCapture)
{
    call("captureImage", R"(["cancelled", {}])");
    auto picker = camera()->pickerController();
    ASSERT_TRUE(picker);
    EXPECT_EQ(root->presentedViewController(), picker);
    ASSERT_TRUE(picker->cancel());
    dsp::runUntilIdle();
    EXPECT_EQ(answersTo("cancelled"), std::vector<std::string> { failure(2, "cancel") });
    EXPECT_FALSE(camera()->hasPendingOperation());
    EXPECT_FALSE(camera()->pickerController());
    EXPECT_FALSE(camera()->options());
    EXPECT_FALSE(root->presentedViewController());
    // The next capture starts as the first did.
    call("captureImage", R"(["again", {}])");
    EXPECT_TRUE(camera()->hasPendingOperation());
}

// A capture asked for while another screen (such as the gallery's picker, once picked) is on its
// way out shows on what stays once that screen has gone, and answers as any capture does.
TEST_F(PGCameraTest, ACaptureAskedWhileAScreenLeavesShowsOnWhatStays)
{
    struct Case {
        const char* options;
        bool crop;
    };
    for (const Case& c :
        { Case { "{}", false }, Case { R"({"crop": {"width": 30, "height": 20}})", true } }) {
        SCOPED_TRACE(c.options);
        auto leaving = rt::make<UIViewController>();
        leaving->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        root->presentViewController(leaving, false);
        dsp::runUntilIdle();
        leaving->dismissViewController(true);
        call("captureImage", std::string(R"(["later", )") + c.options + "]");
        EXPECT_FALSE(leaving->presentingViewController());
        auto picker = camera()->pickerController();
        ASSERT_TRUE(picker);
        rt::Ref<UIViewController> shown = c.crop ? rt::Ref<UIViewController>(camera()->emptyViewController())
                                                 : rt::Ref<UIViewController>(picker);
        EXPECT_EQ(root->presentedViewController(), shown);
        EXPECT_TRUE(picker->isVisible());
        ASSERT_TRUE(picker->cancel());
        dsp::runUntilIdle();
        EXPECT_EQ(answersTo("later"), std::vector<std::string> { failure(2, "cancel") });
        EXPECT_FALSE(root->presentedViewController());
        std::lock_guard guard(m_lock);
        m_answers.clear();
    }
}

TEST_F(PGCameraTest, AClosingFrameTakesThePickerAwayWithoutAnAnswer)
{
    for (const char* options : { "{}", R"({"crop": {"width": 30, "height": 20}})" }) {
        SCOPED_TRACE(options);
        call("captureImage", std::string(R"(["closing", )") + options + "]");
        ASSERT_TRUE(camera()->pickerController());
        EXPECT_TRUE(root->presentedViewController());
        rt::send<void>(rt::Id(camera()), rt::sel("onAppFrameWillClose:"), m_page.get());
        dsp::runUntilIdle();
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_FALSE(camera()->hasPendingOperation());
        EXPECT_FALSE(camera()->pickerController());
        EXPECT_TRUE(answers().empty());
        camera()->setJSFrameContext(m_page.get());
    }
}

// ---- The crop road, with the editor's callbacks called as the editor calls them.

class PGCameraCropTest : public PGCameraTest {
protected:
    // Takes the photo of a crop capture; the editor is then on the picker in the host.
    void takeCropPhoto()
    {
        ASSERT_TRUE(takePhoto());
        auto host = camera()->emptyViewController();
        ASSERT_TRUE(host);
        EXPECT_EQ(root->presentedViewController(), host);
        auto picker = camera()->pickerController();
        ASSERT_TRUE(picker);
        EXPECT_TRUE(rt::dynamicCast<JZPhotoSizeEditController>(picker->topViewController()));
        EXPECT_TRUE(JZQPImageManager::manager()->cropSuccessCallback());
    }
    // The editor's success, from the global queue as the editor sends it.
    static void cropSucceeds(rt::Ref<UIImage> image)
    {
        auto callback = JZQPImageManager::manager()->takeCropSuccessCallback();
        ASSERT_TRUE(callback);
        dsp::Queue::global().async([callback, image] { callback->call<void>(image); });
    }
    static rt::Ref<UIImage> croppedImage(size_t width, size_t height)
    {
        auto canvas = CGContext::makeBitmap(width, height, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
        canvas->setFillColor(CGColorCreateGenericRGB(0.2, 0.6, 0.9, 1));
        canvas->fillRect(CGRectMake(0, 0, double(width), double(height)));
        return UIImage::imageWithCGImage(canvas->makeImage());
    }
};

TEST_F(PGCameraCropTest, AFinishedCropIsWrittenAtItsSizeAndTheHostGoes)
{
    struct Case {
        const char* name;
        const char* crop;
        cg::ImageFormat format;
        CGSize size;
    };
    const Case cases[] = {
        { "JPEG, resized", R"({"width": 30, "height": 20})", cg::ImageFormat::JPEG, { 30, 20 } },
        { "PNG, resized", R"({"width": 30, "height": 20, "quality": 500})", cg::ImageFormat::PNG,
            { 30, 20 } },
        { "not resized", R"({"width": 30, "height": 20, "resize": false, "quality": -3})",
            cg::ImageFormat::JPEG, { 90, 40 } },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cb = "crop" + std::to_string(++n);
        std::string format = c.format == cg::ImageFormat::PNG ? "png" : "jpg";
        call("captureImage", "[\"" + cb + R"(", {"format": ")" + format + R"(", "crop": )" + c.crop + "}]");
        EXPECT_TRUE(camera()->command());
        takeCropPhoto();
        auto option = JZQPImageManager::manager()->option();
        ASSERT_TRUE(rt::dynamicCast<PGGalleryOption>(option));
        EXPECT_EQ(option->cropWidth(), 30);
        cropSucceeds(croppedImage(90, 40));
        ASSERT_TRUE(waitForAnswerTo(cb));
        std::string path = answeredPath(answersTo(cb)[0]);
        ASSERT_FALSE(path.empty()) << answersTo(cb)[0];
        std::ifstream in(systemPath(path), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(cg::sniffImageFormat(bytes), c.format);
        auto written = UIImage::imageWithContentsOfFile(systemPath(path));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->size(), c.size);
        dsp::runUntilIdle();
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_FALSE(camera()->hasPendingOperation());
        EXPECT_FALSE(camera()->editCanceled());
    }
}

TEST_F(PGCameraCropTest, ACropWithoutAFileAnswersMinusFiveAndEndsTheCapture)
{
    struct Case {
        const char* name;
        const char* filename;
        bool image;
        const char* crop { R"({"width": 30, "height": 20})" };
    };
    const Case cases[] = {
        { "no image", "", false },
        { "the file exists", "_doc/taken.jpg", true },
        { "no place to write", "_doc/plain/crop.jpg", true },
        { "a size past the bitmap limits", "", true, R"({"width": 2000000000, "height": 1})" },
    };
    m_folder.write("home/apps/camera/doc/taken.jpg", "already here");
    m_folder.write("home/apps/camera/doc/plain", "a file");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cb = "nofile" + std::to_string(++n);
        std::string name
            = *c.filename ? std::string(R"("filename": ")") + c.filename + "\", " : std::string();
        call("captureImage", "[\"" + cb + "\", {" + name + R"("crop": )" + c.crop + "}]");
        takeCropPhoto();
        cropSucceeds(c.image ? croppedImage(60, 40) : nullptr);
        ASSERT_TRUE(waitForAnswerTo(cb));
        EXPECT_EQ(
            answersTo(cb), std::vector<std::string> { failure(-5, camera()->errorMsgWithCode(-5)->utf8()) });
        dsp::runUntilIdle();
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_FALSE(camera()->hasPendingOperation());
    }
    std::ifstream in(systemPath("_doc/taken.jpg"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "already here");
}

TEST_F(PGCameraCropTest, AFailedCropAnswersMinusFiveAndDismisses)
{
    call("captureImage", R"(["failed", {"crop": {"width": 30, "height": 20}}])");
    takeCropPhoto();
    auto callback = JZQPImageManager::manager()->takeCropFailCallback();
    ASSERT_TRUE(callback);
    callback->call<void>(rt::Ref<NSError>(NSError::error("kiv.crop.error", -1)));
    ASSERT_TRUE(waitForAnswerTo("failed"));
    EXPECT_EQ(answersTo("failed"),
        std::vector<std::string> { failure(-5, camera()->errorMsgWithCode(-5)->utf8()) });
    dsp::runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(camera()->hasPendingOperation());
}

// Cancel in the editor brings a fresh camera into the host still on screen; a crop finished after
// that ends the host for good, so the next crop capture is presented again.
TEST_F(PGCameraCropTest, ACancelledCropShowsAFreshCameraInTheSameHost)
{
    call("captureImage", R"(["again", {"crop": {"width": 30, "height": 20}}])");
    takeCropPhoto();
    auto host = camera()->emptyViewController();
    auto first = camera()->pickerController();
    auto editor = first->topViewController();
    auto cancel = JZQPImageManager::manager()->cropCancelCallback();
    ASSERT_TRUE(cancel);
    cancel->call<void>(rt::Id(editor));
    dsp::runUntilIdle();
    EXPECT_TRUE(camera()->editCanceled());
    EXPECT_TRUE(camera()->hasPendingOperation());
    auto second = camera()->pickerController();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(camera()->emptyViewController(), host);
    EXPECT_EQ(root->presentedViewController(), host);
    EXPECT_EQ(host->imagePicker(), second);
    EXPECT_TRUE(answers().empty());
    // The old editor leaves its picker a second later.
    dsp::advance(1100ms);
    EXPECT_NE(first->topViewController(), editor);

    takeCropPhoto();
    cropSucceeds(croppedImage(30, 20));
    ASSERT_TRUE(waitForAnswerTo("again"));
    EXPECT_FALSE(answeredPath(answersTo("again")[0]).empty());
    dsp::runUntilIdle();
    EXPECT_FALSE(camera()->editCanceled());
    EXPECT_FALSE(root->presentedViewController());

    call("captureImage", R"(["next", {"crop": {"width": 30, "height": 20}}])");
    EXPECT_EQ(root->presentedViewController(), camera()->emptyViewController());
    EXPECT_TRUE(camera()->pickerController()->isVisible());
}

TEST_F(PGCameraCropTest, ACancelledCropWhoseRestartIsRefusedTakesTheHostAway)
{
    call("captureImage", R"(["refused", {"crop": {"width": 30, "height": 20}}])");
    takeCropPhoto();
    auto editor = camera()->pickerController()->topViewController();
    AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusDenied);
    JZQPImageManager::manager()->cropCancelCallback()->call<void>(rt::Id(editor));
    dsp::runUntilIdle();
    EXPECT_EQ(answersTo("refused"), std::vector<std::string> { failure(2, "No filming permission") });
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(camera()->editCanceled());
    EXPECT_FALSE(camera()->hasPendingOperation());
}

TEST_F(PGCameraCropTest, TheCropHostsCancelButtonAnswersCancel)
{
    call("captureImage", R"(["host-cancel", {"crop": {"width": 30, "height": 20}}])");
    auto picker = camera()->pickerController();
    ASSERT_TRUE(picker);
    EXPECT_EQ(root->presentedViewController(), camera()->emptyViewController());
    EXPECT_TRUE(picker->isVisible());
    ASSERT_TRUE(picker->cancel());
    dsp::runUntilIdle();
    EXPECT_EQ(answersTo("host-cancel"), std::vector<std::string> { failure(2, "cancel") });
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(camera()->emptyViewController());
}

// A video has nothing to crop: crop options leave it on the plain road.
TEST_F(PGCameraCropTest, AVideoWithCropOptionsIsNoCropCapture)
{
    call("startVideoCapture", R"(["video", {"crop": {"width": 30, "height": 20}}])");
    auto picker = camera()->pickerController();
    ASSERT_TRUE(picker);
    EXPECT_FALSE(camera()->command());
    EXPECT_FALSE(camera()->emptyViewController());
    EXPECT_EQ(root->presentedViewController(), picker);
    ASSERT_TRUE(picker->cancel());
    dsp::runUntilIdle();
    EXPECT_EQ(answersTo("video"), std::vector<std::string> { failure(2, "cancel") });
}

// ---- Pads of the old system level show the picker in a popover.

class PGCameraPopoverTest : public PGCameraTest {
protected:
    PGCameraPopoverTest()
    {
        PTDeviceOSInfo::setSystemVersion(2);
        UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    }
};

TEST_F(PGCameraPopoverTest, ThePopoverOffersNoCropAndATapOutsideCancels)
{
    call("captureImage",
        R"(["pop", {"crop": {"width": 30, "height": 20}, "popover": {"left": 10, "top": 20, "width": 30, "height": 40}}])");
    auto picker = camera()->pickerController();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->popoverSupported());
    auto popover = picker->popoverController();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPopoverVisible());
    // The popover shows the picker itself: no crop host is shown, and no editor comes.
    EXPECT_EQ(root->presentedViewController(), picker);
    ASSERT_TRUE(takePhoto());
    EXPECT_EQ(picker->topViewController(), picker->viewControllers().front());
    ASSERT_TRUE(waitForAnswerTo("pop"));
    std::string path = answeredPath(answersTo("pop")[0]);
    auto written = UIImage::imageWithContentsOfFile(systemPath(path));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), CGSizeMake(1280, 960));
    EXPECT_FALSE(popover->isPopoverVisible());

    call("captureImage", R"(["outside", {}])");
    picker = camera()->pickerController();
    ASSERT_TRUE(picker && picker->popoverController());
    rt::send<void>(
        rt::Id(camera()), rt::sel("popoverControllerDidDismissPopover:"), picker->popoverController().get());
    dsp::runUntilIdle();
    EXPECT_EQ(answersTo("outside"), std::vector<std::string> { failure(2, "cancel") });
    EXPECT_FALSE(camera()->hasPendingOperation());
    EXPECT_FALSE(picker->popoverController());
}

TEST_F(PGCameraPopoverTest, TheDefaultAnchorSitsAboveTheFramesCentre)
{
    CGPoint centre = m_page->center();
    struct Case {
        UIDeviceOrientation orientation;
        double above;
    } cases[] = { { UIDeviceOrientation::Portrait, 240 }, { UIDeviceOrientation::LandscapeLeft, 160 } };
    for (auto c : cases) {
        UIDevice::currentDevice()->setOrientation(c.orientation);
        EXPECT_EQ(camera()->getDefaultPopRect(), CGRectMake(centre.x, centre.y - c.above, 1, 1));
    }
}

} // namespace

// ---- Stored pictures of the window (refresh with ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).

class PGCameraPictureTest : public PGCameraTest {
protected:
    PGCameraPictureTest()
    {
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
    }
    ~PGCameraPictureTest() override
    {
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
    }
    // The window at one pixel a point, as the test driver takes it.
    void expectWindowPicture(const std::string& name)
    {
        auto path = m_folder / (name + ".snapshot.png");
        ASSERT_TRUE(UIKitDriver::snapshot(path, window.get(), 1)) << name;
        auto shot = UIImage::imageWithContentsOfFile(path);
        ASSERT_TRUE(shot) << name;
        auto expected = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (name + ".png")).string();
        auto result = cg::compareWithExpectedPNG(*shot->CGImage(), expected);
        EXPECT_TRUE(result.matched) << name << ": " << result.message;
    }
};

TEST_F(PGCameraPictureTest, TheCropHostShowsTheEditorOnTheTakenPhoto)
{
    call("captureImage", R"(["picture", {"crop": {"width": 300, "height": 200}}])");
    dsp::advance(1s);
    ASSERT_TRUE(takePhoto());
    dsp::advance(2s);
    auto picker = camera()->pickerController();
    ASSERT_TRUE(picker && rt::dynamicCast<JZPhotoSizeEditController>(picker->topViewController()));
    expectWindowPicture("camera-crop-host");
}

TEST_F(PGCameraPictureTest, APadOfTheOldLevelShowsThePickerInAPopover)
{
    PTDeviceOSInfo::setSystemVersion(2);
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    window->setFrame(CGRectMake(0, 0, 768, 1024));
    m_app->appWindow()->setFrame(CGRectMake(0, 0, 768, 1024));
    dsp::runUntilIdle();
    call("captureImage", R"(["pad", {"popover": {"left": 40, "top": 120, "width": 200, "height": 40}}])");
    dsp::advance(2s);
    ASSERT_TRUE(camera()->pickerController() && camera()->pickerController()->popoverController());
    expectWindowPicture("camera-popover-pad");
}

TEST_F(PGCameraPictureTest, AVideoBeingSavedShowsTheProgressHUD)
{
    call("startVideoCapture", R"(["hud", {"videoCompress": false}])");
    dsp::advance(1s);
    auto picker = camera()->pickerController();
    ASSERT_TRUE(picker);
    // The movie as the picker hands it over; the window is taken before the saving answers.
    auto movie = m_folder.write("tmp/recorded.MOV", "a movie");
    handOver(picker, kUTTypeMovie, movie);
    expectWindowPicture("camera-video-hud");
    ASSERT_TRUE(waitForAnswerTo("hud"));
    std::string path = answeredPath(answersTo("hud")[0]);
    ASSERT_FALSE(path.empty());
    // Copied byte for byte, and the recording gone.
    EXPECT_EQ(cameraFileBytes(systemPath(path)), "a movie");
    EXPECT_FALSE(std::filesystem::exists(movie));
}
