#include "platform/base/NSURLCache.h"

NSURLCache* NSURLCache::sharedURLCache()
{
    // Never destroyed: loaders on other threads may still reach it while the process ends.
    static auto* shared = rt::make<NSURLCache>().leakRef();
    return shared;
}

void NSURLCache::storeCachedResponse(std::string_view url, rt::Ref<NSData> body)
{
    if (!body)
        return;
    std::lock_guard guard(m_lock);
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (entry->url == url) {
            m_usage -= entry->body->length();
            m_entries.erase(entry);
            break;
        }
    }
    if (body->length() > m_capacity)
        return;
    m_usage += body->length();
    m_entries.push_back({ std::string(url), std::move(body) });
    trimLocked();
}

rt::Ref<NSData> NSURLCache::cachedResponseForURL(std::string_view url)
{
    std::lock_guard guard(m_lock);
    for (auto& entry : m_entries) {
        if (entry.url == url)
            return entry.body;
    }
    return nullptr;
}

void NSURLCache::removeCachedResponseForURL(std::string_view url)
{
    std::lock_guard guard(m_lock);
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (entry->url == url) {
            m_usage -= entry->body->length();
            m_entries.erase(entry);
            return;
        }
    }
}

void NSURLCache::removeAllCachedResponses()
{
    std::lock_guard guard(m_lock);
    m_entries.clear();
    m_usage = 0;
}

uint64_t NSURLCache::currentMemoryUsage()
{
    std::lock_guard guard(m_lock);
    return m_usage;
}

uint64_t NSURLCache::memoryCapacity()
{
    std::lock_guard guard(m_lock);
    return m_capacity;
}

void NSURLCache::setMemoryCapacity(uint64_t bytes)
{
    std::lock_guard guard(m_lock);
    m_capacity = bytes;
    trimLocked();
}

void NSURLCache::trimLocked()
{
    while (m_usage > m_capacity && !m_entries.empty()) {
        m_usage -= m_entries.front().body->length();
        m_entries.pop_front();
    }
}

RT_IMPLEMENT(NSURLCache)
{
    cls.classMethod<&NSURLCache::sharedURLCache>("sharedURLCache");
    cls.method<&NSURLCache::removeAllCachedResponses>("removeAllCachedResponses");
    cls.method<&NSURLCache::currentMemoryUsage>("currentMemoryUsage");
    cls.method<&NSURLCache::currentDiskUsage>("currentDiskUsage");
}
