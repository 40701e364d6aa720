// How the capture options read one value of a page's option dictionary. Pages send numbers as
// numbers (booleans among them) but hand-written options carry texts too, so each reading takes
// both; anything else (null, arrays, dictionaries) reads as nothing, and every number is held to
// the field it goes into (NaN counts 0, huge values stop at the field's ends).
#pragma once

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <optional>

namespace pgoption {

// The value as a number or a text, or nothing for a value of any other kind.
inline const NSNumber* numberOf(const rt::Object* value)
{
    return dynamic_cast<const NSNumber*>(value);
}
inline const NSString* textOf(const rt::Object* value)
{
    return dynamic_cast<const NSString*>(value);
}

// The boolean value of a number (non-zero) or a text (NSString::boolValue); nothing otherwise.
std::optional<bool> boolValue(const rt::Object* value);
// The 64-bit integer value of a number (truncated, saturated, NaN 0) or a text (its leading
// decimal number); nothing otherwise.
std::optional<int64_t> integerValue(const rt::Object* value);
// The same held to the 32-bit range.
std::optional<int32_t> int32Value(const rt::Object* value);
// The value of a number or a text as a double (a text's leading decimal number); nothing
// otherwise. May be NaN or infinite: the caller bounds it.
std::optional<double> doubleValue(const rt::Object* value);

} // namespace pgoption
