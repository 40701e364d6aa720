// The main run loop: work for the main queue runs only on the main thread, and only while that
// thread pumps the loop, so anything that touches main-thread state is deterministic in tests.
//
// How tests drive it (from GoogleTest's main thread, which is the main thread):
//
//     class MyTest : public ::testing::Test {
//         dsp::VirtualClockScope m_clock; // resets the loop and timers, switches to virtual time
//     };
//     Queue::main().async(...);            // or code under test that posts work
//     dsp::runUntilIdle();                 // runs it, and anything it posts, to completion
//     dsp::advance(250ms);                 // fires timers due in the next 250 ms one due time at
//                                          // a time, pumping the loop after each, now() == due
//
// Under the virtual clock time never moves by itself: timers, after-delays and timed waits on
// any thread end only when advance() (or runUntil/runFor, which advance on the main thread)
// passes their due time. When another thread must be sitting in a timed wait before time moves,
// call dsp::waitForTimedWaiters(n) first. To wait for work that other threads post to main,
// run dsp::runMainLoop() and have that work call dsp::stopMainLoop().
#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Task.h"
#include "platform/dispatch/Thread.h"

#include <cstdint>
#include <functional>

namespace dsp {

// One turn: fires due timers, then runs the main-queue work that was queued when the turn began;
// work posted during the turn waits for the next one. Returns whether any work ran. Main thread only.
bool runOnce();
// Turns until no main-queue work is queued and no timer is due. Main thread only.
void runUntilIdle();
// The same, on the real clock also until `deadline` (looked at between turns); answers whether the
// loop went idle before it. Under the virtual clock the same as runUntilIdle(), as time stands still. Main
// thread only.
bool runUntilIdle(Clock::time_point deadline);
// Virtual clock: moves time forward by `step`, stopping at each due time in order to fire what
// is due and (on the main thread) run the loop until idle. Real clock: the same as runFor(step).
void advance(Clock::duration step);
// Pumps the main loop until `deadline` on the main thread (advancing virtual time to it in
// virtual mode), also when work keeps queueing more; on other threads only waits for the clock
// to reach it.
void runUntil(Clock::time_point deadline);
void runFor(Clock::duration duration);
// Main thread: pumps the loop until done() or `deadline`; answers done(). Under the virtual clock
// this is what moves time while the main thread waits: before each step of at most 10 ms (stopping
// at due timers) it gives work elsewhere a moment of real time, and until the pool is idle at most
// a real slice of 10 ms, so a wait for something that never ends still ends at its deadline.
bool runUntil(Clock::time_point deadline, const std::function<bool()>& done);

// Runs the main loop until stopMainLoop(), waiting for work when idle. Main thread only.
// True while anything is left to do: work queued for the main thread, a timer or after-delay
// scheduled on any queue, or a job queued or running on the pool. A program that has nothing
// else to wait for may end when this turns false.
bool hasPendingWork();

void runMainLoop();
// Makes runMainLoop() return once it finishes the current turn; callable from any thread.
void stopMainLoop();

// Names a delayed main-queue task so it can be cancelled; the default token names nothing.
struct PerformToken final {
    std::uint64_t id { 0 };
    bool operator==(const PerformToken&) const = default;
};

// Runs `task` on the main queue once `delay` has passed.
PerformToken performAfter(Clock::duration delay, Task task);
// Returns true when the task had not run yet and now never will.
bool cancelPerform(PerformToken token);

// Drops queued main-queue work, every pending timer and after-delay, and any pending stop request,
// leaving the clock mode alone. For fixtures; work already running on other threads carries on.
void resetForTests();

// Fixture member for tests on virtual time: resets and switches to the virtual clock for its
// lifetime, then resets and returns to the real clock.
class VirtualClockScope final {
public:
    VirtualClockScope()
    {
        resetForTests();
        Clock::useVirtual();
    }
    ~VirtualClockScope()
    {
        resetForTests();
        Clock::useReal();
    }
    VirtualClockScope(const VirtualClockScope&) = delete;
    VirtualClockScope& operator=(const VirtualClockScope&) = delete;
};

} // namespace dsp
