#include "shell/CommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace {

enum class Zero : bool { Refused, Allowed };

constexpr const char* kUsageLine
    = "usage: shellapp [--app DIR] [--data DIR] [--exit-on-idle] [--timeout "
      "SECONDS] [--script-limit SECONDS] "
      "[--snapshot FILE.png] [--microphone FILE] [--record-permission STATE] "
      "[--camera FILE] [--front-camera FILE] [--camera-permission STATE] "
      "[--sensors FILE] [--modules DIR] [--photos DIR] [--photos-permission STATE] "
      "[--help]";

constexpr const char* kOptions
    = "Runs a packaged web application headless; page console lines go to stdout.\n"
      "  --app DIR                the application folder (default: the demo application)\n"
      "  --data DIR               the data directory (default: $XDG_DATA_HOME/shellapp)\n"
      "  --exit-on-idle           end with status 0 once nothing is left to do\n"
      "  --timeout SECONDS        end with status 1 when the time is up, whatever a page is doing\n"
      "  --script-limit SECONDS   stop a page script that runs longer than this (default 10, 0: never)\n"
      "  --snapshot FILE.png      write the key window as a PNG picture when the program ends or times out\n"
      "  --microphone FILE        the audio file the microphone hears, repeated (default: silence)\n"
      "  --record-permission P    granted, denied, ask-grant or ask-deny (not asked yet; the user's\n"
      "                           answer when asked); default ask-grant\n"
      "  --camera FILE            what the back camera sees: a video (looped) or a picture (default:\n"
      "                           no camera)\n"
      "  --front-camera FILE      what the front camera sees, the same way (default: no front camera)\n"
      "  --camera-permission P    granted, denied, restricted, ask-grant, ask-deny (not asked yet; the\n"
      "                           user's answer when asked) or ask (the UI driver answers); default\n"
      "                           ask-grant\n"
      "  --sensors FILE           what the accelerometer and proximity sensor feel, by time\n"
      "  --modules DIR            the compiled typed-script modules to load (default: the\n"
      "                           \"modules\" folder beside the program)\n"
      "  --photos DIR             the folder the photo library is made from at launch (its\n"
      "                           manifest.json, else its files); the folder is only read\n"
      "  --photos-permission P    authorized, limited, denied, restricted, ask-grant, ask-limited,\n"
      "                           ask-deny (not asked yet; the user's answer when asked) or ask\n"
      "                           (the test driver answers); default ask-grant\n"
      "  -h, --help               print this help and end";

// The value a permission option's word stands for; the error lists the words it takes.
template <class Value, size_t N>
ErrorOr<Value> permissionNamed(
    std::string_view option, const std::string& word, const std::pair<std::string_view, Value> (&words)[N])
{
    auto found = std::find_if(
        std::begin(words), std::end(words), [&](const auto& entry) { return entry.first == word; });
    if (found != std::end(words))
        return found->second;
    std::string known;
    for (size_t i = 0; i < N; ++i)
        known += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(words[i].first);
    return Error { std::string(option) + " needs " + known + ", not \"" + word + "\"" };
}

} // namespace

const char* CommandLine::usageLine()
{
    return kUsageLine;
}

const char* CommandLine::usage()
{
    static const std::string text = std::string(kUsageLine) + "\n" + kOptions;
    return text.c_str();
}

ErrorOr<CommandLine> CommandLine::parse(std::span<const char* const> arguments, const std::string& defaultApp)
{
    CommandLine line;
    line.appFolder = defaultApp;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        auto value = [&](std::string_view name) -> ErrorOr<std::string> {
            if (i + 1 >= arguments.size() || std::string_view(arguments[i + 1]).empty())
                return Error { std::string(name) + " needs a value" };
            return std::string(arguments[++i]);
        };
        // A number of seconds up to a year.
        auto seconds = [&](std::string_view name, Zero zero) -> ErrorOr<double> {
            std::string text = TRY(value(name));
            char* end = nullptr;
            double number = std::strtod(text.c_str(), &end);
            bool inRange = zero == Zero::Allowed ? number >= 0 : number > 0;
            if (end == text.c_str() || *end || !std::isfinite(number) || !inRange || number > 86400 * 365) {
                return Error { std::string(name) + " needs "
                    + (zero == Zero::Allowed ? "0 or more" : "a positive number of") + " seconds, not \""
                    + text + "\"" };
            }
            return number;
        };
        if (argument == "--help" || argument == "-h") {
            line.showHelp = true;
            return line;
        }
        if (argument == "--app") {
            line.appFolder = TRY(value(argument));
        } else if (argument == "--data") {
            line.dataFolder = TRY(value(argument));
        } else if (argument == "--exit-on-idle") {
            line.exitOnIdle = true;
        } else if (argument == "--timeout") {
            line.timeoutSeconds = TRY(seconds(argument, Zero::Refused));
        } else if (argument == "--script-limit") {
            double limit = TRY(seconds(argument, Zero::Allowed));
            line.scriptLimitSeconds = limit > 0 ? std::optional(limit) : std::nullopt;
        } else if (argument == "--snapshot") {
            std::string path = TRY(value(argument));
            if (!path.ends_with(".png"))
                return Error { "--snapshot needs a file name ending in .png" };
            line.snapshotPath = std::move(path);
        } else if (argument == "--microphone") {
            line.microphoneFile = TRY(value(argument));
        } else if (argument == "--camera") {
            line.cameraFile = TRY(value(argument));
        } else if (argument == "--front-camera") {
            line.frontCameraFile = TRY(value(argument));
        } else if (argument == "--camera-permission") {
            std::string word = TRY(value(argument));
            using P = CameraPermission;
            static constexpr std::pair<std::string_view, P> kWords[]
                = { { "granted", P::Granted }, { "denied", P::Denied }, { "restricted", P::Restricted },
                      { "ask-grant", P::AskGrants }, { "ask-deny", P::AskDenies }, { "ask", P::Ask } };
            line.cameraPermission = TRY(permissionNamed(argument, word, kWords));
        } else if (argument == "--modules") {
            line.modulesFolder = TRY(value(argument));
        } else if (argument == "--sensors") {
            line.sensorFile = TRY(value(argument));
        } else if (argument == "--record-permission") {
            std::string word = TRY(value(argument));
            using P = RecordPermission;
            static constexpr std::pair<std::string_view, P> kWords[] = { { "granted", P::Granted },
                { "denied", P::Denied }, { "ask-grant", P::AskGrants }, { "ask-deny", P::AskDenies } };
            line.recordPermission = TRY(permissionNamed(argument, word, kWords));
        } else if (argument == "--photos") {
            line.photosFolder = TRY(value(argument));
        } else if (argument == "--photos-permission") {
            std::string word = TRY(value(argument));
            using P = PhotosPermission;
            static constexpr std::pair<std::string_view, P> kWords[]
                = { { "authorized", P::Authorized }, { "limited", P::Limited }, { "denied", P::Denied },
                      { "restricted", P::Restricted }, { "ask-grant", P::AskGrants },
                      { "ask-limited", P::AskLimits }, { "ask-deny", P::AskDenies }, { "ask", P::Ask } };
            line.photosPermission = TRY(permissionNamed(argument, word, kWords));
        } else {
            return Error { "unknown argument \"" + std::string(argument) + "\"" };
        }
    }
    return line;
}
