// A callable that is moved, never copied, so work handed to a queue keeps move-only captures (a
// unique_ptr, a resolver) and its captures are never duplicated on the way. Small callables live
// inline; larger ones (or ones whose move may throw) on the heap.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace dsp {

template <class Signature> class MoveOnlyFunction;

template <class R, class... A> class MoveOnlyFunction<R(A...)> final {
public:
    MoveOnlyFunction() noexcept = default;
    MoveOnlyFunction(std::nullptr_t) noexcept { }

    // Takes any callable by value; an empty std::function or a null function pointer gives an empty one.
    template <class F, class D = std::decay_t<F>>
    requires(!std::is_same_v<D, MoveOnlyFunction> && std::is_invocable_r_v<R, D&, A...>)
        MoveOnlyFunction(F&& f)
    {
        using Given = std::remove_cvref_t<F>; // a function reference decays to a pointer that is never null
        if constexpr (std::is_pointer_v<
                          Given> || std::is_member_pointer_v<Given> || IsStdFunction<Given>::value) {
            if (!f)
                return;
        }
        if constexpr (kInline<D>) {
            ::new (static_cast<void*>(m_buffer)) D(std::forward<F>(f));
            m_ops = &inlineOps<D>;
        } else {
            *reinterpret_cast<D**>(m_buffer) = new D(std::forward<F>(f));
            m_ops = &heapOps<D>;
        }
    }

    MoveOnlyFunction(MoveOnlyFunction&& other) noexcept { takeFrom(other); }
    MoveOnlyFunction& operator=(MoveOnlyFunction&& other) noexcept
    {
        if (this != &other) {
            reset();
            takeFrom(other);
        }
        return *this;
    }
    MoveOnlyFunction& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }
    MoveOnlyFunction(const MoveOnlyFunction&) = delete;
    MoveOnlyFunction& operator=(const MoveOnlyFunction&) = delete;
    ~MoveOnlyFunction() { reset(); }

    explicit operator bool() const noexcept { return m_ops != nullptr; }

    // Calling an empty one throws std::bad_function_call, as std::function does.
    R operator()(A... args)
    {
        if (!m_ops)
            throw std::bad_function_call();
        return m_ops->invoke(m_buffer, std::forward<A>(args)...);
    }

private:
    static constexpr std::size_t kInlineSize = 4 * sizeof(void*);

    template <class T> struct IsStdFunction : std::false_type {
    };
    template <class S> struct IsStdFunction<std::function<S>> : std::true_type {
    };

    template <class D>
    static constexpr bool kInline = sizeof(D) <= kInlineSize && alignof(D) <= alignof(std::max_align_t)
        && std::is_nothrow_move_constructible_v<D>;

    struct Ops final {
        R (*invoke)(void* buffer, A&&... args);
        // Moves the callable from `from` into the empty `to`, leaving `from` empty.
        void (*relocate)(void* from, void* to) noexcept;
        void (*destroy)(void* buffer) noexcept;
    };

    template <class D>
    static constexpr Ops inlineOps {
        [](void* buffer, A&&... args) -> R {
            return std::invoke(*static_cast<D*>(buffer), std::forward<A>(args)...);
        },
        [](void* from, void* to) noexcept {
            auto* source = static_cast<D*>(from);
            ::new (to) D(std::move(*source));
            source->~D();
        },
        [](void* buffer) noexcept { static_cast<D*>(buffer)->~D(); },
    };

    template <class D>
    static constexpr Ops heapOps {
        [](void* buffer, A&&... args) -> R {
            return std::invoke(**static_cast<D**>(buffer), std::forward<A>(args)...);
        },
        [](void* from, void* to) noexcept { *static_cast<D**>(to) = *static_cast<D**>(from); },
        [](void* buffer) noexcept { delete *static_cast<D**>(buffer); },
    };

    void takeFrom(MoveOnlyFunction& other) noexcept
    {
        if (!other.m_ops)
            return;
        other.m_ops->relocate(other.m_buffer, m_buffer);
        m_ops = std::exchange(other.m_ops, nullptr);
    }

    void reset() noexcept
    {
        // Cleared first, so a callable whose captures reach back to this one sees it empty.
        if (auto* ops = std::exchange(m_ops, nullptr))
            ops->destroy(m_buffer);
    }

    alignas(std::max_align_t) unsigned char m_buffer[kInlineSize];
    const Ops* m_ops { nullptr };
};

// Work handed to a queue, a group or a timer that runs it once.
using Task = MoveOnlyFunction<void()>;

} // namespace dsp
