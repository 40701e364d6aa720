// Files and folders through the platform's file manager calls, over the real file system. Failures
// answer NSCocoaErrorDomain errors with the platform's codes (NSError::cocoaCodeForErrno), the path
// under NSFilePathErrorKey and the errno as an NSPOSIXErrorDomain error under NSUnderlyingErrorKey.
#pragma once

#include "platform/runtime/Declare.h"

#include <cstdint>
#include <string_view>

class NSArray;
class NSData;
class NSDictionary;
class NSError;

// Attribute keys and file types of attributesOfItemAtPath.
inline constexpr std::string_view NSFileSize = "NSFileSize";
inline constexpr std::string_view NSFileType = "NSFileType";
inline constexpr std::string_view NSFileModificationDate = "NSFileModificationDate";
inline constexpr std::string_view NSFilePosixPermissions = "NSFilePosixPermissions";
inline constexpr std::string_view NSFileTypeRegular = "NSFileTypeRegular";
inline constexpr std::string_view NSFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr std::string_view NSFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr std::string_view NSFileTypeUnknown = "NSFileTypeUnknown";

// Whether createDirectoryAtPath makes missing parents (and accepts an existing directory).
enum class Intermediates : uint8_t { No, Create };

class NSFileManager final : public rt::Object {
    RT_CLASS(NSFileManager, rt::Object)
public:
    NSFileManager() = default;
    // The shared manager; the manager keeps no state, so `make<NSFileManager>()` behaves the same.
    static NSFileManager* defaultManager();

    // Follows symbolic links; `isDirectory` (when given) tells whether the item is a folder.
    bool fileExistsAtPath(std::string_view path, bool* isDirectory = nullptr) const;
    bool isReadableFileAtPath(std::string_view path) const;
    bool isWritableFileAtPath(std::string_view path) const;

    // With Intermediates::Create, missing parents are made and an existing directory is success;
    // without, the parent must exist and the path must not (516).
    bool createDirectoryAtPath(
        std::string_view path, Intermediates intermediates, rt::Ref<NSError>* error = nullptr) const;
    // Writes `contents` (nothing for an empty file) atomically, replacing any file there.
    bool createFileAtPath(std::string_view path, const NSData* contents) const;
    // The whole file, or nothing.
    rt::Ref<NSData> contentsAtPath(std::string_view path) const;
    // Removes a file, a link (not its target) or a folder with everything in it; 4 when missing.
    bool removeItemAtPath(std::string_view path, rt::Ref<NSError>* error = nullptr) const;
    // Renames (or copies and removes across file systems); 4 for a missing source, 516 when the
    // destination exists.
    bool moveItemAtPath(
        std::string_view source, std::string_view destination, rt::Ref<NSError>* error = nullptr) const;
    // Copies a file, link or whole folder (modes kept); 260 for a missing source, 516 when the
    // destination exists. A failed copy leaves nothing at the destination.
    bool copyItemAtPath(
        std::string_view source, std::string_view destination, rt::Ref<NSError>* error = nullptr) const;
    // The names in a folder (not "." and ".."), sorted by byte value so listings are reproducible.
    rt::Ref<NSArray> contentsOfDirectoryAtPath(
        std::string_view path, rt::Ref<NSError>* error = nullptr) const;
    // Every path below a folder relative to it, folders before their contents, sorted per level.
    rt::Ref<NSArray> subpathsOfDirectoryAtPath(
        std::string_view path, rt::Ref<NSError>* error = nullptr) const;
    // NSFileSize, NSFileType, NSFileModificationDate and NSFilePosixPermissions of the item itself
    // (a link is not followed).
    rt::Ref<NSDictionary> attributesOfItemAtPath(
        std::string_view path, rt::Ref<NSError>* error = nullptr) const;
};
