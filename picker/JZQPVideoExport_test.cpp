// The manager's video export over a library folder the tests write (clips made by the ffmpeg
// command line): output names, the copy, the compression and the slow-motion rendering, each
// failure with its message and error, hostile file names and save paths, and exports in turn.
#include "picker/JZQPImageManager.h"
#include "platform/avfoundation/AVAssetExportSession.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/photos/PhotosFixture_test.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// What one export answered, from whichever thread.
struct JZQPExportHeard final {
    std::mutex lock;
    int answers { 0 };
    std::string path;
    std::string message;
    std::string errorDomain;
    long errorCode { 0 };
    std::string errorReason;
    bool failed { false };

    JZQPImageManager::VideoSuccess success()
    {
        return [this](NSString* written) {
            std::lock_guard guard(lock);
            ++answers;
            path = written ? written->utf8() : "(none)";
        };
    }
    JZQPImageManager::VideoFailure failure()
    {
        return [this](NSString* text, NSError* error) {
            std::lock_guard guard(lock);
            ++answers;
            failed = true;
            message = text ? text->utf8() : "(none)";
            if (error) {
                errorDomain = error->domain()->utf8();
                errorCode = error->code();
                auto info = error->userInfo();
                auto reason = info ? rt::dynamicCast<NSString>(info->objectForKey("reason")) : nullptr;
                errorReason = reason ? reason->utf8() : "";
            }
        };
    }
    bool answered()
    {
        std::lock_guard guard(lock);
        return answers > 0;
    }
};

std::string jzqpFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// ffprobe's answer for a file: its container names and the codec of its first video stream.
std::string jzqpProbe(const std::string& path)
{
    std::string command
        = "ffprobe -v error -select_streams v:0 -show_entries format=format_name:stream=codec_name "
          "-of default=nw=1:nk=1 '"
        + path + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

class JZQPVideoExportTest : public ::testing::Test {
protected:
    JZQPVideoExportTest()
    {
        photos::resetImageRequestsForTests();
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        JZQPImageManager::setVideoRandomForTesting([] { return 4242u; });
        useOptions("_documents/out/", false);
    }
    ~JZQPVideoExportTest() override
    {
        photos::waitForImageRequests(60);
        dsp::runUntilIdle();
        manager->setOption(nullptr);
        manager->setFilename(nullptr);
        manager->setExportAppContext(nullptr);
        JZQPImageManager::setVideoRandomForTesting(nullptr);
        photos::resetImageRequestsForTests();
    }

    void useOptions(std::string_view savePath, bool compress)
    {
        auto option = rt::make<PGGalleryOption>();
        option->setSavePath(savePath.data() ? nsstr(savePath) : nullptr);
        option->setVideoCompress(compress);
        manager->setOption(option);
    }
    // The library: the clip under each of `names` (file name, slow motion) as assets "v0", "v1"…
    void loadClips(const std::vector<std::pair<std::string, bool>>& names)
    {
        std::string clip = m_photos.writeMP4("clip.mp4");
        ASSERT_FALSE(clip.empty());
        std::string assets;
        for (size_t i = 0; i < names.size(); ++i) {
            assets += std::string(i ? "," : "") + R"({"id": "v)" + std::to_string(i)
                + R"(", "file": "clip.mp4", "type": "video", "duration": 1, "filename": )"
                + jsonText(names[i].first) + (names[i].second ? R"(, "subtypes": 131072})" : "}");
        }
        m_photos.writeManifest(R"({"assets": [)" + assets
            + R"(], "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
        ASSERT_EQ(m_photos.load(), "");
    }
    static std::string jsonText(const std::string& text)
    {
        std::string out = "\"";
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out + "\"";
    }
    static rt::Ref<PHAsset> asset(const std::string& id)
    {
        return PHAsset::fetchAssetsWithLocalIdentifiers({ id }, nullptr)->at<PHAsset>(0);
    }
    // Pumps main until every export named has answered (virtual time; the work runs on threads).
    static bool waitFor(std::initializer_list<JZQPExportHeard*> heard)
    {
        return dsp::runUntil(dsp::Clock::now() + 600s, [&] {
            for (auto* one : heard)
                if (!one->answered())
                    return false;
            return true;
        });
    }
    void exportAsset(const rt::Object* object, JZQPExportHeard& heard)
    {
        manager->getVideoOutputPathWithAsset(object, heard.success(), heard.failure());
    }
    std::string outDir() const { return paths::join(paths::documentsDirectory(), "out"); }
    // Every regular file below the home directory but the library's own and the temporary ones.
    std::vector<std::string> writtenFiles() const
    {
        std::vector<std::string> files;
        std::string home = paths::homeDirectory();
        for (auto& entry : fs::recursive_directory_iterator(home)) {
            std::string path = entry.path().string();
            if (!entry.is_regular_file() || path.starts_with(paths::libraryDirectory())
                || path.starts_with(paths::temporaryDirectory()))
                continue;
            files.push_back(path);
        }
        return files;
    }

    dsp::VirtualClockScope m_clock;
    phototest::PhotosFixture m_photos;
    rt::Ref<JZQPImageManager> manager = JZQPImageManager::manager();
};

TEST_F(JZQPVideoExportTest, OutputNamesComeFromTheStemOrTheClock)
{
    // The virtual calendar starts at 2024-01-01T00:00:00Z: 1704067200000 ms; 4242 % 100 is 42.
    struct Case {
        const char* filename;
        bool compress;
        const char* expected;
    };
    const Case cases[] = {
        { "IMG_0001.MOV", false, "IMG_0001_origin.mp4" },
        { "IMG_0001.MOV", true, "IMG_0001_compressMedium.mp4" },
        { "clip.final.mov", false, "clip_origin.mp4" },
        { ".hidden", false, "_origin.mp4" },
        { "noextension", false, "170406720000042_origin.mp4" },
        { "noextension", true, "170406720000042_compressMedium.mp4" },
        { "", false, "170406720000042_origin.mp4" },
        { nullptr, true, "170406720000042_compressMedium.mp4" },
    };
    for (const auto& c : cases) {
        auto name = c.filename ? nsstr(c.filename) : nullptr;
        EXPECT_EQ(JZQPImageManager::videoOutputFileName(name.get(), c.compress)->utf8(), c.expected)
            << (c.filename ? c.filename : "(none)") << " compress=" << c.compress;
    }
}

TEST_F(JZQPVideoExportTest, ACopyAnswersAFileURLOfTheUnchangedMovie)
{
    loadClips({ { "IMG_0001.MOV", false } });
    JZQPExportHeard heard;
    exportAsset(asset("v0").get(), heard);
    ASSERT_TRUE(waitFor({ &heard }));
    std::string expected = paths::join(outDir(), "IMG_0001_origin.mp4");
    EXPECT_FALSE(heard.failed) << heard.message;
    EXPECT_EQ(heard.path, "file://" + expected);
    EXPECT_EQ(jzqpFileBytes(expected), jzqpFileBytes(m_photos.dir() / "clip.mp4"));
    EXPECT_EQ(manager->filename()->utf8(), "IMG_0001.MOV");

    // The same save path again: a directory gives the copy a free name beside the first.
    JZQPExportHeard again;
    exportAsset(asset("v0").get(), again);
    ASSERT_TRUE(waitFor({ &again }));
    EXPECT_EQ(again.path, "file://" + paths::join(outDir(), "IMG_0001_origin_1.mp4"));
}

TEST_F(JZQPVideoExportTest, CompressionAnswersTheCompressorsPlainPath)
{
    loadClips({ { "IMG_0002.MOV", false } });
    useOptions("_documents/out/", true);
    JZQPExportHeard heard;
    exportAsset(asset("v0").get(), heard);
    ASSERT_TRUE(waitFor({ &heard }));
    std::string expected = paths::join(outDir(), "IMG_0002_compressMedium.mp4");
    EXPECT_FALSE(heard.failed) << heard.message;
    EXPECT_EQ(heard.path, expected);
    EXPECT_NE(jzqpProbe(expected).find("h264"), std::string::npos);
}

TEST_F(JZQPVideoExportTest, SlowMotionIsRenderedToAnMPEG4InTheTemporaryFolderFirst)
{
    loadClips({ { "SLOMO.MOV", true } });
    JZQPExportHeard heard;
    exportAsset(asset("v0").get(), heard);
    ASSERT_TRUE(waitFor({ &heard }));
    std::string rendered = paths::join(paths::temporaryDirectory(), "4242video.mp4");
    std::string expected = paths::join(outDir(), "SLOMO_origin.mp4");
    EXPECT_FALSE(heard.failed) << heard.message;
    EXPECT_EQ(heard.path, "file://" + expected);
    EXPECT_NE(jzqpProbe(expected).find("mp4"), std::string::npos) << jzqpProbe(expected);
    EXPECT_NE(jzqpProbe(expected).find("h264"), std::string::npos);
    // The copy is the rendered movie, which stays where it was rendered.
    EXPECT_EQ(jzqpFileBytes(expected), jzqpFileBytes(rendered));
}

TEST_F(JZQPVideoExportTest, EveryFailureAnswersOnceWithItsMessageAndError)
{
    loadClips({ { "A.MOV", false }, { "SLOW.MOV", true } });
    m_photos.writeManifest(R"({"assets": [
        {"id": "v0", "file": "clip.mp4", "type": "video", "filename": "A.MOV"},
        {"id": "v1", "file": "clip.mp4", "type": "video", "filename": "SLOW.MOV", "subtypes": 131072},
        {"id": "gone", "file": "gone.mp4", "type": "video", "filename": "GONE.MOV"}]})");
    ASSERT_EQ(m_photos.load(), "");
    fs::create_directories(outDir());
    std::ofstream(paths::join(outDir(), "taken.mp4")) << "page's own file";

    struct Case {
        const char* what;
        std::function<rt::Ref<rt::Object>()> object;
        std::function<void()> arrange;
        const char* savePath;
        bool compress;
        const char* message;
        const char* domain;
        long code;
    };
    const Case cases[] = {
        { "no library asset", [] { return rt::Ref<rt::Object>(nsstr("v0")); }, nullptr, "_documents/out/",
            false, "Video export failed", "gallery", -100 },
        { "nothing at all", [] { return rt::Ref<rt::Object>(); }, nullptr, "_documents/out/", false,
            "Video export failed", "gallery", -100 },
        { "file gone from the library", [] { return rt::Ref<rt::Object>(asset("gone")); }, nullptr,
            "_documents/out/", false, "Video export failed", "gallery", -100 },
        { "no rendering session", [] { return rt::Ref<rt::Object>(asset("v1")); },
            [] { AVAssetExportSession::refuseNextExportSessionForTesting(); }, "_documents/out/", false,
            "Video export failed", "gallery", -100 },
        { "rendering fails", [] { return rt::Ref<rt::Object>(asset("v1")); },
            [] { AVAssetExportSession::refuseNextExportForTesting(NSError::error("test", 7)); },
            "_documents/out/", false, "Video export failed", "gallery", -100 },
        { "copy onto a file", [] { return rt::Ref<rt::Object>(asset("v0")); }, nullptr,
            "_documents/out/taken.mp4", false, "Video export failed", "NSCocoaErrorDomain", 516 },
        { "save path outside the roots", [] { return rt::Ref<rt::Object>(asset("v0")); }, nullptr, "/etc/",
            false, "Video export failed", "", 0 },
        { "compression below a file", [] { return rt::Ref<rt::Object>(asset("v0")); }, nullptr,
            "_documents/out/taken.mp4/named.mp4", true, "Video compressd failed", "", 0 },
        { "compression to nowhere", [] { return rt::Ref<rt::Object>(asset("v0")); }, nullptr, "/etc/", true,
            "Video compressd failed", "", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useOptions(c.savePath, c.compress);
        if (c.arrange)
            c.arrange();
        auto before = writtenFiles();
        JZQPExportHeard heard;
        auto object = c.object();
        exportAsset(object.get(), heard);
        ASSERT_TRUE(waitFor({ &heard }));
        photos::waitForImageRequests(60);
        dsp::runUntilIdle();
        EXPECT_EQ(heard.answers, 1);
        EXPECT_TRUE(heard.failed);
        EXPECT_EQ(heard.message, c.message);
        EXPECT_EQ(heard.errorDomain, c.domain);
        EXPECT_EQ(heard.errorCode, c.code);
        if (c.code == -100) {
            EXPECT_EQ(heard.errorReason, "unknown format");
        }
        EXPECT_EQ(writtenFiles(), before);
    }
    EXPECT_EQ(jzqpFileBytes(paths::join(outDir(), "taken.mp4")), "page's own file");
}

TEST_F(JZQPVideoExportTest, HostileFileNamesStayInsideTheSavePath)
{
    const std::string longName = std::string(300, 'n') + ".mov";
    const std::vector<std::pair<std::string, bool>> names = {
        { "../x.mov", false },
        { "a/b.mov", false },
        { std::string("x\0y.mov", 7), false },
        { longName, false },
        { "/../../etc/passwd", false },
        { "..", true },
    };
    loadClips(names);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        JZQPExportHeard heard;
        exportAsset(asset("v" + std::to_string(i)).get(), heard);
        ASSERT_TRUE(waitFor({ &heard }));
        ASSERT_FALSE(heard.failed) << heard.message;
        ASSERT_TRUE(heard.path.starts_with("file://"));
        fs::path written(heard.path.substr(7));
        EXPECT_EQ(written.parent_path().string(), outDir());
        EXPECT_TRUE(written.filename().string().ends_with(".mp4"));
        EXPECT_LE(written.filename().string().size(), 255u);
        EXPECT_TRUE(fs::is_regular_file(written));
    }
    for (const auto& file : writtenFiles())
        EXPECT_TRUE(file.starts_with(outDir() + "/")) << file;
}

TEST_F(JZQPVideoExportTest, ExportsRunInTurnSoEachKeepsItsOwnName)
{
    // Two slow-motion exports asked at once: the second's file name must not rename the first's
    // output while the first is still rendering. An export without blocks still lets the next run.
    loadClips({ { "FIRST.MOV", true }, { "SECOND.MOV", true }, { "THIRD.MOV", false } });
    uint32_t next = 100;
    JZQPImageManager::setVideoRandomForTesting([&next] { return next++; });
    JZQPExportHeard first;
    JZQPExportHeard second;
    JZQPExportHeard third;
    exportAsset(asset("v0").get(), first);
    manager->getVideoOutputPathWithAsset(asset("v1").get(), nullptr, nullptr);
    exportAsset(asset("v1").get(), second);
    exportAsset(asset("v2").get(), third);
    ASSERT_TRUE(waitFor({ &first, &second, &third }));
    EXPECT_EQ(first.path, "file://" + paths::join(outDir(), "FIRST_origin.mp4"));
    EXPECT_EQ(second.path, "file://" + paths::join(outDir(), "SECOND_origin_1.mp4"));
    EXPECT_EQ(third.path, "file://" + paths::join(outDir(), "THIRD_origin.mp4"));
    EXPECT_TRUE(fs::is_regular_file(paths::join(outDir(), "SECOND_origin.mp4")));
}

TEST_F(JZQPVideoExportTest, AnExportWhoseBlocksTheLibraryDropsAnswersAndLetsTheNextRun)
{
    // A library request cancelled before it ran, with a library that then says nothing more: the
    // result handler, and with it both blocks, is let go uncalled. The caller must still hear the
    // failure, and the export waiting behind it must still run.
    loadClips({ { "DROPPED.MOV", false }, { "NEXT.MOV", false } });
    photos::setCancelAnswer(photos::CancelAnswer::Nothing);
    photos::holdImageRequests();
    JZQPExportHeard dropped;
    JZQPExportHeard next;
    exportAsset(asset("v0").get(), dropped);
    exportAsset(asset("v1").get(), next);
    auto log = photos::imageRequestLog();
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(log.back().kind, photos::ImageRequestKind::AVAsset);
    PHImageManager::defaultManager()->cancelImageRequest(log.back().requestID);
    photos::releaseImageRequests();
    ASSERT_TRUE(waitFor({ &dropped, &next }));
    photos::waitForImageRequests(60);
    dsp::runUntilIdle();
    EXPECT_EQ(dropped.answers, 1);
    EXPECT_TRUE(dropped.failed);
    EXPECT_EQ(dropped.message, "Video export failed");
    EXPECT_EQ(dropped.errorDomain, "gallery");
    EXPECT_EQ(dropped.errorCode, -100);
    EXPECT_FALSE(next.failed) << next.message;
    EXPECT_EQ(next.path, "file://" + paths::join(outDir(), "NEXT_origin.mp4"));
    EXPECT_FALSE(fs::exists(paths::join(outDir(), "DROPPED_origin.mp4")));
}

TEST_F(JZQPVideoExportTest, EveryPresetNameGivesTheSameCopy)
{
    // The preset is taken and not used for a library video: the short form and the long one with
    // any name write the same bytes under the same name.
    loadClips({ { "IMG_0003.MOV", false } });
    const std::optional<std::string_view> presets[]
        = { std::nullopt, AVAssetExportPreset960x540, AVAssetExportPresetHighestQuality, "", "bogus" };
    std::string expected = paths::join(outDir(), "IMG_0003_origin.mp4");
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset ? std::string(*preset) : "(short form)");
        std::error_code ignored;
        fs::remove_all(outDir(), ignored);
        JZQPExportHeard heard;
        if (preset)
            manager->getVideoOutputPathWithAsset(
                asset("v0").get(), *preset, heard.success(), heard.failure());
        else
            exportAsset(asset("v0").get(), heard);
        ASSERT_TRUE(waitFor({ &heard }));
        EXPECT_FALSE(heard.failed) << heard.message;
        EXPECT_EQ(heard.path, "file://" + expected);
        EXPECT_EQ(jzqpFileBytes(expected), jzqpFileBytes(m_photos.dir() / "clip.mp4"));
    }
}

TEST_F(JZQPVideoExportTest, ACallerHoldingALockHearsARefusalAfterTheCall)
{
    // The caller holds a lock its failure block takes. An answer given inside the call would take
    // it on the same thread: a deadlock. The block notes that case instead of waiting on it.
    struct Case {
        const char* what;
        std::function<rt::Ref<rt::Object>()> object;
    };
    const Case cases[] = {
        { "no library asset", [] { return rt::Ref<rt::Object>(nsstr("v0")); } },
        { "nothing at all", [] { return rt::Ref<rt::Object>(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mutex callerLock;
        std::atomic<bool> calling { false };
        std::atomic<bool> answeredInside { false };
        const auto caller = std::this_thread::get_id();
        JZQPExportHeard heard;
        auto failure = heard.failure();
        auto object = c.object();
        {
            std::lock_guard guard(callerLock);
            calling = true;
            manager->getVideoOutputPathWithAsset(
                object.get(), heard.success(), [&, failure](NSString* message, NSError* error) {
                    if (calling && std::this_thread::get_id() == caller) {
                        answeredInside = true;
                    } else {
                        std::lock_guard inner(callerLock);
                    }
                    failure(message, error);
                });
            calling = false;
        }
        ASSERT_TRUE(waitFor({ &heard }));
        dsp::runUntilIdle();
        EXPECT_FALSE(answeredInside);
        EXPECT_EQ(heard.answers, 1);
        EXPECT_EQ(heard.errorCode, -100);
    }
}

TEST_F(JZQPVideoExportTest, TheSavePathIsReadInThePagesApplication)
{
    // "_doc" is the private documents of one application: the page's, when its plug-in names it;
    // with none and no application running, there is no such folder and nothing is written.
    TemporaryFolder package;
    package.write("pkg/index.html", "<html></html>");
    AppManifest manifest;
    manifest.folder = package / "pkg";
    manifest.id = "exporter";
    manifest.launchPath = "index.html";
    auto app = QNDCoreAppContext::contextWithManifest(manifest);
    ASSERT_TRUE(app);
    const std::string documents = app->appInfo()->m_documentPath;
    loadClips({ { "PAGE.MOV", false } });
    struct Case {
        const char* what;
        bool withApp;
        const char* savePath;
        std::string expected; // empty: a failure
    };
    const Case cases[] = {
        { "the page's documents", true, "_doc/out/",
            "file://" + paths::join(documents, "out/PAGE_origin.mp4") },
        { "the shared documents beside them", true, "_documents/out/",
            "file://" + paths::join(outDir(), "PAGE_origin.mp4") },
        { "no application", false, "_doc/out/", "" },
        { "the package is no place to write", true, "_www/PAGE.mp4", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager->setExportAppContext(c.withApp ? app : nullptr);
        useOptions(c.savePath, false);
        auto before = writtenFiles();
        JZQPExportHeard heard;
        exportAsset(asset("v0").get(), heard);
        ASSERT_TRUE(waitFor({ &heard }));
        if (c.expected.empty()) {
            EXPECT_TRUE(heard.failed);
            EXPECT_EQ(writtenFiles(), before);
        } else {
            EXPECT_FALSE(heard.failed) << heard.message;
            EXPECT_EQ(heard.path, c.expected);
        }
    }
    EXPECT_FALSE(fs::exists(package / "pkg/PAGE.mp4"));
}

} // namespace
