#include "platform/base/NSFileManager.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A failed step: the errno, which side failed and on which path.
struct Failure final {
    int error { 0 };
    FileAccess access { FileAccess::Write };
    std::string path;
    explicit operator bool() const { return error != 0; }
};

bool fail(rt::Ref<NSError>* out, const Failure& failure)
{
    setError(out, NSError::fileError(failure.error, failure.access, failure.path));
    return false;
}

// Paths cross into C calls; an embedded NUL would silently name another file.
bool validPath(std::string_view path)
{
    return !path.empty() && path.find('\0') == std::string_view::npos;
}

bool lstatPath(const std::string& path, struct stat& info)
{
    return ::lstat(path.c_str(), &info) == 0;
}

// Names in a folder, sorted; answers the errno of a failed listing.
int listDirectory(const std::string& path, std::vector<std::string>& names)
{
    DIR* directory = ::opendir(path.c_str());
    if (!directory)
        return errno;
    errno = 0;
    while (struct dirent* entry = ::readdir(directory)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    int error = errno;
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return error;
}

int copyFileContents(const std::string& source, const std::string& destination, mode_t mode, Failure& failure)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        failure = { errno, FileAccess::Read, source };
        return failure.error;
    }
    int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        failure = { errno, FileAccess::Write, destination };
        ::close(in);
        return failure.error;
    }
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            failure = { errno, FileAccess::Read, source };
            break;
        }
        if (count == 0)
            break;
        for (ssize_t done = 0; done < count;) {
            ssize_t written = ::write(out, buffer + done, static_cast<size_t>(count - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                failure = { errno, FileAccess::Write, destination };
                break;
            }
            done += written;
        }
        if (failure)
            break;
    }
    ::close(in);
    if (::close(out) != 0 && !failure)
        failure = { errno, FileAccess::Write, destination };
    return failure.error;
}

// Copies one item (recursively for folders); the destination must not exist.
void copyItem(const std::string& source, const std::string& destination, Failure& failure)
{
    struct stat info { };
    if (!lstatPath(source, info)) {
        failure = { errno, FileAccess::Read, source };
        return;
    }
    if (S_ISLNK(info.st_mode)) {
        std::vector<char> target(static_cast<size_t>(std::max<off_t>(info.st_size, 255)) + 1);
        ssize_t length = ::readlink(source.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size()) {
            failure = { length < 0 ? errno : ENAMETOOLONG, FileAccess::Read, source };
            return;
        }
        if (::symlink(std::string(target.data(), static_cast<size_t>(length)).c_str(), destination.c_str())
            != 0)
            failure = { errno, FileAccess::Write, destination };
        return;
    }
    if (S_ISREG(info.st_mode)) {
        copyFileContents(source, destination, info.st_mode, failure);
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        // Devices, sockets and pipes have no contents to copy.
        failure = { ENOTSUP, FileAccess::Read, source };
        return;
    }
    // Made owner-writable first so the children can go in; the real mode is set afterwards.
    if (::mkdir(destination.c_str(), 0700) != 0) {
        failure = { errno, FileAccess::Write, destination };
        return;
    }
    std::vector<std::string> names;
    if (int error = listDirectory(source, names)) {
        failure = { error, FileAccess::Read, source };
        return;
    }
    for (auto& name : names) {
        copyItem(source + "/" + name, destination + "/" + name, failure);
        if (failure)
            return;
    }
    if (::chmod(destination.c_str(), info.st_mode & 07777) != 0)
        failure = { errno, FileAccess::Write, destination };
}

void collectSubpaths(
    const std::string& root, const std::string& relative, std::vector<rt::Id>& out, Failure& failure)
{
    std::vector<std::string> names;
    std::string folder = relative.empty() ? root : root + "/" + relative;
    if (int error = listDirectory(folder, names)) {
        failure = { error, FileAccess::Read, folder };
        return;
    }
    for (auto& name : names) {
        std::string child = relative.empty() ? name : relative + "/" + name;
        out.push_back(nsstr(child));
        struct stat info { };
        if (lstatPath(root + "/" + child, info) && S_ISDIR(info.st_mode)) {
            collectSubpaths(root, child, out, failure);
            if (failure)
                return;
        }
    }
}

} // namespace

NSFileManager* NSFileManager::defaultManager()
{
    static NSFileManager* instance = rt::make<NSFileManager>().leakRef(); // lives for the process
    return instance;
}

bool NSFileManager::fileExistsAtPath(std::string_view path, bool* isDirectory) const
{
    if (isDirectory)
        *isDirectory = false;
    if (!validPath(path))
        return false;
    struct stat info { };
    if (::stat(std::string(path).c_str(), &info) != 0)
        return false;
    if (isDirectory)
        *isDirectory = S_ISDIR(info.st_mode);
    return true;
}

bool NSFileManager::isReadableFileAtPath(std::string_view path) const
{
    return validPath(path) && ::access(std::string(path).c_str(), R_OK) == 0;
}

bool NSFileManager::isWritableFileAtPath(std::string_view path) const
{
    return validPath(path) && ::access(std::string(path).c_str(), W_OK) == 0;
}

bool NSFileManager::createDirectoryAtPath(
    std::string_view path, Intermediates intermediates, rt::Ref<NSError>* error) const
{
    std::string target(path);
    if (!validPath(path))
        return fail(error, { ENOENT, FileAccess::Write, target });
    if (intermediates == Intermediates::No) {
        if (::mkdir(target.c_str(), 0777) != 0)
            return fail(error, { errno, FileAccess::Write, target });
        return true;
    }
    // Each missing level is made in turn; a file where a folder should be ends the walk.
    size_t at = 0;
    while (at != std::string::npos) {
        at = target.find('/', at + 1);
        std::string prefix = target.substr(0, at);
        if (prefix.empty() || prefix.back() == '/')
            continue;
        if (::mkdir(prefix.c_str(), 0777) == 0)
            continue;
        int failure = errno;
        struct stat info { };
        if (failure == EEXIST && ::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return fail(error,
            { failure == EEXIST && at != std::string::npos ? ENOTDIR : failure, FileAccess::Write, target });
    }
    return true;
}

bool NSFileManager::createFileAtPath(std::string_view path, const NSData* contents) const
{
    static const uint8_t nothing = 0;
    std::span<const uint8_t> bytes = contents ? contents->bytes() : std::span<const uint8_t>(&nothing, 0);
    return fileio::writeFile(path, bytes, WriteMode::Atomically) == 0;
}

rt::Ref<NSData> NSFileManager::contentsAtPath(std::string_view path) const
{
    return NSData::dataWithContentsOfFile(path);
}

bool NSFileManager::removeItemAtPath(std::string_view path, rt::Ref<NSError>* error) const
{
    std::string target(path);
    struct stat info { };
    if (!validPath(path) || !lstatPath(target, info))
        return fail(error, { validPath(path) ? errno : ENOENT, FileAccess::Write, target });
    std::error_code failure;
    std::filesystem::remove_all(std::filesystem::path(target), failure);
    if (failure)
        return fail(error, { failure.value(), FileAccess::Write, target });
    return true;
}

bool NSFileManager::moveItemAtPath(
    std::string_view source, std::string_view destination, rt::Ref<NSError>* error) const
{
    std::string from(source);
    std::string to(destination);
    struct stat info { };
    if (!validPath(source) || !lstatPath(from, info))
        return fail(error, { validPath(source) ? errno : ENOENT, FileAccess::Write, from });
    if (!validPath(destination))
        return fail(error, { ENOENT, FileAccess::Write, to });
    // The platform never replaces an existing destination; RENAME_NOREPLACE closes the race where
    // one appears between the check and the rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int failure = errno;
    if (failure == EINVAL || failure == ENOSYS) {
        if (lstatPath(to, info))
            return fail(error, { EEXIST, FileAccess::Write, to });
        if (::rename(from.c_str(), to.c_str()) == 0)
            return true;
        failure = errno;
    }
    if (failure == EXDEV) {
        // Another file system: copy, then remove the original only once the copy is complete.
        if (!copyItemAtPath(source, destination, error))
            return false;
        return removeItemAtPath(source, error);
    }
    return fail(error, { failure, FileAccess::Write, failure == EEXIST || failure == ENOTEMPTY ? to : from });
}

bool NSFileManager::copyItemAtPath(
    std::string_view source, std::string_view destination, rt::Ref<NSError>* error) const
{
    std::string from(source);
    std::string to(destination);
    struct stat info { };
    if (!validPath(source) || !lstatPath(from, info))
        return fail(error, { validPath(source) ? errno : ENOENT, FileAccess::Read, from });
    if (!validPath(destination))
        return fail(error, { ENOENT, FileAccess::Write, to });
    if (lstatPath(to, info))
        return fail(error, { EEXIST, FileAccess::Write, to });
    Failure failure;
    copyItem(from, to, failure);
    if (!failure)
        return true;
    // Nothing was at the destination before; a half copy there would pass for a whole one.
    if (failure.path != to || failure.error != EEXIST) {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(to), ignored);
    }
    return fail(error, failure);
}

rt::Ref<NSArray> NSFileManager::contentsOfDirectoryAtPath(
    std::string_view path, rt::Ref<NSError>* error) const
{
    std::string folder(path);
    std::vector<std::string> names;
    if (int failure = validPath(path) ? listDirectory(folder, names) : ENOENT) {
        fail(error, { failure, FileAccess::Read, folder });
        return nullptr;
    }
    std::vector<rt::Id> items;
    items.reserve(names.size());
    for (auto& name : names)
        items.push_back(nsstr(name));
    return rt::make<NSArray>(std::move(items));
}

rt::Ref<NSArray> NSFileManager::subpathsOfDirectoryAtPath(
    std::string_view path, rt::Ref<NSError>* error) const
{
    if (!validPath(path)) {
        fail(error, { ENOENT, FileAccess::Read, std::string(path) });
        return nullptr;
    }
    std::vector<rt::Id> items;
    Failure failure;
    collectSubpaths(std::string(path), {}, items, failure);
    if (failure) {
        fail(error, failure);
        return nullptr;
    }
    return rt::make<NSArray>(std::move(items));
}

rt::Ref<NSDictionary> NSFileManager::attributesOfItemAtPath(
    std::string_view path, rt::Ref<NSError>* error) const
{
    std::string target(path);
    struct stat info { };
    if (!validPath(path) || !lstatPath(target, info)) {
        fail(error, { validPath(path) ? errno : ENOENT, FileAccess::Read, target });
        return nullptr;
    }
    std::string_view type = NSFileTypeUnknown;
    if (S_ISREG(info.st_mode))
        type = NSFileTypeRegular;
    else if (S_ISDIR(info.st_mode))
        type = NSFileTypeDirectory;
    else if (S_ISLNK(info.st_mode))
        type = NSFileTypeSymbolicLink;
    double modified
        = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(
        NSNumber::numberWithUnsignedLongLong(static_cast<unsigned long long>(info.st_size)), NSFileSize);
    attributes->setObject(nsstr(type), NSFileType);
    attributes->setObject(NSDate::dateWithTimeIntervalSince1970(modified), NSFileModificationDate);
    attributes->setObject(NSNumber::numberWithUnsignedLongLong(info.st_mode & 07777), NSFilePosixPermissions);
    return attributes->copy();
}

namespace {
bool existsAt(NSFileManager* self, NSString* path)
{
    return path && self->fileExistsAtPath(path->utf8());
}
bool createFileAt(NSFileManager* self, NSString* path, NSData* contents, NSDictionary*)
{
    return path && self->createFileAtPath(path->utf8(), contents);
}
} // namespace

RT_IMPLEMENT(NSFileManager)
{
    // Calls with NSError** out-parameters are C++ only; the runtime side offers the error-free ones.
    cls.classMethod<&NSFileManager::defaultManager>("defaultManager");
    cls.method<&existsAt>("fileExistsAtPath:")
        .method<&NSFileManager::isReadableFileAtPath>("isReadableFileAtPath:")
        .method<&NSFileManager::isWritableFileAtPath>("isWritableFileAtPath:")
        .method<&createFileAt>("createFileAtPath:contents:attributes:")
        .method<&NSFileManager::contentsAtPath>("contentsAtPath:");
}
