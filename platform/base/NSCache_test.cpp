#include "platform/base/NSCache.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

rt::Id nsCacheNumber(int value)
{
    return NSNumber::numberWithInt(value);
}

// Notes what the cache let go by itself.
class NSCacheEvictionProbe final : public NSCache {
public:
    std::vector<rt::Id> evicted;

protected:
    void didEvictObject(const rt::Id& object) override { evicted.push_back(object); }
};

TEST(NSCache, PastTheCountLimitTheLeastRecentlyUsedEntryGoes)
{
    auto cache = rt::make<NSCacheEvictionProbe>();
    cache->setCountLimit(2);
    cache->setObject(nsCacheNumber(1), "a");
    cache->setObject(nsCacheNumber(2), "b");
    // A hit makes "a" the newest, so "b" is the one to go.
    EXPECT_TRUE(cache->objectForKey("a"));
    cache->setObject(nsCacheNumber(3), "c");
    EXPECT_EQ(cache->count(), 2u);
    EXPECT_TRUE(cache->objectForKey("a"));
    EXPECT_FALSE(cache->objectForKey("b"));
    EXPECT_TRUE(cache->objectForKey("c"));
    ASSERT_EQ(cache->evicted.size(), 1u);
    EXPECT_TRUE(cache->evicted[0]->isEqual(nsCacheNumber(2).get()));

    // Replacing an entry keeps one entry for the key and makes it the newest.
    cache->setObject(nsCacheNumber(4), "a");
    cache->setObject(nsCacheNumber(5), "d");
    EXPECT_EQ(rt::dynamicCast<NSNumber>(cache->objectForKey("a"))->intValue(), 4);
    EXPECT_FALSE(cache->objectForKey("c"));

    // Lowering the limit evicts at once, oldest use first ("a" was just read); 0 lifts it.
    cache->setCountLimit(1);
    EXPECT_EQ(cache->count(), 1u);
    EXPECT_TRUE(cache->objectForKey("a"));
    EXPECT_FALSE(cache->objectForKey("d"));
    cache->setCountLimit(0);
    for (int i = 0; i < 50; ++i)
        cache->setObject(nsCacheNumber(i), NSString::string("k" + std::to_string(i)));
    EXPECT_EQ(cache->count(), 51u);
}

TEST(NSCache, KeysCompareByValueAndNothingIsNeverStored)
{
    auto cache = rt::make<NSCache>();
    cache->setName("Shapes");
    EXPECT_EQ(cache->name(), "Shapes");
    cache->setObject(nsCacheNumber(7), NSString::string("same"));
    EXPECT_TRUE(cache->objectForKey(NSString::string("same").get()));
    cache->setObject(nullptr, "absent");
    cache->setObject(nsCacheNumber(1), rt::Id());
    EXPECT_EQ(cache->count(), 1u);
    // A nothing object removes the key's entry, as a removal would.
    cache->setObject(nullptr, "same");
    EXPECT_FALSE(cache->objectForKey("same"));
    EXPECT_FALSE(cache->objectForKey(static_cast<const rt::Object*>(nullptr)));

    cache->setObject(nsCacheNumber(1), "x");
    cache->setObject(nsCacheNumber(2), "y");
    cache->removeObjectForKey("x");
    EXPECT_FALSE(cache->objectForKey("x"));
    EXPECT_TRUE(cache->objectForKey("y"));
    cache->removeAllObjects();
    EXPECT_EQ(cache->count(), 0u);
}

TEST(NSCache, TheRuntimeClassAnswersByItsSelectors)
{
    auto cache = rt::make<NSCache>();
    rt::Id key = NSString::string("k");
    rt::send(cache, rt::sel("setObject:forKey:"), nsCacheNumber(3), key);
    auto found = rt::send<rt::Id>(cache, rt::sel("objectForKey:"), key);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isEqual(nsCacheNumber(3).get()));
    rt::send(cache, rt::sel("setCountLimit:"), 5ul);
    EXPECT_EQ(cache->countLimit(), 5u);
}

} // namespace
