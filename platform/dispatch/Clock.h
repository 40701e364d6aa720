// The one clock of the process. Every timestamp, timer and deadline in the system reads it, so
// tests can swap the real clock for a virtual one that only moves when the test says so.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace dsp {

class Clock final {
public:
    using rep = std::int64_t;
    using period = std::nano;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static constexpr bool is_steady = true;

    // Monotonic time; in virtual mode it starts at kVirtualStart and only moves via dsp::advance().
    static time_point now();
    // Calendar time for dates; in virtual mode it starts at kVirtualWallStart and moves with now().
    static std::chrono::system_clock::time_point wallNow();

    // Switches the process to the virtual clock and rewinds it to kVirtualStart.
    static void useVirtual();
    // Switches the process back to the real clock.
    static void useReal();
    static bool isVirtual();
};

// Where virtual time begins: not zero, so code that treats a zero time point as "never" still works.
inline constexpr Clock::time_point kVirtualStart { std::chrono::hours(1) };
// The virtual calendar starts at 2024-01-01T00:00:00Z.
inline constexpr std::chrono::system_clock::time_point kVirtualWallStart { std::chrono::seconds(1704067200) };

// Blocks until at least `count` threads sit in a wait with a deadline (semaphore, group, timed run),
// so a test advances the virtual clock only after those deadlines are fixed.
void waitForTimedWaiters(std::size_t count);

} // namespace dsp
