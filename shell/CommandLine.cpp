#include "shell/CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

const char* CommandLine::usage()
{
    return "usage: shellapp [--app DIR] [--data DIR] [--exit-on-idle] [--timeout SECONDS] [--snapshot FILE.png]";
}

std::optional<CommandLine> CommandLine::parse(std::span<const char* const> arguments, const std::string& defaultApp,
    std::string& error)
{
    CommandLine line;
    line.appFolder = defaultApp;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        auto value = [&](std::string_view name) -> std::optional<std::string> {
            if (i + 1 >= arguments.size() || std::string_view(arguments[i + 1]).empty()) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            return std::string(arguments[++i]);
        };
        if (argument == "--app") {
            auto folder = value(argument);
            if (!folder)
                return std::nullopt;
            line.appFolder = *folder;
        } else if (argument == "--data") {
            auto folder = value(argument);
            if (!folder)
                return std::nullopt;
            line.dataFolder = *folder;
        } else if (argument == "--exit-on-idle") {
            line.exitOnIdle = true;
        } else if (argument == "--timeout") {
            auto text = value(argument);
            if (!text)
                return std::nullopt;
            char* end = nullptr;
            double seconds = std::strtod(text->c_str(), &end);
            if (end == text->c_str() || *end || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400 * 365) {
                error = "--timeout needs a positive number of seconds, not \"" + *text + "\"";
                return std::nullopt;
            }
            line.timeoutSeconds = seconds;
        } else if (argument == "--snapshot") {
            auto path = value(argument);
            if (!path)
                return std::nullopt;
            if (!path->ends_with(".png")) {
                error = "--snapshot needs a file name ending in .png";
                return std::nullopt;
            }
            line.snapshotPath = *path;
        } else {
            error = "unknown argument \"" + std::string(argument) + "\"";
            return std::nullopt;
        }
    }
    return line;
}
