// The console of compiled typed-script code: every call turns its values into one console record
// ("---BEGIN:CONSOLE---" + a JSON array of descriptors + "---END:CONSOLE---") and hands it, with a
// level word, to the engine's console handler. Other parts of the library report programming
// errors the same way: `console::report(items, "ERROR")`.
#pragma once

#include "foundation/core/Any.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyl {

class console final {
public:
    template<class... A>
    static void log(const A&... values) { report({ Any(values)... }, "LOG"); }
    template<class... A>
    static void info(const A&... values) { report({ Any(values)... }, "INFO"); }
    template<class... A>
    static void warn(const A&... values) { report({ Any(values)... }, "WARN"); }
    template<class... A>
    static void error(const A&... values) { report({ Any(values)... }, "ERROR"); }
    template<class... A>
    static void debug(const A&... values) { report({ Any(values)... }, "DEBUG"); }
    // The record `log` would hand over, handed over to nobody.
    template<class... A>
    static std::string getLogV2(const A&... values) { return parseLog({ Any(values)... }); }

    // The record of `items` (library-internal).
    static std::string parseLog(const std::vector<Any>& items);
    // parseLog, then the hand-over with `level` ("LOG", "INFO", "WARN", "ERROR", "DEBUG").
    static void report(const std::vector<Any>& items, std::string_view level);
};

// The bridge's one road to the engine's console handler.
class JZZYLProxy final {
public:
    // Hands {"m": record (the empty text when absent), "l": level} to the handler registered for
    // the console protocol; nothing happens when there is none.
    static void commitLogMessage(const std::optional<std::string>& record, std::string_view level);
};

// For tests: while one lives, every hand-over is also recorded here (on any thread).
class ConsoleCapture final {
public:
    struct Entry {
        std::string record;
        std::string level;
    };
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::vector<Entry> entries() const;

    // Called by the hand-over.
    static void record(std::string_view record, std::string_view level);
};

} // namespace zyl
