#include "foundation/core/Timers.h"

#include "platform/base/NSNumber.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zyl {

namespace {

struct Timer final {
    // Fired straight onto main: the scheduler fires equal deadlines in creation order, and one queue
    // between it and the closure keeps that order (pool threads could overtake each other).
    dsp::TimerSource source { dsp::Queue::main() };
    // Set when its id is cleared; a closure already on its way to main then does not run.
    std::atomic<bool> cleared { false };
};

// Ids are handed out atomically, so timers made on several threads at once never share one.
std::atomic<long long> g_lastTimerId { 0 };

std::mutex g_timersLock;
// Live timers by the decimal text of their id. Leaked on purpose: closures may still reach it at exit.
std::unordered_map<std::string, std::shared_ptr<Timer>>& timers()
{
    static auto* table = new std::unordered_map<std::string, std::shared_ptr<Timer>>;
    return *table;
}

// Removes the entry under `key` when it is still `timer`.
void forget(const std::string& key, const Timer* timer)
{
    std::lock_guard lock(g_timersLock);
    auto found = timers().find(key);
    if (found != timers().end() && found->second.get() == timer)
        timers().erase(found);
}

rt::Ref<NSNumber> execTask(std::function<void()> task, Int interval, bool repeats)
{
    long long id = ++g_lastTimerId;
    std::string key = std::to_string(id);
    auto timer = std::make_shared<Timer>();
    // Held where nanoseconds cannot overflow; such a timer never fires in any case.
    constexpr Int kLongestInterval
        = std::chrono::duration_cast<std::chrono::milliseconds>(dsp::Clock::duration::max()).count() / 4;
    auto period = std::chrono::milliseconds(std::clamp(interval, -kLongestInterval, kLongestInterval));
    // One-shot timers get the same period and cancel themselves on their first firing.
    timer->source.setTimer(period, period, std::chrono::nanoseconds(1));
    // The table holds the timer; its own handler only looks it up, so no cycle outlives a clear.
    std::weak_ptr<Timer> weak = timer;
    timer->source.setEventHandler([weak, key, repeats, task = std::move(task)] {
        auto self = weak.lock();
        if (!self)
            return;
        if (!repeats)
            self->source.cancel();
        if (self->cleared)
            return;
        // A spent one-shot leaves the table, so timers that fired do not pile up there.
        if (!repeats)
            forget(key, self.get());
        task();
    });
    {
        std::lock_guard lock(g_timersLock);
        timers()[key] = timer;
    }
    timer->source.resume();
    return NSNumber::numberWithLongLong(id);
}

void cancelTimer(const rt::Ref<NSNumber>& id)
{
    std::string key = id ? id->stringValue() : std::string();
    if (key.empty())
        return;
    std::shared_ptr<Timer> removed;
    {
        std::lock_guard lock(g_timersLock);
        auto found = timers().find(key);
        if (found == timers().end())
            return;
        removed = std::move(found->second);
        timers().erase(found);
    }
    removed->cleared = true;
    removed->source.cancel();
}

} // namespace

rt::Ref<NSNumber> setTimeout(std::function<void()> task, Int delay)
{
    return execTask(std::move(task), delay, false);
}

rt::Ref<NSNumber> setInterval(std::function<void()> task, Int period)
{
    return execTask(std::move(task), period, true);
}

void clearTimeout(const rt::Ref<NSNumber>& id)
{
    cancelTimer(id);
}

void clearInterval(const rt::Ref<NSNumber>& id)
{
    cancelTimer(id);
}

} // namespace zyl
