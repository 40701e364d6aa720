// The value of any type that compiled typed-script code passes around.
//
// Three kinds of "no value" stay apart: absent (the script's null), the platform's null object
// (an ordinary object here), and an empty optional of a named type ("Optional<String>"). Scalars
// keep their exact type and its name (an Int8 is not an Int), a script String is not a bridged
// platform text, containers keep the static type name they were made with ("Array<Int>"), functions
// carry their signature text, and anything else is either a runtime object or an opaque box that
// knows its type name, display style and children (structures, enumerations, tuples, "()").
//
// The C++ types that stand for the script's scalars are fixed here: Int is `long`, Int64 is
// `long long` (both 64 bits, distinct C++ types), UInt/UInt64 likewise, Int32 is `int`, Int8 is
// `signed char`, UInt8 `unsigned char`, Float `float`, Double `double`, Bool `bool`; String is
// UTF-16 text. A bare C++ literal `2` is therefore an Int32: compiled code writes `zyl::Int{2}`.
//
// Containers share their storage between copies of an Any and copy it on the first mutation
// through an Any that is not its only holder, so they behave as values; the storage address is
// the identity that cycle detection compares.
#pragma once

#include "platform/base/KeptBlocks.h"
#include "platform/runtime/Encoding.h"
#include "platform/runtime/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace zyl {

using Bool = bool;
using Int = long;
using Int8 = signed char;
using Int16 = short;
using Int32 = int;
using Int64 = long long;
using UInt = unsigned long;
using UInt8 = unsigned char;
using UInt16 = unsigned short;
using UInt32 = unsigned int;
using UInt64 = unsigned long long;
using Float = float;
using Double = double;
using String = std::u16string;

static_assert(sizeof(Int) == 8 && sizeof(Int64) == 8, "Int and Int64 are 64-bit");

class Any;
struct ArrayStorage;
struct DictionaryStorage;
struct SetStorage;
class FunctionBox;
class Opaque;

// The order of the alternatives of Any's storage.
enum class Kind : uint8_t {
    Absent,
    None, // an empty optional of a named type
    Bool,
    Int,
    Int8,
    Int16,
    Int32,
    Int64,
    UInt,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Float,
    Double,
    String,
    Array,
    Dictionary,
    Set,
    Function,
    Object,
    Opaque,
};

// How reflection shows a value (the platform's display styles; None when it has none).
enum class DisplayStyle : uint8_t { None, Optional, Class, Struct, Collection, Dictionary, Set, Enum, Tuple };

// ---- Type names -------------------------------------------------------------------------------

// The unqualified type name of T as the script's runtime writes it ("Int", "Array<String>",
// "Optional<Any>", "(Int, String) -> Bool"). Specialise for further types.
template <class T, class = void> struct TypeName;

#define ZYL_TYPE_NAME(Type, Text)                                                                            \
    template <> struct TypeName<Type> {                                                                      \
        static std::string name() { return Text; }                                                           \
    };

ZYL_TYPE_NAME(void, "()")
ZYL_TYPE_NAME(bool, "Bool")
ZYL_TYPE_NAME(long, "Int")
ZYL_TYPE_NAME(signed char, "Int8")
ZYL_TYPE_NAME(short, "Int16")
ZYL_TYPE_NAME(int, "Int32")
ZYL_TYPE_NAME(long long, "Int64")
ZYL_TYPE_NAME(unsigned long, "UInt")
ZYL_TYPE_NAME(unsigned char, "UInt8")
ZYL_TYPE_NAME(unsigned short, "UInt16")
ZYL_TYPE_NAME(unsigned int, "UInt32")
ZYL_TYPE_NAME(unsigned long long, "UInt64")
ZYL_TYPE_NAME(float, "Float")
ZYL_TYPE_NAME(double, "Double")
ZYL_TYPE_NAME(std::u16string, "String")
ZYL_TYPE_NAME(std::string, "String")
ZYL_TYPE_NAME(Any, "Any")
ZYL_TYPE_NAME(rt::Object, "AnyObject")

template <class T> struct TypeName<std::optional<T>> {
    static std::string name() { return "Optional<" + TypeName<T>::name() + ">"; }
};
template <class T> struct TypeName<std::vector<T>> {
    static std::string name() { return "Array<" + TypeName<T>::name() + ">"; }
};
// Runtime objects are named by their registered class ("AnyObject" for the root reference), or by
// their own `zylTypeName()` when they have one.
template <class T> struct TypeName<rt::Ref<T>> {
    static std::string name()
    {
        if constexpr (std::is_same_v<T, rt::Object>)
            return "AnyObject";
        else if constexpr (requires { T::zylTypeName(); })
            return T::zylTypeName(); // generic classes name their element type
        else
            return std::string(T::kRuntimeName);
    }
};
template <class R, class... A> struct TypeName<std::function<R(A...)>> {
    static std::string name()
    {
        std::string text = "(";
        bool first = true;
        ((text += (first ? "" : ", ") + TypeName<A>::name(), first = false), ...);
        return text + ") -> " + TypeName<R>::name();
    }
};
// A type that declares `static std::string zylTypeName()` names itself.
template <class T> struct TypeName<T, std::void_t<decltype(T::zylTypeName())>> {
    static std::string name() { return T::zylTypeName(); }
};

template <class T> std::string typeNameOf()
{
    return TypeName<std::remove_cvref_t<T>>::name();
}

// Types whose values may be nothing: optionals and Any itself.
template <class T> struct AdmitsNothing : std::false_type {
};
template <class T> struct AdmitsNothing<std::optional<T>> : std::true_type {
};
template <> struct AdmitsNothing<Any> : std::true_type {
};

// ---- Reflection -------------------------------------------------------------------------------

struct MirrorChild;

// A value as reflection shows it: type name, display style, labelled children in declaration
// order (for a class instance only those its own class declares) and the superclass level.
struct Mirror {
    std::string typeName;
    DisplayStyle displayStyle { DisplayStyle::None };
    std::vector<MirrorChild> children;
    // Made on request; empty for values without a superclass level.
    std::function<std::optional<Mirror>()> superclassMirror;
};

// ---- Opaque values ----------------------------------------------------------------------------

// A value with no object form: structures, enumerations, tuples and the empty tuple. Subclasses
// give what reflection and descriptions need; interfaces (the describer protocol and the like) are
// found with dynamic_cast on the box.
class Opaque {
public:
    virtual ~Opaque() = default;
    virtual std::string typeName() const = 0;
    virtual DisplayStyle displayStyle() const { return DisplayStyle::Struct; }
    virtual std::vector<MirrorChild> children() const;
    // The text of string interpolation (the default rendering of the value).
    virtual std::string description() const;
    // The C++ type held, for casts back to it.
    virtual std::type_index heldType() const = 0;
    virtual const void* heldValue() const = 0;
    virtual bool equals(const Opaque& other) const { return this == &other; }
    virtual size_t hash() const { return std::hash<const void*> {}(this); }
    // The console descriptor the value gives of itself (its type's `tologJSON()`), else nothing.
    virtual rt::Id logJSON() const { return nullptr; }
};

// The empty tuple "()": what a handler that returns nothing fulfils with.
struct Unit {
    static std::string zylTypeName() { return "()"; }
    bool operator==(const Unit&) const = default;
};

// Holds a C++ value of type T in an opaque box. T may give `zylTypeName()`, `zylDisplayStyle()`,
// `zylChildren()` (a std::vector<MirrorChild>), `zylDescription()` and `tologJSON()` (its console
// descriptor, a platform dictionary).
template <class T> class OpaqueValue;

// ---- Functions --------------------------------------------------------------------------------

// A callable with its signature text and the exact C++ signature it was made with.
class FunctionBox final {
public:
    template <class R, class... A>
    explicit FunctionBox(
        std::function<R(A...)> fn, std::string signature = TypeName<std::function<R(A...)>>::name())
        : m_signature { std::move(signature) }
        , m_type { typeid(std::function<R(A...)>) }
        , m_holder { std::make_shared<std::function<R(A...)>>(std::move(fn)) }
    {
    }
    // "(Int, String) -> Bool".
    const std::string& signature() const { return m_signature; }
    std::type_index type() const { return m_type; }
    // The callable when it was made with exactly this signature, else nothing.
    template <class Sig> const std::function<Sig>* target() const
    {
        return m_type == typeid(std::function<Sig>) ? static_cast<const std::function<Sig>*>(m_holder.get())
                                                    : nullptr;
    }

private:
    std::string m_signature;
    std::type_index m_type;
    std::shared_ptr<void> m_holder;
};

// ---- Container type names ---------------------------------------------------------------------

// The static type name a container was made with ("Array<Optional<Any>>"). A name spelled out in
// the program is kept by pointer: every parsed list and map carries one, and most are too long to
// sit inside a std::string without an allocation of their own. A name made at run time is kept
// as text shared between copies of the storage, or by pointer when it lives as long as the program.
class ContainerTypeName final {
public:
    // Only a constant (a literal or a constexpr pointer to one) is kept by pointer, so the text
    // outlives every container named with it.
    consteval ContainerTypeName(const char* literal)
        : m_literal { literal }
    {
    }
    // A template, so that a braced list ({"a", "b"}) never reads as a name.
    template <class S>
    requires std::is_same_v<std::remove_cvref_t<S>, std::string> ContainerTypeName(S&& text)
        : m_text { std::make_shared<const std::string>(std::forward<S>(text)) }
    {
    }

    // A text that lives as long as the program (a function's static), kept by pointer as well.
    static ContainerTypeName lasting(const std::string& text)
    {
        ContainerTypeName name { "" };
        name.m_literal = text.c_str();
        return name;
    }

    std::string_view view() const
    {
        return m_literal ? std::string_view(m_literal) : std::string_view(*m_text);
    }
    std::string str() const { return std::string(view()); }

private:
    const char* m_literal { nullptr };
    std::shared_ptr<const std::string> m_text;
};

// ---- Any --------------------------------------------------------------------------------------

struct NoneOf {
    std::string typeName; // "Optional<String>"
};

class Any final {
public:
    using Storage = std::variant<std::monostate, NoneOf, bool, long, signed char, short, int, long long,
        unsigned long, unsigned char, unsigned short, unsigned int, unsigned long long, float, double, String,
        std::shared_ptr<ArrayStorage>, std::shared_ptr<DictionaryStorage>, std::shared_ptr<SetStorage>,
        std::shared_ptr<const FunctionBox>, rt::Id, std::shared_ptr<const Opaque>>;

    // Absent.
    Any() = default;
    Any(const Any&) = default;
    Any(Any&&) noexcept = default;
    Any& operator=(const Any&) = default;
    Any& operator=(Any&&) noexcept = default;
    // A container or object this value alone holds is taken apart one level at a time, so a value
    // nested however deep (an array holding the previous array, 200,000 times) frees without recursion.
    ~Any()
    {
        auto kind = static_cast<Kind>(m_storage.index());
        if (kind == Kind::Object) {
            // Only a last reference may free more than its object: a shared one, or the empty
            // reference a move leaves behind, is released by the storage alone.
            const rt::Id& object = *std::get_if<rt::Id>(&m_storage);
            if (object && object->retainCount() == 1)
                releaseNested();
        } else if (kind >= Kind::Array && kind <= Kind::Set) {
            releaseNested();
        }
    }
    Any(std::nullptr_t) { }
    Any(bool v)
        : m_storage { v }
    {
    }
    Any(long v)
        : m_storage { v }
    {
    }
    Any(signed char v)
        : m_storage { v }
    {
    }
    Any(short v)
        : m_storage { v }
    {
    }
    Any(int v)
        : m_storage { v }
    {
    }
    Any(long long v)
        : m_storage { v }
    {
    }
    Any(unsigned long v)
        : m_storage { v }
    {
    }
    Any(unsigned char v)
        : m_storage { v }
    {
    }
    Any(unsigned short v)
        : m_storage { v }
    {
    }
    Any(unsigned int v)
        : m_storage { v }
    {
    }
    Any(unsigned long long v)
        : m_storage { v }
    {
    }
    Any(float v)
        : m_storage { v }
    {
    }
    Any(double v)
        : m_storage { v }
    {
    }
    Any(String v)
        : m_storage { std::move(v) }
    {
    }
    Any(const char16_t* v)
        : m_storage { String(v) }
    {
    }
    // UTF-8 in; ill-formed sequences become U+FFFD.
    Any(std::string_view utf8);
    Any(const char* utf8)
        : Any(std::string_view(utf8))
    {
    }
    Any(const std::string& utf8)
        : Any(std::string_view(utf8))
    {
    }
    // Nothing becomes absent.
    template <class T>
    requires std::is_base_of_v<rt::Object, T> Any(rt::Ref<T> object)
    {
        if (object)
            m_storage = rt::Id(std::move(object));
    }
    template <class T>
    requires std::is_base_of_v<rt::Object, T> Any(T* object)
        : Any(rt::Ref<T>(object))
    {
    }
    // An empty optional keeps its type name; a full one is its value.
    template <class T> Any(const std::optional<T>& value)
    {
        if (value)
            *this = Any(*value);
        else
            m_storage = NoneOf { TypeName<std::optional<T>>::name() };
    }
    template <class T> Any(const std::vector<T>& items);
    template <class R, class... A>
    Any(std::function<R(A...)> fn)
        : m_storage { std::make_shared<const FunctionBox>(std::move(fn)) }
    {
    }
    Any(std::shared_ptr<const FunctionBox> fn)
        : m_storage { std::move(fn) }
    {
    }
    Any(std::shared_ptr<const Opaque> box)
        : m_storage { std::move(box) }
    {
    }
    Any(Unit);
    Any(std::shared_ptr<ArrayStorage> s)
        : m_storage { std::move(s) }
    {
    }
    Any(std::shared_ptr<DictionaryStorage> s)
        : m_storage { std::move(s) }
    {
    }
    Any(std::shared_ptr<SetStorage> s)
        : m_storage { std::move(s) }
    {
    }

    // An empty optional of the named type ("Optional<Int>").
    static Any none(std::string optionalTypeName)
    {
        Any a;
        a.m_storage = NoneOf { std::move(optionalTypeName) };
        return a;
    }
    // A function with an explicit signature text.
    template <class R, class... A> static Any function(std::function<R(A...)> fn, std::string signature)
    {
        return Any(std::make_shared<const FunctionBox>(std::move(fn), std::move(signature)));
    }
    // Any C++ value in an opaque box.
    template <class T> static Any opaque(T value);
    // Empty containers with a static type name.
    static Any array(ContainerTypeName typeName = "Array<Any>");
    static Any array(std::vector<Any> items, ContainerTypeName typeName = "Array<Any>");
    static Any dictionary(ContainerTypeName typeName = "Dictionary<AnyHashable, Any>");
    static Any dictionary(std::vector<std::pair<Any, Any>> entries,
        ContainerTypeName typeName = "Dictionary<AnyHashable, Any>");
    static Any set(std::vector<Any> members, ContainerTypeName typeName = "Set<AnyHashable>");

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    const Storage& storage() const { return m_storage; }
    bool isAbsent() const { return kind() == Kind::Absent; }
    // Absent, or an empty optional.
    bool isNothing() const { return kind() == Kind::Absent || kind() == Kind::None; }
    bool isNumber() const { return kind() >= Kind::Int && kind() <= Kind::Double; }
    bool isInteger() const { return kind() >= Kind::Int && kind() <= Kind::UInt64; }
    bool isFunction() const { return kind() == Kind::Function; }
    // The platform's null object.
    bool isNull() const;
    explicit operator bool() const { return !isAbsent(); }

    // The dynamic type name: "Int", "String", "Array<Int>", "Optional<String>", a function's
    // signature, a runtime object's class name ("__NSCFNumber" for number objects, as the platform
    // writes it), an opaque value's own. Absent answers "nil".
    std::string typeName() const;

    template <class T> const T* get() const { return std::get_if<T>(&m_storage); }
    const String* string() const { return get<String>(); }
    const rt::Id* object() const { return get<rt::Id>(); }
    rt::Object* objectPointer() const
    {
        auto* o = object();
        return o ? o->get() : nullptr;
    }
    const FunctionBox* function() const
    {
        auto* f = get<std::shared_ptr<const FunctionBox>>();
        return f ? f->get() : nullptr;
    }
    const Opaque* opaqueBox() const
    {
        auto* o = get<std::shared_ptr<const Opaque>>();
        return o ? o->get() : nullptr;
    }
    const ArrayStorage* arrayStorage() const;
    const DictionaryStorage* dictionaryStorage() const;
    const SetStorage* setStorage() const;
    // Copy-on-write access for mutation; nullptr when not that kind of container.
    ArrayStorage* mutableArray();
    DictionaryStorage* mutableDictionary();
    SetStorage* mutableSet();

    // The number as a double / as a 64-bit integer (truncating) for any scalar number kind.
    std::optional<double> numberAsDouble() const;
    std::optional<long long> numberAsInt64() const;

    // The identity that cycle detection compares: the object, the container storage or the opaque
    // box; nullptr for values without one (scalars, texts, nothing).
    const void* identity() const;

    // Equality and hashing of the platform's hashable wrapper: numbers compare by value across
    // kinds (booleans only with booleans), a String equals a platform text with the same UTF-16
    // units, objects compare with isEqual.
    bool operator==(const Any& other) const;
    size_t hash() const;
    // Whether the value can be a dictionary key or set member.
    bool isHashable() const;

private:
    void releaseNested() noexcept;

    Storage m_storage;
};

struct AnyHash {
    size_t operator()(const Any& a) const { return a.hash(); }
};

struct MirrorChild {
    std::string label; // empty for unlabelled children
    Any value;
};

struct ArrayStorage {
    ContainerTypeName typeName { "Array<Any>" };
    std::vector<Any> items;
};

// Entries in insertion order, so iteration is deterministic, with an index by key once there are
// kIndexedFrom of them: smaller maps (most plain objects) are searched in order, which is faster
// and spares an allocation per key. The index is either empty or complete.
struct DictionaryStorage {
    static constexpr size_t kIndexedFrom = 9;

    DictionaryStorage() = default;
    explicit DictionaryStorage(ContainerTypeName name)
        : typeName { std::move(name) }
    {
    }

    ContainerTypeName typeName { "Dictionary<AnyHashable, Any>" };
    std::vector<std::pair<Any, Any>> entries;
    std::unordered_map<Any, size_t, AnyHash> index;

    const Any* find(const Any& key) const;
    // Inserts or replaces; answers whether the key was new.
    bool set(Any key, Any value);
    // Appends an entry whose key the caller knows is not there yet (a reader that checked).
    void appendNew(Any key, Any value);
    bool remove(const Any& key);

private:
    size_t position(const Any& key) const;
};

struct SetStorage {
    ContainerTypeName typeName { "Set<AnyHashable>" };
    std::vector<Any> members;
    std::unordered_map<Any, size_t, AnyHash> index;

    bool contains(const Any& v) const { return index.count(v) != 0; }
    bool insert(Any v);
    bool remove(const Any& v);
};

// Storages are made and freed by the million (every parsed list and map): they take kept blocks.
template <class S, class... A> std::shared_ptr<S> makeStorage(A&&... arguments)
{
    return std::allocate_shared<S>(keptblocks::Allocator<S> {}, std::forward<A>(arguments)...);
}

template <class T> Any::Any(const std::vector<T>& items)
{
    // Made once per element type and never freed, so lists of one type share their name, and one
    // that outlives the static destructors still has it.
    static const std::string& name = *new std::string(TypeName<std::vector<T>>::name());
    auto s = makeStorage<ArrayStorage>();
    s->typeName = ContainerTypeName::lasting(name);
    s->items.reserve(items.size());
    for (auto& item : items)
        s->items.emplace_back(item);
    m_storage = std::move(s);
}

template <class T> class OpaqueValue final : public Opaque {
public:
    explicit OpaqueValue(T value)
        : m_value { std::move(value) }
    {
    }
    const T& value() const { return m_value; }
    std::string typeName() const override { return TypeName<T>::name(); }
    DisplayStyle displayStyle() const override
    {
        if constexpr (requires { T::zylDisplayStyle(); })
            return T::zylDisplayStyle();
        else if constexpr (std::is_enum_v<T>)
            return DisplayStyle::Enum;
        else if constexpr (std::is_same_v<T, Unit>)
            return DisplayStyle::Tuple;
        else
            return DisplayStyle::Struct;
    }
    std::vector<MirrorChild> children() const override
    {
        if constexpr (requires { m_value.zylChildren(); })
            return m_value.zylChildren();
        else
            return {};
    }
    std::string description() const override
    {
        if constexpr (requires { m_value.zylDescription(); })
            return m_value.zylDescription();
        else
            return Opaque::description();
    }
    rt::Id logJSON() const override
    {
        if constexpr (requires { m_value.tologJSON(); })
            return m_value.tologJSON();
        else
            return nullptr;
    }
    std::type_index heldType() const override { return typeid(T); }
    const void* heldValue() const override { return &m_value; }
    bool equals(const Opaque& other) const override
    {
        if constexpr (std::equality_comparable<T>) {
            auto* o = dynamic_cast<const OpaqueValue<T>*>(&other);
            return o && o->m_value == m_value;
        } else {
            return this == &other;
        }
    }
    size_t hash() const override
    {
        if constexpr (requires { std::hash<T> {}(m_value); })
            return std::hash<T> {}(m_value);
        else if constexpr (std::equality_comparable<T>)
            return std::hash<std::type_index> {}(typeid(T));
        else
            return Opaque::hash();
    }

private:
    T m_value;
};

template <class T> Any Any::opaque(T value)
{
    return Any(std::shared_ptr<const Opaque>(std::make_shared<OpaqueValue<T>>(std::move(value))));
}

// ---- Bridging and casts -----------------------------------------------------------------------

// The platform object of a value (asAnyObject): Int and the other integers, Float, Double and Bool
// become number objects with their type code (booleans as boolean numbers), String a platform text,
// arrays, dictionaries and sets platform containers (elements bridged, absent elements as the null
// object), runtime objects themselves, functions blocks, everything else its opaque box object.
// Absent and empty optionals give nothing.
rt::Id toObject(const Any& value);

// A runtime object as a value; nothing stays absent. Objects are not unbridged: casts do that.
inline Any fromObject(rt::Id object)
{
    return Any(std::move(object));
}

} // namespace zyl

// A value of any type binds directly: a method taking one is given the object as it comes (nil is
// absent), one answering one answers the value's platform object (toObject).
template <> struct rt::Encode<zyl::Any> {
    using Storage = Object*;
    static std::string text() { return "@"; }
    static zyl::Any load(void* slot) { return zyl::fromObject(rt::Id(*static_cast<Object**>(slot))); }
    static void store(void* slot, const zyl::Any& value)
    {
        *static_cast<Object**>(slot) = zyl::toObject(value).leakRef();
    }
};

namespace zyl {

// Unbridges platform values into the script's own: number objects into the scalar of their type
// code (boolean numbers into Bool), texts into String, containers recursively; the null object stays.
Any unbridge(const Any& value);

// The text of a failed forced cast: "Cannot cast <from> to <to>, please check your code."
std::string castFailureText(std::string_view fromTypeName, std::string_view toTypeName);

namespace detail {
std::optional<long long> signedFromNumberObject(const rt::Object*, long long min, long long max);
std::optional<unsigned long long> unsignedFromNumberObject(const rt::Object*, unsigned long long max);
std::optional<double> doubleFromNumberObject(const rt::Object*, bool asFloat);
std::optional<bool> boolFromNumberObject(const rt::Object*);
const String* textOfObject(const rt::Object*);
// Elements of a platform array / dictionary / set, as values; nothing when not one.
std::optional<std::vector<Any>> elementsOfArrayObject(const rt::Object*);
std::optional<std::vector<std::pair<Any, Any>>> entriesOfDictionaryObject(const rt::Object*);
} // namespace detail

template <class T> struct Caster;

// The platform's conditional cast (`as?`): exact scalar kinds, number objects to any numeric type
// whose value they hold exactly (boolean numbers only to Bool), texts both ways, containers whose
// elements all cast, runtime objects by class. Absent casts only to types that admit nothing.
template <class T> std::optional<T> cast(const Any& value)
{
    return Caster<T>::cast(value);
}

template <class T> struct Caster {
    static std::optional<T> cast(const Any& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            if (auto* b = value.get<bool>())
                return *b;
            if (auto* o = value.object())
                return detail::boolFromNumberObject(o->get());
            return std::nullopt;
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            if (auto* v = value.get<T>())
                return *v;
            if (auto* o = value.object()) {
                auto n = detail::signedFromNumberObject(
                    o->get(), std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
                if (n)
                    return static_cast<T>(*n);
            }
            return std::nullopt;
        } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
            if (auto* v = value.get<T>())
                return *v;
            if (auto* o = value.object()) {
                auto n = detail::unsignedFromNumberObject(o->get(), std::numeric_limits<T>::max());
                if (n)
                    return static_cast<T>(*n);
            }
            return std::nullopt;
        } else if constexpr (std::is_floating_point_v<T>) {
            if (auto* v = value.get<T>())
                return *v;
            if (auto* o = value.object()) {
                auto n = detail::doubleFromNumberObject(o->get(), std::is_same_v<T, float>);
                if (n)
                    return static_cast<T>(*n);
            }
            return std::nullopt;
        } else if constexpr (std::is_same_v<T, String>) {
            if (auto* s = value.string())
                return *s;
            if (auto* o = value.object())
                if (auto* t = detail::textOfObject(o->get()))
                    return *t;
            return std::nullopt;
        } else if constexpr (std::is_same_v<T, Any>) {
            if (value.isNothing())
                return std::nullopt;
            return value;
        } else {
            // Opaque C++ values cast back to their own type only.
            if (auto* box = value.opaqueBox())
                if (box->heldType() == typeid(T))
                    return *static_cast<const T*>(box->heldValue());
            return std::nullopt;
        }
    }
};

std::optional<std::string> castToUTF8(const Any& value);
template <> struct Caster<std::string> {
    static std::optional<std::string> cast(const Any& value) { return castToUTF8(value); }
};

template <class T> struct Caster<std::optional<T>> {
    // Nothing casts to an empty optional; anything else must cast to T.
    static std::optional<std::optional<T>> cast(const Any& value)
    {
        if (value.isNothing())
            return std::optional<T> {};
        auto inner = Caster<T>::cast(value);
        if (!inner)
            return std::nullopt;
        return std::optional<T> { std::move(*inner) };
    }
};

template <class T> struct Caster<rt::Ref<T>> {
    static std::optional<rt::Ref<T>> cast(const Any& value)
    {
        if (value.isNothing())
            return std::nullopt;
        rt::Id object = value.object() ? *value.object() : toObject(value);
        if (auto* typed = dynamic_cast<T*>(object.get()))
            return rt::Ref<T>(typed);
        return std::nullopt;
    }
};

template <class T> struct Caster<std::vector<T>> {
    static std::optional<std::vector<T>> cast(const Any& value)
    {
        const std::vector<Any>* items = nullptr;
        std::optional<std::vector<Any>> bridged;
        if (auto* s = value.arrayStorage()) {
            items = &s->items;
        } else if (auto* o = value.object()) {
            bridged = detail::elementsOfArrayObject(o->get());
            if (bridged)
                items = &*bridged;
        }
        if (!items)
            return std::nullopt;
        std::vector<T> out;
        out.reserve(items->size());
        for (auto& item : *items) {
            auto element = Caster<T>::cast(item);
            if (!element)
                return std::nullopt;
            out.push_back(std::move(*element));
        }
        return out;
    }
};

template <class R, class... A> struct Caster<std::function<R(A...)>> {
    static std::optional<std::function<R(A...)>> cast(const Any& value)
    {
        if (auto* f = value.function())
            if (auto* target = f->target<R(A...)>())
                return *target;
        return std::nullopt;
    }
};

// ---- Texts ------------------------------------------------------------------------------------

// The text of string interpolation: "2", "2.0", "true", the text itself, "[1, 2]", "[\"a\": 1]",
// "nil" for absent and empty optionals, an object's description, a function's "(Function)".
std::string describe(const Any& value);
// The debug text used inside collections (texts quoted and escaped).
std::string debugDescribe(const Any& value);
// The shortest text of a Double that reads back exactly, written as the script's runtime writes
// it ("2.0", "0.1", "1e-05", "1e+16", "inf", "nan", "-0.0").
std::string formatDouble(double value);
std::string formatFloat(float value);

std::string toUTF8(const String& text);
String fromUTF8(std::string_view utf8);

// ---- Reflection -------------------------------------------------------------------------------

// The reflection of a value. Scalars, texts and functions have no children; containers show their
// elements; opaque values their own children; runtime objects the children their class declares for
// reflection (see Reflection.h), level by level.
Mirror reflect(const Any& value);

} // namespace zyl

template <> struct std::hash<zyl::Any> {
    size_t operator()(const zyl::Any& a) const { return a.hash(); }
};
