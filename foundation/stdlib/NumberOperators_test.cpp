#include "foundation/stdlib/NumberOperators.h"
#include "foundation/stdlib/StdlibTestValues_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zyl;
using namespace zyl::test_values;

namespace {

Number F(float v)
{
    return makeFloat(v);
}

// Kind and value of a result, so a table can say "Int 7" or "Double 3.5".
struct Expect {
    NumberKind kind;
    double value;
};

void check(const Number& n, Expect e, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(numberKind(*n), e.kind);
    if (std::isnan(e.value)) {
        EXPECT_TRUE(std::isnan(n->doubleValue()));
    } else {
        EXPECT_EQ(n->doubleValue(), e.value);
    }
    if (e.kind == NumberKind::Int && std::isfinite(e.value) && std::fabs(e.value) < 9e18) {
        EXPECT_EQ(n->longLongValue(), static_cast<long long>(e.value));
    }
}

} // namespace

TEST(NumberArithmetic, KeepsIntegersUntilOverflow)
{
    const long long max = std::numeric_limits<long long>::max();
    check(I(max) + I(1), { NumberKind::Double, 9223372036854775808.0 }, "max + 1");
    check(I(4611686018427387904LL) * I(2), { NumberKind::Double, 9223372036854775808.0 }, "2^62 * 2");
    check(I(3) + I(4), { NumberKind::Int, 7 }, "3 + 4");
    check(I(3) + Double { 4.0 }, { NumberKind::Double, 7 }, "3 + 4.0");
    check(I(3) + Int { 4 }, { NumberKind::Int, 7 }, "3 + Int 4");
    check(I(3) - UInt64 { 18446744073709551615ULL }, { NumberKind::Double, 3 - 18446744073709551615.0 },
        "UInt64 beyond Int64 takes the double path");
    check(NSNumber::numberWithBoolCode(true) + I(1), { NumberKind::Double, 2 }, "Bool + Int");
    check(F(1.5f) * F(2.0f), { NumberKind::Double, 3 }, "Float * Float is a double");
    check(I(std::numeric_limits<long long>::min()) - I(1), { NumberKind::Double, -9223372036854775808.0 - 1 },
        "min - 1");
    // An unsigned number object beyond the signed range must not wrap to a negative integer.
    const Number uMax = NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL);
    check(uMax + I(1), { NumberKind::Double, 18446744073709551616.0 }, "UInt64 max object + 1");
    check(uMax * I(1), { NumberKind::Double, 18446744073709551615.0 }, "UInt64 max object * 1");
    check(NSNumber::numberWithUnsignedLongLong(5) - I(7), { NumberKind::Int, -2 }, "small UInt64 object - 7");
}

TEST(NumberArithmetic, DivisionIsIntegerWhenExact)
{
    struct Case {
        Number a, b;
        Expect e;
        const char* what;
    } cases[] = {
        { I(7), I(2), { NumberKind::Double, 3.5 }, "7 / 2" },
        { I(6), I(3), { NumberKind::Int, 2 }, "6 / 3" },
        { D(6), D(3), { NumberKind::Int, 2 }, "6.0 / 3.0" },
        { I(-6), I(3), { NumberKind::Int, -2 }, "-6 / 3" },
        { D(1.5), D(0.5), { NumberKind::Int, 3 }, "1.5 / 0.5" },
        { I(5), I(0), { NumberKind::Double, inf }, "5 / 0" },
        { I(-5), I(0), { NumberKind::Double, -inf }, "-5 / 0" },
        { I(0), I(0), { NumberKind::Double, inf }, "0 / 0" },
        { D(kNaN), I(0), { NumberKind::Double, inf }, "NaN / 0" },
        { I(5), D(-0.0), { NumberKind::Double, inf }, "5 / -0.0" },
        { D(1e300), I(1), { NumberKind::Double, 1e300 }, "1e300 / 1" },
        { D(-1e19), I(1), { NumberKind::Double, -1e19 }, "-1e19 / 1" },
        { I(std::numeric_limits<long long>::max()), I(1), { NumberKind::Double, 9223372036854775808.0 },
            "max / 1 is 2^63" },
    };
    for (auto& c : cases)
        check(c.a / c.b, c.e, c.what);
    check(I(9) / Int { 3 }, { NumberKind::Int, 3 }, "divisor as Int");
}

TEST(NumberArithmetic, RemainderNeverTraps)
{
    struct Case {
        Number r;
        Expect e;
        const char* what;
    } cases[] = {
        { I(7) % I(3), { NumberKind::Int, 1 }, "7 % 3" },
        { I(-7) % I(3), { NumberKind::Int, -1 }, "-7 % 3" },
        { I(7) % I(-3), { NumberKind::Int, 1 }, "7 % -3" },
        { D(7.5) % I(2), { NumberKind::Double, 1.5 }, "7.5 % 2" },
        { F(7.5f) % F(2.0f), { NumberKind::Float, 1.5 }, "Float % Float" },
        { F(7.5f) % Float { 2.0f }, { NumberKind::Float, 1.5 }, "Float % Float value" },
        { D(5.5) % I(0), { NumberKind::Double, kNaN }, "5.5 % 0" },
        // Both "no result" cases of the integer path answer instead of trapping.
        { I(5) % I(0), { NumberKind::Double, kNaN }, "5 % 0" },
        { I(5) % Int { 0 }, { NumberKind::Double, kNaN }, "5 % Int 0" },
        { I(std::numeric_limits<long long>::min()) % I(-1), { NumberKind::Int, 0 }, "min % -1" },
        { I(std::numeric_limits<long long>::min()) % Int { -1 }, { NumberKind::Int, 0 }, "min % Int -1" },
        { NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL) % I(10),
            { NumberKind::Double, std::fmod(18446744073709551615.0, 10) }, "UInt64 max object % 10" },
    };
    for (auto& c : cases)
        check(c.r, c.e, c.what);
}

TEST(NumberArithmetic, IncrementAndCompoundAssignment)
{
    Number x = I(5);
    check(x++, { NumberKind::Int, 5 }, "postfix answers the old value");
    check(x, { NumberKind::Int, 6 }, "and stores the new one");
    check(++x, { NumberKind::Int, 7 }, "prefix");
    Number top = I(std::numeric_limits<long long>::max());
    check(++top, { NumberKind::Double, 9223372036854775808.0 }, "++ past the top becomes a double");
    Number d = D(1.5);
    check(--d, { NumberKind::Double, 0.5 }, "-- of a double");
    Number y = I(10);
    y += I(5);
    y -= Int { 3 };
    y *= Double { 2 };
    check(y, { NumberKind::Double, 24 }, "+= -= *=");
    y /= I(4);
    check(y, { NumberKind::Int, 6 }, "/=");
    y %= Int { 4 };
    check(y, { NumberKind::Int, 2 }, "%=");
    Number z = I(5);
    unsignedRightShiftAssign(z, 1);
    check(z, { NumberKind::Int, 2 }, ">>>=");
    check(andAssign(I(6), 3), { NumberKind::Int, 2 }, "&= answers without storing");
}

TEST(NumberBits, ShiftsAndBitwise)
{
    struct Case {
        Number r;
        long long e;
        const char* what;
    } cases[] = {
        { I(1) << I(63), std::numeric_limits<long long>::min(), "1 << 63" },
        { I(1) << I(64), 0, "1 << 64" },
        { I(8) << I(-1), 4, "8 << -1" },
        { I(-8) >> I(1), -4, "-8 >> 1" },
        { I(-8) >> I(100), -1, "-8 >> 100" },
        { I(-8) << I(-100), -1, "-8 << -100" },
        { I(8) >> I(-1), 16, "8 >> -1" },
        { I(8) >> I(-100), 0, "8 >> -100" },
        { unsignedRightShift(I(5), 1), 2, "5 >>> 1" },
        { unsignedRightShift(I(-5), 1), 0, "-5 >>> 1" },
        { unsignedRightShift(I(5), -1), 10, "5 >>> -1" },
        { unsignedRightShift(I(5), I(64)), 0, "5 >>> 64" },
        { ~I(0), -1, "~0" },
        { D(5.9) & I(3), 1, "5.9 & 3" },
        { I(6) | I(1), 7, "6 | 1" },
        { I(6) ^ Int { 3 }, 5, "6 ^ 3" },
        { Int { 12 } & I(10), 8, "Int & N" },
    };
    for (auto& c : cases)
        check(c.r, { NumberKind::Int, static_cast<double>(c.e) }, c.what);
}

TEST(NumberComparison, OnDoublesWhateverTheKinds)
{
    EXPECT_FALSE(equals(D(kNaN), D(kNaN)));
    EXPECT_TRUE(notEquals(D(kNaN), D(kNaN)));
    EXPECT_TRUE(equals(I(1), D(1.0)));
    EXPECT_TRUE(strictEquals(I(1), D(1.0)));
    EXPECT_TRUE(I((1LL << 53) + 1) == Double { 9007199254740992.0 });
    EXPECT_TRUE(
        NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL) == UInt { 18446744073709551615ULL });
    EXPECT_TRUE(I(2) < Int { 3 });
    EXPECT_TRUE(Float { 2.5f } <= D(2.5));
    EXPECT_FALSE(D(kNaN) < D(1));
    EXPECT_FALSE(D(kNaN) >= D(kNaN));
    Any text("1");
    EXPECT_FALSE(equals(I(1), text));
    EXPECT_TRUE(notEquals(I(1), text));
    EXPECT_FALSE(lessThan(I(1), text));
    EXPECT_TRUE(equals(I(1), Any(Int { 1 })));
    EXPECT_TRUE(equals(Any(Float { 1.0f }), I(1)));
    EXPECT_TRUE(notEquals(Any(), I(0)));
    EXPECT_TRUE(greaterThan(I(2), Any(NSNumber::numberWithDouble(1.5))));
    // Only number objects, Int, UInt, Float and Double are comparable values; other widths and
    // booleans held as values of any type compare like a text.
    for (const Any& other : { Any(Int32 { 1 }), Any(Int64 { 1 }), Any(UInt8 { 1 }), Any(true) }) {
        SCOPED_TRACE(other.typeName());
        EXPECT_FALSE(equals(I(1), other));
        EXPECT_TRUE(notEquals(other, I(1)));
        EXPECT_FALSE(lessThanOrEqual(I(1), other));
        EXPECT_FALSE(greaterThanOrEqual(I(1), other));
    }
    EXPECT_TRUE(equals(I(1), Any(NSNumber::numberWithInt(1)))) << "a number object of any width is";
    EXPECT_TRUE(equals(I(1), Any(UInt { 1 })));
    EXPECT_TRUE(strictEquals(Int { 3 }, I(3)));
    EXPECT_TRUE(strictEquals(
        UInt { 18446744073709551615ULL }, NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL)));
    EXPECT_TRUE(strictNotEquals(Double { kNaN }, D(kNaN)));
    EXPECT_FALSE(strictNotEquals(Float { 2.5f }, D(2.5)));
}

TEST(NumberKinds, FromTypeCodes)
{
    EXPECT_EQ(originTypeFromNumber(*NSNumber::numberWithDouble(1)), "Double");
    EXPECT_EQ(originTypeFromNumber(*NSNumber::numberWithFloat(1)), "Float");
    EXPECT_EQ(originTypeFromNumber(*NSNumber::numberWithUnsignedChar(1)), "Int");
    EXPECT_EQ(originTypeFromNumber(*NSNumber::numberWithBoolCode(true)), "Bool");
    EXPECT_EQ(originTypeFromNumber(*NSNumber::numberWithBool(true)), "Bool");
}
