// The program's command line:
//     shellapp [--app DIR] [--data DIR] [--exit-on-idle] [--timeout SECONDS] [--snapshot FILE.png]
#pragma once

#include <optional>
#include <span>
#include <string>

struct CommandLine final {
    std::string appFolder;
    std::string dataFolder;
    bool exitOnIdle { false };
    std::optional<double> timeoutSeconds;
    std::string snapshotPath;

    // Nothing for bad arguments; `error` says what is wrong.
    static std::optional<CommandLine> parse(std::span<const char* const> arguments, const std::string& defaultApp,
        std::string& error);
    static const char* usage();
};
