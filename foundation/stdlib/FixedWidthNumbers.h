// Script members of the platform's fixed-width numbers (Int, UInt, Int32, Float, Double and the
// other integer widths for the console), two size constructors and the slice index rule.
//
// Digit counts, precisions and radices come as an Int or as a number, read by its signed 64-bit
// value. Nothing here has undefined behaviour: ++ and -- on Int wrap around at the ends of the
// range, as the platform's overflow-reporting arithmetic would trap instead.
#pragma once

#include "foundation/stdlib/NumberFormatting.h"
#include "platform/base/Geometry.h"

namespace zyl {

// Prefix and postfix ++ and -- of Float, Double and Int variables.
template <class T>
requires(std::same_as<T, Float> || std::same_as<T, Double> || std::same_as<T, Int>) T& preIncrement(T& v)
{
    if constexpr (std::same_as<T, Int>)
        v = static_cast<Int>(static_cast<UInt>(v) + 1);
    else
        v += 1;
    return v;
}
template <class T>
requires(std::same_as<T, Float> || std::same_as<T, Double> || std::same_as<T, Int>) T& preDecrement(T& v)
{
    if constexpr (std::same_as<T, Int>)
        v = static_cast<Int>(static_cast<UInt>(v) - 1);
    else
        v -= 1;
    return v;
}
template <class T> T postIncrement(T& v)
{
    T before = v;
    preIncrement(v);
    return before;
}
template <class T> T postDecrement(T& v)
{
    T before = v;
    preDecrement(v);
    return before;
}

// >>> and >>>= of Int and Int32: 0 for a negative value or a count beyond the width either way; a
// negative count shifts left.
Int unsignedRightShift(Int value, Int count);
Int32 unsignedRightShift(Int32 value, Int32 count);
inline Int unsignedRightShiftAssign(Int& value, Int count)
{
    return value = unsignedRightShift(value, count);
}
inline Int32 unsignedRightShiftAssign(Int32& value, Int32 count)
{
    return value = unsignedRightShift(value, count);
}

// Float and Double texts. toString() and toPrecision() keep the type's own standard text ("2.0",
// the float 0.1 as "0.1"); toString(radix) follows the number rule (the float widened first).
String toFixed(Double v, Int digits);
String toFixed(Float v, Int digits);
String toString(Double v);
String toString(Float v);
String toString(Double v, Int radix);
String toString(Float v, Int radix);
String toPrecision(Double v);
String toPrecision(Float v);
String toPrecision(Double v, Int precision);
String toPrecision(Float v, Int precision);
String toExponential(Double v);
String toExponential(Float v);
String toExponential(Double v, Int digits);
String toExponential(Float v, Int digits);
// Ties to the even neighbour, on the value's shortest decimal text; a zero result is +0.
Double bankersRound(Double v);

// Int, UInt and Int32 texts; toString(radix) writes every value exactly (Int.min and UInt values
// of 2^63 and more included).
String toFixed(Int v, Int digits);
String toFixed(UInt v, Int digits);
String toFixed(Int32 v, Int digits);
String toString(Int v);
String toString(UInt v);
String toString(Int32 v);
String toString(Int v, Int radix);
String toString(UInt v, Int radix);
String toString(Int32 v, Int radix);
String toPrecision(Int v);
String toPrecision(UInt v);
String toPrecision(Int32 v);
String toPrecision(Int v, Int precision);
String toPrecision(UInt v, Int precision);
String toPrecision(Int32 v, Int precision);
String toExponential(Int v);
String toExponential(UInt v);
String toExponential(Int32 v);
String toExponential(Int v, Int digits);
String toExponential(UInt v, Int digits);
String toExponential(Int32 v, Int digits);

// The forms that take the count as a number.
template <class T>
requires(
    std::same_as<T,
        Int> || std::same_as<T, UInt> || std::same_as<T, Int32> || std::same_as<T, Float> || std::same_as<T, Double>)
    String toFixed(T v, const Number& digits)
{
    return toFixed(v, digits->longValue());
}
template <class T>
requires(
    std::same_as<T,
        Int> || std::same_as<T, UInt> || std::same_as<T, Int32> || std::same_as<T, Float> || std::same_as<T, Double>)
    String toString(T v, const Number& radix)
{
    return toString(v, radix->longValue());
}
template <class T>
requires(
    std::same_as<T,
        Int> || std::same_as<T, UInt> || std::same_as<T, Int32> || std::same_as<T, Float> || std::same_as<T, Double>)
    String toPrecision(T v, const Number& precision)
{
    return toPrecision(v, precision->longValue());
}
template <class T>
requires(
    std::same_as<T,
        Int> || std::same_as<T, UInt> || std::same_as<T, Int32> || std::same_as<T, Float> || std::same_as<T, Double>)
    String toExponential(T v, const Number& digits)
{
    return toExponential(v, digits->longValue());
}

// UInt.init(item:): the number's unsigned value.
inline UInt UIntInit(const Number& item)
{
    return item->unsignedLongValue();
}

// Console descriptors {"type": the type's name, "subType": "number", "value": text}.
template <ScriptInteger T> Any tologJSON(T v)
{
    String value = std::is_signed_v<T> ? decimalText(static_cast<long long>(v))
                                       : decimalText(static_cast<unsigned long long>(v));
    String type;
    for (char c : typeNameOf<T>())
        type.push_back(static_cast<char16_t>(c));
    return Any::dictionary({ { Any("type"), Any(std::move(type)) }, { Any("subType"), Any("number") },
                               { Any("value"), Any(std::move(value)) } },
        "Dictionary<String, Any>");
}
Any tologJSON(Double v);
Any tologJSON(Float v);

// CGSize.init(_:_:) from two Int or two Double values.
inline CGSize CGSizeInit(Int width, Int height)
{
    return { static_cast<double>(width), static_cast<double>(height) };
}
inline CGSize CGSizeInit(Double width, Double height)
{
    return { width, height };
}

// The slice index rule: a negative index counts from the end; the position lies in 0...length.
Int toSliceIndex(Int index, Int length);
Number toSliceIndex(const Number& index, const Number& length);

} // namespace zyl
