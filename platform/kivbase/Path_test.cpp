#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/JZDataHelpers.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PTFSUtil.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <openssl/evp.h>
#include <set>

namespace {

namespace fs = std::filesystem;

// An application "demo" whose package is <tmp>/pkg and whose home is <tmp>/home, with a sibling
// of the documents root whose name starts like it.
class PathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.write("pkg/index.html", "<html></html>");
        m_folder.write("pkg/sub/page.html", "<html></html>");
        paths::setHomeDirectory(m_folder / "home");
        AppManifest manifest;
        manifest.folder = m_folder / "pkg";
        manifest.id = "demo";
        manifest.launchPath = "index.html";
        m_app = QNDCoreAppContext::contextWithManifest(manifest);
        auto& info = *m_app->appInfo();
        for (auto* dir : { &info.m_documentPath, &info.m_dataPath, &info.m_logPath, &info.m_tmpPath })
            paths::makeDirectories(*dir);
        m_folder.write("home/apps/demo/doc-evil/secret", "x");
        m_page = NSURL::fileURLWithPath(m_folder / "pkg/sub/page.html");
    }
    void TearDown() override { paths::setHomeDirectory(""); }

    // Replaces {www}, {doc}, {docs}, {dl}, {tmp}, {data}, {log} and {home} by the real folders.
    std::string expand(std::string_view pattern) const
    {
        const auto& info = *m_app->appInfo();
        const std::pair<std::string_view, std::string> names[] = {
            { "{www}", info.m_wwwPath },
            { "{doc}", info.m_documentPath },
            { "{docs}", paths::documentsDirectory() },
            { "{dl}", paths::join(paths::homeDirectory(), "Downloads") },
            { "{tmp}", info.m_tmpPath },
            { "{data}", info.m_dataPath },
            { "{log}", info.m_logPath },
            { "{home}", paths::homeDirectory() },
        };
        std::string out(pattern);
        for (auto& [name, value] : names) {
            for (size_t at = out.find(name); at != std::string::npos; at = out.find(name, at + value.size()))
                out.replace(at, name.size(), value);
        }
        return out;
    }

    TemporaryFolder m_folder;
    rt::Ref<QNDCoreAppContext> m_app;
    rt::Ref<NSURL> m_page;
};

enum class Base : uint8_t { Page, None, Remote };

struct ResolveCase {
    std::string_view input;
    Base base;
    const char* expected; // nullptr: refused
};

TEST_F(PathTest, ResolvesPagePaths)
{
    const ResolveCase cases[] = {
        { "a.png", Base::Page, "{www}/sub/a.png" },
        { "./x/../y.png", Base::Page, "{www}/sub/y.png" },
        { "../a.png", Base::Page, "{www}/a.png" },
        { "../../a.png", Base::Page, nullptr },
        { "../sub/../../pkg/a.png", Base::Page, nullptr },
        { "a.png", Base::None, "{www}/a.png" },
        { "a.png", Base::Remote, nullptr },
        { "_img/a.png", Base::Page, "{www}/sub/_img/a.png" },
        { "_doc/a.txt", Base::Page, "{doc}/a.txt" },
        { "_doc", Base::Page, "{doc}" },
        { "_doc/", Base::Page, "{doc}" },
        { "_doc//x/./../a", Base::Page, "{doc}/a" },
        { "_doc/..", Base::Page, nullptr },
        { "_doc/../doc/a", Base::Page, nullptr },
        { "_doc/../doc-evil/secret", Base::Page, nullptr },
        { "_www/index.html", Base::Page, "{www}/index.html" },
        { "_documents/a", Base::Page, "{docs}/a" },
        { "_downloads/a", Base::Page, "{dl}/a" },
        { "file://{doc}/a%20b.txt", Base::Page, "{doc}/a b.txt" },
        { "FILE://localhost{doc}/a", Base::Page, "{doc}/a" },
        { "file://{doc}/a?v=1#top", Base::Page, "{doc}/a" },
        { "file://elsewhere{doc}/a", Base::Page, nullptr },
        { "file://{doc}/%2e%2e/doc-evil/secret", Base::Page, nullptr },
        { "file://{doc}/a%00b", Base::Page, nullptr },
        { "file://{doc}/a%zz", Base::Page, nullptr },
        { "http://example.com/a.png", Base::Page, nullptr },
        { "data:image/png;base64,AAAA", Base::Page, nullptr },
        { "{doc}/a", Base::Page, "{doc}/a" },
        { "{doc}//a/./b/", Base::Page, "{doc}/a/b" },
        { "{doc}-evil/secret", Base::Page, nullptr },
        { "{doc}/../doc-evil/secret", Base::Page, nullptr },
        { "{tmp}/x", Base::Page, "{tmp}/x" },
        { "{home}/apps", Base::Page, nullptr },
        { "/etc/passwd", Base::Page, nullptr },
        { "", Base::Page, nullptr },
    };
    auto remote = NSURL::URLWithString("http://example.com/index.html");
    for (const auto& c : cases) {
        std::string input = expand(c.input);
        const NSURL* base = c.base == Base::Page ? m_page.get()
            : c.base == Base::Remote             ? remote.get()
                                                 : nullptr;
        auto result = PTPathUtil::h5Path2SysPath(input, base, m_app.get());
        if (c.expected) {
            ASSERT_TRUE(result.has_value()) << input;
            EXPECT_EQ(*result, expand(c.expected)) << input;
        } else {
            EXPECT_FALSE(result.has_value()) << input << " gave " << result.value_or("");
        }
    }
}

TEST_F(PathTest, BaseURLNamingAFolderIsThatFolder)
{
    auto folder = NSURL::fileURLWithPath(m_folder / "pkg/sub");
    EXPECT_EQ(PTPathUtil::h5Path2SysPath("a.png", folder.get(), m_app.get()), expand("{www}/sub/a.png"));
}

TEST_F(PathTest, AbsolutePathResolvesInThePackage)
{
    EXPECT_EQ(PTPathUtil::absolutePath("_doc/a", m_app.get()), expand("{doc}/a"));
    EXPECT_EQ(PTPathUtil::absolutePath("img/a.png", m_app.get()), expand("{www}/img/a.png"));
    EXPECT_FALSE(PTPathUtil::absolutePath("../a", m_app.get()));
}

TEST_F(PathTest, StandardizesPaths)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "/a//b/./c/", "/a/b/c" },
        { "/a/b/../c", "/a/c" },
        { "/", "/" },
        { "//", "/" },
        { "/..", "/" },
        { "/a/../..", "/" },
        { "a/./b/..", "a" },
        { "a/..", "." },
        { "a/../../b", "../b" },
        { ".", "." },
        { "", "" },
    };
    for (auto [input, expected] : cases)
        EXPECT_EQ(PTPathUtil::standardizingPath(input), expected) << input;
}

TEST_F(PathTest, WritePolicy)
{
    const std::pair<std::string_view, bool> cases[] = {
        { "{doc}/a", true },
        { "{doc}", true },
        { "_doc/a/b", true },
        { "file://{doc}/a%20b", true },
        { "{docs}/a", true },
        { "{dl}/a", true },
        { "{tmp}/a", true },
        { "{www}/a", false },
        { "{www}", false },
        { "_www/index.html", false },
        { "index.html", false },
        { "{data}/storage", false },
        { "{log}/today.log", false },
        { "{doc}-evil/secret", false },
        { "_doc/../../x", false },
        { "/etc/passwd", false },
        { "", false },
    };
    for (auto [input, expected] : cases)
        EXPECT_EQ(PTPathUtil::allowsWritePath(expand(input), m_app.get()), expected) << input;
}

// Links inside a root lead wherever they point: a write passes only where it really lands.
TEST_F(PathTest, WritePolicyFollowsLinks)
{
    m_folder.write("outside/victim.txt", "keep");
    fs::create_directories(expand("{dl}/shared"));
    fs::create_directories(expand("{doc}/real"));
    fs::create_directory_symlink(m_folder / "outside", expand("{doc}/out"));
    fs::create_symlink(m_folder / "outside/victim.txt", expand("{doc}/victim.txt"));
    fs::create_directory_symlink(expand("{dl}/shared"), expand("{doc}/shared"));
    fs::create_directory_symlink(expand("{www}"), expand("{doc}/package"));
    fs::create_symlink(m_folder / "outside/nothing-yet", expand("{doc}/dangling"));
    fs::create_directory_symlink(expand("{doc}/out"), expand("{tmp}/chain"));
    const std::pair<std::string_view, bool> cases[] = {
        { "{doc}/out", false },
        { "{doc}/out/new.txt", false },
        { "_doc/out/deeper/new.txt", false },
        { "{doc}/victim.txt", false },
        { "{doc}/package/index.html", false },
        { "{doc}/dangling", false },
        { "{doc}/dangling/below", false },
        { "{tmp}/chain/a", false },
        { "{doc}/shared/a.txt", true },
        { "{doc}/real/a.txt", true },
        { "{doc}/not-yet/a.txt", true },
    };
    for (auto [input, expected] : cases)
        EXPECT_EQ(PTPathUtil::allowsWritePath(expand(input), m_app.get()), expected) << input;
    EXPECT_EQ(PTPathUtil::resolvedPath(expand("{doc}/out/new/a.txt")),
        PTPathUtil::standardizingPath(fs::canonical(m_folder / "outside").string()) + "/new/a.txt");
    EXPECT_FALSE(PTPathUtil::resolvedPath(expand("{doc}/dangling/a")));
}

// A read lands where links lead too: one shipped in the package or made in the documents may point
// at any file of the machine.
TEST_F(PathTest, ReadPolicyFollowsLinks)
{
    m_folder.write("outside/secret.mp4", "x");
    m_folder.write("pkg/clip.mp4", "x");
    fs::create_directories(expand("{dl}/shared"));
    fs::create_symlink(m_folder / "outside/secret.mp4", expand("{www}/secret.mp4"));
    fs::create_directory_symlink(m_folder / "outside", expand("{doc}/out"));
    fs::create_symlink(m_folder / "outside/nothing-yet", expand("{doc}/dangling"));
    fs::create_symlink(expand("{www}/clip.mp4"), expand("{doc}/clip.mp4"));
    fs::create_directory_symlink(expand("{dl}/shared"), expand("{tmp}/shared"));
    const std::pair<std::string_view, bool> cases[] = {
        { "{www}/secret.mp4", false },
        { "_www/secret.mp4", false },
        { "{doc}/out/secret.mp4", false },
        { "{doc}/dangling", false },
        { "{www}/../outside/secret.mp4", false },
        { "{www}/clip.mp4", true },
        { "{doc}/clip.mp4", true },
        { "{tmp}/shared/a.mp4", true },
        { "{doc}/not-yet.mp4", true },
    };
    for (auto [input, expected] : cases)
        EXPECT_EQ(PTPathUtil::allowsReadPath(expand(input), m_app.get()), expected) << input;
}

TEST_F(PathTest, SystemPathsBecomePagePaths)
{
    const std::pair<std::string_view, const char*> cases[] = {
        { "{doc}/a/b.txt", "_doc/a/b.txt" },
        { "{doc}", "_doc/" },
        { "{doc}/x/../y", "_doc/y" },
        { "{www}/index.html", "_www/index.html" },
        { "{docs}/x", "_documents/x" },
        { "{dl}/y", "_downloads/y" },
        { "file://{doc}/a%20b", "_doc/a b" },
        { "{doc}-evil/secret", nullptr },
        { "{tmp}/a", nullptr },
        { "relative/a", nullptr },
        { "", nullptr },
    };
    for (auto [input, expected] : cases) {
        auto result = PTPathUtil::sysPath2H5path(expand(input), m_app.get());
        if (expected)
            EXPECT_EQ(result, std::string(expected)) << input;
        else
            EXPECT_FALSE(result.has_value()) << input;
    }
}

TEST_F(PathTest, RelativePathIsPagePathOrFileURL)
{
    EXPECT_EQ(PTPathUtil::relativePath(expand("{doc}/a"), m_app.get()), "_doc/a");
    EXPECT_EQ(PTPathUtil::relativePath("_doc/x/../a", m_app.get()), "_doc/a");
    EXPECT_EQ(PTPathUtil::relativePath(expand("{tmp}/a b"), m_app.get()), expand("file://{tmp}/a%20b"));
    EXPECT_FALSE(PTPathUtil::relativePath("/etc/passwd", m_app.get()));
}

TEST_F(PathTest, RootsAndTheirTypes)
{
    EXPECT_EQ(PTPathUtil::rootPath(PTRootType::PrivateDocuments, m_app.get()), expand("{doc}"));
    EXPECT_EQ(PTPathUtil::rootTypeOfPath(expand("{www}/sub/page.html"), m_app.get()), PTRootType::PrivateWWW);
    EXPECT_EQ(PTPathUtil::rootTypeOfPath(expand("{dl}"), m_app.get()), PTRootType::PublicDownloads);
    EXPECT_EQ(PTPathUtil::rootTypeOfPath(expand("{doc}-evil"), m_app.get()), PTRootType::None);
    EXPECT_EQ(PTPathUtil::runtimeDownloadPath(), expand("{dl}"));
    EXPECT_TRUE(fs::is_directory(expand("{dl}")));
}

TEST_F(PathTest, MimeTypes)
{
    const std::pair<std::string_view, const char*> cases[] = {
        { "a.png", "image/png" },
        { "/x/PHOTO.JPG", "image/jpeg" },
        { "/x/y.tar.gz", "application/gzip" },
        { "song.mp3", "audio/mpeg" },
        { "data.json", "application/json" },
        { "page.html", "text/html" },
        { "a.unknownext", nullptr },
        { ".bashrc", nullptr },
        { "noext", nullptr },
        { "dir.d/file", nullptr },
        { "", nullptr },
    };
    for (auto [input, expected] : cases) {
        auto type = PTPathUtil::getMimeTypeFromPath(input);
        if (expected)
            EXPECT_EQ(type, std::string(expected)) << input;
        else
            EXPECT_FALSE(type.has_value()) << input;
    }
}

TEST_F(PathTest, SuggestedNamesStayOneComponentOfTheDirectory)
{
    std::string downloads = PTPathUtil::runtimeDownloadPath();
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "report.pdf", "report.pdf" },
        { "../../etc/passwd", "passwd" },
        { "a/b/..", "" },
        { "..", "" },
        { ".", "" },
        { std::string_view("evil\0name", 9), "evil_name" },
        { "line\nbreak", "line_break" },
        { "", "" },
    };
    for (auto [suggested, expectedName] : cases) {
        auto path
            = PTPathUtil::absolutePathSuggestedPath({}, downloads + "/", suggested, "dowload", "unknow");
        ASSERT_TRUE(path.has_value()) << suggested;
        fs::path result(*path);
        EXPECT_EQ(result.parent_path().string(), downloads) << suggested;
        std::string name = result.filename().string();
        if (expectedName.empty())
            EXPECT_TRUE(name.starts_with("dowload") && name.ends_with(".unknow")) << name;
        else
            EXPECT_EQ(name, expectedName);
    }
}

TEST_F(PathTest, TakenNamesGetANumberUnlessReuseIsAllowed)
{
    m_folder.write("home/apps/demo/doc/report.pdf", "1");
    m_folder.write("home/apps/demo/doc/report_1.pdf", "2");
    EXPECT_EQ(PTPathUtil::absolutePathSuggestedFilename(
                  "_doc/", "report.pdf", "p_", "pdf", PTSameName::MakeUnique, m_app.get()),
        expand("{doc}/report_2.pdf"));
    EXPECT_EQ(PTPathUtil::absolutePathSuggestedFilename(
                  "_doc/", "report.pdf", "p_", "pdf", PTSameName::Allow, m_app.get()),
        expand("{doc}/report.pdf"));
}

TEST_F(PathTest, RequestedOutputPaths)
{
    m_folder.write("home/apps/demo/doc/out.mp4", "old");
    // A named file is the caller's to overwrite or refuse.
    EXPECT_EQ(PTPathUtil::absolutePathPrefix(
                  "_doc/out.mp4", "compress_video_", "mp4", PTSameName::MakeUnique, m_app.get()),
        expand("{doc}/out.mp4"));
    auto generated = PTPathUtil::absolutePathPrefix(
        "_doc/videos/", "compress_video_", "mp4", PTSameName::MakeUnique, m_app.get());
    ASSERT_TRUE(generated.has_value());
    EXPECT_EQ(fs::path(*generated).parent_path().string(), expand("{doc}/videos"));
    EXPECT_TRUE(fs::path(*generated).filename().string().starts_with("compress_video_"));
    EXPECT_EQ(fs::path(*generated).extension(), ".mp4");
    EXPECT_TRUE(fs::is_directory(expand("{doc}/videos")));
    auto inDocuments
        = PTPathUtil::absolutePathPrefix("", "compressImg_", "png", PTSameName::MakeUnique, m_app.get());
    ASSERT_TRUE(inDocuments.has_value());
    EXPECT_EQ(fs::path(*inDocuments).parent_path().string(), expand("{doc}"));
    EXPECT_FALSE(
        PTPathUtil::absolutePathPrefix("_doc/../../x", "p", "s", PTSameName::MakeUnique, m_app.get()));
    EXPECT_FALSE(PTPathUtil::absolutePathPrefix("/etc/x", "p", "s", PTSameName::MakeUnique, m_app.get()));
    // A page path in the package resolves, but scripts may not write there.
    auto inPackage = PTPathUtil::absolutePathPrefix("_www/", "p", "s", PTSameName::MakeUnique, m_app.get());
    ASSERT_TRUE(inPackage.has_value());
    EXPECT_FALSE(PTPathUtil::allowsWritePath(*inPackage, m_app.get()));
}

// isFile answers what absolutePathPrefix takes for a file name, existing or not.
TEST_F(PathTest, IsFileNamesWhatAnOutputPathTakesForAFile)
{
    m_folder.write("home/apps/demo/doc/album/a.jpg", "x");
    const std::pair<const char*, bool> cases[]
        = { { "_doc/album/a.jpg", true }, { "_doc/album/new.jpg", true }, { "_doc/album", false },
              { "_doc/album/", false }, { "_doc/new/", false }, { "_doc", false },
              { "_doc/../../x.jpg", false }, { "https://example.com/a.jpg", false } };
    for (const auto& [path, isFile] : cases)
        EXPECT_EQ(PTPathUtil::isFile(path, m_app.get()), isFile) << path;
}

TEST_F(PathTest, UniqueFileNamesNeverCollide)
{
    // Under a frozen clock every name would share its milliseconds.
    dsp::VirtualClockScope clock;
    std::string folder = m_folder / "unique";
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        auto created = PTPathUtil::uniqueFileNameWithPrefix("rec_", ".wav", folder, PTCreateFile::Yes);
        ASSERT_TRUE(created.has_value());
        EXPECT_TRUE(fs::is_regular_file(*created));
        EXPECT_EQ(fs::path(*created).parent_path().string(), folder);
        EXPECT_EQ(fs::path(*created).extension(), ".wav");
        EXPECT_TRUE(seen.insert(*created).second) << *created;
        auto named = PTPathUtil::uniqueFileNameWithPrefix("../x/", "a/b", folder, PTCreateFile::No);
        ASSERT_TRUE(named.has_value());
        EXPECT_EQ(fs::path(*named).parent_path().string(), folder);
        EXPECT_FALSE(fs::exists(*named));
        EXPECT_TRUE(seen.insert(*named).second) << *named;
    }
    EXPECT_FALSE(PTPathUtil::uniqueFileNameWithPrefix("a", "b", "relative", PTCreateFile::Yes));
}

TEST_F(PathTest, EnsureDirExist)
{
    EXPECT_TRUE(PTPathUtil::ensureDirExist(m_folder / "made/deep/er"));
    EXPECT_TRUE(fs::is_directory(m_folder / "made/deep/er"));
    std::string file = m_folder.write("plain", "x");
    EXPECT_FALSE(PTPathUtil::ensureDirExist(file));
    EXPECT_FALSE(PTPathUtil::ensureDirExist(""));
}

TEST_F(PathTest, SelectorsReachTheHelpers)
{
    auto* cls = PTPathUtil::staticClass();
    auto resolved = rt::send<rt::Ref<NSString>>(
        cls, rt::sel("h5Path2SysPath:basePath:context:"), nsstr("_doc/a"), nsstr(""), m_app);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->utf8(), expand("{doc}/a"));
    auto refused = rt::send<rt::Ref<NSString>>(
        cls, rt::sel("h5Path2SysPath:basePath:context:"), nsstr("../../x"), m_page, m_app);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(
        rt::send<bool>(cls, rt::sel("allowsWritePath:withContext:"), nsstr(expand("{doc}/a")), m_app));
    EXPECT_FALSE(
        rt::send<bool>(cls, rt::sel("allowsWritePath:withContext:"), nsstr(expand("{www}/a")), m_app));
}

TEST_F(PathTest, FolderSizesDoNotFollowLinks)
{
    std::string root = m_folder / "sized";
    m_folder.write("sized/a", std::string(10, 'a'));
    m_folder.write("sized/sub/b", std::string(20, 'b'));
    m_folder.write("sized/sub/deeper/c", std::string(5, 'c'));
    fs::create_directory_symlink("..", root + "/sub/loop");
    fs::create_directory_symlink(".", root + "/sub/deeper/self");
    // Links count as files of their own size: the length of the target text.
    auto deep = PTFSUtil::folderSizeAtPath(root, PTFolderDepth::Deep);
    EXPECT_EQ(deep.bytes, 10u + 20u + 5u + 2u + 1u);
    EXPECT_EQ(deep.directoryCount, 2u);
    EXPECT_EQ(deep.fileCount, 5u);
    auto shallow = PTFSUtil::folderSizeAtPath(root, PTFolderDepth::ChildrenOnly);
    EXPECT_EQ(shallow.bytes, 10u);
    EXPECT_EQ(shallow.directoryCount, 1u);
    EXPECT_EQ(shallow.fileCount, 1u);
    EXPECT_EQ(PTFSUtil::folderSizeAtPath(root + "/sub/b"), 20u);
    EXPECT_EQ(PTFSUtil::folderSizeAtPath(root + "/missing"), 0u);

    unsigned long long dirs = 0, files = 0;
    auto bytes = rt::send<unsigned long long>(PTFSUtil::staticClass(),
        rt::sel("folderSizeAtPath:deep:dirCount:fileCount:"), nsstr(root), true, static_cast<void*>(&dirs),
        static_cast<void*>(&files));
    EXPECT_EQ(bytes, deep.bytes);
    EXPECT_EQ(dirs, 2u);
    EXPECT_EQ(files, 5u);
}

TEST(PathTextHelpers, URLEncoding)
{
    const std::pair<std::string_view, std::string_view> urlCases[] = {
        { "http://h/a b", "http://h/a%20b" },
        { "http://h/a%20b", "http://h/a%20b" },
        { "http://h/p?q=\xE4\xB8\xAD&r=1#f", "http://h/p?q=%E4%B8%AD&r=1#f" },
        { "100%", "100%25" },
        { "%zz", "%25zz" },
        { "a\"<>{}|\\^`", "a%22%3C%3E%7B%7D%7C%5C%5E%60" },
    };
    for (auto [input, expected] : urlCases)
        EXPECT_EQ(JZStringHelpers::jz_URLEncode(input), expected) << input;
    EXPECT_EQ(JZStringHelpers::URLEncodedStringEx("a b&c=d/\xC3\xA9-._~"), "a%20b%26c%3Dd%2F%C3%A9-._~");
}

TEST(PathTextHelpers, WebURLs)
{
    const std::pair<std::string_view, bool> cases[] = {
        { "http://a", true },
        { "HTTPS://a.b/c d", true },
        { "http://", false },
        { "http:///a", false },
        { "http:/a", false },
        { "ftp://a", false },
        { "file:///a", false },
        { " http://a", false },
        { "", false },
    };
    for (auto [input, expected] : cases)
        EXPECT_EQ(JZStringHelpers::isWebUrlString(input), expected) << input;
}

TEST(PathTextHelpers, JSON)
{
    auto object = rt::dynamicCast<NSDictionary>(JZStringHelpers::jz_JSONValue(R"({"a":1})"));
    ASSERT_TRUE(object);
    EXPECT_TRUE(rt::dynamicCast<NSNumber>(object->objectForKey("a")));
    EXPECT_TRUE(rt::dynamicCast<NSNumber>(JZStringHelpers::jz_JSONValue("3")));
    EXPECT_TRUE(rt::dynamicCast<NSString>(JZStringHelpers::jz_JSONValue(R"("x")")));
    EXPECT_FALSE(JZStringHelpers::jz_JSONValue("{bad"));
    EXPECT_FALSE(JZStringHelpers::jz_JSONValue(""));

    EXPECT_EQ(JZStringHelpers::jz_JSONFragment(nsstr("a/b").get()), R"("a\/b")");
    EXPECT_EQ(JZStringHelpers::jz_JSONFragment(object.get()), R"({"a":1})");
    EXPECT_FALSE(JZStringHelpers::jz_JSONFragment(NSNumber::numberWithDouble(std::nan("")).get()));
    EXPECT_FALSE(JZStringHelpers::jz_JSONFragment(nullptr));
}

TEST(PathTextHelpers, SelectorsOnTexts)
{
    auto encoded = rt::send<rt::Ref<NSString>>(nsstr("http://h/a b"), rt::sel("jz_URLEncode"));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->utf8(), "http://h/a%20b");
    EXPECT_TRUE(rt::send<bool>(nsstr("https://x"), rt::sel("isWebUrlString")));
    auto fragment = rt::send<rt::Ref<NSString>>(NSNumber::numberWithInt(7), rt::sel("jz_JSONFragment"));
    ASSERT_TRUE(fragment);
    EXPECT_EQ(fragment->utf8(), "7");
}

std::vector<uint8_t> bytesOf(std::string_view text)
{
    return { text.begin(), text.end() };
}

TEST(PathDataHelpers, Base64)
{
    const std::pair<std::string_view, std::string_view> encodeCases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "\xFF\xFE", "//4=" },
    };
    for (auto [plain, encoded] : encodeCases) {
        EXPECT_EQ(JZDataHelpers::jz_base64EncodedString(bytesOf(plain)), encoded);
        EXPECT_EQ(JZDataHelpers::jz_dataFromBase64String(encoded), bytesOf(plain));
    }
    const std::pair<std::string_view, const char*> decodeCases[] = {
        { "aGVs\r\nbG8=", "hello" },
        { " aGVsbG8= ", "hello" },
        { "aGVsbG8", nullptr },
        { "aGV*bG8=", nullptr },
        { "====", nullptr },
        { "aGVsbG8=aGVs", nullptr },
    };
    for (auto [text, expected] : decodeCases) {
        auto decoded = JZDataHelpers::jz_dataFromBase64String(text);
        if (expected)
            EXPECT_EQ(decoded, bytesOf(expected)) << text;
        else
            EXPECT_FALSE(decoded.has_value()) << text;
    }
}

TEST(PathDataHelpers, ImageFormats)
{
    const std::tuple<std::string_view, JZImageFormat, std::string_view> cases[] = {
        { "\xFF\xD8\xFF\xE0rest", JZImageFormat::JPEG, "jpeg" },
        { "\x89PNG\r\n\x1A\nrest", JZImageFormat::PNG, "png" },
        { "GIF89a....", JZImageFormat::GIF, "gif" },
        { "GIF87a....", JZImageFormat::GIF, "gif" },
        { std::string_view("II*\0rest", 8), JZImageFormat::TIFF, "tiff" },
        { std::string_view("MM\0*rest", 8), JZImageFormat::TIFF, "tiff" },
        { "RIFF\x10\x20\x30\x40WEBPVP8 ", JZImageFormat::WebP, "webp" },
        { std::string_view("\0\0\0\x18"
                           "ftypheic\0\0\0\0",
              16),
            JZImageFormat::HEIC, "heic" },
        { std::string_view("\0\0\0\x18"
                           "ftypmif1\0\0\0\0",
              16),
            JZImageFormat::HEIF, "heif" },
        { "BM0123456789012345678901234", JZImageFormat::BMP, "bmp" },
        { "BM", JZImageFormat::Unknown, "unknown" },
        { "RIFF\x10\x20\x30\x40WAVE", JZImageFormat::Unknown, "unknown" },
        { "\xFF\xD8", JZImageFormat::Unknown, "unknown" },
        { "", JZImageFormat::Unknown, "unknown" },
    };
    for (auto& [bytes, format, name] : cases) {
        EXPECT_EQ(JZDataHelpers::jz_imageFormat(bytesOf(bytes)), format) << name;
        EXPECT_EQ(JZDataHelpers::jz_imageFormatStr(static_cast<long>(format)), name);
    }
    EXPECT_EQ(JZDataHelpers::jz_imageFormatStr(99), "unknown");
    EXPECT_EQ(JZDataHelpers::jz_imageFormatStr(-1), "unknown");
}

enum class Padding : uint8_t { PKCS7, None };

// AES-128-ECB encryption by OpenSSL itself, to make the fixtures the helper must read.
std::vector<uint8_t> encrypt(std::string_view plain, std::string_view key, Padding padding = Padding::PKCS7)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context { EVP_CIPHER_CTX_new(),
        &EVP_CIPHER_CTX_free };
    EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr,
        reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    EVP_CIPHER_CTX_set_padding(context.get(), padding == Padding::PKCS7 ? 1 : 0);
    std::vector<uint8_t> out(plain.size() + 16);
    int written = 0, tail = 0;
    EVP_EncryptUpdate(context.get(), out.data(), &written,
        reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(context.get(), out.data() + written, &tail);
    out.resize(static_cast<size_t>(written + tail));
    return out;
}

constexpr std::string_view kKey = "qexmarvotlupsdyk";

TEST(PathDataHelpers, AESDecryptsWhatWasEncrypted)
{
    for (std::string_view plain : { "", "hello", "0123456789abcdef", "a longer text of thirty-three b." }) {
        auto decrypted = JZDataHelpers::jz_AESDecryptWithKey(encrypt(plain, kKey), kKey);
        ASSERT_TRUE(decrypted.has_value()) << plain;
        EXPECT_EQ(*decrypted, bytesOf(plain));
    }
}

TEST(PathDataHelpers, AESRefusesWhatItCannotDecrypt)
{
    auto cipher = encrypt("the storage archive", kKey);
    auto truncated = std::vector<uint8_t>(cipher.begin(), cipher.end() - 1);
    const std::pair<const char*, std::optional<std::vector<uint8_t>>> cases[] = {
        { "short key", JZDataHelpers::jz_AESDecryptWithKey(cipher, "qexmarvotlupsdy") },
        { "long key", JZDataHelpers::jz_AESDecryptWithKey(cipher, "qexmarvotlupsdyk!") },
        { "wrong key", JZDataHelpers::jz_AESDecryptWithKey(cipher, "0123456789abcdef") },
        { "partial block", JZDataHelpers::jz_AESDecryptWithKey(truncated, kKey) },
        { "empty", JZDataHelpers::jz_AESDecryptWithKey({}, kKey) },
        { "zero padding",
            JZDataHelpers::jz_AESDecryptWithKey(
                encrypt(std::string_view("fifteen bytes..\0", 16), kKey, Padding::None), kKey) },
        { "padding above 16",
            JZDataHelpers::jz_AESDecryptWithKey(encrypt("fifteen bytes..\x11", kKey, Padding::None), kKey) },
        { "uneven padding",
            JZDataHelpers::jz_AESDecryptWithKey(
                encrypt("thirteen byte\x03\x02\x03", kKey, Padding::None), kKey) },
    };
    for (auto& [name, result] : cases)
        EXPECT_FALSE(result.has_value()) << name;
}

TEST(PathDataHelpers, SelectorsOnData)
{
    auto cipher = rt::make<NSData>(encrypt("secret", kKey));
    auto plain = rt::send<rt::Ref<NSData>>(cipher, rt::sel("jz_AESDecryptWithKey:"), nsstr(kKey));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->view(), "secret");
    EXPECT_FALSE(rt::send<rt::Ref<NSData>>(cipher, rt::sel("jz_AESDecryptWithKey:"), nsstr("short")));

    auto decoded = rt::send<rt::Ref<NSData>>(
        NSData::staticClass(), rt::sel("jz_dataFromBase64String:"), nsstr("R0lGODlh"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(rt::send<long>(decoded, rt::sel("jz_imageFormat")), 3);
    auto name = rt::send<rt::Ref<NSString>>(NSData::staticClass(), rt::sel("jz_imageFormatStr:"), 3L);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->utf8(), "gif");
    EXPECT_FALSE(
        rt::send<rt::Ref<NSData>>(NSData::staticClass(), rt::sel("jz_dataFromBase64String:"), nsstr("*")));
}

} // namespace
