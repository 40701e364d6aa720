#include "plugins/capture/options/PGOptionValues.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"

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

std::string describeValue(const rt::Object* value)
{
    constexpr size_t kShown = 60;
    if (!value)
        return "nothing";
    auto json = NSJSONSerialization::dataWithJSONObject(value, NSJSONWritingOptions::FragmentsAllowed);
    std::string text = json ? std::move(json.value()) : std::string("a value that is no JSON");
    if (text.size() > kShown) {
        // Cut at a character's start, so the line stays UTF-8.
        size_t end = kShown;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text = text.substr(0, end) + "...";
    }
    return devlog::oneLine(text);
}

void noteIgnoredValue(
    std::string_view who, std::string_view key, const rt::Object* value, std::string_view wanted)
{
    if (!value || dynamic_cast<const NSNull*>(value))
        return;
    devlog::note(std::string(who) + ": option \"" + std::string(key) + "\" is " + describeValue(value)
        + ", which is ignored: it takes " + std::string(wanted));
}

void noteNoCallbackId(std::string_view who, const rt::Object* first)
{
    if (!first || textOf(first))
        return;
    std::string what = dynamic_cast<const NSDictionary*>(first)
        ? "the options came where the callback id goes, so they are not read"
        : "the callback id is " + describeValue(first) + ", which is no callback id";
    devlog::note(std::string(who) + ": " + what
        + ", and the answer reaches no page (exec puts the callback id first; with send, give "
          "[callbackId, options])");
}

} // namespace pgoption
