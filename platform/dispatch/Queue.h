// Queues of work: the main queue (drained by the main run loop), the shared global queues, and
// private serial or concurrent queues, all served by one pool of threads that grows while tasks
// block.
//
// dsp::Queue is a small value handle over shared state: copy it freely, compare it with == for
// identity. A queue lives as long as any handle or pending task refers to it.
#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dsp {

class Group;

namespace detail {
class QueueCore;
class JobCompletion;
}

// The global queues share one pool, so priority only names a distinct queue; it orders nothing.
enum class Priority { High, Default, Low, Background };

class Queue final {
public:
    // Runs work on the main thread when the main loop is pumped.
    static Queue main();
    // The process-wide concurrent queue of the given priority; the same queue on every call.
    static Queue global(Priority = Priority::Default);
    // A new queue that runs its tasks one at a time, in submission order.
    static Queue serial(std::string label);
    // A new queue that runs its tasks in parallel.
    static Queue concurrent(std::string label);

    // Queues `task` and returns at once; the task is moved along, never copied.
    void async(Task task) const;
    // Runs `task` on this queue and returns when it is done. On the main thread a sync onto the
    // main queue runs inline; a sync onto a concurrent queue always runs on the calling thread.
    // Syncing onto the serial queue that is running the caller would deadlock and stops the process.
    void sync(const std::function<void()>& task) const;
    // Queues `task` once `delay` has passed on dsp::Clock.
    void after(Clock::duration delay, Task task) const;

    const std::string& label() const;
    bool isSerial() const;
    // Whether the caller runs as a task of this queue; for the main queue, whether it is the main thread.
    bool isCurrent() const;

    bool operator==(const Queue&) const = default;

private:
    explicit Queue(std::shared_ptr<detail::QueueCore>);
    friend std::optional<Queue> currentQueue();
    friend class Group;
    // async(), telling `completion` once the task has run.
    void async(Task task, std::shared_ptr<detail::JobCompletion> completion) const;

    std::shared_ptr<detail::QueueCore> m_core;
};

// The queue whose task is running on the calling thread: main on the main thread outside any
// other queue's inline task, nothing on a thread of our own that runs no task.
std::optional<Queue> currentQueue();

} // namespace dsp
