#include "foundation/stdlib/Array.h"

#include <gtest/gtest.h>

using namespace zyl;

namespace {

using Ints = std::vector<Int>;

TEST(ArrayCallbacks, EveryCallbackFormAndWhereVisitingStops)
{
    Ints a { 1, 2, 3 };
    std::vector<Int> seen;
    EXPECT_FALSE(every(a, [&](Int e) {
        seen.push_back(e);
        return e != 2;
    }));
    EXPECT_EQ(seen, (Ints { 1, 2 }));
    seen.clear();
    EXPECT_TRUE(some(a, [&](Int e, Int i) {
        seen.push_back(i);
        return e == 2;
    }));
    EXPECT_EQ(seen, (Ints { 0, 1 }));
    EXPECT_TRUE(every(a, [](Int e, const Number& i) { return e == i->longLongValue() + 1; }));
    EXPECT_TRUE(every(a, [](Int e, Int i, const Ints& all) { return all[static_cast<size_t>(i)] == e; }));
    EXPECT_TRUE(
        every(a, [](Int, const Number& i, const Ints& all) { return i->longLongValue() < length(all); }));
    EXPECT_EQ(filter(a, [](Int e) { return e != 2; }), (Ints { 1, 3 }));
    EXPECT_EQ(find(a, [](Int e, Int) { return e > 1; }), 2);
    EXPECT_FALSE(find(a, [](Int e) { return e > 5; }));
    Int intIndex = findIndex(a, [](Int e, Int) { return e == 3; });
    EXPECT_EQ(intIndex, 2);
    Number numberIndex = findIndex(a, [](Int e, const Number&) { return e == 9; });
    EXPECT_EQ(numberIndex->longLongValue(), -1);
    auto texts = map(a,
        [](Int e, const Number& i) { return String(u"x") + toString(makeInteger(e + i->longLongValue())); });
    EXPECT_EQ(texts, (std::vector<String> { u"x1", u"x3", u"x5" }));
    auto flatMapped = flatMap(a, [](Int e) { return std::vector<Any> { Any(e), Any(Ints { e }) }; });
    ASSERT_EQ(flatMapped.size(), 6u);
    EXPECT_EQ(flatMapped[1].typeName(), "Array<Int>");
    Int sum = 0;
    forEach(a, [&](Int e, Int i) { sum += e * i; });
    EXPECT_EQ(sum, 8);

    // Empty arrays call nothing.
    Ints none;
    auto never = [](Int) -> bool {
        ADD_FAILURE();
        return true;
    };
    EXPECT_TRUE(every(none, never));
    EXPECT_FALSE(some(none, never));
    EXPECT_TRUE(filter(none, never).empty());
    EXPECT_FALSE(find(none, never));
    EXPECT_EQ(findIndex(none, never), -1);
}

TEST(ArrayCallbacks, Reducing)
{
    Ints a { 1, 2, 3 };
    std::vector<std::pair<Int, Int>> calls;
    auto add = [&](Int acc, Int e, Int i) {
        calls.emplace_back(acc, i);
        return acc + e;
    };
    EXPECT_EQ(reduce(a, add), 6);
    EXPECT_EQ(calls, (std::vector<std::pair<Int, Int>> { { 1, 1 }, { 3, 2 } }));
    calls.clear();
    EXPECT_EQ(reduce(Ints { 5 }, add), 5);
    EXPECT_TRUE(calls.empty());
    // Without an initial value an empty array answers nothing.
    EXPECT_FALSE(reduce(Ints {}, add));
    EXPECT_EQ(reduce(Ints {}, add, Int { 7 }), 7);
    EXPECT_EQ(reduce(
                  a, [](Int acc, Int e) { return acc * 10 + e; }, Int { 0 }),
        123);

    calls.clear();
    EXPECT_EQ(reduceRight(a, add), 6);
    EXPECT_EQ(calls, (std::vector<std::pair<Int, Int>> { { 3, 1 }, { 5, 0 } }));
    EXPECT_FALSE(reduceRight(Ints {}, add));
    EXPECT_EQ(reduceRight(
                  a, [](Int acc, Int e) { return acc * 10 + e; }, Int { 0 }),
        321);
    EXPECT_EQ(
        reduceRight(
            a, [](Int acc, Int e, const Number& i, const Ints&) { return acc + e * i->longLongValue(); },
            Int { 0 }),
        8);
}

} // namespace
