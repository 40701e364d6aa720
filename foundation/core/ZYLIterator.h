// The iteration machinery of compiled typed-script code: the script-level iterator protocol
// (`next()` answering a result with a done flag and a value), for-of over values and for-in over
// property names.
//
//  - `ZYLIteratorResult<T>` is one step; `ZYLIterator<T>` runs a step function (usually the "next"
//    member of a plain object) and may be derived from; `ZYLSequence<T>` wraps one iterator and
//    answers that same iterator to every loop, so a second loop continues where the first stopped.
//  - `ZYLValueIterable<T>` (for-of) and `ZYLKeyIterable` (for-in) are adopted by library types and
//    by compiled classes; `JZZYLSequence`, `IZYLObject` and `ZYLObject` are the script object types.
//  - The compiled loops call `resolveZYLValueIterator` / `resolveZYLKeyIterator` (ZYLKeyIterator.h)
//    and run a C++ range-for over what they answer. Anything with `makeIterator()` whose iterator
//    answers `next()` as an optional is such a range, also through an `rt::Ref`; the loop stops at
//    the first nothing.
#pragma once

#include "foundation/core/Any.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zyl {

class ZYLJSONObject;

namespace detail {
// The visible member `key` of a plain object (absent when missing).
Any plainObjectMember(const ZYLJSONObject& object, const String& key);
// A boolean, or a number object equal to 1 or 0, as a boolean.
std::optional<bool> booleanOf(const Any& value);
} // namespace detail

// ---- results ----------------------------------------------------------------------------------

// The class runtime sees every result as "ZYLIteratorResult", whatever its element type; reflection
// (and so the console) shows its "done" and "value".
class ZYLIteratorResultBase : public rt::Object {
    RT_CLASS_NAMED(ZYLIteratorResultBase, "ZYLIteratorResult", rt::Object)
public:
    bool done() const { return m_done; }
    void setDone(bool done) { m_done = done; }
    virtual Any reflectedValue() const { return {}; }

protected:
    bool m_done { false };
};

// One step of an iteration.
template <class T> class ZYLIteratorResult final : public ZYLIteratorResultBase {
public:
    static std::string zylTypeName() { return "ZYLIteratorResult<" + TypeName<T>::name() + ">"; }

    ZYLIteratorResult() = default;
    ZYLIteratorResult(bool done, std::optional<T> value)
        : m_value { std::move(value) }
    {
        m_done = done;
    }
    // Reads "done" (a boolean, or a number 1 or 0) and "value" (when of the element type) from the
    // plain object's visible entries; anything else leaves the defaults (not done, no value).
    explicit ZYLIteratorResult(const ZYLJSONObject& object)
    {
        if (auto done = detail::booleanOf(detail::plainObjectMember(object, u"done")))
            m_done = *done;
        Any value = detail::plainObjectMember(object, u"value");
        if (!value.isNothing())
            m_value = cast<T>(value);
    }

    const std::optional<T>& value() const { return m_value; }
    void setValue(std::optional<T> value) { m_value = std::move(value); }
    Any reflectedValue() const override
    {
        if (!m_value)
            return Any::none(TypeName<std::optional<T>>::name());
        if constexpr (std::is_constructible_v<Any, const T&>)
            return Any(*m_value);
        else
            return Any::opaque(*m_value);
    }

private:
    std::optional<T> m_value;
};

template <class T>
rt::Ref<ZYLIteratorResult<T>> makeIteratorResult(bool done, std::optional<T> value = std::nullopt)
{
    return rt::make<ZYLIteratorResult<T>>(done, std::move(value));
}

// ---- iterators --------------------------------------------------------------------------------

// The class runtime sees every iterator as "ZYLIterator"; reflection shows its step ("next_handler")
// and its two done flags ("done" for `next()`, "_done" for `_next()`).
class ZYLIteratorBase : public rt::Object {
    RT_CLASS_NAMED(ZYLIteratorBase, "ZYLIterator", rt::Object)
public:
    virtual Any reflectedStep() const { return {}; }
    bool reflectedDone() const { return m_done; }
    bool reflectedScriptDone() const { return m_scriptDone; }

protected:
    bool m_done { false };
    bool m_scriptDone { false };
};

// An iterator driven by a step function. Open: derived iterators override `next()` or `_next()`.
template <class T> class ZYLIterator : public ZYLIteratorBase {
public:
    using Element = T;
    using Step = std::function<rt::Ref<ZYLIteratorResult<T>>()>;
    static std::string zylTypeName() { return "ZYLIterator<" + TypeName<T>::name() + ">"; }

    // No step: `next()` answers nothing, `_next()` answers done.
    ZYLIterator() = default;
    explicit ZYLIterator(Step step)
        : m_nextHandler { std::move(step) }
    {
    }
    // The object's visible "next" member becomes the step when it is a step function of exactly
    // this iterator's step type; anything else leaves the iterator without a step.
    explicit ZYLIterator(const ZYLJSONObject& object)
    {
        Any member = detail::plainObjectMember(object, u"next");
        if (auto* fn = member.function())
            if (auto* step = fn->template target<rt::Ref<ZYLIteratorResult<T>>()>())
                m_nextHandler = *step;
    }

    bool hasStep() const { return static_cast<bool>(m_nextHandler); }
    Any reflectedStep() const override
    {
        return m_nextHandler ? Any(m_nextHandler) : Any::none(TypeName<std::optional<Step>>::name());
    }

    // The platform's step: nothing once a step says done (a value carried by that final step is
    // not answered). `done` is never set here, so a later call asks the step again.
    virtual std::optional<T> next()
    {
        if (m_done || !m_nextHandler)
            return std::nullopt;
        auto result = m_nextHandler();
        if (!result || result->done())
            return std::nullopt;
        m_done = result->done();
        return result->value();
    }

    // The script's step: a final step that carries a value is delivered once, and every later call
    // answers done without asking the step again.
    virtual rt::Ref<ZYLIteratorResult<T>> _next()
    {
        if (m_scriptDone || !m_nextHandler)
            return makeIteratorResult<T>(true);
        auto result = m_nextHandler();
        if (!result || (result->done() && !result->value()))
            return makeIteratorResult<T>(true);
        m_scriptDone = result->done();
        return makeIteratorResult<T>(result->done(), result->value());
    }

protected:
    Step m_nextHandler;
};

// ---- sequences and range-for ------------------------------------------------------------------

namespace detail {
template <class It> auto stepOf(It& it)
{
    if constexpr (requires { it.next(); })
        return it.next();
    else
        return it->next();
}
} // namespace detail

// The C++ loop over a platform iterator: advances with `next()` until the first nothing.
template <class It> class IteratorCursor final {
public:
    using Element = typename decltype(detail::stepOf(std::declval<It&>()))::value_type;
    using value_type = Element;
    using difference_type = std::ptrdiff_t;

    explicit IteratorCursor(It it)
        : m_it { std::move(it) }
    {
        m_current = detail::stepOf(m_it);
    }
    Element& operator*() { return *m_current; }
    IteratorCursor& operator++()
    {
        m_current = detail::stepOf(m_it);
        return *this;
    }
    bool operator==(std::default_sentinel_t) const { return !m_current; }

private:
    It m_it;
    std::optional<Element> m_current;
};

// Anything with `makeIterator()` is a platform sequence; these make it a C++ range, also through
// a reference (found by argument-dependent lookup for the library's own types).
template <class S>
requires requires(S& s)
{
    s.makeIterator();
}
auto begin(S& sequence)
{
    return IteratorCursor<decltype(sequence.makeIterator())>(sequence.makeIterator());
}
template <class S>
requires requires(S& s)
{
    s.makeIterator();
}
std::default_sentinel_t end(S&)
{
    return {};
}
template <class S>
requires requires(S& s)
{
    s.makeIterator();
}
auto begin(const rt::Ref<S>& sequence)
{
    return begin(*sequence);
}
template <class S>
requires requires(S& s)
{
    s.makeIterator();
}
std::default_sentinel_t end(const rt::Ref<S>&)
{
    return {};
}

// One iterator, answered to every loop.
template <class T> class ZYLSequence final {
public:
    explicit ZYLSequence(rt::Ref<ZYLIterator<T>> iterator)
        : m_iterator { std::move(iterator) }
    {
    }
    const rt::Ref<ZYLIterator<T>>& iterator() const { return m_iterator; }
    rt::Ref<ZYLIterator<T>> makeIterator() const { return m_iterator; }
    auto begin() const { return IteratorCursor<rt::Ref<ZYLIterator<T>>>(m_iterator); }
    std::default_sentinel_t end() const { return {}; }

private:
    rt::Ref<ZYLIterator<T>> m_iterator;
};

// ---- interfaces -------------------------------------------------------------------------------

// For-of over a value of any element type, with elements as values of any type.
class ZYLAnyValueIterable {
public:
    virtual ~ZYLAnyValueIterable() = default;
    virtual rt::Ref<ZYLIterator<Any>> anyValueIterator() const = 0;
};

// For-of: the adopter makes a new iterator on each call.
template <class T> class ZYLValueIterable : public ZYLAnyValueIterable {
public:
    using Element = T;
    virtual rt::Ref<ZYLIterator<T>> valueIterator() const = 0;
    ZYLSequence<T> valueSequence() const { return ZYLSequence<T>(valueIterator()); }

    rt::Ref<ZYLIterator<Any>> anyValueIterator() const override
    {
        if constexpr (std::is_same_v<T, Any>) {
            return valueIterator();
        } else {
            auto inner = valueIterator();
            return rt::make<ZYLIterator<Any>>([inner]() {
                auto step = inner->_next();
                std::optional<Any> value;
                if (step->value())
                    value = Any(*step->value());
                return makeIteratorResult<Any>(step->done(), std::move(value));
            });
        }
    }
};

// The iterator a `JZZYLSequence` makes: property names as texts.
class JZZYLSequenceIterator {
public:
    virtual ~JZZYLSequenceIterator() = default;
    virtual std::optional<String> next() = 0;
};

// A script object: a sequence of its property names with a subscript by name.
class JZZYLSequence {
public:
    virtual ~JZZYLSequence() = default;
    // By default the value of the object's own reflected property (inherited ones are not found).
    virtual Any subscript(const String& key) const;
    // By default the runtime property of that name when the object's class has one; else dropped.
    virtual void setSubscript(const String& key, Any value);
    // By default the names of the object's own reflected children, in declaration order.
    virtual std::shared_ptr<JZZYLSequenceIterator> makeIterator() const;

    // The value of this object's own reflected child `name`, or nothing.
    Any zylSubscriptGetValue(const String& name) const;

protected:
    const rt::Object& sequenceObject() const;
};

class IZYLObject : public JZZYLSequence { };
class ZYLObject : public IZYLObject { };

// For-in over the names of an object's stored properties, base classes first.
class ZYLKeyIterable {
public:
    virtual ~ZYLKeyIterable() = default;
    virtual std::vector<String> ignoredKeys() const { return {}; }
    // A new ZYLKeyIterator over this object and `ignoredKeys()`.
    virtual rt::Ref<ZYLIterator<String>> keyIterator() const;
    ZYLSequence<String> keySequence() const { return ZYLSequence<String>(keyIterator()); }

    // The first reflected child named `name`, looking at this object's own level and then up
    // through its base classes (a derived class's property hides a base one of the same name).
    Any zylSubscriptGetValue(const String& name) const;

protected:
    const rt::Object& keyIterableObject() const;
};

// ---- typed property reads ---------------------------------------------------------------------

// Throws the platform error of domain "value type is invalid", code -999.
[[noreturn]] void throwInvalidValueType();

// The value as T; throws when it is nothing or of another type.
template <class T> T zylSubscriptCheckValue(const Any& value)
{
    if (value.isNothing())
        throwInvalidValueType();
    auto typed = cast<T>(value);
    if (!typed)
        throwInvalidValueType();
    return std::move(*typed);
}

// Nothing for nothing; else the value as T; throws when it is of another type.
template <class T> std::optional<T> zylSubscriptCheckValueIfPresent(const Any& value)
{
    if (value.isNothing())
        return std::nullopt;
    return zylSubscriptCheckValue<T>(value);
}

// The object's own property `name` as T, or nothing when the object is nothing, the property is
// missing (inherited ones are not found) or holds another type.
template <class T>
std::optional<T> resolveZYLObjectPropertyIfPresent(const ZYLObject* object, const String& name)
{
    if (!object)
        return std::nullopt;
    Any value = object->zylSubscriptGetValue(name);
    if (value.isNothing())
        return std::nullopt;
    return cast<T>(value);
}

// The object's own property `name` as T; throws (as zylSubscriptCheckValue does) when it is
// missing or holds another type.
template <class T> T resolveZYLObjectProperty(const ZYLObject& object, const String& name)
{
    return zylSubscriptCheckValue<T>(object.zylSubscriptGetValue(name));
}

} // namespace zyl
