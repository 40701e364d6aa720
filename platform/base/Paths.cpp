#include "platform/base/Paths.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace paths {

namespace {

constexpr std::string_view kApplicationFolder = "shellapp";

struct HomeSlot final {
    std::mutex lock;
    std::string chosen;
};

HomeSlot& homeSlot()
{
    static HomeSlot slot;
    return slot;
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string userHome()
{
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    // No usable $HOME (a service account, a stripped environment): ask the user database.
    struct passwd entry { };
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

std::string derived(std::string_view relative)
{
    std::string path = join(homeDirectory(), relative);
    makeDirectories(path);
    return path;
}

} // namespace

std::string defaultHomeDirectory()
{
    // The XDG rules ignore a relative $XDG_DATA_HOME.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return join(withoutTrailingSlashes(data), kApplicationFolder);
    return join(userHome(), ".local/share/" + std::string(kApplicationFolder));
}

void setHomeDirectory(std::string_view path)
{
    std::string chosen;
    if (!path.empty()) {
        std::error_code error;
        auto absolute = std::filesystem::absolute(std::filesystem::path(path), error);
        chosen = withoutTrailingSlashes(error ? std::string(path) : absolute.lexically_normal().string());
    }
    auto& slot = homeSlot();
    std::lock_guard guard(slot.lock);
    slot.chosen = std::move(chosen);
}

std::string homeDirectory()
{
    std::string home;
    {
        auto& slot = homeSlot();
        std::lock_guard guard(slot.lock);
        home = slot.chosen;
    }
    if (home.empty())
        home = defaultHomeDirectory();
    makeDirectories(home);
    return home;
}

std::string documentsDirectory()
{
    return derived("Documents");
}
std::string libraryDirectory()
{
    return derived("Library");
}
std::string cachesDirectory()
{
    return derived("Library/Caches");
}
std::string preferencesDirectory()
{
    return derived("Library/Preferences");
}
std::string temporaryDirectory()
{
    return derived("tmp");
}

std::string join(std::string_view base, std::string_view component)
{
    std::string out(base);
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += component;
    return out;
}

bool makeDirectories(std::string_view path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path), error);
    struct stat info { };
    return ::stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int openWithoutFollowing(std::string_view path, int flags)
{
    std::string name(path);
    if (name.empty() || name.size() != std::strlen(name.c_str())) {
        errno = ENOENT;
        return -1;
    }
    return ::open(name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
}

std::FILE* fopenWithoutFollowing(std::string_view path, std::string_view mode)
{
    bool both = mode.find('+') != std::string_view::npos;
    int flags = 0;
    if (mode.starts_with('r'))
        flags = both ? O_RDWR : O_RDONLY;
    else if (mode.starts_with('w'))
        flags = (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    else {
        errno = EINVAL;
        return nullptr;
    }
    int fd = openWithoutFollowing(path, flags);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, both ? (flags & O_CREAT ? "w+" : "r+") : (flags & O_CREAT ? "w" : "r"));
    if (!file) {
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

} // namespace paths

rt::Ref<NSString> NSHomeDirectory()
{
    return nsstr(paths::homeDirectory());
}

rt::Ref<NSString> NSTemporaryDirectory()
{
    return nsstr(paths::temporaryDirectory() + "/");
}

rt::Ref<NSArray> NSSearchPathForDirectoriesInDomains(
    NSSearchPathDirectory directory, NSSearchPathDomainMask domains)
{
    if (!(domains & NSUserDomainMask))
        return NSArray::array({});
    std::string path;
    switch (directory) {
    case NSLibraryDirectory:
        path = paths::libraryDirectory();
        break;
    case NSDocumentDirectory:
        path = paths::documentsDirectory();
        break;
    case NSCachesDirectory:
        path = paths::cachesDirectory();
        break;
    case NSApplicationSupportDirectory:
        path = paths::join(paths::libraryDirectory(), "Application Support");
        paths::makeDirectories(path);
        break;
    default:
        return NSArray::array({});
    }
    return NSArray::array({ nsstr(path) });
}
