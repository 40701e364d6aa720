#include "platform/dispatch/Scheduler.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/TimedWait.h"

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace dsp::detail {

Scheduler& Scheduler::shared()
{
    // Leaked on purpose: the timer thread uses it until the process ends.
    static auto* instance = new Scheduler;
    return *instance;
}

std::uint64_t Scheduler::schedule(Clock::time_point due, Clock::duration interval, Task trigger)
{
    auto shared = std::make_shared<Task>(std::move(trigger));
    std::lock_guard lock(m_mutex);
    ensureThread();
    auto id = m_nextId++;
    m_entries.emplace(Key { due, id }, Entry { interval, std::move(shared) });
    m_dueById.emplace(id, due);
    if (m_entries.begin()->first.id == id) {
        m_wakeThread = true;
        m_changed.notify_all();
    }
    return id;
}

bool Scheduler::cancel(std::uint64_t id)
{
    std::shared_ptr<Task> dropped;
    std::lock_guard lock(m_mutex);
    auto found = m_dueById.find(id);
    if (found == m_dueById.end())
        return false;
    auto entry = m_entries.find(Key { found->second, id });
    // The trigger may own captures whose destructors take locks; let them run after ours is released.
    dropped = std::move(entry->second.trigger);
    m_entries.erase(entry);
    m_dueById.erase(found);
    return true;
}

std::size_t Scheduler::fireDue()
{
    std::lock_guard fireLock(m_fireMutex);
    std::vector<std::shared_ptr<Task>> triggers;
    {
        std::lock_guard lock(m_mutex);
        // Read under our lock: a time read earlier could belong to the clock mode before a switch
        // and be compared with entries scheduled after it.
        auto now = Clock::now();
        while (!m_entries.empty() && m_entries.begin()->first.due <= now) {
            auto node = m_entries.extract(m_entries.begin());
            auto& entry = node.mapped();
            if (entry.interval <= Clock::duration::zero()) {
                m_dueById.erase(node.key().id);
                triggers.push_back(std::move(entry.trigger));
                continue;
            }
            triggers.push_back(entry.trigger);
            // A repeating entry that fell behind (a busy process) skips the periods it missed
            // instead of firing a burst to catch up.
            auto missed = (now - node.key().due) / entry.interval;
            node.key().due += (missed + 1) * entry.interval;
            m_dueById[node.key().id] = node.key().due;
            m_entries.insert(std::move(node));
        }
    }
    for (auto& trigger : triggers)
        (*trigger)();
    return triggers.size();
}

std::optional<Clock::time_point> Scheduler::nextDue()
{
    std::lock_guard lock(m_mutex);
    if (m_entries.empty())
        return std::nullopt;
    return m_entries.begin()->first.due;
}

void Scheduler::clear()
{
    std::map<Key, Entry> dropped;
    std::lock_guard lock(m_mutex);
    dropped.swap(m_entries);
    m_dueById.clear();
}

void Scheduler::ensureThread()
{
    if (m_threadStarted)
        return;
    try {
        std::thread([this] { threadMain(); }).detach();
    } catch (const std::system_error&) {
        fatal("cannot start the timer thread");
    }
    m_threadStarted = true;
}

void Scheduler::threadMain()
{
    TimedWait clockChanges(m_mutex, m_changed, WaiterVisibility::Hidden);
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wakeThread = false;
        if (m_entries.empty()) {
            m_changed.wait(lock, [&] { return m_wakeThread; });
            continue;
        }
        auto due = m_entries.begin()->first.due;
        if (clockChanges.until(lock, due, [&] { return m_wakeThread; }))
            continue;
        lock.unlock();
        fireDue();
        lock.lock();
    }
}

bool Scheduler::isEmpty()
{
    std::lock_guard lock(m_mutex);
    return m_entries.empty();
}

} // namespace dsp::detail
