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
#include "foundation/core/KivLogProtocol.h"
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
using IntegerList
    = std::variant<std::vector<int8_t>, std::vector<uint8_t>, std::vector<int16_t>, std::vector<uint16_t>,
        std::vector<int32_t>, std::vector<uint32_t>, std::vector<int64_t>, std::vector<uint64_t>>;
using IntegerSpan = std::variant<std::span<const int8_t>, std::span<const uint8_t>, std::span<const int16_t>,
    std::span<const uint16_t>, std::span<const int32_t>, std::span<const uint32_t>, std::span<const int64_t>,
    std::span<const uint64_t>>;
using FloatingList = std::variant<std::vector<float>, std::vector<double>>;

namespace detail {
// The fixed-width type of the same size and signedness (long long is int64_t's twin, and so on).
template <class T>
using CanonicalInteger = std::conditional_t<std::is_signed_v<T>,
    std::conditional_t<sizeof(T) == 1, int8_t,
        std::conditional_t<sizeof(T) == 2, int16_t, std::conditional_t<sizeof(T) == 4, int32_t, int64_t>>>,
    std::conditional_t<sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t,
            std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>>;

template <class T>
concept FixedWidthInteger = std::integral<T> && !std::same_as<T, bool>;

template <class T> IntegerSpan integerSpan(const std::vector<T>& values)
{
    using C = CanonicalInteger<T>;
    static_assert(sizeof(C) == sizeof(T));
    return std::span<const C>(reinterpret_cast<const C*>(values.data()), values.size());
}

} // namespace detail

class TypedArrayValuesIterator;
class TypedArrayEntriesIterator;
class ZYLTypedArrayKeysIterator;

// For-of over a typed array walks a snapshot of its values taken when the loop starts.
class TypedArray : public rt::Object, public ZYLValueIterable<NumberValue>, public KivLogProtocol {
    RT_CLASS(TypedArray, rt::Object)
public:
    // The iteration objects belong to the arrays; script code names them through the class.
    using TypedArrayValuesIterator = zyl::TypedArrayValuesIterator;
    using TypedArrayEntriesIterator = zyl::TypedArrayEntriesIterator;
    using ZYLTypedArrayKeysIterator = zyl::ZYLTypedArrayKeysIterator;

    // What the runtime's alloc makes: no storage. Use the factories.
    TypedArray() = default;

    // Base-class arrays (a signed byte per element): storage for `count` zero elements, or for as many
    // as a list holds (the base stores none of its values).
    static rt::Ref<TypedArray> make(long count);
    static rt::Ref<TypedArray> make(std::span<const NumberValue> values)
    {
        return make(static_cast<long>(values.size()));
    }
    static rt::Ref<TypedArray> make(const std::vector<NumberValue>& values)
    {
        return make(static_cast<long>(values.size()));
    }
    template <detail::FixedWidthInteger T> static rt::Ref<TypedArray> make(const std::vector<T>& values)
    {
        return make(static_cast<long>(values.size()));
    }
    template <std::floating_point T> static rt::Ref<TypedArray> make(const std::vector<T>& values)
    {
        return make(static_cast<long>(values.size()));
    }
    // An array sharing `buffer`: the view covers the whole buffer, byteOffset and byteLength are
    // recorded only.
    static rt::Ref<TypedArray> make(rt::Ref<ArrayBuffer> buffer, const NumberValue& byteOffset,
        std::optional<NumberValue> length = std::nullopt);

    const rt::Ref<ArrayBuffer>& buffer() const { return m_buffer; }
    void setBuffer(rt::Ref<ArrayBuffer> buffer) { m_buffer = std::move(buffer); }
    const rt::Ref<DataView>& view() const { return m_view; }
    void setView(rt::Ref<DataView> view) { m_view = std::move(view); }

    // Bytes per element: the class's, as a new number each time.
    static NumberValue BYTES_PER_ELEMENT() { return NumberValue(1L); }
    // The same, by the array's dynamic class.
    virtual long elementSize() const { return 1; }
    virtual bool isDouble() const { return m_isDouble; }
    long length() const { return m_buffer ? m_buffer->length() / elementSize() : 0; }
    long byteOffset() const { return m_byteOffset; }
    long byteLength() const { return m_byteLength; }

    // Element access; the base reads and writes a signed byte per element.
    virtual std::optional<NumberValue> subscript(long index) const;
    virtual void subscript(long index, const NumberValue& value);
    std::optional<NumberValue> subscript(const NumberValue& index) const
    {
        return subscript(index.integerValue());
    }
    void subscript(const NumberValue& index, const NumberValue& value)
    {
        subscript(index.integerValue(), value);
    }
    // The compound update (`a[i] += x`): the getter, then the setter with `change(old value)`;
    // nothing is written when the read fails.
    template <class F> void update(long index, F&& change)
    {
        if (auto value = subscript(index))
            subscript(index, NumberValue(change(*value)));
    }
    template <class F> void update(const NumberValue& index, F&& change)
    {
        update(index.integerValue(), std::forward<F>(change));
    }

    // The elements of an integer array (empty for the base and the float arrays); nothing when the
    // view is too short for them.
    virtual std::optional<IntegerList> toArray() const { return IntegerList {}; }
    // The elements of a float array (empty for the others).
    virtual std::optional<FloatingList> toDoubleArray() const { return FloatingList {}; }

    // Bulk stores at an element offset, converted by the class; the base ignores them. A run that
    // does not fit logs "Offset or values count out of bounds" and writes nothing.
    virtual void set(std::span<const NumberValue> values, const NumberValue& offset);
    virtual void setIntegers(const IntegerSpan& values, const NumberValue& offset);
    virtual void set(std::span<const double> values, const NumberValue& offset);
    virtual void set(std::span<const float> values, const NumberValue& offset);
    virtual void set(const TypedArray& source, const NumberValue& offset);
    void set(const std::vector<NumberValue>& values, const NumberValue& offset)
    {
        set(std::span<const NumberValue>(values), offset);
    }
    void set(const std::vector<double>& values, const NumberValue& offset)
    {
        set(std::span<const double>(values), offset);
    }
    void set(const std::vector<float>& values, const NumberValue& offset)
    {
        set(std::span<const float>(values), offset);
    }
    template <detail::FixedWidthInteger T> void set(const std::vector<T>& values, const NumberValue& offset)
    {
        setIntegers(detail::integerSpan(values), offset);
    }

    // JavaScript receives every typed array as a Uint8Array over all bytes of its buffer, shared, not
    // copied; the buffer's cache answers the same value while it lives. Nothing without a context.
    rt::Ref<JSValue> toJSValueIn(JSContext* context);
    // "[1, 2]": integers in decimal, floats as their shortest text with ".0" on integral values.
    std::string description() const;
    std::string describe() const override { return description(); }
    // The console descriptor: {"type": "object", "className": ..., "value": {"properties": [each
    // element's own descriptor with "name" set to its index]}}.
    rt::Ref<NSDictionary> tologJSON() const override;
    // The unqualified class name ("Int16Array").
    std::string className() const { return std::string(rtClass()->name()); }

    // ---- operations shared by every array ----

    std::optional<NumberValue> at(long index) const;
    TypedArray& copyWithin(
        const NumberValue& target, const NumberValue& start, std::optional<NumberValue> end = std::nullopt);
    TypedArray& fill(const NumberValue& value) { return fill(value, NumberValue(0L), NumberValue(length())); }
    TypedArray& fill(const NumberValue& value, const NumberValue& start)
    {
        return fill(value, start, NumberValue(length()));
    }
    TypedArray& fill(const NumberValue& value, const NumberValue& start, const NumberValue& end);
    NumberValue indexOf(const NumberValue& value) const { return NumberValue(indexOf(value, 0L)); }
    NumberValue indexOf(const NumberValue& value, const NumberValue& from) const
    {
        return NumberValue(indexOf(value, from.integerValue()));
    }
    long indexOf(const NumberValue& value, long from) const;
    bool includes(const NumberValue& value) const { return indexOf(value, 0L) >= 0; }
    bool includes(const NumberValue& value, const NumberValue& from) const
    {
        return indexOf(value, from.integerValue()) >= 0;
    }
    bool includes(const NumberValue& value, long from) const { return indexOf(value, from) >= 0; }
    rt::Ref<TypedArray> slice() const { return sliceCore(0, length()); }
    rt::Ref<TypedArray> slice(long start) const { return sliceCore(start, length()); }
    rt::Ref<TypedArray> slice(const NumberValue& start) const
    {
        return sliceCore(start.integerValue(), length());
    }
    rt::Ref<TypedArray> slice(long start, long end) const { return sliceCore(start, end); }
    rt::Ref<TypedArray> slice(const NumberValue& start, const NumberValue& end) const
    {
        return sliceCore(start.integerValue(), end.integerValue());
    }
    // A copy, like slice.
    template <class... A> rt::Ref<TypedArray> subarray(const A&... bounds) const { return slice(bounds...); }
    // The elements joined by ",", integral floats without ".0".
    std::string toString() const;

    // The callback operations; see CallbackOperations below.
    template <class F> bool every(F&& predicate) const;
    template <class F> bool some(F&& predicate) const;
    template <class F> rt::Ref<TypedArray> filter(F&& predicate) const;
    template <class F> std::optional<NumberValue> find(F&& predicate) const;
    template <class F> auto findIndex(F&& predicate) const;
    template <class F> void forEach(F&& body) const;
    template <class F> rt::Ref<TypedArray> map(F&& transform) const;
    template <class F> std::optional<NumberValue> reduce(F&& reducer) const;
    template <class F> NumberValue reduce(F&& reducer, const NumberValue& initial) const;
    template <class F> std::optional<NumberValue> reduceRight(F&& reducer) const;
    template <class F> NumberValue reduceRight(F&& reducer, const NumberValue& initial) const;

    // Iterators over a snapshot taken now: values, [index, value] pairs, indices.
    std::shared_ptr<TypedArrayValuesIterator> values() const;
    std::shared_ptr<TypedArrayEntriesIterator> entries() const;
    std::shared_ptr<ZYLTypedArrayKeysIterator> keys() const;
    // A fresh iterator over a new snapshot, on every call.
    rt::Ref<ZYLIterator<NumberValue>> valueIterator() const override;

    // The value snapshot that iteration walks: doubles for float arrays, 64-bit integers otherwise
    // (unsigned 64-bit elements stay unsigned numbers).
    std::vector<NumberValue> valueSnapshot() const;

    // New arrays of this array's class: `count` zero elements, or from a list by the class's list
    // initialisers.
    virtual rt::Ref<TypedArray> makeLike(long count) const;
    virtual rt::Ref<TypedArray> makeLike(std::span<const NumberValue> values) const;
    virtual rt::Ref<TypedArray> makeLike(const IntegerList& values) const;
    virtual rt::Ref<TypedArray> makeLike(const FloatingList& values) const;

protected:
    // The sizing initialiser every factory starts with: a zero buffer for `count` elements of
    // `elementSize` bytes and a view over all of it. Logs and fails on a negative count or a size
    // beyond 64 bits.
    bool initStorage(long count, long elementSize);
    // The window initialiser of the concrete arrays: the whole buffer recorded, the view at the
    // caller's window.
    bool initWindow(
        rt::Ref<ArrayBuffer> buffer, const NumberValue& byteOffset, std::optional<NumberValue> length);

    // Fills [start, end) with the value; the base goes element by element through the subscript.
    virtual void fillRange(const NumberValue& value, long start, long end);
    // Calls `f` with the element list (doubles' or integers' by the class); not when the read fails.
    template <class F> void visitElementList(F&& f) const
    {
        if (isDouble()) {
            if (auto list = toDoubleArray())
                std::visit(f, *list);
        } else if (auto list = toArray()) {
            std::visit(f, *list);
        }
    }
    virtual rt::Ref<TypedArray> sliceCore(long start, long end) const;

    rt::Ref<ArrayBuffer> m_buffer {};
    rt::Ref<DataView> m_view {};
    bool m_isDouble { false };
    long m_byteOffset { 0 };
    long m_byteLength { 0 };
};

// The iterators behind values(), entries() and keys(): `valueIterator()` starts afresh on every
// call; `next()` walks one iterator, made on its first call, to the end and then answers done.
class TypedArrayValuesIterator final : public ZYLValueIterable<NumberValue> {
public:
    explicit TypedArrayValuesIterator(std::vector<NumberValue> arr)
        : m_arr { std::move(arr) }
    {
    }
    rt::Ref<ZYLIterator<NumberValue>> valueIterator() const override;
    rt::Ref<ZYLIteratorResult<NumberValue>> next();

private:
    std::vector<NumberValue> m_arr;
    rt::Ref<ZYLIterator<NumberValue>> m_iterator;
};

class TypedArrayEntriesIterator final : public ZYLValueIterable<std::vector<NumberValue>> {
public:
    explicit TypedArrayEntriesIterator(std::vector<NumberValue> arr)
        : m_arr { std::move(arr) }
    {
    }
    rt::Ref<ZYLIterator<std::vector<NumberValue>>> valueIterator() const override;
    rt::Ref<ZYLIteratorResult<std::vector<NumberValue>>> next();

private:
    std::vector<NumberValue> m_arr;
    rt::Ref<ZYLIterator<std::vector<NumberValue>>> m_iterator;
};

class ZYLTypedArrayKeysIterator final : public ZYLValueIterable<NumberValue> {
public:
    explicit ZYLTypedArrayKeysIterator(long length)
        : m_length { length }
    {
    }
    rt::Ref<ZYLIterator<NumberValue>> valueIterator() const override;
    rt::Ref<ZYLIteratorResult<NumberValue>> next();

private:
    long m_length { 0 };
    rt::Ref<ZYLIterator<NumberValue>> m_iterator;
};

// The bodies of the callback operations, written once for the base (element reads through the
// overridable subscript) and for every element class (`Self` is final there, so the same reads are
// direct). A callback takes (value), (value, index) or (value, index, array), the index as a number
// or as a plain integer; a reducer takes the accumulator first. Elements whose read fails (logged)
// are skipped.
struct CallbackOperations final {
    template <class Self, class F>
    static decltype(auto) call(const Self& self, F& f, const NumberValue& value, long i)
    {
        auto& array = const_cast<Self&>(self);
        if constexpr (std::is_invocable_v<F, NumberValue>)
            return f(value);
        else if constexpr (std::is_invocable_v<F, NumberValue, NumberValue, Self&>)
            return f(value, NumberValue(i), array);
        else if constexpr (std::is_invocable_v<F, NumberValue, NumberValue>)
            return f(value, NumberValue(i));
        else if constexpr (std::is_invocable_v<F, NumberValue, long, Self&>)
            return f(value, i, array);
        else
            return f(value, i);
    }
    template <class Self, class F>
    static decltype(auto) reduceStep(
        const Self& self, F& f, const NumberValue& accumulator, const NumberValue& value, long i)
    {
        auto& array = const_cast<Self&>(self);
        if constexpr (std::is_invocable_v<F, NumberValue, NumberValue>)
            return f(accumulator, value);
        else if constexpr (std::is_invocable_v<F, NumberValue, NumberValue, NumberValue, Self&>)
            return f(accumulator, value, NumberValue(i), array);
        else if constexpr (std::is_invocable_v<F, NumberValue, NumberValue, NumberValue>)
            return f(accumulator, value, NumberValue(i));
        else if constexpr (std::is_invocable_v<F, NumberValue, NumberValue, long, Self&>)
            return f(accumulator, value, i, array);
        else
            return f(accumulator, value, i);
    }
    // Whether the callback is given its index as a plain integer.
    template <class Self, class F> static constexpr bool takesPlainIndex()
    {
        return !std::is_invocable_v<F,
                   NumberValue> && !std::is_invocable_v<F, NumberValue, NumberValue, Self&> && !std::is_invocable_v<F, NumberValue, NumberValue>;
    }
    template <class Self, class F> static bool test(const Self& self, F& f, long i)
    {
        auto value = self.subscript(i);
        return value && static_cast<bool>(call(self, f, *value, i));
    }

    template <class Self, class F> static bool every(const Self& self, F& predicate)
    {
        long count = self.length();
        for (long i = 0; i < count; ++i)
            if (!test(self, predicate, i))
                return false;
        return true;
    }
    template <class Self, class F> static bool some(const Self& self, F& predicate)
    {
        long count = self.length();
        for (long i = 0; i < count; ++i)
            if (test(self, predicate, i))
                return true;
        return false;
    }
    template <class Self, class F> static std::vector<NumberValue> kept(const Self& self, F& predicate)
    {
        std::vector<NumberValue> values;
        long count = self.length();
        for (long i = 0; i < count; ++i)
            if (auto value = self.subscript(i); value && static_cast<bool>(call(self, predicate, *value, i)))
                values.push_back(*value);
        return values;
    }
    template <class Self, class F> static std::optional<NumberValue> find(const Self& self, F& predicate)
    {
        long count = self.length();
        for (long i = 0; i < count; ++i)
            if (auto value = self.subscript(i); value && static_cast<bool>(call(self, predicate, *value, i)))
                return value;
        return std::nullopt;
    }
    // The index as a number, or as a plain integer for a callback given a plain one; -1 when none.
    template <class Self, class F> static auto findIndex(const Self& self, F& predicate)
    {
        long count = self.length();
        long found = -1;
        for (long i = 0; i < count && found < 0; ++i)
            if (test(self, predicate, i))
                found = i;
        if constexpr (takesPlainIndex<Self, F>())
            return found;
        else
            return NumberValue(found);
    }
    // Reads the length again before every step.
    template <class Self, class F> static void forEach(const Self& self, F& body)
    {
        for (long i = 0; i < self.length(); ++i)
            if (auto value = self.subscript(i))
                call(self, body, *value, i);
    }
    // A new array of the receiver's class; each answer is stored through its element setter.
    template <class Self, class F> static rt::Ref<Self> map(const Self& self, F& transform)
    {
        long count = self.length();
        auto result = rt::Ref<Self>(static_cast<Self*>(self.makeLike(count).get()));
        for (long i = 0; result && i < count; ++i)
            if (auto value = self.subscript(i))
                result->subscript(i, NumberValue(call(self, transform, *value, i)));
        return result;
    }
    // Without an initial value the accumulator starts as element 0, read whatever the length: on an
    // empty array that read fails (logged) and nothing is answered.
    template <class Self, class F> static std::optional<NumberValue> reduce(const Self& self, F& reducer)
    {
        auto accumulator = self.subscript(0L);
        if (!accumulator)
            return std::nullopt;
        return fold(self, reducer, *accumulator, 1, self.length(), 1);
    }
    template <class Self, class F> static std::optional<NumberValue> reduceRight(const Self& self, F& reducer)
    {
        long count = self.length();
        if (count == 0)
            return std::nullopt;
        auto accumulator = self.subscript(count - 1);
        if (!accumulator)
            return std::nullopt;
        return fold(self, reducer, *accumulator, count - 2, -1, -1);
    }
    // Folds indices first, first + step, … up to (not including) end.
    template <class Self, class F>
    static NumberValue fold(
        const Self& self, F& reducer, NumberValue accumulator, long first, long end, long step)
    {
        for (long i = first; i != end; i += step)
            if (auto value = self.subscript(i))
                accumulator = NumberValue(reduceStep(self, reducer, accumulator, *value, i));
        return accumulator;
    }
};

template <class F> bool TypedArray::every(F&& predicate) const
{
    return CallbackOperations::every(*this, predicate);
}
template <class F> bool TypedArray::some(F&& predicate) const
{
    return CallbackOperations::some(*this, predicate);
}
template <class F> rt::Ref<TypedArray> TypedArray::filter(F&& predicate) const
{
    return makeLike(std::span<const NumberValue>(CallbackOperations::kept(*this, predicate)));
}
template <class F> std::optional<NumberValue> TypedArray::find(F&& predicate) const
{
    return CallbackOperations::find(*this, predicate);
}
template <class F> auto TypedArray::findIndex(F&& predicate) const
{
    return CallbackOperations::findIndex(*this, predicate);
}
template <class F> void TypedArray::forEach(F&& body) const
{
    CallbackOperations::forEach(*this, body);
}
template <class F> rt::Ref<TypedArray> TypedArray::map(F&& transform) const
{
    return CallbackOperations::map(*this, transform);
}
template <class F> std::optional<NumberValue> TypedArray::reduce(F&& reducer) const
{
    return CallbackOperations::reduce(*this, reducer);
}
template <class F> NumberValue TypedArray::reduce(F&& reducer, const NumberValue& initial) const
{
    return CallbackOperations::fold(*this, reducer, initial, 0, length(), 1);
}
template <class F> std::optional<NumberValue> TypedArray::reduceRight(F&& reducer) const
{
    return CallbackOperations::reduceRight(*this, reducer);
}
template <class F> NumberValue TypedArray::reduceRight(F&& reducer, const NumberValue& initial) const
{
    return CallbackOperations::fold(*this, reducer, initial, length() - 1, -1, -1);
}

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
template <detail::FixedWidthInteger T> std::string elementText(T value)
{
    return std::to_string(value);
}

} // namespace zyl
