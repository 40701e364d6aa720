#include "platform/base/NSLog.h"

#include "platform/base/NSDate.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace devlog {

namespace {

struct LogState final {
    // Recursive so a sink that logs (or swaps sinks) on the logging thread cannot deadlock.
    std::recursive_mutex lock;
    Sink sink;
    std::string processName { "shellapp" };
};

LogState& state()
{
    static LogState instance;
    return instance;
}

void writeToStderr(std::string line)
{
    line += '\n';
    // One write per line keeps lines from different processes and threads whole.
    size_t done = 0;
    while (done < line.size()) {
        ssize_t written = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

} // namespace

Sink setSink(Sink sink)
{
    auto& log = state();
    std::lock_guard guard(log.lock);
    return std::exchange(log.sink, std::move(sink));
}

void setProcessName(std::string_view name)
{
    auto& log = state();
    std::lock_guard guard(log.lock);
    log.processName = name;
}

std::string formatLine(std::string_view text, double secondsSince1970)
{
    if (!std::isfinite(secondsSince1970))
        secondsSince1970 = 0;
    double whole = std::floor(secondsSince1970);
    auto milliseconds = static_cast<int>(std::min(999.0, (secondsSince1970 - whole) * 1000));
    auto seconds = static_cast<time_t>(whole);
    struct tm local { };
    localtime_r(&seconds, &local);
    std::string name;
    {
        auto& log = state();
        std::lock_guard guard(log.lock);
        name = log.processName;
    }
    char prefix[160];
    std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02d %02d:%02d:%02d.%03d %s[%ld:%ld] ",
        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
        milliseconds, name.c_str(), static_cast<long>(::getpid()), static_cast<long>(::gettid()));
    return std::string(prefix) + std::string(text);
}

// Line feed, return and tab by name; the other control characters (U+0000 to U+001F, U+007F to
// U+009F, NEL among them) and the line and paragraph separators U+2028 and U+2029, which readers
// that split on any line break take as line ends, as \uXXXX.
std::string oneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    auto escapeCode = [&out](unsigned code) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", code);
        out += escape;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            escapeCode(byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escapeCode(next);
            ++i;
        } else if (byte == 0xE2 && next == 0x80 && i + 2 < text.size()
            && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            escapeCode(text[i + 2] == '\xA8' ? 0x2028u : 0x2029u);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

void note(std::string_view text)
{
    auto& log = state();
    std::unique_lock guard(log.lock);
    if (log.sink) {
        log.sink(text);
        return;
    }
    std::string line = log.processName + ": " + std::string(text);
    guard.unlock();
    writeToStderr(std::move(line));
}

Capture::Capture()
{
    m_previous = setSink([this](std::string_view text) {
        std::lock_guard guard(m_lock);
        m_lines.emplace_back(text);
    });
}

Capture::~Capture()
{
    setSink(std::move(m_previous));
}

std::vector<std::string> Capture::lines() const
{
    std::lock_guard guard(m_lock);
    return m_lines;
}

bool Capture::contains(std::string_view fragment) const
{
    std::lock_guard guard(m_lock);
    for (auto& line : m_lines) {
        if (line.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

void Capture::clear()
{
    std::lock_guard guard(m_lock);
    m_lines.clear();
}

} // namespace devlog

void NSLog(std::string_view text)
{
    auto& log = devlog::state();
    std::unique_lock guard(log.lock);
    if (log.sink) {
        log.sink(text);
        return;
    }
    guard.unlock();
    devlog::writeToStderr(devlog::formatLine(text, currentTimeIntervalSince1970()));
}

void NSLogf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        text.resize(static_cast<size_t>(length));
    }
    va_end(arguments);
    NSLog(text);
}
