// What the gallery plug-in does with what its pickers hand back: picked photos and videos written
// to files one after another and answered once, a single picked video, and the system image
// picker's photo or movie.
//
// Every item ends in exactly one record for the collector, written or not, so a pick always
// answers and its picker is always let go: a photo whose data never loads or decodes, a write that
// fails, an export that succeeds without a file, each counts as an item without a file.
#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainThreadHold.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDPluginResult.h"
#include "platform/photos/PHImageManager.h"
#include "platform/uikit/ProgressHUD.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/capture/PGGallery.h"
#include "plugins/capture/PGGalleryPhotoData.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <system_error>

namespace {

constexpr const char* kPickedCompressQueueLabel = "com.quorbit.compressJZLubanQueue";
constexpr const char* kPickedSingleVideoPreset = "AVAssetExportPreset640x480";
// The -4 answer's text when the person chose items and the picker could download none of them.
constexpr const char* kGalleryDownloadFailedText = "Download failed";

using PickedHold = dsp::MainThreadHold<rt::Ref<PGGallery>>;
using PickedPickerHold = dsp::MainThreadHold<rt::Ref<JZQPImagePickerController>>;

rt::Ref<NSString> pickedCallbackId(const PGGallery& gallery)
{
    auto options = gallery.mOptions();
    return options ? options->callbackId() : nullptr;
}

// A failure whose message is the bare code, without an error object.
void pickedAnswerCode(PGGallery& gallery, const rt::Ref<NSString>& callbackId, long long code)
{
    gallery.toCallback(
        callbackId, QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::Error, code));
}

rt::Ref<NSDictionary> pickedRecord(long index, const rt::Ref<NSString>& file, const char* type)
{
    bool written = file && !file->utf8().empty();
    auto record = NSMutableDictionary::dictionary();
    record->setObject(NSNumber::numberWithLongLong(index), "index");
    record->setObject(NSNumber::numberWithBool(written), "state");
    record->setObject(nsstr(type), "type");
    if (written)
        record->setObject(file, "fileObj");
    return record;
}

// Hands the record of one item to the collector on the main thread; the work's hold ends there.
// `options` are those of the pick the item belongs to: a record that arrives when another pick's
// result is being collected is not that pick's, and goes nowhere.
void pickedPost(const std::shared_ptr<PickedHold>& hold, rt::Ref<PGGalleryOption> options, long index,
    rt::Ref<NSString> file, const char* type)
{
    dsp::Queue::main().async([hold, options = std::move(options), index, file = std::move(file), type] {
        auto self = hold->take();
        if (!self)
            return;
        auto current = self->mOptions();
        if (current && current != options)
            return;
        self->postNotification(pickedRecord(index, file, type).get());
    });
}

// "%@" in `format` replaced in turn by `values`.
std::string pickedFormat(std::string format, std::initializer_list<std::string> values)
{
    size_t at = 0;
    for (const auto& value : values) {
        at = format.find("%@", at);
        if (at == std::string::npos)
            break;
        format.replace(at, 2, value);
        at += value.size();
    }
    return format;
}

// "%.0f-%@-%@": the creation time in seconds since 1970, "origin" or "compressed", the library's
// file name.
std::string pickedPhotoFileName(const PHAsset& asset, bool original)
{
    auto created = asset.creationDate();
    double seconds = created ? created->timeIntervalSince1970() : 0;
    auto filename = asset.filename();
    char head[64];
    // Dates beyond what a file name needs (a hostile record) print as the extremes, never overflow.
    if (!std::isfinite(seconds))
        seconds = 0;
    std::snprintf(head, sizeof head, "%.0f", std::clamp(seconds, -1e15, 1e15));
    return std::string(head) + "-" + (original ? "origin" : "compressed") + "-"
        + (filename ? filename->utf8() : std::string());
}

// The name with its extension replaced by ".jpg".
std::string pickedJPEGName(const std::string& name)
{
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    bool hasExtension
        = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? name.substr(0, dot) : name) + ".jpg";
}

bool pickedIsHEIF(const PHAsset& asset)
{
    auto type = asset.uniformTypeIdentifier();
    std::string uti = type ? type->utf8() : std::string();
    return uti == "public.heif" || uti == "public.heic";
}

void pickedRemovePartialFile(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Whether the file at `path` is one this pick has answered already: items are written one after
// another, so every earlier item's file is in the result being collected.
bool pickedAlreadyWritten(PGGallery& gallery, const std::string& path)
{
    auto url = NSURL::fileURLWithPath(path)->absoluteString();
    std::lock_guard guard(gallery.threadLock());
    auto result = gallery.tempResultMap();
    auto files = result ? rt::dynamicCast<NSArray>(result->objectForKey("files")) : nullptr;
    for (size_t i = 0; files && i < files->count(); ++i) {
        auto file = rt::dynamicCast<NSString>(files->objectAtIndexOrNil(i));
        if (file && file->utf8() == url)
            return true;
    }
    return false;
}

// Where a picked photo goes. The same name in a later pick replaces the earlier file, but within one
// pick two items of one name (one library name and creation second, IMG_1.HEIC beside IMG_1.jpg, a
// save path naming one file) would share a file that the answer lists twice: the later item then
// gets a free name beside it.
std::optional<std::string> pickedPhotoPath(PGGallery& gallery, const std::string& savePath,
    const std::string& name, const QNDCoreAppContext* context)
{
    auto path = PTPathUtil::absolutePathSuggestedFilename(
        savePath, name, "photo_", "png", PTSameName::Allow, context);
    if (!path || !pickedAlreadyWritten(gallery, *path))
        return path;
    path = PTPathUtil::absolutePathSuggestedFilename(
        savePath, name, "photo_", "png", PTSameName::MakeUnique, context);
    if (!path || !pickedAlreadyWritten(gallery, *path))
        return path;
    // The save path names the file itself: a free name in its folder.
    auto folder = std::filesystem::path(*path).parent_path().string() + "/";
    return PTPathUtil::absolutePathSuggestedFilename(
        folder, name, "photo_", "png", PTSameName::MakeUnique, context);
}

// Writes one picked photo for the pick whose options are given and records its short path; the
// path written, or nothing.
rt::Ref<NSString> pickedWritePhoto(
    PGGallery& gallery, NSData* data, PHAsset* asset, bool original, const rt::Ref<PGGalleryOption>& options)
{
    // Without options the pick has been closed: there is no save path left to write under.
    if (!data || !asset || !options)
        return nullptr;
    std::string name = pickedPhotoFileName(*asset, original);
    rt::Ref<NSData> bytes(data);
    if (pickedIsHEIF(*asset)) {
        bytes = PGGalleryPhotoData::heifAsJPEG(bytes);
        name = pickedJPEGName(name);
    }
    std::string savePath = options->savePath() ? options->savePath()->utf8() : std::string();
    auto context = gallery.appContext();
    auto path = pickedPhotoPath(gallery, savePath, name, context.get());
    if (!bytes || !path || !PTPathUtil::allowsWritePath(*path, context.get()))
        return nullptr;
    if (!bytes->writeToFile(*path, WriteMode::InPlace)) {
        pickedRemovePartialFile(*path);
        return nullptr;
    }
    auto written = nsstr(*path);
    gallery.saveShortPath(written.get(), asset);
    return written;
}

// A copy of the file at `source` at `target`, made beside it and then renamed into place, so the
// file is never held whole in memory and a reader never sees half of it.
bool pickedCopyFile(const std::string& source, const std::string& target)
{
    std::error_code error;
    if (source.empty() || !std::filesystem::is_regular_file(source, error))
        return false;
    std::string partial = target + ".partial";
    pickedRemovePartialFile(partial);
    if (!NSFileManager::defaultManager()->copyItemAtPath(source, partial))
        return false;
    std::filesystem::rename(partial, target, error);
    if (error) {
        pickedRemovePartialFile(partial);
        return false;
    }
    return true;
}

// Waits off the main thread until the last record has been answered, then lets the picker go and
// ends the pick, unless a newer pick has taken its place meanwhile.
void pickedHoldDismissal(PGGallery& gallery, const rt::Ref<JZQPImagePickerController>& picker,
    const std::shared_ptr<dsp::Semaphore>& semaphore)
{
    auto hold = std::make_shared<PickedHold>(rt::Ref<PGGallery>(&gallery));
    auto pickerHold = std::make_shared<PickedPickerHold>(picker);
    dsp::Queue::global(dsp::Priority::Background).async([hold, pickerHold, semaphore] {
        semaphore->wait();
        dsp::Queue::main().async([hold, pickerHold, semaphore] {
            auto self = hold->take();
            auto picker = pickerHold->take();
            if (picker) {
                picker->hideProgressHUD();
                PGGallery::dismissPicker(picker.get(), true);
            }
            if (!self)
                return;
            auto current = self->pickerController();
            if (!current || current == picker)
                self->closePickerController();
            if (self->dismissPickerSemaphore() == semaphore)
                self->setDismissPickerSemaphore(nullptr);
        });
    });
}

// Every item has its record: the result goes to the page, once, and the picker's dismissal is
// released.
void pickedFinishCollecting(PGGallery& gallery)
{
    gallery.setHasPendingOperation(false);
    rt::Ref<NSDictionary> answer;
    {
        std::lock_guard guard(gallery.threadLock());
        auto result = gallery.tempResultMap();
        auto files = result ? rt::dynamicCast<NSArray>(result->objectForKey("files")) : nullptr;
        if (files && files->count() > 0) {
            // A copy goes out: the collected result is emptied at once for the next pick.
            auto copy = NSMutableDictionary::dictionary();
            copy->setObject(result->objectForKey("multiple"), "multiple");
            auto list = NSMutableArray::array();
            for (size_t i = 0; i < files->count(); ++i)
                list->addObject(files->objectAtIndexOrNil(i));
            copy->setObject(list, "files");
            answer = copy;
        }
        gallery.setTempResultMap(nullptr);
    }
    if (auto semaphore = gallery.dismissPickerSemaphore())
        semaphore->signal();
    auto callbackId = pickedCallbackId(gallery);
    if (answer)
        gallery.toSucessCallback(callbackId, answer);
    else
        pickedAnswerCode(gallery, callbackId, -5);
}

// A record that arrives after its pick was closed: nothing is scheduled or answered any more, the
// result is dropped and the picker's dismissal let go.
void pickedStopClosedPick(PGGallery& gallery)
{
    gallery.setHasPendingOperation(false);
    {
        std::lock_guard guard(gallery.threadLock());
        gallery.setTempResultMap(nullptr);
    }
    if (auto semaphore = gallery.dismissPickerSemaphore())
        semaphore->signal();
}

// A failed export: the user decides in the download-failed alert whether it is tried again.
void pickedOfferVideoRetry(
    PGGallery& gallery, const rt::Ref<PGGalleryOption>& options, const rt::Id& asset, long index)
{
    auto semaphore = std::make_shared<dsp::Semaphore>();
    gallery.setIcloudfailedsemaphore(semaphore);
    auto hold = std::make_shared<PickedHold>(rt::Ref<PGGallery>(&gallery));
    if (!UIApplication::sharedApplication()->keyWindow() || !options || gallery.mOptions() != options) {
        // Nowhere to ask, or no pick left to ask for: the video is skipped as if the user had
        // chosen Cancel.
        gallery.setIcloudfailedsemaphore(nullptr);
        pickedPost(hold, options, index, nullptr, "video");
        return;
    }
    // Each alert asks afresh: an earlier alert's Retry is no answer to this one.
    gallery.setBReturyDownload(false);
    auto text = [](const char* key) { return JZLocalizable::userLocalizedStringForKey(nsstr(key))->utf8(); };
    auto alert
        = rt::make<UIAlertView>(text("download failed"), text("File download failed, try to download again?"),
            rt::Id(rt::Ref<PGGallery>(&gallery)), text("Cancel"), std::vector<std::string> { text("Retry") });
    gallery.setDownloadFailedAlert(alert);
    alert->show();
    dsp::Queue::global(dsp::Priority::Background).async([hold, options, semaphore, asset, index] {
        semaphore->wait();
        dsp::Queue::main().async([hold, options, semaphore, asset, index] {
            if (!hold->get())
                return;
            if (hold->get()->bReturyDownload() && hold->get()->mOptions() == options) {
                auto self = hold->take();
                self->downloadVideo(asset, index);
                if (self->icloudfailedsemaphore() == semaphore)
                    self->setIcloudfailedsemaphore(nullptr);
                return;
            }
            pickedPost(hold, options, index, nullptr, "video");
        });
    });
}

} // namespace

// ---- Picked photos (and videos) to files

void PGGallery::imagePickerControllerDidFinishPickingPhotos(
    JZQPImagePickerController* picker, rt::Id photos, rt::Id assets, bool isSelectOriginalPhoto, rt::Id)
{
    setHasPendingOperation(false);
    auto assetList = NSMutableArray::array();
    if (auto given = rt::dynamicCast<NSArray>(assets)) {
        for (size_t i = 0; i < given->count(); ++i)
            assetList->addObject(given->objectAtIndexOrNil(i));
    }
    setSelectedAssets(assetList);
    setIsSelectOriginalPhoto(isSelectOriginalPhoto);
    {
        std::lock_guard guard(threadLock());
        setTempResultMap(nullptr);
    }

    // The dismissal waits for the answer; it is set up first, since a result without items ends
    // at once.
    auto semaphore = std::make_shared<dsp::Semaphore>();
    setDismissPickerSemaphore(semaphore);
    pickedHoldDismissal(*this, rt::Ref<JZQPImagePickerController>(picker), semaphore);

    auto photoList = rt::dynamicCast<NSArray>(photos);
    if (!photoList || photoList->count() == 0) {
        // One answer, and nothing of such a result is written. Items chosen and none handed over:
        // the picker left out every one whose picture it could not have. Only a download can fail
        // for an item kept in the cloud; a local picture that cannot be read gets the bare code.
        bool fromCloud = false;
        if (picker) {
            for (const auto& model : picker->selectedModels()) {
                auto asset = model ? model->asset() : nullptr;
                fromCloud = fromCloud || (asset && asset->record().cloud);
            }
        }
        if (fromCloud)
            toErrorCallback(pickedCallbackId(*this), -4, nsstr(kGalleryDownloadFailedText));
        else
            pickedAnswerCode(*this, pickedCallbackId(*this), -4);
        semaphore->signal();
        return;
    }
    if (assetList->count() == 0) {
        pickedFinishCollecting(*this);
        return;
    }
    scheduleDownLoadAssets(assetList->objectAtIndexOrNil(0), 0);
}

void PGGallery::scheduleDownLoadAssets(rt::Id asset, long index)
{
    auto photo = rt::dynamicCast<PHAsset>(asset);
    if (!photo) {
        // Not a library item: nothing to write, but the pick goes on.
        pickedPost(
            std::make_shared<PickedHold>(rt::Ref<PGGallery>(this)), mOptions(), index, nullptr, "photo");
        return;
    }
    switch (JZQPImageManager::getAssetType(photo.get())) {
    case JZQPAssetModelMediaTypePhoto:
    case JZQPAssetModelMediaTypePhotoGif:
        downloadImage(asset, index);
        return;
    case JZQPAssetModelMediaTypeLivePhoto:
    case JZQPAssetModelMediaTypeVideo:
    case JZQPAssetModelMediaTypeAudio:
        downloadVideo(asset, index);
        return;
    }
    pickedPost(std::make_shared<PickedHold>(rt::Ref<PGGallery>(this)), mOptions(), index, nullptr, "photo");
}

void PGGallery::downloadImage(rt::Id asset, long index)
{
    auto photo = rt::dynamicCast<PHAsset>(asset);
    auto hold = std::make_shared<PickedHold>(rt::Ref<PGGallery>(this));
    bool original = isSelectOriginalPhoto();
    // The pick's own options travel with the item: once the pick is closed its items write nothing.
    auto options = mOptions();
    auto keep = options && options->crop() && options->cropWidth() != 0 && options->cropHeight() != 0
        ? PGGalleryKeepData::Yes
        : PGGalleryKeepData::No;
    // The library answers a data request once; the guard makes sure the collector hears of this
    // item once whatever it does.
    auto posted = std::make_shared<std::atomic<bool>>(false);
    auto finish = [hold, options, posted, index](rt::Ref<NSString> path) {
        if (!posted->exchange(true))
            pickedPost(hold, options, index, std::move(path), "photo");
    };
    if (!options) {
        finish(nullptr);
        return;
    }
    // The hold keeps the gallery until this item's record is posted, after its last use here.
    PGGallery* gallery = this;
    auto requestID = JZQPImageManager::manager()->requestImageDataForAsset(photo.get(),
        [gallery, finish, posted, photo, original, keep, options](
            NSData* data, NSString*, UIImageOrientation, NSDictionary*) {
            if (posted->load())
                return;
            if (!data) {
                finish(nullptr);
                return;
            }
            if (original) {
                finish(pickedWritePhoto(*gallery, data, photo.get(), true, options));
                return;
            }
            rt::Ref<NSData> bytes(data);
            dsp::Queue::concurrent(kPickedCompressQueueLabel)
                .async([gallery, finish, photo, bytes, keep, options] {
                    auto compressed = PGGalleryPhotoData::compressedData(bytes, keep);
                    finish(compressed
                            ? pickedWritePhoto(*gallery, compressed.get(), photo.get(), false, options)
                            : nullptr);
                });
        },
        {});
    if (requestID == PHInvalidImageRequestID)
        finish(nullptr);
}

rt::Ref<NSString> PGGallery::saveImageAsset(NSData* data, PHAsset* asset, bool isSelectOriginalPhoto)
{
    return pickedWritePhoto(*this, data, asset, isSelectOriginalPhoto, mOptions());
}

void PGGallery::downloadVideo(rt::Id asset, long index)
{
    auto manager = JZQPImageManager::manager();
    manager->setIsSelectOriginalPhoto(isSelectOriginalPhoto());
    auto hold = std::make_shared<PickedHold>(rt::Ref<PGGallery>(this));
    auto options = mOptions();
    if (!options) {
        pickedPost(hold, options, index, nullptr, "video");
        return;
    }
    manager->getVideoOutputPathWithAsset(
        asset.get(),
        [hold, options, index](NSString* path) {
            // A success without a file counts as an item without one.
            pickedPost(hold, options, index, rt::Ref<NSString>(path), "video");
        },
        [hold, options, asset, index](NSString* message, NSError* error) {
            NSLog(pickedFormat(
                JZLocalizable::devLocalizedStringForKey(nsstr("Video export failed: %@,error:%@"))->utf8(),
                { message ? message->utf8() : std::string(),
                    error ? error->localizedDescription()->utf8() : "" }));
            dsp::Queue::main().async([hold, options, asset, index] {
                if (auto self = hold->take())
                    pickedOfferVideoRetry(*self, options, asset, index);
            });
        });
}

void PGGallery::alertViewDidDismissWithButtonIndex(UIAlertView* alert, long buttonIndex)
{
    if (alert && downloadFailedAlert().get() == alert)
        setDownloadFailedAlert(nullptr);
    if (buttonIndex == 0)
        setBReturyDownload(false);
    else if (buttonIndex == 1)
        setBReturyDownload(true);
    if (auto semaphore = icloudfailedsemaphore())
        semaphore->signal();
}

void PGGallery::postNotification(NSDictionary* record)
{
    if (!record)
        return;
    if (!mOptions()) {
        pickedStopClosedPick(*this);
        return;
    }
    long long index = 0;
    {
        std::lock_guard guard(threadLock());
        auto result = tempResultMap();
        if (!result) {
            auto options = mOptions();
            result = NSMutableDictionary::dictionary();
            result->setObject(NSNumber::numberWithBool(options && options->multiple()), "multiple");
            result->setObject(NSMutableArray::array(), "files");
            setTempResultMap(result);
        }
        auto state = rt::dynamicCast<NSNumber>(record->objectForKey("state"));
        auto file = rt::dynamicCast<NSString>(record->objectForKey("fileObj"));
        auto files = rt::dynamicCast<NSMutableArray>(result->objectForKey("files"));
        if (state && state->boolValue() && file && files) {
            std::string text = file->utf8();
            files->addObject(text.find("file://") != std::string::npos
                    ? file
                    : nsstr(NSURL::fileURLWithPath(text)->absoluteString()));
        }
        if (auto number = rt::dynamicCast<NSNumber>(record->objectForKey("index")))
            index = number->longLongValue();
    }
    auto assets = selectedAssets();
    size_t count = assets ? assets->count() : 0;
    if (index >= -1 && static_cast<unsigned long long>(index + 1) < count) {
        scheduleDownLoadAssets(
            assets->objectAtIndexOrNil(static_cast<size_t>(index + 1)), static_cast<long>(index + 1));
        return;
    }
    pickedFinishCollecting(*this);
}

// ---- One picked video

void PGGallery::imagePickerControllerDidFinishPickingVideo(
    JZQPImagePickerController* picker, rt::Id, rt::Id asset, bool isSelectOriginalPhoto)
{
    auto assetList = NSMutableArray::array();
    if (asset)
        assetList->addObject(asset);
    setSelectedAssets(assetList);
    auto options = mOptions();
    bool multiple = options && options->multiple();
    auto callbackId = options ? options->callbackId() : nullptr;
    setHasPendingOperation(false);
    auto manager = JZQPImageManager::manager();
    manager->setIsSelectOriginalPhoto(isSelectOriginalPhoto);
    auto hold = std::make_shared<PickedHold>(rt::Ref<PGGallery>(this));
    auto pickerHold = std::make_shared<PickedPickerHold>(rt::Ref<JZQPImagePickerController>(picker));
    manager->getVideoOutputPathWithAsset(
        asset.get(), kPickedSingleVideoPreset,
        [hold, pickerHold, multiple, callbackId](NSString* path) {
            rt::Ref<NSString> file(path);
            dsp::Queue::main().async([hold, pickerHold, multiple, callbackId, file] {
                auto self = hold->take();
                if (auto picker = pickerHold->take()) {
                    picker->hideProgressHUD();
                    PGGallery::dismissPicker(picker.get(), true);
                }
                if (!self)
                    return;
                if (!file || file->utf8().empty()) {
                    pickedAnswerCode(*self, callbackId, -5);
                    return;
                }
                // The exporter's text as it is, not turned into a file URL.
                auto files = NSMutableArray::array();
                files->addObject(file);
                auto result = NSMutableDictionary::dictionary();
                result->setObject(NSNumber::numberWithBool(multiple), "multiple");
                result->setObject(files, "files");
                self->toSucessCallback(callbackId, result);
            });
        },
        [hold, pickerHold, callbackId](NSString* message, NSError* error) {
            NSLog(pickedFormat(
                JZLocalizable::devLocalizedStringForKey(nsstr("Video export failed: %@,error:%@"))->utf8(),
                { message ? message->utf8() : std::string(),
                    error ? error->localizedDescription()->utf8() : "" }));
            dsp::Queue::main().async([hold, pickerHold, callbackId] {
                if (auto self = hold->take())
                    self->toErrorCallback(callbackId, 1);
                if (auto picker = pickerHold->take())
                    PGGallery::dismissPicker(picker.get(), true);
            });
        });
}

// ---- The system image picker's result

rt::Ref<ProgressHUD> PGGallery::showWaiting()
{
    auto window = UIApplication::sharedApplication()->keyWindow();
    return window ? ProgressHUD::showHUDAddedTo(window.get(), true) : nullptr;
}

void PGGallery::imagePickerControllerDidFinishPickingMediaWithInfo(
    UIImagePickerController*, NSDictionary* info)
{
    auto hud = std::make_shared<dsp::MainThreadHold<rt::Ref<ProgressHUD>>>(showWaiting());
    auto hold = std::make_shared<PickedHold>(rt::Ref<PGGallery>(this));
    auto mediaType
        = info ? rt::dynamicCast<NSString>(info->objectForKey(UIImagePickerControllerMediaType)) : nullptr;
    std::string type = mediaType ? mediaType->utf8() : std::string();
    auto image
        = info ? rt::dynamicCast<UIImage>(info->objectForKey(UIImagePickerControllerOriginalImage)) : nullptr;
    auto movie = info ? rt::dynamicCast<NSURL>(info->objectForKey(UIImagePickerControllerMediaURL)) : nullptr;
    auto options = mOptions();
    std::string savePath = options && options->savePath() ? options->savePath()->utf8() : std::string();
    auto callbackId = options ? options->callbackId() : nullptr;
    auto context = appContext();
    dsp::Queue::global().async([hold, hud, type, image, movie, savePath, callbackId, context] {
        bool written = false;
        std::optional<std::string> path;
        // Without data or a place for it there is no file to answer with.
        if (type == kUTTypeImage) {
            auto upright = image ? image->uprightImage() : nullptr;
            auto data = upright ? UIImagePNGRepresentation(upright.get()) : nullptr;
            path = PTPathUtil::absolutePathPrefix(
                savePath, "photo_", "png", PTSameName::MakeUnique, context.get());
            written = data && path && PTPathUtil::allowsWritePath(*path, context.get())
                && data->writeToFile(*path, WriteMode::Atomically);
        } else if (type == kUTTypeMovie) {
            // A movie can be far larger than memory: copied file to file.
            path = PTPathUtil::absolutePathPrefix(
                savePath, "video_", "mov", PTSameName::MakeUnique, context.get());
            written = movie && movie->isFileURL() && path && PTPathUtil::allowsWritePath(*path, context.get())
                && pickedCopyFile(movie->path(), *path);
        }
        rt::Ref<NSString> file = written ? nsstr(*path) : nullptr;
        dsp::Queue::main().async([hold, hud, callbackId, file] {
            if (auto waiting = hud->take()) {
                waiting->hideAnimated(false);
                waiting->removeFromSuperview();
            }
            auto self = hold->take();
            if (!self)
                return;
            self->dismissImagePickerController();
            if (file) {
                auto files = NSMutableArray::array();
                files->addObject(nsstr(NSURL::fileURLWithPath(file->utf8())->absoluteString()));
                auto result = NSMutableDictionary::dictionary();
                result->setObject(NSNumber::numberWithBool(false), "multiple");
                result->setObject(files, "files");
                self->toSucessCallback(callbackId, result);
            } else {
                pickedAnswerCode(*self, callbackId, -5);
            }
            self->closePickerController();
        });
    });
}
