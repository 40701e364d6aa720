#include "platform/base/NSData.h"
#include "platform/kivbase/JZDataHelpers.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/uikit/UIScreen.h"
#include "shell/PGNativeObjFixture_test.h"

#include <filesystem>

namespace {

class PGNativeObjBitmapsTest : public PGNativeObjFixture {
protected:
    // A bitmap "b" loaded from the package's red picture.
    void loadRed()
    {
        call("Bitmap", R"(["b", "script", null])");
        call("load", R"(["b", "img/red.png", "l"])");
        ASSERT_EQ(waitAnswer("l"), ok("0"));
    }
    // Calls and waits for the call's answer to `callback` (file work answers from another thread).
    std::string answerOf(std::string_view method, const std::string& arguments, const std::string& callback)
    {
        size_t before = answers(callback).size();
        call(method, arguments);
        dsp::runUntil(
            dsp::Clock::now() + std::chrono::seconds(10), [&] { return answers(callback).size() > before; });
        return lastAnswer(callback);
    }
    static std::string fileStart(const std::string& path)
    {
        auto data = NSData::dataWithContentsOfFile(path);
        return data && data->length() >= 2 ? std::string(data->view().substr(0, 2)) : std::string();
    }
    std::string pngDataURL() const
    {
        auto data = NSData::dataWithContentsOfFile(packagePath("img/red.png"));
        return JZDataHelpers::jz_base64EncodedString(data->bytes());
    }
};

TEST_F(PGNativeObjBitmapsTest, LoadsFromThePackageAndFromDataURLs)
{
    loadRed();
    auto bitmap = plugin()->bitmapWithId(nsstr("B").get());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->imageType()->utf8(), "png");
    EXPECT_EQ(bitmap->autoLoadResPath(), std::filesystem::canonical(packagePath("img/red.png")).string());
    EXPECT_EQ(bitmap->imgObj()->size().width, 20);

    call("Bitmap", R"(["d", null, null])");
    call("loadBase64Data", R"(["d", "data:image/png;base64,)" + pngDataURL() + R"(", "d1"])");
    EXPECT_EQ(lastAnswer("d1"), ok("0"));
    call("loadBase64Data", R"(["d", ")" + pngDataURL() + R"(", "d2"])");
    EXPECT_EQ(lastAnswer("d2"), ok("0"));
    EXPECT_TRUE(plugin()->bitmapWithId(nsstr("d").get())->imgObjNeedBackup());

    EXPECT_EQ(syncCall("getItems", "[]"), R"(json:[{"__id__":"b","id":"script"},{"__id__":"d","id":null}])");
    EXPECT_EQ(syncCall("getBitmapById", R"(["SCRIPT"])"), R"(json:{"__id__":"b","id":"script"})");
    EXPECT_EQ(syncCall("getBitmapById", R"(["nobody"])"), "(none)");
}

TEST_F(PGNativeObjBitmapsTest, ErrorCodes)
{
    m_folder.write("app/notes.txt", "not a picture");
    call("Bitmap", R"(["b", null, null])");
    struct Case {
        const char* method;
        std::string arguments;
        long code;
    };
    const Case cases[] = {
        { "load", R"([5, "img/red.png", "cb"])", -1 },
        { "load", R"(["b", "", "cb"])", -1 },
        { "load", R"(["b", "img/missing.png", "cb"])", -4 },
        { "load", R"(["b", "notes.txt", "cb"])", 10 },
        { "load", R"(["nobody", "img/red.png", "cb"])", 13 },
        { "load", R"(["b", "../../../etc/passwd", "cb"])", -1 },
        { "loadBase64Data", R"(["b", "data:image/png,abc", "cb"])", 9 },
        { "loadBase64Data", R"(["b", "data:image/png;base64,@@@", "cb"])", 9 },
        { "loadBase64Data", R"(["b", "bm90IGFuIGltYWdl", "cb"])", 10 },
        { "loadBase64Data", R"(["nobody", "bm90IGFuIGltYWdl", "cb"])", 13 },
        { "save", R"(["b", "_doc/x.png", null, "cb"])", 11 },
        { "save", R"(["nobody", "_doc/x.png", null, "cb"])", 13 },
        { "save", R"(["b", null, null, "cb"])", -1 },
        { "captureWebview", R"(["b", "nowindow", "cb", {}])", -99 },
        { "captureWebview", R"(["nobody", "nowindow", "cb", {}])", 13 },
    };
    for (auto& c : cases) {
        EXPECT_TRUE(isError(answerOf(c.method, c.arguments, "cb"), c.code))
            << c.method << " " << c.arguments << " -> " << lastAnswer("cb");
    }
    m_heard.clear();
    call("loadBase64Data", R"(["b", "bm90IGFuIGltYWdl", "cb"])");
    EXPECT_NE(lastAnswer("cb").find("Unsupported image data"), std::string::npos);
}

TEST_F(PGNativeObjBitmapsTest, SavesPNGAndJPEGWithQualityClipAndMetadata)
{
    loadRed();
    struct Case {
        const char* path;
        const char* options;
        const char* magic;
    };
    const Case cases[] = {
        { "_doc/a.jpg", R"({"format": "PNG"})", "\x89P" },
        { "_doc/b.png", R"({})", "\x89P" },
        { "_doc/c.jpg", R"({})", "\xFF\xD8" },
        { "_doc/d.png", "null", "\xFF\xD8" },
    };
    for (auto& c : cases) {
        auto answer
            = answerOf("save", std::string(R"(["b", ")") + c.path + R"(", )" + c.options + R"(, "s"])", "s");
        EXPECT_NE(answer.find(R"("status":1)"), std::string::npos) << c.path << answer;
        EXPECT_EQ(fileStart(docPath(std::string(c.path).substr(5))), c.magic) << c.path;
    }
    auto answer = lastAnswer("s");
    EXPECT_NE(answer.find(R"("w":20)"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"("path":"file://)"), std::string::npos) << answer;

    // Quality is held within 20..100: 5 writes what 20 writes, 150 what 100 writes.
    auto sizeOf = [&](const char* quality) {
        answerOf("save",
            std::string(R"(["b", "_doc/q.jpg", {"overwrite": true, "quality": )") + quality + R"(}, "q"])",
            "q");
        return std::filesystem::file_size(docPath("q.jpg"));
    };
    EXPECT_EQ(sizeOf("5"), sizeOf("20"));
    EXPECT_EQ(sizeOf("150"), sizeOf("100"));

    // An existing file without overwrite; a clip; the package itself.
    EXPECT_TRUE(isError(answerOf("save", R"(["b", "_doc/c.jpg", {}, "e"])", "e"), 1));
    EXPECT_NE(
        answerOf("save",
            R"(["b", "_doc/clip.png", {"clip": {"top": 0, "left": 0, "width": 5, "height": 4}}, "c"])", "c")
            .find(R"("w":5,"h":4)"),
        std::string::npos)
        << lastAnswer("c");
    EXPECT_NE(plugin()->bitmapWithId(nsstr("b").get())->autoLoadResPath(), docPath("clip.png"));
    EXPECT_TRUE(isError(answerOf("save", R"(["b", "_www/img/red.png", {"overwrite": true}, "w"])", "w"), -5))
        << lastAnswer("w");
}

TEST_F(PGNativeObjBitmapsTest, RetinaImagesSaveAndLoadTheirVariant)
{
    // The variant looked for is the main screen's scale; the one written the image's.
    auto scale = std::to_string(static_cast<long>(UIScreen::mainScreen()->scale()));
    writeImage("app/img/hi@" + scale + "x.png", 60, 60, { 0, 0, 255, 255 });
    call("Bitmap", R"(["r", null, "img/hi.png"])");
    auto bitmap = plugin()->bitmapWithId(nsstr("r").get());
    EXPECT_EQ(bitmap->autoLoadResPath(),
        std::filesystem::canonical(packagePath("img/hi@" + scale + "x.png")).string());
    ASSERT_EQ(answerOf("load", R"(["r", "img/hi.png", "l"])", "l"), ok("0"));
    ASSERT_TRUE(bitmap->imgObj());
    EXPECT_EQ(std::to_string(static_cast<long>(bitmap->imgObj()->scale())), scale);

    auto answer = answerOf("save", R"(["r", "_doc/out.png", {}, "s"])", "s");
    EXPECT_NE(answer.find("out@" + scale + "x.png"), std::string::npos) << answer;
    EXPECT_TRUE(std::filesystem::exists(docPath("out@" + scale + "x.png")));
    EXPECT_FALSE(std::filesystem::exists(docPath("out.png")));
    // "overwrite" false asks about the file really written, the variant.
    EXPECT_TRUE(isError(answerOf("save", R"(["r", "_doc/out.png", {}, "s2"])", "s2"), 1)) << lastAnswer("s2");

    // Paths and variants.
    EXPECT_EQ(PTPathUtil::getRetainPath("a/b.png", 2), "a/b@2x.png");
    EXPECT_EQ(PTPathUtil::getRetainPath("a.b/c", 3), "a.b/c@3x");
    EXPECT_EQ(PTPathUtil::getRetainPath("a/b@2x.png", 2), "a/b@2x.png");
    EXPECT_EQ(PTPathUtil::getRetainPath("a/b.png", 1), "a/b.png");
}

// A picture is read where links lead: a link shipped in the package or made in _doc, or the variant
// for the screen's scale read in place of a missing file, that leads out of the application's places
// is refused as a path outside them; a link that leads back inside reads its picture.
TEST_F(PGNativeObjBitmapsTest, PicturesBehindLinksOutOfThePlacesAreNotRead)
{
    namespace fs = std::filesystem;
    TemporaryFolder outside;
    std::string secret = outside.path() + "/secret.png";
    fs::copy_file(packagePath("img/red.png"), secret);
    auto scale = std::to_string(static_cast<long>(UIScreen::mainScreen()->scale()));
    fs::create_directories(docPath(""));
    fs::create_symlink(secret, packagePath("img/link.png"));
    fs::create_symlink(secret, docPath("link.png"));
    fs::create_symlink(secret, packagePath("img/variant@" + scale + "x.png"));
    fs::create_symlink(packagePath("img/red.png"), docPath("inside.png"));
    const std::pair<const char*, bool> cases[] = {
        { "img/link.png", false },
        { "_doc/link.png", false },
        { "img/variant.png", false },
        { "_doc/inside.png", true },
    };
    for (auto [picture, read] : cases) {
        call("Bitmap", std::string(R"(["made", null, ")") + picture + R"("])");
        auto made = plugin()->bitmapWithId(nsstr("made").get());
        ASSERT_TRUE(made) << picture;
        EXPECT_EQ(made->autoLoadResPath().empty(), !read) << picture;
        EXPECT_EQ(bool(made->imgObj()), read) << picture;
        call("clear", R"(["made"])");

        call("Bitmap", R"(["b", null, null])");
        auto answer = answerOf("load", std::string(R"(["b", ")") + picture + R"(", "l"])", "l");
        EXPECT_EQ(read ? answer == ok("0") : isError(answer, -1), true) << picture << " -> " << answer;
        call("clear", R"(["b"])");
    }
}

TEST_F(PGNativeObjBitmapsTest, EncodesAsItsBytesAndRecyclesThroughAFile)
{
    loadRed();
    auto text = syncCall("toBase64Data", R"(["b"])");
    EXPECT_EQ(text.rfind("string:data:image/png;base64,", 0), 0u) << text.substr(0, 40);
    call("Bitmap", R"(["j", null, null])");
    answerOf("save", R"(["b", "_doc/red.jpg", {}, "s"])", "s");
    EXPECT_EQ(answerOf("load", R"(["j", "_doc/red.jpg", "l"])", "l"), ok("0"));
    EXPECT_EQ(syncCall("toBase64Data", R"(["j"])").rfind("string:data:image/jpeg;base64,", 0), 0u);
    EXPECT_EQ(syncCall("toBase64Data", R"([5])"), "(none)");

    // A decoded data URL has no file: recycling writes one and reloads from it on demand.
    call("Bitmap", R"(["m", null, null])");
    call("loadBase64Data", R"(["m", ")" + pngDataURL() + R"(", "d"])");
    auto memory = plugin()->bitmapWithId(nsstr("m").get());
    call("bitmapRecycle", R"(["m"])");
    EXPECT_FALSE(memory->hasImageInMemory());
    EXPECT_FALSE(memory->autoLoadResPath().empty());
    EXPECT_TRUE(memory->imgObj());
    call("clear", R"(["M"])");
    EXPECT_FALSE(plugin()->bitmapWithId(nsstr("m").get()));
}

TEST_F(PGNativeObjBitmapsTest, CapturesAWindowAndRefusesABlankOne)
{
    call("Bitmap", R"(["c", null, null])");
    auto id = m_frame->frameID()->utf8();
    EXPECT_TRUE(
        isError(answerOf("captureWebview", R"(["c", ")" + id + R"(", "w", {"check": true}])", "w"), 13))
        << lastAnswer("w");
    EXPECT_FALSE(plugin()->bitmapWithId(nsstr("c").get())->hasImageInMemory());
    call("captureWebview",
        R"(["c", ")" + id + R"(", "w2", {"clip": {"top": 0, "left": 0, "width": 30, "height": 20}}])");
    EXPECT_EQ(lastAnswer("w2"), ok("0"));
    EXPECT_EQ(plugin()->bitmapWithId(nsstr("c").get())->imgObj()->size().width, 30);
}

} // namespace
