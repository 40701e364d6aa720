#include "platform/kivbase/StorageManager.h"

#include "platform/base/NSLog.h"
#include "platform/base/Paths.h"

#include <sqlite3.h>

#include <mutex>

namespace {

// Keys and values travel as UTF-16LE bytes, so no code unit (a lone surrogate included) is lost.
std::string bytesOf(const std::u16string& text)
{
    std::string out;
    out.resize(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<char>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return out;
}

std::u16string textOf(const void* bytes, int size)
{
    auto* data = static_cast<const unsigned char*>(bytes);
    std::u16string out;
    if (!data || size <= 0)
        return out;
    out.resize(static_cast<size_t>(size) / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return out;
}

bool bindBlob(sqlite3_stmt* statement, int index, const std::string& bytes)
{
    // An empty blob must still bind as a blob (not NULL), or the NOT NULL column refuses it.
    return sqlite3_bind_blob64(
               statement, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT)
        == SQLITE_OK;
}

bool stepDone(sqlite3_stmt* statement)
{
    int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return code == SQLITE_DONE;
}

} // namespace

// One database file, opened once per process and shared by the domains kept in it. Its lock is
// taken after a domain's lock, never before.
class StorageFile final {
public:
    struct Row {
        std::u16string key;
        std::u16string value;
        int64_t order { 0 };
    };
    struct Pair {
        const std::u16string* key;
        const std::u16string* value;
        int64_t order;
    };

    // The open file of `root`, shared; nothing when it cannot be opened.
    static std::shared_ptr<StorageFile> open(const std::string& root);
    ~StorageFile();

    bool write(
        const std::string& domain, const std::u16string& key, const std::u16string& value, int64_t order);
    // Every pair or none, in one transaction.
    bool writeAll(const std::string& domain, const std::vector<Pair>& pairs);
    bool remove(const std::string& domain, const std::u16string& key);
    bool removeAll(const std::string& domain);
    std::vector<Row> read(const std::string& domain);
    long long count(const std::string& domain);

private:
    bool exec(const char* sql);
    bool bindDomain(sqlite3_stmt* statement, const std::string& domain);
    bool upsert(
        const std::string& domain, const std::u16string& key, const std::u16string& value, int64_t order);

    std::mutex m_lock;
    std::string m_path;
    sqlite3* m_db { nullptr };
    sqlite3_stmt* m_upsert { nullptr };
    sqlite3_stmt* m_delete { nullptr };
    sqlite3_stmt* m_deleteAll { nullptr };
};

namespace {

std::mutex g_filesLock;
std::map<std::string, std::weak_ptr<StorageFile>>& openFiles()
{
    static auto* files = new std::map<std::string, std::weak_ptr<StorageFile>>;
    return *files;
}

} // namespace

std::shared_ptr<StorageFile> StorageFile::open(const std::string& root)
{
    std::string path = paths::join(root, StorageDomain::kDatabaseFileName);
    std::lock_guard guard(g_filesLock);
    if (auto shared = openFiles()[path].lock())
        return shared;
    paths::makeDirectories(root);
    auto file = std::make_shared<StorageFile>();
    file->m_path = path;
    // The storage serialises its own calls; SQLite's own mutexes would only add cost.
    int code = sqlite3_open_v2(
        path.c_str(), &file->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        NSLog("StorageManager: cannot open " + path + ": "
            + (file->m_db ? sqlite3_errmsg(file->m_db) : sqlite3_errstr(code)));
        return nullptr;
    }
    sqlite3_busy_timeout(file->m_db, 1000);
    // One connection holds the file for the process: no file locks are taken and dropped per
    // transaction. Checkpoints (the only syncs under synchronous=NORMAL) come every 4000 pages
    // rather than 1000, since each small commit adds a page or two to the log.
    bool ready = file->exec("PRAGMA locking_mode=EXCLUSIVE") && file->exec("PRAGMA journal_mode=WAL")
        && file->exec("PRAGMA synchronous=NORMAL") && file->exec("PRAGMA wal_autocheckpoint=4000")
        && file->exec(
            "CREATE TABLE IF NOT EXISTS items (domain TEXT NOT NULL, key BLOB NOT NULL, value BLOB NOT NULL,"
            " seq INTEGER NOT NULL, PRIMARY KEY (domain, key)) WITHOUT ROWID");
    auto prepare = [&](const char* sql, sqlite3_stmt** statement) {
        return ready
            && sqlite3_prepare_v3(file->m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr)
            == SQLITE_OK;
    };
    ready = prepare("INSERT INTO items (domain, key, value, seq) VALUES (?1, ?2, ?3, ?4)"
                    " ON CONFLICT (domain, key) DO UPDATE SET value = excluded.value",
                &file->m_upsert)
        && prepare("DELETE FROM items WHERE domain = ?1 AND key = ?2", &file->m_delete)
        && prepare("DELETE FROM items WHERE domain = ?1", &file->m_deleteAll);
    if (!ready) {
        NSLog("StorageManager: cannot prepare " + path + ": " + sqlite3_errmsg(file->m_db));
        return nullptr;
    }
    openFiles()[path] = file;
    return file;
}

StorageFile::~StorageFile()
{
    for (auto* statement : { m_upsert, m_delete, m_deleteAll })
        sqlite3_finalize(statement);
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool StorageFile::exec(const char* sql)
{
    char* message = nullptr;
    int code = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        NSLog("StorageManager: " + m_path + ": " + sql + ": " + (message ? message : sqlite3_errstr(code)));
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool StorageFile::bindDomain(sqlite3_stmt* statement, const std::string& domain)
{
    return sqlite3_bind_text(statement, 1, domain.data(), static_cast<int>(domain.size()), SQLITE_TRANSIENT)
        == SQLITE_OK;
}

bool StorageFile::upsert(
    const std::string& domain, const std::u16string& key, const std::u16string& value, int64_t order)
{
    if (!bindDomain(m_upsert, domain) || !bindBlob(m_upsert, 2, bytesOf(key))
        || !bindBlob(m_upsert, 3, bytesOf(value)) || sqlite3_bind_int64(m_upsert, 4, order) != SQLITE_OK) {
        sqlite3_reset(m_upsert);
        sqlite3_clear_bindings(m_upsert);
        return false;
    }
    return stepDone(m_upsert);
}

bool StorageFile::write(
    const std::string& domain, const std::u16string& key, const std::u16string& value, int64_t order)
{
    std::lock_guard guard(m_lock);
    return upsert(domain, key, value, order);
}

bool StorageFile::writeAll(const std::string& domain, const std::vector<Pair>& pairs)
{
    std::lock_guard guard(m_lock);
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    for (auto& pair : pairs) {
        if (!upsert(domain, *pair.key, *pair.value, pair.order)) {
            exec("ROLLBACK");
            return false;
        }
    }
    if (!exec("COMMIT")) {
        exec("ROLLBACK");
        return false;
    }
    return true;
}

bool StorageFile::remove(const std::string& domain, const std::u16string& key)
{
    std::lock_guard guard(m_lock);
    if (!bindDomain(m_delete, domain) || !bindBlob(m_delete, 2, bytesOf(key))) {
        sqlite3_reset(m_delete);
        sqlite3_clear_bindings(m_delete);
        return false;
    }
    return stepDone(m_delete);
}

bool StorageFile::removeAll(const std::string& domain)
{
    std::lock_guard guard(m_lock);
    if (!bindDomain(m_deleteAll, domain)) {
        sqlite3_clear_bindings(m_deleteAll);
        return false;
    }
    return stepDone(m_deleteAll);
}

std::vector<StorageFile::Row> StorageFile::read(const std::string& domain)
{
    std::lock_guard guard(m_lock);
    std::vector<Row> rows;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(
            m_db, "SELECT key, value, seq FROM items WHERE domain = ?1 ORDER BY seq", -1, &select, nullptr)
        != SQLITE_OK)
        return rows;
    bindDomain(select, domain);
    while (sqlite3_step(select) == SQLITE_ROW) {
        rows.push_back({ textOf(sqlite3_column_blob(select, 0), sqlite3_column_bytes(select, 0)),
            textOf(sqlite3_column_blob(select, 1), sqlite3_column_bytes(select, 1)),
            sqlite3_column_int64(select, 2) });
    }
    sqlite3_finalize(select);
    return rows;
}

long long StorageFile::count(const std::string& domain)
{
    std::lock_guard guard(m_lock);
    sqlite3_stmt* select = nullptr;
    long long rows = -1;
    if (sqlite3_prepare_v2(m_db, "SELECT count(*) FROM items WHERE domain = ?1", -1, &select, nullptr)
        == SQLITE_OK) {
        bindDomain(select, domain);
        if (sqlite3_step(select) == SQLITE_ROW)
            rows = sqlite3_column_int64(select, 0);
    }
    sqlite3_finalize(select);
    return rows;
}

namespace {

using StorageMap = std::map<std::string, rt::Ref<StorageDomain>, std::less<>>;

struct Registry final {
    std::mutex lock;
    StorageMap storages;
    rt::Ref<StorageDomain> active;
};

// Never destroyed: storages must not close while other statics tear down at exit; the
// application's close hook serialises them before that.
Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

} // namespace

StorageDomain::~StorageDomain()
{
    std::lock_guard guard(m_lock);
    if (m_loaded)
        serializeLocked();
}

void StorageDomain::setRootPath(std::string_view directory)
{
    std::lock_guard guard(m_lock);
    if (directory == m_root)
        return;
    if (m_loaded)
        serializeLocked();
    m_file = nullptr;
    m_items.clear();
    m_order.clear();
    m_nextOrder = 1;
    m_loaded = false;
    m_root = directory;
}

std::string StorageDomain::rootPath() const
{
    std::lock_guard guard(m_lock);
    return m_root;
}

size_t StorageDomain::length()
{
    std::lock_guard guard(m_lock);
    loadLocked();
    return m_items.size();
}

rt::Ref<NSString> StorageDomain::getItem(const NSString* key)
{
    if (!key)
        return nullptr;
    std::lock_guard guard(m_lock);
    loadLocked();
    auto found = m_items.find(key->utf16());
    if (found == m_items.end())
        return nullptr;
    return NSString::stringWithUTF16(found->second.value);
}

bool StorageDomain::setItem(const NSString* key, const NSString* value)
{
    std::lock_guard guard(m_lock);
    return setLocked(key, value, Commit::Later);
}

bool StorageDomain::setItemPersistent(const NSString* key, const NSString* value)
{
    std::lock_guard guard(m_lock);
    return setLocked(key, value, Commit::Now);
}

bool StorageDomain::setLocked(const NSString* key, const NSString* value, Commit commit)
{
    if (!key || !value)
        return false;
    loadLocked();
    const std::u16string& name = key->utf16();
    auto found = m_items.find(name);
    int64_t order = found != m_items.end() ? found->second.order : m_nextOrder;
    // The memory changes only once the disk took the pair, so a read never answers what a restart
    // would not find.
    if (commit == Commit::Now) {
        StorageFile* file = fileLocked();
        if (!file || !file->write(m_domain, name, value->utf16(), order))
            return false;
    }
    if (found == m_items.end()) {
        ++m_nextOrder;
        m_order.emplace(order, name);
        found = m_items.emplace(name, Item { {}, order, false }).first;
    }
    found->second.value = value->utf16();
    found->second.pending = commit == Commit::Later;
    return true;
}

bool StorageDomain::removeItem(const NSString* key)
{
    if (!key)
        return false;
    std::lock_guard guard(m_lock);
    loadLocked();
    auto found = m_items.find(key->utf16());
    if (found == m_items.end())
        return true;
    if (!found->second.pending) {
        StorageFile* file = fileLocked();
        if (!file || !file->remove(m_domain, found->first))
            return false;
    }
    m_order.erase(found->second.order);
    m_items.erase(found);
    return true;
}

bool StorageDomain::clear()
{
    std::lock_guard guard(m_lock);
    loadLocked();
    StorageFile* file = fileLocked();
    if (!file || !file->removeAll(m_domain))
        return false;
    m_items.clear();
    m_order.clear();
    return true;
}

rt::Ref<NSArray> StorageDomain::getAllKeys()
{
    std::lock_guard guard(m_lock);
    loadLocked();
    auto keys = NSMutableArray::array();
    for (auto& [order, key] : m_order)
        keys->addObject(NSString::stringWithUTF16(key));
    return keys;
}

rt::Ref<NSString> StorageDomain::keyAtIndex(size_t index)
{
    std::lock_guard guard(m_lock);
    loadLocked();
    if (index >= m_order.size())
        return nullptr;
    return NSString::stringWithUTF16(std::next(m_order.begin(), static_cast<ptrdiff_t>(index))->second);
}

bool StorageDomain::serialize()
{
    std::lock_guard guard(m_lock);
    return serializeLocked();
}

bool StorageDomain::hasPendingWrites()
{
    std::lock_guard guard(m_lock);
    for (auto& [key, item] : m_items) {
        if (item.pending)
            return true;
    }
    return false;
}

bool StorageDomain::serializeLocked()
{
    std::vector<StorageFile::Pair> pending;
    for (auto& [key, item] : m_items) {
        if (item.pending)
            pending.push_back({ &key, &item.value, item.order });
    }
    if (pending.empty())
        return true;
    // One transaction: either every pending pair is on disk or none is, and they stay pending.
    StorageFile* file = fileLocked();
    if (!file || !file->writeAll(m_domain, pending))
        return false;
    for (auto& [key, item] : m_items)
        item.pending = false;
    return true;
}

StorageFile* StorageDomain::fileLocked()
{
    // A root that could not be opened before (a folder made since, space freed) is tried again.
    if (!m_file) {
        if (m_root.empty())
            m_root = paths::join(paths::libraryDirectory(), "Storage");
        m_file = StorageFile::open(m_root);
    }
    return m_file.get();
}

void StorageDomain::loadLocked()
{
    if (m_loaded)
        return;
    m_loaded = true;
    StorageFile* file = fileLocked();
    if (!file)
        return;
    for (auto& row : file->read(m_domain)) {
        // Plain writes made before the first read stay (they are newer than the disk).
        if (m_items.contains(row.key))
            continue;
        m_nextOrder = std::max(m_nextOrder, row.order + 1);
        m_order.emplace(row.order, row.key);
        m_items.emplace(std::move(row.key), Item { std::move(row.value), row.order, false });
    }
}

rt::Ref<StorageDomain> StorageManager::storageWithDomain(const NSString* domain)
{
    std::string name = domain ? domain->utf8() : std::string();
    auto& shared = registry();
    std::lock_guard guard(shared.lock);
    if (auto found = shared.storages.find(name); found != shared.storages.end())
        return found->second;
    auto storage = rt::make<StorageDomain>();
    storage->m_domain = name;
    shared.storages.emplace(name, storage);
    return storage;
}

rt::Ref<StorageDomain> StorageManager::activeStorageWithDomain(const NSString* domain)
{
    auto storage = storageWithDomain(domain);
    std::lock_guard guard(registry().lock);
    registry().active = storage;
    return storage;
}

rt::Ref<StorageDomain> StorageManager::activeStorage()
{
    std::lock_guard guard(registry().lock);
    return registry().active;
}

bool StorageManager::serializeStorageWithDomain(const NSString* domain)
{
    std::string name = domain ? domain->utf8() : std::string();
    rt::Ref<StorageDomain> storage;
    {
        std::lock_guard guard(registry().lock);
        if (auto found = registry().storages.find(name); found != registry().storages.end())
            storage = found->second;
    }
    return !storage || storage->serialize();
}

void StorageManager::resetStorages()
{
    StorageMap old;
    {
        std::lock_guard guard(registry().lock);
        old.swap(registry().storages);
        registry().active = nullptr;
    }
    // The storages close (serialising what is pending) outside the manager's lock.
    old.clear();
}

long long StorageManager::committedPairCount(std::string_view root, std::string_view domain)
{
    auto file = StorageFile::open(std::string(root));
    return file ? file->count(std::string(domain)) : -1;
}

RT_IMPLEMENT(StorageDomain)
{
    cls.method<&StorageDomain::length>("length");
    cls.method<&StorageDomain::getAllKeys>("getAllKeys");
    cls.method<&StorageDomain::clear>("clear");
}

RT_IMPLEMENT(StorageManager) { }
