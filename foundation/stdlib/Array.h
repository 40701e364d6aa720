// The script's Array on the generic array (`std::vector<T>`, a value: assigning copies it). The
// members are free functions with the receiver first; the in-place ones take it by reference. Index
// arguments come as `Int` or as a number object (its integer value, fraction dropped); members that
// answer an index answer -1 when nothing is found. The static members are `ArrayInit`,
// `ArrayIsArray`, `ArrayOf`, `ArrayFrom` and `ArrayFromAsync` (ArrayFrom.h).
//
// No member throws, logs or has undefined behaviour, also outside the domains the script's callers
// keep to: a subscript read out of range answers nothing and a write there is dropped; `pop` and
// `shift` of an empty array answer nothing; `slice` and `copyWithin` clamp their positions to the
// array as ECMAScript does; `reduce` without an initial value answers nothing for an empty array;
// the comparator sort is a merge sort that cannot lose or repeat elements whatever the comparator
// answers.
//
// Callback members take the callback in any of its forms (element; element and index as `Int` or
// number object; and the array), told apart by the callable's arity and parameter types.
#pragma once

#include "foundation/core/Any.h"
#include "foundation/core/ZYLIterator.h"
#include "foundation/stdlib/Date.h"
#include "foundation/stdlib/FixedWidthNumbers.h"
#include "foundation/stdlib/NumberFormatting.h"
#include "foundation/stdlib/NumberOperators.h"

#include <algorithm>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <type_traits>
#include <utility>
#include <vector>

namespace zyl {

// The array of optional dynamic values (Array.of, Array.from).
using OptionalAnyArray = std::vector<std::optional<Any>>;

namespace array_detail {

inline Int integerOf(const Number& n)
{
    return n ? static_cast<Int>(n->longLongValue()) : 0;
}

inline Int lengthOf(size_t size)
{
    return static_cast<Int>(size);
}

// ECMAScript's relative position: from the end when negative, then kept within 0 … length.
inline Int clampedPosition(Int index, Int length)
{
    if (index < 0)
        return index < -length ? 0 : index + length;
    return index > length ? length : index;
}

// An element as a value of any type (a date as the platform's date object).
template <class T> Any toAny(const T& element)
{
    if constexpr (std::is_same_v<T, Date>)
        return Any(toObject(element));
    else if constexpr (std::is_constructible_v<Any, const T&>)
        return Any(element);
    else
        return Any::opaque(element);
}

// Equality of the searching members: numbers by value, texts by canonical equivalence, values of
// any type by the platform's equality, anything else by its own ==.
bool sameText(const String& a, const String& b);
template <class T> bool equal(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, Number>)
        return a && b && equals(a, b);
    else if constexpr (std::is_same_v<T, String>)
        return sameText(a, b);
    else
        return a == b;
}

// The text of one element for `toString`.
String elementText(const Any& value);
template <class T> String elementText(const T& value)
{
    if constexpr (std::is_same_v<T, String>)
        return value;
    else if constexpr (std::is_same_v<T, Number>)
        return value ? toString(value) : String(u"[object object]");
    else if constexpr (std::is_same_v<T, bool>)
        return toString(NSNumber::numberWithBool(value));
    else if constexpr (std::is_arithmetic_v<T>)
        return toString(Number(from(value)));
    else if constexpr (std::is_same_v<T, Date>)
        return dateTimeString(value);
    else if constexpr (std::is_same_v<T, std::optional<Any>>)
        return value ? elementText(*value) : String(u"[object object]");
    else
        return u"[object object]";
}

// The key of the default sort: the JSON text (the empty text without one), canonically composed,
// compared by Unicode scalar values.
String sortKey(const Any& value);
bool scalarLess(const String& a, const String& b);

// A stable merge sort of positions by `before(a, b)` ("a goes first"); any answers are safe.
void mergeSortPositions(std::vector<size_t>& order, const std::function<bool(size_t, size_t)>& before);

template <class T> void applyOrder(std::vector<T>& array, const std::vector<size_t>& order)
{
    std::vector<T> sorted;
    sorted.reserve(array.size());
    for (size_t position : order)
        sorted.push_back(std::move(array[position]));
    array = std::move(sorted);
}

// Calls a callback in whichever form it has: (element), (element, Int), (element, number),
// (element, Int, array), (element, number, array).
template <class T, class F>
decltype(auto) call(F& callback, const T& element, Int index, const std::vector<T>& array)
{
    if constexpr (std::is_invocable_v<F&, const T&>)
        return callback(element);
    else if constexpr (std::is_invocable_v<F&, const T&, Int>)
        return callback(element, index);
    else if constexpr (std::is_invocable_v<F&, const T&, Number>)
        return callback(element, makeInteger(index));
    else if constexpr (std::is_invocable_v<F&, const T&, Int, const std::vector<T>&>)
        return callback(element, index, array);
    else
        return callback(element, makeInteger(index), array);
}

// The same with the accumulator first.
template <class T, class F>
T callReducer(F& callback, const T& accumulator, const T& element, Int index, const std::vector<T>& array)
{
    if constexpr (std::is_invocable_v<F&, const T&, const T&>)
        return callback(accumulator, element);
    else if constexpr (std::is_invocable_v<F&, const T&, const T&, Int>)
        return callback(accumulator, element, index);
    else if constexpr (std::is_invocable_v<F&, const T&, const T&, Number>)
        return callback(accumulator, element, makeInteger(index));
    else if constexpr (std::is_invocable_v<F&, const T&, const T&, Int, const std::vector<T>&>)
        return callback(accumulator, element, index, array);
    else
        return callback(accumulator, element, makeInteger(index), array);
}

// Whether the callback takes its index as a number object (the forms whose findIndex answers one).
template <class T, class F>
inline constexpr bool takesNumberIndex
    = !std::is_invocable_v<F&,
          const T&> && !std::is_invocable_v<F&, const T&, Int> && !std::is_invocable_v<F&, const T&, Int, const std::vector<T>&>;

// Whether a value of any type is an array (of any element type).
bool isArrayValue(const Any& value);
// The elements of an array value as values of any type.
std::vector<Any> arrayElements(const Any& value);
// The values with arrays among them replaced by their elements, `depth` levels down.
std::vector<Any> flatten(std::vector<Any> values, Int depth);

} // namespace array_detail

// ---- Access -------------------------------------------------------------------------------------

// Array.subscript(_:) get: nothing out of range.
template <class T> std::optional<T> subscript(const std::vector<T>& array, Int index)
{
    if (index < 0 || index >= array_detail::lengthOf(array.size()))
        return std::nullopt;
    return array[static_cast<size_t>(index)];
}
template <class T> std::optional<T> subscript(const std::vector<T>& array, const Number& index)
{
    return subscript(array, array_detail::integerOf(index));
}
// Array.subscript(_:) set: a write out of range is dropped.
template <class T, class V> void setSubscript(std::vector<T>& array, Int index, V&& value)
{
    if (index >= 0 && index < array_detail::lengthOf(array.size()))
        array[static_cast<size_t>(index)] = std::forward<V>(value);
}
template <class T, class V> void setSubscript(std::vector<T>& array, const Number& index, V&& value)
{
    setSubscript(array, array_detail::integerOf(index), std::forward<V>(value));
}

template <class T> Int length(const std::vector<T>& array)
{
    return array_detail::lengthOf(array.size());
}

// ---- Construction -------------------------------------------------------------------------------

template <class T, class... E> std::vector<T> ArrayInit(E&&... elements)
{
    std::vector<T> array;
    array.reserve(sizeof...(E));
    (array.push_back(T(std::forward<E>(elements))), ...);
    return array;
}

bool ArrayIsArray(const std::optional<Any>& value);

template <class... E> OptionalAnyArray ArrayOf(E&&... values)
{
    OptionalAnyArray array;
    array.reserve(sizeof...(E));
    (array.push_back(std::optional<Any>(std::forward<E>(values))), ...);
    return array;
}

// ---- Adding and removing ------------------------------------------------------------------------

template <class T, class V> void add(std::vector<T>& array, V&& element)
{
    array.push_back(std::forward<V>(element));
}

template <class T, class... E> Int push(std::vector<T>& array, E&&... elements)
{
    (array.push_back(std::forward<E>(elements)), ...);
    return length(array);
}

template <class T> std::optional<T> pop(std::vector<T>& array)
{
    if (array.empty())
        return std::nullopt;
    T last = std::move(array.back());
    array.pop_back();
    return last;
}

template <class T> std::optional<T> shift(std::vector<T>& array)
{
    if (array.empty())
        return std::nullopt;
    T first = std::move(array.front());
    array.erase(array.begin());
    return first;
}

template <class T, class... E> Int unshift(std::vector<T>& array, E&&... elements)
{
    std::vector<T> front;
    front.reserve(sizeof...(E));
    (front.push_back(std::forward<E>(elements)), ...);
    array.insert(array.begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));
    return length(array);
}

// splice(start[, count[, items…]]): removes `count` elements (all to the end without it, none when
// negative) from the start (the slice index rule) and inserts the items there; answers the removed.
template <class T>
std::vector<T> splice(std::vector<T>& array, Int start, std::optional<Int> count, std::vector<T> items)
{
    Int length = array_detail::lengthOf(array.size());
    Int from = toSliceIndex(start, length);
    Int removing = !count ? length - from : *count < 0 ? 0 : std::min(*count, length - from);
    auto first = array.begin() + from;
    std::vector<T> removed(std::make_move_iterator(first), std::make_move_iterator(first + removing));
    first = array.erase(first, first + removing);
    array.insert(first, std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    return removed;
}
template <class T> std::vector<T> splice(std::vector<T>& array, Int start)
{
    return splice(array, start, std::nullopt, {});
}
template <class T> std::vector<T> splice(std::vector<T>& array, Int start, Int count)
{
    return splice<T>(array, start, std::optional<Int>(count), {});
}
template <class T, class... E>
std::vector<T> splice(std::vector<T>& array, Int start, Int count, E&&... items)
{
    return splice<T>(array, start, std::optional<Int>(count), ArrayInit<T>(std::forward<E>(items)...));
}
template <class T> std::vector<T> splice(std::vector<T>& array, const Number& start)
{
    return splice(array, array_detail::integerOf(start));
}
template <class T> std::vector<T> splice(std::vector<T>& array, const Number& start, const Number& count)
{
    return splice(array, array_detail::integerOf(start), array_detail::integerOf(count));
}
template <class T>
std::vector<T> splice(std::vector<T>& array, const Number& start, const Number& count, std::vector<T> items)
{
    return splice<T>(array, array_detail::integerOf(start),
        std::optional<Int>(array_detail::integerOf(count)), std::move(items));
}

// Array.length set: shortens only (a negative length counts from the end).
template <class T> void setLength(std::vector<T>& array, Int newLength)
{
    splice(array, newLength);
}

// ---- Copies -------------------------------------------------------------------------------------

template <class T>
std::vector<T> slice(const std::vector<T>& array, Int start, std::optional<Int> end = std::nullopt)
{
    Int length = array_detail::lengthOf(array.size());
    Int from = array_detail::clampedPosition(start, length);
    Int to = end ? array_detail::clampedPosition(*end, length) : length;
    if (to <= from)
        return {};
    return std::vector<T>(array.begin() + from, array.begin() + to);
}
template <class T> std::vector<T> slice(const std::vector<T>& array)
{
    return array;
}
template <class T> std::vector<T> slice(const std::vector<T>& array, const Number& start)
{
    return slice(array, array_detail::integerOf(start));
}
template <class T> std::vector<T> slice(const std::vector<T>& array, const Number& start, const Number& end)
{
    return slice(array, array_detail::integerOf(start), std::optional<Int>(array_detail::integerOf(end)));
}

template <class T, class... A> std::vector<T> concat(const std::vector<T>& array, const A&... others)
{
    std::vector<T> out = array;
    (out.insert(out.end(), others.begin(), others.end()), ...);
    return out;
}

template <class T> std::vector<T> reverse(const std::vector<T>& array)
{
    return std::vector<T>(array.rbegin(), array.rend());
}

// ---- In place -----------------------------------------------------------------------------------

// copyWithin(target[, start[, end]]): positions relative to the end when negative and kept
// within the array; overlapping ranges copy as through a buffer.
template <class T>
std::vector<T>& copyWithin(
    std::vector<T>& array, Int target, Int start = 0, std::optional<Int> end = std::nullopt)
{
    Int length = array_detail::lengthOf(array.size());
    Int to = array_detail::clampedPosition(target, length);
    Int from = array_detail::clampedPosition(start, length);
    Int last = end ? array_detail::clampedPosition(*end, length) : length;
    Int count = std::min(last - from, length - to);
    if (count <= 0)
        return array;
    if (to < from)
        std::copy(array.begin() + from, array.begin() + from + count, array.begin() + to);
    else
        std::copy_backward(array.begin() + from, array.begin() + from + count, array.begin() + to + count);
    return array;
}
template <class T> std::vector<T>& copyWithin(std::vector<T>& array, const Number& target)
{
    return copyWithin(array, array_detail::integerOf(target));
}
template <class T>
std::vector<T>& copyWithin(std::vector<T>& array, const Number& target, const Number& start)
{
    return copyWithin(array, array_detail::integerOf(target), array_detail::integerOf(start));
}
template <class T>
std::vector<T>& copyWithin(
    std::vector<T>& array, const Number& target, const Number& start, const Number& end)
{
    return copyWithin(array, array_detail::integerOf(target), array_detail::integerOf(start),
        std::optional<Int>(array_detail::integerOf(end)));
}

template <class T, class V>
std::vector<T>& fill(std::vector<T>& array, const V& value, std::optional<Int> start = std::nullopt,
    std::optional<Int> end = std::nullopt)
{
    Int length = array_detail::lengthOf(array.size());
    Int from = toSliceIndex(start.value_or(0), length);
    Int to = end ? toSliceIndex(*end, length) : length;
    for (Int i = from; i < to; ++i)
        array[static_cast<size_t>(i)] = value;
    return array;
}
template <class T, class V> std::vector<T>& fill(std::vector<T>& array, const V& value, const Number& start)
{
    return fill(array, value, std::optional<Int>(array_detail::integerOf(start)));
}
template <class T, class V>
std::vector<T>& fill(std::vector<T>& array, const V& value, const Number& start, const Number& end)
{
    return fill(array, value, std::optional<Int>(array_detail::integerOf(start)),
        std::optional<Int>(array_detail::integerOf(end)));
}

// sort(): by each element's JSON text, made once per element; stable.
template <class T> void sort(std::vector<T>& array)
{
    std::vector<String> keys;
    keys.reserve(array.size());
    for (const auto& element : array)
        keys.push_back(array_detail::sortKey(array_detail::toAny(element)));
    std::vector<size_t> order(array.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
        [&](size_t a, size_t b) { return array_detail::scalarLess(keys[a], keys[b]); });
    array_detail::applyOrder(array, order);
}

// sort(comparator): an answer of -1 or less puts the first element first, 1 or more the second;
// anything between does not separate them (they keep their order).
template <class T, class F>
requires std::is_invocable_v<F&, const T&, const T&>
void sort(std::vector<T>& array, F comparator)
{
    std::vector<size_t> order(array.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    array_detail::mergeSortPositions(order, [&](size_t a, size_t b) {
        auto answer = comparator(array[a], array[b]);
        if constexpr (std::is_same_v<decltype(answer), Number>)
            return array_detail::integerOf(answer) <= -1;
        else
            return static_cast<Int>(answer) <= -1;
    });
    array_detail::applyOrder(array, order);
}

// ---- Searching ----------------------------------------------------------------------------------

namespace array_detail {
// The first index in [at, length) whose element equals `value`, or -1. Whole numbers of eight bytes
// are compared eight at a time in vector registers where the processor has them: a loop that may
// leave at every element compares at most one a cycle.
template <class T, class V> Int firstIndex(const std::vector<T>& array, const V& value, Int at, Int length)
{
#if defined(__SSE2__)
    if constexpr (std::is_integral_v<T> && sizeof(T) == 8 && std::is_same_v<T, V>) {
        const __m128i wanted = _mm_set1_epi64x(static_cast<long long>(value));
        const T* data = array.data();
        for (; at + 8 <= length; at += 8) {
            __m128i any = _mm_setzero_si128();
            for (Int k = 0; k < 8; k += 2) {
                __m128i halves = _mm_cmpeq_epi32(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + k)), wanted);
                // An element matches when both of its 32-bit halves do.
                any = _mm_or_si128(
                    any, _mm_and_si128(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1))));
            }
            if (_mm_movemask_epi8(any) != 0)
                break;
        }
    }
#endif
    for (; at < length; ++at)
        if (equal<T>(array[static_cast<size_t>(at)], value))
            return at;
    return -1;
}
} // namespace array_detail

template <class T, class V> bool includes(const std::vector<T>& array, const V& value, Int from = 0)
{
    Int length = array_detail::lengthOf(array.size());
    Int i = from < 0 ? std::max<Int>(from + length, 0) : from;
    return i < length && array_detail::firstIndex(array, value, i, length) != -1;
}
template <class T, class V> bool includes(const std::vector<T>& array, const V& value, const Number& from)
{
    return includes(array, value, array_detail::integerOf(from));
}

template <class T, class V> Int indexOf(const std::vector<T>& array, const V& value, Int from)
{
    Int length = array_detail::lengthOf(array.size());
    if (length == 0 || from >= length)
        return -1;
    return array_detail::firstIndex(array, value, from < 0 ? std::max<Int>(from + length, 0) : from, length);
}
template <class T, class V> Number indexOf(const std::vector<T>& array, const V& value)
{
    return makeInteger(indexOf(array, value, Int { 0 }));
}
template <class T, class V> Number indexOf(const std::vector<T>& array, const V& value, const Number& from)
{
    return makeInteger(indexOf(array, value, array_detail::integerOf(from)));
}

template <class T, class V> Int lastIndexOf(const std::vector<T>& array, const V& value, Int from)
{
    Int length = array_detail::lengthOf(array.size());
    if (length == 0)
        return -1;
    Int i = from < 0 ? from + length : std::min(from, length - 1);
    for (; i >= 0; --i)
        if (array_detail::equal<T>(array[static_cast<size_t>(i)], value))
            return i;
    return -1;
}
template <class T, class V> Number lastIndexOf(const std::vector<T>& array, const V& value)
{
    return makeInteger(lastIndexOf(array, value, length(array)));
}
template <class T, class V>
Number lastIndexOf(const std::vector<T>& array, const V& value, const Number& from)
{
    return makeInteger(lastIndexOf(array, value, array_detail::integerOf(from)));
}

// ---- Texts and views ----------------------------------------------------------------------------

String join(const std::vector<String>& texts, const String& separator);

template <class T> String toString(const std::vector<T>& array)
{
    String out;
    for (size_t i = 0; i < array.size(); ++i) {
        if (i)
            out += u',';
        out += array_detail::elementText(array[i]);
    }
    return out;
}

// keys(): 0 … length - 1, the length fixed now.
template <class T> rt::Ref<ZYLIterator<Int>> keys(const std::vector<T>& array)
{
    auto count = length(array);
    auto next = std::make_shared<Int>(0);
    return rt::make<ZYLIterator<Int>>([count, next]() {
        if (*next >= count)
            return makeIteratorResult<Int>(true);
        return makeIteratorResult<Int>(false, (*next)++);
    });
}

// flat([depth]): arrays among the elements replaced by their elements, `depth` levels down.
template <class T> std::vector<Any> flat(const std::vector<T>& array, Int depth = 1)
{
    std::vector<Any> out;
    out.reserve(array.size());
    for (const auto& element : array)
        out.push_back(array_detail::toAny(element));
    return array_detail::flatten(std::move(out), depth);
}
template <class T> std::vector<Any> flat(const std::vector<T>& array, const Number& depth)
{
    return flat(array, array_detail::integerOf(depth));
}

// ---- Members with callbacks ---------------------------------------------------------------------

template <class T, class F> bool every(const std::vector<T>& array, F callback)
{
    Int count = length(array);
    for (Int i = 0; i < count && i < length(array); ++i)
        if (!array_detail::call(callback, array[static_cast<size_t>(i)], i, array))
            return false;
    return true;
}

template <class T, class F> bool some(const std::vector<T>& array, F callback)
{
    Int count = length(array);
    for (Int i = 0; i < count && i < length(array); ++i)
        if (array_detail::call(callback, array[static_cast<size_t>(i)], i, array))
            return true;
    return false;
}

template <class T, class F> std::vector<T> filter(const std::vector<T>& array, F callback)
{
    std::vector<T> out;
    Int count = length(array);
    for (Int i = 0; i < count && i < length(array); ++i)
        if (array_detail::call(callback, array[static_cast<size_t>(i)], i, array))
            out.push_back(array[static_cast<size_t>(i)]);
    return out;
}

template <class T, class F> std::optional<T> find(const std::vector<T>& array, F callback)
{
    Int count = length(array);
    for (Int i = 0; i < count && i < length(array); ++i)
        if (array_detail::call(callback, array[static_cast<size_t>(i)], i, array))
            return array[static_cast<size_t>(i)];
    return std::nullopt;
}

// An Int, or a number object for the forms whose callback takes its index as one.
template <class T, class F> auto findIndex(const std::vector<T>& array, F callback)
{
    Int found = -1;
    Int count = length(array);
    for (Int i = 0; i < count && i < length(array); ++i)
        if (array_detail::call(callback, array[static_cast<size_t>(i)], i, array)) {
            found = i;
            break;
        }
    if constexpr (array_detail::takesNumberIndex<T, F>)
        return makeInteger(found);
    else
        return found;
}

template <class T, class F> auto map(const std::vector<T>& array, F callback)
{
    using R = std::decay_t<decltype(array_detail::call(callback, array.front(), Int { 0 }, array))>;
    std::vector<R> out;
    out.reserve(array.size());
    Int count = length(array);
    for (Int i = 0; i < count && i < length(array); ++i)
        out.push_back(array_detail::call(callback, array[static_cast<size_t>(i)], i, array));
    return out;
}

// flatMap: the answered arrays' elements, one level; an element that is itself an array stays one.
template <class T, class F> std::vector<Any> flatMap(const std::vector<T>& array, F callback)
{
    std::vector<Any> out;
    Int count = length(array);
    for (Int i = 0; i < count && i < length(array); ++i) {
        const auto& answered = array_detail::call(callback, array[static_cast<size_t>(i)], i, array);
        out.insert(out.end(), answered.begin(), answered.end());
    }
    return out;
}

template <class T, class F> void forEach(const std::vector<T>& array, F callback)
{
    Int count = length(array);
    for (Int i = 0; i < count && i < length(array); ++i)
        array_detail::call(callback, array[static_cast<size_t>(i)], i, array);
}

// reduce without an initial value: nothing for an empty array.
template <class T, class F> std::optional<T> reduce(const std::vector<T>& array, F callback)
{
    if (array.empty())
        return std::nullopt;
    T accumulator = array.front();
    Int count = length(array);
    for (Int i = 1; i < count && i < length(array); ++i)
        accumulator
            = array_detail::callReducer(callback, accumulator, array[static_cast<size_t>(i)], i, array);
    return accumulator;
}

template <class T, class F, class I> T reduce(const std::vector<T>& array, F callback, const I& initial)
{
    T accumulator = initial;
    Int count = length(array);
    for (Int i = 0; i < count && i < length(array); ++i)
        accumulator
            = array_detail::callReducer(callback, accumulator, array[static_cast<size_t>(i)], i, array);
    return accumulator;
}

template <class T, class F> std::optional<T> reduceRight(const std::vector<T>& array, F callback)
{
    if (array.empty())
        return std::nullopt;
    T accumulator = array.back();
    for (Int i = length(array) - 2; i >= 0; --i)
        if (i < length(array))
            accumulator
                = array_detail::callReducer(callback, accumulator, array[static_cast<size_t>(i)], i, array);
    return accumulator;
}

template <class T, class F, class I> T reduceRight(const std::vector<T>& array, F callback, const I& initial)
{
    T accumulator = initial;
    for (Int i = length(array) - 1; i >= 0; --i)
        if (i < length(array))
            accumulator
                = array_detail::callReducer(callback, accumulator, array[static_cast<size_t>(i)], i, array);
    return accumulator;
}

} // namespace zyl
