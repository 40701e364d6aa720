// A script number as the binary types hand it out and take it in: a value that remembers the C++
// type it was made from (the platform number's type code), so an element read from an Int16Array is
// a 16-bit number and an index made for a callback is an integer number. It is a plain value (no
// allocation); `toObject()` makes the platform's number object when one must cross the runtime.
//
// Narrowing accessors follow ECMAScript's ToIntN/ToUintN: a floating value is truncated toward
// zero and wrapped to the width, NaN and the infinities give 0; an integer keeps its low bits.
// `integerValue()` saturates instead, so a huge index or count is out of range rather than wrapped.
#pragma once

#include "foundation/core/Any.h"
#include "foundation/stdlib/FixedWidthNumbers.h" // toSliceIndex

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

class NSNumber;

namespace zyl {

class NumberValue final {
public:
    // The type codes the binary types make: "c", "C", "s", "S", "i", "I", "q", "Q", "f", "d", and
    // booleans.
    enum class Type : uint8_t {
        Char,
        UChar,
        Short,
        UShort,
        Int,
        UInt,
        LongLong,
        ULongLong,
        Float,
        Double,
        Bool
    };

    // Script type name: the platform's number object.
    static std::string zylTypeName() { return "NSNumber"; }

    constexpr NumberValue() = default;
    constexpr NumberValue(bool v)
        : m_type { Type::Bool }
        , m_int { v ? 1 : 0 }
    {
    }
    constexpr NumberValue(signed char v)
        : m_type { Type::Char }
        , m_int { v }
    {
    }
    constexpr NumberValue(char v)
        : m_type { Type::Char }
        , m_int { static_cast<signed char>(v) }
    {
    }
    constexpr NumberValue(unsigned char v)
        : m_type { Type::UChar }
        , m_int { v }
    {
    }
    constexpr NumberValue(short v)
        : m_type { Type::Short }
        , m_int { v }
    {
    }
    constexpr NumberValue(unsigned short v)
        : m_type { Type::UShort }
        , m_int { v }
    {
    }
    constexpr NumberValue(int v)
        : m_type { Type::Int }
        , m_int { v }
    {
    }
    constexpr NumberValue(unsigned int v)
        : m_type { Type::UInt }
        , m_int { v }
    {
    }
    constexpr NumberValue(long v)
        : m_type { Type::LongLong }
        , m_int { v }
    {
    }
    constexpr NumberValue(long long v)
        : m_type { Type::LongLong }
        , m_int { v }
    {
    }
    constexpr NumberValue(unsigned long v)
        : m_type { Type::ULongLong }
        , m_uint { v }
    {
    }
    constexpr NumberValue(unsigned long long v)
        : m_type { Type::ULongLong }
        , m_uint { v }
    {
    }
    constexpr NumberValue(float v)
        : m_type { Type::Float }
        , m_double { v }
    {
    }
    constexpr NumberValue(double v)
        : m_type { Type::Double }
        , m_double { v }
    {
    }

    // A script value as a number: the scalar kinds and number objects; nothing for anything else.
    static std::optional<NumberValue> fromAny(const Any& value);
    static std::optional<NumberValue> fromObject(const rt::Object* object);

    Type type() const { return m_type; }
    // The number kind of the script's arithmetic: "Int" for every integer type, "Double", "Float",
    // "Bool".
    bool isInteger() const { return m_type <= Type::ULongLong; }
    bool isFloatingPoint() const { return m_type == Type::Float || m_type == Type::Double; }

    double doubleValue() const
    {
        if (isFloatingPoint())
            return m_double;
        return m_type == Type::ULongLong ? static_cast<double>(m_uint) : static_cast<double>(m_int);
    }
    float floatValue() const { return static_cast<float>(doubleValue()); }
    // Truncated toward zero, saturating at the 64-bit limits; NaN gives 0.
    long integerValue() const;
    bool boolValue() const
    {
        return isFloatingPoint() ? (m_double != 0 && !std::isnan(m_double)) : m_int != 0;
    }

    // The low 64 bits of the value's two's complement (floating values truncated first).
    uint64_t bits64() const;
    signed char charValue() const { return static_cast<signed char>(bits64()); }
    unsigned char unsignedCharValue() const { return static_cast<unsigned char>(bits64()); }
    short shortValue() const { return static_cast<short>(bits64()); }
    unsigned short unsignedShortValue() const { return static_cast<unsigned short>(bits64()); }
    int intValue() const { return static_cast<int>(bits64()); }
    unsigned int unsignedIntValue() const { return static_cast<unsigned int>(bits64()); }
    long long longLongValue() const { return static_cast<long long>(bits64()); }
    unsigned long long unsignedLongLongValue() const { return bits64(); }

    // The scalar Any of the type this number was made from (Int16 for "s", Int64 for "q" ...).
    Any toAny() const;
    operator Any() const { return toAny(); }
    rt::Ref<NSNumber> toObject() const;
    // The platform's description: integers in decimal, floating values as the shortest text that
    // reads back ("0.1", "2.5", "1e+20", "nan", "inf").
    std::string description() const;

    // The script's arithmetic, as on number objects: an integer result when both are integers
    // within the signed 64-bit range and it fits, otherwise the double result.
    friend NumberValue operator+(const NumberValue& a, const NumberValue& b);
    friend NumberValue operator-(const NumberValue& a, const NumberValue& b);
    friend NumberValue operator*(const NumberValue& a, const NumberValue& b);
    // Division by a non-zero integer: an integer when the dividend is a whole multiple of it and the
    // quotient fits, otherwise the double quotient.
    NumberValue dividedBy(long divisor) const;

    // Equal values of the same kind of number (bit-exact for floating values); for tests.
    bool operator==(const NumberValue& other) const;

private:
    Type m_type { Type::LongLong };
    union {
        long long m_int { 0 };
        unsigned long long m_uint;
        double m_double;
    };
};

// The shortest text that reads back to the same value in its own precision (single or double),
// laid out as script writes numbers: decimal from 1e-6 up to 1e21, exponent form beyond ("1e+21",
// "1.5e-7"); "nan", "inf", "-inf", and "-0" for negative zero.
std::string shortestText(double value, bool singlePrecision);

// The low 64 bits of the two's complement of `value` truncated toward zero; NaN and the infinities
// give 0 (the exact-integer route the integer arrays store numbers by). The wider form keeps the
// integers beyond 2^53 that a double would round.
uint64_t truncatedBits64(double value);
uint64_t truncatedBits64(long double value);

// Inline, so that reading integers back from a view or an array (a loop of getInt32 calls) costs
// no call per value.
inline uint64_t NumberValue::bits64() const
{
    return isFloatingPoint() ? truncatedBits64(m_double) : m_uint;
}

} // namespace zyl
