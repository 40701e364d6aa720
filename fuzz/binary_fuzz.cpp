// Drives byte buffers, views and typed arrays with arbitrary offsets, lengths, counts and values:
// every call must either do its work inside the memory it was given or be refused, and a refused
// write must leave the bytes as they were.
#include "foundation/binary/TypedArrays.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

using namespace zyl;

namespace {

class Input final {
public:
    Input(const uint8_t* data, size_t size)
        : m_data { data }
        , m_size { size }
    {
    }
    bool empty() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    template <class T> T raw()
    {
        T value {};
        uint8_t bytes[sizeof(T)] = {};
        for (auto& b : bytes)
            b = byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    // Mostly small offsets near the edges, sometimes anything at all.
    long offset()
    {
        switch (byte() % 4) {
        case 0:
            return static_cast<long>(byte() % 80) - 8;
        case 1:
            return raw<long>();
        case 2:
            return std::numeric_limits<long>::max() - (byte() % 16);
        default:
            return std::numeric_limits<long>::min() + (byte() % 16);
        }
    }
    NumberValue number()
    {
        switch (byte() % 5) {
        case 0:
            return NumberValue(offset());
        case 1:
            return NumberValue(raw<double>());
        case 2:
            return NumberValue(static_cast<double>(offset()) + 0.5);
        case 3:
            return NumberValue(raw<unsigned long long>());
        default:
            return NumberValue(static_cast<int>(byte()) - 128);
        }
    }
    std::optional<NumberValue> maybeNumber()
    {
        return byte() % 3 ? std::optional<NumberValue>(number()) : std::nullopt;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at { 0 };
};

template <class A> void exercise(Input& in, rt::Ref<ArrayBuffer> buffer)
{
    rt::Ref<A> array;
    switch (in.byte() % 4) {
    case 0:
        array = A::make(static_cast<long>(in.byte() % 40));
        break;
    case 1:
        array = A::make(buffer, in.number(), in.maybeNumber());
        break;
    case 2: {
        std::vector<NumberValue> values(in.byte() % 12);
        for (auto& v : values)
            v = in.number();
        array = A::make(values);
        break;
    }
    default:
        array = A::make(2L);
        array->set(
            *Float64Array::make(std::vector<double> { in.raw<double>(), in.raw<double>() }), NumberValue(0L));
        break;
    }
    if (!array)
        return;
    for (int step = 0; step < 24 && !in.empty(); ++step) {
        switch (in.byte() % 16) {
        case 0:
            array->subscript(in.offset());
            break;
        case 1:
            array->subscript(in.offset(), in.number());
            break;
        case 2: {
            std::vector<NumberValue> values(in.byte() % 8);
            for (auto& v : values)
                v = in.number();
            std::vector<uint8_t> before(array->view()->_buffer_internal(),
                array->view()->_buffer_internal() + array->view()->limit());
            long offset = in.offset();
            long start = 0, size = 0, end = 0;
            bool fits = offset >= 0 && !__builtin_mul_overflow(offset, A::kSize, &start)
                && !__builtin_mul_overflow(static_cast<long>(values.size()), A::kSize, &size)
                && !__builtin_add_overflow(start, size, &end) && end <= array->view()->limit();
            array->set(values, NumberValue(offset));
            if (!fits && !before.empty()
                && std::memcmp(before.data(), array->view()->_buffer_internal(), before.size()) != 0)
                std::abort(); // a refused run wrote something
            break;
        }
        case 3:
            array->set(*array, in.number());
            break;
        case 4:
            array->slice(in.number(), in.number());
            break;
        case 5:
            array->copyWithin(in.number(), in.number(), in.maybeNumber());
            break;
        case 6:
            array->fill(in.number(), in.number(), in.number());
            break;
        case 7:
            array->sort();
            break;
        case 8: {
            uint8_t seed = in.byte();
            array->sort([&](NumberValue, NumberValue) {
                seed = static_cast<uint8_t>(seed * 73 + 41);
                return static_cast<long>(seed % 3) - 1;
            });
            break;
        }
        case 9:
            array->join(",");
            array->description();
            break;
        case 10:
            array->reverse();
            break;
        case 11:
            array->map([](NumberValue v) { return v; });
            array->reduce([](NumberValue a, NumberValue b) { return a + b; });
            break;
        case 12:
            array->at(in.offset());
            array->indexOf(in.number(), in.number());
            break;
        case 13:
            array->setBuffer(ArrayBuffer::make(static_cast<long>(in.byte() % 64)));
            break;
        case 14:
            array->setView(DataView::make(array->buffer(), in.number(), in.maybeNumber()));
            if (!array->view())
                array->setView(DataView::make(array->buffer()));
            break;
        default:
            array->forEach([&](NumberValue, NumberValue, A& self) {
                if (in.byte() == 0)
                    self.setBuffer(ArrayBuffer::make(4L));
            });
            break;
        }
    }
}

void exerciseView(Input& in, rt::Ref<ArrayBuffer> buffer)
{
    auto view = DataView::make(buffer, in.number(), in.maybeNumber());
    if (!view)
        return;
    for (int step = 0; step < 24 && !in.empty(); ++step) {
        bool little = in.byte() & 1;
        long offset = in.offset();
        switch (in.byte() % 12) {
        case 0:
            view->getUint8(offset, little);
            view->setInt8(NumberValue(offset), in.number(), little);
            break;
        case 1:
            view->getInt16(in.number(), little);
            view->setUint16(offset, in.raw<uint16_t>(), little);
            break;
        case 2:
            view->getUint32(offset, little);
            view->setInt32(NumberValue(offset), in.number(), little);
            break;
        case 3:
            view->getBigInt64(offset, little);
            view->setBigUint64(offset, in.raw<uint64_t>(), little);
            break;
        case 4:
            view->getFloat16(offset, little);
            view->setFloat16(NumberValue(offset), in.number(), little);
            break;
        case 5:
            view->getFloat32(offset, little);
            view->setFloat32(offset, in.raw<float>(), little);
            break;
        case 6:
            view->getFloat64(offset, little);
            view->setFloat64(NumberValue(offset), in.number(), little);
            break;
        case 7:
            view->getIntegerArray<uint16_t>(offset, in.offset());
            break;
        case 8:
            view->setIntegerArray<uint32_t>(offset, std::vector<uint32_t>(in.byte() % 8, 7));
            break;
        case 9:
            view->getDoubleArray(offset, in.offset());
            view->setFloatArray(offset, std::vector<float>(in.byte() % 8, 1.5f));
            break;
        case 10:
            view->setByteLength(in.number());
            break;
        default:
            buffer->slice(in.maybeNumber(), in.maybeNumber());
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    auto buffer = ArrayBuffer::make(static_cast<long>(in.byte() % 64));
#define ZYL_EXERCISE(Name, ...) &exercise<Name>,
    static constexpr void (*exercises[])(Input&, rt::Ref<ArrayBuffer>)
        = { &exerciseView, ZYL_TYPED_ARRAYS(ZYL_EXERCISE) };
#undef ZYL_EXERCISE
    exercises[in.byte() % std::size(exercises)](in, buffer);
    return 0;
}
