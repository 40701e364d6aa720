// Function traits and slot plumbing shared by the declaration DSL, blocks and typed sends.
#pragma once

#include "platform/runtime/Encoding.h"

#include <array>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace rt::detail {

template <class F> struct FnTraits;
template <class C, class R, class... A> struct FnTraits<R (C::*)(A...)> {
    using Owner = C;
    using Ret = R;
    using Args = std::tuple<A...>;
    static constexpr size_t arity = sizeof...(A);
};
template <class C, class R, class... A> struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {
};
template <class C, class R, class... A> struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)> {
};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...)> {
};
template <class R, class... A> struct FnTraits<R (*)(A...)> {
    using Owner = void;
    using Ret = R;
    using Args = std::tuple<A...>;
    static constexpr size_t arity = sizeof...(A);
};
template <class R, class... A> struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {
};

// The callable's operator() gives a lambda's traits.
template <class F> struct CallableTraits : FnTraits<decltype(&F::operator())> {
};

template <class... A> std::string joinEncodings()
{
    std::string out;
    ((out += EncodeOf<A>::text()), ...);
    return out;
}

template <class Tuple> struct TupleEncodings;
template <class... A> struct TupleEncodings<std::tuple<A...>> {
    static std::string text() { return joinEncodings<A...>(); }
};

// Reads argument I of a call from its slot.
template <class A> decltype(auto) loadArg(void* slot)
{
    return EncodeOf<A>::load(slot);
}

// Writes a returned value into the return slot (objects as +1 references).
template <class R, class Call> void callAndStore(void* ret, Call&& call)
{
    if constexpr (std::is_void_v<R>) {
        call();
    } else {
        R value = call();
        if (ret)
            EncodeOf<R>::store(ret, std::move(value));
    }
}

// Loads each argument from its slot, makes the call and stores what it answers.
template <class R, class... A, class Call>
void callWithSlots(std::tuple<A...>*, void* const* args, void* ret, Call&& call)
{
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        callAndStore<R>(ret, [&]() -> R { return call(loadArg<A>(args[I])...); });
    }
    (std::index_sequence_for<A...> {});
}

// The slot representation of an argument a C++ caller passes (objects borrowed, not retained).
template <class A> auto argStorage(const A& value)
{
    using D = std::remove_cvref_t<A>;
    if constexpr (requires {
                      value.get();
                      typename D::element_type;
                  })
        return static_cast<Object*>(value.get());
    else if constexpr (std::is_pointer_v<
                           D> && std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<D>>>)
        return static_cast<Object*>(const_cast<std::remove_cv_t<std::remove_pointer_t<D>>*>(value));
    else if constexpr (std::is_enum_v<D>)
        return static_cast<std::underlying_type_t<D>>(value);
    else
        return D(value);
}

template <class T> struct IsSpan : std::false_type {
};
template <class T, size_t N> struct IsSpan<std::span<T, N>> : std::true_type {
};

// Reads a return slot written by a callee back into a C++ value, adopting object references.
template <class R> R adoptReturn(void* slot)
{
    using D = std::remove_cvref_t<R>;
    if constexpr (requires { typename D::element_type; }) {
        using T = typename D::element_type;
        Object* object = *static_cast<Object**>(slot);
        Ref<Object> owned(object, Adopt::Yes);
        if constexpr (std::is_same_v<T, Object>)
            return owned;
        else
            return Ref<T>(dynamic_cast<T*>(object));
    } else if constexpr (!std::is_pointer_v<D> && std::is_same_v<typename EncodeOf<R>::Storage, Object*>) {
        // A value read out of a returned object (a text, say) is a copy; the callee's +1 reference
        // on the object goes once it is read.
        static_assert(!IsSpan<D>::value, "a view of a returned object would outlive it");
        Ref<Object> owned(*static_cast<Object**>(slot), Adopt::Yes);
        return EncodeOf<R>::load(slot);
    } else {
        return EncodeOf<R>::load(slot);
    }
}

// What a C++ call site passes, worked out once per call signature.
struct CallerTypes final {
    std::string returnType;
    std::vector<std::string> argumentTypes;
    encoding::Layout returnLayout;
    std::vector<encoding::Layout> argumentLayouts;
    CallerTypes(std::string ret, std::vector<std::string> args);
};
// Whether a value laid out as `caller` can be read where `callee` is expected.
bool slotFits(const encoding::Layout& caller, const std::string& callerText, const encoding::Layout& callee,
    const std::string& calleeText);

template <class R, class... A> const CallerTypes& callerTypes()
{
    static const CallerTypes types(EncodeOf<R>::text(), { EncodeOf<A>::text()... });
    return types;
}

} // namespace rt::detail
