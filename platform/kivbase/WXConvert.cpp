#include "platform/kivbase/WXConvert.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CSSColor.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/ExactCast.h"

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
    if (rt::exactCast<NSString>(value.get()))
        return rt::Ref<NSString>(static_cast<NSString*>(value.get()));
    if (auto* n = rt::exactCast<NSNumber>(value.get()))
        return n->stringValueObject();
    if (auto* s = dynamic_cast<NSString*>(value.get()))
        return rt::Ref<NSString>(s);
    if (auto* n = dynamic_cast<const NSNumber*>(value.get()))
        return n->stringValueObject();
    return nullptr;
}

bool WXConvert::convertBOOL(rt::Id value)
{
    if (!value)
        return false;
    if (auto* n = rt::fastCast<NSNumber>(value.get()))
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
    if (text == "transparent")
        return UIColor::clearColor();
    auto color = cg::colorFromCSS(text);
    return color ? UIColor::colorWithCGColor(*color) : nullptr;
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
