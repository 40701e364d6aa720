#include "platform/kivbase/QNDCoreInFlight.h"

#include "platform/kivbase/PGMethod.h"

#include <map>
#include <mutex>

namespace {

struct Ledger final {
    std::mutex lock;
    // By ticket number, so the oldest work is listed first.
    std::map<std::uint64_t, QNDPendingCall> calls;
    std::uint64_t next { 1 };
};

// Leaked on purpose: a connection may end its ticket on its own thread while the process exits.
Ledger& ledger()
{
    static auto* instance = new Ledger;
    return *instance;
}

std::string utf8TextOf(const NSString* text)
{
    return text ? text->utf8() : std::string();
}

} // namespace

void QNDCoreInFlight::Ticket::end()
{
    if (!m_id)
        return;
    auto& book = ledger();
    std::lock_guard guard(book.lock);
    book.calls.erase(std::exchange(m_id, 0));
}

QNDCoreInFlight::Ticket QNDCoreInFlight::begin(QNDPendingCall call)
{
    auto& book = ledger();
    std::lock_guard guard(book.lock);
    std::uint64_t id = book.next++;
    book.calls.emplace(id, std::move(call));
    return Ticket(id);
}

QNDCoreInFlight::Ticket QNDCoreInFlight::begin(const PGMethod& method, const NSString* callbackId)
{
    return begin({ utf8TextOf(method.htmlID().get()), utf8TextOf(method.feature().get()),
        utf8TextOf(method.methodName().get()), utf8TextOf(callbackId) });
}

std::vector<QNDPendingCall> QNDCoreInFlight::pending()
{
    auto& book = ledger();
    std::lock_guard guard(book.lock);
    std::vector<QNDPendingCall> out;
    out.reserve(book.calls.size());
    for (auto& [id, call] : book.calls)
        out.push_back(call);
    return out;
}

bool QNDCoreInFlight::isEmpty()
{
    auto& book = ledger();
    std::lock_guard guard(book.lock);
    return book.calls.empty();
}
