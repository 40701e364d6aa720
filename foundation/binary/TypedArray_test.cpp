#include "foundation/binary/TypedArray.h"

#include "foundation/binary/BinaryTesting.h"
#include "foundation/binary/TypedArrays.h"
#include "foundation/stdlib/NumberOperators.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zyl;
using zyl::testing::ErrorLog;

namespace {

template <class A> rt::Ref<A> of(std::vector<int> values)
{
    return A::make(values);
}

std::vector<long> integers(const std::vector<NumberValue>& values)
{
    std::vector<long> out;
    for (const auto& v : values)
        out.push_back(v.integerValue());
    return out;
}

template <class T, class It> std::vector<T> drain(It& iterator)
{
    std::vector<T> out;
    for (auto step = iterator.next(); !step->done(); step = iterator.next())
        out.push_back(*step->value());
    return out;
}

} // namespace

TEST(TypedArray, StorageAndTheBaseClass)
{
    ErrorLog log;
    auto array = Int16Array::make(3L);
    EXPECT_EQ(array->buffer()->length(), 6);
    EXPECT_EQ(array->byteLength(), 6);
    EXPECT_EQ(array->byteOffset(), 0);
    EXPECT_EQ(array->length(), 3);
    EXPECT_EQ(array->toString(), "0,0,0");
    EXPECT_FALSE(array->isDouble());
    EXPECT_TRUE(Float32Array::make(1L)->isDouble());

    auto empty = Int16Array::make(std::vector<NumberValue> {});
    EXPECT_EQ(empty->length(), 0);
    EXPECT_EQ(empty->description(), "[]");

    // The base class stores a signed byte per element.
    auto base = TypedArray::make(2L);
    base->subscript(0L, NumberValue(300L));
    EXPECT_EQ(base->subscript(0L)->integerValue(), 44);
    base->subscript(NumberValue(1L), NumberValue(200L));
    EXPECT_EQ(base->subscript(NumberValue(1L))->integerValue(), -56);
    EXPECT_EQ(base->description(), "[]");
    log.expectNone();
    EXPECT_FALSE(base->subscript(2L));
    base->subscript(2L, NumberValue(1L));
    log.expect({ "Index out of bounds in []", "Index out of bounds in []" });

    // The base's window records offset and length and views the whole buffer.
    auto window = TypedArray::make(ArrayBuffer::make(16L), NumberValue(4L));
    EXPECT_EQ(window->byteOffset(), 4);
    EXPECT_EQ(window->byteLength(), 12);
    EXPECT_EQ(window->length(), 16);
    EXPECT_EQ(window->view()->limit(), 16);
    auto concrete = Int16Array::make(ArrayBuffer::make(16L), NumberValue(4L), NumberValue(8L));
    EXPECT_EQ(concrete->byteOffset(), 0);
    EXPECT_EQ(concrete->byteLength(), 16);
    EXPECT_EQ(concrete->view()->limit(), 8);

    // The base's list initialisers size the storage and store none of the values.
    for (const auto& listed :
        { TypedArray::make(std::vector<NumberValue> { NumberValue(5L), NumberValue(6L) }),
            TypedArray::make(std::vector<int> { 5, 6 }), TypedArray::make(std::vector<double> { 5, 6 }) }) {
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->byteLength(), 2);
        EXPECT_EQ(*listed->subscript(1L), NumberValue(static_cast<signed char>(0)));
    }
}

// The runtime can allocate an array that no initialiser has given storage; asking it for what the
// runtime offers must not reach for memory it does not have.
TEST(TypedArray, AllocatedWithoutStorage)
{
    for (const char* name : { "TypedArray", "Int16Array", "Float32Array", "BigUint64Array" }) {
        rt::Id allocated = rt::classFromString(name)->alloc();
        rt::Id answer = rt::send<rt::Id>(allocated, rt::sel("description"));
        auto* description = dynamic_cast<NSString*>(answer.get());
        ASSERT_TRUE(description) << name;
        EXPECT_EQ(description->utf8(), "[]") << name;
        EXPECT_FALSE(rt::send<rt::Id>(allocated, rt::sel("toJSValueIn:"), rt::Id(rt::make<JSContext>())))
            << name;
        EXPECT_EQ(dynamic_cast<TypedArray*>(allocated.get())->tologJSON()->count(), 3u) << name;
    }
}

TEST(TypedArray, BytesPerElementThroughTheRuntime)
{
    auto bytesOf = [](const auto& receiver) {
        rt::Id answer = rt::send<rt::Id>(receiver, rt::sel("BYTES_PER_ELEMENT"));
        auto* number = dynamic_cast<NSNumber*>(answer.get());
        return number ? number->longLongValue() : -1;
    };
    EXPECT_EQ(bytesOf(TypedArray::staticClass()), 1);
    EXPECT_EQ(bytesOf(TypedArray::make(1L)), 1);
    EXPECT_EQ(bytesOf(Int16Array::staticClass()), 2);
    EXPECT_EQ(bytesOf(Float32Array::staticClass()), 4);
    EXPECT_EQ(bytesOf(BigUint64Array::staticClass()), 8);
    // An instance answers by its own class, also where it is held as the base.
    rt::Ref<TypedArray> held = Float64Array::make(1L);
    EXPECT_EQ(bytesOf(held), 8);
    EXPECT_EQ(bytesOf(Uint8ClampedArray::make(1L)), 1);
}

TEST(TypedArray, DescriptionsAndConsoleDescriptor)
{
    EXPECT_EQ(of<Int16Array>({ 1, -2 })->description(), "[1, -2]");
    EXPECT_EQ(Float64Array::make(std::vector<double> { 1, 2.5, -0.0, NAN, INFINITY, -INFINITY, 1e21 })
                  ->description(),
        "[1.0, 2.5, -0.0, nan, inf, -inf, 1e+21]");
    EXPECT_EQ(Float32Array::make(std::vector<float> { 0.1f, 16777216 })->description(), "[0.1, 16777216.0]");
    EXPECT_EQ(BigUint64Array::make(std::vector<long long> { -1 })->description(), "[18446744073709551615]");

    auto descriptor = of<Int16Array>({ 1, 2 })->tologJSON();
    auto text = [](const rt::Id& object) { return object ? object->describe() : std::string("<nil>"); };
    EXPECT_EQ(text(descriptor->objectForKey("type")), "object");
    EXPECT_EQ(text(descriptor->objectForKey("className")), "Int16Array");
    auto value = rt::Ref<NSDictionary>(dynamic_cast<NSDictionary*>(descriptor->objectForKey("value").get()));
    ASSERT_TRUE(value);
    auto properties = rt::Ref<NSArray>(dynamic_cast<NSArray*>(value->objectForKey("properties").get()));
    ASSERT_TRUE(properties);
    ASSERT_EQ(properties->count(), 2u);
    auto second = rt::Ref<NSDictionary>(dynamic_cast<NSDictionary*>(properties->objectAtIndex(1).get()));
    EXPECT_EQ(text(second->objectForKey("name")), "1");
    EXPECT_EQ(text(second->objectForKey("value")), "2");
    EXPECT_EQ(text(second->objectForKey("type")), "Int16");
    EXPECT_EQ(text(second->objectForKey("subType")), "number");

    // The console describes a typed array by its own descriptor.
    zyl::testing::BasePackage basePackage;
    ConsoleCapture capture;
    console::log(rt::Ref<TypedArray>(Float32Array::make(std::vector<float> { 2.5f })));
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_NE(capture.entries()[0].record.find("Float32Array"), std::string::npos)
        << capture.entries()[0].record;
}

// The operations every array shares, through the base class.
TEST(TypedArray, SharedOperations)
{
    ErrorLog log;
    rt::Ref<TypedArray> three = of<Int16Array>({ 1, 2, 3 });
    EXPECT_EQ(three->at(-1)->integerValue(), 3);
    EXPECT_FALSE(three->at(-4));
    EXPECT_FALSE(three->at(3));

    struct Copy {
        long target, start;
        std::optional<long> end;
        const char* result;
    };
    for (const auto& c : { Copy { 0, 3, std::nullopt, "4,5,3,4,5" }, Copy { 1, 0, 3, "1,1,2,3,5" },
             Copy { -2, 0, std::nullopt, "1,2,3,1,2" }, Copy { 9, 0, std::nullopt, "1,2,3,4,5" },
             Copy { 0, 4, 2, "1,2,3,4,5" } }) {
        rt::Ref<TypedArray> five = of<Int32Array>({ 1, 2, 3, 4, 5 });
        five->copyWithin(NumberValue(c.target), NumberValue(c.start),
            c.end ? std::optional<NumberValue>(NumberValue(*c.end)) : std::nullopt);
        EXPECT_EQ(five->toString(), c.result) << c.target << " " << c.start;
    }

    rt::Ref<TypedArray> empty = Int16Array::make(0L);
    EXPECT_TRUE(empty->every([](NumberValue) { return false; }));
    EXPECT_FALSE(empty->some([](NumberValue) { return true; }));
    EXPECT_FALSE(empty->reduceRight([](NumberValue a, NumberValue) { return a; }));
    EXPECT_EQ(empty->reduce([](NumberValue a, NumberValue) { return a; }, NumberValue(5L)).integerValue(), 5);

    rt::Ref<TypedArray> five = of<Int8Array>({ 1, 2, 3, 4, 5 });
    five->fill(NumberValue(7L), NumberValue(-2L));
    EXPECT_EQ(five->toString(), "1,2,3,7,7");
    five->fill(NumberValue(9L), NumberValue(10L));
    EXPECT_EQ(five->toString(), "1,2,3,7,7");

    rt::Ref<TypedArray> twos = of<Uint16Array>({ 2, 1, 2 });
    EXPECT_EQ(twos->indexOf(NumberValue(2L), NumberValue(-1L)).integerValue(), 2);
    EXPECT_EQ(twos->indexOf(NumberValue(2L), NumberValue(3L)).integerValue(), -1);
    EXPECT_EQ(twos->indexOf(NumberValue(2.0)).integerValue(), 0);
    EXPECT_TRUE(twos->includes(NumberValue(1L), 1L));
    EXPECT_FALSE(Float64Array::make(std::vector<double> { NAN })->includes(NumberValue(NAN)));
    EXPECT_TRUE(Float64Array::make(std::vector<double> { -0.0 })->includes(NumberValue(0.0)));
    EXPECT_EQ(twos->findIndex([](NumberValue v) { return v.integerValue() > 2; }).integerValue(), -1);
    EXPECT_EQ(
        twos->find([](NumberValue, NumberValue i) { return i.integerValue() == 1; })->integerValue(), 1);

    // map and filter make the receiver's class; map stores through the element setter.
    rt::Ref<TypedArray> mapped = three->map([](NumberValue) { return NumberValue(70000L); });
    EXPECT_EQ(mapped->className(), "Int16Array");
    EXPECT_EQ(mapped->toString(), "4464,4464,4464");
    EXPECT_EQ(
        three->filter([](NumberValue v, NumberValue) { return v.integerValue() != 2; })->toString(), "1,3");
    EXPECT_EQ(
        three->reduce([](NumberValue a, NumberValue v, NumberValue i) { return a + v + i; })->integerValue(),
        1 + 2 + 1 + 3 + 2);

    rt::Ref<TypedArray> four = of<Int16Array>({ 1, 2, 3, 4 });
    auto slice = four->slice(NumberValue(1L), NumberValue(-1L));
    EXPECT_EQ(slice->className(), "Int16Array");
    EXPECT_EQ(slice->toString(), "2,3");
    slice->subscript(0L, NumberValue(9L));
    EXPECT_EQ(four->toString(), "1,2,3,4");
    auto sub = four->subarray(NumberValue(1L), NumberValue(-1L));
    EXPECT_EQ(sub->toString(), "2,3");
    EXPECT_NE(sub->buffer(), four->buffer());
    EXPECT_EQ(four->slice(5L)->length(), 0);

    EXPECT_EQ(Float32Array::make(std::vector<float> { 1, 2.5f })->toString(), "1,2.5");
    EXPECT_EQ(of<Int32Array>({ -1, 2 })->toString(), "-1,2");
    auto counters = of<Uint8Array>({ 250, 1 });
    counters->update(0, [](const NumberValue& v) { return v + NumberValue(10L); });
    counters->update(NumberValue(1L), [](const NumberValue& v) { return v + NumberValue(2L); });
    EXPECT_EQ(counters->toString(), "4,3");
    log.expectNone();
    counters->update(NumberValue(2L), [](const NumberValue& v) { return v; });
    log.expect({ "Index out of bounds in [4, 3]" });
}

TEST(TypedArray, Iterators)
{
    auto array = of<Int16Array>({ 7, 8, 9 });
    auto keys = array->keys();
    EXPECT_EQ(integers(drain<NumberValue>(*keys)), (std::vector<long> { 0, 1, 2 }));
    EXPECT_TRUE(keys->next()->done());

    auto entries = array->entries();
    auto pairs = drain<std::vector<NumberValue>>(*entries);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(integers(pairs[2]), (std::vector<long> { 2, 9 }));

    auto values = array->values();
    array->subscript(0L, NumberValue(1L));
    // Twice through valueIterator, once through next().
    for (int round = 0; round < 2; ++round) {
        std::vector<long> seen;
        for (const NumberValue& v : values->valueSequence())
            seen.push_back(v.integerValue());
        EXPECT_EQ(seen, (std::vector<long> { 7, 8, 9 }));
    }
    EXPECT_EQ(integers(drain<NumberValue>(*values)), (std::vector<long> { 7, 8, 9 }));
    EXPECT_TRUE(values->next()->done());

    // For-of over the array itself takes a fresh snapshot each time; float arrays give doubles.
    std::vector<long> seen;
    for (const NumberValue& v : array->valueSequence())
        seen.push_back(v.integerValue());
    EXPECT_EQ(seen, (std::vector<long> { 1, 8, 9 }));
    auto floats = Float32Array::make(std::vector<float> { 0.5f });
    EXPECT_EQ(floats->valueIterator()->next()->type(), NumberValue::Type::Double);
    EXPECT_EQ(
        BigUint64Array::make(std::vector<long long> { -1 })->valueIterator()->next()->unsignedLongLongValue(),
        18446744073709551615ull);

    // from() walks any for-of iterable.
    EXPECT_EQ(Int32Array::from(*array)->join(","), "1,8,9");
    EXPECT_EQ(Int32Array::from(*array->keys(),
                  [](const NumberValue& key, const NumberValue& index) { return key + index; })
                  ->join(","),
        "0,2,4");
}

// The unboxed numbers that callbacks receive follow the same arithmetic as the number objects.
TEST(NumberValue, ArithmeticAgreesWithNumberObjects)
{
    struct Case {
        NumberValue a, b;
        const char* what;
    } cases[] = {
        { NumberValue(3), NumberValue(short { 4 }), "small integers" },
        { NumberValue(9223372036854775807LL), NumberValue(1), "signed overflow" },
        { NumberValue(18446744073709551615ULL), NumberValue(1), "unsigned beyond the signed range" },
        { NumberValue(5ULL), NumberValue(7), "small unsigned" },
        { NumberValue(1.5f), NumberValue(2), "float and integer" },
        { NumberValue(true), NumberValue(1), "boolean and integer" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto objects = [&](auto op) { return op(c.a.toObject(), c.b.toObject()); };
        const auto values = [&](auto op) { return op(c.a, c.b); };
        const auto same = [](const NumberValue& value, const Number& object) {
            EXPECT_EQ(value.isInteger(), numberKind(*object) == NumberKind::Int);
            EXPECT_EQ(value.doubleValue(), object->doubleValue());
        };
        const auto plus = [](const auto& x, const auto& y) { return x + y; };
        const auto minus = [](const auto& x, const auto& y) { return x - y; };
        const auto times = [](const auto& x, const auto& y) { return x * y; };
        same(values(plus), objects(plus));
        same(values(minus), objects(minus));
        same(values(times), objects(times));
    }
    EXPECT_EQ(NumberValue(6).dividedBy(3), NumberValue(2L));
    EXPECT_EQ(NumberValue(7).dividedBy(2), NumberValue(3.5));
}
