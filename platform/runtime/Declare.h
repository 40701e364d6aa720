// The declaration DSL: one place registers a class, its methods, class methods, properties and
// protocols. In the class body:
//
//     class Greeter final : public rt::Object {
//         RT_CLASS(Greeter, rt::Object)
//     public:
//         int add(int a, int b) const;
//         std::optional<std::string> greeting(const std::string& name) const;
//         void greet(rt::Ref<NSString> name);
//         void greet(rt::Ref<NSString> name, int times);
//         static rt::Ref<Greeter> greeterNamed(rt::Class* cls, const std::string& name);
//     private:
//         rt::Ref<NSString> m_name;
//     };
//
// and in its source file:
//
//     RT_IMPLEMENT(Greeter)
//     {
//         cls.method<&Greeter::add>("add:to:")
//             .method<&Greeter::greeting>("greetingFor:")
//             .method<rt::overload<void(rt::Ref<NSString>)>(&Greeter::greet)>("greet:");
//         cls.classMethod<&Greeter::greeterNamed>("greeterNamed:");
//         cls.field<&Greeter::m_name>("name", rt::Ownership::Copy);
//     }
//
// The member itself is the binding: argument and result types convert through rt::Encode (texts,
// optionals as nil, objects, numbers, enums, structures, blocks), and the encodings come from the
// C++ signatures. The selector's colons must match the parameter count, or loading stops.
#pragma once

#include "platform/runtime/Block.h"
#include "platform/runtime/Class.h"
#include "platform/runtime/Observation.h"
#include "platform/runtime/Traits.h"

#include <string>
#include <string_view>
#include <type_traits>

#define RT_CLASS_NAMED(Type, RuntimeName, Base)                                                              \
public:                                                                                                      \
    using Super = Base;                                                                                      \
    static constexpr std::string_view kRuntimeName = RuntimeName;                                            \
    static ::rt::Class* staticClass();                                                                       \
    ::rt::Class* rtClass() const override                                                                    \
    {                                                                                                        \
        return staticClass();                                                                                \
    }

#define RT_CLASS(Type, Base) RT_CLASS_NAMED(Type, #Type, Base)

#define RT_CONCAT_INNER(a, b) a##b
#define RT_CONCAT(a, b) RT_CONCAT_INNER(a, b)

// Defines Type::staticClass() and registers the class when the program (or library) loads. The
// helper's name is numbered by __COUNTER__, not __LINE__: in a unity build several sources share a
// translation unit and two of them may implement a class on the same line.
#define RT_IMPLEMENT(Type) RT_IMPLEMENT_WITH_ID(Type, RT_CONCAT(rtDeclare_, __COUNTER__))
#define RT_IMPLEMENT_WITH_ID(Type, Ident)                                                                    \
    static void Ident(::rt::ClassBuilder<Type>&);                                                            \
    ::rt::Class* Type::staticClass()                                                                         \
    {                                                                                                        \
        static ::rt::Class* cls = ::rt::ClassBuilder<Type>::build(&Ident);                                   \
        return cls;                                                                                          \
    }                                                                                                        \
    static const ::rt::Registrar RT_CONCAT(Ident, _registrar) { &Type::staticClass };                        \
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

template <class T> Object* factoryFor()
{
    return new T();
}

template <class Tuple> struct DropFirst {
    using type = Tuple;
};
template <class First, class... Rest> struct DropFirst<std::tuple<First, Rest...>> {
    using type = std::tuple<Rest...>;
};

// How a C++ function becomes an instance method of Self: a member function (of Self or one of its
// bases, const or noexcept alike), or a function that takes the receiver first.
template <class Self, auto F> struct InstanceBinding {
    using Traits = FnTraits<decltype(F)>;
    static constexpr bool kMember = !std::is_void_v<typename Traits::Owner>;
    using Ret = typename Traits::Ret;
    using Args
        = std::conditional_t<kMember, typename Traits::Args, typename DropFirst<typename Traits::Args>::type>;

    static void imp(const Method&, Object* self, SEL, void* const* args, void* ret)
    {
        if constexpr (kMember) {
            static_assert(std::is_base_of_v<typename Traits::Owner, Self>, "a member of another class");
            auto* receiver = static_cast<Self*>(self);
            callWithSlots<Ret>(static_cast<Args*>(nullptr), args, ret,
                [receiver](auto&&... a) -> Ret { return (receiver->*F)(std::forward<decltype(a)>(a)...); });
        } else {
            using Receiver = std::tuple_element_t<0, typename Traits::Args>;
            if constexpr (std::is_pointer_v<Receiver>) {
                auto receiver = static_cast<Receiver>(self);
                callWithSlots<Ret>(static_cast<Args*>(nullptr), args, ret,
                    [receiver](auto&&... a) -> Ret { return F(receiver, std::forward<decltype(a)>(a)...); });
            } else {
                // A receiver taken as a value (a text, say) converts as an argument of that type would.
                Object* slot = self;
                auto receiver = EncodeOf<Receiver>::load(&slot);
                callWithSlots<Ret>(static_cast<Args*>(nullptr), args, ret,
                    [&receiver](auto&&... a) -> Ret { return F(receiver, std::forward<decltype(a)>(a)...); });
            }
        }
    }
};

template <class Tuple> struct DropClassArg {
    using type = Tuple;
};
template <class... Rest> struct DropClassArg<std::tuple<Class*, Rest...>> {
    using type = std::tuple<Rest...>;
};

// How a function becomes a class method; it may take the receiving class first, so a subclass
// makes instances of itself.
template <auto F> struct ClassBinding {
    using Traits = FnTraits<decltype(F)>;
    static_assert(std::is_void_v<typename Traits::Owner>, "a class method binds a static function");
    using Ret = typename Traits::Ret;
    using Args = typename DropClassArg<typename Traits::Args>::type;
    static constexpr bool kReceivesClass = !std::is_same_v<Args, typename Traits::Args>;

    static void imp(const Method&, Object* self, SEL, void* const* args, void* ret)
    {
        if constexpr (kReceivesClass) {
            Class* receiver = static_cast<Class*>(self)->instanceSide();
            callWithSlots<Ret>(static_cast<Args*>(nullptr), args, ret,
                [receiver](auto&&... a) -> Ret { return F(receiver, std::forward<decltype(a)>(a)...); });
        } else {
            callWithSlots<Ret>(static_cast<Args*>(nullptr), args, ret,
                [](auto&&... a) -> Ret { return F(std::forward<decltype(a)>(a)...); });
        }
    }
};

// The types text of a method answering R and taking Args.
template <class R, class Args> std::string methodTypes()
{
    return EncodeOf<R>::text() + "@:" + TupleEncodings<Args>::text();
}

// A method for `selector` on `target`; raises when the selector's colons do not count the parameters.
std::unique_ptr<Method> makeMethod(Class* target, std::string_view selector, size_t arity, std::string types,
    Imp imp, const void* context = nullptr);

// A declared property's setter: runs `Inner` inside a change scope of the property (the method's
// context), so observers of the key hear will and did around every set made through the runtime.
template <Imp Inner>
void announcingSetterImp(const Method& method, Object* self, SEL cmd, void* const* args, void* ret)
{
    ChangeScope change(self, static_cast<const Property*>(method.context())->name());
    Inner(method, self, cmd, args, ret);
}

template <class M> struct FieldType;
template <class C, class M> struct FieldType<M C::*> {
    using Owner = C;
    using Value = M;
};

template <class M> struct IsWeak : std::false_type {
};
template <class T> struct IsWeak<Weak<T>> : std::true_type {
    using Target = T;
};

template <auto Member> void fieldGetImp(const Method&, Object* self, SEL, void* const*, void* ret)
{
    using F = FieldType<decltype(Member)>;
    auto* receiver = static_cast<typename F::Owner*>(self);
    if constexpr (IsWeak<typename F::Value>::value)
        EncodeOf<Ref<typename IsWeak<typename F::Value>::Target>>::store(ret, (receiver->*Member).lock());
    else
        EncodeOf<typename F::Value>::store(ret, receiver->*Member);
}

template <auto Member> void fieldSetImp(const Method&, Object* self, SEL, void* const* args, void*)
{
    using F = FieldType<decltype(Member)>;
    auto* receiver = static_cast<typename F::Owner*>(self);
    if constexpr (IsWeak<typename F::Value>::value)
        receiver->*Member = EncodeOf<Ref<typename IsWeak<typename F::Value>::Target>>::load(args[0]);
    else
        receiver->*Member = EncodeOf<typename F::Value>::load(args[0]);
}

template <class V> std::string fieldEncoding()
{
    if constexpr (IsWeak<V>::value)
        return EncodeOf<Ref<typename IsWeak<V>::Target>>::text();
    else
        return EncodeOf<V>::text();
}

// The method a receiver-first function, or a member function, makes for `selector` on `target`.
template <auto F> std::unique_ptr<Method> functionMethod(Class* target, std::string_view selector)
{
    using Owner = typename FnTraits<decltype(F)>::Owner;
    using Binding = InstanceBinding<std::conditional_t<std::is_void_v<Owner>, Object, Owner>, F>;
    return makeMethod(target, selector, std::tuple_size_v<typename Binding::Args>,
        methodTypes<typename Binding::Ret, typename Binding::Args>(), &Binding::imp);
}
} // namespace detail

// Picks one function of an overloaded name by its signature: rt::overload<size_t() const>(&T::count).
template <class Sig, class C> constexpr auto overload(Sig C::*member)
{
    return member;
}
template <class Sig> constexpr auto overload(Sig* function)
{
    return function;
}

// Adds a method to a class declared elsewhere, as a category does: a member function, or a function
// taking the receiver first (`R f(Self*, A...)`; pass cls->metaClass() for the class side). False
// when the class already declares the selector.
template <auto F> bool addFunction(Class* target, std::string_view selector)
{
    return target->addMethod(detail::functionMethod<F>(target, selector));
}

// A class method added to a class declared elsewhere: a static or free function, which may take
// the receiving Class* first. False when the class side already declares the selector.
template <auto F> bool addClassFunction(Class* target, std::string_view selector)
{
    using Binding = detail::ClassBinding<F>;
    Class* meta = target->metaClass();
    return meta->addMethod(detail::makeMethod(meta, selector, std::tuple_size_v<typename Binding::Args>,
        detail::methodTypes<typename Binding::Ret, typename Binding::Args>(), &Binding::imp));
}

// The same, replacing a method the class declares itself, as a category that overrides it does.
template <auto F> void replaceFunction(Class* target, std::string_view selector)
{
    target->replaceMethod(detail::functionMethod<F>(target, selector));
}

template <class T> class ClassBuilder final {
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

    // An instance method: a member function of T or of a base of T (const and noexcept alike), or
    // a function taking the receiver first. Arguments and results convert through rt::Encode.
    template <auto F> ClassBuilder& method(std::string_view selector)
    {
        using Binding = detail::InstanceBinding<T, F>;
        add(m_class, selector, std::tuple_size_v<typename Binding::Args>,
            detail::methodTypes<typename Binding::Ret, typename Binding::Args>(), &Binding::imp);
        return *this;
    }

    // A class method from a static or free function, which may take the receiving Class* first.
    template <auto F> ClassBuilder& classMethod(std::string_view selector)
    {
        using Binding = detail::ClassBinding<F>;
        add(m_class->metaClass(), selector, std::tuple_size_v<typename Binding::Args>,
            detail::methodTypes<typename Binding::Ret, typename Binding::Args>(), &Binding::imp);
        return *this;
    }

    // A property over a data member: getter `name`, setter `setName:` (none when read-only). Sets
    // through the setter are announced to the key's observers.
    template <auto Member>
    ClassBuilder& field(std::string_view name, Ownership ownership = Ownership::Assign,
        Access access = Access::ReadWrite, std::string_view ivar = {})
    {
        using V = typename detail::FieldType<decltype(Member)>::Value;
        std::string type = detail::fieldEncoding<V>();
        if constexpr (detail::IsWeak<V>::value)
            ownership = Ownership::Weak;
        add(m_class, name, 0, type + "@:", &detail::fieldGetImp<Member>);
        std::string setter = access == Access::ReadWrite ? detail::setterName(name) : std::string();
        const Property* declared = m_class->addProperty(Property(std::string(name), type, ownership, access,
            sel(name), setter.empty() ? nullptr : sel(setter),
            ivar.empty() ? "_" + std::string(name) : std::string(ivar)));
        if (!setter.empty())
            add(m_class, setter, 1, "v@:" + type, &detail::announcingSetterImp<&detail::fieldSetImp<Member>>,
                declared);
        return *this;
    }

    // A property over accessor member functions; pass nullptr as Setter for a read-only one. Calls
    // of the setter through the runtime are announced to the key's observers; a C++ setter that is
    // also called directly announces with a ChangeScope of its own (heard once either way).
    template <auto Getter, auto Setter = nullptr>
    ClassBuilder& property(std::string_view name, Ownership ownership = Ownership::Assign,
        std::string_view getterName = {}, std::string_view ivar = {})
    {
        using GetTraits = detail::FnTraits<decltype(Getter)>;
        using V = typename GetTraits::Ret;
        std::string type = EncodeOf<V>::text();
        std::string getter = getterName.empty() ? std::string(name) : std::string(getterName);
        method<Getter>(getter);
        std::string setter;
        if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>)
            setter = detail::setterName(name);
        Access access = setter.empty() ? Access::ReadOnly : Access::ReadWrite;
        const Property* declared = m_class->addProperty(Property(std::string(name), type, ownership, access,
            sel(getter), setter.empty() ? nullptr : sel(setter),
            ivar.empty() ? "_" + std::string(name) : std::string(ivar)));
        if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
            using Binding = detail::InstanceBinding<T, Setter>;
            add(m_class, setter, std::tuple_size_v<typename Binding::Args>,
                detail::methodTypes<typename Binding::Ret, typename Binding::Args>(),
                &detail::announcingSetterImp<&Binding::imp>, declared);
        }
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

    static void add(Class* target, std::string_view selector, size_t arity, std::string types, Imp imp,
        const void* context = nullptr)
    {
        if (!target->addMethod(detail::makeMethod(target, selector, arity, std::move(types), imp, context)))
            detail::declarationError(
                target->name(), "selector " + std::string(selector) + " is declared twice");
    }

    Class* m_class;
};

} // namespace rt
