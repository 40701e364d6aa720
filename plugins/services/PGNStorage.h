// The plug-in behind the page scripts' persistent key-value storage. Keys and values are texts kept
// by the engine's StorageManager under the application's id, in its data directory.
//
// Synchronous reads answer "string:" + value, or "null:" when there is none. Writes answer true
// once the pair is committed to disk, false when nothing was stored (a key or value that is no
// text, or a disk that refused). Asynchronous methods take the callback id first and answer
// {"data": value}, {} or {"keys": [...]}, or the failure {code: -1, message: "failed"}.
//
// At start the plug-in imports the pairs of the older storage files ("storage.plist", else
// "egarotsn"; see PGNStorageLegacy). A legacy file is deleted only after its pairs are committed;
// one that cannot be read is kept, and nothing of it is lost.
//
// The engine makes plug-ins on first use and reports no start to them, so the start runs before
// the first call when the engine has not sent `onAppStarted:` by then.
#pragma once

#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/StorageManager.h"

#include <mutex>

class PGNStorage final : public PGPlugin {
    RT_CLASS(PGNStorage, PGPlugin)
public:
    PGNStorage() = default;

    // The storage domain: the application's id, "" without one.
    rt::Ref<NSString> domain();

    // Hooks: the domain, the storage's root and the migration; the domain's last writes at close.
    void onAppStarted(NSDictionary* launchOptions);
    void onAppClose();
    void onAppEnterBackground();
    // Imports the legacy files' pairs (see the header comment).
    void migrateStorage();

    // SyncexecMethod: arguments [sub-method name, argument array]; the sub-method's result data,
    // or none for a name this plug-in does not answer.
    rt::Ref<NSData> SyncexecMethod(PGMethod*);
    // Synchronous script methods; each passes its whole argument array to its sub-method.
    rt::Ref<NSData> getLength(PGMethod*);
    rt::Ref<NSData> getItem(PGMethod*);
    rt::Ref<NSData> setItem(PGMethod*);
    rt::Ref<NSData> removeItem(PGMethod*);
    rt::Ref<NSData> clear(PGMethod*);
    rt::Ref<NSData> key(PGMethod*);
    // All keys as JSON, in the order they were first set.
    rt::Ref<NSData> getAllKeys(PGMethod*);

    // Sub-methods, reached by name through SyncexecMethod.
    rt::Ref<NSData> JSNStorage_getLength(NSArray*);
    rt::Ref<NSData> JSNStorage_getItem(NSArray*);
    rt::Ref<NSData> JSNStorage_setItem(NSArray*);
    rt::Ref<NSData> JSNStorage_removeItem(NSArray*);
    rt::Ref<NSData> JSNStorage_clear(NSArray*);
    rt::Ref<NSData> JSNStorage_key(NSArray*);
    // [callback id, key]: the value's text itself, or "null:".
    rt::Ref<NSData> JSNStorage_getItemAsync(NSArray*);
    rt::Ref<NSData> JSNStorage_setItemAsync(NSArray*);
    rt::Ref<NSData> JSNStorage_removeItemASync(NSArray*);

    // Asynchronous script methods: arguments [callback id, ...].
    void getItemAsync(PGMethod*);
    void setItemAsync(PGMethod*);
    void removeItemAsync(PGMethod*);
    void clearAsync(PGMethod*);
    void getAllKeysAsync(PGMethod*);

private:
    enum class Stored : uint8_t { No, Yes };

    void ensureStarted();
    rt::Ref<StorageDomain> storage();
    Stored store(const rt::Id& key, const rt::Id& value);
    Stored remove(const rt::Id& key);
    void answerFailed(const rt::Ref<NSString>& callbackId);
    void answerEmpty(const rt::Ref<NSString>& callbackId);

    std::mutex m_startLock;
    bool m_started { false };
    rt::Ref<NSString> m_domain;
};
