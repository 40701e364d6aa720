// Ends the program on time whatever the main thread is doing. When the deadline passes, or SIGINT or
// SIGTERM arrives, the run is asked to stop (the main loop polls stopRequested() and winds down);
// if the main thread has not finished within a short grace period, because a page script holds it,
// the process ends from the watchdog's own thread with the same status. A second signal ends the
// process at once. Storage commits are durable when made, so ending without the main thread leaves
// the data directory consistent.
//
// One Watchdog per process: it owns the handlers of both signals while it lives.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

class Watchdog final {
public:
    // Why the run has to end.
    struct Stop final {
        enum class Cause : uint8_t { Timeout, Signal };
        Cause cause { Cause::Timeout };
        int signal { 0 };
        // 1 for the timeout, 128 + the signal's number for a signal.
        int status() const { return cause == Cause::Timeout ? 1 : 128 + signal; }
    };

    // Starts watching at once; the timeout counts from now. The grace is how long the main thread
    // has to finish once asked. `inScript`, when given, tells whether a script holds the thread now
    // (read from the watchdog's thread): past the grace, work that is not script (painting a screen
    // of cells on a loaded machine) is waited for up to `nativeAllowance` from the request, and the
    // grace starts again for a script seen meanwhile.
    using ScriptProbe = bool (*)();
    explicit Watchdog(std::optional<double> timeoutSeconds,
        std::chrono::milliseconds grace = std::chrono::milliseconds(250), ScriptProbe inScript = nullptr,
        std::chrono::milliseconds nativeAllowance = std::chrono::seconds(10));
    // Stops watching and gives the signals back to their default handling.
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Nothing while the run may go on. Safe from any thread.
    std::optional<Stop> stopRequested() const;

    // Once a stop was requested: the main thread has let go of the pages and does work of its own
    // (writing the snapshot), so the process is not ended for up to `limit` from now, grace or not.
    // endHoldOff() gives the main thread the usual grace again, from then. Safe from any thread.
    void holdOff(std::chrono::milliseconds limit);
    void endHoldOff();

private:
    void watch(std::optional<std::chrono::steady_clock::time_point> deadline);
    void request(Stop stop);
    [[noreturn]] void endNow(Stop stop);

    std::optional<double> m_timeoutSeconds;
    std::chrono::milliseconds m_grace;
    ScriptProbe m_inScript;
    std::chrono::milliseconds m_nativeAllowance;
    int m_wakeRead { -1 };
    int m_wakeWrite { -1 };
    // Stop::status() once a stop is requested, 0 before.
    std::atomic<int> m_stopStatus { 0 };
    // Until when (steady clock ticks) the process is not ended; 0 for no hold.
    std::atomic<std::chrono::steady_clock::rep> m_heldUntil { 0 };
    std::thread m_thread {};
};
