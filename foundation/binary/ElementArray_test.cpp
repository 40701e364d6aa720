#include "foundation/binary/TypedArrays.h"

#include "foundation/binary/BinaryTesting.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>

using namespace zyl;
using zyl::testing::ErrorLog;
using zyl::testing::hexBytes;
using zyl::testing::jsNumber;

namespace {

std::string hexOf(const TypedArray& array)
{
    return hexBytes(array.view()->_buffer_internal(), static_cast<size_t>(array.view()->limit()));
}

template <class A> std::vector<NumberValue> numbersOf(const A& array)
{
    std::vector<NumberValue> out;
    for (long i = 0; i < array.length(); ++i)
        out.push_back(*array.subscript(i));
    return out;
}

template <class A> std::string textOf(const A& array)
{
    return array.join(",");
}

const std::vector<double> kNumbers = { 0, -0.0, 0.5, -0.5, 1.5, 2.5, -1.5, -2.5, 1.9, -1.9, 127.5, 254.5,
    255.4, 255.5, 255.9, 256, 300.7, -1, -256.5, 32767, 32768, 65535, 65536, 70000.5, -32769, 2147483647,
    2147483648.0, 4294967295.0, 4294967296.0, 4294967297.0, -2147483649.0, 1e20, -1e20, 9007199254740993.0,
    9223372036854775808.0, 18446744073709551616.0, 1e39, 1.0 / 3, 3.141592653589793, 0.1, 0.0078125,
    -0.0078125, 0.0000005, 0.0000006, 1.0000004, 1.23456789, 3.4028235677973366e38, 1e-46, 5e-324,
    std::nan(""), INFINITY, -INFINITY };

struct ClassCase {
    const char* name;
    std::function<rt::Ref<TypedArray>(const std::vector<NumberValue>&)> fromNumbers;
    std::function<rt::Ref<TypedArray>(long)> ofCount;
};

template <class A> ClassCase classCase(const char* name)
{
    return { name, [](const std::vector<NumberValue>& v) -> rt::Ref<TypedArray> { return A::make(v); },
        [](long n) -> rt::Ref<TypedArray> { return A::make(n); } };
}

const std::vector<ClassCase>& allClasses()
{
#define ZYL_CLASS_CASE(Name, ...) classCase<Name>(#Name),
    static const std::vector<ClassCase> classes = { ZYL_TYPED_ARRAYS(ZYL_CLASS_CASE) };
#undef ZYL_CLASS_CASE
    return classes;
}

// How a script number becomes an element in Node for each class; the 64-bit arrays take the
// number's truncated integer (what they store), since a script cannot hand them a plain number.
const char* kNodeConversions = R"JS(
const toBig = v => Number.isFinite(v) ? BigInt(Math.trunc(v)) : 0n;
const conv = {
  BigInt64Array: v => BigInt.asIntN(64, toBig(v)),
  BigUint64Array: v => BigInt.asUintN(64, toBig(v)),
};
const asElement = (name, v) => conv[name] ? conv[name](v) : v;
// Float32Array's six-decimal rounding of numbers that arrive as 64-bit values.
const quantise = v => {
  if (!Number.isFinite(v)) return v;
  const f = Math.fround(v);
  if (!Number.isFinite(f)) return f;
  const p = f * 1e6, r = Math.sign(p) * Math.round(Math.abs(p)), q = r / 1e6;
  return Math.fround(q === 0 ? 0 : q);
};
)JS";

std::string jsList(const std::vector<double>& values)
{
    std::string text = "[";
    for (double v : values)
        text += jsNumber(v) + ",";
    return text + "]";
}

} // namespace

// Every path by which a number becomes an element, for every class, against Node.
TEST(ElementArray, NumberConversionsMatchNode)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    std::string script = std::string(zyl::testing::kNodePrelude) + kNodeConversions
        + "const values = " + jsList(kNumbers) + ";\n";
    script += R"JS(
for (const name of ['Int8Array','Uint8Array','Uint8ClampedArray','Int16Array','Uint16Array','Int32Array','Uint32Array','Float32Array','Float64Array','BigInt64Array','BigUint64Array']) {
  const T = globalThis[name];
  const assigned = new T(values.length);
  values.forEach((v, i) => assigned[i] = asElement(name, v));
  const listed = new T(values.map(v => asElement(name, name === 'Float32Array' ? quantise(v) : v)));
  const fromDoubles = name.startsWith('Big') ? listed : new T(new Float64Array(values).map(v => name === 'Float32Array' ? quantise(v) : v));
  console.log([hex(assigned), hex(listed), hex(fromDoubles)].join(' '));
}
)JS";
    auto lines = zyl::testing::runNode(script);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), allClasses().size());

    std::vector<NumberValue> numbers(kNumbers.begin(), kNumbers.end());
    auto doubles = Float64Array::make(kNumbers);
    size_t line = 0;
    for (const auto& c : allClasses()) {
        auto assigned = c.ofCount(static_cast<long>(numbers.size()));
        for (size_t i = 0; i < numbers.size(); ++i)
            assigned->subscript(static_cast<long>(i), numbers[i]);
        auto listed = c.fromNumbers(numbers);
        auto set = c.ofCount(static_cast<long>(numbers.size()));
        set->set(*doubles, NumberValue(0L));
        std::string ours = hexOf(*assigned) + " " + hexOf(*listed) + " " + hexOf(*set);
        EXPECT_EQ(ours, (*lines)[line++]) << c.name;
    }
}

TEST(ElementArray, IntegerConversionsKeepTheLowBits)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    const std::vector<long long> integers
        = { 0, 1, -1, 127, 128, -129, 255, 256, 32767, 32768, 65535, 65536, 70000, -32769, 2147483647,
              2147483648LL, 4294967295LL, 4294967297LL, -2147483649LL, (1LL << 53) - 1, -(1LL << 53) + 1 };
    std::string script = std::string(zyl::testing::kNodePrelude) + "const ints = [";
    for (long long v : integers)
        script += std::to_string(v) + ",";
    script += R"JS(];
for (const name of ['Int8Array','Uint8Array','Uint8ClampedArray','Int16Array','Uint16Array','Int32Array','Uint32Array','Float32Array','Float64Array','BigInt64Array','BigUint64Array'])
  console.log(hex(new globalThis[name](name.startsWith('Big') ? ints.map(BigInt) : ints)));
)JS";
    auto lines = zyl::testing::runNode(script);
    ASSERT_TRUE(lines);
    std::vector<std::string> ours = { hexOf(*Int8Array::make(integers)), hexOf(*Uint8Array::make(integers)),
        hexOf(*Uint8ClampedArray::make(integers)), hexOf(*Int16Array::make(integers)),
        hexOf(*Uint16Array::make(integers)), hexOf(*Int32Array::make(integers)),
        hexOf(*Uint32Array::make(integers)), hexOf(*Float32Array::make(integers)),
        hexOf(*Float64Array::make(integers)), hexOf(*BigInt64Array::make(integers)),
        hexOf(*BigUint64Array::make(integers)) };
    EXPECT_EQ(ours, *lines);

    // Integers of other widths, and the 64-bit values no double holds.
    EXPECT_EQ(numbersOf(*Int16Array::make(std::vector<uint32_t> { 70000 }))[0].shortValue(), 4464);
    EXPECT_EQ(numbersOf(*Uint32Array::make(std::vector<int8_t> { -1 }))[0].unsignedIntValue(), 4294967295u);
    EXPECT_EQ(numbersOf(*Uint8Array::make(std::vector<short> { -1, -129 }))[1].unsignedCharValue(), 127);
    auto big = BigUint64Array::make(std::vector<long long> { -1 });
    EXPECT_EQ(big->join(","), "18446744073709551615");
    EXPECT_EQ(BigInt64Array::make(*big)->join(","), "-1");
    EXPECT_EQ(
        Float64Array::make(std::vector<long long> { 9007199254740993LL })->join(","), "9007199254740992");
    EXPECT_EQ(Float32Array::make(std::vector<int> { 16777217, -3 })->join(","), "16777216,-3");

    // A wider float holds integers a double would round; their low bits are kept exactly.
    if constexpr (std::numeric_limits<long double>::digits >= 64) {
        const std::vector<long double> wide = { 9223372036854775809.0L, -9223372036854775809.0L,
            18446744073709551615.0L, 18446744073709551618.0L };
        EXPECT_EQ(Int16Array::make(wide)->join(","), "1,-1,-1,2");
        EXPECT_EQ(Uint32Array::make(wide)->join(","), "1,4294967295,4294967295,2");
        EXPECT_EQ(BigUint64Array::make(wide)->join(","),
            "9223372036854775809,9223372036854775807,18446744073709551615,2");
    }
}

TEST(ElementArray, SpecialCases)
{
    ErrorLog log;
    // 64-bit elements exact through the setter and the element lists; through a double otherwise.
    auto unsignedBig = BigUint64Array::make(2L);
    unsignedBig->subscript(0L, NumberValue(18446744073709551615ull));
    EXPECT_EQ(unsignedBig->subscript(0L)->unsignedLongLongValue(), 18446744073709551615ull);
    EXPECT_EQ(unsignedBig->filter([](NumberValue) { return true; })->join(","), "0,0");
    EXPECT_EQ(
        BigUint64Array::make(std::vector<NumberValue> { NumberValue(-1L), NumberValue(1.9) })->join(","),
        "18446744073709551615,1");
    EXPECT_EQ(BigInt64Array::make(std::vector<NumberValue> { NumberValue(9223372036854775808.0) })->join(","),
        "-9223372036854775808");
    EXPECT_EQ(
        Int32Array::make(*BigInt64Array::make(std::vector<long long> { 4294967297LL }))->join(","), "1");
    auto bytes = BigInt64Array::make(2L);
    bytes->subscript(0L, NumberValue(0x0102030405060708LL));
    EXPECT_EQ(hexOf(*bytes).substr(0, 16), "0807060504030201");

    // Float64Array saturates infinities only from lists of other floating types.
    auto saturated = Float64Array::make(std::vector<long double> { INFINITY, -INFINITY, NAN });
    EXPECT_EQ(saturated->subscript(0L)->doubleValue(), std::numeric_limits<double>::max());
    EXPECT_EQ(saturated->subscript(1L)->doubleValue(), -std::numeric_limits<double>::max());
    EXPECT_TRUE(std::isnan(saturated->subscript(2L)->doubleValue()));
    EXPECT_EQ(
        Float64Array::make(std::vector<float> { 0.1f })->subscript(0L)->doubleValue(), 0.10000000149011612);

    // Float32Array: 32-bit floats and the setter are not rounded to six decimals.
    auto floats = Float32Array::make(std::vector<float> { 1.0f / 3, -0.0f });
    EXPECT_EQ(floats->subscript(0L)->floatValue(), 1.0f / 3);
    EXPECT_TRUE(std::signbit(floats->subscript(1L)->floatValue()));
    floats->subscript(0L, NumberValue(1.0 / 3));
    EXPECT_EQ(floats->subscript(0L)->floatValue(), 1.0f / 3);
    EXPECT_EQ(floats->filter([](NumberValue) { return true; })->subscript(0L)->floatValue(), 0.333333f);
    EXPECT_EQ(
        Float32Array::make(*Float64Array::make(std::vector<double> { M_PI }))->subscript(0L)->floatValue(),
        3.141593f);
    EXPECT_FALSE(std::signbit(
        Float32Array::make(std::vector<NumberValue> { NumberValue(-0.0) })->subscript(0L)->floatValue()));

    // Uint8ClampedArray is not a Uint8Array.
    auto clamped = Uint8ClampedArray::make(3L);
    EXPECT_EQ(dynamic_cast<Uint8Array*>(static_cast<TypedArray*>(clamped.get())), nullptr);
    EXPECT_EQ(clamped->map([](NumberValue) { return NumberValue(1000L); })->join(","), "255,255,255");
    auto source = Float32Array::make(std::vector<float> { 2.5f, -7, 999 });
    clamped->set(*source, NumberValue(0L));
    EXPECT_EQ(clamped->join(","), "2,0,255");
    auto wrapped = Uint8Array::make(3L);
    wrapped->set(*source, NumberValue(0L));
    EXPECT_EQ(wrapped->join(","), "2,249,231");
    std::vector<long> indices;
    Uint8ClampedArray::make(std::vector<int> { 1, 2, 3 })
        ->reduce([&](NumberValue a, NumberValue, long i, Uint8ClampedArray&) {
            indices.push_back(i);
            return a;
        });
    EXPECT_EQ(indices, (std::vector<long> { 1, 2 }));

    EXPECT_EQ(Int16Array::BYTES_PER_ELEMENT().integerValue(), 2);
    EXPECT_EQ(Uint8ClampedArray::BYTES_PER_ELEMENT().integerValue(), 1);
    EXPECT_EQ(BigUint64Array::make(1L)->elementSize(), 8);
    log.expectNone();
}

TEST(ElementArray, ItemsOfOfAndFrom)
{
    struct Case {
        std::string name;
        rt::Ref<TypedArray> made;
        std::string expected;
    };
    std::vector<Case> cases = {
        { "Int16 of", Int16Array::of(3.7, Any(), Any("abc"), Any("12ab"), 65537, Any::array({ Any(1) })),
            "3,0,0,12,1,0" },
        { "Int32 of", Int32Array::of(Any("12"), 3.9, true, Any(), Any::dictionary()), "12,3,1,0,0" },
        { "Uint8 of", Uint8Array::of(300, -1, 2.5, Any("12ab"), Any()), "44,255,2,12,0" },
        { "Uint8Clamped of", Uint8ClampedArray::of(300, -1, 2.5, Any("12ab"), Any()), "255,0,2,12,0" },
        { "Float32 of", Float32Array::of(0.1234565, 7, Any("2.5x"), Any()), "0.123457,7,2.5,0" },
        { "Float64 of", Float64Array::of(Any(" 1e3z"), 0.5f, Any("-.5")), "1000,0.5,-0.5" },
        { "of nothing", Int16Array::of(), "" },
        { "from with index",
            Int16Array::from(
                std::vector<int> { 1, 2 }, [](int v, const NumberValue& i) { return NumberValue(v) + i; }),
            "1,3" },
        { "from a dictionary",
            Int16Array::from(Any::dictionary({ { Any("a"), Any(5) }, { Any("b"), Any(6) } })), "0,0" },
        { "from a dictionary, mapped",
            Int16Array::from(Any::dictionary({ { Any("a"), Any(5) }, { Any("b"), Any(6) } }),
                [](const Any& entry, const NumberValue&) { return entry.arrayStorage()->items[1]; }),
            "5,6" },
        { "BigUint64 of", BigUint64Array::of(-1, Any("7")), "18446744073709551615,7" },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.made) << c.name;
        EXPECT_EQ(c.made->toString(), c.expected) << c.name;
    }
    std::vector<NumberValue> indices;
    Int16Array::from(std::vector<int> { 5, 6, 7 }, [&](int, const NumberValue& i) {
        indices.push_back(i);
        return Any();
    });
    EXPECT_EQ(indices, (std::vector<NumberValue> { NumberValue(0L), NumberValue(1L), NumberValue(2L) }));
}

TEST(ElementArray, ElementAccessOutOfRange)
{
    ErrorLog log;
    auto array = Int32Array::make(std::vector<int> { 1, 2, 3 });
    EXPECT_FALSE(array->subscript(3L));
    EXPECT_FALSE(array->subscript(-1L));
    log.expect({ "Index out of bounds in [1, 2, 3]", "Index out of bounds in [1, 2, 3]" });
    array->subscript(3L, NumberValue(9L));
    array->subscript(NumberValue(-1L), NumberValue(9L));
    array->subscript(NumberValue(1e300), NumberValue(9L));
    log.expect({ "Index out of bounds", "Index out of bounds", "Index out of bounds" });
    EXPECT_EQ(array->join(","), "1,2,3");
    array->subscript(0L, NumberValue(7.9));
    array->subscript(1L, NumberValue(-7.9));
    EXPECT_EQ(array->join(","), "7,-7,3");

    // An array over a window: `length` counts the whole buffer, the view only the window.
    auto buffer = ArrayBuffer::make(16L);
    buffer->buffer()[4] = 1;
    auto window = Int32Array::make(buffer, NumberValue(4L));
    EXPECT_EQ(window->length(), 4);
    EXPECT_EQ(window->subscript(0L)->intValue(), 1);
    EXPECT_FALSE(window->subscript(3L));
    log.expect({ "Offset out of bounds" });
    EXPECT_EQ(window->join(","), "");
    log.expect({ "Offset or count out of bounds" });
    window->fill(NumberValue(5L));
    log.expect({ "Offset out of bounds" });
    EXPECT_EQ(hexBytes(buffer->buffer(), 16), "00000000050000000500000005000000");
    EXPECT_FALSE(Int32Array::make(buffer, NumberValue(20L)));
    log.expect({ "Invalid byteOffset", "Invalid byteLength" });
    EXPECT_FALSE(Int16Array::make(-1L));
    EXPECT_FALSE(Float64Array::make(std::numeric_limits<long>::max() / 4));
    log.expect({ "Invalid byteLength", "Invalid byteLength" });
}

// set, subarray, slice, copyWithin and fill with every kind of bound, against Node; a bound Node
// refuses with a RangeError is one this library logs and refuses.
TEST(ElementArray, BoundsMatchNode)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    struct Op {
        std::string js;
        std::function<rt::Ref<TypedArray>(Int16Array&)> run;
    };
    auto N = [](double v) { return NumberValue(v); };
    std::vector<Op> ops;
    for (long offset : { -1L, 0L, 1L, 6L, 7L, 8L, 9L }) {
        ops.push_back(
            { "a.set([300, -2], " + std::to_string(offset) + ")", [=](Int16Array& a) {
                 a.set(std::vector<NumberValue> { NumberValue(300L), NumberValue(-2L) }, NumberValue(offset));
                 return rt::Ref<TypedArray>();
             } });
        ops.push_back(
            { "a.set(new Float32Array([2.75, -2.75]), " + std::to_string(offset) + ")", [=](Int16Array& a) {
                 a.set(*Float32Array::make(std::vector<float> { 2.75f, -2.75f }), NumberValue(offset));
                 return rt::Ref<TypedArray>();
             } });
    }
    ops.push_back({ "a.set([], 8)", [](Int16Array& a) {
                       a.set(std::vector<NumberValue> {}, NumberValue(8L));
                       return rt::Ref<TypedArray>();
                   } });
    ops.push_back({ "a.set(a, 0)", [](Int16Array& a) {
                       a.set(a, NumberValue(0L));
                       return rt::Ref<TypedArray>();
                   } });
    ops.push_back({ "a.set(a.subarray(2, 5), 0)", [](Int16Array& a) {
                       a.set(*a.subarray(2L, 5L), NumberValue(0L));
                       return rt::Ref<TypedArray>();
                   } });
    const std::pair<long, long> ranges[]
        = { { 1, -1 }, { -3, 8 }, { 5, 2 }, { -20, 3 }, { 2, 100 }, { 8, 8 }, { 0, 0 }, { -1, -3 } };
    for (auto range : ranges) {
        long start = range.first, end = range.second;
        std::string args = std::to_string(start) + ", " + std::to_string(end);
        ops.push_back({ "a.slice(" + args + ")", [=](Int16Array& a) { return a.slice(N(start), N(end)); } });
        ops.push_back({ "a.subarray(" + args + ")", [=](Int16Array& a) { return a.subarray(start, end); } });
    }
    ops.push_back({ "a.slice(3)", [](Int16Array& a) { return a.slice(3L); } });
    ops.push_back({ "a.slice(-3)", [](Int16Array& a) { return a.slice(NumberValue(-3L)); } });
    const std::vector<std::vector<double>> copies = { { 0, 3 }, { 1, 0, 3 }, { -2, 0 }, { 5, 1 },
        { 0, -3, -1 }, { 10, 0 }, { -20, 2, 4 }, { 3, 3 }, { 2, 5, 1 }, { 0, 0, 8 } };
    for (const auto& c : copies) {
        std::string args
            = jsNumber(c[0]) + ", " + jsNumber(c[1]) + (c.size() > 2 ? ", " + jsNumber(c[2]) : "");
        ops.push_back({ "a.copyWithin(" + args + ")", [=](Int16Array& a) {
                           a.copyWithin(N(c[0]), N(c[1]),
                               c.size() > 2 ? std::optional<NumberValue>(N(c[2])) : std::nullopt);
                           return rt::Ref<TypedArray>();
                       } });
    }
    const std::vector<std::vector<double>> fills
        = { { 7, -2 }, { 7, 10 }, { 7, 2, 4 }, { 7, -20, 2 }, { 70000.5 }, { -1.5, 1, -1 }, { 7, 3, 1 } };
    for (const auto& f : fills) {
        std::string args = jsNumber(f[0]) + (f.size() > 1 ? ", " + jsNumber(f[1]) : "")
            + (f.size() > 2 ? ", " + jsNumber(f[2]) : "");
        ops.push_back({ "a.fill(" + args + ")", [=](Int16Array& a) {
                           if (f.size() == 1)
                               a.fill(N(f[0]));
                           else if (f.size() == 2)
                               a.fill(N(f[0]), N(f[1]));
                           else
                               a.fill(N(f[0]), N(f[1]), N(f[2]));
                           return rt::Ref<TypedArray>();
                       } });
    }
    const std::vector<int> start = { 1, -2, 3, 30000, -32768, 6, 7, 8 };
    std::string script = std::string(zyl::testing::kNodePrelude);
    for (const auto& op : ops)
        script += "{ const a = new Int16Array([1, -2, 3, 30000, -32768, 6, 7, 8]); let r; try { r = " + op.js
            + "; console.log(hex(a) + ' ' + (r === a || r === undefined ? '-' : hex(r))); } catch (e) { "
              "console.log(hex(a) + ' ' + e.name); } }\n";
    auto lines = zyl::testing::runNode(script);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), ops.size());
    for (size_t i = 0; i < ops.size(); ++i) {
        ConsoleCapture capture;
        auto a = Int16Array::make(start);
        auto result = ops[i].run(*a);
        std::string outcome = !capture.entries().empty() ? "RangeError" : result ? hexOf(*result) : "-";
        EXPECT_EQ(hexOf(*a) + " " + outcome, (*lines)[i]) << ops[i].js;
    }
}

TEST(ElementArray, SortAndJoinMatchNode)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    const std::vector<double> mixed = { 3, -1, 2.5, 1e10, -7.25, 0.1, 100, -100, 42, 1.5, 2.5, -1, 65535, 128,
        0.5, std::nan(""), INFINITY, -INFINITY, 7 };
    std::string script = std::string(zyl::testing::kNodePrelude) + "const mixed = " + jsList(mixed) + ";\n";
    script += R"JS(
const finite = mixed.filter(v => Number.isFinite(v));
for (const name of ['Int8Array','Uint8Array','Uint8ClampedArray','Int16Array','Uint16Array','Int32Array','Uint32Array','Float32Array','Float64Array']) {
  const T = globalThis[name];
  console.log(hex(new T(mixed).sort()) + ' ' + hex(new T(finite).sort((a, b) => a - b)) + ' ' + hex(new T(finite).sort((a, b) => b - a)) + ' ' + new T(finite).join(',') + ' ' + new T(finite).join(' | ') + ' ' + new T(finite).toString());
}
)JS";
    auto lines = zyl::testing::runNode(script);
    ASSERT_TRUE(lines);
    std::vector<double> finite;
    for (double v : mixed)
        if (std::isfinite(v))
            finite.push_back(v);
    std::vector<NumberValue> numbers(mixed.begin(), mixed.end());
    std::vector<NumberValue> finiteNumbers(finite.begin(), finite.end());
    size_t line = 0;
    auto check = [&]<class A>(const char* name) {
        // Values that compare equal under (a, b) => a - b are equal elements, so no order differs.
        auto sorted = A::make(numbers);
        sorted->sort();
        auto ascending = A::make(finiteNumbers);
        ascending->sort([](const NumberValue& a, const NumberValue& b) { return a - b; });
        auto descending = A::make(finiteNumbers);
        descending->sort([](const NumberValue& a, const NumberValue& b) {
            return (b - a).doubleValue() < 0 ? -1L : (b - a).doubleValue() > 0 ? 1L : 0L;
        });
        auto joined = A::make(finiteNumbers);
        std::string ours = hexOf(*sorted) + " " + hexOf(*ascending) + " " + hexOf(*descending) + " "
            + joined->join(",") + " " + joined->join(" | ") + " " + joined->toString();
        if (std::string(name) == "Float32Array") {
            // A 32-bit float is written as its own shortest text here, as the double it widens to in
            // script (a named difference below); compare the sorts only, on plain 32-bit values.
            auto plain = Float32Array::make(std::vector<float>(mixed.begin(), mixed.end()));
            plain->sort();
            auto expected = (*lines)[line++];
            EXPECT_EQ(hexOf(*plain), expected.substr(0, expected.find(' '))) << name;
            return;
        }
        EXPECT_EQ(ours, (*lines)[line++]) << name;
    };
    check.template operator()<Int8Array>("Int8Array");
    check.template operator()<Uint8Array>("Uint8Array");
    check.template operator()<Uint8ClampedArray>("Uint8ClampedArray");
    check.template operator()<Int16Array>("Int16Array");
    check.template operator()<Uint16Array>("Uint16Array");
    check.template operator()<Int32Array>("Int32Array");
    check.template operator()<Uint32Array>("Uint32Array");
    check.template operator()<Float32Array>("Float32Array");
    check.template operator()<Float64Array>("Float64Array");

    // 64-bit arrays against BigInt arrays.
    auto lines64 = zyl::testing::runNode(std::string(zyl::testing::kNodePrelude)
        + "for (const T of [BigInt64Array, BigUint64Array]) { const a = T.from([5n, -1n, "
          "18446744073709551615n, 0n, -9223372036854775808n, 7n].map(v => BigInt.asIntN(64, v))); "
          "console.log(hex(a.slice().sort()) + ' ' + a.join(',')); }");
    ASSERT_TRUE(lines64);
    std::vector<long long> values = { 5, -1, -1, 0, std::numeric_limits<long long>::min(), 7 };
    auto signed64 = BigInt64Array::make(values);
    auto unsigned64 = BigUint64Array::make(values);
    EXPECT_EQ(hexOf(BigInt64Array::make(values)->sort()) + " " + signed64->join(","), (*lines64)[0]);
    EXPECT_EQ(hexOf(BigUint64Array::make(values)->sort()) + " " + unsigned64->join(","), (*lines64)[1]);
}

// Long arrays sort by keys in passes; the order must be the stable ascending one, with zeros and
// NaNs kept in their earlier order.
TEST(ElementArray, LongSortsAreStableAscending)
{
    std::vector<double> values(20000);
    uint64_t state = 1;
    for (auto& v : values) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        switch (state >> 60) {
        case 0:
            v = 0.0;
            break;
        case 1:
            v = -0.0;
            break;
        case 2:
            v = std::bit_cast<double>(0x7ff8000000000000ull | (state >> 20));
            break;
        case 3:
            v = -INFINITY;
            break;
        default:
            v = std::bit_cast<double>(state);
            break;
        }
    }
    auto stableOrder = [](auto list) {
        std::stable_sort(list.begin(), list.end(),
            [](auto a, auto b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
        return list;
    };
    auto bitsOf = [](const auto& list) {
        std::vector<uint64_t> bits;
        for (auto v : list) {
            if constexpr (sizeof(v) == 8)
                bits.push_back(std::bit_cast<uint64_t>(v));
            else
                bits.push_back(std::bit_cast<uint32_t>(v));
        }
        return bits;
    };
    auto doubles = Float64Array::make(values);
    doubles->sort();
    EXPECT_EQ(bitsOf(*doubles->elements()), bitsOf(stableOrder(values)));
    std::vector<float> singles(values.begin(), values.end());
    auto floats = Float32Array::make(singles);
    floats->sort();
    EXPECT_EQ(bitsOf(*floats->elements()), bitsOf(stableOrder(singles)));

    std::vector<long long> integers;
    for (double v : values)
        integers.push_back(static_cast<long long>(std::bit_cast<uint64_t>(v)));
    auto check = [&]<class A>() {
        auto array = A::make(integers);
        auto expected = *array->elements();
        std::sort(expected.begin(), expected.end());
        array->sort();
        EXPECT_EQ(*array->elements(), expected);
    };
    check.template operator()<Int32Array>();
    check.template operator()<Uint32Array>();
    check.template operator()<BigInt64Array>();
    check.template operator()<BigUint64Array>();
    check.template operator()<Int16Array>();
    check.template operator()<Uint8Array>();
    // An unaligned window sorts through a copy.
    auto buffer = ArrayBuffer::make(8 * 5000 + 1);
    auto odd = Float64Array::make(buffer, NumberValue(1L));
    odd->set(std::vector<double>(values.begin(), values.begin() + 5000), NumberValue(0L));
    odd->sort();
    auto got = bitsOf(*odd->elements());
    auto want = bitsOf(stableOrder(std::vector<double>(values.begin(), values.begin() + 5000)));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << i;
}

TEST(ElementArray, CallbacksVisitInOrder)
{
    ErrorLog log;
    auto array = Int16Array::make(std::vector<int> { 1, 2, 3 });
    std::vector<long> visited;
    EXPECT_FALSE(array->every([&](NumberValue v, NumberValue i, Int16Array&) {
        visited.push_back(i.integerValue());
        return v.intValue() != 2;
    }));
    EXPECT_EQ(visited, (std::vector<long> { 0, 1 }));
    EXPECT_TRUE(array->some([](NumberValue v) { return v.intValue() == 3; }));
    EXPECT_EQ(array->find([](NumberValue v, NumberValue) { return v.intValue() > 1; })->intValue(), 2);
    EXPECT_EQ(array->findIndex([](NumberValue v) { return v.intValue() > 5; }).integerValue(), -1);
    EXPECT_EQ(
        array->findIndex([](NumberValue v) { return v.intValue() > 5; }).type(), NumberValue::Type::LongLong);
    EXPECT_EQ(array->map([](NumberValue) { return NumberValue(70000L); })->join(","), "4464,4464,4464");
    EXPECT_EQ(
        array->filter([](NumberValue v, NumberValue, Int16Array&) { return v.intValue() != 2; })->join(","),
        "1,3");
    visited.clear();
    EXPECT_EQ(array
                  ->reduceRight(
                      [&](NumberValue a, NumberValue v, NumberValue i) {
                          visited.push_back(i.integerValue());
                          return a + v;
                      },
                      NumberValue(10L))
                  .integerValue(),
        16);
    EXPECT_EQ(visited, (std::vector<long> { 2, 1, 0 }));
    EXPECT_EQ(Int16Array::make(std::vector<int> { 4 })
                  ->reduce([](NumberValue, NumberValue) -> NumberValue {
                      ADD_FAILURE();
                      return NumberValue(0L);
                  })
                  ->intValue(),
        4);

    auto empty = Int16Array::make(0L);
    EXPECT_TRUE(empty->every([](NumberValue) {
        ADD_FAILURE();
        return false;
    }));
    EXPECT_FALSE(empty->some([](NumberValue) { return true; }));
    EXPECT_FALSE(empty->find([](NumberValue) { return true; }));
    EXPECT_FALSE(empty->reduceRight([](NumberValue a, NumberValue) { return a; }));
    EXPECT_EQ(
        empty->reduce([](NumberValue a, NumberValue) { return a; }, NumberValue(10L)).integerValue(), 10);
    log.expectNone();
    EXPECT_FALSE(empty->reduce([](NumberValue a, NumberValue) { return a; }));
    log.expect({ "Index out of bounds in []" });

    // Uint32Array: a second family with plain indices; its filter with a number index and the array
    // answers a plain list.
    auto u32 = Uint32Array::make(std::vector<long long> { 4294967295LL, 1 });
    std::vector<NumberValue> list = u32->filter([](NumberValue, NumberValue, Uint32Array&) { return true; });
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(u32->filter([](NumberValue, long i, Uint32Array&) { return i == 0; })->join(","), "4294967295");
    long plain = u32->findIndex([](NumberValue v, long) { return v.unsignedIntValue() == 1; });
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(u32->sort().join(","), "1,4294967295");

    // forEach reads the length before every step.
    auto growing = Int16Array::make(2L);
    int calls = 0;
    growing->forEach([&](NumberValue, NumberValue, Int16Array& self) {
        if (++calls == 1) {
            self.setBuffer(ArrayBuffer::make(8L));
            self.setView(DataView::make(self.buffer()));
        }
    });
    EXPECT_EQ(calls, 4);
}

TEST(ElementArray, ComparatorSortIsSafeWithAnyComparator)
{
    auto array = Int16Array::make(std::vector<int> { 2, -1, 1, -2 });
    array->sort([](const NumberValue& a, const NumberValue& b) {
        return std::abs(a.intValue()) - std::abs(b.intValue());
    });
    EXPECT_EQ(array->join(","), "1,-1,-2,2");
    EXPECT_EQ(Int32Array::make(std::vector<int> { 1, 2, 3 })
                  ->sort([](NumberValue, NumberValue) { return 0L; })
                  .join(","),
        "3,2,1");
    EXPECT_EQ(Float64Array::make(std::vector<double> { 3, 1, 2 })
                  ->sort([](NumberValue, NumberValue) { return NumberValue(std::nan("")); })
                  .join(","),
        "2,1,3");
    // A comparator that contradicts itself reorders but never loses or repeats an element.
    std::vector<int> values(1000);
    for (int i = 0; i < 1000; ++i)
        values[i] = i;
    auto shuffled = Int32Array::make(values);
    unsigned seed = 1;
    shuffled->sort([&](NumberValue, NumberValue) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<long>(seed >> 16) % 3 - 1;
    });
    auto list = *shuffled->elements();
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, values);

    auto floats = Float32Array::make(std::vector<float> { 3, -1, 2.5f, -0.0f, 0, NAN, -5 });
    floats->sort();
    EXPECT_EQ(floats->join(","), "-5,-1,-0,0,2.5,3,nan");
}

// Where these arrays deliberately differ from ECMAScript, each difference named, with what this
// library gives and what Node gives.
TEST(ElementArray, NamedDifferencesFromECMAScript)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    ConsoleCapture quiet;
    struct Difference {
        std::string name;
        std::string ours;
        std::string expectedOurs;
        std::string js;
        std::string expectedNode;
    };
    auto window = Int32Array::make(ArrayBuffer::make(16L), NumberValue(4L));
    auto source = Int16Array::make(std::vector<int> { 1, 2, 3, 4 });
    auto sub = source->subarray(1L, 3L);
    sub->subscript(0L, NumberValue(9L));
    std::vector<Difference> differences = {
        { "Float32Array rounds numbers to six decimals",
            Float32Array::make(std::vector<NumberValue> { NumberValue(1.0 / 3) })->join(","), "0.333333",
            "new Float32Array([1/3]).join()", "0.3333333432674408" },
        { "Float32 text is the float's own shortest",
            Float32Array::make(std::vector<float> { 0.1f })->join(","), "0.1",
            "new Float32Array([0.1]).join()", "0.10000000149011612" },
        { "float text: -0, nan, inf",
            Float64Array::make(std::vector<double> { -0.0, NAN, -INFINITY, 1e21, 1e-7 })->join(","),
            "-0,nan,-inf,1e+21,1e-7", "new Float64Array([-0, NaN, -Infinity, 1e21, 1e-7]).join()",
            "0,NaN,-Infinity,1e+21,1e-7" },
        { "length counts the whole buffer", std::to_string(window->length()), "4",
            "new Int32Array(new ArrayBuffer(16), 4).length", "3" },
        { "subarray copies", source->join(","), "1,2,3,4",
            "(() => { const a = new Int16Array([1,2,3,4]); a.subarray(1,3)[0] = 9; return a.join(); })()",
            "1,9,3,4" },
        { "comparator ties come out reversed",
            Int16Array::make(std::vector<int> { 1, 2, 3 })
                ->sort([](NumberValue, NumberValue) { return 0L; })
                .join(","),
            "3,2,1", "new Int16Array([1,2,3]).sort(() => 0).join()", "1,2,3" },
        { "sort keeps -0 and +0 in their order",
            Float64Array::make(std::vector<double> { 0.0, -0.0 })->sort().join(","), "0,-0",
            "Array.from(new Float64Array([0, -0]).sort(), v => Object.is(v, -0) ? '-0' : String(v)).join()",
            "-0,0" },
        { "includes(NaN) is false",
            Float64Array::make(std::vector<double> { NAN })->includes(NumberValue(NAN)) ? "true" : "false",
            "false", "new Float64Array([NaN]).includes(NaN)", "true" },
        { "Float64Array saturates infinities from other floating types",
            Float64Array::make(std::vector<long double> { INFINITY })->join(","), "1.7976931348623157e+308",
            "new Float64Array([Infinity]).join()", "Infinity" },
        { "an integer array from a BigInt64Array keeps the low bits",
            Int16Array::make(*BigInt64Array::make(std::vector<long long> { 65537 }))->join(","), "1",
            "(() => { try { return new Int16Array(new BigInt64Array([65537n])).join(); } catch (e) { return "
            "e.name; } })()",
            "TypeError" },
        { "a bound that does not fit is logged, not thrown",
            (Int16Array::make(2L)->set(std::vector<NumberValue> { NumberValue(1L) }, NumberValue(2L)),
                "logged"),
            "logged", "(() => { try { new Int16Array(2).set([1], 2); } catch (e) { return e.name; } })()",
            "RangeError" },
        { "reduce of an empty array logs and answers nothing",
            Int16Array::make(0L)->reduce([](NumberValue a, NumberValue) { return a; }) ? "value" : "nothing",
            "nothing",
            "(() => { try { new Int16Array(0).reduce((a, b) => a); } catch (e) { return e.name; } })()",
            "TypeError" },
    };
    std::string script;
    for (const auto& d : differences)
        script += "console.log(String(" + d.js + "));\n";
    auto lines = zyl::testing::runNode(script);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), differences.size());
    for (size_t i = 0; i < differences.size(); ++i) {
        EXPECT_EQ(differences[i].ours, differences[i].expectedOurs) << differences[i].name;
        EXPECT_EQ((*lines)[i], differences[i].expectedNode) << differences[i].name;
    }
}

// Runs of a megabyte and more are written past the cache in blocks and whole lines: every start,
// end and misalignment must land exactly, and the bytes around the run must stay as they were.
TEST(ElementArray, LargeFillsAndCopiesLandExactly)
{
    constexpr long kLength = (1L << 20) + 77;
    ErrorLog errors;
    struct Case {
        long viewOffset;
        long start;
        long end;
    };
    for (auto c : { Case { 0, 0, kLength }, Case { 1, 3, kLength - 5 }, Case { 7, 17, kLength - 63 },
             Case { 13, 64, kLength - 1 } }) {
        SCOPED_TRACE(::testing::Message() << c.viewOffset << " " << c.start << " " << c.end);
        auto buffer = ArrayBuffer::make(kLength + 32);
        auto* bytes = buffer->buffer();
        std::fill(bytes, bytes + kLength + 32, uint8_t { 0xEE });
        auto array = Uint8Array::make(buffer, NumberValue(c.viewOffset), NumberValue(kLength));
        array->fill(NumberValue(5L), NumberValue(c.start), NumberValue(c.end));
        long firstWrong = -1;
        for (long i = 0; i < kLength + 32 && firstWrong < 0; ++i) {
            long index = i - c.viewOffset;
            uint8_t expected = index >= c.start && index < c.end ? 5 : 0xEE;
            if (bytes[i] != expected)
                firstWrong = i;
        }
        EXPECT_EQ(firstWrong, -1) << "fill";

        // A run's worth of numbered bytes copied in at `start`, misaligned as the fill was.
        long runLength = c.end - c.start;
        auto source = Uint8Array::make(runLength);
        for (long i = 0; i < runLength; ++i)
            source->view()->_buffer_internal()[i] = static_cast<uint8_t>(i * 7 + 1);
        std::fill(bytes, bytes + kLength + 32, uint8_t { 0xEE });
        array->set(*source, NumberValue(c.start));
        errors.expectNone("set");
        firstWrong = -1;
        for (long i = 0; i < kLength + 32 && firstWrong < 0; ++i) {
            long index = i - c.viewOffset;
            bool inRun = index >= c.start && index < c.end;
            uint8_t expected = inRun ? static_cast<uint8_t>((index - c.start) * 7 + 1) : 0xEE;
            if (bytes[i] != expected)
                firstWrong = i;
        }
        EXPECT_EQ(firstWrong, -1) << "set";
    }

    // Wider elements fill in blocks of fewer elements: two doubles to a block.
    constexpr long kDoubles = (1L << 17) + 13;
    auto doubles = Float64Array::make(kDoubles);
    doubles->fill(NumberValue(2.5), NumberValue(3L), NumberValue(kDoubles - 2));
    const auto* values = reinterpret_cast<const double*>(doubles->view()->_buffer_internal());
    long firstWrong = -1;
    for (long i = 0; i < kDoubles && firstWrong < 0; ++i) {
        if (values[i] != (i >= 3 && i < kDoubles - 2 ? 2.5 : 0.0))
            firstWrong = i;
    }
    EXPECT_EQ(firstWrong, -1) << "fill of doubles";
}
