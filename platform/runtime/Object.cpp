#include "platform/runtime/Object.h"

#include "platform/runtime/Class.h"

#include <cstdio>

namespace rt {

Object::~Object()
{
    delete m_monitor.load(std::memory_order_acquire);
}

void Object::releaseCounted() const
{
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Weak readers retain only while the count is above zero, under the control's lock, so once the
    // pointer is cleared here no reader can revive the object.
    if (WeakControl* control = m_weak.load(std::memory_order_acquire)) {
        {
            std::lock_guard guard(control->lock);
            control->object = nullptr;
        }
        control->release();
    }
    // Counted as permanent while it tears down: a retain and release inside cannot reach zero again.
    m_refs.store(kPermanentCount, std::memory_order_relaxed);
    const_cast<Object*>(this)->dealloc();
    delete this;
}

namespace detail {
bool tryRetainObject(Object* object)
{
    return object->tryRetainIfAlive();
}
} // namespace detail

bool Object::tryRetainIfAlive() const
{
    uint32_t count = m_refs.load(std::memory_order_relaxed);
    if (count >= kPermanentCount)
        return true;
    while (count != 0) {
        if (m_refs.compare_exchange_weak(
                count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    }
    return false;
}

WeakControl* Object::weakControl() const
{
    WeakControl* control = m_weak.load(std::memory_order_acquire);
    if (control)
        return control;
    auto* made = new WeakControl;
    made->object = const_cast<Object*>(this);
    if (m_weak.compare_exchange_strong(control, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    delete made;
    return control;
}

std::recursive_mutex& Object::monitor() const
{
    std::recursive_mutex* mutex = m_monitor.load(std::memory_order_acquire);
    if (mutex)
        return *mutex;
    auto* made = new std::recursive_mutex;
    if (m_monitor.compare_exchange_strong(mutex, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return *made;
    delete made;
    return *mutex;
}

Class* Object::rtClass() const
{
    return staticClass();
}

std::string Object::describe() const
{
    return "<" + std::string(classNameOf(this)) + ": " + addressText(this) + ">";
}

std::string addressText(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

} // namespace rt
