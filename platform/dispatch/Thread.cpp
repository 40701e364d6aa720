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
// While a queue's task runs: the name it answers instead (the queue's label, or a name the task set),
// so running a labelled task copies no text.
thread_local const std::string* t_taskName { nullptr };
thread_local std::string t_nameSetByTask;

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
    if (t_taskName)
        return *t_taskName;
    if (t_threadName.empty() && isMainThread())
        return "main";
    return t_threadName;
}

void setCurrentThreadName(std::string name)
{
    if (!t_taskName) {
        t_threadName = std::move(name);
        return;
    }
    // Lasts until the task ends, as the label does.
    t_nameSetByTask = std::move(name);
    t_taskName = &t_nameSetByTask;
}

const std::string* detail::exchangeTaskName(const std::string* name)
{
    return std::exchange(t_taskName, name);
}

} // namespace dsp
