#include "picker/JZQPImageManager.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/photos/PHAssetChangeRequest.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIScreen.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// The screen metrics picture sizes come from: written on main, read by requests from any thread.
std::atomic<double> gJZQPScreenWidth { 0 };
std::atomic<double> gJZQPScreenScale { 2.0 };
std::atomic<double> gJZQPThumbnailSide { 0 };

// Without a shared configuration both kinds pass.
bool jzqpConfigFlag(std::string_view key)
{
    auto value = JZQPImageManager::pickerConfigNumber(key);
    return !value || value->boolValue();
}

rt::Ref<PHFetchOptions> jzqpFetchOptions(bool allowPickingVideo, bool allowPickingImage, bool sortAscending)
{
    auto options = rt::make<PHFetchOptions>();
    if (!allowPickingVideo)
        options->setPredicate(
            NSPredicate::predicateWithFormat("mediaType == %ld", long { PHAssetMediaTypeImage }));
    // Replaces the one above: with both kinds refused only videos are fetched, and the model filter
    // then drops them all.
    if (!allowPickingImage)
        options->setPredicate(
            NSPredicate::predicateWithFormat("mediaType == %ld", long { PHAssetMediaTypeVideo }));
    if (!sortAscending)
        options->setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("creationDate", false) });
    return options;
}

} // namespace

rt::Ref<NSNumber> JZQPImageManager::pickerConfigNumber(std::string_view key)
{
    // The configuration lives with the picker controller, above this library: it is reached by
    // name, and its values are read boxed so that any scalar type of theirs reads.
    auto* cls = rt::Class::named("JZQPImagePickerConfig");
    auto shared = rt::sel("sharedInstance");
    if (!cls || !rt::respondsTo(cls, shared))
        return nullptr;
    auto config = rt::send<rt::Id>(cls, shared);
    if (!config || !rt::respondsTo(config, rt::sel(key)))
        return nullptr;
    return rt::dynamicCast<NSNumber>(valueForKey(config.get(), key));
}

rt::Ref<JZQPImageManager> JZQPImageManager::manager()
{
    // A function-local static is made once under the compiler's own guard, whichever thread asks.
    static auto* shared = [] {
        auto* made = new rt::Ref<JZQPImageManager>(rt::make<JZQPImageManager>());
        (*made)->configQPScreenWidth();
        return made;
    }();
    return *shared;
}

void JZQPImageManager::configQPScreenWidth()
{
    double width = UIScreen::mainScreen()->bounds().size.width;
    gJZQPScreenWidth = width;
    gJZQPScreenScale = width > 700 ? 1.5 : 2.0;
}

double JZQPImageManager::qpScreenWidth()
{
    return gJZQPScreenWidth;
}

double JZQPImageManager::qpScreenScale()
{
    return gJZQPScreenScale;
}

CGSize JZQPImageManager::assetGridThumbnailSize()
{
    double side = gJZQPThumbnailSide;
    return { side, side };
}

void JZQPImageManager::setPhotoWidth(double width)
{
    m_photoWidth = width;
    gJZQPScreenWidth = width / 2;
}

void JZQPImageManager::setColumnNumber(int64_t columns)
{
    configQPScreenWidth();
    m_columnNumber = columns;
    // The controller clamps to 2 … 6; a caller that does not must not divide by nothing.
    double count = static_cast<double>(std::max<int64_t>(columns, 1));
    double side = gJZQPScreenScale * ((gJZQPScreenWidth - 8 - 4) / count - 4);
    gJZQPThumbnailSide = std::max(side, 0.0);
}

rt::Ref<PHCachingImageManager> JZQPImageManager::cachingImageManager() const
{
    std::lock_guard guard(m_lock);
    return m_cachingImageManager;
}

void JZQPImageManager::setCachingImageManager(rt::Ref<PHCachingImageManager> manager)
{
    std::lock_guard guard(m_lock);
    m_cachingImageManager = std::move(manager);
}

rt::Id JZQPImageManager::pickerDelegate() const
{
    std::lock_guard guard(m_lock);
    return m_pickerDelegate.lock();
}

void JZQPImageManager::setPickerDelegate(const rt::Id& delegate)
{
    std::lock_guard guard(m_lock);
    m_pickerDelegate = delegate;
}

#define JZQP_LOCKED_MEMBER(Type, getter, setter, member)                                                     \
    Type JZQPImageManager::getter() const                                                                    \
    {                                                                                                        \
        std::lock_guard guard(m_lock);                                                                       \
        return member;                                                                                       \
    }                                                                                                        \
    void JZQPImageManager::setter(Type value)                                                                \
    {                                                                                                        \
        Type old;                                                                                            \
        {                                                                                                    \
            std::lock_guard guard(m_lock);                                                                   \
            old = std::exchange(member, std::move(value));                                                   \
        }                                                                                                    \
    }

// The old value is let go outside the lock: releasing a block may release what it captured, which
// may ask the manager again.
JZQP_LOCKED_MEMBER(rt::Ref<PGBaseOption>, option, setOption, m_option)
JZQP_LOCKED_MEMBER(rt::Ref<rt::Block>, cropSuccessCallback, setCropSuccessCallback, m_cropSuccessCallback)
JZQP_LOCKED_MEMBER(rt::Ref<rt::Block>, cropFailCallback, setCropFailCallback, m_cropFailCallback)
JZQP_LOCKED_MEMBER(rt::Ref<rt::Block>, cropCancelCallback, setCropCancelCallback, m_cropCancelCallback)
JZQP_LOCKED_MEMBER(rt::Ref<UIImage>, originalEditImage, setOriginalEditImage, m_originalEditImage)
JZQP_LOCKED_MEMBER(rt::Ref<NSString>, filename, setFilename, m_filename)

#undef JZQP_LOCKED_MEMBER

rt::Ref<rt::Block> JZQPImageManager::takeCropSuccessCallback()
{
    std::lock_guard guard(m_lock);
    return std::exchange(m_cropSuccessCallback, nullptr);
}

rt::Ref<rt::Block> JZQPImageManager::takeCropFailCallback()
{
    std::lock_guard guard(m_lock);
    return std::exchange(m_cropFailCallback, nullptr);
}

rt::Ref<NSError> JZQPCropError()
{
    return NSError::error("kiv.crop.error", -1);
}

// ---- Authorisation.

PHAuthorizationStatus JZQPImageManager::authorizationStatus()
{
    return PHPhotoLibrary::authorizationStatus();
}

bool JZQPImageManager::authorizationStatusAuthorized()
{
    auto status = authorizationStatus();
    if (status == PHAuthorizationStatusNotDetermined)
        requestAuthorizationWithCompletion(nullptr);
    return status == PHAuthorizationStatusAuthorized;
}

void JZQPImageManager::requestAuthorizationWithCompletion(std::function<void()> completion)
{
    dsp::Queue::global().async([completion = std::move(completion)]() mutable {
        PHPhotoLibrary::requestAuthorization(
            [completion = std::move(completion)](PHAuthorizationStatus) mutable {
                dsp::Queue::main().async([completion = std::move(completion)] {
                    if (completion)
                        completion();
                });
            });
    });
}

// ---- Albums.

void JZQPImageManager::getCameraRollAlbum(bool allowPickingVideo, bool allowPickingImage,
    bool needFetchAssets, const std::function<void(JZQPAlbumModel*)>& completion)
{
    auto options = jzqpFetchOptions(allowPickingVideo, allowPickingImage, m_sortAscendingByModificationDate);
    auto smartAlbums = PHAssetCollection::fetchAssetCollectionsWithType(
        PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeAny, nullptr);
    for (const auto& object : smartAlbums->objects()) {
        auto collection = rt::dynamicCast<PHAssetCollection>(object);
        if (!collection || collection->estimatedAssetCount() == 0 || !isCameraRollAlbum(collection.get()))
            continue;
        auto result = PHAsset::fetchAssetsInAssetCollection(collection.get(), options.get());
        auto model = modelWithResult(result, collection->localizedTitle(), true, needFetchAssets);
        if (completion)
            completion(model.get());
        return;
    }
}

void JZQPImageManager::getAllAlbums(bool allowPickingVideo, bool allowPickingImage, bool needFetchAssets,
    const std::function<void(const std::vector<rt::Ref<JZQPAlbumModel>>&)>& completion)
{
    auto options = jzqpFetchOptions(allowPickingVideo, allowPickingImage, m_sortAscendingByModificationDate);
    const rt::Ref<PHFetchResult> fetches[] = {
        PHAssetCollection::fetchAssetCollectionsWithType(
            PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumMyPhotoStream, nullptr),
        PHAssetCollection::fetchAssetCollectionsWithType(
            PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeAny, nullptr),
        PHCollection::fetchTopLevelUserCollectionsWithOptions(nullptr),
        PHAssetCollection::fetchAssetCollectionsWithType(
            PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumSyncedAlbum, nullptr),
        PHAssetCollection::fetchAssetCollectionsWithType(
            PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumCloudShared, nullptr),
    };
    auto delegate = pickerDelegate();
    auto askAlbum = rt::sel("isAlbumCanSelect:result:");
    bool delegateAsks = delegate && rt::respondsTo(delegate, askAlbum);

    std::vector<rt::Ref<JZQPAlbumModel>> albums;
    for (const auto& fetch : fetches) {
        if (!fetch)
            continue;
        for (const auto& object : fetch->objects()) {
            // Folders among the user collections are skipped, not descended into.
            auto collection = rt::dynamicCast<PHAssetCollection>(object);
            if (!collection || collection->estimatedAssetCount() == 0)
                continue;
            auto result = PHAsset::fetchAssetsInAssetCollection(collection.get(), options.get());
            if (!result || result->count() < 1)
                continue;
            auto title = collection->localizedTitle();
            if (delegateAsks && !rt::send<bool>(delegate, askAlbum, title, result))
                continue;
            auto subtype = collection->assetCollectionSubtype();
            if (subtype == PHAssetCollectionSubtypeSmartAlbumAllHidden || subtype == 1000000201)
                continue;
            if (isCameraRollAlbum(collection.get()))
                albums.insert(albums.begin(), modelWithResult(result, title, true, needFetchAssets));
            else
                albums.push_back(modelWithResult(result, title, false, needFetchAssets));
        }
    }
    if (completion)
        completion(albums);
}

bool JZQPImageManager::isCameraRollAlbum(const rt::Object* collection)
{
    auto* album = dynamic_cast<const PHAssetCollection*>(collection);
    return album && album->assetCollectionSubtype() == PHAssetCollectionSubtypeSmartAlbumUserLibrary;
}

rt::Ref<JZQPAlbumModel> JZQPImageManager::modelWithResult(
    rt::Ref<PHFetchResult> result, rt::Ref<NSString> name, bool isCameraRoll, bool needFetchAssets)
{
    auto model = rt::make<JZQPAlbumModel>();
    model->setResult(result, needFetchAssets);
    model->setName(std::move(name));
    model->setIsCameraRoll(isCameraRoll);
    model->setCount(result ? static_cast<int64_t>(result->count()) : 0);
    return model;
}

// ---- Assets.

void JZQPImageManager::getAssetsFromFetchResult(
    const rt::Object* result, const std::function<void(const Models&)>& completion)
{
    getAssetsFromFetchResult(
        result, jzqpConfigFlag("allowPickingVideo"), jzqpConfigFlag("allowPickingImage"), completion);
}

void JZQPImageManager::getAssetsFromFetchResult(const rt::Object* result, bool allowPickingVideo,
    bool allowPickingImage, const std::function<void(const Models&)>& completion)
{
    auto* fetch = dynamic_cast<const PHFetchResult*>(result);
    if (!fetch)
        return;
    Models models;
    for (const auto& object : fetch->objects()) {
        auto asset = rt::dynamicCast<PHAsset>(object);
        if (!asset)
            continue;
        if (auto model = assetModelWithAsset(asset, allowPickingVideo, allowPickingImage))
            models.push_back(std::move(model));
    }
    if (completion)
        completion(models);
}

rt::Ref<JZQPAssetModel> JZQPImageManager::assetModelWithAsset(
    rt::Ref<PHAsset> asset, bool allowPickingVideo, bool allowPickingImage)
{
    if (!asset)
        return nullptr;
    auto delegate = pickerDelegate();
    auto askAsset = rt::sel("isAssetCanSelect:");
    if (delegate && rt::respondsTo(delegate, askAsset) && !rt::send<bool>(delegate, askAsset, asset))
        return nullptr;
    auto type = getAssetType(asset.get());
    if (type == JZQPAssetModelMediaTypeVideo && !allowPickingVideo)
        return nullptr;
    if ((type == JZQPAssetModelMediaTypePhoto || type == JZQPAssetModelMediaTypePhotoGif)
        && !allowPickingImage)
        return nullptr;
    if (m_hideWhenCanNotSelect && !isPhotoSelectableWithAsset(asset.get()))
        return nullptr;
    int64_t seconds = 0;
    if (type == JZQPAssetModelMediaTypeVideo) {
        // Whole seconds as the duration text rounds them ("%0.0f"); a duration that is no number
        // counts as none.
        double duration = asset->duration();
        if (std::isfinite(duration))
            seconds = static_cast<int64_t>(std::nearbyint(std::clamp(duration, -1e15, 1e15)));
    }
    return JZQPAssetModel::modelWithAsset(asset, type, getNewTimeFromDurationSecond(seconds));
}

JZQPAssetModelMediaType JZQPImageManager::getAssetType(const PHAsset* asset)
{
    if (!asset)
        return JZQPAssetModelMediaTypePhoto;
    switch (asset->mediaType()) {
    case PHAssetMediaTypeVideo:
        return JZQPAssetModelMediaTypeVideo;
    case PHAssetMediaTypeAudio:
        return JZQPAssetModelMediaTypeAudio;
    case PHAssetMediaTypeImage: {
        auto name = asset->filename();
        if (name && name->utf8().ends_with("GIF"))
            return JZQPAssetModelMediaTypePhotoGif;
        return JZQPAssetModelMediaTypePhoto;
    }
    default:
        return JZQPAssetModelMediaTypePhoto;
    }
}

rt::Ref<NSString> JZQPImageManager::getNewTimeFromDurationSecond(int64_t seconds)
{
    char text[64];
    if (seconds <= 9) {
        std::snprintf(text, sizeof text, "0:0%lld", static_cast<long long>(seconds));
    } else if (seconds <= 59) {
        std::snprintf(text, sizeof text, "0:%lld", static_cast<long long>(seconds));
    } else {
        long long minutes = seconds / 60;
        long long rest = seconds % 60;
        std::snprintf(text, sizeof text, rest <= 9 ? "%lld:0%lld" : "%lld:%lld", minutes, rest);
    }
    return nsstr(text);
}

bool JZQPImageManager::isPhotoSelectableWithAsset(const PHAsset* asset) const
{
    if (!asset)
        return false;
    CGSize size = photoSizeWithAsset(asset);
    return !(size.width < static_cast<double>(m_minPhotoWidthSelectable)
        || size.height < static_cast<double>(m_minPhotoHeightSelectable));
}

CGSize JZQPImageManager::photoSizeWithAsset(const PHAsset* asset)
{
    if (!asset)
        return {};
    return { static_cast<double>(asset->pixelWidth()), static_cast<double>(asset->pixelHeight()) };
}

std::string JZQPImageManager::getAssetIdentifier(const PHAsset* asset)
{
    return asset ? asset->identifier() : std::string();
}

bool JZQPImageManager::isAssetsArray(const std::vector<rt::Ref<PHAsset>>& assets, const PHAsset* asset)
{
    if (!asset)
        return false;
    for (const auto& each : assets)
        if (each && each->isEqual(asset))
            return true;
    return false;
}

// ---- Picture requests.

// What one picture request's deliveries share: the latest picture, the progress the download
// reached. The deliveries come one after another on the library's queue; the lock is for the
// checkers that watch threads.
struct JZQPPhotoRequestState final {
    std::mutex lock;
    rt::Ref<UIImage> latest;
    double progress { 0 };
    // A library may answer "in the cloud" more than once (a degraded answer, then the final one):
    // one download per request, so the caller's completion never runs twice.
    bool downloading { false };
};

// A download's request id, which its progress handler needs to stop it. The caller may ask to
// stop in a progress call that runs before the library's request call has returned the id: the
// stop is kept and the request cancelled as soon as the id is known.
struct JZQPCloudRequest final {
    std::mutex lock;
    PHImageRequestID requestID { PHInvalidImageRequestID };
    bool stopped { false };

    void stop()
    {
        PHImageRequestID known = PHInvalidImageRequestID;
        {
            std::lock_guard guard(lock);
            stopped = true;
            known = requestID;
        }
        if (known != PHInvalidImageRequestID)
            PHImageManager::defaultManager()->cancelImageRequest(known);
    }
    PHImageRequestID setRequestID(PHImageRequestID id)
    {
        bool cancel = false;
        {
            std::lock_guard guard(lock);
            requestID = id;
            cancel = stopped;
        }
        if (cancel && id != PHInvalidImageRequestID)
            PHImageManager::defaultManager()->cancelImageRequest(id);
        return id;
    }
};

namespace {

bool jzqpInfoFlag(const NSDictionary* info, std::string_view key)
{
    if (!info)
        return false;
    auto number = rt::dynamicCast<NSNumber>(info->objectForKey(key));
    return number && number->boolValue();
}

rt::Ref<NSError> jzqpInfoError(const NSDictionary* info)
{
    return info ? rt::dynamicCast<NSError>(info->objectForKey(PHImageErrorKey)) : nullptr;
}

// The caller's progress handler, always on main. The stop flag the caller sets there cannot reach
// the library's own flag in time, so it cancels the request instead.
JZQPImageManager::ProgressHandler jzqpProgressOnMain(
    JZQPImageManager::ProgressHandler handler, std::shared_ptr<JZQPCloudRequest> request)
{
    if (!handler)
        return nullptr;
    return [handler, request](double progress, NSError* error, bool*, NSDictionary* info) {
        dsp::Queue::main().async([handler, request, progress, error = rt::Ref<NSError>(error),
                                     info = rt::Ref<NSDictionary>(info)] {
            bool stop = false;
            handler(progress, error.get(), &stop, info.get());
            if (stop && request)
                request->stop();
        });
    };
}

double jzqpBoundedSide(double side)
{
    if (!(side > 1))
        return 1;
    return std::min(side, static_cast<double>(cg::kMaximumBitmapSide));
}

} // namespace

PHImageRequestID JZQPImageManager::getPhotoWithAsset(const PHAsset* asset, PhotoCompletion completion)
{
    return getPhotoWithAsset(asset, defaultPhotoWidth(), std::move(completion), nullptr, true);
}

PHImageRequestID JZQPImageManager::getPhotoWithAsset(
    const PHAsset* asset, double photoWidth, PhotoCompletion completion)
{
    return getPhotoWithAsset(asset, photoWidth, std::move(completion), nullptr, true);
}

PHImageRequestID JZQPImageManager::getPhotoWithAsset(const PHAsset* asset, PhotoCompletion completion,
    ProgressHandler progressHandler, bool networkAccessAllowed)
{
    return getPhotoWithAsset(
        asset, defaultPhotoWidth(), std::move(completion), std::move(progressHandler), networkAccessAllowed);
}

CGSize JZQPImageManager::photoTargetSize(const PHAsset* asset, double photoWidth) const
{
    // A width that is no number asks for the smallest picture.
    if (!(photoWidth >= 0))
        photoWidth = 0;
    if (photoWidth < qpScreenWidth() && photoWidth < m_photoPreviewMaxWidth)
        return assetGridThumbnailSize();
    CGSize pixels = photoSizeWithAsset(asset);
    // Audio is 0 × 0 and a broken record may have no height: such a picture counts as square
    // rather than dividing by nothing.
    double ratio = pixels.width > 0 && pixels.height > 0 ? pixels.width / pixels.height : 1;
    double width = photoWidth * qpScreenScale() * 1.5;
    if (ratio > 1.8)
        width *= ratio;
    if (ratio < 0.2)
        width *= 0.5;
    double height = width / ratio;
    // The library never enlarges a picture; the bound only keeps a hostile width finite.
    return { jzqpBoundedSide(width), jzqpBoundedSide(height) };
}

PHImageRequestID JZQPImageManager::getPhotoWithAsset(const PHAsset* asset, double photoWidth,
    PhotoCompletion completion, ProgressHandler progressHandler, bool networkAccessAllowed)
{
    return getPhotoWithAsset(
        asset, photoWidth, std::move(completion), std::move(progressHandler), networkAccessAllowed, nullptr);
}

PHImageRequestID JZQPImageManager::getPhotoWithAsset(const PHAsset* asset, double photoWidth,
    PhotoCompletion completion, ProgressHandler progressHandler, bool networkAccessAllowed,
    std::function<void()> failure)
{
    if (!asset)
        return PHInvalidImageRequestID;
    CGSize target = photoTargetSize(asset, photoWidth);
    auto options = rt::make<PHImageRequestOptions>();
    options->resizeMode = PHImageRequestOptionsResizeModeFast;
    auto state = std::make_shared<JZQPPhotoRequestState>();
    rt::Ref<PHAsset> kept(const_cast<PHAsset*>(asset));
    rt::Ref<JZQPImageManager> self(this);
    return PHImageManager::defaultManager()->requestImageForAsset(asset, target, PHImageContentModeAspectFill,
        options.get(),
        [self, kept, target, state, completion, progressHandler, networkAccessAllowed, failure](
            UIImage* result, NSDictionary* info) {
            if (result) {
                std::lock_guard guard(state->lock);
                state->latest = result;
            }
            if (jzqpInfoFlag(info, PHImageCancelledKey))
                return;
            bool degraded = jzqpInfoFlag(info, PHImageResultIsDegradedKey);
            bool delivered = !jzqpInfoError(info) && result;
            if (delivered) {
                auto upright = self->fixOrientation(result);
                if (completion)
                    completion(upright.get(), info, degraded);
            }
            if (result || !jzqpInfoFlag(info, PHImageResultIsInCloudKey) || !networkAccessAllowed) {
                // A degraded answer is followed by the final one, which decides.
                if (!delivered && !degraded && failure)
                    failure();
                return;
            }
            {
                std::lock_guard guard(state->lock);
                if (std::exchange(state->downloading, true))
                    return;
            }
            self->downloadFromCloud(kept.get(), target, state, completion, progressHandler, failure);
        });
}

void JZQPImageManager::downloadFromCloud(const PHAsset* asset, CGSize target,
    std::shared_ptr<JZQPPhotoRequestState> state, PhotoCompletion completion, ProgressHandler progressHandler,
    std::function<void()> failure)
{
    auto requestID = std::make_shared<JZQPCloudRequest>();
    auto options = rt::make<PHImageRequestOptions>();
    options->networkAccessAllowed = true;
    options->resizeMode = PHImageRequestOptionsResizeModeFast;
    if (progressHandler) {
        auto onMain = jzqpProgressOnMain(progressHandler, requestID);
        options->progressHandler
            = [state, onMain](double progress, NSError* error, bool* stop, NSDictionary* info) {
                  {
                      std::lock_guard guard(state->lock);
                      state->progress = progress;
                  }
                  onMain(progress, error, stop, info);
              };
    }
    rt::Ref<JZQPImageManager> self(this);
    requestID->setRequestID(PHImageManager::defaultManager()->requestImageDataForAsset(asset, options.get(),
        [self, target, state, completion, progressHandler, requestID, failure](
            NSData* data, NSString*, UIImageOrientation, NSDictionary* info) {
            if (jzqpInfoFlag(info, PHImageCancelledKey))
                return;
            if (!data) {
                // A failed download is the progress handler's to show: it hears the error.
                auto error = jzqpInfoError(info);
                if (error && progressHandler) {
                    double reached = 0;
                    {
                        std::lock_guard guard(state->lock);
                        reached = state->progress;
                    }
                    jzqpProgressOnMain(progressHandler, requestID)(reached, error.get(), nullptr, info);
                }
                if (failure)
                    failure();
                return;
            }
            auto image = imageFromCloudData(data, target);
            if (!image) {
                std::lock_guard guard(state->lock);
                image = state->latest;
            }
            if (!image) {
                if (failure)
                    failure();
                return;
            }
            auto upright = self->fixOrientation(image.get());
            if (completion)
                completion(upright.get(), info, false);
        }));
}

rt::Ref<UIImage> JZQPImageManager::imageFromCloudData(const NSData* data, CGSize target)
{
    if (!data)
        return nullptr;
    // At a tenth of its scale the picture counts ten times as wide, so any target narrower than
    // the pixels draws it down to the target.
    auto decoded = UIImage::imageWithDataScale(rt::Ref<NSData>(const_cast<NSData*>(data)), 0.1);
    return scaleImage(decoded.get(), target);
}

void JZQPImageManager::getPostImageWithAlbumModel(
    const JZQPAlbumModel* album, std::function<void(UIImage*)> completion)
{
    if (!album || !album->result())
        return;
    const auto& result = album->result();
    auto asset = m_sortAscendingByModificationDate
        ? result->at<PHAsset>(result->count() ? result->count() - 1 : 0)
        : result->at<PHAsset>(0);
    getPhotoWithAsset(asset.get(), 80, [completion](UIImage* image, NSDictionary*, bool) {
        if (completion)
            completion(image);
    });
}

void JZQPImageManager::getOriginalPhotoWithAsset(const PHAsset* asset, PhotoCompletion newCompletion)
{
    if (!asset)
        return;
    auto options = rt::make<PHImageRequestOptions>();
    options->networkAccessAllowed = true;
    options->resizeMode = PHImageRequestOptionsResizeModeFast;
    rt::Ref<JZQPImageManager> self(this);
    PHImageManager::defaultManager()->requestImageForAsset(asset, PHImageManagerMaximumSize,
        PHImageContentModeAspectFit, options.get(),
        [self, newCompletion](UIImage* result, NSDictionary* info) {
            if (jzqpInfoFlag(info, PHImageCancelledKey) || jzqpInfoError(info) || !result)
                return;
            auto upright = self->fixOrientation(result);
            if (newCompletion)
                newCompletion(upright.get(), info, jzqpInfoFlag(info, PHImageResultIsDegradedKey));
        });
}

void JZQPImageManager::getOriginalPhotoWithAsset(
    const PHAsset* asset, std::function<void(UIImage*, NSDictionary*)> completion)
{
    getOriginalPhotoWithAsset(asset, [completion](UIImage* image, NSDictionary* info, bool) {
        if (completion)
            completion(image, info);
    });
}

// ---- Data.

PHImageRequestID JZQPImageManager::requestImageDataForAsset(
    const PHAsset* asset, PHImageManager::DataHandler completion, ProgressHandler progressHandler)
{
    if (!asset)
        return PHInvalidImageRequestID;
    auto requestID = std::make_shared<JZQPCloudRequest>();
    auto options = rt::make<PHImageRequestOptions>();
    options->progressHandler = jzqpProgressOnMain(std::move(progressHandler), requestID);
    options->networkAccessAllowed = true;
    options->resizeMode = PHImageRequestOptionsResizeModeFast;
    return requestID->setRequestID(
        PHImageManager::defaultManager()->requestImageDataForAsset(asset, options.get(),
            [completion](NSData* data, NSString* uti, UIImageOrientation orientation, NSDictionary* info) {
                if (completion)
                    completion(data, uti, orientation, info);
            }));
}

void JZQPImageManager::getOriginalPhotoDataWithAsset(
    const PHAsset* asset, std::function<void(NSData*, NSDictionary*, bool)> completion)
{
    if (!asset)
        return;
    auto options = rt::make<PHImageRequestOptions>();
    options->networkAccessAllowed = true;
    // An edited GIF still gives its animated first version.
    auto name = asset->filename();
    if (name && name->utf8().ends_with("GIF"))
        options->version = PHImageRequestOptionsVersionOriginal;
    options->deliveryMode = PHImageRequestOptionsDeliveryModeHighQualityFormat;
    PHImageManager::defaultManager()->requestImageDataForAsset(
        asset, options.get(), [completion](NSData* data, NSString*, UIImageOrientation, NSDictionary* info) {
            if (jzqpInfoFlag(info, PHImageCancelledKey) || jzqpInfoError(info) || !data)
                return;
            if (completion)
                completion(data, info, false);
        });
}

void JZQPImageManager::getPhotosBytesWithArray(
    const Models& models, std::function<void(NSString*)> completion)
{
    if (models.empty()) {
        if (completion)
            completion(nsstr("0B").get());
        return;
    }
    struct Tally final {
        std::mutex lock;
        int64_t total { 0 };
        size_t answered { 0 };
    };
    auto tally = std::make_shared<Tally>();
    size_t expected = models.size();
    for (const auto& model : models) {
        bool isVideo = model && model->type() == JZQPAssetModelMediaTypeVideo;
        auto answer = [tally, expected, isVideo, completion](
                          NSData* data, NSString*, UIImageOrientation, NSDictionary*) {
            if (isVideo) {
                if (completion)
                    completion(nsstr("video").get());
                return;
            }
            int64_t total = 0;
            {
                std::lock_guard guard(tally->lock);
                tally->total += data ? static_cast<int64_t>(data->length()) : 0;
                if (++tally->answered != expected)
                    return;
                total = tally->total;
            }
            if (completion)
                completion(getBytesFromDataLength(total).get());
        };
        auto options = rt::make<PHImageRequestOptions>();
        options->resizeMode = PHImageRequestOptionsResizeModeFast;
        options->networkAccessAllowed = true;
        const PHAsset* asset = model ? model->asset().get() : nullptr;
        if (!asset
            || PHImageManager::defaultManager()->requestImageDataForAsset(asset, options.get(), answer)
                == PHInvalidImageRequestID)
            answer(nullptr, nullptr, UIImageOrientationUp, nullptr);
    }
}

rt::Ref<NSString> JZQPImageManager::getBytesFromDataLength(int64_t length)
{
    char text[64];
    if (length >= 104858)
        std::snprintf(text, sizeof text, "%0.1fM", static_cast<double>(length / 1024) / 1024.0);
    else if (length >= 1024)
        std::snprintf(text, sizeof text, "%0.0fK", static_cast<double>(length) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%lldB", static_cast<long long>(length));
    return nsstr(text);
}

// ---- Saving.

namespace {

// The library may fail a change without saying why; the caller still hears of it.
rt::Ref<NSError> jzqpSaveError(std::string_view what)
{
    return NSError::error("JZQPImageManagerErrorDomain", -1,
        NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr(what) } }));
}

void jzqpSave(std::function<rt::Ref<PHAssetCreationRequest>()> makeRequest, std::string logPrefix,
    std::string_view failure, JZQPImageManager::SaveCompletion completion)
{
    auto identifier = std::make_shared<std::string>();
    PHPhotoLibrary::sharedPhotoLibrary()->performChanges(
        [makeRequest, identifier] {
            if (auto request = makeRequest())
                if (auto placeholder = request->placeholderForCreatedAsset())
                    *identifier = placeholder->identifier();
        },
        [identifier, logPrefix, failure = std::string(failure), completion](bool success, NSError* error) {
            rt::Ref<NSError> reported;
            if (!success) {
                reported = error ? rt::Ref<NSError>(error) : jzqpSaveError(failure);
                NSLog(logPrefix + reported->describe());
            }
            auto created = success && !identifier->empty() ? nsstr(*identifier) : nullptr;
            dsp::Queue::main().async([completion, reported, created] {
                if (completion)
                    completion(reported.get(), created.get());
            });
        });
}

} // namespace

void JZQPImageManager::savePhotoWithImage(const UIImage* image, SaveCompletion completion)
{
    auto data = UIImageJPEGRepresentation(image, 0.9);
    if (!data) {
        // Nothing to save: the library is not asked, the caller hears it as a failed save.
        auto error = jzqpSaveError("The image has no pixels to save.");
        NSLog("Error saving photo: " + error->describe());
        dsp::Queue::main().async([completion, error] {
            if (completion)
                completion(error.get(), nullptr);
        });
        return;
    }
    jzqpSave(
        [data] {
            auto request = PHAssetCreationRequest::creationRequestForAsset();
            if (!request)
                return request;
            auto options = rt::make<PHAssetResourceCreationOptions>();
            options->setShouldMoveFile(true);
            request->addResourceWithData(PHAssetResourceTypePhoto, data, options.get());
            request->setCreationDate(NSDate::date());
            return request;
        },
        "Error saving photo: ", "The photo could not be saved.", std::move(completion));
}

void JZQPImageManager::saveVideoWithUrl(const NSURL* url, SaveCompletion completion)
{
    rt::Ref<NSURL> file(const_cast<NSURL*>(url));
    jzqpSave(
        [file] {
            auto request = PHAssetCreationRequest::creationRequestForAsset();
            if (!request)
                return request;
            auto options = rt::make<PHAssetResourceCreationOptions>();
            options->setShouldMoveFile(true);
            request->addResourceWithFileURL(PHAssetResourceTypeVideo, file.get(), options.get());
            request->setCreationDate(NSDate::date());
            return request;
        },
        "Error saving video: ", "The video could not be saved.", std::move(completion));
}

// ---- Video.

void JZQPImageManager::getVideoWithAsset(const PHAsset* asset, ProgressHandler progressHandler,
    std::function<void(AVPlayerItem*, NSDictionary*)> completion)
{
    if (!asset)
        return;
    auto requestID = std::make_shared<JZQPCloudRequest>();
    auto options = rt::make<PHVideoRequestOptions>();
    options->networkAccessAllowed = true;
    options->progressHandler = jzqpProgressOnMain(std::move(progressHandler), requestID);
    requestID->setRequestID(PHImageManager::defaultManager()->requestPlayerItemForVideo(
        asset, options.get(), [completion](AVPlayerItem* item, NSDictionary* info) {
            if (completion)
                completion(item, info);
        }));
}

void JZQPImageManager::getVideoWithAsset(
    const PHAsset* asset, std::function<void(AVPlayerItem*, NSDictionary*)> completion)
{
    getVideoWithAsset(asset, nullptr, std::move(completion));
}

// ---- Image helpers.

rt::Ref<UIImage> JZQPImageManager::scaleImage(const UIImage* image, CGSize size)
{
    if (!image)
        return nullptr;
    if (!(size.width < image->size().width))
        return rt::Ref<UIImage>(const_cast<UIImage*>(image));
    // Nothing for a size the graphics context refuses.
    return image->imageScaledToSize(size, 1);
}

rt::Ref<UIImage> JZQPImageManager::fixOrientation(const UIImage* image) const
{
    if (!image)
        return nullptr;
    if (!m_shouldFixOrientation || image->imageOrientation() == UIImageOrientationUp)
        return rt::Ref<UIImage>(const_cast<UIImage*>(image));
    return image->uprightImage();
}

RT_IMPLEMENT(JZQPImageManager)
{
    cls.classMethod<&JZQPImageManager::manager>("manager");
    cls.property<&JZQPImageManager::shouldFixOrientation, &JZQPImageManager::setShouldFixOrientation>(
        "shouldFixOrientation");
    cls.property<&JZQPImageManager::sortAscendingByModificationDate,
        &JZQPImageManager::setSortAscendingByModificationDate>("sortAscendingByModificationDate");
    cls.property<&JZQPImageManager::hideWhenCanNotSelect, &JZQPImageManager::setHideWhenCanNotSelect>(
        "hideWhenCanNotSelect");
    cls.property<&JZQPImageManager::isSelectOriginalPhoto, &JZQPImageManager::setIsSelectOriginalPhoto>(
        "isSelectOriginalPhoto");
    cls.property<&JZQPImageManager::originImageOnly, &JZQPImageManager::setOriginImageOnly>(
        "originImageOnly");
    cls.property<&JZQPImageManager::photoPreviewMaxWidth, &JZQPImageManager::setPhotoPreviewMaxWidth>(
        "photoPreviewMaxWidth");
    cls.property<&JZQPImageManager::photoWidth, &JZQPImageManager::setPhotoWidth>("photoWidth");
    cls.property<&JZQPImageManager::columnNumber, &JZQPImageManager::setColumnNumber>("columnNumber");
    cls.property<&JZQPImageManager::minPhotoWidthSelectable, &JZQPImageManager::setMinPhotoWidthSelectable>(
        "minPhotoWidthSelectable");
    cls.property<&JZQPImageManager::minPhotoHeightSelectable, &JZQPImageManager::setMinPhotoHeightSelectable>(
        "minPhotoHeightSelectable");
    cls.property<&JZQPImageManager::option, &JZQPImageManager::setOption>("option", rt::Ownership::Strong);
    cls.property<&JZQPImageManager::cropSuccessCallback, &JZQPImageManager::setCropSuccessCallback>(
        "cropSuccessCallback", rt::Ownership::Copy);
    cls.property<&JZQPImageManager::cropFailCallback, &JZQPImageManager::setCropFailCallback>(
        "cropFailCallback", rt::Ownership::Copy);
    cls.property<&JZQPImageManager::cropCancelCallback, &JZQPImageManager::setCropCancelCallback>(
        "cropCancelCallback", rt::Ownership::Copy);
    cls.property<&JZQPImageManager::originalEditImage, &JZQPImageManager::setOriginalEditImage>(
        "originalEditImage", rt::Ownership::Strong);
    cls.property<&JZQPImageManager::filename, &JZQPImageManager::setFilename>(
        "filename", rt::Ownership::Copy);
}
