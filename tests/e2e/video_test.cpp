// Pages drive video players in shellapp with the libmpv engine: a short clip made by the ffmpeg CLI
// for each test, played from the package (video/index.html) and over http from a server of the
// test's own (video/server.html), whose requests show the agent, cookie and headers a page gives.
// Each run is a real child process on the real clock.
#include "platform/base/TemporaryFolder_test.h"
#include "platform/uikit/LocalServer_test.h"
#include "tests/e2e/ShellCommands_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kVideoApp = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "video";

// Standard output and error of a run, together.
std::string runVideoApp(const std::string& app, const std::string& data, const std::string& more = "")
{
    std::string command = e2etest::shellQuoted(SHELLAPP_PATH) + " --app " + e2etest::shellQuoted(app)
        + " --data " + e2etest::shellQuoted(data) + " --exit-on-idle --timeout 90 " + more + " 2>&1";
    return e2etest::commandOutput(command);
}

class VideoPages : public ::testing::Test {
protected:
    VideoPages()
    {
        std::filesystem::create_directories(m_folder / "app");
        for (const char* name :
            { "index.html", "second.html", "server.html", "snapshot.html", "lists.html", "manifest.json" })
            std::filesystem::copy_file(kVideoApp / name, m_folder / ("app/" + std::string(name)));
        // Three seconds of a test picture and a tone.
        EXPECT_EQ(std::system(e2etest::threeSecondClipCommand(clip()).c_str()), 0);
    }
    std::string clip() const { return m_folder / "app/clip.mp4"; }
    void launch(const std::string& page)
    {
        std::string manifest = textOf(m_folder / "app/manifest.json");
        manifest.replace(manifest.find("index.html"), 10, page);
        std::ofstream(m_folder / "app/manifest.json", std::ios::binary | std::ios::trunc) << manifest;
    }
    static std::string textOf(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TemporaryFolder m_folder;
};

TEST_F(VideoPages, PlayPauseSeekEndErrorLookupAndHostingWindows)
{
    std::string out = runVideoApp(m_folder / "app", m_folder / "data");
    for (const char* line : { "play: true", "timeupdate rate ok: true", "pause: true", "ended: true",
             "time within duration: true", "stop sends no pause: true", "seek before play: true",
             "closed is silent: true", "missing file: true", "lookup: {\"uid\":\"n\",\"name\":\"Intro\"}",
             "named autoplay: true", "hidden window pauses: true", "shown window resumes: true",
             "closed window closes the player: true {\"uid\":\"\",\"name\":\"\"}", "done" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(VideoPages, RequestsCarryTheAgentCookieAndPageHeaders)
{
    LocalServer server;
    std::string body = textOf(clip());
    std::mutex lock;
    std::map<std::string, httplib::Headers> seen;
    server.server().Get("/clip.mp4", [&](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard guard(lock);
            seen.emplace(request.get_param_value("player"), request.headers);
        }
        response.set_content(body, "video/mp4");
    });
    // The same server under another host name: a cookie of 127.0.0.1 is not that host's.
    server.server().Get("/hop.mp4", [&](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard guard(lock);
            seen.emplace("c-before", request.headers);
        }
        response.set_redirect(
            "http://localhost:" + std::to_string(server.port()) + "/clip.mp4?player=c-after");
    });
    std::string page = textOf(m_folder / "app/server.html");
    for (size_t at; (at = page.find("@SERVER@")) != std::string::npos;)
        page.replace(at, 8, server.origin());
    std::ofstream(m_folder / "app/server.html", std::ios::binary | std::ios::trunc) << page;
    launch("server.html");

    std::string out = runVideoApp(m_folder / "app", m_folder / "data");
    EXPECT_NE(out.find("plain: ended"), std::string::npos) << out;
    EXPECT_NE(out.find("headers: ended"), std::string::npos) << out;
    std::lock_guard guard(lock);
    auto header = [&](const std::string& player, const std::string& name) {
        auto& headers = seen[player];
        auto found = headers.find(name);
        return found == headers.end() ? std::string("(none)") : found->second;
    };
    ASSERT_TRUE(seen.count("a")) << out;
    EXPECT_NE(header("a", "User-Agent").find("Mozilla/5.0"), std::string::npos) << header("a", "User-Agent");
    EXPECT_EQ(header("a", "Cookie"), "sid=42");
    ASSERT_TRUE(seen.count("b")) << out;
    EXPECT_EQ(header("b", "User-Agent"), "PageAgent/2");
    EXPECT_EQ(header("b", "X-Page"), "yes, really");
    EXPECT_EQ(header("b", "Cookie"), "(none)");
    EXPECT_NE(out.find("redirected: ended"), std::string::npos) << out;
    ASSERT_TRUE(seen.count("c-before")) << out;
    EXPECT_EQ(header("c-before", "Cookie"), "sid=42");
    ASSERT_TRUE(seen.count("c-after")) << out;
    EXPECT_EQ(header("c-after", "Cookie"), "(none)");
}

// A playlist or an edit list shipped under a movie's name is one file to the player, not a way to
// the clip outside the application that it names.
TEST_F(VideoPages, FilesThatNameOtherFilesDoNotPlayThem)
{
    std::string outside = m_folder / "outside.mp4";
    std::filesystem::copy_file(clip(), outside);
    std::ofstream(m_folder / "app/evil.mp4", std::ios::binary) << "#EXTM3U\n" << outside << "\n";
    std::ofstream(m_folder / "app/edl.mp4", std::ios::binary) << "# mpv EDL v0\n" << outside << "\n";
    launch("lists.html");
    std::string out = runVideoApp(m_folder / "app", m_folder / "data");
    for (const char* line : { "playlist: error -5", "edit list: error -5", "done" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(VideoPages, TheWindowsPictureShowsThePlayer)
{
    launch("snapshot.html");
    std::string picture = m_folder / "window.png";
    std::string out
        = runVideoApp(m_folder / "app", m_folder / "data", "--snapshot " + e2etest::shellQuoted(picture));
    ASSERT_NE(out.find("paused"), std::string::npos) << out;
    // The player's rectangle (20, 100, 320 x 180 points at scale 3) shows the test picture (whose
    // last bar is white); the page below it is blank.
    std::string count = "python3 " + e2etest::shellQuoted(std::string(ZYL_TEST_SOURCE_DIR) + "/png_ink.py")
        + " " + e2etest::shellQuoted(picture) + " 60 300 960 540 -- 0 900 1125 1536";
    std::string counts = e2etest::commandOutput(count);
    std::istringstream numbers(counts);
    long inside = -1, below = -1;
    numbers >> inside >> below;
    EXPECT_GT(inside, 960 * 540 * 8 / 10) << counts;
    EXPECT_EQ(below, 0) << counts;
}

} // namespace
