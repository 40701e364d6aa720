#include "platform/photos/PHAssetChangeRequest.h"

#include "platform/base/NSDate.h"
#include "platform/base/Paths.h"
#include "platform/photos/MediaFacts.h"
#include "platform/photos/PHError.h"
#include "platform/photos/PhotoLibraryStore.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace photos {

namespace {

thread_local ChangeTransaction* t_transaction = nullptr;

// Names for assets made from bytes, which have no file name of their own.
std::atomic<unsigned> g_pictureNumber { 0 };

struct Staged final {
    AssetRecord record;
    // Where the bytes come from: data, or a file copied (and then removed when moved).
    rt::Ref<NSData> data;
    std::string source;
    bool move { false };
    // A moved source on the library's file system is renamed into place rather than copied; a
    // later failure renames it back.
    bool renamed { false };
};

std::string fileNameOf(const std::string& path)
{
    return fs::path(path).filename().string();
}

// A file name for the library's copy: the identifier's UUID part and the extension.
std::string storedName(const std::string& id, const std::string& extension)
{
    std::string base = id.substr(0, id.find('/'));
    return base + "." + extension;
}

bool isPrimary(PHAssetResourceType type)
{
    return type == PHAssetResourceTypePhoto || type == PHAssetResourceTypeVideo
        || type == PHAssetResourceTypeFullSizePhoto || type == PHAssetResourceTypeFullSizeVideo
        || type == PHAssetResourceTypeAudio;
}

// Reads what a creation request would make, without writing anything. Nothing and the error when
// its resource is missing or no media.
std::optional<Staged> stage(const PHAssetChangeRequest& request, rt::Ref<NSError>* error)
{
    const PHAssetChangeRequest::Resource* primary = nullptr;
    for (auto& resource : request.resources()) {
        if (isPrimary(resource.type)) {
            primary = &resource;
            break;
        }
    }
    if (!primary) {
        *error = photos::error(PHPhotosErrorInvalidResource, "The request has no photo or video resource.");
        return std::nullopt;
    }
    Staged staged;
    std::optional<MediaFacts> facts;
    PHAssetMediaType wanted
        = primary->type == PHAssetResourceTypeVideo || primary->type == PHAssetResourceTypeFullSizeVideo
        ? PHAssetMediaTypeVideo
        : primary->type == PHAssetResourceTypeAudio ? PHAssetMediaTypeAudio
                                                    : PHAssetMediaTypeImage;
    if (primary->data) {
        staged.data = primary->data;
        if (wanted == PHAssetMediaTypeImage) {
            facts = imageFacts(primary->data->bytes());
        } else {
            // The media probe reads files: the bytes go through a file of the library's own folder.
            std::string probe = paths::join(libraryDirectory(),
                ".probe-" + storedName(request.placeholderForCreatedAsset()->identifier(), "partial"));
            {
                std::ofstream out(probe, std::ios::binary | std::ios::trunc);
                auto bytes = primary->data->bytes();
                out.write(
                    reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
            facts = movieFacts(probe);
            std::error_code ignored;
            fs::remove(probe, ignored);
        }
    } else {
        std::error_code ec;
        if (primary->file.empty() || !fs::is_regular_file(primary->file, ec)) {
            *error = photos::error(PHPhotosErrorMissingResource);
            return std::nullopt;
        }
        staged.source = primary->file;
        staged.move = primary->move;
        facts = wanted == PHAssetMediaTypeImage ? fileFacts(primary->file) : movieFacts(primary->file);
    }
    // A resource must be what its type says: a picture for a photo, a movie for a video.
    bool fits = facts && facts->mediaType == wanted;
    if (!fits) {
        *error = photos::error(PHPhotosErrorInvalidResource);
        return std::nullopt;
    }
    auto& record = staged.record;
    record.localIdentifier = request.placeholderForCreatedAsset()->identifier();
    record.mediaType = facts->mediaType;
    record.uniformTypeIdentifier = primary->uti.value_or(facts->uniformTypeIdentifier);
    record.pixelWidth = facts->pixelWidth;
    record.pixelHeight = facts->pixelHeight;
    record.orientation = facts->orientation;
    record.duration = facts->duration;
    auto date = request.creationDate();
    record.creationDate = date ? date->timeIntervalSince1970() : NSDate::date()->timeIntervalSince1970();
    if (primary->originalFilename)
        record.filename = primary->originalFilename;
    else if (!staged.source.empty())
        record.filename = fileNameOf(staged.source);
    else {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04u.", ++g_pictureNumber % 10000);
        record.filename = name + facts->extension;
    }
    record.file = paths::join(libraryDirectory(), storedName(record.localIdentifier, facts->extension));
    record.originalFile = record.file;
    record.ownsFile = true;
    return staged;
}

// Puts the staged bytes in place; false (nothing left behind) when it cannot.
bool writeStaged(Staged& staged)
{
    std::error_code ec;
    // A link is never moved in: the library keeps bytes, not a pointer to a file elsewhere.
    if (staged.move && !staged.data && fs::is_regular_file(fs::symlink_status(staged.source, ec))) {
        // The same file system: the file itself moves; across file systems (or if the rename is
        // refused) it is copied and the source removed once every asset is in place.
        fs::rename(staged.source, staged.record.file, ec);
        if (!ec) {
            staged.renamed = true;
            return true;
        }
        ec.clear();
    }
    std::string partial = staged.record.file + ".partial";
    if (staged.data) {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        auto bytes = staged.data->bytes();
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(partial, ec);
            return false;
        }
    } else if (!fs::copy_file(staged.source, partial, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(partial, ec);
        return false;
    }
    fs::rename(partial, staged.record.file, ec);
    if (ec) {
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

} // namespace

ChangeTransaction* currentTransaction()
{
    return t_transaction;
}

bool applyChanges(const std::function<void()>& changes, rt::Ref<NSError>* error)
{
    auto fail = [&](rt::Ref<NSError> why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    if (auto denied = accessError())
        return fail(denied);

    ChangeTransaction transaction;
    {
        struct Scope final {
            ChangeTransaction* previous;
            explicit Scope(ChangeTransaction* t)
                : previous(std::exchange(t_transaction, t))
            {
            }
            ~Scope() { t_transaction = previous; }
        } scope(&transaction);
        if (changes)
            changes();
    }

    if (auto scripted = takeScriptedFailure())
        return fail(*scripted ? photos::error(PHPhotosErrorInternalError) : nullptr);

    std::vector<Staged> created;
    std::vector<std::pair<std::string, double>> redated;
    for (auto& request : transaction.requests) {
        if (!request->targetIdentifier().empty()) {
            if (auto date = request->creationDate())
                redated.emplace_back(request->targetIdentifier(), date->timeIntervalSince1970());
            continue;
        }
        if (!request->placeholderForCreatedAsset())
            continue;
        rt::Ref<NSError> why;
        auto staged = stage(*request, &why);
        if (!staged)
            return fail(why);
        created.push_back(std::move(*staged));
    }

    // Every file is in place before any source goes, so a failure part way removes only our copies.
    for (size_t i = 0; i < created.size(); ++i) {
        if (!writeStaged(created[i])) {
            std::error_code ec;
            for (size_t j = 0; j < i; ++j) {
                if (created[j].renamed)
                    fs::rename(created[j].record.file, created[j].source, ec);
                else
                    fs::remove(created[j].record.file, ec);
            }
            return fail(photos::error(PHPhotosErrorNotEnoughSpace, "The library could not store the asset."));
        }
    }
    for (auto& staged : created) {
        if (staged.move && !staged.renamed) {
            std::error_code ec;
            fs::remove(staged.source, ec);
        }
    }

    std::vector<std::string> inserted, removed;
    {
        auto& s = store();
        std::lock_guard guard(s.lock);
        for (auto& staged : created) {
            inserted.push_back(staged.record.localIdentifier);
            // What the application makes under limited access stays visible to it.
            if (s.status == PHAuthorizationStatusLimited)
                s.limited.push_back(staged.record.localIdentifier);
            s.assets.push_back(std::move(staged.record));
        }
        for (auto& [id, date] : redated) {
            if (auto* record = s.findLocked(id); record && s.visibleLocked(id))
                record->creationDate = date;
        }
        std::vector<std::string> deletable;
        for (auto& id : transaction.deletions) {
            if (s.visibleLocked(id))
                deletable.push_back(id);
        }
        removeAssetsLocked(s, deletable, removed);
    }
    if (!inserted.empty() || !removed.empty() || !redated.empty())
        postChange(inserted, removed, false);
    return true;
}

} // namespace photos

bool PHAssetChangeRequest::enlist(bool creates)
{
    auto* transaction = photos::currentTransaction();
    if (!transaction)
        return false;
    if (creates)
        m_placeholder = rt::make<PHObjectPlaceholder>(photos::freshIdentifier());
    transaction->requests.emplace_back(this);
    return true;
}

rt::Ref<PHAssetChangeRequest> PHAssetChangeRequest::fromFile(const NSURL* url, PHAssetResourceType type)
{
    auto request = rt::make<PHAssetChangeRequest>();
    PHAssetChangeRequest::Resource resource;
    resource.type = type;
    if (url && url->isFileURL())
        resource.file = url->path();
    request->m_resources.push_back(std::move(resource));
    return request->enlist(true) ? request : nullptr;
}

rt::Ref<PHAssetChangeRequest> PHAssetChangeRequest::creationRequestForAssetFromImageAtFileURL(
    const NSURL* url)
{
    return fromFile(url, PHAssetResourceTypePhoto);
}

rt::Ref<PHAssetChangeRequest> PHAssetChangeRequest::creationRequestForAssetFromVideoAtFileURL(
    const NSURL* url)
{
    return fromFile(url, PHAssetResourceTypeVideo);
}

void PHAssetChangeRequest::deleteAssets(const std::vector<rt::Ref<PHAsset>>& assets)
{
    auto* transaction = photos::currentTransaction();
    if (!transaction)
        return;
    for (auto& asset : assets) {
        if (asset)
            transaction->deletions.push_back(asset->identifier());
    }
}

void PHAssetChangeRequest::deleteAssets(const PHFetchResult* assets)
{
    std::vector<rt::Ref<PHAsset>> list;
    if (assets) {
        for (auto& object : assets->objects())
            list.push_back(rt::dynamicCast<PHAsset>(object));
    }
    deleteAssets(list);
}

rt::Ref<PHAssetChangeRequest> PHAssetChangeRequest::changeRequestForAsset(const PHAsset* asset)
{
    if (!asset)
        return nullptr;
    auto request = rt::make<PHAssetChangeRequest>();
    request->m_target = asset->identifier();
    return request->enlist(false) ? request : nullptr;
}

rt::Ref<PHAssetCreationRequest> PHAssetCreationRequest::creationRequestForAsset()
{
    auto request = rt::make<PHAssetCreationRequest>();
    return request->enlist(true) ? request : nullptr;
}

bool PHAssetCreationRequest::supportsAssetResourceTypes(const std::vector<PHAssetResourceType>& types)
{
    bool photo = false, video = false;
    for (auto type : types) {
        photo |= type == PHAssetResourceTypePhoto || type == PHAssetResourceTypeFullSizePhoto;
        video |= type == PHAssetResourceTypeVideo || type == PHAssetResourceTypeFullSizeVideo;
    }
    return !types.empty() && !(photo && video);
}

void PHAssetCreationRequest::addResourceWithData(
    PHAssetResourceType type, rt::Ref<NSData> data, const PHAssetResourceCreationOptions* options)
{
    Resource resource;
    resource.type = type;
    resource.data = data ? std::move(data) : NSData::data();
    if (options) {
        if (auto name = options->originalFilename())
            resource.originalFilename = name->utf8();
        if (auto uti = options->uniformTypeIdentifier())
            resource.uti = uti->utf8();
    }
    m_resources.push_back(std::move(resource));
}

void PHAssetCreationRequest::addResourceWithFileURL(
    PHAssetResourceType type, const NSURL* url, const PHAssetResourceCreationOptions* options)
{
    Resource resource;
    resource.type = type;
    if (url && url->isFileURL())
        resource.file = url->path();
    if (options) {
        resource.move = options->shouldMoveFile();
        if (auto name = options->originalFilename())
            resource.originalFilename = name->utf8();
        if (auto uti = options->uniformTypeIdentifier())
            resource.uti = uti->utf8();
    }
    m_resources.push_back(std::move(resource));
}

RT_IMPLEMENT(PHObjectPlaceholder) { }
RT_IMPLEMENT(PHAssetResourceCreationOptions)
{
    cls.method<&PHAssetResourceCreationOptions::shouldMoveFile>("shouldMoveFile");
    cls.method<&PHAssetResourceCreationOptions::setShouldMoveFile>("setShouldMoveFile:");
}
RT_IMPLEMENT(PHAssetChangeRequest)
{
    cls.method<&PHAssetChangeRequest::creationDate>("creationDate");
    cls.method<&PHAssetChangeRequest::setCreationDate>("setCreationDate:");
    cls.method<&PHAssetChangeRequest::placeholderForCreatedAsset>("placeholderForCreatedAsset");
}
RT_IMPLEMENT(PHAssetCreationRequest) { }
