#include "foundation/binary/DataView.h"

#include "foundation/binary/BinaryTesting.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zyl;
using zyl::testing::ErrorLog;

namespace {

rt::Ref<ArrayBuffer> bufferOf(std::vector<uint8_t> bytes)
{
    auto buffer = ArrayBuffer::make(static_cast<long>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer->buffer());
    return buffer;
}

std::string bufferHex(const rt::Ref<ArrayBuffer>& buffer)
{
    return zyl::testing::hexBytes(buffer->buffer(), static_cast<size_t>(buffer->length()));
}

} // namespace

TEST(DataView, WindowsAndTheirMessages)
{
    ErrorLog log;
    auto buffer = ArrayBuffer::make(16L);
    struct Case {
        NumberValue offset;
        std::optional<NumberValue> length;
        std::vector<std::string> messages;
        long limit; // -1: no view
    };
    const Case cases[] = {
        { NumberValue(4L), std::nullopt, {}, 12 },
        { NumberValue(0L), NumberValue(16L), {}, 16 },
        { NumberValue(16L), std::nullopt, {}, 0 },
        { NumberValue(0L), NumberValue(17L), { "Invalid byteLength" }, -1 },
        { NumberValue(-1L), std::nullopt, { "Invalid byteOffset" }, -1 },
        { NumberValue(20L), std::nullopt, { "Invalid byteOffset", "Invalid byteLength" }, -1 },
        { NumberValue(4L), NumberValue(-1L), { "Invalid byteLength" }, -1 },
        { NumberValue(std::nan("")), std::nullopt, { "Invalid byteOffset", "Invalid byteLength" }, -1 },
        { NumberValue(std::numeric_limits<long>::max()), NumberValue(std::numeric_limits<long>::max()),
            { "Invalid byteOffset", "Invalid byteLength" }, -1 },
        { NumberValue(8L), NumberValue(std::numeric_limits<long>::max()), { "Invalid byteLength" }, -1 },
    };
    for (const auto& c : cases) {
        auto view = DataView::make(buffer, c.offset, c.length);
        std::string where = c.offset.description();
        log.expect(c.messages, where.c_str());
        if (c.limit < 0) {
            EXPECT_FALSE(view) << where;
        } else {
            ASSERT_TRUE(view) << where;
            EXPECT_EQ(view->limit(), c.limit) << where;
        }
    }
    buffer->buffer()[4] = 0xAB;
    EXPECT_EQ(DataView::make(buffer, NumberValue(4L))->getUint8(0L, true)->unsignedCharValue(), 0xAB);

    auto empty = DataView::make(buffer, NumberValue(16L));
    EXPECT_FALSE(empty->getUint8(0L, true));
    empty->setUint8(0L, 1, true);
    log.expect({ "Offset out of bounds", "Offset out of bounds" });
}

TEST(DataView, ByteOrderAndSignedness)
{
    ErrorLog log;
    auto buffer = ArrayBuffer::make(16L);
    auto view = DataView::make(buffer);
    view->setUint16(0L, 4660, false);
    EXPECT_EQ(bufferHex(buffer).substr(0, 4), "1234");
    EXPECT_EQ(view->getUint16(0L, true)->unsignedShortValue(), 13330);
    EXPECT_EQ(view->getUint16(0L, false)->unsignedShortValue(), 4660);

    view->setUint32(NumberValue(4L), NumberValue(0xFFFFFFFFu), true);
    for (bool little : { true, false }) {
        EXPECT_EQ(view->getInt32(4L, little)->intValue(), -1);
        EXPECT_EQ(view->getUint32(4L, little)->unsignedIntValue(), 4294967295u);
        EXPECT_EQ(view->getInt8(4L, little)->charValue(), -1);
        EXPECT_EQ(view->getUint8(4L, little)->unsignedCharValue(), 255);
    }
    // The number made keeps the kind of the read.
    EXPECT_EQ(view->getUint32(4L, true)->type(), NumberValue::Type::UInt);
    EXPECT_EQ(view->getBigInt64(0L, true)->type(), NumberValue::Type::LongLong);

    view->setBigUint64(8L, 0x0102030405060708ull, false);
    EXPECT_EQ(bufferHex(buffer).substr(16), "0102030405060708");
    EXPECT_EQ(view->getBigUint64(8L, false)->unsignedLongLongValue(), 0x0102030405060708ull);
    // Any byte offset, aligned or not.
    view->setInt16(NumberValue(3L), NumberValue(-2L), true);
    EXPECT_EQ(view->getInt16(3L, true)->shortValue(), -2);
    log.expectNone();
}

TEST(DataView, Float16)
{
    auto buffer = ArrayBuffer::make(8L);
    auto view = DataView::make(buffer);
    view->setFloat16(NumberValue(0L), NumberValue(1.0), true);
    EXPECT_EQ(bufferHex(buffer).substr(0, 4), "003c");
    buffer->buffer()[2] = 0x3C;
    buffer->buffer()[3] = 0x00;
    EXPECT_EQ(view->getFloat16(2L, false)->floatValue(), 1.0f);
    EXPECT_EQ(view->getFloat16(2L, false)->type(), NumberValue::Type::Float);

    struct Case {
        float in;
        uint16_t bits;
    };
    const Case cases[] = {
        { 0.0f, 0x0000 },
        { -0.0f, 0x8000 },
        { 65504.0f, 0x7bff },
        { 65520.0f, 0x7c00 },
        { 1e9f, 0x7c00 },
        { -1e9f, 0xfc00 },
        { 5.9604645e-08f, 0x0001 },
        { 2.9802322e-08f, 0x0000 },
        { 2.9802326e-08f, 0x0001 },
        { 1.0009765625f, 0x3c01 },
        { 1.00048828125f, 0x3c00 },
        { 1.00146484375f, 0x3c02 },
        { 6.1035156e-05f, 0x0400 },
        { std::numeric_limits<float>::infinity(), 0x7c00 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floatToHalf(c.in), c.bits) << c.in;
        if ((c.bits & 0x7c00) != 0x7c00) {
            EXPECT_EQ(floatToHalf(halfToFloat(c.bits)), c.bits);
        }
    }
    EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(std::nanf("")))));
    // Every half survives the way through float.
    for (uint32_t bits = 0; bits < 0x10000; ++bits)
        if ((bits & 0x7c00) != 0x7c00 || (bits & 0x3ff) == 0) {
            ASSERT_EQ(floatToHalf(halfToFloat(static_cast<uint16_t>(bits))), bits);
        }
}

TEST(DataView, AccessesOutsideTheWindowAreRefused)
{
    ErrorLog log;
    auto buffer = bufferOf({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 });
    auto view = DataView::make(buffer, NumberValue(2L), NumberValue(16L));
    const std::string before = bufferHex(buffer);

    EXPECT_TRUE(view->getFloat64(8L, true));
    log.expectNone();
    for (long offset :
        { 9L, 16L, -1L, -8L, std::numeric_limits<long>::max(), std::numeric_limits<long>::min() }) {
        EXPECT_FALSE(view->getFloat64(offset, true)) << offset;
        view->setFloat64(offset, 1.5, true);
        log.expect({ "Offset out of bounds", "Offset out of bounds" }, std::to_string(offset).c_str());
    }
    // A fractional or huge number offset is an integer offset (saturated), so it stays outside.
    EXPECT_FALSE(view->getUint8(NumberValue(1e300), true));
    EXPECT_FALSE(view->getUint8(NumberValue(-0.5 - 1e10), true));
    log.expect({ "Offset out of bounds", "Offset out of bounds" });
    EXPECT_EQ(bufferHex(buffer), before);
}

TEST(DataView, RunsAreWholeOrNothing)
{
    ErrorLog log;
    auto buffer = ArrayBuffer::make(16L);
    auto view = DataView::make(buffer);
    view->setDoubleArray(1, std::vector<double> { 2.5 });
    EXPECT_EQ(view->getFloat64(8L, true)->doubleValue(), 2.5);
    view->setDoubleArray(1, std::vector<double> { 1, 2 });
    log.expect({ "Offset or values count out of bounds" });
    EXPECT_EQ(view->getFloat64(0L, true)->doubleValue(), 0);

    auto twelve = DataView::make(ArrayBuffer::make(12L));
    twelve->setIntegerArray<uint32_t>(1, std::vector<uint32_t> { 1, 2, 3 });
    log.expect({ "Offset or values count out of bounds" });
    EXPECT_EQ(bufferHex(twelve->buffer()), std::string(24, '0'));
    twelve->setIntegerArray<uint32_t>(3, std::vector<uint32_t> {});
    log.expectNone();
    twelve->setIntegerArray<uint32_t>(4, std::vector<uint32_t> {});
    log.expect({ "Offset or values count out of bounds" });

    EXPECT_EQ(view->getFloatArray(0, 0)->size(), 0u);
    EXPECT_EQ(view->getIntegerArray<uint16_t>(7, 1)->size(), 1u);
    log.expectNone();
    struct Bad {
        long index, count;
    };
    for (auto [index, count] : { Bad { 8, 1 }, Bad { -1, 1 }, Bad { 0, -1 },
             Bad { 0, std::numeric_limits<long>::max() }, Bad { std::numeric_limits<long>::max() / 2, 1 },
             Bad { 1, std::numeric_limits<long>::max() / 2 - 1 } }) {
        EXPECT_FALSE(view->getIntegerArray<uint16_t>(index, count)) << index << " " << count;
        log.expect({ "Offset or count out of bounds" });
    }
    view->setIntegerArray<uint16_t>(-1, std::vector<uint16_t> { 1 });
    log.expect({ "Offset or values count out of bounds" });
}

// A failed access inside a loop reports and changes nothing else: a sum, a product and counters
// the loop keeps in registers across it come out as they would without the view.
TEST(DataView, FailedAccessesInsideALoopKeepTheLoopsValues)
{
    ErrorLog log;
    constexpr long kElements = 64;
    auto view = DataView::make(ArrayBuffer::make(kElements * 8));
    for (long i = 0; i < kElements; ++i)
        view->setFloat64(i * 8, 0.5 + static_cast<double>(i), true);
    double sum = 0, product = 1;
    long misses = 0, count = 0;
    // Every third offset lies past the end.
    for (long i = 0; i < 3 * kElements / 2; ++i) {
        long offset = i % 3 == 2 ? (kElements + i) * 8 : (i % kElements) * 8;
        auto value = view->getFloat64(offset, true);
        view->setFloat32(offset, 1.0f, true);
        if (!value) {
            ++misses;
            continue;
        }
        double x = value->doubleValue();
        sum += x;
        product *= 1.0 + 1.0 / x;
        ++count;
    }
    double expectedSum = 0, expectedProduct = 1;
    std::vector<double> plain(kElements);
    for (long i = 0; i < kElements; ++i)
        plain[static_cast<size_t>(i)] = 0.5 + static_cast<double>(i);
    for (long i = 0; i < 3 * kElements / 2; ++i) {
        if (i % 3 == 2)
            continue;
        auto& element = plain[static_cast<size_t>(i % kElements)];
        double x = element;
        // setFloat32 of 1 wrote the element's first four bytes: the low half of a little-endian
        // double, read back when the element comes round again.
        auto bits = std::bit_cast<uint64_t>(element);
        element = std::bit_cast<double>((bits & 0xFFFFFFFF00000000u) | std::bit_cast<uint32_t>(1.0f));
        expectedSum += x;
        expectedProduct *= 1.0 + 1.0 / x;
    }
    // Compared through copies: a value whose address the comparison takes is kept in memory, where
    // the call could not lose it.
    double sumRead = sum, productRead = product;
    long missesRead = misses, countRead = count;
    EXPECT_EQ(sumRead, expectedSum);
    EXPECT_EQ(productRead, expectedProduct);
    EXPECT_EQ(missesRead, kElements / 2);
    EXPECT_EQ(countRead, kElements);
    log.expect(std::vector<std::string>(static_cast<size_t>(2 * misses), "Offset out of bounds"));
}

TEST(DataView, SetterKeepsTheWindowInsideTheMemory)
{
    ErrorLog log;
    auto view = DataView::make(ArrayBuffer::make(16L), NumberValue(8L));
    view->setByteLength(NumberValue(9L));
    log.expect({ "Invalid byteLength" });
    EXPECT_EQ(view->limit(), 8);
    view->setByteLength(NumberValue(4L));
    EXPECT_EQ(view->limit(), 4);
    EXPECT_FALSE(view->getUint32(1L, true));
    log.expect({ "Offset out of bounds" });
    // Replacing the buffer's memory leaves the view on the memory it was made over, which stays.
    auto buffer = view->buffer();
    uint8_t* old = view->_buffer_internal();
    std::vector<uint8_t> other(16);
    buffer->setBuffer(other.data());
    view->setUint8(0L, 7, true);
    EXPECT_EQ(old[0], 7);
    EXPECT_EQ(other[8], 0);
}

// Reads and writes of every kind in both byte orders against Node's DataView.
TEST(DataView, MatchesNode)
{
    if (!zyl::testing::nodeAvailable())
        GTEST_SKIP() << "node is not installed";
    const std::vector<double> values
        = { 0, -0.0, 1, -1, 1.5, -1.5, 127, 128, 255, 256, -129, 32767, 32768, 65535, 65536, -32769,
              2147483647, 2147483648.0, 4294967295.0, 4294967296.0, -2147483649.0, 1e20, -1e20, 0.1, 1.0 / 3,
              3.4028235e38, 3.5e38, 1e-40, 5e-324, 9007199254740993.0, std::nan(""), INFINITY, -INFINITY };
    const char* kinds[] = { "Int8", "Uint8", "Int16", "Uint16", "Int32", "Uint32", "Float32", "Float64",
        "BigInt64", "BigUint64" };

    std::string script = zyl::testing::kNodePrelude;
    script += "const values = [";
    for (double v : values)
        script += zyl::testing::jsNumber(v) + ",";
    script += R"JS(];
const kinds = ['Int8','Uint8','Int16','Uint16','Int32','Uint32','Float32','Float64','BigInt64','BigUint64'];
const toBig = v => Number.isFinite(v) ? BigInt(Math.trunc(v)) : 0n;
for (const kind of kinds) for (const little of [true, false]) {
  const dv = new DataView(new ArrayBuffer(values.length * 8 + 3));
  values.forEach((v, i) => dv['set' + kind](3 + i * 8, kind.startsWith('Big') ? BigInt['as' + (kind === 'BigInt64' ? 'IntN' : 'UintN')](64, toBig(v)) : v, little));
  const reads = values.map((v, i) => String(dv['get' + kind](3 + i * 8, !little)));
  console.log(hex(dv.buffer) + ' ' + reads.join(','));
}
)JS";
    auto lines = zyl::testing::runNode(script);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 20u);
    size_t line = 0;
    for (const char* kind : kinds) {
        for (bool little : { true, false }) {
            auto buffer = ArrayBuffer::make(static_cast<long>(values.size() * 8 + 3));
            auto view = DataView::make(buffer);
            std::string reads;
            for (size_t i = 0; i < values.size(); ++i) {
                long at = 3 + static_cast<long>(i) * 8;
                NumberValue v(values[i]);
                std::string k = kind;
                // The native setters take the number as the script's conversion does.
                if (k == "Int8")
                    view->setInt8(NumberValue(at), v, little);
                if (k == "Uint8")
                    view->setUint8(NumberValue(at), v, little);
                if (k == "Int16")
                    view->setInt16(NumberValue(at), v, little);
                if (k == "Uint16")
                    view->setUint16(NumberValue(at), v, little);
                if (k == "Int32")
                    view->setInt32(NumberValue(at), v, little);
                if (k == "Uint32")
                    view->setUint32(NumberValue(at), v, little);
                if (k == "Float32")
                    view->setFloat32(NumberValue(at), v, little);
                if (k == "Float64")
                    view->setFloat64(NumberValue(at), v, little);
                if (k == "BigInt64")
                    view->setBigInt64(NumberValue(at), v, little);
                if (k == "BigUint64")
                    view->setBigUint64(NumberValue(at), v, little);
            }
            for (size_t i = 0; i < values.size(); ++i) {
                long at = 3 + static_cast<long>(i) * 8;
                std::string k = kind;
                std::optional<NumberValue> read;
                if (k == "Int8")
                    read = view->getInt8(at, !little);
                if (k == "Uint8")
                    read = view->getUint8(at, !little);
                if (k == "Int16")
                    read = view->getInt16(at, !little);
                if (k == "Uint16")
                    read = view->getUint16(at, !little);
                if (k == "Int32")
                    read = view->getInt32(at, !little);
                if (k == "Uint32")
                    read = view->getUint32(at, !little);
                if (k == "Float32")
                    read = view->getFloat32(at, !little);
                if (k == "Float64")
                    read = view->getFloat64(at, !little);
                if (k == "BigInt64")
                    read = view->getBigInt64(at, !little);
                if (k == "BigUint64")
                    read = view->getBigUint64(at, !little);
                ASSERT_TRUE(read);
                if (i)
                    reads += ",";
                if (read->isFloatingPoint()) {
                    // Node prints the shortest text of the double; compare values, not texts.
                    reads += zyl::testing::jsNumber(read->doubleValue());
                } else {
                    reads += read->description();
                }
            }
            auto& expected = (*lines)[line++];
            auto space = expected.find(' ');
            EXPECT_EQ(bufferHex(buffer), expected.substr(0, space)) << kind << (little ? " little" : " big");
            if (std::string(kind).starts_with("Float")) {
                // Parse node's texts and compare bit patterns.
                std::istringstream theirs(expected.substr(space + 1));
                std::istringstream ours(reads);
                for (std::string a, b; std::getline(theirs, a, ',') && std::getline(ours, b, ',');) {
                    double x = a == "NaN"  ? NAN
                        : a == "Infinity"  ? INFINITY
                        : a == "-Infinity" ? -INFINITY
                                           : std::strtod(a.c_str(), nullptr);
                    double y = b == "NaN"  ? NAN
                        : b == "Infinity"  ? INFINITY
                        : b == "-Infinity" ? -INFINITY
                                           : std::strtod(b.c_str(), nullptr);
                    EXPECT_TRUE(
                        (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y)))
                        << kind << " " << a << " vs " << b;
                }
            } else {
                EXPECT_EQ(reads, expected.substr(space + 1)) << kind << (little ? " little" : " big");
            }
        }
    }
}
