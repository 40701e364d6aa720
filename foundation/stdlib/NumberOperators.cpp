#include "foundation/stdlib/NumberOperators.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zyl {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr long long kInt64Min = std::numeric_limits<long long>::min();

bool isInt(const Number& n) { return numberKind(*n) == NumberKind::Int; }

bool integerOp(long long a, long long b, detail::Arith op, long long& out)
{
    switch (op) {
    case detail::Arith::Add:
        return !__builtin_add_overflow(a, b, &out);
    case detail::Arith::Sub:
        return !__builtin_sub_overflow(a, b, &out);
    case detail::Arith::Mul:
        return !__builtin_mul_overflow(a, b, &out);
    }
    return false;
}

double doubleOp(double a, double b, detail::Arith op)
{
    switch (op) {
    case detail::Arith::Add:
        return a + b;
    case detail::Arith::Sub:
        return a - b;
    case detail::Arith::Mul:
        return a * b;
    }
    return 0;
}

// The integer remainder without the two cases C++ leaves undefined.
Number integerRemainder(long long a, long long b)
{
    if (b == 0)
        return makeDouble(std::numeric_limits<double>::quiet_NaN());
    if (b == -1)
        return makeInteger(0);
    return makeInteger(a % b);
}

long long shiftLeft(long long v, long long c)
{
    return static_cast<long long>(static_cast<unsigned long long>(v) << c);
}

long long shift(long long v, long long c, bool left)
{
    if (c < 0) {
        if (c <= -64)
            return left ? (v < 0 ? -1 : 0) : 0;
        return left ? v >> -c : shiftLeft(v, -c);
    }
    if (c >= 64)
        return left ? 0 : (v < 0 ? -1 : 0);
    return left ? shiftLeft(v, c) : v >> c;
}

long long logicalShift(long long v, long long c)
{
    if (v < 0 || c >= 64 || c <= -64)
        return 0;
    if (c < 0)
        return shiftLeft(v, -c);
    return static_cast<long long>(static_cast<unsigned long long>(v) >> c);
}

} // namespace

NumberKind numberKind(const NSNumber& number)
{
    if (number.isBoolean())
        return NumberKind::Bool;
    const char* code = number.objCType();
    if (!code || !code[0] || code[1])
        return NumberKind::Other;
    switch (code[0]) {
    case 'd':
        return NumberKind::Double;
    case 'f':
        return NumberKind::Float;
    case 'i':
    case 'q':
    case 'c':
    case 's':
    case 'C':
    case 'I':
    case 'S':
    case 'Q':
        return NumberKind::Int;
    case 'B':
        return NumberKind::Bool;
    default:
        return NumberKind::Other;
    }
}

std::string originTypeFromNumber(const NSNumber& number)
{
    switch (numberKind(number)) {
    case NumberKind::Int:
        return "Int";
    case NumberKind::Double:
        return "Double";
    case NumberKind::Float:
        return "Float";
    case NumberKind::Bool:
        return "Bool";
    case NumberKind::Other:
        break;
    }
    return "";
}

Number makeInteger(long long value) { return NSNumber::numberWithLongLong(value); }
Number makeDouble(double value) { return NSNumber::numberWithDouble(value); }
Number makeFloat(float value) { return NSNumber::numberWithFloat(value); }

double zylNumericValue(const Number& n) { return n ? n->doubleValue() : 0; }

std::optional<double> zylNumericValue(const Any& value)
{
    if (value.isNumber())
        return value.numberAsDouble();
    if (auto* number = dynamic_cast<const NSNumber*>(value.objectPointer()))
        return number->doubleValue();
    return std::nullopt;
}

namespace detail {

Number arithmetic(const Number& a, const Number& b, Arith op)
{
    if (isInt(a) && isInt(b)) {
        long long out;
        if (integerOp(a->longLongValue(), b->longLongValue(), op, out))
            return makeInteger(out);
    }
    return makeDouble(doubleOp(a->doubleValue(), b->doubleValue(), op));
}

Number arithmeticInteger(const Number& a, long long b, bool fitsInt64, double bAsDouble, Arith op)
{
    if (isInt(a) && fitsInt64) {
        long long out;
        if (integerOp(a->longLongValue(), b, op, out))
            return makeInteger(out);
    }
    return makeDouble(doubleOp(a->doubleValue(), bAsDouble, op));
}

Number arithmeticDouble(const Number& a, double b, Arith op) { return makeDouble(doubleOp(a->doubleValue(), b, op)); }

Number divide(double dividend, double divisor)
{
    if (divisor == 0)
        return makeDouble(dividend < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    double q = dividend / divisor;
    double r = std::fmod(dividend, divisor);
    if (r == 0 && q >= -kTwoTo63 && q < kTwoTo63)
        return makeInteger(static_cast<long long>(q));
    return makeDouble(q);
}

Number remainder(const Number& a, const Number& b)
{
    NumberKind ka = numberKind(*a), kb = numberKind(*b);
    if (ka == NumberKind::Int && kb == NumberKind::Int)
        return integerRemainder(a->longLongValue(), b->longLongValue());
    if (ka == NumberKind::Float && kb == NumberKind::Float)
        return makeFloat(std::fmod(a->floatValue(), b->floatValue()));
    return makeDouble(std::fmod(a->doubleValue(), b->doubleValue()));
}

Number remainderInteger(const Number& a, long long b, bool fitsInt64, double bAsDouble)
{
    if (isInt(a) && fitsInt64)
        return integerRemainder(a->longLongValue(), b);
    if (isInt(a))
        // A divisor beyond the signed range is larger than any dividend's magnitude but the smallest.
        return a->longLongValue() == kInt64Min ? makeDouble(std::fmod(a->doubleValue(), bAsDouble)) : makeInteger(a->longLongValue());
    return makeDouble(std::fmod(a->doubleValue(), bAsDouble));
}

Number remainderFloating(const Number& a, double b, bool isFloat)
{
    if (isFloat && numberKind(*a) == NumberKind::Float)
        return makeFloat(std::fmod(a->floatValue(), static_cast<float>(b)));
    return makeDouble(std::fmod(a->doubleValue(), b));
}

} // namespace detail

Number operator+(const Number& a, const Number& b) { return detail::arithmetic(a, b, detail::Arith::Add); }
Number operator-(const Number& a, const Number& b) { return detail::arithmetic(a, b, detail::Arith::Sub); }
Number operator*(const Number& a, const Number& b) { return detail::arithmetic(a, b, detail::Arith::Mul); }
Number operator+(const Number& a, Float b) { return detail::arithmeticDouble(a, b, detail::Arith::Add); }
Number operator-(const Number& a, Float b) { return detail::arithmeticDouble(a, b, detail::Arith::Sub); }
Number operator*(const Number& a, Float b) { return detail::arithmeticDouble(a, b, detail::Arith::Mul); }
Number operator+(const Number& a, Double b) { return detail::arithmeticDouble(a, b, detail::Arith::Add); }
Number operator-(const Number& a, Double b) { return detail::arithmeticDouble(a, b, detail::Arith::Sub); }
Number operator*(const Number& a, Double b) { return detail::arithmeticDouble(a, b, detail::Arith::Mul); }

Number operator/(const Number& a, const Number& b) { return detail::divide(a->doubleValue(), b->doubleValue()); }
Number operator/(const Number& a, Float b) { return detail::divide(a->doubleValue(), b); }
Number operator/(const Number& a, Double b) { return detail::divide(a->doubleValue(), b); }

Number operator%(const Number& a, const Number& b) { return detail::remainder(a, b); }
Number operator%(const Number& a, Float b) { return detail::remainderFloating(a, b, true); }
Number operator%(const Number& a, Double b) { return detail::remainderFloating(a, b, false); }

Number& operator++(Number& a) { return a = a + Int { 1 }; }
Number operator++(Number& a, int)
{
    Number before = a;
    a = a + Int { 1 };
    return before;
}
Number& operator--(Number& a) { return a = a - Int { 1 }; }
Number operator--(Number& a, int)
{
    Number before = a;
    a = a - Int { 1 };
    return before;
}

Number operator<<(const Number& a, const Number& count) { return makeInteger(shift(a->longLongValue(), count->longLongValue(), true)); }
Number operator<<(const Number& a, Int count) { return makeInteger(shift(a->longLongValue(), count, true)); }
Number operator>>(const Number& a, const Number& count) { return makeInteger(shift(a->longLongValue(), count->longLongValue(), false)); }
Number operator>>(const Number& a, Int count) { return makeInteger(shift(a->longLongValue(), count, false)); }
Number unsignedRightShift(const Number& a, const Number& count) { return makeInteger(logicalShift(a->longLongValue(), count->longLongValue())); }
Number unsignedRightShift(const Number& a, Int count) { return makeInteger(logicalShift(a->longLongValue(), count)); }
Number& unsignedRightShiftAssign(Number& a, const Number& count) { return a = unsignedRightShift(a, count); }
Number& unsignedRightShiftAssign(Number& a, Int count) { return a = unsignedRightShift(a, count); }

Number operator&(const Number& a, const Number& b) { return makeInteger(a->longLongValue() & b->longLongValue()); }
Number operator&(const Number& a, Int b) { return makeInteger(a->longLongValue() & b); }
Number operator&(Int a, const Number& b) { return makeInteger(a & b->longLongValue()); }
Number operator|(const Number& a, const Number& b) { return makeInteger(a->longLongValue() | b->longLongValue()); }
Number operator|(const Number& a, Int b) { return makeInteger(a->longLongValue() | b); }
Number operator|(Int a, const Number& b) { return makeInteger(a | b->longLongValue()); }
Number operator^(const Number& a, const Number& b) { return makeInteger(a->longLongValue() ^ b->longLongValue()); }
Number operator^(const Number& a, Int b) { return makeInteger(a->longLongValue() ^ b); }
Number operator^(Int a, const Number& b) { return makeInteger(a ^ b->longLongValue()); }
Number operator~(const Number& a) { return makeInteger(~a->longLongValue()); }
Number andAssign(Number a, Int b) { return a & b; }
Number orAssign(Number a, Int b) { return a | b; }
Number xorAssign(Number a, Int b) { return a ^ b; }

bool equals(const Number& a, const Number& b) { return zylNumericValue(a) == zylNumericValue(b); }

bool equals(const Number& a, const Any& b)
{
    auto v = zylNumericValue(b);
    return v && zylNumericValue(a) == *v;
}

bool lessThan(const Number& a, const Any& b)
{
    auto v = zylNumericValue(b);
    return v && zylNumericValue(a) < *v;
}
bool lessThanOrEqual(const Number& a, const Any& b)
{
    auto v = zylNumericValue(b);
    return v && zylNumericValue(a) <= *v;
}
bool greaterThan(const Number& a, const Any& b)
{
    auto v = zylNumericValue(b);
    return v && zylNumericValue(a) > *v;
}
bool greaterThanOrEqual(const Number& a, const Any& b)
{
    auto v = zylNumericValue(b);
    return v && zylNumericValue(a) >= *v;
}

} // namespace zyl
