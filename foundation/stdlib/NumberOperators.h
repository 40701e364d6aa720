// The script's number operators on the platform number object: arithmetic that keeps whole numbers
// as 64-bit integers while it can and falls back to doubles, a division that answers infinities
// instead of failing, integer shifts and bitwise operators, and comparisons on doubles.
//
// No operator throws, logs or keeps state, and none has undefined behaviour: an integer overflow
// becomes a double, an integer remainder by zero answers NaN (as the floating-point paths do) and
// the smallest integer's remainder by -1 answers 0.
//
// Equality of two numbers is `equals`/`strictEquals` (and their negations): `==` on two
// `rt::Ref<NSNumber>` keeps meaning identity, as everywhere else in the code base.
#pragma once

#include "foundation/core/Any.h"
#include "platform/base/NSNumber.h"

#include <concepts>
#include <optional>
#include <string>
#include <variant>

namespace zyl {

// The script number.
using Number = rt::Ref<NSNumber>;

// The numeric kind of a number, from its type code; booleans are "Bool" whatever their code.
enum class NumberKind : uint8_t { Int, Double, Float, Bool, Other };
NumberKind numberKind(const NSNumber& number);
// "Int", "Double", "Float", "Bool" or the empty text.
std::string originTypeFromNumber(const NSNumber& number);

// Integer types other than bool.
template <class T>
concept ScriptInteger = std::integral<T> && !std::same_as<T, bool>;

// New numbers of kind "Int", "Double" and "Float".
Number makeInteger(long long value);
Number makeDouble(double value);
Number makeFloat(float value);

// A value that takes part in comparisons with numbers by its double value.
template <class T>
concept ZYLNumberComparableValue = std::same_as<T, Number> || std::same_as<T, Int> || std::same_as<T,
    UInt> || std::same_as<T, Float> || std::same_as<T, Double>;
double zylNumericValue(const Number& n);
inline double zylNumericValue(Int v)
{
    return static_cast<double>(v);
}
inline double zylNumericValue(UInt v)
{
    return static_cast<double>(v);
}
inline double zylNumericValue(Float v)
{
    return v;
}
inline double zylNumericValue(Double v)
{
    return v;
}
// The numeric value of a value of any type that is a ZYLNumberComparableValue: a number object,
// Int, UInt, Float or Double. Other widths (Int32, Int64, UInt8 …) and Bool are not, so they compare
// as any other non-number does.
std::optional<double> zylNumericValue(const Any& value);

namespace detail {
enum class Arith : uint8_t { Add, Sub, Mul };

// One operand of the integer-preserving arithmetic, whatever holds it (a number object, a native
// scalar, the binary types' unboxed number): its double value, and its integer when it is an
// integer number within the signed 64-bit range.
struct Operand {
    double value;
    std::optional<long long> integer;
};
// The integer result when both operands are integers and it fits 64 bits, the double one otherwise.
std::variant<long long, double> arithmetic(Operand a, Operand b, Arith op);
// The quotient as an integer when it is exact and within the signed 64-bit range.
std::optional<long long> exactQuotient(double dividend, double divisor);

Number arithmetic(const Number& a, const Number& b, Arith op);
Number arithmeticInteger(const Number& a, long long b, bool fitsInt64, double bAsDouble, Arith op);
Number arithmeticDouble(const Number& a, double b, Arith op);
Number divide(double dividend, double divisor);
Number remainder(const Number& a, const Number& b);
Number remainderInteger(const Number& a, long long b, bool fitsInt64, double bAsDouble);
Number remainderFloating(const Number& a, double b, bool isFloat);

template <ScriptInteger I> Number arithmeticWith(const Number& a, I b, Arith op)
{
    bool fits = std::is_signed_v<I> || static_cast<unsigned long long>(b) <= 9223372036854775807ULL;
    return arithmeticInteger(a, static_cast<long long>(b), fits, static_cast<double>(b), op);
}
} // namespace detail

// + - * (N, N), (N, Float), (N, Double), (N, any integer).
Number operator+(const Number& a, const Number& b);
Number operator-(const Number& a, const Number& b);
Number operator*(const Number& a, const Number& b);
Number operator+(const Number& a, Float b);
Number operator-(const Number& a, Float b);
Number operator*(const Number& a, Float b);
Number operator+(const Number& a, Double b);
Number operator-(const Number& a, Double b);
Number operator*(const Number& a, Double b);
template <ScriptInteger I> Number operator+(const Number& a, I b)
{
    return detail::arithmeticWith(a, b, detail::Arith::Add);
}
template <ScriptInteger I> Number operator-(const Number& a, I b)
{
    return detail::arithmeticWith(a, b, detail::Arith::Sub);
}
template <ScriptInteger I> Number operator*(const Number& a, I b)
{
    return detail::arithmeticWith(a, b, detail::Arith::Mul);
}

// An integer whenever the quotient is exact and within the 64-bit range; an infinity for a zero
// divisor (its sign from the dividend alone).
Number operator/(const Number& a, const Number& b);
Number operator/(const Number& a, Float b);
Number operator/(const Number& a, Double b);
template <ScriptInteger I> Number operator/(const Number& a, I b)
{
    return detail::divide(a->doubleValue(), static_cast<double>(b));
}

// Integer remainder for two "Int" numbers, Float remainder for two "Float" numbers, else fmod.
Number operator%(const Number& a, const Number& b);
template <ScriptInteger I> Number operator%(const Number& a, I b)
{
    bool fits = std::is_signed_v<I> || static_cast<unsigned long long>(b) <= 9223372036854775807ULL;
    return detail::remainderInteger(a, static_cast<long long>(b), fits, static_cast<double>(b));
}
Number operator%(const Number& a, Float b);
Number operator%(const Number& a, Double b);

// Compound assignments store the result in the variable and answer it.
template <class T> Number& operator+=(Number& a, const T& b)
{
    return a = a + b;
}
template <class T> Number& operator-=(Number& a, const T& b)
{
    return a = a - b;
}
template <class T> Number& operator*=(Number& a, const T& b)
{
    return a = a * b;
}
template <class T> Number& operator/=(Number& a, const T& b)
{
    return a = a / b;
}
template <class T> Number& operator%=(Number& a, const T& b)
{
    return a = a % b;
}

// An integer 1 added or taken away by the addition rule.
Number& operator++(Number& a);
Number operator++(Number& a, int);
Number& operator--(Number& a);
Number operator--(Number& a, int);

// Shifts on the signed 64-bit value without masking the count; the result is always an integer.
Number operator<<(const Number& a, const Number& count);
Number operator<<(const Number& a, Int count);
Number operator>>(const Number& a, const Number& count);
Number operator>>(const Number& a, Int count);
// The unsigned right shift (`>>>`): 0 for a negative value.
Number unsignedRightShift(const Number& a, const Number& count);
Number unsignedRightShift(const Number& a, Int count);
// `>>>=`.
Number& unsignedRightShiftAssign(Number& a, const Number& count);
Number& unsignedRightShiftAssign(Number& a, Int count);

// Bitwise operators on the signed 64-bit values (fractions truncated toward zero).
Number operator&(const Number& a, const Number& b);
Number operator&(const Number& a, Int b);
Number operator&(Int a, const Number& b);
Number operator|(const Number& a, const Number& b);
Number operator|(const Number& a, Int b);
Number operator|(Int a, const Number& b);
Number operator^(const Number& a, const Number& b);
Number operator^(const Number& a, Int b);
Number operator^(Int a, const Number& b);
Number operator~(const Number& a);
// &=, |= and ^= take the number by value and store nothing.
Number andAssign(Number a, Int b);
Number orAssign(Number a, Int b);
Number xorAssign(Number a, Int b);

// == and === (values, not identities); != and !==. A value of any type that is not a number is
// never equal.
bool equals(const Number& a, const Number& b);
bool equals(const Number& a, const Any& b);
inline bool equals(const Any& a, const Number& b)
{
    return equals(b, a);
}
inline bool notEquals(const Any& a, const Number& b)
{
    return !equals(b, a);
}
inline bool strictEquals(const Number& a, const Number& b)
{
    return equals(a, b);
}
inline bool strictEquals(const Number& a, const Any& b)
{
    return equals(a, b);
}
inline bool notEquals(const Number& a, const Number& b)
{
    return !equals(a, b);
}
inline bool notEquals(const Number& a, const Any& b)
{
    return !equals(a, b);
}
inline bool strictNotEquals(const Number& a, const Number& b)
{
    return !equals(a, b);
}
inline bool strictNotEquals(const Number& a, const Any& b)
{
    return !equals(a, b);
}
template <class T>
requires(ZYLNumberComparableValue<T> && !std::same_as<T, Number>) bool strictEquals(T a, const Number& b)
{
    return zylNumericValue(a) == zylNumericValue(b);
}
template <class T>
requires(ZYLNumberComparableValue<T> && !std::same_as<T, Number>) bool strictNotEquals(T a, const Number& b)
{
    return !strictEquals(a, b);
}

template <class T>
requires(ZYLNumberComparableValue<T> && !std::same_as<T, Number>) bool operator==(const Number& a, T b)
{
    return zylNumericValue(a) == zylNumericValue(b);
}
template <class T>
requires(ZYLNumberComparableValue<T> && !std::same_as<T, Number>) bool operator==(T a, const Number& b)
{
    return zylNumericValue(a) == zylNumericValue(b);
}
template <class T>
requires(ZYLNumberComparableValue<T> && !std::same_as<T, Number>) bool operator!=(const Number& a, T b)
{
    return !(a == b);
}
template <class T>
requires(ZYLNumberComparableValue<T> && !std::same_as<T, Number>) bool operator!=(T a, const Number& b)
{
    return !(a == b);
}

// Orderings on doubles; any NaN gives false. A value of any type that is not a number gives false.
template <class A, class B>
requires((std::same_as<A, Number> && ZYLNumberComparableValue<B>)
    || (std::same_as<B, Number> && ZYLNumberComparableValue<A>)) bool
operator<(const A& a, const B& b)
{
    return zylNumericValue(a) < zylNumericValue(b);
}
template <class A, class B>
requires((std::same_as<A, Number> && ZYLNumberComparableValue<B>)
    || (std::same_as<B, Number> && ZYLNumberComparableValue<A>)) bool
operator<=(const A& a, const B& b)
{
    return zylNumericValue(a) <= zylNumericValue(b);
}
template <class A, class B>
requires((std::same_as<A, Number> && ZYLNumberComparableValue<B>)
    || (std::same_as<B, Number> && ZYLNumberComparableValue<A>)) bool
operator>(const A& a, const B& b)
{
    return zylNumericValue(a) > zylNumericValue(b);
}
template <class A, class B>
requires((std::same_as<A, Number> && ZYLNumberComparableValue<B>)
    || (std::same_as<B, Number> && ZYLNumberComparableValue<A>)) bool
operator>=(const A& a, const B& b)
{
    return zylNumericValue(a) >= zylNumericValue(b);
}
bool lessThan(const Number& a, const Any& b);
bool lessThanOrEqual(const Number& a, const Any& b);
bool greaterThan(const Number& a, const Any& b);
bool greaterThanOrEqual(const Number& a, const Any& b);

} // namespace zyl
