#include "plugins/capture/options/PGOptionValues.h"

#include <algorithm>

namespace pgoption {

std::optional<bool> boolValue(const rt::Object* value)
{
    if (auto* number = numberOf(value))
        return number->boolValue();
    if (auto* text = textOf(value))
        return text->boolValue();
    return std::nullopt;
}

std::optional<int64_t> integerValue(const rt::Object* value)
{
    if (auto* number = numberOf(value)) {
        if (number->isUnsigned() && number->unsignedLongLongValue() > static_cast<uint64_t>(INT64_MAX))
            return INT64_MAX;
        return number->longLongValue();
    }
    if (auto* text = textOf(value))
        return text->integerValue();
    return std::nullopt;
}

std::optional<int32_t> int32Value(const rt::Object* value)
{
    auto integer = integerValue(value);
    if (!integer)
        return std::nullopt;
    return static_cast<int32_t>(std::clamp<int64_t>(*integer, INT32_MIN, INT32_MAX));
}

std::optional<double> doubleValue(const rt::Object* value)
{
    if (auto* number = numberOf(value))
        return number->doubleValue();
    if (auto* text = textOf(value))
        return text->doubleValue();
    return std::nullopt;
}

} // namespace pgoption
