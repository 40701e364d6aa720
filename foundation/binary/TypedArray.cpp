#include "foundation/binary/TypedArray.h"

#include "foundation/core/ZYLJSONObject.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/javascriptcore/JSContext.h"

#include <algorithm>
#include <cmath>

namespace zyl {

std::string elementText(float value)
{
    return shortestText(value, true);
}

std::string elementText(double value)
{
    return shortestText(value, false);
}

namespace {

// The description's form of a float element: integral values keep a ".0" (1.0, -0.0, 1e+21 stays).
std::string describedElement(double value, bool singlePrecision)
{
    std::string text = shortestText(value, singlePrecision);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

rt::Ref<TypedArray> TypedArray::make(long count)
{
    auto array = rt::make<TypedArray>();
    return array->initStorage(count, 1) ? array : nullptr;
}

rt::Ref<TypedArray> TypedArray::make(
    rt::Ref<ArrayBuffer> buffer, const NumberValue& byteOffset, std::optional<NumberValue> length)
{
    if (!buffer)
        return nullptr;
    auto view = DataView::make(buffer);
    if (!view)
        return nullptr;
    auto array = rt::make<TypedArray>();
    long offset = byteOffset.integerValue();
    long size = length ? length->integerValue() : 0;
    if (!length && __builtin_sub_overflow(buffer->length(), offset, &size))
        size = 0;
    array->m_buffer = std::move(buffer);
    array->m_view = std::move(view);
    array->m_byteOffset = offset;
    array->m_byteLength = size;
    return array;
}

bool TypedArray::initStorage(long count, long elementSize)
{
    long bytes = 0;
    if (count < 0 || __builtin_mul_overflow(count, elementSize, &bytes)) {
        reportBinaryError("Invalid byteLength");
        return false;
    }
    auto buffer = ArrayBuffer::make(bytes);
    if (!buffer)
        return false;
    m_view = DataView::make(buffer);
    m_buffer = std::move(buffer);
    m_isDouble = false;
    m_byteOffset = 0;
    m_byteLength = bytes;
    return static_cast<bool>(m_view);
}

bool TypedArray::initWindow(
    rt::Ref<ArrayBuffer> buffer, const NumberValue& byteOffset, std::optional<NumberValue> length)
{
    if (!buffer) {
        reportBinaryError("Invalid byteOffset");
        return false;
    }
    auto view = DataView::make(buffer, byteOffset, length);
    if (!view)
        return false;
    m_isDouble = false;
    m_byteOffset = 0;
    m_byteLength = buffer->length();
    m_buffer = std::move(buffer);
    m_view = std::move(view);
    return true;
}

std::optional<NumberValue> TypedArray::subscript(long index) const
{
    if (index < 0 || index >= length()) {
        reportBinaryError("Index out of bounds in " + description());
        return std::nullopt;
    }
    auto value = m_view->getLittleEndianIntegerValue<signed char>(index * elementSize());
    return value ? std::optional<NumberValue>(NumberValue(*value)) : std::nullopt;
}

void TypedArray::subscript(long index, const NumberValue& value)
{
    if (index < 0 || index >= length()) {
        reportBinaryError("Index out of bounds in " + description());
        return;
    }
    m_view->setLittleEndianIntegerValue<signed char>(
        (NumberValue(index) * NumberValue(elementSize())).integerValue(), value.charValue());
}

void TypedArray::set(std::span<const NumberValue>, const NumberValue&) { }
void TypedArray::setIntegers(const IntegerSpan&, const NumberValue&) { }
void TypedArray::set(std::span<const double>, const NumberValue&) { }
void TypedArray::set(std::span<const float>, const NumberValue&) { }
void TypedArray::set(const TypedArray&, const NumberValue&) { }

rt::Ref<JSValue> TypedArray::toJSValueIn(JSContext* context)
{
    if (!context || !m_buffer)
        return nullptr;
    return m_buffer->handOver(context, true);
}

std::string TypedArray::description() const
{
    std::string text = "[";
    auto append = [&](const auto& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (i)
                text += ", ";
            using E = std::decay_t<decltype(list[i])>;
            if constexpr (std::is_same_v<E, float>)
                text += describedElement(list[i], true);
            else if constexpr (std::is_same_v<E, double>)
                text += describedElement(list[i], false);
            else
                text += std::to_string(list[i]);
        }
    };
    visitElementList(append);
    return text + "]";
}

std::vector<NumberValue> TypedArray::valueSnapshot() const
{
    std::vector<NumberValue> values;
    auto append = [&](const auto& list) {
        values.reserve(list.size());
        for (auto element : list) {
            using E = std::decay_t<decltype(element)>;
            if constexpr (std::is_floating_point_v<E>)
                values.emplace_back(static_cast<double>(element));
            else if constexpr (std::is_same_v<E, uint64_t>)
                values.emplace_back(static_cast<unsigned long long>(element));
            else
                values.emplace_back(static_cast<long>(element));
        }
    };
    visitElementList(append);
    return values;
}

rt::Ref<NSDictionary> TypedArray::tologJSON() const
{
    auto properties = NSMutableArray::array();
    visitElementList([&](const auto& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            rt::Id own = logJSONOf(NumberValue(list[i]).toAny());
            auto* dictionary = dynamic_cast<NSDictionary*>(own.get());
            auto descriptor = dictionary ? dictionary->mutableCopy() : NSMutableDictionary::dictionary();
            descriptor->setObject(nsstr(std::to_string(i)), "name");
            properties->addObject(descriptor);
        }
    });
    auto value = NSMutableDictionary::dictionary();
    value->setObject(properties, "properties");
    auto descriptor = NSMutableDictionary::dictionary();
    descriptor->setObject(nsstr("object"), "type");
    descriptor->setObject(nsstr(className()), "className");
    descriptor->setObject(value, "value");
    return descriptor;
}

std::optional<NumberValue> TypedArray::at(long index) const
{
    long count = length();
    if (index < 0)
        index += count;
    if (index < 0 || index >= count)
        return std::nullopt;
    return subscript(index);
}

TypedArray& TypedArray::copyWithin(
    const NumberValue& targetNumber, const NumberValue& startNumber, std::optional<NumberValue> endNumber)
{
    long count = length();
    // Negative positions count from the end and stop at 0; every position stops at the length, so a
    // run never leaves the array.
    long target = toSliceIndex(targetNumber.integerValue(), count);
    long start = toSliceIndex(startNumber.integerValue(), count);
    long end = endNumber ? toSliceIndex(endNumber->integerValue(), count) : count;
    long run = std::min(count - target, end - start);
    if (run <= 0)
        return *this;
    if (target < start) {
        for (long i = 0; i < run; ++i)
            if (auto value = subscript(start + i))
                subscript(target + i, *value);
    } else {
        for (long i = run - 1; i >= 0; --i)
            if (auto value = subscript(start + i))
                subscript(target + i, *value);
    }
    return *this;
}

TypedArray& TypedArray::fill(const NumberValue& value, const NumberValue& start, const NumberValue& end)
{
    long count = length();
    long first = toSliceIndex(start.integerValue(), count);
    long last = toSliceIndex(end.integerValue(), count);
    if (first < last)
        fillRange(value, first, last);
    return *this;
}

void TypedArray::fillRange(const NumberValue& value, long start, long end)
{
    for (long i = start; i < end; ++i)
        subscript(i, value);
}

long TypedArray::indexOf(const NumberValue& value, long from) const
{
    long count = length();
    if (count == 0 || from >= count)
        return -1;
    if (from < 0)
        from = std::max(0L, from + count);
    double wanted = value.doubleValue();
    for (long i = from; i < count; ++i) {
        auto element = subscript(i);
        if (element && element->doubleValue() == wanted)
            return i;
    }
    return -1;
}

rt::Ref<TypedArray> TypedArray::sliceCore(long start, long end) const
{
    long count = length();
    // Positions outside the array stop at its ends, so a slice never starts before or past it.
    start = toSliceIndex(start, count);
    end = toSliceIndex(end, count);
    long run = std::max(0L, std::min(count - start, end - start));
    auto cut = [&](const auto& list) {
        using L = std::decay_t<decltype(list)>;
        return L(list.begin() + std::min<long>(start, static_cast<long>(list.size())),
            list.begin() + std::min<long>(start + run, static_cast<long>(list.size())));
    };
    if (isDouble()) {
        auto list = toDoubleArray();
        if (!list)
            return nullptr;
        return makeLike(std::visit([&](const auto& l) { return FloatingList(cut(l)); }, *list));
    }
    auto list = toArray();
    if (!list)
        return nullptr;
    return makeLike(std::visit([&](const auto& l) { return IntegerList(cut(l)); }, *list));
}

std::string TypedArray::toString() const
{
    std::string text;
    auto append = [&](const auto& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (i)
                text += ",";
            text += elementText(list[i]);
        }
    };
    visitElementList(append);
    return text;
}

namespace {

// An iterator over `items` the way script builds one: a plain object whose "next" member steps
// through the list.
template <class T> rt::Ref<ZYLIterator<T>> iteratorOver(std::vector<T> items)
{
    auto list = std::make_shared<std::vector<T>>(std::move(items));
    auto position = std::make_shared<size_t>(0);
    std::function<rt::Ref<ZYLIteratorResult<T>>()> step = [list, position]() {
        if (*position == list->size())
            return makeIteratorResult<T>(true);
        return makeIteratorResult<T>(false, (*list)[(*position)++]);
    };
    auto object = rt::make<ZYLJSONObject>();
    object->set(u"next", Any(step));
    return rt::make<ZYLIterator<T>>(*object);
}

std::vector<std::vector<NumberValue>> pairsOf(const std::vector<NumberValue>& values)
{
    std::vector<std::vector<NumberValue>> pairs;
    pairs.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        pairs.push_back({ NumberValue(static_cast<long>(i)), values[i] });
    return pairs;
}

std::vector<NumberValue> indicesTo(long length)
{
    std::vector<NumberValue> indices;
    for (long i = 0; i < length; ++i)
        indices.emplace_back(i);
    return indices;
}

template <class T, class Iterable>
rt::Ref<ZYLIteratorResult<T>> stepOnce(rt::Ref<ZYLIterator<T>>& iterator, const Iterable& iterable)
{
    if (!iterator)
        iterator = iterable.valueIterator();
    return iterator->_next();
}

} // namespace

std::shared_ptr<TypedArrayValuesIterator> TypedArray::values() const
{
    return std::make_shared<TypedArrayValuesIterator>(valueSnapshot());
}

std::shared_ptr<TypedArrayEntriesIterator> TypedArray::entries() const
{
    return std::make_shared<TypedArrayEntriesIterator>(valueSnapshot());
}

std::shared_ptr<ZYLTypedArrayKeysIterator> TypedArray::keys() const
{
    return std::make_shared<ZYLTypedArrayKeysIterator>(length());
}

rt::Ref<ZYLIterator<NumberValue>> TypedArray::valueIterator() const
{
    return iteratorOver(valueSnapshot());
}

rt::Ref<ZYLIterator<NumberValue>> TypedArrayValuesIterator::valueIterator() const
{
    return iteratorOver(m_arr);
}

rt::Ref<ZYLIteratorResult<NumberValue>> TypedArrayValuesIterator::next()
{
    return stepOnce(m_iterator, *this);
}

rt::Ref<ZYLIterator<std::vector<NumberValue>>> TypedArrayEntriesIterator::valueIterator() const
{
    return iteratorOver(pairsOf(m_arr));
}

rt::Ref<ZYLIteratorResult<std::vector<NumberValue>>> TypedArrayEntriesIterator::next()
{
    return stepOnce(m_iterator, *this);
}

rt::Ref<ZYLIterator<NumberValue>> ZYLTypedArrayKeysIterator::valueIterator() const
{
    return iteratorOver(indicesTo(m_length));
}

rt::Ref<ZYLIteratorResult<NumberValue>> ZYLTypedArrayKeysIterator::next()
{
    return stepOnce(m_iterator, *this);
}

rt::Ref<TypedArray> TypedArray::makeLike(long count) const
{
    return make(count);
}

rt::Ref<TypedArray> TypedArray::makeLike(std::span<const NumberValue> values) const
{
    return make(values);
}

rt::Ref<TypedArray> TypedArray::makeLike(const IntegerList& values) const
{
    return std::visit([](const auto& l) { return make(l); }, values);
}

rt::Ref<TypedArray> TypedArray::makeLike(const FloatingList& values) const
{
    return std::visit([](const auto& l) { return make(l); }, values);
}

namespace {

rt::Ref<NSNumber> classBytesPerElementOf(rt::Class*)
{
    return TypedArray::BYTES_PER_ELEMENT().toObject();
}

// By the instance's own class, which every array overrides.
rt::Ref<NSNumber> bytesPerElementOf(TypedArray* self)
{
    return NumberValue(self->elementSize()).toObject();
}

} // namespace

} // namespace zyl

RT_IMPLEMENT(zyl::TypedArray)
{
    cls.method<&zyl::TypedArray::toJSValueIn>("toJSValueIn:");
    cls.method<&zyl::TypedArray::description>("description");
    cls.classMethod<&zyl::classBytesPerElementOf>("BYTES_PER_ELEMENT");
    cls.method<&zyl::bytesPerElementOf>("BYTES_PER_ELEMENT");
}

RT_IMPLEMENT(zyl::TypedIntArray) { }

RT_IMPLEMENT(zyl::TypedBigIntArray) { }
