// The program's command line; usage() lists every option, one line each.
#pragma once

#include "platform/base/ErrorOr.h"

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
    // The audio file the microphone hears (--microphone); empty: silence.
    std::string microphoneFile;
    // The record permission (--record-permission): already granted or denied, or not asked yet with
    // the answer the user will give when asked.
    enum class RecordPermission { Granted, Denied, AskGrants, AskDenies };
    std::optional<RecordPermission> recordPermission;
    // What the back and the front camera see (--camera, --front-camera): a video, looped, or a
    // picture; empty: the device has no such camera.
    std::string cameraFile;
    std::string frontCameraFile;
    // The camera permission (--camera-permission): decided already, or not asked yet with the
    // answer the user will give, or (Ask) left waiting for the UI driver to answer.
    enum class CameraPermission { Granted, Denied, Restricted, AskGrants, AskDenies, Ask };
    std::optional<CameraPermission> cameraPermission;
    // The folder the photo library is built from at launch (--photos); empty: the library the data
    // directory already holds.
    std::string photosFolder;
    // The photo library permission (--photos-permission): already decided, or not asked yet with the
    // answer the user will give, or (Ask) left for the test driver to answer.
    enum class PhotosPermission {
        Authorized,
        Limited,
        Denied,
        Restricted,
        AskGrants,
        AskLimits,
        AskDenies,
        Ask
    };
    std::optional<PhotosPermission> photosPermission;
    // What the accelerometer and the proximity sensor feel during the run (--sensors; SensorFile.h).
    std::string sensorFile;
    // Where the compiled typed-script modules are loaded from (--modules); empty: the "modules"
    // folder beside the program.
    std::string modulesFolder;
    // --help or -h: print usage() and end; the other arguments are not looked at.
    bool showHelp { false };

    // Bad arguments answer an error saying what is wrong.
    static ErrorOr<CommandLine> parse(std::span<const char* const> arguments, const std::string& defaultApp);
    // The help: the usage line, then every option on a line of its own.
    static const char* usage();
    // One line naming every option, for a command line that cannot be used.
    static const char* usageLine();
};
