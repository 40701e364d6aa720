// The root of the object world: intrusive reference counting, weak references that clear, the
// runtime class of an object and its monitor. Every runtime-visible value derives from Object.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace rt {

class Class;
class Object;
struct WeakControl;
struct ObjectSide;
namespace detail {
struct AssociationTable;
}

// Adopt tag: take over a reference that is already counted (a +1 from a factory).
enum class Adopt { Yes };

// A strong, nullable reference to a runtime object. Copying retains, destruction releases.
template <class T> class Ref final {
public:
    using element_type = T;
    Ref() = default;
    Ref(std::nullptr_t) { }
    Ref(T* ptr)
        : m_ptr { ptr }
    {
        if (m_ptr)
            m_ptr->retain();
    }
    Ref(T* ptr, Adopt)
        : m_ptr { ptr }
    {
    }
    Ref(const Ref& other)
        : Ref(other.m_ptr)
    {
    }
    Ref(Ref&& other) noexcept
        : m_ptr { std::exchange(other.m_ptr, nullptr) }
    {
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
        : Ref(other.get())
    {
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(Ref<U>&& other)
    noexcept
        : m_ptr { other.leakRef() }
    {
    }
    ~Ref()
    {
        if (m_ptr)
            m_ptr->release();
    }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    // Gives up ownership without releasing; the caller now holds the +1.
    [[nodiscard]] T* leakRef() { return std::exchange(m_ptr, nullptr); }

    template <class U> bool operator==(const Ref<U>& other) const
    {
        return static_cast<const void*>(m_ptr) == static_cast<const void*>(other.get());
    }
    bool operator==(std::nullptr_t) const { return m_ptr == nullptr; }

private:
    T* m_ptr { nullptr };
};

using Id = Ref<Object>;

// Lazily made side record through which weak references learn that their object died.
struct WeakControl final {
    std::mutex lock;
    Object* object { nullptr };
    std::atomic<uint32_t> refs { 1 };
    void retain() { refs.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // A permanent object is never counted: handing out a shared constant then costs no atomic
    // operation, which for small values made many times a second is most of their cost.
    void retain() const
    {
        if (m_refs.load(std::memory_order_relaxed) < kPermanentCount)
            m_refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() const
    {
        if (m_refs.load(std::memory_order_relaxed) < kPermanentCount)
            releaseCounted();
    }
    uint32_t retainCount() const { return m_refs.load(std::memory_order_relaxed); }
    // Makes this object live until the process ends; its references are no longer counted. Only
    // for an object no other thread holds yet (a shared constant while it is being made).
    void makePermanent() const { m_refs.store(kPermanentCount, std::memory_order_relaxed); }
    bool isPermanent() const { return m_refs.load(std::memory_order_relaxed) >= kPermanentCount; }

    // The runtime class: the class a runtime allocation chose, else the C++ type's own class.
    Class* isa() const { return m_isa ? m_isa : rtClass(); }
    // Overridden by RT_CLASS for every registered C++ type.
    virtual Class* rtClass() const;
    // Makes this object an instance of a runtime-made subclass of its C++ class.
    void setIsa(Class* cls) { m_isa = cls; }

    // Value semantics used by containers; classes with value identity override them.
    virtual size_t hash() const { return std::hash<const void*> {}(this); }
    virtual bool isEqual(const Object* other) const { return other == this; }
    // The description text ("%@"), UTF-8.
    virtual std::string describe() const;

protected:
    // Runs once when the last reference goes, before any destructor, with the object still whole:
    // for teardown that must reach a subclass's overrides, which a base class's destructor cannot.
    // References taken and dropped inside it are not counted, so it cannot free the object twice;
    // keeping one beyond it is a fault, as on the platform.
    virtual void dealloc() { }

public:
    // The recursive monitor of this object (made on first use).
    std::recursive_mutex& monitor() const;

    WeakControl* weakControl() const;
    // Key-value observation counts the registrations on an object here, so that announcing a
    // change of an object nobody observes costs one read (see rt::ChangeScope).
    bool hasObservers() const;
    void adjustObserverCount(int delta) const;
    // Retains unless the count already reached zero (the object is being destroyed). Only for an
    // object that allowed it (allowRevival) or has a weak reference.
    bool tryRetainIfAlive() const;
    // Called before a registry lists this object by plain pointer to revive it with
    // tryRetainIfAlive: the last release then always takes the counted road, which such a reader
    // races safely.
    void allowRevival() const { (void)side(); }
    // The values attached under callers' keys (rt/Association.h); made on first use when `create`.
    detail::AssociationTable* associations(bool create) const;

    static constexpr std::string_view kRuntimeName = "NSObject";
    static Class* staticClass();

private:
    // Far above any count real references reach, and never changed once set.
    static constexpr uint32_t kPermanentCount = 1u << 31;
    // The count while `dealloc` runs: above the permanent mark, so references taken and dropped
    // inside are not counted, yet no weak or registry reader may revive the object.
    static constexpr uint32_t kDeallocatingCount = kPermanentCount + 1;
    void releaseCounted() const;
    ObjectSide* side() const;

    // Few objects are ever weakly referenced or synchronized on: their weak record and monitor
    // share one side record made on first use, so every object carries one pointer for both. The
    // count comes last: a subclass's small fields fill the four bytes after it (a number is then
    // 40 bytes, a 48-byte block with the allocator's header, where a million numbers read in a
    // row used to stream 64 MB).
    mutable std::atomic<ObjectSide*> m_side { nullptr };
    Class* m_isa { nullptr };
    mutable std::atomic<uint32_t> m_refs { 1 };
};

// Makes a new object whose only reference is the returned one.
template <class T, class... Args> Ref<T> make(Args&&... args)
{
    return Ref<T>(new T(std::forward<Args>(args)...), Adopt::Yes);
}

// A weak reference: answers nothing once its object has died.
template <class T> class Weak final {
public:
    Weak() = default;
    Weak(const Ref<T>& ref) { assign(ref.get()); }
    Weak(T* ptr) { assign(ptr); }
    Weak(const Weak& other)
        : m_control { other.m_control }
    {
        if (m_control)
            m_control->retain();
    }
    Weak& operator=(const Weak& other)
    {
        if (this != &other) {
            reset();
            m_control = other.m_control;
            if (m_control)
                m_control->retain();
        }
        return *this;
    }
    Weak& operator=(const Ref<T>& ref)
    {
        reset();
        assign(ref.get());
        return *this;
    }
    ~Weak() { reset(); }

    // A strong reference, or nothing when the object died.
    Ref<T> lock() const
    {
        if (!m_control)
            return nullptr;
        std::lock_guard guard(m_control->lock);
        Object* object = m_control->object;
        if (!object || !tryRetain(object))
            return nullptr;
        return Ref<T>(static_cast<T*>(object), Adopt::Yes);
    }
    void reset()
    {
        if (m_control)
            std::exchange(m_control, nullptr)->release();
    }

private:
    static bool tryRetain(Object* object);
    void assign(Object* ptr)
    {
        if (!ptr)
            return;
        m_control = ptr->weakControl();
        m_control->retain();
    }
    WeakControl* m_control { nullptr };
};

namespace detail {
bool tryRetainObject(Object*);
}
template <class T> bool Weak<T>::tryRetain(Object* object)
{
    return detail::tryRetainObject(object);
}

// Holds an object's monitor for a scope (the platform's synchronized block).
class Synchronized final {
public:
    explicit Synchronized(const Object* object)
        : m_mutex { object ? &object->monitor() : nullptr }
    {
        if (m_mutex)
            m_mutex->lock();
    }
    ~Synchronized()
    {
        if (m_mutex)
            m_mutex->unlock();
    }
    Synchronized(const Synchronized&) = delete;
    Synchronized& operator=(const Synchronized&) = delete;

private:
    std::recursive_mutex* m_mutex;
};

// The address text that descriptions print ("0x...").
std::string addressText(const void*);

template <class T, class U> Ref<T> dynamicCast(const Ref<U>& ref)
{
    return Ref<T>(dynamic_cast<T*>(ref.get()));
}

} // namespace rt

template <class T> struct std::hash<rt::Ref<T>> {
    size_t operator()(const rt::Ref<T>& ref) const { return std::hash<const void*> {}(ref.get()); }
};
