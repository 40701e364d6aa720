#include "platform/kivbase/WXConvert.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

std::string trimmed(std::string text)
{
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

using ascii::lowered;

// The decimal number a text starts with ("12px" reads 12); nothing when it starts with none or
// reads as infinite or not a number.
std::optional<double> leadingNumber(const std::string& text)
{
    std::string t = trimmed(text);
    const char* begin = t.c_str();
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value))
        return std::nullopt;
    // strtod also reads hexadecimal forms, which a style value never means.
    if (t.find_first_of("xX") < static_cast<size_t>(end - begin))
        return std::nullopt;
    return value;
}

std::optional<double> numberOf(const rt::Id& value)
{
    // A number that is not a number reads as none at all, as such a text does.
    if (auto* n = dynamic_cast<const NSNumber*>(value.get()))
        return std::isnan(n->doubleValue()) ? std::nullopt : std::optional<double>(n->doubleValue());
    if (auto* s = dynamic_cast<const NSString*>(value.get()))
        return leadingNumber(s->utf8());
    return std::nullopt;
}

rt::Ref<UIColor> hexColor(const std::string& hex)
{
    std::vector<int> digits;
    for (char c : hex) {
        int d = ascii::hexValue(c);
        if (d < 0)
            return nullptr;
        digits.push_back(d);
    }
    auto channel = [&](size_t i, size_t width) {
        return width == 1 ? (digits[i] * 17) / 255.0 : (digits[i] * 16 + digits[i + 1]) / 255.0;
    };
    switch (digits.size()) {
    case 3:
        return UIColor::colorWithRed(channel(0, 1), channel(1, 1), channel(2, 1), 1);
    case 6:
        return UIColor::colorWithRed(channel(0, 2), channel(2, 2), channel(4, 2), 1);
    case 8:
        return UIColor::colorWithRed(channel(0, 2), channel(2, 2), channel(4, 2), channel(6, 2));
    default:
        return nullptr;
    }
}

// "rgb(…)" or "rgba(…)" arguments: three channels 0–255 and, for rgba, an alpha 0–1.
rt::Ref<UIColor> functionalColor(const std::string& text)
{
    bool withAlpha = text.starts_with("rgba(");
    if (!withAlpha && !text.starts_with("rgb("))
        return nullptr;
    if (!text.ends_with(")"))
        return nullptr;
    std::string inner = text.substr(withAlpha ? 5 : 4, text.size() - (withAlpha ? 6 : 5));
    std::vector<double> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = inner.find(',', start);
        std::string part
            = trimmed(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        double value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || !std::isfinite(value))
            return nullptr;
        parts.push_back(value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() != (withAlpha ? 4u : 3u))
        return nullptr;
    auto clamp = [](double v, double high) { return std::clamp(v, 0.0, high); };
    return UIColor::colorWithRed(clamp(parts[0], 255) / 255, clamp(parts[1], 255) / 255,
        clamp(parts[2], 255) / 255, withAlpha ? clamp(parts[3], 1) : 1.0);
}

} // namespace

RT_IMPLEMENT(WXConvert)
{
    cls.classMethod<&WXConvert::convertNSString>("NSString:");
    cls.classMethod<&WXConvert::convertBOOL>("BOOL:");
    cls.classMethod<&WXConvert::convertCGFloat>("CGFloat:");
    cls.classMethod<&WXConvert::convertNSInteger>("NSInteger:");
    cls.classMethod<&WXConvert::convertUIColor>("UIColor:");
}

RT_IMPLEMENT(JZKivConvert) { }

namespace {
// The platform's number class answers numberFromValue: as a category method.
const bool g_numberCategory
    = rt::addClassFunction<&numberFromValue>(NSNumber::staticClass(), "numberFromValue:");
} // namespace

rt::Ref<NSString> WXConvert::convertNSString(rt::Id value)
{
    if (auto* s = dynamic_cast<NSString*>(value.get()))
        return rt::Ref<NSString>(s);
    if (auto* n = dynamic_cast<const NSNumber*>(value.get()))
        return n->stringValueObject();
    return nullptr;
}

bool WXConvert::convertBOOL(rt::Id value)
{
    if (auto* n = dynamic_cast<const NSNumber*>(value.get()))
        return n->boolValue();
    if (auto* s = dynamic_cast<const NSString*>(value.get())) {
        std::string text = lowered(trimmed(s->utf8()));
        if (text == "true" || text == "yes")
            return true;
        auto number = leadingNumber(text);
        return number && *number != 0;
    }
    return false;
}

double WXConvert::convertCGFloat(rt::Id value)
{
    return numberOf(value).value_or(0);
}

long WXConvert::convertNSInteger(rt::Id value)
{
    double number = numberOf(value).value_or(0);
    if (number >= 9.2233720368547758e18)
        return std::numeric_limits<long>::max();
    if (number <= -9.2233720368547758e18)
        return std::numeric_limits<long>::min();
    return static_cast<long>(number);
}

rt::Ref<UIColor> WXConvert::convertUIColor(rt::Id value)
{
    auto* s = dynamic_cast<const NSString*>(value.get());
    if (!s)
        return nullptr;
    std::string text = lowered(trimmed(s->utf8()));
    if (text.starts_with("#"))
        return hexColor(text.substr(1));
    if (text == "transparent")
        return UIColor::clearColor();
    if (auto color = functionalColor(text))
        return color;
    static const std::pair<const char*, unsigned> named[] = {
        { "black", 0x000000 },
        { "white", 0xffffff },
        { "red", 0xff0000 },
        { "green", 0x008000 },
        { "blue", 0x0000ff },
        { "yellow", 0xffff00 },
        { "gray", 0x808080 },
        { "grey", 0x808080 },
        { "orange", 0xffa500 },
        { "purple", 0x800080 },
    };
    for (auto& [name, rgb] : named)
        if (text == name)
            return UIColor::colorWithRed(
                ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1);
    return nullptr;
}

rt::Ref<NSNumber> numberFromValue(rt::Id value)
{
    if (auto* n = dynamic_cast<NSNumber*>(value.get()))
        return rt::Ref<NSNumber>(n);
    auto* s = dynamic_cast<const NSString*>(value.get());
    if (!s)
        return nullptr;
    std::string text = trimmed(s->utf8());
    if (text.empty())
        return nullptr;
    long long integer = 0;
    auto [intEnd, intError] = std::from_chars(text.data(), text.data() + text.size(), integer);
    if (intError == std::errc() && intEnd == text.data() + text.size())
        return NSNumber::numberWithLongLong(integer);
    double real = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), real);
    if (error == std::errc() && end == text.data() + text.size() && std::isfinite(real))
        return NSNumber::numberWithDouble(real);
    return nullptr;
}
