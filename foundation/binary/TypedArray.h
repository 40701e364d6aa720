// The base of the eleven typed arrays: an ArrayBuffer, the DataView through which elements are read
// and written (little-endian), and the operations every array shares, written against the
// overridable element access so each class's conversions and bound checks apply.
//
// `length` counts the elements of the whole buffer, whatever window the array was made over; an
// index that `length` admits but the view does not reach fails in the view ("Offset out of
// bounds"). Out-of-range indices are logged ("Index out of bounds in " + description on reads) and
// the access fails: reads answer nothing, writes are dropped.
#pragma once

#include "foundation/binary/ArrayBuffer.h"
#include "foundation/binary/DataView.h"
#include "foundation/core/ZYLIterator.h"

#include <concepts>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace zyl {

// Element lists of any integer width and of either float width, as the arrays hand them between
// each other.
using IntegerList = std::variant<std::vector<int8_t>, std::vector<uint8_t>, std::vector<int16_t>, std::vector<uint16_t>,
    std::vector<int32_t>, std::vector<uint32_t>, std::vector<int64_t>, std::vector<uint64_t>>;
using IntegerSpan = std::variant<std::span<const int8_t>, std::span<const uint8_t>, std::span<const int16_t>,
    std::span<const uint16_t>, std::span<const int32_t>, std::span<const uint32_t>, std::span<const int64_t>,
    std::span<const uint64_t>>;
using FloatingList = std::variant<std::vector<float>, std::vector<double>>;

namespace detail {
// The fixed-width type of the same size and signedness (long long is int64_t's twin, and so on).
template<class T>
using CanonicalInteger = std::conditional_t<std::is_signed_v<T>,
    std::conditional_t<sizeof(T) == 1, int8_t, std::conditional_t<sizeof(T) == 2, int16_t, std::conditional_t<sizeof(T) == 4, int32_t, int64_t>>>,
    std::conditional_t<sizeof(T) == 1, uint8_t, std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>>;

template<class T>
concept FixedWidthInteger = std::integral<T> && !std::same_as<T, bool>;

template<class T>
IntegerSpan integerSpan(const std::vector<T>& values)
{
    using C = CanonicalInteger<T>;
    static_assert(sizeof(C) == sizeof(T));
    return std::span<const C>(reinterpret_cast<const C*>(values.data()), values.size());
}

// The callback forms: (value), (value, index), (value, index, array); the index as a number, or as a
// plain integer when the callback takes one and not a number.
template<class F, class... Leading>
constexpr int indexForm()
{
    if constexpr (std::is_invocable_v<F, Leading...>)
        return 0;
    else if constexpr (std::is_invocable_v<F, Leading..., Number>)
        return 1;
    else if constexpr (std::is_invocable_v<F, Leading..., long>)
        return 2;
    else
        return 3;
}
} // namespace detail

class TypedArrayValuesIterator;
class TypedArrayEntriesIterator;
class ZYLTypedArrayKeysIterator;

// For-of over a typed array walks a snapshot of its values taken when the loop starts.
class TypedArray : public rt::Object, public ZYLValueIterable<Number> {
    RT_CLASS(TypedArray, rt::Object)
public:
    // What the runtime's alloc makes: no storage. Use the factories.
    TypedArray() = default;

    // Base-class arrays (a signed byte per element): storage for `count` zero elements.
    static rt::Ref<TypedArray> make(long count);
    // An array sharing `buffer`: the view covers the whole buffer, byteOffset and byteLength are
    // recorded only.
    static rt::Ref<TypedArray> make(rt::Ref<ArrayBuffer> buffer, const Number& byteOffset, std::optional<Number> length = std::nullopt);

    const rt::Ref<ArrayBuffer>& buffer() const { return m_buffer; }
    void setBuffer(rt::Ref<ArrayBuffer> buffer) { m_buffer = std::move(buffer); }
    const rt::Ref<DataView>& view() const { return m_view; }
    void setView(rt::Ref<DataView> view) { m_view = std::move(view); }

    // Bytes per element: the class's, as a new number each time.
    static Number BYTES_PER_ELEMENT() { return Number(1L); }
    // The same, by the array's dynamic class.
    virtual long elementSize() const { return 1; }
    virtual bool isDouble() const { return m_isDouble; }
    long length() const { return m_buffer ? m_buffer->length() / elementSize() : 0; }
    long byteOffset() const { return m_byteOffset; }
    long byteLength() const { return m_byteLength; }

    // Element access; the base reads and writes a signed byte per element.
    virtual std::optional<Number> subscript(long index) const;
    virtual void subscript(long index, const Number& value);
    std::optional<Number> subscript(const Number& index) const { return subscript(index.integerValue()); }
    void subscript(const Number& index, const Number& value) { subscript(index.integerValue(), value); }

    // The elements of an integer array (empty for the base and the float arrays); nothing when the
    // view is too short for them.
    virtual std::optional<IntegerList> toArray() const { return IntegerList {}; }
    // The elements of a float array (empty for the others).
    virtual std::optional<FloatingList> toDoubleArray() const { return FloatingList {}; }

    // Bulk stores at an element offset, converted by the class; the base ignores them. A run that
    // does not fit logs "Offset or values count out of bounds" and writes nothing.
    virtual void set(std::span<const Number> values, const Number& offset);
    virtual void setIntegers(const IntegerSpan& values, const Number& offset);
    virtual void set(std::span<const double> values, const Number& offset);
    virtual void set(std::span<const float> values, const Number& offset);
    virtual void set(const TypedArray& source, const Number& offset);
    void set(const std::vector<Number>& values, const Number& offset) { set(std::span<const Number>(values), offset); }
    void set(const std::vector<double>& values, const Number& offset) { set(std::span<const double>(values), offset); }
    void set(const std::vector<float>& values, const Number& offset) { set(std::span<const float>(values), offset); }
    template<detail::FixedWidthInteger T>
    void set(const std::vector<T>& values, const Number& offset) { setIntegers(detail::integerSpan(values), offset); }

    // JavaScript receives every typed array as a Uint8Array over all bytes of its buffer, shared, not
    // copied; the buffer's cache answers the same value while it lives. Nothing without a context.
    rt::Ref<JSValue> toJSValueIn(JSContext* context);
    // "[1, 2]": integers in decimal, floats as their shortest text with ".0" on integral values.
    std::string description() const;
    std::string describe() const override { return description(); }
    // The console descriptor: {"type": "object", "className": ..., "value": {"properties": [...]}}.
    Any tologJSON() const;
    // The unqualified class name ("Int16Array").
    std::string className() const { return std::string(rtClass()->name()); }

    // ---- operations shared by every array ----

    std::optional<Number> at(long index) const;
    TypedArray& copyWithin(const Number& target, const Number& start, std::optional<Number> end = std::nullopt);
    TypedArray& fill(const Number& value) { return fill(value, Number(0L), Number(length())); }
    TypedArray& fill(const Number& value, const Number& start) { return fill(value, start, Number(length())); }
    TypedArray& fill(const Number& value, const Number& start, const Number& end);
    Number indexOf(const Number& value) const { return Number(indexOf(value, 0L)); }
    Number indexOf(const Number& value, const Number& from) const { return Number(indexOf(value, from.integerValue())); }
    long indexOf(const Number& value, long from) const;
    bool includes(const Number& value) const { return indexOf(value, 0L) >= 0; }
    bool includes(const Number& value, const Number& from) const { return indexOf(value, from.integerValue()) >= 0; }
    bool includes(const Number& value, long from) const { return indexOf(value, from) >= 0; }
    rt::Ref<TypedArray> slice() const { return sliceCore(0, length()); }
    rt::Ref<TypedArray> slice(long start) const { return sliceCore(start, length()); }
    rt::Ref<TypedArray> slice(const Number& start) const { return sliceCore(start.integerValue(), length()); }
    rt::Ref<TypedArray> slice(long start, long end) const { return sliceCore(start, end); }
    rt::Ref<TypedArray> slice(const Number& start, const Number& end) const { return sliceCore(start.integerValue(), end.integerValue()); }
    // A copy, like slice.
    template<class... A>
    rt::Ref<TypedArray> subarray(const A&... bounds) const { return slice(bounds...); }
    // The elements joined by ",", integral floats without ".0".
    std::string toString() const;

    template<class F>
    bool every(F&& predicate) const
    {
        long count = length();
        for (long i = 0; i < count; ++i)
            if (!callBase(predicate, i))
                return false;
        return true;
    }
    template<class F>
    bool some(F&& predicate) const
    {
        long count = length();
        for (long i = 0; i < count; ++i)
            if (callBase(predicate, i))
                return true;
        return false;
    }
    template<class F>
    rt::Ref<TypedArray> filter(F&& predicate) const
    {
        std::vector<Number> kept;
        long count = length();
        for (long i = 0; i < count; ++i) {
            auto value = subscript(i);
            if (value && callBase(predicate, i, *value))
                kept.push_back(*value);
        }
        return makeLike(std::span<const Number>(kept));
    }
    template<class F>
    std::optional<Number> find(F&& predicate) const
    {
        long count = length();
        for (long i = 0; i < count; ++i) {
            auto value = subscript(i);
            if (value && callBase(predicate, i, *value))
                return value;
        }
        return std::nullopt;
    }
    template<class F>
    Number findIndex(F&& predicate) const
    {
        long count = length();
        for (long i = 0; i < count; ++i)
            if (callBase(predicate, i))
                return Number(i);
        return Number(-1L);
    }
    template<class F>
    void forEach(F&& body) const
    {
        for (long i = 0; i < length(); ++i)
            callBase(body, i);
    }
    template<class F>
    rt::Ref<TypedArray> map(F&& transform) const
    {
        long count = length();
        auto result = makeLike(count);
        for (long i = 0; result && i < count; ++i) {
            auto value = subscript(i);
            if (!value)
                continue;
            result->subscript(i, Number(invokeBase(transform, i, *value)));
        }
        return result;
    }
    // Without an initial value the accumulator starts as element 0 (whose read fails, logged, on an
    // empty array: then nothing is answered).
    template<class F>
    std::optional<Number> reduce(F&& reducer) const
    {
        auto accumulator = subscript(0L);
        if (!accumulator)
            return std::nullopt;
        long count = length();
        for (long i = 1; i < count; ++i)
            if (auto value = subscript(i))
                accumulator = Number(invokeReducer(reducer, *accumulator, *value, i));
        return accumulator;
    }
    template<class F>
    Number reduce(F&& reducer, const Number& initial) const
    {
        Number accumulator = initial;
        long count = length();
        for (long i = 0; i < count; ++i)
            if (auto value = subscript(i))
                accumulator = Number(invokeReducer(reducer, accumulator, *value, i));
        return accumulator;
    }
    template<class F>
    std::optional<Number> reduceRight(F&& reducer) const
    {
        long count = length();
        if (count == 0)
            return std::nullopt;
        auto accumulator = subscript(count - 1);
        if (!accumulator)
            return std::nullopt;
        for (long i = count - 2; i >= 0; --i)
            if (auto value = subscript(i))
                accumulator = Number(invokeReducer(reducer, *accumulator, *value, i));
        return accumulator;
    }
    template<class F>
    Number reduceRight(F&& reducer, const Number& initial) const
    {
        Number accumulator = initial;
        for (long i = length() - 1; i >= 0; --i)
            if (auto value = subscript(i))
                accumulator = Number(invokeReducer(reducer, accumulator, *value, i));
        return accumulator;
    }

    // Iterators over a snapshot taken now: values, [index, value] pairs, indices.
    std::shared_ptr<TypedArrayValuesIterator> values() const;
    std::shared_ptr<TypedArrayEntriesIterator> entries() const;
    std::shared_ptr<ZYLTypedArrayKeysIterator> keys() const;
    // A fresh iterator over a new snapshot, on every call.
    rt::Ref<ZYLIterator<Number>> valueIterator() const override;

    // The value snapshot that iteration walks: doubles for float arrays, 64-bit integers otherwise
    // (unsigned 64-bit elements stay unsigned numbers).
    std::vector<Number> valueSnapshot() const;

    // New arrays of this array's class: `count` zero elements, or from a list by the class's list
    // initialisers.
    virtual rt::Ref<TypedArray> makeLike(long count) const;
    virtual rt::Ref<TypedArray> makeLike(std::span<const Number> values) const;
    virtual rt::Ref<TypedArray> makeLike(const IntegerList& values) const;
    virtual rt::Ref<TypedArray> makeLike(const FloatingList& values) const;

protected:
    // The sizing initialiser every factory starts with: a zero buffer for `count` elements of
    // `elementSize` bytes and a view over all of it. Logs and fails on a negative count or a size
    // beyond 64 bits.
    bool initStorage(long count, long elementSize);
    // The window initialiser of the concrete arrays: the whole buffer recorded, the view at the
    // caller's window.
    bool initWindow(rt::Ref<ArrayBuffer> buffer, const Number& byteOffset, std::optional<Number> length);

    // Fills [start, end) with the value; the base goes element by element through the subscript.
    virtual void fillRange(const Number& value, long start, long end);
    virtual rt::Ref<TypedArray> sliceCore(long start, long end) const;

    rt::Ref<ArrayBuffer> m_buffer {};
    rt::Ref<DataView> m_view {};
    bool m_isDouble { false };
    long m_byteOffset { 0 };
    long m_byteLength { 0 };

private:
    template<class F>
    bool callBase(F& f, long i) const
    {
        auto value = subscript(i);
        return value && callBase(f, i, *value);
    }
    template<class F>
    bool callBase(F& f, long i, const Number& value) const
    {
        return static_cast<bool>(invokeBase(f, i, value));
    }
    template<class F>
    decltype(auto) invokeBase(F& f, long i, const Number& value) const
    {
        constexpr int form = detail::indexForm<F, Number>();
        if constexpr (form == 0)
            return f(value);
        else if constexpr (form == 1)
            return f(value, Number(i));
        else
            return f(value, i);
    }
    template<class F>
    decltype(auto) invokeReducer(F& f, const Number& accumulator, const Number& value, long i) const
    {
        constexpr int form = detail::indexForm<F, Number, Number>();
        if constexpr (form == 0)
            return f(accumulator, value);
        else if constexpr (form == 1)
            return f(accumulator, value, Number(i));
        else
            return f(accumulator, value, i);
    }
};

// The iterators behind values(), entries() and keys(): `valueIterator()` starts afresh on every
// call; `next()` walks one iterator, made on its first call, to the end and then answers done.
class TypedArrayValuesIterator final : public ZYLValueIterable<Number> {
public:
    explicit TypedArrayValuesIterator(std::vector<Number> arr) : m_arr { std::move(arr) } { }
    rt::Ref<ZYLIterator<Number>> valueIterator() const override;
    rt::Ref<ZYLIteratorResult<Number>> next();

private:
    std::vector<Number> m_arr;
    rt::Ref<ZYLIterator<Number>> m_iterator;
};

class TypedArrayEntriesIterator final : public ZYLValueIterable<std::vector<Number>> {
public:
    explicit TypedArrayEntriesIterator(std::vector<Number> arr) : m_arr { std::move(arr) } { }
    rt::Ref<ZYLIterator<std::vector<Number>>> valueIterator() const override;
    rt::Ref<ZYLIteratorResult<std::vector<Number>>> next();

private:
    std::vector<Number> m_arr;
    rt::Ref<ZYLIterator<std::vector<Number>>> m_iterator;
};

class ZYLTypedArrayKeysIterator final : public ZYLValueIterable<Number> {
public:
    explicit ZYLTypedArrayKeysIterator(long length) : m_length { length } { }
    rt::Ref<ZYLIterator<Number>> valueIterator() const override;
    rt::Ref<ZYLIteratorResult<Number>> next();

private:
    long m_length { 0 };
    rt::Ref<ZYLIterator<Number>> m_iterator;
};

class TypedIntArray : public TypedArray {
    RT_CLASS(TypedIntArray, TypedArray)
};

class TypedBigIntArray : public TypedArray {
    RT_CLASS(TypedBigIntArray, TypedArray)
};

// The text of one element as joins and toString write it: integers in decimal, floats as their
// shortest text in their own precision without a trailing ".0".
std::string elementText(float value);
std::string elementText(double value);
template<detail::FixedWidthInteger T>
std::string elementText(T value) { return std::to_string(value); }

} // namespace zyl
