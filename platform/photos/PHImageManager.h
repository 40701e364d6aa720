// The image manager: pictures, data and videos of the library's assets, answered on the library's
// queue (photos::libraryQueue()), never on the caller's thread and never on main.
//
// Pictures are decoded from the asset's file through CGImageSource's thumbnails, so a JPEG is
// shrunk while it is decoded (1/2, 1/4 or 1/8 directly). The size follows the target, read in
// the picture's displayed orientation: aspect fit fits inside it, aspect fill covers it (its
// longer side overflows, nothing is cropped), and neither ever enlarges the picture;
// PHImageManagerMaximumSize (or a side that is not positive) asks for the whole picture. The
// pixels stay as stored: the EXIF orientation is the UIImage's imageOrientation, so the image's
// size is the displayed one. Every resize mode answers that exact size: the decoder shrinks while
// it decodes either way, and handing out its larger reduced picture (a JPEG's 1/2, 1/4 or 1/8)
// instead was measured slower, the bigger bitmap costing more to convert than the final
// resampling saves. A video's picture is its poster frame (the first frame, turned upright by the
// track's transform) at that size. A few pictures are decoded at once, ahead of their requests'
// turns; requests still answer one after another, in the order they started.
//
// Deliveries of one request: an asset the library marks "degraded" answers a smaller picture
// first (PHImageResultIsDegradedKey YES), then the final one, in opportunistic delivery; fast
// format delivery answers only the smaller one and high-quality delivery only the final one. An
// asset in the cloud without network access answers nothing with PHImageResultIsInCloudKey; with
// it, its scripted progress values go to the progress handler (on the library queue) before the
// result, and a scripted failure answers PHPhotosErrorNetworkError. Setting the handler's stop
// flag cancels the request.
//
// A cancelled request (cancelImageRequest:, or the stop flag) answers nothing more, or once with
// PHImageCancelledKey and no result: which one the test side chooses (photos::setCancelAnswer).
// Requests for nothing answer nothing and return PHInvalidImageRequestID; requests without access
// to the library answer the access error (PHPhotosErrorAccessUserDenied, or …Restricted).
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAudioMix.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class PHAsset;
class NSArray;

using PHImageRequestID = int32_t;
inline constexpr PHImageRequestID PHInvalidImageRequestID = 0;

// The whole picture, as stored.
inline constexpr CGSize PHImageManagerMaximumSize { -1, -1 };

// Keys of a delivery's info dictionary.
inline constexpr std::string_view PHImageResultRequestIDKey = "PHImageResultRequestIDKey";
inline constexpr std::string_view PHImageCancelledKey = "PHImageCancelledKey";
inline constexpr std::string_view PHImageErrorKey = "PHImageErrorKey";
inline constexpr std::string_view PHImageResultIsDegradedKey = "PHImageResultIsDegradedKey";
inline constexpr std::string_view PHImageResultIsInCloudKey = "PHImageResultIsInCloudKey";

enum PHImageContentMode : long {
    PHImageContentModeAspectFit = 0,
    PHImageContentModeAspectFill = 1,
    PHImageContentModeDefault = PHImageContentModeAspectFit,
};

enum PHImageRequestOptionsVersion : long {
    PHImageRequestOptionsVersionCurrent = 0,
    PHImageRequestOptionsVersionUnadjusted = 1,
    PHImageRequestOptionsVersionOriginal = 2,
};

enum PHImageRequestOptionsDeliveryMode : long {
    PHImageRequestOptionsDeliveryModeOpportunistic = 0,
    PHImageRequestOptionsDeliveryModeHighQualityFormat = 1,
    PHImageRequestOptionsDeliveryModeFastFormat = 2,
};

enum PHImageRequestOptionsResizeMode : long {
    PHImageRequestOptionsResizeModeNone = 0,
    PHImageRequestOptionsResizeModeFast = 1,
    PHImageRequestOptionsResizeModeExact = 2,
};

enum PHVideoRequestOptionsVersion : long {
    PHVideoRequestOptionsVersionCurrent = 0,
    PHVideoRequestOptionsVersionOriginal = 1,
};

enum PHVideoRequestOptionsDeliveryMode : long {
    PHVideoRequestOptionsDeliveryModeAutomatic = 0,
    PHVideoRequestOptionsDeliveryModeHighQualityFormat = 1,
    PHVideoRequestOptionsDeliveryModeMediumQualityFormat = 2,
    PHVideoRequestOptionsDeliveryModeFastFormat = 3,
};

// progress (0 to 1), error, stop flag, info.
using PHAssetImageProgressHandler = std::function<void(double, NSError*, bool*, NSDictionary*)>;
using PHAssetVideoProgressHandler = PHAssetImageProgressHandler;

class PHImageRequestOptions final : public rt::Object {
    RT_CLASS(PHImageRequestOptions, rt::Object)
public:
    PHImageRequestOptions() = default;
    PHImageRequestOptionsVersion version { PHImageRequestOptionsVersionCurrent };
    PHImageRequestOptionsDeliveryMode deliveryMode { PHImageRequestOptionsDeliveryModeOpportunistic };
    PHImageRequestOptionsResizeMode resizeMode { PHImageRequestOptionsResizeModeFast };
    bool networkAccessAllowed { false };
    PHAssetImageProgressHandler progressHandler;
};

class PHVideoRequestOptions final : public rt::Object {
    RT_CLASS(PHVideoRequestOptions, rt::Object)
public:
    PHVideoRequestOptions() = default;
    PHVideoRequestOptionsVersion version { PHVideoRequestOptionsVersionCurrent };
    PHVideoRequestOptionsDeliveryMode deliveryMode { PHVideoRequestOptionsDeliveryModeAutomatic };
    bool networkAccessAllowed { false };
    PHAssetVideoProgressHandler progressHandler;
};

class PHImageManager : public rt::Object {
    RT_CLASS(PHImageManager, rt::Object)
public:
    using ImageHandler = std::function<void(UIImage*, NSDictionary*)>;
    // data, its type identifier, the picture's orientation, info.
    using DataHandler = std::function<void(NSData*, NSString*, UIImageOrientation, NSDictionary*)>;
    // data, its type identifier, the EXIF orientation (1 to 8), info.
    using DataAndOrientationHandler = std::function<void(NSData*, NSString*, int, NSDictionary*)>;
    using AVAssetHandler = std::function<void(AVAsset*, AVAudioMix*, NSDictionary*)>;
    using PlayerItemHandler = std::function<void(AVPlayerItem*, NSDictionary*)>;

    PHImageManager() = default;
    static rt::Ref<PHImageManager> defaultManager();

    PHImageRequestID requestImageForAsset(const PHAsset* asset, CGSize targetSize,
        PHImageContentMode contentMode, const PHImageRequestOptions* options, ImageHandler resultHandler);
    // The stored bytes: the current file, or the first imported one for versions unadjusted and
    // original when the asset has one; videos answer no data (PHPhotosErrorRequestNotSupportedForAsset).
    PHImageRequestID requestImageDataForAsset(
        const PHAsset* asset, const PHImageRequestOptions* options, DataHandler resultHandler);
    PHImageRequestID requestImageDataAndOrientationForAsset(
        const PHAsset* asset, const PHImageRequestOptions* options, DataAndOrientationHandler resultHandler);
    // The video's file as an AVURLAsset, or a composition over it for a high-frame-rate video
    // (PHAssetMediaSubtypeVideoHighFrameRate), as slow motion is handed out.
    PHImageRequestID requestAVAssetForVideo(
        const PHAsset* asset, const PHVideoRequestOptions* options, AVAssetHandler resultHandler);
    PHImageRequestID requestPlayerItemForVideo(
        const PHAsset* asset, const PHVideoRequestOptions* options, PlayerItemHandler resultHandler);
    // A request not yet answered in full answers nothing more (or once with PHImageCancelledKey);
    // unknown and finished ids are ignored.
    void cancelImageRequest(PHImageRequestID requestID);
};

// The same requests; it keeps nothing ahead, so the caching calls only say what was asked.
class PHCachingImageManager final : public PHImageManager {
    RT_CLASS(PHCachingImageManager, PHImageManager)
public:
    PHCachingImageManager() = default;
    // The one behind the platform's "default caching image manager" convenience.
    static rt::Ref<PHCachingImageManager> defaultCachingManager();

    bool allowsCachingHighQualityImages() const { return m_highQuality; }
    void setAllowsCachingHighQualityImages(bool allows) { m_highQuality = allows; }
    void startCachingImagesForAssets(const NSArray* assets, CGSize targetSize, PHImageContentMode contentMode,
        const PHImageRequestOptions* options);
    void stopCachingImagesForAssets(const NSArray* assets, CGSize targetSize, PHImageContentMode contentMode,
        const PHImageRequestOptions* options);
    void stopCachingImagesForAllAssets();

private:
    bool m_highQuality { true };
};

namespace photos {

// The default manager's requestImageForAsset as the system's own screens (the limited picker) ask
// it: every asset of the library answers, whatever the application's access; the rest is the same.
PHImageRequestID requestImageSeeingWholeLibrary(const PHAsset* asset, CGSize targetSize,
    PHImageContentMode contentMode, const PHImageRequestOptions* options,
    PHImageManager::ImageHandler resultHandler);

// The pixel size a picture request answers for a picture of `stored` pixels with EXIF orientation
// `exifOrientation`, in stored orientation (the UIImage shows it turned): the target is read in
// displayed orientation; fit fits inside it, fill covers it, never larger than the picture. The
// longer side is rounded down (fit) or up (fill) to a whole pixel, the shorter one follows the
// aspect ratio to the nearest pixel. PHImageManagerMaximumSize, or a side of the target that is
// not positive or not finite, gives the stored size.
CGSize requestedPixelSize(CGSize stored, int exifOrientation, CGSize target, PHImageContentMode mode);

// Test side.

// What a cancelled request answers: nothing more, or one delivery with PHImageCancelledKey.
enum class CancelAnswer : uint8_t { Nothing, CancelledDelivery };
void setCancelAnswer(CancelAnswer answer);
CancelAnswer cancelAnswer();

enum class ImageRequestKind : uint8_t { Image, Data, DataAndOrientation, AVAsset, PlayerItem };
std::string_view imageRequestKindName(ImageRequestKind kind);

// One request as it was asked and answered.
struct ImageRequestRecord final {
    PHImageRequestID requestID { PHInvalidImageRequestID };
    ImageRequestKind kind { ImageRequestKind::Image };
    std::string assetIdentifier;
    // Image requests only.
    CGSize targetSize {};
    PHImageContentMode contentMode { PHImageContentModeDefault };
    // The options as given (defaults when none): image requests fill all, video requests the
    // version (as a number), delivery mode and network access.
    long version { 0 };
    long deliveryMode { 0 };
    long resizeMode { 0 };
    bool networkAccessAllowed { false };
    bool hasProgressHandler { false };
    // Every call of the result handler, in order: the thread, whether it was main and whether it
    // ran on the library queue.
    struct Delivery final {
        std::thread::id thread;
        bool onMain { false };
        bool onLibraryQueue { false };
        bool degraded { false };
        bool cancelled { false };
        bool hasResult { false };
        long errorCode { 0 };
    };
    std::vector<Delivery> deliveries;
    // Progress values handed to the progress handler.
    std::vector<double> progress;
};
// The requests made since the last reset, in order (the latest 10,000 of a long run).
std::vector<ImageRequestRecord> imageRequestLog();
// Waits (pumping nothing) until every request made so far has answered in full or been
// cancelled; false when `timeoutSeconds` passed first.
bool waitForImageRequests(double timeoutSeconds);
// Waits until no picture decoded ahead holds a decode's slot (every one under way finished and
// every one decoded taken or let go); false when `timeoutSeconds` passed first.
bool waitForDecodesAhead(double timeoutSeconds);
// While held, requests are taken and logged but not started; releasing starts them in order.
// Lets a test cancel a request before it runs.
void holdImageRequests();
// While held, an image request that answered its degraded picture keeps its final one back (as a
// slow library may deliver it after later requests have answered); waitForImageRequests waits for
// it. Releasing the held requests delivers the final pictures too.
void holdFinalImages();
void releaseImageRequests();
// While held, a cloud download waits after each progress report until a step is let through
// (stepCloudDownloads, one more report each) or the hold ends (releaseCloudDownloads, or
// releaseImageRequests); a test sees each report answered before the library goes on.
void holdCloudDownloads();
void stepCloudDownloads();
void releaseCloudDownloads();
// Clears the log and the hold, numbers requests from 1 again and restores the cancel answer
// (a cancelled delivery).
void resetImageRequestsForTests();

} // namespace photos
