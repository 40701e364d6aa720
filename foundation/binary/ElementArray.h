// The one body behind the eleven element-typed arrays. A class is this template over its element
// type and its conversion family:
//   Wrap     integers: numbers are truncated toward zero and wrapped to the width (ECMAScript's
//            ToIntN for finite values; NaN and the infinities store 0), integers keep their low bits;
//   Clamp    Uint8ClampedArray: saturated to 0...255, halves rounded to even, NaN stores 0;
//   Float32  numbers arriving as 64-bit values are rounded to six decimal places before they are
//            stored; 32-bit floats, integers and the element setter store plain 32-bit values;
//   Float64  doubles as they are; only the list of other floating types saturates the infinities.
// Elements are stored little-endian through the view; runs are converted whole into a temporary
// list first and written with one checked run, so a run that does not fit writes nothing.
#pragma once

#include "foundation/binary/TypedArray.h"

#include "platform/base/NSString.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <string>

namespace zyl {

enum class Conversion : uint8_t { Wrap, Clamp, Float32, Float64 };

namespace detail {

uint8_t clampToByte(double value);
// Rounds to the nearest float, then to six decimal places (halves away from zero), then to the
// nearest float again; +0 for every zero; NaN and the infinities pass.
float quantiseFloat(double value);
// The platform's reading of a text's leading decimal number (after white space); 0 without one.
double leadingDouble(const Any& text);

template <class E, Conversion C> struct ElementConversion;

template <class E> struct ElementConversion<E, Conversion::Wrap> {
    static E fromNumber(double d) { return static_cast<E>(truncatedBits64(d)); }
    template <class I> static E fromInteger(I i) { return static_cast<E>(i); }
    static E fromSetter(const NumberValue& n) { return static_cast<E>(n.bits64()); }
    template <class I> static E fromSourceInteger(I i) { return static_cast<E>(i); }
    static E fromSourceFloating(double d) { return fromNumber(d); }
    static E fromFloat32List(float f) { return fromNumber(f); }
    static E fromDouble64List(double d) { return fromNumber(d); }
    static E fromOtherFloating(long double d) { return static_cast<E>(truncatedBits64(d)); }
};

template <> struct ElementConversion<uint8_t, Conversion::Clamp> {
    static uint8_t fromNumber(double d) { return clampToByte(d); }
    template <class I> static uint8_t fromInteger(I i)
    {
        if constexpr (std::is_signed_v<I>)
            if (i <= 0)
                return 0;
        return i > 255 ? uint8_t { 255 } : static_cast<uint8_t>(i);
    }
    static uint8_t fromSetter(const NumberValue& n) { return clampToByte(n.doubleValue()); }
    template <class I> static uint8_t fromSourceInteger(I i) { return fromInteger(i); }
    static uint8_t fromSourceFloating(double d) { return clampToByte(d); }
    static uint8_t fromFloat32List(float f) { return clampToByte(f); }
    static uint8_t fromDouble64List(double d) { return clampToByte(d); }
    static uint8_t fromOtherFloating(long double d) { return clampToByte(static_cast<double>(d)); }
};

template <> struct ElementConversion<float, Conversion::Float32> {
    static float fromNumber(double d) { return quantiseFloat(d); }
    template <class I> static float fromInteger(I i) { return static_cast<float>(i); }
    static float fromSetter(const NumberValue& n) { return n.floatValue(); }
    template <class I> static float fromSourceInteger(I i) { return quantiseFloat(static_cast<double>(i)); }
    static float fromSourceFloating(double d) { return quantiseFloat(d); }
    static float fromFloat32List(float f) { return f; }
    static float fromDouble64List(double d) { return quantiseFloat(d); }
    static float fromOtherFloating(long double d) { return quantiseFloat(static_cast<double>(d)); }
};

template <> struct ElementConversion<double, Conversion::Float64> {
    static double fromNumber(double d) { return d; }
    template <class I> static double fromInteger(I i) { return static_cast<double>(i); }
    static double fromSetter(const NumberValue& n) { return n.doubleValue(); }
    template <class I> static double fromSourceInteger(I i) { return static_cast<double>(i); }
    static double fromSourceFloating(double d) { return d; }
    static double fromFloat32List(float f) { return f; }
    static double fromDouble64List(double d) { return d; }
    static double fromOtherFloating(long double d)
    {
        double value = static_cast<double>(d);
        if (value <= -DBL_MAX)
            return -DBL_MAX;
        return value > DBL_MAX ? DBL_MAX : value;
    }
};

// A stable bottom-up merge sort that stays inside the list whatever the comparison answers, so a
// comparator that contradicts itself can reorder elements but never lose or repeat one.
template <class E, class Less> void mergeSort(std::vector<E>& values, Less less)
{
    size_t n = values.size();
    std::vector<E> scratch(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t left = 0; left < n; left += 2 * width) {
            size_t middle = std::min(left + width, n);
            size_t right = std::min(left + 2 * width, n);
            size_t i = left, j = middle, k = left;
            while (i < middle && j < right)
                scratch[k++] = less(values[j], values[i]) ? values[j++] : values[i++];
            while (i < middle)
                scratch[k++] = values[i++];
            while (j < right)
                scratch[k++] = values[j++];
        }
        values.swap(scratch);
    }
}

// The order-preserving unsigned key of an element: integers by value, floats by value with every
// zero on one key (so -0 and +0 keep their order) and every NaN on the largest.
template <class E> auto radixKey(E value)
{
    using K = std::conditional_t<sizeof(E) == 8, uint64_t, uint32_t>;
    constexpr K top = K { 1 } << (sizeof(K) * 8 - 1);
    if constexpr (std::is_floating_point_v<E>) {
        if (std::isnan(value))
            return static_cast<K>(~K { 0 });
        if (value == 0)
            value = 0;
        K bits = std::bit_cast<K>(value);
        return (bits & top) ? static_cast<K>(~bits) : static_cast<K>(bits | top);
    } else if constexpr (std::is_signed_v<E>) {
        return static_cast<K>(static_cast<K>(static_cast<std::make_unsigned_t<E>>(value)) ^ top);
    } else {
        return static_cast<K>(value);
    }
}

// Memory for large scratch lists, asking for huge pages as the buffers do; release with std::free.
void* allocateScratch(size_t bytes);

// The element of a key (the inverse of radixKey, every zero read as +0 and every NaN as one NaN).
template <class E, class K> E fromRadixKey(K key)
{
    constexpr K top = K { 1 } << (sizeof(K) * 8 - 1);
    if constexpr (std::is_floating_point_v<E>) {
        if (key == static_cast<K>(~K { 0 }))
            return std::numeric_limits<E>::quiet_NaN();
        return std::bit_cast<E>(static_cast<K>((key & top) ? (key ^ top) : ~key));
    } else if constexpr (std::is_signed_v<E>) {
        return static_cast<E>(static_cast<std::make_unsigned_t<E>>(key ^ top));
    } else {
        return static_cast<E>(key);
    }
}

// A stable LSD radix sort by `radixKey`, 16 bits a pass, in the elements' own memory plus one
// scratch list; a pass whose digit is the same for every element is skipped. Zeros and NaNs, which
// share keys, are put back afterwards in the order they had.
template <class E> void radixSort(std::span<E> values)
{
    using K = decltype(radixKey(E {}));
    static_assert(sizeof(K) == sizeof(E));
    constexpr unsigned passes = sizeof(K) / 2;
    size_t n = values.size();
    auto* keys = reinterpret_cast<K*>(values.data());
    std::unique_ptr<K, decltype(&std::free)> scratch(
        static_cast<K*>(allocateScratch(n * sizeof(K))), &std::free);
    if (!scratch) {
        std::stable_sort(values.begin(), values.end(), [](E a, E b) { return radixKey(a) < radixKey(b); });
        return;
    }
    std::vector<E> zeros, nans;
    std::vector<size_t> counts(65536 * passes);
    for (size_t i = 0; i < n; ++i) {
        E value = values[i];
        if constexpr (std::is_floating_point_v<E>) {
            if (value == 0)
                zeros.push_back(value);
            else if (std::isnan(value))
                nans.push_back(value);
        }
        K key = radixKey(value);
        keys[i] = key;
        for (unsigned p = 0; p < passes; ++p)
            ++counts[p * 65536 + ((key >> (16 * p)) & 0xffff)];
    }
    K* from = keys;
    K* to = scratch.get();
    for (unsigned p = 0; p < passes; ++p) {
        size_t* count = counts.data() + p * 65536;
        if (count[(from[0] >> (16 * p)) & 0xffff] == n)
            continue;
        size_t total = 0;
        for (size_t d = 0; d < 65536; ++d)
            total += std::exchange(count[d], total);
        for (size_t i = 0; i < n; ++i)
            to[count[(from[i] >> (16 * p)) & 0xffff]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys)
        std::memcpy(keys, from, n * sizeof(K));
    size_t nextZero = 0, nextNaN = 0;
    for (size_t i = 0; i < n; ++i) {
        E value = fromRadixKey<E>(keys[i]);
        if constexpr (std::is_floating_point_v<E>) {
            if (value == 0)
                value = zeros[nextZero++];
            else if (std::isnan(value))
                value = nans[nextNaN++];
        }
        values[i] = value;
    }
}

// Ascending order, stable: for floats -0 and +0 keep their order among themselves, and NaNs go
// last in their order.
template <class E> void sortAscending(std::span<E> values)
{
    if constexpr (sizeof(E) >= 4) {
        if (values.size() >= 4096) {
            radixSort(values);
            return;
        }
        std::stable_sort(values.begin(), values.end(), [](E a, E b) { return radixKey(a) < radixKey(b); });
    } else {
        std::sort(values.begin(), values.end());
    }
}

// Fills [first, last) with `value`. Large runs bypass the cache (streaming stores), since a run
// that big would only evict everything else on its way to memory.
template <class E> void fillElements(E* first, E* last, E value)
{
#if defined(__SSE2__)
    constexpr size_t streamingFrom = size_t { 1 } << 20;
    if (static_cast<size_t>(last - first) * sizeof(E) >= streamingFrom) {
        while (reinterpret_cast<uintptr_t>(first) % 16 != 0)
            *first++ = value;
        alignas(16) E pattern[16 / sizeof(E)];
        std::fill(std::begin(pattern), std::end(pattern), value);
        __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
        constexpr size_t perBlock = 16 / sizeof(E);
        E* end = first + (last - first) / perBlock * perBlock;
        // A cache line a turn, as in moveBytes.
        for (; end - first >= static_cast<ptrdiff_t>(4 * perBlock); first += 4 * perBlock) {
            auto* line = reinterpret_cast<__m128i*>(first);
            _mm_stream_si128(line, block);
            _mm_stream_si128(line + 1, block);
            _mm_stream_si128(line + 2, block);
            _mm_stream_si128(line + 3, block);
        }
        for (; first < end; first += perBlock)
            _mm_stream_si128(reinterpret_cast<__m128i*>(first), block);
        _mm_sfence();
    }
#endif
    std::fill(first, last, value);
}

// memmove; a large copy between runs that do not overlap bypasses the cache, as a large fill does.
inline void moveBytes(uint8_t* to, const uint8_t* from, size_t size)
{
#if defined(__SSE2__)
    constexpr size_t streamingFrom = size_t { 1 } << 20;
    bool apart = to + size <= from || from + size <= to;
    if (apart && size >= streamingFrom) {
        while (reinterpret_cast<uintptr_t>(to) % 16 != 0) {
            *to++ = *from++;
            --size;
        }
        size_t blocks = size / 16;
        auto* target = reinterpret_cast<__m128i*>(to);
        const auto* source = reinterpret_cast<const __m128i*>(from);
        size_t i = 0;
        // A cache line a turn: four loads in flight before the stores keep the memory busier than
        // one load and one store at a time (a fifth faster on a copy of 80 MB).
        for (; i + 4 <= blocks; i += 4) {
            __m128i a = _mm_loadu_si128(source + i);
            __m128i b = _mm_loadu_si128(source + i + 1);
            __m128i c = _mm_loadu_si128(source + i + 2);
            __m128i d = _mm_loadu_si128(source + i + 3);
            _mm_stream_si128(target + i, a);
            _mm_stream_si128(target + i + 1, b);
            _mm_stream_si128(target + i + 2, c);
            _mm_stream_si128(target + i + 3, d);
        }
        for (; i < blocks; ++i)
            _mm_stream_si128(target + i, _mm_loadu_si128(source + i));
        _mm_sfence();
        std::memcpy(to + blocks * 16, from + blocks * 16, size - blocks * 16);
        return;
    }
#endif
    std::memmove(to, from, size);
}

template <class R> bool comparatorSaysBefore(const R& answer)
{
    if constexpr (std::is_same_v<std::decay_t<R>, NumberValue>)
        return answer.doubleValue() < 0;
    else if constexpr (std::is_floating_point_v<std::decay_t<R>>)
        return answer < 0;
    else
        return static_cast<long>(answer) < 0;
}

template <class R> Any toAnyItem(R&& value)
{
    using V = std::decay_t<R>;
    if constexpr (std::is_same_v<V, NumberValue>)
        return value.toAny();
    else if constexpr (std::is_same_v<V, std::optional<NumberValue>>)
        return value ? value->toAny() : Any();
    else
        return Any(std::forward<R>(value));
}

} // namespace detail

template <class Derived, class Traits> class ElementArray : public Traits::Base {
public:
    using Element = typename Traits::Element;
    using Conv = detail::ElementConversion<Element, Traits::conversion>;
    static constexpr long kSize = static_cast<long>(sizeof(Element));
    static constexpr bool kFloating = std::is_floating_point_v<Element>;

    using TypedArray::set;
    using TypedArray::subscript;

    // ---- construction ----

    static rt::Ref<Derived> make(long count)
    {
        auto array = rt::make<Derived>();
        return array->initStorage(count, kSize) ? array : nullptr;
    }
    static rt::Ref<Derived> make(const NumberValue& count) { return make(count.integerValue()); }
    static rt::Ref<Derived> make(std::span<const NumberValue> values)
    {
        return fromElements(values, [](const NumberValue& n) { return Conv::fromNumber(n.doubleValue()); });
    }
    static rt::Ref<Derived> make(const std::vector<NumberValue>& values)
    {
        return make(std::span<const NumberValue>(values));
    }
    template <detail::FixedWidthInteger T> static rt::Ref<Derived> make(const std::vector<T>& values)
    {
        return fromElements(std::span<const T>(values), [](T v) { return Conv::fromInteger(v); });
    }
    static rt::Ref<Derived> make(const std::vector<double>& values)
    {
        return fromElements(
            std::span<const double>(values), [](double v) { return Conv::fromDouble64List(v); });
    }
    static rt::Ref<Derived> make(const std::vector<float>& values)
    {
        return fromElements(std::span<const float>(values), [](float v) { return Conv::fromFloat32List(v); });
    }
    static rt::Ref<Derived> make(const std::vector<long double>& values)
    {
        return fromElements(
            std::span<const long double>(values), [](long double v) { return Conv::fromOtherFloating(v); });
    }
    // From another array: integer arrays take any integer array but BigUint64Array, the 64-bit
    // arrays a BigUint64Array, the float arrays any array.
    static rt::Ref<Derived> make(const typename Traits::SourceBase& source)
    {
        if (source.isDouble()) {
            auto list = source.toDoubleArray();
            if (!list)
                return nullptr;
            return std::visit(
                [](const auto& l) {
                    return fromElements(std::span(l), [](auto v) { return Conv::fromSourceFloating(v); });
                },
                *list);
        }
        auto list = source.toArray();
        if (!list)
            return nullptr;
        return std::visit(
            [](const auto& l) {
                return fromElements(std::span(l), [](auto v) { return Conv::fromSourceInteger(v); });
            },
            *list);
    }
    // An array over `buffer` from `byteOffset`, `length` bytes long (the rest when absent); no copy.
    // `length` (elements) still counts the whole buffer.
    static rt::Ref<Derived> make(rt::Ref<ArrayBuffer> buffer, const NumberValue& byteOffset,
        std::optional<NumberValue> length = std::nullopt)
    {
        auto array = rt::make<Derived>();
        return array->initWindow(std::move(buffer), byteOffset, length) ? array : nullptr;
    }

    static NumberValue BYTES_PER_ELEMENT() { return NumberValue(kSize); }
    long elementSize() const override { return kSize; }
    bool isDouble() const override { return kFloating; }
    long length() const { return this->m_buffer ? this->m_buffer->length() / kSize : 0; }

    // ---- elements ----

    std::optional<Element> element(long index) const
    {
        if (index < 0 || index >= length()) {
            reportBinaryError("Index out of bounds in " + this->description());
            return std::nullopt;
        }
        return this->m_view->template getLittleEndianIntegerValue<Element>(index * kSize);
    }
    void store(long index, Element value)
    {
        if (index < 0 || index >= length()) {
            reportBinaryError("Index out of bounds");
            return;
        }
        this->m_view->template setLittleEndianIntegerValue<Element>(index * kSize, value);
    }
    std::optional<NumberValue> subscript(long index) const override
    {
        auto value = element(index);
        return value ? std::optional<NumberValue>(NumberValue(*value)) : std::nullopt;
    }
    void subscript(long index, const NumberValue& value) override { store(index, Conv::fromSetter(value)); }

    // All elements, read with one run; nothing (logged) when the view is shorter than `length`. An
    // array the runtime allocated but nothing initialised has none, and describes itself as "[]".
    std::optional<std::vector<Element>> elements() const
    {
        if (!this->m_view)
            return std::vector<Element> {};
        return this->m_view->template getIntegerArray<Element>(0, length());
    }
    std::optional<IntegerList> toArray() const override
    {
        if constexpr (kFloating) {
            return IntegerList {};
        } else {
            auto list = elements();
            return list ? std::optional<IntegerList>(std::move(*list)) : std::nullopt;
        }
    }
    std::optional<FloatingList> toDoubleArray() const override
    {
        if constexpr (kFloating) {
            auto list = elements();
            return list ? std::optional<FloatingList>(std::move(*list)) : std::nullopt;
        } else {
            return FloatingList {};
        }
    }

    void set(std::span<const NumberValue> values, const NumberValue& offset) override
    {
        writeConverted(
            values, offset, [](const NumberValue& n) { return Conv::fromNumber(n.doubleValue()); });
    }
    void setIntegers(const IntegerSpan& values, const NumberValue& offset) override
    {
        std::visit(
            [&](const auto& span) {
                writeConverted(span, offset, [](auto v) { return Conv::fromInteger(v); });
            },
            values);
    }
    void set(std::span<const double> values, const NumberValue& offset) override
    {
        writeConverted(values, offset, [](double v) { return Conv::fromDouble64List(v); });
    }
    void set(std::span<const float> values, const NumberValue& offset) override
    {
        writeConverted(values, offset, [](float v) { return Conv::fromFloat32List(v); });
    }
    void set(const TypedArray& source, const NumberValue& offset) override
    {
        // The same class converts to itself unchanged (the six-decimal rounding of 32-bit floats
        // aside), so the bytes can move as they are; memmove reads the whole source first, as the
        // conversion through a list does.
        if (auto* same = dynamic_cast<const Derived*>(&source);
            same && Traits::conversion != Conversion::Float32) {
            long count = same->length();
            long sourceBytes = 0;
            if (__builtin_mul_overflow(count, kSize, &sourceBytes) || !same->m_view->fits(0, sourceBytes)) {
                reportBinaryError("Offset or count out of bounds");
                return;
            }
            long start = 0;
            long end = 0;
            long index = offset.integerValue();
            if (index < 0 || __builtin_mul_overflow(index, kSize, &start)
                || __builtin_add_overflow(start, sourceBytes, &end)
                || !this->m_view->fits(start, sourceBytes)) {
                reportBinaryError("Offset or values count out of bounds");
                return;
            }
            if (sourceBytes > 0)
                detail::moveBytes(this->m_view->_buffer_internal() + start, same->m_view->_buffer_internal(),
                    static_cast<size_t>(sourceBytes));
            return;
        }
        if (source.isDouble()) {
            if (auto list = source.toDoubleArray())
                std::visit(
                    [&](const auto& l) {
                        writeConverted(
                            std::span(l), offset, [](auto v) { return Conv::fromSourceFloating(v); });
                    },
                    *list);
            return;
        }
        if (auto list = source.toArray())
            std::visit(
                [&](const auto& l) {
                    writeConverted(std::span(l), offset, [](auto v) { return Conv::fromSourceInteger(v); });
                },
                *list);
    }

    rt::Ref<TypedArray> makeLike(long count) const override { return make(count); }
    rt::Ref<TypedArray> makeLike(std::span<const NumberValue> values) const override { return make(values); }
    rt::Ref<TypedArray> makeLike(const IntegerList& values) const override
    {
        return std::visit([](const auto& l) -> rt::Ref<TypedArray> { return make(l); }, values);
    }
    rt::Ref<TypedArray> makeLike(const FloatingList& values) const override
    {
        return std::visit([](const auto& l) -> rt::Ref<TypedArray> { return make(l); }, values);
    }

    // ---- callbacks: (value), (value, index) or (value, index, array); the index a number, or a
    // plain integer for a callback that takes one ----

    template <class F> bool every(F&& predicate) const
    {
        return CallbackOperations::every(self(), predicate);
    }
    template <class F> bool some(F&& predicate) const { return CallbackOperations::some(self(), predicate); }
    // A new array of this class from the kept values as numbers (a Uint32Array asked with a number
    // index and the array answers the plain list of them instead).
    template <class F> auto filter(F&& predicate) const
    {
        auto kept = CallbackOperations::kept(self(), predicate);
        if constexpr (Traits::filterAnswersList
            && !std::is_invocable_v<F,
                NumberValue> && std::is_invocable_v<F, NumberValue, NumberValue, Derived&>)
            return kept;
        else
            return make(std::span<const NumberValue>(kept));
    }
    template <class F> std::optional<NumberValue> find(F&& predicate) const
    {
        return CallbackOperations::find(self(), predicate);
    }
    template <class F> auto findIndex(F&& predicate) const
    {
        return CallbackOperations::findIndex(self(), predicate);
    }
    template <class F> void forEach(F&& body) const { CallbackOperations::forEach(self(), body); }
    template <class F> rt::Ref<Derived> map(F&& transform) const
    {
        return CallbackOperations::map(self(), transform);
    }
    template <class F> std::optional<NumberValue> reduce(F&& reducer) const
    {
        return CallbackOperations::reduce(self(), reducer);
    }
    template <class F> NumberValue reduce(F&& reducer, const NumberValue& initial) const
    {
        return CallbackOperations::fold(self(), reducer, initial, 0, length(), 1);
    }
    template <class F> std::optional<NumberValue> reduceRight(F&& reducer) const
    {
        return CallbackOperations::reduceRight(self(), reducer);
    }
    template <class F> NumberValue reduceRight(F&& reducer, const NumberValue& initial) const
    {
        return CallbackOperations::fold(self(), reducer, initial, length() - 1, -1, -1);
    }

    // ---- ordering and text ----

    // Each element as its text (integers in decimal, floats in their shortest form without ".0"),
    // joined by `separator`; the empty text when the read fails.
    std::string join(std::string_view separator) const
    {
        auto list = elements();
        std::string text;
        if (!list)
            return text;
        for (size_t i = 0; i < list->size(); ++i) {
            if (i)
                text += separator;
            text += elementText((*list)[i]);
        }
        return text;
    }
    Derived& reverse()
    {
        withElements([](std::span<Element> list) { std::reverse(list.begin(), list.end()); });
        return self();
    }
    Derived& sort()
    {
        withElements([](std::span<Element> list) { detail::sortAscending(list); });
        return self();
    }
    // a goes before b when comparator(a, b) answers 0 or less (a NaN answer counts as more), so
    // elements the comparator calls equal come out in the reverse of their earlier order.
    template <class F> Derived& sort(F&& comparator)
    {
        if (auto list = elements()) {
            std::reverse(list->begin(), list->end());
            detail::mergeSort(*list, [&](Element a, Element b) {
                return detail::comparatorSaysBefore(comparator(NumberValue(a), NumberValue(b)));
            });
            this->m_view->template setIntegerArray<Element>(0, *list);
        }
        return self();
    }

    // ---- builders ----

    // Each item becomes one element: numbers by the number conversion, integers by the integer
    // conversion (through a double for the arrays that take script numbers only), texts by their
    // leading decimal number, anything else and absent items 0.
    static std::vector<Element> transformAnyArray2Array(std::span<const Any> items)
    {
        std::vector<Element> elements;
        elements.reserve(items.size());
        for (const Any& item : items)
            elements.push_back(itemElement(item));
        return elements;
    }
    template <class... A> static rt::Ref<Derived> of(const A&... items)
    {
        std::vector<Any> list { detail::toAnyItem(items)... };
        return make(transformAnyArray2Array(list));
    }
    // From a for-of iterable, walked to its end; each item through `mapFunction(item, index)` when
    // given.
    template <class T> static rt::Ref<Derived> from(const ZYLValueIterable<T>& iterable)
    {
        return from(iterable, [](const T& item, const NumberValue&) { return item; });
    }
    template <class T, class F>
    static rt::Ref<Derived> from(const ZYLValueIterable<T>& iterable, F&& mapFunction)
    {
        std::vector<T> items;
        auto sequence = iterable.valueSequence();
        auto iterator = sequence.makeIterator();
        while (auto item = iterator->next())
            items.push_back(std::move(*item));
        return fromItems(items, mapFunction);
    }
    // From a script sequence: an array's elements, a set's members, a dictionary's [key, value]
    // entries; each item through `mapFunction(item, index)` when given.
    static rt::Ref<Derived> from(const Any& sequence)
    {
        return from(sequence, [](const Any& item, const NumberValue&) { return item; });
    }
    template <class F> static rt::Ref<Derived> from(const Any& sequence, F&& mapFunction)
    {
        std::vector<Any> items;
        if (auto* array = sequence.arrayStorage()) {
            items = array->items;
        } else if (auto* set = sequence.setStorage()) {
            items = set->members;
        } else if (auto* dictionary = sequence.dictionaryStorage()) {
            for (const auto& [key, value] : dictionary->entries)
                items.push_back(Any::array({ key, value }));
        }
        return fromItems(items, mapFunction);
    }
    template <class T> static rt::Ref<Derived> from(const std::vector<T>& sequence)
    {
        std::vector<Any> items;
        items.reserve(sequence.size());
        for (const T& element : sequence)
            items.push_back(detail::toAnyItem(element));
        return make(transformAnyArray2Array(items));
    }
    template <class T, class F> static rt::Ref<Derived> from(const std::vector<T>& sequence, F&& mapFunction)
    {
        return fromItems(sequence, mapFunction);
    }

protected:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }

    void fillRange(const NumberValue& value, long start, long end) override
    {
        Element converted = Conv::fromSetter(value);
        // The part the view reaches is filled in place; elements past it fail one by one, as the
        // element setter reports them.
        long reachable = std::min(end, this->m_view->limit() / kSize);
        uint8_t* base = this->m_view->_buffer_internal();
        Element stored = littleEndianOrder(converted);
        if (start < reachable && reinterpret_cast<uintptr_t>(base) % alignof(Element) == 0) {
            detail::fillElements(reinterpret_cast<Element*>(base) + start,
                reinterpret_cast<Element*>(base) + reachable, stored);
        } else {
            for (long i = start; i < reachable; ++i)
                std::memcpy(base + i * kSize, &stored, sizeof stored);
        }
        for (long i = std::max(start, reachable); i < end; ++i)
            store(i, converted);
    }

private:
    // Runs `work` over all elements: in place when the window is aligned for them on this
    // little-endian machine, else on a copy written back with one run. Nothing (logged) when the
    // view is shorter than the array.
    template <class Work> void withElements(Work work)
    {
        long count = length();
        long bytes = 0;
        if (__builtin_mul_overflow(count, kSize, &bytes) || !this->m_view->fits(0, bytes)) {
            reportBinaryError("Offset or count out of bounds");
            return;
        }
        uint8_t* base = this->m_view->_buffer_internal();
        if (std::endian::native == std::endian::little
            && reinterpret_cast<uintptr_t>(base) % alignof(Element) == 0) {
            work(std::span<Element>(reinterpret_cast<Element*>(base), static_cast<size_t>(count)));
            return;
        }
        auto list = elements();
        if (!list)
            return;
        work(std::span<Element>(*list));
        this->m_view->template setIntegerArray<Element>(0, *list);
    }

    template <class Span, class Convert> static rt::Ref<Derived> fromElements(Span values, Convert convert)
    {
        auto array = make(static_cast<long>(values.size()));
        if (!array)
            return nullptr;
        std::vector<Element> elements;
        elements.reserve(values.size());
        for (const auto& value : values)
            elements.push_back(convert(value));
        array->m_view->template setIntegerArray<Element>(0, elements);
        return array;
    }
    template <class Span, class Convert>
    void writeConverted(Span values, const NumberValue& offset, Convert convert)
    {
        std::vector<Element> elements;
        elements.reserve(values.size());
        for (const auto& value : values)
            elements.push_back(convert(value));
        this->m_view->template setIntegerArray<Element>(offset.integerValue(), elements);
    }

    static Element itemElement(const Any& item)
    {
        if (item.isInteger() && Traits::exactIntegerItems)
            return std::visit(
                [](const auto& v) -> Element {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (detail::FixedWidthInteger<V>)
                        return Conv::fromInteger(v);
                    else
                        return Element {};
                },
                item.storage());
        if (auto number = NumberValue::fromAny(item))
            return Conv::fromNumber(number->doubleValue());
        if (item.string() || dynamic_cast<const NSString*>(item.objectPointer()))
            return Conv::fromNumber(detail::leadingDouble(item));
        return Element {};
    }

    template <class Items, class F> static rt::Ref<Derived> fromItems(const Items& sequence, F& mapFunction)
    {
        std::vector<Any> items;
        items.reserve(sequence.size());
        NumberValue index(0L);
        for (const auto& element : sequence) {
            items.push_back(detail::toAnyItem(mapFunction(element, index)));
            index = index + NumberValue(1L);
        }
        return make(transformAnyArray2Array(items));
    }
};

} // namespace zyl
