// Sizes of folders, measured on the file system. Symbolic links below the measured path are not
// followed (a link counts as a file of its own size, the length of its target text), so a link
// loop cannot make a walk endless; the measured path itself is followed, so a root reached
// through a link still measures. Entries that cannot be read are skipped.
#pragma once

#include "platform/runtime/Declare.h"

#include <cstdint>
#include <string_view>

// Whether a folder measure goes below the folder's own entries.
enum class PTFolderDepth : uint8_t { ChildrenOnly, Deep };

// What a measure found: bytes of the files and the counts of folders and files below the path.
struct PTFolderSize final {
    uint64_t bytes { 0 };
    uint64_t directoryCount { 0 };
    uint64_t fileCount { 0 };
};

class PTFSUtil final : public rt::Object {
    RT_CLASS(PTFSUtil, rt::Object)
public:
    // The bytes of every file below `path` (a file: its own size; nothing there: 0).
    static uint64_t folderSizeAtPath(std::string_view path);
    // The bytes and counts below `path` (not counting the path itself), at all levels or one.
    static PTFolderSize folderSizeAtPath(std::string_view path, PTFolderDepth depth);
};
