#include "foundation/binary/NumberValue.h"

#include "foundation/stdlib/NumberOperators.h"
#include "platform/base/NSNumber.h"

#include <double-conversion/double-conversion.h>

#include <charconv>
#include <cstring>
#include <limits>

namespace zyl {

namespace {

// Inside the signed range the cast is exact. Beyond it fmod is exact, and so is adding 2^64 to a
// negative remainder: a double that large is a multiple of 2^11, and so is the sum; a type with 64
// or more bits of precision holds every integer below 2^64.
template <class F> uint64_t lowBitsOfTruncated(F value)
{
    if (!std::isfinite(value))
        return 0;
    F t = std::trunc(value);
    constexpr F two63 = static_cast<F>(9223372036854775808.0L);
    constexpr F two64 = static_cast<F>(18446744073709551616.0L);
    if (t > -two63 && t < two63)
        return static_cast<uint64_t>(static_cast<int64_t>(t));
    F r = std::fmod(t, two64);
    if (r < 0)
        r += two64;
    return r >= two63 ? static_cast<uint64_t>(r - two63) + (uint64_t { 1 } << 63) : static_cast<uint64_t>(r);
}

} // namespace

uint64_t truncatedBits64(double value)
{
    return lowBitsOfTruncated(value);
}

uint64_t truncatedBits64(long double value)
{
    return lowBitsOfTruncated(value);
}

long NumberValue::integerValue() const
{
    if (isFloatingPoint()) {
        if (std::isnan(m_double))
            return 0;
        if (m_double >= 9223372036854775807.0)
            return std::numeric_limits<long>::max();
        if (m_double <= -9223372036854775808.0)
            return std::numeric_limits<long>::min();
        return static_cast<long>(m_double);
    }
    if (m_type == Type::ULongLong && m_uint > static_cast<uint64_t>(std::numeric_limits<long>::max()))
        return std::numeric_limits<long>::max();
    return static_cast<long>(m_int);
}

std::optional<NumberValue> NumberValue::fromAny(const Any& value)
{
    return std::visit(
        [&](const auto& v) -> std::optional<NumberValue> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_arithmetic_v<V>)
                return NumberValue(v);
            else if constexpr (std::is_same_v<V, rt::Id>)
                return fromObject(v.get());
            else
                return std::nullopt;
        },
        value.storage());
}

std::optional<NumberValue> NumberValue::fromObject(const rt::Object* object)
{
    auto* number = dynamic_cast<const NSNumber*>(object);
    if (!number)
        return std::nullopt;
    if (number->isBoolean())
        return NumberValue(number->boolValue());
    switch (number->objCType()[0]) {
    case 'c':
        return NumberValue(number->charValue());
    case 'C':
        return NumberValue(number->unsignedCharValue());
    case 's':
        return NumberValue(number->shortValue());
    case 'S':
        return NumberValue(number->unsignedShortValue());
    case 'i':
        return NumberValue(number->intValue());
    case 'I':
        return NumberValue(number->unsignedIntValue());
    case 'f':
        return NumberValue(number->floatValue());
    case 'd':
        return NumberValue(number->doubleValue());
    case 'Q':
    case 'L':
        return NumberValue(number->unsignedLongLongValue());
    default:
        return number->isFloatingPoint() ? NumberValue(number->doubleValue())
                                         : NumberValue(number->longLongValue());
    }
}

Any NumberValue::toAny() const
{
    switch (m_type) {
    case Type::Char:
        return Any(static_cast<signed char>(m_int));
    case Type::UChar:
        return Any(static_cast<unsigned char>(m_int));
    case Type::Short:
        return Any(static_cast<short>(m_int));
    case Type::UShort:
        return Any(static_cast<unsigned short>(m_int));
    case Type::Int:
        return Any(static_cast<int>(m_int));
    case Type::UInt:
        return Any(static_cast<unsigned int>(m_int));
    case Type::LongLong:
        return Any(static_cast<long long>(m_int));
    case Type::ULongLong:
        return Any(static_cast<unsigned long long>(m_uint));
    case Type::Float:
        return Any(static_cast<float>(m_double));
    case Type::Double:
        return Any(m_double);
    case Type::Bool:
        return Any(m_int != 0);
    }
    return Any();
}

rt::Ref<NSNumber> NumberValue::toObject() const
{
    switch (m_type) {
    case Type::Char:
        return NSNumber::numberWithChar(static_cast<signed char>(m_int));
    case Type::UChar:
        return NSNumber::numberWithUnsignedChar(static_cast<unsigned char>(m_int));
    case Type::Short:
        return NSNumber::numberWithShort(static_cast<short>(m_int));
    case Type::UShort:
        return NSNumber::numberWithUnsignedShort(static_cast<unsigned short>(m_int));
    case Type::Int:
        return NSNumber::numberWithInt(static_cast<int>(m_int));
    case Type::UInt:
        return NSNumber::numberWithUnsignedInt(static_cast<unsigned int>(m_int));
    case Type::LongLong:
        return NSNumber::numberWithLongLong(m_int);
    case Type::ULongLong:
        return NSNumber::numberWithUnsignedLongLong(m_uint);
    case Type::Float:
        return NSNumber::numberWithFloat(static_cast<float>(m_double));
    case Type::Double:
        return NSNumber::numberWithDouble(m_double);
    case Type::Bool:
        return NSNumber::numberWithBool(m_int != 0);
    }
    return NSNumber::numberWithLongLong(0);
}

std::string shortestText(double value, bool singlePrecision)
{
    // The script's layout of shortest digits (decimal from 1e-6 below 1e21), with the platform's
    // "nan"/"inf" and a signed zero.
    using double_conversion::DoubleToStringConverter;
    static const DoubleToStringConverter converter(
        DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN, "inf", "nan", 'e', -6, 21, 0, 0);
    char buffer[64];
    double_conversion::StringBuilder builder(buffer, sizeof buffer);
    if (singlePrecision)
        converter.ToShortestSingle(static_cast<float>(value), &builder);
    else
        converter.ToShortest(value, &builder);
    return builder.Finalize();
}

std::string NumberValue::description() const
{
    if (m_type == Type::ULongLong)
        return std::to_string(m_uint);
    if (!isFloatingPoint())
        return std::to_string(m_int);
    return shortestText(m_double, m_type == Type::Float);
}

namespace {

detail::Operand operandOf(const NumberValue& n)
{
    std::optional<long long> integer;
    if (n.isInteger()
        && (n.type() != NumberValue::Type::ULongLong
            || n.unsignedLongLongValue() <= static_cast<uint64_t>(std::numeric_limits<long long>::max())))
        integer = n.longLongValue();
    return { n.doubleValue(), integer };
}

NumberValue arithmetic(const NumberValue& a, const NumberValue& b, detail::Arith op)
{
    return std::visit(
        [](auto result) { return NumberValue(result); }, detail::arithmetic(operandOf(a), operandOf(b), op));
}

} // namespace

NumberValue operator+(const NumberValue& a, const NumberValue& b)
{
    return arithmetic(a, b, detail::Arith::Add);
}
NumberValue operator-(const NumberValue& a, const NumberValue& b)
{
    return arithmetic(a, b, detail::Arith::Sub);
}
NumberValue operator*(const NumberValue& a, const NumberValue& b)
{
    return arithmetic(a, b, detail::Arith::Mul);
}

NumberValue NumberValue::dividedBy(long divisor) const
{
    if (auto whole = detail::exactQuotient(doubleValue(), static_cast<double>(divisor)))
        return NumberValue(*whole);
    return NumberValue(doubleValue() / static_cast<double>(divisor));
}

bool NumberValue::operator==(const NumberValue& other) const
{
    if (isFloatingPoint() != other.isFloatingPoint())
        return false;
    if (isFloatingPoint())
        return std::memcmp(&m_double, &other.m_double, sizeof m_double) == 0 || m_double == other.m_double;
    return m_uint == other.m_uint && (m_type == Type::ULongLong) == (other.m_type == Type::ULongLong);
}

} // namespace zyl
