// The process entry: reads the command line and prepares the program (data folder, clock, the
// application folder, the page script limit, the microphone, the cameras, the permissions and the
// photo library), stores the arguments for the engine and runs the application with `AppDelegate`,
// which sets the engine up and starts it one run-loop turn later. The main loop then runs until the
// application is done (with --exit-on-idle), the time is up (--timeout) or the process is asked to
// stop (SIGINT, SIGTERM); the watchdog ends the process even when a page script holds the main
// thread. With --snapshot the key window is then written as a PNG picture once the application is
// done, or once the time is up.
#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/base/NSDate.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/javascriptcore/Context.h"
#include "platform/kivbase/JZKivBaseGlobals.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/WXPage.h"
#include "platform/runtime/Class.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/UIWindow.h"
#include "shell/AppDelegate.h"
#include "shell/CommandLine.h"
#include "shell/PendingReport.h"
#include "shell/PhotosOptions.h"
#include "shell/SensorFile.h"
#include "shell/TypedScriptLibraries.h"
#include "shell/Watchdog.h"

#include <cstdio>
#include <filesystem>

namespace {

// Whether nothing is in flight for any page: no native work holds a ticket (a request on the
// network thread, whose callback may be a kept one) and every page has had every one-time answer
// it waits for. A kept callback with nothing in flight holds nobody.
bool pagesAreIdle()
{
    // In this order: work leaves the ledger only once its last answer is queued, so a queue that
    // is empty after the ledger was found empty holds no answer still on its way.
    if (!QNDCoreInFlight::isEmpty() || dsp::hasPendingWork() || WXPage::allPendingCallbacks() != 0)
        return false;
    auto core = QNDCore::Instance();
    if (!core || !core->activeApp())
        return true;
    bool idle = true;
    for (auto& frame : core->activeApp()->appWindow()->allFrames()) {
        bool answered = false;
        frame->evaluateJavaScript(
            nsstr(
                "(window.vorn && window.vorn.bridge) ? String(window.vorn.bridge.pendingCallbacks()) : '0'"),
            [&](rt::Ref<NSString> result, rt::Ref<NSError>) {
                answered = true;
                if (!result || result->utf8() != "0")
                    idle = false;
            });
        if (!answered)
            idle = false;
    }
    return idle;
}

// How long the page code that the pending report runs may take, all frames together.
constexpr double kReportScriptSeconds = 0.5;

// Names on stderr what the run still waited for when it was cut short (shell/PendingReport.h).
// Runs on the main thread once the loop has stopped, so pages may be asked; it is not reached when
// a page script holds the main thread past the watchdog's grace.
void reportPending()
{
    // What a page answers here is its own code (a page may have replaced what is asked, or
    // JSON.stringify): however it behaves, the report and the picture after it still come.
    jsc::ScriptBound bound(kReportScriptSeconds);
    for (const auto& line : pendingReport())
        std::fprintf(stderr, "shellapp: still pending: %s\n", line.c_str());
}

// One line on stderr for each manifest feature that no plug-in can serve, so a misspelt class shows
// at start-up rather than at the first call; the run goes on and calls to the feature fail.
void reportUnusableFeatures(const AppManifest& manifest)
{
    for (const auto& feature : manifest.features) {
        rt::Class* cls = rt::classFromString(feature.className);
        const char* problem = !cls                        ? "does not exist"
            : !cls->isSubclassOf(PGPlugin::staticClass()) ? "is no plug-in"
                                                          : nullptr;
        if (problem)
            std::fprintf(stderr, "shellapp: feature \"%s\" names the class \"%s\", which %s\n",
                feature.name.c_str(), feature.className.c_str(), problem);
    }
}

// The record permission the audio session starts with, and what the user answers when asked.
void applyRecordPermission(CommandLine::RecordPermission permission)
{
    auto session = AVAudioSession::sharedInstance();
    using P = CommandLine::RecordPermission;
    switch (permission) {
    case P::Granted:
        session->setRecordPermission(AVAudioSessionRecordPermissionGranted);
        break;
    case P::Denied:
        session->setRecordPermission(AVAudioSessionRecordPermissionDenied);
        break;
    case P::AskGrants:
    case P::AskDenies:
        session->setRecordPermission(AVAudioSessionRecordPermissionUndetermined);
        session->setPermissionPromptAnswer(permission == P::AskGrants);
        break;
    }
}

// The camera permission the device starts with, and what the user answers when asked (nothing:
// the prompt waits for the UI driver).
void applyCameraPermission(CommandLine::CameraPermission permission)
{
    using P = CommandLine::CameraPermission;
    switch (permission) {
    case P::Granted:
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
        return;
    case P::Denied:
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusDenied);
        return;
    case P::Restricted:
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusRestricted);
        return;
    case P::AskGrants:
    case P::AskDenies:
    case P::Ask:
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusNotDetermined);
        AVCaptureDevice::setCameraPromptAnswer(
            permission == P::Ask ? std::nullopt : std::optional<bool>(permission == P::AskGrants));
        return;
    }
}

// Gives the device the cameras the command line names; false, with the reason on stderr, for a
// file no camera can show.
bool configureCameras(const CommandLine& line)
{
    const struct {
        const char* option;
        av::CameraPosition position;
        const std::string& file;
    } cameras[] = { { "--camera", av::CameraPosition::Back, line.cameraFile },
        { "--front-camera", av::CameraPosition::Front, line.frontCameraFile } };
    for (const auto& camera : cameras) {
        if (camera.file.empty())
            continue;
        if (auto shown = av::CameraSource::configure(camera.position, camera.file); !shown) {
            std::fprintf(stderr, "shellapp: %s: %s\n", camera.option, shown.error().message.c_str());
            return false;
        }
    }
    return true;
}

// Writes the key window as it shows now; 1 when there is none or the file cannot be written.
int writeSnapshot(const std::string& path)
{
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window) {
        std::fprintf(stderr, "shellapp: --snapshot: there is no window to write\n");
        return 1;
    }
    if (auto written = UIViewWritePNG(*window, path); !written) {
        std::fprintf(stderr, "shellapp: --snapshot: %s\n", written.error().message.c_str());
        return 1;
    }
    return 0;
}

// The typed-script runtime as built beside the program, else the one the dynamic loader finds; the
// modules from --modules, else from the "modules" folder beside the program. What cannot be loaded
// is named on stderr and the run goes on.
void loadTypedScript(const CommandLine& line)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::string foundation = SHELLAPP_FOUNDATION_LIBRARY;
    if (!fs::exists(foundation, error))
        foundation = fs::path(foundation).filename().string();
    std::string modules = line.modulesFolder;
    if (modules.empty()) {
        if (auto program = fs::read_symlink("/proc/self/exe", error); !error)
            modules = (program.parent_path() / "modules").string();
    }
    for (const auto& problem : loadTypedScriptLibraries(foundation, modules).problems)
        std::fprintf(stderr, "shellapp: %s\n", problem.c_str());
}

// What the application runs between launch and termination: the first turn starts the engine
// (queued by the delegate at launch), then the loop runs until done, timed out or stopped.
int runApplication(const CommandLine& line, Watchdog& watchdog)
{
    if (!QNDCore::Instance()) {
        std::fprintf(stderr, "shellapp: the engine could not be set up\n");
        return 2;
    }
    dsp::runOnce();
    auto core = QNDCore::Instance();
    if (!core || !core->activeApp() || !core->activeApp()->appWindow()->launchFrame()) {
        std::fprintf(stderr, "shellapp: the launch page could not be opened\n");
        return 2;
    }

    int idleChecks = 0;
    for (;;) {
        if (auto stop = watchdog.stopRequested()) {
            if (stop->cause == Watchdog::Stop::Cause::Timeout) {
                // A run that timed out is the one whose report and picture are most wanted.
                // Painting the window runs no page script, but may take longer than the grace on
                // a loaded machine; the report asks the pages, whose answers are bounded.
                watchdog.holdOff(std::chrono::seconds(60));
                reportPending();
                if (!line.snapshotPath.empty())
                    writeSnapshot(line.snapshotPath);
                watchdog.endHoldOff();
            }
            return stop->status();
        }
        dsp::runFor(std::chrono::milliseconds(5));
        if (line.exitOnIdle) {
            // Idle three checks in a row: answers that hop threads have had time to land.
            if (!dsp::hasPendingWork() && pagesAreIdle()) {
                if (++idleChecks >= 3)
                    break;
            } else {
                idleChecks = 0;
            }
        }
    }
    int status = line.snapshotPath.empty() ? 0 : writeSnapshot(line.snapshotPath);
    // The time may have run out, or a signal come, while the last picture was painted: the run
    // still ends as the watchdog said it would.
    if (auto stop = watchdog.stopRequested())
        return stop->status();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    auto line = CommandLine::parse(
        std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0), SHELLAPP_DEFAULT_APP);
    if (!line) {
        std::fprintf(stderr, "shellapp: %s\n%s\n", line.error().message.c_str(), CommandLine::usageLine());
        return 2;
    }
    if (line->showHelp) {
        std::printf("%s\n", CommandLine::usage());
        return 0;
    }
    // From here on the timeout counts and signals are taken, so a page that loops while the
    // application is still loading is ended on time as well.
    Watchdog watchdog(
        line->timeoutSeconds, std::chrono::milliseconds(250), [] { return jsc::Context::scriptRunning(); });
    jsc::Context::setDefaultScriptTimeLimit(line->scriptLimitSeconds);
    if (!line->dataFolder.empty())
        paths::setHomeDirectory(line->dataFolder);
    loadTypedScript(*line);
    setDateClock(
        [] { return std::chrono::duration<double>(dsp::Clock::wallNow().time_since_epoch()).count(); });
    auto manifest = AppManifest::load(line->appFolder);
    if (!manifest) {
        std::fprintf(stderr, "shellapp: %s\n", manifest.error().message.c_str());
        return 2;
    }
    reportUnusableFeatures(*manifest);
    // Typed-script code finds the page it answers (the application's top weex instance) by the
    // running application's id.
    JZKivBridge::setText(JZKivText::AppId, manifest->id);
    if (!line->microphoneFile.empty()) {
        if (auto heard = av::Microphone::shared().setSourceFile(line->microphoneFile); !heard) {
            std::fprintf(stderr, "shellapp: --microphone: %s\n", heard.error().message.c_str());
            return 2;
        }
    }
    if (line->recordPermission)
        applyRecordPermission(*line->recordPermission);
    if (!configureCameras(*line))
        return 2;
    if (line->cameraPermission)
        applyCameraPermission(*line->cameraPermission);
    if (auto problem = applyPhotosOptions(*line); !problem.empty()) {
        std::fprintf(stderr, "shellapp: --photos: %s\n", problem.c_str());
        return 2;
    }
    if (!line->sensorFile.empty()) {
        auto sensors = loadSensorFile(line->sensorFile);
        if (!sensors) {
            std::fprintf(stderr, "shellapp: --sensors: %s\n", sensors.error().message.c_str());
            return 2;
        }
        playSensorEvents(*sensors, QNDCoreAppFrameDidLoadNotificationKey);
    }
    QNDCore::setApplicationFolder(line->appFolder);
    UIApplicationSetMainLoopRunner([&line, &watchdog] { return runApplication(*line, watchdog); });

    _kivArgc = argc;
    _kivArgv = argv;
    // Named through the class, so a renamed or unlinked delegate fails the build, not the launch.
    int status = UIApplicationMain(argc, argv, nullptr, AppDelegate::staticClass()->name().c_str());
    // Pages are released in a later turn than their web views; let them go before the process ends.
    // A page still answered in every turn would keep the loop busy for ever: the wait is short.
    dsp::runUntilIdle(dsp::Clock::now() + std::chrono::milliseconds(100));
    std::fflush(stdout);
    return status;
}
