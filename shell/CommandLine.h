// The program's command line; usage() lists every option, one line each.
#pragma once

#include <optional>
#include <span>
#include <string>

struct CommandLine final {
    std::string appFolder;
    std::string dataFolder;
    bool exitOnIdle { false };
    std::optional<double> timeoutSeconds;
    // How long one page script may hold the main thread; nothing for no limit.
    std::optional<double> scriptLimitSeconds { 10 };
    std::string snapshotPath;
    // --help or -h: print usage() and end; the other arguments are not looked at.
    bool showHelp { false };

    // Nothing for bad arguments; `error` says what is wrong.
    static std::optional<CommandLine> parse(std::span<const char* const> arguments, const std::string& defaultApp,
        std::string& error);
    static const char* usage();
};
