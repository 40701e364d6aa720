// What the gallery plug-in makes of its pickers' results, driven in-process over a library folder
// written at test time: the picker's delegate messages are sent as the picker sends them, the
// download-failed alert is answered as a user would, and every answer to the page is heard with
// the state of the picker at that moment.
#include "plugins/capture/PGGallery.h"
#include "plugins/capture/PGGalleryPhotoData.h"

#include "picker/JZQPAssetModel.h"
#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSURL.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Thread.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/photos/PhotosFixture_test.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIKitDriver.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Long enough for photos written under a sanitizer on a loaded machine; virtual time.
constexpr auto kGalleryFilesDeadline = 600s;

struct GalleryFilesAnswer {
    std::string json;
    // Whether the picker was still on screen when the page heard the answer.
    bool pickerShown { false };
    bool onMainThread { false };
};

std::string galleryFilesBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

class PGGalleryResultsTest : public KeyWindowTest {
protected:
    PGGalleryResultsTest()
    {
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        setAnswerObserver([this](const std::string&, const std::string& callbackId, const std::string& json) {
            bool shown = m_picker && m_picker->presentingViewController();
            std::lock_guard guard(m_lock);
            if (callbackId == "cb")
                m_answers.push_back({ json, shown, dsp::isMainThread() });
        });
        AppManifest manifest;
        manifest.id = "galleryapp";
        manifest.folder = m_folder / "www";
        m_folder.write("www/index.html", "");
        manifest.features.push_back({ "Gallery", "PGGallery", nullptr });
        m_app = QNDCoreAppContext::contextWithManifest(manifest);
        m_app->appWindow()->setFrame({ {}, { 375, 812 } });
        root->view()->addSubview(m_app->appWindow());
        m_engineClass = QNDCore::webEngineClassName();
        QNDCore::setWebEngineClassName("PagelessWebEngine");
        m_page = QNDCoreAppFrame::frameWithID(nsstr("page"), m_app, "PagelessWebEngine");
        m_app->appWindow()->addFrame(m_page);
        m_app->appWindow()->showFrame(m_page);
        useOptions("_doc/gallery_temp/", true);
    }
    ~PGGalleryResultsTest() override
    {
        // An alert still asking lets its waiting worker go.
        if (auto semaphore = gallery()->icloudfailedsemaphore())
            semaphore->signal();
        photos::waitForImageRequests(60);
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        JZQPImageManager::manager()->setOption(nullptr);
        JZQPImageManager::manager()->setExportAppContext(nullptr);
        setAnswerObserver(nullptr);
        QNDCore::setWebEngineClassName(m_engineClass);
    }

    rt::Ref<PGGallery> gallery() { return rt::dynamicCast<PGGallery>(m_page->pluginForFeature("Gallery")); }

    void useOptions(const char* savePath, bool multiple, int cropSide = 0)
    {
        auto options = rt::make<PGGalleryOption>();
        options->setCallbackId(nsstr("cb"));
        options->setSavePath(savePath ? nsstr(savePath) : nullptr);
        options->setMultiple(multiple);
        if (cropSide) {
            options->setCrop(NSDictionary::dictionary({ { nsstr("width"), NSNumber::numberWithInt(cropSide) },
                { nsstr("height"), NSNumber::numberWithInt(cropSide) } }));
            options->setCropWidth(cropSide);
            options->setCropHeight(cropSide);
        }
        gallery()->setMOptions(options);
        JZQPImageManager::manager()->setOption(options);
        JZQPImageManager::manager()->setExportAppContext(m_app.get());
    }

    // The library: one asset per entry {id, file, type, filename, uti, date}.
    void loadLibrary(const std::string& assetsJSON)
    {
        m_photos.writeManifest(R"({"assets": [)" + assetsJSON
            + R"(], "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
        ASSERT_EQ(m_photos.load(), "");
    }
    static rt::Ref<PHAsset> asset(const std::string& id)
    {
        auto found = PHAsset::fetchAssetsWithLocalIdentifiers({ id }, nullptr);
        return found && found->count() ? found->at<PHAsset>(0) : nullptr;
    }

    // The media picker on screen, as a pick presents it.
    rt::Ref<JZQPImagePickerController> showPicker()
    {
        m_picker = rt::make<JZQPImagePickerController>();
        root->presentViewController(m_picker, false);
        gallery()->setPickerController(m_picker);
        gallery()->setHasPendingOperation(true);
        dsp::runUntilIdle();
        return m_picker;
    }
    // Done with these assets (one cover image each unless `photos` says how many).
    void pickPhotos(const std::vector<std::string>& ids, bool original, long photos = -1)
    {
        auto picker = showPicker();
        auto assets = NSMutableArray::array();
        auto covers = NSMutableArray::array();
        for (const auto& id : ids) {
            if (auto found = asset(id))
                assets->addObject(found);
        }
        long count = photos < 0 ? static_cast<long>(ids.size()) : photos;
        for (long i = 0; i < count; ++i)
            covers->addObject(UIImage::imageWithCGImage(phototest::pictureOf(4, 4)));
        gallery()->imagePickerControllerDidFinishPickingPhotos(
            picker.get(), covers, assets, original, nullptr);
    }

    // A library of one video whose file has gone, so that its export fails; false without ffmpeg.
    bool loadVideoThatFails()
    {
        std::string clip = m_photos.writeMP4("clip.mp4");
        if (clip.empty())
            return false;
        loadLibrary(
            R"({"id": "v", "file": "clip.mp4", "type": "video", "duration": 1, "filename": "MOVIE.MOV"})");
        fs::remove(clip);
        return true;
    }

    std::vector<GalleryFilesAnswer> answers()
    {
        std::lock_guard guard(m_lock);
        return m_answers;
    }
    void clearAnswers()
    {
        std::lock_guard guard(m_lock);
        m_answers.clear();
    }
    bool waitForAnswer()
    {
        return dsp::runUntil(dsp::Clock::now() + kGalleryFilesDeadline, [&] { return !answers().empty(); });
    }
    // The answer, then the dismissal that follows it.
    bool waitForDismissal()
    {
        return dsp::runUntil(dsp::Clock::now() + kGalleryFilesDeadline,
            [&] { return !answers().empty() && !m_picker->presentingViewController(); });
    }
    // The alert shown now, when there is one.
    rt::Ref<UIAlertController> shownAlert()
    {
        rt::Ref<UIViewController> top = root;
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        return rt::dynamicCast<UIAlertController>(top);
    }
    bool waitForAlert()
    {
        return dsp::runUntil(
            dsp::Clock::now() + kGalleryFilesDeadline, [&] { return shownAlert() != nullptr; });
    }

    // The file URL texts of a success answer, or nothing for any other answer.
    static std::optional<std::vector<std::string>> answeredFiles(
        const std::string& json, bool* multiple = nullptr)
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(json);
        auto record = parsed.ok() ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
        auto status = record ? rt::dynamicCast<NSNumber>(record->objectForKey("status")) : nullptr;
        auto message = record ? rt::dynamicCast<NSDictionary>(record->objectForKey("message")) : nullptr;
        auto files = message ? rt::dynamicCast<NSArray>(message->objectForKey("files")) : nullptr;
        if (!status || status->longValue() != 1 || !files)
            return std::nullopt;
        if (multiple) {
            auto flag = rt::dynamicCast<NSNumber>(message->objectForKey("multiple"));
            *multiple = flag && flag->boolValue();
        }
        std::vector<std::string> out;
        for (size_t i = 0; i < files->count(); ++i) {
            auto text = rt::dynamicCast<NSString>(files->objectAtIndexOrNil(i));
            out.push_back(text ? text->utf8() : "(not a text)");
        }
        return out;
    }
    // The one answer of a pick, heard while its picker still showed: the bare failure `code`, or
    // (code 0) a success with `fileCount` files, whose URL texts it returns.
    std::vector<std::string> expectOneAnswer(int code, size_t fileCount)
    {
        auto heard = answers();
        EXPECT_EQ(heard.size(), 1u);
        if (heard.empty())
            return {};
        EXPECT_TRUE(heard.front().pickerShown) << "the picker went before the answer";
        EXPECT_TRUE(heard.front().onMainThread);
        if (code) {
            EXPECT_EQ(heard.front().json, bareFailure(code));
            return {};
        }
        auto files = answeredFiles(heard.front().json);
        EXPECT_TRUE(files && files->size() == fileCount) << heard.front().json;
        return files ? *files : std::vector<std::string> {};
    }
    static std::string bareFailure(int code)
    {
        return R"({"status":2,"message":)" + std::to_string(code) + R"(,"keepCallback":false})";
    }
    static std::string pathOfFileURL(const std::string& url)
    {
        auto parsed = NSURL::URLWithString(url);
        return parsed && parsed->isFileURL() ? parsed->path() : std::string();
    }
    std::string galleryDir() const
    {
        auto path = PTPathUtil::absolutePath("_doc/gallery_temp", m_app.get());
        return path ? *path : std::string();
    }

    TemporaryFolder m_folder;
    phototest::PhotosFixture m_photos;
    rt::Ref<QNDCoreAppContext> m_app;
    rt::Ref<QNDCoreAppFrame> m_page;
    rt::Ref<JZQPImagePickerController> m_picker;
    std::string m_engineClass;
    std::mutex m_lock;
    std::vector<GalleryFilesAnswer> m_answers;
};

std::vector<uint8_t> galleryFilesGIF()
{
    std::vector<cg::GIFFrame> frames { { phototest::pictureOf(24, 16), 10 },
        { phototest::pictureOf(24, 16), 20 } };
    auto gif = cg::encodeGIF(frames, 0);
    return gif.ok() ? gif.value() : std::vector<uint8_t> {};
}

TEST_F(PGGalleryResultsTest, PickedPhotosAreWrittenByTheirRoadUnderTheirNames)
{
    auto heic = cg::encodeHEIF(*phototest::pictureOf(64, 48), 0.8);
    ASSERT_TRUE(heic.ok());
    m_photos.writeJPEG("big.jpg", 1600, 1200);
    m_photos.writePNG("small.png", 40, 30);
    m_photos.writeBytes("anim.gif", galleryFilesGIF());
    m_photos.writeBytes("turn.heic", heic.value());
    loadLibrary(R"({"id": "big", "file": "big.jpg", "filename": "IMG_0002.JPG", "date": 1700000000},
        {"id": "png", "file": "small.png", "filename": "S.PNG", "date": 1700000001},
        {"id": "gif", "file": "anim.gif", "filename": "A.GIF", "date": 1700000002},
        {"id": "heic", "file": "turn.heic", "filename": "IMG_0001.HEIC", "uti": "public.heic", "date": 1700000003})");

    struct Case {
        const char* id;
        bool original;
        int cropSide;
        const char* name;
        cg::ImageFormat format;
        // Pixel size of the written picture; 0 to skip.
        size_t width;
        size_t height;
        bool sameBytes;
    };
    const Case cases[] = {
        { "big", false, 0, "1700000000-compressed-IMG_0002.JPG", cg::ImageFormat::JPEG, 1440, 1080, false },
        { "big", true, 0, "1700000000-origin-IMG_0002.JPG", cg::ImageFormat::JPEG, 1600, 1200, true },
        { "big", false, 300, "1700000000-compressed-IMG_0002.JPG", cg::ImageFormat::JPEG, 1600, 1200, true },
        { "png", false, 0, "1700000001-compressed-S.PNG", cg::ImageFormat::JPEG, 40, 30, false },
        { "gif", false, 0, "1700000002-compressed-A.GIF", cg::ImageFormat::GIF, 24, 16, true },
        { "heic", true, 0, "1700000003-origin-IMG_0001.jpg", cg::ImageFormat::JPEG, 64, 48, false },
        { "heic", false, 0, "1700000003-compressed-IMG_0001.jpg", cg::ImageFormat::JPEG, 64, 48, false },
    };
    std::map<std::string, std::string> sources { { "big", m_photos.dir() / "big.jpg" },
        { "png", m_photos.dir() / "small.png" }, { "gif", m_photos.dir() / "anim.gif" },
        { "heic", m_photos.dir() / "turn.heic" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.original ? " original" : " compressed") + " crop "
            + std::to_string(c.cropSide));
        clearAnswers();
        fs::remove_all(galleryDir());
        useOptions("_doc/gallery_temp/", false, c.cropSide);
        pickPhotos({ c.id }, c.original);
        ASSERT_TRUE(waitForDismissal());
        auto files = answeredFiles(answers().front().json);
        ASSERT_TRUE(files && files->size() == 1) << answers().front().json;
        std::string path = pathOfFileURL(files->front());
        EXPECT_EQ(path, paths::join(galleryDir(), c.name));
        std::string bytes = galleryFilesBytes(path);
        auto span = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        auto header = cg::readImageHeader(span);
        ASSERT_TRUE(header.ok());
        EXPECT_EQ(header.value().format, c.format);
        EXPECT_EQ(header.value().width, c.width);
        EXPECT_EQ(header.value().height, c.height);
        if (c.sameBytes) {
            EXPECT_EQ(bytes, galleryFilesBytes(sources[c.id]));
        }
    }
}

// A JPEG's bytes as HEIC with orientation 6 in its EXIF, which HEIF readers leave to the file's own
// transform.
std::vector<uint8_t> galleryFilesHEICOf(const std::vector<uint8_t>& jpeg)
{
    cg::startVips();
    VipsImage* image = vips_image_new_from_buffer(jpeg.data(), jpeg.size(), "", nullptr);
    if (!image)
        return {};
    // The orientation as the image's own field too, which the HEIF writer's EXIF is made from.
    VipsImage* tagged = nullptr;
    int failed = vips_copy(image, &tagged, nullptr);
    g_object_unref(image);
    if (failed)
        return {};
    vips_image_set_int(tagged, VIPS_META_ORIENTATION, 6);
    void* buffer = nullptr;
    size_t length = 0;
    failed = vips_heifsave_buffer(tagged, &buffer, &length, "Q", 90, nullptr);
    g_object_unref(tagged);
    if (failed)
        return {};
    std::vector<uint8_t> out(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
    g_free(buffer);
    return out;
}

// The picture as it shows: its pixels turned by its EXIF orientation.
rt::Ref<CGImage> galleryFilesUpright(const std::string& bytes)
{
    auto decoded = cg::decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!decoded.ok() || !decoded.value().bitmap)
        return nullptr;
    return cg::orientedBitmap(decoded.value().bitmap, decoded.value().exifOrientation);
}

bool galleryFilesNear(cg::PixelRGBA a, cg::PixelRGBA b)
{
    auto near = [](int x, int y) { return std::abs(x - y) <= 24; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b);
}

TEST_F(PGGalleryResultsTest, TurnedPhotosAreStoredToShowUpright)
{
    // 64 × 48 stored, tagged 6: it shows 48 × 64, its marked quarter in the top right.
    std::string jpegPath = m_photos.writeJPEG("turned.jpg", 64, 48, 6);
    std::string jpeg = galleryFilesBytes(jpegPath);
    auto heic = galleryFilesHEICOf({ jpeg.begin(), jpeg.end() });
    ASSERT_FALSE(heic.empty());
    m_photos.writeBytes("turned.heic", heic);
    loadLibrary(R"({"id": "jpeg", "file": "turned.jpg", "filename": "T.JPG", "date": 1700000000},
        {"id": "heic", "file": "turned.heic", "filename": "T.HEIC", "uti": "public.heic", "date": 1700000001})");
    // The source as it shows. The HEIF reader applies a HEIC's own transform to the pixels and
    // reports no tag; the JPEG shows 48 × 64.
    std::map<std::string, rt::Ref<CGImage>> shownSource { { "jpeg", galleryFilesUpright(jpeg) },
        { "heic", galleryFilesUpright({ heic.begin(), heic.end() }) } };
    ASSERT_TRUE(shownSource["jpeg"] && shownSource["heic"]);
    ASSERT_EQ(shownSource["jpeg"]->width(), 48u);
    ASSERT_EQ(shownSource["jpeg"]->height(), 64u);

    struct Case {
        const char* id;
        bool original;
        cg::ImageFormat format;
    };
    const Case cases[] = {
        { "jpeg", true, cg::ImageFormat::JPEG },
        { "jpeg", false, cg::ImageFormat::JPEG },
        { "heic", true, cg::ImageFormat::JPEG },
        { "heic", false, cg::ImageFormat::JPEG },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.original ? " original" : " compressed"));
        clearAnswers();
        fs::remove_all(galleryDir());
        useOptions("_doc/gallery_temp/", false);
        pickPhotos({ c.id }, c.original);
        ASSERT_TRUE(waitForDismissal());
        auto files = expectOneAnswer(0, 1);
        ASSERT_EQ(files.size(), 1u);
        std::string bytes = galleryFilesBytes(pathOfFileURL(files.front()));
        auto header
            = cg::readImageHeader(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(header.ok());
        EXPECT_EQ(header.value().format, c.format);
        auto shown = galleryFilesUpright(bytes);
        ASSERT_TRUE(shown);
        // Shown as the source shows: neither sideways nor turned twice.
        const auto& reference = shownSource[c.id];
        EXPECT_EQ(shown->width(), reference->width());
        EXPECT_EQ(shown->height(), reference->height());
        if (shown->width() != reference->width() || shown->height() != reference->height())
            continue;
        size_t right = shown->width() - 4;
        EXPECT_TRUE(galleryFilesNear(shown->pixelAt(right, 3), reference->pixelAt(right, 3)));
        EXPECT_TRUE(galleryFilesNear(shown->pixelAt(3, 3), reference->pixelAt(3, 3)));
        EXPECT_FALSE(galleryFilesNear(shown->pixelAt(right, 3), shown->pixelAt(3, 3)));
    }
}

TEST_F(PGGalleryResultsTest, ItemsOfOneNameInOnePickGetFilesOfTheirOwn)
{
    std::string wide = m_photos.writeJPEG("wide.jpg", 64, 48);
    std::string tall = m_photos.writeJPEG("tall.jpg", 48, 64);
    auto heic = cg::encodeHEIF(*phototest::pictureOf(64, 48), 0.8);
    ASSERT_TRUE(heic.ok());
    m_photos.writeBytes("wide.heic", heic.value());
    loadLibrary(R"({"id": "wide", "file": "wide.jpg", "filename": "IMG_1.JPG", "date": 1700000000},
        {"id": "tall", "file": "tall.jpg", "filename": "IMG_1.JPG", "date": 1700000000},
        {"id": "heic", "file": "wide.heic", "filename": "IMG_1.HEIC", "uti": "public.heic", "date": 1700000000},
        {"id": "tallJpg", "file": "tall.jpg", "filename": "IMG_1.jpg", "date": 1700000000},
        {"id": "undated", "file": "wide.jpg", "filename": "IMG_2.JPG"},
        {"id": "undatedToo", "file": "tall.jpg", "filename": "IMG_2.JPG"})");

    struct Case {
        const char* what;
        std::vector<std::string> ids;
        bool original;
        const char* savePath;
        const char* folder;
        // The pixel sizes of the files, in pick order.
        std::vector<std::pair<size_t, size_t>> sizes;
    };
    const Case cases[] = {
        { "one library name and second", { "wide", "tall" }, false, "_doc/gallery_temp/", "_doc/gallery_temp",
            { { 64, 48 }, { 48, 64 } } },
        { "one library name and second, original", { "wide", "tall" }, true, "_doc/gallery_temp/",
            "_doc/gallery_temp", { { 64, 48 }, { 48, 64 } } },
        { "HEIC beside a JPEG of its stem", { "heic", "tallJpg" }, true, "_doc/gallery_temp/",
            "_doc/gallery_temp", { { 64, 48 }, { 48, 64 } } },
        { "no creation dates", { "undated", "undatedToo" }, false, "_doc/gallery_temp/", "_doc/gallery_temp",
            { { 64, 48 }, { 48, 64 } } },
        { "a save path naming one file", { "wide", "tall" }, false, "_doc/one.jpg", "_doc",
            { { 64, 48 }, { 48, 64 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearAnswers();
        fs::remove_all(galleryDir());
        useOptions(c.savePath, true);
        pickPhotos(c.ids, c.original);
        ASSERT_TRUE(waitForDismissal());
        auto files = expectOneAnswer(0, c.sizes.size());
        ASSERT_EQ(files.size(), c.sizes.size());
        EXPECT_NE(files[0], files[1]);
        for (size_t i = 0; i < files.size(); ++i) {
            std::string path = pathOfFileURL(files[i]);
            EXPECT_EQ(fs::path(path).parent_path().string(), *PTPathUtil::absolutePath(c.folder, m_app.get()))
                << path;
            std::string bytes = galleryFilesBytes(path);
            auto header = cg::readImageHeader(
                std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            ASSERT_TRUE(header.ok()) << path;
            EXPECT_EQ(std::make_pair(header.value().width, header.value().height), c.sizes[i]) << path;
        }
    }
}

TEST_F(PGGalleryResultsTest, ItemsAfterThePickClosedWriteAndAnswerNothing)
{
    m_photos.writeJPEG("a.jpg", 64, 48);
    m_photos.writeJPEG("b.jpg", 48, 64);
    m_photos.writeJPEG("c.jpg", 40, 30);
    loadLibrary(R"({"id": "a", "file": "a.jpg", "filename": "A.JPG", "date": 1700000000},
        {"id": "b", "file": "b.jpg", "filename": "B.JPG", "date": 1700000001},
        {"id": "c", "file": "c.jpg", "filename": "C.JPG", "date": 1700000002})");
    auto documents = PTPathUtil::absolutePath("_doc/", m_app.get());
    ASSERT_TRUE(documents);
    pickPhotos({ "a", "b", "c" }, false);
    // The page goes while the first item is on its way.
    gallery()->closePickerController();
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + kGalleryFilesDeadline, [&] {
        return !m_picker->presentingViewController();
    })) << "the picker's dismissal was never let go";
    photos::waitForImageRequests(60);
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
    dsp::runUntilIdle();
    EXPECT_TRUE(answers().empty());
    // Nothing beyond the item already under way, and nothing outside the pick's own folder.
    size_t written = 0;
    for (auto& entry : fs::recursive_directory_iterator(*documents)) {
        if (!entry.is_regular_file())
            continue;
        EXPECT_EQ(entry.path().parent_path().string(), galleryDir()) << entry.path();
        ++written;
    }
    EXPECT_LE(written, 1u);
    EXPECT_FALSE(gallery()->tempResultMap());
}

TEST(PGGalleryPhotoData, PicturesOfTooManyPixelsAreRefusedBeforeTheyAreDecoded)
{
    auto jpeg = NSData::dataWithBytes(phototest::encodedPicture("public.jpeg", 64, 48));
    auto heic = cg::encodeHEIF(*phototest::pictureOf(64, 48), 0.8);
    ASSERT_TRUE(heic.ok());
    auto heicData = NSData::dataWithBytes(heic.value());
    auto gif = NSData::dataWithBytes(galleryFilesGIF());
    struct Case {
        const char* what;
        rt::Ref<NSData> data;
        bool heifRoad;
        size_t maximumPixels;
        bool stored;
    };
    const Case cases[] = {
        { "JPEG at the bound", jpeg, false, 64 * 48, true },
        { "JPEG over the bound", jpeg, false, 64 * 48 - 1, false },
        { "HEIC at the bound", heicData, true, 64 * 48, true },
        { "HEIC over the bound", heicData, true, 64 * 48 - 1, false },
        { "HEIC over the bound, compressed", heicData, false, 64 * 48 - 1, false },
        // Kept as it is: never decoded.
        { "GIF over the bound", gif, false, 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = c.heifRoad
            ? PGGalleryPhotoData::heifAsJPEG(c.data, c.maximumPixels)
            : PGGalleryPhotoData::compressedData(c.data, PGGalleryKeepData::No, c.maximumPixels);
        EXPECT_EQ(out != nullptr, c.stored);
    }
}

TEST_F(PGGalleryResultsTest, SeveralItemsAnswerOnceInPickOrderAndTheDismissalWaitsForTheAnswer)
{
    m_photos.writeJPEG("a.jpg", 64, 48);
    m_photos.writeJPEG("b.jpg", 48, 64);
    loadLibrary(R"({"id": "a", "file": "a.jpg", "filename": "A.JPG", "date": 1700000000},
        {"id": "b", "file": "b.jpg", "filename": "B.JPG", "date": 1700000001})");
    pickPhotos({ "b", "a" }, false);
    ASSERT_TRUE(waitForDismissal());
    auto heard = answers();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard.front().pickerShown) << "the picker went before the answer";
    EXPECT_TRUE(heard.front().onMainThread);
    bool multiple = false;
    auto files = answeredFiles(heard.front().json, &multiple);
    ASSERT_TRUE(files);
    EXPECT_EQ(*files,
        (std::vector<std::string> {
            NSURL::fileURLWithPath(paths::join(galleryDir(), "1700000001-compressed-B.JPG"))
                ->absoluteString(),
            NSURL::fileURLWithPath(paths::join(galleryDir(), "1700000000-compressed-A.JPG"))
                ->absoluteString() }));
    EXPECT_TRUE(multiple);
    // The pick is closed once the picker has gone.
    EXPECT_FALSE(gallery()->hasPendingOperation());
    EXPECT_FALSE(gallery()->mOptions());
    EXPECT_FALSE(gallery()->pickerController());
    // A later pick can preselect what was written: the short path was recorded.
    auto again = NSArray::array({ nsstr(files->front()) });
    auto preselected = gallery()->getDefalutSelectedAssetURLs(again.get());
    ASSERT_EQ(preselected.size(), 1u);
    EXPECT_EQ(preselected.front()->identifier(), "b");
}

TEST_F(PGGalleryResultsTest, ItemsWithoutAFileAreSkippedAndThePickStillEnds)
{
    m_photos.writeJPEG("good.jpg", 64, 48);
    m_photos.writeJPEG("gone.jpg", 64, 48);
    m_photos.writeBytes("broken.jpg", { 0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 'J', 'F' });
    loadLibrary(R"({"id": "good", "file": "good.jpg", "filename": "G.JPG", "date": 1700000000},
        {"id": "gone", "file": "gone.jpg", "filename": "X.JPG", "date": 1700000001},
        {"id": "broken", "file": "broken.jpg", "filename": "B.JPG", "date": 1700000002})");
    fs::remove(m_photos.dir() / "gone.jpg");

    struct Case {
        const char* what;
        std::vector<std::string> ids;
        bool original;
        const char* savePath;
        long photos;
        // Files answered, or a bare failure code.
        size_t files;
        int code;
    };
    const Case cases[] = {
        { "data that never loads, compressed", { "gone", "good" }, false, "_doc/gallery_temp/", -1, 1, 0 },
        { "data that never loads, original", { "gone" }, true, "_doc/gallery_temp/", -1, 0, -5 },
        { "data that does not decode", { "broken", "good" }, false, "_doc/gallery_temp/", -1, 1, 0 },
        { "a place pages may not write", { "good" }, true, "_www/", -1, 0, -5 },
        { "a place pages may not write, compressed", { "good" }, false, "_www/", -1, 0, -5 },
        { "no assets", {}, false, "_doc/gallery_temp/", 1, 0, -5 },
        { "no images", { "good" }, false, "_doc/gallery_temp/", 0, 0, -4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearAnswers();
        fs::remove_all(galleryDir());
        useOptions(c.savePath, true);
        pickPhotos(c.ids, c.original, c.photos);
        ASSERT_TRUE(waitForDismissal());
        // Once more round the loop: nothing further is answered.
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        for (const auto& file : expectOneAnswer(c.code, c.files))
            EXPECT_TRUE(fs::is_regular_file(pathOfFileURL(file))) << file;
        // Nothing half-written stays behind.
        if (fs::exists(galleryDir())) {
            for (auto& entry : fs::directory_iterator(galleryDir()))
                EXPECT_NE(entry.path().filename().string().find("G.JPG"), std::string::npos) << entry.path();
        }
    }
}

// The person chose items and the picker handed over none of their pictures: an item kept in the
// cloud means its download failed, and the page hears that; local pictures that cannot be read
// get the bare code, as when nothing was handed over otherwise.
TEST_F(PGGalleryResultsTest, ChosenItemsWithoutPicturesAnswerDownloadFailedOnlyForTheCloud)
{
    m_photos.writeJPEG("cloud.jpg", 64, 48);
    m_photos.writeBytes("broken.jpg", { 0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 'J', 'F' });
    loadLibrary(R"({"id": "cloud", "file": "cloud.jpg", "filename": "C.JPG", "cloud": {"fails": true}},
        {"id": "broken", "file": "broken.jpg", "filename": "B.JPG", "type": "image", "size": [64, 48]})");
    struct Case {
        std::vector<std::string> chosen;
        std::string answer;
    };
    const std::string downloadFailed
        = R"({"status":2,"message":{"code":-4,"message":"Download failed"},"keepCallback":false})";
    const Case cases[] = {
        { { "cloud" }, downloadFailed },
        { { "broken" }, bareFailure(-4) },
        { { "broken", "cloud" }, downloadFailed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.front() + " of " + std::to_string(c.chosen.size()));
        clearAnswers();
        useOptions("_doc/gallery_temp/", true);
        auto picker = showPicker();
        for (const auto& id : c.chosen) {
            auto chosen = asset(id);
            ASSERT_TRUE(chosen) << id;
            picker->addSelectedModel(JZQPAssetModel::modelWithAsset(chosen, JZQPAssetModelMediaTypePhoto));
        }
        gallery()->imagePickerControllerDidFinishPickingPhotos(
            picker.get(), NSMutableArray::array(), NSMutableArray::array(), false, nullptr);
        ASSERT_TRUE(waitForDismissal());
        auto heard = answers();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard.front().json, c.answer);
    }
}

TEST_F(PGGalleryResultsTest, AFailedVideoIsOfferedAgainUntilCancelled)
{
    std::string clip = m_photos.writeMP4("clip.mp4");
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg is needed for the clip";
    std::string kept = m_folder / "clip-kept.mp4";
    fs::copy_file(clip, kept);
    m_photos.writeJPEG("a.jpg", 64, 48);
    loadLibrary(R"({"id": "v", "file": "clip.mp4", "type": "video", "duration": 1, "filename": "MOVIE.MOV"},
        {"id": "a", "file": "a.jpg", "filename": "A.JPG", "date": 1700000000})");

    struct Case {
        const char* what;
        std::vector<std::string> ids;
        // Taps in the alert, in turn; the file comes back before a "Retry" when `restore` says so.
        std::vector<const char*> taps;
        bool restore;
        size_t files;
        int code;
    };
    const Case cases[] = {
        { "retry after the file came back", { "v", "a" }, { "Retry" }, true, 2, 0 },
        { "retry fails again, then cancel", { "v", "a" }, { "Retry", "Cancel" }, false, 1, 0 },
        { "cancel of the only item", { "v" }, { "Cancel" }, false, 0, -5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearAnswers();
        fs::remove_all(galleryDir());
        fs::remove(clip);
        useOptions("_doc/gallery_temp/", true);
        pickPhotos(c.ids, true);
        for (const char* tap : c.taps) {
            ASSERT_TRUE(waitForAlert());
            EXPECT_TRUE(answers().empty());
            EXPECT_TRUE(m_picker->presentingViewController());
            if (c.restore)
                fs::copy_file(kept, clip, fs::copy_options::overwrite_existing);
            ASSERT_TRUE(shownAlert()->tapActionTitled(tap)) << tap;
            dsp::runUntilIdle();
        }
        ASSERT_TRUE(waitForDismissal());
        auto files = expectOneAnswer(c.code, c.files);
        if (c.files == 2 && !files.empty()) {
            EXPECT_EQ(galleryFilesBytes(pathOfFileURL(files.front())), galleryFilesBytes(kept));
        }
        EXPECT_FALSE(shownAlert());
    }
}

TEST_F(PGGalleryResultsTest, ARetryOfAnEarlierAlertIsNoAnswerToANewOne)
{
    if (!loadVideoThatFails())
        GTEST_SKIP() << "ffmpeg is needed for the clip";
    // An earlier alert was answered with Retry.
    gallery()->setBReturyDownload(true);
    pickPhotos({ "v" }, true);
    ASSERT_TRUE(waitForAlert());
    // This one goes without a button of its own: the video is skipped, not exported again.
    shownAlert()->dismissViewController(false);
    dsp::runUntilIdle();
    gallery()->alertViewDidDismissWithButtonIndex(nullptr, 5);
    ASSERT_TRUE(waitForDismissal());
    expectOneAnswer(-5, 0);
}

TEST_F(PGGalleryResultsTest, OnePickedVideoAnswersTheExportersPathOrFailure)
{
    std::string clip = m_photos.writeMP4("clip.mp4");
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg is needed for the clip";
    loadLibrary(
        R"({"id": "v", "file": "clip.mp4", "type": "video", "duration": 1, "filename": "MOVIE.MOV"})");

    struct Case {
        const char* what;
        bool removeFile;
        bool multiple;
        const char* expected;
    };
    const Case cases[] = {
        { "exported", false, false, "" },
        { "export failed", true, true, R"({"status":2,"message":{"code":1,)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearAnswers();
        if (c.removeFile)
            fs::remove(clip);
        useOptions("_doc/gallery_temp/", c.multiple);
        auto picker = showPicker();
        gallery()->imagePickerControllerDidFinishPickingVideo(picker.get(), nullptr, asset("v"), false);
        ASSERT_TRUE(waitForDismissal());
        auto heard = answers();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_TRUE(heard.front().onMainThread);
        if (*c.expected) {
            EXPECT_TRUE(heard.front().json.starts_with(c.expected)) << heard.front().json;
            continue;
        }
        bool multiple = true;
        auto files = answeredFiles(heard.front().json, &multiple);
        ASSERT_TRUE(files && files->size() == 1) << heard.front().json;
        EXPECT_EQ(multiple, c.multiple);
        // The exporter's own text, a file URL for a copy.
        EXPECT_TRUE(files->front().starts_with("file://")) << files->front();
        EXPECT_EQ(galleryFilesBytes(pathOfFileURL(files->front())), galleryFilesBytes(clip));
    }
}

TEST_F(PGGalleryResultsTest, TheSystemPickersPhotoOrMovieBecomesAFile)
{
    std::string movie
        = m_folder.write("movie.mov", std::string("not really a movie, but bytes to copy\0\1\2", 41));
    struct Case {
        const char* what;
        std::string_view mediaType;
        bool image;
        const char* movieURL;
        const char* prefix;
        const char* suffix;
    };
    const Case cases[] = {
        { "photo", kUTTypeImage, true, nullptr, "photo_", ".png" },
        { "movie", kUTTypeMovie, false, "movie", "video_", ".mov" },
        { "photo without its image", kUTTypeImage, false, nullptr, nullptr, nullptr },
        { "movie without its file", kUTTypeMovie, false, nullptr, nullptr, nullptr },
        { "another kind", "public.audio", true, "movie", nullptr, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearAnswers();
        useOptions("_doc/system/", true);
        auto info = NSMutableDictionary::dictionary();
        info->setObject(nsstr(c.mediaType), nsstr(UIImagePickerControllerMediaType));
        if (c.image) {
            auto turned = UIImage::imageWithCGImageScaleOrientation(
                phototest::pictureOf(30, 20), 1, UIImageOrientationRight);
            info->setObject(turned, nsstr(UIImagePickerControllerOriginalImage));
        }
        if (c.movieURL)
            info->setObject(NSURL::fileURLWithPath(movie), nsstr(UIImagePickerControllerMediaURL));
        gallery()->imagePickerControllerDidFinishPickingMediaWithInfo(nullptr, info.get());
        ASSERT_TRUE(waitForAnswer());
        auto heard = answers();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_TRUE(heard.front().onMainThread);
        if (!c.prefix) {
            EXPECT_EQ(heard.front().json, bareFailure(-5));
            continue;
        }
        bool multiple = true;
        auto files = answeredFiles(heard.front().json, &multiple);
        ASSERT_TRUE(files && files->size() == 1) << heard.front().json;
        EXPECT_FALSE(multiple);
        std::string path = pathOfFileURL(files->front());
        std::string name = fs::path(path).filename().string();
        EXPECT_TRUE(name.starts_with(c.prefix) && name.ends_with(c.suffix)) << name;
        std::string bytes = galleryFilesBytes(path);
        if (c.image) {
            auto header = cg::readImageHeader(
                std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            ASSERT_TRUE(header.ok());
            // Stored upright: the quarter turn is in the pixels.
            EXPECT_EQ(header.value().format, cg::ImageFormat::PNG);
            EXPECT_EQ(header.value().width, 20u);
            EXPECT_EQ(header.value().height, 30u);
        } else {
            EXPECT_EQ(bytes, galleryFilesBytes(movie));
            // Copied beside the file and renamed into place: nothing of the copy stays.
            EXPECT_FALSE(fs::exists(path + ".partial"));
        }
    }
}

} // namespace

// ---- Stored pictures of the window (refresh with ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).

TEST_F(PGGalleryResultsTest, TheDownloadFailedAlertAsStored)
{
    if (!loadVideoThatFails())
        GTEST_SKIP() << "ffmpeg is needed for the clip";
    pickPhotos({ "v" }, true);
    ASSERT_TRUE(waitForAlert());
    dsp::advance(1s);
    auto path = m_folder / "gallery-download-failed.snapshot.png";
    ASSERT_TRUE(UIKitDriver::snapshot(path, window.get(), 1));
    auto shot = UIImage::imageWithContentsOfFile(path);
    ASSERT_TRUE(shot);
    auto expected = (fs::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "gallery-download-failed.png").string();
    auto result = cg::compareWithExpectedPNG(*shot->CGImage(), expected);
    EXPECT_TRUE(result.matched) << result.message;
    ASSERT_TRUE(shownAlert()->tapActionTitled("Cancel"));
    ASSERT_TRUE(waitForDismissal());
}
