// Pages pick from the photo library with the gallery plug-in in shellapp. Each run has its own
// --photos folder of JPEGs the ffmpeg CLI makes for the test; the picker's cells, buttons and
// alerts are answered through the UI driver, and the crop editor's Done through its touches
// (gallery_pick/). Each run is a real child process on the real clock.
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

const fs::path kGalleryPickApp = fs::path(ZYL_TEST_SOURCE_DIR) / "gallery_pick";

bool galleryPickHasLine(const std::string& out, const std::string& line)
{
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

class GalleryPickPages : public ::testing::Test {
protected:
    GalleryPickPages()
    {
        fs::create_directories(app());
        for (const char* name :
            { "manifest.json", "common.js", "pick.html", "denied.html", "limited.html", "left.html" })
            fs::copy_file(kGalleryPickApp / name, app() + "/" + name);
        fs::create_directories(photos());
        // Three camera-sized photos in name order, dated a minute apart.
        for (int i = 1; i <= 3; ++i) {
            std::string name = photos() + "/IMG_000" + std::to_string(i) + ".JPG";
            std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=1600x1200:rate=1 -frames:v 1 "
                + e2etest::shellQuoted(name);
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            fs::last_write_time(name,
                fs::file_time_type::clock::from_sys(
                    std::chrono::sys_seconds(std::chrono::seconds(1700000000 + 60 * i))));
        }
    }
    std::string app() const { return m_folder / "app"; }
    std::string photos() const { return m_folder / "photos"; }

    // Runs the page with the photo-library permission given; its console and errors.
    std::string run(const std::string& page, const std::string& permission,
        const std::string& ending = "--exit-on-idle --timeout 240")
    {
        fs::remove(app() + "/manifest.json");
        std::ifstream in(kGalleryPickApp / "manifest.json");
        std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        manifest.replace(manifest.find("pick.html"), 9, page);
        m_folder.write("app/manifest.json", manifest);
        return e2etest::commandOutput(e2etest::shellQuoted(SHELLAPP_PATH) + " --app "
            + e2etest::shellQuoted(app()) + " --data " + e2etest::shellQuoted(m_folder / "data")
            + " --photos " + e2etest::shellQuoted(photos()) + " --photos-permission " + permission + " "
            + ending + " 2>&1");
    }

    TemporaryFolder m_folder;
};

TEST_F(GalleryPickPages, CancelOverMaximumCropAndPreselection)
{
    std::string out = run("pick.html", "ask-grant");
    for (const char* line : {
             "cancelImagePicker: failed 3: no image picker is shown; the gallery's photo picker is on "
             "screen: tap "
             "its close button (label \"关闭\", or \"Cancel\" on its album list) to close it",
             "cancel: error -2 User cancelled",
             "over maximum: 0",
             "over maximum answers: 2",
             "maximum: error -2 User cancelled",
             "crop: files 1 multiple true",
             "crop file: file://DOC/crops/N.jpg",
             "crop image: 300x200 jpeg",
             "chosen cells: IMG_0002.JPG",
             "first: files 1 multiple true",
             "preselected: true",
             "again: error -2 User cancelled",
             "permission: authorized",
             "done",
         })
        EXPECT_TRUE(galleryPickHasLine(out, line)) << line << "\n--- output\n" << out;
}

TEST_F(GalleryPickPages, DeniedAnswersEightAndTheAlertsCancelMinusTwo)
{
    std::string out = run("denied.html", "denied");
    for (const char* line : {
             "plain: error 8 Access denied",
             "alert: error 8 Access denied",
             "alert action: Cancel",
             "alert: error -2 User cancelled",
             "permission: denied",
             "done",
         })
        EXPECT_TRUE(galleryPickHasLine(out, line)) << line << "\n--- output\n" << out;
}

TEST_F(GalleryPickPages, LimitedShowsThePickerWithoutAnAnswerFirst)
{
    std::string out = run("limited.html", "limited");
    for (const char* line : {
             "picker shown: true, answered first: false",
             "plain: error -2 User cancelled",
             "alert action: Limit Alert Tips",
             "picker shown: true",
             "tips: error -2 User cancelled",
             "permission: authorized",
             "done",
         })
        EXPECT_TRUE(galleryPickHasLine(out, line)) << line << "\n--- output\n" << out;
}

// A run cut short while the picker waits names the picker, as a person would, among what it still
// waited for.
TEST_F(GalleryPickPages, ATimedOutRunNamesThePickerStillShown)
{
    std::string out = run("left.html", "authorized", "--timeout 10");
    for (const char* line : { "asked", "shellapp: still pending: the gallery's photo picker on screen" })
        EXPECT_TRUE(galleryPickHasLine(out, line)) << line << "\n--- output\n" << out;
}

} // namespace
