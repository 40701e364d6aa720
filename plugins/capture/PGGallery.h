// The plug-in through which pages pick photos and videos from the user's photo library and save
// files into it (feature "Gallery"): pick, save.
//
// pick asks for photo-library access, presents the media picker (or the system image picker on the
// oldest system level, in a popover on an old pad) configured from the call's options and answers
// the page once: with the files written from the picked items, with the cropped photo of a crop
// pick, or with a failure code. Every photo file it writes is remembered by its short path (the
// part from the application's id on), so a later pick naming that file in "selected" starts with
// its asset chosen.
//
// The work is shared by three files: PGGallery.cpp (pick, its permission, the picker, the crop and
// the close), PGGalleryResults.cpp (picked photos, a single video and the system picker's result to
// files) and PGGallerySave.cpp (save).
//
// Threads: script methods, the picker's, the popover's and the alerts' messages, presentation and
// dismissal run on the main thread. Photo writing and video export answer from background queues;
// the fields they read (the options, the flags, the picker references) are read under the
// plug-in's state lock or are atomics, and the short-path map has its own lock.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/runtime/Declare.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class JZQPImagePickerController;
class ProgressHUD;
class UIAlertController;
class UIAlertView;
class UIImagePickerController;
class UIPopoverController;
class UIView;
class UIViewController;

class PGGallery final : public PGPlugin {
    RT_CLASS(PGGallery, PGPlugin)
public:
    PGGallery() = default;
    ~PGGallery() override;

    // ---- Script methods.
    // arguments: callback id, options, the over-maximum event's callback id.
    void pick(PGMethod*);
    // arguments: path or URL text, callback id (PGGallerySave.cpp).
    void save(PGMethod*);

    // The photo-library permission as the engine's text: "denied" (restricted or denied),
    // "authorized" (full or limited) or "notDetermined". The navigator asks it by name.
    static rt::Ref<NSString> authorizationStatus();

    // ---- The media picker's messages (main thread).
    // Picked photos (and, with several videos allowed, videos): PGGalleryResults.cpp.
    void imagePickerControllerDidFinishPickingPhotos(JZQPImagePickerController* picker, rt::Id photos,
        rt::Id assets, bool isSelectOriginalPhoto, rt::Id infos);
    // One picked video: PGGalleryResults.cpp.
    void imagePickerControllerDidFinishPickingVideo(
        JZQPImagePickerController* picker, rt::Id coverImage, rt::Id asset, bool isSelectOriginalPhoto);
    void qp_imagePickerControllerDidCancel(JZQPImagePickerController* picker);
    void qp_imagePickerControllerPickOverMaxCount(JZQPImagePickerController* picker);
    // Every album and every asset may be chosen.
    bool isAlbumCanSelect(rt::Id albumName, rt::Id result);
    bool isAssetCanSelect(rt::Id asset);

    // ---- The system image picker's result: PGGalleryResults.cpp.
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        UIImagePickerController* picker, NSDictionary* info);

    // ---- The popover's messages.
    void popoverControllerDidDismissPopover(UIPopoverController* popover);
    // The anchor the popover moves to: the option's rectangle when valid, else the default one.
    void popoverControllerWillRepositionPopoverToRect(
        UIPopoverController* popover, CGRect* rect, UIView** view);

    // A closing frame takes a shown picker and the permission alert away and closes the pick,
    // without an answer.
    void onAppFrameWillClose(QNDCoreAppFrame*);

    // ---- Operations shared with the result and save files.
    // Records the asset under the path's short path (nothing for a path without one).
    void saveShortPath(NSString* path, PHAsset* asset);
    // The assets recorded for the paths' short paths, in order (duplicates kept, unknown skipped);
    // empty when the map or the list is empty. Items that are no text are skipped.
    std::vector<rt::Ref<PHAsset>> getDefalutSelectedAssetURLs(const NSArray* paths);
    // The part of `path` from the first occurrence of the application's id on; empty without one.
    std::string shortPathOf(const std::string& path) const;
    // Takes the picker away: the popover when one shows it, else what the plug-in presented.
    void dismissImagePickerController();
    // Takes a presented picker away with what it presents: its navigation controller when it sits
    // in one, else the picker, dismissed by whatever presents it. Nothing when it shows no more.
    static void dismissPicker(UIViewController* picker, bool animated);
    // Ends the pick: not pending, no picker references, no options.
    void closePickerController();

    // ---- Steps of pick, public for the tests.
    // The outcome of a status check: code 0 nothing; another code than 10 answers it first; then
    // the permission alert (when asked for) or, for 10 without the alert, the picker.
    void callbakcErrorCode(long code, PHAuthorizationStatus status, const rt::Ref<NSString>& callbackId);
    void showPermissionAlert(PHAuthorizationStatus status, const rt::Ref<NSString>& callbackId);
    void presentPicker(const rt::Ref<PGGalleryOption>& options);
    void popImgaeControllerWithOptions(const rt::Ref<PGGalleryOption>& options);
    // The popover's anchor when the options carry no valid rectangle.
    CGRect getDefaultPopRect() const;
    // A pad on the old system levels (at most 2) with the platform's popover class.
    static bool popoverSupported();
    // The system image picker instead of the media picker (system level below 1).
    static bool userSystemPickController();
    // No on the system levels from 1 on when the legacy assets library's status is denied.
    static bool isAuthorizationStatusAuthorized();
    // The photo library's status: for read-write access from OS 14 on, else the plain one.
    static PHAuthorizationStatus phAuthorizationStatus();

    // ---- Crop pick (the crop-only editor opened by the picker).
    void cropFailed(NSError* error);
    void cropCancelled(rt::Id editor);
    void cropSucceeded(UIImage* image);

    // ---- Picked photos to files (PGGalleryResults.cpp).
    void scheduleDownLoadAssets(rt::Id asset, long index);
    void downloadImage(rt::Id asset, long index);
    void downloadVideo(rt::Id asset, long index);
    // Writes one photo; the path it was written to, nothing when nothing was written.
    rt::Ref<NSString> saveImageAsset(NSData* data, PHAsset* asset, bool isSelectOriginalPhoto);
    // The collector of item records {"index", "state", "type", "fileObj"}; main thread.
    void postNotification(NSDictionary* record);
    // The download-failed alert: 0 Cancel, 1 Retry.
    void alertViewDidDismissWithButtonIndex(UIAlertView* alert, long buttonIndex);
    // A progress HUD on the key window, animated (nothing without one).
    static rt::Ref<ProgressHUD> showWaiting();

    // ---- Save (PGGallerySave.cpp).
    void parsePHAuthorizationStatusAOperation(PHAuthorizationStatus status, PGMethod* command);
    void saveImageByCommand(PGMethod* command);
    void saveImageToPhotosAlbum(NSURL* url, NSString* sysPath, NSString* callbackId);
    // The whole text is letters, "://" and no white space.
    static bool isValidUrl(const NSString* text);
    // The engine image loader's answer: the loaded image (or data) and the context it was given.
    void imageLoaded(rt::Id image, rt::Id userInfo);
    void saveImageResult(NSString* callbackId, NSString* assetURLString, NSError* error);

    // ---- State (the fields of the plug-in), for the other files and the tests.
    long statusBarStyle() const { return m_statusBarStyle; }
    rt::Ref<NSArray> selectedAssets() const;
    void setSelectedAssets(rt::Ref<NSArray> assets);
    bool isSelectOriginalPhoto() const { return m_isSelectOriginalPhoto.load(); }
    void setIsSelectOriginalPhoto(bool original) { m_isSelectOriginalPhoto = original; }
    bool hasPendingOperation() const { return m_hasPendingOperation.load(); }
    void setHasPendingOperation(bool pending) { m_hasPendingOperation = pending; }
    bool bReturyDownload() const { return m_bReturyDownload.load(); }
    void setBReturyDownload(bool retry) { m_bReturyDownload = retry; }
    rt::Ref<JZQPImagePickerController> pickerController() const;
    void setPickerController(rt::Ref<JZQPImagePickerController> picker);
    rt::Ref<PGGalleryOption> mOptions() const;
    void setMOptions(rt::Ref<PGGalleryOption> options);
    rt::Ref<UIPopoverController> popoverController() const;
    void setPopoverController(rt::Ref<UIPopoverController> popover);
    rt::Ref<UIImagePickerController> systemPickerController() const;
    void setSystemPickerController(rt::Ref<UIImagePickerController> picker);
    // The result being collected; guarded by threadLock().
    rt::Ref<NSMutableDictionary> tempResultMap() const { return m_tempResultMap; }
    void setTempResultMap(rt::Ref<NSMutableDictionary> map) { m_tempResultMap = std::move(map); }
    std::mutex& threadLock() { return m_threadLock; }
    std::shared_ptr<dsp::Semaphore> dismissPickerSemaphore() const;
    void setDismissPickerSemaphore(std::shared_ptr<dsp::Semaphore> semaphore);
    std::shared_ptr<dsp::Semaphore> icloudfailedsemaphore() const;
    void setIcloudfailedsemaphore(std::shared_ptr<dsp::Semaphore> semaphore);
    // The download-failed alert while it asks; main thread.
    rt::Ref<UIAlertView> downloadFailedAlert() const;
    void setDownloadFailedAlert(rt::Ref<UIAlertView> alert);

private:
    // The failure code of a call this plug-in cannot act on: a pick without the album source, a
    // save of a text that names nothing it may save, an access status it does not know.
    static constexpr long kNotSupported = -3;
    // Limited access and the access-level prompt exist from OS 14 on.
    static bool fromOS14();
    // The code of restricted access: -3 without the album source, 7 with a pick pending, else 0.
    long restrictedCode() const;
    // A picker of an earlier pick still shows, or its dismissal still waits for its answer.
    bool pickerStillShown() const;
    // The application's id as text; empty without one.
    std::string appIDText() const;
    // Writes the cropped photo and answers; off the main thread.
    void writeCrop(UIImage* image, const rt::Ref<PGGalleryOption>& options);
    void answerCancel(const rt::Ref<NSString>& callbackId);

    long m_statusBarStyle { 0 };
    // The short-path map and its monitor.
    mutable std::mutex m_shortPathLock;
    std::map<std::string, rt::Ref<PHAsset>> m_defalutSelectImages;
    std::atomic<bool> m_isSelectOriginalPhoto { false };
    std::atomic<bool> m_hasPendingOperation { false };
    std::atomic<bool> m_bReturyDownload { false };
    // Guards the references below, read from the writing and export queues.
    mutable std::mutex m_stateLock;
    rt::Ref<NSArray> m_selectedAssets;
    rt::Ref<JZQPImagePickerController> m_pickerController;
    rt::Ref<PGGalleryOption> m_mOptions;
    rt::Ref<UIPopoverController> m_popoverController;
    rt::Ref<UIImagePickerController> m_systemPickerController;
    std::shared_ptr<dsp::Semaphore> m_dismissPickerSemaphore;
    std::shared_ptr<dsp::Semaphore> m_icloudfailedsemaphore;
    rt::Ref<NSMutableDictionary> m_tempResultMap;
    std::mutex m_threadLock;
    rt::Ref<UIAlertView> m_downloadFailedAlert;
    // The permission alert from its making until an action ends it or the page closes; main thread.
    rt::Ref<UIAlertController> m_permissionAlert;

    // Save
public:
    // The engine image loader's failure: a remote image that could not be read fails its save.
    void imageloadError(rt::Id error, rt::Id userInfo);
    // Where a save text leads: the URL to add from (nothing when the text names nothing this
    // plug-in may save) and, for a local file, its system path, which pages may read.
    struct SaveTarget final {
        rt::Ref<NSURL> url;
        std::optional<std::string> systemPath;
    };
    SaveTarget saveTargetForText(const std::string& text);
};
