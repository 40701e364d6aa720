// Pages take photos and videos with the camera plug-in in shellapp. The camera sees a 4032 x 3024
// JPEG frame or a three-second movie with sound, both made for each test by ffmpeg; the camera
// screen is answered through the UI driver's camera actions, the crop editor's Done through its
// touches, and each written file is read back through the file plug-in's getImageInfo and
// getVideoInfo (camera/). Each run is a real child process on the real clock.
#include "platform/base/TemporaryFolder_test.h"
#include "tests/e2e/ShellCommands_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kCameraApp = fs::path(ZYL_TEST_SOURCE_DIR) / "camera";

bool cameraHasLine(const std::string& out, const std::string& line)
{
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// The text after "PREFIX: " on the line that starts with it, or "".
std::string cameraLineValue(const std::string& out, const std::string& prefix)
{
    auto at = ("\n" + out).find("\n" + prefix + ": ");
    if (at == std::string::npos)
        return {};
    auto start = at + prefix.size() + 2;
    return out.substr(start, out.find('\n', start) - start);
}

class CameraPages : public ::testing::Test {
protected:
    CameraPages()
    {
        fs::create_directories(app());
        for (const char* name : { "manifest.json", "common.js", "photo.html", "video.html", "refused.html" })
            fs::copy_file(kCameraApp / name, app() + "/" + name);
    }
    std::string app() const { return m_folder / "app"; }

    void makePhotoCamera()
    {
        std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=4032x3024:rate=1 -frames:v 1 "
            + e2etest::shellQuoted(m_folder / "frame.jpg");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    void makeMovieCamera()
    {
        std::string command = e2etest::threeSecondClipCommand(m_folder / "movie.mp4");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Runs the page with the options given; its console and errors.
    std::string run(const std::string& page, const std::string& more)
    {
        fs::remove(app() + "/manifest.json");
        std::ifstream in(kCameraApp / "manifest.json");
        std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        manifest.replace(manifest.find("photo.html"), 10, page);
        m_folder.write("app/manifest.json", manifest);
        return e2etest::commandOutput(e2etest::shellQuoted(SHELLAPP_PATH) + " --app "
            + e2etest::shellQuoted(app()) + " --data " + e2etest::shellQuoted(m_folder / "data") + " " + more
            + " --exit-on-idle --timeout 240 2>&1");
    }
    // Files under the data folder whose names end in `suffix`.
    std::vector<fs::path> leftOver(const std::string& suffix) const
    {
        std::vector<fs::path> out;
        for (auto& entry : fs::recursive_directory_iterator(m_folder / "data"))
            if (entry.is_regular_file() && entry.path().filename().string().ends_with(suffix))
                out.push_back(entry.path());
        return out;
    }
    static std::string firstBytes(const std::string& path, size_t count)
    {
        std::ifstream in(path, std::ios::binary);
        std::string bytes(count, '\0');
        in.read(bytes.data(), std::streamsize(count));
        bytes.resize(size_t(in.gcount()));
        return bytes;
    }

    TemporaryFolder m_folder;
};

TEST_F(CameraPages, PhotosCropsAndRefusalsOfARunningCamera)
{
    makePhotoCamera();
    std::string out = run("photo.html",
        "--camera " + e2etest::shellQuoted(m_folder / "frame.jpg") + " --camera-permission granted");
    for (const char* line : {
             "default: _doc/photo_N.jpg 1280x960 jpeg",
             "compressed png: _doc/photo_N.png 1080x810 png",
             "high: _doc/photo_N.jpg 4032x3024 jpeg",
             "640*480: _doc/shots/photo_N.jpg 640x480 jpeg",
             "crop jpg: _doc/photo_N.jpg 300x200 jpeg",
             "crop png: _doc/photo_N.png 300x200 png",
             "busy: error 2 device busy",
             "busy video: error 2 device busy",
             "cancel: error 2 cancel",
             "front: error 2 device invalid",
             "permission: authorized",
             "done",
         })
        EXPECT_TRUE(cameraHasLine(out, line)) << line << "\n--- output\n" << out;
}

TEST_F(CameraPages, VideosAreCopiedOrCompressedAndTheRecordingGoes)
{
    makeMovieCamera();
    std::string movie = e2etest::shellQuoted(m_folder / "movie.mp4");
    std::string out = run("video.html",
        "--camera " + movie + " --microphone " + movie
            + " --camera-permission granted --record-permission granted");
    ASSERT_TRUE(cameraHasLine(out, "done")) << out;
    // Two seconds of the camera's 160 x 90, as the picker recorded them.
    std::string copied = cameraLineValue(out, "copied");
    EXPECT_TRUE(copied.starts_with("_doc/video_N.mp4 160x90 ")) << out;
    std::string compressed = cameraLineValue(out, "compressed");
    EXPECT_TRUE(compressed.starts_with("_doc/films/clip.mp4 160x90 ")) << out;
    // The copy is the recording as it was (a QuickTime file with its sound); the compressed one
    // is an MPEG-4 file the compressor wrote.
    std::string copiedPath = cameraLineValue(out, "copied system path");
    EXPECT_EQ(firstBytes(copiedPath, 12).substr(4), "ftypqt  ") << copiedPath;
    std::string streams = e2etest::commandOutput(
        "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + e2etest::shellQuoted(copiedPath));
    EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
    // The recording is gone by the time the page hears, so the byte-for-byte comparison with it is
    // PGCamera_test's; here the copy must be whole: every packet decodes.
    std::string decoded = e2etest::commandOutput(
        "ffmpeg -v error -i " + e2etest::shellQuoted(copiedPath) + " -f null - 2>&1");
    EXPECT_EQ(decoded, "") << copiedPath;
    std::string compressedPath = cameraLineValue(out, "compressed system path");
    EXPECT_NE(firstBytes(compressedPath, 12).substr(4), "ftypqt  ") << compressedPath;
    // Neither recording, nor the thumbnail beside it, is left.
    EXPECT_TRUE(leftOver(".MOV").empty());
    EXPECT_TRUE(leftOver(".largeThumbnail").empty());
}

TEST_F(CameraPages, RefusedPermissionsAndAMissingCamera)
{
    makePhotoCamera();
    std::string camera = "--camera " + e2etest::shellQuoted(m_folder / "frame.jpg");
    struct Case {
        const char* name;
        std::string options;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { "camera denied", camera + " --camera-permission denied",
            { "photo: error 2 No filming permission", "video: error 2 No filming permission",
                "permission: denied" } },
        { "microphone denied", camera + " --camera-permission granted --record-permission denied",
            { "video: error 2 No microphone permissions", "photo: error 2 cancel",
                "permission: authorized" } },
        { "no camera", "--camera-permission granted --record-permission granted",
            { "photo: error 2 device invalid", "video: error 2 device invalid" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = run("refused.html", c.options);
        for (const auto& line : c.lines)
            EXPECT_TRUE(cameraHasLine(out, line)) << line << "\n--- output\n" << out;
        EXPECT_TRUE(cameraHasLine(out, "done")) << out;
    }
}

} // namespace
