#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileManager : public testing::Test {
protected:
    NSFileManager& files() { return *NSFileManager::defaultManager(); }

    static std::vector<std::string> texts(const NSArray* array)
    {
        std::vector<std::string> out;
        if (array) {
            for (auto& item : array->items())
                out.push_back(item->describe());
        }
        return out;
    }

    static long underlyingErrno(const NSError& error)
    {
        auto underlying = rt::dynamicCast<NSError>(error.userInfo()->objectForKey(NSUnderlyingErrorKey));
        return underlying ? underlying->code() : -1;
    }

    TemporaryFolder m_folder;
};

TEST_F(FileManager, ExistenceAndKind)
{
    std::string file = m_folder.write("file", "x");
    std::filesystem::create_symlink(m_folder.path(), m_folder / "link-to-folder");
    struct Case {
        std::string path;
        bool exists;
        bool isDirectory;
    } cases[] = {
        { file, true, false },
        { m_folder.path(), true, true },
        { m_folder / "link-to-folder", true, true },
        { m_folder / "absent", false, false },
        { "", false, false },
    };
    for (auto& c : cases) {
        bool isDirectory = true;
        EXPECT_EQ(files().fileExistsAtPath(c.path, &isDirectory), c.exists) << c.path;
        EXPECT_EQ(isDirectory, c.isDirectory) << c.path;
    }
}

TEST_F(FileManager, CreateDirectory)
{
    m_folder.write("file", "x");
    struct Case {
        const char* relative;
        Intermediates intermediates;
        long code; // 0: success
    } cases[] = {
        { "a/b/c", Intermediates::Create, 0 },
        { "a/b/c", Intermediates::Create, 0 }, // an existing folder is fine with intermediates
        { "a/b/c", Intermediates::No, NSFileWriteFileExistsError },
        { "x/y", Intermediates::No, NSFileNoSuchFileError },
        { "single", Intermediates::No, 0 },
        { "file", Intermediates::Create, NSFileWriteFileExistsError },
        { "file/below", Intermediates::Create, NSFileNoSuchFileError },
        { "trailing//slashes/", Intermediates::Create, 0 },
    };
    for (auto& c : cases) {
        rt::Ref<NSError> error;
        bool made = files().createDirectoryAtPath(m_folder / c.relative, c.intermediates, &error);
        EXPECT_EQ(made, c.code == 0) << c.relative;
        EXPECT_EQ(error ? error->code() : 0, c.code) << c.relative;
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "a/b/c"));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_folder / "file"));
}

TEST_F(FileManager, RemoveTakesFoldersWholeAndLinksNotTheirTargets)
{
    m_folder.write("tree/a/b/file", "x");
    std::string kept = m_folder.write("kept/file", "x");
    std::filesystem::create_symlink(m_folder / "kept", m_folder / "tree/link");
    EXPECT_TRUE(files().removeItemAtPath(m_folder / "tree"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "tree"));
    EXPECT_TRUE(std::filesystem::exists(kept));

    rt::Ref<NSError> error;
    EXPECT_FALSE(files().removeItemAtPath(m_folder / "tree", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    EXPECT_EQ(error->userInfo()->objectForKey(NSFilePathErrorKey)->describe(), m_folder / "tree");
    EXPECT_EQ(underlyingErrno(*error), ENOENT);
}

TEST_F(FileManager, MoveNeverReplacesTheDestination)
{
    std::string source = m_folder.write("source", "new");
    std::string destination = m_folder.write("destination", "old");
    rt::Ref<NSError> error;
    EXPECT_FALSE(files().moveItemAtPath(source, destination, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);
    EXPECT_EQ(TemporaryFolder::read(source), "new");
    EXPECT_EQ(TemporaryFolder::read(destination), "old");

    EXPECT_TRUE(files().moveItemAtPath(source, m_folder / "moved"));
    EXPECT_EQ(TemporaryFolder::read(m_folder / "moved"), "new");
    EXPECT_FALSE(std::filesystem::exists(source));

    error = nullptr;
    EXPECT_FALSE(files().moveItemAtPath(source, m_folder / "elsewhere", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
}

TEST_F(FileManager, CopyFilesFoldersAndLinks)
{
    m_folder.write("tree/a.txt", "A");
    m_folder.write("tree/sub/b.txt", "B");
    ::chmod((m_folder / "tree/a.txt").c_str(), 0640);
    ::chmod((m_folder / "tree/sub").c_str(), 0750);
    std::filesystem::create_symlink("a.txt", m_folder / "tree/link");

    ASSERT_TRUE(files().copyItemAtPath(m_folder / "tree", m_folder / "copy"));
    EXPECT_EQ(TemporaryFolder::read(m_folder / "copy/a.txt"), "A");
    EXPECT_EQ(TemporaryFolder::read(m_folder / "copy/sub/b.txt"), "B");
    EXPECT_TRUE(std::filesystem::is_symlink(m_folder / "copy/link"));
    EXPECT_EQ(std::filesystem::read_symlink(m_folder / "copy/link"), "a.txt");
    struct stat info { };
    ::stat((m_folder / "copy/a.txt").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ::stat((m_folder / "copy/sub").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0750u);
    EXPECT_TRUE(std::filesystem::exists(m_folder / "tree/a.txt")); // the source stays

    struct Case {
        std::string source;
        std::string destination;
        long code;
    } failures[] = {
        { m_folder / "tree/a.txt", m_folder / "copy/a.txt", NSFileWriteFileExistsError },
        { m_folder / "absent", m_folder / "new", NSFileReadNoSuchFileError },
        { m_folder / "tree", m_folder / "no/such/folder", NSFileNoSuchFileError },
    };
    for (auto& c : failures) {
        rt::Ref<NSError> error;
        EXPECT_FALSE(files().copyItemAtPath(c.source, c.destination, &error)) << c.source;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code) << c.source << " -> " << c.destination;
    }
    EXPECT_EQ(TemporaryFolder::read(m_folder / "copy/a.txt"), "A");
}

TEST_F(FileManager, AFailedFolderCopyLeavesNothingBehind)
{
    // A pipe has no contents to copy, so the copy fails halfway through the folder.
    m_folder.write("tree/a.txt", "A");
    ASSERT_EQ(::mkfifo((m_folder / "tree/pipe").c_str(), 0600), 0);
    m_folder.write("tree/z.txt", "Z");
    rt::Ref<NSError> error;
    EXPECT_FALSE(files().copyItemAtPath(m_folder / "tree", m_folder / "copy", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileReadUnknownError);
    EXPECT_EQ(error->userInfo()->objectForKey(NSFilePathErrorKey)->describe(), m_folder / "tree/pipe");
    EXPECT_FALSE(std::filesystem::exists(m_folder / "copy"));
}

TEST_F(FileManager, ListingsAreSorted)
{
    for (const char* name : { "b", "a", "C", ".hidden" })
        m_folder.write(std::string("list/") + name, "");
    m_folder.write("list/a-folder/inner", "");
    EXPECT_EQ(texts(files().contentsOfDirectoryAtPath(m_folder / "list").get()),
        (std::vector<std::string> { ".hidden", "C", "a", "a-folder", "b" }));
    EXPECT_EQ(texts(files().subpathsOfDirectoryAtPath(m_folder / "list").get()),
        (std::vector<std::string> { ".hidden", "C", "a", "a-folder", "a-folder/inner", "b" }));

    struct Case {
        std::string path;
        long code;
    } failures[] = {
        { m_folder / "absent", NSFileReadNoSuchFileError },
        { m_folder / "list/a", NSFileReadUnknownError }, // a file, not a folder
    };
    for (auto& c : failures) {
        rt::Ref<NSError> error;
        EXPECT_FALSE(files().contentsOfDirectoryAtPath(c.path, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code) << c.path;
    }
}

TEST_F(FileManager, AttributesOfTheItemItself)
{
    std::string file = m_folder.write("file", "12345");
    struct timespec times[2] = { { 1797048306, 500000000 }, { 1797048306, 500000000 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    std::filesystem::create_symlink(file, m_folder / "link");

    auto attributes = files().attributesOfItemAtPath(file);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(rt::dynamicCast<NSNumber>(attributes->objectForKey(NSFileSize))->unsignedLongLongValue(), 5u);
    EXPECT_EQ(attributes->objectForKey(NSFileType)->describe(), NSFileTypeRegular);
    EXPECT_EQ(
        rt::dynamicCast<NSDate>(attributes->objectForKey(NSFileModificationDate))->timeIntervalSince1970(),
        1797048306.5);

    EXPECT_EQ(files().attributesOfItemAtPath(m_folder.path())->objectForKey(NSFileType)->describe(),
        NSFileTypeDirectory);
    EXPECT_EQ(files().attributesOfItemAtPath(m_folder / "link")->objectForKey(NSFileType)->describe(),
        NSFileTypeSymbolicLink);

    rt::Ref<NSError> error;
    EXPECT_FALSE(files().attributesOfItemAtPath(m_folder / "absent", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
}

TEST_F(FileManager, CreateFileReplacesWhatIsThere)
{
    std::string path = m_folder.write("file", "old contents");
    EXPECT_TRUE(files().createFileAtPath(path, NSData::dataWithText("new").get()));
    EXPECT_EQ(TemporaryFolder::read(path), "new");
    EXPECT_TRUE(files().createFileAtPath(m_folder / "empty", nullptr));
    EXPECT_EQ(std::filesystem::file_size(m_folder / "empty"), 0u);
    EXPECT_FALSE(files().createFileAtPath(m_folder / "no/folder/file", nullptr));
    EXPECT_EQ(files().contentsAtPath(path)->view(), "new");
    EXPECT_FALSE(files().contentsAtPath(m_folder / "absent"));
}

TEST_F(FileManager, ReachableByNameThroughTheRuntime)
{
    auto manager
        = rt::send<rt::Ref<NSFileManager>>(rt::classFromString("NSFileManager"), rt::sel("defaultManager"));
    ASSERT_TRUE(manager);
    std::string path = m_folder / "made";
    EXPECT_TRUE(rt::send<bool>(manager, rt::sel("createFileAtPath:contents:attributes:"), nsstr(path),
        NSData::dataWithText("x"), rt::Ref<NSDictionary>()));
    EXPECT_TRUE(rt::send<bool>(manager, rt::sel("fileExistsAtPath:"), nsstr(path)));
}

} // namespace
