// Method signatures and the generic invocation: set argument i from raw bytes, invoke on a target,
// read the return value. Objects in slots are held by the invocation while it lives.
#pragma once

#include "platform/runtime/Class.h"
#include "platform/runtime/Encoding.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/Traits.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rt {

namespace detail {
// Slots hold scalars and pointers nearly always: copies of those sizes compile to one move instead
// of a library call, which a by-name call would otherwise pay once per argument and result.
inline void copySlot(void* out, const void* in, size_t size)
{
    switch (size) {
    case 1:
        std::memcpy(out, in, 1);
        break;
    case 2:
        std::memcpy(out, in, 2);
        break;
    case 4:
        std::memcpy(out, in, 4);
        break;
    case 8:
        std::memcpy(out, in, 8);
        break;
    case 16:
        std::memcpy(out, in, 16);
        break;
    default:
        std::memcpy(out, in, size);
        break;
    }
}
} // namespace detail

class MethodSignature final : public Object {
public:
    using Super = Object;
    static constexpr std::string_view kRuntimeName = "NSMethodSignature";
    static Class* staticClass();
    Class* rtClass() const override { return staticClass(); }

    // nullptr when the types text is malformed or names no "@" and ":" for self and _cmd.
    static Ref<MethodSignature> fromTypes(std::string_view types);

    // Counts self and the selector, as the platform does.
    size_t numberOfArguments() const { return m_argumentTypes.size(); }
    const std::string& argumentType(size_t index) const { return m_argumentTypes.at(index); }
    const std::string& returnType() const { return m_returnType; }
    size_t returnLength() const { return m_returnLayout.size; }
    const encoding::Layout& argumentLayout(size_t index) const { return m_argumentLayouts.at(index); }
    const encoding::Layout& returnLayout() const { return m_returnLayout; }
    const std::string& types() const { return m_types; }
    std::string describe() const override;

private:
    MethodSignature() = default;
    std::string m_types;
    std::string m_returnType;
    std::vector<std::string> m_argumentTypes;
    std::vector<encoding::Layout> m_argumentLayouts;
    encoding::Layout m_returnLayout;
};

// The method signature `target` has for `selector` (instance or class side), or nullptr.
Ref<MethodSignature> methodSignatureFor(const Object* target, SEL selector);

class Invocation final : public Object {
public:
    using Super = Object;
    static constexpr std::string_view kRuntimeName = "NSInvocation";
    static Class* staticClass();
    Class* rtClass() const override { return staticClass(); }

    static Ref<Invocation> withSignature(Ref<MethodSignature>);
    ~Invocation() override;

    MethodSignature* signature() const { return m_signature.get(); }
    void setTarget(Id target) { m_target = std::move(target); }
    const Id& target() const { return m_target; }
    void setSelector(SEL s) { m_selector = s; }
    SEL selector() const { return m_selector; }

    // Copies the argument's bytes (index 0 target and 1 selector, as on the platform; real
    // arguments from 2). Objects are retained, C strings copied.
    void setArgument(const void* bytes, size_t index)
    {
        // Numbers and structures go straight to their slot: a by-name call sets every argument on
        // every call. Indexes 0 and 1 wrap round to a large value and take the other road.
        size_t i = index - 2;
        if (i < m_plainSizes.size() && m_plainSizes[i] != 0) {
            detail::copySlot(m_slotPointers[i], bytes, m_plainSizes[i]);
            return;
        }
        setOtherArgument(bytes, index);
    }
    void getArgument(void* out, size_t index) const;
    // Arguments are always held; kept for callers written against the platform's contract.
    void retainArguments() { }
    bool argumentsRetained() const { return true; }

    // Sends the selector to the target. Nothing happens (the return value stays zero) for a null
    // target. Raises rt::Exception for an unrecognised selector or a signature that does not fit
    // the method found.
    void invoke();
    void invokeWithTarget(Id target);
    void getReturnValue(void* out) const { detail::copySlot(out, m_return, m_returnLength); }
    const void* returnBytes() const { return m_return; }

    template <class T> void set(size_t index, const T& value)
    {
        auto slot = detail::argStorage(value);
        setArgument(&slot, index);
    }

private:
    explicit Invocation(Ref<MethodSignature>);
    void* slot(size_t argumentIndex) const { return m_slotPointers[argumentIndex]; }
    void setOtherArgument(const void* bytes, size_t index);
    const Method* lookUp(Object*& receiver);
    void checkFits(Object* receiver, const Method* method);

    Ref<MethodSignature> m_signature;
    Id m_target;
    SEL m_selector { nullptr };
    std::unique_ptr<unsigned char[]> m_buffer;
    // Per real argument, and a null after the last.
    std::vector<void*> m_slotPointers;
    // Per real argument: the size of a value copied as it is, 0 for an object or a C string.
    std::vector<uint32_t> m_plainSizes;
    // Per real argument once an object (a C string) has been set; empty before.
    std::vector<Id> m_heldObjects;
    std::vector<std::unique_ptr<char[]>> m_heldStrings;
    unsigned char* m_return { nullptr };
    size_t m_returnLength { 0 };
    encoding::Family m_returnFamily { encoding::Family::Void };
    Id m_heldReturn;
    const Method* m_checkedMethod { nullptr };
    // The last lookup that was not forwarded.
    const Class* m_cachedClass { nullptr };
    SEL m_cachedSelector { nullptr };
    uint64_t m_cachedEpoch { 0 };
    const Method* m_cachedMethod { nullptr };
};

} // namespace rt
