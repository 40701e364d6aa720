// The plug-in page scripts log through. Each line "[level] : message\r\n" goes three ways: into the
// engine logger's dated file in the application's log directory (QNDLOG), to the developer log,
// and into the debug-console chain (LCLog).
//
//     logLevel:  [level, message]  writes the line; no answer
//     clear:     []                removes the logger's dated files; no answer
// onMessage: takes {"m": message, "l": level} from the engine (no script call) and writes the line
// to the debug-console chain only.
#pragma once

#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDLOG.h"

#include <mutex>

class PGLog final : public PGPlugin {
    RT_CLASS(PGLog, PGPlugin)
public:
    PGLog() = default;

    void logLevel(PGMethod*);
    void clear(PGMethod*);
    void onMessage(NSDictionary* message);
    // Makes the logger once.
    void createLogger();
    rt::Ref<QNDLOG> logger();

    // "[level] : message\r\n", each value as the platform's "%@" prints it.
    static std::string lineFor(const rt::Object* level, const rt::Object* message);

private:
    std::string logPath();

    std::mutex m_lock;
    rt::Ref<QNDLOG> m_logger;
};
