#include "platform/photos/PHImageManager.h"

#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/NSNumber.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/dispatch/Queue.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHError.h"
#include "platform/photos/PHPhotoLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Long enough that only a request that never answers runs into it.
constexpr double kImageRequestHang = 120;

// A temporary folder of generated pictures, removed with the fixture.
class ImageManagerFolder final {
public:
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        return m_dir.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // A JPEG of width × height stored pixels with the EXIF orientation given.
    std::string jpeg(const std::string& name, size_t width, size_t height, int orientation = 1) const
    {
        auto bitmap = CGImage::filled(width, height, { 200, 40, 40, 255 });
        auto bytes = cg::encodeJPEG(*bitmap, 0.9, orientation);
        return bytes ? write(name, *bytes) : std::string();
    }
    std::string heic(const std::string& name, size_t width, size_t height) const
    {
        auto bitmap = CGImage::filled(width, height, { 40, 40, 200, 255 });
        auto bytes = cg::encodeHEIF(*bitmap, 0.8);
        return bytes ? write(name, *bytes) : std::string();
    }
    std::string png(const std::string& name, size_t width, size_t height) const
    {
        auto bitmap = CGImage::filled(width, height, { 40, 200, 40, 255 });
        auto bytes = cg::encodePNG(*bitmap);
        return bytes ? write(name, *bytes) : std::string();
    }
    const std::string& path() const { return m_dir.path(); }

private:
    TemporaryFolder m_dir;
};

photos::AssetRecord imageManagerRecord(const std::string& file, long displayedWidth, long displayedHeight)
{
    photos::AssetRecord record;
    record.file = file;
    record.originalFile = file;
    record.filename = fs::path(file).filename().string();
    record.uniformTypeIdentifier = "public.jpeg";
    record.mediaType = PHAssetMediaTypeImage;
    record.pixelWidth = displayedWidth;
    record.pixelHeight = displayedHeight;
    return record;
}

rt::Ref<PHAsset> addImageManagerAsset(photos::AssetRecord record)
{
    auto stored = photos::assetRecord(photos::addAsset(std::move(record)));
    return stored ? rt::make<PHAsset>(*stored) : nullptr;
}

// What one request's result handler was given, call by call.
struct ImageAnswer final {
    bool hasImage { false };
    CGSize size {};
    UIImageOrientation orientation { UIImageOrientationUp };
    bool degraded { false };
    bool cancelled { false };
    bool inCloud { false };
    std::optional<long> errorCode;
    std::string errorDomain;
};

ImageAnswer readImageAnswer(UIImage* image, NSDictionary* info)
{
    ImageAnswer answer;
    answer.hasImage = image != nullptr;
    if (image) {
        answer.size = image->size();
        answer.orientation = image->imageOrientation();
    }
    auto flag = [&](std::string_view key) {
        auto number = info ? rt::dynamicCast<NSNumber>(info->objectForKey(key)) : nullptr;
        return number && number->boolValue();
    };
    answer.degraded = flag(PHImageResultIsDegradedKey);
    answer.cancelled = flag(PHImageCancelledKey);
    answer.inCloud = flag(PHImageResultIsInCloudKey);
    if (auto error = info ? rt::dynamicCast<NSError>(info->objectForKey(PHImageErrorKey)) : nullptr) {
        answer.errorCode = error->code();
        answer.errorDomain = error->domain()->utf8();
    }
    return answer;
}

class ImageAnswerList final {
public:
    PHImageManager::ImageHandler handler()
    {
        return [this](UIImage* image, NSDictionary* info) {
            std::lock_guard guard(m_lock);
            m_answers.push_back(readImageAnswer(image, info));
        };
    }
    std::vector<ImageAnswer> answers()
    {
        std::lock_guard guard(m_lock);
        return m_answers;
    }

private:
    std::mutex m_lock;
    std::vector<ImageAnswer> m_answers;
};

class PHImageManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        photos::resetImageRequestsForTests();
        photos::resetLibrary();
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        ASSERT_FALSE(folder.path().empty());
    }
    void TearDown() override
    {
        EXPECT_TRUE(photos::waitForImageRequests(kImageRequestHang));
        photos::resetImageRequestsForTests();
        photos::resetLibrary();
    }
    std::vector<ImageAnswer> requestImage(const PHAsset* asset, CGSize target, PHImageContentMode mode,
        const PHImageRequestOptions* options = nullptr)
    {
        ImageAnswerList list;
        PHImageRequestID id = PHImageManager::defaultManager()->requestImageForAsset(
            asset, target, mode, options, list.handler());
        EXPECT_NE(id, PHInvalidImageRequestID);
        EXPECT_TRUE(photos::waitForImageRequests(kImageRequestHang));
        return list.answers();
    }

    ImageManagerFolder folder;
};

TEST(PHImageManagerSizing, TargetsReadInTheDisplayedOrientation)
{
    struct Case {
        const char* name;
        CGSize stored;
        int orientation;
        CGSize target;
        PHImageContentMode mode;
        CGSize expected;
    };
    const Case cases[] = {
        { "fill covers the box", { 4032, 3024 }, 1, { 193, 193 }, PHImageContentModeAspectFill,
            { 258, 194 } },
        { "fit fits the box", { 4032, 3024 }, 1, { 193, 193 }, PHImageContentModeAspectFit, { 193, 145 } },
        { "fill of a tall picture", { 3024, 4032 }, 1, { 375, 500 }, PHImageContentModeAspectFill,
            { 375, 500 } },
        { "fill, wider box", { 3024, 4032 }, 1, { 500, 375 }, PHImageContentModeAspectFill, { 500, 667 } },
        { "fit, wider box", { 3024, 4032 }, 1, { 500, 375 }, PHImageContentModeAspectFit, { 281, 375 } },
        { "maximum size is the whole picture", { 4032, 3024 }, 1, PHImageManagerMaximumSize,
            PHImageContentModeAspectFit, { 4032, 3024 } },
        { "a zero side is the whole picture", { 640, 480 }, 1, { 0, 100 }, PHImageContentModeAspectFill,
            { 640, 480 } },
        { "a small picture is not enlarged (fill)", { 100, 80 }, 1, { 375, 375 },
            PHImageContentModeAspectFill, { 100, 80 } },
        { "a small picture is not enlarged (fit)", { 100, 80 }, 1, { 375, 375 }, PHImageContentModeAspectFit,
            { 100, 80 } },
        // Stored 4032 × 3024 but shown 3024 × 4032: the box is read against the shown picture, the
        // answer is in stored pixels.
        { "quarter turn, fill", { 4032, 3024 }, 6, { 375, 500 }, PHImageContentModeAspectFill, { 500, 375 } },
        { "quarter turn, fit", { 4032, 3024 }, 6, { 500, 375 }, PHImageContentModeAspectFit, { 375, 281 } },
        { "half turn keeps the sides", { 4032, 3024 }, 3, { 500, 375 }, PHImageContentModeAspectFit,
            { 500, 375 } },
        { "never below one pixel", { 10000, 10 }, 1, { 10, 10 }, PHImageContentModeAspectFit, { 10, 1 } },
    };
    for (const auto& c : cases) {
        CGSize got = photos::requestedPixelSize(c.stored, c.orientation, c.target, c.mode);
        EXPECT_EQ(got.width, c.expected.width) << c.name;
        EXPECT_EQ(got.height, c.expected.height) << c.name;
    }
}

TEST_F(PHImageManagerTest, PictureSizesAndOrientation)
{
    // Stored 300 × 400 with orientation 6 (shown as 400 × 300, turned clockwise).
    auto upright = addImageManagerAsset(imageManagerRecord(folder.jpeg("upright.jpg", 400, 300), 400, 300));
    auto turned = addImageManagerAsset(imageManagerRecord(folder.jpeg("turned.jpg", 300, 400, 6), 400, 300));
    auto small = addImageManagerAsset(imageManagerRecord(folder.png("small.png", 60, 40), 60, 40));
    auto heic = addImageManagerAsset(imageManagerRecord(folder.heic("photo.heic", 320, 240), 320, 240));
    ASSERT_TRUE(upright && turned && small && heic);
    struct Case {
        const char* name;
        const PHAsset* asset;
        CGSize target;
        PHImageContentMode mode;
        CGSize expected;
        UIImageOrientation orientation;
    };
    const Case cases[] = {
        { "fit", upright.get(), { 100, 100 }, PHImageContentModeAspectFit, { 100, 75 },
            UIImageOrientationUp },
        { "fill", upright.get(), { 120, 120 }, PHImageContentModeAspectFill, { 160, 120 },
            UIImageOrientationUp },
        // 133.3 × 100 rounded up on the longer side, the shorter (100.5) to the nearest pixel.
        { "fill, rounded", upright.get(), { 100, 100 }, PHImageContentModeAspectFill, { 134, 101 },
            UIImageOrientationUp },
        { "maximum", upright.get(), PHImageManagerMaximumSize, PHImageContentModeAspectFit, { 400, 300 },
            UIImageOrientationUp },
        { "turned fit", turned.get(), { 100, 100 }, PHImageContentModeAspectFit, { 100, 75 },
            UIImageOrientationRight },
        { "turned fill", turned.get(), { 200, 60 }, PHImageContentModeAspectFill, { 200, 150 },
            UIImageOrientationRight },
        { "turned maximum", turned.get(), PHImageManagerMaximumSize, PHImageContentModeAspectFill,
            { 400, 300 }, UIImageOrientationRight },
        { "HEIC fill", heic.get(), { 100, 100 }, PHImageContentModeAspectFill, { 134, 101 },
            UIImageOrientationUp },
        { "small not enlarged", small.get(), { 600, 600 }, PHImageContentModeAspectFill, { 60, 40 },
            UIImageOrientationUp },
    };
    // Every resize mode answers the exact size.
    for (auto resize : { PHImageRequestOptionsResizeModeFast, PHImageRequestOptionsResizeModeExact,
             PHImageRequestOptionsResizeModeNone }) {
        for (const auto& c : cases) {
            auto options = rt::make<PHImageRequestOptions>();
            options->resizeMode = resize;
            auto answers = requestImage(c.asset, c.target, c.mode, options.get());
            ASSERT_EQ(answers.size(), 1u) << c.name;
            ASSERT_TRUE(answers[0].hasImage) << c.name;
            EXPECT_EQ(answers[0].size.width, c.expected.width) << c.name << ", resize mode " << resize;
            EXPECT_EQ(answers[0].size.height, c.expected.height) << c.name << ", resize mode " << resize;
            EXPECT_EQ(answers[0].orientation, c.orientation) << c.name;
            EXPECT_FALSE(answers[0].degraded) << c.name;
        }
    }
}

// A request that asks for speed is resampled with the quick kernel, the others with Lanczos: the
// same decodes as the codec's at that size.
TEST_F(PHImageManagerTest, FastPicturesAreResampledQuickly)
{
    constexpr size_t kWidth = 400, kHeight = 300;
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    uint32_t seed = 7;
    for (size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(seed >> 24);
    }
    auto bitmap = CGImage::create(kWidth, kHeight, std::move(pixels), ImageOpacity::Opaque);
    ASSERT_TRUE(bitmap);
    auto bytes = cg::encodeJPEG(*bitmap, 0.9);
    ASSERT_TRUE(bytes);
    auto asset = addImageManagerAsset(imageManagerRecord(folder.write("noise.jpg", *bytes), kWidth, kHeight));
    ASSERT_TRUE(asset);
    auto decodedWith = [&](cg::Resampling resampling) {
        cg::FitOptions fit;
        fit.strict = true;
        fit.resampling = resampling;
        auto decoded = cg::decodeImageFitting(*bytes, 130, fit);
        return decoded ? decoded->bitmap : nullptr;
    };
    auto quick = decodedWith(cg::Resampling::Quick);
    auto best = decodedWith(cg::Resampling::Lanczos);
    ASSERT_TRUE(quick && best);
    ASSERT_FALSE(quick->hasSamePixels(*best));
    struct Case {
        PHImageRequestOptionsResizeMode mode;
        const CGImage* expected;
    };
    for (const Case& c : { Case { PHImageRequestOptionsResizeModeFast, quick.get() },
             Case { PHImageRequestOptionsResizeModeExact, best.get() },
             Case { PHImageRequestOptionsResizeModeNone, best.get() } }) {
        SCOPED_TRACE(c.mode);
        auto options = rt::make<PHImageRequestOptions>();
        options->resizeMode = c.mode;
        rt::Ref<CGImage> answered;
        PHImageManager::defaultManager()->requestImageForAsset(asset.get(), { 130, 130 },
            PHImageContentModeAspectFit, options.get(),
            [&](UIImage* image, NSDictionary*) { answered = image ? image->CGImage() : nullptr; });
        ASSERT_TRUE(photos::waitForImageRequests(kImageRequestHang));
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->width(), 130u);
        EXPECT_TRUE(answered->hasSamePixels(*c.expected));
    }
}

TEST_F(PHImageManagerTest, AnswersOnTheLibraryQueueWithIdsFromOne)
{
    auto asset = addImageManagerAsset(imageManagerRecord(folder.jpeg("a.jpg", 64, 48), 64, 48));
    ASSERT_TRUE(asset);
    auto manager = PHImageManager::defaultManager();
    auto caching = PHCachingImageManager::defaultCachingManager();
    std::vector<PHImageRequestID> ids;
    ids.push_back(manager->requestImageForAsset(
        asset.get(), { 32, 32 }, PHImageContentModeAspectFill, nullptr, [](UIImage*, NSDictionary*) {}));
    ids.push_back(manager->requestImageDataForAsset(
        asset.get(), nullptr, [](NSData*, NSString*, UIImageOrientation, NSDictionary*) {}));
    ids.push_back(caching->requestImageForAsset(
        asset.get(), { 10, 10 }, PHImageContentModeAspectFit, nullptr, [](UIImage*, NSDictionary*) {}));
    EXPECT_EQ(manager->requestImageForAsset(nullptr, { 10, 10 }, PHImageContentModeAspectFit, nullptr,
                  [](UIImage*, NSDictionary*) { ADD_FAILURE() << "no answer for no asset"; }),
        PHInvalidImageRequestID);
    EXPECT_EQ(ids, (std::vector<PHImageRequestID> { 1, 2, 3 }));
    ASSERT_TRUE(photos::waitForImageRequests(kImageRequestHang));

    auto log = photos::imageRequestLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(photos::imageRequestKindName(log[0].kind), "image");
    EXPECT_EQ(photos::imageRequestKindName(log[1].kind), "data");
    EXPECT_EQ(log[0].assetIdentifier, asset->identifier());
    EXPECT_EQ(log[0].targetSize, (CGSize { 32, 32 }));
    EXPECT_EQ(log[0].contentMode, PHImageContentModeAspectFill);
    EXPECT_EQ(log[2].contentMode, PHImageContentModeAspectFit);
    for (const auto& entry : log) {
        ASSERT_EQ(entry.deliveries.size(), 1u) << entry.requestID;
        EXPECT_TRUE(entry.deliveries[0].onLibraryQueue) << entry.requestID;
        EXPECT_FALSE(entry.deliveries[0].onMain) << entry.requestID;
        EXPECT_NE(entry.deliveries[0].thread, std::this_thread::get_id()) << entry.requestID;
    }
}

TEST_F(PHImageManagerTest, RequestLogKeepsTheOptions)
{
    auto asset = addImageManagerAsset(imageManagerRecord(folder.jpeg("a.jpg", 64, 48), 64, 48));
    ASSERT_TRUE(asset);
    auto options = rt::make<PHImageRequestOptions>();
    options->version = PHImageRequestOptionsVersionOriginal;
    options->deliveryMode = PHImageRequestOptionsDeliveryModeHighQualityFormat;
    options->resizeMode = PHImageRequestOptionsResizeModeExact;
    options->networkAccessAllowed = true;
    options->progressHandler = [](double, NSError*, bool*, NSDictionary*) {};
    requestImage(asset.get(), { 20, 30 }, PHImageContentModeAspectFill, options.get());
    requestImage(asset.get(), { 20, 30 }, PHImageContentModeAspectFit, nullptr);
    auto log = photos::imageRequestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].version, PHImageRequestOptionsVersionOriginal);
    EXPECT_EQ(log[0].deliveryMode, PHImageRequestOptionsDeliveryModeHighQualityFormat);
    EXPECT_EQ(log[0].resizeMode, PHImageRequestOptionsResizeModeExact);
    EXPECT_TRUE(log[0].networkAccessAllowed);
    EXPECT_TRUE(log[0].hasProgressHandler);
    // No options: the defaults.
    EXPECT_EQ(log[1].version, PHImageRequestOptionsVersionCurrent);
    EXPECT_EQ(log[1].deliveryMode, PHImageRequestOptionsDeliveryModeOpportunistic);
    EXPECT_EQ(log[1].resizeMode, PHImageRequestOptionsResizeModeFast);
    EXPECT_FALSE(log[1].networkAccessAllowed);
    EXPECT_FALSE(log[1].hasProgressHandler);
}

TEST_F(PHImageManagerTest, RequestLogKeepsTheLatestTenThousand)
{
    auto asset = addImageManagerAsset(imageManagerRecord(folder.jpeg("a.jpg", 8, 8), 8, 8));
    ASSERT_TRUE(asset);
    auto manager = PHImageManager::defaultManager();
    // Held and cancelled unanswered, so that only the log grows.
    photos::setCancelAnswer(photos::CancelAnswer::Nothing);
    photos::holdImageRequests();
    constexpr size_t kKept = 10'000;
    for (size_t made = 1; made <= kKept + 2; ++made) {
        auto id = manager->requestImageForAsset(
            asset.get(), { 4, 4 }, PHImageContentModeAspectFit, nullptr, [](UIImage*, NSDictionary*) {});
        manager->cancelImageRequest(id);
        // Every request is kept up to the limit; past it the oldest one goes for each new one.
        if (made == kKept || made == kKept + 2) {
            auto log = photos::imageRequestLog();
            ASSERT_EQ(log.size(), kKept) << made;
            EXPECT_EQ(log.front().requestID, PHImageRequestID(made - kKept + 1)) << made;
            EXPECT_EQ(log.back().requestID, PHImageRequestID(made)) << made;
        }
    }
    photos::releaseImageRequests();
    ASSERT_TRUE(photos::waitForImageRequests(kImageRequestHang));
}

TEST_F(PHImageManagerTest, DegradedFirstOnlyForMarkedAssetsOutsideHighQuality)
{
    auto plain = addImageManagerAsset(imageManagerRecord(folder.jpeg("plain.jpg", 800, 600), 800, 600));
    auto record = imageManagerRecord(folder.jpeg("marked.jpg", 800, 600), 800, 600);
    record.degraded = true;
    auto marked = addImageManagerAsset(record);
    ASSERT_TRUE(plain && marked);
    struct Case {
        const char* name;
        const PHAsset* asset;
        PHImageRequestOptionsDeliveryMode delivery;
        std::vector<bool> degradedFlags;
    };
    const Case cases[] = {
        { "marked, opportunistic", marked.get(), PHImageRequestOptionsDeliveryModeOpportunistic,
            { true, false } },
        { "marked, high quality", marked.get(), PHImageRequestOptionsDeliveryModeHighQualityFormat,
            { false } },
        { "marked, fast format", marked.get(), PHImageRequestOptionsDeliveryModeFastFormat, { true } },
        { "plain, opportunistic", plain.get(), PHImageRequestOptionsDeliveryModeOpportunistic, { false } },
    };
    for (const auto& c : cases) {
        auto options = rt::make<PHImageRequestOptions>();
        options->deliveryMode = c.delivery;
        options->resizeMode = PHImageRequestOptionsResizeModeExact;
        auto answers = requestImage(c.asset, { 400, 400 }, PHImageContentModeAspectFit, options.get());
        std::vector<bool> flags;
        for (const auto& answer : answers) {
            EXPECT_TRUE(answer.hasImage) << c.name;
            flags.push_back(answer.degraded);
        }
        EXPECT_EQ(flags, c.degradedFlags) << c.name;
        if (answers.size() == 2) {
            EXPECT_LT(answers[0].size.width, answers[1].size.width) << c.name;
            EXPECT_EQ(answers[1].size.width, 400) << c.name;
        }
    }
}

TEST_F(PHImageManagerTest, CloudAssetsProgressStopAndFail)
{
    struct Case {
        const char* name;
        photos::CloudSteps steps;
        bool network;
        // Stop when the handler is handed this value.
        std::optional<double> stopAt;
        std::vector<double> progressSeen;
        bool image;
        bool cancelled;
        bool inCloud;
        std::optional<long> error;
    };
    const Case cases[] = {
        { "no network access", { { 0.5, 1 }, false }, false, std::nullopt, {}, false, false, true,
            std::nullopt },
        { "downloaded", { { 0.25, 0.5, 1 }, false }, true, std::nullopt, { 0.25, 0.5, 1 }, true, false, false,
            std::nullopt },
        { "download fails", { { 0.3 }, true }, true, std::nullopt, { 0.3 }, false, false, true,
            PHPhotosErrorNetworkError },
        { "stopped", { { 0.25, 0.5, 1 }, false }, true, 0.5, { 0.25, 0.5 }, false, true, false,
            std::nullopt },
    };
    for (const auto& c : cases) {
        auto record = imageManagerRecord(folder.jpeg("cloud.jpg", 64, 48), 64, 48);
        record.cloud = c.steps;
        auto asset = addImageManagerAsset(record);
        ASSERT_TRUE(asset);
        std::mutex lock;
        std::vector<double> seen;
        bool progressOffMain = true;
        auto options = rt::make<PHImageRequestOptions>();
        options->networkAccessAllowed = c.network;
        options->progressHandler = [&, stopAt = c.stopAt](double value, NSError*, bool* stop, NSDictionary*) {
            std::lock_guard guard(lock);
            seen.push_back(value);
            progressOffMain
                = progressOffMain && !dsp::Queue::main().isCurrent() && photos::libraryQueue().isCurrent();
            if (stopAt && value == *stopAt)
                *stop = true;
        };
        auto answers = requestImage(asset.get(), { 32, 32 }, PHImageContentModeAspectFit, options.get());
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_EQ(answers[0].hasImage, c.image) << c.name;
        EXPECT_EQ(answers[0].cancelled, c.cancelled) << c.name;
        EXPECT_EQ(answers[0].inCloud, c.inCloud) << c.name;
        EXPECT_EQ(answers[0].errorCode, c.error) << c.name;
        if (c.error) {
            EXPECT_EQ(answers[0].errorDomain, PHPhotosErrorDomain) << c.name;
        }
        std::lock_guard guard(lock);
        EXPECT_EQ(seen, c.progressSeen) << c.name;
        EXPECT_TRUE(progressOffMain) << c.name;
    }
}

TEST_F(PHImageManagerTest, CancelAnswersNothingOrOnceWithTheCancelledKey)
{
    auto record = imageManagerRecord(folder.jpeg("a.jpg", 640, 480), 640, 480);
    record.degraded = true;
    auto asset = addImageManagerAsset(record);
    ASSERT_TRUE(asset);
    auto manager = PHImageManager::defaultManager();
    struct Case {
        const char* name;
        photos::CancelAnswer answer;
        // Cancel from the degraded delivery's handler rather than before the request starts.
        bool whileDelivering;
        std::vector<bool> cancelledFlags;
    };
    const Case cases[] = {
        { "before it starts, nothing", photos::CancelAnswer::Nothing, false, {} },
        { "before it starts, cancelled delivery", photos::CancelAnswer::CancelledDelivery, false, { true } },
        { "after the degraded picture, nothing", photos::CancelAnswer::Nothing, true, { false } },
        { "after the degraded picture, cancelled delivery", photos::CancelAnswer::CancelledDelivery, true,
            { false, true } },
    };
    for (const auto& c : cases) {
        photos::setCancelAnswer(c.answer);
        std::mutex lock;
        std::vector<ImageAnswer> answers;
        PHImageRequestID id = 0;
        if (!c.whileDelivering)
            photos::holdImageRequests();
        {
            std::lock_guard guard(lock);
            id = manager->requestImageForAsset(asset.get(), { 100, 100 }, PHImageContentModeAspectFit,
                nullptr, [&](UIImage* image, NSDictionary* info) {
                    std::lock_guard guard(lock);
                    answers.push_back(readImageAnswer(image, info));
                    if (answers.back().degraded)
                        manager->cancelImageRequest(id);
                });
        }
        if (!c.whileDelivering) {
            manager->cancelImageRequest(id);
            photos::releaseImageRequests();
        }
        ASSERT_TRUE(photos::waitForImageRequests(kImageRequestHang)) << c.name;
        // Finished requests ignore a cancel.
        manager->cancelImageRequest(id);
        ASSERT_TRUE(photos::waitForImageRequests(kImageRequestHang)) << c.name;
        std::lock_guard guard(lock);
        std::vector<bool> flags;
        for (const auto& answer : answers) {
            flags.push_back(answer.cancelled);
            if (answer.cancelled) {
                EXPECT_FALSE(answer.hasImage) << c.name;
            }
        }
        EXPECT_EQ(flags, c.cancelledFlags) << c.name;
    }
}

// Requests made together, more than are decoded at once: each answers its own picture, and they
// answer one after another in the order they were made (a request cancelled while held answers
// first, as its cancel comes before the release), whatever finishes decoding first. One cancelled
// just after the release, while its picture may be decoding ahead or decoded, answers either the
// cancel or its picture, never both; and the pictures it leaves free their decodes' slots.
TEST_F(PHImageManagerTest, RequestsMadeTogetherAnswerInOrderWithTheirOwnPictures)
{
    enum class Kind { Plain, Degraded, Broken, Missing, Swapped, Cancelled, CancelledAfterRelease };
    const Kind kinds[] = { Kind::Plain, Kind::Degraded, Kind::CancelledAfterRelease, Kind::Plain,
        Kind::Broken, Kind::Cancelled, Kind::Plain, Kind::Degraded, Kind::Missing, Kind::Plain,
        Kind::CancelledAfterRelease, Kind::Plain, Kind::Swapped, Kind::Degraded, Kind::Cancelled, Kind::Plain,
        Kind::Degraded, Kind::Plain };
    std::vector<rt::Ref<PHAsset>> assets;
    // The first picture is thousands of times larger than the others, so that it is the last to
    // finish decoding, and over a megapixel.
    auto widthOf = [](size_t index) { return index == 0 ? 1600.0 : 40.0 + 8.0 * static_cast<double>(index); };
    auto heightOf = [](size_t index) { return index == 0 ? size_t { 1200 } : size_t { 30 }; };
    for (size_t i = 0; i < std::size(kinds); ++i) {
        auto name = "p" + std::to_string(i) + ".jpg";
        auto width = static_cast<size_t>(widthOf(i));
        size_t height = heightOf(i);
        std::string file;
        switch (kinds[i]) {
        case Kind::Broken:
            file = folder.write(name, { 0xff, 0xd8, 0xff, 0x00, 1, 2, 3 });
            break;
        case Kind::Missing:
            file = folder.path() + "/" + name;
            break;
        case Kind::Swapped:
            fs::create_symlink(folder.jpeg("real" + name, width, height), folder.path() + "/" + name);
            file = folder.path() + "/" + name;
            break;
        default:
            file = folder.jpeg(name, width, height);
        }
        auto record = imageManagerRecord(file, static_cast<long>(width), static_cast<long>(height));
        record.degraded = kinds[i] == Kind::Degraded;
        assets.push_back(addImageManagerAsset(record));
        ASSERT_TRUE(assets.back()) << i;
    }
    auto manager = PHImageManager::defaultManager();
    std::mutex lock;
    std::vector<std::pair<size_t, ImageAnswer>> answers;
    std::vector<PHImageRequestID> ids;
    photos::holdImageRequests();
    for (size_t i = 0; i < assets.size(); ++i) {
        ids.push_back(manager->requestImageForAsset(assets[i].get(), { 2000, 2000 },
            PHImageContentModeAspectFit, nullptr, [&lock, &answers, i](UIImage* image, NSDictionary* info) {
                std::lock_guard guard(lock);
                answers.emplace_back(i, readImageAnswer(image, info));
            }));
    }
    for (size_t i = 0; i < assets.size(); ++i) {
        if (kinds[i] == Kind::Cancelled)
            manager->cancelImageRequest(ids[i]);
    }
    photos::releaseImageRequests();
    for (size_t i = 0; i < assets.size(); ++i) {
        if (kinds[i] == Kind::CancelledAfterRelease)
            manager->cancelImageRequest(ids[i]);
    }
    ASSERT_TRUE(photos::waitForImageRequests(kImageRequestHang));
    EXPECT_TRUE(photos::waitForDecodesAhead(kImageRequestHang));

    std::lock_guard guard(lock);
    // Cancelled after the release: answered at the cancel or in turn, so apart from the others.
    for (size_t i = 0; i < assets.size(); ++i) {
        if (kinds[i] != Kind::CancelledAfterRelease)
            continue;
        std::vector<ImageAnswer> own;
        std::erase_if(answers, [&](const auto& answer) {
            if (answer.first != i)
                return false;
            own.push_back(answer.second);
            return true;
        });
        ASSERT_EQ(own.size(), 1u) << i;
        if (own[0].cancelled) {
            EXPECT_FALSE(own[0].hasImage) << i;
        } else {
            EXPECT_TRUE(own[0].hasImage) << i;
            EXPECT_EQ(own[0].size.width, widthOf(i)) << i;
        }
    }

    // What each answer should be, in order: (request, picture width or error code, degraded).
    struct Expected {
        size_t request;
        double width;
        std::optional<long> errorCode;
        bool degraded;
        bool cancelled;
    };
    std::vector<Expected> expected;
    for (size_t i = 0; i < assets.size(); ++i) {
        if (kinds[i] == Kind::Cancelled)
            expected.push_back({ i, 0, std::nullopt, false, true });
    }
    for (size_t i = 0; i < assets.size(); ++i) {
        switch (kinds[i]) {
        case Kind::Cancelled:
        case Kind::CancelledAfterRelease:
            break;
        case Kind::Broken:
            expected.push_back({ i, 0, PHPhotosErrorInvalidResource, false, false });
            break;
        case Kind::Missing:
        case Kind::Swapped:
            expected.push_back({ i, 0, PHPhotosErrorMissingResource, false, false });
            break;
        case Kind::Degraded:
            expected.push_back({ i, std::floor(widthOf(i) / 4), std::nullopt, true, false });
            [[fallthrough]];
        case Kind::Plain:
            expected.push_back({ i, widthOf(i), std::nullopt, false, false });
        }
    }
    ASSERT_EQ(answers.size(), expected.size());
    for (size_t at = 0; at < expected.size(); ++at) {
        const auto& [request, answer] = answers[at];
        const Expected& want = expected[at];
        EXPECT_EQ(request, want.request) << at;
        EXPECT_EQ(answer.cancelled, want.cancelled) << at;
        EXPECT_EQ(answer.degraded, want.degraded) << at;
        EXPECT_EQ(answer.errorCode, want.errorCode) << at;
        EXPECT_EQ(answer.hasImage, !want.errorCode && !want.cancelled) << at;
        if (answer.hasImage)
            EXPECT_EQ(answer.size.width, want.width) << at;
    }
    for (const auto& entry : photos::imageRequestLog()) {
        for (const auto& delivery : entry.deliveries)
            EXPECT_TRUE(delivery.onLibraryQueue) << entry.requestID;
    }
}

TEST_F(PHImageManagerTest, DataOfEachVersion)
{
    // The current file a turned JPEG, the first imported one a PNG.
    std::string current = folder.jpeg("edited.jpg", 30, 40, 6);
    std::string original = folder.png("original.png", 40, 30);
    auto record = imageManagerRecord(current, 40, 30);
    record.originalFile = original;
    auto asset = addImageManagerAsset(record);
    ASSERT_TRUE(asset);
    auto readFile = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        PHImageRequestOptionsVersion version;
        std::string file;
        std::string uti;
        int orientation;
    };
    const Case cases[] = {
        { PHImageRequestOptionsVersionCurrent, current, "public.jpeg", 6 },
        { PHImageRequestOptionsVersionUnadjusted, original, "public.png", 1 },
        { PHImageRequestOptionsVersionOriginal, original, "public.png", 1 },
    };
    auto manager = PHImageManager::defaultManager();
    for (const auto& c : cases) {
        auto options = rt::make<PHImageRequestOptions>();
        options->version = c.version;
        std::vector<uint8_t> bytes, bytesAgain;
        std::string uti;
        UIImageOrientation orientation = UIImageOrientationUp;
        int exif = 0;
        manager->requestImageDataForAsset(asset.get(), options.get(),
            [&](NSData* data, NSString* type, UIImageOrientation turn, NSDictionary*) {
                if (data)
                    bytes.assign(data->bytes().begin(), data->bytes().end());
                uti = type ? type->utf8() : "";
                orientation = turn;
            });
        manager->requestImageDataAndOrientationForAsset(
            asset.get(), options.get(), [&](NSData* data, NSString*, int number, NSDictionary*) {
                if (data)
                    bytesAgain.assign(data->bytes().begin(), data->bytes().end());
                exif = number;
            });
        ASSERT_TRUE(photos::waitForImageRequests(kImageRequestHang));
        EXPECT_EQ(bytes, readFile(c.file)) << c.version;
        EXPECT_EQ(bytesAgain, bytes) << c.version;
        EXPECT_EQ(uti, c.uti) << c.version;
        EXPECT_EQ(exif, c.orientation) << c.version;
        EXPECT_EQ(orientation, cg::orientationFromEXIF(c.orientation)) << c.version;
    }
}

TEST_F(PHImageManagerTest, VideosPosterAssetCompositionAndPlayerItem)
{
    std::string clip = avtest::videoFixture("testsrc.mp4");
    if (clip.empty())
        GTEST_SKIP() << "the ffmpeg command line is needed to make the clip";
    photos::AssetRecord record;
    record.file = clip;
    record.originalFile = clip;
    record.uniformTypeIdentifier = "public.mpeg-4";
    record.mediaType = PHAssetMediaTypeVideo;
    record.pixelWidth = 320;
    record.pixelHeight = 240;
    record.duration = 2;
    auto plain = addImageManagerAsset(record);
    record.mediaSubtypes = PHAssetMediaSubtypeVideoHighFrameRate;
    auto slow = addImageManagerAsset(record);
    ASSERT_TRUE(plain && slow);

    // The poster is upright: a clip stored 64 × 48 with a quarter turn in its file shows 48 × 64.
    std::string turnedClip = avtest::videoFixture("marked-90.mp4");
    ASSERT_FALSE(turnedClip.empty());
    record.file = record.originalFile = turnedClip;
    record.mediaSubtypes = 0;
    record.pixelWidth = 48;
    record.pixelHeight = 64;
    auto turned = addImageManagerAsset(record);
    ASSERT_TRUE(turned);
    struct PosterCase {
        const char* name;
        const PHAsset* asset;
        CGSize target;
        PHImageContentMode mode;
        CGSize expected;
    };
    const PosterCase posters[] = {
        { "fit", plain.get(), { 80, 80 }, PHImageContentModeAspectFit, { 80, 60 } },
        { "fill", plain.get(), { 60, 60 }, PHImageContentModeAspectFill, { 80, 60 } },
        { "not enlarged", plain.get(), { 640, 640 }, PHImageContentModeAspectFit, { 320, 240 } },
        { "turned fit", turned.get(), { 24, 24 }, PHImageContentModeAspectFit, { 18, 24 } },
    };
    for (const auto& c : posters) {
        auto answers = requestImage(c.asset, c.target, c.mode);
        ASSERT_EQ(answers.size(), 1u) << c.name;
        ASSERT_TRUE(answers[0].hasImage) << c.name;
        EXPECT_EQ(answers[0].size, c.expected) << c.name;
        EXPECT_EQ(answers[0].orientation, UIImageOrientationUp) << c.name;
    }

    auto manager = PHImageManager::defaultManager();
    rt::Ref<AVAsset> plainAsset, slowAsset;
    rt::Ref<AVPlayerItem> item;
    manager->requestAVAssetForVideo(
        plain.get(), nullptr, [&](AVAsset* video, AVAudioMix*, NSDictionary*) { plainAsset = video; });
    manager->requestAVAssetForVideo(
        slow.get(), nullptr, [&](AVAsset* video, AVAudioMix*, NSDictionary*) { slowAsset = video; });
    manager->requestPlayerItemForVideo(
        plain.get(), nullptr, [&](AVPlayerItem* got, NSDictionary*) { item = got; });
    ASSERT_TRUE(photos::waitForImageRequests(kImageRequestHang));
    auto urlAsset = rt::dynamicCast<AVURLAsset>(plainAsset);
    ASSERT_TRUE(urlAsset);
    EXPECT_EQ(urlAsset->URL()->path(), clip);
    auto composition = rt::dynamicCast<AVMutableComposition>(slowAsset);
    ASSERT_TRUE(composition);
    EXPECT_NEAR(CMTimeGetSeconds(composition->duration()), CMTimeGetSeconds(urlAsset->duration()), 0.05);
    EXPECT_EQ(composition->tracksWithMediaType(AVMediaTypeVideo)->count(), 1u);
    ASSERT_TRUE(item);
    EXPECT_TRUE(rt::dynamicCast<AVURLAsset>(item->asset()));
}

TEST_F(PHImageManagerTest, FailuresAnswerNoResultWithTheError)
{
    auto broken = addImageManagerAsset(
        imageManagerRecord(folder.write("broken.jpg", { 0xff, 0xd8, 0xff, 0x00, 1, 2, 3 }), 10, 10));
    auto gone = addImageManagerAsset(imageManagerRecord(folder.path() + "/gone.jpg", 10, 10));
    auto marked = imageManagerRecord(folder.jpeg("marked.jpg", 10, 10), 10, 10);
    marked.unreadable = true;
    auto unreadable = addImageManagerAsset(marked);
    auto good = addImageManagerAsset(imageManagerRecord(folder.jpeg("good.jpg", 10, 10), 10, 10));
    auto hidden = addImageManagerAsset(imageManagerRecord(folder.jpeg("hidden.jpg", 10, 10), 10, 10));
    // A file of the folder swapped for a link after the library was built is not followed.
    fs::create_symlink(folder.jpeg("elsewhere.jpg", 10, 10), folder.path() + "/swapped.jpg");
    auto swapped = addImageManagerAsset(imageManagerRecord(folder.path() + "/swapped.jpg", 10, 10));
    ASSERT_TRUE(broken && gone && unreadable && good && hidden && swapped);
    struct Case {
        const char* name;
        const PHAsset* asset;
        PHAuthorizationStatus status;
        long code;
    };
    const Case cases[] = {
        { "undecodable file", broken.get(), PHAuthorizationStatusAuthorized, PHPhotosErrorInvalidResource },
        { "missing file", gone.get(), PHAuthorizationStatusAuthorized, PHPhotosErrorMissingResource },
        { "file now a link", swapped.get(), PHAuthorizationStatusAuthorized, PHPhotosErrorMissingResource },
        { "file the library could not read", unreadable.get(), PHAuthorizationStatusAuthorized,
            PHPhotosErrorInvalidResource },
        { "denied", good.get(), PHAuthorizationStatusDenied, PHPhotosErrorAccessUserDenied },
        { "restricted", good.get(), PHAuthorizationStatusRestricted, PHPhotosErrorAccessRestricted },
        { "outside the limited set", hidden.get(), PHAuthorizationStatusLimited,
            PHPhotosErrorAccessUserDenied },
    };
    photos::setLimitedIdentifiers({ good->identifier() });
    for (const auto& c : cases) {
        photos::setAuthorizationStatus(c.status);
        auto answers = requestImage(c.asset, { 10, 10 }, PHImageContentModeAspectFit);
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_FALSE(answers[0].hasImage) << c.name;
        EXPECT_EQ(answers[0].errorCode, c.code) << c.name;
        EXPECT_EQ(answers[0].errorDomain, PHPhotosErrorDomain) << c.name;

        std::optional<long> dataError;
        bool hasData = true;
        PHImageManager::defaultManager()->requestImageDataForAsset(
            c.asset, nullptr, [&](NSData* data, NSString*, UIImageOrientation, NSDictionary* info) {
                hasData = data != nullptr;
                if (auto error = rt::dynamicCast<NSError>(info->objectForKey(PHImageErrorKey)))
                    dataError = error->code();
            });
        ASSERT_TRUE(photos::waitForImageRequests(kImageRequestHang));
        // The stored bytes of a file no decoder reads are still its data.
        if (c.asset == broken.get()) {
            EXPECT_TRUE(hasData) << c.name;
        } else {
            EXPECT_FALSE(hasData) << c.name;
            EXPECT_EQ(dataError, c.code) << c.name;
        }
    }
}

} // namespace
