#include "foundation/stdlib/Array.h"
#include "foundation/stdlib/StdlibTestValues_test.h"

#include "foundation/core/ZYLJSONObject.h"
#include "platform/base/DateSettingsScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zyl;
using namespace zyl::test_values;

namespace {

using Ints = std::vector<Int>;

TEST(Array, AccessAndLength)
{
    Ints a { 1, 2, 3 };
    EXPECT_EQ(subscript(a, Int { 1 }), 2);
    EXPECT_EQ(subscript(a, makeInteger(2)), 3);
    EXPECT_EQ(subscript(a, makeDouble(1.9)), 2);
    // Out of range: nothing on reading, a dropped write.
    EXPECT_FALSE(subscript(a, Int { 3 }));
    EXPECT_FALSE(subscript(a, Int { -1 }));
    EXPECT_FALSE(subscript(a, std::numeric_limits<Int>::min()));
    EXPECT_FALSE(subscript(a, makeDouble(1e300)));
    EXPECT_FALSE(subscript(Ints {}, Int { 0 }));
    setSubscript(a, Int { 0 }, Int { 9 });
    setSubscript(a, Int { 3 }, Int { 9 });
    setSubscript(a, makeInteger(-1), Int { 9 });
    EXPECT_EQ(a, (Ints { 9, 2, 3 }));

    struct Case {
        Int newLength;
        Ints expected;
    } cases[] = { { 10, { 1, 2, 3 } }, { 3, { 1, 2, 3 } }, { -1, { 1, 2 } }, { 0, {} }, { -10, {} },
        { std::numeric_limits<Int>::min(), {} } };
    for (const auto& c : cases) {
        Ints b { 1, 2, 3 };
        setLength(b, c.newLength);
        EXPECT_EQ(b, c.expected) << c.newLength;
    }
    EXPECT_EQ(length(Ints { 1, 2 }), 2);
}

TEST(Array, AddingAndRemoving)
{
    Ints a;
    add(a, Int { 1 });
    EXPECT_EQ(push(a, Int { 2 }, Int { 3 }), 3);
    EXPECT_EQ(unshift(a, Int { -1 }, Int { 0 }), 5);
    EXPECT_EQ(a, (Ints { -1, 0, 1, 2, 3 }));
    EXPECT_EQ(pop(a), 3);
    EXPECT_EQ(shift(a), -1);
    EXPECT_EQ(a, (Ints { 0, 1, 2 }));
    Ints one { 7 };
    EXPECT_EQ(pop(one), 7);
    EXPECT_TRUE(one.empty());
    // Empty arrays answer nothing.
    EXPECT_FALSE(pop(one));
    EXPECT_FALSE(shift(one));

    struct Case {
        const char* name;
        std::function<Ints(Ints&)> run;
        Ints removed, left;
    } cases[] = {
        { "splice(-2)", [](Ints& x) { return splice(x, Int { -2 }); }, { 3, 4 }, { 1, 2 } },
        { "splice(1, -5)", [](Ints& x) { return splice(x, Int { 1 }, Int { -5 }); }, {}, { 1, 2, 3, 4 } },
        { "splice(1, 100)", [](Ints& x) { return splice(x, Int { 1 }, Int { 100 }); }, { 2, 3, 4 }, { 1 } },
        { "splice(1, 1, x, y)", [](Ints& x) { return splice(x, Int { 1 }, Int { 1 }, Int { 8 }, Int { 9 }); },
            { 2 }, { 1, 8, 9, 3, 4 } },
        { "splice(10, 1, x)", [](Ints& x) { return splice(x, Int { 10 }, Int { 1 }, Int { 8 }); }, {},
            { 1, 2, 3, 4, 8 } },
        { "splice(min, max)",
            [](Ints& x) {
                return splice(x, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max());
            },
            { 1, 2, 3, 4 }, {} },
        { "splice(n1, n2, items)",
            [](Ints& x) { return splice(x, makeInteger(0), makeInteger(2), Ints { 5 }); }, { 1, 2 },
            { 5, 3, 4 } },
    };
    for (const auto& c : cases) {
        Ints x { 1, 2, 3, 4 };
        EXPECT_EQ(c.run(x), c.removed) << c.name;
        EXPECT_EQ(x, c.left) << c.name;
    }
}

TEST(Array, SliceAndCopyWithinClampAsTheScriptDoes)
{
    Ints a { 1, 2, 3 };
    struct Slice {
        std::optional<Int> start, end;
        Ints expected;
    } slices[] = {
        { std::nullopt, std::nullopt, { 1, 2, 3 } },
        { -2, std::nullopt, { 2, 3 } },
        { 1, 0, {} },
        { 0, 10, { 1, 2, 3 } },
        { 3, std::nullopt, {} },
        // Beyond the domain: clamped, never outside the array.
        { -10, std::nullopt, { 1, 2, 3 } },
        { 5, std::nullopt, {} },
        { 0, -10, {} },
        { std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), { 1, 2, 3 } },
    };
    for (const auto& s : slices) {
        Ints got = !s.start ? slice(a) : slice(a, *s.start, s.end);
        EXPECT_EQ(got, s.expected) << s.start.value_or(99) << "," << s.end.value_or(99);
    }
    EXPECT_EQ(slice(a, makeInteger(-10)), a);
    EXPECT_EQ(slice(a, makeDouble(NAN), makeDouble(1e300)), a);

    struct Copy {
        Int target, start;
        std::optional<Int> end;
        Ints expected;
    } copies[] = {
        { 0, 3, std::nullopt, { 4, 5, 3, 4, 5 } },
        { 1, 0, 3, { 1, 1, 2, 3, 5 } },
        { -2, 0, std::nullopt, { 1, 2, 3, 1, 2 } },
        { 5, 0, std::nullopt, { 1, 2, 3, 4, 5 } },
        { 0, 3, -1, { 4, 2, 3, 4, 5 } },
        // Beyond the domain.
        { -10, 3, std::nullopt, { 4, 5, 3, 4, 5 } },
        { 0, -10, std::nullopt, { 1, 2, 3, 4, 5 } },
        { 2, 4, 1, { 1, 2, 3, 4, 5 } },
        { std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), std::numeric_limits<Int>::min(),
            { 1, 2, 3, 4, 5 } },
    };
    for (const auto& c : copies) {
        Ints x { 1, 2, 3, 4, 5 };
        EXPECT_EQ(copyWithin(x, c.target, c.start, c.end), c.expected) << c.target << "," << c.start;
    }
    Ints x { 1, 2, 3, 4, 5 };
    EXPECT_EQ(copyWithin(x, makeInteger(0), makeInteger(3)), (Ints { 4, 5, 3, 4, 5 }));
}

TEST(Array, FillAndSearch)
{
    struct Fill {
        std::optional<Int> start, end;
        Ints expected;
    } fills[] = {
        { 1, 3, { 1, 0, 0, 4 } },
        { -1, std::nullopt, { 1, 2, 3, 0 } },
        { 3, 1, { 1, 2, 3, 4 } },
        { -10, std::nullopt, { 0, 0, 0, 0 } },
        { std::nullopt, std::nullopt, { 0, 0, 0, 0 } },
    };
    for (const auto& f : fills) {
        Ints x { 1, 2, 3, 4 };
        EXPECT_EQ(fill(x, Int { 0 }, f.start, f.end), f.expected);
    }

    Ints a { 5, 6, 5 };
    EXPECT_EQ(indexOf(a, Int { 5 })->longLongValue(), 0);
    EXPECT_EQ(indexOf(a, Int { 5 }, Int { 1 }), 2);
    EXPECT_EQ(indexOf(a, Int { 5 }, Int { 5 }), -1);
    EXPECT_EQ(indexOf(a, Int { 5 }, Int { -1 }), 2);
    EXPECT_EQ(indexOf(a, Int { 7 }, Int { -10 }), -1);
    EXPECT_EQ(indexOf(a, Int { 5 }, makeInteger(1))->longLongValue(), 2);
    EXPECT_EQ(lastIndexOf(a, Int { 5 })->longLongValue(), 2);
    EXPECT_EQ(lastIndexOf(a, Int { 5 }, Int { -5 }), -1);
    EXPECT_EQ(lastIndexOf(a, Int { 5 }, Int { 99 }), 2);
    EXPECT_EQ(lastIndexOf(a, Int { 5 }, Int { 1 }), 0);
    EXPECT_EQ(lastIndexOf(a, Int { 5 }, std::numeric_limits<Int>::min()), -1);
    EXPECT_TRUE(includes(a, Int { 6 }, Int { -10 }));
    EXPECT_FALSE(includes(a, Int { 6 }, Int { 2 }));
    EXPECT_FALSE(includes(a, Int { 6 }, std::numeric_limits<Int>::max()));
    EXPECT_TRUE(includes(a, Int { 6 }, std::numeric_limits<Int>::min()));
    EXPECT_EQ(indexOf(Ints {}, Int { 1 })->longLongValue(), -1);

    // Numbers compare by value, texts by canonical equivalence.
    std::vector<Number> numbers { makeInteger(1), makeDouble(2.0) };
    EXPECT_EQ(indexOf(numbers, makeInteger(2))->longLongValue(), 1);
    EXPECT_FALSE(includes(std::vector<Number> { makeDouble(NAN) }, makeDouble(NAN)));
    std::vector<String> texts { u"caf\u00e9" };
    EXPECT_TRUE(includes(texts, String(u"cafe\u0301")));
}

// Whole numbers are searched several at a time: every length around the step, the wanted value at
// every position and from every start, and decoys that share one 32-bit half with it, must answer
// what an element-by-element search does.
TEST(Array, SearchingWholeNumbersAtEveryPositionAndStart)
{
    const Int wanted = 0x0000000700000005;
    const Ints decoys { 0x0000000800000005, 0x0000000700000006, 5, Int { 7 } << 32, -wanted, ~wanted };
    auto reference = [](const Ints& array, Int value, Int from) -> Int {
        for (Int i = std::max<Int>(from, 0); i < static_cast<Int>(array.size()); ++i)
            if (array[static_cast<size_t>(i)] == value)
                return i;
        return -1;
    };
    for (size_t length = 0; length <= 40; ++length) {
        Ints array(length);
        for (size_t i = 0; i < length; ++i)
            array[i] = decoys[i % decoys.size()];
        for (size_t at = 0; at <= length; ++at) {
            Ints withWanted = array;
            if (at < length)
                withWanted[at] = wanted;
            for (Int from = 0; from <= static_cast<Int>(length) + 1; ++from) {
                Int expected = reference(withWanted, wanted, from);
                EXPECT_EQ(indexOf(withWanted, wanted, from), expected) << length << " " << at << " " << from;
                EXPECT_EQ(includes(withWanted, wanted, from), expected != -1)
                    << length << " " << at << " " << from;
            }
        }
    }
}

TEST(Array, SortingReversingAndTexts)
{
    Ints a { 10, 9, 1 };
    sort(a);
    EXPECT_EQ(a, (Ints { 1, 10, 9 }));
    Ints b { 3, 1, 2 };
    sort(b, [](Int x, Int y) { return x - y; });
    EXPECT_EQ(b, (Ints { 1, 2, 3 }));
    // Number comparators: answers between -1 and 1 do not separate; the order then stays.
    std::vector<Number> n { makeDouble(0.3), makeDouble(0.1), makeDouble(-5) };
    sort(n, [](const Number& x, const Number& y) { return x - y; });
    EXPECT_EQ(n[0]->doubleValue(), -5);
    EXPECT_EQ(n[1]->doubleValue(), 0.3);
    // A comparator that contradicts itself cannot lose or repeat elements.
    Ints many;
    for (Int i = 0; i < 1000; ++i)
        many.push_back(i % 37);
    Ints sortedMany = many;
    Int calls = 0;
    sort(sortedMany, [&](Int, Int) { return (++calls % 3) - 1; });
    std::sort(sortedMany.begin(), sortedMany.end());
    std::sort(many.begin(), many.end());
    EXPECT_EQ(sortedMany, many);
    // The default order is by JSON text, stable, and by scalar values beyond the basic plane.
    std::vector<String> texts { u"b", u"\uff61", u"\U0001F600", u"a", u"b" };
    sort(texts);
    EXPECT_EQ(texts, (std::vector<String> { u"a", u"b", u"b", u"\uff61", u"\U0001F600" }));
    std::vector<Any> mixed { Any(Int { 2 }), Any(), Any(String(u"x")), Any(Int { 10 }), Any(std::nan("")) };
    sort(mixed);
    EXPECT_TRUE(std::isnan(*mixed[0].numberAsDouble())); // no JSON text: before all others
    EXPECT_EQ(mixed[1], Any(String(u"x")));
    EXPECT_EQ(mixed[2], Any(Int { 10 }));
    EXPECT_EQ(mixed[3], Any(Int { 2 }));
    EXPECT_TRUE(mixed[4].isAbsent()); // "null"

    Ints r { 1, 2, 3 };
    EXPECT_EQ(reverse(r), (Ints { 3, 2, 1 }));
    EXPECT_EQ(r, (Ints { 1, 2, 3 }));
    EXPECT_EQ(concat(r, Ints { 4 }, Ints {}, Ints { 5, 6 }), (Ints { 1, 2, 3, 4, 5, 6 }));

    EXPECT_EQ(u8(join({ u"a", u"b" }, u", ")), "a, b");
    EXPECT_EQ(u8(join({}, u",")), "");
    EXPECT_EQ(u8(toString(std::vector<String> { u"a", u"b" })), "a,b");
    EXPECT_EQ(u8(toString(Ints {})), "");
    EXPECT_EQ(u8(toString(std::vector<double> { 1.5, 2.0 })), "1.5,2");
    DateSettingsScope settings("GMT");
    settings.setLanguages({ "en" });
    std::vector<Any> values { Any(Int { 1 }), Any(true), Any(String(u"t")), Any(),
        Any(rt::make<ZYLJSONObject>()), Any(toObject(Date(0))), Any(Ints { 1 }) };
    EXPECT_EQ(u8(toString(values)),
        "1,true,t,[object object],[object object],Thu Jan 01 1970 00:00:00 GMT+0000 (Greenwich Mean "
        "Time),[object "
        "object]");
}

TEST(Array, KeysFlatAndStatics)
{
    auto it = keys(Ints { 7, 8 });
    EXPECT_EQ(it->next(), 0);
    EXPECT_EQ(it->next(), 1);
    EXPECT_FALSE(it->next());
    EXPECT_FALSE(keys(Ints {})->next());

    std::vector<Any> nested { Any(Int { 1 }), Any(std::vector<Any> { Any(Int { 2 }), Any(Ints { 3 }) }) };
    EXPECT_EQ(flat(nested).size(), 3u);
    EXPECT_EQ(flat(nested, Int { 2 }).size(), 3u);
    EXPECT_TRUE(array_detail::isArrayValue(flat(nested)[2]));
    EXPECT_FALSE(array_detail::isArrayValue(flat(nested, Int { 2 })[2]));
    EXPECT_EQ(flat(nested, Int { 0 }).size(), 2u);
    EXPECT_EQ(flat(nested, Int { -1 }).size(), 2u);
    EXPECT_EQ(flat(nested, makeInteger(5)).size(), 3u);
    // Arrays nested far deeper than any stack: flattened without recursion.
    Any deep(Ints { 1 });
    for (int i = 0; i < 100000; ++i)
        deep = Any(std::vector<Any> { deep });
    EXPECT_EQ(flat(std::vector<Any> { deep }, std::numeric_limits<Int>::max()).size(), 1u);

    EXPECT_TRUE(ArrayIsArray(Any(Ints {})));
    EXPECT_TRUE(ArrayIsArray(Any(NSArray::array({}))));
    EXPECT_FALSE(ArrayIsArray(std::nullopt));
    EXPECT_FALSE(ArrayIsArray(Any(String(u"[]"))));
    EXPECT_TRUE(ArrayOf().empty());
    auto of = ArrayOf(Int { 1 }, String(u"a"));
    EXPECT_EQ(of.size(), 2u);
    EXPECT_EQ(ArrayInit<Int>(1, 2, 3), (Ints { 1, 2, 3 }));
}

} // namespace
