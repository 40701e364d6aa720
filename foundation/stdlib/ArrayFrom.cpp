#include "foundation/stdlib/ArrayFrom.h"

#include "platform/base/LargeBuffer.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSSet.h"

namespace zyl {

namespace array_detail {

namespace {

class IteratorSource final : public ElementSource {
public:
    explicit IteratorSource(rt::Ref<ZYLIterator<Any>> iterator)
        : m_iterator { std::move(iterator) }
    {
    }
    std::optional<std::optional<Any>> next() override
    {
        if (!m_iterator)
            return std::nullopt;
        auto value = m_iterator->next();
        if (!value)
            return std::nullopt;
        return std::optional<Any>(std::move(*value));
    }

private:
    rt::Ref<ZYLIterator<Any>> m_iterator;
};

class ListSource final : public ElementSource {
public:
    ListSource(std::vector<std::optional<Any>> elements, bool isEntries)
        : m_elements(std::move(elements))
    {
        entries = isEntries;
    }
    std::optional<std::optional<Any>> next() override
    {
        if (m_next >= m_elements.size())
            return std::nullopt;
        return std::move(m_elements[m_next++]);
    }
    size_t remaining() const override { return m_elements.size() - m_next; }

private:
    std::vector<std::optional<Any>> m_elements;
    size_t m_next { 0 };
};

std::optional<Any> element(Any value)
{
    if (value.isNothing())
        return std::nullopt;
    return value;
}

// The elements of an array value, read in place (the value shares the array's storage).
class ArraySource final : public ElementSource {
public:
    explicit ArraySource(Any array)
        : m_array(std::move(array))
    {
    }
    std::optional<std::optional<Any>> next() override
    {
        const auto& items = m_array.arrayStorage()->items;
        if (m_next >= items.size())
            return std::nullopt;
        return element(items[m_next++]);
    }
    size_t remaining() const override
    {
        const auto& items = m_array.arrayStorage()->items;
        return m_next < items.size() ? items.size() - m_next : 0;
    }
    // The next element in place, without wrapping it twice; nothing at the end. The array is read
    // again at every step: the mapping function may have changed it.
    const Any* peek() const
    {
        const auto& items = m_array.arrayStorage()->items;
        return m_next < items.size() ? &items[m_next] : nullptr;
    }
    void skip() { ++m_next; }

private:
    Any m_array;
    size_t m_next { 0 };
};

// The index is a new integer number for each element, as the number addition of the previous one
// and 1 would give it.
std::optional<Any> mapped(const ArrayFromMapping& mapping, std::optional<Any> value, long long& index)
{
    if (!mapping) {
        ++index;
        return value;
    }
    return mapping(value, makeInteger(index++));
}

} // namespace

std::unique_ptr<ElementSource> sourceOf(rt::Ref<ZYLIterator<Any>> iterator)
{
    return std::make_unique<IteratorSource>(std::move(iterator));
}

std::unique_ptr<ElementSource> sourceOf(std::vector<std::optional<Any>> elements, bool entries)
{
    return std::make_unique<ListSource>(std::move(elements), entries);
}

std::unique_ptr<ElementSource> sourceOf(const Any& sequence)
{
    std::vector<std::optional<Any>> elements;
    auto entriesOf = [&](const std::vector<std::pair<Any, Any>>& pairs) {
        for (const auto& [key, value] : pairs)
            elements.push_back(Any(MapEntryArray { element(key), element(value) }));
        return sourceOf(std::move(elements), true);
    };
    if (auto* storage = sequence.dictionaryStorage())
        return entriesOf(storage->entries);
    if (auto* object = sequence.objectPointer()) {
        if (auto* iterable = dynamic_cast<const ZYLAnyValueIterable*>(object))
            return sourceOf(iterable->anyValueIterator());
        if (auto pairs = detail::entriesOfDictionaryObject(object))
            return entriesOf(*pairs);
    }
    if (sequence.arrayStorage())
        return std::make_unique<ArraySource>(sequence);
    if (auto* storage = sequence.setStorage()) {
        for (const auto& member : storage->members)
            elements.push_back(element(member));
    } else if (auto items = detail::elementsOfArrayObject(sequence.objectPointer())) {
        for (auto& item : *items)
            elements.push_back(element(std::move(item)));
    } else if (auto* set = dynamic_cast<const NSOrderedSet*>(sequence.objectPointer())) {
        for (const auto& member : set->items())
            elements.push_back(element(Any(member)));
    }
    return sourceOf(std::move(elements), false);
}

OptionalAnyArray collect(ElementSource& source, const ArrayFromMapping& mapping)
{
    OptionalAnyArray out;
    out.reserve(source.remaining());
    // A large result is written from end to end right away: with huge pages the kernel supplies
    // and clears it 2 MiB at a time instead of taking a fault for every 4 KiB page (a million
    // elements are 48 MB, some 12,000 faults a call, which cost more than filling them).
    largebuffer::adviseHugePages(out.data(), out.capacity() * sizeof(std::optional<Any>));
    long long index = 0;
    if (auto* array = dynamic_cast<ArraySource*>(&source); array && mapping) {
        // The common case, an array through a mapping function, with one copy of each element.
        std::optional<Any> value;
        while (const Any* item = array->peek()) {
            if (item->isNothing())
                value.reset();
            else
                value = *item;
            array->skip();
            out.push_back(mapping(value, makeInteger(index++)));
        }
        return out;
    }
    while (auto value = source.next())
        out.push_back(mapped(mapping, std::move(*value), index));
    return out;
}

rt::Ref<ZYLPromise<OptionalAnyArray>> collectAsync(
    std::shared_ptr<ElementSource> source, ArrayFromMapping mapping)
{
    using Resolve = std::function<void(const OptionalAnyArray&)>;
    using Reject = std::function<void(const Any&)>;
    return ZYLPromise<OptionalAnyArray>::create(ZYLObjcPromise::defaultDispatchQueue(),
        [source = std::move(source), mapping = std::move(mapping)](
            const Resolve& resolve, const Reject& reject) {
            OptionalAnyArray out;
            out.reserve(source->remaining());
            long long index = 0;
            while (auto value = source->next()) {
                std::optional<Any> item = std::move(*value);
                // One element promise at a time: this thread waits for it before taking the next.
                auto* promise = item && !source->entries
                    ? dynamic_cast<const ZYLPromiseProtocol*>(item->objectPointer())
                    : nullptr;
                if (promise) {
                    rt::Id reason;
                    bool rejected = false;
                    rt::Id settled;
                    // A settled promise gives its outcome at once; a pending one is waited for.
                    auto engine = promise->objCPromise();
                    if (engine && engine->isFulfilled()) {
                        settled = engine->value();
                    } else if (engine && engine->isRejected()) {
                        rejected = true;
                        reason = engine->error();
                    } else {
                        settled = ZYLObjcPromiseAwait(engine, &reason, &rejected);
                    }
                    if (rejected) {
                        reject(Any(promise_detail::errorOfRejection(reason)));
                        return;
                    }
                    // A value of any type cannot be nothing: the platform's await reports the cast.
                    if (!settled) {
                        reject(
                            Any(promise_detail::errorWithMessage("Cannot cast Optional<AnyObject> to Any)")));
                        return;
                    }
                    item = promise_detail::anyOfObject(settled);
                }
                out.push_back(mapped(mapping, std::move(item), index));
            }
            resolve(out);
        });
}

} // namespace array_detail

OptionalAnyArray ArrayFrom(const ZYLAnyValueIterable& iterable, const ArrayFromMapping& mapping)
{
    auto source = array_detail::sourceOf(iterable.anyValueIterator());
    return array_detail::collect(*source, mapping);
}

OptionalAnyArray ArrayFrom(const Any& sequence, const ArrayFromMapping& mapping)
{
    auto source = array_detail::sourceOf(sequence);
    return array_detail::collect(*source, mapping);
}

rt::Ref<ZYLPromise<OptionalAnyArray>> ArrayFromAsync(
    rt::Ref<ZYLIterator<Any>> iterator, const ArrayFromMapping& mapping)
{
    return array_detail::collectAsync(array_detail::sourceOf(std::move(iterator)), mapping);
}

rt::Ref<ZYLPromise<OptionalAnyArray>> ArrayFromAsync(
    const ZYLAnyValueIterable& iterable, const ArrayFromMapping& mapping)
{
    return ArrayFromAsync(iterable.anyValueIterator(), mapping);
}

rt::Ref<ZYLPromise<OptionalAnyArray>> ArrayFromAsync(const Any& sequence, const ArrayFromMapping& mapping)
{
    return array_detail::collectAsync(array_detail::sourceOf(sequence), mapping);
}

} // namespace zyl
