#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/JRPHAssetManager.h"
#include "editor/unopened/stickers/JRStickerContent.h"
#include "editor/unopened/stickers/KWDownloadManager.h"
#include "editor/unopened/stickers/KWStickerContent.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Thread.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PhotosFixture_test.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

bool contentWaitFor(const std::function<bool()>& done)
{
    return dsp::runUntil(dsp::Clock::now() + 30s, done);
}

std::string contentBytesOf(const std::vector<uint8_t>& bytes)
{
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

TEST(StickerPage, KeepsTitleAndContentsAndIsMadeAsTheReceivingClass)
{
    auto contents
        = NSArray::array({ nsstr(KWStickerContentDefaultSticker), nsstr(KWStickerContentAllAlbum) });
    auto page = KWStickerContent::stickerContentWithTitle(nsstr("默认"), contents);
    EXPECT_EQ(page->title()->utf8(), "默认");
    EXPECT_EQ(page->contents(), contents);

    // Each constant's value is its own name.
    EXPECT_EQ(KWStickerContentDefaultSticker, "KWStickerContentDefaultSticker");
    EXPECT_EQ(KWStickerContentAllAlbum, "KWStickerContentAllAlbum");
    EXPECT_EQ(KWStickerContentCustomAlbum, "KWStickerContentCustomAlbum");

    auto made = rt::send<rt::Id>(KWStickerContent::staticClass(),
        rt::sel("stickerContentWithTitle:contents:"), nsstr("相册"), NSArray::array({}));
    auto byName = rt::dynamicCast<KWStickerContent>(made);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->title()->utf8(), "相册");
    EXPECT_EQ(byName->contents()->count(), 0u);
}

// A photo library of a few assets, each scripted by the manifest.
class StickerContentPhotos : public ::testing::Test {
protected:
    void SetUp() override { photos::resetImageRequestsForTests(); }
    void TearDown() override
    {
        photos::releaseImageRequests();
        photos::waitForImageRequests(30);
        dsp::runUntilIdle();
        photos::resetImageRequestsForTests();
    }

    void load(std::string_view manifest)
    {
        m_photos.writeJPEG("p.jpg", 30, 40);
        m_photos.writeJPEG("l.jpg", 40, 30);
        m_photos.writeJPEG("s.jpg", 32, 32);
        m_photos.writeBytes("g.gif", phototest::encodedPicture("com.compuserve.gif", 16, 16));
        m_photos.writeManifest(manifest);
        ASSERT_EQ(m_photos.load(), "");
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    }

    rt::Ref<PHAsset> asset(const std::string& id)
    {
        auto result = PHAsset::fetchAssetsWithLocalIdentifiers({ id }, nullptr);
        return result ? result->at<PHAsset>(0) : nullptr;
    }

    static std::vector<photos::ImageRequestRecord> requestsWhenAnswered()
    {
        EXPECT_TRUE(photos::waitForImageRequests(30));
        return photos::imageRequestLog();
    }

    // The caller's progress block when `wanted`: it records the values and whether one came off
    // the main thread.
    JRPHAssetProgressHandler recordProgress(bool wanted)
    {
        m_progress.clear();
        m_progressOffMain = false;
        if (!wanted)
            return nullptr;
        return [this](double value, rt::Ref<NSError>, bool* stop, rt::Ref<NSDictionary>) {
            m_progress.push_back(value);
            m_progressOffMain |= !dsp::isMainThread();
            EXPECT_TRUE(stop);
        };
    }

    phototest::PhotosFixture m_photos;
    std::vector<double> m_progress;
    bool m_progressOffMain { false };
};

constexpr std::string_view kStickerContentManifest = R"({"assets": [
    {"id": "portrait", "file": "p.jpg", "size": [3000, 4000]},
    {"id": "landscape", "file": "l.jpg", "size": [4000, 3000]},
    {"id": "square", "file": "s.jpg", "size": [3000, 3000]},
    {"id": "degraded", "file": "p.jpg", "size": [300, 400], "degraded": true},
    {"id": "cloud", "file": "s.jpg", "cloud": {"progress": [0.25, 0.5, 1]}},
    {"id": "gif", "file": "g.gif", "uti": "com.compuserve.gif"}
]})";

TEST_F(StickerContentPhotos, TypeFollowsTheContentOnEveryRead)
{
    load(kStickerContentManifest);
    struct Case {
        const char* name;
        rt::Id content;
        JRStickerContentType type;
    };
    const Case cases[] = {
        { "web URL", NSURL::URLWithString("https://example.com/a.png"), JRStickerContentTypeRemote },
        { "upper-case file scheme", NSURL::URLWithString("FILE:///tmp/a.png"), JRStickerContentTypeFile },
        { "file URL of a path", NSURL::fileURLWithPath("/tmp/a b.png"), JRStickerContentTypeFile },
        { "URL without a scheme", NSURL::URLWithString("stickers/a.png"), JRStickerContentTypeRemote },
        { "asset", asset("portrait"), JRStickerContentTypeAsset },
        { "text", nsstr("https://example.com/a.png"), JRStickerContentTypeNone },
        { "number", NSNumber::numberWithInt(1), JRStickerContentTypeNone },
        { "nothing", nullptr, JRStickerContentTypeNone },
    };
    auto sticker = JRStickerContent::stickerContentWithContent(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sticker->setContent(c.content);
        EXPECT_EQ(sticker->type(), c.type);
        EXPECT_EQ(rt::send<int64_t>(sticker, rt::sel("type")), c.type);
    }
}

TEST(StickerContent, DictionaryFormRoundTripsAndForgetsADownloadInProgress)
{
    auto url = NSURL::URLWithString("https://example.com/a.png");
    struct Case {
        const char* name;
        rt::Id content;
        int64_t state;
        int64_t writtenState;
    };
    const Case cases[] = {
        { "not loaded", url, JRStickerContentStateNone, JRStickerContentStateNone },
        { "downloading", url, JRStickerContentStateDownloading, JRStickerContentStateNone },
        { "ready", url, JRStickerContentStateReady, JRStickerContentStateReady },
        { "failed", url, JRStickerContentStateFailed, JRStickerContentStateFailed },
        { "no content", nullptr, JRStickerContentStateReady, JRStickerContentStateReady },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sticker = JRStickerContent::stickerContentWithContent(c.content);
        EXPECT_EQ(sticker->state(), JRStickerContentStateNone);
        EXPECT_EQ(sticker->progress(), 0.f);
        sticker->setState(c.state);
        sticker->setProgress(0.5f);
        auto dictionary = sticker->dictionary();
        // Taking the form also resets the sticker itself.
        EXPECT_EQ(sticker->state(), c.writtenState);
        auto state = rt::dynamicCast<NSNumber>(dictionary->objectForKey(JRStickerContentStateKey));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->longLongValue(), c.writtenState);
        EXPECT_EQ(dictionary->objectForKey(JRStickerContentContentKey), c.content);
        EXPECT_EQ(dictionary->count(), c.content ? 2u : 1u);

        auto back = rt::make<JRStickerContent>()->initWithDictionary(dictionary.get());
        EXPECT_EQ(back->content(), c.content);
        EXPECT_EQ(back->state(), c.writtenState);
        EXPECT_EQ(back->progress(), 0.f);
    }
}

TEST(StickerContent, DictionariesOfAnyShapeGiveAStickerWithoutFailing)
{
    auto url = NSURL::URLWithString("https://example.com/a.png");
    struct Case {
        const char* name;
        rt::Ref<NSDictionary> dictionary;
        rt::Id content;
        int64_t state;
        JRStickerContentType type;
    };
    const Case cases[] = {
        { "empty", NSDictionary::dictionary({}), nullptr, 0, JRStickerContentTypeNone },
        { "nothing", nullptr, nullptr, 0, JRStickerContentTypeNone },
        { "state as text", NSDictionary::dictionary({ { nsstr(JRStickerContentStateKey), nsstr(" 2") } }),
            nullptr, 2, JRStickerContentTypeNone },
        { "state as null",
            NSDictionary::dictionary({ { nsstr(JRStickerContentStateKey), NSNull::null() },
                { nsstr(JRStickerContentContentKey), url } }),
            url, 0, JRStickerContentTypeRemote },
        { "state as fraction",
            NSDictionary::dictionary(
                { { nsstr(JRStickerContentStateKey), NSNumber::numberWithDouble(2.9) } }),
            nullptr, 2, JRStickerContentTypeNone },
        { "content of another kind",
            NSDictionary::dictionary({ { nsstr(JRStickerContentContentKey), NSArray::array({ url }) } }),
            NSArray::array({ url }), 0, JRStickerContentTypeNone },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sticker = rt::make<JRStickerContent>()->initWithDictionary(c.dictionary.get());
        if (c.content)
            EXPECT_TRUE(c.content->isEqual(sticker->content().get()));
        else
            EXPECT_FALSE(sticker->content());
        EXPECT_EQ(sticker->state(), c.state);
        EXPECT_EQ(sticker->type(), c.type);
    }
    // Through the runtime, something other than a dictionary reads as an empty one.
    auto byName = rt::send<rt::Ref<JRStickerContent>>(
        rt::make<JRStickerContent>(), rt::sel("initWithDictionary:"), nsstr("not a dictionary"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->state(), 0);
}

TEST(StickerContent, OnlyAReadyStickerOfAKnownTypeLoadsAndOtherwiseAnswersAtOnce)
{
    auto url = NSURL::URLWithString("https://example.com/a.png");
    struct Case {
        const char* name;
        rt::Id content;
        int64_t state;
    };
    const Case cases[] = {
        { "not loaded", url, JRStickerContentStateNone },
        { "downloading", url, JRStickerContentStateDownloading },
        { "failed", url, JRStickerContentStateFailed },
        { "state out of range", url, 7 },
        { "ready without a known type", nsstr("a.png"), JRStickerContentStateReady },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sticker = JRStickerContent::stickerContentWithContent(c.content);
        sticker->setState(c.state);
        int imageAnswers = 0;
        int dataAnswers = 0;
        bool bothAnswered = false;
        sticker->jr_getImage([&](rt::Ref<UIImage> image, bool degraded) {
            ++imageAnswers;
            EXPECT_FALSE(image);
            EXPECT_FALSE(degraded);
        });
        sticker->jr_getData([&](rt::Ref<NSData> data) {
            ++dataAnswers;
            EXPECT_FALSE(data);
        });
        sticker->jr_getImageAndData([&](rt::Ref<NSData>, rt::Ref<UIImage>) { bothAnswered = true; });
        // At once, before anything is pumped.
        EXPECT_EQ(imageAnswers, 1);
        EXPECT_EQ(dataAnswers, 1);
        dsp::runUntilIdle();
        EXPECT_FALSE(bothAnswered);
        sticker->jr_getImage(nullptr);
        sticker->jr_getData(nullptr);
        sticker->jr_getImageAndData(nullptr);
    }
}

// File and remote stickers read on the library's queue and answer on main.
class StickerContentFiles : public ::testing::Test {
protected:
    // The library's reads go to a serial queue here, so a test can wait for every read it started.
    void SetUp() override
    {
        paths::setHomeDirectory(m_home.path());
        m_sharedQueue = JRConfigTool::shareInstance()->concurrentQueue();
        JRConfigTool::shareInstance()->setConcurrentQueue(m_reads);
    }
    void TearDown() override
    {
        m_reads.sync([] {});
        dsp::runUntilIdle();
        JRConfigTool::shareInstance()->setConcurrentQueue(m_sharedQueue);
        paths::setHomeDirectory("");
    }

    struct Answers final {
        bool imageIn { false };
        rt::Ref<UIImage> image;
        bool imageOnMain { false };
        bool dataIn { false };
        rt::Ref<NSData> data;
        bool dataOnMain { false };
        int both { 0 };
    };

    // Answers are shared with the blocks: an answer that came after the wait would otherwise
    // write into a returned stack frame.
    std::shared_ptr<Answers> loadAll(const rt::Ref<JRStickerContent>& sticker, bool bothExpected)
    {
        auto answers = std::make_shared<Answers>();
        sticker->jr_getImage([answers](rt::Ref<UIImage> image, bool) {
            answers->image = image;
            answers->imageOnMain = dsp::isMainThread();
            answers->imageIn = true;
        });
        sticker->jr_getData([answers](rt::Ref<NSData> data) {
            answers->data = data;
            answers->dataOnMain = dsp::isMainThread();
            answers->dataIn = true;
        });
        sticker->jr_getImageAndData([answers](rt::Ref<NSData> data, rt::Ref<UIImage> image) {
            ++answers->both;
            EXPECT_TRUE(data && image);
        });
        // The combined load answers after both of its own loads, which can come after the
        // separate ones.
        EXPECT_TRUE(contentWaitFor([&] {
            m_reads.sync([] {});
            return answers->imageIn && answers->dataIn && (!bothExpected || answers->both > 0);
        }));
        m_reads.sync([] {});
        dsp::runUntilIdle();
        return answers;
    }

    dsp::Queue m_reads { dsp::Queue::serial("sticker-content-test-reads") };
    dsp::Queue m_sharedQueue { m_reads };
    TemporaryFolder m_home;
    TemporaryFolder m_files;
};

TEST_F(StickerContentFiles, ReadsFilesAndTheDownloadCacheAndDecodesToFitTheScreen)
{
    auto png = contentBytesOf(phototest::encodedPicture("public.png", 60, 30));
    auto pictureFile = m_files.write("dir with space/a%b.png", png);
    auto brokenFile = m_files.write("broken.png", "no picture here");

    auto cachedURL = NSURL::URLWithString("https://127.0.0.1:9/cached.png");
    auto manager = KWDownloadManager::shareKWDownloadManager();
    std::filesystem::create_directories(manager->cacheFolder());
    {
        std::ofstream out(manager->cacheFolder() + "/" + KWDownloadManager::cacheNameOfURL(cachedURL.get()),
            std::ios::binary);
        out << png;
    }

    struct Case {
        const char* name;
        rt::Ref<NSURL> url;
        size_t dataLength;
        bool hasImage;
    };
    const Case cases[] = {
        // The path is read decoded: the file's name holds a space and a percent sign.
        { "file", NSURL::fileURLWithPath(pictureFile), png.size(), true },
        { "missing file", NSURL::fileURLWithPath(m_files / "none.png"), 0, false },
        { "undecodable file", NSURL::fileURLWithPath(brokenFile), 15, false },
        { "cached download", cachedURL, png.size(), true },
        { "not downloaded", NSURL::URLWithString("https://127.0.0.1:9/absent.png"), 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sticker = JRStickerContent::stickerContentWithContent(c.url);
        sticker->setState(JRStickerContentStateReady);
        const bool both = c.dataLength && c.hasImage;
        auto answers = loadAll(sticker, both);
        EXPECT_TRUE(answers->imageOnMain);
        EXPECT_TRUE(answers->dataOnMain);
        EXPECT_EQ(answers->data ? answers->data->length() : 0, c.dataLength);
        EXPECT_EQ(bool(answers->image), c.hasImage);
        // Both together only when both loads yield something.
        EXPECT_EQ(answers->both, both ? 1 : 0);
    }
}

TEST_F(StickerContentPhotos, AnImageRequestAsksForTheScreenWidthOnTheShorterSide)
{
    load(kStickerContentManifest);
    struct Case {
        const char* id;
        CGSize target;
    };
    const Case cases[] = {
        { "portrait", { 375, 500 } },
        { "landscape", { 500, 375 } },
        { "square", { 375, 375 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        photos::resetImageRequestsForTests();
        auto sticker = JRStickerContent::stickerContentWithContent(asset(c.id));
        sticker->setState(JRStickerContentStateReady);
        bool answered = false;
        bool onMain = false;
        sticker->jr_getImage([&](rt::Ref<UIImage> image, bool) {
            answered = true;
            onMain = dsp::isMainThread();
            EXPECT_TRUE(image);
        });
        ASSERT_TRUE(contentWaitFor([&] { return answered; }));
        EXPECT_TRUE(onMain);
        auto log = requestsWhenAnswered();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].kind, photos::ImageRequestKind::Image);
        EXPECT_EQ(log[0].targetSize.width, c.target.width);
        EXPECT_EQ(log[0].targetSize.height, c.target.height);
        EXPECT_EQ(log[0].contentMode, PHImageContentModeAspectFill);
        EXPECT_EQ(log[0].resizeMode, PHImageRequestOptionsResizeModeFast);
        EXPECT_FALSE(log[0].networkAccessAllowed);
        EXPECT_FALSE(log[0].hasProgressHandler);
    }
    // Without a usable pixel size the asset counts as square rather than dividing by nothing.
    EXPECT_EQ(JRPHAssetManager::targetSizeForPixelSize(0, 0, 375).width, 375);
    EXPECT_EQ(JRPHAssetManager::targetSizeForPixelSize(0, 0, 375).height, 375);
    EXPECT_EQ(JRPHAssetManager::targetSizeForPixelSize(-4, 3000, 100).height, 100);
}

TEST_F(StickerContentPhotos, ImageAndDataSkipTheDegradedFirstImage)
{
    load(kStickerContentManifest);
    auto sticker = JRStickerContent::stickerContentWithContent(asset("degraded"));
    sticker->setState(JRStickerContentStateReady);

    std::vector<bool> degradedFlags;
    std::vector<double> widths;
    sticker->jr_getImage([&](rt::Ref<UIImage> image, bool degraded) {
        degradedFlags.push_back(degraded);
        widths.push_back(image ? image->size().width : 0);
    });
    ASSERT_TRUE(contentWaitFor([&] { return degradedFlags.size() == 2; }));
    EXPECT_EQ(degradedFlags, (std::vector<bool> { true, false }));
    EXPECT_LT(widths[0], widths[1]);

    int both = 0;
    rt::Ref<UIImage> bothImage;
    rt::Ref<NSData> bothData;
    sticker->jr_getImageAndData([&](rt::Ref<NSData> data, rt::Ref<UIImage> image) {
        ++both;
        bothImage = image;
        bothData = data;
    });
    ASSERT_TRUE(contentWaitFor([&] { return both > 0; }));
    requestsWhenAnswered();
    dsp::runUntilIdle();
    EXPECT_EQ(both, 1);
    ASSERT_TRUE(bothImage);
    EXPECT_EQ(bothImage->size().width, widths[1]);
    ASSERT_TRUE(bothData);
    EXPECT_EQ(bothData->length(), std::filesystem::file_size(m_photos.dir() / "p.jpg"));
}

TEST_F(StickerContentPhotos, AnAssetInTheCloudIsAskedForAgainWithProgressOnMain)
{
    load(kStickerContentManifest);
    for (bool withProgress : { true, false }) {
        SCOPED_TRACE(withProgress ? "with progress" : "without progress");
        photos::resetImageRequestsForTests();
        auto onProgress = recordProgress(withProgress);
        bool answered = false;
        bool answeredOnMain = false;
        rt::Ref<UIImage> answer;
        JRPHAssetManager::jr_GetPhotoWithAsset(
            asset("cloud").get(), 100,
            [&](rt::Ref<UIImage> image, rt::Ref<NSDictionary>, bool) {
                answered = true;
                answeredOnMain = dsp::isMainThread();
                answer = image;
            },
            onProgress);
        ASSERT_TRUE(contentWaitFor([&] { return answered; }));
        auto log = requestsWhenAnswered();
        dsp::runUntilIdle();
        EXPECT_TRUE(answeredOnMain);
        EXPECT_TRUE(answer);
        ASSERT_EQ(log.size(), 2u);
        // The first request asks without the network and without progress; the second with both.
        EXPECT_FALSE(log[0].hasProgressHandler);
        EXPECT_FALSE(log[0].networkAccessAllowed);
        EXPECT_TRUE(log[1].networkAccessAllowed);
        EXPECT_TRUE(log[1].hasProgressHandler);
        EXPECT_EQ(log[1].resizeMode, PHImageRequestOptionsResizeModeFast);
        EXPECT_EQ(log[1].targetSize.width, log[0].targetSize.width);
        EXPECT_EQ(log[1].targetSize.height, log[0].targetSize.height);
        EXPECT_FALSE(m_progressOffMain);
        EXPECT_EQ(m_progress, withProgress ? (std::vector<double> { 0.25, 0.5, 1 }) : std::vector<double> {});
    }
}

TEST_F(StickerContentPhotos, BytesOfAnAssetInTheCloudAreAskedForAgainWithProgressOnMain)
{
    // The bytes request may use the network already; a download that fails leaves the asset in
    // the cloud, and the second request brings the caller's progress.
    load(
        R"({"assets": [{"id": "cloud-fails", "file": "s.jpg", "cloud": {"progress": [0.25, 0.5], "fails": true}}]})");
    for (bool withProgress : { true, false }) {
        SCOPED_TRACE(withProgress ? "with progress" : "without progress");
        photos::resetImageRequestsForTests();
        auto onProgress = recordProgress(withProgress);
        bool answered = false;
        bool answeredOnMain = false;
        rt::Ref<NSData> answer;
        rt::Ref<NSDictionary> answerInfo;
        JRPHAssetManager::jr_GetPhotoDataWithAsset(
            asset("cloud-fails").get(),
            [&](rt::Ref<NSData> data, rt::Ref<NSDictionary> info, bool) {
                answered = true;
                answeredOnMain = dsp::isMainThread();
                answer = data;
                answerInfo = info;
            },
            onProgress);
        ASSERT_TRUE(contentWaitFor([&] { return answered; }));
        auto log = requestsWhenAnswered();
        dsp::runUntilIdle();
        EXPECT_TRUE(answeredOnMain);
        EXPECT_FALSE(answer);
        // The second request's failure is the one answered.
        ASSERT_TRUE(answerInfo);
        EXPECT_TRUE(answerInfo->objectForKey(PHImageErrorKey));
        ASSERT_EQ(log.size(), 2u);
        EXPECT_FALSE(log[0].hasProgressHandler);
        for (const auto& request : log) {
            EXPECT_EQ(request.kind, photos::ImageRequestKind::DataAndOrientation);
            EXPECT_TRUE(request.networkAccessAllowed);
            EXPECT_EQ(request.resizeMode, PHImageRequestOptionsResizeModeFast);
        }
        EXPECT_EQ(log[1].hasProgressHandler, withProgress);
        EXPECT_FALSE(m_progressOffMain);
        EXPECT_EQ(m_progress, withProgress ? (std::vector<double> { 0.25, 0.5 }) : std::vector<double> {});
    }
}

TEST_F(StickerContentPhotos, AStopAskedFromTheProgressBlockCancelsTheCloudRequest)
{
    load(kStickerContentManifest);
    photos::holdCloudDownloads();
    std::vector<double> progress;
    bool answered = false;
    rt::Ref<UIImage> answer;
    JRPHAssetManager::jr_GetPhotoWithAsset(
        asset("cloud").get(), 100,
        [&](rt::Ref<UIImage> image, rt::Ref<NSDictionary>, bool) {
            answered = true;
            answer = image;
        },
        [&](double value, rt::Ref<NSError>, bool* stop, rt::Ref<NSDictionary>) {
            progress.push_back(value);
            *stop = true;
        });
    ASSERT_TRUE(contentWaitFor([&] { return !progress.empty(); }));
    dsp::runUntilIdle();
    photos::releaseCloudDownloads();
    requestsWhenAnswered();
    contentWaitFor([&] { return answered; });
    dsp::runUntilIdle();
    EXPECT_EQ(progress, (std::vector<double> { 0.25 }));
    EXPECT_FALSE(answer);
}

TEST_F(StickerContentPhotos, BytesComeWithTheNetworkAllowedAndAGifUnadjusted)
{
    load(kStickerContentManifest);
    struct Case {
        const char* id;
        long version;
    };
    const Case cases[] = {
        { "portrait", PHImageRequestOptionsVersionCurrent },
        { "gif", PHImageRequestOptionsVersionOriginal },
        // The bytes request may fetch from the cloud itself: no second request, no progress.
        { "cloud", PHImageRequestOptionsVersionCurrent },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        photos::resetImageRequestsForTests();
        auto sticker = JRStickerContent::stickerContentWithContent(asset(c.id));
        sticker->setState(JRStickerContentStateReady);
        rt::Ref<NSData> bytes;
        bool answered = false;
        bool onMain = false;
        sticker->jr_getData([&](rt::Ref<NSData> data) {
            bytes = data;
            answered = true;
            onMain = dsp::isMainThread();
        });
        ASSERT_TRUE(contentWaitFor([&] { return answered; }));
        EXPECT_TRUE(onMain);
        EXPECT_TRUE(bytes);
        auto log = requestsWhenAnswered();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].kind, photos::ImageRequestKind::DataAndOrientation);
        EXPECT_TRUE(log[0].networkAccessAllowed);
        EXPECT_FALSE(log[0].hasProgressHandler);
        EXPECT_EQ(log[0].resizeMode, PHImageRequestOptionsResizeModeFast);
        EXPECT_EQ(log[0].version, c.version);
    }
    EXPECT_TRUE(JRPHAssetManager::jr_IsGif(asset("gif").get()));
    EXPECT_FALSE(JRPHAssetManager::jr_IsGif(asset("portrait").get()));
    EXPECT_FALSE(JRPHAssetManager::jr_IsGif(nsstr("com.compuserve.gif").get()));
}

TEST_F(StickerContentPhotos, SomethingOtherThanAnAssetAnswersNothingAtOnce)
{
    load(kStickerContentManifest);
    int answers = 0;
    EXPECT_EQ(JRPHAssetManager::jr_GetPhotoDataWithAsset(
                  nsstr("asset").get(),
                  [&](rt::Ref<NSData> data, rt::Ref<NSDictionary> info, bool degraded) {
                      ++answers;
                      EXPECT_FALSE(data || info || degraded);
                  },
                  nullptr),
        PHInvalidImageRequestID);
    EXPECT_EQ(JRPHAssetManager::jr_GetPhotoWithAsset(
                  nullptr, 100,
                  [&](rt::Ref<UIImage> image, rt::Ref<NSDictionary> info, bool degraded) {
                      ++answers;
                      EXPECT_FALSE(image || info || degraded);
                  },
                  nullptr),
        PHInvalidImageRequestID);
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(
        JRPHAssetManager::jr_GetPhotoWithAsset(nullptr, 100, nullptr, nullptr), PHInvalidImageRequestID);
    EXPECT_TRUE(photos::imageRequestLog().empty());
}

} // namespace
