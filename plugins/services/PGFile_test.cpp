#include "plugins/services/PGFileFixture_test.h"

#include <filesystem>

namespace {

std::string entryPath(const FileAnswer& answer)
{
    return answer.text("fullPath");
}

bool entryIsDirectory(const rt::Ref<NSDictionary>& entry)
{
    auto flag = entry ? rt::dynamicCast<NSNumber>(entry->objectForKey("isDirectory")) : nullptr;
    return flag && flag->boolValue();
}

TEST_F(PGFileTest, EachRootIsAnsweredWithItsNameAndADirectoryEntry)
{
    struct Case {
        const char* parameters;
        const char* name;
        std::string root;
        const char* remoteURL;
    } cases[] = {
        { "[1]", "PRIVATE_WWW", m_www, "_www/" },
        { "[2]", "PRIVATE_DOCUMENTS", m_doc, "_doc/" },
        { "[3]", "PUBLIC_DOCUMENTS", m_documents, "_documents/" },
        { "[4]", "PUBLIC_DOWNLOADS", m_downloads, "_downloads/" },
        { R"(["2"])", "PRIVATE_WWW", m_www, "_www/" }, // anything but a number counts as 1
        { "[]", "PRIVATE_WWW", m_www, "_www/" },
    };
    for (auto& c : cases) {
        auto answer = call("requestFileSystem", c.parameters);
        ASSERT_TRUE(answer.ok()) << c.parameters << " " << answer.json;
        EXPECT_EQ(answer.text("name"), c.name);
        auto root = rt::dynamicCast<NSDictionary>(answer.dictionary()->objectForKey("root"));
        ASSERT_TRUE(root);
        EXPECT_TRUE(entryIsDirectory(root));
        EXPECT_EQ(rt::dynamicCast<NSString>(root->objectForKey("fullPath"))->utf8(), c.root + "/");
        EXPECT_EQ(rt::dynamicCast<NSString>(root->objectForKey("remoteURL"))->utf8(), c.remoteURL);
    }
    auto unknown = call("requestFileSystem", "[5]");
    EXPECT_EQ(unknown.code(), 8);
    EXPECT_EQ(unknown.errorText(), "Grammatical errors");
}

TEST_F(PGFileTest, ErrorCodesCarryTheirTexts)
{
    const char* texts[] = { "Unknown Error", "File not found", "Not authorized", "Cancel",
        "Not allowed to read", "Coding error", "No modification allowed", "Invalid state",
        "Grammatical errors", "Invalid edit", "Execution error", "Type does not match", "Path exists",
        "Directory is not empty", "Unknown Error" };
    for (long long code = 0; code <= 14; ++code)
        EXPECT_EQ(PGFile::getErrorMeassge(code)->utf8(), texts[code]) << code;
}

// Paths that name something outside the roots in some disguise.
class PGFilePolicyTest : public PGFileTest {
protected:
    void SetUp() override
    {
        PGFileTest::SetUp();
        m_folder.write("outside/secret.txt", "secret");
        m_folder.write("data/apps/files/doc2/sibling.txt", "next door");
        m_folder.write("data/apps/files/doc/inside.txt", "inside");
        std::filesystem::create_directories(m_downloads + "/shared");
        std::filesystem::create_symlink(m_folder / "outside", m_doc + "/out");
        std::filesystem::create_symlink(m_folder / "outside/secret.txt", m_doc + "/secret-link");
        std::filesystem::create_symlink(m_downloads + "/shared", m_doc + "/shared");
        std::filesystem::create_symlink(m_folder / "outside/nothing-yet", m_doc + "/dangling");
    }
};

TEST_F(PGFilePolicyTest, ReadsAndWritesStayInsideTheRootsByComponentsAndByLinks)
{
    struct Case {
        std::string path;
        bool readable;
        bool writable;
    } cases[] = {
        { m_doc, true, false }, // a root itself is never written
        { m_doc + "/inside.txt", true, true },
        { m_doc + "/new/deeper.txt", true, true },
        { m_www + "/pages/index.html", true, false },
        { m_downloads + "/x", true, true },
        { m_doc + "2/sibling.txt", false, false }, // a sibling whose name starts like a root
        { m_doc + "/../doc2/sibling.txt", false, false },
        { m_doc + "/out/secret.txt", false, false },
        { m_doc + "/secret-link", false, false },
        { m_doc + "/shared/file", true, true }, // a link from one root into another
        { m_doc + "/dangling", false, false },
        { m_folder / "outside/secret.txt", false, false },
        { "relative/path", false, false },
        { "/", false, false },
    };
    for (auto& c : cases) {
        EXPECT_EQ(m_plugin->allowRead(c.path).has_value(), c.readable) << c.path;
        EXPECT_EQ(m_plugin->allowWrite(c.path).has_value(), c.writable) << c.path;
    }
    // The link itself may go; what it leads to is not touched.
    EXPECT_TRUE(m_plugin->allowWrite(m_doc + "/secret-link", PGLinkUse::Link));
    EXPECT_EQ(m_plugin->getFSTypeWithAPath(m_doc + "2/sibling.txt"), PTRootType::None);
    EXPECT_EQ(m_plugin->getFSTypeWithAPath(m_doc + "/inside.txt"), PTRootType::PrivateDocuments);
}

TEST_F(PGFilePolicyTest, ResolvingAnswersEntriesOrTheRightFailure)
{
    std::filesystem::create_directories(m_doc + "/sub");
    m_folder.write("data/apps/files/doc/a b.txt", "spaced");
    struct Case {
        std::string given;
        long long code; // 0: success
        std::string fullPath;
        long long type;
    } cases[] = {
        { "_doc/inside.txt", 0, m_doc + "/inside.txt", 2 },
        { "_doc/sub", 0, m_doc + "/sub/", 2 },
        { "notes.txt", 0, m_www + "/pages/notes.txt", 1 }, // relative to the page
        { "file://" + m_doc + "/inside.txt", 0, m_doc + "/inside.txt", 2 },
        { m_doc + "/a b.txt", 0, m_doc + "/a b.txt", 2 },
        { m_doc + "/a%20b.txt", 0, m_doc + "/a b.txt", 2 },
        { "", 5, "", 0 },
        { "_doc/missing.txt", 1, "", 0 },
        { "file://" + m_folder / "outside/secret.txt", 4, "", 0 },
        { "../../../outside/secret.txt", 4, "", 0 },
        { "_doc/../../outside/secret.txt", 4, "", 0 },
        { m_doc + "2/sibling.txt", 4, "", 0 },
        { "_doc/out/secret.txt", 4, "", 0 },
        { "_doc/secret-link", 4, "", 0 },
    };
    for (auto& c : cases) {
        auto answer = call("resolveLocalFileSystemURL", "[" + quoted(c.given) + "]");
        if (c.code) {
            EXPECT_EQ(answer.code(), c.code) << c.given << " " << answer.json;
            continue;
        }
        ASSERT_TRUE(answer.ok()) << c.given << " " << answer.json;
        EXPECT_EQ(entryPath(answer), c.fullPath) << c.given;
        EXPECT_EQ(answer.integer("type"), c.type) << c.given;
        EXPECT_EQ(answer.text("fsName"), PGFile::getFSTypeName(c.type)) << c.given;
        auto fsRoot = rt::dynamicCast<NSDictionary>(answer.dictionary()->objectForKey("fsRoot"));
        EXPECT_TRUE(entryIsDirectory(fsRoot)) << c.given;
    }
    // A refusal is the only answer.
    std::string refused = send("resolveLocalFileSystemURL", "[" + quoted("file:///etc/passwd") + "]");
    dsp::runUntilIdle();
    EXPECT_EQ(answerCount(refused), 1u);
}

TEST_F(PGFileTest, ConvertersAnswerResultData)
{
    struct Case {
        const char* method;
        std::string arguments;
        std::string data;
    } cases[] = {
        { "convertLocalFileSystemURL", R"("_doc/a.txt")", "string:" + m_doc + "/a.txt" },
        { "convertLocalFileSystemURL", R"("notes.txt")", "string:" + m_www + "/pages/notes.txt" },
        { "convertLocalFileSystemURL", R"("../../../etc/passwd")", "null:" },
        { "convertLocalFileSystemURL", "7", "null:" },
        { "convertLocalFileSystemURL", "", "string:" },
        { "convertAbsoluteFileSystem", quoted(m_doc + "/a.txt"), "string:_doc/a.txt" },
        { "convertAbsoluteFileSystem", quoted("/etc/passwd"), "null:" },
        { "convertAbsoluteFileSystem", "", "string:" },
    };
    for (auto& c : cases)
        EXPECT_EQ(callSync(c.method, c.arguments), c.data) << c.method << " " << c.arguments;
}

TEST_F(PGFileTest, GetFileAndGetDirectoryFollowTheirOptions)
{
    m_folder.write("data/apps/files/doc/file.txt", "x");
    std::filesystem::create_directories(m_doc + "/folder");
    struct Case {
        const char* method;
        std::string directory;
        std::string name;
        const char* options;
        long long code; // 0: success
        bool isDirectory;
    } cases[] = {
        { "getFile", m_doc, "file.txt", R"({"create":true,"exclusive":true})", 12, false },
        { "getFile", m_doc, "folder", R"({"create":true})", 0, false }, // the entry is as asked, not as found
        { "getFile", m_doc, "folder", "{}", 11, false },
        { "getDirectory", m_doc, "file.txt", "{}", 11, true },
        { "getFile", m_doc, "missing.txt", "{}", 1, false },
        { "getFile", m_doc, "made/deeper/new.txt", R"({"create":true})", 0, false },
        { "getDirectory", m_doc, "tree/of/folders", R"({"create":true})", 0, true },
        { "getFile", m_doc, m_doc + "/file.txt", "{}", 0, false }, // a name holding the folder is a path
        { "getFile", m_www, "new.txt", R"({"create":true})", 6, false },
        { "getFile", m_doc, "../doc2/x.txt", R"({"create":true})", 4, false },
        { "getFile", m_folder / "outside", "secret.txt", "{}", 4, false },
        { "getDirectory", m_doc, "folder", "\"not options\"", 0, true },
    };
    for (auto& c : cases) {
        std::string parameters = "[" + quoted(c.directory) + "," + quoted(c.name) + "," + c.options + "]";
        auto answer = call(c.method, parameters);
        if (c.code) {
            EXPECT_EQ(answer.code(), c.code) << c.method << " " << c.name << " " << answer.json;
            continue;
        }
        ASSERT_TRUE(answer.ok()) << c.method << " " << c.name << " " << answer.json;
        EXPECT_EQ(entryIsDirectory(answer.dictionary()), c.isDirectory) << c.name;
        EXPECT_EQ(entryPath(answer).ends_with('/'), c.isDirectory) << c.name;
    }
    EXPECT_EQ(TemporaryFolder::read(m_doc + "/made/deeper/new.txt"), "");
    EXPECT_TRUE(std::filesystem::is_directory(m_doc + "/tree/of/folders"));
    EXPECT_FALSE(std::filesystem::exists(m_www + "/new.txt"));
}

TEST_F(PGFileTest, CopiesAndMovesRefuseWhatWouldLoseOrEscape)
{
    m_folder.write("data/apps/files/doc/a.txt", "A");
    m_folder.write("data/apps/files/doc/b.txt", "B");
    m_folder.write("data/apps/files/doc/dir/inner.txt", "I");
    m_folder.write("data/apps/files/doc/full/keep.txt", "K");
    m_folder.write("outside/secret.txt", "S");
    std::filesystem::create_directories(m_doc + "/empty");
    std::filesystem::create_directories(m_doc + "/dir2");
    struct Case {
        const char* method;
        std::string source;
        std::string directory;
        std::string name;
        long long code;
    } cases[] = {
        { "copyTo", m_doc + "/dir", m_doc + "/dir", "again", 9 }, // a folder into itself
        { "copyTo", m_doc + "/a.txt", m_doc, "b.txt", 9 },
        { "copyTo", m_doc + "/a.txt", m_doc, "a.txt", 9 },
        { "moveTo", m_doc + "/a.txt", m_doc, "full", 9 }, // onto a folder that is not empty
        { "moveTo", m_doc + "/dir", m_doc, "b.txt", 9 },
        { "copyTo", m_doc + "/missing", m_doc, "x", 1 },
        { "copyTo", m_doc + "/a.txt", m_doc + "/nowhere", "x", 1 },
        { "copyTo", m_folder / "outside/secret.txt", m_doc, "stolen.txt", 4 },
        { "copyTo", m_doc + "/a.txt", m_www, "a.txt", 6 },
        { "moveTo", m_www + "/pages/notes.txt", m_doc, "notes.txt", 6 },
        { "copyTo", m_doc + "/a.txt", m_doc, "../../doc2-escape.txt", 6 },
    };
    for (auto& c : cases) {
        auto answer
            = call(c.method, "[" + quoted(c.source) + "," + quoted(c.directory) + "," + quoted(c.name) + "]");
        EXPECT_EQ(answer.code(), c.code)
            << c.method << " " << c.source << " -> " << c.name << " " << answer.json;
    }
    EXPECT_EQ(call("copyTo", "[1,2,3]").code(), 1);
    EXPECT_EQ(TemporaryFolder::read(m_doc + "/b.txt"), "B");
    EXPECT_EQ(TemporaryFolder::read(m_doc + "/full/keep.txt"), "K");
    EXPECT_FALSE(std::filesystem::exists(m_doc + "/stolen.txt"));
}

TEST_F(PGFileTest, CopiesAndMovesThatAreAllowedHappen)
{
    m_folder.write("data/apps/files/doc/a.txt", "A");
    m_folder.write("data/apps/files/doc/b.txt", "B");
    m_folder.write("data/apps/files/doc/d/inner.txt", "I");
    std::filesystem::create_directories(m_doc + "/d2");
    std::filesystem::create_directories(m_doc + "/empty");
    struct Case {
        const char* method;
        std::string source;
        std::string directory;
        std::string name;
        std::string result;
        bool isDirectory;
    } cases[] = {
        { "copyTo", m_www + "/pages/notes.txt", m_doc, "notes.txt", m_doc + "/notes.txt", false },
        { "moveTo", m_doc + "/a.txt", m_doc, "b.txt", m_doc + "/b.txt", false }, // replaces
        { "copyTo", m_doc + "/d", m_doc + "/d2", "d", m_doc + "/d2/d/", true }, // "d2/d" is no part of "d"
        { "moveTo", m_doc + "/d", m_doc, "empty", m_doc + "/empty/", true },
        { "moveTo", m_doc + "/notes.txt", m_downloads, "notes.txt", m_downloads + "/notes.txt", false },
    };
    for (auto& c : cases) {
        auto answer
            = call(c.method, "[" + quoted(c.source) + "," + quoted(c.directory) + "," + quoted(c.name) + "]");
        ASSERT_TRUE(answer.ok()) << c.method << " " << c.source << " -> " << c.name << " " << answer.json;
        EXPECT_EQ(entryPath(answer), c.result);
        EXPECT_EQ(entryIsDirectory(answer.dictionary()), c.isDirectory);
    }
    EXPECT_EQ(TemporaryFolder::read(m_doc + "/b.txt"), "A");
    EXPECT_FALSE(std::filesystem::exists(m_doc + "/a.txt"));
    EXPECT_EQ(TemporaryFolder::read(m_doc + "/d2/d/inner.txt"), "I");
    EXPECT_EQ(TemporaryFolder::read(m_doc + "/empty/inner.txt"), "I");
    EXPECT_EQ(TemporaryFolder::read(m_downloads + "/notes.txt"), "package notes");
    EXPECT_EQ(TemporaryFolder::read(m_www + "/pages/notes.txt"), "package notes");
}

TEST_F(PGFileTest, CopyingAFolderIntoItselfIsToldByComponents)
{
    struct Case {
        const char* source;
        const char* destination;
        bool allowed;
    } cases[] = {
        { "/a/b", "/a/bc", true },
        { "/a/b", "/a/b/c", false },
        { "/a/b", "/a/b", false },
        { "/a/b", "/x/a/b", true },
        { "/a/b", "/a/b2/c", true },
        { "/a/b/", "/a/b/../b/c", false },
    };
    for (auto& c : cases)
        EXPECT_EQ(PGFile::canCopyMoveSrc(c.source, c.destination), c.allowed)
            << c.source << " -> " << c.destination;
}

TEST_F(PGFileTest, RemovingAnswersWhatWasRemovedOrWhyNot)
{
    m_folder.write("data/apps/files/doc/full/child.txt", "c");
    m_folder.write("data/apps/files/doc/lone.txt", "l");
    m_folder.write("outside/target/keep.txt", "k");
    std::filesystem::create_directories(m_doc + "/empty");
    std::filesystem::create_symlink(m_folder / "outside/target", m_doc + "/link");
    struct Case {
        const char* method;
        std::string path;
        long long code; // 0: success
    } cases[] = {
        { "remove", m_doc + "/full", 13 },
        { "remove", m_doc + "/missing", 1 },
        { "remove", m_doc, 6 },
        { "remove", m_www + "/pages/notes.txt", 6 },
        { "remove", m_doc + "2", 6 },
        { "remove", m_doc + "/lone.txt", 0 },
        { "remove", m_doc + "/empty", 0 },
        { "remove", m_doc + "/link", 0 }, // the link goes, what it leads to stays
        { "removeRecursively", m_doc + "/full", 0 },
        { "removeRecursively", m_www, 6 },
        { "removeRecursively", "/", 6 },
        { "removeRecursively", m_doc + "/../../files", 6 },
    };
    for (auto& c : cases) {
        auto answer = call(c.method, "[" + quoted(c.path) + "]");
        if (c.code)
            EXPECT_EQ(answer.code(), c.code) << c.method << " " << c.path << " " << answer.json;
        else
            EXPECT_TRUE(answer.ok() && isNull(answer.message.get()))
                << c.method << " " << c.path << " " << answer.json;
    }
    EXPECT_FALSE(std::filesystem::exists(m_doc + "/full"));
    EXPECT_FALSE(std::filesystem::is_symlink(m_doc + "/link"));
    EXPECT_EQ(TemporaryFolder::read(m_folder / "outside/target/keep.txt"), "k");
    EXPECT_TRUE(std::filesystem::exists(m_www + "/pages/notes.txt"));
}

TEST_F(PGFileTest, RemovingAWritableRootLeavesItEmpty)
{
    m_folder.write("data/Downloads/a/b.txt", "b");
    auto answer = call("removeRecursively", "[" + quoted(m_downloads) + "]");
    EXPECT_TRUE(answer.ok()) << answer.json;
    EXPECT_TRUE(std::filesystem::is_directory(m_downloads));
    EXPECT_TRUE(std::filesystem::is_empty(m_downloads));
    // A folder whose name differs from a root only by case is another folder, outside the roots.
    std::string lookalike = m_folder / "data/downloads";
    m_folder.write("data/downloads/keep.txt", "k");
    EXPECT_EQ(call("removeRecursively", "[" + quoted(lookalike) + "]").code(), 6);
    EXPECT_TRUE(std::filesystem::exists(lookalike + "/keep.txt"));
}

TEST_F(PGFileTest, ParentsListingsAndMetadata)
{
    m_folder.write("data/apps/files/doc/tree/a.txt", "12345");
    m_folder.write("data/apps/files/doc/tree/sub/b.txt", "123");
    m_folder.write("data/apps/files/doc/tree/sub/deeper/c.txt", "1");
    struct ParentCase {
        std::string path;
        long long code;
        std::string parent;
    } parents[] = {
        { m_doc + "/tree/sub", 0, m_doc + "/tree/" },
        { m_doc + "/tree", 0, m_doc + "/" },
        { m_doc, 4, "" },
        { m_www, 4, "" },
        { m_folder / "outside", 4, "" },
        { "no-slash", 4, "" },
    };
    for (auto& c : parents) {
        auto answer = call("getParent", "[" + quoted(c.path) + "]");
        if (c.code)
            EXPECT_EQ(answer.code(), c.code) << c.path;
        else
            EXPECT_EQ(entryPath(answer), c.parent) << c.path << " " << answer.json;
    }

    auto listing = call("readEntries", "[" + quoted(m_doc + "/tree") + "]");
    auto entries = rt::dynamicCast<NSArray>(listing.message);
    ASSERT_TRUE(entries) << listing.json;
    ASSERT_EQ(entries->count(), 2u);
    auto first = rt::dynamicCast<NSDictionary>(entries->objectAtIndex(0));
    auto second = rt::dynamicCast<NSDictionary>(entries->objectAtIndex(1));
    EXPECT_EQ(rt::dynamicCast<NSString>(first->objectForKey("name"))->utf8(), "a.txt");
    EXPECT_FALSE(entryIsDirectory(first));
    EXPECT_EQ(rt::dynamicCast<NSString>(second->objectForKey("fullPath"))->utf8(), m_doc + "/tree/sub/");
    EXPECT_EQ(call("readEntries", "[" + quoted(m_doc + "/none") + "]").code(), 1);
    EXPECT_EQ(call("readEntries", "[" + quoted(m_doc + "/../..") + "]").code(), 4);

    struct MetadataCase {
        const char* recursive;
        long long size, directories, files;
    } metadata[] = {
        { "true", 9, 2, 3 }, { "false", 5, 1, 1 },
        { "\"yes\"", 5, 1, 1 }, // anything but a boolean number is false
    };
    for (auto& c : metadata) {
        auto answer = call("getMetadata", "[" + quoted(m_doc + "/tree") + "," + c.recursive + "]");
        ASSERT_TRUE(answer.ok()) << answer.json;
        EXPECT_EQ(answer.integer("size"), c.size) << c.recursive;
        EXPECT_EQ(answer.integer("directoryCount"), c.directories) << c.recursive;
        EXPECT_EQ(answer.integer("fileCount"), c.files) << c.recursive;
        EXPECT_GT(answer.number("lastModifiedDate"), 1e12);
    }
    EXPECT_EQ(call("getMetadata", "[" + quoted(m_doc + "/none") + "]").code(), 1);
    EXPECT_EQ(call("getMetadata", "[" + quoted(m_folder.path()) + "]").code(), 4);

    auto file = call("getFileMetadata", "[" + quoted(m_doc + "/tree/a.txt") + "]");
    ASSERT_TRUE(file.ok()) << file.json;
    EXPECT_EQ(file.integer("size"), 5);
    EXPECT_EQ(file.text("type"), "text/plain");
    EXPECT_EQ(file.text("name"), "a.txt");
    EXPECT_EQ(file.text("fullPath"), m_doc + "/tree/a.txt");
    EXPECT_EQ(call("getFileMetadata", "[" + quoted(m_doc + "/tree") + "]").code(), 1);
    EXPECT_EQ(call("getFileMetadata", "[" + quoted(m_doc + "/none") + "]").code(), 1);
    EXPECT_EQ(call("getFileMetadata", "[" + quoted(m_folder / "app/../outside") + "]").code(), 4);
    std::string silent = send("getFileMetadata", "[]");
    dsp::runUntilIdle();
    EXPECT_EQ(answerCount(silent), 0u);
}

TEST_F(PGFileTest, CallsWithoutArgumentsAreDropped)
{
    for (auto method :
        { "getFile", "remove", "readAsText", "write", "getFileInfo", "getAudioInfo", "chooseFile" })
        m_frame->handleScriptMessage("[\"File\",\"" + std::string(method) + "\",[]]");
    dsp::runUntilIdle();
    EXPECT_EQ(answerTotal(), 0u);
    EXPECT_TRUE(UIDocumentPickerViewController::presentedPickers().empty());
}

TEST_F(PGFileTest, AnUpgradeReadsTheRootsAgain)
{
    m_plugin->onAppUpgradesNoClose();
    EXPECT_EQ(m_plugin->privateDocuments()->utf8(), m_doc);
    EXPECT_EQ(m_plugin->privateWWW()->utf8(), m_www);
    EXPECT_TRUE(std::filesystem::is_directory(m_doc));
}

} // namespace
