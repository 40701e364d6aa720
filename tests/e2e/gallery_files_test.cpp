// Pages pick photos and a video with the gallery plug-in in shellapp, over a photo library made for
// each run from its own --photos folder: two 4032 x 3024 JPEGs, a PNG and an animated GIF by ffmpeg,
// a HEIC by `vips copy`, a three-second movie. The picker's cells, its full-image toggle and Done are
// tapped through the UI driver; each written file is read back through the file plug-in
// (gallery_files/) and here, byte by byte. Each run is a real child process on the real clock.
#include "platform/base/TemporaryFolder_test.h"
#include "tests/e2e/ShellCommands_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kGalleryFilesApp = fs::path(ZYL_TEST_SOURCE_DIR) / "gallery_files";

bool galleryFilesHasLine(const std::string& out, const std::string& line)
{
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// The system path the page printed for a file's name under `pick`, or "".
std::string galleryFilesPath(const std::string& out, const std::string& pick, const std::string& name)
{
    std::string prefix = "\n" + pick + " path: " + name + " ";
    auto at = ("\n" + out).find(prefix);
    if (at == std::string::npos)
        return {};
    auto start = at + prefix.size() - 1;
    return out.substr(start, out.find('\n', start) - start);
}

std::string galleryFilesBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

class GalleryFilesPages : public ::testing::Test {
protected:
    GalleryFilesPages()
    {
        fs::create_directories(photos());
        auto make = [](const std::string& command) { EXPECT_EQ(std::system(command.c_str()), 0) << command; };
        std::string first = photos() + "/IMG_0001.JPG";
        make("ffmpeg -v error -y -f lavfi -i testsrc2=size=4032x3024 -frames:v 1 -q:v 3 "
            + e2etest::shellQuoted(first));
        make("ffmpeg -v error -y -f lavfi -i testsrc=size=4032x3024 -frames:v 1 -q:v 3 "
            + e2etest::shellQuoted(photos() + "/IMG_0002.JPG"));
        make("ffmpeg -v error -y -f lavfi -i testsrc=size=800x600 -frames:v 1 "
            + e2etest::shellQuoted(photos() + "/S.PNG"));
        make("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=5:duration=0.6 "
            + e2etest::shellQuoted(photos() + "/A.GIF"));
        make("vips copy " + e2etest::shellQuoted(first) + " "
            + e2etest::shellQuoted(photos() + "/IMG_0003.HEIC"));
        make("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=3 -c:v libx264 -pix_fmt "
             "yuv420p -f mov "
            + e2etest::shellQuoted(photos() + "/MOVIE.MOV"));
        // Dated in this order, which is the grid's.
        m_folder.write("photos/manifest.json", R"({"assets": [
 {"id": "J1", "file": "IMG_0001.JPG", "date": 1700000000},
 {"id": "J2", "file": "IMG_0002.JPG", "date": 1700000001},
 {"id": "P", "file": "S.PNG", "date": 1700000002},
 {"id": "G", "file": "A.GIF", "date": 1700000003},
 {"id": "H", "file": "IMG_0003.HEIC", "date": 1700000004},
 {"id": "V", "file": "MOVIE.MOV", "date": 1700000005}],
 "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
    }
    std::string photos() const { return m_folder / "photos"; }
    std::string run()
    {
        return e2etest::commandOutput(e2etest::shellQuoted(SHELLAPP_PATH) + " --app "
            + e2etest::shellQuoted(kGalleryFilesApp) + " --data " + e2etest::shellQuoted(m_folder / "data")
            + " --photos " + e2etest::shellQuoted(photos())
            + " --photos-permission authorized --exit-on-idle --timeout 240 2>&1");
    }

    TemporaryFolder m_folder;
};

TEST_F(GalleryFilesPages, CompressedOriginalHEICGIFAndVideoPicks)
{
    std::string out = run();
    ASSERT_TRUE(galleryFilesHasLine(out, "done")) << out;
    for (const char* line : {
             "compressed: multiple true, 4 files",
             "compressed: 1700000000-compressed-IMG_0001.JPG 1440x1080 jpeg",
             "compressed: 1700000001-compressed-IMG_0002.JPG 1440x1080 jpeg",
             // A PNG picked without full size is stored as compressed JPEG data under its own name.
             "compressed: 1700000002-compressed-S.PNG 800x600 jpeg",
             "compressed: 1700000003-compressed-A.GIF 64x48 gif",
             "compressed picker: gone",
             "original: multiple true, 2 files",
             "original: 1700000000-origin-IMG_0001.JPG 4032x3024 jpeg",
             // HEIC is stored as JPEG under ".jpg".
             "original: 1700000004-origin-IMG_0003.jpg 4032x3024 jpeg",
             "original picker: gone",
             "video: multiple true, 1 files",
             "video: MOVIE_origin.mp4 320x240",
             "video picker: gone",
         })
        EXPECT_TRUE(galleryFilesHasLine(out, line)) << line << "\n--- output\n" << out;

    struct Stored {
        const char* pick;
        const char* name;
        // The library's file it must equal byte for byte; nothing: only its first bytes are checked.
        const char* source;
        const char* start;
    };
    const Stored stored[] = {
        { "compressed", "1700000003-compressed-A.GIF", "A.GIF", "GIF8" },
        { "original", "1700000000-origin-IMG_0001.JPG", "IMG_0001.JPG", "\xFF\xD8\xFF" },
        { "compressed", "1700000002-compressed-S.PNG", nullptr, "\xFF\xD8\xFF" },
        { "original", "1700000004-origin-IMG_0003.jpg", nullptr, "\xFF\xD8\xFF" },
        { "video", "MOVIE_origin.mp4", "MOVIE.MOV", "" },
    };
    for (const auto& s : stored) {
        SCOPED_TRACE(s.name);
        std::string path = galleryFilesPath(out, s.pick, s.name);
        ASSERT_FALSE(path.empty()) << out;
        std::string bytes = galleryFilesBytes(path);
        EXPECT_TRUE(bytes.starts_with(s.start));
        if (s.source) {
            EXPECT_EQ(bytes, galleryFilesBytes(photos() + "/" + s.source));
        }
    }
    // The library's folder is only read: what the picks wrote lives in the data folder.
    EXPECT_EQ(fs::path(galleryFilesPath(out, "video", "MOVIE_origin.mp4")).string().find(photos()),
        std::string::npos);
}

} // namespace
