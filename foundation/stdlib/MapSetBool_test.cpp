#include "foundation/stdlib/MapSetBool.h"

#include "platform/base/NSString.h"

#include <gtest/gtest.h>

using namespace zyl;

TEST(Map, ConstructorFromPairs)
{
    auto m = DictionaryInit<String, Int>(
        { { Any("a"), Any(Int { 1 }) }, { Any("b") }, { Any("c"), Any(Int { 3 }) } });
    EXPECT_EQ(size(m), 1);
    EXPECT_EQ(*get(m, String(u"a")), 1);
    m = DictionaryInit<String, Int>({ { Any("a"), Any(Int { 1 }), Any(Int { 9 }) } });
    EXPECT_EQ(*get(m, String(u"a")), 1);
    m = DictionaryInit<String, Int>({ { Any(Int { 1 }), Any("x") }, { Any("k"), Any(Int { 2 }) } });
    EXPECT_EQ(size(m), 1) << "a pair of other types is skipped, the next one taken";
    m = DictionaryInit<String, Int>({ { Any("a"), Any(Int { 1 }) }, { Any("a"), Any(Int { 2 }) } });
    EXPECT_EQ(*get(m, String(u"a")), 2);
    EXPECT_EQ(size(DictionaryInit<String, Int>({})), 0);
}

TEST(Map, Members)
{
    Map<String, std::optional<Int>> m;
    set(m, String(u"k"), std::optional<Int> {});
    EXPECT_TRUE(has(m, String(u"k"))) << "an entry whose value is nothing";
    EXPECT_TRUE(get(m, String(u"k")).has_value());
    EXPECT_FALSE(get(m, String(u"k"))->has_value());
    EXPECT_FALSE(delete_(m, String(u"missing")));
    auto& after = set(m, String(u"n"), Int { 4 });
    EXPECT_EQ(&after, &m);
    EXPECT_EQ(size(m), 2);
    EXPECT_TRUE(delete_(m, String(u"k")));
    EXPECT_EQ(size(m), 1);

    auto iterator = valueIterator(m);
    set(m, String(u"late"), Int { 1 });
    auto step = iterator->_next();
    EXPECT_FALSE(step->done());
    ASSERT_TRUE(step->value());
    EXPECT_EQ(describe(Any(*step->value())), "[\"n\", 4]");
    EXPECT_TRUE(iterator->_next()->done());
    EXPECT_TRUE(iterator->_next()->done());
    Map<String, Int> empty;
    EXPECT_TRUE(valueIterator(empty)->_next()->done());

    int calls = 0;
    forEach(m, [&](const std::optional<Int>&, const String& key, const auto& whole) {
        ++calls;
        EXPECT_TRUE(has(whole, key));
    });
    EXPECT_EQ(calls, 2);
    clear(m);
    EXPECT_EQ(size(m), 0);
}

TEST(Set, Members)
{
    auto s = NSMutableOrderedSetInit({ Any(Int { 1 }), Any(Int { 2 }), Any(Int { 1 }), Any(Int { 3 }) });
    EXPECT_EQ(size(s)->longLongValue(), 3);
    EXPECT_TRUE(has(s, Any(Double { 1.0 })));
    EXPECT_FALSE(has(s, Any("1")));
    std::vector<long long> order;
    int seen = 0;
    forEach(s, [&](const rt::Id& value, const rt::Id& key, const OrderedSet& owner) {
        EXPECT_EQ(value.get(), key.get());
        EXPECT_EQ(owner.get(), s.get());
        order.push_back(static_cast<NSNumber*>(value.get())->longLongValue());
        // Changing the set inside its own walk is harmless.
        if (++seen == 1)
            clear(owner);
    });
    EXPECT_EQ(order, (std::vector<long long> { 1, 2, 3 }));
    s = NSMutableOrderedSetInit({ Any("a"), Any("b") });
    delete_(s, Any(String(u"a")));
    delete_(s, Any("zz"));
    EXPECT_EQ(size(s)->longLongValue(), 1);
}

TEST(Bool, Members)
{
    EXPECT_EQ(toString(true), u"true");
    EXPECT_EQ(valueOf(false), false);
    EXPECT_EQ(describe(tologJSON(false)), R"(["type": "boolean", "value": "false"])");
}
