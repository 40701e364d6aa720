#include "plugins/services/PGZip.h"

#include "plugins/services/PGFileFixture_test.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/ImageInfo.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Thread.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/TemporaryApp_test.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <zip.h>

namespace {

namespace fs = std::filesystem;

std::string fixture(const char* name)
{
    return std::string(ZYL_TEST_SOURCE_DIR) + "/testdata/" + name;
}

// The compressor's own fixtures: a 202 x 150 clip at 60 frames per second, turned a quarter, with
// sound; and a file with sound only.
std::string videoFixture(const char* name)
{
    return std::string(ZYL_SOURCE_DIR) + "/platform/kivbase/testdata/" + name;
}

// A running application whose feature "Zip" is this plug-in; calls go through the launch frame as a
// page makes them.
class PGZipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.write("app/manifest.json",
            R"({"id": "zipper", "name": "Zipper", "version": "1.0", "launch_path": "index.html", "features": {"Zip": "PGZip"}})");
        m_folder.write("app/index.html", "<html><title>zip</title></html>");
        m_folder.write("app/packaged.txt", "from the package");
        fs::copy_file(fixture("turned6.jpg"), m_folder / "app/turned6.jpg");
        paths::setHomeDirectory(m_folder / "data");
        m_frame = startEngine(m_folder / "app", "H5WEWebEngine");
        ASSERT_TRUE(m_frame);
        setAnswerObserver([this](const std::string&, const std::string& callbackId, const std::string& json) {
            std::lock_guard guard(m_lock);
            m_answers[callbackId] = { json, dsp::isMainThread() };
        });
        m_www = PTPathUtil::standardizingPath(m_folder / "app");
        m_doc = PTPathUtil::standardizingPath(m_folder / "data/apps/zipper/doc");
        m_tmp = PTPathUtil::standardizingPath(m_folder / "data/apps/zipper/tmp");
        fs::create_directories(m_doc);
        // The public roots are made when a path is first resolved; make them now, so a test can
        // compare what a call leaves on disk.
        PTPathUtil::runtimeDocumentPath();
        PTPathUtil::runtimeDownloadPath();
    }
    void TearDown() override
    {
        setAnswerObserver(nullptr);
        QNDCore::destoryEngine();
        paths::setHomeDirectory("");
    }

    // Calls `method` with `arguments`, a JSON array in which "@" stands for the callback id, and
    // waits for the answer.
    // Whether the answer of the last call was sent from the main thread is kept in m_answeredOnMain.
    FileAnswer call(std::string_view method, std::string arguments)
    {
        std::string callbackId = "cb" + std::to_string(++m_calls);
        size_t at = arguments.find("\"@\"");
        if (at != std::string::npos)
            arguments.replace(at, 3, "\"" + callbackId + "\"");
        m_frame->handleScriptMessage("[\"Zip\",\"" + std::string(method) + "\"," + arguments + "]");
        for (;;) {
            {
                std::lock_guard guard(m_lock);
                auto found = m_answers.find(callbackId);
                if (found != m_answers.end()) {
                    m_answeredOnMain = found->second.second;
                    return FileAnswer::fromJSON(found->second.first);
                }
            }
            dsp::runFor(std::chrono::milliseconds(5));
        }
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    rt::Ref<QNDCoreAppFrame> m_frame;
    std::string m_www, m_doc, m_tmp;
    bool m_answeredOnMain { false };

private:
    std::mutex m_lock;
    std::map<std::string, std::pair<std::string, bool>> m_answers;
    int m_calls { 0 };
};

TEST_F(PGZipTest, PacksAndUnpacksFoldersAndFiles)
{
    m_folder.write("data/apps/zipper/doc/src/a.txt", "alpha");
    m_folder.write("data/apps/zipper/doc/src/目录/文件.txt", "汉字");
    auto packed = call("compress", R"(["_doc/src", "_doc/out/src.zip", "@"])");
    ASSERT_TRUE(packed.ok()) << packed.json;
    EXPECT_EQ(packed.json, R"({"status":1,"message":null,"keepCallback":false})");
    auto unpacked = call("decompress", R"(["_doc/out/src.zip", "_doc/copy", "@"])");
    ASSERT_TRUE(unpacked.ok()) << unpacked.json;
    EXPECT_EQ(unpacked.json, R"({"status":1,"message":0,"keepCallback":false})");
    EXPECT_TRUE(m_answeredOnMain);
    EXPECT_EQ(TemporaryFolder::tree(m_doc + "/copy"),
        (std::set<std::string> { "a.txt", "目录/", "目录/文件.txt" }));
    EXPECT_EQ(TemporaryFolder::read(m_doc + "/copy/目录/文件.txt"), "汉字");

    // One file packs as an archive of that file; the package may be read.
    ASSERT_TRUE(call("compress", R"(["_www/packaged.txt", "_doc/one.zip", "@"])").ok());
    ASSERT_TRUE(call("decompress", R"(["_doc/one.zip", "_doc/one", "@"])").ok());
    EXPECT_EQ(TemporaryFolder::read(m_doc + "/one/packaged.txt"), "from the package");
}

TEST_F(PGZipTest, PackingFailuresAnswerTheirCodes)
{
    m_folder.write("secret.txt", "outside every root");
    m_folder.write("data/apps/zipper/doc/exists.zip", "taken");
    fs::create_symlink(m_folder / "secret.txt", m_doc + "/link-out.txt");
    fs::create_directory_symlink(m_folder.path(), m_doc + "/out");
    const std::string places = " outside the application's places (_www, _doc, _documents, _downloads)";
    const std::string secret = m_folder / "secret.txt";
    // A path outside the places says so; the other failures carry the general text of their code.
    struct Case {
        const char* label;
        std::string arguments;
        long long code;
        std::string text;
    } cases[] = {
        { "missing source", R"(["_doc/none", "_doc/a.zip", "@"])", -4, "Resource not found" },
        { "source outside the roots", "[" + jsonQuoted(secret) + R"(, "_doc/a.zip", "@"])", -4,
            "\"" + secret + "\" is" + places },
        { "system file", R"(["/etc/passwd", "_doc/a.zip", "@"])", -4, "\"/etc/passwd\" is" + places },
        { "link leading out", R"(["_doc/link-out.txt", "_doc/a.zip", "@"])", -4,
            "\"_doc/link-out.txt\" leads" + places },
        { "no archive path", R"(["_www/packaged.txt", 7, "@"])", -1, "Unknown error" },
        { "archive outside", R"(["_www/packaged.txt", "/tmp/a.zip", "@"])", -1,
            "\"/tmp/a.zip\" is" + places },
        { "archive through a link", R"(["_www/packaged.txt", "_doc/out/a.zip", "@"])", 5,
            "\"_doc/out/a.zip\" leads" + places },
        { "archive in the package", R"(["_www/packaged.txt", "_www/a.zip", "@"])", 5, "No permission" },
        { "archive exists", R"(["_www/packaged.txt", "_doc/exists.zip", "@"])", 1, "Not supported" },
    };
    for (auto& c : cases) {
        auto answer = call("compress", c.arguments);
        EXPECT_EQ(answer.status, 2) << c.label;
        EXPECT_EQ(answer.code(), c.code) << c.label << " " << answer.json;
        EXPECT_EQ(answer.errorText(), c.text) << c.label;
    }
    EXPECT_FALSE(fs::exists(m_doc + "/a.zip"));
    EXPECT_FALSE(fs::exists(m_www + "/a.zip"));
    EXPECT_FALSE(fs::exists(m_folder / "a.zip"));
}

TEST_F(PGZipTest, HostileArchivesAnswer4AndWriteNothing)
{
    // Made with libzip, which writes any name it is given.
    auto make = [&](const std::string& name, const char* entry, mode_t mode) {
        std::string path = m_doc + "/" + name;
        int code = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        zip_file_add(archive, "fine.txt", zip_source_buffer(archive, "ok", 2, 0), 0);
        zip_int64_t index = zip_file_add(archive, entry, zip_source_buffer(archive, "evil", 4, 0), 0);
        if (mode)
            zip_file_set_external_attributes(
                archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, mode << 16);
        zip_close(archive);
    };
    make("up.zip", "../../escaped.txt", 0);
    make("absolute.zip", (m_doc + "/absolute.txt").c_str(), 0);
    make("link.zip", "link", S_IFLNK | 0777);
    fs::create_directories(m_doc + "/target");
    auto before = TemporaryFolder::tree(m_folder.path());
    for (const char* archive : { "up.zip", "absolute.zip", "link.zip" }) {
        auto answer = call("decompress", "[\"_doc/" + std::string(archive) + R"(", "_doc/target", "@"])");
        EXPECT_EQ(answer.code(), 4) << archive << " " << answer.json;
        EXPECT_TRUE(m_answeredOnMain);
    }
    EXPECT_EQ(TemporaryFolder::tree(m_folder.path()), before);
}

TEST_F(PGZipTest, UnpackingFailuresAnswerTheirCodes)
{
    ASSERT_TRUE(call("compress", R"(["_www/packaged.txt", "_doc/one.zip", "@"])").ok());
    m_folder.write("outside.zip", TemporaryFolder::read(m_doc + "/one.zip"));
    fs::create_symlink(m_folder / "outside.zip", m_doc + "/link.zip");
    m_folder.write("data/apps/zipper/doc/plain.zip", "no archive");
    struct Case {
        const char* label;
        std::string arguments;
        long long code;
    } cases[] = {
        { "into the package", R"(["_doc/one.zip", "_www/unpacked", "@"])", 5 },
        { "into the system", R"(["_doc/one.zip", "/tmp/unpacked", "@"])", 5 },
        { "archive outside", "[" + jsonQuoted(m_folder / "outside.zip") + R"(, "_doc/t", "@"])", 4 },
        { "archive through a link", R"(["_doc/link.zip", "_doc/t", "@"])", 4 },
        { "not an archive", R"(["_doc/plain.zip", "_doc/t", "@"])", 4 },
        { "no archive", R"(["_doc/none.zip", "_doc/t", "@"])", 4 },
    };
    for (auto& c : cases) {
        auto answer = call("decompress", c.arguments);
        EXPECT_EQ(answer.code(), c.code) << c.label << " " << answer.json;
    }
    EXPECT_FALSE(fs::exists(m_doc + "/t"));
    EXPECT_FALSE(fs::exists(m_www + "/unpacked"));
}

// A link inside a root that points out of the roots never carries a write there, whichever
// method writes: the check follows it as the file system will.
TEST_F(PGZipTest, LinksInsideTheRootsNeverCarryAWriteOut)
{
    m_folder.write("outside/victim.txt", "untouched");
    fs::create_directory_symlink(m_folder / "outside", m_doc + "/out");
    fs::create_symlink(m_folder / "outside/victim.txt", m_doc + "/victim.zip");
    fs::copy_file(videoFixture("turned-202x150-60fps.mp4"), m_doc + "/clip.mp4");
    ASSERT_TRUE(call("compress", R"(["_www/packaged.txt", "_doc/one.zip", "@"])").ok());
    auto outsideBefore = TemporaryFolder::tree(m_folder / "outside");
    struct Case {
        const char* label;
        const char* method;
        std::string arguments;
    } cases[] = {
        { "unpack into the link", "decompress", R"(["_doc/one.zip", "_doc/out", "@"])" },
        { "unpack below the link", "decompress", R"(["_doc/one.zip", "_doc/out/new", "@"])" },
        { "unpack by system path", "decompress",
            "[\"_doc/one.zip\", " + jsonQuoted(m_doc + "/out") + R"(, "@"])" },
        { "archive into the link", "compress", R"(["_www/packaged.txt", "_doc/out/a.zip", "@"])" },
        { "archive onto a file link", "compress", R"(["_www/packaged.txt", "_doc/victim.zip", "@"])" },
        { "image into the link", "compressImage",
            R"([{"src": "_www/turned6.jpg", "dst": "_doc/out/small.jpg"}, "@"])" },
        { "image over a file link", "compressImage",
            R"([{"src": "_www/turned6.jpg", "dst": "_doc/out/victim.txt", "overwrite": true}, "@"])" },
        { "video into the link", "compressVideo",
            R"([{"src": "_doc/clip.mp4", "filename": "_doc/out/v.mp4"}, "@"])" },
    };
    for (auto& c : cases) {
        auto answer = call(c.method, c.arguments);
        EXPECT_EQ(answer.code(), 5) << c.label << " " << answer.json;
    }
    EXPECT_EQ(TemporaryFolder::tree(m_folder / "outside"), outsideBefore);
    EXPECT_EQ(TemporaryFolder::read(m_folder / "outside/victim.txt"), "untouched");

    // An entry named like the link replaces the link inside the folder, never writes through it.
    std::string archive = m_doc + "/through.zip";
    int code = 0;
    zip_t* made = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_TRUE(made);
    zip_file_add(made, "out/victim.txt", zip_source_buffer(made, "evil", 4, 0), 0);
    ASSERT_EQ(zip_close(made), 0);
    ASSERT_TRUE(call("decompress", R"(["_doc/through.zip", "_doc", "@"])").ok());
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(m_doc + "/out")));
    EXPECT_EQ(TemporaryFolder::read(m_doc + "/out/victim.txt"), "evil");
    EXPECT_EQ(TemporaryFolder::read(m_folder / "outside/victim.txt"), "untouched");
}

TEST_F(PGZipTest, ImageOptionsParseAsThePageWroteThem)
{
    struct Case {
        const char* options;
        double quality;
        int transform;
        int format;
    } cases[] = {
        { R"({"src":"a.jpg","quality":150})", 1, 0, 0 },
        { R"({"src":"a.jpg","quality":-5})", 0.001, 0, 0 },
        { R"({"src":"a.jpg","quality":0})", 0, 0, 0 },
        { R"({"src":"a.jpg","quality":"80"})", 0.8, 0, 0 },
        { R"({"src":"a.jpg","quality":true})", 0.01, 0, 0 },
        { R"({"src":"a.jpg","quality":[80]})", 0.5, 0, 0 },
        { R"({"src":"a.jpg","rotate":45})", 0.5, 0, 0 },
        { R"({"src":"a.jpg","rotate":"270"})", 0.5, 270, 0 },
        { R"({"src":"a.png"})", 0.5, 0, 1 },
        { R"({"src":"a.png","format":"JPEG"})", 0.5, 0, 0 },
        { R"({"src":"a.jpg","format":"Png"})", 0.5, 0, 1 },
        { R"({"src":"a.gif","format":7})", 0.5, 0, 0 },
    };
    for (auto& c : cases) {
        auto parsed = NSJSONSerialization::JSONObjectWithData(c.options);
        auto options = PGZCompressImgOptions::parse(parsed.value().get(), nullptr, nullptr);
        EXPECT_DOUBLE_EQ(options->outputQuality, c.quality) << c.options;
        EXPECT_EQ(options->transform, c.transform) << c.options;
        EXPECT_EQ(options->outputFormat, c.format) << c.options;
    }
    // Anything but a dictionary leaves the defaults: no paths.
    auto none = PGZCompressImgOptions::parse(nsstr("a.jpg").get(), nullptr, nullptr);
    EXPECT_TRUE(none->inputPath.empty());
    EXPECT_TRUE(none->outputPath.empty());
}

TEST_F(PGZipTest, SizesAndClipsAreMeasuredAgainstTheImage)
{
    auto options = [](const char* json) {
        auto parsed = NSJSONSerialization::JSONObjectWithData(json);
        return PGZCompressImgOptions::parse(parsed.value().get(), nullptr, nullptr);
    };
    struct Scale {
        const char* options;
        CGSize expected;
    } scales[] = {
        { R"({"src":"a.jpg"})", { 400, 200 } },
        { R"({"src":"a.jpg","width":"100px"})", { 100, 50 } },
        { R"({"src":"a.jpg","height":"50%"})", { 200, 100 } },
        { R"({"src":"a.jpg","width":100,"height":100})", { 100, 100 } },
        { R"({"src":"a.jpg","width":"auto"})", { 400, 200 } },
        { R"({"src":"a.jpg","width":-3})", { 400, 200 } },
    };
    for (auto& s : scales) {
        auto parsed = options(s.options);
        parsed->parseScaleSize({ 400, 200 });
        EXPECT_EQ(parsed->outputSize.width, s.expected.width) << s.options;
        EXPECT_EQ(parsed->outputSize.height, s.expected.height) << s.options;
    }
    struct Clip {
        const char* options;
        bool valid;
        CGRect expected;
    } clips[] = {
        { R"({"src":"a.jpg","clip":{"left":10,"top":"10%","width":100,"height":50}})", true,
            { { 10, 20 }, { 100, 50 } } },
        // Wider than what is left: the rest of the image.
        { R"({"src":"a.jpg","clip":{"left":300,"width":200,"height":50}})", true,
            { { 300, 0 }, { 100, 50 } } },
        { R"({"src":"a.jpg","clip":{"left":"400px"}})", false, { { 0, 0 }, { 400, 200 } } },
        { R"({"src":"a.jpg","clip":{"top":-1}})", true, { { 0, 0 }, { 400, 200 } } },
        { R"({"src":"a.jpg","clip":{"top":-2}})", false, { { 0, 0 }, { 400, 200 } } },
        { R"({"src":"a.jpg","clip":"all"})", true, { { 0, 0 }, { 400, 200 } } },
    };
    for (auto& c : clips) {
        auto parsed = options(c.options);
        parsed->parseClipSize({ 400, 200 });
        EXPECT_EQ(parsed->isClipValid, c.valid) << c.options;
        EXPECT_EQ(parsed->clipRect.origin.x, c.expected.origin.x) << c.options;
        EXPECT_EQ(parsed->clipRect.origin.y, c.expected.origin.y) << c.options;
        EXPECT_EQ(parsed->clipRect.size.width, c.expected.size.width) << c.options;
        EXPECT_EQ(parsed->clipRect.size.height, c.expected.size.height) << c.options;
    }
}

TEST_F(PGZipTest, CompressImageAnswersOffTheMainThreadWithTheResult)
{
    // The fixture is 120 x 80 stored, shown turned a quarter clockwise (EXIF 6): 80 x 120.
    auto answer = call(
        "compressImage", R"([{"src":"turned6.jpg","dst":"_doc/half.jpg","width":"50%","quality":80}, "@"])");
    ASSERT_TRUE(answer.ok()) << answer.json;
    EXPECT_FALSE(m_answeredOnMain);
    EXPECT_EQ(answer.text("path"), "file://" + m_doc + "/half.jpg");
    EXPECT_EQ(answer.number("w"), 40);
    EXPECT_EQ(answer.number("h"), 60);
    EXPECT_EQ(answer.number("size"), static_cast<double>(fs::file_size(m_doc + "/half.jpg")));
    auto info = ImageInfo::ofFile(m_doc + "/half.jpg");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 40);
    EXPECT_EQ(info->height, 60);
    EXPECT_EQ(info->orientation, 1);
    // Nothing temporary stays beside the result.
    EXPECT_EQ(TemporaryFolder::tree(m_doc), std::set<std::string> { "half.jpg" });

    // The same again without overwrite answers 1; with it, the file is replaced.
    EXPECT_EQ(call("compressImage", R"([{"src":"turned6.jpg","dst":"_doc/half.jpg"}, "@"])").code(), 1);
    auto replaced
        = call("compressImage", R"([{"src":"turned6.jpg","dst":"_doc/half.jpg","overwrite":true}, "@"])");
    ASSERT_TRUE(replaced.ok()) << replaced.json;
    EXPECT_EQ(replaced.number("w"), 80);
    EXPECT_EQ(replaced.number("h"), 120);

    // Without a destination the result gets a new name in the documents.
    auto named = call("compressImage", R"([{"src":"turned6.jpg","format":"png"}, "@"])");
    ASSERT_TRUE(named.ok()) << named.json;
    EXPECT_TRUE(named.text("path").starts_with("file://" + m_doc + "/compressImg_")) << named.json;
    EXPECT_TRUE(named.text("path").ends_with(".png")) << named.json;
}

// A picture with a side above 4096 pixels is measured against its fit into 4096 and, asked smaller,
// decoded straight to that size: the sizes are those of the fit, and the picture is whole and the
// right way up, stored level or on its side.
TEST_F(PGZipTest, LargePicturesAskedSmallerKeepTheFitsMeasure)
{
    // 4400 x 64 stored, red on the left half and blue on the right; its fit is 4096 x 60.
    std::vector<uint8_t> pixels(4400 * 64 * 4);
    for (size_t i = 0; i < 4400 * 64; ++i) {
        bool left = i % 4400 < 2200;
        pixels[i * 4 + 0] = left ? 0 : 255; // B, G, R, A
        pixels[i * 4 + 2] = left ? 255 : 0;
        pixels[i * 4 + 3] = 255;
    }
    auto bitmap = CGImage::create(4400, 64, std::move(pixels), ImageOpacity::Opaque);
    ASSERT_TRUE(bitmap);
    struct Case {
        int orientation;
        const char* width;
        double expectedWidth, expectedHeight;
        // Where the red and the blue half show in the result.
        size_t redX, redY, blueX, blueY;
    } cases[] = {
        { 1, "25%", 1024, 15, 200, 7, 800, 7 },
        // Shown turned a quarter clockwise: 60 x 4096, the red half on top.
        { 6, "50%", 30, 2048, 15, 500, 15, 1500 },
        { 1, "1000px", 1000, 15, 200, 7, 800, 7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.width);
        auto jpeg = cg::encodeJPEG(*bitmap, 0.9, c.orientation);
        ASSERT_TRUE(jpeg.ok());
        m_folder.write("data/apps/zipper/doc/large.jpg", std::string(jpeg->begin(), jpeg->end()));
        auto answer = call("compressImage",
            std::string(R"([{"src":"_doc/large.jpg","dst":"_doc/small.png","overwrite":true,"width":")")
                + c.width + R"("}, "@"])");
        ASSERT_TRUE(answer.ok()) << answer.json;
        EXPECT_EQ(answer.number("w"), c.expectedWidth);
        EXPECT_EQ(answer.number("h"), c.expectedHeight);
        auto bytes = TemporaryFolder::read(m_doc + "/small.png");
        auto decoded
            = cg::decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        ASSERT_EQ(decoded->bitmap->width(), static_cast<size_t>(c.expectedWidth));
        ASSERT_EQ(decoded->bitmap->height(), static_cast<size_t>(c.expectedHeight));
        // Words are 0xAARRGGBB; JPEG leaves a little noise in each channel.
        auto channels = [&](size_t x, size_t y) {
            uint32_t word = decoded->bitmap->wordAt(x, y);
            return std::array<int, 3> { int(word >> 16 & 0xFF), int(word >> 8 & 0xFF), int(word & 0xFF) };
        };
        auto red = channels(c.redX, c.redY);
        auto blue = channels(c.blueX, c.blueY);
        EXPECT_GT(red[0], 230);
        EXPECT_LT(red[2], 25);
        EXPECT_LT(blue[0], 25);
        EXPECT_GT(blue[2], 230);
    }
}

TEST_F(PGZipTest, CompressImageFailuresAnswerTheirCodes)
{
    m_folder.write("secret.jpg", TemporaryFolder::read(fixture("turned6.jpg")));
    fs::create_symlink(m_folder / "secret.jpg", m_doc + "/link.jpg");
    m_folder.write("data/apps/zipper/doc/anim.gif", "GIF89a and whatever follows");
    m_folder.write("data/apps/zipper/doc/broken.jpg", "\xFF\xD8\xFF not really");
    m_folder.write("data/apps/zipper/doc/taken.jpg", "taken");
    fs::create_directories(m_doc + "/folder.jpg");
    struct Case {
        const char* label;
        std::string options;
        long long code;
    } cases[] = {
        { "gif format", R"({"src":"turned6.jpg","format":"gif"})", -1 },
        { "no source", R"({"dst":"_doc/x.jpg"})", -1 },
        { "source outside", "{\"src\":" + jsonQuoted(m_folder / "secret.jpg") + ",\"dst\":\"_doc/x.jpg\"}",
            -4 },
        { "system file", R"({"src":"/etc/passwd","dst":"_doc/x.jpg"})", -4 },
        { "link leading out", R"({"src":"_doc/link.jpg","dst":"_doc/x.jpg"})", -4 },
        { "missing source", R"({"src":"_doc/none.jpg","dst":"_doc/x.jpg"})", -4 },
        { "folder source", R"({"src":"_doc/folder.jpg","dst":"_doc/x.jpg"})", -4 },
        { "not an image", R"({"src":"_doc/broken.jpg","dst":"_doc/x.jpg"})", -4 },
        { "gif source", R"({"src":"_doc/anim.gif","dst":"_doc/x.jpg"})", 3 },
        { "output in the package", R"({"src":"turned6.jpg","dst":"_www/x.jpg"})", 5 },
        { "output exists", R"({"src":"turned6.jpg","dst":"_doc/taken.jpg"})", 1 },
        { "clip left beyond", R"({"src":"turned6.jpg","dst":"_doc/x.jpg","clip":{"left":80}})", 9 },
    };
    for (auto& c : cases) {
        auto answer = call("compressImage", "[" + c.options + R"(, "@"])");
        EXPECT_EQ(answer.code(), c.code) << c.label << " " << answer.json;
    }
    auto clip
        = call("compressImage", R"([{"src":"turned6.jpg","dst":"_doc/x.jpg","clip":{"top":"120px"}}, "@"])");
    EXPECT_EQ(clip.json,
        R"({"status":2,"message":{"code":9,"message":"The left or top parameter of the clip area is wrong"},"keepCallback":false})");
    EXPECT_FALSE(fs::exists(m_doc + "/x.jpg"));
    EXPECT_EQ(TemporaryFolder::read(m_doc + "/taken.jpg"), "taken");
}

TEST_F(PGZipTest, TurnedAndClippedPNGMatchesTheStoredPicture)
{
    // Upright the fixture is 80 x 120; turned a quarter it is 120 x 80, and the clip keeps its
    // right half below the top quarter.
    auto answer = call("compressImage",
        R"([{"src":"turned6.jpg","dst":"_doc/turned.png","rotate":90,"clip":{"left":"50%","top":"25%"}}, "@"])");
    ASSERT_TRUE(answer.ok()) << answer.json;
    EXPECT_EQ(answer.number("w"), 60);
    EXPECT_EQ(answer.number("h"), 60);
    auto bytes = TemporaryFolder::read(m_doc + "/turned.png");
    auto decoded = cg::decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    auto comparison = cg::compareWithExpectedPNG(*decoded->bitmap, fixture("turned-clipped.png"));
    EXPECT_TRUE(comparison.matched) << comparison.message;
}

TEST_F(PGZipTest, CompressVideoAnswersFromTheCompressor)
{
    fs::copy_file(videoFixture("turned-202x150-60fps.mp4"), m_doc + "/clip.mp4");
    fs::copy_file(videoFixture("sound-only.m4a"), m_doc + "/sound.m4a");
    m_folder.write("secret.mp4", TemporaryFolder::read(videoFixture("turned-202x150-60fps.mp4")));
    auto medium = call(
        "compressVideo", R"([{"src":"_doc/clip.mp4","quality":"medium","filename":"_doc/medium.mp4"}, "@"])");
    ASSERT_TRUE(medium.ok()) << medium.json;
    EXPECT_FALSE(m_answeredOnMain);
    EXPECT_EQ(medium.text("tempFilePath"), m_doc + "/medium.mp4");
    EXPECT_EQ(medium.number("size"), static_cast<double>(fs::file_size(m_doc + "/medium.mp4")));

    // Without a file name the result goes to the application's temporary folder.
    auto unnamed = call("compressVideo", R"([{"src":"_doc/clip.mp4","quality":"low"}, "@"])");
    ASSERT_TRUE(unnamed.ok()) << unnamed.json;
    EXPECT_TRUE(unnamed.text("tempFilePath").starts_with(m_tmp + "/compressVideo_")) << unnamed.json;

    struct Case {
        const char* label;
        std::string options;
        long long code;
    } cases[] = {
        { "no video track", R"({"src":"_doc/sound.m4a","filename":"_doc/none.mp4"})", 3 },
        { "missing source", R"({"src":"_doc/none.mp4"})", -4 },
        { "no source", R"({})", -4 },
        { "source outside", "{\"src\":" + jsonQuoted(m_folder / "secret.mp4") + "}", -4 },
        { "output in the package", R"({"src":"_doc/clip.mp4","filename":"_www/out.mp4"})", 5 },
        { "output outside", R"({"src":"_doc/clip.mp4","filename":"/tmp/out.mp4"})", 5 },
    };
    for (auto& c : cases) {
        auto answer = call("compressVideo", "[" + c.options + R"(, "@"])");
        EXPECT_EQ(answer.code(), c.code) << c.label << " " << answer.json;
    }
    EXPECT_FALSE(fs::exists(m_doc + "/none.mp4"));
    EXPECT_EQ(
        TemporaryFolder::tree(m_doc), (std::set<std::string> { "clip.mp4", "sound.m4a", "medium.mp4" }));
}

} // namespace
