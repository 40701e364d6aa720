#include "platform/photos/PHAsset.h"

#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotoLibraryStore.h"

#include <algorithm>
#include <cstdint>

namespace {

bool hasAccessLocked(const photos::Store& s)
{
    return s.status == PHAuthorizationStatusAuthorized || s.status == PHAuthorizationStatusLimited;
}

// Applies the options' predicate, sort and limit to objects already in the library's order.
rt::Ref<PHFetchResult> finish(std::vector<rt::Id> objects, const PHFetchOptions* options)
{
    if (options) {
        if (auto& predicate = options->predicate()) {
            std::erase_if(
                objects, [&](const rt::Id& object) { return !predicate->evaluateWithObject(object.get()); });
        }
        if (!options->sortDescriptors().empty()) {
            auto& sort = options->sortDescriptors();
            std::stable_sort(objects.begin(), objects.end(), [&](const rt::Id& a, const rt::Id& b) {
                return NSSortDescriptor::compare(sort, a.get(), b.get()) == NSOrderedAscending;
            });
        }
        if (options->fetchLimit() && objects.size() > options->fetchLimit())
            objects.resize(options->fetchLimit());
    }
    return rt::make<PHFetchResult>(std::move(objects));
}

// The visible assets among `ids` (all of the library's when `everything`), as assets.
std::vector<rt::Id> visibleAssets(const std::vector<std::string>* ids)
{
    auto& s = photos::store();
    std::vector<rt::Id> objects;
    std::lock_guard guard(s.lock);
    if (!hasAccessLocked(s))
        return objects;
    if (!ids) {
        for (auto& record : s.assets) {
            if (s.visibleLocked(record.localIdentifier))
                objects.push_back(rt::make<PHAsset>(record));
        }
        return objects;
    }
    std::vector<std::string> seen;
    for (auto& id : *ids) {
        if (std::find(seen.begin(), seen.end(), id) != seen.end())
            continue;
        seen.push_back(id);
        if (auto* record = s.findLocked(id); record && s.visibleLocked(id))
            objects.push_back(rt::make<PHAsset>(*record));
    }
    return objects;
}

std::string folderIdentifier(const std::string& title)
{
    return "folder/" + title;
}

} // namespace

rt::Id PHFetchResult::objectAtIndex(size_t index) const
{
    return index < m_objects.size() ? m_objects[index] : rt::Id();
}

rt::Id PHFetchResult::firstObject() const
{
    return m_objects.empty() ? rt::Id() : m_objects.front();
}

rt::Id PHFetchResult::lastObject() const
{
    return m_objects.empty() ? rt::Id() : m_objects.back();
}

size_t PHFetchResult::indexOfObject(const rt::Object* object) const
{
    if (!object)
        return SIZE_MAX;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i]->isEqual(object))
            return i;
    }
    return SIZE_MAX;
}

size_t PHFetchResult::countOfAssetsWithMediaType(PHAssetMediaType type) const
{
    size_t count = 0;
    for (auto& object : m_objects) {
        auto* asset = dynamic_cast<const PHAsset*>(object.get());
        count += asset && asset->mediaType() == type ? 1 : 0;
    }
    return count;
}

bool PHFetchResult::containsObject(const rt::Object* object) const
{
    return indexOfObject(object) != SIZE_MAX;
}

void PHFetchResult::enumerateObjectsUsingBlock(
    const std::function<void(rt::Object*, size_t, bool*)>& block) const
{
    bool stop = false;
    for (size_t i = 0; i < m_objects.size() && !stop; ++i)
        block(m_objects[i].get(), i, &stop);
}

bool PHObject::isEqual(const rt::Object* other) const
{
    if (other == this)
        return true;
    auto* object = dynamic_cast<const PHObject*>(other);
    return object && object->rtClass() == rtClass() && object->m_localIdentifier == m_localIdentifier;
}

size_t PHObject::hash() const
{
    return std::hash<std::string> {}(m_localIdentifier);
}

PHAsset::PHAsset(photos::AssetRecord record)
    : PHObject(record.localIdentifier)
    , m_record(std::make_shared<const photos::AssetRecord>(std::move(record)))
{
}

rt::Ref<NSDate> PHAsset::creationDate() const
{
    return NSDate::dateWithTimeIntervalSince1970(m_record->creationDate);
}

rt::Ref<NSString> PHAsset::filename() const
{
    return m_record->filename ? nsstr(*m_record->filename) : nullptr;
}

rt::Ref<NSString> PHAsset::uniformTypeIdentifier() const
{
    return m_record->uniformTypeIdentifier.empty() ? nullptr : nsstr(m_record->uniformTypeIdentifier);
}

std::string PHAsset::describe() const
{
    return "<PHAsset " + m_localIdentifier + " mediaType=" + std::to_string(mediaType()) + " "
        + std::to_string(pixelWidth()) + "x" + std::to_string(pixelHeight()) + ">";
}

rt::Ref<PHFetchResult> PHAsset::fetchAssetsWithOptions(const PHFetchOptions* options)
{
    return finish(visibleAssets(nullptr), options);
}

rt::Ref<PHFetchResult> PHAsset::fetchAssetsWithMediaType(PHAssetMediaType type, const PHFetchOptions* options)
{
    auto objects = visibleAssets(nullptr);
    std::erase_if(objects,
        [&](const rt::Id& object) { return static_cast<PHAsset*>(object.get())->mediaType() != type; });
    return finish(std::move(objects), options);
}

rt::Ref<PHFetchResult> PHAsset::fetchAssetsInAssetCollection(
    const PHAssetCollection* collection, const PHFetchOptions* options)
{
    if (!collection)
        return rt::make<PHFetchResult>();
    // The album as the library has it now: its members may have changed since it was fetched.
    photos::AlbumRecord album = collection->record();
    {
        auto& s = photos::store();
        std::lock_guard guard(s.lock);
        for (auto& current : s.albums) {
            if (current.localIdentifier == album.localIdentifier)
                album = current;
        }
    }
    if (album.holdsEverything())
        return finish(visibleAssets(nullptr), options);
    return finish(visibleAssets(&album.assetIdentifiers), options);
}

rt::Ref<PHFetchResult> PHAsset::fetchAssetsWithLocalIdentifiers(
    const std::vector<std::string>& ids, const PHFetchOptions* options)
{
    return finish(visibleAssets(&ids), options);
}

rt::Ref<PHFetchResult> PHCollection::fetchTopLevelUserCollectionsWithOptions(const PHFetchOptions* options)
{
    std::vector<rt::Id> objects;
    {
        auto& s = photos::store();
        std::lock_guard guard(s.lock);
        if (!hasAccessLocked(s))
            return rt::make<PHFetchResult>();
        std::vector<std::string> folders;
        for (auto& album : s.albums) {
            if (!album.folder.empty()) {
                if (std::find(folders.begin(), folders.end(), album.folder) == folders.end()) {
                    folders.push_back(album.folder);
                    objects.push_back(
                        rt::make<PHCollectionList>(folderIdentifier(album.folder), album.folder));
                }
            } else if (album.type == PHAssetCollectionTypeAlbum
                && album.subtype == PHAssetCollectionSubtypeAlbumRegular) {
                objects.push_back(rt::make<PHAssetCollection>(album));
            }
        }
    }
    return finish(std::move(objects), options);
}

rt::Ref<PHFetchResult> PHCollection::fetchCollectionsInCollectionList(
    const PHCollectionList* list, const PHFetchOptions* options)
{
    std::vector<rt::Id> objects;
    if (!list)
        return rt::make<PHFetchResult>();
    {
        auto& s = photos::store();
        std::lock_guard guard(s.lock);
        if (!hasAccessLocked(s))
            return rt::make<PHFetchResult>();
        for (auto& album : s.albums) {
            if (!album.folder.empty() && folderIdentifier(album.folder) == list->identifier())
                objects.push_back(rt::make<PHAssetCollection>(album));
        }
    }
    return finish(std::move(objects), options);
}

PHAssetCollection::PHAssetCollection(photos::AlbumRecord album)
    : PHCollection(album.localIdentifier, album.title)
    , m_album(std::move(album))
{
}

long PHAssetCollection::estimatedAssetCount() const
{
    auto& s = photos::store();
    std::lock_guard guard(s.lock);
    if (!hasAccessLocked(s))
        return 0;
    const photos::AlbumRecord* album = &m_album;
    for (auto& current : s.albums) {
        if (current.localIdentifier == m_album.localIdentifier)
            album = &current;
    }
    if (album->estimatedCount && s.status == PHAuthorizationStatusAuthorized)
        return *album->estimatedCount;
    long count = 0;
    if (album->holdsEverything()) {
        for (auto& record : s.assets)
            count += s.visibleLocked(record.localIdentifier) ? 1 : 0;
    } else {
        for (auto& id : album->assetIdentifiers)
            count += s.findLocked(id) && s.visibleLocked(id) ? 1 : 0;
    }
    return count;
}

rt::Ref<PHFetchResult> PHAssetCollection::fetchAssetCollectionsWithType(
    PHAssetCollectionType type, PHAssetCollectionSubtype subtype, const PHFetchOptions* options)
{
    std::vector<rt::Id> objects;
    {
        auto& s = photos::store();
        std::lock_guard guard(s.lock);
        if (!hasAccessLocked(s))
            return rt::make<PHFetchResult>();
        for (auto& album : s.albums) {
            if (album.type == type && (subtype == PHAssetCollectionSubtypeAny || album.subtype == subtype))
                objects.push_back(rt::make<PHAssetCollection>(album));
        }
    }
    return finish(std::move(objects), options);
}

rt::Ref<PHFetchResult> PHAssetCollection::fetchAssetCollectionsWithLocalIdentifiers(
    const std::vector<std::string>& ids, const PHFetchOptions* options)
{
    std::vector<rt::Id> objects;
    {
        auto& s = photos::store();
        std::lock_guard guard(s.lock);
        if (!hasAccessLocked(s))
            return rt::make<PHFetchResult>();
        for (auto& id : ids) {
            for (auto& album : s.albums) {
                if (album.localIdentifier == id)
                    objects.push_back(rt::make<PHAssetCollection>(album));
            }
        }
    }
    return finish(std::move(objects), options);
}

RT_IMPLEMENT(PHFetchOptions)
{
    cls.method<&PHFetchOptions::predicate>("predicate");
    cls.method<&PHFetchOptions::setPredicate>("setPredicate:");
    cls.method<&PHFetchOptions::fetchLimit>("fetchLimit");
}
RT_IMPLEMENT(PHFetchResult)
{
    cls.method<&PHFetchResult::count>("count");
    cls.method<&PHFetchResult::objectAtIndex>("objectAtIndex:");
    cls.method<&PHFetchResult::firstObject>("firstObject");
    cls.method<&PHFetchResult::lastObject>("lastObject");
}
RT_IMPLEMENT(PHObject)
{
    cls.method<&PHObject::localIdentifier>("localIdentifier");
}
RT_IMPLEMENT(PHAsset)
{
    cls.method<&PHAsset::mediaType>("mediaType");
    cls.method<&PHAsset::mediaSubtypes>("mediaSubtypes");
    cls.method<&PHAsset::pixelWidth>("pixelWidth");
    cls.method<&PHAsset::pixelHeight>("pixelHeight");
    cls.method<&PHAsset::duration>("duration");
    cls.method<&PHAsset::creationDate>("creationDate");
    cls.method<&PHAsset::filename>("filename");
    cls.method<&PHAsset::uniformTypeIdentifier>("uniformTypeIdentifier");
}
RT_IMPLEMENT(PHCollection)
{
    cls.method<&PHCollection::localizedTitle>("localizedTitle");
}
RT_IMPLEMENT(PHAssetCollection)
{
    cls.method<&PHAssetCollection::assetCollectionType>("assetCollectionType");
    cls.method<&PHAssetCollection::assetCollectionSubtype>("assetCollectionSubtype");
    cls.method<&PHAssetCollection::estimatedAssetCount>("estimatedAssetCount");
}
RT_IMPLEMENT(PHCollectionList)
{
    cls.method<&PHCollectionList::collectionListType>("collectionListType");
}
