#include "platform/dispatch/Thread.h"

#include <atomic>
#include <thread>
#include <utility>

namespace dsp {

namespace {

// Initialised during static initialisation, which runs on the process's initial thread, so the
// main thread is right even when some worker happens to touch dispatch first.
std::atomic<std::thread::id> g_mainThread { std::this_thread::get_id() };

thread_local std::string t_threadName;

} // namespace

bool isMainThread()
{
    return std::this_thread::get_id() == g_mainThread.load(std::memory_order_acquire);
}

void markMainThread()
{
    g_mainThread.store(std::this_thread::get_id(), std::memory_order_release);
}

std::string currentThreadName()
{
    if (t_threadName.empty() && isMainThread())
        return "main";
    return t_threadName;
}

void setCurrentThreadName(std::string name)
{
    t_threadName = std::move(name);
}

std::string detail::exchangeThreadName(std::string name)
{
    return std::exchange(t_threadName, std::move(name));
}

} // namespace dsp
