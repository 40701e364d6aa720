// The engine's path helpers: page paths to system paths and back, the path policy that keeps page
// scripts inside the application's storage, MIME types by extension and free file names.
//
// Page paths. A page names a file in one of four roots by a prefix:
//     "_www/"        PRIVATE_WWW        the application package (appInfo wwwPath); read-only
//     "_doc/"        PRIVATE_DOCUMENTS  the application's documents (appInfo documentPath)
//     "_documents/"  PUBLIC_DOCUMENTS   runtimeDocumentPath (<home>/Documents)
//     "_downloads/"  PUBLIC_DOWNLOADS   runtimeDownloadPath (<home>/Downloads, made on demand)
// The bare prefix without its slash ("_doc") names the root itself. Any other path is either
//   - a "file:" URL ("file:///a%20b", "file://localhost/a"), percent-escapes decoded,
//   - an absolute system path ("/..."),
//   - a URL of any other scheme: refused,
//   - or relative: resolved against the page (the frame's base URL, a file URL inside the package),
//     or against the package folder when no page is given; refused when the page is no local
//     file. Relative paths are file names as written (no percent-decoding), and one that merely
//     starts with "_" but names no root ("_img/a.png") is an ordinary relative path.
// Every result is standardised and must lie inside a root or inside one of the directories the
// engine keeps for the application (appInfo dataPath, tmpPath, logPath); anything else is refused
// (nothing). Inside means the root itself or below it by whole path components: "/x/doc-evil" is
// not inside "/x/doc". A ".." that would climb above the root a path started from is refused, not
// clamped, even when a later component comes back in ("_doc/../doc/a").
//
// Writing. allowsWritePath accepts PRIVATE_DOCUMENTS, PUBLIC_DOCUMENTS, PUBLIC_DOWNLOADS and the
// application's tmp directory, the roots themselves included (an archive may be unpacked into
// one). The package is never writable, and neither are the data and log directories, whose files
// (storage, logs) belong to the engine. The path must pass as written and again once symbolic links
// are resolved (against the areas resolved the same way): a link inside a root, however it got
// there, never carries a write out of the writable areas, and a dangling link on the way is refused.
//
// Contexts. Every function taking a context accepts nothing for it, meaning the running
// application (QNDCore's active app); without one only the public roots exist.
//
// Standard form. Paths are compared after collapsing ".", ".." and repeated slashes and dropping
// a trailing slash ("/" stays "/"); ".." at the top of an absolute path stays at "/" as the file
// system has it, in a relative path it is kept ("a/../../b" is "../b").
//
// Free names. A requested page path that names a file (no trailing "/", no existing directory
// there) is returned as it resolves: the caller asked for that file and applies its own
// overwrite rule. Otherwise the new file goes into the directory the request names, else into
// the suggested directory, else into the application's documents; the directory is made when
// scripts may write there. Its name is the suggested name reduced to one safe path component (the
// text after the last "/", never "." or "..", NUL and control characters replaced by "_", at most
// 255 bytes), or a generated one: prefix + a number that never repeats in the process
// (milliseconds of the wall clock, bumped past the last one issued) + "." + suffix. A taken name
// gets "_1", "_2", ... before its extension, unless the caller allows reusing a suggested name.
#pragma once

#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QNDCoreAppContext;

// The roots, numbered as the file-system plug-in answers them.
enum class PTRootType : uint8_t {
    None = 0,
    PrivateWWW = 1,
    PrivateDocuments = 2,
    PublicDocuments = 3,
    PublicDownloads = 4,
};

// Whether a name placed into a directory may be one that is already taken.
enum class PTSameName : uint8_t { MakeUnique, Allow };
// Whether uniqueFileNameWithPrefix makes the (empty) file it names.
enum class PTCreateFile : uint8_t { No, Yes };

class PTPathUtil final : public rt::Object {
    RT_CLASS(PTPathUtil, rt::Object)
public:
    // The folder URL that holds the page at `url` (the URL "." makes against it); nothing when
    // `url` is no URL.
    static rt::Ref<NSURL> getUpOneLevelUrl(std::string_view url);
    // The page path of a root without its slash ("_doc"), or the empty text for None.
    static std::string_view rootPrefix(PTRootType type);
    // The system path of a root (standardised), or nothing when the application has none.
    static std::optional<std::string> rootPath(PTRootType type, const QNDCoreAppContext* context);
    // The root whose directory holds `systemPath` (the deepest when roots nest), or None.
    static PTRootType rootTypeOfPath(std::string_view systemPath, const QNDCoreAppContext* context);

    // The standard form of a path (see the top of this file).
    static std::string standardizingPath(std::string_view path);
    // Whether `path` is `root` or lies below it, by whole components (both standardised).
    static bool isPathInside(std::string_view path, std::string_view root);

    // The system path a page path names (relative ones against the page `base`), nothing if refused.
    static std::optional<std::string> h5Path2SysPath(
        std::string_view path, const NSURL* base, const QNDCoreAppContext* context);
    // The system path of a page path with no page: relative paths resolve in the package.
    static std::optional<std::string> absolutePath(std::string_view path, const QNDCoreAppContext* context);
    // The page path ("_doc/a", "_doc/" for the root) of a system path or file URL in a root, or nothing.
    static std::optional<std::string> sysPath2H5path(std::string_view path, const QNDCoreAppContext* context);
    // A path as pages get it: its page path in a root, its "file://" URL in the engine's directories.
    static std::optional<std::string> relativePath(std::string_view path, const QNDCoreAppContext* context);
    // Whether the page path `path` names a file, as absolutePathPrefix takes it: it resolves, has
    // no trailing "/" and names no existing directory (the file itself need not exist yet).
    static bool isFile(std::string_view path, const QNDCoreAppContext* context);
    // Whether scripts may write at `path` (a system path, file URL or page path); see Writing.
    static bool allowsWritePath(std::string_view path, const QNDCoreAppContext* context);
    // Whether what is read at `path` (a system path, file URL or page path) lies inside the areas,
    // as written and again once symbolic links are resolved (against the areas resolved the same
    // way); a dangling link on the way is refused.
    static bool allowsReadPath(std::string_view path, const QNDCoreAppContext* context);
    // The place an absolute path names with every symbolic link resolved; for something not there
    // yet the deepest existing ancestor is resolved and the rest appended. Nothing when a missing
    // component is a link that leads nowhere (making it would land wherever it points) or when the
    // path cannot be examined.
    static std::optional<std::string> resolvedPath(std::string_view path);

    // What a page is told of a path it named that lies outside the application's places:
    // "\"<named>\" is outside the application's places (_www, _doc, _documents, _downloads)", or
    // "leads outside" for one written inside them whose symbolic links lead out (or nowhere).
    static std::string outsidePlacesText(std::string_view named, bool throughLink);

    // The MIME type of a path's extension (any case), nothing for an unknown or missing one.
    static std::optional<std::string> getMimeTypeFromPath(std::string_view path);

    // PUBLIC_DOCUMENTS: <home>/Documents, created.
    static std::string runtimeDocumentPath();
    // PUBLIC_DOWNLOADS: <home>/Downloads, created.
    static std::string runtimeDownloadPath();
    // The running application's tmp directory (else <home>/tmp), created.
    static std::string runtimeTmpPath();
    // The running application's data directory (else <home>/Library/Application Support), created.
    static std::string runtimeDataPath();

    // A new file's path for the running application (see Free names); nothing if `requested` is refused.
    static std::optional<std::string> absolutePathSuggestedPath(std::string_view requested,
        std::string_view suggestedDirectory, std::string_view suggestedFilename, std::string_view prefix,
        std::string_view suffix);
    // A new file's path (see Free names); PTSameName::Allow may answer a suggested name that is taken.
    static std::optional<std::string> absolutePathSuggestedFilename(std::string_view requested,
        std::string_view suggestedFilename, std::string_view prefix, std::string_view suffix,
        PTSameName sameName, const QNDCoreAppContext* context);
    // An output path: `requested` when it names a file, else a generated free name (see Free names).
    static std::optional<std::string> absolutePathPrefix(std::string_view requested, std::string_view prefix,
        std::string_view suffix, PTSameName sameName, const QNDCoreAppContext* context);
    // A generated free path in the running application's documents (the directory is created).
    static std::optional<std::string> uniqueNameInAppDocHasPrefix(
        std::string_view prefix, std::string_view suffix);
    // A generated free path in `directory`; PTCreateFile::Yes makes it as an empty file, exclusively.
    static std::optional<std::string> uniqueFileNameWithPrefix(
        std::string_view prefix, std::string_view ext, std::string_view directory, PTCreateFile create);
    // Makes the directory `directory` with its parents; true when it is a directory afterwards.
    static bool ensureDirExist(std::string_view directory);
    // The variant of `path` for a screen scale: "a/b@2x.png" for "a/b.png" at 2; the path itself
    // at scale 1 or below, or when the name already carries a scale.
    static std::string getRetainPath(std::string_view path, long scale);
    // A path in `directory` that names no file yet ("<directory>/<uuid>").
    static std::string uniquePathInPath(std::string_view directory);

    // `name` reduced to one safe path component, or the empty text when nothing usable remains.
    static std::string safeFileName(std::string_view name);
};
