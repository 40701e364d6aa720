// What the camera plug-in does with what its picker returns: the crop road, photo processing and
// writing, video copy or compression, and the answers.
#include "editor/JZPhotoSizeEditController.h"
#include "editor/UIImageKWME.h"
#include "picker/JZQPImageManager.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Thread.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/JZVideoInfoModel.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/ProgressHUD.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/capture/PGCamera.h"
#include "plugins/capture/UIImageJZLubanCompress.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

namespace {

// The editor's crop-only operation.
constexpr uint64_t kCameraCropOnlyOperation = 32;
// JPEG round trip of a "compressed" photo.
constexpr double kCameraCompressedQuality = 0.5;

// Where the recording and its thumbnail were: both go once the video is handled.
void cameraRemoveRecording(const rt::Ref<NSURL>& recording)
{
    if (!recording || !recording->isFileURL())
        return;
    std::string path = recording->path();
    auto* files = NSFileManager::defaultManager();
    files->removeItemAtPath(path);
    files->removeItemAtPath(std::filesystem::path(path).replace_extension("largeThumbnail").string());
}

// A crop's output file: the editor's image, fitted to the crop size when asked, as JPEG at the
// crop quality or as PNG. Nothing is written over an existing file.
bool cameraWriteCrop(rt::Ref<UIImage>& image, const PGCameraOption& options, const NSString* path)
{
    if (!image)
        return false;
    if (options.resize())
        image
            = UIImageKWME::KWME_scaleToFitSize(image, CGSizeMake(options.cropWidth(), options.cropHeight()));
    if (!image)
        return false;
    double quality = std::clamp(options.quality(), 1, 100) / 100.0;
    auto data = options.encodingType() != 0 ? UIImageJPEGRepresentation(image.get(), quality)
                                            : UIImagePNGRepresentation(image.get());
    if (!data || !path)
        return false;
    std::string file = path->utf8();
    if (file.empty() || NSFileManager::defaultManager()->fileExistsAtPath(file))
        return false;
    return data->writeToFile(file, WriteMode::Atomically);
}

rt::Ref<NSString> cameraPhotoWriteFailure()
{
    return nsstr("The photo could not be written");
}

// What only the main thread may let go: the plug-in (holding its controllers) and the HUD, a view.
// Work off the main thread carries this box, never a reference of its own to either: the answering
// task takes the contents out on the main thread, so whichever thread drops the box last drops it
// empty. A box let go full off the main thread (work that never answered) sends its contents there.
struct CameraMainThreadHold {
    rt::Ref<PGCamera> camera;
    rt::Ref<ProgressHUD> hud;

    ~CameraMainThreadHold()
    {
        if ((camera || hud) && !dsp::isMainThread())
            dsp::Queue::main().async([camera = std::move(camera), hud = std::move(hud)] {});
    }
};

} // namespace

// ---- Picker result

void PGCamera::imagePickerControllerDidFinishPickingMediaWithInfo(
    UIImagePickerController* sender, NSDictionary* info)
{
    auto picker = rt::Ref<PGImagePickerController>(rt::dynamicCast<PGImagePickerController>(rt::Id(sender)));
    if (!picker || picker != m_pickerController || !info)
        return;
    auto mediaType = rt::dynamicCast<NSString>(info->objectForKey(UIImagePickerControllerMediaType));
    auto image = rt::dynamicCast<UIImage>(info->objectForKey(UIImagePickerControllerOriginalImage));
    auto url = rt::dynamicCast<NSURL>(info->objectForKey(UIImagePickerControllerMediaURL));
    bool movie = mediaType && mediaType->utf8() == kUTTypeMovie;
    bool photo = mediaType && mediaType->utf8() == kUTTypeImage;
    auto options = m_options;

    rt::Ref<ProgressHUD> hud;
    if (movie)
        hud = showWaiting();
    if (picker->popoverController()) {
        // A popover offers no crop: the photo is written as taken.
        dropPopover(*picker, true);
    } else {
        auto manager = JZQPImageManager::manager();
        auto record = rt::make<PGGalleryOption>();
        if (options) {
            record->setCrop(options->crop());
            record->setCropWidth(options->cropWidth());
            record->setCropHeight(options->cropHeight());
            record->setResize(options->resize());
            record->setQuality(options->quality());
            record->setSaveToAlbum(options->saveToAlbum());
        }
        manager->setOption(record);
        if (photo && cropsPhoto(options.get()))
            return startCropRoad(picker, image);
        dismissPresented(true);
    }

    if (!options || (!photo && !movie)) {
        // Nothing this plug-in writes: the capture ends without an answer.
        if (hud)
            hud->hideAnimated(false);
        endCapture();
        return;
    }
    auto hold = std::make_shared<CameraMainThreadHold>();
    hold->camera = rt::Ref<PGCamera>(this);
    hold->hud = std::move(hud);
    auto callbackId = picker->callbackId();
    auto path = picker->saveFileName();
    if (photo) {
        int64_t resolution = options->resolution();
        int64_t compressMode = options->compressMode();
        int64_t encodingType = options->encodingType();
        QNDCore::runInBackgroud([hold, image, path, callbackId, resolution, compressMode, encodingType] {
            bool written = false;
            {
                auto photo = processImageAtResolution(image.get(), resolution);
                if (photo && compressMode != 1)
                    photo = UIImageJZLubanCompress::imageWithOriginalImage(photo, kCameraCompressedQuality);
                written = photo && path && saveImage(photo.get(), encodingType, nullptr, path->utf8());
            }
            QNDCore::runInMainThread([hold, written, path, callbackId] {
                auto self = std::move(hold->camera);
                if (written)
                    self->answerSaved(path, callbackId);
                else
                    self->toErrorCallback(callbackId, 2, cameraPhotoWriteFailure());
                self->endCapture();
            });
        });
        return;
    }
    bool compress = options->videoCompress();
    // Called once, off the main thread; the answer and the HUD's end are one main-thread task.
    auto finish = [hold, path, callbackId](bool saved) {
        QNDCore::runInMainThread([hold, path, callbackId, saved] {
            auto self = std::move(hold->camera);
            if (auto hud = std::move(hold->hud))
                hud->hideAnimated(false);
            if (saved)
                self->answerSaved(path, callbackId);
            else
                self->toErrorCallback(
                    callbackId, 2, JZLocalizable::devLocalizedStringForKey(nsstr("Video export failed")));
            self->endCapture();
        });
    };
    QNDCore::runInBackgroud([url, path, compress, finish] {
        if (compress && url && path) {
            JZVideoInfoModel::compressVideoWithVideoUrl(
                url, path, nullptr, nullptr, nullptr, nullptr, [url, finish](rt::Ref<NSDictionary> result) {
                    cameraRemoveRecording(url);
                    finish(result && result->objectForKey("tempFilePath"));
                });
            return;
        }
        bool saved = false;
        if (!compress && url && path && url->isFileURL()) {
            rt::Ref<NSError> error;
            saved = NSFileManager::defaultManager()->copyItemAtPath(url->path(), path->utf8(), &error)
                && !error;
        }
        cameraRemoveRecording(url);
        finish(saved);
    });
}

void PGCamera::answerSaved(const rt::Ref<NSString>& path, const rt::Ref<NSString>& callbackId)
{
    auto relative = path ? PTPathUtil::relativePath(path->utf8(), appContext().get()) : std::nullopt;
    result(1, relative ? *relative : (path ? path->utf8() : std::string()), callbackId);
}

rt::Ref<ProgressHUD> PGCamera::showWaiting()
{
    auto window = UIApplication::sharedApplication()->keyWindow();
    return window ? ProgressHUD::showHUDAddedTo(window.get(), true) : nullptr;
}

// ---- Photo processing and writing

rt::Ref<UIImage> PGCamera::processImage(const UIImage* image) const
{
    return processImageAtResolution(image, m_options ? m_options->resolution() : 4);
}

rt::Ref<UIImage> PGCamera::processImageAtResolution(const UIImage* image, int64_t resolution)
{
    if (!image)
        return nullptr;
    CGSize size = image->size();
    double target = resolution == 4 ? 1280 : resolution == 5 ? 960 : resolution == 3 ? 640 : 0;
    if (target > 0) {
        double longer = std::max(size.width, size.height);
        if (!(longer > 0) || !std::isfinite(longer))
            return nullptr;
        CGSize drawn = CGSizeMake(size.width * target / longer, size.height * target / longer);
        if (!UIGraphicsBeginImageContextWithOptions(drawn, ImageOpacity::Transparent, 1))
            return nullptr;
        image->drawInRect(CGRectMake(0, 0, drawn.width, drawn.height));
        auto redrawn = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return redrawn;
    }
    if (image->imageOrientation() == UIImageOrientationUp)
        return rt::Ref<UIImage>(const_cast<UIImage*>(image));
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, image->scale()))
        return nullptr;
    image->drawInRect(CGRectMake(0, 0, size.width, size.height));
    auto upright = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return upright;
}

bool PGCamera::saveImage(
    const UIImage* image, int64_t encodingType, const NSDictionary* properties, const std::string& path)
{
    auto bitmap = image ? image->CGImage() : nullptr;
    if (!bitmap || path.empty())
        return false;
    auto destination = CGImageDestinationCreateWithURL(
        NSURL::fileURLWithPath(path).get(), encodingType == 0 ? "public.png" : "public.jpeg", 1, nullptr);
    if (!destination)
        return false;
    destination->addImage(bitmap, properties);
    return destination->finalize();
}

// ---- Crop road

void PGCamera::startCropRoad(const rt::Ref<PGImagePickerController>& picker, const rt::Ref<UIImage>& image)
{
    auto options = m_options;
    auto path = m_saveFileName;
    if (!image) {
        cropFailed(options);
        return;
    }
    auto manager = JZQPImageManager::manager();
    rt::Weak<PGCamera> weak(rt::Ref<PGCamera>(this));
    // Runs on the editor's background queue: it writes the file and takes the answer to main.
    manager->setCropSuccessCallback(rt::Block::make([weak, options, path](rt::Ref<UIImage> cropped) {
        auto image = cropped;
        bool written = cameraWriteCrop(image, *options, path.get());
        QNDCore::runInMainThread([weak, written, image, options, path] {
            if (auto self = weak.lock())
                self->cropFinished(written, image, options, path);
        });
    }));
    manager->setCropFailCallback(rt::Block::make([weak, options](rt::Ref<NSError>) {
        NSLog("照片编辑失败");
        QNDCore::runInMainThread([weak, options] {
            if (auto self = weak.lock())
                self->cropFailed(options);
        });
    }));
    manager->setCropCancelCallback(rt::Block::make([weak](rt::Id editor) {
        dsp::Queue::main().async([weak, editor] {
            if (auto self = weak.lock())
                self->cropCancelled(editor);
        });
    }));
    manager->setOriginalEditImage(image);

    auto editor = rt::make<JZPhotoSizeEditController>();
    editor->init();
    editor->setEditImage(image);
    editor->setOperationType(kCameraCropOnlyOperation);
    editor->setOption(options);
    editor->setDelegate(rt::Id(this));
    dsp::Queue::main().async([picker, editor] { picker->pushViewController(editor, false); });
}

void PGCamera::cropFinished(bool written, const rt::Ref<UIImage>& image,
    const rt::Ref<PGCameraOption>& options, const rt::Ref<NSString>& path)
{
    auto callbackId = options ? options->callbackId() : nullptr;
    if (written)
        answerSaved(path, callbackId);
    else
        toErrorCallback(callbackId, -5);
    dismissPresented(false);
    m_editCanceled = false;
    endCapture();
    auto manager = JZQPImageManager::manager();
    if (written && options && options->saveToAlbum()) {
        manager->savePhotoWithImage(image.get(), [](NSError* error, NSString*) {
            if (error)
                NSLogf(
                    "The cropped photo was not added to the library: %ld", static_cast<long>(error->code()));
        });
    }
}

void PGCamera::cropFailed(const rt::Ref<PGCameraOption>& options)
{
    toErrorCallback(options ? options->callbackId() : nullptr, -5);
    dismissImagePickerController();
}

void PGCamera::cropCancelled(const rt::Id& editor)
{
    if (auto picker = std::exchange(m_pickerController, nullptr))
        picker->setDelegate(nullptr);
    m_hasPendingOperation = false;
    m_editCanceled = true;
    if (auto command = m_command)
        captureImage(command.get());
    else
        refuse("cancel", m_options ? m_options->callbackId() : nullptr);
    // The old picker with the editor on it is no longer shown; the editor leaves it a little later.
    auto controller = rt::dynamicCast<UIViewController>(editor);
    rt::Weak<UIViewController> weakEditor(controller);
    dsp::Queue::main().after(std::chrono::seconds(1), [weakEditor] {
        auto editor = weakEditor.lock();
        auto navigation = editor ? editor->navigationController() : nullptr;
        if (navigation && navigation->topViewController() == editor)
            navigation->popViewController(false);
    });
}
