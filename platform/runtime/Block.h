// Blocks: closures as reference-counted objects with a signature text ("v@?@i": return type, the
// block itself, then the arguments), callable generically through slots or directly from C++.
#pragma once

#include "platform/runtime/Object.h"
#include "platform/runtime/Traits.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rt {

class Block : public Object {
public:
    using Super = Object;
    static constexpr std::string_view kRuntimeName = "NSBlock";
    static Class* staticClass();
    Class* rtClass() const override { return staticClass(); }

    using Body = std::function<void(void* const* args, void* ret)>;
    // A block over a slot-level body with an explicit signature (e.g. one built from a script).
    static Ref<Block> withSignature(std::string signature, Body body);
    // A block ("v@?") that takes a call of any arguments and reads none of them (a script's block
    // that names no signature): its calls are not checked.
    static Ref<Block> withAnyArguments(Body body);

    // A block over a C++ callable; the signature is derived from its parameter and return types.
    template <class F> static Ref<Block> make(F&& callable);

    const std::string& signature() const { return m_signature; }
    const std::string& returnType() const { return m_returnType; }
    const std::vector<std::string>& argumentTypes() const { return m_argumentTypes; }

    void invoke(void* const* args, void* ret) const { m_body(args, ret); }

    // Calls the block from C++; raises when the arguments do not fit its signature.
    template <class R = void, class... A> R call(A&&... args) const;

    std::string describe() const override;

protected:
    Block(std::string signature, Body body);

private:
    void checkCall(const detail::CallerTypes& caller) const;
    std::string m_signature;
    std::string m_returnType;
    std::vector<std::string> m_argumentTypes;
    std::vector<encoding::Layout> m_argumentLayouts;
    encoding::Layout m_returnLayout;
    Body m_body;
    bool m_anyArguments { false };
};

template <class F> Ref<Block> Block::make(F&& callable)
{
    using Fn = std::decay_t<F>;
    using Traits = detail::CallableTraits<Fn>;
    using R = typename Traits::Ret;
    std::string signature
        = EncodeOf<R>::text() + "@?" + detail::TupleEncodings<typename Traits::Args>::text();
    auto body = [fn = Fn(std::forward<F>(callable))](void* const* args, void* ret) mutable {
        detail::callWithSlots<R>(static_cast<typename Traits::Args*>(nullptr), args, ret,
            [&](auto&&... a) -> R { return fn(std::forward<decltype(a)>(a)...); });
    };
    return withSignature(std::move(signature), std::move(body));
}

template <class R, class... A> R Block::call(A&&... args) const
{
    checkCall(detail::callerTypes<R, A...>());
    auto storage = std::make_tuple(detail::argStorage(args)...);
    return std::apply(
        [&](auto&... slot) -> R {
            void* slots[sizeof...(A) + 1] = { static_cast<void*>(&slot)..., nullptr };
            if constexpr (std::is_void_v<R>) {
                m_body(slots, nullptr);
            } else {
                alignas(16) unsigned char ret[64] = {};
                m_body(slots, ret);
                return detail::adoptReturn<R>(ret);
            }
        },
        storage);
}

} // namespace rt
