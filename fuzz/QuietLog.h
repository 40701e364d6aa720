// Keeps the developer log of a fuzz target quiet, remembering only its last line, which a target
// prints when it stops on a finding.
#pragma once

#include "platform/base/NSLog.h"

#include <string>

// The last line logged; the first call installs the quiet sink.
inline const std::string& quietLogLastLine()
{
    static std::string lastLine;
    static bool installed = [] {
        devlog::setSink([](std::string_view text) { lastLine = text; });
        return true;
    }();
    (void)installed;
    return lastLine;
}
