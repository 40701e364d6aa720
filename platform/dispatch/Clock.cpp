#include "platform/dispatch/Clock.h"

#include "platform/dispatch/TimedWait.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

namespace dsp {

namespace {

std::atomic<bool> g_virtual { false };
std::atomic<Clock::rep> g_virtualNanoseconds { kVirtualStart.time_since_epoch().count() };

struct WaiterRegistry final {
    std::mutex mutex;
    std::condition_variable countChanged;
    std::vector<detail::TimedWait*> waiters;
    std::size_t counted { 0 };
};

// Leaked on purpose: worker threads may still be waiting while static destructors run at exit.
WaiterRegistry& registry()
{
    static auto* instance = new WaiterRegistry;
    return *instance;
}

// Every waiter on a switch of clock mode; on a move of the virtual clock, those it has reached.
void wakeTimedWaiters(std::optional<Clock::time_point> reached = std::nullopt)
{
    auto& reg = registry();
    std::lock_guard registryLock(reg.mutex);
    for (auto* waiter : reg.waiters) {
        // Taking the waiter's mutex orders this wake after its deadline check (see TimedWait::until):
        // either that check saw the new time, or the waiter sleeps on the deadline read here.
        {
            std::lock_guard waiterLock(waiter->mutex());
            if (reached && waiter->virtualDeadline() > *reached)
                continue;
        }
        waiter->condition().notify_all();
    }
}

} // namespace

Clock::time_point Clock::now()
{
    if (g_virtual.load(std::memory_order_acquire))
        return time_point(duration(g_virtualNanoseconds.load(std::memory_order_acquire)));
    return time_point(
        std::chrono::duration_cast<duration>(std::chrono::steady_clock::now().time_since_epoch()));
}

std::chrono::system_clock::time_point Clock::wallNow()
{
    if (!isVirtual())
        return std::chrono::system_clock::now();
    return kVirtualWallStart
        + std::chrono::duration_cast<std::chrono::system_clock::duration>(now() - kVirtualStart);
}

void Clock::useVirtual()
{
    g_virtualNanoseconds.store(kVirtualStart.time_since_epoch().count(), std::memory_order_release);
    g_virtual.store(true, std::memory_order_release);
    wakeTimedWaiters();
}

void Clock::useReal()
{
    g_virtual.store(false, std::memory_order_release);
    wakeTimedWaiters();
}

bool Clock::isVirtual()
{
    return g_virtual.load(std::memory_order_acquire);
}

void waitForTimedWaiters(std::size_t count)
{
    auto& reg = registry();
    std::unique_lock lock(reg.mutex);
    reg.countChanged.wait(lock, [&] { return reg.counted >= count; });
}

namespace detail {

TimedWait::TimedWait(std::mutex& mutex, std::condition_variable& condition, WaiterVisibility visibility)
    : m_mutex { mutex }
    , m_condition { condition }
    , m_visibility { visibility }
{
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.waiters.push_back(this);
    if (m_visibility == WaiterVisibility::Counted) {
        ++reg.counted;
        reg.countChanged.notify_all();
    }
}

TimedWait::~TimedWait()
{
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    std::erase(reg.waiters, this);
    if (m_visibility == WaiterVisibility::Counted)
        --reg.counted;
}

void setVirtualNow(Clock::time_point time)
{
    auto target = time.time_since_epoch().count();
    auto current = g_virtualNanoseconds.load(std::memory_order_acquire);
    while (current < target
        && !g_virtualNanoseconds.compare_exchange_weak(current, target, std::memory_order_acq_rel)) { }
    wakeTimedWaiters(Clock::time_point(Clock::duration(std::max(current, target))));
}

} // namespace detail

} // namespace dsp
