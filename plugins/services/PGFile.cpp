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
#include <cmath>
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

std::optional<long long> integerOf(const rt::Object* value)
{
    if (auto* number = dynamic_cast<const NSNumber*>(value)) {
        if (!std::isfinite(number->doubleValue()))
            return std::nullopt;
        return number->longLongValue();
    }
    if (auto* text = dynamic_cast<const NSString*>(value)) {
        std::string digits = text->utf8();
        size_t at = digits.find_first_not_of(" \t\n");
        if (at == std::string::npos)
            return 0;
        errno = 0;
        long long parsed = std::strtoll(digits.c_str() + at, nullptr, 10);
        return errno == ERANGE ? std::nullopt : std::optional<long long>(parsed);
    }
    return std::nullopt;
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
    return PTPathUtil::resolvedPath(path);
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

std::optional<std::string> readableSystemPath(const std::string& path, const QNDCoreAppContext* app)
{
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    // The places pages may read from are the path policy's: one list for every plug-in, links
    // resolved on both sides.
    if (!PTPathUtil::allowsReadPath(path, app))
        return std::nullopt;
    return PTPathUtil::standardizingPath(path);
}

} // namespace pgfile

using namespace pgfile;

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
    return readableSystemPath(*resolved, app.get());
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
