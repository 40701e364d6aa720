#include "platform/runtime/Observation.h"

#include <atomic>
#include <exception>

namespace rt {

namespace {
std::atomic<const ChangeAnnouncer*> g_announcer { nullptr };
// The innermost announcing scope of this thread; each links to the one it nests in.
thread_local const ChangeScope* t_innermost = nullptr;
} // namespace

void installChangeAnnouncer(const ChangeAnnouncer* announcer)
{
    g_announcer.store(announcer, std::memory_order_release);
}

ChangeScope::ChangeScope(Object* object, std::string_view key)
{
    if (!object || !object->hasObservers())
        return;
    const ChangeAnnouncer* announcer = g_announcer.load(std::memory_order_acquire);
    if (!announcer)
        return;
    for (const ChangeScope* scope = t_innermost; scope; scope = scope->m_outer) {
        if (scope->m_object == object && scope->m_key == key)
            return;
    }
    m_object = object;
    m_key = key;
    m_outer = t_innermost;
    m_exceptions = std::uncaught_exceptions();
    t_innermost = this;
    try {
        announcer->willChange(object, m_key);
    } catch (...) {
        t_innermost = m_outer;
        throw;
    }
}

ChangeScope::~ChangeScope() noexcept(false)
{
    if (!m_object)
        return;
    // Out of the chain before the did: a change an observer makes while it hears this one is a
    // change of its own.
    t_innermost = m_outer;
    const ChangeAnnouncer* announcer = g_announcer.load(std::memory_order_acquire);
    if (std::uncaught_exceptions() > m_exceptions) {
        // The change failed part way: the will still gets its did, but an observer's exception
        // cannot leave while another unwinds.
        try {
            announcer->didChange(m_object, m_key);
        } catch (...) {
        }
        return;
    }
    announcer->didChange(m_object, m_key);
}

} // namespace rt
