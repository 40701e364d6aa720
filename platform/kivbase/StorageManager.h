// The engine's key-value storage: texts by text key, kept per domain (an application's id) in one
// SQLite database file, "kvstorage.sqlite", in the domain's root directory (the application's data
// directory once `setRootPath` names it).
//
// Durability. A persistent write (setItemPersistent, removeItem, clear) is committed before it
// returns; the database runs in write-ahead-log mode with synchronous=NORMAL, so a committed pair
// survives a killed process (the log is in the operating system's hands), though not necessarily a
// power cut. A plain write (setItem) lives in memory until the domain is serialised
// (StorageManager::serializeStorageWithDomain, or the storage object's end).
//
// The process holds each database file open, and locked, through one connection shared by the
// domains kept there: a second process on the same data directory finds the storage busy and its
// writes fail (answered as such) rather than interleave with this one's.
//
// Keys and values keep every UTF-16 code unit (they are stored as UTF-16LE bytes). Keys keep the
// order in which they were first set, also across restarts; setting a key again keeps its place.
//
// Thread-safety: every call may come from any thread; each domain has its own lock.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class StorageFile;

// The storage of one domain (reached through StorageManager).
class StorageDomain final : public rt::Object {
    RT_CLASS(StorageDomain, rt::Object)
public:
    StorageDomain() = default;
    // Writes what is still only in memory, then closes the database.
    ~StorageDomain() override;

    // The name of the database file in the root directory.
    static constexpr std::string_view kDatabaseFileName = "kvstorage.sqlite";

    const std::string& domain() const { return m_domain; }
    // Moves the domain to another directory: pending plain writes go to the old one first; the
    // pairs are then read from the new one on next use.
    void setRootPath(std::string_view directory);
    std::string rootPath() const;
    // The number of pairs.
    size_t length();
    // The value of `key`, or nothing when there is none.
    rt::Ref<NSString> getItem(const NSString* key);
    // Sets the pair in memory; it reaches the disk when the domain is serialised. False for nothing.
    bool setItem(const NSString* key, const NSString* value);
    // Sets the pair and commits it before returning; false (and nothing changed) when that failed.
    bool setItemPersistent(const NSString* key, const NSString* value);
    // Removes the pair, committed before returning; false when the disk refused.
    bool removeItem(const NSString* key);
    // Removes every pair of the domain, committed before returning; false when the disk refused.
    bool clear();
    // Every key, in the order they were first set.
    rt::Ref<NSArray> getAllKeys();
    // The key at `index` of getAllKeys, or nothing past the end.
    rt::Ref<NSString> keyAtIndex(size_t index);
    // Commits every pair set with the plain setter; false when that failed (they stay pending).
    bool serialize();
    // Whether pairs set with the plain setter are still only in memory.
    bool hasPendingWrites();

private:
    friend class StorageManager;
    struct Item {
        std::u16string value;
        int64_t order { 0 };
        bool pending { false };
    };
    enum class Commit : uint8_t { Later, Now };

    bool setLocked(const NSString* key, const NSString* value, Commit);
    // Opens the database and reads the domain's pairs when that has not happened yet.
    void loadLocked();
    // The database of the root, opened when it is not yet (nothing when it cannot be).
    StorageFile* fileLocked();
    bool serializeLocked();

    mutable std::mutex m_lock;
    std::string m_domain;
    std::string m_root;
    bool m_loaded { false };
    std::shared_ptr<StorageFile> m_file;
    std::unordered_map<std::u16string, Item> m_items;
    std::map<int64_t, std::u16string> m_order;
    int64_t m_nextOrder { 1 };
};

// The process's storages, one per domain, kept between calls.
class StorageManager final : public rt::Object {
    RT_CLASS(StorageManager, rt::Object)
public:
    // The storage of `domain` (nothing counts as the empty domain), made on first use with the
    // default root <home>/Library/Storage.
    static rt::Ref<StorageDomain> storageWithDomain(const NSString* domain);
    // The same storage, remembered as the running application's.
    static rt::Ref<StorageDomain> activeStorageWithDomain(const NSString* domain);
    // The storage last asked for with activeStorageWithDomain, or nothing.
    static rt::Ref<StorageDomain> activeStorage();
    // Commits the domain's plain writes; true when nothing is left pending (also for an unknown domain).
    static bool serializeStorageWithDomain(const NSString* domain);
    // Serialises and forgets every storage, so the next use reads the disk again (restarts, tests).
    static void resetStorages();
    // The number of pairs of `domain` committed to the database file in `root`, read through the
    // process's own connection (the file is locked for others): what a killed process would leave.
    // -1 when the file cannot be opened.
    static long long committedPairCount(std::string_view root, std::string_view domain);
};
