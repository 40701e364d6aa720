#include "foundation/core/KivCallbackWrapper.h"

#include <gtest/gtest.h>

using namespace zyl;

TEST(KivCallbackWrapper, CallsTheClosureOfItsArity)
{
    KivCallbackWrapper<Int, Int> none(std::function<Int()>([] { return Int { 7 }; }));
    EXPECT_EQ(none(), Int { 7 });
    // A wrapper made from a closure without argument has nothing to call with one.
    EXPECT_EQ(none(Int { 1 }), std::nullopt);

    KivCallbackWrapper<Int, Int> one(std::function<Int(Int)>([](Int v) { return v * 2; }));
    EXPECT_EQ(one.callAsFunction(Int { 4 }), Int { 8 });
    EXPECT_EQ(one.callAsFunction(), std::nullopt);

    int calls = 0;
    KivCallbackWrapper<void, Int> returnsNothing(std::function<void()>([&] { ++calls; }));
    EXPECT_EQ(returnsNothing(), std::nullopt);
    EXPECT_EQ(calls, 1);

    KivCallbackWrapper<Int, Int> empty(std::function<Int()> {});
    EXPECT_EQ(empty(), std::nullopt);
}
