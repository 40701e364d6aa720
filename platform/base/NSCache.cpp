#include "platform/base/NSCache.h"

#include "platform/base/NSString.h"

RT_IMPLEMENT(NSCache)
{
    cls.property<&NSCache::name, &NSCache::setName>("name", rt::Ownership::Copy);
    cls.property<&NSCache::countLimit, &NSCache::setCountLimit>("countLimit");
    cls.method<rt::overload<rt::Id(const rt::Object*)>(&NSCache::objectForKey)>("objectForKey:");
    cls.method<rt::overload<void(rt::Id, rt::Id)>(&NSCache::setObject)>("setObject:forKey:");
    cls.method<rt::overload<void(const rt::Object*)>(&NSCache::removeObjectForKey)>("removeObjectForKey:");
    cls.method<&NSCache::removeAllObjects>("removeAllObjects");
}

rt::Id NSCache::textKey(std::string_view key)
{
    return NSString::string(key);
}

std::string NSCache::name() const
{
    std::lock_guard guard(m_lock);
    return m_name;
}

void NSCache::setName(std::string_view name)
{
    std::lock_guard guard(m_lock);
    m_name = name;
}

unsigned long NSCache::countLimit() const
{
    std::lock_guard guard(m_lock);
    return m_countLimit;
}

void NSCache::setCountLimit(unsigned long limit)
{
    std::vector<rt::Id> evicted;
    {
        std::lock_guard guard(m_lock);
        m_countLimit = limit;
        evicted = trimLocked();
    }
    tellEvicted(std::move(evicted));
}

rt::Id NSCache::objectForKey(const rt::Object* key)
{
    if (!key)
        return nullptr;
    std::lock_guard guard(m_lock);
    auto found = m_index.find(key);
    if (found == m_index.end())
        return nullptr;
    m_order.splice(m_order.end(), m_order, found->second);
    return found->second->object;
}

void NSCache::setObject(rt::Id object, rt::Id key)
{
    if (!key)
        return;
    if (!object) {
        removeObjectForKey(key.get());
        return;
    }
    std::vector<rt::Id> evicted;
    rt::Id replaced;
    {
        std::lock_guard guard(m_lock);
        auto found = m_index.find(key.get());
        if (found != m_index.end()) {
            replaced = std::exchange(found->second->object, std::move(object));
            m_order.splice(m_order.end(), m_order, found->second);
        } else {
            m_order.push_back(Entry { key, std::move(object) });
            m_index.emplace(m_order.back().key.get(), std::prev(m_order.end()));
        }
        evicted = trimLocked();
    }
    // The replaced and evicted objects die here, outside the lock: their destructors may reach
    // back into the cache.
    tellEvicted(std::move(evicted));
}

void NSCache::removeObjectForKey(const rt::Object* key)
{
    if (!key)
        return;
    Entry removed;
    {
        std::lock_guard guard(m_lock);
        auto found = m_index.find(key);
        if (found == m_index.end())
            return;
        auto position = found->second;
        m_index.erase(found);
        removed = std::move(*position);
        m_order.erase(position);
    }
}

void NSCache::removeAllObjects()
{
    Order removed;
    {
        std::lock_guard guard(m_lock);
        m_index.clear();
        removed.swap(m_order);
    }
}

size_t NSCache::count() const
{
    std::lock_guard guard(m_lock);
    return m_order.size();
}

std::vector<rt::Id> NSCache::trimLocked()
{
    std::vector<rt::Id> evicted;
    while (m_countLimit && m_order.size() > m_countLimit) {
        m_index.erase(m_order.front().key.get());
        evicted.push_back(std::move(m_order.front().object));
        m_order.pop_front();
    }
    return evicted;
}

void NSCache::tellEvicted(std::vector<rt::Id> evicted)
{
    for (const auto& object : evicted)
        didEvictObject(object);
}
