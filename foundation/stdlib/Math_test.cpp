#include "foundation/stdlib/Math.h"
#include "foundation/stdlib/StdlibTestValues_test.h"

#include "platform/base/NSString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace zyl;
using namespace zyl::test_values;

namespace {

Number d(double v)
{
    return makeDouble(v);
}
Number i(long long v)
{
    return makeInteger(v);
}
double v(const Number& n)
{
    return n->doubleValue();
}

TEST(Math, ConstantsAndPlainFunctions)
{
    EXPECT_EQ(v(Math::PI()), 3.141592653589793);
    EXPECT_EQ(v(Math::SQRT1_2()), 0.7071067811865476);
    EXPECT_NE(Math::E().get(), Math::E().get()); // a new number on each access
    EXPECT_EQ(originTypeFromNumber(*Math::abs(i(-5))), "Double");
    EXPECT_EQ(v(Math::abs(i(-5))), 5);
    EXPECT_FALSE(std::signbit(v(Math::abs(d(-0.0)))));
    EXPECT_EQ(v(Math::round(d(-2.5))), -3);
    EXPECT_EQ(v(Math::round(d(0.5))), 1);
    EXPECT_EQ(v(Math::round(d(2.5))), 3);
    EXPECT_TRUE(std::isnan(v(Math::sqrt(d(-1)))));
    EXPECT_EQ(v(Math::atan2(d(1), d(0))), std::atan2(1.0, 0.0));
    EXPECT_EQ(v(Math::pow(d(2), d(10))), 1024);
    EXPECT_EQ(v(Math::trunc(d(-1.7))), -1);
    EXPECT_EQ(v(Math::ceil(d(-1.7))), -1);
    EXPECT_EQ(v(Math::floor(d(-1.2))), -2);
    // A null number reads as NaN instead of failing.
    EXPECT_TRUE(std::isnan(v(Math::sin(nullptr))));
}

// Whole results of small magnitude are shared number objects; each still holds the exact double
// (never an integer kind), and -0 keeps its sign.
TEST(Math, WholeResultsKeepValueKindAndSign)
{
    struct Case {
        Number result;
        double expected;
    };
    const Case cases[] = {
        { Math::floor(d(-0.5)), -1 },
        { Math::ceil(d(-0.5)), -0.0 },
        { Math::trunc(d(-0.7)), -0.0 },
        { Math::round(d(-0.2)), -0.0 },
        { Math::floor(d(0.5)), 0 },
        { Math::floor(d(1024.5)), 1024 },
        { Math::ceil(d(1024.5)), 1025 },
        { Math::floor(d(-1024.5)), -1025 },
        { Math::ceil(d(-1024.5)), -1024 },
        { Math::floor(i(7)), 7 },
        { Math::pow(d(2), d(3)), 8 },
        { Math::floor(d(1e300)), 1e300 },
        { Math::floor(d(-inf)), -inf },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(originTypeFromNumber(*c.result), "Double");
        EXPECT_EQ(v(c.result), c.expected);
        EXPECT_EQ(std::signbit(v(c.result)), std::signbit(c.expected));
    }
    EXPECT_TRUE(std::isnan(v(Math::floor(d(NAN)))));
}

// floor, ceil and trunc reach a shared whole through the integer conversion: around the table's
// ends, zero and the halves they must agree with the C library, sign included, and hand out the
// shared number exactly when the result is a whole within the table other than -0.
TEST(Math, RoundingAgreesWithTheLibraryAtTheTableEnds)
{
    std::vector<double> inputs { 0.0, -0.0, 1e-300, -1e-300, 0.5, -0.5, 1.5, -1.5, 1e300, -1e300, inf, -inf };
    for (double edge : { 1.0, 1023.0, 1024.0, 1025.0, 1026.0 })
        for (double x :
            { edge, edge - 0.5, edge + 0.5, std::nextafter(edge, 0.0), std::nextafter(edge, 2000.0) })
            inputs.insert(inputs.end(), { x, -x });
    struct Member {
        const char* name;
        Number (*ours)(const Number&);
        double (*library)(double);
    };
    const Member members[] = {
        { "floor", &Math::floor, [](double x) { return std::floor(x); } },
        { "ceil", &Math::ceil, [](double x) { return std::ceil(x); } },
        { "trunc", &Math::trunc, [](double x) { return std::trunc(x); } },
    };
    for (const auto& member : members)
        for (double x : inputs) {
            SCOPED_TRACE(std::string(member.name) + " of " + std::to_string(x));
            double expected = member.library(x);
            Number first = member.ours(d(x));
            EXPECT_EQ(v(first), expected);
            EXPECT_EQ(std::signbit(v(first)), std::signbit(expected));
            EXPECT_EQ(originTypeFromNumber(*first), "Double");
            bool shareable = std::abs(expected) <= 1024 && !(expected == 0 && std::signbit(expected));
            EXPECT_EQ(first.get() == member.ours(d(x)).get(), shareable);
        }
    EXPECT_TRUE(std::isnan(v(Math::ceil(d(NAN)))));
    EXPECT_TRUE(std::isnan(v(Math::trunc(d(NAN)))));
    EXPECT_TRUE(std::isnan(v(Math::floor(nullptr))));
}

TEST(Math, SignMaxMinHypot)
{
    EXPECT_EQ(Math::sign(d(-0.0))->longLongValue(), 0);
    EXPECT_EQ(Math::sign(d(NAN))->longLongValue(), 0);
    EXPECT_EQ(Math::sign(d(-3))->longLongValue(), -1);
    EXPECT_EQ(originTypeFromNumber(*Math::sign(d(3))), "Int");

    EXPECT_EQ(v(Math::max()), -inf);
    EXPECT_EQ(v(Math::min()), inf);
    auto three = i(3);
    EXPECT_EQ(Math::max(i(1), three, i(2)).get(), three.get());
    // Read in place, the chosen argument is not counted; kept, it is.
    auto counted = three->retainCount();
    EXPECT_EQ(&Math::max(i(1), three), &three);
    EXPECT_EQ(&Math::min(three, i(4)), &three);
    EXPECT_EQ(three->retainCount(), counted);
    Number kept = Math::min(i(4), three, i(5));
    EXPECT_EQ(three->retainCount(), counted + 1);
    kept = nullptr;
    EXPECT_EQ(three->retainCount(), counted);
    EXPECT_TRUE(std::isnan(v(Math::max(d(NAN), i(1)))));
    EXPECT_EQ(v(Math::max(i(1), d(NAN))), 1);
    EXPECT_FALSE(std::signbit(v(Math::min(d(0.0), d(-0.0)))));
    EXPECT_TRUE(std::signbit(v(Math::min(d(-0.0), d(0.0)))));

    EXPECT_EQ(originTypeFromNumber(*Math::hypot()), "Int");
    EXPECT_EQ(v(Math::hypot(i(3), i(4))), 5);
    EXPECT_TRUE(std::isnan(v(Math::hypot(d(NAN), d(inf)))));
    EXPECT_EQ(v(Math::hypot(i(-3))), 3);
    auto nan = d(NAN);
    EXPECT_EQ(Math::hypot(nan).get(), nan.get());
    EXPECT_EQ(v(Math::hypot(i(1), i(2), i(2))), 3);
    EXPECT_EQ(v(Math::hypot(d(1e200), d(1e200), d(1))), inf);
}

TEST(Math, ImulAndClz32ConvertEveryValue)
{
    struct Imul {
        Number a, b;
        int expected;
    } imuls[] = {
        { i(3), i(4), 12 },
        { i(-3), i(4), -12 },
        { i(65536), i(65536), 0 },
        { d(2.9), i(2), 4 },
        { d(inf), i(2), 0 },
        { d(NAN), i(2), 0 },
        { i(0x7fffffff), i(2), -2 },
        { i(std::numeric_limits<long long>::min()), i(-1), 0 },
        { d(1e300), d(-1e300), 0 }, // both saturate: low bits -1 times 0
        { d(9223372036854775808.0), i(3), -3 },
    };
    for (const auto& c : imuls) {
        auto got = Math::imul(c.a, c.b);
        EXPECT_EQ(got->longLongValue(), c.expected) << v(c.a) << " * " << v(c.b);
        EXPECT_EQ(originTypeFromNumber(*got), "Int");
    }

    struct Clz {
        std::optional<Any> value;
        long long expected;
    } clzs[] = {
        { std::nullopt, 32 },
        { Any(i(1)), 31 },
        { Any(i(-1)), 32 },
        { Any(i(0)), 32 },
        { Any(String(u"8")), 28 },
        { Any(String(u"  -8")), 32 },
        { Any(String(u"99999999999")), 1 },
        { Any(String(u"x")), 32 },
        { Any(nsstr("16")), 27 },
        { Any(rt::make<NSString>()), 32 },
        { Any(i(1LL << 31)), 0 },
        { Any(i(1LL << 32)), 31 },
        { Any(d(NAN)), 32 },
        { Any(d(-inf)), 32 },
        { Any(d(1e300)), 0 }, // saturates to the largest integer, whose low bits are all ones
        { Any(Int { 255 }), 24 },
        { Any(2.5), 30 },
        { Any(UInt64 { 18446744073709551615ULL }), 32 },
        { Any(Any::array()), 32 },
    };
    for (const auto& c : clzs)
        EXPECT_EQ(Math::clz32(c.value)->longLongValue(), c.expected)
            << (c.value ? describe(*c.value) : "nothing");
}

TEST(Math, FroundAndRandom)
{
    EXPECT_EQ(v(Math::fround(d(5.5))), 5.5);
    EXPECT_EQ(v(Math::fround(d(1e-7))), 0);
    EXPECT_EQ(Math::fround(1.0 / 3), static_cast<float>(0.333333));
    EXPECT_EQ(Math::fround(inf), inf);
    EXPECT_TRUE(std::isnan(Math::fround(NAN)));
    EXPECT_EQ(Math::fround(1e300), inf);
    EXPECT_EQ(Math::fround(-1e300), -inf);
    double sum = 0;
    for (int n = 0; n < 10000; ++n) {
        double r = v(Math::random());
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 1);
        sum += r;
    }
    EXPECT_NEAR(sum / 10000, 0.5, 0.05);
    // Every one of the 53 bits is drawn, whether a value comes from a word of its own or from the
    // bits other words left over.
    int ones[53] = {};
    constexpr int kDraws = 12000;
    for (int n = 0; n < kDraws; ++n) {
        auto bits = static_cast<uint64_t>(std::ldexp(v(Math::random()), 53));
        for (int bit = 0; bit < 53; ++bit)
            ones[bit] += (bits >> bit) & 1;
    }
    for (int bit = 0; bit < 53; ++bit)
        EXPECT_NEAR(ones[bit], kDraws / 2, kDraws / 20) << "bit " << bit;
}

} // namespace
