// Where the console lines of web pages go. Every console.log/info/warn/error/debug call, and every
// uncaught exception of a page script, becomes one line handed to the sink.
//
// The default sink prints the text alone, one line per call, to stdout (so a person or a test can
// read a page's output as it is), and also writes warnings and errors to the developer log as
// "[warn] text" and "[error] text".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace webconsole {

enum class Level : uint8_t { Log, Info, Warn, Error, Debug };

// "log", "info", "warn", "error", "debug".
std::string_view levelName(Level level);

// Receives each console line; called on the thread the page runs on (the main thread).
using Sink = std::function<void(Level level, std::string_view text)>;

// Installs `sink` (nothing restores the default) and answers the one it replaces.
Sink setSink(Sink sink);

// Hands one line to the current sink.
void write(Level level, std::string_view text);

// One console line as a test sees it.
struct Line final {
    Level level { Level::Log };
    std::string text;
    bool operator==(const Line&) const = default;
};

// Collects the lines written during its lifetime instead of printing them, then restores the
// previous sink. Captures nest; the innermost one receives.
class Capture final {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Line> lines() const;
    // The texts alone, in order.
    std::vector<std::string> texts() const;
    void clear();

private:
    struct Store;
    std::shared_ptr<Store> m_store;
    Sink m_previous;
};

} // namespace webconsole
