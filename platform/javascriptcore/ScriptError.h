// What a script failure looks like on the native side. Every operation able to run script code
// returns ErrorOr<T, ScriptError>: a thrown JavaScript exception never leaves this library as a
// bare JSValueRef, it is turned into a ScriptError at the call that caught it.
#pragma once

#include "platform/base/ErrorOr.h"

#include <string>

namespace jsc {

// A JavaScript exception as text: `message` is the exception's own toString ("TypeError: x is not a
// function", or "42" for `throw 42`); the rest comes from the thrown Error's properties when present.
struct ScriptError final {
    std::string message;
    std::string stack;
    int line { 0 };
    std::string sourceURL;
};

} // namespace jsc
