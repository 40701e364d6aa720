// The library's objects as the application sees them: assets, albums (asset collections), folders
// (collection lists), fetch options and fetch results. Every fetch keeps to what the current access
// allows: nothing without access, the allowed assets under limited access.
#pragma once

#include "platform/base/NSDate.h"
#include "platform/base/NSPredicate.h"
#include "platform/base/NSSortDescriptor.h"
#include "platform/base/NSString.h"
#include "platform/photos/PhotoAssetRecord.h"
#include "platform/runtime/Declare.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum PHAssetCollectionType : long {
    PHAssetCollectionTypeAlbum = 1,
    PHAssetCollectionTypeSmartAlbum = 2,
    PHAssetCollectionTypeMoment = 3,
};

enum PHAssetCollectionSubtype : long {
    PHAssetCollectionSubtypeAlbumRegular = 2,
    PHAssetCollectionSubtypeAlbumSyncedEvent = 3,
    PHAssetCollectionSubtypeAlbumSyncedFaces = 4,
    PHAssetCollectionSubtypeAlbumSyncedAlbum = 5,
    PHAssetCollectionSubtypeAlbumImported = 6,
    PHAssetCollectionSubtypeAlbumMyPhotoStream = 100,
    PHAssetCollectionSubtypeAlbumCloudShared = 101,
    PHAssetCollectionSubtypeSmartAlbumGeneric = 200,
    PHAssetCollectionSubtypeSmartAlbumPanoramas = 201,
    PHAssetCollectionSubtypeSmartAlbumVideos = 202,
    PHAssetCollectionSubtypeSmartAlbumFavorites = 203,
    PHAssetCollectionSubtypeSmartAlbumTimelapses = 204,
    PHAssetCollectionSubtypeSmartAlbumAllHidden = 205,
    PHAssetCollectionSubtypeSmartAlbumRecentlyAdded = 206,
    PHAssetCollectionSubtypeSmartAlbumBursts = 207,
    PHAssetCollectionSubtypeSmartAlbumSlomoVideos = 208,
    PHAssetCollectionSubtypeSmartAlbumUserLibrary = 209,
    PHAssetCollectionSubtypeSmartAlbumSelfPortraits = 210,
    PHAssetCollectionSubtypeSmartAlbumScreenshots = 211,
    PHAssetCollectionSubtypeAny = LONG_MAX,
};

enum PHCollectionListType : long {
    PHCollectionListTypeMomentList = 1,
    PHCollectionListTypeFolder = 2,
    PHCollectionListTypeSmartFolder = 3,
};
enum PHCollectionListSubtype : long {
    PHCollectionListSubtypeRegularFolder = 100,
    PHCollectionListSubtypeAny = LONG_MAX,
};

// NSNotFound: an album that cannot tell its count.
inline constexpr long PHEstimatedAssetCountUnknown = LONG_MAX;

class PHFetchOptions final : public rt::Object {
    RT_CLASS(PHFetchOptions, rt::Object)
public:
    PHFetchOptions() = default;
    // Only the last one set counts.
    const rt::Ref<NSPredicate>& predicate() const { return m_predicate; }
    void setPredicate(rt::Ref<NSPredicate> predicate) { m_predicate = std::move(predicate); }
    // None: the library's own order (the folder's order, new assets last).
    const std::vector<rt::Ref<NSSortDescriptor>>& sortDescriptors() const { return m_sort; }
    void setSortDescriptors(std::vector<rt::Ref<NSSortDescriptor>> sort) { m_sort = std::move(sort); }
    // 0: no limit.
    size_t fetchLimit() const { return m_limit; }
    void setFetchLimit(size_t limit) { m_limit = limit; }
    bool includeHiddenAssets() const { return m_hidden; }
    void setIncludeHiddenAssets(bool hidden) { m_hidden = hidden; }

private:
    rt::Ref<NSPredicate> m_predicate;
    std::vector<rt::Ref<NSSortDescriptor>> m_sort;
    size_t m_limit { 0 };
    bool m_hidden { false };
};

// The objects a fetch found, in order; fixed once made.
class PHFetchResult final : public rt::Object {
    RT_CLASS(PHFetchResult, rt::Object)
public:
    PHFetchResult() = default;
    explicit PHFetchResult(std::vector<rt::Id> objects)
        : m_objects(std::move(objects))
    {
    }
    size_t count() const { return m_objects.size(); }
    // Nothing past the end.
    rt::Id objectAtIndex(size_t index) const;
    rt::Id firstObject() const;
    rt::Id lastObject() const;
    bool containsObject(const rt::Object* object) const;
    // NSNotFound (SIZE_MAX) when absent.
    size_t indexOfObject(const rt::Object* object) const;
    // The assets among the objects of that media type.
    size_t countOfAssetsWithMediaType(PHAssetMediaType type) const;
    // In order until the block sets *stop.
    void enumerateObjectsUsingBlock(const std::function<void(rt::Object*, size_t, bool*)>& block) const;
    const std::vector<rt::Id>& objects() const { return m_objects; }
    template <class T> rt::Ref<T> at(size_t index) const { return rt::dynamicCast<T>(objectAtIndex(index)); }

private:
    std::vector<rt::Id> m_objects;
};

class PHObject : public rt::Object {
    RT_CLASS(PHObject, rt::Object)
public:
    PHObject() = default;
    explicit PHObject(std::string localIdentifier)
        : m_localIdentifier(std::move(localIdentifier))
    {
    }
    rt::Ref<NSString> localIdentifier() const { return nsstr(m_localIdentifier); }
    const std::string& identifier() const { return m_localIdentifier; }
    // Equal by local identifier (and class).
    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;

protected:
    std::string m_localIdentifier;
};

class PHAssetCollection;

class PHAsset final : public PHObject {
    RT_CLASS(PHAsset, PHObject)
public:
    PHAsset() = default;
    explicit PHAsset(photos::AssetRecord record);

    PHAssetMediaType mediaType() const { return m_record->mediaType; }
    unsigned long mediaSubtypes() const { return m_record->mediaSubtypes; }
    long pixelWidth() const { return m_record->pixelWidth; }
    long pixelHeight() const { return m_record->pixelHeight; }
    double duration() const { return m_record->duration; }
    rt::Ref<NSDate> creationDate() const;
    // Key-value coding also reads these two.
    rt::Ref<NSString> filename() const;
    rt::Ref<NSString> uniformTypeIdentifier() const;
    // The record as it was when the asset was fetched (photos::assetRecord has it as it is now).
    const photos::AssetRecord& record() const { return *m_record; }

    static rt::Ref<PHFetchResult> fetchAssetsWithOptions(const PHFetchOptions* options);
    static rt::Ref<PHFetchResult> fetchAssetsWithMediaType(
        PHAssetMediaType type, const PHFetchOptions* options);
    static rt::Ref<PHFetchResult> fetchAssetsInAssetCollection(
        const PHAssetCollection* collection, const PHFetchOptions* options);
    // In the order of `ids`; unknown (or not allowed) ids are left out.
    static rt::Ref<PHFetchResult> fetchAssetsWithLocalIdentifiers(
        const std::vector<std::string>& ids, const PHFetchOptions* options);

    std::string describe() const override;

private:
    std::shared_ptr<const photos::AssetRecord> m_record { std::make_shared<photos::AssetRecord>() };
};

// An album or a folder.
class PHCollection : public PHObject {
    RT_CLASS(PHCollection, PHObject)
public:
    PHCollection() = default;
    explicit PHCollection(std::string localIdentifier, std::string title)
        : PHObject(std::move(localIdentifier))
        , m_title(std::move(title))
    {
    }
    rt::Ref<NSString> localizedTitle() const { return nsstr(m_title); }
    virtual bool canContainAssets() const { return false; }
    virtual bool canContainCollections() const { return false; }

    // The albums and folders at the top of the user's own collections (regular albums outside any
    // folder, and the folders, each where its first album stands); a folder is not descended into.
    static rt::Ref<PHFetchResult> fetchTopLevelUserCollectionsWithOptions(const PHFetchOptions* options);
    // The albums (and folders) inside a folder.
    static rt::Ref<PHFetchResult> fetchCollectionsInCollectionList(
        const class PHCollectionList* list, const PHFetchOptions* options);

protected:
    std::string m_title;
};

class PHAssetCollection final : public PHCollection {
    RT_CLASS(PHAssetCollection, PHCollection)
public:
    PHAssetCollection() = default;
    explicit PHAssetCollection(photos::AlbumRecord album);

    PHAssetCollectionType assetCollectionType() const
    {
        return static_cast<PHAssetCollectionType>(m_album.type);
    }
    PHAssetCollectionSubtype assetCollectionSubtype() const
    {
        return static_cast<PHAssetCollectionSubtype>(m_album.subtype);
    }
    // The manifest's count when it gives one, else the number of assets the album holds that the
    // access allows.
    long estimatedAssetCount() const;
    bool canContainAssets() const override { return true; }
    const photos::AlbumRecord& record() const { return m_album; }

    // Type and subtype, either of which may be …Any (the subtype) to match all.
    static rt::Ref<PHFetchResult> fetchAssetCollectionsWithType(
        PHAssetCollectionType type, PHAssetCollectionSubtype subtype, const PHFetchOptions* options);
    static rt::Ref<PHFetchResult> fetchAssetCollectionsWithLocalIdentifiers(
        const std::vector<std::string>& ids, const PHFetchOptions* options);

private:
    photos::AlbumRecord m_album;
};

// A folder of albums.
class PHCollectionList final : public PHCollection {
    RT_CLASS(PHCollectionList, PHCollection)
public:
    PHCollectionList() = default;
    PHCollectionList(std::string localIdentifier, std::string title)
        : PHCollection(std::move(localIdentifier), std::move(title))
    {
    }
    PHCollectionListType collectionListType() const { return PHCollectionListTypeFolder; }
    PHCollectionListSubtype collectionListSubtype() const { return PHCollectionListSubtypeRegularFolder; }
    bool canContainCollections() const override { return true; }
};
