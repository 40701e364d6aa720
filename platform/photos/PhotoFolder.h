// Building the library from a folder of pictures and videos (the shell's --photos DIR). The folder
// is only read: assets point at its files.
//
// With DIR/manifest.json, the manifest lists the assets and albums:
//   {"assets": [{"id", "file", "original", "filename", "uti", "type" ("image"|"video"|"audio"|0–3),
//                "subtypes", "date" (seconds since 1970 or ISO 8601), "duration", "size" [w, h],
//                "cloud" {"progress": [..], "fails": bool} (or true), "degraded": bool}, …],
//    "albums": [{"id", "type", "subtype", "title", "ids", "count", "folder"}, …]}
// Only "file" is needed; every other value not given is read from the file (its size, duration,
// type) or follows from it. An asset whose file no decoder or probe reads stays, marked unreadable
// (missing when it is not there).
//
// Without a manifest, every file of DIR (not its sub-folders, nor hidden files) is an asset, in
// name order, dated by its modification time, all in one camera roll ("Recents", 209); a file no
// decoder or probe reads is skipped with one line naming it on stderr.
//
// A name that leaves DIR (an absolute path, "..", or a symbolic link pointing out) is refused.
#pragma once

#include "platform/photos/PhotoAssetRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace photos {

struct FolderContents final {
    std::vector<AssetRecord> assets;
    std::vector<AlbumRecord> albums;
    // One line per skipped file, as written to stderr.
    std::vector<std::string> skipped;
};

// Reads DIR (without touching the library). The error text says what is wrong ("no folder at …",
// "manifest.json: …", "… leaves the folder").
struct FolderResult final {
    std::optional<FolderContents> contents;
    std::string error;
};
FolderResult readPhotoFolder(std::string_view dir);
// Reads a manifest's text as the folder `dir` would have it (for the fuzzer and tests).
FolderResult readPhotoManifest(std::string_view dir, std::string_view manifestText);

// Replaces the library's assets and albums with DIR's (access and scripts stay). Skipped files are
// written to stderr. Answers the error text, empty on success.
std::string loadPhotoFolder(std::string_view dir);

// Fills in what a record does not give from its file: media type, UTI, displayed size, orientation,
// duration. Marks it missing or unreadable when the file cannot be read as such.
void probeAssetFile(AssetRecord& record, bool sizeGiven, bool durationGiven, bool typeGiven);

} // namespace photos
