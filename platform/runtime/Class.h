// Classes by name: superclass chains ending at "NSObject", a metaclass side for class methods,
// method tables with type encodings, properties with attribute texts, and protocols.
#pragma once

#include "platform/runtime/Encoding.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/Selector.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rt {

class Method;
class Protocol;

// How a method's body is reached: `args[i]` points to the slot of argument i (self and the selector
// excluded); `ret` points to the return slot (nullptr for "v"). An object returned in `ret` carries a
// +1 reference that the caller adopts.
using Imp = void (*)(const Method& method, Object* self, SEL cmd, void* const* args, void* ret);

// A body added at run time; same slot convention as Imp.
using DynamicImp = std::function<void(Object* self, SEL cmd, void* const* args, void* ret)>;

class Method final {
public:
    Method(SEL selector, std::string types, Imp imp, const void* context = nullptr);
    Method(SEL selector, std::string types, DynamicImp body);

    SEL selector() const { return m_selector; }
    // The full types text: return type, "@", ":", then one type per argument.
    const std::string& types() const { return m_types; }
    const std::string& returnType() const { return m_returnType; }
    const std::vector<std::string>& argumentTypes() const { return m_argumentTypes; }
    const std::vector<encoding::Layout>& argumentLayouts() const { return m_argumentLayouts; }
    const encoding::Layout& returnLayout() const { return m_returnLayout; }
    const void* context() const { return m_context; }

    void call(Object* self, void* const* args, void* ret) const { m_imp(*this, self, m_selector, args, ret); }
    // The method's signature, made once (defined with the invocation).
    Ref<class MethodSignature> signature() const;
    ~Method();

private:
    static void callDynamic(const Method&, Object*, SEL, void* const*, void*);
    SEL m_selector;
    std::string m_types;
    std::string m_returnType;
    std::vector<std::string> m_argumentTypes;
    std::vector<encoding::Layout> m_argumentLayouts;
    encoding::Layout m_returnLayout;
    Imp m_imp;
    const void* m_context;
    DynamicImp m_dynamic;
    mutable std::atomic<Object*> m_signature { nullptr };
};

// The memory semantics a property declares ("&" strong, "C" copy, "W" weak, none for scalars).
enum class Ownership : uint8_t { Assign, Strong, Copy, Weak };
enum class Access : uint8_t { ReadWrite, ReadOnly };

class Property final {
public:
    Property(std::string name, std::string typeEncoding, Ownership, Access, SEL getter, SEL setter,
        std::string ivar);

    const std::string& name() const { return m_name; }
    // The attribute text in the platform's form, e.g. T@"ZYLCallback",&,N,V_cb.
    const std::string& attributes() const { return m_attributes; }
    const std::string& typeEncoding() const { return m_typeEncoding; }
    Ownership ownership() const { return m_ownership; }
    bool isReadOnly() const { return m_access == Access::ReadOnly; }
    SEL getter() const { return m_getter; }
    SEL setter() const { return m_setter; }
    const std::string& ivar() const { return m_ivar; }

private:
    std::string m_name;
    std::string m_typeEncoding;
    Ownership m_ownership;
    Access m_access;
    SEL m_getter;
    SEL m_setter;
    std::string m_ivar;
    std::string m_attributes;
};

// A method a protocol names, with its encoding.
struct MethodDescription final {
    SEL selector { nullptr };
    std::string types;
    bool required { true };
    bool instanceMethod { true };
};

class Protocol final : public Object {
public:
    using Super = Object;
    static constexpr std::string_view kRuntimeName = "Protocol";
    static Class* staticClass();
    Class* rtClass() const override { return staticClass(); }

    // The protocol of that name, made on first use.
    static Protocol* named(std::string_view name);
    // The protocol of that name when one was made, else nullptr.
    static Protocol* lookup(std::string_view name);

    const std::string& name() const { return m_name; }
    void addMethod(MethodDescription);
    void addProtocol(Protocol* inherited);
    std::vector<MethodDescription> methods() const;
    std::optional<MethodDescription> methodFor(SEL, bool instanceMethod) const;
    bool conformsTo(const Protocol* other) const;
    std::string describe() const override { return "<Protocol: " + m_name + ">"; }

private:
    explicit Protocol(std::string name)
        : m_name { std::move(name) }
    {
    }
    std::string m_name;
    mutable std::mutex m_lock;
    std::vector<MethodDescription> m_methods;
    std::vector<Protocol*> m_protocols;
};

// Makes an uninitialised instance of a C++ type for `alloc`.
using Factory = Object* (*)();

enum class Side : uint8_t { Instance, Meta };

class Class final : public Object {
public:
    static constexpr std::string_view kRuntimeName = "Class";

    // The class registered under this name, or nullptr.
    static Class* named(std::string_view name);
    // Every registered class (not metaclasses), in registration order.
    static std::vector<Class*> all();

    // Makes and registers a class; nullptr when the name is taken. The metaclass comes with it.
    static Class* create(std::string_view name, Class* superclass, Factory factory);

    const std::string& name() const { return m_name; }
    Class* superclass() const { return m_superclass; }
    bool isMetaClass() const { return m_side == Side::Meta; }
    // The class whose class methods this metaclass holds (itself for a class).
    Class* instanceSide() const { return m_side == Side::Meta ? m_instanceSide : const_cast<Class*>(this); }
    Class* metaClass() const { return m_meta; }
    Class* rtClass() const override { return m_meta; }
    bool isSubclassOf(const Class* other) const;

    // Allocates an uninitialised instance (the platform's alloc); nullptr for classes without a factory.
    Id alloc();

    // Method lookup through the superclass chain (cached).
    const Method* lookup(SEL) const;
    bool instancesRespondTo(SEL s) const { return lookup(s) != nullptr; }
    // Methods declared on this class itself, in declaration order.
    std::vector<const Method*> methods() const;
    // Adds a method; false when this class already declares the selector (like class_addMethod).
    bool addMethod(std::unique_ptr<Method>);
    // Adds or replaces.
    void replaceMethod(std::unique_ptr<Method>);

    // Adds a property; answers it (it lives as long as the class).
    const Property* addProperty(Property);
    // Properties declared on this class itself, in declaration order.
    std::vector<const Property*> properties() const;
    const Property* property(std::string_view name) const; // through the superclass chain

    void addProtocol(Protocol*);
    std::vector<Protocol*> protocols() const;
    bool conformsTo(const Protocol*) const;

    std::string describe() const override { return m_name; }

private:
    Class(std::string name, Class* superclass, Side side, Factory factory);
    const Method* ownMethod(SEL) const;

    std::string m_name;
    Class* m_superclass;
    Side m_side;
    Factory m_factory;
    Class* m_meta { nullptr };
    Class* m_instanceSide { nullptr };

    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<Method>> m_methods;
    std::vector<std::unique_ptr<Method>> m_replacedMethods;
    std::vector<std::unique_ptr<Property>> m_properties;
    std::vector<Protocol*> m_protocols;

    std::unordered_map<SEL, const Method*> m_methodsBySelector;
    std::unordered_map<std::string_view, const Property*> m_propertiesByName;
};

// Changes whenever a class, method or property is added; callers that cache what they learnt of a
// class (lookups, introspection records) compare it.
namespace detail {
extern std::atomic<uint64_t> g_methodEpoch;
}
inline uint64_t methodEpoch()
{
    return detail::g_methodEpoch.load(std::memory_order_acquire);
}

// True when `object`'s class is `cls` or a subclass of it.
bool isKindOf(const Object* object, const Class* cls);
// The class name of an object's class ("nil" for nothing).
std::string_view classNameOf(const Object* object);
// The platform's NSClassFromString.
inline Class* classFromString(std::string_view name)
{
    return Class::named(name);
}

} // namespace rt
