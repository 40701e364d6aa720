// A weex page's video component in shellapp with the libmpv engine: the page makes a player with a
// cover between two bars and an unsized one, calls the player's methods, taps it, takes it to full
// screen and back, and prints what it saw; the window's picture shows the player with its cover.
// Each run is a real child process on the real clock.
#include "platform/base/TemporaryFolder_test.h"
#include "tests/e2e/ShellCommands_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kWeexVideoApp = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "weex_video";

class WeexVideoPage : public ::testing::Test {
protected:
    WeexVideoPage()
    {
        std::filesystem::create_directories(m_folder / "app");
        for (const char* name : { "index.weex.js", "snapshot.weex.js", "manifest.json" })
            std::filesystem::copy_file(kWeexVideoApp / name, m_folder / ("app/" + std::string(name)));
        // Three seconds of a test picture and a tone.
        EXPECT_EQ(std::system(e2etest::threeSecondClipCommand(m_folder / "app/clip.mp4").c_str()), 0);
    }
    std::string run(const std::string& more = "", const std::string& launchPage = "index.weex.js")
    {
        if (launchPage != "index.weex.js") {
            std::filesystem::remove(m_folder / "app/manifest.json");
            m_folder.write("app/manifest.json",
                R"({ "id": "e2e.weexvideo", "launch_path": ")" + launchPage + R"(", "features": {} })");
        }
        return e2etest::commandOutput(e2etest::shellQuoted(SHELLAPP_PATH) + " --app "
            + e2etest::shellQuoted(m_folder / "app") + " --data " + e2etest::shellQuoted(m_folder / "data")
            + " --modules " + e2etest::shellQuoted(E2E_TEST_MODULES) + " --exit-on-idle --timeout 120 " + more
            + " 2>&1");
    }

    TemporaryFolder m_folder;
};

TEST_F(WeexVideoPage, MethodsEventsAndTheCoverInFullScreen)
{
    std::string out = run();
    for (const char* line : {
             "player: 0,50 375x211 own 375x211 at 1",
             "cover: 0,50 375x211 own 375x211 at ",
             "unsized: 0,320 300x225 own 300x225 at 3",
             "play answers true",
             "play: {}",
             "seek answers true",
             "seek reached 2: true",
             "playbackRate answers true",
             "pause answers true",
             "pause: {}",
             "sendDanmu answers true",
             "click: {}",
             "removeEvent answers true",
             "requestFullScreen answers true",
             R"(enter: {"detail":{"fullScreen":true,"direction":"horizontal"}})",
             "controlstoggle on entering: 2",
             "own 812x375",
             "exitFullScreen answers true",
             R"(leave: {"detail":{"fullScreen":false,"direction":"vertical"}})",
             "player after: 0,50 375x211 own 375x211 at 1",
             "cover after: 0,50 375x211 own 375x211 at ",
             "update answers true",
             "unknown method: undefined",
             "timeupdate after removeEvent: 0",
             "done",
         })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// Counts of pixels of the window's picture (3 pixels a point): red, green and blue exactly, in the
// whole picture.
std::vector<long> colourCounts(const std::string& picture)
{
    std::string counts = e2etest::commandOutput("python3 "
        + e2etest::shellQuoted(std::string(ZYL_TEST_SOURCE_DIR) + "/png_ink.py") + " "
        + e2etest::shellQuoted(picture)
        + " 0 0 1125 2436 ff0000 -- 0 0 1125 2436 00ff00 -- 0 0 1125 2436 0000ff -- 30 180 180 90 ff0000");
    std::istringstream numbers(counts);
    std::vector<long> out(4, -1);
    for (auto& n : out)
        numbers >> n;
    return out;
}

TEST_F(WeexVideoPage, TheWindowsPictureShowsThePlayerAndItsCoverInThePageAndInFullScreen)
{
    std::string inPage = m_folder / "page.png";
    std::string out = run("--snapshot " + e2etest::shellQuoted(inPage), "snapshot.weex.js");
    ASSERT_NE(out.find("in the page"), std::string::npos) << out;
    auto counts = colourCounts(inPage);
    // The badge (60 x 30 points at 10, 60), the bars (375 x 40 points each) whole.
    EXPECT_EQ(counts[0], 180 * 90) << out;
    EXPECT_EQ(counts[3], 180 * 90) << out;
    EXPECT_EQ(counts[1], 1125 * 120) << out;
    EXPECT_EQ(counts[2], 1125 * 120) << out;

    std::string full = m_folder / "full.png";
    std::string source
        = e2etest::commandOutput("cat " + e2etest::shellQuoted(m_folder / "app/snapshot.weex.js"));
    m_folder.write("app/full.weex.js", "var goFull = true;\n" + source);
    out = run("--snapshot " + e2etest::shellQuoted(full), "full.weex.js");
    ASSERT_NE(out.find("full screen: true"), std::string::npos) << out;
    counts = colourCounts(full);
    // The player covers the page's bars; the badge is still whole, turned with the player.
    EXPECT_EQ(counts[0], 180 * 90) << out;
    EXPECT_EQ(counts[1], 0) << out;
    EXPECT_EQ(counts[2], 0) << out;
}

} // namespace
