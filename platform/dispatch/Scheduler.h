// Internal to dispatch: every timed event of the process (after-delays, performAfter, timer
// sources) in one ordered table, so advancing the virtual clock can fire them one due time at a
// time. Firing only runs a short trigger that hands work to a queue; the work itself runs there.
#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Task.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace dsp::detail {

class Scheduler final {
public:
    static Scheduler& shared();

    // Registers `trigger` to run at `due` and then every `interval` (zero: once). Returns its id.
    std::uint64_t schedule(Clock::time_point due, Clock::duration interval, Task trigger);
    // Returns false when the entry already fired for the last time or was cancelled.
    bool cancel(std::uint64_t id);
    // Runs the triggers of every entry due now, in due order; returns how many ran.
    std::size_t fireDue();
    std::optional<Clock::time_point> nextDue();
    bool isEmpty();
    // Drops every entry; for resetting between tests.
    void clear();

private:
    Scheduler() = default;
    void ensureThread();
    void threadMain();

    struct Key final {
        Clock::time_point due;
        std::uint64_t id;
        auto operator<=>(const Key&) const = default;
    };
    struct Entry final {
        Clock::duration interval;
        // Shared so a repeating entry can stay in the table while its trigger runs outside our lock;
        // firing is serialised, so no trigger ever runs twice at once.
        std::shared_ptr<Task> trigger;
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<Key, Entry> m_entries;
    std::unordered_map<std::uint64_t, Clock::time_point> m_dueById;
    std::uint64_t m_nextId { 1 };
    bool m_threadStarted { false };
    bool m_wakeThread { false };
    // Held across collecting and triggering, so a pump that finds nothing due knows any entry
    // taken by the timer thread has already reached its queue.
    std::mutex m_fireMutex;
};

} // namespace dsp::detail
