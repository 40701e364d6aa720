#include "shell/CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

enum class Zero : bool { Refused, Allowed };

} // namespace

const char* CommandLine::usage()
{
    return "usage: shellapp [OPTION]...\n"
           "Runs a packaged web application headless; page console lines go to stdout.\n"
           "  --app DIR                the application folder (default: the demo application)\n"
           "  --data DIR               the data directory (default: $XDG_DATA_HOME/shellapp)\n"
           "  --exit-on-idle           end with status 0 once nothing is left to do\n"
           "  --timeout SECONDS        end with status 1 when the time is up, whatever a page is doing\n"
           "  --script-limit SECONDS   stop a page script that runs longer than this (default 10, 0: never)\n"
           "  --snapshot FILE.png      write the key window as a PNG picture when the program ends\n"
           "  -h, --help               print this help and end";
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
        // A number of seconds up to a year.
        auto seconds = [&](std::string_view name, Zero zero) -> std::optional<double> {
            auto text = value(name);
            if (!text)
                return std::nullopt;
            char* end = nullptr;
            double number = std::strtod(text->c_str(), &end);
            bool inRange = zero == Zero::Allowed ? number >= 0 : number > 0;
            if (end == text->c_str() || *end || !std::isfinite(number) || !inRange || number > 86400 * 365) {
                error = std::string(name) + " needs "
                    + (zero == Zero::Allowed ? "0 or more" : "a positive number of") + " seconds, not \""
                    + *text + "\"";
                return std::nullopt;
            }
            return number;
        };
        if (argument == "--help" || argument == "-h") {
            line.showHelp = true;
            return line;
        }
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
            auto limit = seconds(argument, Zero::Refused);
            if (!limit)
                return std::nullopt;
            line.timeoutSeconds = *limit;
        } else if (argument == "--script-limit") {
            auto limit = seconds(argument, Zero::Allowed);
            if (!limit)
                return std::nullopt;
            line.scriptLimitSeconds = *limit > 0 ? limit : std::nullopt;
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
