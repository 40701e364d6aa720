// A page saves files into the photo library through the gallery plug-in (gallery_save/index.html):
// pictures and a movie of the package made for each test by the ffmpeg CLI (one named with a space
// and "%", beside a decoy named as its escaped form), a remote image served on 127.0.0.1 by the
// test's own server, and texts that name nothing it may save. What was added is read back through
// the UI driver's photoLibrary; the --photos folder is only read. Each run is a real child process.
#include "platform/base/TemporaryFolder_test.h"
#include "platform/uikit/LocalServer_test.h"
#include "tests/e2e/ShellCommands_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kGallerySaveApp = fs::path(ZYL_TEST_SOURCE_DIR) / "gallery_save";

std::string gallerySaveTextOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A one-frame JPEG of one colour at `path`; false when ffmpeg fails.
bool writeJPEG(const std::string& path, const std::string& colour, int width, int height)
{
    std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + colour
        + ":s=" + std::to_string(width) + "x" + std::to_string(height) + " -frames:v 1 "
        + e2etest::shellQuoted(path) + " </dev/null";
    return std::system(command.c_str()) == 0;
}

class GallerySavePages : public ::testing::Test {
protected:
    GallerySavePages()
    {
        fs::create_directories(app());
        fs::create_directories(m_folder / "photos");
        for (const char* name : { "index.html", "manifest.json" })
            fs::copy_file(kGallerySaveApp / name, app() + "/" + name);
        EXPECT_TRUE(writeJPEG(app() + "/photo.jpg", "red", 64, 48));
        EXPECT_TRUE(writeJPEG(app() + "/my photo 100%.jpg", "blue", 96, 64));
        // What the name would be if it were escaped before it is looked up.
        EXPECT_TRUE(writeJPEG(app() + "/my%20photo%20100%25.jpg", "green", 32, 32));
        EXPECT_EQ(std::system(e2etest::threeSecondClipCommand(app() + "/clip.mp4").c_str()), 0);
        m_folder.write("app/notes.txt", "these bytes are no picture");
        EXPECT_TRUE(writeJPEG(m_folder / "photos/existing.jpg", "white", 40, 30));
        EXPECT_TRUE(writeJPEG(m_folder / "remote.jpg", "yellow", 80, 60));

        m_server.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard guard(m_lock);
                m_requested.push_back(request.path);
            }
            if (request.path != "/remote photo.jpg") {
                response.status = 404;
                return;
            }
            response.set_content(gallerySaveTextOf(m_folder / "remote.jpg"), "image/jpeg");
        });
        std::string page = gallerySaveTextOf(app() + "/index.html");
        page.replace(page.find("@SERVER@"), 8, m_server.origin());
        std::ofstream(app() + "/index.html", std::ios::binary | std::ios::trunc) << page;
    }
    std::string app() const { return m_folder / "app"; }
    // Standard output and error of a run, together.
    std::string run(const std::string& permission)
    {
        std::string command = e2etest::shellQuoted(SHELLAPP_PATH) + " --app " + e2etest::shellQuoted(app())
            + " --data " + e2etest::shellQuoted(m_folder / ("data-" + permission)) + " --photos "
            + e2etest::shellQuoted(m_folder / "photos") + " --photos-permission " + permission
            + " --exit-on-idle --timeout 90 2>&1";
        return e2etest::commandOutput(command);
    }
    std::vector<std::string> requested()
    {
        std::lock_guard guard(m_lock);
        return m_requested;
    }
    static bool hasLine(const std::string& out, const std::string& line)
    {
        return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
    }
    // Handlers note requests in members declared after the server, which go first.
    ~GallerySavePages() override { m_server.stop(); }

    // The line that starts with `prefix`, without it; "" when none.
    static std::string lineAfter(const std::string& out, const std::string& prefix)
    {
        size_t at = ("\n" + out).find("\n" + prefix);
        if (at == std::string::npos)
            return {};
        size_t end = out.find('\n', at);
        return out.substr(
            at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
    }

    TemporaryFolder m_folder;
    LocalServer m_server;
    std::mutex m_lock;
    std::vector<std::string> m_requested;
};

TEST_F(GallerySavePages, FilesAndARemoteImageAreAddedAndEveryOtherTextFails)
{
    auto photosBefore = gallerySaveTextOf(m_folder / "photos/existing.jpg");
    // Undecided, the prompt granting: the first save asks, then everything goes on.
    std::string out = run("ask-grant");
    ASSERT_TRUE(hasLine(out, "done")) << out;
    auto fileURL = [&](const std::string& escapedName) {
        return "file://" + fs::canonical(app()).string() + "/" + escapedName;
    };
    EXPECT_EQ(lineAfter(out, "save page path: "), "ok " + fileURL("photo.jpg")) << out;
    EXPECT_EQ(lineAfter(out, "save space and percent: "), "ok " + fileURL("my%20photo%20100%25.jpg")) << out;
    EXPECT_EQ(lineAfter(out, "save package root: "), "ok " + fileURL("photo.jpg")) << out;
    EXPECT_EQ(lineAfter(out, "save movie: "), "ok " + fileURL("clip.mp4")) << out;
    EXPECT_TRUE(lineAfter(out, "save remote: ").starts_with("ok assets-library://asset/asset.JPG?id="))
        << out;
    for (const char* prefix : { "save remote missing: failed -3 ", "save empty: failed -3 ",
             "save not a text: failed -3 ", "save missing file: failed 3303 ", "save outside: failed -3 ",
             "save not a picture: failed 3302 " })
        EXPECT_NE(("\n" + out).find(std::string("\n") + prefix), std::string::npos) << prefix << "\n" << out;

    // The folder's photo, then what the page added in order; the space-and-percent name saved its
    // own file (96 x 64), not the decoy; the calls without a callback id added nothing.
    const char* assets[] = {
        "assets: 6",
        "asset \"existing.jpg\" type 1 40x30",
        "asset \"photo.jpg\" type 1 64x48",
        "asset \"my photo 100%.jpg\" type 1 96x64",
        "asset \"clip.mp4\" type 2 160x90",
    };
    for (const char* line : assets)
        EXPECT_TRUE(hasLine(out, line)) << line << "\n" << out;
    EXPECT_NE(out.find("type 1 80x60"), std::string::npos) << out;
    // The remote image was asked for by its escaped path, once, and the missing one once.
    auto paths = requested();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/remote photo.jpg"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/missing.jpg"), 1);
    EXPECT_EQ(gallerySaveTextOf(m_folder / "photos/existing.jpg"), photosBefore);
}

TEST_F(GallerySavePages, WithoutAccessEverySaveFailsWithTheStatusCode)
{
    struct Case {
        const char* permission;
        const char* failure;
    };
    const Case cases[] = {
        { "restricted", "failed 1 " },
        { "ask-deny", "failed 2 " },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.permission);
        std::string out = run(each.permission);
        ASSERT_TRUE(hasLine(out, "done")) << out;
        for (const char* name : { "page path", "movie", "remote", "empty" })
            EXPECT_TRUE(lineAfter(out, std::string("save ") + name + ": ").starts_with(each.failure))
                << name << "\n"
                << out;
        // Only the folder's photo is there.
        EXPECT_TRUE(hasLine(out, "assets: 1")) << out;
    }
    // Nothing was fetched without access.
    EXPECT_TRUE(requested().empty());
}

} // namespace
