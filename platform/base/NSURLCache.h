// The shared URL response cache. The stand-in keeps responses in memory only (it writes no cache
// files), bounded by its memory capacity: storing past it drops the oldest responses first, and
// a response larger than the whole capacity is not kept. Nothing in the system fills it on its own;
// loaders that cache store here, and the cache plug-in empties it. Thread-safe.
#pragma once

#include "platform/base/NSData.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>

class NSURLCache final : public rt::Object {
    RT_CLASS(NSURLCache, rt::Object)
public:
    // The platform's default memory capacity, 512 KiB.
    static constexpr uint64_t kDefaultMemoryCapacity = 512 * 1024;

    NSURLCache() = default;

    // The process's cache.
    static NSURLCache* sharedURLCache();

    // Keeps the body answered for `url` (replacing an earlier one).
    void storeCachedResponse(std::string_view url, rt::Ref<NSData> body);
    // The kept body for `url`, or nothing.
    rt::Ref<NSData> cachedResponseForURL(std::string_view url);
    void removeCachedResponseForURL(std::string_view url);
    void removeAllCachedResponses();

    // Bytes of the kept bodies.
    uint64_t currentMemoryUsage();
    uint64_t memoryCapacity();
    // A smaller capacity drops the oldest responses at once.
    void setMemoryCapacity(uint64_t bytes);
    // Always 0: nothing is kept on disk.
    uint64_t currentDiskUsage() const { return 0; }

private:
    struct Entry {
        std::string url;
        rt::Ref<NSData> body;
    };
    void trimLocked();

    std::mutex m_lock;
    std::list<Entry> m_entries;
    uint64_t m_usage { 0 };
    uint64_t m_capacity { kDefaultMemoryCapacity };
};
