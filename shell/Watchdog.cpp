#include "shell/Watchdog.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <unistd.h>

namespace {

// What the handlers reach: they may only use async-signal-safe calls, so they talk to the watchdog
// through a pipe, one byte per signal (its number; 0 tells the watchdog to finish).
std::atomic<int> g_wakeWrite { -1 };
std::atomic<int> g_signalsSeen { 0 };
struct sigaction g_previousInt { };
struct sigaction g_previousTerm { };

void onSignal(int signal)
{
    // The first signal asks for an orderly end; insisting means now.
    if (g_signalsSeen.fetch_add(1) > 0)
        ::_exit(128 + signal);
    int saved = errno;
    if (int fd = g_wakeWrite.load(); fd >= 0) {
        unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

// Straight to the descriptor: the main thread may be stuck holding stderr's stream lock.
void writeError(std::string_view text)
{
    while (!text.empty()) {
        ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace

Watchdog::Watchdog(std::optional<double> timeoutSeconds, std::chrono::milliseconds grace,
    ScriptProbe inScript, std::chrono::milliseconds nativeAllowance)
    : m_timeoutSeconds { timeoutSeconds }
    , m_grace { grace }
    , m_inScript { inScript }
    , m_nativeAllowance { nativeAllowance }
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        std::perror("shellapp: watchdog");
        std::abort();
    }
    m_wakeRead = ends[0];
    m_wakeWrite = ends[1];
    // A full pipe means a wake-up is already waiting; the handler must never block on it.
    ::fcntl(m_wakeWrite, F_SETFL, ::fcntl(m_wakeWrite, F_GETFL) | O_NONBLOCK);
    g_signalsSeen = 0;
    g_wakeWrite = m_wakeWrite;

    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &g_previousInt);
    ::sigaction(SIGTERM, &action, &g_previousTerm);

    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeoutSeconds)
        deadline = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(*timeoutSeconds));
    m_thread = std::thread([this, deadline] { watch(deadline); });
}

Watchdog::~Watchdog()
{
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    g_wakeWrite = -1;
    unsigned char finish = 0;
    while (::write(m_wakeWrite, &finish, 1) < 0 && errno == EINTR) { }
    m_thread.join();
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

std::optional<Watchdog::Stop> Watchdog::stopRequested() const
{
    int status = m_stopStatus.load();
    if (!status)
        return std::nullopt;
    if (status == 1)
        return Stop { Stop::Cause::Timeout, 0 };
    return Stop { Stop::Cause::Signal, status - 128 };
}

void Watchdog::watch(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    using Clock = std::chrono::steady_clock;
    // Set once a stop is requested: the main thread has until then.
    std::optional<Clock::time_point> graceEnd;
    // When the stop was requested, and whether the main thread was last seen in native work past
    // its grace (it is then looked at again every few milliseconds).
    Clock::time_point requestedAt;
    bool waitingOnNative = false;
    auto startGrace = [&] {
        requestedAt = Clock::now();
        graceEnd = requestedAt + m_grace;
    };
    for (;;) {
        std::optional<Clock::time_point> next = graceEnd ? graceEnd : deadline;
        int waitMs = -1;
        if (next) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
            waitMs = static_cast<int>(std::clamp<decltype(left)>(left, 0, 24 * 3600 * 1000));
        }
        pollfd wake { m_wakeRead, POLLIN, 0 };
        int ready = ::poll(&wake, 1, waitMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::perror("shellapp: watchdog");
            return;
        }
        if (ready > 0) {
            unsigned char byte = 0;
            ssize_t read = ::read(m_wakeRead, &byte, 1);
            if (read == 1 && byte == 0)
                return;
            if (read == 1 && !graceEnd) {
                request(Stop { Stop::Cause::Signal, byte });
                startGrace();
            }
            continue;
        }
        if (Clock::now() < *next)
            continue;
        if (graceEnd) {
            if (auto held = Clock::time_point(Clock::duration(m_heldUntil.load())); held > Clock::now()) {
                graceEnd = held;
                continue;
            }
            // Native work ends by itself; only a script may hold the thread for ever (or up to its
            // limit), so only a script costs the run its orderly end. A script seen after native
            // work is given the grace from then.
            auto now = Clock::now();
            if (m_inScript && now < requestedAt + m_grace + m_nativeAllowance) {
                if (!m_inScript()) {
                    waitingOnNative = true;
                    graceEnd = now + std::chrono::milliseconds(20);
                    continue;
                }
                if (waitingOnNative) {
                    waitingOnNative = false;
                    graceEnd = now + m_grace;
                    continue;
                }
            }
            endNow(*stopRequested());
        }
        request(Stop { Stop::Cause::Timeout, 0 });
        startGrace();
    }
}

void Watchdog::holdOff(std::chrono::milliseconds limit)
{
    m_heldUntil = (std::chrono::steady_clock::now() + limit).time_since_epoch().count();
}

void Watchdog::endHoldOff()
{
    holdOff(m_grace);
}

void Watchdog::request(Stop stop)
{
    if (stop.cause == Stop::Cause::Timeout) {
        char text[64];
        std::snprintf(text, sizeof text, "shellapp: timed out after %g s\n", m_timeoutSeconds.value_or(0));
        writeError(text);
    }
    m_stopStatus = stop.status();
}

void Watchdog::endNow(Stop stop)
{
    writeError("shellapp: the main thread did not finish in time (a page script may still be running); "
               "ending without it\n");
    // Console lines already written stay; a stream the main thread holds is left as it is.
    if (::ftrylockfile(stdout) == 0) {
        ::fflush_unlocked(stdout);
        ::funlockfile(stdout);
    }
    ::_exit(stop.status());
}
