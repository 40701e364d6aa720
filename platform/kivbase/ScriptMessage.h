// A page call's message text as the page library writes it: JSON.stringify([feature, method, args]),
// so `["feature","method",[...]]` with no space between the parts. Every synchronous call waits on its
// reading, and reading it as a general document builds an array for the whole message and a text for
// each name only to take them apart again; a message of that usual shape is read straight into its
// parts here. Whatever else comes is read by the general JSON reader as before.
#pragma once

#include "platform/base/NSArray.h"

#include <optional>
#include <string>
#include <string_view>

struct ScriptMessageParts final {
    std::string_view feature; // the bytes in the text: printable ASCII, no escapes, never empty
    std::string_view method; //  the same
    rt::Ref<NSArray> arguments;
};

// The short arguments read last and their text. A page repeats the same call (a poll of its window,
// a setting read again), and arguments are immutable, so the same text is answered with the same
// arrays instead of being read again. Long arguments are not kept: they would stay alive until the
// next call.
struct ScriptArgumentsMemo final {
    static constexpr size_t kLongestText = 256;
    std::string text;
    rt::Ref<NSArray> arguments;
};

// The parts of `text` when it is a message of the usual shape whose names are printable ASCII
// written without escapes; they are then exactly what the general reader makes of it. Nothing for
// any other text, which may still be a message the general reader takes. With a memo, arguments of
// the same text as the last ones read through it are those same arguments.
std::optional<ScriptMessageParts> readUsualScriptMessage(
    std::string_view text, ScriptArgumentsMemo* memo = nullptr);
