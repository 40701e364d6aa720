// The picker manager's requests over a library folder the tests write: the target-size rule read
// from the request log, deliveries turned upright, the cloud fallback's progress and failure,
// full-size pictures, data by version, selection sizes, saving and videos; and the image helpers.
#include "picker/JZQPAlbumModel.h"
#include "picker/JZQPImageManager.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/photos/PHError.h"
#include "platform/photos/PhotosFixture_test.h"
#include "platform/uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Assets without files, for the sizes the requests ask for (the log keeps what was asked).
constexpr std::string_view kJZQPSizesManifest = R"({
  "assets": [
    {"id": "square", "file": "square.jpg", "type": "image", "size": [1000, 1000]},
    {"id": "pano", "file": "pano.jpg", "type": "image", "size": [4000, 1000]},
    {"id": "tall", "file": "tall.jpg", "type": "image", "size": [500, 5000]},
    {"id": "flat", "file": "flat.jpg", "type": "image", "size": [100, 0]},
    {"id": "sound", "file": "sound.m4a", "type": "audio"}
  ],
  "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]
})";

rt::Ref<PHAsset> jzqpAsset(const std::string& id)
{
    return PHAsset::fetchAssetsWithLocalIdentifiers({ id }, nullptr)->at<PHAsset>(0);
}

// What one request's callers heard, from whichever thread.
struct JZQPHeard final {
    std::mutex lock;
    std::vector<rt::Ref<UIImage>> images;
    std::vector<bool> degraded;
    bool completionOffMain { true };
    std::vector<double> progress;
    std::vector<long> progressErrors;
    bool progressOnMain { true };

    JZQPImageManager::PhotoCompletion completion()
    {
        return [this](UIImage* image, NSDictionary*, bool isDegraded) {
            std::lock_guard guard(lock);
            images.emplace_back(image);
            degraded.push_back(isDegraded);
            completionOffMain = completionOffMain && !dsp::Queue::main().isCurrent();
        };
    }
    JZQPImageManager::ProgressHandler progressHandler()
    {
        return [this](double value, NSError* error, bool*, NSDictionary*) {
            std::lock_guard guard(lock);
            progress.push_back(value);
            progressErrors.push_back(error ? error->code() : 0);
            progressOnMain = progressOnMain && dsp::Queue::main().isCurrent();
        };
    }
    size_t calls()
    {
        std::lock_guard guard(lock);
        return images.size() + progressErrors.size();
    }
};

// A 390-point screen at scale 2 (read from a phone screen) with four columns: thumbnails of
// 2 × ((390 − 12) ÷ 4 − 4) = 181 pixels, and a preview width of 600.
class JZQPRequestsTest : public ::testing::Test {
protected:
    JZQPRequestsTest()
    {
        photos::resetImageRequestsForTests();
        UIScreen::setMainScreen({ 390, 844 }, 3, {});
        manager->setColumnNumber(4);
        manager->setPhotoPreviewMaxWidth(600);
        manager->setShouldFixOrientation(true);
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    }
    ~JZQPRequestsTest() override
    {
        photos::waitForImageRequests(60);
        dsp::runUntilIdle();
        manager->setShouldFixOrientation(false);
        manager->setSortAscendingByModificationDate(false);
        UIScreen::resetForTests();
        manager->configQPScreenWidth();
        photos::resetImageRequestsForTests();
    }

    void load(std::string_view manifest)
    {
        m_photos.writeManifest(manifest);
        ASSERT_EQ(m_photos.load(), "");
    }
    // Every request answered and whatever it posted to main has run.
    void settle()
    {
        ASSERT_TRUE(photos::waitForImageRequests(60));
        dsp::runUntilIdle();
    }

    dsp::VirtualClockScope m_clock;
    phototest::PhotosFixture m_photos;
    rt::Ref<JZQPImageManager> manager = JZQPImageManager::manager();
};

} // namespace

TEST_F(JZQPRequestsTest, PhotoRequestsAskForTheThumbnailOrOneAndAHalfTimesThePixelWidth)
{
    load(kJZQPSizesManifest);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* id;
        double width;
        CGSize target;
    };
    const Case cases[] = {
        { "square", 80, { 181, 181 } },
        { "square", 389, { 181, 181 } },
        { "square", 600, { 1800, 1800 } },
        // Panoramas are widened by their ratio, very tall pictures halved.
        { "pano", 600, { 7200, 1800 } },
        { "tall", 600, { 900, 9000 } },
        // No height (audio has none at all) counts as square rather than dividing by nothing.
        { "flat", 600, { 1800, 1800 } },
        { "sound", 600, { 1800, 1800 } },
        // Hostile widths: no number asks for the thumbnail, a huge one stays a bitmap's side.
        { "square", nan, { 181, 181 } },
        { "square", 1e300, { 32767, 32767 } },
    };
    for (const auto& c : cases)
        EXPECT_NE(
            manager->getPhotoWithAsset(jzqpAsset(c.id).get(), c.width, [](UIImage*, NSDictionary*, bool) {}),
            PHInvalidImageRequestID);
    // The short form takes the smaller of the screen and preview widths: 390, not below the screen.
    manager->getPhotoWithAsset(jzqpAsset("square").get(), [](UIImage*, NSDictionary*, bool) {});
    EXPECT_EQ(manager->getPhotoWithAsset(nullptr, 80, [](UIImage*, NSDictionary*, bool) {}),
        PHInvalidImageRequestID);
    settle();

    auto log = photos::imageRequestLog();
    ASSERT_EQ(log.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(log[i].assetIdentifier, cases[i].id);
        EXPECT_EQ(log[i].targetSize, cases[i].target) << i << " " << cases[i].id << " " << cases[i].width;
        EXPECT_EQ(log[i].contentMode, PHImageContentModeAspectFill);
        EXPECT_EQ(log[i].resizeMode, PHImageRequestOptionsResizeModeFast);
        EXPECT_FALSE(log[i].networkAccessAllowed);
    }
    EXPECT_EQ(log.back().targetSize, (CGSize { 1170, 1170 }));
}

TEST_F(JZQPRequestsTest, DeliveredPhotosAreUprightOnlyWhileTheManagerFixesOrientation)
{
    m_photos.writeJPEG("turned.jpg", 40, 30, 6);
    ASSERT_EQ(m_photos.load(), "");
    auto asset = PHAsset::fetchAssetsWithOptions(nullptr)->at<PHAsset>(0);
    for (bool fix : { true, false }) {
        manager->setShouldFixOrientation(fix);
        JZQPHeard heard;
        manager->getPhotoWithAsset(asset.get(), 80, heard.completion());
        settle();
        std::lock_guard guard(heard.lock);
        ASSERT_EQ(heard.images.size(), 1u);
        EXPECT_TRUE(heard.completionOffMain);
        EXPECT_FALSE(heard.degraded[0]);
        EXPECT_EQ(heard.images[0]->imageOrientation(), fix ? UIImageOrientationUp : UIImageOrientationRight);
        EXPECT_EQ(heard.images[0]->size(), (CGSize { 30, 40 }));
    }
}

TEST_F(JZQPRequestsTest, APhotoInTheCloudIsDownloadedWithProgressOnMainAndAFailureReachesTheProgressHandler)
{
    m_photos.writeJPEG("up.jpg", 400, 300);
    m_photos.writeJPEG("down.jpg", 400, 300);
    load(R"({"assets": [
        {"id": "up", "file": "up.jpg", "cloud": {"progress": [0.25, 0.5, 1]}},
        {"id": "down", "file": "down.jpg", "cloud": {"progress": [0.3], "fails": true}}],
      "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");

    JZQPHeard fetched;
    manager->getPhotoWithAsset(
        jzqpAsset("up").get(), 80, fetched.completion(), fetched.progressHandler(), true);
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 60s, [&] { return fetched.calls() >= 4; }));
    settle();
    {
        std::lock_guard guard(fetched.lock);
        EXPECT_EQ(fetched.progress, (std::vector<double> { 0.25, 0.5, 1 }));
        EXPECT_TRUE(fetched.progressOnMain);
        ASSERT_EQ(fetched.images.size(), 1u);
        EXPECT_FALSE(fetched.degraded[0]);
        EXPECT_TRUE(fetched.completionOffMain);
        // Decoded and drawn into the whole (square) thumbnail size: a 4:3 photo is squeezed, as
        // the grid's cells are square anyway.
        EXPECT_EQ(fetched.images[0]->size(), JZQPImageManager::assetGridThumbnailSize());
        EXPECT_EQ(fetched.images[0]->size(), (CGSize { 181, 181 }));
    }
    auto log = photos::imageRequestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, photos::ImageRequestKind::Image);
    EXPECT_FALSE(log[0].networkAccessAllowed);
    EXPECT_EQ(log[1].kind, photos::ImageRequestKind::Data);
    EXPECT_TRUE(log[1].networkAccessAllowed);
    EXPECT_TRUE(log[1].hasProgressHandler);
    EXPECT_EQ(log[1].resizeMode, PHImageRequestOptionsResizeModeFast);

    JZQPHeard failed;
    manager->getPhotoWithAsset(
        jzqpAsset("down").get(), 80, failed.completion(), failed.progressHandler(), true);
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 60s, [&] { return failed.calls() >= 2; }));
    settle();
    {
        std::lock_guard guard(failed.lock);
        EXPECT_TRUE(failed.images.empty());
        EXPECT_EQ(failed.progress, (std::vector<double> { 0.3, 0.3 }));
        EXPECT_EQ(failed.progressErrors, (std::vector<long> { 0, PHPhotosErrorNetworkError }));
        EXPECT_TRUE(failed.progressOnMain);
    }

    // Without network access nothing is downloaded and nobody is called.
    JZQPHeard offline;
    manager->getPhotoWithAsset(
        jzqpAsset("up").get(), 80, offline.completion(), offline.progressHandler(), false);
    settle();
    EXPECT_EQ(offline.calls(), 0u);
    EXPECT_EQ(photos::imageRequestLog().size(), 5u);
}

TEST_F(JZQPRequestsTest, FullSizePhotosPostersAndData)
{
    m_photos.writeJPEG("old.jpg", 64, 48);
    m_photos.writeJPEG("new.jpg", 32, 24);
    m_photos.writeJPEG("first.jpg", 16, 12);
    cg::GIFFrame frame { phototest::pictureOf(4, 4), 10 };
    std::vector<cg::GIFFrame> two { frame, frame };
    m_photos.writeBytes("edited.gif", *cg::encodeGIF(std::span(two).first(1), std::nullopt));
    m_photos.writeBytes("animated.gif", *cg::encodeGIF(two, 0));
    load(R"({"assets": [
        {"id": "old", "file": "old.jpg", "date": 100},
        {"id": "new", "file": "new.jpg", "original": "first.jpg", "date": 200},
        {"id": "gif", "file": "edited.gif", "original": "animated.gif", "filename": "MOVING.GIF", "date": 50},
        {"id": "clip", "file": "clip.mp4", "type": "video", "date": 10}],
      "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");

    JZQPHeard original;
    manager->getOriginalPhotoWithAsset(jzqpAsset("old").get(), original.completion());
    settle();
    {
        std::lock_guard guard(original.lock);
        ASSERT_EQ(original.images.size(), 1u);
        EXPECT_EQ(original.images[0]->size(), (CGSize { 64, 48 }));
    }
    auto log = photos::imageRequestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].targetSize, PHImageManagerMaximumSize);
    EXPECT_EQ(log[0].contentMode, PHImageContentModeAspectFit);
    EXPECT_TRUE(log[0].networkAccessAllowed);

    // The poster is the newest photo whichever order the album keeps, asked at the thumbnail size.
    for (bool libraryOrder : { false, true }) {
        manager->setSortAscendingByModificationDate(libraryOrder);
        auto options = rt::make<PHFetchOptions>();
        options->setPredicate(NSPredicate::predicateWithFormat("mediaType == %ld", 1L));
        if (!libraryOrder)
            options->setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("creationDate", false) });
        auto album = manager->modelWithResult(
            PHAsset::fetchAssetsWithOptions(options.get()), nsstr("Recents"), true, false);
        photos::resetImageRequestsForTests();
        std::atomic<int> posters { 0 };
        manager->getPostImageWithAlbumModel(album.get(), [&](UIImage* image) { posters += image ? 1 : 0; });
        settle();
        EXPECT_EQ(posters, 1);
        log = photos::imageRequestLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].assetIdentifier, libraryOrder ? "gif" : "new");
        EXPECT_EQ(log[0].targetSize, (CGSize { 181, 181 }));
    }

    // A GIF's data is its first version (still animated after an edit); others' the current one.
    auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (auto [id, file] : { std::pair { "gif", "animated.gif" }, std::pair { "new", "new.jpg" } }) {
        std::mutex lock;
        std::string got;
        manager->getOriginalPhotoDataWithAsset(
            jzqpAsset(id).get(), [&](NSData* data, NSDictionary*, bool degraded) {
                std::lock_guard guard(lock);
                got = std::string(data->view());
                EXPECT_FALSE(degraded);
            });
        settle();
        std::lock_guard guard(lock);
        EXPECT_EQ(got, bytesOf(m_photos.dir() / file)) << id;
    }

    // Selection sizes: the photos' data added up once, a video answered as such.
    auto modelOf = [&](const char* id, JZQPAssetModelMediaType type) {
        return JZQPAssetModel::modelWithAsset(jzqpAsset(id), type);
    };
    std::mutex lock;
    std::vector<std::string> answers;
    auto tell = [&](NSString* text) {
        std::lock_guard guard(lock);
        answers.push_back(text->utf8());
    };
    manager->getPhotosBytesWithArray({}, tell);
    manager->getPhotosBytesWithArray(
        { modelOf("old", JZQPAssetModelMediaTypePhoto), modelOf("new", JZQPAssetModelMediaTypePhoto) }, tell);
    settle();
    manager->getPhotosBytesWithArray({ modelOf("clip", JZQPAssetModelMediaTypeVideo) }, tell);
    settle();
    size_t total = bytesOf(m_photos.dir() / "old.jpg").size() + bytesOf(m_photos.dir() / "new.jpg").size();
    std::lock_guard guard(lock);
    EXPECT_EQ(answers,
        (std::vector<std::string> {
            "0B", JZQPImageManager::getBytesFromDataLength(static_cast<int64_t>(total))->utf8(), "video" }));
}

TEST_F(JZQPRequestsTest, SavingTellsTheCreatedAssetOnMainAndAFailureWithOrWithoutAnError)
{
    load(R"({"assets": [], "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
    auto image = UIImage::imageWithCGImage(phototest::pictureOf(8, 6));
    struct Saved {
        bool called { false };
        bool onMain { false };
        rt::Ref<NSError> error;
        rt::Ref<NSString> identifier;
    };
    auto save = [&](const UIImage* picture) {
        Saved saved;
        manager->savePhotoWithImage(picture, [&](NSError* error, NSString* identifier) {
            saved.called = true;
            saved.onMain = dsp::Queue::main().isCurrent();
            saved.error = error;
            saved.identifier = identifier;
        });
        EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + 60s, [&] { return saved.called; }));
        return saved;
    };

    auto ok = save(image.get());
    EXPECT_TRUE(ok.onMain);
    EXPECT_FALSE(ok.error);
    ASSERT_TRUE(ok.identifier);
    auto record = photos::assetRecord(ok.identifier->utf8());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->mediaType, PHAssetMediaTypeImage);
    EXPECT_EQ(record->pixelWidth, 8);

    photos::failNextChange(true);
    auto withError = save(image.get());
    ASSERT_TRUE(withError.error);
    EXPECT_EQ(withError.error->domain()->utf8(), PHPhotosErrorDomain);
    EXPECT_FALSE(withError.identifier);

    // The library may fail without saying why: the caller still hears a failure.
    photos::failNextChange(false);
    auto without = save(image.get());
    EXPECT_TRUE(without.onMain);
    ASSERT_TRUE(without.error);
    EXPECT_EQ(without.error->domain()->utf8(), "JZQPImageManagerErrorDomain");
    EXPECT_FALSE(without.identifier);

    // Nothing to save never reaches the library.
    size_t changes = photos::appliedChangeCount();
    auto nothing = save(nullptr);
    EXPECT_TRUE(nothing.error);
    EXPECT_EQ(photos::appliedChangeCount(), changes);
    EXPECT_EQ(photos::allAssetRecords().size(), 1u);
}

TEST_F(JZQPRequestsTest, SavedVideosMoveIntoTheLibraryAndPlayBack)
{
    auto path = m_photos.writeMP4("clip.mp4");
    if (path.empty())
        GTEST_SKIP() << "no ffmpeg";
    load(R"({"assets": [], "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
    bool called = false;
    rt::Ref<NSString> identifier;
    manager->saveVideoWithUrl(NSURL::fileURLWithPath(path).get(), [&](NSError* error, NSString* made) {
        called = true;
        EXPECT_FALSE(error);
        identifier = made;
    });
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 60s, [&] { return called; }));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(identifier);

    std::atomic<bool> played { false };
    manager->getVideoWithAsset(jzqpAsset(identifier->utf8()).get(),
        [&](AVPlayerItem* item, NSDictionary*) { played = item != nullptr; });
    settle();
    EXPECT_TRUE(played);
    auto log = photos::imageRequestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().kind, photos::ImageRequestKind::PlayerItem);
    EXPECT_TRUE(log.back().networkAccessAllowed);
}

TEST_F(JZQPRequestsTest, FixOrientationTurnsEachOrientationUpright)
{
    // The lighter quarter of the stored picture is its top-left; where it shows once upright.
    enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
    struct Case {
        UIImageOrientation orientation;
        Corner lighter;
    };
    const Case cases[] = {
        { UIImageOrientationUp, TopLeft },
        { UIImageOrientationDown, BottomRight },
        { UIImageOrientationLeft, BottomLeft },
        { UIImageOrientationRight, TopRight },
        { UIImageOrientationUpMirrored, TopRight },
        { UIImageOrientationDownMirrored, BottomLeft },
        { UIImageOrientationLeftMirrored, TopLeft },
        { UIImageOrientationRightMirrored, BottomRight },
    };
    auto bitmap = phototest::pictureOf(6, 4);
    auto lighter = bitmap->pixelAt(0, 0);
    for (const auto& c : cases) {
        auto image = UIImage::imageWithCGImageScaleOrientation(bitmap, 2, c.orientation);
        manager->setShouldFixOrientation(false);
        EXPECT_EQ(manager->fixOrientation(image.get()).get(), image.get());
        manager->setShouldFixOrientation(true);
        auto upright = manager->fixOrientation(image.get());
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->imageOrientation(), UIImageOrientationUp);
        EXPECT_EQ(upright->size(), image->size());
        EXPECT_TRUE(upright->hasSamePixelsAs(*image->uprightImage())) << c.orientation;
        auto pixels = upright->CGImage();
        size_t right = pixels->width() - 1;
        size_t bottom = pixels->height() - 1;
        size_t x = c.lighter == TopRight || c.lighter == BottomRight ? right : 0;
        size_t y = c.lighter == BottomLeft || c.lighter == BottomRight ? bottom : 0;
        EXPECT_EQ(pixels->pixelAt(x, y), lighter) << c.orientation;
        EXPECT_NE(pixels->pixelAt(right - x, bottom - y), lighter) << c.orientation;
    }
    EXPECT_FALSE(manager->fixOrientation(nullptr));
}

TEST_F(JZQPRequestsTest, ScaleImageShrinksOnlyWhatIsWiderThanTheTarget)
{
    auto image = UIImage::imageWithCGImage(phototest::pictureOf(40, 20));
    auto smaller = JZQPImageManager::scaleImage(image.get(), { 20, 10 });
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->size(), (CGSize { 20, 10 }));
    EXPECT_EQ(smaller->scale(), 1);
    EXPECT_EQ(JZQPImageManager::scaleImage(image.get(), { 40, 80 }).get(), image.get());
    // A size no context takes gives nothing, and the caller falls back.
    EXPECT_FALSE(JZQPImageManager::scaleImage(image.get(), { 10, 1e12 }));
    EXPECT_FALSE(JZQPImageManager::scaleImage(nullptr, { 10, 10 }));
}
