// Keeps the developer log of a fuzz target quiet, remembering only its last line, which a target
// prints when it stops on a finding.
#pragma once

#include "platform/base/NSLog.h"

#include <glib.h>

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

// libvips warns on stderr about every damaged file; a fuzz target hears nothing of it. Idempotent.
inline void quietVipsWarnings()
{
    static bool installed = [] {
        g_log_set_handler(
            "VIPS", G_LOG_LEVEL_MASK, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        return true;
    }();
    (void)installed;
}
