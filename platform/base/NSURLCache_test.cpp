#include "platform/base/NSURLCache.h"

#include <gtest/gtest.h>

namespace {

rt::Ref<NSData> bytes(size_t count)
{
    return rt::make<NSData>(std::vector<uint8_t>(count, 7));
}

TEST(NSURLCache, StoringPastTheCapacityDropsTheOldestResponses)
{
    auto cache = rt::make<NSURLCache>();
    cache->setMemoryCapacity(100);
    cache->storeCachedResponse("http://a/1", bytes(40));
    cache->storeCachedResponse("http://a/2", bytes(40));
    cache->storeCachedResponse("http://a/1", bytes(10)); // replaces, and is now the newest
    EXPECT_EQ(cache->currentMemoryUsage(), 50u);
    cache->storeCachedResponse("http://a/3", bytes(60));
    EXPECT_FALSE(cache->cachedResponseForURL("http://a/2"));
    EXPECT_EQ(cache->cachedResponseForURL("http://a/1")->length(), 10u);
    cache->storeCachedResponse("http://a/huge", bytes(101));
    EXPECT_FALSE(cache->cachedResponseForURL("http://a/huge"));
    EXPECT_EQ(cache->currentMemoryUsage(), 70u);
}

TEST(NSURLCache, RemovingEverythingLeavesNothingInUse)
{
    auto cache = rt::make<NSURLCache>();
    cache->storeCachedResponse("http://a/1", bytes(5));
    cache->removeAllCachedResponses();
    EXPECT_EQ(cache->currentMemoryUsage(), 0u);
    EXPECT_FALSE(cache->cachedResponseForURL("http://a/1"));
}

} // namespace
