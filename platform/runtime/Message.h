// Sending a message by selector from C++: respondsToSelector:, typed sends with a slot check, and
// the platform's rules (a message to nothing answers zero and does nothing; an unrecognised
// selector raises; forwardingTargetForSelector: is asked before raising).
#pragma once

#include "platform/runtime/Class.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Traits.h"

#include <array>
#include <tuple>

namespace rt {

bool respondsTo(const Object* target, SEL selector);
inline bool respondsTo(const Id& target, SEL selector)
{
    return respondsTo(target.get(), selector);
}

// Finds the method that `target` runs for `selector`, following forwardingTargetForSelector:;
// `target` may be replaced by the forwarding target. Raises for an unrecognised selector.
const Method* resolveMethod(Object*& target, SEL selector);
[[noreturn]] void raiseUnrecognized(const Object* target, SEL selector);
[[noreturn]] void raiseBadCall(const Object* target, SEL selector, std::string_view detail);

namespace detail {
void checkSendTypes(const Object* target, const Method& method, const CallerTypes& caller);
}

// Sends `selector` with the given arguments and answers its return value.
template <class R = void, class... A> R send(const Object* target, SEL selector, A&&... args)
{
    static_assert(!std::is_pointer_v<
                      R> || std::is_same_v<R, Class*> || !std::is_base_of_v<Object, std::remove_pointer_t<R>>,
        "answer objects as Ref<T>");
    if (!target) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R {};
    }
    Object* receiver = const_cast<Object*>(target);
    const Method* method = resolveMethod(receiver, selector);
    detail::checkSendTypes(receiver, *method, detail::callerTypes<R, A...>());
    auto storage = std::make_tuple(detail::argStorage(args)...);
    return std::apply(
        [&](auto&... slot) -> R {
            void* slots[sizeof...(A) + 1] = { static_cast<void*>(&slot)..., nullptr };
            if constexpr (std::is_void_v<R>) {
                method->call(receiver, slots, nullptr);
            } else {
                alignas(16) unsigned char ret[64] = {};
                method->call(receiver, slots, ret);
                if constexpr (std::is_same_v<R, Class*>) {
                    Ref<Object> owned(*reinterpret_cast<Object**>(ret), Adopt::Yes);
                    return static_cast<Class*>(owned.get());
                } else {
                    return detail::adoptReturn<R>(ret);
                }
            }
        },
        storage);
}

template <class R = void, class T, class... A> R send(const Ref<T>& target, SEL selector, A&&... args)
{
    return send<R>(static_cast<const Object*>(target.get()), selector, std::forward<A>(args)...);
}

} // namespace rt
