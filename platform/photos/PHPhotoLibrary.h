// The shared photo library: authorisation (with limited access), change observers, and changes made
// through change requests. The library is a folder in the data directory (Library/Photos) holding
// the files of assets it made; it is built at launch from a folder of pictures and videos (see
// PhotoFolder.h) whose files it only reads.
//
// Threads: every answer of this library (authorisation handlers, change completions, observers'
// photoLibraryDidChange:, image requests) comes on photos::libraryQueue(), a serial queue, never on
// main. performChangesAndWait:error: applies the changes on the calling thread and never waits for
// main, so it is safe there.
//
// Test side (namespace photos below): statuses, the limited set, what a prompt answers (or leaving
// it pending for a test or the driver to answer), adding and removing assets, each asset's cloud
// steps and degraded flag, and the next change failing with or without an error.
#pragma once

#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Queue.h"
#include "platform/photos/PhotoAssetRecord.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class UIViewController;

enum PHAuthorizationStatus : long {
    PHAuthorizationStatusNotDetermined = 0,
    PHAuthorizationStatusRestricted = 1,
    PHAuthorizationStatusDenied = 2,
    PHAuthorizationStatusAuthorized = 3,
    PHAuthorizationStatusLimited = 4,
};

enum PHAccessLevel : long {
    PHAccessLevelAddOnly = 1,
    PHAccessLevelReadWrite = 2,
};

// What changed, handed to observers. Opaque to the library's users; tests read the identifiers.
class PHChange final : public rt::Object {
    RT_CLASS(PHChange, rt::Object)
public:
    PHChange() = default;
    PHChange(std::vector<std::string> inserted, std::vector<std::string> removed, bool accessChanged)
        : m_inserted(std::move(inserted))
        , m_removed(std::move(removed))
        , m_accessChanged(accessChanged)
    {
    }
    const std::vector<std::string>& insertedIdentifiers() const { return m_inserted; }
    const std::vector<std::string>& removedIdentifiers() const { return m_removed; }
    // The status or the limited set changed.
    bool accessChanged() const { return m_accessChanged; }

private:
    std::vector<std::string> m_inserted;
    std::vector<std::string> m_removed;
    bool m_accessChanged { false };
};

class PHPhotoLibrary final : public rt::Object {
    RT_CLASS(PHPhotoLibrary, rt::Object)
public:
    PHPhotoLibrary() = default;
    static rt::Ref<PHPhotoLibrary> sharedPhotoLibrary();

    // 0 to 3; limited access reads as authorized (3).
    static PHAuthorizationStatus authorizationStatus();
    // 0 to 4, limited being 4.
    static PHAuthorizationStatus authorizationStatusForAccessLevel(PHAccessLevel level);
    // While undetermined, asks (the answer the test side chose, or pending until it answers);
    // otherwise answers the status as it is. The handler runs on the library queue. The plain
    // request hears limited access as authorized.
    static void requestAuthorization(std::function<void(PHAuthorizationStatus)> handler);
    static void requestAuthorizationForAccessLevel(
        PHAccessLevel level, std::function<void(PHAuthorizationStatus)> handler);

    // Observers are held weakly and asked "photoLibraryDidChange:" with a PHChange, on the library
    // queue, after each applied change (assets added or removed, access changed).
    void registerChangeObserver(const rt::Id& observer);
    void unregisterChangeObserver(const rt::Id& observer);

    // Runs `changes` (which makes change requests) on the library queue, applies them all or
    // nothing, and then calls `completion` (success, error) on the library queue. Without access it
    // fails with 3311 (3310 when restricted).
    void performChanges(std::function<void()> changes, std::function<void(bool, NSError*)> completion);
    // The same on the calling thread; the answer is returned. Safe on main.
    bool performChangesAndWait(const std::function<void()>& changes, rt::Ref<NSError>* error = nullptr);

    // Shows the picker that changes the limited set (photos::presentLimitedPicker).
    void presentLimitedLibraryPickerFromViewController(UIViewController* controller);
};

namespace photos {

// The serial queue every answer of the library comes on.
dsp::Queue libraryQueue();

// The data directory's Library/Photos (made when asked for), by its real path: where created
// assets' files go.
std::string libraryDirectory();

// Shows the limited-library picker over `controller` (PhotosLimitedPicker.h; the key window's root
// controller when nothing is given). limitedPickerPresentations() counts the library's calls.
void presentLimitedPicker(UIViewController* controller);
size_t limitedPickerPresentations();

// What a prompt answers. Ask leaves it pending until answerPendingAuthorization.
enum class PromptAnswer : uint8_t { Grant, Limited, Deny, Ask };

// ---- Test side (any thread).

// An empty library: no assets or albums but the user library ("Recents", 209), not determined,
// prompts granting, no pending requests or scripted failures. Files the library made stay.
void resetLibrary();
void setAuthorizationStatus(PHAuthorizationStatus status);
// The ids limited access allows (used while the status is limited). Posts a change when it differs.
// Like every road into the allowed set, it keeps the library's assets only, in the library's order.
void setLimitedIdentifiers(std::vector<std::string> ids);
std::vector<std::string> limitedIdentifiers();
// What the next prompt answers; with Limited, `ids` become the allowed set.
void setPromptAnswer(PromptAnswer answer, std::vector<std::string> ids = {});
// Requests waiting for an answer (under PromptAnswer::Ask).
size_t pendingAuthorizationRequests();
size_t authorizationPromptCount();
// Answers every pending request: the status becomes `status` (limited: `ids` allowed) and the
// handlers hear it (unknown ids dropped, the library's order kept). False when none was pending.
bool answerPendingAuthorization(PHAuthorizationStatus status, std::vector<std::string> ids = {});
// What the limited picker's Done applies: the allowed set becomes `ids` (unknown ids dropped, the
// library's order kept); a change is posted when it differs. Answers the allowed set.
std::vector<std::string> chooseLimitedIdentifiers(const std::vector<std::string>& ids);

// Adds an asset (a fresh local identifier when the record has none; one with the same identifier
// is replaced) and posts a change. The record is taken as it is: probeAssetFile (PhotoFolder.h)
// fills in what its file tells. Answers its identifier.
std::string addAsset(AssetRecord record);
// Adds an album (a fresh identifier when it has none); no change is posted.
std::string addAlbum(AlbumRecord album);
// Removes the assets (and their files when the library made them); posts a change when any went.
// Answers how many were removed.
size_t deleteAssets(const std::vector<std::string>& ids);
bool setCloudSteps(const std::string& id, std::optional<CloudSteps> steps);
bool setDegraded(const std::string& id, bool degraded);
// The next change (performChanges…, a write of the assets library) fails: with an error object
// (PHPhotosErrorInternalError) or, when `withError` is false, with none.
void failNextChange(bool withError);

// The asset's record as it is now (whatever the access); nothing when there is no such asset.
std::optional<AssetRecord> assetRecord(const std::string& id);
// Every asset in the library's order (whatever the access).
std::vector<AssetRecord> allAssetRecords();
std::vector<AlbumRecord> allAlbumRecords();
// Whether the current access lets the application see the asset.
bool isVisible(const std::string& id);
// Changes applied so far (each posts once to observers).
size_t appliedChangeCount();

} // namespace photos
