#include "plugins/services/PGFileFixture_test.h"

#include "platform/base/NSData.h"
#include "platform/uikit/LocalServer_test.h"

#include <cstdlib>
#include <filesystem>
#include <openssl/evp.h>

namespace {

// Small images made once with libvips and ffmpeg; the second JPEG carries EXIF orientation 6.
constexpr const char* kPNG3x2 = "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAAAAAC4HznGAAAACXBIWXMAAAPoAAAD6AG1e1JrAAAA"
                                "C0lEQVQImWNggAAAAAgAAa9T6iIAAAAASUVORK5CYII=";
constexpr const char* kJPEG6x4Orientation6
    = "/9j/4QAiRXhpZgAASUkqAAgAAAABABIBAwABAAAABgAAAAAAAAD/4AAQSkZJRgABAgAAAQABAAD//gAQTGF2YzU5LjM3LjEwMAD/"
      "2wBDAAgEBAQEBAUFBQUFBQYGBgYGBgYGBgYGBgYHBwcICAgHBwcGBgcHCAgICAkJCQgICAgJCQoKCgwMCwsODg4RERT/"
      "xABMAAEBAAAAAAAAAAAAAAAAAAAABgEBAQAAAAAAAAAAAAAAAAAABgcQAQAAAAAAAAAAAAAAAAAAAAARAQAAAAAAAAAAAAAAAAAAAA"
      "D/wAARCAAEAAYDASIAAhEAAxEA/9oADAMBAAIRAxEAPwCLAFF/f//Z";

std::string bytesOf(const char* base64)
{
    auto data = NSData::dataWithBase64EncodedString(base64);
    return data ? std::string(data->view()) : std::string();
}

std::string digestOf(const std::string& bytes, const EVP_MD* algorithm)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, algorithm, nullptr);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char kHex[] = "0123456789abcdef";
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

TEST_F(PGFileTest, DigestsAreComputedInTheBackgroundAndAnsweredOnTheMainThread)
{
    std::string bytes;
    // Larger than one read step, and not a multiple of it.
    for (int i = 0; i < 300001; ++i)
        bytes += static_cast<char>(i * 7);
    m_folder.write("data/apps/files/doc/abc.txt", "abc");
    m_folder.write("data/apps/files/doc/big.bin", bytes);
    struct Case {
        const char* options;
        std::string digest;
        long long size;
    } cases[] = {
        { R"({"filePath":"_doc/abc.txt"})", "900150983cd24fb0d6963f7d28e17f72", 3 },
        { R"({"filePath":"_doc/abc.txt","digestAlgorithm":"SHA1"})",
            "a9993e364706816aba3e25717850c26c9cd0d89d", 3 },
        { R"({"filePath":"_doc/abc.txt","digestAlgorithm":"sha256"})", "900150983cd24fb0d6963f7d28e17f72",
            3 },
        { R"({"filePath":"_doc/big.bin"})", digestOf(bytes, EVP_md5()), 300001 },
        { R"({"filePath":"_doc/big.bin","digestAlgorithm":"sha1"})", digestOf(bytes, EVP_sha1()), 300001 },
        { R"({"filePath":"notes.txt","digestAlgorithm":"sha1"})", digestOf("package notes", EVP_sha1()), 13 },
    };
    for (auto& c : cases) {
        auto answer = call("getFileInfo", c.options);
        ASSERT_TRUE(answer.ok()) << c.options << " " << answer.json;
        EXPECT_EQ(answer.text("digest"), c.digest) << c.options;
        EXPECT_EQ(answer.integer("size"), c.size) << c.options;
    }
    EXPECT_EQ(answersOffMain(), 0);
}

TEST_F(PGFileTest, DigestFailuresAreAnswered)
{
    m_folder.write("outside/secret.txt", "secret");
    std::filesystem::create_directories(m_doc + "/folder");
    std::filesystem::create_symlink(m_folder / "outside/secret.txt", m_doc + "/link.txt");
    struct Case {
        const char* options;
        long long code;
    } cases[] = {
        { R"({"filePath":"_doc/missing.txt"})", 260 }, // the file manager's own error
        { R"({})", 260 },
        { R"({"filePath":"_doc/folder"})", 10 },
        { R"({"filePath":"_doc/link.txt"})", 4 },
        { R"({"filePath":"_doc/../../../../outside/secret.txt"})", 4 },
        { R"({"filePath":"/etc/passwd"})", 4 },
    };
    for (auto& c : cases) {
        auto answer = call("getFileInfo", c.options);
        EXPECT_EQ(answer.code(), c.code) << c.options << " " << answer.json;
        EXPECT_FALSE(answer.errorText().empty());
    }
}

TEST_F(PGFileTest, ImageInformationTellsTheShownSizeOrientationAndFormat)
{
    m_folder.write("data/apps/files/doc/small.png", bytesOf(kPNG3x2));
    m_folder.write("data/apps/files/doc/turned.jpg", bytesOf(kJPEG6x4Orientation6));
    m_folder.write("data/apps/files/doc/not-an-image.png", "plain text");
    struct Case {
        const char* path;
        double width, height;
        const char* orientation;
        const char* type;
    } cases[] = {
        { "_doc/small.png", 3, 2, "up", "png" },
        { "_doc/turned.jpg", 4, 6, "right", "jpeg" },
    };
    for (auto& c : cases) {
        auto answer = call("getImageInfo", quoted(c.path));
        ASSERT_TRUE(answer.ok()) << c.path << " " << answer.json;
        EXPECT_EQ(answer.number("width"), c.width) << c.path;
        EXPECT_EQ(answer.number("height"), c.height) << c.path;
        EXPECT_EQ(answer.text("orientation"), c.orientation) << c.path;
        EXPECT_EQ(answer.text("type"), c.type) << c.path;
        EXPECT_EQ(answer.text("path"), "file://" + m_doc + std::string(c.path).substr(4));
    }
    auto broken = call("getImageInfo", quoted("_doc/not-an-image.png"));
    EXPECT_EQ(broken.code(), -1);
    EXPECT_EQ(broken.errorText(), "Failed to read picture information");
    EXPECT_EQ(call("getImageInfo", quoted("_doc/none.png")).code(), -1);
    EXPECT_EQ(call("getImageInfo", quoted("../../../outside.png")).code(), 4);
}

// An http server on 127.0.0.1 serving one image and nothing else.
class ImageServer final {
public:
    ImageServer()
    {
        std::string png = bytesOf(kPNG3x2);
        m_server.server().Get("/small.png", [png](const httplib::Request&, httplib::Response& response) {
            response.set_content(png, "image/png");
        });
    }
    std::string url(std::string_view path) const { return m_server.url(std::string(path)); }

private:
    LocalServer m_server;
};

TEST_F(PGFileTest, ImagesOnTheWebAreDownloadedFirst)
{
    ImageServer server;
    auto fetched = call("getImageInfo", quoted(server.url("/small.png")) + "," + quoted("_doc/saved.png"));
    ASSERT_TRUE(fetched.ok()) << fetched.json;
    EXPECT_EQ(fetched.number("width"), 3);
    EXPECT_EQ(fetched.text("path"), "file://" + m_doc + "/saved.png");
    EXPECT_EQ(TemporaryFolder::read(m_doc + "/saved.png"), bytesOf(kPNG3x2));

    auto unsaved = call("getImageInfo", quoted(server.url("/small.png")));
    ASSERT_TRUE(unsaved.ok()) << unsaved.json;
    EXPECT_EQ(unsaved.text("type"), "png");

    auto missing = call("getImageInfo", quoted(server.url("/none.png")));
    EXPECT_EQ(missing.code(), -1);
    EXPECT_EQ(missing.errorText(), "Failed to download image");
    // The package is never written, not even by a download.
    EXPECT_EQ(call("getImageInfo", quoted(server.url("/small.png")) + "," + quoted("saved.png")).code(), 6);
    EXPECT_FALSE(std::filesystem::exists(m_www + "/pages/saved.png"));
}

bool haveFFmpeg()
{
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

class PGFileMediaTest : public PGFileTest {
protected:
    void SetUp() override
    {
        PGFileTest::SetUp();
        if (!haveFFmpeg())
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    }
    void ffmpeg(const std::string& arguments)
    {
        std::string command = "cd '" + m_doc + "' && ffmpeg -v error -y " + arguments + " </dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << arguments;
    }
};

TEST_F(PGFileMediaTest, VideoInformationTurnsWithThePreferredTransform)
{
    ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1.2 "
           "-c:v libx264 -pix_fmt yuv420p -b:v 300k -c:a aac -metadata title=Clip plain.mp4");
    ffmpeg("-i plain.mp4 -c copy -metadata:s:v:0 rotate=270 portrait.mp4");
    ffmpeg("-i plain.mp4 -c copy -metadata:s:v:0 rotate=90 left.mp4");
    struct Case {
        const char* file;
        const char* orientation;
        double width, height;
    } cases[] = {
        { "plain.mp4", "up", 64, 48 },
        { "portrait.mp4", "right", 48, 64 },
        { "left.mp4", "left", 48, 64 },
    };
    for (auto& c : cases) {
        auto answer = call("getVideoInfo", R"({"filePath":"_doc/)" + std::string(c.file) + R"("})");
        ASSERT_TRUE(answer.ok()) << c.file << " " << answer.json;
        EXPECT_EQ(answer.number("duration"), 2) << c.file; // 1.2 s, rounded up
        EXPECT_EQ(answer.text("orientation"), c.orientation) << c.file;
        EXPECT_EQ(answer.number("width"), c.width) << c.file;
        EXPECT_EQ(answer.number("height"), c.height) << c.file;
        EXPECT_EQ(answer.text("resolution"), "64*48") << c.file;
        EXPECT_EQ(answer.text("type"), "video/mp4") << c.file;
        EXPECT_EQ(answer.number("fps"), 25) << c.file;
        EXPECT_GT(answer.integer("bps"), 0) << c.file;
        EXPECT_EQ(
            answer.integer("size"), static_cast<long long>(std::filesystem::file_size(m_doc + "/" + c.file)));
        auto metadata = rt::dynamicCast<NSDictionary>(answer.dictionary()->objectForKey("com.apple.itunes"));
        ASSERT_TRUE(metadata) << answer.json;
        EXPECT_EQ(rt::dynamicCast<NSString>(metadata->objectForKey("title"))->utf8(), "Clip");
    }
    EXPECT_EQ(answersOffMain(), 0);
}

TEST_F(PGFileMediaTest, AudioHasNoPictureKeysAndNonMediaFails)
{
    ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100 -t 0.4 -c:a libmp3lame song.mp3");
    m_folder.write("data/apps/files/doc/notes.mp3", "not really audio");
    auto audio = call("getAudioInfo", R"({"filePath":"_doc/song.mp3"})");
    ASSERT_TRUE(audio.ok()) << audio.json;
    EXPECT_EQ(audio.number("duration"), 1);
    EXPECT_FALSE(audio.dictionary()->objectForKey("orientation"));
    EXPECT_FALSE(audio.dictionary()->objectForKey("resolution"));

    auto broken = call("getAudioInfo", R"({"filePath":"_doc/notes.mp3"})");
    EXPECT_EQ(broken.code(), -11828) << broken.json;
    EXPECT_EQ(call("getAudioInfo", R"({"filePath":"_doc/none.mp3"})").code(), -1100);
    EXPECT_EQ(call("getAudioInfo", R"({"filePath":"/etc/passwd"})").code(), 4);
}

} // namespace
