#include "plugins/services/PGFile.h"

#include "platform/base/NSDate.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSURL.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTFSUtil.h"
#include "platform/uikit/UIDocumentPickerViewController.h"
#include "plugins/services/PGFileSupport.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pgfile {

rt::Ref<NSString> callbackOf(PGMethod* method)
{
    return rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
}

bool hasArguments(PGMethod* method)
{
    return method->arguments() && method->arguments()->count() > 0;
}

rt::Ref<NSArray> parametersOf(PGMethod* method)
{
    auto parameters = rt::dynamicCast<NSArray>(method->getArgumentAtIndex(1));
    return parameters ? parameters : rt::make<NSArray>();
}

std::optional<std::string> realLocation(const std::string& path, PGLinkUse use)
{
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    if (use == PGLinkUse::Link) {
        auto parent = parentOf(path);
        if (!parent || path == "/")
            return realLocation(path, PGLinkUse::Target);
        auto realParent = realLocation(*parent, PGLinkUse::Target);
        if (!realParent)
            return std::nullopt;
        return paths::join(*realParent, lastComponent(path));
    }
    std::string existing = path;
    std::vector<std::string> missing;
    for (;;) {
        char resolved[PATH_MAX];
        if (::realpath(existing.c_str(), resolved)) {
            std::string out = resolved;
            for (auto it = missing.rbegin(); it != missing.rend(); ++it)
                out = paths::join(out, *it);
            return out;
        }
        if (errno != ENOENT && errno != ENOTDIR)
            return std::nullopt;
        struct stat info { };
        // The name is there but leads nowhere: a dangling link.
        if (::lstat(existing.c_str(), &info) == 0)
            return std::nullopt;
        auto parent = parentOf(existing);
        if (!parent || existing == "/")
            return std::nullopt;
        missing.push_back(lastComponent(existing));
        existing = *parent;
    }
}

std::string lastComponent(std::string_view path)
{
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> parentOf(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

Item itemAt(const std::string& path)
{
    Item item;
    item.exists = NSFileManager::defaultManager()->fileExistsAtPath(path, &item.isDirectory);
    return item;
}

} // namespace pgfile

using namespace pgfile;

namespace {

constexpr std::array kRootTypes {
    PTRootType::PrivateWWW,
    PTRootType::PrivateDocuments,
    PTRootType::PublicDocuments,
    PTRootType::PublicDownloads,
};

rt::Ref<NSString> textAt(const NSArray* parameters, size_t index)
{
    return rt::dynamicCast<NSString>(parameters->objectAtIndexOrNil(index));
}

std::string utf8Of(const rt::Ref<NSString>& text)
{
    return text ? text->utf8() : std::string();
}

double millisecondsOf(const NSDictionary* attributes)
{
    auto date = rt::dynamicCast<NSDate>(attributes->objectForKey(NSFileModificationDate));
    return date ? date->timeIntervalSince1970() * 1000.0 : 0;
}

bool isDirectoryWithChildren(const std::string& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(path);
    return names && names->count() > 0;
}

bool existsWithoutFollowing(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

PGFileError codeOfCopyMoveError(const NSError* error)
{
    if (!error)
        return PGFileError::InvalidModification;
    switch (error->code()) {
    case NSFileReadUnknownError:
    case NSFileReadTooLargeError:
        return PGFileError::NotReadable;
    case NSFileWriteOutOfSpaceError:
        return PGFileError::Execution;
    case NSFileWriteNoPermissionError:
        return PGFileError::NoModificationAllowed;
    default:
        return PGFileError::InvalidModification;
    }
}

// Makes an empty file that must not exist yet.
bool createEmptyFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

PGFile::~PGFile() = default;

rt::Ref<PGPlugin> PGFile::initWithWebView(QNDCoreAppFrame* frame, QNDCoreAppContext* app)
{
    PGPlugin::initWithWebView(frame, app);
    setRoots();
    return rt::Ref<PGPlugin>(this);
}

void PGFile::onAppUpgradesNoClose()
{
    setRoots();
}

void PGFile::setRoots()
{
    auto standard = [](const std::string& path) {
        return !path.empty() && path[0] == '/' ? PTPathUtil::standardizingPath(path) : std::string();
    };
    auto app = appContext();
    m_privateWWW = app ? standard(app->appInfo()->m_wwwPath) : std::string();
    m_privateDocuments = app ? standard(app->appInfo()->m_documentPath) : std::string();
    m_publicDocuments = standard(PTPathUtil::runtimeDocumentPath());
    m_publicDownloads = standard(PTPathUtil::runtimeDownloadPath());
    // Scripts create entries in their documents from the start.
    if (!m_privateDocuments.empty())
        PTPathUtil::ensureDirExist(m_privateDocuments);
}

std::optional<std::string> PGFile::rootOf(PTRootType type) const
{
    const std::string* root = nullptr;
    switch (type) {
    case PTRootType::PrivateWWW:
        root = &m_privateWWW;
        break;
    case PTRootType::PrivateDocuments:
        root = &m_privateDocuments;
        break;
    case PTRootType::PublicDocuments:
        root = &m_publicDocuments;
        break;
    case PTRootType::PublicDownloads:
        root = &m_publicDownloads;
        break;
    case PTRootType::None:
        break;
    }
    if (!root || root->empty())
        return std::nullopt;
    return *root;
}

std::optional<std::string> PGFile::getFSTypeRoot(long type) const
{
    if (type < 1 || type > 4)
        return std::nullopt;
    return rootOf(static_cast<PTRootType>(type));
}

std::string_view PGFile::getFSTypeName(long type)
{
    switch (type) {
    case 1:
        return "PRIVATE_WWW";
    case 2:
        return "PRIVATE_DOCUMENTS";
    case 3:
        return "PUBLIC_DOCUMENTS";
    case 4:
        return "PUBLIC_DOWNLOADS";
    default:
        return "Unkown File System";
    }
}

PTRootType PGFile::getFSTypeWithAPath(std::string_view path) const
{
    if (path.empty() || path[0] != '/')
        return PTRootType::None;
    std::string standard = PTPathUtil::standardizingPath(path);
    for (auto type : kRootTypes) {
        auto root = rootOf(type);
        if (root && PTPathUtil::isPathInside(standard, *root))
            return type;
    }
    return PTRootType::None;
}

std::optional<std::string> PGFile::allowRead(std::string_view path, PGLinkUse use) const
{
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string standard = PTPathUtil::standardizingPath(path);
    if (getFSTypeWithAPath(standard) == PTRootType::None)
        return std::nullopt;
    auto real = realLocation(standard, use);
    if (!real)
        return std::nullopt;
    for (auto type : kRootTypes) {
        auto root = rootOf(type);
        auto realRoot = root ? realLocation(*root, PGLinkUse::Target) : std::nullopt;
        if (realRoot && PTPathUtil::isPathInside(*real, *realRoot))
            return standard;
    }
    return std::nullopt;
}

std::optional<std::string> PGFile::allowWrite(std::string_view path, PGLinkUse use) const
{
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string standard = PTPathUtil::standardizingPath(path);
    auto writableBelow = [this](std::string_view candidate, bool real) {
        auto www = rootOf(PTRootType::PrivateWWW);
        if (www && real)
            www = realLocation(*www, PGLinkUse::Target);
        if (www && PTPathUtil::isPathInside(candidate, *www))
            return false;
        for (auto type :
            { PTRootType::PrivateDocuments, PTRootType::PublicDocuments, PTRootType::PublicDownloads }) {
            auto root = rootOf(type);
            if (root && real)
                root = realLocation(*root, PGLinkUse::Target);
            if (root && candidate != *root && PTPathUtil::isPathInside(candidate, *root))
                return true;
        }
        return false;
    };
    if (!writableBelow(standard, false))
        return std::nullopt;
    auto real = realLocation(standard, use);
    if (!real || !writableBelow(*real, true))
        return std::nullopt;
    return standard;
}

std::optional<std::string> PGFile::readablePagePath(std::string_view pagePath) const
{
    auto frame = JSFrameContext();
    auto app = appContext();
    auto resolved = PTPathUtil::h5Path2SysPath(pagePath, frame ? frame->baseURL().get() : nullptr, app.get());
    if (!resolved)
        return std::nullopt;
    auto real = realLocation(*resolved, PGLinkUse::Target);
    if (!real)
        return std::nullopt;
    // The places the engine lets pages name: the roots and the application's own directories.
    std::vector<std::string> places;
    for (auto type : kRootTypes) {
        if (auto root = rootOf(type))
            places.push_back(*root);
    }
    if (app) {
        auto& info = *app->appInfo();
        for (auto* place : { &info.m_tmpPath, &info.m_dataPath, &info.m_logPath }) {
            if (!place->empty() && (*place)[0] == '/')
                places.push_back(PTPathUtil::standardizingPath(*place));
        }
    }
    for (auto& place : places) {
        auto realPlace = realLocation(place, PGLinkUse::Target);
        if (realPlace && PTPathUtil::isPathInside(*real, *realPlace))
            return resolved;
    }
    return std::nullopt;
}

rt::Ref<NSDictionary> PGFile::getDirectoryEntry(const std::string& path, PGEntryKind kind) const
{
    bool directory = kind == PGEntryKind::Directory;
    auto remote = PTPathUtil::relativePath(path, appContext().get());
    auto entry = NSMutableDictionary::dictionary();
    entry->setObject(NSNumber::numberWithBool(!directory), "isFile");
    entry->setObject(NSNumber::numberWithBool(directory), "isDirectory");
    entry->setObject(nsstr(directory ? path + "/" : path), "fullPath");
    entry->setObject(nsstr(remote.value_or("")), "remoteURL");
    entry->setObject(nsstr(lastComponent(path)), "name");
    return entry;
}

bool PGFile::canCopyMoveSrc(std::string_view source, std::string_view destination)
{
    // By whole components: "/a/bc" is no part of "/a/b", "/a/b/c" is.
    return !PTPathUtil::isPathInside(
        PTPathUtil::standardizingPath(destination), PTPathUtil::standardizingPath(source));
}

rt::Ref<NSString> PGFile::getErrorMeassge(long long code)
{
    static constexpr const char* kTexts[] = {
        "File not found",
        "Not authorized",
        "Cancel",
        "Not allowed to read",
        "Coding error",
        "No modification allowed",
        "Invalid state",
        "Grammatical errors",
        "Invalid edit",
        "Execution error",
        "Type does not match",
        "Path exists",
        "Directory is not empty",
    };
    const char* text = code >= 1 && code <= 13 ? kTexts[code - 1] : "Unknown Error";
    return JZLocalizable::devLocalizedStringForKey(nsstr(text));
}

rt::Ref<NSString> PGFile::errorMsgWithCode(long long code)
{
    return getErrorMeassge(code);
}

void PGFile::answerError(const rt::Ref<NSString>& callbackId, PGFileError code)
{
    auto number = static_cast<long long>(code);
    toCallback(callbackId,
        QNDPluginResult::resultWithStatusMessageToErrorObject(
            PGCommandStatus::Error, number, getErrorMeassge(number)));
}

void PGFile::answerOK(const rt::Ref<NSString>& callbackId, rt::Id message)
{
    toCallback(callbackId, QNDPluginResult::resultWithStatusMessage(PGCommandStatus::OK, std::move(message)));
}

void PGFile::requestFileSystem(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto parameters = parametersOf(method);
    long type = 1;
    if (auto number = rt::dynamicCast<NSNumber>(parameters->objectAtIndexOrNil(0)))
        type = static_cast<long>(PGPluginParamHelper::getIntValue(number.get(), 1));
    auto root = getFSTypeRoot(type);
    if (!root) {
        answerError(callbackId, PGFileError::Syntax);
        return;
    }
    answerOK(callbackId,
        NSDictionary::dictionary({
            { nsstr("name"), nsstr(getFSTypeName(type)) },
            { nsstr("root"), getDirectoryEntry(*root, PGEntryKind::Directory) },
        }));
}

void PGFile::resolveLocalFileSystemURL(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    std::string text = utf8Of(textAt(parametersOf(method).get(), 0));
    if (text.empty()) {
        answerError(callbackId, PGFileError::Encoding);
        return;
    }
    auto frame = JSFrameContext();
    auto app = appContext();
    std::optional<std::string> path;
    // A page path the engine refuses (one climbing out of its root) is a path that may not be read.
    bool refused = false;
    if (text[0] == '_') {
        path = PTPathUtil::absolutePath(text, app.get());
        refused = !path;
    } else if (text.starts_with("file://")) {
        path = text.substr(7);
    } else {
        std::string unescaped = url::percentDecode(text).value_or(text);
        auto address = NSURL::URLWithString(JZStringHelpers::jz_URLEncode(unescaped));
        if (!address) {
            answerError(callbackId, PGFileError::Encoding);
            return;
        }
        if (address->scheme().empty() && !unescaped.starts_with('/')) {
            // Relative to the page, as every other page path.
            path = PTPathUtil::h5Path2SysPath(unescaped, frame ? frame->baseURL().get() : nullptr, app.get());
            refused = !path;
        } else {
            path = address->path();
        }
        if (path && path->size() < 2) {
            answerError(callbackId, PGFileError::Encoding);
            return;
        }
    }
    if (refused) {
        answerError(callbackId, PGFileError::NotReadable);
        return;
    }
    if (!path) {
        answerError(callbackId, PGFileError::Encoding);
        return;
    }
    auto readable = allowRead(*path);
    if (!readable) {
        answerError(callbackId, PGFileError::NotReadable);
        return;
    }
    Item item = itemAt(*readable);
    if (!item.exists) {
        answerError(callbackId, PGFileError::NotFound);
        return;
    }
    PTRootType type = getFSTypeWithAPath(*readable);
    auto entry = getDirectoryEntry(*readable, item.isDirectory ? PGEntryKind::Directory : PGEntryKind::File)
                     ->mutableCopy();
    entry->setObject(NSNumber::numberWithLongLong(static_cast<long long>(type)), "type");
    entry->setObject(nsstr(getFSTypeName(static_cast<long>(type))), "fsName");
    if (auto root = rootOf(type))
        entry->setObject(getDirectoryEntry(*root, PGEntryKind::Directory), "fsRoot");
    answerOK(callbackId, entry);
}

rt::Ref<NSData> PGFile::convertLocalFileSystemURL(PGMethod* method)
{
    if (!hasArguments(method))
        return resultWithString(nsstr("").get());
    auto text = rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
    if (!text)
        return resultWithNull();
    auto frame = JSFrameContext();
    auto path = PTPathUtil::h5Path2SysPath(
        text->utf8(), frame ? frame->baseURL().get() : nullptr, appContext().get());
    return path ? resultWithString(nsstr(*path).get()) : resultWithNull();
}

rt::Ref<NSData> PGFile::convertAbsoluteFileSystem(PGMethod* method)
{
    if (!hasArguments(method))
        return resultWithString(nsstr("").get());
    auto text = rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
    if (!text)
        return resultWithNull();
    auto path = PTPathUtil::sysPath2H5path(text->utf8(), appContext().get());
    return path ? resultWithString(nsstr(*path).get()) : resultWithNull();
}

void PGFile::getMetadata(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto parameters = parametersOf(method);
    auto readable = allowRead(utf8Of(textAt(parameters.get(), 0)));
    if (!readable) {
        answerError(callbackId, PGFileError::NotReadable);
        return;
    }
    auto recursive = rt::dynamicCast<NSNumber>(parameters->objectAtIndexOrNil(1));
    PTFolderDepth depth
        = recursive && recursive->boolValue() ? PTFolderDepth::Deep : PTFolderDepth::ChildrenOnly;
    // Attributes describe what a link leads to, as the measure does.
    std::string path = realLocation(*readable, PGLinkUse::Target).value_or(*readable);
    rt::Ref<PGFile> self(this);
    dsp::Queue::global().async([self, callbackId, path, depth] {
        PTFolderSize size = PTFSUtil::folderSizeAtPath(path, depth);
        dsp::Queue::main().async([self, callbackId, path, size] {
            rt::Ref<NSError> error;
            auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(path, &error);
            if (!attributes) {
                // The file manager reports a missing item as 4 or, when reading, 260.
                long code = error ? error->code() : 0;
                bool missing = code == NSFileNoSuchFileError || code == NSFileReadNoSuchFileError;
                self->answerError(callbackId, missing ? PGFileError::NotFound : PGFileError::Cancel);
                return;
            }
            self->answerOK(callbackId,
                NSDictionary::dictionary({
                    { nsstr("lastModifiedDate"),
                        NSNumber::numberWithDouble(millisecondsOf(attributes.get())) },
                    { nsstr("size"), NSNumber::numberWithLongLong(static_cast<long long>(size.bytes)) },
                    { nsstr("directoryCount"),
                        NSNumber::numberWithLongLong(static_cast<long long>(size.directoryCount)) },
                    { nsstr("fileCount"),
                        NSNumber::numberWithLongLong(static_cast<long long>(size.fileCount)) },
                }));
        });
    });
}

void PGFile::getFileMetadata(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto given = textAt(parametersOf(method).get(), 0);
    if (!given)
        return;
    auto readable = allowRead(given->utf8());
    if (!readable) {
        answerError(callbackId, PGFileError::NotReadable);
        return;
    }
    Item item = itemAt(*readable);
    std::string real = realLocation(*readable, PGLinkUse::Target).value_or(*readable);
    auto attributes = item.exists && !item.isDirectory
        ? NSFileManager::defaultManager()->attributesOfItemAtPath(real)
        : nullptr;
    if (!attributes) {
        answerError(callbackId, PGFileError::NotFound);
        return;
    }
    auto size = rt::dynamicCast<NSNumber>(attributes->objectForKey(NSFileSize));
    answerOK(callbackId,
        NSDictionary::dictionary({
            { nsstr("size"), NSNumber::numberWithUnsignedLongLong(size ? size->unsignedLongLongValue() : 0) },
            { nsstr("fullPath"), given },
            { nsstr("type"), nsstr(PTPathUtil::getMimeTypeFromPath(*readable).value_or("")) },
            { nsstr("name"), nsstr(lastComponent(*readable)) },
            { nsstr("lastModifiedDate"), NSNumber::numberWithDouble(millisecondsOf(attributes.get())) },
        }));
}

void PGFile::moveTo(PGMethod* method)
{
    doCopyMove(method, Transfer::Move);
}

void PGFile::copyTo(PGMethod* method)
{
    doCopyMove(method, Transfer::Copy);
}

void PGFile::doCopyMove(PGMethod* method, Transfer transfer)
{
    bool isCopy = transfer == Transfer::Copy;
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto parameters = parametersOf(method);
    auto source = textAt(parameters.get(), 0);
    auto directory = textAt(parameters.get(), 1);
    auto name = textAt(parameters.get(), 2);
    if (!source || !directory || !name) {
        answerError(callbackId, PGFileError::NotFound);
        return;
    }
    std::string wanted = paths::join(directory->utf8(), name->utf8());
    // A copy reads what a link leads to; a move carries the link itself. The destination name is
    // always replaced, never followed.
    auto readable = allowRead(source->utf8(), isCopy ? PGLinkUse::Target : PGLinkUse::Link);
    auto destinationAllowed = allowWrite(wanted, PGLinkUse::Link);
    bool sourceWritable = isCopy || allowWrite(source->utf8(), PGLinkUse::Link);
    if (!readable) {
        answerError(callbackId, PGFileError::NotReadable);
        return;
    }
    if (!destinationAllowed || !sourceWritable) {
        answerError(callbackId, PGFileError::NoModificationAllowed);
        return;
    }
    const std::string& from = *readable;
    const std::string& to = *destinationAllowed;
    if (from == to) {
        answerError(callbackId, PGFileError::InvalidModification);
        return;
    }
    Item sourceItem = itemAt(from);
    Item folder = itemAt(parentOf(to).value_or(std::string()));
    Item destination = itemAt(to);
    if (!sourceItem.exists || !folder.exists) {
        answerError(callbackId, PGFileError::NotFound);
        return;
    }
    if (sourceItem.isDirectory && destination.exists && !destination.isDirectory) {
        answerError(callbackId, PGFileError::InvalidModification);
        return;
    }
    NSFileManager* files = NSFileManager::defaultManager();
    rt::Ref<NSError> error;
    bool done = false;
    if (isCopy) {
        bool refused
            = sourceItem.isDirectory ? destination.exists || !canCopyMoveSrc(from, to) : destination.exists;
        if (!refused)
            done = files->copyItemAtPath(from, to, &error);
    } else if (sourceItem.isDirectory && !canCopyMoveSrc(from, to)) {
        // A folder never goes into itself.
        done = false;
    } else if (!sourceItem.isDirectory && destination.exists && destination.isDirectory) {
        done = files->moveItemAtPath(from, to, &error);
    } else if (destination.exists) {
        bool emptied = !isDirectoryWithChildren(to) && files->removeItemAtPath(to);
        if (emptied)
            done = files->moveItemAtPath(from, to, &error);
    } else {
        done = files->moveItemAtPath(from, to, &error);
    }
    if (!done) {
        answerError(callbackId, codeOfCopyMoveError(error.get()));
        return;
    }
    answerOK(callbackId,
        getDirectoryEntry(to, sourceItem.isDirectory ? PGEntryKind::Directory : PGEntryKind::File));
}

void PGFile::remove(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto writable = allowWrite(utf8Of(textAt(parametersOf(method).get(), 0)), PGLinkUse::Link);
    if (!writable) {
        answerError(callbackId, PGFileError::NoModificationAllowed);
        return;
    }
    if (isDirectoryWithChildren(*writable)) {
        answerError(callbackId, PGFileError::DirectoryNotEmpty);
        return;
    }
    if (!existsWithoutFollowing(*writable)) {
        answerError(callbackId, PGFileError::NotFound);
        return;
    }
    doRemove(*writable, callbackId);
}

void PGFile::removeRecursively(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    std::string given = utf8Of(textAt(parametersOf(method).get(), 0));
    std::string standard = given.starts_with('/') ? PTPathUtil::standardizingPath(given) : std::string();
    for (auto type :
        { PTRootType::PublicDocuments, PTRootType::PublicDownloads, PTRootType::PrivateDocuments }) {
        auto root = rootOf(type);
        if (root && standard == *root) {
            // Emptying a writable root: it is removed and made again, empty.
            doRemove(*root, callbackId);
            PTPathUtil::ensureDirExist(*root);
            return;
        }
    }
    auto writable = allowWrite(given, PGLinkUse::Link);
    if (!writable) {
        answerError(callbackId, PGFileError::NoModificationAllowed);
        return;
    }
    doRemove(*writable, callbackId);
}

void PGFile::doRemove(const std::string& path, const rt::Ref<NSString>& callbackId)
{
    rt::Ref<NSError> error;
    if (NSFileManager::defaultManager()->removeItemAtPath(path, &error)) {
        answerOK(callbackId, nullptr);
        return;
    }
    long code = error ? error->code() : 0;
    if (code == NSFileNoSuchFileError)
        answerError(callbackId, PGFileError::NotFound);
    else if (code == NSFileWriteNoPermissionError)
        answerError(callbackId, PGFileError::NoModificationAllowed);
    else
        answerError(callbackId, PGFileError::Cancel);
}

void PGFile::getParent(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    std::string given = utf8Of(textAt(parametersOf(method).get(), 0));
    std::string standard = given.starts_with('/') ? PTPathUtil::standardizingPath(given) : given;
    for (auto type : kRootTypes) {
        auto root = rootOf(type);
        if (root && standard == *root) {
            answerError(callbackId, PGFileError::NotReadable);
            return;
        }
    }
    auto readable = allowRead(given, PGLinkUse::Link);
    if (!readable) {
        answerError(callbackId, PGFileError::NotReadable);
        return;
    }
    auto parent = parentOf(*readable);
    Item item = parent ? itemAt(*parent) : Item {};
    if (!item.exists) {
        answerError(callbackId, PGFileError::NotFound);
        return;
    }
    answerOK(callbackId,
        getDirectoryEntry(*parent, item.isDirectory ? PGEntryKind::Directory : PGEntryKind::File));
}

void PGFile::getDirectory(PGMethod* method)
{
    getCommon(method, PGEntryKind::Directory);
}

void PGFile::getFile(PGMethod* method)
{
    getCommon(method, PGEntryKind::File);
}

void PGFile::getCommon(PGMethod* method, PGEntryKind kind)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto parameters = parametersOf(method);
    std::string directory = utf8Of(textAt(parameters.get(), 0));
    auto name = textAt(parameters.get(), 1);
    if (!name) {
        answerError(callbackId, PGFileError::NotFound);
        return;
    }
    auto options = rt::dynamicCast<NSDictionary>(parameters->objectAtIndexOrNil(2));
    auto flag = [&options](std::string_view key) {
        auto number = options ? rt::dynamicCast<NSNumber>(options->objectForKey(key)) : nullptr;
        return number && number->boolValue();
    };
    bool create = flag("create");
    bool exclusive = flag("exclusive");
    std::string given = name->utf8();
    std::string wanted = directory.empty() || given.find(directory) == std::string::npos
        ? paths::join(directory, given)
        : given;
    // Whether something exists is itself information: outside the roots nothing is told.
    auto readable = allowRead(wanted);
    if (!readable) {
        answerError(callbackId, PGFileError::NotReadable);
        return;
    }
    const std::string& path = *readable;
    Item item = itemAt(path);
    bool wantsDirectory = kind == PGEntryKind::Directory;
    if (item.exists && !create && item.isDirectory != wantsDirectory) {
        answerError(callbackId, PGFileError::TypeMismatch);
        return;
    }
    if (!item.exists && !create) {
        answerError(callbackId, PGFileError::NotFound);
        return;
    }
    if (item.exists && create && exclusive) {
        answerError(callbackId, PGFileError::PathExists);
        return;
    }
    if (item.exists) {
        answerOK(callbackId, getDirectoryEntry(path, kind));
        return;
    }
    if (!allowWrite(path)) {
        answerError(callbackId, PGFileError::NoModificationAllowed);
        return;
    }
    NSFileManager* files = NSFileManager::defaultManager();
    rt::Ref<NSError> error;
    bool made;
    if (wantsDirectory) {
        made = files->createDirectoryAtPath(path, Intermediates::Create, &error);
    } else {
        auto parent = parentOf(path);
        made = parent
            && (itemAt(*parent).isDirectory
                || files->createDirectoryAtPath(*parent, Intermediates::Create, &error));
        made = made && createEmptyFile(path);
    }
    if (!made) {
        if (error)
            NSLog("error creating directory: " + error->localizedDescription()->utf8());
        answerError(callbackId, PGFileError::Cancel);
        return;
    }
    answerOK(callbackId, getDirectoryEntry(path, kind));
}

void PGFile::readEntries(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto readable = allowRead(utf8Of(textAt(parametersOf(method).get(), 0)));
    if (!readable) {
        answerError(callbackId, PGFileError::NotReadable);
        return;
    }
    auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(*readable);
    if (!names) {
        answerError(callbackId, PGFileError::NotFound);
        return;
    }
    auto entries = NSMutableArray::array();
    for (auto& name : *names) {
        std::string child = paths::join(*readable, rt::dynamicCast<NSString>(name)->utf8());
        Item item = itemAt(child);
        entries->addObject(
            getDirectoryEntry(child, item.isDirectory ? PGEntryKind::Directory : PGEntryKind::File));
    }
    answerOK(callbackId, entries);
}

RT_IMPLEMENT(PGFile)
{
    cls.method<&PGFile::onAppUpgradesNoClose>("onAppUpgradesNoClose");
    cls.method<&PGFile::requestFileSystem>("requestFileSystem:");
    cls.method<&PGFile::resolveLocalFileSystemURL>("resolveLocalFileSystemURL:");
    cls.method<&PGFile::convertLocalFileSystemURL>("convertLocalFileSystemURL:");
    cls.method<&PGFile::convertAbsoluteFileSystem>("convertAbsoluteFileSystem:");
    cls.method<&PGFile::getMetadata>("getMetadata:");
    cls.method<&PGFile::getFileMetadata>("getFileMetadata:");
    cls.method<&PGFile::moveTo>("moveTo:");
    cls.method<&PGFile::copyTo>("copyTo:");
    cls.method<&PGFile::remove>("remove:");
    cls.method<&PGFile::removeRecursively>("removeRecursively:");
    cls.method<&PGFile::getParent>("getParent:");
    cls.method<&PGFile::getDirectory>("getDirectory:");
    cls.method<&PGFile::getFile>("getFile:");
    cls.method<&PGFile::readEntries>("readEntries:");
    cls.method<&PGFile::readAsText>("readAsText:");
    cls.method<&PGFile::readAsDataURL>("readAsDataURL:");
    cls.method<&PGFile::readAsBase64>("readAsBase64:");
    cls.method<&PGFile::write>("write:");
    cls.method<&PGFile::writeAsBinary>("writeAsBinary:");
    cls.method<&PGFile::truncate>("truncate:");
    cls.method<&PGFile::getFileInfo>("getFileInfo:");
    cls.method<&PGFile::getAudioInfo>("getAudioInfo:");
    cls.method<&PGFile::getVideoInfo>("getVideoInfo:");
    cls.method<&PGFile::getImageInfo>("getImageInfo:");
    cls.method<&PGFile::chooseFile>("chooseFile:");
    cls.method<&PGFile::documentPickerDidPickDocumentAtURL>("documentPicker:didPickDocumentAtURL:");
    cls.method<&PGFile::documentPickerDidPickDocumentsAtURLs>("documentPicker:didPickDocumentsAtURLs:");
    cls.method<&PGFile::documentPickerWasCancelled>("documentPickerWasCancelled:");
    cls.classMethod<&PGFile::getErrorMeassge>("getErrorMeassge:");
    cls.property<&PGFile::privateWWW>("privateWWW", rt::Ownership::Strong);
    cls.property<&PGFile::privateDocuments>("privateDocuments", rt::Ownership::Strong);
    cls.property<&PGFile::publicDocuments>("publicDocuments", rt::Ownership::Strong);
    cls.property<&PGFile::publicDownloads>("publicDownloads", rt::Ownership::Strong);
    cls.property<&PGFile::chooseFileCBID>("chooseFileCBID", rt::Ownership::Copy);
    cls.property<&PGFile::chooseFileSaveFileName>("chooseFileSaveFileName", rt::Ownership::Copy);
}
