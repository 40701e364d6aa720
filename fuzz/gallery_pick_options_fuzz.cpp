// A page's pick calls of any shape on the gallery feature, with "selected" paths against the
// plug-in's record of the files it wrote. The input's first byte chooses the photo-library status
// (bits 0 to 2, modulo 5), the oldest system level with its own picker (bit 3) or a pad of an older
// level with the popover (bit 4); the rest is a JSON array of steps:
//     ["pick", arguments...]   the call's arguments as they come (any count, any kinds)
//     ["record", path, index]  the plug-in records `path` as written from the library's asset
//                              `index` (0 or 1), as the picked results do
//     ["cancel"], ["over"], ["close"], ["popover"]   the picker's Cancel, its over-maximum
//                              message, the frame's close, a tap beside the popover
//     ["answer", status]       the pending permission request answered with `status`
//     ["alert", index]         the alert shown taps its action `index`
// Nothing may crash, every answer must be a result record, a shown picker must hold the pick open
// with at most `maximum` items and only recorded assets chosen, and a cancel, a close or a tap
// beside the popover must end the pick.
#include "fuzz/PageFuzzEngine.h"
#include "fuzz/PageSteps.h"
#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "platform/base/NSNumber.h"
#include "platform/base/Paths.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotoAssetRecord.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/capture/PGGallery.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class GalleryPickFuzzEngine final : public PageFuzzEngine {
    RT_CLASS(GalleryPickFuzzEngine, PageFuzzEngine)
public:
    GalleryPickFuzzEngine()
        : PageFuzzEngine({ 375, 667 })
    {
    }
};

RT_IMPLEMENT(GalleryPickFuzzEngine) { }

[[noreturn]] void galleryPickFuzzStop(const std::string& what)
{
    std::fprintf(stderr, "gallery_pick_options_fuzz: %s\n", what.c_str());
    std::abort();
}

// The key window pickers and alerts are presented over, for the whole run.
rt::Ref<UIWindow> galleryPickFuzzWindow()
{
    static rt::Ref<UIWindow> window = [] {
        auto made = rt::make<UIWindow>();
        made->setRootViewController(rt::make<UIViewController>());
        made->makeKeyAndVisible();
        return made;
    }();
    return window;
}

// A small picture file the library's two photos are made of.
const std::string& galleryPickFuzzPicture()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "gallery-pick-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        auto canvas = CGContext::makeBitmap(8, 6, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
        canvas->setFillColor(CGColorCreateGenericRGB(0.2, 0.4, 0.8, 1));
        canvas->fillRect(CGRectMake(0, 0, 8, 6));
        std::string file = pattern + "/photo.png";
        if (!cg::writePNG(*canvas->makeImage(), file))
            std::abort();
        return file;
    }();
    return path;
}

std::vector<rt::Ref<PHAsset>> galleryPickFuzzLibrary()
{
    photos::resetLibrary();
    // Fetches see only what the permission allows: the photos are taken out with full access.
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i) {
        photos::AssetRecord record;
        record.file = galleryPickFuzzPicture();
        record.originalFile = record.file;
        record.filename = "IMG_000" + std::to_string(i) + ".PNG";
        record.uniformTypeIdentifier = "public.png";
        record.mediaType = PHAssetMediaTypeImage;
        record.pixelWidth = 8;
        record.pixelHeight = 6;
        record.creationDate = 1700000000 + i;
        ids.push_back(photos::addAsset(record));
    }
    std::vector<rt::Ref<PHAsset>> assets;
    auto fetched = PHAsset::fetchAssetsWithLocalIdentifiers(ids, nullptr);
    for (size_t i = 0; fetched && i < fetched->count(); ++i)
        assets.push_back(fetched->at<PHAsset>(i));
    if (assets.size() != 2)
        galleryPickFuzzStop("the library lost its photos");
    return assets;
}

void galleryPickFuzzSettle()
{
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
    photos::libraryQueue().sync([] {});
    dsp::runUntilIdle();
}

struct GalleryPickFuzzRun {
    std::vector<rt::Ref<PHAsset>> assets;
    std::set<const PHAsset*> recorded;
};

GalleryPickFuzzRun* g_galleryPickFuzzRun = nullptr;

std::string galleryPickFuzzWord(const NSArray& step)
{
    auto word = rt::dynamicCast<NSString>(step.objectAtIndexOrNil(0));
    return word ? word->utf8() : std::string();
}

// What holds whatever the step did: a picker on screen belongs to an open pick, shows at most its
// maximum and only assets the plug-in recorded.
void galleryPickFuzzCheck(PGGallery& gallery)
{
    auto picker = gallery.pickerController();
    if (!picker)
        return;
    if (!gallery.hasPendingOperation() && picker->presentingViewController())
        galleryPickFuzzStop("a picker on screen for no pending pick");
    if (picker->maxImagesCount() < 1)
        galleryPickFuzzStop("a picker that takes no item");
    for (auto& asset : picker->selectedAssets()) {
        if (!g_galleryPickFuzzRun->recorded.contains(asset.get()))
            galleryPickFuzzStop("a preselected asset the plug-in never recorded");
    }
}

void galleryPickFuzzEnded(PGGallery& gallery, const char* after)
{
    if (gallery.hasPendingOperation() || gallery.pickerController() || gallery.mOptions())
        galleryPickFuzzStop(std::string("a pick left open after ") + after);
}

void runGalleryPickStep(QNDCoreAppFrame& frame, const NSArray& step)
{
    auto gallery = rt::dynamicCast<PGGallery>(frame.pluginForFeature("Gallery"));
    if (!gallery)
        galleryPickFuzzStop("no gallery feature on the page");
    std::string word = galleryPickFuzzWord(step);
    if (word == "pick") {
        std::vector<rt::Id> arguments(step.items().begin() + 1, step.items().end());
        gallery->execMethod(PGMethod::method(
            nsstr("Gallery"), nsstr("pick"), rt::make<NSArray>(std::move(arguments)), frame.frameID()));
    } else if (word == "record") {
        auto path = rt::dynamicCast<NSString>(step.objectAtIndexOrNil(1));
        auto index = rt::dynamicCast<NSNumber>(step.objectAtIndexOrNil(2));
        auto& asset = g_galleryPickFuzzRun->assets[index && index->longValue() == 1 ? 1 : 0];
        gallery->saveShortPath(path.get(), asset.get());
        if (path && !gallery->shortPathOf(path->utf8()).empty())
            g_galleryPickFuzzRun->recorded.insert(asset.get());
    } else if (word == "cancel") {
        if (auto picker = gallery->pickerController()) {
            picker->cancelButtonClick();
            galleryPickFuzzSettle();
            galleryPickFuzzEnded(*gallery, "a cancel");
        }
    } else if (word == "over") {
        gallery->qp_imagePickerControllerPickOverMaxCount(gallery->pickerController().get());
    } else if (word == "close") {
        gallery->onAppFrameWillClose(&frame);
        galleryPickFuzzSettle();
        galleryPickFuzzEnded(*gallery, "the frame's close");
    } else if (word == "popover") {
        if (auto popover = gallery->popoverController()) {
            gallery->popoverControllerDidDismissPopover(popover.get());
            galleryPickFuzzSettle();
            galleryPickFuzzEnded(*gallery, "a tap beside the popover");
        }
    } else if (word == "answer") {
        auto status = rt::dynamicCast<NSNumber>(step.objectAtIndexOrNil(1));
        long value = status ? status->longValue() : 0;
        if (value >= 0 && value <= 4)
            photos::answerPendingAuthorization(static_cast<PHAuthorizationStatus>(value));
    } else if (word == "alert") {
        auto index = rt::dynamicCast<NSNumber>(step.objectAtIndexOrNil(1));
        auto root = galleryPickFuzzWindow()->rootViewController();
        if (auto alert = rt::dynamicCast<UIAlertController>(root->presentedViewController()))
            alert->tapAction(index ? static_cast<size_t>(index->unsignedLongValue() % 4) : 0);
    }
    galleryPickFuzzSettle();
    galleryPickFuzzCheck(*gallery);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "gallery-pick-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        paths::setHomeDirectory(pattern);
        return true;
    }();
    (void)once;
    preparePageFuzz("GalleryPickFuzzEngine", "gallery_pick_options_fuzz");
    auto steps = pageStepsOf(data, size);
    if (!steps)
        return 0;
    dsp::VirtualClockScope clock;
    auto window = galleryPickFuzzWindow();
    GalleryPickFuzzRun run { galleryPickFuzzLibrary(), {} };
    g_galleryPickFuzzRun = &run;
    photos::setPromptAnswer(photos::PromptAnswer::Ask);
    photos::setAuthorizationStatus(static_cast<PHAuthorizationStatus>((data[0] & 7) % 5));
    if (data[0] & 8)
        PTDeviceOSInfo::setSystemVersion(0);
    if (data[0] & 16) {
        PTDeviceOSInfo::setSystemVersion(2);
        UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    }
    runStepsOnLaunchFrame(*steps, "Gallery", "PGGallery", "GalleryPickFuzzEngine", runGalleryPickStep);
    galleryPickFuzzSettle();
    // Whatever the input left on screen goes, so the next input starts bare.
    if (window->rootViewController()->presentedViewController())
        window->rootViewController()->dismissViewController(false);
    dsp::runUntilIdle();
    auto manager = JZQPImageManager::manager();
    manager->setCropSuccessCallback(nullptr);
    manager->setCropFailCallback(nullptr);
    manager->setCropCancelCallback(nullptr);
    manager->setOption(nullptr);
    g_galleryPickFuzzRun = nullptr;
    PTDeviceOSInfo::setSystemVersion(3);
    UIDevice::resetForTests();
    return 0;
}
