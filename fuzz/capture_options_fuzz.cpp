// Option dictionaries of any shape, as pages send them, through both parse roads of the capture
// options: the gallery's pick (parsed directly with the calling frame's bounds; the plug-in's own
// calls are gallery_pick_options_fuzz's) and the camera's capture, which a page asks of the camera
// feature. The input (after a first byte: bit 0 a pad of the old system level, so the picker shows
// in a popover; bit 1 a front camera) is a JSON array of steps:
//     [road, options, width, height]   road: a number (0 gallery, 1 captureImage, 2
//                                      startVideoCapture, modulo 3) or the text "gallery", "camera"
//                                      or "video"; width and height the gallery frame's bounds. A
//                                      camera step of the road alone is a call with no options.
// A camera call runs on a frame of one application per input with the camera permitted; a picker
// it shows (a video's after stopVideoCapture) is cancelled within the step, which must end the
// capture. Nothing may crash, every answer must be a result record, and every parsed option must
// hold fields its readers can use as they are: a quality of 1 to 100, a known device, format,
// resolution and size choice, a duration that is a finite number of seconds, a finite popover
// rectangle of whole numbers.
#include "fuzz/PageFuzzEngine.h"
#include "fuzz/PageSteps.h"
#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/base/NSNumber.h"
#include "platform/base/Paths.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/capture/PGCamera.h"
#include "plugins/capture/options/PGCameraOption.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class CaptureOptionsFuzzEngine final : public PageFuzzEngine {
    RT_CLASS(CaptureOptionsFuzzEngine, PageFuzzEngine)
public:
    CaptureOptionsFuzzEngine()
        : PageFuzzEngine({ 375, 667 })
    {
    }
};

RT_IMPLEMENT(CaptureOptionsFuzzEngine) { }

void captureOptionsFuzzFail(const char* what, const PGBaseOption& option)
{
    std::fprintf(stderr, "capture_options_fuzz: %s (quality %d, crop %dx%d, mode %lld)\n", what,
        option.quality(), option.cropWidth(), option.cropHeight(),
        static_cast<long long>(option.compressMode()));
    std::abort();
}

bool captureOptionsFuzzWhole(double value)
{
    return std::isfinite(value) && value == std::trunc(value);
}

void checkShared(const PGBaseOption& option)
{
    // A crop the page asked for carries an encoder's quality; without one the quality is the
    // option's default.
    if (option.crop() && (option.quality() < 1 || option.quality() > 100))
        captureOptionsFuzzFail("a crop quality outside 1-100", option);
    if (option.compressMode() < 0 || option.compressMode() > 2)
        captureOptionsFuzzFail("an unknown size choice", option);
    if (!option.crop() && (option.cropWidth() != 0 || option.cropHeight() != 0))
        captureOptionsFuzzFail("crop sides without a crop", option);
}

void checkGallery(const PGGalleryOption& option, bool dictionary)
{
    checkShared(option);
    if (option.filters() < 0 || option.filters() > 2)
        captureOptionsFuzzFail("an unknown filter", option);
    if (dictionary && (!option.savePath() || option.savePath()->length() == 0))
        captureOptionsFuzzFail("a parsed pick without a save path", option);
    if (option.rectValid())
        captureOptionsFuzzFail("a pick with a popover rectangle", option);
    if (option.selected()) {
        for (const rt::Id& item : *option.selected()) {
            if (!rt::dynamicCast<NSString>(item))
                captureOptionsFuzzFail("a preselected item that is no text", option);
        }
    }
}

void checkCamera(const PGCameraOption& option)
{
    checkShared(option);
    if (option.resolution() < 0 || option.resolution() > 5)
        captureOptionsFuzzFail("an unknown resolution", option);
    if (option.cameraDevice() != 0 && option.cameraDevice() != 1)
        captureOptionsFuzzFail("an unknown camera", option);
    if (option.encodingType() != 0 && option.encodingType() != 1)
        captureOptionsFuzzFail("an unknown format", option);
    float duration = option.videoMaximumDuration();
    if (!std::isfinite(duration) || duration < 0)
        captureOptionsFuzzFail("a duration that is no finite number of seconds", option);
    CGRect rect = option.rect();
    if (!captureOptionsFuzzWhole(rect.origin.x) || !captureOptionsFuzzWhole(rect.origin.y)
        || !captureOptionsFuzzWhole(rect.size.width) || !captureOptionsFuzzWhole(rect.size.height))
        captureOptionsFuzzFail("a popover rectangle of fractions or no numbers", option);
    if (!option.animation())
        captureOptionsFuzzFail("a capture that reads the animation key", option);
}

double captureOptionsFuzzSide(const NSArray& step, size_t index)
{
    auto number = rt::dynamicCast<NSNumber>(step.objectAtIndexOrNil(index));
    return number ? number->doubleValue() : 0;
}

[[noreturn]] void captureOptionsFuzzStop(const char* what)
{
    std::fprintf(stderr, "capture_options_fuzz: %s\n", what);
    std::abort();
}

// The gallery road (0), captureImage (1) or startVideoCapture (2).
int captureOptionsFuzzRoad(const NSArray& step)
{
    rt::Id road = step.objectAtIndexOrNil(0);
    if (auto number = rt::dynamicCast<NSNumber>(road))
        return static_cast<int>(static_cast<unsigned long long>(number->longLongValue()) % 3);
    if (auto text = rt::dynamicCast<NSString>(road)) {
        if (text->utf8() == "camera")
            return 1;
        if (text->utf8() == "video")
            return 2;
    }
    return 0;
}

void runCaptureOptionsGallery(const NSArray& step)
{
    rt::Id options = step.objectAtIndexOrNil(1);
    CGRect bounds { {}, { captureOptionsFuzzSide(step, 2), captureOptionsFuzzSide(step, 3) } };
    auto option = PGGalleryOption::optionWithJSON(options.get(), bounds);
    checkGallery(*option, rt::dynamicCast<NSDictionary>(options) != nullptr);
}

// A page's call on the camera feature; the picker it shows is cancelled before the next step.
void runCaptureOptionsCamera(QNDCoreAppFrame& frame, const NSArray& step, bool video)
{
    auto camera = rt::dynamicCast<PGCamera>(frame.pluginForFeature("Camera"));
    if (!camera)
        captureOptionsFuzzStop("no camera feature on the page");
    std::vector<rt::Id> arguments { nsstr("cb") };
    if (step.count() > 1)
        arguments.push_back(step.objectAtIndexOrNil(1));
    auto call = [&](const char* name, std::vector<rt::Id> with) {
        camera->execMethod(PGMethod::method(
            nsstr("Camera"), nsstr(name), rt::make<NSArray>(std::move(with)), frame.frameID()));
        dsp::runUntilIdle();
    };
    call(video ? "startVideoCapture" : "captureImage", std::move(arguments));
    if (camera->hasPendingOperation()) {
        if (auto options = camera->options())
            checkCamera(*options);
    }
    auto picker = camera->pickerController();
    if (!picker)
        return;
    if (video)
        call("stopVideoCapture", { nsstr("stop") });
    if (camera->pickerController() && !camera->pickerController()->cancel())
        captureOptionsFuzzStop("a shown camera picker that could not be cancelled");
    dsp::runUntilIdle();
    if (camera->hasPendingOperation() || camera->pickerController())
        captureOptionsFuzzStop("a capture that a cancel left running");
}

void runCaptureOptionsStep(QNDCoreAppFrame& frame, const NSArray& step)
{
    switch (captureOptionsFuzzRoad(step)) {
    case 0:
        runCaptureOptionsGallery(step);
        break;
    case 1:
        runCaptureOptionsCamera(frame, step, false);
        break;
    default:
        runCaptureOptionsCamera(frame, step, true);
        break;
    }
}

// The camera's picture: a few pixels, so that a shown camera costs little.
const std::string& captureOptionsFuzzPicture()
{
    static const std::string path = [] {
        std::string pattern
            = (std::filesystem::temp_directory_path() / "capture-options-camera-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        auto canvas = CGContext::makeBitmap(8, 6, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
        canvas->setFillColor(CGColorCreateGenericRGB(0.2, 0.4, 0.8, 1));
        canvas->fillRect(CGRectMake(0, 0, 8, 6));
        std::string file = pattern + "/camera.png";
        if (!cg::writePNG(*canvas->makeImage(), file))
            std::abort();
        return file;
    }();
    return path;
}

// The key window pickers are presented over, for the whole run.
void captureOptionsFuzzWindow()
{
    static rt::Ref<UIWindow> window = [] {
        auto made = rt::make<UIWindow>();
        made->setRootViewController(rt::make<UIViewController>());
        made->makeKeyAndVisible();
        return made;
    }();
    (void)window;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        // A multiple pick asks whether its save path names a file; keep any folder that makes out of
        // the real home.
        std::string pattern
            = (std::filesystem::temp_directory_path() / "capture-options-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        paths::setHomeDirectory(pattern);
        return true;
    }();
    (void)once;
    preparePageFuzz("CaptureOptionsFuzzEngine", "capture_options_fuzz");
    auto steps = pageStepsOf(data, size);
    if (!steps)
        return 0;
    dsp::VirtualClockScope clock;
    captureOptionsFuzzWindow();
    av::CameraSource::resetForTests();
    if (!av::CameraSource::configure(av::CameraPosition::Back, captureOptionsFuzzPicture()).ok())
        captureOptionsFuzzStop("the camera refused its picture");
    if (data[0] & 2)
        (void)av::CameraSource::configure(av::CameraPosition::Front, captureOptionsFuzzPicture());
    AVCaptureDevice::resetForTests();
    AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
    AVAudioSession::sharedInstance()->reset();
    AVAudioSession::sharedInstance()->setRecordPermission(AVAudioSessionRecordPermissionGranted);
    if (data[0] & 1) {
        PTDeviceOSInfo::setSystemVersion(2);
        UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    }
    runStepsOnLaunchFrame(*steps, "Camera", "PGCamera", "CaptureOptionsFuzzEngine", runCaptureOptionsStep);
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
    dsp::runUntilIdle();
    PTDeviceOSInfo::setSystemVersion(3);
    UIDevice::resetForTests();
    return 0;
}
