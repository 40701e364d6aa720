#include "editor/unopened/stickers/JRPHAssetManager.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Thread.h"
#include "platform/photos/PHAsset.h"

#include <memory>
#include <mutex>

namespace {

bool jrInfoFlag(const NSDictionary* info, std::string_view key)
{
    if (!info)
        return false;
    auto number = rt::dynamicCast<NSNumber>(info->objectForKey(key));
    return number && number->boolValue();
}

// Main-thread work runs at once; from the library's queue it is posted to the main queue.
void jrOnMain(std::function<void()> task)
{
    if (dsp::isMainThread()) {
        task();
        return;
    }
    dsp::Queue::main().async(std::move(task));
}

// The cloud request's progress goes to the caller on the main thread. The library's stop flag
// lives only while its handler runs, so a handler posted to main gets a flag of its own; setting it
// cancels the request once the caller has answered. Its first progress can reach main before the
// request's id is known: the stop then waits here and cancels as soon as the id is stored.
class JRCloudRequest final {
public:
    void stop()
    {
        PHImageRequestID id = PHInvalidImageRequestID;
        {
            std::lock_guard guard(m_lock);
            if (m_requestID == PHInvalidImageRequestID) {
                m_stopWanted = true;
                return;
            }
            id = m_requestID;
        }
        PHImageManager::defaultManager()->cancelImageRequest(id);
    }
    void started(PHImageRequestID id)
    {
        {
            std::lock_guard guard(m_lock);
            m_requestID = id;
            if (!m_stopWanted || id == PHInvalidImageRequestID)
                return;
        }
        PHImageManager::defaultManager()->cancelImageRequest(id);
    }

private:
    std::mutex m_lock;
    PHImageRequestID m_requestID { PHInvalidImageRequestID };
    bool m_stopWanted { false };
};

PHAssetImageProgressHandler jrProgressForwarder(
    JRPHAssetProgressHandler progressHandler, std::shared_ptr<JRCloudRequest> request)
{
    return [progressHandler = std::move(progressHandler), request](
               double progress, NSError* error, bool* stop, NSDictionary* info) {
        if (!progressHandler)
            return;
        rt::Ref<NSError> keptError(error);
        rt::Ref<NSDictionary> keptInfo(info);
        if (dsp::isMainThread()) {
            progressHandler(progress, keptError, stop, keptInfo);
            return;
        }
        dsp::Queue::main().async([progressHandler, request, progress, keptError, keptInfo] {
            bool stopped = false;
            progressHandler(progress, keptError, &stopped, keptInfo);
            if (stopped)
                request->stop();
        });
    };
}

rt::Ref<PHImageRequestOptions> jrDataOptions(const PHAsset* asset)
{
    auto options = rt::make<PHImageRequestOptions>();
    options->resizeMode = PHImageRequestOptionsResizeModeFast;
    options->networkAccessAllowed = true;
    // A GIF keeps its frames only in the bytes as they were imported.
    if (JRPHAssetManager::jr_IsGif(asset))
        options->version = PHImageRequestOptionsVersionOriginal;
    return options;
}

void jrAnswerData(const JRPHAssetDataCompletion& completion, NSData* data, NSDictionary* info)
{
    if (!completion)
        return;
    rt::Ref<NSData> keptData(data);
    rt::Ref<NSDictionary> keptInfo(info);
    bool degraded = jrInfoFlag(info, PHImageResultIsDegradedKey);
    jrOnMain([completion, keptData, keptInfo, degraded] { completion(keptData, keptInfo, degraded); });
}

void jrAnswerImage(const JRPHAssetImageCompletion& completion, UIImage* image, NSDictionary* info)
{
    if (!completion)
        return;
    rt::Ref<UIImage> keptImage(image);
    rt::Ref<NSDictionary> keptInfo(info);
    bool degraded = jrInfoFlag(info, PHImageResultIsDegradedKey);
    jrOnMain([completion, keptImage, keptInfo, degraded] { completion(keptImage, keptInfo, degraded); });
}

} // namespace

bool JRPHAssetManager::jr_IsGif(const rt::Object* object)
{
    auto asset = dynamic_cast<const PHAsset*>(object);
    if (!asset)
        return false;
    auto type = asset->uniformTypeIdentifier();
    return type && type->utf8() == kUTTypeGIF;
}

PHImageRequestID JRPHAssetManager::jr_GetPhotoDataWithAsset(
    const rt::Object* object, JRPHAssetDataCompletion completion, JRPHAssetProgressHandler progressHandler)
{
    auto asset = dynamic_cast<const PHAsset*>(object);
    if (!asset) {
        if (completion)
            completion(nullptr, nullptr, false);
        return PHInvalidImageRequestID;
    }
    rt::Ref<PHAsset> kept(const_cast<PHAsset*>(asset));
    auto options = jrDataOptions(asset);
    return PHImageManager::defaultManager()->requestImageDataAndOrientationForAsset(asset, options.get(),
        [kept, completion, progressHandler](NSData* data, NSString*, int, NSDictionary* info) {
            // A result, a cancel or an error is answered as it came.
            if (data || !jrInfoFlag(info, PHImageResultIsInCloudKey)) {
                jrAnswerData(completion, data, info);
                return;
            }
            // Kept only in the cloud: once more, with network access and the caller's progress.
            auto request = std::make_shared<JRCloudRequest>();
            auto cloudOptions = jrDataOptions(kept.get());
            if (progressHandler)
                cloudOptions->progressHandler = jrProgressForwarder(progressHandler, request);
            request->started(
                PHImageManager::defaultManager()->requestImageDataAndOrientationForAsset(kept.get(),
                    cloudOptions.get(), [completion](NSData* data, NSString*, int, NSDictionary* info) {
                        jrAnswerData(completion, data, info);
                    }));
        });
}

CGSize JRPHAssetManager::targetSizeForPixelSize(long pixelWidth, long pixelHeight, double photoWidth)
{
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return { photoWidth, photoWidth };
    double width = double(pixelWidth);
    double height = double(pixelHeight);
    if (width <= height)
        return { photoWidth, photoWidth * height / width };
    return { photoWidth * width / height, photoWidth };
}

PHImageRequestID JRPHAssetManager::jr_GetPhotoWithAsset(const rt::Object* object, double photoWidth,
    JRPHAssetImageCompletion completion, JRPHAssetProgressHandler progressHandler)
{
    auto asset = dynamic_cast<const PHAsset*>(object);
    if (!asset) {
        if (completion)
            completion(nullptr, nullptr, false);
        return PHInvalidImageRequestID;
    }
    CGSize target = targetSizeForPixelSize(asset->pixelWidth(), asset->pixelHeight(), photoWidth);
    auto options = rt::make<PHImageRequestOptions>();
    options->resizeMode = PHImageRequestOptionsResizeModeFast;
    rt::Ref<PHAsset> kept(const_cast<PHAsset*>(asset));
    return PHImageManager::defaultManager()->requestImageForAsset(asset, target, PHImageContentModeAspectFill,
        options.get(), [kept, target, completion, progressHandler](UIImage* image, NSDictionary* info) {
            if (image || !jrInfoFlag(info, PHImageResultIsInCloudKey)) {
                jrAnswerImage(completion, image, info);
                return;
            }
            auto request = std::make_shared<JRCloudRequest>();
            auto cloudOptions = rt::make<PHImageRequestOptions>();
            cloudOptions->progressHandler = jrProgressForwarder(progressHandler, request);
            cloudOptions->networkAccessAllowed = true;
            cloudOptions->resizeMode = PHImageRequestOptionsResizeModeFast;
            request->started(PHImageManager::defaultManager()->requestImageForAsset(kept.get(), target,
                PHImageContentModeAspectFill, cloudOptions.get(),
                [completion](
                    UIImage* image, NSDictionary* info) { jrAnswerImage(completion, image, info); }));
        });
}

namespace {
bool jrIsGifOfClass(rt::Class*, rt::Id asset)
{
    return JRPHAssetManager::jr_IsGif(asset.get());
}
} // namespace

RT_IMPLEMENT(JRPHAssetManager)
{
    cls.classMethod<&jrIsGifOfClass>("jr_IsGif:");
}
