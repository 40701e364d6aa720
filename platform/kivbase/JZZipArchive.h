// The engine's zip archiver, over libzip: packs a directory's contents or a list of files into a new
// archive, and unpacks an archive into a directory, replacing the files there. No passwords.
//
// Packing. Entry names are relative to the packed directory ("a.txt", "sub/", "sub/b.txt"), in
// UTF-8 with the archive's UTF-8 flag (names that are not UTF-8 go in as their bytes); every
// directory has an entry of its own, so empty ones survive. Files are read as a stream while the
// archive is written, never held whole. Symbolic links and special files below the directory are
// left out: a link could carry a file from anywhere into the archive. The archive is written under
// a temporary name and renamed when complete; an existing file at the archive path is an error.
//
// Unpacking. libzip hands names over as written, so every name is checked before anything is
// written, and one refused entry fails the whole unpack: names that are empty, absolute, start with
// a drive letter, hold a backslash, a NUL or a ".." component; entries marked as symbolic links or
// special files; encrypted entries and unknown compression methods; a file where another entry
// needs a folder, or a folder where a file goes; and, in the destination, a folder where a file
// goes or a file where a folder goes. A symbolic link already in the destination is replaced (by a
// folder, or by the file), never written through: every step below the destination works from
// directory handles opened without following links. Each file is written under a temporary name
// beside its place and checked (its size and CRC must hold); only when every entry is written are
// the temporary files renamed into place. A failure before that removes what was made (temporary
// files, new folders) and puts back replaced links, so a failed unpack leaves the destination as
// it was. An archive whose files add up to more than a limit is refused before anything is written:
// by default half the space free on the destination's file system (for the process, as statvfs
// counts it). The sizes the central directory declares are added up first, and the bytes inflated
// are counted against the same limit while they are written, so a header that lies stops there.
#pragma once

#include "platform/base/ErrorOr.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class JZZipArchive final {
public:
    // createZipFileAtPath:withContentsOfDirectory:
    static ErrorOr<void> createZipFileAtPathWithContentsOfDirectory(
        std::string_view archivePath, std::string_view directory);
    // createZipFileAtPath:withFilesAtPaths: — each file under its last path component; a folder in
    // the list goes in with its contents under its name.
    static ErrorOr<void> createZipFileAtPathWithFilesAtPaths(
        std::string_view archivePath, std::span<const std::string> paths);
    // unzipFileAtPath:toDestination:overwrite:YES password:nil — the destination is made when
    // missing; at most defaultUnpackLimit(destination) bytes are unpacked.
    static ErrorOr<void> unzipFileAtPath(std::string_view archivePath, std::string_view destination);
    // The same with the limit given: an archive that expands past `limit` bytes is refused.
    static ErrorOr<void> unzipFileAtPath(
        std::string_view archivePath, std::string_view destination, uint64_t limit);
    // Half the bytes free for the process on the file system of `destination` (or of its deepest
    // existing parent); 0 when that cannot be read.
    static uint64_t defaultUnpackLimit(std::string_view destination);

    // Why an entry name may not be unpacked, or nothing when it may (see Unpacking).
    static std::optional<std::string> refusedEntryName(std::string_view name);
};
