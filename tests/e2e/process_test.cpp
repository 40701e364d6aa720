// shellapp as a process: how it ends (status and time) for pages that never return, for the
// timeout and for signals, and what it says on start-up and for --help. The applications are in
// watchdog/; each run is a real child process, so these tests wait on it in real time.
#include "platform/base/Sanitized_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path kApps = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "watchdog";

// A signal to send once a line has appeared on the child's stdout.
struct SignalAfter final {
    std::string line;
    int signal { 0 };
};

struct Outcome final {
    // The exit status, or -1 when the child did not exit by itself.
    int status { -1 };
    std::string out;
    std::string err;
    // From the start, or from the signal when one was sent.
    double seconds { 0 };
    bool signalled { false };
};

// Runs shellapp with `arguments`; a child still running after `giveUpSeconds` is killed.
Outcome runShellapp(const std::vector<std::string>& arguments,
    const std::optional<SignalAfter>& signal = std::nullopt, double giveUpSeconds = 60)
{
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return {};
    std::vector<std::string> argv { SHELLAPP_PATH };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    for (auto& item : argv)
        raw.push_back(item.data());
    raw.push_back(nullptr);

    auto start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    Outcome outcome;
    std::optional<Clock::time_point> signalledAt;
    pollfd ends[2] { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
    std::string* texts[2] { &outcome.out, &outcome.err };
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration<double>(giveUpSeconds) - (Clock::now() - start);
        if (left.count() <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        if (::poll(ends, 2,
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1)
            < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || !ends[i].revents)
                continue;
            char buffer[4096];
            ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<size_t>(got));
                continue;
            }
            ::close(ends[i].fd);
            ends[i].fd = -1;
            --open;
        }
        if (signal && !signalledAt && outcome.out.find(signal->line + "\n") != std::string::npos) {
            signalledAt = Clock::now();
            ::kill(child, signal->signal);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    auto end = Clock::now();
    for (auto& end : ends) {
        if (end.fd >= 0)
            ::close(end.fd);
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signalled = signalledAt.has_value();
    outcome.seconds = std::chrono::duration<double>(end - signalledAt.value_or(start)).count();
    return outcome;
}

std::string dataFolder(std::string_view name)
{
    auto folder = std::filesystem::path(E2E_WORK_DIR) / (std::string(name) + "-data");
    std::filesystem::remove_all(folder);
    return folder.string();
}

// Whether every line of `wanted` is a line of `text`, in that order.
::testing::AssertionResult hasLinesInOrder(const std::string& text, const std::vector<std::string>& wanted)
{
    size_t from = 0;
    for (auto& line : wanted) {
        size_t at = from;
        for (;;) {
            at = text.find(line, at);
            if (at == std::string::npos)
                return ::testing::AssertionFailure()
                    << "missing (or out of order): " << line << "\n--- output\n"
                    << text;
            bool wholeLine = (at == 0 || text[at - 1] == '\n')
                && (at + line.size() == text.size() || text[at + line.size()] == '\n');
            if (wholeLine)
                break;
            ++at;
        }
        from = at + line.size();
    }
    return ::testing::AssertionSuccess();
}

struct EndCase {
    const char* name;
    const char* app;
    std::vector<std::string> arguments;
    // Given as --timeout (scaled) when above 0.
    double timeout;
    std::optional<SignalAfter> signal;
    int status;
    std::vector<std::string> outLines;
    std::vector<std::string> notInOut;
    std::vector<std::string> errParts;
    std::vector<std::string> notInErr;
};

void PrintTo(const EndCase& endCase, std::ostream* out)
{
    *out << endCase.name;
}

// How soon after its timeout or a signal the program must have ended. The bound tells a program
// that ends on time from one that waits for something else (the give-up time is a minute), so it
// leaves seconds for a loaded machine: tests run two per core. Sanitized builds start and end
// several times slower (the leak check runs at exit); their timeouts are stretched too.
#if ZYL_TEST_SANITIZED
constexpr double kTimeScale = 5;
constexpr double kPromptly = 20;
#else
constexpr double kTimeScale = 1;
constexpr double kPromptly = 5;
#endif

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

const std::string kStopped = "Uncaught Error: the script ran longer than the 1 s limit and was stopped";

const EndCase kEndCases[] = {
    { "LoopingPageEndsAtTheTimeout", "loop_inline", {}, 2, std::nullopt, 1, { "looping" }, {}, {}, {} },
    { "IdlePageEndsAtTheTimeout", "odd_features", {}, 2, std::nullopt, 1, { "page loaded" }, {}, {}, {} },
    { "TermEndsALoopingPage", "loop_inline", {}, 30, SignalAfter { "looping", SIGTERM }, 143, {}, {}, {},
        { "timed out" } },
    { "IntEndsALoopingPage", "loop_inline", {}, 30, SignalAfter { "looping", SIGINT }, 130, {}, {}, {},
        { "timed out" } },
    { "TermEndsAWaitingPage", "odd_features", {}, 0, SignalAfter { "page loaded", SIGTERM }, 143, {}, {}, {},
        { "did not finish" } },
    { "InlineLoopIsStoppedAndTheRunGoesOn", "loop_inline", { "--script-limit", "1", "--exit-on-idle" }, 30,
        std::nullopt, 0, { "looping", kStopped }, {}, {}, {} },
    { "TimerLoopIsStoppedAndLaterTimersRun", "timer_loop", { "--script-limit", "1", "--exit-on-idle" }, 30,
        std::nullopt, 0, { "before the loop", "loop starts", kStopped, "a later timer ran" },
        { "catch ran", "finally ran" }, {}, {} },
    { "FeaturesNoPlugInServesAreNamedAtStartUp", "odd_features", { "--exit-on-idle" }, 30, std::nullopt, 0,
        { "page loaded" }, {},
        { "shellapp: feature \"Ghost\" names the class \"NoSuchClass\", which does not exist\n",
            "shellapp: feature \"Text\" names the class \"NSString\", which is no plug-in\n" },
        { "feature \"Log\"" } },
};

class ShellappEnds : public ::testing::TestWithParam<EndCase> { };

TEST_P(ShellappEnds, WithTheStatusOnTimeAndSaysWhy)
{
    const auto& param = GetParam();
    double timeout = param.timeout * kTimeScale;
    std::vector<std::string> arguments { "--app", (kApps / param.app).string(), "--data",
        dataFolder(param.name) };
    arguments.insert(arguments.end(), param.arguments.begin(), param.arguments.end());
    if (timeout > 0)
        arguments.insert(arguments.end(), { "--timeout", secondsText(timeout) });
    auto outcome = runShellapp(arguments, param.signal, 60 * kTimeScale);

    EXPECT_EQ(outcome.status, param.status) << outcome.err;
    EXPECT_EQ(outcome.signalled, param.signal.has_value()) << outcome.out;
    if (param.signal) {
        EXPECT_LT(outcome.seconds, kPromptly);
    } else if (param.status == 1) {
        // The timeout counts from when the program has started; what starting and ending cost on
        // this machine right now is what a run that does nothing takes.
        double overhead = runShellapp({ "--help" }).seconds;
        EXPECT_GE(outcome.seconds, timeout);
        EXPECT_LT(outcome.seconds, timeout + kPromptly + overhead);
        std::string said = "shellapp: timed out after " + secondsText(timeout) + " s\n";
        EXPECT_NE(outcome.err.find(said), std::string::npos) << said << "--- stderr\n" << outcome.err;
    }
    EXPECT_TRUE(hasLinesInOrder(outcome.out, param.outLines));
    for (auto& text : param.notInOut)
        EXPECT_EQ(outcome.out.find(text), std::string::npos) << text << "\n--- stdout\n" << outcome.out;
    for (auto& text : param.errParts)
        EXPECT_NE(outcome.err.find(text), std::string::npos) << text << "\n--- stderr\n" << outcome.err;
    for (auto& text : param.notInErr)
        EXPECT_EQ(outcome.err.find(text), std::string::npos) << text << "\n--- stderr\n" << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ShellappEnds, ::testing::ValuesIn(kEndCases), [](const auto& info) { return info.param.name; });

// Ending on a signal while a script holds the main thread keeps what storage had answered.
TEST(ShellappData, WhatWasStoredBeforeASignalIsFoundByTheNextRun)
{
    std::vector<std::string> arguments { "--app", (kApps / "store_then_loop").string(), "--data",
        dataFolder("store_then_loop") };
    auto first = runShellapp(arguments, SignalAfter { "stored", SIGTERM });
    ASSERT_TRUE(first.signalled) << first.out << first.err;
    EXPECT_EQ(first.status, 143) << first.err;

    arguments.insert(arguments.end(), { "--exit-on-idle", "--timeout", "30" });
    auto second = runShellapp(arguments);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(hasLinesInOrder(second.out, { "found: stored before the end" }));
}

// Every option the program takes, as the usage names it.
const char* const kOptions[]
    = { "--app", "--data", "--exit-on-idle", "--timeout", "--script-limit", "--snapshot", "--microphone",
          "--record-permission", "--sensors", "--modules", "--photos", "--photos-permission", "--help" };

class ShellappHelp : public ::testing::TestWithParam<std::vector<std::string>> { };

TEST_P(ShellappHelp, ListsEveryOptionOnALineOfItsOwnAndEndsWithZero)
{
    auto outcome = runShellapp(GetParam());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(outcome.out.starts_with("usage: shellapp")) << outcome.out;
    for (const char* option : kOptions) {
        std::regex optionLine(std::string("(^|\\n) +(-[a-z], )?") + option + "( |\\n)");
        EXPECT_TRUE(std::regex_search(outcome.out, optionLine)) << option << "\n--- stdout\n" << outcome.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Spellings, ShellappHelp,
    ::testing::Values(std::vector<std::string> { "--help" }, std::vector<std::string> { "-h" },
        std::vector<std::string> { "--timeout", "5", "--help", "--no-such-option" }));

// A command line that cannot be used ends with 2, the reason and the usage line: one line that
// names every option, not the whole help.
TEST(ShellappArguments, ABadCommandLineEndsWithTwoTheReasonAndTheUsageLine)
{
    const std::vector<std::string> commandLines[] = { { "--script-limit", "-1" },
        { "--script-limit", "soon" }, { "--script-limit", "" }, { "--no-such-option" }, { "--timeout" },
        { "--snapshot", "window.jpg" }, { "--photos-permission", "granted" }, { "--photos" } };
    for (auto& arguments : commandLines) {
        auto outcome = runShellapp(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments[0];
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(
            outcome.err, parts, std::regex("shellapp: ([^\n]*)\n(usage: shellapp [^\n]*)\n")))
            << outcome.err;
        EXPECT_NE(parts[1].str().find(arguments[0]), std::string::npos) << parts[1];
        for (const char* option : kOptions)
            EXPECT_NE(parts[2].str().find(std::string("[") + option), std::string::npos) << option << "\n"
                                                                                         << parts[2];
    }
}

// What a PNG file says of itself: its signature and the size in its header.
struct PictureHeader final {
    bool isPNG { false };
    uint32_t width { 0 };
    uint32_t height { 0 };
};

PictureHeader pictureHeader(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char bytes[24] {};
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return {};
    auto bigEndian = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8
            | bytes[at + 3];
    };
    const unsigned char signature[8] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    return { std::equal(signature, signature + 8, bytes), bigEndian(16), bigEndian(20) };
}

struct SnapshotCase {
    const char* name;
    const char* app;
    std::optional<SignalAfter> signal;
    int status;
    bool written;
    const char* errPart;
};

void PrintTo(const SnapshotCase& snapshotCase, std::ostream* out)
{
    *out << snapshotCase.name;
}

const SnapshotCase kSnapshotCases[] = {
    // The window as the page left it, when it is most wanted.
    { "ATimedOutRunWritesTheWindow", "odd_features", std::nullopt, 1, true, "shellapp: timed out after" },
    // A page script that holds the main thread past the timeout leaves nothing to paint with.
    { "ARunAScriptHoldsEndsWithoutOne", "loop_inline", std::nullopt, 1, false,
        "shellapp: the main thread did not finish in time" },
    { "ASignalEndsWithoutOne", "odd_features", SignalAfter { "page loaded", SIGTERM }, 143, false, "" },
};

class ShellappSnapshot : public ::testing::TestWithParam<SnapshotCase> { };

TEST_P(ShellappSnapshot, IsWrittenWhenTheTimeoutEndsTheRun)
{
    const auto& param = GetParam();
    auto picture = std::filesystem::path(dataFolder(std::string(param.name) + "-picture")) / "window.png";
    std::filesystem::create_directories(picture.parent_path());
    std::vector<std::string> arguments { "--app", (kApps / param.app).string(), "--data",
        dataFolder(param.name), "--snapshot", picture.string(), "--script-limit", "0" };
    if (!param.signal)
        arguments.insert(arguments.end(), { "--timeout", secondsText(2 * kTimeScale) });
    auto outcome = runShellapp(arguments, param.signal, 60 * kTimeScale);
    EXPECT_EQ(outcome.status, param.status) << outcome.err;
    EXPECT_NE(outcome.err.find(param.errPart), std::string::npos) << outcome.err;
    EXPECT_EQ(std::filesystem::exists(picture), param.written) << outcome.err;
    if (param.written) {
        auto header = pictureHeader(picture);
        EXPECT_TRUE(header.isPNG);
        EXPECT_EQ(header.width, 1125u);
        EXPECT_EQ(header.height, 2436u);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ShellappSnapshot, ::testing::ValuesIn(kSnapshotCases),
    [](const auto& info) { return std::string(info.param.name); });

// Hostile pages against the promises of the end: a signal ends the run soon whatever a page does,
// and the timeout ends it with the report and the picture unless a page script holds the main
// thread. Each page's own code is met where native code reaches it (a timer handler turned into
// text, the stack of an uncaught error, what the report asks), or it keeps the main loop busy.
struct HostileCase {
    const char* name;
    const char* app;
    std::vector<std::string> arguments;
    // Given as --timeout (scaled) when above 0.
    double timeout;
    std::optional<SignalAfter> signal;
    int status;
    bool pictureWritten;
    std::vector<std::string> errParts;
    std::vector<std::string> notInErr;
    // Whether the time is meant to run out while the last picture of an idle run is painted: the
    // picture is waited for, so the end is not timed, and the timeout is not scaled (a sanitized
    // build, slower to go idle, is ended by the timeout before it, which must end it the same way).
    bool timeoutInThePicture { false };
};

void PrintTo(const HostileCase& hostileCase, std::ostream* out)
{
    *out << hostileCase.name;
}

// How soon the program ends after a signal, or after the timeout, when nothing holds it: the
// grace is a quarter of a second, and a wait for native work would be ten seconds.
#if ZYL_TEST_SANITIZED
constexpr double kSoon = 8;
#else
constexpr double kSoon = 4;
#endif

const std::string kHeldLine = "shellapp: the main thread did not finish in time";
const std::string kPendingTimer = "shellapp: still pending: setTimeout of 600000 ms (page file://";

const HostileCase kHostileCases[] = {
    { "TermEndsATimerHandlerTurnedIntoText", "timer_text_loop", {}, 0, SignalAfter { "looping", SIGTERM },
        143, false, {}, {} },
    { "TimeoutEndsATimerHandlerTurnedIntoText", "timer_text_loop", {}, 2, std::nullopt, 1, false,
        { kHeldLine }, {} },
    { "TermEndsAStackThatIsNeverRead", "stack_loop", {}, 0, SignalAfter { "looping", SIGTERM }, 143, false,
        {}, {} },
    { "TimeoutEndsAStackThatIsNeverRead", "stack_loop", {}, 2, std::nullopt, 1, false, { kHeldLine }, {} },
    { "TermEndsAPageThatAsksInEveryAnswer", "async_poll", {}, 0, SignalAfter { "polling", SIGTERM }, 143,
        false, {}, { kHeldLine } },
    { "TimeoutReportsAndPaintsAPageThatAsksInEveryAnswer", "async_poll", {}, 2, std::nullopt, 1, true,
        { "shellapp: still pending: Storage.getItemAsync (callback vorn_cb_" }, { kHeldLine } },
    { "TimeoutReportsAndPaintsWhenPendingCallsNeverAnswers", "replaced_pending_calls", {}, 2, std::nullopt, 1,
        true, { kPendingTimer }, { kHeldLine } },
    { "TimeoutReportsAndPaintsWhenKeptCallsNeverAnswers", "replaced_kept_calls", {}, 2, std::nullopt, 1, true,
        { kPendingTimer }, { kHeldLine } },
    { "TimeoutReportsAndPaintsWhenJSONNeverAnswers", "replaced_json", {}, 2, std::nullopt, 1, true,
        { kPendingTimer }, { kHeldLine } },
    // The page goes idle at once; the time runs out while its picture is painted.
    { "TimeoutWhileThePictureOfAnIdleRunIsPainted", "slow_picture", { "--exit-on-idle" }, 2, std::nullopt, 1,
        true, {}, { kHeldLine }, true },
};

class ShellappHostilePage : public ::testing::TestWithParam<HostileCase> { };

TEST_P(ShellappHostilePage, EndsSoonWithTheStatusTheReportAndThePicture)
{
    const auto& param = GetParam();
    double timeout = param.timeout * (param.timeoutInThePicture ? 1 : kTimeScale);
    auto picture = std::filesystem::path(dataFolder(std::string(param.name) + "-picture")) / "window.png";
    std::filesystem::create_directories(picture.parent_path());
    std::vector<std::string> arguments { "--app", (kApps / param.app).string(), "--data",
        dataFolder(param.name), "--snapshot", picture.string(), "--script-limit", "0" };
    arguments.insert(arguments.end(), param.arguments.begin(), param.arguments.end());
    if (timeout > 0)
        arguments.insert(arguments.end(), { "--timeout", secondsText(timeout) });
    auto outcome = runShellapp(arguments, param.signal, 60 * kTimeScale);

    EXPECT_EQ(outcome.status, param.status) << outcome.err;
    EXPECT_EQ(outcome.signalled, param.signal.has_value()) << outcome.out;
    if (param.signal) {
        EXPECT_LT(outcome.seconds, kSoon) << outcome.err;
    } else {
        if (!param.timeoutInThePicture) {
            double overhead = runShellapp({ "--help" }).seconds;
            EXPECT_LT(outcome.seconds, timeout + kSoon + overhead) << outcome.err;
        }
        EXPECT_NE(
            outcome.err.find("shellapp: timed out after " + secondsText(timeout) + " s\n"), std::string::npos)
            << outcome.err;
    }
    EXPECT_EQ(std::filesystem::exists(picture), param.pictureWritten) << outcome.err;
    if (param.pictureWritten) {
        EXPECT_TRUE(pictureHeader(picture).isPNG);
    }
    for (auto& text : param.errParts)
        EXPECT_NE(outcome.err.find(text), std::string::npos) << text << "\n--- stderr\n" << outcome.err;
    for (auto& text : param.notInErr)
        EXPECT_EQ(outcome.err.find(text), std::string::npos) << text << "\n--- stderr\n" << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, ShellappHostilePage, ::testing::ValuesIn(kHostileCases),
    [](const auto& info) { return std::string(info.param.name); });

// The typed-script modules are loaded at launch: one that cannot be is named on stderr and the run
// goes on; the others load without a word.
TEST(ShellappModules, AModuleThatCannotBeLoadedIsNamedAndTheRunGoesOn)
{
    auto modules = std::filesystem::path(E2E_WORK_DIR) / "modules-folder";
    std::filesystem::remove_all(modules);
    std::filesystem::create_directories(modules);
    std::filesystem::copy_file(PROBE_MODULE, modules / "probe.so");
    std::ofstream(modules / "broken.so") << "not a library";
    auto outcome = runShellapp({ "--app", (kApps / "odd_features").string(), "--data", dataFolder("modules"),
        "--exit-on-idle", "--modules", modules.string() });
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("page loaded"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find("shellapp: the typed-script module \"" + (modules / "broken.so").string()
                  + "\" was not loaded: "),
        std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("probe.so"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("typed-script runtime"), std::string::npos) << outcome.err;
}

// The cameras' options. A camera file that is missing or neither a video nor a picture ends the run
// at start with status 2 and a line naming the option; the page never runs.
const char* const kCameraOptions[] = { "--camera", "--front-camera", "--camera-permission" };

const std::filesystem::path kCaptureApp = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "capture_none";

// A picture and a short clip the cameras can show, and a text file they cannot, made once per
// process. Each test runs as a process of its own, several at once, all sharing the folder: a file
// is made under a name of this process's and then renamed into place, so a test never reads
// another's half-written file, and none is ever deleted under another's feet.
struct CameraFiles final {
    std::string picture, clip, text;
};

const CameraFiles& cameraFiles()
{
    static const CameraFiles files = [] {
        auto folder = std::filesystem::path(E2E_WORK_DIR) / "camera-files";
        std::filesystem::create_directories(folder);
        CameraFiles made { (folder / "picture.png").string(), (folder / "clip.mp4").string(),
            (folder / "notes.txt").string() };
        // The process's own name for `path`, keeping the extension the ffmpeg tool goes by.
        auto own = [](const std::string& path) {
            std::filesystem::path name(path);
            return (name.parent_path()
                / (name.stem().string() + "-" + std::to_string(::getpid()) + name.extension().string()))
                .string();
        };
        std::string quiet = " -v error -y -nostdin ";
        if (std::system(
                ("ffmpeg" + quiet + "-f lavfi -i testsrc=size=64x48 -frames:v 1 '" + own(made.picture) + "'")
                    .c_str())
                != 0
            || std::system(("ffmpeg" + quiet
                   + "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v libx264 "
                     "-pix_fmt yuv420p '"
                   + own(made.clip) + "'")
                               .c_str())
                != 0)
            return CameraFiles {};
        std::ofstream(own(made.text)) << "a shopping list, not a picture\n";
        for (const auto* path : { &made.picture, &made.clip, &made.text })
            std::filesystem::rename(own(*path), *path);
        return made;
    }();
    return files;
}

TEST(ShellappCameraOptions, TheHelpExplainsThemAndTheUsageLineNamesThem)
{
    auto help = runShellapp({ "--help" });
    EXPECT_EQ(help.status, 0) << help.err;
    for (const char* option : kCameraOptions) {
        std::regex optionLine(std::string("(^|\\n) +") + option + " [A-Z]+ +[a-z]");
        EXPECT_TRUE(std::regex_search(help.out, optionLine)) << option << "\n--- stdout\n" << help.out;
    }
    for (const char* word : { "granted", "denied", "restricted", "ask-grant", "ask-deny", "ask" })
        EXPECT_TRUE(std::regex_search(help.out, std::regex(std::string("[ ,(]") + word + "[ ,)\\n;]")))
            << word << "\n--- stdout\n"
            << help.out;

    auto refused = runShellapp({ "--no-such-option" });
    for (const char* option : kCameraOptions)
        EXPECT_NE(refused.err.find(std::string("[") + option + " "), std::string::npos) << option << "\n"
                                                                                        << refused.err;
}

struct CameraRefusal {
    const char* name;
    std::vector<std::string> arguments;
    // The start of the one line that says what is wrong.
    std::string says;
    // Whether the usage line follows (a command line that cannot be read, not a bad file).
    bool usage;
};

void PrintTo(const CameraRefusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class ShellappCameraRefusal : public ::testing::TestWithParam<CameraRefusal> { };

TEST_P(ShellappCameraRefusal, EndsTheRunAtStartWithTwoAndSaysWhy)
{
    const auto& param = GetParam();
    const auto& files = cameraFiles();
    ASSERT_FALSE(files.picture.empty()) << "the ffmpeg command line could not make the camera files";
    std::vector<std::string> arguments { "--app", kCaptureApp.string(), "--data", dataFolder(param.name),
        "--exit-on-idle", "--timeout", secondsText(30 * kTimeScale) };
    for (auto argument : param.arguments) {
        for (auto [mark, path] : { std::pair { "@PICTURE@", &files.picture },
                 std::pair { "@CLIP@", &files.clip }, std::pair { "@TEXT@", &files.text } }) {
            if (argument == mark)
                argument = *path;
        }
        arguments.push_back(argument);
    }
    auto outcome = runShellapp(arguments, std::nullopt, 60 * kTimeScale);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_TRUE(outcome.err.starts_with("shellapp: " + param.says)) << outcome.err;
    size_t lines = size_t(std::count(outcome.err.begin(), outcome.err.end(), '\n'));
    EXPECT_EQ(lines, param.usage ? 2u : 1u) << outcome.err;
    EXPECT_EQ(outcome.err.find("usage: shellapp") != std::string::npos, param.usage) << outcome.err;
    EXPECT_EQ(outcome.out.find("done"), std::string::npos) << outcome.out;
}

const CameraRefusal kCameraRefusals[] = {
    { "PermissionWordNotKnown", { "--camera-permission", "authorized" }, "--camera-permission needs ", true },
    { "CameraWithoutAFile", { "--camera" }, "--camera needs a value", true },
    { "MissingCameraFile", { "--camera", "/nonexistent/street.mp4" }, "--camera: ", false },
    { "TextAsCameraFile", { "--camera", "@TEXT@" }, "--camera: ", false },
    { "MissingFrontCameraFile", { "--front-camera", "/nonexistent/face.jpg" }, "--front-camera: ", false },
    // The front camera's file is the one named, though the back camera's is fine.
    { "TextAsFrontCameraBesideAGoodBackCamera", { "--camera", "@CLIP@", "--front-camera", "@TEXT@" },
        "--front-camera: ", false },
};

INSTANTIATE_TEST_SUITE_P(Runs, ShellappCameraRefusal, ::testing::ValuesIn(kCameraRefusals),
    [](const auto& info) { return std::string(info.param.name); });

// Good files and a prompt left to the driver start the application as usual.
TEST(ShellappCameraOptions, APictureAndAClipAreTakenAndThePageRuns)
{
    const auto& files = cameraFiles();
    ASSERT_FALSE(files.picture.empty()) << "the ffmpeg command line could not make the camera files";
    auto outcome
        = runShellapp({ "--app", kCaptureApp.string(), "--data", dataFolder("camera-files-taken"),
                          "--exit-on-idle", "--timeout", secondsText(30 * kTimeScale), "--camera",
                          files.picture, "--front-camera", files.clip, "--camera-permission", "ask" },
            std::nullopt, 60 * kTimeScale);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(hasLinesInOrder(outcome.out, { "sounds: []", "done" }));
    EXPECT_EQ(outcome.err.find("--camera"), std::string::npos) << outcome.err;
}

} // namespace
