// The engine's logger: lines appended to a dated log file ("2024-05-01.log", the local date) in an
// application's log directory. Log type 1 writes to the file; 0 writes nothing. Dated files older
// than a week are removed by clearOutDatelog; `clear` removes every dated file of the directory
// and nothing else (other writers keep their files there too). Lines are written as given, each with
// one append, so lines from several threads never interleave. Thread-safe.
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum class QNDLogType : long { Off = 0, File = 1 };

class QNDLOG final : public rt::Object {
    RT_CLASS(QNDLOG, rt::Object)
public:
    // Dated files are kept this many days by clearOutDatelog.
    static constexpr int kKeepDays = 7;

    QNDLOG() = default;

    // The dated file name for today, and for any moment (seconds since 1970).
    static std::string fileNameWithDate();
    static std::string fileNameWithDate(double secondsSince1970);
    // Whether `name` is a dated file name.
    static bool isDatedFileName(std::string_view name);

    std::string logPath() const;
    void setLogPath(std::string path);
    // The file lines go to (a path); its directory is made on the first write.
    std::string logFile() const;
    void setLogFile(std::string path);
    QNDLogType logType() const;
    void setLogType(QNDLogType type);

    // Appends the line's UTF-8 bytes to the log file; false when nothing was written.
    bool write(std::string_view line);
    bool write(const NSString* line);
    // Removes dated files of the log path more than kKeepDays before today.
    void clearOutDatelog();
    // Removes every dated file of the log path.
    void clear();

    // The engine's shared logger, whose `debug:` lines plug-ins write.
    static rt::Ref<QNDLOG> sharedLogger();
    // A developer line: kept in memory (the latest kKeptDebugLines, for diagnostics and tests) and
    // written to the log file when this logger writes one.
    void debug(std::string_view line);
    std::vector<std::string> debugLines() const;
    static constexpr size_t kKeptDebugLines = 200;

private:
    mutable std::mutex m_lock;
    std::string m_logPath;
    std::string m_logFile;
    QNDLogType m_type { QNDLogType::Off };
    std::vector<std::string> m_debugLines;
};
