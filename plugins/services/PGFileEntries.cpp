// The entry operations: file systems, entries, metadata, copying, moving, removing and listing.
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
#include "plugins/services/PGFileSupport.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pgfile;

namespace {

rt::Ref<NSString> parameterTextAt(const NSArray* parameters, size_t index)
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

void PGFile::requestFileSystem(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto parameters = parametersOf(method);
    long type = 1;
    if (auto number = rt::dynamicCast<NSNumber>(parameters->objectAtIndexOrNil(0))) {
        type = static_cast<long>(PGPluginParamHelper::getIntValue(number.get(), 1));
    } else {
        // The call succeeds with the one root a page cannot write to, which a page that meant
        // another (its type not wrapped in a parameter list) would otherwise learn only later.
        devlog::note((method->feature() ? method->feature()->utf8() : std::string("File"))
            + ".requestFileSystem: the root type is no number, so type 1 was taken: PRIVATE_WWW, the "
              "read-only _www/ (the arguments are [[type]])");
    }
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
    std::string text = utf8Of(parameterTextAt(parametersOf(method).get(), 0));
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
    auto readable = allowRead(utf8Of(parameterTextAt(parameters.get(), 0)));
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
    auto given = parameterTextAt(parametersOf(method).get(), 0);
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
    auto source = parameterTextAt(parameters.get(), 0);
    auto directory = parameterTextAt(parameters.get(), 1);
    auto name = parameterTextAt(parameters.get(), 2);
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
    auto writable = allowWrite(utf8Of(parameterTextAt(parametersOf(method).get(), 0)), PGLinkUse::Link);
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
    std::string given = utf8Of(parameterTextAt(parametersOf(method).get(), 0));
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
    std::string given = utf8Of(parameterTextAt(parametersOf(method).get(), 0));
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
    std::string directory = utf8Of(parameterTextAt(parameters.get(), 0));
    auto name = parameterTextAt(parameters.get(), 1);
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
    auto readable = allowRead(utf8Of(parameterTextAt(parametersOf(method).get(), 0)));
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
