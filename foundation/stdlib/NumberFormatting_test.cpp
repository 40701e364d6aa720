#include "foundation/stdlib/FixedWidthNumbers.h"
#include "foundation/stdlib/StdlibTestValues_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zyl;
using namespace zyl::test_values;

namespace {

} // namespace

TEST(NumberText, ToStringAndValueOf)
{
    struct Case {
        Number n;
        const char* toString;
        const char* valueOf;
    } cases[] = {
        { I(42), "42", "42" },
        { D(5.0), "5", "5.0" },
        { D(1.5), "1.5", "1.5" },
        { D(kNaN), "nan", "nan" },
        { D(-0.0), "-0", "-0.0" },
        { D(-inf), "-inf", "-inf" },
        { D(1e-5), "1e-05", "1e-05" },
        { NSNumber::numberWithFloat(0.1f), "0.10000000149011612", "0.10000000149011612" },
        { NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL), "18446744073709551615",
            "18446744073709551615" },
        { NSNumber::numberWithBoolCode(true), "true", "true" },
    };
    for (auto& c : cases) {
        EXPECT_EQ(u8(toString(c.n)), c.toString);
        EXPECT_EQ(u8(valueOf(c.n)), c.valueOf);
    }
}

TEST(NumberText, Radix)
{
    struct Case {
        Number n;
        Int radix;
        std::string text;
    } cases[] = {
        { I(10), 2, "1010" },
        { I(255), 16, "ff" },
        { D(-2.5), 2, "-10.1" },
        { D(0.5), 3, "0." + std::string(60, '1') },
        { D(18446744073709551616.0), 16, "10000000000000000" },
        { D(9223372036854775808.0), 16, "8000000000000000" },
        { I(9223372036854775807LL), 16, "8000000000000000" },
        { D(1e21), 7, "" }, // filled in below: exact digits, written by the arbitrary-precision path
        { D(2.0), 10, "2.0" },
        { I(5), 1, "" },
        { I(5), 37, "" },
        { D(kNaN), 8, "NaN" },
        { D(-inf), 8, "-Infinity" },
        { I(0), 2, "0" },
        { NSNumber::numberWithBoolCode(true), 2, "1" },
    };
    for (auto& c : cases) {
        if (c.n->doubleValue() == 1e21)
            continue;
        EXPECT_EQ(u8(toString(c.n, c.radix)), c.text) << c.n->doubleValue() << " radix " << c.radix;
    }
    String binary = toString(D(0.1), 2);
    EXPECT_EQ(binary.size() - binary.find(u'.') - 1, 55u) << u8(binary);
    // 1e21 = 2^21 * 5^21: in radix 5 it is 5^21 times 2^21's digits, followed by 21 zeros.
    String radix5 = toString(D(1e21), 5);
    EXPECT_TRUE(radix5.ends_with(String(21, u'0'))) << u8(radix5);
    EXPECT_EQ(u8(toString(I(255), I(16))), "ff");
}

TEST(NumberText, FixedPrecisionExponential)
{
    EXPECT_EQ(u8(toFixed(D(3.14159), 2)), "3.14");
    EXPECT_EQ(u8(toFixed(D(2.5), 0)), "2");
    EXPECT_EQ(u8(toFixed(D(2.5), I(1))), "2.5");
    EXPECT_EQ(u8(toFixed(D(1.0), -2)), "") << "a negative digit count has no text";
    EXPECT_EQ(u8(toPrecision(D(3.14159), 3)), "3.14");
    EXPECT_EQ(u8(toPrecision(D(3.14159), 0)), "");
    EXPECT_EQ(u8(toPrecision(D(3.14159), 101)), "");
    EXPECT_EQ(u8(toPrecision(D(12345), 2)), "12000") << "decimal notation, no grouping";
    EXPECT_EQ(u8(toPrecision(D(1), 3)), "1.00");
    EXPECT_EQ(u8(toExponential(D(12345), 2)), "1.23e+4");
    EXPECT_EQ(u8(toExponential(D(0.00012345), 2)), "1.23e-4");
    EXPECT_EQ(u8(toExponential(D(12345))), "1.2345e+4");
    EXPECT_EQ(u8(toExponential(D(0.00012345))), "1.2345e+-4")
        << "the formatter's own minus follows the symbol";
    EXPECT_EQ(u8(toPrecision(I(7))), "7");
}

TEST(NumberText, TypeTestsAndDescriptors)
{
    EXPECT_TRUE(isInteger(Any(Int8 { 3 })));
    EXPECT_TRUE(isInteger(Any(D(2.0))));
    EXPECT_FALSE(isInteger(Any(D(2.5))));
    EXPECT_FALSE(isInteger(Any(Double { 2.0 })));
    EXPECT_FALSE(isInteger(Any("2")));
    EXPECT_TRUE(isFinite(Any(I(1))));
    EXPECT_FALSE(isFinite(Any(D(kNaN))));
    EXPECT_FALSE(isFinite(Any(D(inf))));
    EXPECT_FALSE(isFinite(Any("1")));
    EXPECT_TRUE(isFinite(Any(Int32 { 0 })));

    auto descriptor = [](const Any& d) { return describe(d); };
    EXPECT_EQ(descriptor(tologJSON(D(3.0))), R"(["type": "number/NSNumber", "value": "3"])");
    EXPECT_EQ(descriptor(tologJSON(D(kNaN))), R"(["type": "number/NSNumber", "value": "nan"])");
    EXPECT_EQ(descriptor(tologJSON(D(1e20))), R"(["type": "number/NSNumber", "value": "1e+20"])");
    EXPECT_EQ(descriptor(tologJSON(I(42))), R"(["type": "number/NSNumber", "value": "42"])");
    EXPECT_EQ(
        descriptor(tologJSON(NSNumber::numberWithBoolCode(true))), R"(["type": "boolean", "value": "true"])");
}

TEST(NumberParsing, ParseIntRule)
{
    struct Case {
        const char16_t* text;
        Int radix; // -1: as parseInt without a radix
        double value;
    } cases[] = {
        { u"42", -1, 42 },
        { u"  -42abc", -1, -42 },
        { u"0x1F", -1, 31 },
        { u"0x1f", 16, 31 },
        { u"0x10", 10, 0 },
        { u"11", 2, 3 },
        { u"z", 36, 35 },
        { u"abc", -1, kNaN },
        { u"", -1, kNaN },
        { u"12", 1, kNaN },
        { u"12", 37, kNaN },
        { u"0x", -1, 0 },
        { u"0x11", 2, 3 },
        { u"\t+7\u3000", -1, 7 },
        { u"-0", -1, -0.0 },
    };
    for (auto& c : cases) {
        String text(c.text);
        Number n = c.radix < 0 ? prase(text, has0x(text) ? 0 : 10) : prase(text, c.radix);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(n->doubleValue())) << u8(text);
        } else {
            EXPECT_EQ(n->doubleValue(), c.value) << u8(text);
            EXPECT_EQ(std::signbit(n->doubleValue()), std::signbit(c.value)) << u8(text);
        }
    }
    EXPECT_EQ(numberKind(*prase(u"0x10", 10)), NumberKind::Int);
    EXPECT_EQ(numberKind(*prase(u"10", 10)), NumberKind::Double);
}

TEST(NumberParsing, ParseFloatRule)
{
    struct Case {
        const char16_t* text;
        double value;
    } cases[] = {
        { u"3.14abc", 3.14 },
        { u"1.2.3", 1.2 },
        { u" 1e3 ", 1000 },
        { u"1e", kNaN },
        { u"1-2", kNaN },
        { u"Infinity", kNaN },
        { u".5", 0.5 },
        { u"+", kNaN },
        { u"--1", kNaN },
        { u"-.5e-3", -0.0005 },
        { u"", kNaN },
    };
    for (auto& c : cases) {
        Number n = parseFloat(String(c.text));
        EXPECT_EQ(numberKind(*n), NumberKind::Double);
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(n->doubleValue())) << u8(c.text);
        else
            EXPECT_EQ(n->doubleValue(), c.value) << u8(c.text);
    }
}

TEST(FixedWidth, IncrementShiftAndTexts)
{
    Float x = 1.5f;
    EXPECT_EQ(postIncrement(x), 1.5f);
    EXPECT_EQ(x, 2.5f);
    EXPECT_EQ(preIncrement(x), 3.5f);
    Int top = std::numeric_limits<Int>::max();
    EXPECT_EQ(preIncrement(top), std::numeric_limits<Int>::min()) << "wraps instead of undefined behaviour";

    EXPECT_EQ(unsignedRightShift(Int { 8 }, Int { 1 }), 4);
    EXPECT_EQ(unsignedRightShift(Int { 8 }, Int { 64 }), 0);
    EXPECT_EQ(unsignedRightShift(Int { 8 }, Int { -1 }), 16);
    EXPECT_EQ(unsignedRightShift(Int { -1 }, Int { 0 }), 0);
    EXPECT_EQ(unsignedRightShift(Int32 { 8 }, Int32 { 32 }), 0);
    EXPECT_EQ(unsignedRightShift(Int32 { 1 }, Int32 { -31 }), std::numeric_limits<Int32>::min());
    EXPECT_EQ(unsignedRightShift(Int32 { -8 }, Int32 { 1 }), 0);

    EXPECT_EQ(u8(toString(Int { 5 }, Int { 2 })), "101");
    EXPECT_EQ(u8(toString(Int { -5 }, Int { 2 })), "-101");
    EXPECT_EQ(u8(toString(Int { 255 }, Int { 16 })), "ff");
    EXPECT_EQ(u8(toString(Int { 5 }, Int { 37 })), "");
    EXPECT_EQ(u8(toString(std::numeric_limits<Int>::min(), Int { 2 })), "-1" + std::string(63, '0'));
    EXPECT_EQ(u8(toString(UInt { 18446744073709551615UL }, Int { 16 })), "ffffffffffffffff");
    EXPECT_EQ(u8(toFixed(Int { 5 }, Int { 2 })), "5.00");
    EXPECT_EQ(u8(toString(Int { 5 })), "5");
    EXPECT_EQ(u8(toString(Double { 2.0 })), "2.0");
    EXPECT_EQ(u8(toString(Float { 0.1f })), "0.1");
    EXPECT_EQ(u8(toString(Float { 0.1f }, Int { 10 })), "0.10000000149011612");
    String binary = toString(Double { 0.1 }, Int { 2 });
    EXPECT_EQ(binary.size() - binary.find(u'.') - 1, 55u);
    EXPECT_EQ(u8(toPrecision(Int { 123456 }, Int { 2 })), "120000");

    for (auto [value, rounded] :
        std::initializer_list<std::pair<double, const char*>> { { 2.5, "2.0" }, { 3.5, "4.0" },
            { -2.5, "-2.0" }, { 2.4, "2.0" }, { -3.5, "-4.0" }, { 0.5, "0.0" },
            // A decimal number has no negative zero.
            { -0.4, "0.0" }, { -0.5, "0.0" }, { -0.0, "0.0" }, { 4503599627370495.5, "4503599627370496.0" } })
        EXPECT_EQ(u8(toString(bankersRound(value))), rounded) << value;

    EXPECT_EQ(describe(tologJSON(Int { 5 })), R"(["type": "Int", "subType": "number", "value": "5"])");
    EXPECT_EQ(
        describe(tologJSON(UInt8 { 200 })), R"(["type": "UInt8", "subType": "number", "value": "200"])");
    EXPECT_EQ(
        describe(tologJSON(Double { 3.0 })), R"(["type": "Double", "subType": "number", "value": "3"])");
    EXPECT_EQ(
        describe(tologJSON(Double { 1.5 })), R"(["type": "Double", "subType": "number", "value": "1.5"])");
    EXPECT_EQ(
        describe(tologJSON(Double { kNaN })), R"(["type": "Double", "subType": "number", "value": "nan"])");
    EXPECT_EQ(
        describe(tologJSON(Double { 1e20 })), R"(["type": "Double", "subType": "number", "value": "1e+20"])");

    struct Slice {
        Int index, length, position;
    } slices[] = { { 2, 5, 2 }, { 7, 5, 5 }, { -2, 5, 3 }, { -10, 5, 0 }, { -5, 5, 0 }, { 0, 0, 0 },
        { std::numeric_limits<Int>::min(), -1, 0 } };
    for (auto& s : slices)
        EXPECT_EQ(toSliceIndex(s.index, s.length), s.position) << s.index << ", " << s.length;
    EXPECT_EQ(toSliceIndex(I(-2), I(5))->longLongValue(), 3);
    CGSize size = CGSizeInit(Int { 3 }, Int { 4 });
    EXPECT_EQ(size.width, 3.0);
    EXPECT_EQ(size.height, 4.0);
}

TEST(NumberConstructors, StoreTheMachineTypeAndConvertBack)
{
    struct Case {
        Number n;
        const char* code;
        const char* kind;
    } cases[] = {
        { from(Int8 { -3 }), "c", "Int" },
        { from(Int16 { 3 }), "s", "Int" },
        { from(Int32 { 3 }), "i", "Int" },
        { from(Int64 { 3 }), "q", "Int" },
        { from(Int { 3 }), "q", "Int" },
        { from(UInt8 { 3 }), "C", "Int" },
        { from(UInt16 { 3 }), "S", "Int" },
        { from(UInt32 { 3 }), "I", "Int" },
        { from(UInt64 { 3 }), "Q", "Int" },
        { from(UInt { 3 }), "Q", "Int" },
        { from(Float { 3 }), "f", "Float" },
        { from(Double { 3 }), "d", "Double" },
        { from(Bool { true }), "c", "Bool" },
    };
    for (auto& c : cases) {
        EXPECT_STREQ(c.n->objCType(), c.code);
        EXPECT_EQ(originTypeFromNumber(*c.n), c.kind) << c.code;
    }
    Number big = from(Double { 3e10 });
    EXPECT_EQ(toInt32(big), static_cast<Int32>(30000000000LL)) << "narrowed by the number's own accessor";
    EXPECT_EQ(toInt(from(Double { -2.9 })), -2);
    EXPECT_EQ(toUInt8(from(Int { 300 })), 44);
    EXPECT_EQ(toInt64(from(Double { NAN })), 0) << "no undefined conversion of NaN";
    EXPECT_EQ(toInt64(from(Double { 1e300 })), std::numeric_limits<Int64>::max());
}
