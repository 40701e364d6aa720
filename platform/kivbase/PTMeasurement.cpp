#include "platform/kivbase/PTMeasurement.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace {

constexpr double kFailed = -1;

// A whole decimal number text ("12", "-0.5", "1e3"), or NaN.
double decimal(std::string_view text)
{
    if (text.empty() || text[0] == '+')
        return NAN;
    double value = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size())
        return NAN;
    return value;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

double measureText(std::string_view text, double reference)
{
    text = trimmed(text);
    double value = NAN;
    if (text.ends_with('%')) {
        value = decimal(trimmed(text.substr(0, text.size() - 1))) * reference / 100;
    } else if (text.size() >= 2 && ascii::equalsIgnoringCase(text.substr(text.size() - 2), "px")) {
        value = decimal(trimmed(text.substr(0, text.size() - 2)));
    } else {
        value = decimal(text);
    }
    return std::isfinite(value) ? value : kFailed;
}

} // namespace

double PT_Parse_GetMeasurement(const rt::Object* value, double reference)
{
    if (auto* number = dynamic_cast<const NSNumber*>(value)) {
        if (number->isBoolean())
            return kFailed;
        double measured = number->doubleValue();
        return std::isfinite(measured) ? measured : kFailed;
    }
    if (auto* text = dynamic_cast<const NSString*>(value))
        return measureText(text->utf8(), reference);
    return kFailed;
}
