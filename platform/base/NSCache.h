// A map of objects that may lose entries by itself: past its count limit it evicts the entry used
// least recently, and any entry may be evicted at any time, so a caller treats a miss as "make it
// again". Keys compare by hash and isEqual and are held as given (not copied). Every call may come
// from any thread; one lock guards the entries.
#pragma once

#include "platform/runtime/Declare.h"

#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class NSCache : public rt::Object {
    RT_CLASS(NSCache, rt::Object)
public:
    NSCache() = default;

    std::string name() const;
    void setName(std::string_view name);
    // How many entries the cache keeps at most; 0 (the default) means no limit. Lowering the limit
    // evicts at once down to it.
    unsigned long countLimit() const;
    void setCountLimit(unsigned long limit);

    // The entry for `key`, or nothing; a hit makes the entry the most recently used.
    virtual rt::Id objectForKey(const rt::Object* key);
    rt::Id objectForKey(std::string_view key) { return objectForKey(textKey(key).get()); }
    // Sets or replaces the entry; a nothing object or key stores nothing (and a nothing object
    // removes the key's entry).
    virtual void setObject(rt::Id object, rt::Id key);
    void setObject(rt::Id object, std::string_view key) { setObject(std::move(object), textKey(key)); }
    virtual void removeObjectForKey(const rt::Object* key);
    void removeObjectForKey(std::string_view key) { removeObjectForKey(textKey(key).get()); }
    virtual void removeAllObjects();

    // Entries held now (evicted ones excluded).
    size_t count() const;

protected:
    static rt::Id textKey(std::string_view key);
    // Told of every entry the cache lets go by itself (count limit), after it left the cache and
    // outside the lock; not for explicit removals.
    virtual void didEvictObject(const rt::Id&) { }

private:
    struct KeyHash {
        size_t operator()(const rt::Object* key) const { return key->hash(); }
    };
    struct KeyEqual {
        bool operator()(const rt::Object* a, const rt::Object* b) const { return a == b || a->isEqual(b); }
    };
    struct Entry {
        rt::Id key;
        rt::Id object;
    };
    using Order = std::list<Entry>;
    // Trims to the limit; answers what it let go, for the caller to release outside the lock.
    std::vector<rt::Id> trimLocked();
    void tellEvicted(std::vector<rt::Id> evicted);

    mutable std::mutex m_lock;
    std::string m_name;
    unsigned long m_countLimit { 0 };
    // Least recently used first.
    Order m_order;
    std::unordered_map<const rt::Object*, Order::iterator, KeyHash, KeyEqual> m_index;
};
