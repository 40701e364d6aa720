// The engine's servers and their delegate fan-out. A server is made by class name from the
// manifest's "servers" when the engine starts (onCreate) and told when it is destroyed
// (onDestroy). H5MultiDelegate holds the objects that modules add and sends a message only to those
// that answer it.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/runtime/Message.h"

#include <cstdint>
#include <vector>

class H5Server : public rt::Object {
    RT_CLASS(H5Server, rt::Object)
public:
    H5Server() = default;
    virtual void onCreate() { }
    virtual void onDestroy() { }
    // Run-time mask bits of the object (a server sets bit 1 once it has registered).
    void jz_mask_set(uint32_t bits) { m_mask |= bits; }
    bool jz_mask_test(uint32_t bits) const { return (m_mask & bits) == bits; }

private:
    uint32_t m_mask { 0 };
};

class H5MultiDelegate final : public rt::Object {
    RT_CLASS(H5MultiDelegate, rt::Object)
public:
    H5MultiDelegate() = default;
    // Held strongly until removed; an object added twice is kept once.
    void addDelegate(const rt::Id& delegate);
    void removeDelegate(const rt::Object* delegate);
    const std::vector<rt::Id>& delegates() const { return m_delegates; }
    // Sends `selector` with the arguments to every delegate that answers it, in the order added.
    template <class... A> void fanOut(rt::SEL selector, A&&... args) const
    {
        auto snapshot = m_delegates;
        for (auto& delegate : snapshot) {
            if (rt::respondsTo(delegate.get(), selector))
                rt::send<void>(delegate, selector, args...);
        }
    }

private:
    std::vector<rt::Id> m_delegates;
};
