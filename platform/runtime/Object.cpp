#include "platform/runtime/Object.h"

#include "platform/runtime/Association.h"
#include "platform/runtime/Class.h"

#include <cassert>
#include <cstdio>

namespace rt {

// The weak record and the monitor of an object that needed either.
struct ObjectSide final {
    std::atomic<WeakControl*> weak { nullptr };
    std::recursive_mutex monitor;
    std::atomic<uint32_t> observers { 0 };
    std::atomic<detail::AssociationTable*> associations { nullptr };
    ~ObjectSide() { detail::destroyAssociations(associations.load(std::memory_order_acquire)); }
};

Object::~Object()
{
    delete m_side.load(std::memory_order_acquire);
}

ObjectSide* Object::side() const
{
    ObjectSide* side = m_side.load(std::memory_order_acquire);
    if (side)
        return side;
    auto* made = new ObjectSide;
    if (m_side.compare_exchange_strong(side, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    delete made;
    return side;
}

void Object::releaseCounted() const
{
    // Only a weak reference or a registry that allowed revival (both need the side record) can
    // reach an object without a counted reference. Without one, a count of one is the reference
    // being dropped and no other thread can read or change it: the last release needs no atomic
    // exchange, which on some processors costs as much as making and freeing a small object.
    bool alone = m_refs.load(std::memory_order_acquire) == 1 && !m_side.load(std::memory_order_acquire);
    if (!alone && m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Weak readers retain only while the count is above zero, under the control's lock, so once the
    // pointer is cleared here no reader can revive the object.
    ObjectSide* side = m_side.load(std::memory_order_acquire);
    if (WeakControl* control = side ? side->weak.load(std::memory_order_acquire) : nullptr) {
        {
            std::lock_guard guard(control->lock);
            control->object = nullptr;
        }
        control->release();
    }
    // Not counted while it tears down: a retain and release inside cannot reach zero again.
    m_refs.store(kDeallocatingCount, std::memory_order_relaxed);
    const_cast<Object*>(this)->dealloc();
    // Attached values go while the object is still whole: one that looks back at it in its own
    // teardown finds a live (if dying) object, not a half-destroyed one.
    // The side record is read again: dealloc may have made it.
    if (ObjectSide* record = m_side.load(std::memory_order_acquire))
        detail::destroyAssociations(record->associations.exchange(nullptr, std::memory_order_acq_rel));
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
    assert(m_side.load(std::memory_order_acquire) && "revived by plain pointer without allowRevival()");
    // A failed exchange reloads the count, which may by then be the teardown mark: every value
    // read is judged again, or a dying object would be "retained" above that mark.
    uint32_t count = m_refs.load(std::memory_order_relaxed);
    for (;;) {
        if (count == 0 || count == kDeallocatingCount)
            return false;
        if (count >= kPermanentCount)
            return true;
        if (m_refs.compare_exchange_weak(
                count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    }
}

WeakControl* Object::weakControl() const
{
    std::atomic<WeakControl*>& weak = side()->weak;
    WeakControl* control = weak.load(std::memory_order_acquire);
    if (control)
        return control;
    auto* made = new WeakControl;
    made->object = const_cast<Object*>(this);
    if (weak.compare_exchange_strong(control, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    delete made;
    return control;
}

bool Object::hasObservers() const
{
    ObjectSide* side = m_side.load(std::memory_order_acquire);
    return side && side->observers.load(std::memory_order_acquire) != 0;
}

void Object::adjustObserverCount(int delta) const
{
    if (delta > 0)
        side()->observers.fetch_add(uint32_t(delta), std::memory_order_acq_rel);
    else if (delta < 0)
        side()->observers.fetch_sub(uint32_t(-delta), std::memory_order_acq_rel);
}

detail::AssociationTable* Object::associations(bool create) const
{
    ObjectSide* record = create ? side() : m_side.load(std::memory_order_acquire);
    if (!record)
        return nullptr;
    detail::AssociationTable* table = record->associations.load(std::memory_order_acquire);
    if (table || !create)
        return table;
    auto* made = detail::makeAssociations();
    if (record->associations.compare_exchange_strong(
            table, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    detail::destroyAssociations(made);
    return table;
}

std::recursive_mutex& Object::monitor() const
{
    return side()->monitor;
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
