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

namespace {

const std::filesystem::path kWeexVideoApp = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "weex_video";

class WeexVideoPage : public ::testing::Test {
protected:
    WeexVideoPage()
    {
        std::filesystem::create_directories(m_folder / "app");
        for (const char* name : { "index.weex.js", "manifest.json" })
            std::filesystem::copy_file(kWeexVideoApp / name, m_folder / ("app/" + std::string(name)));
        // Three seconds of a test picture and a tone.
        EXPECT_EQ(std::system(e2etest::threeSecondClipCommand(m_folder / "app/clip.mp4").c_str()), 0);
    }
    std::string run(const std::string& more = "")
    {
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

} // namespace
