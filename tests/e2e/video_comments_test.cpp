// Pages send scrolling comments to video players in shellapp with the libmpv engine, over a clip
// the ffmpeg CLI makes for the run; the page (video_comments/index.html) reads what shows from the
// screen through the test driver and prints what it saw. A real child process on the real clock.
#include "platform/base/TemporaryFolder_test.h"
#include "tests/e2e/ShellCommands_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::filesystem::path kCommentsApp = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "video_comments";

TEST(VideoCommentPages, CommentsFromTheListSentAndOptionsShowOverThePlayer)
{
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "app");
    for (const char* name : { "index.html", "manifest.json" })
        std::filesystem::copy_file(kCommentsApp / name, folder / ("app/" + std::string(name)));
    // Long enough that it never ends while the page looks.
    std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x90:rate=25:duration=40 -c:v libx264 "
                       "-pix_fmt yuv420p "
        + e2etest::shellQuoted(folder / "app/clip.mp4");
    ASSERT_EQ(std::system(make.c_str()), 0);

    std::string command = e2etest::shellQuoted(SHELLAPP_PATH) + " --app "
        + e2etest::shellQuoted(folder / "app") + " --data " + e2etest::shellQuoted(folder / "data")
        + " --exit-on-idle --timeout 100 2>&1";
    std::string out = e2etest::commandOutput(command);
    for (const char* line : { "play: true", "list comment after its time: true", "inside the player: true",
             "height of a line: 30", "other list entry: true", "sent while playing: true",
             "malformed ones taken: true", "new list while playing: true", "waits while paused: true",
             "shown after play: true", "comments off: true", "closed: true", "done" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

} // namespace
