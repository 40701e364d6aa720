// Array.from and Array.fromAsync: arrays of optional values of any type built from an iterable
// value, a sequence held as a value of any type (a map gives its [key, value] entries), a map, or a
// typed sequence, each element optionally passed through a mapping function with its index (a
// number object from the integer 0).
//
// `ArrayFromAsync` answers at once a pending promise whose work runs on the promise engine's
// default queue: it takes the elements one by one and awaits each element that is a promise before
// taking the next, so two element promises are never awaited at once and the caller is never
// blocked. The first rejection (or a promise fulfilled with nothing) rejects the result with that
// ZYLError and nothing further is taken, awaited or mapped. Map entries are never awaited, and
// what the mapping function answers is not awaited either.
#pragma once

#include "foundation/core/ZYLIterator.h"
#include "foundation/core/ZYLPromise.h"
#include "foundation/stdlib/Array.h"
#include "foundation/stdlib/MapSetBool.h"

#include <functional>
#include <memory>

namespace zyl {

// The mapping function of the dynamic forms.
using ArrayFromMapping = std::function<std::optional<Any>(const std::optional<Any>&, const Number&)>;

namespace array_detail {

template <class T> struct IsOptional : std::false_type {
    using Inner = T;
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};

// The elements of a source, taken one at a time; `entries` says whether they are map entries.
class ElementSource {
public:
    virtual ~ElementSource() = default;
    virtual std::optional<std::optional<Any>> next() = 0;
    // How many elements are left when the source knows it (0 otherwise), so the result is made
    // once at its size.
    virtual size_t remaining() const { return 0; }
    bool entries { false };
};

std::unique_ptr<ElementSource> sourceOf(rt::Ref<ZYLIterator<Any>> iterator);
// Arrays, dictionaries (entries), sets and platform containers held as values of any type; any
// other value is a sequence of no elements.
std::unique_ptr<ElementSource> sourceOf(const Any& sequence);
std::unique_ptr<ElementSource> sourceOf(std::vector<std::optional<Any>> elements, bool entries);

OptionalAnyArray collect(ElementSource& source, const ArrayFromMapping& mapping);
rt::Ref<ZYLPromise<OptionalAnyArray>> collectAsync(
    std::shared_ptr<ElementSource> source, ArrayFromMapping mapping);

template <class K, class V, class H> std::vector<std::optional<Any>> entriesOf(const Map<K, V, H>& map)
{
    std::vector<std::optional<Any>> entries;
    entries.reserve(map.size());
    for (const auto& [key, value] : map)
        entries.push_back(Any(MapEntryArray { Any(key), Any(value) }));
    return entries;
}

} // namespace array_detail

// From an iterable value (its value iterator, elements as values of any type).
OptionalAnyArray ArrayFrom(const ZYLAnyValueIterable& iterable, const ArrayFromMapping& mapping = nullptr);
// From a sequence held as a value of any type.
OptionalAnyArray ArrayFrom(const Any& sequence, const ArrayFromMapping& mapping = nullptr);
template <class K, class V, class H>
OptionalAnyArray ArrayFrom(const Map<K, V, H>& map, const ArrayFromMapping& mapping = nullptr)
{
    auto source = array_detail::sourceOf(array_detail::entriesOf(map), true);
    return array_detail::collect(*source, mapping);
}

// From a typed sequence with a mapping function (A, number) to B or to an optional B.
template <class A, class F> auto ArrayFrom(const std::vector<A>& sequence, F mapping)
{
    using Answer = std::decay_t<std::invoke_result_t<F&, const A&, Number>>;
    using B = std::conditional_t<array_detail::IsOptional<Answer>::value,
        typename array_detail::IsOptional<Answer>::Inner, Answer>;
    std::vector<std::optional<B>> out;
    out.reserve(sequence.size());
    Number index = makeInteger(0);
    for (const auto& element : sequence) {
        out.push_back(mapping(element, index));
        index = index + Int { 1 };
    }
    return out;
}

rt::Ref<ZYLPromise<OptionalAnyArray>> ArrayFromAsync(
    rt::Ref<ZYLIterator<Any>> iterator, const ArrayFromMapping& mapping = nullptr);
rt::Ref<ZYLPromise<OptionalAnyArray>> ArrayFromAsync(
    const ZYLAnyValueIterable& iterable, const ArrayFromMapping& mapping = nullptr);
rt::Ref<ZYLPromise<OptionalAnyArray>> ArrayFromAsync(
    const Any& sequence, const ArrayFromMapping& mapping = nullptr);
template <class K, class V, class H>
rt::Ref<ZYLPromise<OptionalAnyArray>> ArrayFromAsync(
    const Map<K, V, H>& map, const ArrayFromMapping& mapping = nullptr)
{
    return array_detail::collectAsync(array_detail::sourceOf(array_detail::entriesOf(map), true), mapping);
}

// From a typed sequence: elements that are promises are awaited for their value, which the mapping
// function (value, number) then takes.
template <class A, class F> auto ArrayFromAsync(std::vector<A> sequence, F mapping)
{
    using Value = typename promise_detail::DerivedValue<A, A>::type;
    using Answer = std::decay_t<std::invoke_result_t<F&, const Value&, Number>>;
    using B = std::conditional_t<array_detail::IsOptional<Answer>::value,
        typename array_detail::IsOptional<Answer>::Inner, Answer>;
    using Result = std::vector<std::optional<B>>;
    return ZYLPromise<Result>::create(ZYLObjcPromise::defaultDispatchQueue(),
        [sequence = std::move(sequence), mapping = std::move(mapping)](
            const std::function<void(const Result&)>& resolve,
            const std::function<void(const Any&)>& reject) mutable {
            Result out;
            out.reserve(sequence.size());
            Number index = makeInteger(0);
            for (const auto& element : sequence) {
                try {
                    if constexpr (promise_detail::IsPromiseRef<A>::value)
                        out.push_back(mapping(awaitPromise(element), index));
                    else
                        out.push_back(mapping(element, index));
                } catch (const Thrown& thrown) {
                    reject(thrown.error());
                    return;
                }
                index = index + Int { 1 };
            }
            resolve(out);
        });
}

} // namespace zyl
