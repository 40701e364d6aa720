// The developer log. Each message becomes one stderr line
// "YYYY-MM-DD HH:MM:SS.mmm shellapp[pid:tid] text" in local time, read from the date clock. Notes
// for the person running the program (devlog::note) become "shellapp: text" instead. Tests install
// a sink (or a Capture) to receive the message texts of both.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace devlog {

// Receives each message text (without the time and process prefix), one call per message.
using Sink = std::function<void(std::string_view text)>;

// Installs `sink` and answers the one it replaces; nothing restores stderr. Thread-safe; messages
// reach the sink one at a time.
Sink setSink(Sink sink);
// The process name the stderr lines carry ("shellapp" unless set).
void setProcessName(std::string_view name);
// The stderr line for `text` logged at `secondsSince1970` (without the final newline).
std::string formatLine(std::string_view text, double secondsSince1970);

// Tells the person running the program something a page asked for and will not get (a call that
// reaches nothing, an answer that reaches nobody): one stderr line "<process name>: text", in the
// form of the program's own messages, without the time.
void note(std::string_view text);
// `text` fit for one stderr line: line breaks, tabs and other control characters (a newline in a
// file name, a NUL in a page's text, an escape byte, U+0080 to U+009F) and the Unicode line and
// paragraph separators written as JSON escapes (`\n`, `\u001B`, `\u2028`), everything else as it is.
std::string oneLine(std::string_view text);

// Collects the messages logged during its lifetime instead of printing them, and restores the
// previous sink afterwards. Captures nest; the innermost one receives.
class Capture final {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<std::string> lines() const;
    // True when a captured message contains `fragment`.
    bool contains(std::string_view fragment) const;
    void clear();

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
    Sink m_previous;
};

} // namespace devlog

// Logs a text that is already formatted.
void NSLog(std::string_view text);
// Logs a printf-style formatted text.
void NSLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));
