// The debug-console log files: a chain of small files in an application's log directory that a
// debug console follows. "lc.log" comes first, then "lc0.log", "lc1.log" and so on. Lines are
// written as given (UTF-8, no separator added). Once a file holds more than 10239 bytes, the next
// line goes to the next file, and the old file is closed with a marker naming it:
//
//     FF FF FF FF, the next file's name (UTF-8), FF FF FF FF
//
// The current file's name is kept in the user defaults under "kLCLogCurrentFileNameKey". When the
// application resigns active, a chain that moved past "lc.log" is closed by linking its last file
// back to "lc.log"; the next line then starts a new "lc.log" (rotated numbers continue).
//
// One instance per process; every write and the close run one after another on the engine's
// serial background queue, so they never interleave on a file.
#pragma once

#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <string>
#include <string_view>

class LCLog final : public rt::Object {
    RT_CLASS(LCLog, rt::Object)
public:
    static constexpr std::string_view kCurrentFileNameKey = "kLCLogCurrentFileNameKey";
    static constexpr std::string_view kFirstFileName = "lc.log";
    // A file moves on once it holds more than this many bytes.
    static constexpr uint64_t kRolloverBytes = 10239;
    // Lines beginning so are dropped: the weex framework repeats them for every stale instance.
    static constexpr std::string_view kDroppedPrefix
        = "[ERROR] : Error: [JS Framework] Using invalid instance id";
    // The platform's notification that the application resigns active.
    static constexpr std::string_view kWillResignActiveNotification
        = "UIApplicationWillResignActiveNotification";

    LCLog() = default;
    // Closes the current file and stops listening.
    ~LCLog() override;

    // The process's instance, made by the first call with that directory; later paths are ignored.
    static rt::Ref<LCLog> sharedInstanceWithPath(std::string_view path);
    // Forgets the process's instance once the lines given to it are written, so the next
    // sharedInstanceWithPath makes a new one (an engine restart, tests).
    static void resetSharedInstance();

    // An instance of its own for `path`, listening on `center` (the shared one: the default center).
    static rt::Ref<LCLog> logWithRootPath(std::string_view path, NSNotificationCenter* center);

    // Queues the line on the engine's background queue and returns at once.
    void logToLCDebugConsole(std::string line);
    void logToLCDebugConsole(const NSString* line);
    // Stores the name as the current one, replaces any file of that name with an empty one and
    // answers its path.
    std::string genLogFile(std::string_view name);
    // Closes the chain (queued behind the lines already given).
    void appWillResignActiveNotification();

    const std::string& logRootPath() const { return m_logRootPath; }

private:
    void writeLine(const std::string& line);
    void closeChain();
    void openCurrent();
    void closeCurrent();
    void writeBytes(std::string_view bytes);

    // The rest belongs to the background queue.
    int m_currentLogFileHanle { -1 };
    std::string m_currentLogFilePath;
    uint64_t m_writeByteLength { 0 };
    uint64_t m_logFileIndex { 0 };
    std::string m_logRootPath;
    rt::Weak<NSNotificationCenter> m_center;
};
