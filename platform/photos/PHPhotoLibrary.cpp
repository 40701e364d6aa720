#include "platform/photos/PHPhotoLibrary.h"

#include "platform/base/NSUUID.h"
#include "platform/base/Paths.h"
#include "platform/photos/PHAssetChangeRequest.h"
#include "platform/photos/PHError.h"
#include "platform/photos/PhotoLibraryStore.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace photos {

namespace {

constexpr std::string_view kDidChange = "photoLibraryDidChange:";

PHAuthorizationStatus plainStatus(PHAuthorizationStatus status)
{
    return status == PHAuthorizationStatusLimited ? PHAuthorizationStatusAuthorized : status;
}

std::atomic<size_t> g_pickerPresentations { 0 };

} // namespace

Store& store()
{
    // Never destroyed: answers may still be on their way to the library queue at exit.
    static Store* instance = [] {
        auto* made = new Store;
        made->albums.push_back(cameraRoll("Recents"));
        return made;
    }();
    return *instance;
}

AlbumRecord cameraRoll(std::string title)
{
    AlbumRecord album;
    album.localIdentifier = "camera-roll";
    album.type = 2;
    album.subtype = 209;
    album.title = std::move(title);
    return album;
}

bool Store::visibleLocked(const std::string& id) const
{
    if (status == PHAuthorizationStatusAuthorized)
        return true;
    if (status == PHAuthorizationStatusLimited)
        return std::find(limited.begin(), limited.end(), id) != limited.end();
    return false;
}

const AssetRecord* Store::findLocked(const std::string& id) const
{
    for (auto& asset : assets) {
        if (asset.localIdentifier == id)
            return &asset;
    }
    return nullptr;
}

AssetRecord* Store::findLocked(const std::string& id)
{
    return const_cast<AssetRecord*>(std::as_const(*this).findLocked(id));
}

std::string freshIdentifier()
{
    // The platform's shape: a UUID and the library's suffix.
    return NSUUID::UUID()->UUIDString()->utf8() + "/L0/001";
}

dsp::Queue libraryQueue()
{
    static const dsp::Queue queue = dsp::Queue::serial("photos.library");
    return queue;
}

std::string libraryDirectory()
{
    std::string dir = paths::join(paths::libraryDirectory(), "Photos");
    paths::makeDirectories(dir);
    // Its real path: records keep real paths, and the image manager takes a record whose path no
    // longer resolves to itself for a file swapped since (a data directory given through a link
    // would otherwise make every created asset missing).
    std::error_code ec;
    auto real = std::filesystem::weakly_canonical(dir, ec);
    return ec ? dir : real.string();
}

void postChange(std::vector<std::string> inserted, std::vector<std::string> removed, bool accessChanged)
{
    auto change = rt::make<PHChange>(std::move(inserted), std::move(removed), accessChanged);
    {
        std::lock_guard guard(store().lock);
        ++store().changes;
    }
    libraryQueue().async([change] {
        std::vector<rt::Id> observers;
        {
            std::lock_guard guard(store().lock);
            auto& list = store().observers;
            std::erase_if(list, [](const rt::Weak<rt::Object>& weak) { return !weak.lock(); });
            for (auto& weak : list) {
                if (auto strong = weak.lock())
                    observers.push_back(strong);
            }
        }
        for (auto& observer : observers) {
            if (rt::respondsTo(observer, rt::sel(kDidChange)))
                rt::send<void>(observer, rt::sel(kDidChange), change.get());
        }
    });
}

void resetLibrary()
{
    auto& s = store();
    std::vector<Store::Pending> dropped;
    {
        std::lock_guard guard(s.lock);
        s.assets.clear();
        s.albums.clear();
        s.albums.push_back(cameraRoll("Recents"));
        s.status = PHAuthorizationStatusNotDetermined;
        s.limited.clear();
        s.answer = PromptAnswer::Grant;
        s.answerIds.clear();
        dropped.swap(s.pending);
        s.prompts = 0;
        s.failNext.reset();
        s.changes = 0;
        s.observers.clear();
    }
    g_pickerPresentations = 0;
}

void setAuthorizationStatus(PHAuthorizationStatus status)
{
    bool changed;
    {
        std::lock_guard guard(store().lock);
        changed = store().status != status;
        store().status = status;
    }
    if (changed)
        postChange({}, {}, true);
}

namespace {

// Every road into the allowed set keeps the same shape: ids of assets the library has, once each,
// in the library's order, so the set reads the same whichever way it was made. Under the lock.
std::vector<std::string> knownInLibraryOrderLocked(const std::vector<std::string>& ids)
{
    std::vector<std::string> known;
    for (auto& asset : store().assets) {
        if (std::find(ids.begin(), ids.end(), asset.localIdentifier) != ids.end())
            known.push_back(asset.localIdentifier);
    }
    return known;
}

} // namespace

void setLimitedIdentifiers(std::vector<std::string> ids)
{
    bool changed;
    {
        std::lock_guard guard(store().lock);
        ids = knownInLibraryOrderLocked(ids);
        changed = store().limited != ids;
        store().limited = std::move(ids);
    }
    if (changed)
        postChange({}, {}, true);
}

std::vector<std::string> limitedIdentifiers()
{
    std::lock_guard guard(store().lock);
    return store().limited;
}

void setPromptAnswer(PromptAnswer answer, std::vector<std::string> ids)
{
    std::lock_guard guard(store().lock);
    store().answer = answer;
    store().answerIds = std::move(ids);
}

size_t pendingAuthorizationRequests()
{
    std::lock_guard guard(store().lock);
    return store().pending.size();
}

size_t authorizationPromptCount()
{
    std::lock_guard guard(store().lock);
    return store().prompts;
}

bool answerPendingAuthorization(PHAuthorizationStatus status, std::vector<std::string> ids)
{
    std::vector<Store::Pending> pending;
    {
        std::lock_guard guard(store().lock);
        if (store().pending.empty())
            return false;
        pending.swap(store().pending);
        store().status = status;
        if (status == PHAuthorizationStatusLimited)
            store().limited = knownInLibraryOrderLocked(ids);
    }
    for (auto& request : pending) {
        auto answer = request.plain ? plainStatus(status) : status;
        libraryQueue().async([handler = std::move(request.handler), answer] {
            if (handler)
                handler(answer);
        });
    }
    return true;
}

std::vector<std::string> chooseLimitedIdentifiers(const std::vector<std::string>& ids)
{
    std::vector<std::string> chosen;
    bool changed;
    {
        std::lock_guard guard(store().lock);
        chosen = knownInLibraryOrderLocked(ids);
        // Both sets are in the library's order, so the same set compares equal however it was picked.
        changed = store().limited != chosen;
        store().limited = chosen;
    }
    if (changed)
        postChange({}, {}, true);
    return chosen;
}

std::string addAsset(AssetRecord record)
{
    if (record.localIdentifier.empty())
        record.localIdentifier = freshIdentifier();
    std::string id = record.localIdentifier;
    {
        std::lock_guard guard(store().lock);
        if (auto* existing = store().findLocked(id))
            *existing = std::move(record);
        else
            store().assets.push_back(std::move(record));
    }
    postChange({ id }, {}, false);
    return id;
}

std::string addAlbum(AlbumRecord album)
{
    if (album.localIdentifier.empty())
        album.localIdentifier = freshIdentifier();
    std::lock_guard guard(store().lock);
    auto& albums = store().albums;
    // The user library is one album: the folder's own replaces the default one.
    if (album.holdsEverything())
        std::erase_if(albums, [](const AlbumRecord& a) { return a.holdsEverything(); });
    albums.push_back(album);
    return album.localIdentifier;
}

size_t removeAssetsLocked(Store& s, const std::vector<std::string>& ids, std::vector<std::string>& removed)
{
    size_t count = 0;
    for (auto& id : ids) {
        auto it = std::find_if(
            s.assets.begin(), s.assets.end(), [&](const AssetRecord& a) { return a.localIdentifier == id; });
        if (it == s.assets.end())
            continue;
        if (it->ownsFile) {
            std::error_code ignored;
            std::filesystem::remove(it->file, ignored);
            if (it->originalFile != it->file)
                std::filesystem::remove(it->originalFile, ignored);
        }
        s.assets.erase(it);
        std::erase(s.limited, id);
        for (auto& album : s.albums)
            std::erase(album.assetIdentifiers, id);
        removed.push_back(id);
        ++count;
    }
    return count;
}

size_t deleteAssets(const std::vector<std::string>& ids)
{
    std::vector<std::string> removed;
    {
        std::lock_guard guard(store().lock);
        removeAssetsLocked(store(), ids, removed);
    }
    if (!removed.empty())
        postChange({}, removed, false);
    return removed.size();
}

bool setCloudSteps(const std::string& id, std::optional<CloudSteps> steps)
{
    std::lock_guard guard(store().lock);
    auto* record = store().findLocked(id);
    if (!record)
        return false;
    record->cloud = std::move(steps);
    return true;
}

bool setDegraded(const std::string& id, bool degraded)
{
    std::lock_guard guard(store().lock);
    auto* record = store().findLocked(id);
    if (!record)
        return false;
    record->degraded = degraded;
    return true;
}

void failNextChange(bool withError)
{
    std::lock_guard guard(store().lock);
    store().failNext = withError;
}

std::optional<bool> takeScriptedFailure()
{
    std::lock_guard guard(store().lock);
    auto failure = store().failNext;
    store().failNext.reset();
    return failure;
}

std::optional<AssetRecord> assetRecord(const std::string& id)
{
    std::lock_guard guard(store().lock);
    if (auto* record = store().findLocked(id))
        return *record;
    return std::nullopt;
}

std::vector<AssetRecord> allAssetRecords()
{
    std::lock_guard guard(store().lock);
    return store().assets;
}

std::vector<AlbumRecord> allAlbumRecords()
{
    std::lock_guard guard(store().lock);
    return store().albums;
}

bool isVisible(const std::string& id)
{
    std::lock_guard guard(store().lock);
    return store().visibleLocked(id);
}

size_t appliedChangeCount()
{
    std::lock_guard guard(store().lock);
    return store().changes;
}

size_t limitedPickerPresentations()
{
    return g_pickerPresentations;
}

rt::Ref<NSError> accessError()
{
    std::lock_guard guard(store().lock);
    switch (store().status) {
    case PHAuthorizationStatusAuthorized:
    case PHAuthorizationStatusLimited:
        return nullptr;
    case PHAuthorizationStatusRestricted:
        return error(PHPhotosErrorAccessRestricted);
    default:
        return error(PHPhotosErrorAccessUserDenied);
    }
}

} // namespace photos

rt::Ref<PHPhotoLibrary> PHPhotoLibrary::sharedPhotoLibrary()
{
    static rt::Ref<PHPhotoLibrary> shared = rt::make<PHPhotoLibrary>();
    return shared;
}

PHAuthorizationStatus PHPhotoLibrary::authorizationStatus()
{
    std::lock_guard guard(photos::store().lock);
    return photos::plainStatus(photos::store().status);
}

PHAuthorizationStatus PHPhotoLibrary::authorizationStatusForAccessLevel(PHAccessLevel level)
{
    std::lock_guard guard(photos::store().lock);
    // Limited access narrows what can be read; adding is either allowed or not.
    auto status = photos::store().status;
    return level == PHAccessLevelAddOnly ? photos::plainStatus(status) : status;
}

static void requestAccess(bool plain, std::function<void(PHAuthorizationStatus)> handler)
{
    auto& s = photos::store();
    PHAuthorizationStatus answer;
    {
        std::lock_guard guard(s.lock);
        if (!s.pending.empty()) {
            // A prompt is on screen: this request hears its answer too.
            s.pending.push_back({ plain, std::move(handler) });
            return;
        }
        if (s.status == PHAuthorizationStatusNotDetermined) {
            ++s.prompts;
            switch (s.answer) {
            case photos::PromptAnswer::Grant:
                s.status = PHAuthorizationStatusAuthorized;
                break;
            case photos::PromptAnswer::Limited:
                s.status = PHAuthorizationStatusLimited;
                s.limited = photos::knownInLibraryOrderLocked(s.answerIds);
                break;
            case photos::PromptAnswer::Deny:
                s.status = PHAuthorizationStatusDenied;
                break;
            case photos::PromptAnswer::Ask:
                s.pending.push_back({ plain, std::move(handler) });
                return;
            }
        }
        answer = plain ? photos::plainStatus(s.status) : s.status;
    }
    photos::libraryQueue().async([handler = std::move(handler), answer] {
        if (handler)
            handler(answer);
    });
}

void PHPhotoLibrary::requestAuthorization(std::function<void(PHAuthorizationStatus)> handler)
{
    requestAccess(true, std::move(handler));
}

void PHPhotoLibrary::requestAuthorizationForAccessLevel(
    PHAccessLevel level, std::function<void(PHAuthorizationStatus)> handler)
{
    // An add-only request hears the status as a plain request does: never limited.
    requestAccess(level == PHAccessLevelAddOnly, std::move(handler));
}

void PHPhotoLibrary::registerChangeObserver(const rt::Id& observer)
{
    if (!observer)
        return;
    std::lock_guard guard(photos::store().lock);
    auto& list = photos::store().observers;
    for (auto& weak : list) {
        if (weak.lock() == observer)
            return;
    }
    list.emplace_back(observer);
}

void PHPhotoLibrary::unregisterChangeObserver(const rt::Id& observer)
{
    std::lock_guard guard(photos::store().lock);
    std::erase_if(photos::store().observers, [&](const rt::Weak<rt::Object>& weak) {
        auto strong = weak.lock();
        return !strong || strong == observer;
    });
}

void PHPhotoLibrary::performChanges(
    std::function<void()> changes, std::function<void(bool, NSError*)> completion)
{
    photos::libraryQueue().async([changes = std::move(changes), completion = std::move(completion)] {
        rt::Ref<NSError> error;
        bool ok = photos::applyChanges(changes, &error);
        if (completion)
            completion(ok, error.get());
    });
}

bool PHPhotoLibrary::performChangesAndWait(const std::function<void()>& changes, rt::Ref<NSError>* error)
{
    rt::Ref<NSError> failure;
    bool ok = photos::applyChanges(changes, &failure);
    if (error)
        *error = failure;
    return ok;
}

void PHPhotoLibrary::presentLimitedLibraryPickerFromViewController(UIViewController* controller)
{
    ++photos::g_pickerPresentations;
    photos::presentLimitedPicker(controller);
}

RT_IMPLEMENT(PHChange) { }
RT_IMPLEMENT(PHPhotoLibrary) { }
