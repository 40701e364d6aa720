#include "foundation/stdlib/NumberFormatting.h"

#include <double-conversion/double-to-string.h>
#include <double-conversion/string-to-double.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace zyl {

namespace {

constexpr std::u16string_view kRadixDigits = u"0123456789abcdefghijklmnopqrstuvwxyz";
constexpr double kTwoTo63 = 9223372036854775808.0;

String ascii(std::string_view text)
{
    return String(text.begin(), text.end());
}

// The number formatter's texts: the value's shortest decimal digits (those that read back exactly)
// rounded half to even to the digits asked for, then padded with zeros.
struct DecimalDigits {
    std::string digits; // no leading zeros; "0" for zero
    int point { 1 }; // value = 0.digits * 10^point
    bool negative { false };
};

DecimalDigits shortestDigits(double value)
{
    using double_conversion::DoubleToStringConverter;
    char buffer[32];
    bool sign = false;
    int length = 0, point = 0;
    DoubleToStringConverter::DoubleToAscii(
        value, DoubleToStringConverter::SHORTEST, 0, buffer, sizeof buffer, &sign, &length, &point);
    DecimalDigits d { std::string(buffer, static_cast<size_t>(length)), point, std::signbit(value) };
    if (value == 0)
        d = { "0", 1, std::signbit(value) };
    return d;
}

// Exactly `count` significant digits.
DecimalDigits rounded(DecimalDigits d, int count)
{
    auto wanted = static_cast<size_t>(count);
    if (d.digits.size() <= wanted) {
        d.digits.append(wanted - d.digits.size(), '0');
        return d;
    }
    std::string rest = d.digits.substr(wanted);
    d.digits.resize(wanted);
    bool up = rest[0] > '5'
        || (rest[0] == '5'
            && (rest.find_first_not_of('0', 1) != std::string::npos || (d.digits.back() - '0') % 2 == 1));
    if (up) {
        size_t i = d.digits.size();
        while (i > 0 && d.digits[i - 1] == '9')
            d.digits[--i] = '0';
        if (i == 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.digits.pop_back();
            ++d.point;
        } else {
            ++d.digits[i - 1];
        }
    }
    return d;
}

std::optional<String> nonFiniteText(double value)
{
    if (std::isnan(value))
        return String(u"NaN");
    if (std::isinf(value))
        return String(value > 0 ? u"Infinity" : u"-Infinity");
    return std::nullopt;
}

String exponentText(const DecimalDigits& d, const char* symbol, bool alwaysPoint)
{
    int exponent = d.digits == "0" ? 0 : d.point - 1;
    std::string text = d.negative ? "-" : "";
    text += d.digits[0];
    if (d.digits.size() > 1 || alwaysPoint)
        text += '.';
    text.append(d.digits, 1);
    text += symbol;
    // "e+" is the symbol itself in the plain form, so a negative exponent follows it ("e+-4").
    if (std::string_view(symbol) == "e")
        text += exponent < 0 ? '-' : '+';
    text += std::to_string(std::string_view(symbol) == "e" ? std::abs(exponent) : exponent);
    return ascii(text);
}

// Digits of an integral double of 2^63 or more: the mantissa shifted into 32-bit limbs, then
// repeated division.
String bigIntegerDigits(double integral, int radix)
{
    int exponent = 0;
    double mantissa = std::frexp(integral, &exponent); // integral = mantissa * 2^exponent, 0.5 <= m < 1
    auto bits = static_cast<unsigned long long>(std::ldexp(mantissa, 64));
    int shift = exponent - 64;
    std::vector<uint32_t> limbs(static_cast<size_t>(shift / 32 + 3), 0);
    int limb = shift / 32, offset = shift % 32;
    unsigned __int128 wide = static_cast<unsigned __int128>(bits) << offset;
    for (int i = 0; i < 3; ++i)
        limbs[static_cast<size_t>(limb + i)] = static_cast<uint32_t>(wide >> (32 * i));
    String digits;
    auto nonZero = [&] {
        for (auto l : limbs)
            if (l)
                return true;
        return false;
    };
    while (nonZero()) {
        unsigned long long remainder = 0;
        for (size_t i = limbs.size(); i-- > 0;) {
            unsigned long long current = remainder << 32 | limbs[i];
            limbs[i] = static_cast<uint32_t>(current / static_cast<unsigned>(radix));
            remainder = current % static_cast<unsigned>(radix);
        }
        digits.push_back(kRadixDigits[remainder]);
    }
    return String(digits.rbegin(), digits.rend());
}

String radixText(double value, int radix)
{
    if (value == 0)
        return u"0";
    if (std::isnan(value))
        return u"NaN";
    if (std::isinf(value))
        return value > 0 ? u"Infinity" : u"-Infinity";
    double magnitude = std::fabs(value);
    double integral = std::floor(magnitude);
    String text = integral >= kTwoTo63 ? bigIntegerDigits(integral, radix)
                                       : radixDigits(static_cast<unsigned long long>(integral), radix);
    double fraction = magnitude - integral;
    if (fraction > 0) {
        text.push_back(u'.');
        for (int written = 0; fraction > 0 && written < 60; ++written) {
            double scaled = fraction * radix;
            double digit = std::floor(scaled);
            text.push_back(kRadixDigits[static_cast<size_t>(digit)]);
            fraction = scaled - digit;
        }
    }
    if (value < 0)
        text.insert(text.begin(), u'-');
    return text;
}

bool isSpaceOrTab(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u16string_view trimmed(std::u16string_view text)
{
    while (!text.empty() && isSpaceOrTab(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpaceOrTab(text.back()))
        text.remove_suffix(1);
    return text;
}

char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

double nan()
{
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

Number from(Int8 v)
{
    return NSNumber::numberWithChar(v);
}
Number from(Int16 v)
{
    return NSNumber::numberWithShort(v);
}
Number from(Int32 v)
{
    return NSNumber::numberWithInt(v);
}
Number from(Int64 v)
{
    return NSNumber::numberWithLongLong(v);
}
Number from(Int v)
{
    return NSNumber::numberWithLongLong(v);
}
Number from(UInt8 v)
{
    return NSNumber::numberWithUnsignedChar(v);
}
Number from(UInt16 v)
{
    return NSNumber::numberWithUnsignedShort(v);
}
Number from(UInt32 v)
{
    return NSNumber::numberWithUnsignedInt(v);
}
Number from(UInt64 v)
{
    return NSNumber::numberWithUnsignedLongLong(v);
}
Number from(UInt v)
{
    return NSNumber::numberWithUnsignedLongLong(v);
}
Number from(Float v)
{
    return NSNumber::numberWithFloat(v);
}
Number from(Double v)
{
    return NSNumber::numberWithDouble(v);
}
Number from(Bool v)
{
    return NSNumber::numberWithBool(v);
}

Int toInt(const Number& n)
{
    return n->longValue();
}
Int64 toInt64(const Number& n)
{
    return n->longLongValue();
}
Int32 toInt32(const Number& n)
{
    return n->intValue();
}
Int16 toInt16(const Number& n)
{
    return n->shortValue();
}
Int8 toInt8(const Number& n)
{
    return n->charValue();
}
UInt toUInt(const Number& n)
{
    return n->unsignedLongValue();
}
UInt64 toUInt64(const Number& n)
{
    return n->unsignedLongLongValue();
}
UInt32 toUInt32(const Number& n)
{
    return n->unsignedIntValue();
}
UInt16 toUInt16(const Number& n)
{
    return n->unsignedShortValue();
}
UInt8 toUInt8(const Number& n)
{
    return n->unsignedCharValue();
}
Float toFloat(const Number& n)
{
    return n->floatValue();
}
Double toDouble(const Number& n)
{
    return n->doubleValue();
}

String standardText(double value)
{
    return ascii(formatDouble(value));
}
String standardText(float value)
{
    return ascii(formatFloat(value));
}
String decimalText(long long value)
{
    return ascii(std::to_string(value));
}
String decimalText(unsigned long long value)
{
    return ascii(std::to_string(value));
}

std::optional<String> wholeNumberText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && value >= -kTwoTo63 && value < kTwoTo63)
        return decimalText(static_cast<long long>(value));
    return std::nullopt;
}

namespace {
String integerText(const NSNumber& n)
{
    return n.isUnsigned() ? decimalText(n.unsignedLongLongValue()) : decimalText(n.longLongValue());
}
} // namespace

String toString(const Number& n)
{
    switch (numberKind(*n)) {
    case NumberKind::Int:
        return integerText(*n);
    case NumberKind::Bool:
        return n->boolValue() ? u"true" : u"false";
    default: {
        String text = standardText(n->doubleValue());
        if (text.ends_with(u".0"))
            text.resize(text.size() - 2);
        return text;
    }
    }
}

String valueOf(const Number& n)
{
    switch (numberKind(*n)) {
    case NumberKind::Int:
        return integerText(*n);
    case NumberKind::Bool:
        return n->boolValue() ? u"true" : u"false";
    default:
        return standardText(n->doubleValue());
    }
}

String toString(const Number& n, Int radix)
{
    if (radix < 2 || radix > 36)
        return {};
    double value = n->doubleValue();
    if (value == 0 || !std::isfinite(value))
        return radixText(value, static_cast<int>(radix));
    if (radix == 10)
        return valueOf(n);
    return radixText(value, static_cast<int>(radix));
}

String toString(const Number& n, const Number& radix)
{
    return toString(n, radix->longValue());
}

String radixDigits(unsigned long long magnitude, int radix)
{
    if (magnitude == 0)
        return u"0";
    char16_t buffer[64];
    size_t at = 64;
    while (magnitude) {
        buffer[--at] = kRadixDigits[magnitude % static_cast<unsigned>(radix)];
        magnitude /= static_cast<unsigned>(radix);
    }
    return String(buffer + at, buffer + 64);
}

String fixedText(double value, Int digits)
{
    if (digits < 0 || digits > 1100)
        return {};
    char small[128];
    int length = std::snprintf(small, sizeof small, "%.*f", static_cast<int>(digits), value);
    if (length < 0)
        return {};
    if (static_cast<size_t>(length) < sizeof small)
        return ascii(std::string_view(small, static_cast<size_t>(length)));
    std::string big(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", static_cast<int>(digits), value);
    big.resize(static_cast<size_t>(length));
    return ascii(big);
}

String toFixed(const Number& n, Int digits)
{
    return fixedText(n->doubleValue(), digits);
}
String toFixed(const Number& n, const Number& digits)
{
    return toFixed(n, digits->longValue());
}

String precisionText(double value, Int precision)
{
    if (precision < 1 || precision > 100)
        return {};
    if (auto text = nonFiniteText(value))
        return *text;
    DecimalDigits d = rounded(shortestDigits(value), static_cast<int>(precision));
    std::string text = d.negative ? "-" : "";
    auto count = static_cast<int>(d.digits.size());
    if (d.digits == std::string(d.digits.size(), '0')) {
        text += count > 1 ? "0." + std::string(static_cast<size_t>(count - 1), '0') : "0";
    } else if (d.point <= 0) {
        text += "0." + std::string(static_cast<size_t>(-d.point), '0') + d.digits;
    } else if (d.point >= count) {
        text += d.digits + std::string(static_cast<size_t>(d.point - count), '0');
    } else {
        text += d.digits.substr(0, static_cast<size_t>(d.point)) + "."
            + d.digits.substr(static_cast<size_t>(d.point));
    }
    return ascii(text);
}

String exponentialText(double value)
{
    if (auto text = nonFiniteText(value))
        return *text;
    return exponentText(shortestDigits(value), "e+", false);
}

String exponentialText(double value, Int digits)
{
    if (digits < 0 || digits > 100)
        return {};
    if (auto text = nonFiniteText(value))
        return *text;
    // The pattern "0." + n zeros + "E+0": the point is written even without fraction digits.
    return exponentText(rounded(shortestDigits(value), static_cast<int>(digits) + 1), "e", true);
}

String toPrecision(const Number& n)
{
    return toString(n);
}
String toPrecision(const Number& n, Int precision)
{
    return precisionText(n->doubleValue(), precision);
}
String toPrecision(const Number& n, const Number& precision)
{
    return toPrecision(n, precision->longValue());
}

String toExponential(const Number& n)
{
    return exponentialText(n->doubleValue());
}
String toExponential(const Number& n, Int digits)
{
    return exponentialText(n->doubleValue(), digits);
}
String toExponential(const Number& n, const Number& digits)
{
    return toExponential(n, digits->longValue());
}

bool isFinite(const Any& value)
{
    // Every platform integer and float counts here, not only the comparable ones.
    auto v = value.isNumber() ? value.numberAsDouble() : zylNumericValue(value);
    return v && std::fabs(*v) < std::numeric_limits<double>::infinity();
}

bool isInteger(const Any& value)
{
    if (value.isInteger())
        return true;
    auto* number = dynamic_cast<const NSNumber*>(value.objectPointer());
    if (!number)
        return false;
    if (cast<Int>(value) || cast<UInt>(value))
        return true;
    return numberKind(*number) == NumberKind::Int;
}

Any tologJSON(const Number& n)
{
    String text;
    const char* type = "number/NSNumber";
    switch (numberKind(*n)) {
    case NumberKind::Bool:
        type = "boolean";
        text = toString(n);
        break;
    case NumberKind::Int:
        text = integerText(*n);
        break;
    case NumberKind::Double:
    case NumberKind::Float: {
        double v = n->doubleValue();
        text = wholeNumberText(v).value_or(standardText(v));
        break;
    }
    case NumberKind::Other:
        text = standardText(n->doubleValue());
        break;
    }
    return Any::dictionary(
        { { Any("type"), Any(type) }, { Any("value"), Any(std::move(text)) } }, "Dictionary<String, Any>");
}

bool has0x(const String& text)
{
    std::u16string_view rest = trimmed(text);
    if (!rest.empty() && (rest.front() == u'+' || rest.front() == u'-'))
        rest.remove_prefix(1);
    return rest.size() > 2 && rest[0] == u'0' && lower(rest[1]) == u'x';
}

Number prase(const String& text, Int radix)
{
    std::u16string_view rest = trimmed(text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == u'+' || rest.front() == u'-')) {
        negative = rest.front() == u'-';
        rest.remove_prefix(1);
    }
    bool prefixed = rest.size() > 2 && rest[0] == u'0' && lower(rest[1]) == u'x';
    if (prefixed) {
        if (radix == 10)
            return makeInteger(0);
        rest.remove_prefix(2);
        if (radix == 0)
            radix = 16;
    } else if (radix == 0) {
        radix = 10;
    }
    if (radix < 2 || radix > 36)
        return makeDouble(nan());
    double value = 0;
    bool any = false;
    for (char16_t c : rest) {
        auto position = kRadixDigits.substr(0, static_cast<size_t>(radix)).find(lower(c));
        if (position == std::u16string_view::npos)
            break;
        value = value * static_cast<double>(radix) + static_cast<double>(position);
        any = true;
    }
    if (!any)
        return makeDouble(nan());
    return makeDouble(negative ? -value : value);
}

Number parseFloat(const String& text)
{
    std::u16string_view rest = trimmed(text);
    std::string collected;
    bool point = false;
    for (char16_t c : rest) {
        if (c == u'.') {
            if (point)
                break;
            point = true;
        } else if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'e' || c == u'E')) {
            break;
        }
        collected.push_back(static_cast<char>(c));
    }
    // The whole run must be one decimal number: sign, digits with at most one point, exponent.
    size_t i = 0;
    auto digits = [&] {
        size_t start = i;
        while (i < collected.size() && collected[i] >= '0' && collected[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < collected.size() && (collected[i] == '+' || collected[i] == '-'))
        ++i;
    size_t mantissaDigits = digits();
    if (i < collected.size() && collected[i] == '.') {
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0)
        return makeDouble(nan());
    if (i < collected.size() && (collected[i] == 'e' || collected[i] == 'E')) {
        ++i;
        if (i < collected.size() && (collected[i] == '+' || collected[i] == '-'))
            ++i;
        if (digits() == 0)
            return makeDouble(nan());
    }
    if (i != collected.size() || collected.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return makeDouble(nan());
    using double_conversion::StringToDoubleConverter;
    static const StringToDoubleConverter converter(
        StringToDoubleConverter::ALLOW_TRAILING_JUNK, 0.0, nan(), nullptr, nullptr);
    size_t start = collected[0] == '+' || collected[0] == '-' ? 1 : 0;
    int processed = 0;
    double value = converter.StringToDouble(
        collected.data() + start, static_cast<int>(collected.size() - start), &processed);
    return makeDouble(collected[0] == '-' ? -value : value);
}

} // namespace zyl
