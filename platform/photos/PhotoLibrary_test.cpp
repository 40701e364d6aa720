// The library as the application sees it: fetches, access, prompts, observers and the threads
// answers come on.
#include "platform/base/KeyValueCoding.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotosFixture_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// Hears photoLibraryDidChange: and notes the thread it came on.
class ChangeListener final : public rt::Object {
    RT_CLASS(ChangeListener, rt::Object)
public:
    void photoLibraryDidChange(rt::Ref<PHChange> change)
    {
        std::lock_guard guard(m_lock);
        m_changes.push_back(change);
        m_onMain.push_back(dsp::Queue::main().isCurrent());
        m_onLibraryQueue.push_back(photos::libraryQueue().isCurrent());
    }
    std::vector<rt::Ref<PHChange>> changes()
    {
        std::lock_guard guard(m_lock);
        return m_changes;
    }
    // Every change came on the library queue, none on main.
    bool allOnLibraryQueue()
    {
        std::lock_guard guard(m_lock);
        for (size_t i = 0; i < m_changes.size(); ++i) {
            if (m_onMain[i] || !m_onLibraryQueue[i])
                return false;
        }
        return true;
    }

private:
    std::mutex m_lock;
    std::vector<rt::Ref<PHChange>> m_changes;
    std::vector<bool> m_onMain;
    std::vector<bool> m_onLibraryQueue;
};

RT_IMPLEMENT(ChangeListener)
{
    cls.method<&ChangeListener::photoLibraryDidChange>("photoLibraryDidChange:");
}

// Assets whose files are not there (fetches read only the manifest's values) and the albums the
// platform's apps ask for.
constexpr std::string_view kFetchManifest = R"({
  "assets": [
    {"id": "p1", "file": "p1.jpg", "type": "image", "date": 100, "size": [4, 3]},
    {"id": "v1", "file": "v1.mp4", "type": "video", "subtypes": 131072, "date": 300, "duration": 2.5,
     "size": [1920, 1080]},
    {"id": "p2", "file": "p2.heic", "type": "image", "uti": "public.heic", "date": 200, "size": [3, 4],
     "filename": null},
    {"id": "a1", "file": "a1.m4a", "type": "audio", "date": 50, "duration": 3}
  ],
  "albums": [
    {"id": "roll", "type": 2, "subtype": 209, "title": "Recents"},
    {"id": "fav", "type": 2, "subtype": 203, "title": "Favorites", "ids": ["p2", "p1"]},
    {"id": "stream", "type": 1, "subtype": 100, "title": "My Photo Stream", "ids": ["p1"], "count": 0},
    {"id": "trip", "type": 1, "subtype": 2, "title": "Trip", "ids": ["v1"], "folder": "Travel"},
    {"id": "mine", "type": 1, "subtype": 2, "title": "Mine", "ids": ["p1", "p2"]}
  ]
})";

std::vector<std::string> idsOf(const PHFetchResult* result)
{
    std::vector<std::string> ids;
    for (auto& object : result->objects())
        ids.push_back(static_cast<PHObject*>(object.get())->identifier());
    return ids;
}

rt::Ref<PHAssetCollection> album(const std::string& id)
{
    return PHAssetCollection::fetchAssetCollectionsWithLocalIdentifiers({ id }, nullptr)
        ->at<PHAssetCollection>(0);
}

rt::Ref<PHFetchOptions> options(
    rt::Ref<NSPredicate> predicate, std::vector<rt::Ref<NSSortDescriptor>> sort = {}, size_t limit = 0)
{
    auto made = rt::make<PHFetchOptions>();
    made->setPredicate(std::move(predicate));
    made->setSortDescriptors(std::move(sort));
    made->setFetchLimit(limit);
    return made;
}

class PhotoLibraryTest : public ::testing::Test {
protected:
    void loadFetchManifest()
    {
        m_photos.writeManifest(kFetchManifest);
        ASSERT_EQ(m_photos.load(), "");
    }

    dsp::VirtualClockScope m_clock;
    phototest::PhotosFixture m_photos;
};

} // namespace

TEST_F(PhotoLibraryTest, AssetFetchesKeepTheLibraryOrderUnlessSortedAndFilterByPredicate)
{
    loadFetchManifest();
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto byDate = [](bool ascending) {
        return std::vector { NSSortDescriptor::sortDescriptorWithKey("creationDate", ascending) };
    };
    struct Case {
        const char* what;
        std::function<rt::Ref<PHFetchResult>()> fetch;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        { "everything", [] { return PHAsset::fetchAssetsWithOptions(nullptr); }, { "p1", "v1", "p2", "a1" } },
        { "images",
            [] {
                return PHAsset::fetchAssetsWithOptions(
                    options(NSPredicate::predicateWithFormat("mediaType == %ld", 1L)).get());
            },
            { "p1", "p2" } },
        { "videos",
            [] {
                return PHAsset::fetchAssetsWithOptions(
                    options(NSPredicate::predicateWithFormat("mediaType == %ld", 2L)).get());
            },
            { "v1" } },
        { "newest first",
            [&] { return PHAsset::fetchAssetsWithOptions(options(nullptr, byDate(false)).get()); },
            { "v1", "p2", "p1", "a1" } },
        { "images oldest first",
            [&] {
                return PHAsset::fetchAssetsWithOptions(
                    options(NSPredicate::predicateWithFormat("mediaType == %ld", 1L), byDate(true)).get());
            },
            { "p1", "p2" } },
        { "two newest",
            [&] { return PHAsset::fetchAssetsWithOptions(options(nullptr, byDate(false), 2).get()); },
            { "v1", "p2" } },
        { "by media type", [] { return PHAsset::fetchAssetsWithMediaType(PHAssetMediaTypeVideo, nullptr); },
            { "v1" } },
        { "slow motion by subtype",
            [] {
                return PHAsset::fetchAssetsWithOptions(
                    options(NSPredicate::predicateWithFormat("mediaSubtypes == %ld", 0x20000L)).get());
            },
            { "v1" } },
        { "by file name",
            [] {
                return PHAsset::fetchAssetsWithOptions(
                    options(NSPredicate::predicateWithFormat("filename == %@", "p1.jpg")).get());
            },
            { "p1" } },
        { "by type identifier pattern",
            [] {
                return PHAsset::fetchAssetsWithOptions(options(
                    NSPredicate::predicateWithFormat("uniformTypeIdentifier MATCHES %@", "public\\.hei[cf]"))
                                                           .get());
            },
            { "p2" } },
        { "by ids, in their order, unknown and repeated ones left out",
            [] {
                return PHAsset::fetchAssetsWithLocalIdentifiers({ "p2", "nope", "p1", "p2" }, nullptr);
            },
            { "p2", "p1" } },
        { "in an album, in its order",
            [] { return PHAsset::fetchAssetsInAssetCollection(album("fav").get(), nullptr); },
            { "p2", "p1" } },
        { "images of the camera roll",
            [] {
                return PHAsset::fetchAssetsInAssetCollection(album("roll").get(),
                    options(NSPredicate::predicateWithFormat("mediaType == %ld", 1L)).get());
            },
            { "p1", "p2" } },
    };
    for (auto& c : cases)
        EXPECT_EQ(idsOf(c.fetch().get()), c.ids) << c.what;
}

TEST_F(PhotoLibraryTest, AssetsReportTheManifestsValuesAndAreEqualByIdentifier)
{
    loadFetchManifest();
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto all = PHAsset::fetchAssetsWithOptions(nullptr);
    auto p1 = all->at<PHAsset>(0), v1 = all->at<PHAsset>(1), p2 = all->at<PHAsset>(2),
         a1 = all->at<PHAsset>(3);
    EXPECT_EQ(p1->mediaType(), PHAssetMediaTypeImage);
    EXPECT_EQ(
        v1->mediaSubtypes() & PHAssetMediaSubtypeVideoHighFrameRate, PHAssetMediaSubtypeVideoHighFrameRate);
    EXPECT_EQ(v1->duration(), 2.5);
    EXPECT_EQ(v1->pixelWidth(), 1920);
    EXPECT_EQ(v1->creationDate()->timeIntervalSince1970(), 300);
    // Audio has no picture: 0 × 0.
    EXPECT_EQ(a1->mediaType(), PHAssetMediaTypeAudio);
    EXPECT_EQ(a1->pixelWidth(), 0);
    EXPECT_EQ(a1->pixelHeight(), 0);
    // Key-value coding reads the file name (nothing for an asset without one) and the type.
    auto name = rt::dynamicCast<NSString>(valueForKey(p1.get(), "filename"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->utf8(), "p1.jpg");
    EXPECT_FALSE(valueForKey(p2.get(), "filename"));
    auto uti = rt::dynamicCast<NSString>(valueForKey(p2.get(), "uniformTypeIdentifier"));
    ASSERT_TRUE(uti);
    EXPECT_EQ(uti->utf8(), "public.heic");
    // Fetched twice, the same asset is equal; another is not.
    auto again = PHAsset::fetchAssetsWithLocalIdentifiers({ "p1" }, nullptr)->at<PHAsset>(0);
    EXPECT_NE(again.get(), p1.get());
    EXPECT_TRUE(again->isEqual(p1.get()));
    EXPECT_EQ(again->hash(), p1->hash());
    EXPECT_FALSE(again->isEqual(p2.get()));
    EXPECT_EQ(all->indexOfObject(again.get()), 0u);
    EXPECT_EQ(all->countOfAssetsWithMediaType(PHAssetMediaTypeImage), 2u);
    EXPECT_EQ(all->countOfAssetsWithMediaType(PHAssetMediaTypeVideo), 1u);
}

TEST_F(PhotoLibraryTest, CollectionFetchesMatchTypeAndSubtypeAndSkipNothingButFoldersContents)
{
    loadFetchManifest();
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    struct Case {
        PHAssetCollectionType type;
        PHAssetCollectionSubtype subtype;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        { PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeAny, { "roll", "fav" } },
        { PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeSmartAlbumUserLibrary, { "roll" } },
        { PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumMyPhotoStream, { "stream" } },
        { PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAny, { "stream", "trip", "mine" } },
        { PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumCloudShared, {} },
        { PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumSyncedAlbum, {} },
    };
    for (auto& c : cases) {
        EXPECT_EQ(
            idsOf(PHAssetCollection::fetchAssetCollectionsWithType(c.type, c.subtype, nullptr).get()), c.ids)
            << c.type << "/" << c.subtype;
    }

    // The folder stands where its first album does, and is a list, not an album.
    auto top = PHCollection::fetchTopLevelUserCollectionsWithOptions(nullptr);
    ASSERT_EQ(top->count(), 2u);
    auto folder = top->at<PHCollectionList>(0);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->localizedTitle()->utf8(), "Travel");
    EXPECT_FALSE(folder->canContainAssets());
    EXPECT_TRUE(top->at<PHAssetCollection>(1));
    EXPECT_EQ(idsOf(PHCollection::fetchCollectionsInCollectionList(folder.get(), nullptr).get()),
        std::vector<std::string> { "trip" });

    struct Count {
        const char* id;
        long count;
        const char* title;
    };
    const Count counts[] = {
        { "roll", 4, "Recents" },
        { "fav", 2, "Favorites" },
        { "stream", 0, "My Photo Stream" }, // the manifest's estimate
        { "mine", 2, "Mine" },
    };
    for (auto& c : counts) {
        auto collection = album(c.id);
        ASSERT_TRUE(collection) << c.id;
        EXPECT_EQ(collection->estimatedAssetCount(), c.count) << c.id;
        EXPECT_EQ(collection->localizedTitle()->utf8(), c.title);
    }
}

TEST_F(PhotoLibraryTest, AccessDecidesWhatFetchesAndCountsSee)
{
    loadFetchManifest();
    struct Case {
        PHAuthorizationStatus status;
        std::vector<std::string> limited;
        std::vector<std::string> all;
        std::vector<std::string> byIds;
        size_t albums;
        long rollCount;
        long favCount;
    };
    const Case cases[] = {
        { PHAuthorizationStatusAuthorized, {}, { "p1", "v1", "p2", "a1" }, { "p1", "v1" }, 2, 4, 2 },
        { PHAuthorizationStatusLimited, { "p2", "v1" }, { "v1", "p2" }, { "v1" }, 2, 2, 1 },
        { PHAuthorizationStatusLimited, {}, {}, {}, 2, 0, 0 },
        { PHAuthorizationStatusDenied, {}, {}, {}, 0, 0, 0 },
        { PHAuthorizationStatusRestricted, {}, {}, {}, 0, 0, 0 },
        { PHAuthorizationStatusNotDetermined, {}, {}, {}, 0, 0, 0 },
    };
    for (auto& c : cases) {
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        auto roll = album("roll"), fav = album("fav");
        photos::setAuthorizationStatus(c.status);
        photos::setLimitedIdentifiers(c.limited);
        EXPECT_EQ(idsOf(PHAsset::fetchAssetsWithOptions(nullptr).get()), c.all) << c.status;
        EXPECT_EQ(idsOf(PHAsset::fetchAssetsInAssetCollection(roll.get(), nullptr).get()), c.all) << c.status;
        EXPECT_EQ(idsOf(PHAsset::fetchAssetsWithLocalIdentifiers({ "p1", "v1" }, nullptr).get()), c.byIds)
            << c.status;
        EXPECT_EQ(PHAssetCollection::fetchAssetCollectionsWithType(
                      PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeAny, nullptr)
                      ->count(),
            c.albums)
            << c.status;
        EXPECT_EQ(roll->estimatedAssetCount(), c.rollCount) << c.status;
        EXPECT_EQ(fav->estimatedAssetCount(), c.favCount) << c.status;
    }
}

TEST_F(PhotoLibraryTest, ChoosingTheLimitedSetPostsOneChangeOffMainWhenItDiffers)
{
    loadFetchManifest();
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    photos::setLimitedIdentifiers({ "p1" });
    phototest::drainLibraryQueue();
    auto listener = rt::make<ChangeListener>();
    PHPhotoLibrary::sharedPhotoLibrary()->registerChangeObserver(listener);

    struct Case {
        std::vector<std::string> chosen;
        std::vector<std::string> allowed;
        bool posts;
    };
    const Case cases[] = {
        { { "p2", "p1" }, { "p1", "p2" }, true }, // kept in the library's order
        { { "p1", "p2" }, { "p1", "p2" }, false }, // the same set in another order
        { { "p1", "nope", "p1" }, { "p1" }, true }, // unknown and repeated ids dropped
        { {}, {}, true },
    };
    for (auto& c : cases) {
        size_t before = listener->changes().size();
        EXPECT_EQ(photos::chooseLimitedIdentifiers(c.chosen), c.allowed);
        phototest::drainLibraryQueue();
        auto changes = listener->changes();
        ASSERT_EQ(changes.size(), before + (c.posts ? 1 : 0));
        if (c.posts) {
            EXPECT_TRUE(changes.back()->accessChanged());
        }
        EXPECT_EQ(idsOf(PHAsset::fetchAssetsWithOptions(nullptr).get()).size(), c.allowed.size());
    }
    EXPECT_TRUE(listener->allOnLibraryQueue());
}

// The test side's setter, a limited answer to a pending prompt, the picker's Done and a prompt that
// meets a scripted limited answer all leave the same set for the same ids: the library's assets
// only, once each, in the library's order.
TEST_F(PhotoLibraryTest, EveryRoadIntoTheLimitedSetKeepsKnownIdsInLibraryOrder)
{
    loadFetchManifest();
    struct Road {
        const char* what;
        std::function<void(std::vector<std::string>)> apply;
    };
    const Road roads[] = {
        { "set", [](std::vector<std::string> ids) { photos::setLimitedIdentifiers(std::move(ids)); } },
        { "prompt",
            [](std::vector<std::string> ids) {
                photos::setPromptAnswer(photos::PromptAnswer::Ask);
                PHPhotoLibrary::requestAuthorizationForAccessLevel(
                    PHAccessLevelReadWrite, [](PHAuthorizationStatus) {});
                phototest::drainLibraryQueue();
                ASSERT_TRUE(photos::answerPendingAuthorization(PHAuthorizationStatusLimited, std::move(ids)));
            } },
        { "picker", [](std::vector<std::string> ids) { photos::chooseLimitedIdentifiers(ids); } },
        { "scripted answer",
            [](std::vector<std::string> ids) {
                photos::setPromptAnswer(photos::PromptAnswer::Limited, std::move(ids));
                PHPhotoLibrary::requestAuthorizationForAccessLevel(
                    PHAccessLevelReadWrite, [](PHAuthorizationStatus) {});
            } },
    };
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        { { "a1", "p1" }, { "p1", "a1" } },
        { { "p2", "gone", "v1", "p2" }, { "v1", "p2" } },
        { { "gone" }, {} },
    };
    for (auto& road : roads) {
        for (auto& c : cases) {
            photos::setAuthorizationStatus(PHAuthorizationStatusNotDetermined);
            photos::setLimitedIdentifiers({});
            road.apply(c.given);
            phototest::drainLibraryQueue();
            EXPECT_EQ(photos::limitedIdentifiers(), c.kept) << road.what << " " << c.given.size();
            photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
            EXPECT_EQ(idsOf(PHAsset::fetchAssetsWithOptions(nullptr).get()), c.kept) << road.what;
        }
    }
}

TEST_F(PhotoLibraryTest, ObserversAreHeldWeaklyAndOnce)
{
    auto listener = rt::make<ChangeListener>();
    auto library = PHPhotoLibrary::sharedPhotoLibrary();
    library->registerChangeObserver(listener);
    library->registerChangeObserver(listener);
    photos::addAsset({});
    phototest::drainLibraryQueue();
    EXPECT_EQ(listener->changes().size(), 1u);

    library->unregisterChangeObserver(listener);
    photos::addAsset({});
    phototest::drainLibraryQueue();
    EXPECT_EQ(listener->changes().size(), 1u);

    // Released without unregistering: nothing is sent to it.
    auto gone = rt::make<ChangeListener>();
    library->registerChangeObserver(gone);
    rt::Weak<ChangeListener> weak(gone);
    gone = nullptr;
    EXPECT_FALSE(weak.lock());
    photos::addAsset({});
    phototest::drainLibraryQueue();
}

namespace {

struct Heard {
    std::atomic<int> count { 0 };
    std::atomic<long> status { -1 };
    std::atomic<bool> onMain { false };
    std::atomic<bool> onLibraryQueue { false };
    std::function<void(PHAuthorizationStatus)> handler()
    {
        return [this](PHAuthorizationStatus answer) {
            status = answer;
            onMain = dsp::Queue::main().isCurrent();
            onLibraryQueue = photos::libraryQueue().isCurrent();
            ++count;
        };
    }
};

} // namespace

TEST_F(PhotoLibraryTest, RequestsAskOnceWhileUndeterminedAndAnswerOnTheLibraryQueue)
{
    using A = photos::PromptAnswer;
    struct Case {
        const char* what;
        std::optional<PHAuthorizationStatus> preset;
        A answer;
        bool plain;
        PHAuthorizationStatus heard;
        PHAuthorizationStatus plainStatus;
        PHAuthorizationStatus levelStatus;
        size_t prompts;
    };
    const Case cases[] = {
        { "granted", {}, A::Grant, true, PHAuthorizationStatusAuthorized, PHAuthorizationStatusAuthorized,
            PHAuthorizationStatusAuthorized, 1 },
        { "limited, plain request", {}, A::Limited, true, PHAuthorizationStatusAuthorized,
            PHAuthorizationStatusAuthorized, PHAuthorizationStatusLimited, 1 },
        { "limited, access-level request", {}, A::Limited, false, PHAuthorizationStatusLimited,
            PHAuthorizationStatusAuthorized, PHAuthorizationStatusLimited, 1 },
        { "denied", {}, A::Deny, false, PHAuthorizationStatusDenied, PHAuthorizationStatusDenied,
            PHAuthorizationStatusDenied, 1 },
        { "already denied: no prompt", PHAuthorizationStatusDenied, A::Grant, true,
            PHAuthorizationStatusDenied, PHAuthorizationStatusDenied, PHAuthorizationStatusDenied, 0 },
        { "restricted: no prompt", PHAuthorizationStatusRestricted, A::Grant, false,
            PHAuthorizationStatusRestricted, PHAuthorizationStatusRestricted, PHAuthorizationStatusRestricted,
            0 },
        { "already limited, plain request", PHAuthorizationStatusLimited, A::Deny, true,
            PHAuthorizationStatusAuthorized, PHAuthorizationStatusAuthorized, PHAuthorizationStatusLimited,
            0 },
    };
    for (auto& c : cases) {
        photos::resetLibrary();
        if (c.preset)
            photos::setAuthorizationStatus(*c.preset);
        photos::setPromptAnswer(c.answer, { "x" });
        Heard heard;
        if (c.plain)
            PHPhotoLibrary::requestAuthorization(heard.handler());
        else
            PHPhotoLibrary::requestAuthorizationForAccessLevel(PHAccessLevelReadWrite, heard.handler());
        phototest::drainLibraryQueue();
        EXPECT_EQ(heard.count, 1) << c.what;
        EXPECT_EQ(heard.status, c.heard) << c.what;
        EXPECT_FALSE(heard.onMain) << c.what;
        EXPECT_TRUE(heard.onLibraryQueue) << c.what;
        EXPECT_EQ(PHPhotoLibrary::authorizationStatus(), c.plainStatus) << c.what;
        EXPECT_EQ(PHPhotoLibrary::authorizationStatusForAccessLevel(PHAccessLevelReadWrite), c.levelStatus)
            << c.what;
        // Limited access is a reading matter: adding sees the plain status.
        EXPECT_EQ(PHPhotoLibrary::authorizationStatusForAccessLevel(PHAccessLevelAddOnly), c.plainStatus)
            << c.what;
        Heard adding;
        PHPhotoLibrary::requestAuthorizationForAccessLevel(PHAccessLevelAddOnly, adding.handler());
        phototest::drainLibraryQueue();
        EXPECT_EQ(adding.status, c.plainStatus) << c.what;
        EXPECT_EQ(photos::authorizationPromptCount(), c.prompts) << c.what;
    }
}

TEST_F(PhotoLibraryTest, PendingRequestsWaitForTheAnswerAndAllHearIt)
{
    loadFetchManifest();
    photos::setPromptAnswer(photos::PromptAnswer::Ask);
    EXPECT_FALSE(photos::answerPendingAuthorization(PHAuthorizationStatusAuthorized));

    Heard plain, level;
    PHPhotoLibrary::requestAuthorization(plain.handler());
    PHPhotoLibrary::requestAuthorizationForAccessLevel(PHAccessLevelReadWrite, level.handler());
    phototest::drainLibraryQueue();
    EXPECT_EQ(plain.count + level.count, 0);
    EXPECT_EQ(photos::pendingAuthorizationRequests(), 2u);
    EXPECT_EQ(photos::authorizationPromptCount(), 1u); // one prompt on screen for both
    EXPECT_EQ(PHPhotoLibrary::authorizationStatus(), PHAuthorizationStatusNotDetermined);

    EXPECT_TRUE(photos::answerPendingAuthorization(PHAuthorizationStatusLimited, { "p2" }));
    phototest::drainLibraryQueue();
    EXPECT_EQ(plain.count, 1);
    EXPECT_EQ(plain.status, PHAuthorizationStatusAuthorized);
    EXPECT_EQ(level.count, 1);
    EXPECT_EQ(level.status, PHAuthorizationStatusLimited);
    EXPECT_TRUE(plain.onLibraryQueue && level.onLibraryQueue);
    EXPECT_EQ(photos::pendingAuthorizationRequests(), 0u);
    EXPECT_EQ(photos::limitedIdentifiers(), std::vector<std::string> { "p2" });
    EXPECT_EQ(idsOf(PHAsset::fetchAssetsWithOptions(nullptr).get()), std::vector<std::string> { "p2" });
}
