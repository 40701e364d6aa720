#include "foundation/stdlib/FixedWidthNumbers.h"

#include <cmath>

namespace zyl {

namespace {

template <class T> T logicalShift(T value, T count)
{
    constexpr T width = sizeof(T) * 8;
    using U = std::make_unsigned_t<T>;
    if (value < 0 || count >= width || count <= -width)
        return 0;
    if (count < 0)
        return static_cast<T>(static_cast<U>(value) << -count);
    return static_cast<T>(static_cast<U>(value) >> count);
}

String signedRadixText(long long v, Int radix)
{
    if (radix < 2 || radix > 36)
        return {};
    if (radix == 10)
        return decimalText(v);
    // The magnitude in unsigned arithmetic, so the smallest value has one too.
    unsigned long long magnitude
        = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    String digits = radixDigits(magnitude, static_cast<int>(radix));
    return v < 0 ? u"-" + digits : digits;
}

Any floatingDescriptor(const char16_t* type, String value)
{
    return Any::dictionary({ { Any("type"), Any(type) }, { Any("subType"), Any("number") },
                               { Any("value"), Any(std::move(value)) } },
        "Dictionary<String, Any>");
}

} // namespace

Int unsignedRightShift(Int value, Int count)
{
    return logicalShift<Int>(value, count);
}
Int32 unsignedRightShift(Int32 value, Int32 count)
{
    return logicalShift<Int32>(value, count);
}

String toFixed(Double v, Int digits)
{
    return fixedText(v, digits);
}
String toFixed(Float v, Int digits)
{
    return fixedText(v, digits);
}
String toString(Double v)
{
    return standardText(v);
}
String toString(Float v)
{
    return standardText(v);
}
String toString(Double v, Int radix)
{
    return toString(from(v), radix);
}
String toString(Float v, Int radix)
{
    return toString(from(static_cast<Double>(v)), radix);
}
String toPrecision(Double v)
{
    return standardText(v);
}
String toPrecision(Float v)
{
    return standardText(v);
}
String toPrecision(Double v, Int precision)
{
    return precisionText(v, precision);
}
String toPrecision(Float v, Int precision)
{
    return precisionText(v, precision);
}
String toExponential(Double v)
{
    return exponentialText(v);
}
String toExponential(Float v)
{
    return exponentialText(v);
}
String toExponential(Double v, Int digits)
{
    return exponentialText(v, digits);
}
String toExponential(Float v, Int digits)
{
    return exponentialText(v, digits);
}
Double bankersRound(Double v)
{
    // Whatever the thread's floating-point rounding mode; a decimal zero has no sign, so -0.4
    // rounds to 0, not -0.
    double r = std::round(v);
    if (std::fabs(r - v) == 0.5 && std::fmod(r, 2.0) != 0)
        r -= std::copysign(1.0, v);
    return r + 0.0;
}

String toFixed(Int v, Int digits)
{
    return fixedText(static_cast<double>(v), digits);
}
String toFixed(UInt v, Int digits)
{
    return fixedText(static_cast<double>(v), digits);
}
String toFixed(Int32 v, Int digits)
{
    return fixedText(v, digits);
}
String toString(Int v)
{
    return decimalText(static_cast<long long>(v));
}
String toString(UInt v)
{
    return decimalText(static_cast<unsigned long long>(v));
}
String toString(Int32 v)
{
    return decimalText(static_cast<long long>(v));
}
String toString(Int v, Int radix)
{
    return signedRadixText(v, radix);
}
String toString(Int32 v, Int radix)
{
    return signedRadixText(v, radix);
}
String toString(UInt v, Int radix)
{
    if (radix < 2 || radix > 36)
        return {};
    return radix == 10 ? toString(v) : radixDigits(v, static_cast<int>(radix));
}
String toPrecision(Int v)
{
    return toString(v);
}
String toPrecision(UInt v)
{
    return toString(v);
}
String toPrecision(Int32 v)
{
    return toString(v);
}
String toPrecision(Int v, Int precision)
{
    return precisionText(static_cast<double>(v), precision);
}
String toPrecision(UInt v, Int precision)
{
    return precisionText(static_cast<double>(v), precision);
}
String toPrecision(Int32 v, Int precision)
{
    return precisionText(v, precision);
}
String toExponential(Int v)
{
    return exponentialText(static_cast<double>(v));
}
String toExponential(UInt v)
{
    return exponentialText(static_cast<double>(v));
}
String toExponential(Int32 v)
{
    return exponentialText(v);
}
String toExponential(Int v, Int digits)
{
    return exponentialText(static_cast<double>(v), digits);
}
String toExponential(UInt v, Int digits)
{
    return exponentialText(static_cast<double>(v), digits);
}
String toExponential(Int32 v, Int digits)
{
    return exponentialText(v, digits);
}

Any tologJSON(Double v)
{
    return floatingDescriptor(u"Double", wholeNumberText(v).value_or(standardText(v)));
}
Any tologJSON(Float v)
{
    return floatingDescriptor(u"Float", wholeNumberText(v).value_or(standardText(v)));
}

Int toSliceIndex(Int index, Int length)
{
    if (index >= 0)
        return index < length ? index : length;
    Int sum;
    if (__builtin_add_overflow(index, length, &sum) || sum < 0)
        return 0;
    return sum;
}

Number toSliceIndex(const Number& index, const Number& length)
{
    return makeInteger(toSliceIndex(index->longValue(), length->longValue()));
}

} // namespace zyl
