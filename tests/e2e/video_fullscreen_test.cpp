// A page's player in shellapp with the libmpv engine, driven through the "UIDriver" feature's
// touches: full screen in each direction and back, the page's exit without full screen, taps
// showing and hiding the bars, a tap in full screen, a pan that seeks, hidden controls, and the
// window's picture of a turned full screen. Each run is a real child process on the real clock.
#include "platform/base/TemporaryFolder_test.h"
#include "tests/e2e/ShellCommands_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

const std::filesystem::path kFullScreenApp = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "video_fullscreen";

class VideoFullScreenPages : public ::testing::Test {
protected:
    VideoFullScreenPages()
    {
        std::filesystem::create_directories(m_folder / "app");
        for (const char* name : { "index.html", "snapshot.html", "manifest.json" })
            std::filesystem::copy_file(kFullScreenApp / name, m_folder / ("app/" + std::string(name)));
        // Three seconds of a test picture and a tone.
        EXPECT_EQ(std::system(e2etest::threeSecondClipCommand(m_folder / "app/clip.mp4").c_str()), 0);
    }
    std::string run(const std::string& launchPage, const std::string& more = "")
    {
        if (launchPage != "index.html") {
            std::filesystem::remove(m_folder / "app/manifest.json");
            std::string manifest = R"({ "id": "videofullscreen", "launch_path": ")" + launchPage
                + R"(", "features": { "Video": "PGVideo", "UIDriver": "QNDUIDriverPlugin" } })";
            m_folder.write("app/manifest.json", manifest);
        }
        return e2etest::commandOutput(e2etest::shellQuoted(SHELLAPP_PATH) + " --app "
            + e2etest::shellQuoted(m_folder / "app") + " --data " + e2etest::shellQuoted(m_folder / "data")
            + " --exit-on-idle --timeout 120 " + more + " 2>&1");
    }

    TemporaryFolder m_folder;
};

TEST_F(VideoFullScreenPages, FullScreenTapsPansAndHiddenControlsAsThePageSeesThem)
{
    std::string out = run("index.html");
    for (const char* line : {
             R"(enter 0: {"fullScreen":true,"direction":"vertical"})",
             R"(leave 0: {"fullScreen":false,"direction":"vertical"})",
             R"(enter 90: {"fullScreen":true,"direction":"horizontal"})",
             R"(leave 90: {"fullScreen":false,"direction":"vertical"})",
             R"(enter -90: {"fullScreen":true,"direction":"horizontal"})",
             R"(leave -90: {"fullScreen":false,"direction":"vertical"})",
             R"(exit without full screen: {"fullScreen":false,"direction":"vertical"})",
             R"(first tap: {"show":true})",
             "slider after the first tap: true",
             R"(second tap: {"show":false})",
             R"(full screen tap: {"screenX":100,"screenY":200,"screenWidth":375,"screenHeight":812})",
             "pan seeks: true",
             "slider with controls hidden: false",
             "done",
         })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(VideoFullScreenPages, TheWindowsPictureShowsTheTurnedFullScreen)
{
    std::string picture = m_folder / "window.png";
    std::string out = run("snapshot.html", "--snapshot " + e2etest::shellQuoted(picture));
    ASSERT_NE(out.find("full screen: true"), std::string::npos) << out;
    ASSERT_NE(out.find("paused"), std::string::npos) << out;
    // The player covers the whole screen: the page's white shows neither at the top nor at the
    // bottom (the page's own player sat at 100 to 280 points), and the picture is in the middle.
    std::string counts = e2etest::commandOutput("python3 "
        + e2etest::shellQuoted(std::string(ZYL_TEST_SOURCE_DIR) + "/png_ink.py") + " "
        + e2etest::shellQuoted(picture) + " 0 0 1125 240 -- 0 2196 1125 240 -- 0 900 1125 636");
    std::istringstream numbers(counts);
    long top = -1, bottom = -1, middle = -1;
    numbers >> top >> bottom >> middle;
    EXPECT_GT(top, 1125 * 240 * 9 / 10) << counts;
    EXPECT_GT(bottom, 1125 * 240 * 9 / 10) << counts;
    EXPECT_GT(middle, 1125 * 636 * 9 / 10) << counts;
}

} // namespace
