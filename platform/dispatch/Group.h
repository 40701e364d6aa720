// Tracks a set of tasks so the caller can wait for, or be told about, all of them finishing.
#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"

#include <functional>
#include <memory>

namespace dsp {

namespace detail {
struct GroupState;
}

class Group final {
public:
    Group();
    ~Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    // Counts one more unfinished task; every enter() needs one leave().
    void enter();
    // Counts one task finished; leaving more often than entering stops the process.
    void leave();
    // Runs `task` on `queue` as a member of the group.
    void async(const Queue& queue, Task task);
    // Queues `task` on `queue` once the group is empty (at once if it is empty now).
    void notify(const Queue& queue, Task task);
    // Blocks until the group is empty.
    void wait();
    // Like wait(), but gives up when the clock reaches now() + timeout.
    WaitResult wait(Clock::duration timeout);
    WaitResult waitUntil(Clock::time_point deadline);

private:
    // Shared with queued tasks, which may outlive the Group object itself.
    std::shared_ptr<detail::GroupState> m_state;
};

} // namespace dsp
