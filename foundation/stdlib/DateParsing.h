// Date texts: which pattern and zone the table of expressions picks for a text, and the instant
// a formatter of that choice reads from the whole text. For the Date members only.
#pragma once

#include "foundation/core/Any.h"
#include "platform/base/NSDateFormatter.h"
#include "platform/base/NSTimeZone.h"

#include <optional>

namespace zyl::dates {

struct Plan {
    // Empty when no row was found: such a formatter reads nothing.
    std::u16string pattern;
    // What the text is read with: the pattern, or for a row that finds one-digit fields the same
    // pattern with fields of one or two digits.
    std::u16string readingPattern;
    rt::Ref<NSTimeZone> zone;
};

// Nothing only when an expression does not compile, which the fixed table never does.
std::optional<Plan> planFor(const String& text);
// A new formatter of the plan with the locale "en_US_POSIX".
rt::Ref<NSDateFormatter> formatterFor(const Plan& plan);
// Seconds since 1970 of the whole text, or nothing.
std::optional<double> read(const String& text);

} // namespace zyl::dates
