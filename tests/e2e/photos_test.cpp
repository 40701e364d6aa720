// shellapp --photos DIR builds the photo library from a folder at launch; a page lists it through
// the UI driver (photos/index.html). The folder's pictures are made for each test by the vips and
// ffmpeg CLIs: a HEIC photo, a short video and a file that is no picture at all. A folder that
// cannot be used ends the run at start. Each run is a real child process.
#include "platform/base/TemporaryFolder_test.h"
#include "tests/e2e/ShellCommands_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kPhotosApp = fs::path(ZYL_TEST_SOURCE_DIR) / "photos";

struct PhotosRun final {
    int status { -1 };
    std::string out;
    std::string err;
};

PhotosRun runPhotosApp(const TemporaryFolder& folder, const std::string& more)
{
    std::string command = e2etest::shellQuoted(SHELLAPP_PATH) + " --app " + e2etest::shellQuoted(kPhotosApp)
        + " --data " + e2etest::shellQuoted(folder / "data") + " --exit-on-idle --timeout 60 " + more + " 2>"
        + e2etest::shellQuoted(folder / "stderr.txt");
    PhotosRun run;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t read;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            run.out.append(buffer, read);
        int status = ::pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream err(folder / "stderr.txt", std::ios::binary);
    std::stringstream text;
    text << err.rdbuf();
    run.err = text.str();
    return run;
}

// Every file under `dir` with its size, bytes and modification time: what "only read" keeps.
std::map<std::string, std::string> folderState(const fs::path& dir)
{
    std::map<std::string, std::string> state;
    for (auto& entry : fs::recursive_directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        if (entry.is_regular_file())
            bytes << in.rdbuf();
        state[fs::relative(entry.path(), dir).string()] = bytes.str() + "@"
            + std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
    }
    return state;
}

bool hasLine(const std::string& out, const std::string& line)
{
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

class PhotosFolder : public ::testing::Test {
protected:
    PhotosFolder()
    {
        fs::create_directories(dir());
        // A 120 x 80 photo, one second of 160 x 90 video, and bytes no decoder or probe reads.
        EXPECT_EQ(
            std::system(("vips black " + e2etest::shellQuoted(dir() + "/IMG_0001.HEIC") + " 120 80 --bands 3")
                            .c_str()),
            0);
        EXPECT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=160x90:rate=25:duration=1 -c:v "
                               "libx264 -pix_fmt yuv420p "
                      + e2etest::shellQuoted(dir() + "/clip.mp4"))
                                  .c_str()),
            0);
        m_folder.write("photos/broken.jpg", "these bytes are no picture");
    }
    std::string dir() const { return m_folder / "photos"; }

    TemporaryFolder m_folder;
};

TEST_F(PhotosFolder, AManifestNamesTheAssetsAndABrokenFileStays)
{
    m_folder.write("photos/manifest.json", R"({"assets": [
  {"id": "H1", "file": "IMG_0001.HEIC", "date": 1700000000},
  {"id": "V1", "file": "clip.mp4", "date": 1700000100},
  {"id": "B1", "file": "broken.jpg", "type": "image", "date": 1700000200}]})");
    auto before = folderState(dir());
    auto run = runPhotosApp(m_folder, "--photos " + e2etest::shellQuoted(dir()));
    ASSERT_EQ(run.status, 0) << run.err << "\n" << run.out;
    const char* lines[] = {
        "assets: 3",
        "asset H1 \"IMG_0001.HEIC\" type 1 120x80 date 1700000000 duration 0.0",
        "asset V1 \"clip.mp4\" type 2 160x90 date 1700000100 duration 1.0",
        // Listed, though no decoder reads it; its requests fail instead.
        "asset B1 \"broken.jpg\" type 1 0x0 date 1700000200 duration 0.0",
        "deleted: 1",
        "assets: 2",
        "asset V1 \"clip.mp4\" type 2 160x90 date 1700000100 duration 1.0",
        "prompt: failed 3: no photo library permission prompt is pending",
        "picker: failed 3: no limited-library picker is shown",
        "done",
    };
    for (const char* line : lines)
        EXPECT_TRUE(hasLine(run.out, line)) << line << "\n--- stdout\n" << run.out;
    EXPECT_NE(run.out.find("other service: failed 2: no permission prompt of the service \"contacts\""),
        std::string::npos)
        << run.out;
    // With a manifest nothing is skipped, so nothing is said.
    EXPECT_EQ(run.err.find("broken.jpg"), std::string::npos) << run.err;
    // Removing an asset of the folder leaves the folder's file where it is.
    EXPECT_EQ(folderState(dir()), before);
}

TEST_F(PhotosFolder, WithoutAManifestEveryReadableFileInNameOrderDatedByItsTime)
{
    // Whole seconds, so that the page's rounding shows them as they are.
    auto setTime = [&](const char* name, long long seconds) {
        fs::last_write_time(dir() + "/" + name,
            fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
    };
    setTime("IMG_0001.HEIC", 1600000060);
    setTime("clip.mp4", 1600000000);
    auto before = folderState(dir());
    auto run = runPhotosApp(m_folder, "--photos " + e2etest::shellQuoted(dir()));
    ASSERT_EQ(run.status, 0) << run.err << "\n" << run.out;
    EXPECT_TRUE(hasLine(run.out, "assets: 2")) << run.out;
    // In name order, though the video is the older.
    std::string heic = "\"IMG_0001.HEIC\" type 1 120x80 date 1600000060 duration 0.0";
    std::string clip = "\"clip.mp4\" type 2 160x90 date 1600000000 duration 1.0";
    auto heicAt = run.out.find(heic), clipAt = run.out.find(clip);
    ASSERT_NE(heicAt, std::string::npos) << heic << "\n" << run.out;
    ASSERT_NE(clipAt, std::string::npos) << clip << "\n" << run.out;
    EXPECT_LT(heicAt, clipAt);
    // The file no decoder reads is skipped with one line that names it.
    size_t first = run.err.find("broken.jpg");
    ASSERT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("broken.jpg", first + 1), std::string::npos) << run.err;
    EXPECT_EQ(folderState(dir()), before);
}

struct FolderFailure {
    const char* name;
    // The manifest written into the folder; nothing: none. "@OUT@" stands for a file outside it.
    const char* manifest;
    // The folder given is missing.
    bool missing { false };
    // A link in the folder that points at the file outside it.
    bool outwardLink { false };
    // Words the message names.
    const char* names { "" };
};

void PrintTo(const FolderFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

const FolderFailure kFolderFailures[] = {
    { "MissingFolder", nullptr, true },
    { "ManifestThatIsNoJSON", R"({"assets": [)", false, false, "manifest.json" },
    { "ManifestOfTheWrongShape", R"({"assets": {"file": "clip.mp4"}})", false, false, "manifest.json" },
    { "NameLeavingTheFolder", R"({"assets": [{"file": "../outside.jpg"}]})", false, false, "outside.jpg" },
    { "AbsoluteName", R"({"assets": [{"file": "@OUT@"}]})", false, false, "outside.jpg" },
    { "LinkLeavingTheFolder", R"({"assets": [{"file": "inward.jpg"}]})", false, true, "inward.jpg" },
};

class PhotosFolderRefused : public PhotosFolder, public ::testing::WithParamInterface<FolderFailure> { };

TEST_P(PhotosFolderRefused, EndsWithTwoBeforeAnyPageRuns)
{
    const auto& param = GetParam();
    std::string outside = m_folder.write("outside.jpg", "outside the folder");
    if (param.manifest) {
        std::string manifest = param.manifest;
        if (auto at = manifest.find("@OUT@"); at != std::string::npos)
            manifest.replace(at, 5, outside);
        m_folder.write("photos/manifest.json", manifest);
    }
    if (param.outwardLink)
        fs::create_symlink(outside, dir() + "/inward.jpg");
    std::string given = param.missing ? m_folder / "no-such-folder" : dir();
    auto run = runPhotosApp(m_folder, "--photos " + e2etest::shellQuoted(given));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(run.err.starts_with("shellapp: --photos: ")) << run.err;
    EXPECT_NE(run.err.find(param.missing ? given : std::string(param.names)), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("assets:"), std::string::npos) << run.out;
    // The file outside was neither read into the library nor touched.
    std::ifstream in(outside);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "outside the folder");
}

INSTANTIATE_TEST_SUITE_P(Folders, PhotosFolderRefused, ::testing::ValuesIn(kFolderFailures),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhotosPermissionOption, AnUnknownWordEndsWithTwoAndTheWordsItTakes)
{
    TemporaryFolder folder;
    auto run = runPhotosApp(folder, "--photos-permission maybe");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("shellapp: --photos-permission needs authorized, limited, denied, restricted, "
                           "ask-grant, ask-limited, ask-deny or ask, not \"maybe\""),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("[--photos-permission STATE]"), std::string::npos) << run.err;
}

} // namespace
