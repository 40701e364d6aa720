// A value, or the error that stopped it from being made: the one way the platform layer reports a
// failure to its caller. `TRY(expression)` unwraps the value of an ErrorOr or returns its error from
// the enclosing function (which must return an ErrorOr whose error type takes that error):
//     ErrorOr<Manifest> load(std::string_view path)
//     {
//         std::string text = TRY(readText(path));
//         TRY(check(text));
//         return parse(text);
//     }
// Asking a failure for its value, or a success for its error, is a programming error: the process
// stops with a message that names it instead of reading the wrong member.
#pragma once

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

// A failure that only needs to say what went wrong, in words a person can act on.
struct Error final {
    std::string message;
};

template <class T, class E = Error> class ErrorOr;

namespace erroror {

// What an ErrorOr<T, E> takes as its value: anything that converts to T (a Ref to a subclass, a
// string literal), but never an error or the ErrorOr itself.
template <class U, class T, class E>
concept ErrorSide
    = std::same_as<std::remove_cvref_t<U>, E> || std::same_as<std::remove_cvref_t<U>, ErrorOr<T, E>>;
template <class U, class T, class E>
concept ValueFor = std::convertible_to<U&&, T> && !ErrorSide<U, T, E>;

// Stops the process: `what` names the misuse, `error` (when it has a message) says what failed.
template <class E> [[noreturn]] void misuse(const char* what, const E* error)
{
    if constexpr (requires { std::string_view(error->message); }) {
        if (error) {
            std::string_view message(error->message);
            std::fprintf(
                stderr, "ErrorOr: %s: %.*s\n", what, static_cast<int>(message.size()), message.data());
            std::abort();
        }
    }
    std::fprintf(stderr, "ErrorOr: %s\n", what);
    std::abort();
}

} // namespace erroror

template <class T, class E> class [[nodiscard]] ErrorOr final {
public:
    using ValueType = T;
    using ErrorType = E;

    template <erroror::ValueFor<T, E> U = T>
    ErrorOr(U&& value)
        : m_state { std::in_place_index<0>, std::forward<U>(value) }
    {
    }
    ErrorOr(E error)
        : m_state { std::in_place_index<1>, std::move(error) }
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; stops the process when this is a failure.
    T& value() &
    {
        if (!ok())
            erroror::misuse("value() of a failure", std::get_if<1>(&m_state));
        return *std::get_if<0>(&m_state);
    }
    const T& value() const&
    {
        if (!ok())
            erroror::misuse("value() of a failure", std::get_if<1>(&m_state));
        return *std::get_if<0>(&m_state);
    }
    T&& value() && { return std::move(value()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(value()); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // Moves the value out; stops the process when this is a failure.
    T releaseValue() { return std::move(value()); }

    // The failure; stops the process when this is a success.
    const E& error() const
    {
        if (ok())
            erroror::misuse<E>("error() of a success", nullptr);
        return *std::get_if<1>(&m_state);
    }
    // Moves the failure out; stops the process when this is a success.
    E releaseError()
    {
        error();
        return std::move(*std::get_if<1>(&m_state));
    }

private:
    std::variant<T, E> m_state;
};

// Success without a value, or the failure.
template <class E> class [[nodiscard]] ErrorOr<void, E> final {
public:
    using ValueType = void;
    using ErrorType = E;

    ErrorOr() = default;
    ErrorOr(E error)
        : m_error { std::move(error) }
    {
    }

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    // Nothing to take; present so that TRY reads the same for every ErrorOr.
    void releaseValue() const { }

    // The failure; stops the process when this is a success.
    const E& error() const
    {
        if (ok())
            erroror::misuse<E>("error() of a success", nullptr);
        return *m_error;
    }
    // Moves the failure out; stops the process when this is a success.
    E releaseError()
    {
        error();
        return std::move(*m_error);
    }

private:
    std::optional<E> m_error {};
};

// The value of an ErrorOr, or an early return of its error. A statement expression (a GNU
// extension both g++ and clang have) so that it can sit wherever an expression can.
#define TRY(expression)                                                                                      \
    ({                                                                                                       \
        auto zylTryResult = (expression);                                                                    \
        if (!zylTryResult.ok()) [[unlikely]]                                                                 \
            return zylTryResult.releaseError();                                                              \
        zylTryResult.releaseValue();                                                                         \
    })
