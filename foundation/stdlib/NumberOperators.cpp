#include "foundation/stdlib/NumberOperators.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zyl {

namespace {

constexpr double kInt64Range = 9223372036854775808.0;
constexpr long long kInt64Min = std::numeric_limits<long long>::min();

// The integer of an "Int" number within the signed 64-bit range; an unsigned one beyond it takes
// part by its double value, as it cannot be one of the arithmetic's integers.
std::optional<long long> exactIntegerOf(const Number& n)
{
    if (numberKind(*n) != NumberKind::Int)
        return std::nullopt;
    if (n->objCType()[0] == 'Q'
        && n->unsignedLongLongValue()
            > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        return std::nullopt;
    return n->longLongValue();
}

detail::Operand operandOf(const Number& n)
{
    return { n->doubleValue(), exactIntegerOf(n) };
}

Number toNumber(const std::variant<long long, double>& result)
{
    if (auto* integer = std::get_if<long long>(&result))
        return makeInteger(*integer);
    return makeDouble(std::get<double>(result));
}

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

Number makeInteger(long long value)
{
    return NSNumber::numberWithLongLong(value);
}
Number makeDouble(double value)
{
    return NSNumber::numberWithDouble(value);
}
Number makeFloat(float value)
{
    return NSNumber::numberWithFloat(value);
}

double zylNumericValue(const Number& n)
{
    return n ? n->doubleValue() : 0;
}

std::optional<double> zylNumericValue(const Any& value)
{
    switch (value.kind()) {
    case Kind::Int:
    case Kind::UInt:
    case Kind::Float:
    case Kind::Double:
        return value.numberAsDouble();
    default:
        break;
    }
    if (auto* number = dynamic_cast<const NSNumber*>(value.objectPointer()))
        return number->doubleValue();
    return std::nullopt;
}

namespace detail {

std::variant<long long, double> arithmetic(Operand a, Operand b, Arith op)
{
    if (a.integer && b.integer) {
        long long out;
        if (integerOp(*a.integer, *b.integer, op, out))
            return out;
    }
    return doubleOp(a.value, b.value, op);
}

std::optional<long long> exactQuotient(double dividend, double divisor)
{
    double q = dividend / divisor;
    if (divisor != 0 && std::fmod(dividend, divisor) == 0 && q >= -kInt64Range && q < kInt64Range)
        return static_cast<long long>(q);
    return std::nullopt;
}

Number arithmetic(const Number& a, const Number& b, Arith op)
{
    return toNumber(arithmetic(operandOf(a), operandOf(b), op));
}

Number arithmeticInteger(const Number& a, long long b, bool fitsInt64, double bAsDouble, Arith op)
{
    return toNumber(arithmetic(operandOf(a), { bAsDouble, fitsInt64 ? std::optional(b) : std::nullopt }, op));
}

Number arithmeticDouble(const Number& a, double b, Arith op)
{
    return makeDouble(doubleOp(a->doubleValue(), b, op));
}

Number divide(double dividend, double divisor)
{
    if (divisor == 0)
        return makeDouble(dividend < 0 ? -std::numeric_limits<double>::infinity()
                                       : std::numeric_limits<double>::infinity());
    if (auto whole = exactQuotient(dividend, divisor))
        return makeInteger(*whole);
    return makeDouble(dividend / divisor);
}

Number remainder(const Number& a, const Number& b)
{
    NumberKind ka = numberKind(*a), kb = numberKind(*b);
    auto ia = exactIntegerOf(a), ib = exactIntegerOf(b);
    if (ia && ib)
        return integerRemainder(*ia, *ib);
    if (ka == NumberKind::Float && kb == NumberKind::Float)
        return makeFloat(std::fmod(a->floatValue(), b->floatValue()));
    return makeDouble(std::fmod(a->doubleValue(), b->doubleValue()));
}

Number remainderInteger(const Number& a, long long b, bool fitsInt64, double bAsDouble)
{
    auto ia = exactIntegerOf(a);
    if (ia && fitsInt64)
        return integerRemainder(*ia, b);
    if (ia)
        // A divisor beyond the signed range is larger than any dividend's magnitude but the smallest.
        return *ia == kInt64Min ? makeDouble(std::fmod(a->doubleValue(), bAsDouble)) : makeInteger(*ia);
    return makeDouble(std::fmod(a->doubleValue(), bAsDouble));
}

Number remainderFloating(const Number& a, double b, bool isFloat)
{
    if (isFloat && numberKind(*a) == NumberKind::Float)
        return makeFloat(std::fmod(a->floatValue(), static_cast<float>(b)));
    return makeDouble(std::fmod(a->doubleValue(), b));
}

} // namespace detail

Number operator+(const Number& a, const Number& b)
{
    return detail::arithmetic(a, b, detail::Arith::Add);
}
Number operator-(const Number& a, const Number& b)
{
    return detail::arithmetic(a, b, detail::Arith::Sub);
}
Number operator*(const Number& a, const Number& b)
{
    return detail::arithmetic(a, b, detail::Arith::Mul);
}
Number operator+(const Number& a, Float b)
{
    return detail::arithmeticDouble(a, b, detail::Arith::Add);
}
Number operator-(const Number& a, Float b)
{
    return detail::arithmeticDouble(a, b, detail::Arith::Sub);
}
Number operator*(const Number& a, Float b)
{
    return detail::arithmeticDouble(a, b, detail::Arith::Mul);
}
Number operator+(const Number& a, Double b)
{
    return detail::arithmeticDouble(a, b, detail::Arith::Add);
}
Number operator-(const Number& a, Double b)
{
    return detail::arithmeticDouble(a, b, detail::Arith::Sub);
}
Number operator*(const Number& a, Double b)
{
    return detail::arithmeticDouble(a, b, detail::Arith::Mul);
}

Number operator/(const Number& a, const Number& b)
{
    return detail::divide(a->doubleValue(), b->doubleValue());
}
Number operator/(const Number& a, Float b)
{
    return detail::divide(a->doubleValue(), b);
}
Number operator/(const Number& a, Double b)
{
    return detail::divide(a->doubleValue(), b);
}

Number operator%(const Number& a, const Number& b)
{
    return detail::remainder(a, b);
}
Number operator%(const Number& a, Float b)
{
    return detail::remainderFloating(a, b, true);
}
Number operator%(const Number& a, Double b)
{
    return detail::remainderFloating(a, b, false);
}

Number& operator++(Number& a)
{
    return a = a + Int { 1 };
}
Number operator++(Number& a, int)
{
    Number before = a;
    a = a + Int { 1 };
    return before;
}
Number& operator--(Number& a)
{
    return a = a - Int { 1 };
}
Number operator--(Number& a, int)
{
    Number before = a;
    a = a - Int { 1 };
    return before;
}

Number operator<<(const Number& a, const Number& count)
{
    return makeInteger(shift(a->longLongValue(), count->longLongValue(), true));
}
Number operator<<(const Number& a, Int count)
{
    return makeInteger(shift(a->longLongValue(), count, true));
}
Number operator>>(const Number& a, const Number& count)
{
    return makeInteger(shift(a->longLongValue(), count->longLongValue(), false));
}
Number operator>>(const Number& a, Int count)
{
    return makeInteger(shift(a->longLongValue(), count, false));
}
Number unsignedRightShift(const Number& a, const Number& count)
{
    return makeInteger(logicalShift(a->longLongValue(), count->longLongValue()));
}
Number unsignedRightShift(const Number& a, Int count)
{
    return makeInteger(logicalShift(a->longLongValue(), count));
}
Number& unsignedRightShiftAssign(Number& a, const Number& count)
{
    return a = unsignedRightShift(a, count);
}
Number& unsignedRightShiftAssign(Number& a, Int count)
{
    return a = unsignedRightShift(a, count);
}

Number operator&(const Number& a, const Number& b)
{
    return makeInteger(a->longLongValue() & b->longLongValue());
}
Number operator&(const Number& a, Int b)
{
    return makeInteger(a->longLongValue() & b);
}
Number operator&(Int a, const Number& b)
{
    return makeInteger(a & b->longLongValue());
}
Number operator|(const Number& a, const Number& b)
{
    return makeInteger(a->longLongValue() | b->longLongValue());
}
Number operator|(const Number& a, Int b)
{
    return makeInteger(a->longLongValue() | b);
}
Number operator|(Int a, const Number& b)
{
    return makeInteger(a | b->longLongValue());
}
Number operator^(const Number& a, const Number& b)
{
    return makeInteger(a->longLongValue() ^ b->longLongValue());
}
Number operator^(const Number& a, Int b)
{
    return makeInteger(a->longLongValue() ^ b);
}
Number operator^(Int a, const Number& b)
{
    return makeInteger(a ^ b->longLongValue());
}
Number operator~(const Number& a)
{
    return makeInteger(~a->longLongValue());
}
Number andAssign(Number a, Int b)
{
    return a & b;
}
Number orAssign(Number a, Int b)
{
    return a | b;
}
Number xorAssign(Number a, Int b)
{
    return a ^ b;
}

bool equals(const Number& a, const Number& b)
{
    return zylNumericValue(a) == zylNumericValue(b);
}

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
