#include "platform/uikit/web/WebConsole.h"

#include "platform/base/NSLog.h"

#include <cstdio>
#include <utility>

namespace webconsole {

namespace {

void printToStdout(Level level, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (level == Level::Warn || level == Level::Error)
        NSLog("[" + std::string(levelName(level)) + "] " + std::string(text));
}

std::mutex& sinkLock()
{
    static std::mutex lock;
    return lock;
}

// Shared so a write can call the sink outside the lock: a sink that itself writes a line (or that
// is replaced meanwhile) must not deadlock or be destroyed under its own call.
std::shared_ptr<Sink>& currentSink()
{
    static std::shared_ptr<Sink> sink = std::make_shared<Sink>(&printToStdout);
    return sink;
}

} // namespace

std::string_view levelName(Level level)
{
    switch (level) {
    case Level::Log:
        return "log";
    case Level::Info:
        return "info";
    case Level::Warn:
        return "warn";
    case Level::Error:
        return "error";
    case Level::Debug:
        return "debug";
    }
    return "log";
}

Sink setSink(Sink sink)
{
    auto replacement = std::make_shared<Sink>(sink ? std::move(sink) : Sink(&printToStdout));
    std::lock_guard guard(sinkLock());
    auto previous = std::exchange(currentSink(), std::move(replacement));
    return *previous;
}

void write(Level level, std::string_view text)
{
    std::shared_ptr<Sink> sink;
    {
        std::lock_guard guard(sinkLock());
        sink = currentSink();
    }
    (*sink)(level, text);
}

struct Capture::Store final {
    mutable std::mutex lock;
    std::vector<Line> lines;
};

Capture::Capture()
    : m_store { std::make_shared<Store>() }
{
    m_previous = setSink([store = m_store](Level level, std::string_view text) {
        std::lock_guard guard(store->lock);
        store->lines.push_back({ level, std::string(text) });
    });
}

Capture::~Capture()
{
    setSink(std::move(m_previous));
}

std::vector<Line> Capture::lines() const
{
    std::lock_guard guard(m_store->lock);
    return m_store->lines;
}

std::vector<std::string> Capture::texts() const
{
    std::lock_guard guard(m_store->lock);
    std::vector<std::string> out;
    for (const auto& line : m_store->lines)
        out.push_back(line.text);
    return out;
}

void Capture::clear()
{
    std::lock_guard guard(m_store->lock);
    m_store->lines.clear();
}

} // namespace webconsole
