#include "foundation/stdlib/ArrayFrom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zyl;

namespace {

std::vector<Any> values(const OptionalAnyArray& array)
{
    std::vector<Any> out;
    for (const auto& element : array)
        out.push_back(element ? *element : Any());
    return out;
}

class Counting final : public rt::Object, public ZYLValueIterable<Int> {
    RT_CLASS(Counting, rt::Object)
public:
    rt::Ref<ZYLIterator<Int>> valueIterator() const override
    {
        auto next = std::make_shared<Int>(0);
        return rt::make<ZYLIterator<Int>>([next] {
            if (*next >= 3)
                return makeIteratorResult<Int>(true);
            return makeIteratorResult<Int>(false, (*next)++);
        });
    }
};

} // namespace

RT_IMPLEMENT(Counting) { }

namespace {

TEST(ArrayFrom, SourcesAndTheMappingFunction)
{
    Counting counting;
    EXPECT_EQ(
        values(ArrayFrom(counting)), (std::vector<Any> { Any(Int { 0 }), Any(Int { 1 }), Any(Int { 2 }) }));
    auto indices
        = ArrayFrom(Any(std::vector<Any> { Any(String(u"a")), Any(String(u"b")), Any(String(u"c")) }),
            [](const std::optional<Any>&, const Number& index) { return std::optional<Any>(Any(index)); });
    ASSERT_EQ(indices.size(), 3u);
    for (size_t n = 0; n < 3; ++n) {
        auto number = cast<Number>(*indices[n]);
        ASSERT_TRUE(number);
        EXPECT_EQ((*number)->longLongValue(), static_cast<long long>(n));
        EXPECT_EQ(originTypeFromNumber(**number), "Int");
    }
    bool called = false;
    EXPECT_TRUE(ArrayFrom(Any(std::vector<Any> {}), [&](const std::optional<Any>&, const Number&) {
        called = true;
        return std::optional<Any>();
    }).empty());
    EXPECT_FALSE(called);

    Map<String, Int> map { { u"a", 1 } };
    auto entries = ArrayFrom(map);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(cast<MapEntryArray>(*entries[0])->size(), 2u);
    auto dictionary = ArrayFrom(Any::dictionary({ { Any(String(u"b")), Any(Int { 2 }) } }));
    ASSERT_EQ(dictionary.size(), 1u);
    EXPECT_TRUE(array_detail::isArrayValue(*dictionary[0]));

    auto typed = ArrayFrom(std::vector<Int> { 4, 5 },
        [](Int e, const Number&) { return e > 4 ? std::optional<String>(u"big") : std::nullopt; });
    EXPECT_EQ(typed, (std::vector<std::optional<String>> { std::nullopt, String(u"big") }));
}

// A promise that settles when the test says so.
struct Gate {
    rt::Ref<ZYLPromise<Int>> promise;
    std::function<void(const Int&)> fulfil;
    std::function<void(const Any&)> fail;
};
Gate gate()
{
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> ready { false };
    gate->promise = ZYLPromise<Int>::create([gate, &ready](const std::function<void(const Int&)>& resolve,
                                                const std::function<void(const Any&)>& reject) {
        gate->fulfil = resolve;
        gate->fail = reject;
        ready = true;
    });
    while (!ready)
        std::this_thread::yield();
    return *gate;
}

TEST(ArrayFromAsync, AwaitsOneByOneInOrderWhateverTheSettleOrder)
{
    auto p1 = gate(), p2 = gate();
    std::atomic<int> mapped { 0 };
    auto result = ArrayFromAsync(Any(std::vector<Any> { Any(p1.promise), Any(Int { 5 }), Any(p2.promise) }),
        [&](const std::optional<Any>& value, const Number&) {
            ++mapped;
            return value;
        });
    // The caller is not blocked: nothing has settled yet.
    EXPECT_EQ(result->status(), "pending");
    p2.fulfil(3); // the later one settles first
    p1.fulfil(1);
    auto array = awaitPromise(result);
    EXPECT_EQ(values(array), (std::vector<Any> { Any(Int { 1 }), Any(Int { 5 }), Any(Int { 3 }) }));
    EXPECT_EQ(mapped, 3);
}

TEST(ArrayFromAsync, TheFirstRejectionStopsBeforeTheNextElement)
{
    auto p1 = gate(), p2 = gate(), p3 = gate();
    std::atomic<int> mapped { 0 };
    auto result = ArrayFromAsync(Any(std::vector<Any> { Any(p1.promise), Any(p2.promise), Any(p3.promise) }),
        [&](const std::optional<Any>& value, const Number&) {
            ++mapped;
            return value;
        });
    p1.fulfil(1);
    p2.fail(Any(String(u"broken")));
    try {
        awaitPromise(result);
        ADD_FAILURE() << "fulfilled";
    } catch (const Thrown& thrown) {
        EXPECT_NE(describe(thrown.error()).find("broken"), std::string::npos) << describe(thrown.error());
    }
    EXPECT_EQ(mapped, 1); // never for p2 or p3
    p3.fulfil(3);
}

TEST(ArrayFromAsync, NothingRejectsAndMappedPromisesStayPromises)
{
    auto nothing = ZYLPromise<Any>::resolve();
    auto result = ArrayFromAsync(Any(std::vector<Any> { Any(nothing) }));
    try {
        auto got = awaitPromise(result);
        ADD_FAILURE() << "fulfilled " << got.size() << " "
                      << (got.empty() || !got[0] ? "none" : describe(*got[0]));
    } catch (const Thrown& thrown) {
        EXPECT_NE(describe(thrown.error()).find("Cannot cast Optional<AnyObject> to Any)"), std::string::npos)
            << describe(thrown.error());
    }
    auto inner = ZYLPromise<Int>::resolve(7);
    auto mapped = awaitPromise(ArrayFromAsync(Any(std::vector<Any> { Any(Int { 1 }) }),
        [&](const std::optional<Any>&, const Number&) { return std::optional<Any>(Any(inner)); }));
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_EQ(mapped[0]->objectPointer(), inner.get());

    // Map entries are values, never awaited; the typed form awaits its promises.
    Map<String, Int> map { { u"k", 2 } };
    EXPECT_EQ(awaitPromise(ArrayFromAsync(map)).size(), 1u);
    auto typed
        = awaitPromise(ArrayFromAsync(std::vector<rt::Ref<ZYLPromise<Int>>> { ZYLPromise<Int>::resolve(4) },
            [](const Int& value, const Number&) { return value * 2; }));
    EXPECT_EQ(typed, (std::vector<std::optional<Int>> { 8 }));
}

TEST(ArrayFromAsync, TenThousandFulfilledPromises)
{
    std::vector<Any> promises;
    for (Int n = 0; n < 10000; ++n)
        promises.push_back(Any(ZYLPromise<Int>::resolve(n)));
    auto array = awaitPromise(ArrayFromAsync(Any(promises)));
    ASSERT_EQ(array.size(), 10000u);
    EXPECT_EQ(cast<Int>(*array[9999]), 9999);
}

} // namespace
