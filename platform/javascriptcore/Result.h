// What a script failure looks like on the native side, and the value-or-failure type that every
// operation able to run script code returns. A thrown JavaScript exception never leaves this library
// as a bare JSValueRef: it is turned into a ScriptError at the call that caught it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace jsc {

// A JavaScript exception as text: `message` is the exception's own toString ("TypeError: x is not a
// function", or "42" for `throw 42`); the rest comes from the thrown Error's properties when present.
struct ScriptError final {
    std::string message;
    std::string stack;
    int line { 0 };
    std::string sourceURL;
};

namespace detail {
// Reaching for the value of a failure is a programming error; stopping with the script's message is
// far easier to act on than undefined behaviour.
[[noreturn]] inline void valueOfFailure(const ScriptError& error)
{
    std::fprintf(stderr, "jsc::Result: value() of a failure: %s\n", error.message.c_str());
    std::abort();
}
} // namespace detail

// A value of T, or the ScriptError that stopped it from being made.
template <class T> class [[nodiscard]] Result final {
public:
    Result(T value)
        : m_state { std::in_place_index<0>, std::move(value) }
    {
    }
    Result(ScriptError error)
        : m_state { std::in_place_index<1>, std::move(error) }
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; stops the process when this is a failure.
    T& value() &
    {
        if (!ok())
            detail::valueOfFailure(error());
        return std::get<0>(m_state);
    }
    const T& value() const&
    {
        if (!ok())
            detail::valueOfFailure(error());
        return std::get<0>(m_state);
    }
    T&& value() && { return std::move(value()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The failure; only meaningful when !ok().
    const ScriptError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, ScriptError> m_state;
};

// Success without a value, or the ScriptError of the failure.
template <> class [[nodiscard]] Result<void> final {
public:
    Result() = default;
    Result(ScriptError error)
        : m_error { std::move(error) }
    {
    }

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    // The failure; only meaningful when !ok().
    const ScriptError& error() const { return *m_error; }

private:
    std::optional<ScriptError> m_error {};
};

} // namespace jsc
