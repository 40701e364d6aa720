// Pages pick photos and a video with the gallery plug-in in shellapp, over a photo library made for
// each run from its own --photos folder: two 4032 x 3024 JPEGs, a PNG and an animated GIF by ffmpeg,
// a HEIC by `vips copy`, a three-second movie. The picker's cells, its full-image toggle and Done are
// tapped through the UI driver; each written file is read back through the file plug-in
// (gallery_files/: compressed.html, original.html) and here, byte by byte. Each run is a real child process
// on the real clock.
#include "platform/base/TemporaryFolder_test.h"
#include "tests/e2e/ShellCommands_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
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
        // The HEIC at a quarter of the photos' pixels: encoding it is most of the folder's making.
        std::string half = m_folder / "half.jpg";
        make("ffmpeg -v error -y -f lavfi -i testsrc2=size=2016x1512 -frames:v 1 -q:v 3 "
            + e2etest::shellQuoted(half));
        make("vips copy " + e2etest::shellQuoted(half) + " "
            + e2etest::shellQuoted(photos() + "/IMG_0003.HEIC"));
        fs::create_directories(app());
        for (const char* name : { "common.js", "compressed.html", "original.html" })
            fs::copy_file(kGalleryFilesApp / name, app() + "/" + name);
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
    std::string app() const { return m_folder / "app"; }
    // Runs the page; its console and errors.
    std::string run(const std::string& page)
    {
        std::ifstream in(kGalleryFilesApp / "manifest.json");
        std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        manifest.replace(manifest.find("compressed.html"), 15, page);
        fs::remove(app() + "/manifest.json");
        m_folder.write("app/manifest.json", manifest);
        return e2etest::commandOutput(e2etest::shellQuoted(SHELLAPP_PATH) + " --app "
            + e2etest::shellQuoted(app()) + " --data " + e2etest::shellQuoted(m_folder / "data")
            + " --photos " + e2etest::shellQuoted(photos())
            + " --photos-permission authorized --exit-on-idle --timeout 240 2>&1");
    }

    TemporaryFolder m_folder;
};

// Checks each written file named in the output: byte for byte against the library's file, or by
// its first bytes.
struct GalleryFilesStored {
    const char* pick;
    const char* name;
    const char* source;
    const char* start;
};

void expectStored(
    const std::string& out, const std::string& photos, std::initializer_list<GalleryFilesStored> files)
{
    for (const auto& s : files) {
        SCOPED_TRACE(s.name);
        std::string path = galleryFilesPath(out, s.pick, s.name);
        ASSERT_FALSE(path.empty()) << out;
        // The library's folder is only read: what the picks wrote lives in the data folder.
        EXPECT_FALSE(path.starts_with(photos)) << path;
        std::string bytes = galleryFilesBytes(path);
        EXPECT_TRUE(bytes.starts_with(s.start));
        if (s.source) {
            EXPECT_EQ(bytes, galleryFilesBytes(photos + "/" + s.source));
        }
    }
}

TEST_F(GalleryFilesPages, CompressedPicksShrinkPhotosAndKeepGIFs)
{
    std::string out = run("compressed.html");
    ASSERT_TRUE(galleryFilesHasLine(out, "done")) << out;
    for (const char* line : {
             "compressed: multiple true, 4 files",
             "compressed: 1700000000-compressed-IMG_0001.JPG 1440x1080 jpeg",
             "compressed: 1700000001-compressed-IMG_0002.JPG 1440x1080 jpeg",
             // A PNG picked without full size is stored as compressed JPEG data under its own name.
             "compressed: 1700000002-compressed-S.PNG 800x600 jpeg",
             "compressed: 1700000003-compressed-A.GIF 64x48 gif",
             "compressed picker: gone",
         })
        EXPECT_TRUE(galleryFilesHasLine(out, line)) << line << "\n--- output\n" << out;
    expectStored(out, photos(),
        {
            { "compressed", "1700000003-compressed-A.GIF", "A.GIF", "GIF8" },
            { "compressed", "1700000000-compressed-IMG_0001.JPG", nullptr, "\xFF\xD8\xFF" },
            { "compressed", "1700000002-compressed-S.PNG", nullptr, "\xFF\xD8\xFF" },
        });
}

TEST_F(GalleryFilesPages, OriginalPicksKeepPhotosTurnHEICIntoJPEGAndExportVideos)
{
    std::string out = run("original.html");
    ASSERT_TRUE(galleryFilesHasLine(out, "done")) << out;
    for (const char* line : {
             "original: multiple true, 2 files",
             "original: 1700000000-origin-IMG_0001.JPG 4032x3024 jpeg",
             // HEIC is stored as JPEG under ".jpg".
             "original: 1700000004-origin-IMG_0003.jpg 2016x1512 jpeg",
             "original picker: gone",
             "video: multiple true, 1 files",
             "video: MOVIE_origin.mp4 320x240",
             "video picker: gone",
         })
        EXPECT_TRUE(galleryFilesHasLine(out, line)) << line << "\n--- output\n" << out;
    expectStored(out, photos(),
        {
            { "original", "1700000000-origin-IMG_0001.JPG", "IMG_0001.JPG", "\xFF\xD8\xFF" },
            { "original", "1700000004-origin-IMG_0003.jpg", nullptr, "\xFF\xD8\xFF" },
            { "video", "MOVIE_origin.mp4", "MOVIE.MOV", "" },
        });
}

} // namespace
