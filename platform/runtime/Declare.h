// The declaration DSL: one place registers a class, its methods, class methods, properties and
// protocols. In the class body:
//
//     class Greeter final : public rt::Object {
//         RT_CLASS(Greeter, rt::Object)
//     public:
//         int add(int a, int b);
//         static rt::Ref<Greeter> greeterNamed(rt::Ref<NSString> name);
//     private:
//         rt::Ref<NSString> m_name;
//     };
//
// and in its source file:
//
//     RT_IMPLEMENT(Greeter)
//     {
//         cls.method<&Greeter::add>("add:to:");
//         cls.classMethod<&Greeter::greeterNamed>("greeterNamed:");
//         cls.field<&Greeter::m_name>("name", rt::Ownership::Copy);
//     }
//
// Encodings come from the C++ signatures; the selector's colons must match the parameter count.
#pragma once

#include "platform/runtime/Block.h"
#include "platform/runtime/Class.h"
#include "platform/runtime/Traits.h"

#include <string>
#include <string_view>
#include <type_traits>

#define RT_CLASS_NAMED(Type, RuntimeName, Base)                                                                  \
public:                                                                                                      \
    using Super = Base;                                                                                      \
    static constexpr std::string_view kRuntimeName = RuntimeName;                                            \
    static ::rt::Class* staticClass();                                                                       \
    ::rt::Class* rtClass() const override { return staticClass(); }

#define RT_CLASS(Type, Base) RT_CLASS_NAMED(Type, #Type, Base)

#define RT_CONCAT_INNER(a, b) a##b
#define RT_CONCAT(a, b) RT_CONCAT_INNER(a, b)

// Defines Type::staticClass() and registers the class when the program (or library) loads.
#define RT_IMPLEMENT(Type) RT_IMPLEMENT_WITH_ID(Type, RT_CONCAT(rtDeclare_, __LINE__))
#define RT_IMPLEMENT_WITH_ID(Type, Ident)                                                                        \
    static void Ident(::rt::ClassBuilder<Type>&);                                                            \
    ::rt::Class* Type::staticClass()                                                                         \
    {                                                                                                        \
        static ::rt::Class* cls = ::rt::ClassBuilder<Type>::build(&Ident);                                  \
        return cls;                                                                                          \
    }                                                                                                        \
    static const ::rt::Registrar RT_CONCAT(Ident, _registrar) { &Type::staticClass };                       \
    static void Ident([[maybe_unused]] ::rt::ClassBuilder<Type>& cls)

namespace rt {

// Forces a class to be registered at load time, so lookups by name find it before first use.
struct Registrar final {
    explicit Registrar(Class* (*make)()) { make(); }
};

namespace detail {
[[noreturn]] void declarationError(std::string_view className, std::string_view detail);
std::string setterName(std::string_view property);
// Sets the class of objects that an alloc of a runtime class makes.
Object* finishAlloc(Object*);

template<class T>
Object* factoryFor()
{
    return new T();
}

template<auto F>
void memberImp(const Method&, Object* self, SEL, void* const* args, void* ret)
{
    using Traits = FnTraits<decltype(F)>;
    using Owner = typename Traits::Owner;
    using R = typename Traits::Ret;
    auto* receiver = static_cast<Owner*>(self);
    [&]<class... A>(std::tuple<A...>*) {
        [&]<size_t... I>(std::index_sequence<I...>) {
            callAndStore<R>(ret, [&]() -> R { return (receiver->*F)(loadArg<A>(args[I])...); });
        }(std::index_sequence_for<A...> {});
    }(static_cast<typename Traits::Args*>(nullptr));
}

// A class method's C++ function may take the receiving class first (so subclasses can make
// instances of themselves).
template<auto F>
void staticImp(const Method&, Object* self, SEL, void* const* args, void* ret)
{
    using Traits = FnTraits<decltype(F)>;
    using R = typename Traits::Ret;
    [&]<class... A>(std::tuple<A...>*) {
        if constexpr (sizeof...(A) > 0 && std::is_same_v<std::tuple_element_t<0, std::tuple<A..., void>>, Class*>) {
            [&]<class First, class... Rest>(std::tuple<First, Rest...>*) {
                [&]<size_t... I>(std::index_sequence<I...>) {
                    Class* receiver = static_cast<Class*>(self)->instanceSide();
                    callAndStore<R>(ret, [&]() -> R { return F(receiver, loadArg<Rest>(args[I])...); });
                }(std::index_sequence_for<Rest...> {});
            }(static_cast<std::tuple<A...>*>(nullptr));
        } else {
            [&]<size_t... I>(std::index_sequence<I...>) {
                callAndStore<R>(ret, [&]() -> R { return F(loadArg<A>(args[I])...); });
            }(std::index_sequence_for<A...> {});
        }
    }(static_cast<typename Traits::Args*>(nullptr));
}

// A function whose first parameter is the receiver (a category method or a root method).
template<auto F>
void selfImp(const Method&, Object* self, SEL, void* const* args, void* ret)
{
    using Traits = FnTraits<decltype(F)>;
    using R = typename Traits::Ret;
    [&]<class Self, class... A>(std::tuple<Self, A...>*) {
        [&]<size_t... I>(std::index_sequence<I...>) {
            auto* receiver = static_cast<Self>(self);
            callAndStore<R>(ret, [&]() -> R { return F(receiver, loadArg<A>(args[I])...); });
        }(std::index_sequence_for<A...> {});
    }(static_cast<typename Traits::Args*>(nullptr));
}

template<class Tuple>
struct DropFirst;
template<class First, class... Rest>
struct DropFirst<std::tuple<First, Rest...>> {
    using type = std::tuple<Rest...>;
};

template<class Tuple>
struct DropClassArg {
    using type = Tuple;
};
template<class... Rest>
struct DropClassArg<std::tuple<Class*, Rest...>> {
    using type = std::tuple<Rest...>;
};

template<class M>
struct FieldType;
template<class C, class M>
struct FieldType<M C::*> {
    using Owner = C;
    using Value = M;
};

template<class M>
struct IsWeak : std::false_type { };
template<class T>
struct IsWeak<Weak<T>> : std::true_type {
    using Target = T;
};

template<auto Member>
void fieldGetImp(const Method&, Object* self, SEL, void* const*, void* ret)
{
    using F = FieldType<decltype(Member)>;
    auto* receiver = static_cast<typename F::Owner*>(self);
    if constexpr (IsWeak<typename F::Value>::value)
        EncodeOf<Ref<typename IsWeak<typename F::Value>::Target>>::store(ret, (receiver->*Member).lock());
    else
        EncodeOf<typename F::Value>::store(ret, receiver->*Member);
}

template<auto Member>
void fieldSetImp(const Method&, Object* self, SEL, void* const* args, void*)
{
    using F = FieldType<decltype(Member)>;
    auto* receiver = static_cast<typename F::Owner*>(self);
    if constexpr (IsWeak<typename F::Value>::value)
        receiver->*Member = EncodeOf<Ref<typename IsWeak<typename F::Value>::Target>>::load(args[0]);
    else
        receiver->*Member = EncodeOf<typename F::Value>::load(args[0]);
}

template<class V>
std::string fieldEncoding()
{
    if constexpr (IsWeak<V>::value)
        return EncodeOf<Ref<typename IsWeak<V>::Target>>::text();
    else
        return EncodeOf<V>::text();
}

// The method a receiver-first function makes for `selector` on `target`.
template<auto F>
std::unique_ptr<Method> functionMethod(Class* target, std::string_view selector)
{
    using Traits = FnTraits<decltype(F)>;
    using Args = typename DropFirst<typename Traits::Args>::type;
    SEL s = sel(selector);
    if (s->argumentCount != std::tuple_size_v<Args>)
        declarationError(target->name(), "selector " + std::string(selector) + " does not match the parameter count");
    std::string types = EncodeOf<typename Traits::Ret>::text() + "@:" + TupleEncodings<Args>::text();
    return std::make_unique<Method>(s, std::move(types), &selfImp<F>);
}
} // namespace detail

// Adds a method whose body is a function taking the receiver first (`R f(Self*, A...)`), as a
// category does; pass cls->metaClass() for the class side. False when the class already declares it.
template<auto F>
bool addFunction(Class* target, std::string_view selector)
{
    return target->addMethod(detail::functionMethod<F>(target, selector));
}

// The same, replacing a method the class declares itself, as a category that overrides it does.
template<auto F>
void replaceFunction(Class* target, std::string_view selector)
{
    target->replaceMethod(detail::functionMethod<F>(target, selector));
}

template<class T>
class ClassBuilder final {
public:
    using Declare = void (*)(ClassBuilder&);

    static Class* build(Declare declare)
    {
        Class* superclass = nullptr;
        if constexpr (!std::is_same_v<T, Object>)
            superclass = T::Super::staticClass();
        Factory factory = nullptr;
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            factory = &detail::factoryFor<T>;
        Class* cls = Class::create(T::kRuntimeName, superclass, factory);
        if (!cls)
            detail::declarationError(T::kRuntimeName, "a class of this name is already registered");
        ClassBuilder builder { cls };
        declare(builder);
        return cls;
    }

    Class* cls() const { return m_class; }

    // An instance method from a member function (of T or a base of T).
    template<auto F>
    ClassBuilder& method(std::string_view selector)
    {
        using Traits = detail::FnTraits<decltype(F)>;
        static_assert(std::is_base_of_v<typename Traits::Owner, T> || std::is_same_v<typename Traits::Owner, T>);
        add(m_class, selector, Traits::arity, types<typename Traits::Ret, typename Traits::Args>(), &detail::memberImp<F>);
        return *this;
    }

    // A class method from a static function, which may take the receiving Class* first.
    template<auto F>
    ClassBuilder& classMethod(std::string_view selector)
    {
        using Traits = detail::FnTraits<decltype(F)>;
        using Args = typename detail::DropClassArg<typename Traits::Args>::type;
        add(m_class->metaClass(), selector, std::tuple_size_v<Args>, types<typename Traits::Ret, Args>(), &detail::staticImp<F>);
        return *this;
    }

    // A property over a data member: getter `name`, setter `setName:` (none when read-only).
    template<auto Member>
    ClassBuilder& field(std::string_view name, Ownership ownership = Ownership::Assign, Access access = Access::ReadWrite,
        std::string_view ivar = {})
    {
        using V = typename detail::FieldType<decltype(Member)>::Value;
        std::string type = detail::fieldEncoding<V>();
        if constexpr (detail::IsWeak<V>::value)
            ownership = Ownership::Weak;
        add(m_class, name, 0, type + "@:", &detail::fieldGetImp<Member>);
        std::string setter;
        if (access == Access::ReadWrite) {
            setter = detail::setterName(name);
            add(m_class, setter, 1, "v@:" + type, &detail::fieldSetImp<Member>);
        }
        m_class->addProperty(Property(std::string(name), type, ownership, access, sel(name),
            setter.empty() ? nullptr : sel(setter), ivar.empty() ? "_" + std::string(name) : std::string(ivar)));
        return *this;
    }

    // A property over accessor member functions; pass nullptr as Setter for a read-only one.
    template<auto Getter, auto Setter = nullptr>
    ClassBuilder& property(std::string_view name, Ownership ownership = Ownership::Assign, std::string_view getterName = {},
        std::string_view ivar = {})
    {
        using GetTraits = detail::FnTraits<decltype(Getter)>;
        using V = typename GetTraits::Ret;
        std::string type = EncodeOf<V>::text();
        std::string getter = getterName.empty() ? std::string(name) : std::string(getterName);
        method<Getter>(getter);
        std::string setter;
        if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
            setter = detail::setterName(name);
            method<Setter>(setter);
        }
        Access access = setter.empty() ? Access::ReadOnly : Access::ReadWrite;
        m_class->addProperty(Property(std::string(name), type, ownership, access, sel(getter),
            setter.empty() ? nullptr : sel(setter), ivar.empty() ? "_" + std::string(name) : std::string(ivar)));
        return *this;
    }

    ClassBuilder& protocol(std::string_view name)
    {
        m_class->addProtocol(Protocol::named(name));
        return *this;
    }

private:
    explicit ClassBuilder(Class* cls)
        : m_class { cls }
    {
    }

    template<class R, class Args>
    static std::string types()
    {
        return EncodeOf<R>::text() + "@:" + detail::TupleEncodings<Args>::text();
    }

    static void add(Class* target, std::string_view selector, size_t arity, std::string types, Imp imp)
    {
        SEL s = sel(selector);
        if (s->argumentCount != arity)
            detail::declarationError(target->name(), "selector " + std::string(selector) + " does not match the parameter count");
        if (!target->addMethod(std::make_unique<Method>(s, std::move(types), imp)))
            detail::declarationError(target->name(), "selector " + std::string(selector) + " is declared twice");
    }

    Class* m_class;
};

} // namespace rt
