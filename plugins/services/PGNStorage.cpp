#include "plugins/services/PGNStorage.h"

#include "platform/base/NSFileManager.h"
#include "platform/base/NSLog.h"
#include "platform/base/Paths.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "plugins/services/PGNStorageLegacy.h"

#include <charconv>

namespace {

rt::Ref<NSString> textAt(const NSArray* array, size_t index)
{
    return array ? rt::dynamicCast<NSString>(array->objectAtIndexOrNil(index)) : nullptr;
}

// The index a script gave: a number (truncated), or a text that starts with one; 0 otherwise.
long long indexOf(const rt::Id& value)
{
    if (auto number = rt::dynamicCast<NSNumber>(value))
        return PGPluginParamHelper::getIntValue(number.get(), 0);
    if (auto text = rt::dynamicCast<NSString>(value)) {
        std::string digits = text->utf8();
        long long index = 0;
        size_t start = digits.find_first_not_of(" \t\n");
        if (start == std::string::npos)
            return 0;
        if (digits[start] == '+')
            ++start;
        std::from_chars(digits.data() + start, digits.data() + digits.size(), index);
        return index;
    }
    return 0;
}

// Applications (one per start) whose legacy files were already looked at: the plug-in of a second
// frame must not import a file that was left for a later start over what pages wrote since.
std::mutex g_migratedLock;
std::vector<rt::Weak<QNDCoreAppContext>>& migratedApps()
{
    static auto* apps = new std::vector<rt::Weak<QNDCoreAppContext>>;
    return *apps;
}

// True the first time an application asks.
bool firstMigrationOf(const rt::Ref<QNDCoreAppContext>& app)
{
    std::lock_guard guard(g_migratedLock);
    auto& apps = migratedApps();
    std::erase_if(apps, [](const rt::Weak<QNDCoreAppContext>& held) { return !held.lock(); });
    for (auto& held : apps) {
        if (held.lock() == app)
            return false;
    }
    apps.emplace_back(app);
    return true;
}

} // namespace

rt::Ref<NSString> PGNStorage::domain()
{
    ensureStarted();
    std::lock_guard guard(m_startLock);
    return m_domain;
}

void PGNStorage::ensureStarted()
{
    {
        std::lock_guard guard(m_startLock);
        if (m_started)
            return;
    }
    onAppStarted(nullptr);
}

void PGNStorage::onAppStarted(NSDictionary*)
{
    std::string dataPath;
    {
        std::lock_guard guard(m_startLock);
        if (m_started)
            return;
        m_started = true;
        auto app = appContext();
        auto info = app ? app->appInfo() : nullptr;
        m_domain = info && info->appID() ? info->appID() : nsstr("");
        dataPath = info && info->dataPath() ? info->dataPath()->utf8() : std::string();
    }
    auto storage = StorageManager::activeStorageWithDomain(m_domain.get());
    if (!dataPath.empty())
        storage->setRootPath(dataPath);
    migrateStorage();
}

void PGNStorage::onAppClose()
{
    ensureStarted();
    if (!StorageManager::serializeStorageWithDomain(domain().get()))
        NSLog("PGNStorage: the storage could not be written at close");
}

void PGNStorage::onAppEnterBackground() { }

void PGNStorage::migrateStorage()
{
    auto app = appContext();
    auto info = app ? app->appInfo() : nullptr;
    std::string dataPath = info && info->dataPath() ? info->dataPath()->utf8() : std::string();
    if (dataPath.empty() || !firstMigrationOf(app))
        return;
    auto* files = NSFileManager::defaultManager();
    std::string plistPath = paths::join(dataPath, PGNStorageLegacy::kPropertyListName);
    std::string archivePath = paths::join(dataPath, PGNStorageLegacy::kArchiveName);
    std::optional<PGNStorageLegacyPairs> imported;
    std::string source;
    if (files->fileExistsAtPath(plistPath)) {
        imported = PGNStorageLegacy::readPropertyList(plistPath);
        if (imported)
            source = plistPath;
        else
            NSLog("PGNStorage: " + plistPath + " could not be read; it is kept");
    }
    // An unreadable plist is kept, so it must not also keep the archive from ever being imported.
    if (!imported && files->fileExistsAtPath(archivePath)) {
        imported = PGNStorageLegacy::readArchive(archivePath);
        if (imported)
            source = archivePath;
        else
            NSLog("PGNStorage: " + archivePath + " could not be decrypted or unarchived; it is kept");
    }
    if (!imported)
        return;
    auto target = storage();
    for (auto& [key, value] : imported->pairs) {
        try {
            target->setItem(key.get(), value.get());
        } catch (const rt::Exception& e) {
            NSLog(e.name() + ": " + e.reason());
        }
    }
    // The legacy file goes only once its pairs are on disk: a crash in between imports it again.
    if (!StorageManager::serializeStorageWithDomain(domain().get())) {
        NSLog("PGNStorage: the imported pairs could not be written; " + source + " is kept");
        return;
    }
    rt::Ref<NSError> error;
    if (!files->removeItemAtPath(source, &error))
        NSLog("PGNStorage: " + source + " could not be removed: " + error->localizedDescription()->utf8());
}

rt::Ref<StorageDomain> PGNStorage::storage()
{
    // Looked up for every call: the storage manager owns the storage between calls.
    return StorageManager::storageWithDomain(domain().get());
}

PGNStorage::Stored PGNStorage::store(const rt::Id& key, const rt::Id& value)
{
    auto name = rt::dynamicCast<NSString>(key);
    auto text = rt::dynamicCast<NSString>(value);
    if (!name || !text)
        return Stored::No;
    return storage()->setItemPersistent(name.get(), text.get()) ? Stored::Yes : Stored::No;
}

PGNStorage::Stored PGNStorage::remove(const rt::Id& key)
{
    auto name = rt::dynamicCast<NSString>(key);
    if (!name)
        return Stored::No;
    return storage()->removeItem(name.get()) ? Stored::Yes : Stored::No;
}

rt::Ref<NSData> PGNStorage::SyncexecMethod(PGMethod* method)
{
    ensureStarted();
    auto name = rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
    if (!name)
        return nullptr;
    // Names come from pages: never intern them, or any page could grow the selector table.
    rt::SEL selector = rt::existingSel("JSNStorage_" + name->utf8() + ":");
    if (!selector || !rt::respondsTo(this, selector))
        return nullptr;
    auto arguments = rt::dynamicCast<NSArray>(method->getArgumentAtIndex(1));
    try {
        return rt::dynamicCast<NSData>(rt::send<rt::Id>(this, selector, arguments.get()));
    } catch (const rt::Exception& e) {
        NSLog(
            "PGNStorage: " + std::string(rt::selName(selector)) + " raised " + e.name() + ": " + e.reason());
        return nullptr;
    }
}

rt::Ref<NSData> PGNStorage::getLength(PGMethod* method)
{
    return JSNStorage_getLength(method->arguments().get());
}
rt::Ref<NSData> PGNStorage::getItem(PGMethod* method)
{
    return JSNStorage_getItem(method->arguments().get());
}
rt::Ref<NSData> PGNStorage::setItem(PGMethod* method)
{
    return JSNStorage_setItem(method->arguments().get());
}
rt::Ref<NSData> PGNStorage::removeItem(PGMethod* method)
{
    return JSNStorage_removeItem(method->arguments().get());
}
rt::Ref<NSData> PGNStorage::clear(PGMethod* method)
{
    return JSNStorage_clear(method->arguments().get());
}
rt::Ref<NSData> PGNStorage::key(PGMethod* method)
{
    return JSNStorage_key(method->arguments().get());
}

rt::Ref<NSData> PGNStorage::getAllKeys(PGMethod*)
{
    auto keys = storage()->getAllKeys();
    return keys ? resultWithArray(keys.get()) : resultWithNull();
}

rt::Ref<NSData> PGNStorage::JSNStorage_getLength(NSArray*)
{
    return resultWithInt(static_cast<long long>(storage()->length()));
}

rt::Ref<NSData> PGNStorage::JSNStorage_getItem(NSArray* arguments)
{
    auto key = textAt(arguments, 0);
    auto value = key ? storage()->getItem(key.get()) : nullptr;
    return value ? resultWithString(value.get()) : resultWithNull();
}

rt::Ref<NSData> PGNStorage::JSNStorage_setItem(NSArray* arguments)
{
    if (!arguments)
        return resultWithBool(false);
    return resultWithBool(
        store(arguments->objectAtIndexOrNil(0), arguments->objectAtIndexOrNil(1)) == Stored::Yes);
}

rt::Ref<NSData> PGNStorage::JSNStorage_removeItem(NSArray* arguments)
{
    if (!arguments)
        return resultWithBool(false);
    return resultWithBool(remove(arguments->objectAtIndexOrNil(0)) == Stored::Yes);
}

rt::Ref<NSData> PGNStorage::JSNStorage_clear(NSArray*)
{
    return resultWithBool(storage()->clear());
}

rt::Ref<NSData> PGNStorage::JSNStorage_key(NSArray* arguments)
{
    long long index = arguments ? indexOf(arguments->objectAtIndexOrNil(0)) : 0;
    if (index < 0)
        return resultWithNull();
    auto key = storage()->keyAtIndex(static_cast<size_t>(index));
    return key ? resultWithString(key.get()) : resultWithNull();
}

rt::Ref<NSData> PGNStorage::JSNStorage_getItemAsync(NSArray* arguments)
{
    auto key = textAt(arguments, 1);
    auto value = key ? storage()->getItem(key.get()) : nullptr;
    return value ? NSData::dataWithText(value->utf8()) : resultWithNull();
}

rt::Ref<NSData> PGNStorage::JSNStorage_setItemAsync(NSArray* arguments)
{
    if (!arguments)
        return resultWithBool(false);
    return resultWithBool(
        store(arguments->objectAtIndexOrNil(1), arguments->objectAtIndexOrNil(2)) == Stored::Yes);
}

rt::Ref<NSData> PGNStorage::JSNStorage_removeItemASync(NSArray* arguments)
{
    if (!arguments)
        return resultWithBool(false);
    return resultWithBool(remove(arguments->objectAtIndexOrNil(1)) == Stored::Yes);
}

void PGNStorage::answerFailed(const rt::Ref<NSString>& callbackId)
{
    toErrorCallback(callbackId, -1, nsstr("failed"));
}

void PGNStorage::answerEmpty(const rt::Ref<NSString>& callbackId)
{
    toSucessCallback(callbackId, NSDictionary::dictionary({}));
}

void PGNStorage::getItemAsync(PGMethod* method)
{
    ensureStarted();
    auto& arguments = method->arguments();
    auto callbackId = textAt(arguments.get(), 0);
    auto key = textAt(arguments.get(), 1);
    // A stored value that happens to read "null:" is a value like any other; only a missing one fails.
    auto value = key ? storage()->getItem(key.get()) : nullptr;
    if (!value) {
        answerFailed(callbackId);
        return;
    }
    toSucessCallback(callbackId, NSDictionary::dictionary({ { nsstr("data"), value } }));
}

void PGNStorage::setItemAsync(PGMethod* method)
{
    ensureStarted();
    auto& arguments = method->arguments();
    auto callbackId = textAt(arguments.get(), 0);
    // Nothing stored (no text key or value, a refused disk) is a failure, not an empty success.
    if (store(arguments->objectAtIndexOrNil(1), arguments->objectAtIndexOrNil(2)) == Stored::No) {
        answerFailed(callbackId);
        return;
    }
    answerEmpty(callbackId);
}

void PGNStorage::removeItemAsync(PGMethod* method)
{
    ensureStarted();
    auto& arguments = method->arguments();
    auto callbackId = textAt(arguments.get(), 0);
    if (remove(arguments->objectAtIndexOrNil(1)) == Stored::No) {
        answerFailed(callbackId);
        return;
    }
    answerEmpty(callbackId);
}

void PGNStorage::clearAsync(PGMethod* method)
{
    ensureStarted();
    auto callbackId = textAt(method->arguments().get(), 0);
    // One answer per call: the callback id alone is all a clear needs.
    if (!storage()->clear()) {
        answerFailed(callbackId);
        return;
    }
    answerEmpty(callbackId);
}

void PGNStorage::getAllKeysAsync(PGMethod* method)
{
    ensureStarted();
    auto callbackId = textAt(method->arguments().get(), 0);
    auto keys = storage()->getAllKeys();
    if (!keys) {
        answerFailed(callbackId);
        return;
    }
    toSucessCallback(callbackId, NSDictionary::dictionary({ { nsstr("keys"), keys } }));
}

RT_IMPLEMENT(PGNStorage)
{
    cls.method<&PGNStorage::onAppStarted>("onAppStarted:");
    cls.method<&PGNStorage::onAppClose>("onAppClose");
    cls.method<&PGNStorage::onAppEnterBackground>("onAppEnterBackground");
    cls.method<&PGNStorage::migrateStorage>("migrateStorage");
    cls.method<&PGNStorage::SyncexecMethod>("SyncexecMethod:");
    cls.method<&PGNStorage::getLength>("getLength:");
    cls.method<&PGNStorage::getItem>("getItem:");
    cls.method<&PGNStorage::setItem>("setItem:");
    cls.method<&PGNStorage::removeItem>("removeItem:");
    cls.method<&PGNStorage::clear>("clear:");
    cls.method<&PGNStorage::key>("key:");
    cls.method<&PGNStorage::getAllKeys>("getAllKeys:");
    cls.method<&PGNStorage::JSNStorage_getLength>("JSNStorage_getLength:");
    cls.method<&PGNStorage::JSNStorage_getItem>("JSNStorage_getItem:");
    cls.method<&PGNStorage::JSNStorage_setItem>("JSNStorage_setItem:");
    cls.method<&PGNStorage::JSNStorage_removeItem>("JSNStorage_removeItem:");
    cls.method<&PGNStorage::JSNStorage_clear>("JSNStorage_clear:");
    cls.method<&PGNStorage::JSNStorage_key>("JSNStorage_key:");
    cls.method<&PGNStorage::JSNStorage_getItemAsync>("JSNStorage_getItemAsync:");
    cls.method<&PGNStorage::JSNStorage_setItemAsync>("JSNStorage_setItemAsync:");
    cls.method<&PGNStorage::JSNStorage_removeItemASync>("JSNStorage_removeItemASync:");
    cls.method<&PGNStorage::getItemAsync>("getItemAsync:");
    cls.method<&PGNStorage::setItemAsync>("setItemAsync:");
    cls.method<&PGNStorage::removeItemAsync>("removeItemAsync:");
    cls.method<&PGNStorage::clearAsync>("clearAsync:");
    cls.method<&PGNStorage::getAllKeysAsync>("getAllKeysAsync:");
}
