// A script closure of no or one argument kept by native code and called like a function.
#pragma once

#include "foundation/core/Any.h"

#include <functional>
#include <optional>
#include <type_traits>

namespace zyl {

// T is the closure's result type ("()" as void), R the type of its one argument.
template <class T, class R> class KivCallbackWrapper final : public rt::Object {
public:
    // Nothing for a closure that returns nothing, or when the wrapper holds no closure of that arity.
    using Result = std::optional<std::conditional_t<std::is_void_v<T>, Unit, T>>;

    explicit KivCallbackWrapper(std::function<T()> callback)
        : m_callback { std::move(callback) }
    {
    }
    explicit KivCallbackWrapper(std::function<T(R)> callback1)
        : m_callback1 { std::move(callback1) }
    {
    }

    const std::function<T()>& callback() const { return m_callback; }
    const std::function<T(R)>& callback1() const { return m_callback1; }

    Result callAsFunction() const
    {
        if (!m_callback)
            return std::nullopt;
        if constexpr (std::is_void_v<T>) {
            m_callback();
            return std::nullopt;
        } else {
            return m_callback();
        }
    }
    Result callAsFunction(R argument) const
    {
        if (!m_callback1)
            return std::nullopt;
        if constexpr (std::is_void_v<T>) {
            m_callback1(std::move(argument));
            return std::nullopt;
        } else {
            return m_callback1(std::move(argument));
        }
    }
    Result operator()() const { return callAsFunction(); }
    Result operator()(R argument) const { return callAsFunction(std::move(argument)); }

private:
    std::function<T()> m_callback;
    std::function<T(R)> m_callback1;
};

} // namespace zyl
