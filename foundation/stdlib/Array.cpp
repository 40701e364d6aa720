#include "foundation/stdlib/Array.h"

#include "foundation/stdlib/Globals.h"
#include "foundation/stdlib/JSON.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <unicode/normalizer2.h>

namespace zyl {

namespace array_detail {

bool sameText(const String& a, const String& b)
{
    return a == b || sameName(a, b);
}

String elementText(const Any& value)
{
    if (auto* text = value.string())
        return *text;
    if (value.isNumber() || value.kind() == Kind::Bool) {
        if (auto number = rt::dynamicCast<NSNumber>(toObject(value)))
            return toString(Number(number));
    }
    auto* object = value.objectPointer();
    if (auto* text = dynamic_cast<const NSString*>(object))
        return text->utf16();
    if (auto* number = dynamic_cast<NSNumber*>(object))
        return toString(Number(number));
    if (auto* date = dynamic_cast<const NSDate*>(object))
        return dateTimeString(Date(date->timeIntervalSince1970()));
    return u"[object object]";
}

String sortKey(const Any& value)
{
    String key = JSON::stringify(value).value_or(String());
    bool ascii = true;
    for (char16_t unit : key)
        if (unit >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return key;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return key;
    icu::UnicodeString composed
        = nfc->normalize(icu::UnicodeString(key.data(), static_cast<int32_t>(key.size())), status);
    if (U_FAILURE(status))
        return key;
    return String(composed.getBuffer(), static_cast<size_t>(composed.length()));
}

bool scalarLess(const String& a, const String& b)
{
    size_t count = std::min(a.size(), b.size());
    for (size_t i = 0; i < count; ++i) {
        char16_t x = a[i], y = b[i];
        if (x == y)
            continue;
        // UTF-16 order puts U+E000…U+FFFF after the surrogates; scalar order puts them before.
        auto rank = [](char16_t unit) -> uint32_t {
            return unit >= 0xE000 ? unit - 0x800u : unit >= 0xD800 ? unit + 0x2000u : unit;
        };
        return rank(x) < rank(y);
    }
    return a.size() < b.size();
}

void mergeSortPositions(std::vector<size_t>& order, const std::function<bool(size_t, size_t)>& before)
{
    std::vector<size_t> buffer(order.size());
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t low = 0; low < order.size(); low += 2 * width) {
            size_t middle = std::min(low + width, order.size());
            size_t high = std::min(low + 2 * width, order.size());
            size_t left = low, right = middle, out = low;
            // The right one goes first only when it must: equal and unseparated stay in order.
            while (left < middle && right < high)
                buffer[out++] = before(order[right], order[left]) ? order[right++] : order[left++];
            while (left < middle)
                buffer[out++] = order[left++];
            while (right < high)
                buffer[out++] = order[right++];
        }
        order.swap(buffer);
    }
}

bool isArrayValue(const Any& value)
{
    return value.arrayStorage() || dynamic_cast<const NSArray*>(value.objectPointer());
}

std::vector<Any> arrayElements(const Any& value)
{
    if (auto* storage = value.arrayStorage())
        return storage->items;
    return detail::elementsOfArrayObject(value.objectPointer()).value_or(std::vector<Any> {});
}

std::vector<Any> flatten(std::vector<Any> values, Int depth)
{
    if (depth <= 0)
        return values;
    // An explicit stack instead of recursion: arrays nested however deep cannot exhaust the thread's.
    struct Level {
        std::vector<Any> items;
        size_t next;
        Int depth;
    };
    std::vector<Any> out;
    std::vector<Level> stack;
    stack.push_back({ std::move(values), 0, depth });
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.items.size()) {
            stack.pop_back();
            continue;
        }
        Any item = std::move(level.items[level.next++]);
        if (level.depth > 0 && isArrayValue(item)) {
            Int inner = level.depth - 1;
            stack.push_back({ arrayElements(item), 0, inner });
        } else {
            out.push_back(std::move(item));
        }
    }
    return out;
}

} // namespace array_detail

bool ArrayIsArray(const std::optional<Any>& value)
{
    return value && array_detail::isArrayValue(*value);
}

String join(const std::vector<String>& texts, const String& separator)
{
    String out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += separator;
        out += texts[i];
    }
    return out;
}

} // namespace zyl
