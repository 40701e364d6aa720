#include "foundation/core/console.h"

#include <mutex>

namespace zyl {

namespace {

std::mutex g_captureLock;
std::vector<ConsoleCapture::Entry>* g_capture = nullptr;

} // namespace

std::string console::parseLog(const std::vector<Any>&)
{
    // The descriptors of the values come with the value describers; until then the body is empty,
    // as it is outside the base package.
    return "---BEGIN:CONSOLE------END:CONSOLE---";
}

void console::report(const std::vector<Any>& items, std::string_view level)
{
    JZZYLProxy::commitLogMessage(parseLog(items), level);
}

void JZZYLProxy::commitLogMessage(const std::optional<std::string>& record, std::string_view level)
{
    ConsoleCapture::record(record.value_or(std::string {}), level);
}

ConsoleCapture::ConsoleCapture()
{
    std::lock_guard guard(g_captureLock);
    g_capture = new std::vector<Entry>;
}

ConsoleCapture::~ConsoleCapture()
{
    std::lock_guard guard(g_captureLock);
    delete g_capture;
    g_capture = nullptr;
}

std::vector<ConsoleCapture::Entry> ConsoleCapture::entries() const
{
    std::lock_guard guard(g_captureLock);
    return g_capture ? *g_capture : std::vector<Entry> {};
}

void ConsoleCapture::record(std::string_view record, std::string_view level)
{
    std::lock_guard guard(g_captureLock);
    if (g_capture)
        g_capture->push_back({ std::string(record), std::string(level) });
}

} // namespace zyl
