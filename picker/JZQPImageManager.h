// The media picker's one asset manager: the process-wide road to the photo library for every
// picker page and the capture plug-ins. It lists albums and assets (fetched anew on each call,
// nothing kept), serves picture, data and video requests, saves into the library, and carries the
// crop hand-over channel between the plug-ins, the picker and the photo editor.
//
// Threads: listing runs on the caller's thread and completes before it returns. Picture, data and
// video completions come on the library's queue as the library delivers them; progress handlers
// and save completions come on main. Authorisation is asked from the global queue and completes on
// main. Settings are written on main but read by deliveries on the library's queue, so they are
// atomics.
//
// The crop channel: whoever opens a crop sets the options and the three callbacks first, and the
// crop editor reads them. The callbacks are called from the global queue as well as the main
// thread, so those members are read and written under the manager's lock; a reader gets its own
// reference.
#pragma once

#include "picker/JZQPAlbumModel.h"
#include "picker/JZQPAssetModel.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

struct JZQPPhotoRequestState;

class JZQPImageManager final : public rt::Object {
    RT_CLASS(JZQPImageManager, rt::Object)
public:
    using Models = std::vector<rt::Ref<JZQPAssetModel>>;
    // image, the library's info, whether a better picture follows.
    using PhotoCompletion = std::function<void(UIImage*, NSDictionary*, bool)>;
    // progress 0 to 1, error, stop flag, info; always on main.
    using ProgressHandler = PHAssetImageProgressHandler;
    // The error (none on success) and the created asset's local identifier (none on failure).
    using SaveCompletion = std::function<void(NSError*, NSString*)>;

    JZQPImageManager() = default;

    // ---- Instance, settings and metrics.

    // The shared instance, made once whichever thread asks first; the first call reads the screen.
    static rt::Ref<JZQPImageManager> manager();

    // A value of the shared picker configuration (JZQPImagePickerConfig, which lives with the
    // picker controller) by key, boxed; nothing without one. The manager reads its two media kinds
    // and the GIF decoding its frame limit.
    static rt::Ref<NSNumber> pickerConfigNumber(std::string_view key);

    // Screen width := the main screen's width; scale := 2, or 1.5 on a screen wider than 700.
    void configQPScreenWidth();
    // The process-wide metrics that picture sizes come from.
    static double qpScreenWidth();
    static double qpScreenScale();
    // The grid thumbnail size in pixels (square); set by setColumnNumber.
    static CGSize assetGridThumbnailSize();

    // fixOrientation redraws only while this is set; the picker pages set and clear it.
    bool shouldFixOrientation() const { return m_shouldFixOrientation; }
    void setShouldFixOrientation(bool fix) { m_shouldFixOrientation = fix; }
    // Set: fetches keep the library's order; clear: newest first by "creationDate".
    bool sortAscendingByModificationDate() const { return m_sortAscendingByModificationDate; }
    void setSortAscendingByModificationDate(bool ascending) { m_sortAscendingByModificationDate = ascending; }
    // Assets below the minimum selectable size are left out of asset lists.
    bool hideWhenCanNotSelect() const { return m_hideWhenCanNotSelect; }
    void setHideWhenCanNotSelect(bool hide) { m_hideWhenCanNotSelect = hide; }
    // The current pick's full-image flag (written by the gallery plug-in; not read here).
    bool isSelectOriginalPhoto() const { return m_isSelectOriginalPhoto; }
    void setIsSelectOriginalPhoto(bool original) { m_isSelectOriginalPhoto = original; }
    // The pick delivers originals only (written by the gallery plug-in, read by the pages).
    bool originImageOnly() const { return m_originImageOnly; }
    void setOriginImageOnly(bool only) { m_originImageOnly = only; }
    // Nothing makes one; requests to an empty one have no effect.
    rt::Ref<PHCachingImageManager> cachingImageManager() const;
    void setCachingImageManager(rt::Ref<PHCachingImageManager> manager);
    // The picker's delegate (held weakly); asked isAlbumCanSelect:result: and isAssetCanSelect:
    // when it answers them.
    rt::Id pickerDelegate() const;
    void setPickerDelegate(const rt::Id& delegate);
    // Points.
    double photoPreviewMaxWidth() const { return m_photoPreviewMaxWidth; }
    void setPhotoPreviewMaxWidth(double width) { m_photoPreviewMaxWidth = width; }
    double photoWidth() const { return m_photoWidth; }
    // Also sets the process-wide screen width to half of it (828 gives 414).
    void setPhotoWidth(double width);
    int64_t columnNumber() const { return m_columnNumber; }
    // Reads the screen again and sets the thumbnail side to
    // scale × ((screen width − 12) ÷ columns − 4); a count below 1 counts as 1.
    void setColumnNumber(int64_t columns);
    // Pixels.
    int64_t minPhotoWidthSelectable() const { return m_minPhotoWidthSelectable; }
    void setMinPhotoWidthSelectable(int64_t width) { m_minPhotoWidthSelectable = width; }
    int64_t minPhotoHeightSelectable() const { return m_minPhotoHeightSelectable; }
    void setMinPhotoHeightSelectable(int64_t height) { m_minPhotoHeightSelectable = height; }

    // ---- The crop hand-over channel.

    // The options of the current pick: the gallery's own, or after a camera capture a new
    // PGGalleryOption carrying the camera options' crop fields. Typed as the base class so the
    // editor and its tests can hand any option in; callers that need the gallery's fields cast.
    // Nothing until a capture plug-in sets them, and nothing clears them.
    rt::Ref<PGBaseOption> option() const;
    void setOption(rt::Ref<PGBaseOption> option);

    // Takes the cropped UIImage ("v@?@"); called once, then cleared by the crop editor.
    rt::Ref<rt::Block> cropSuccessCallback() const;
    void setCropSuccessCallback(rt::Ref<rt::Block> callback);
    // Takes the NSError of a crop without a result; called once, then cleared.
    rt::Ref<rt::Block> cropFailCallback() const;
    void setCropFailCallback(rt::Ref<rt::Block> callback);
    // Takes the crop editor's view controller when the user cancels; never cleared.
    rt::Ref<rt::Block> cropCancelCallback() const;
    void setCropCancelCallback(rt::Ref<rt::Block> callback);
    // What the crop editor puts back on Reset: the image of the latest crop that set it.
    rt::Ref<UIImage> originalEditImage() const;
    void setOriginalEditImage(rt::Ref<UIImage> image);

    // Takes the success callback out (it is called once): nothing when none is set.
    rt::Ref<rt::Block> takeCropSuccessCallback();
    rt::Ref<rt::Block> takeCropFailCallback();

    // The file name of the video being exported.
    rt::Ref<NSString> filename() const;
    void setFilename(rt::Ref<NSString> name);
    // The application of the page whose videos are exported, set by its plug-in with the options:
    // the save path is resolved and checked against that application's folders, as every plug-in
    // does with its own page's. Held weakly; none (or gone) means the running application.
    rt::Ref<QNDCoreAppContext> exportAppContext() const;
    void setExportAppContext(const rt::Ref<QNDCoreAppContext>& app);

    // ---- Authorisation.

    // 0 not determined, 1 restricted, 2 denied, 3 authorised (limited access too).
    static PHAuthorizationStatus authorizationStatus();
    // Whether the status is 3; while it is undetermined this asks (without a completion).
    bool authorizationStatusAuthorized();
    // Asks the library from the global queue; `completion` (may be empty) runs on main once the
    // user answered, whatever the answer.
    void requestAuthorizationWithCompletion(std::function<void()> completion);

    // ---- Albums.

    // The camera roll (the user library); no call when the library has none or its estimated
    // count is 0. A roll that holds assets answers even when the filters let none of them through.
    void getCameraRollAlbum(bool allowPickingVideo, bool allowPickingImage, bool needFetchAssets,
        const std::function<void(JZQPAlbumModel*)>& completion);
    // The albums of the five fetches without the empty, hidden, recently deleted and refused
    // ones; the camera roll first. Always one call, with a list that may be empty.
    void getAllAlbums(bool allowPickingVideo, bool allowPickingImage, bool needFetchAssets,
        const std::function<void(const std::vector<rt::Ref<JZQPAlbumModel>>&)>& completion);
    // An asset collection of the user-library subtype.
    static bool isCameraRollAlbum(const rt::Object* collection);
    rt::Ref<JZQPAlbumModel> modelWithResult(
        rt::Ref<PHFetchResult> result, rt::Ref<NSString> name, bool isCameraRoll, bool needFetchAssets);

    // ---- Assets.

    // With the shared configuration's allowPickingVideo and allowPickingImage. `result` that is no
    // fetch result gives no call.
    void getAssetsFromFetchResult(
        const rt::Object* result, const std::function<void(const Models&)>& completion);
    void getAssetsFromFetchResult(const rt::Object* result, bool allowPickingVideo, bool allowPickingImage,
        const std::function<void(const Models&)>& completion);
    // Nothing when the delegate, the media kinds or the minimum size refuse the asset.
    rt::Ref<JZQPAssetModel> assetModelWithAsset(
        rt::Ref<PHAsset> asset, bool allowPickingVideo, bool allowPickingImage);
    static JZQPAssetModelMediaType getAssetType(const PHAsset* asset);
    // "0:09", "1:01", "60:00".
    static rt::Ref<NSString> getNewTimeFromDurationSecond(int64_t seconds);
    bool isPhotoSelectableWithAsset(const PHAsset* asset) const;
    static CGSize photoSizeWithAsset(const PHAsset* asset);
    // The asset's local identifier byte for byte (a text would change one that is not UTF-8, and
    // then name no asset); empty for no asset.
    static std::string getAssetIdentifier(const PHAsset* asset);
    static bool isAssetsArray(const std::vector<rt::Ref<PHAsset>>& assets, const PHAsset* asset);

    // ---- Picture requests (answers: the request id, 0 for no asset).

    // The width the forms without one ask for: the smaller of the screen width and
    // photoPreviewMaxWidth.
    double defaultPhotoWidth() const { return std::min(qpScreenWidth(), photoPreviewMaxWidth()); }
    PHImageRequestID getPhotoWithAsset(const PHAsset* asset, PhotoCompletion completion);
    PHImageRequestID getPhotoWithAsset(const PHAsset* asset, double photoWidth, PhotoCompletion completion);
    PHImageRequestID getPhotoWithAsset(const PHAsset* asset, PhotoCompletion completion,
        ProgressHandler progressHandler, bool networkAccessAllowed);
    PHImageRequestID getPhotoWithAsset(const PHAsset* asset, double photoWidth, PhotoCompletion completion,
        ProgressHandler progressHandler, bool networkAccessAllowed);
    // As above; `failure` runs once, on the library's queue, when the request ends without a
    // usable picture (unreadable, vanished, a failed download), so a caller that waits for every
    // picture is never left waiting. A cancelled request calls neither.
    PHImageRequestID getPhotoWithAsset(const PHAsset* asset, double photoWidth, PhotoCompletion completion,
        ProgressHandler progressHandler, bool networkAccessAllowed, std::function<void()> failure);
    // The target-size rule: the grid thumbnail below both the screen and preview widths, else
    // 1.5 × the pixel width (wider for panoramas, halved for very tall pictures).
    CGSize photoTargetSize(const PHAsset* asset, double photoWidth) const;
    // The album's newest asset at the thumbnail size; each delivered picture.
    void getPostImageWithAlbumModel(const JZQPAlbumModel* album, std::function<void(UIImage*)> completion);
    // The whole picture.
    void getOriginalPhotoWithAsset(const PHAsset* asset, PhotoCompletion newCompletion);
    void getOriginalPhotoWithAsset(
        const PHAsset* asset, std::function<void(UIImage*, NSDictionary*)> completion);

    // ---- Data.

    PHImageRequestID requestImageDataForAsset(
        const PHAsset* asset, PHImageManager::DataHandler completion, ProgressHandler progressHandler);
    // The first imported version of a GIF, the current one otherwise.
    void getOriginalPhotoDataWithAsset(
        const PHAsset* asset, std::function<void(NSData*, NSDictionary*, bool)> completion);
    // The total size text of the models' data, or "video" once per video among them.
    void getPhotosBytesWithArray(const Models& models, std::function<void(NSString*)> completion);
    // "1023B", "1K", "102K", "0.1M", "1.5M".
    static rt::Ref<NSString> getBytesFromDataLength(int64_t length);

    // ---- Saving (completions on main).

    void savePhotoWithImage(const UIImage* image, SaveCompletion completion);
    // The file moves into the library.
    void saveVideoWithUrl(const NSURL* url, SaveCompletion completion);

    // ---- Video.

    void getVideoWithAsset(const PHAsset* asset, ProgressHandler progressHandler,
        std::function<void(AVPlayerItem*, NSDictionary*)> completion);
    void getVideoWithAsset(
        const PHAsset* asset, std::function<void(AVPlayerItem*, NSDictionary*)> completion);

    // ---- Video export: a picked library video as a file below the options' save path.
    //
    // The playable asset is loaded from the library (downloaded when kept in the cloud); a
    // slow-motion video (handed out as a composition) is first rendered at the highest quality into
    // "<temporary directory>/<random>video.mp4"; the movie is then copied (the answer is the file
    // URL text of the copy) or, with the options' videoCompress, compressed (the answer is the
    // compressor's "tempFilePath"). The output is named after the asset's file name: its text
    // before the first "." with "_origin.mp4" or "_compressMedium.mp4"; a name without a "." gives
    // the milliseconds since 1970 followed by a random number below 100. The name is reduced to one
    // safe component and placed by PTPathUtil below the save path, where the page may write.
    //
    // Every export ends in exactly one answer (none when that block is empty), on whichever thread
    // it was reached; the caller moves to main itself. A road that lets the blocks go uncalled
    // answers its failure all the same. Exports run one after another: the next
    // starts once the previous has answered, so the shared `filename` always names the running one.
    using VideoSuccess = std::function<void(NSString*)>;
    // A message and the error behind it (none for a failed compression or a missing file).
    using VideoFailure = std::function<void(NSString*, NSError*)>;

    // With the 960 × 540 preset name.
    void getVideoOutputPathWithAsset(const rt::Object* asset, VideoSuccess success, VideoFailure failure);
    // The preset name is accepted and not used for library assets. An object that is no library
    // asset answers the format failure, after the call has returned.
    void getVideoOutputPathWithAsset(
        const rt::Object* asset, std::string_view presetName, VideoSuccess success, VideoFailure failure);
    // Renders a composition into a new MPEG-4 file of the temporary directory; `completion` runs
    // on main with the file's asset, or nothing when the rendering fails or cannot start.
    void convertAVCompositionToAvasset(
        rt::Ref<AVComposition> composition, std::function<void(AVURLAsset*)> completion);
    // Names the output from `filename` and the options, then copies or compresses the asset's file.
    void jzExportAssetVideo(rt::Ref<AVURLAsset> asset, VideoSuccess success, VideoFailure failure);
    // The output file name for an asset's file name (nothing or empty: the clock name).
    static rt::Ref<NSString> videoOutputFileName(const NSString* filename, bool compress);
    // Domain "gallery", code -100, {"reason": "unknown format"}.
    static rt::Ref<NSError> videoFormatError();
    // Test side: the random numbers of the names (the clock name's number below 100 is this value
    // modulo 100); an empty function brings back the system's generator.
    static void setVideoRandomForTesting(std::function<uint32_t()> random);

    // ---- Image helpers.

    // Drawn at the target size (scale 1) when that is narrower than the image; else the image.
    static rt::Ref<UIImage> scaleImage(const UIImage* image, CGSize size);
    // The cloud fallback's picture: the downloaded data decoded (scale 0.1) and drawn at the
    // target size; nothing when it decodes to nothing or the size is refused.
    static rt::Ref<UIImage> imageFromCloudData(const NSData* data, CGSize target);
    // The image turned upright while shouldFixOrientation is set; else the image itself.
    rt::Ref<UIImage> fixOrientation(const UIImage* image) const;

private:
    // Runs `start` now when no export runs, else once the exports before it have answered.
    void enqueueVideoExport(std::function<void()> start);
    // The running export has answered: the next one waiting starts.
    void finishVideoExport();

    // A picture kept in the cloud: its data downloaded with progress, decoded and scaled down.
    void downloadFromCloud(const PHAsset* asset, CGSize target, std::shared_ptr<JZQPPhotoRequestState> state,
        PhotoCompletion completion, ProgressHandler progressHandler, std::function<void()> failure);

    std::atomic<bool> m_shouldFixOrientation { false };
    std::atomic<bool> m_sortAscendingByModificationDate { false };
    std::atomic<bool> m_hideWhenCanNotSelect { false };
    std::atomic<bool> m_isSelectOriginalPhoto { false };
    std::atomic<bool> m_originImageOnly { false };
    std::atomic<double> m_photoPreviewMaxWidth { 0 };
    std::atomic<double> m_photoWidth { 0 };
    std::atomic<int64_t> m_columnNumber { 0 };
    std::atomic<int64_t> m_minPhotoWidthSelectable { 0 };
    std::atomic<int64_t> m_minPhotoHeightSelectable { 0 };

    mutable std::mutex m_lock;
    rt::Ref<PHCachingImageManager> m_cachingImageManager;
    rt::Weak<rt::Object> m_pickerDelegate;
    rt::Ref<PGBaseOption> m_option;
    rt::Ref<rt::Block> m_cropSuccessCallback;
    rt::Ref<rt::Block> m_cropFailCallback;
    rt::Ref<rt::Block> m_cropCancelCallback;
    rt::Ref<UIImage> m_originalEditImage;
    rt::Ref<NSString> m_filename;
    rt::Weak<QNDCoreAppContext> m_exportAppContext;
    // The video exports: whether one runs, and the starts of those waiting for it.
    std::mutex m_exportLock;
    bool m_exportRunning { false };
    std::deque<std::function<void()>> m_waitingExports;
};

// The error a crop without a result reports: domain "kiv.crop.error", code -1, no user information.
rt::Ref<NSError> JZQPCropError();
