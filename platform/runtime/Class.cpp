#include "platform/runtime/Class.h"

#include "platform/runtime/Declare.h"
#include "platform/runtime/Exception.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace rt {

// ---- Methods ----

namespace {
void parseTypes(const std::string& types, std::string& returnType, std::vector<std::string>& argumentTypes,
    std::vector<encoding::Layout>& layouts, encoding::Layout& returnLayout)
{
    std::string_view ret;
    std::vector<std::string_view> args;
    if (!encoding::splitMethodTypes(types, ret, args) || args.size() < 2)
        detail::declarationError("?", "malformed method types " + types);
    returnType = std::string(ret);
    returnLayout = encoding::layoutOf(ret).value_or(encoding::Layout {});
    // Self and _cmd are implicit in slot calls.
    for (size_t i = 2; i < args.size(); ++i) {
        argumentTypes.emplace_back(args[i]);
        layouts.push_back(encoding::layoutOf(args[i]).value_or(encoding::Layout {}));
    }
}
} // namespace

Method::Method(SEL selector, std::string types, Imp imp, const void* context)
    : m_selector { selector }
    , m_types { std::move(types) }
    , m_imp { imp }
    , m_context { context }
{
    parseTypes(m_types, m_returnType, m_argumentTypes, m_argumentLayouts, m_returnLayout);
}

Method::Method(SEL selector, std::string types, DynamicImp body)
    : m_selector { selector }
    , m_types { std::move(types) }
    , m_imp { &Method::callDynamic }
    , m_context { nullptr }
    , m_dynamic { std::move(body) }
{
    parseTypes(m_types, m_returnType, m_argumentTypes, m_argumentLayouts, m_returnLayout);
}

Method::~Method()
{
    if (Object* signature = m_signature.load(std::memory_order_acquire))
        signature->release();
}

void Method::callDynamic(const Method& method, Object* self, SEL cmd, void* const* args, void* ret)
{
    method.m_dynamic(self, cmd, args, ret);
}

// ---- Properties ----

Property::Property(std::string name, std::string typeEncoding, Ownership ownership, Access access, SEL getter,
    SEL setter, std::string ivar)
    : m_name { std::move(name) }
    , m_typeEncoding { std::move(typeEncoding) }
    , m_ownership { ownership }
    , m_access { access }
    , m_getter { getter }
    , m_setter { setter }
    , m_ivar { std::move(ivar) }
{
    m_attributes = "T" + m_typeEncoding;
    if (m_access == Access::ReadOnly)
        m_attributes += ",R";
    switch (m_ownership) {
    case Ownership::Strong:
        m_attributes += ",&";
        break;
    case Ownership::Copy:
        m_attributes += ",C";
        break;
    case Ownership::Weak:
        m_attributes += ",W";
        break;
    case Ownership::Assign:
        break;
    }
    m_attributes += ",N";
    if (m_getter && m_getter->name != m_name)
        m_attributes += ",G" + m_getter->name;
    if (m_setter && m_setter->name != detail::setterName(m_name))
        m_attributes += ",S" + m_setter->name;
    if (!m_ivar.empty())
        m_attributes += ",V" + m_ivar;
}

// ---- Protocols ----

namespace {
struct ProtocolTable {
    std::mutex lock;
    std::unordered_map<std::string, Protocol*> byName;
};
ProtocolTable& protocolTable()
{
    static auto* table = new ProtocolTable;
    return *table;
}
} // namespace

Protocol* Protocol::named(std::string_view name)
{
    ProtocolTable& table = protocolTable();
    std::lock_guard guard(table.lock);
    auto found = table.byName.find(std::string(name));
    if (found != table.byName.end())
        return found->second;
    auto* made = new Protocol(std::string(name)); // protocols live for the process
    table.byName.emplace(std::string(name), made);
    return made;
}

Protocol* Protocol::lookup(std::string_view name)
{
    ProtocolTable& table = protocolTable();
    std::lock_guard guard(table.lock);
    auto found = table.byName.find(std::string(name));
    return found == table.byName.end() ? nullptr : found->second;
}

void Protocol::addMethod(MethodDescription description)
{
    std::lock_guard guard(m_lock);
    m_methods.push_back(std::move(description));
}

void Protocol::addProtocol(Protocol* inherited)
{
    if (!inherited || inherited == this)
        return;
    std::lock_guard guard(m_lock);
    if (std::find(m_protocols.begin(), m_protocols.end(), inherited) == m_protocols.end())
        m_protocols.push_back(inherited);
}

std::vector<MethodDescription> Protocol::methods() const
{
    std::lock_guard guard(m_lock);
    return m_methods;
}

std::optional<MethodDescription> Protocol::methodFor(SEL selector, bool instanceMethod) const
{
    std::vector<Protocol*> inherited;
    {
        std::lock_guard guard(m_lock);
        for (auto& method : m_methods) {
            if (method.selector == selector && method.instanceMethod == instanceMethod)
                return method;
        }
        inherited = m_protocols;
    }
    for (Protocol* protocol : inherited) {
        if (auto found = protocol->methodFor(selector, instanceMethod))
            return found;
    }
    return std::nullopt;
}

bool Protocol::conformsTo(const Protocol* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    std::vector<Protocol*> inherited;
    {
        std::lock_guard guard(m_lock);
        inherited = m_protocols;
    }
    return std::any_of(inherited.begin(), inherited.end(), [&](Protocol* p) { return p->conformsTo(other); });
}

// ---- Classes ----

namespace {
struct ClassTable {
    std::mutex lock;
    std::unordered_map<std::string, Class*> byName;
    std::vector<Class*> ordered;
};
ClassTable& classTable()
{
    static auto* table = new ClassTable;
    return *table;
}

} // namespace

namespace detail {
// Bumped whenever any method table changes, so every per-thread lookup cache starts over.
std::atomic<uint64_t> g_methodEpoch { 1 };
} // namespace detail
using detail::g_methodEpoch;

namespace {

struct LookupKey {
    const Class* cls;
    SEL selector;
    bool operator==(const LookupKey&) const = default;
};
struct LookupKeyHash {
    size_t operator()(const LookupKey& key) const
    {
        return std::hash<const void*> {}(key.cls) * 31 + std::hash<const void*> {}(key.selector);
    }
};
} // namespace

Class::Class(std::string name, Class* superclass, Side side, Factory factory)
    : m_name { std::move(name) }
    , m_superclass { superclass }
    , m_side { side }
    , m_factory { factory }
{
}

Class* Class::named(std::string_view name)
{
    ClassTable& table = classTable();
    std::lock_guard guard(table.lock);
    auto found = table.byName.find(std::string(name));
    return found == table.byName.end() ? nullptr : found->second;
}

std::vector<Class*> Class::all()
{
    ClassTable& table = classTable();
    std::lock_guard guard(table.lock);
    return table.ordered;
}

Class* Class::create(std::string_view name, Class* superclass, Factory factory)
{
    ClassTable& table = classTable();
    std::lock_guard guard(table.lock);
    if (name.empty() || table.byName.count(std::string(name)))
        return nullptr;
    // Classes and their metaclasses live for the process.
    auto* cls = new Class(std::string(name), superclass, Side::Instance, factory);
    Class* rootMeta = nullptr;
    for (Class* walk = superclass; walk; walk = walk->m_superclass)
        rootMeta = walk->m_meta;
    // The root's metaclass inherits from the root class, so class objects answer NSObject's
    // instance methods too, as on the platform.
    Class* metaSuper = superclass ? superclass->m_meta : cls;
    auto* meta = new Class(std::string(name), metaSuper, Side::Meta, nullptr);
    meta->m_instanceSide = cls;
    meta->m_meta = rootMeta ? rootMeta : meta;
    cls->m_meta = meta;
    cls->m_instanceSide = cls;
    table.byName.emplace(std::string(name), cls);
    table.ordered.push_back(cls);
    g_methodEpoch.fetch_add(1, std::memory_order_release);
    return cls;
}

bool Class::isSubclassOf(const Class* other) const
{
    for (const Class* walk = this; walk; walk = walk->m_superclass) {
        if (walk == other)
            return true;
    }
    return false;
}

Id Class::alloc()
{
    if (m_side == Side::Meta)
        return nullptr;
    // A runtime-made class allocates through the nearest class that has a C++ type.
    for (Class* walk = this; walk; walk = walk->m_superclass) {
        if (walk->m_factory) {
            Object* made = walk->m_factory();
            if (walk != this)
                made->setIsa(this);
            return Id(made, Adopt::Yes);
        }
    }
    return nullptr;
}

const Method* Class::ownMethod(SEL selector) const
{
    std::lock_guard guard(m_lock);
    auto found = m_methodsBySelector.find(selector);
    return found == m_methodsBySelector.end() ? nullptr : found->second;
}

const Method* Class::lookup(SEL selector) const
{
    thread_local uint64_t cacheEpoch = 0;
    thread_local std::unordered_map<LookupKey, const Method*, LookupKeyHash> cache;
    uint64_t epoch = g_methodEpoch.load(std::memory_order_acquire);
    if (epoch != cacheEpoch) {
        cache.clear();
        cacheEpoch = epoch;
    }
    LookupKey key { this, selector };
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    const Method* result = nullptr;
    for (const Class* walk = this; walk && !result; walk = walk->m_superclass)
        result = walk->ownMethod(selector);
    cache.emplace(key, result);
    return result;
}

std::vector<const Method*> Class::methods() const
{
    std::lock_guard guard(m_lock);
    std::vector<const Method*> out;
    for (auto& method : m_methods)
        out.push_back(method.get());
    return out;
}

bool Class::addMethod(std::unique_ptr<Method> method)
{
    {
        std::lock_guard guard(m_lock);
        if (m_methodsBySelector.count(method->selector()))
            return false;
        m_methodsBySelector.emplace(method->selector(), method.get());
        m_methods.push_back(std::move(method));
    }
    g_methodEpoch.fetch_add(1, std::memory_order_release);
    return true;
}

void Class::replaceMethod(std::unique_ptr<Method> method)
{
    {
        std::lock_guard guard(m_lock);
        m_methodsBySelector[method->selector()] = method.get();
        auto existing = std::find_if(m_methods.begin(), m_methods.end(),
            [&](const std::unique_ptr<Method>& m) { return m->selector() == method->selector(); });
        if (existing == m_methods.end()) {
            m_methods.push_back(std::move(method));
        } else {
            // The old body stays allocated: another thread may be running it right now.
            m_replacedMethods.push_back(std::move(*existing));
            *existing = std::move(method);
        }
    }
    g_methodEpoch.fetch_add(1, std::memory_order_release);
}

const Property* Class::addProperty(Property property)
{
    const Property* added;
    {
        std::lock_guard guard(m_lock);
        auto made = std::make_unique<Property>(std::move(property));
        added = made.get();
        m_propertiesByName[made->name()] = made.get();
        m_properties.push_back(std::move(made));
    }
    g_methodEpoch.fetch_add(1, std::memory_order_release);
    return added;
}

std::vector<const Property*> Class::properties() const
{
    std::lock_guard guard(m_lock);
    std::vector<const Property*> out;
    for (auto& property : m_properties)
        out.push_back(property.get());
    return out;
}

const Property* Class::property(std::string_view name) const
{
    for (const Class* walk = this; walk; walk = walk->m_superclass) {
        std::lock_guard guard(walk->m_lock);
        auto found = walk->m_propertiesByName.find(name);
        if (found != walk->m_propertiesByName.end())
            return found->second;
    }
    return nullptr;
}

void Class::addProtocol(Protocol* protocol)
{
    if (!protocol)
        return;
    std::lock_guard guard(m_lock);
    if (std::find(m_protocols.begin(), m_protocols.end(), protocol) == m_protocols.end())
        m_protocols.push_back(protocol);
}

std::vector<Protocol*> Class::protocols() const
{
    std::lock_guard guard(m_lock);
    return m_protocols;
}

bool Class::conformsTo(const Protocol* protocol) const
{
    if (!protocol)
        return false;
    for (const Class* walk = instanceSide(); walk; walk = walk->m_superclass) {
        for (Protocol* adopted : walk->protocols()) {
            if (adopted->conformsTo(protocol))
                return true;
        }
    }
    return false;
}

bool isKindOf(const Object* object, const Class* cls)
{
    return object && cls && object->isa()->isSubclassOf(cls);
}

std::string_view classNameOf(const Object* object)
{
    if (!object)
        return "nil";
    return object->isa()->name();
}

namespace detail {
void declarationError(std::string_view className, std::string_view detail)
{
    std::fprintf(stderr, "class runtime: %.*s: %.*s\n", static_cast<int>(className.size()), className.data(),
        static_cast<int>(detail.size()), detail.data());
    std::abort();
}

std::unique_ptr<Method> makeMethod(
    Class* target, std::string_view selector, size_t arity, std::string types, Imp imp, const void* context)
{
    SEL s = sel(selector);
    if (s->argumentCount != arity)
        declarationError(
            target->name(), "selector " + std::string(selector) + " does not match the parameter count");
    return std::make_unique<Method>(s, std::move(types), imp, context);
}

std::string setterName(std::string_view property)
{
    std::string out = "set";
    out += property;
    if (out.size() > 3)
        out[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[3])));
    out += ':';
    return out;
}
} // namespace detail

} // namespace rt
