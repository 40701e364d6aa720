// The file-system plug-in behind the page scripts' file API. It exposes four roots of the
// application's storage, describes files and folders as entry records and lets scripts look up,
// create, list, copy, move, remove, read and write entries below those roots; it also answers
// digests and media information of files and copies documents the user picks into the downloads.
//
// Roots, by the type number pages use:
//     1 PRIVATE_WWW        the application package           readable
//     2 PRIVATE_DOCUMENTS  the application's documents       readable, writable below it
//     3 PUBLIC_DOCUMENTS   PTPathUtil runtimeDocumentPath     readable, writable below it
//     4 PUBLIC_DOWNLOADS   PTPathUtil runtimeDownloadPath     readable, writable below it
//
// Path policy. A path is inside a root when, after standardising (".", ".." and repeated slashes
// collapsed), it is the root or lies below it by whole components, and when the place it really
// names, symbolic links resolved, is inside a root of the same kind too: a link can never carry a
// read or a write out of the roots. Every operation then works on the standardised path, so the
// file system resolves exactly what was checked. A link that leads nowhere is never created through.
//
// Entry operations take system paths (the "fullPath" of entries the plug-in gave out); the lookup,
// converter and information methods resolve page paths through PTPathUtil. Failures are answered
// with the file error codes 1 ("File not found") to 13 ("Directory is not empty").
#pragma once

#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/PTPathUtil.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class UIDocumentPickerViewController;
class NSURL;

// The file error codes answered to scripts.
enum class PGFileError : long long {
    NotFound = 1,
    NotAuthorized = 2,
    Cancel = 3,
    NotReadable = 4,
    Encoding = 5,
    NoModificationAllowed = 6,
    InvalidState = 7,
    Syntax = 8,
    InvalidModification = 9,
    Execution = 10,
    TypeMismatch = 11,
    PathExists = 12,
    DirectoryNotEmpty = 13,
};

// Whether an entry record describes a folder.
enum class PGEntryKind : bool { File = false, Directory = true };

// What an operation does at a path that is a symbolic link: works with what the link leads to
// (reading, writing, listing), or with the link itself (removing, moving, renaming).
enum class PGLinkUse : uint8_t { Target, Link };

// The digest getFileInfo answers.
enum class PGDigestAlgorithm : uint8_t { MD5, SHA1 };

class PGFile final : public PGPlugin {
    RT_CLASS(PGFile, PGPlugin)
public:
    PGFile() = default;
    ~PGFile() override;

    // initWithWebView:withAppContxt: — the base's set-up, then the four roots.
    rt::Ref<PGPlugin> initWithWebView(QNDCoreAppFrame* frame, QNDCoreAppContext* app) override;
    // The application was upgraded in place: its roots are read again.
    void onAppUpgradesNoClose();

    // Script methods: [callbackId, [p0, p1, ...]] unless said otherwise; every failure is a file
    // error code with its text.
    // [type]: {name, root} of root 1 to 4 (anything but a number counts as 1).
    void requestFileSystem(PGMethod*);
    // [path or URL]: its entry with "type", "fsName" and "fsRoot"; page paths resolve as pages do.
    void resolveLocalFileSystemURL(PGMethod*);
    // Synchronous, [page path]: the system path it names, or null.
    rt::Ref<NSData> convertLocalFileSystemURL(PGMethod*);
    // Synchronous, [system path]: its page path, or null.
    rt::Ref<NSData> convertAbsoluteFileSystem(PGMethod*);
    // [path, recursive]: {lastModifiedDate, size, directoryCount, fileCount}, measured off the main thread.
    void getMetadata(PGMethod*);
    // [path]: {size, fullPath, type, name, lastModifiedDate} of a file; no answer without a path.
    void getFileMetadata(PGMethod*);
    // [source, folder, new name]: the entry of the moved item (an existing file or empty folder is replaced).
    void moveTo(PGMethod*);
    // [source, folder, new name]: the entry of the copy (nothing existing is replaced).
    void copyTo(PGMethod*);
    // [path]: a file or an empty folder removed; status 1 without a message.
    void remove(PGMethod*);
    // [path]: a tree removed; a writable root is emptied instead.
    void removeRecursively(PGMethod*);
    // [path]: the entry of the folder holding it (never above a root).
    void getParent(PGMethod*);
    // [folder, path or name, {create, exclusive}]: the entry of a folder, made when asked.
    void getDirectory(PGMethod*);
    // [folder, path or name, {create, exclusive}]: the entry of a file, made empty when asked.
    void getFile(PGMethod*);
    // [folder]: the entries of its children.
    void readEntries(PGMethod*);

    // [path, encoding (unused), first, last]: the bytes first..last (or all) as UTF-8 text.
    void readAsText(PGMethod*);
    // [path, first, last]: "data:<type>;base64,<bytes>" of the range (or all).
    void readAsDataURL(PGMethod*);
    // [path, first, last]: the Base64 text of the range (or all).
    void readAsBase64(PGMethod*);
    // [path, text, position]: the UTF-8 bytes written at the position, where the file now ends.
    void write(PGMethod*);
    // [path, Base64 text, position]: the decoded bytes written at the position, where the file now ends.
    void writeAsBinary(PGMethod*);
    // [path, length, position]: the file keeps only that range, moved to its front; its new length.
    void truncate(PGMethod*);

    // [callbackId, {filePath, digestAlgorithm}]: {digest, size}, MD5 unless "sha1" (any case) is asked.
    void getFileInfo(PGMethod*);
    // [callbackId, {filePath}]: the media record (duration, metadata, size; picture keys for video).
    void getAudioInfo(PGMethod*);
    // The same as getAudioInfo.
    void getVideoInfo(PGMethod*);
    // [callbackId, path or http(s) URL, save path]: {path, width, height, orientation, type}.
    void getImageInfo(PGMethod*);

    // [callbackId, {multiple, filename}]: {files} the user picked, copied into the downloads.
    void chooseFile(PGMethod*);
    // The picker's delegate messages (documentPicker:didPickDocumentAtURL: and the others).
    void documentPickerDidPickDocumentAtURL(UIDocumentPickerViewController*, NSURL*);
    void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController*, NSArray*);
    void documentPickerWasCancelled(UIDocumentPickerViewController*);

    // The text of a file error code (through JZLocalizable), "Unknown Error" for any other code.
    static rt::Ref<NSString> getErrorMeassge(long long code);
    // Every code this plug-in answers is a file error code.
    rt::Ref<NSString> errorMsgWithCode(long long code) override;

    // The name pages know a root type by ("Unkown File System" outside 1 to 4).
    static std::string_view getFSTypeName(long type);
    // The path of a root type, nothing outside 1 to 4 or when the application has no such root.
    std::optional<std::string> getFSTypeRoot(long type) const;
    // The first root (in type order) holding an absolute path, or None.
    PTRootType getFSTypeWithAPath(std::string_view path) const;

    // A path that may be read: its standardised form (see the path policy), or nothing.
    std::optional<std::string> allowRead(std::string_view path, PGLinkUse use = PGLinkUse::Target) const;
    // A path that may be written: below a writable root, never a root itself nor in the package.
    std::optional<std::string> allowWrite(std::string_view path, PGLinkUse use = PGLinkUse::Target) const;
    // A page path resolved for reading: the system path, or nothing when it is refused (outside the
    // application's places, or a link leading out of them).
    std::optional<std::string> readablePagePath(std::string_view pagePath) const;

    // The entry record {isFile, isDirectory, fullPath, remoteURL, name} of a system path.
    rt::Ref<NSDictionary> getDirectoryEntry(const std::string& path, PGEntryKind kind) const;
    // Whether a folder may be copied or moved to `destination`: not onto itself nor into itself.
    static bool canCopyMoveSrc(std::string_view source, std::string_view destination);

    // The lower-case hexadecimal MD5 of a file, read as a stream; nothing when it cannot be read.
    static std::optional<std::string> fileMD5HashWithPath(const std::string& path);
    // The same with SHA-1.
    static std::optional<std::string> fileSha1HashWithPath(const std::string& path);

    // The six fields, under the platform's property names.
    rt::Ref<NSString> privateWWW() const { return nsstr(m_privateWWW); }
    rt::Ref<NSString> privateDocuments() const { return nsstr(m_privateDocuments); }
    rt::Ref<NSString> publicDocuments() const { return nsstr(m_publicDocuments); }
    rt::Ref<NSString> publicDownloads() const { return nsstr(m_publicDownloads); }
    const rt::Ref<NSString>& chooseFileCBID() const { return m_chooseFileCBID; }
    const rt::Ref<NSString>& chooseFileSaveFileName() const { return m_chooseFileSaveFileName; }

private:
    void setRoots();
    std::optional<std::string> rootOf(PTRootType) const;

    void answerError(const rt::Ref<NSString>& callbackId, PGFileError code);
    void answerOK(const rt::Ref<NSString>& callbackId, rt::Id message);

    enum class Transfer : uint8_t { Copy, Move };
    void doCopyMove(PGMethod*, Transfer);
    // Removes the item and answers the outcome.
    void doRemove(const std::string& path, const rt::Ref<NSString>& callbackId);
    void getCommon(PGMethod*, PGEntryKind kind);
    enum class ReadAs : uint8_t { Text, DataURL, Base64 };
    void read(PGMethod*, ReadAs);
    enum class WriteAs : uint8_t { Text, Base64 };
    void writeCommon(PGMethod*, WriteAs);
    void writeToFile(const std::string& path, std::span<const uint8_t> bytes, long long position,
        const rt::Ref<NSString>& callbackId);
    // Keeps [position, position + size) of the file and moves it to the front; the new length, or
    // nothing when the file cannot be changed.
    static std::optional<long long> truncateFile(const std::string& path, long long position, long long size);

    // Reads the media record of a file on the asset loader's threads; `complete` runs there.
    static void getMeidaFileInfoWithPath(
        const std::string& path, std::function<void(rt::Ref<NSDictionary>, rt::Ref<NSError>)> complete);
    void callGetImageInfoCallback(const rt::Ref<NSString>& callbackId, const std::string& imagePath);
    void downloadImage(
        const rt::Ref<NSString>& callbackId, const std::string& url, std::optional<std::string> savePath);

    void _downloadDocumentFileWithURLs(const std::vector<rt::Ref<NSURL>>& urls);
    // Answers the pending chooseFile call once, then forgets it.
    void answerChooseFile(rt::Ref<NSString> callbackId, rt::Ref<QNDPluginResult> result);

    std::string m_privateWWW;
    std::string m_privateDocuments;
    std::string m_publicDocuments;
    std::string m_publicDownloads;
    rt::Ref<NSString> m_chooseFileCBID;
    rt::Ref<NSString> m_chooseFileSaveFileName;
};

// A document the user picked, read whole when it is opened.
class PGDocument final : public rt::Object {
    RT_CLASS(PGDocument, rt::Object)
public:
    PGDocument() = default;

    // Whether documents can be picked on this system (from the current OS level on).
    static bool iCloudEnable();
    // Opens the document at a file URL and hands its bytes to `callback` (nothing when it cannot
    // be read), on the calling thread.
    static void downloadWithDocumentURL(
        const rt::Ref<NSURL>& url, const std::function<void(rt::Ref<NSData>)>& callback);

    // loadFromContents:ofType:error: — keeps the contents when they are bytes.
    bool loadFromContents(const rt::Id& contents, const rt::Ref<NSString>& typeName, rt::Ref<NSError>* error);
    const rt::Ref<NSData>& data() const { return m_data; }

private:
    rt::Ref<NSData> m_data;
};
