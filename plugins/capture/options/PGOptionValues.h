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
#include <string>
#include <string_view>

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

// A page's value as JSON for a line on standard error: on one line, and cut short past 60
// characters, whatever the page sent.
std::string describeValue(const rt::Object* value);
// Tells the person running the program, in one line on standard error, that a page's option
// value was not taken, so what the option would have chosen is the default (or stays as it was):
// `WHO: option "KEY" is VALUE, which is ignored: it takes WANTED`. A missing or null value is no
// mistake and says nothing.
void noteIgnoredValue(
    std::string_view who, std::string_view key, const rt::Object* value, std::string_view wanted);
// Tells the person running the program when a call's callback id (`first`, the call's first
// argument) is no text, so its answer reaches no page: options there came where the callback id
// goes (as `send` with the options alone puts them). Nothing for a text or no argument at all.
void noteNoCallbackId(std::string_view who, const rt::Object* first);

} // namespace pgoption
