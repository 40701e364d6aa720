// The gallery plug-in's save driven in-process: a frame over a web engine without pages calls it
// with arguments written as JSON, over a photo library of a fresh folder whose status and failures
// the test sets; every answer is heard, and what save added is read from the library.
#include "plugins/capture/GalleryFixture_test.h"
#include "plugins/capture/PGGallery.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDLOG.h"
#include "platform/photos/ALAssetsLibrary.h"
#include "platform/photos/PHError.h"
#include "platform/photos/PhotosFixture_test.h"
#include "platform/uikit/LocalServer_test.h"
#include "platform/uikit/UIDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Virtual time: long enough for a video probe or a refused connection on a loaded machine.
constexpr auto kGallerySaveDeadline = 600s;

// What an answer says: its status, and the code and text of a failure or the path of a success.
struct GallerySaveOutcome {
    long status { 0 };
    long code { 0 };
    std::string message;
    std::string path;
};

GallerySaveOutcome gallerySaveOutcomeOf(const std::string& json)
{
    GallerySaveOutcome outcome;
    auto parsed = NSJSONSerialization::JSONObjectWithData(json);
    auto record = parsed.ok() ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
    if (!record)
        return outcome;
    if (auto status = rt::dynamicCast<NSNumber>(record->objectForKey("status")))
        outcome.status = status->longValue();
    auto message = rt::dynamicCast<NSDictionary>(record->objectForKey("message"));
    if (!message)
        return outcome;
    if (auto code = rt::dynamicCast<NSNumber>(message->objectForKey("code")))
        outcome.code = code->longValue();
    if (auto text = rt::dynamicCast<NSString>(message->objectForKey("message")))
        outcome.message = text->utf8();
    if (auto path = rt::dynamicCast<NSString>(message->objectForKey("path")))
        outcome.path = path->utf8();
    return outcome;
}

std::string gallerySaveBytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PGGallerySaveTest : public ::testing::Test {
protected:
    PGGallerySaveTest() { photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized); }
    ~PGGallerySaveTest() override
    {
        settle();
        UIDevice::resetForTests();
    }

    rt::Ref<PGGallery> gallery() { return m_gallery.gallery(); }
    rt::Ref<PGMethod> method(std::string_view json) { return m_gallery.method("save", json); }
    void save(std::string_view json)
    {
        EXPECT_TRUE(gallery()->execMethod(method(json))) << json;
        settle();
    }
    static void settle() { gallerytest::GalleryPage::settle(); }
    std::vector<std::string> answersTo(const std::string& callbackId)
    {
        return m_gallery.answersTo(callbackId);
    }
    size_t answerCount() { return m_gallery.answerCount(); }
    // The one answer to `callbackId`, waited for; a second answer fails the test.
    GallerySaveOutcome onlyAnswerTo(const std::string& callbackId)
    {
        dsp::runUntil(dsp::Clock::now() + kGallerySaveDeadline, [&] {
            phototest::drainLibraryQueue();
            return !answersTo(callbackId).empty();
        });
        settle();
        auto answers = answersTo(callbackId);
        EXPECT_EQ(answers.size(), 1u) << callbackId;
        return answers.empty() ? GallerySaveOutcome {} : gallerySaveOutcomeOf(answers.front());
    }
    // A file in the application's documents ("_doc/NAME"); its system path.
    std::string writeDocument(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        auto path = PTPathUtil::absolutePath("_doc/" + name, m_app.get());
        EXPECT_TRUE(path) << name;
        if (!path)
            return {};
        std::filesystem::create_directories(std::filesystem::path(*path).parent_path());
        std::ofstream(*path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return *path;
    }
    std::string writeDocument(const std::string& name, std::string_view text)
    {
        return writeDocument(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The assets the library holds now.
    static std::vector<photos::AssetRecord> assets() { return photos::allAssetRecords(); }
    static std::string quoted(const std::string& text)
    {
        std::string out = "\"";
        for (char c : text)
            out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        return out + "\"";
    }
    static std::string text(const char* key)
    {
        return JZLocalizable::devLocalizedStringForKey(nsstr(key))->utf8();
    }
    std::string baseText(long long code) { return gallery()->errorMsgWithCode(code)->utf8(); }

    phototest::PhotosFixture m_photos;
    gallerytest::GalleryPage m_gallery { "gallerysave", m_photos.home() / "www" };
    rt::Ref<QNDCoreAppContext> m_app = m_gallery.app();
};

TEST_F(PGGallerySaveTest, PathsAreSavedAsTheyAreWrittenWhateverTheirCharacters)
{
    auto jpeg = phototest::encodedPicture("public.jpeg", 64, 48);
    // Every name is written as a file, and one that looks like its own escape stands beside the
    // name it would decode to, so a path that is escaped or decoded on the way saves the wrong file.
    struct Case {
        const char* name;
        // The text the page sends; "@" stands for the file's system path, "&" for its file URL.
        std::string given;
    };
    const Case cases[] = {
        { "plain.jpg", "_doc/plain.jpg" },
        { "a b%.jpg", "_doc/a b%.jpg" },
        { "Fotó 100%25.jpg", "_doc/Fotó 100%25.jpg" },
        { "abs space%.jpg", "@" },
        { "url name.jpg", "&" },
    };
    writeDocument("Fotó 100%.jpg", "the decoded name's file is no picture");
    writeDocument("a%20b%25.jpg", "the escaped name's file is no picture");
    int index = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::string path = writeDocument(each.name, jpeg);
        std::string given = each.given;
        if (given == "@")
            given = path;
        else if (given == "&")
            given = NSURL::fileURLWithPath(path)->absoluteString();
        std::string callbackId = "cb" + std::to_string(index++);
        auto before = assets().size();
        save("[" + quoted(given) + ", " + quoted(callbackId) + "]");
        auto outcome = onlyAnswerTo(callbackId);
        EXPECT_EQ(outcome.status, 1) << outcome.message;
        EXPECT_EQ(outcome.path, NSURL::fileURLWithPath(path)->absoluteString());
        auto now = assets();
        ASSERT_EQ(now.size(), before + 1);
        EXPECT_EQ(now.back().mediaType, PHAssetMediaTypeImage);
        EXPECT_EQ(now.back().filename.value_or(""), each.name);
        EXPECT_EQ(gallerySaveBytesOf(now.back().file), gallerySaveBytesOf(path));
    }
}

TEST_F(PGGallerySaveTest, AFileWithAVideoTrackIsAddedAsAVideoAndAnythingElseAsAPicture)
{
    std::string movie = m_photos.writeMP4("clip.mp4");
    if (movie.empty())
        GTEST_SKIP() << "no ffmpeg";
    auto place = [&](const std::string& made, const char* name) {
        std::filesystem::copy_file(
            made, writeDocument(name, ""), std::filesystem::copy_options::overwrite_existing);
    };
    place(movie, "clip.mp4");
    std::string sound = m_photos.dir() / "tone.m4a";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=1 -c:a aac '"
                  + sound + "' </dev/null")
                              .c_str()),
        0);
    place(sound, "tone.m4a");
    // A HEIC picture is an ISO media file as an MP4 is, yet holds no track.
    std::string heic = m_photos.dir() / "photo.heic";
    ASSERT_EQ(std::system(("vips black '" + heic + "' 24 16 --bands 3").c_str()), 0);
    place(heic, "photo.heic");
    struct Case {
        const char* path;
        long status;
        long code;
        PHAssetMediaType type;
    };
    const Case cases[] = {
        { "_doc/clip.mp4", 1, 0, PHAssetMediaTypeVideo },
        { "_doc/photo.heic", 1, 0, PHAssetMediaTypeImage },
        // A sound alone has no picture: offered as a picture, the library refuses it.
        { "_doc/tone.m4a", 2, 3302, PHAssetMediaTypeUnknown },
    };
    int index = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path);
        std::string callbackId = "media" + std::to_string(index++);
        auto before = assets().size();
        save("[" + quoted(each.path) + ", " + quoted(callbackId) + "]");
        auto outcome = onlyAnswerTo(callbackId);
        EXPECT_EQ(outcome.status, each.status) << outcome.message;
        EXPECT_EQ(outcome.code, each.code);
        if (each.status != 1) {
            EXPECT_EQ(assets().size(), before);
            continue;
        }
        ASSERT_EQ(assets().size(), before + 1);
        EXPECT_EQ(assets().back().mediaType, each.type);
    }
}

TEST_F(PGGallerySaveTest, EachFailureAnswersItsCodeAndAddsNothing)
{
    writeDocument("no-picture.jpg", "these bytes are no picture");
    writeDocument("fine.jpg", phototest::encodedPicture("public.jpeg", 16, 16));
    struct Case {
        const char* name;
        const char* arguments;
        PHAuthorizationStatus status;
        long code;
        // The failure's text: a developer text by key, else the base's text for the code.
        const char* key;
    };
    const Case cases[] = {
        { "empty path", R"(["", "cb"])", PHAuthorizationStatusAuthorized, -3, nullptr },
        { "path that is no text", R"([42, "cb"])", PHAuthorizationStatusAuthorized, -3, nullptr },
        { "null path", R"([null, "cb"])", PHAuthorizationStatusAuthorized, -3, nullptr },
        { "page path climbing out", R"(["_doc/../../../etc/hostname", "cb"])",
            PHAuthorizationStatusAuthorized, -3, nullptr },
        { "system path outside the application", R"(["/etc/hostname", "cb"])",
            PHAuthorizationStatusAuthorized, -3, nullptr },
        { "file URL outside the application", R"(["file:///etc/hostname", "cb"])",
            PHAuthorizationStatusAuthorized, -3, nullptr },
        { "restricted", R"(["_doc/fine.jpg", "cb"])", PHAuthorizationStatusRestricted, 1,
            "No access: PHAuthorizationStatusRestricted" },
        { "denied", R"(["_doc/fine.jpg", "cb"])", PHAuthorizationStatusDenied, 2,
            "No access: PHAuthorizationStatusDenied" },
        { "bytes that are no picture", R"(["_doc/no-picture.jpg", "cb"])", PHAuthorizationStatusAuthorized,
            3302, nullptr },
        { "missing file", R"(["_doc/missing.jpg", "cb"])", PHAuthorizationStatusAuthorized, 3303, nullptr },
    };
    int index = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        photos::setAuthorizationStatus(each.status);
        std::string arguments = each.arguments;
        std::string callbackId = "fail" + std::to_string(index++);
        arguments.replace(arguments.find("\"cb\""), 4, quoted(callbackId));
        save(arguments);
        auto outcome = onlyAnswerTo(callbackId);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.code, each.code);
        if (each.key) {
            EXPECT_EQ(outcome.message, text(each.key));
        } else if (each.code < 0) {
            EXPECT_EQ(outcome.message, baseText(each.code));
        }
        EXPECT_TRUE(assets().empty());
    }
}

// A save that left out its path still answers the page's callback id, now in the path's place.
TEST_F(PGGallerySaveTest, ASaveWithoutItsPathAnswersThePagesCallback)
{
    writeDocument("fine.jpg", phototest::encodedPicture("public.jpeg", 16, 16));
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    save(R"(["vorn_cb_1"])");
    // Answered at once: nothing is asked of the library for a call without its path.
    auto answers = answersTo("vorn_cb_1");
    ASSERT_EQ(answers.size(), 1u);
    auto outcome = gallerySaveOutcomeOf(answers.front());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.code, -3);
    EXPECT_EQ(outcome.message, "an argument is missing: the callback id goes at index 1");
    EXPECT_TRUE(assets().empty());
}

TEST_F(PGGallerySaveTest, AFailedChangeIsAFailureWithOrWithoutAnError)
{
    writeDocument("fine.jpg", phototest::encodedPicture("public.jpeg", 16, 16));
    // The library's own error passes through; a failure without one is the base's -1 and text.
    struct Case {
        bool withError;
        long code;
        std::string message;
    };
    const Case cases[] = {
        { true, PHPhotosErrorInternalError,
            photos::error(PHPhotosErrorInternalError)->localizedDescription()->utf8() },
        { false, -1, baseText(-1) },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.withError);
        photos::failNextChange(each.withError);
        std::string callbackId = each.withError ? "with" : "without";
        save(R"(["_doc/fine.jpg", ")" + callbackId + "\"]");
        auto outcome = onlyAnswerTo(callbackId);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.code, each.code);
        EXPECT_EQ(outcome.message, each.message);
        EXPECT_TRUE(assets().empty());
    }
}

TEST_F(PGGallerySaveTest, ShortOrOddArgumentsAreDroppedWithoutAnAnswer)
{
    writeDocument("fine.jpg", phototest::encodedPicture("public.jpeg", 16, 16));
    for (const char* arguments : { "[]", R"(["_doc/fine.jpg"])", R"(["_doc/fine.jpg", 7])",
             R"(["_doc/fine.jpg", null])", R"(["_doc/fine.jpg", {"id": "cb"}])" }) {
        SCOPED_TRACE(arguments);
        save(arguments);
        EXPECT_EQ(answerCount(), 0u);
        EXPECT_TRUE(assets().empty());
    }
}

TEST_F(PGGallerySaveTest, AnUndeterminedStatusAsksOnceAndGoesOnAsTheAnswerSays)
{
    writeDocument("fine.jpg", phototest::encodedPicture("public.jpeg", 16, 16));
    struct Case {
        const char* name;
        photos::PromptAnswer prompt;
        // Answered by the test while the prompt waits (under Ask).
        PHAuthorizationStatus pendingAnswer;
        long status;
        long code;
    };
    const Case cases[] = {
        { "granted", photos::PromptAnswer::Grant, PHAuthorizationStatusNotDetermined, 1, 0 },
        { "limited", photos::PromptAnswer::Limited, PHAuthorizationStatusNotDetermined, 1, 0 },
        { "refused", photos::PromptAnswer::Deny, PHAuthorizationStatusNotDetermined, 2, 2 },
        { "answered later", photos::PromptAnswer::Ask, PHAuthorizationStatusAuthorized, 1, 0 },
        // A prompt that leaves the status open is answered, not asked again forever.
        { "left open", photos::PromptAnswer::Ask, PHAuthorizationStatusNotDetermined, 2, -3 },
    };
    int index = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        photos::setAuthorizationStatus(PHAuthorizationStatusNotDetermined);
        photos::setPromptAnswer(each.prompt);
        auto prompts = photos::authorizationPromptCount();
        auto before = assets().size();
        std::string callbackId = "ask" + std::to_string(index++);
        save(R"(["_doc/fine.jpg", ")" + callbackId + "\"]");
        if (each.prompt == photos::PromptAnswer::Ask) {
            EXPECT_TRUE(answersTo(callbackId).empty());
            EXPECT_TRUE(photos::answerPendingAuthorization(each.pendingAnswer));
            // The answer arrives on the library queue; the save goes on only on main, where the
            // page's frame and application are written.
            phototest::drainLibraryQueue();
            EXPECT_TRUE(answersTo(callbackId).empty());
            EXPECT_EQ(assets().size(), before);
        }
        auto outcome = onlyAnswerTo(callbackId);
        EXPECT_EQ(outcome.status, each.status) << outcome.message;
        EXPECT_EQ(outcome.code, each.code);
        EXPECT_EQ(photos::authorizationPromptCount(), prompts + 1);
    }
}

TEST_F(PGGallerySaveTest, StatusesItCannotActOnAnswerMinusThreeOnEverySystemLevel)
{
    writeDocument("fine.jpg", phototest::encodedPicture("public.jpeg", 16, 16));
    struct Case {
        const char* version;
        long status;
        long answer;
        long code;
    };
    const Case cases[] = {
        { "13.7", 9, 2, -3 },
        { "17.0", 9, 2, -3 },
        { "17.0", -1, 2, -3 },
        // Limited access is a status of OS 14 and later only.
        { "13.7", PHAuthorizationStatusLimited, 2, -3 },
        { "17.0", PHAuthorizationStatusLimited, 1, 0 },
    };
    int index = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.version) + " status " + std::to_string(each.status));
        UIDevice::currentDevice()->setSystemVersion(each.version);
        std::string callbackId = "status" + std::to_string(index++);
        auto call = method(R"(["_doc/fine.jpg", ")" + callbackId + "\"]");
        gallery()->parsePHAuthorizationStatusAOperation(
            static_cast<PHAuthorizationStatus>(each.status), call.get());
        auto outcome = onlyAnswerTo(callbackId);
        EXPECT_EQ(outcome.status, each.answer);
        EXPECT_EQ(outcome.code, each.code);
    }
}

TEST_F(PGGallerySaveTest, LimitedAccessIsNotedInTheLogAndSaves)
{
    writeDocument("fine.jpg", phototest::encodedPicture("public.jpeg", 16, 16));
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    save(R"(["_doc/fine.jpg", "limited"])");
    EXPECT_EQ(onlyAnswerTo("limited").status, 1);
    auto lines = QNDLOG::sharedLogger()->debugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                  text("User has authorized this application for limited photo library access")),
        lines.end());
    // What the application adds stays visible to it under limited access.
    ASSERT_EQ(assets().size(), 1u);
    EXPECT_TRUE(photos::isVisible(assets().front().localIdentifier));
}

TEST(PGGallerySaveURLTest, TheURLTestTakesALetterSchemeAndNoWhiteSpace)
{
    const std::pair<const char*, bool> cases[] = {
        { "http://127.0.0.1/a.jpg", true },
        { "HTTPS://host/a.jpg?x=1#y", true },
        { "file:///tmp/a.jpg", true },
        { "custom://", true },
        // Characters between "Z" and "a" are no letters.
        { "a_b://host/a.jpg", false },
        { "[://host", false },
        { "x^y://host", false },
        { "1http://host", false },
        { "://host", false },
        { "http://host/a b.jpg", false },
        { "http://host/a\tb.jpg", false },
        { " http://host/a.jpg", false },
        { "http:/host/a.jpg", false },
        { "_doc/a.jpg", false },
        { "", false },
    };
    for (const auto& [given, valid] : cases)
        EXPECT_EQ(PGGallery::isValidUrl(nsstr(given).get()), valid) << given;
    EXPECT_FALSE(PGGallery::isValidUrl(nullptr));
}

TEST_F(PGGallerySaveTest, ALoadedImageIsWrittenUprightThroughTheAssetsLibrary)
{
    // Stored 40 x 30, shown turned a quarter: the library must hold it as shown.
    auto turned
        = UIImage::imageWithCGImageScaleOrientation(phototest::pictureOf(40, 30), 1, UIImageOrientationRight);
    auto bytes = phototest::encodedPicture("public.png", 20, 10);
    struct Case {
        const char* name;
        rt::Id loaded;
        // Scripted failure of the write: none, with an error, without one.
        int failure;
        long status;
        // The failure's code: the assets library's write error, or the base's -1 without one.
        long code;
        long width;
        long height;
    };
    const Case cases[] = {
        { "picture", rt::Id(turned), 0, 1, 0, 30, 40 },
        { "data", rt::Id(NSData::dataWithBytes(bytes)), 0, 1, 0, 20, 10 },
        { "failed write with an error", rt::Id(turned), 1, 2, ALAssetsLibraryWriteFailedError, 0, 0 },
        { "failed write without an error", rt::Id(turned), 2, 2, -1, 0, 0 },
    };
    int index = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        if (each.failure)
            photos::failNextChange(each.failure == 1);
        std::string callbackId = "loaded" + std::to_string(index++);
        auto before = assets().size();
        auto context = NSDictionary::dictionary({ { nsstr("cbid"), nsstr(callbackId) },
            { nsstr("alasslib"), rt::Id(rt::make<ALAssetsLibrary>()) } });
        gallery()->imageLoaded(each.loaded, rt::Id(context));
        auto outcome = onlyAnswerTo(callbackId);
        EXPECT_EQ(outcome.status, each.status) << outcome.message;
        EXPECT_EQ(outcome.code, each.code);
        if (each.status != 1) {
            EXPECT_EQ(assets().size(), before);
            continue;
        }
        EXPECT_TRUE(outcome.path.starts_with("assets-library://asset/")) << outcome.path;
        ASSERT_EQ(assets().size(), before + 1);
        EXPECT_EQ(assets().back().pixelWidth, each.width);
        EXPECT_EQ(assets().back().pixelHeight, each.height);
    }
    // Without a context, or with something that is no picture, nothing happens.
    auto library = rt::make<ALAssetsLibrary>();
    gallery()->imageLoaded(rt::Id(turned), nullptr);
    gallery()->imageLoaded(rt::Id(nsstr("no picture")),
        rt::Id(NSDictionary::dictionary(
            { { nsstr("cbid"), nsstr("odd") }, { nsstr("alasslib"), rt::Id(library) } })));
    settle();
    EXPECT_TRUE(answersTo("odd").empty());
}

TEST_F(PGGallerySaveTest, ARemoteTurnedPhotoIsSavedAsItIsShown)
{
    // Stored 80 x 60 with EXIF orientation 6 (shown turned a quarter, 60 x 80): through the engine's
    // loader the picture keeps its orientation, and the written bitmap, which has no metadata, must
    // carry the turn in its pixels.
    auto jpeg = phototest::encodedPicture("public.jpeg", 80, 60, 6);
    std::string body(jpeg.begin(), jpeg.end());
    LocalServer server;
    server.server().Get("/turned photo.jpg", [&body](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "image/jpeg");
    });
    save("[" + quoted(server.url("/turned photo.jpg")) + R"(, "turned"])");
    auto outcome = onlyAnswerTo("turned");
    EXPECT_EQ(outcome.status, 1) << outcome.message;
    EXPECT_TRUE(outcome.path.starts_with("assets-library://asset/")) << outcome.path;
    ASSERT_EQ(assets().size(), 1u);
    EXPECT_EQ(assets().front().pixelWidth, 60);
    EXPECT_EQ(assets().front().pixelHeight, 80);
}

TEST_F(PGGallerySaveTest, ARemoteImageThatCannotBeLoadedIsAFailedSave)
{
    // Nothing listens on port 1 of this machine: the loader fails at once.
    save(R"(["http://127.0.0.1:1/photo with space.jpg", "remote"])");
    auto outcome = onlyAnswerTo("remote");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.code, -3);
    EXPECT_TRUE(assets().empty());
}

} // namespace
