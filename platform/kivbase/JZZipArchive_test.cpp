#include "platform/kivbase/JZZipArchive.h"

#include "platform/base/TemporaryFolder_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {

namespace fs = std::filesystem;

// One entry of a hand-made archive: libzip writes any name it is given, which is what a hostile
// archive needs.
struct RawEntry {
    std::string name;
    std::string contents;
    // Unix type and permission bits for the external attributes; 0 leaves libzip's default.
    mode_t mode { 0 };
};

std::string makeArchive(const std::string& path, const std::vector<RawEntry>& entries, bool stored = false)
{
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_TRUE(archive) << code;
    for (auto& entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.ends_with('/')) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip takes the copy (and frees it) only when it holds bytes.
            char* copy = nullptr;
            if (!entry.contents.empty()) {
                copy = static_cast<char*>(malloc(entry.contents.size()));
                std::copy(entry.contents.begin(), entry.contents.end(), copy);
            }
            zip_source_t* source = zip_source_buffer(archive, copy, entry.contents.size(), 1);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        EXPECT_GE(index, 0) << entry.name;
        if (stored)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        if (entry.mode)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                static_cast<zip_uint32_t>(entry.mode) << 16);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

int run(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class JZZipArchiveTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
};

TEST_F(JZZipArchiveTest, PacksAFolderAndUnpacksItElsewhere)
{
    m_folder.write("source/a.txt", "alpha");
    m_folder.write("source/sub/b.txt", std::string(300000, 'b'));
    m_folder.write("source/中文目录/文件.txt", "汉字");
    fs::create_directories(m_folder / "source/empty");
    std::string archive = m_folder / "out/packed.zip";
    fs::create_directories(m_folder / "out");
    ASSERT_TRUE(JZZipArchive::createZipFileAtPathWithContentsOfDirectory(archive, m_folder / "source").ok());
    // The archive exists only once complete; nothing temporary stays beside it.
    EXPECT_EQ(TemporaryFolder::tree(m_folder / "out"), std::set<std::string> { "packed.zip" });
    EXPECT_FALSE(JZZipArchive::createZipFileAtPathWithContentsOfDirectory(archive, m_folder / "source").ok());

    ASSERT_TRUE(JZZipArchive::unzipFileAtPath(archive, m_folder / "target").ok());
    std::set<std::string> expected { "a.txt", "sub/", "sub/b.txt", "中文目录/", "中文目录/文件.txt",
        "empty/" };
    EXPECT_EQ(TemporaryFolder::tree(m_folder / "target"), expected);
    EXPECT_EQ(TemporaryFolder::read(m_folder / "target/sub/b.txt"), std::string(300000, 'b'));
    EXPECT_EQ(TemporaryFolder::read(m_folder / "target/中文目录/文件.txt"), "汉字");

    // Unpacking again replaces the files.
    m_folder.write("target/a.txt", "changed");
    ASSERT_TRUE(JZZipArchive::unzipFileAtPath(archive, m_folder / "target").ok());
    EXPECT_EQ(TemporaryFolder::read(m_folder / "target/a.txt"), "alpha");
}

TEST_F(JZZipArchiveTest, PacksAListOfFilesUnderTheirNames)
{
    std::vector<std::string> files { m_folder.write("x/one.txt", "1"), m_folder.write("y/two.txt", "2") };
    std::string archive = m_folder / "list.zip";
    ASSERT_TRUE(JZZipArchive::createZipFileAtPathWithFilesAtPaths(archive, files).ok());
    ASSERT_TRUE(JZZipArchive::unzipFileAtPath(archive, m_folder / "t").ok());
    EXPECT_EQ(TemporaryFolder::tree(m_folder / "t"), (std::set<std::string> { "one.txt", "two.txt" }));
    // Two files of one name cannot share an archive.
    std::vector<std::string> clash { files[0], m_folder.write("z/one.txt", "3") };
    EXPECT_FALSE(JZZipArchive::createZipFileAtPathWithFilesAtPaths(m_folder / "clash.zip", clash).ok());
    EXPECT_FALSE(fs::exists(m_folder / "clash.zip"));
}

TEST_F(JZZipArchiveTest, LinksBelowThePackedFolderStayOut)
{
    m_folder.write("secret.txt", "secret");
    m_folder.write("source/kept.txt", "kept");
    fs::create_symlink(m_folder / "secret.txt", m_folder / "source/file-link");
    fs::create_directory_symlink(m_folder.path(), m_folder / "source/folder-link");
    std::string archive = m_folder / "p.zip";
    ASSERT_TRUE(JZZipArchive::createZipFileAtPathWithContentsOfDirectory(archive, m_folder / "source").ok());
    ASSERT_TRUE(JZZipArchive::unzipFileAtPath(archive, m_folder / "t").ok());
    EXPECT_EQ(TemporaryFolder::tree(m_folder / "t"), std::set<std::string> { "kept.txt" });
}

TEST_F(JZZipArchiveTest, HostileEntriesFailTheWholeUnpackAndWriteNothing)
{
    struct Case {
        const char* label;
        std::vector<RawEntry> entries;
    } cases[] = {
        { "parent component", { { "fine.txt", "ok" }, { "../escaped.txt", "x" } } },
        { "parent inside", { { "fine.txt", "ok" }, { "a/../../escaped.txt", "x" } } },
        { "parent folder", { { "fine.txt", "ok" }, { "../up/", "" } } },
        { "absolute", { { "fine.txt", "ok" }, { "/tmp/zip-slip-absolute.txt", "x" } } },
        { "drive letter", { { "fine.txt", "ok" }, { "C:/evil.txt", "x" } } },
        { "backslash", { { "fine.txt", "ok" }, { "..\\evil.txt", "x" } } },
        { "symbolic link", { { "fine.txt", "ok" }, { "link", "/etc", S_IFLNK | 0777 } } },
        { "link then through it", { { "link", "..", S_IFLNK | 0777 }, { "link/escaped.txt", "x" } } },
        { "device", { { "fine.txt", "ok" }, { "dev", "", S_IFCHR | 0644 } } },
        { "file and folder of one name", { { "a", "file" }, { "a/b.txt", "x" } } },
        { "empty name", { { "fine.txt", "ok" }, { "", "x" } } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryFolder folder;
        std::string archive = makeArchive(folder / "hostile.zip", c.entries);
        std::string target = folder / "nest/target";
        fs::create_directories(target);
        auto before = TemporaryFolder::tree(folder.path());
        auto unpacked = JZZipArchive::unzipFileAtPath(archive, target);
        EXPECT_FALSE(unpacked.ok());
        EXPECT_EQ(TemporaryFolder::tree(folder.path()), before);
        EXPECT_FALSE(fs::exists("/tmp/zip-slip-absolute.txt"));
    }
}

TEST_F(JZZipArchiveTest, ANulInAStoredNameIsRefused)
{
    // libzip shows a NUL of a stored name as a space; the unpack reads the names itself.
    std::string archive = makeArchive(m_folder / "nul.zip", { { "fine.txt", "ok" }, { "aQQQb.txt", "x" } });
    std::string bytes = TemporaryFolder::read(archive);
    for (size_t at; (at = bytes.find("aQQQb")) != std::string::npos;)
        bytes.replace(at, 5, std::string("a\0\0\0b", 5));
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    auto unpacked = JZZipArchive::unzipFileAtPath(archive, m_folder / "t");
    ASSERT_FALSE(unpacked.ok());
    EXPECT_NE(unpacked.error().message.find("NUL"), std::string::npos) << unpacked.error().message;
    EXPECT_FALSE(fs::exists(m_folder / "t"));
}

TEST_F(JZZipArchiveTest, EntryNamesAreCheckedByComponent)
{
    struct Case {
        const char* name;
        bool refused;
    } cases[] = {
        { "a.txt", false },
        { "a/b/c.txt", false },
        { "..a/b..", false },
        { "./a.txt", false },
        { "a//b", false },
        { "..", true },
        { "a/..", true },
        { "a/../b", true },
        { "/a", true },
        { "c:x", true },
        { "a\\b", true },
        { std::string_view("a\0b", 3).data(), false }, // the C text ends at the NUL: "a"
        { "", true },
    };
    for (auto& c : cases)
        EXPECT_EQ(JZZipArchive::refusedEntryName(c.name).has_value(), c.refused) << c.name;
    EXPECT_TRUE(JZZipArchive::refusedEntryName(std::string_view("a\0b", 3)).has_value());
}

TEST_F(JZZipArchiveTest, ALinkInTheTargetIsReplacedNeverWrittenThrough)
{
    fs::create_directories(m_folder / "outside");
    fs::create_directories(m_folder / "target");
    fs::create_directory_symlink(m_folder / "outside", m_folder / "target/dir");
    fs::create_symlink(m_folder / "outside/victim.txt", m_folder / "target/file.txt");
    m_folder.write("outside/victim.txt", "untouched");
    std::string archive
        = makeArchive(m_folder / "a.zip", { { "dir/inner.txt", "inner" }, { "file.txt", "new" } });
    ASSERT_TRUE(JZZipArchive::unzipFileAtPath(archive, m_folder / "target").ok());
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(m_folder / "target/dir")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_folder / "target/file.txt")));
    EXPECT_EQ(TemporaryFolder::read(m_folder / "target/file.txt"), "new");
    EXPECT_EQ(TemporaryFolder::read(m_folder / "outside/victim.txt"), "untouched");
    EXPECT_EQ(TemporaryFolder::tree(m_folder / "outside"), std::set<std::string> { "victim.txt" });
}

TEST_F(JZZipArchiveTest, AFailedUnpackPutsTheTargetBackAsItWas)
{
    // The first entries unpack, then a damaged one fails the lot: new folders go, replaced links
    // come back, existing files keep their contents.
    fs::create_directories(m_folder / "target");
    m_folder.write("target/keep.txt", "old");
    fs::create_directory_symlink(m_folder / "elsewhere", m_folder / "target/was-link");
    std::vector<RawEntry> entries {
        { "keep.txt", "new" },
        { "fresh/deep/a.txt", "a" },
        { "was-link/b.txt", "b" },
        { "z-damaged.txt", std::string(4096, 'z') },
    };
    std::string archive = makeArchive(m_folder / "damaged.zip", entries, true);
    // Flip a byte of the last (stored) entry's data: its CRC no longer holds.
    std::string bytes = TemporaryFolder::read(archive);
    size_t at = bytes.rfind(std::string(4096, 'z'));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 100] = 'y';
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

    auto before = TemporaryFolder::tree(m_folder / "target");
    auto unpacked = JZZipArchive::unzipFileAtPath(archive, m_folder / "target");
    ASSERT_FALSE(unpacked.ok());
    EXPECT_NE(unpacked.error().message.find("CRC"), std::string::npos) << unpacked.error().message;
    EXPECT_EQ(TemporaryFolder::tree(m_folder / "target"), before);
    EXPECT_EQ(TemporaryFolder::read(m_folder / "target/keep.txt"), "old");
    EXPECT_TRUE(fs::is_symlink(m_folder / "target/was-link"));
    // Folders made for a destination that was missing go too.
    EXPECT_FALSE(JZZipArchive::unzipFileAtPath(archive, m_folder / "new/deep/target").ok());
    EXPECT_FALSE(fs::exists(m_folder / "new"));
}

// Little-endian field of a hand-patched header.
void putLittleEndian32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST_F(JZZipArchiveTest, AnArchiveThatExpandsPastTheLimitIsRefusedBeforeAnythingIsWritten)
{
    // 300 MB of zeros deflate to a few hundred kilobytes; the file read is sparse, so making the
    // archive costs no disk.
    std::string zeros = m_folder / "zeros";
    m_folder.write("zeros", "");
    fs::resize_file(zeros, 300u << 20);
    std::string bomb = m_folder / "bomb.zip";
    {
        int code = 0;
        zip_t* archive = zip_open(bomb.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_TRUE(archive);
        zip_int64_t index
            = zip_file_add(archive, "zeros.bin", zip_source_file(archive, zeros.c_str(), 0, -1), 0);
        ASSERT_GE(index, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
        ASSERT_EQ(zip_close(archive), 0);
    }
    ASSERT_LT(fs::file_size(bomb), 1u << 20);
    fs::create_directories(m_folder / "target");
    m_folder.write("target/kept.txt", "old");
    auto before = TemporaryFolder::tree(m_folder / "target");
    auto refused = JZZipArchive::unzipFileAtPath(bomb, m_folder / "target", 100u << 20);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("expands past"), std::string::npos) << refused.error().message;
    EXPECT_EQ(TemporaryFolder::tree(m_folder / "target"), before);
    EXPECT_FALSE(JZZipArchive::unzipFileAtPath(bomb, m_folder / "missing/target", 100u << 20).ok());
    EXPECT_FALSE(fs::exists(m_folder / "missing"));

    // The limit is on the whole archive, reached exactly or not.
    std::string pair = makeArchive(
        m_folder / "pair.zip", { { "a.txt", std::string(1000, 'a') }, { "b.txt", std::string(1000, 'b') } });
    EXPECT_FALSE(JZZipArchive::unzipFileAtPath(pair, m_folder / "under", 1999).ok());
    EXPECT_FALSE(fs::exists(m_folder / "under"));
    EXPECT_TRUE(JZZipArchive::unzipFileAtPath(pair, m_folder / "exact", 2000).ok());
    EXPECT_EQ(TemporaryFolder::tree(m_folder / "exact"), (std::set<std::string> { "a.txt", "b.txt" }));
}

TEST_F(JZZipArchiveTest, AHeaderThatUnderstatesTheSizeStopsAtTheLimit)
{
    // The headers claim 10 bytes; the data inflates to 100000.
    std::string archive = makeArchive(m_folder / "liar.zip", { { "big.txt", std::string(100000, 'x') } });
    std::string bytes = TemporaryFolder::read(archive);
    size_t local = bytes.find("PK\x03\x04");
    size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    putLittleEndian32(bytes, local + 22, 10);
    putLittleEndian32(bytes, central + 24, 10);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    fs::create_directories(m_folder / "target");
    EXPECT_FALSE(JZZipArchive::unzipFileAtPath(archive, m_folder / "target", 1000).ok());
    EXPECT_TRUE(TemporaryFolder::tree(m_folder / "target").empty());
}

TEST_F(JZZipArchiveTest, TheDefaultLimitIsHalfTheFreeSpaceOfTheTargetsFileSystem)
{
    struct statvfs info { };
    ASSERT_EQ(::statvfs(m_folder.path().c_str(), &info), 0);
    double half = static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize) / 2;
    // Other programs write meanwhile: the free space may move a little between the two looks.
    for (const char* place : { "", "/not/made/yet" }) {
        double limit = static_cast<double>(JZZipArchive::defaultUnpackLimit(m_folder.path() + place));
        EXPECT_NEAR(limit, half, half * 0.05 + (64 << 20)) << place;
    }
    EXPECT_EQ(JZZipArchive::defaultUnpackLimit(""), 0u);
}

TEST_F(JZZipArchiveTest, DamagedAndForeignFilesFail)
{
    m_folder.write("not-a-zip.zip", "plain text, no archive");
    std::string archive = makeArchive(m_folder / "good.zip", { { "a.txt", std::string(5000, 'a') } });
    std::string bytes = TemporaryFolder::read(archive);
    m_folder.write("truncated.zip", bytes.substr(0, bytes.size() / 2));
    for (const char* name : { "not-a-zip.zip", "truncated.zip", "missing.zip" }) {
        EXPECT_FALSE(JZZipArchive::unzipFileAtPath(m_folder / name, m_folder / "t").ok()) << name;
        EXPECT_FALSE(fs::exists(m_folder / "t")) << name;
    }
    // A folder or file where the archive needs the other kind.
    m_folder.write("t2/a.txt/inner", "folder in the way");
    EXPECT_FALSE(JZZipArchive::unzipFileAtPath(archive, m_folder / "t2").ok());
    EXPECT_EQ(TemporaryFolder::read(m_folder / "t2/a.txt/inner"), "folder in the way");
}

TEST_F(JZZipArchiveTest, ArchivesMeetOtherToolsBothWays)
{
    if (run("command -v unzip >/dev/null && command -v zip >/dev/null && command -v python3 >/dev/null") != 0)
        GTEST_SKIP() << "zip, unzip or python3 missing (scripts/setup-deps installs them)";
    m_folder.write("source/a.txt", "alpha");
    m_folder.write("source/中文/名字.txt", "汉字");
    fs::create_directories(m_folder / "source/empty");
    std::string archive = m_folder / "ours.zip";
    ASSERT_TRUE(JZZipArchive::createZipFileAtPathWithContentsOfDirectory(archive, m_folder / "source").ok());
    EXPECT_EQ(run("unzip -t -q " + shellQuoted(archive) + " >/dev/null"), 0);
    // Python's reader checks every CRC and sees UTF-8 names with the flag set.
    std::string script = "import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1])\n"
                         "assert z.testzip() is None\n"
                         "names = sorted(i.filename for i in z.infolist())\n"
                         "assert names == ['a.txt', 'empty/', '中文/', '中文/名字.txt'], names\n"
                         "assert all(i.flag_bits & 0x800 for i in z.infolist() if not i.filename.isascii())\n"
                         "assert z.read('中文/名字.txt').decode() == '汉字'\n";
    m_folder.write("check.py", script);
    EXPECT_EQ(run("python3 " + shellQuoted(m_folder / "check.py") + " " + shellQuoted(archive)), 0);

    // An archive made by zip unpacks here.
    std::string theirs = m_folder / "theirs.zip";
    ASSERT_EQ(
        run("cd " + shellQuoted(m_folder / "source") + " && zip -r -q " + shellQuoted(theirs) + " ."), 0);
    ASSERT_TRUE(JZZipArchive::unzipFileAtPath(theirs, m_folder / "t").ok());
    EXPECT_EQ(TemporaryFolder::tree(m_folder / "t"),
        (std::set<std::string> { "a.txt", "empty/", "中文/", "中文/名字.txt" }));
    EXPECT_EQ(TemporaryFolder::read(m_folder / "t/中文/名字.txt"), "汉字");
}

} // namespace
