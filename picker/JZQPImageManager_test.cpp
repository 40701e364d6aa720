// The picker's asset manager: the shared instance and crop channel, metrics, authorisation, album
// and asset listing over a library folder the tests write, the models and the limited-access
// adapter; and the capture options it carries.
#include "picker/JZQPAlbumModel.h"
#include "picker/JZQPAssetModel.h"
#include "picker/JZQPImageManager.h"
#include "picker/UIViewJZLayout.h"
#include "picker/iOS14GalleryAdapter.h"
#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/photos/PhotosFixture_test.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Assets whose files are not there (listing reads only the manifest's values) in every kind the
// manager tells apart, and albums of every fetch the album list makes, with the ones it skips.
constexpr std::string_view kJZQPListingManifest = R"({
  "assets": [
    {"id": "p1", "file": "p1.jpg", "type": "image", "date": 100, "size": [64, 48], "filename": "p1.JPG"},
    {"id": "g1", "file": "g1.gif", "type": "image", "date": 400, "size": [20, 20], "filename": "ANIM.GIF"},
    {"id": "g2", "file": "g2.gif", "type": "image", "date": 500, "size": [20, 20], "filename": "lower.gif"},
    {"id": "v1", "file": "v1.mp4", "type": "video", "subtypes": 131072, "date": 300, "duration": 61.4,
     "size": [1920, 1080]},
    {"id": "v2", "file": "v2.mp4", "type": "video", "subtypes": 131073, "date": 200, "duration": 9,
     "size": [640, 480]},
    {"id": "a1", "file": "a1.m4a", "type": "audio", "date": 50, "duration": 3}
  ],
  "albums": [
    {"id": "stream", "type": 1, "subtype": 100, "title": "My Photo Stream", "ids": ["p1"], "count": 0},
    {"id": "fav", "type": 2, "subtype": 203, "title": "Favorites", "ids": ["g1", "p1"]},
    {"id": "roll", "type": 2, "subtype": 209, "title": "Recents"},
    {"id": "hidden", "type": 2, "subtype": 205, "title": "Hidden", "ids": ["p1"]},
    {"id": "deleted", "type": 2, "subtype": 1000000201, "title": "Recently Deleted", "ids": ["p1"]},
    {"id": "vids", "type": 2, "subtype": 202, "title": "Videos", "ids": ["v1", "v2"]},
    {"id": "empty", "type": 1, "subtype": 2, "title": "Empty", "ids": []},
    {"id": "trip", "type": 1, "subtype": 2, "title": "Trip", "ids": ["v1"], "folder": "Travel"},
    {"id": "mine", "type": 1, "subtype": 2, "title": "Mine", "ids": ["p1", "a1"]},
    {"id": "synced", "type": 1, "subtype": 5, "title": "Synced", "ids": ["g2"]},
    {"id": "shared", "type": 1, "subtype": 101, "title": "Shared", "ids": ["v2"]}
  ]
})";

// Answers the picker delegate's two questions, refusing what it was told to and noting each album
// it was asked about.
class JZQPListingDelegate final : public rt::Object {
    RT_CLASS(JZQPListingDelegate, rt::Object)
public:
    bool isAlbumCanSelect(rt::Ref<NSString> title, rt::Ref<PHFetchResult> result)
    {
        askedAlbums.push_back(title->utf8());
        return result && title->utf8() != refusedAlbum;
    }
    bool isAssetCanSelect(rt::Ref<PHAsset> asset) { return asset->identifier() != refusedAsset; }

    std::string refusedAlbum;
    std::string refusedAsset;
    std::vector<std::string> askedAlbums;
};

RT_IMPLEMENT(JZQPListingDelegate)
{
    cls.method<&JZQPListingDelegate::isAlbumCanSelect>("isAlbumCanSelect:result:");
    cls.method<&JZQPListingDelegate::isAssetCanSelect>("isAssetCanSelect:");
}

std::vector<std::string> jzqpIdsOf(const JZQPImageManager::Models& models)
{
    std::vector<std::string> ids;
    for (const auto& model : models)
        ids.push_back(model->asset()->identifier());
    return ids;
}

std::vector<std::string> jzqpNamesOf(const std::vector<rt::Ref<JZQPAlbumModel>>& albums)
{
    std::vector<std::string> names;
    for (const auto& album : albums)
        names.push_back(album->name()->utf8());
    return names;
}

// A library from the listing manifest with full access, and the shared manager's settings put back
// afterwards (other tests of this program share it).
class JZQPListingTest : public ::testing::Test {
protected:
    JZQPListingTest()
    {
        m_photos.writeManifest(kJZQPListingManifest);
        EXPECT_EQ(m_photos.load(), "");
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        manager->setSortAscendingByModificationDate(true);
    }
    ~JZQPListingTest() override
    {
        manager->setPickerDelegate(nullptr);
        manager->setSortAscendingByModificationDate(false);
        manager->setHideWhenCanNotSelect(false);
        manager->setMinPhotoWidthSelectable(0);
        manager->setMinPhotoHeightSelectable(0);
        UIScreen::resetForTests();
        UIDevice::currentDevice()->setSystemVersion("17.0");
    }

    rt::Ref<JZQPAlbumModel> cameraRoll(bool video, bool image)
    {
        rt::Ref<JZQPAlbumModel> found;
        int calls = 0;
        manager->getCameraRollAlbum(video, image, true, [&](JZQPAlbumModel* album) {
            ++calls;
            found = album;
        });
        EXPECT_LE(calls, 1);
        return found;
    }
    std::vector<rt::Ref<JZQPAlbumModel>> allAlbums(bool video = true, bool image = true)
    {
        std::vector<rt::Ref<JZQPAlbumModel>> found;
        int calls = 0;
        manager->getAllAlbums(video, image, false, [&](const std::vector<rt::Ref<JZQPAlbumModel>>& albums) {
            ++calls;
            found = albums;
        });
        EXPECT_EQ(calls, 1);
        return found;
    }

    dsp::VirtualClockScope m_clock;
    phototest::PhotosFixture m_photos;
    rt::Ref<JZQPImageManager> manager = JZQPImageManager::manager();
};

} // namespace

TEST(JZQPImageManagerTest, EveryThreadGetsTheOneManager)
{
    std::vector<JZQPImageManager*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = JZQPImageManager::manager().get(); });
    for (auto& thread : threads)
        thread.join();
    for (auto* each : seen)
        EXPECT_EQ(each, JZQPImageManager::manager().get());
    EXPECT_NE(seen[0], nullptr);
}

TEST(JZQPImageManagerTest, TheCropChannelKeepsWhatItIsGivenAndHandsACallbackOutOnce)
{
    auto manager = rt::make<JZQPImageManager>();
    EXPECT_FALSE(manager->option());
    auto option = rt::make<PGGalleryOption>();
    manager->setOption(option);
    EXPECT_EQ(manager->option().get(), option.get());

    int calls = 0;
    manager->setCropSuccessCallback(rt::Block::make([&calls](rt::Ref<UIImage>) { ++calls; }));
    auto taken = manager->takeCropSuccessCallback();
    ASSERT_TRUE(taken);
    taken->call(rt::Ref<UIImage>());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(manager->cropSuccessCallback());
    EXPECT_FALSE(manager->takeCropSuccessCallback());

    // Reached by name, as the plug-ins that set the channel may.
    auto failure = rt::Block::make([](rt::Ref<NSError>) {});
    rt::send<void>(manager, rt::sel("setCropFailCallback:"), failure);
    EXPECT_EQ(manager->cropFailCallback().get(), failure.get());
    EXPECT_EQ(rt::send<rt::Ref<PGBaseOption>>(manager, rt::sel("option")).get(), option.get());
}

TEST(JZQPImageManagerTest, TheCropErrorHasItsDomainAndCode)
{
    auto error = JZQPCropError();
    EXPECT_EQ(error->domain()->utf8(), "kiv.crop.error");
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->userInfo()->count(), 0u);
}

TEST(PGOptionTest, EachKindStartsWithItsDefaultsReadableByName)
{
    auto base = rt::make<PGBaseOption>();
    auto gallery = rt::make<PGGalleryOption>();
    struct Case {
        const char* key;
        long long base;
        long long gallery;
    };
    const Case cases[] = { { "animation", 1, 1 }, { "rectValid", 0, 0 }, { "cropWidth", 0, 0 },
        { "cropHeight", 0, 0 }, { "quality", 0, 80 }, { "resize", 0, 1 }, { "saveToAlbum", 0, 0 },
        { "videoCompress", 0, 0 }, { "compressMode", 0, 2 } };
    for (const auto& c : cases) {
        EXPECT_EQ(rt::dynamicCast<NSNumber>(valueForKey(base.get(), c.key))->longLongValue(), c.base)
            << c.key;
        EXPECT_EQ(rt::dynamicCast<NSNumber>(valueForKey(gallery.get(), c.key))->longLongValue(), c.gallery)
            << c.key;
    }
    EXPECT_EQ(gallery->filters(), 1);
    EXPECT_FALSE(gallery->multiple());
    EXPECT_EQ(gallery->maximum(), 0);
    EXPECT_FALSE(gallery->permissionAlert());
    EXPECT_TRUE(gallery->editable());
    for (const char* key : { "savePath", "callbackId", "crop", "onmaxedCBId", "selected", "confirmText" })
        EXPECT_FALSE(valueForKey(gallery.get(), key)) << key;

    EXPECT_FALSE(gallery->hasFixedCropSize());
    gallery->setCrop(rt::make<NSDictionary>());
    gallery->setCropWidth(3);
    EXPECT_FALSE(gallery->hasFixedCropSize());
    gallery->setCropHeight(2);
    EXPECT_TRUE(gallery->hasFixedCropSize());
}

TEST(UIViewJZLayoutTest, EveryViewAnswersItsFrameSides)
{
    auto view = rt::make<UIView>(CGRect { { 5, 6 }, { 120.5, 44 } });
    EXPECT_FLOAT_EQ(UIViewJZLayout::jzqp_width(view.get()), 120.5f);
    EXPECT_FLOAT_EQ(rt::send<float>(view, rt::sel("jzqp_height")), 44.f);
}

TEST_F(JZQPListingTest, TheAlbumListSkipsEmptyHiddenDeletedRefusedAndFolderAlbumsWithTheCameraRollFirst)
{
    auto albums = allAlbums();
    EXPECT_EQ(jzqpNamesOf(albums),
        (std::vector<std::string> { "Recents", "Favorites", "Videos", "Mine", "Synced", "Shared" }));
    ASSERT_FALSE(albums.empty());
    EXPECT_TRUE(albums[0]->isCameraRoll());
    EXPECT_EQ(albums[0]->count(), 6);
    for (size_t i = 1; i < albums.size(); ++i)
        EXPECT_FALSE(albums[i]->isCameraRoll()) << albums[i]->name()->utf8();
    // Models are built only when asked for.
    EXPECT_FALSE(albums[1]->hasModels());

    // The delegate is asked for every candidate album and may refuse one; never for the camera
    // roll lookup.
    auto delegate = rt::make<JZQPListingDelegate>();
    delegate->refusedAlbum = "Videos";
    manager->setPickerDelegate(delegate);
    EXPECT_EQ(jzqpNamesOf(allAlbums()),
        (std::vector<std::string> { "Recents", "Favorites", "Mine", "Synced", "Shared" }));
    EXPECT_EQ(delegate->askedAlbums.size(), 8u); // the hidden and deleted ones are asked before they go
    delegate->askedAlbums.clear();
    delegate->refusedAlbum = "Recents";
    ASSERT_TRUE(cameraRoll(true, true));
    EXPECT_TRUE(delegate->askedAlbums.empty());

    // Images only leaves out the albums that hold only videos.
    EXPECT_EQ(
        jzqpNamesOf(allAlbums(false, true)), (std::vector<std::string> { "Favorites", "Mine", "Synced" }));
}

TEST_F(JZQPListingTest, MediaKindsAndOrderDecideTheCameraRollsModels)
{
    struct Case {
        bool video;
        bool image;
        bool libraryOrder;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        { true, true, true, { "p1", "g1", "g2", "v1", "v2", "a1" } },
        { true, true, false, { "g2", "g1", "v1", "v2", "p1", "a1" } },
        { false, true, true, { "p1", "g1", "g2" } },
        { true, false, true, { "v1", "v2" } },
        // Both refused: the fetch holds the videos, and the kinds drop them all.
        { false, false, true, {} },
    };
    for (const auto& c : cases) {
        manager->setSortAscendingByModificationDate(c.libraryOrder);
        auto roll = cameraRoll(c.video, c.image);
        ASSERT_TRUE(roll);
        // The album's own models follow the shared configuration's kinds (both allowed here).
        EXPECT_TRUE(roll->hasModels());
        EXPECT_EQ(roll->models().size(), roll->result()->count());
        JZQPImageManager::Models models;
        manager->getAssetsFromFetchResult(roll->result().get(), c.video, c.image,
            [&](const JZQPImageManager::Models& made) { models = made; });
        EXPECT_EQ(jzqpIdsOf(models), c.ids) << c.video << c.image << c.libraryOrder;
    }
}

TEST_F(JZQPListingTest, ModelsCarryTheirTypeDurationTextAndSlowMotion)
{
    auto everything = PHAsset::fetchAssetsWithOptions(nullptr);
    JZQPImageManager::Models models;
    manager->getAssetsFromFetchResult(
        everything.get(), true, true, [&](const JZQPImageManager::Models& made) { models = made; });
    struct Expected {
        const char* id;
        JZQPAssetModelMediaType type;
        const char* time;
        bool slow;
    };
    const Expected expected[] = {
        { "p1", JZQPAssetModelMediaTypePhoto, "0:00", false },
        // Only an upper-case "GIF" name makes an animated photo.
        { "g1", JZQPAssetModelMediaTypePhotoGif, "0:00", false },
        { "g2", JZQPAssetModelMediaTypePhoto, "0:00", false },
        { "v1", JZQPAssetModelMediaTypeVideo, "1:01", true },
        // The high-frame-rate bit with another one is no slow motion.
        { "v2", JZQPAssetModelMediaTypeVideo, "0:09", false },
        { "a1", JZQPAssetModelMediaTypeAudio, "0:00", false },
    };
    ASSERT_EQ(models.size(), std::size(expected));
    for (size_t i = 0; i < models.size(); ++i) {
        EXPECT_EQ(models[i]->asset()->identifier(), expected[i].id);
        EXPECT_EQ(models[i]->type(), expected[i].type) << expected[i].id;
        EXPECT_EQ(models[i]->timeLength()->utf8(), expected[i].time) << expected[i].id;
        EXPECT_EQ(models[i]->isSlowMotionVideo(), expected[i].slow) << expected[i].id;
        EXPECT_FALSE(models[i]->isSelected());
    }

    // Audio passes both kinds' refusal.
    manager->getAssetsFromFetchResult(
        everything.get(), false, false, [&](const JZQPImageManager::Models& made) {
            EXPECT_EQ(jzqpIdsOf(made), std::vector<std::string> { "a1" });
        });
    // What is no fetch result gives no call.
    int calls = 0;
    manager->getAssetsFromFetchResult(
        nsstr("p1").get(), true, true, [&](const JZQPImageManager::Models&) { ++calls; });
    EXPECT_EQ(calls, 0);

    // The delegate and the minimum size refuse assets; audio (0 × 0) is below any minimum.
    auto delegate = rt::make<JZQPListingDelegate>();
    delegate->refusedAsset = "g1";
    manager->setPickerDelegate(delegate);
    manager->setHideWhenCanNotSelect(true);
    manager->setMinPhotoWidthSelectable(30);
    manager->setMinPhotoHeightSelectable(40);
    manager->getAssetsFromFetchResult(
        everything.get(), true, true, [&](const JZQPImageManager::Models& made) {
            EXPECT_EQ(jzqpIdsOf(made), (std::vector<std::string> { "p1", "v1", "v2" }));
        });
}

TEST_F(JZQPListingTest, WithoutAccessNothingIsListedAndTheCameraRollLookupDoesNotAnswer)
{
    for (auto status : { PHAuthorizationStatusDenied, PHAuthorizationStatusNotDetermined }) {
        photos::setAuthorizationStatus(status);
        EXPECT_FALSE(cameraRoll(true, true));
        EXPECT_TRUE(allAlbums().empty());
    }
}

TEST_F(JZQPListingTest, TheAlbumModelCountsTheSelectionAmongItsModels)
{
    auto roll = cameraRoll(true, true);
    ASSERT_TRUE(roll);
    auto everything = PHAsset::fetchAssetsWithOptions(nullptr);
    // Selections are other models of the same assets, as the pages make them.
    auto selectedOf = [&](std::set<std::string> ids) {
        JZQPImageManager::Models selected;
        for (const auto& object : everything->objects()) {
            auto asset = rt::dynamicCast<PHAsset>(object);
            if (ids.count(asset->identifier()))
                selected.push_back(JZQPAssetModel::modelWithAsset(asset, JZQPAssetModelMediaTypePhoto));
        }
        return selected;
    };
    roll->setSelectedModels(selectedOf({ "p1", "v2" }));
    EXPECT_EQ(roll->selectedCount(), 2u);
    roll->setSelectedModels({});
    EXPECT_EQ(roll->selectedCount(), 0u);

    // A selection handed in before the models counts once they are built.
    auto album = rt::make<JZQPAlbumModel>();
    album->setSelectedModels(selectedOf({ "g1" }));
    EXPECT_EQ(album->selectedCount(), 0u);
    album->setResult(everything, true);
    EXPECT_EQ(album->selectedCount(), 1u);
    EXPECT_EQ(album->name()->utf8(), "");
}

TEST(JZQPImageManagerTest, DurationTextsAndByteTexts)
{
    const std::pair<int64_t, const char*> times[] = { { 0, "0:00" }, { 9, "0:09" }, { 10, "0:10" },
        { 59, "0:59" }, { 60, "1:00" }, { 61, "1:01" }, { 600, "10:00" }, { 3600, "60:00" } };
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(JZQPImageManager::getNewTimeFromDurationSecond(seconds)->utf8(), text) << seconds;
    const std::pair<int64_t, const char*> sizes[] = { { 0, "0B" }, { 1023, "1023B" }, { 1024, "1K" },
        { 104857, "102K" }, { 104858, "0.1M" }, { 1572864, "1.5M" } };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(JZQPImageManager::getBytesFromDataLength(bytes)->utf8(), text) << bytes;
}

TEST_F(JZQPListingTest, ScreenMetricsGiveTheThumbnailSize)
{
    UIScreen::setMainScreen({ 414, 896 }, 3, {});
    manager->setColumnNumber(4);
    EXPECT_EQ(JZQPImageManager::qpScreenScale(), 2.0);
    EXPECT_EQ(JZQPImageManager::assetGridThumbnailSize(), (CGSize { 193, 193 }));
    // The photo width speaks for the screen until the screen is read again.
    manager->setPhotoWidth(828);
    EXPECT_EQ(JZQPImageManager::qpScreenWidth(), 414);
    manager->setPhotoWidth(1000);
    EXPECT_EQ(JZQPImageManager::qpScreenWidth(), 500);
    UIScreen::setMainScreen({ 768, 1024 }, 2, {});
    manager->setColumnNumber(4);
    EXPECT_EQ(JZQPImageManager::qpScreenWidth(), 768);
    EXPECT_EQ(JZQPImageManager::qpScreenScale(), 1.5);
    // A count the controller would have clamped does not divide by nothing.
    manager->setColumnNumber(0);
    EXPECT_EQ(JZQPImageManager::assetGridThumbnailSize(), (CGSize { 1128, 1128 }));
    UIScreen::resetForTests();
    manager->configQPScreenWidth();
}

TEST_F(JZQPListingTest, AuthorisationIsAskedWhileMainIsHeldAndAnsweredOnMain)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusNotDetermined);
    photos::setPromptAnswer(photos::PromptAnswer::Ask);
    std::atomic<int> answers { 0 };
    std::atomic<bool> onMain { false };
    manager->requestAuthorizationWithCompletion([&] {
        onMain = dsp::Queue::main().isCurrent();
        ++answers;
    });
    // The main loop does not turn here: the library is asked by a worker, so a caller on main
    // never waits for the prompt.
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
    EXPECT_EQ(photos::pendingAuthorizationRequests(), 1u);
    EXPECT_EQ(answers, 0);
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + 30s, [] { return photos::pendingAuthorizationRequests() == 1; }));
    // A denial completes as a grant does: callers read the status again.
    EXPECT_TRUE(photos::answerPendingAuthorization(PHAuthorizationStatusDenied));
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s, [&] { return answers == 1; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(JZQPImageManager::authorizationStatus(), PHAuthorizationStatusDenied);

    // While undetermined, the check asks by itself and answers no.
    photos::setAuthorizationStatus(PHAuthorizationStatusNotDetermined);
    photos::setPromptAnswer(photos::PromptAnswer::Limited, { "p1" });
    size_t prompts = photos::authorizationPromptCount();
    EXPECT_FALSE(manager->authorizationStatusAuthorized());
    ASSERT_TRUE(dsp::runUntil(
        dsp::Clock::now() + 30s, [&] { return photos::authorizationPromptCount() == prompts + 1; }));
    dsp::runUntilIdle();
    // Limited access reads as authorised.
    EXPECT_EQ(JZQPImageManager::authorizationStatus(), PHAuthorizationStatusAuthorized);
    EXPECT_TRUE(manager->authorizationStatusAuthorized());
    EXPECT_EQ(photos::authorizationPromptCount(), prompts + 1);
}

TEST_F(JZQPListingTest, TheAdapterHandsOnChangesUntilItIsReleased)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    struct Heard {
        std::mutex lock;
        int changes { 0 };
        bool onLibraryQueue { true };
    };
    auto heard = std::make_shared<Heard>();
    auto block = rt::Block::make([heard](rt::Ref<PHChange> change) {
        std::lock_guard guard(heard->lock);
        heard->changes += change ? 1 : 0;
        heard->onLibraryQueue = heard->onLibraryQueue && photos::libraryQueue().isCurrent();
    });
    phototest::drainLibraryQueue();
    {
        auto adapter = rt::make<iOS14GalleryAdapter>();
        adapter->setChangeBlock(block);
        rt::send<void>(adapter, rt::sel("adapatar"));
        EXPECT_EQ(adapter->status(), PHAuthorizationStatusLimited);
        photos::setLimitedIdentifiers({ "p1", "g1" });
        phototest::drainLibraryQueue();
        std::lock_guard guard(heard->lock);
        EXPECT_EQ(heard->changes, 1);
        EXPECT_TRUE(heard->onLibraryQueue);
    }
    photos::setLimitedIdentifiers({ "p1" });
    phototest::drainLibraryQueue();
    {
        std::lock_guard guard(heard->lock);
        EXPECT_EQ(heard->changes, 1);
    }

    // Before 14 it neither watches nor reads the status.
    UIDevice::currentDevice()->setSystemVersion("13.7");
    auto old = rt::make<iOS14GalleryAdapter>();
    old->setChangeBlock(block);
    old->adapatar();
    EXPECT_EQ(old->status(), 0);
    photos::setLimitedIdentifiers({ "g1" });
    phototest::drainLibraryQueue();
    std::lock_guard guard(heard->lock);
    EXPECT_EQ(heard->changes, 1);
}
