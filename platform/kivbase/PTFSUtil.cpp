#include "platform/kivbase/PTFSUtil.h"

#include "platform/base/NSString.h"

#include <dirent.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Saturates instead of wrapping, so an absurd total reads as huge rather than small.
uint64_t addSaturating(uint64_t a, uint64_t b)
{
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t sizeOf(const struct stat& info)
{
    return info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

} // namespace

uint64_t PTFSUtil::folderSizeAtPath(std::string_view path)
{
    return folderSizeAtPath(path, PTFolderDepth::Deep).bytes;
}

PTFolderSize PTFSUtil::folderSizeAtPath(std::string_view path, PTFolderDepth depth)
{
    PTFolderSize result;
    std::string top(path);
    struct stat info { };
    if (top.empty() || top.find('\0') != std::string::npos || ::stat(top.c_str(), &info) != 0)
        return result;
    if (!S_ISDIR(info.st_mode)) {
        result.bytes = sizeOf(info);
        return result;
    }
    // Folders still to read, held as paths rather than open handles, so depth costs no descriptors.
    std::vector<std::string> pending { top };
    while (!pending.empty()) {
        std::string folder = std::move(pending.back());
        pending.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        while (dirent* entry = ::readdir(dir)) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string child = folder + "/" + std::string(name);
            struct stat childInfo { };
            if (::lstat(child.c_str(), &childInfo) != 0)
                continue;
            if (S_ISDIR(childInfo.st_mode)) {
                ++result.directoryCount;
                if (depth == PTFolderDepth::Deep)
                    pending.push_back(std::move(child));
                continue;
            }
            ++result.fileCount;
            result.bytes = addSaturating(result.bytes, sizeOf(childInfo));
        }
        ::closedir(dir);
    }
    return result;
}

// The selectors, for callers that find the helpers by name.
namespace {

// The two counts leave through pointers to unsigned 64-bit integers; either may be null.
unsigned long long selFolderSizeDeep(rt::Ref<NSString> path, bool deep, void* dirCount, void* fileCount)
{
    PTFolderSize size;
    if (path)
        size = PTFSUtil::folderSizeAtPath(
            path->utf8(), deep ? PTFolderDepth::Deep : PTFolderDepth::ChildrenOnly);
    if (dirCount)
        *static_cast<unsigned long long*>(dirCount) = size.directoryCount;
    if (fileCount)
        *static_cast<unsigned long long*>(fileCount) = size.fileCount;
    return size.bytes;
}

} // namespace

RT_IMPLEMENT(PTFSUtil)
{
    cls.classMethod<rt::overload<uint64_t(std::string_view)>(&PTFSUtil::folderSizeAtPath)>(
        "folderSizeAtPath:");
    cls.classMethod<&selFolderSizeDeep>("folderSizeAtPath:deep:dirCount:fileCount:");
}
