// Native work that a page waits for and that the dispatch layer cannot see: a request running on
// a thread of its own (the network thread) between the call that started it and its last answer.
// A plug-in holds a ticket for as long as such work runs; the program is not idle while any ticket
// is held, and a run that times out names each one. Work on the engine's queues and timers needs no
// ticket: `dsp::hasPendingWork()` already sees it.
#pragma once

#include "platform/base/NSString.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PGMethod;

// One call whose answer is still on its way: the frame, feature and method it came from and the
// callback id its answers go to (empty when it has none). Work that holds the run without a call
// waiting on it (a player that plays) says what it is in `description`, which a timed-out run
// prints in place of the feature and method.
struct QNDPendingCall final {
    std::string frameID;
    std::string feature;
    std::string method;
    std::string callbackId;
    std::string description {};
    bool operator==(const QNDPendingCall&) const = default;
};

class QNDCoreInFlight final {
public:
    // Held while the work runs; ending it (or destroying it) takes the work off the ledger once.
    class Ticket final {
    public:
        Ticket() = default;
        ~Ticket() { end(); }
        Ticket(Ticket&& other) noexcept
            : m_id(std::exchange(other.m_id, 0))
        {
        }
        Ticket& operator=(Ticket&& other) noexcept
        {
            if (this != &other) {
                end();
                m_id = std::exchange(other.m_id, 0);
            }
            return *this;
        }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

        void end();
        bool isHeld() const { return m_id != 0; }

    private:
        friend class QNDCoreInFlight;
        explicit Ticket(std::uint64_t id)
            : m_id(id)
        {
        }
        std::uint64_t m_id { 0 };
    };

    static Ticket begin(QNDPendingCall call);
    // The call as a page made it (its frame, feature and method) answering to `callbackId`.
    static Ticket begin(const PGMethod& method, const NSString* callbackId);
    // What is in flight, oldest first. Any thread.
    static std::vector<QNDPendingCall> pending();
    static bool isEmpty();
};
