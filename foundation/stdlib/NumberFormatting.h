// The script number's constructors, conversions, texts (toString with and without a radix,
// valueOf, toFixed, toPrecision, toExponential), type tests, console descriptor, and the parsers
// behind parseInt and parseFloat.
//
// Texts follow the platform's: the standard text of a double keeps its ".0" and writes an exponent
// outside [1e-4, 2^53) ("1e-05", "1e+16"); toPrecision and toExponential write what the platform's
// number formatter writes ("." and no grouping; the shortest decimal digits that read back, rounded
// half to even, then padded with zeros; NaN and Infinity by name); toFixed is printf's "%.nf". Where
// these differ from ECMAScript's texts the script API keeps the platform's.
#pragma once

#include "foundation/stdlib/NumberOperators.h"

#include <optional>
#include <string>

namespace zyl {

// NSNumber.init(_:) and NSNumber.from(_:): a number that stores the value as its machine type.
Number from(Int8 v);
Number from(Int16 v);
Number from(Int32 v);
Number from(Int64 v);
Number from(Int v);
Number from(UInt8 v);
Number from(UInt16 v);
Number from(UInt32 v);
Number from(UInt64 v);
Number from(UInt v);
Number from(Float v);
Number from(Double v);
Number from(Bool v);

// The number's own accessors (fractions truncated toward zero, integers narrowed).
Int toInt(const Number& n);
Int64 toInt64(const Number& n);
Int32 toInt32(const Number& n);
Int16 toInt16(const Number& n);
Int8 toInt8(const Number& n);
UInt toUInt(const Number& n);
UInt64 toUInt64(const Number& n);
UInt32 toUInt32(const Number& n);
UInt16 toUInt16(const Number& n);
UInt8 toUInt8(const Number& n);
Float toFloat(const Number& n);
Double toDouble(const Number& n);

// The standard text of a double ("5.0", "1e-05", "nan") and of a float in single precision.
String standardText(double value);
String standardText(float value);
// The decimal text of an integer.
String decimalText(long long value);
String decimalText(unsigned long long value);
// The decimal text of a whole value within the signed 64-bit range (descriptors write 5.0 as "5");
// nothing for any other value.
std::optional<String> wholeNumberText(double value);

// "Int": decimal; "Bool": "true"/"false"; else the standard text without a trailing ".0".
String toString(const Number& n);
// Radix 2 to 36 (else the empty text); radix 10 keeps ".0"; other radices write the integer part
// exactly and at most 60 truncated fraction digits.
String toString(const Number& n, Int radix);
String toString(const Number& n, const Number& radix);
// toString() with its trailing ".0" kept.
String valueOf(const Number& n);
// printf's "%.nf"; the empty text for a digit count outside 0 to 1100 (printf has no text for a
// negative one, and a count from a script must not make an unbounded text).
String toFixed(const Number& n, Int digits);
String toFixed(const Number& n, const Number& digits);
String toPrecision(const Number& n);
// Exactly p significant digits in decimal notation; the empty text for p outside 1 to 100.
String toPrecision(const Number& n, Int precision);
String toPrecision(const Number& n, const Number& precision);
// Scientific notation with 1 to 20 significant digits and "e+" before the formatter's exponent
// (so a negative exponent reads "e+-4", as the platform writes it).
String toExponential(const Number& n);
// One digit, the point, `digits` digits and a signed exponent ("1.23e+4", "1.23e-4"); the empty
// text for a digit count outside 0 to 100.
String toExponential(const Number& n, Int digits);
String toExponential(const Number& n, const Number& digits);

// Shared by the fixed-width types: the texts of a double through the number formatter.
String precisionText(double value, Int precision);
String exponentialText(double value);
String exponentialText(double value, Int digits);
String fixedText(double value, Int digits);
// Digits of a magnitude in a radix (2 to 36), most significant first.
String radixDigits(unsigned long long magnitude, int radix);

// NSNumber.isFinite(_:): a number (object or native) whose magnitude is below infinity.
bool isFinite(const Any& value);
// NSNumber.isInteger(_:): an integer type, a number object holding an integer exactly, or kind "Int".
bool isInteger(const Any& value);

// The console descriptor {"type": "number/NSNumber" or "boolean", "value": text}.
Any tologJSON(const Number& n);

// The parseInt rule with radix 0 meaning "none given".
Number prase(const String& text, Int radix);
// Whether the trimmed text, past one sign, begins with "0x" and goes on.
bool has0x(const String& text);
// The parseFloat rule: the longest run of "+-0123456789.eE" (up to a second ".") must read whole.
Number parseFloat(const String& text);

} // namespace zyl
