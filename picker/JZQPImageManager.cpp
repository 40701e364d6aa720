#include "picker/JZQPImageManager.h"

#include "platform/base/NSNumber.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIScreen.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The screen metrics picture sizes come from: written on main, read by requests from any thread.
std::atomic<double> gJZQPScreenWidth { 0 };
std::atomic<double> gJZQPScreenScale { 2.0 };
std::atomic<double> gJZQPThumbnailSide { 0 };

// The shared picker configuration lives with the picker controller; the manager reaches it by
// name so that it does not sit above its own pages. Without one, both kinds pass.
bool jzqpConfigFlag(const char* key)
{
    auto* cls = rt::Class::named("JZQPImagePickerConfig");
    if (!cls)
        return true;
    auto config = rt::send<rt::Id>(cls, rt::sel("sharedInstance"));
    if (!config || !rt::respondsTo(config, rt::sel(key)))
        return true;
    return rt::send<bool>(config, rt::sel(key));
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
        if (!collection || collection->estimatedAssetCount() <= 0 || !isCameraRollAlbum(collection.get()))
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
            if (!collection || collection->estimatedAssetCount() <= 0)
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

rt::Ref<NSString> JZQPImageManager::getAssetIdentifier(const PHAsset* asset)
{
    return asset ? asset->localIdentifier() : nullptr;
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

// ---- Requests: filled in below.

PHImageRequestID JZQPImageManager::getPhotoWithAsset(const PHAsset* asset, PhotoCompletion completion)
{
    return getPhotoWithAsset(
        asset, std::min(qpScreenWidth(), photoPreviewMaxWidth()), std::move(completion), nullptr, true);
}

PHImageRequestID JZQPImageManager::getPhotoWithAsset(
    const PHAsset* asset, double photoWidth, PhotoCompletion completion)
{
    return getPhotoWithAsset(asset, photoWidth, std::move(completion), nullptr, true);
}

PHImageRequestID JZQPImageManager::getPhotoWithAsset(const PHAsset* asset, PhotoCompletion completion,
    ProgressHandler progressHandler, bool networkAccessAllowed)
{
    return getPhotoWithAsset(asset, std::min(qpScreenWidth(), photoPreviewMaxWidth()), std::move(completion),
        std::move(progressHandler), networkAccessAllowed);
}

PHImageRequestID JZQPImageManager::getPhotoWithAsset(
    const PHAsset*, double, PhotoCompletion, ProgressHandler, bool)
{
    return PHInvalidImageRequestID;
}

CGSize JZQPImageManager::photoTargetSize(const PHAsset*, double) const
{
    return assetGridThumbnailSize();
}

void JZQPImageManager::getPostImageWithAlbumModel(const JZQPAlbumModel*, std::function<void(UIImage*)>) { }
void JZQPImageManager::getOriginalPhotoWithAsset(const PHAsset*, PhotoCompletion) { }
void JZQPImageManager::getOriginalPhotoWithAsset(const PHAsset*, std::function<void(UIImage*, NSDictionary*)>)
{
}

PHImageRequestID JZQPImageManager::requestImageDataForAsset(
    const PHAsset*, PHImageManager::DataHandler, ProgressHandler)
{
    return PHInvalidImageRequestID;
}

void JZQPImageManager::getOriginalPhotoDataWithAsset(
    const PHAsset*, std::function<void(NSData*, NSDictionary*, bool)>)
{
}
void JZQPImageManager::getPhotosBytesWithArray(const Models&, std::function<void(NSString*)>) { }

rt::Ref<NSString> JZQPImageManager::getBytesFromDataLength(int64_t)
{
    return nsstr("0B");
}

void JZQPImageManager::savePhotoWithImage(const UIImage*, SaveCompletion) { }
void JZQPImageManager::saveVideoWithUrl(const NSURL*, SaveCompletion) { }
void JZQPImageManager::getVideoWithAsset(
    const PHAsset*, ProgressHandler, std::function<void(AVPlayerItem*, NSDictionary*)>)
{
}
void JZQPImageManager::getVideoWithAsset(const PHAsset*, std::function<void(AVPlayerItem*, NSDictionary*)>) {
}

rt::Ref<UIImage> JZQPImageManager::scaleImage(const UIImage* image, CGSize)
{
    return rt::Ref<UIImage>(const_cast<UIImage*>(image));
}

rt::Ref<UIImage> JZQPImageManager::fixOrientation(const UIImage* image) const
{
    return rt::Ref<UIImage>(const_cast<UIImage*>(image));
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
