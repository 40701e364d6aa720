// A window of an ArrayBuffer read and written as 8- to 64-bit integers and 16-, 32- and 64-bit
// floats at any byte offset, in either byte order. Every access must lie wholly inside the window:
// one that does not is logged as one console line at level "ERROR" ("Offset out of bounds", and for
// runs "Offset or count out of bounds" / "Offset or values count out of bounds") and is not done:
// a read answers nothing, a write writes nothing. Negative offsets and counts, and offsets whose
// end does not fit 64 bits, are refused the same way.
//
// The view holds the buffer's backing store, so its window stays valid whatever later happens to
// the buffer object (a new pointer set on it, a JavaScript object over it being collected).
#pragma once

#include "foundation/binary/ArrayBuffer.h"

#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace zyl {

// An IEEE 754 binary16 value, by its bits.
struct Float16 {
    uint16_t bits { 0 };
};

// Exact widening, and rounding to nearest with ties to even (overflow gives an infinity).
float halfToFloat(uint16_t bits);
uint16_t floatToHalf(float value);

template <class T> inline T byteSwapped(T value)
{
    if constexpr (sizeof(T) == 1) {
        return value;
    } else if constexpr (sizeof(T) == 2) {
        return std::bit_cast<T>(__builtin_bswap16(std::bit_cast<uint16_t>(value)));
    } else if constexpr (sizeof(T) == 4) {
        return std::bit_cast<T>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
    } else {
        static_assert(sizeof(T) == 8);
        return std::bit_cast<T>(__builtin_bswap64(std::bit_cast<uint64_t>(value)));
    }
}

// `value` stored in (or read from) little-endian byte order on this machine.
template <class T> inline T littleEndianOrder(T value)
{
    if constexpr (std::endian::native == std::endian::little)
        return value;
    else
        return byteSwapped(value);
}

// Logs "Offset out of bounds". An access that fails calls it from inside callers' loops; on x86-64
// the call goes through a stub that keeps every register, so a loop that sums doubles read from a
// view keeps its sum in a register instead of storing and reloading it around a call that never
// runs (the ABI keeps no vector register across a call).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__AVX__)
extern "C" void zyl_reportOffsetOutOfBoundsKeepingRegisters();
inline void reportOffsetOutOfBounds()
{
    // The red zone below the stack pointer may hold the caller's values: the call's return address
    // goes below it. The lazy binder of the call may change r10 and r11; the x87 stack must be
    // empty at a call. Built for wider vector registers, the plain call below is taken instead.
    asm volatile(
        "lea -128(%%rsp), %%rsp\n\t"
        "call zyl_reportOffsetOutOfBoundsKeepingRegisters@PLT\n\t"
        "lea 128(%%rsp), %%rsp"
        :
        :
        : "r10", "r11", "cc", "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}
#else
inline void reportOffsetOutOfBounds()
{
    reportBinaryError("Offset out of bounds");
}
#endif

class DataView final : public rt::Object {
    RT_CLASS(DataView, rt::Object)
public:
    // What the runtime's alloc makes: an empty window on nothing.
    DataView() = default;

    // A view of `byteLength` bytes (the rest of the buffer when absent) from `byteOffset`. An offset
    // outside the buffer logs "Invalid byteOffset", a length below 0 or past the buffer's end logs
    // "Invalid byteLength" (both may be logged); then no view is made.
    static rt::Ref<DataView> make(rt::Ref<ArrayBuffer> buffer,
        const NumberValue& byteOffset = NumberValue(0L),
        std::optional<NumberValue> byteLength = std::nullopt);

    const rt::Ref<ArrayBuffer>& buffer() const { return m_buffer; }
    // Keeps the object for readers; the window stays where it is.
    void setBuffer(rt::Ref<ArrayBuffer> buffer) { m_buffer = std::move(buffer); }
    uint8_t* _buffer_internal() const { return m_base; }
    const NumberValue& byteOffset() const { return m_byteOffset; }
    // Recorded only; the window stays where it is.
    void setByteOffset(const NumberValue& offset) { m_byteOffset = offset; }
    const NumberValue& byteLength() const { return m_byteLength; }
    // A length that would reach past the memory under the window logs "Invalid byteLength" and is
    // not taken.
    void setByteLength(const NumberValue& length);
    // The window's size in bytes.
    long limit() const { return m_limit; }

    // Whether [offset, offset + width) lies inside the window.
    bool fits(long offset, long width) const
    {
        long end = 0;
        return offset >= 0 && !__builtin_add_overflow(offset, width, &end) && end <= m_limit;
    }
    // The same, told to the compiler as the common case.
    bool fitsLikely(long offset, long width) const { return __builtin_expect(fits(offset, width), 1); }

    // ---- width functions ----

    template <class T> std::optional<T> getLittleEndianIntegerValue(long byteOffset) const
    {
        if (!fitsLikely(byteOffset, sizeof(T))) [[unlikely]] {
            reportOffsetOutOfBounds();
            return std::nullopt;
        }
        T value;
        std::memcpy(&value, m_base + byteOffset, sizeof(T));
        return littleEndianOrder(value);
    }
    template <class T> std::optional<T> getBigEndianIntegerValue(long byteOffset) const
    {
        auto value = getLittleEndianIntegerValue<T>(byteOffset);
        if (value)
            *value = byteSwapped(*value);
        return value;
    }
    template <class T> void setLittleEndianIntegerValue(long byteOffset, T value)
    {
        if (!fitsLikely(byteOffset, sizeof(T))) [[unlikely]] {
            reportOffsetOutOfBounds();
            return;
        }
        value = littleEndianOrder(value);
        std::memcpy(m_base + byteOffset, &value, sizeof(T));
    }
    template <class T> void setBigEndianIntegerValue(long byteOffset, T value)
    {
        setLittleEndianIntegerValue<T>(byteOffset, byteSwapped(value));
    }

    // `count` little-endian elements from element `index` of the window.
    template <class T> std::optional<std::vector<T>> getIntegerArray(long index, long count) const
    {
        long start = 0;
        if (!runFits<T>(index, count, &start)) {
            reportBinaryError("Offset or count out of bounds");
            return std::nullopt;
        }
        std::vector<T> values(static_cast<size_t>(count));
        if (count > 0)
            std::memcpy(values.data(), m_base + start, static_cast<size_t>(count) * sizeof(T));
        if constexpr (std::endian::native != std::endian::little)
            for (auto& value : values)
                value = byteSwapped(value);
        return values;
    }
    // Writes the whole run from element `index`, or nothing when it does not fit.
    template <class T> void setIntegerArray(long index, std::span<const T> values)
    {
        long start = 0;
        if (!runFits<T>(index, static_cast<long>(values.size()), &start)) {
            reportBinaryError("Offset or values count out of bounds");
            return;
        }
        if (values.empty())
            return;
        if constexpr (std::endian::native == std::endian::little) {
            std::memmove(m_base + start, values.data(), values.size() * sizeof(T));
        } else {
            for (size_t k = 0; k < values.size(); ++k) {
                T value = byteSwapped(values[k]);
                std::memcpy(m_base + start + k * sizeof(T), &value, sizeof(T));
            }
        }
    }
    template <class T> void setIntegerArray(long index, const std::vector<T>& values)
    {
        setIntegerArray<T>(index, std::span<const T>(values));
    }

    std::optional<std::vector<double>> getDoubleArray(long index, long count) const
    {
        return getIntegerArray<double>(index, count);
    }
    void setDoubleArray(long index, std::span<const double> values)
    {
        setIntegerArray<double>(index, values);
    }
    std::optional<std::vector<float>> getFloatArray(long index, long count) const
    {
        return getIntegerArray<float>(index, count);
    }
    void setFloatArray(long index, std::span<const float> values) { setIntegerArray<float>(index, values); }

    // ---- byte-order accessors: get<Kind>(offset, littleEndian), set<Kind>(offset, value, littleEndian) ----

#define ZYL_DATAVIEW_INTEGER_KIND(Kind, T)                                                                   \
    std::optional<NumberValue> get##Kind(const NumberValue& byteOffset, bool littleEndian) const             \
    {                                                                                                        \
        return get##Kind(byteOffset.integerValue(), littleEndian);                                           \
    }                                                                                                        \
    std::optional<NumberValue> get##Kind(long byteOffset, bool littleEndian) const                           \
    {                                                                                                        \
        auto value = littleEndian ? getLittleEndianIntegerValue<T>(byteOffset)                               \
                                  : getBigEndianIntegerValue<T>(byteOffset);                                 \
        return value ? std::optional<NumberValue>(NumberValue(*value)) : std::nullopt;                       \
    }                                                                                                        \
    void set##Kind(const NumberValue& byteOffset, const NumberValue& value, bool littleEndian)               \
    {                                                                                                        \
        set##Kind(byteOffset.integerValue(), static_cast<T>(value.bits64()), littleEndian);                  \
    }                                                                                                        \
    void set##Kind(long byteOffset, T value, bool littleEndian)                                              \
    {                                                                                                        \
        if (littleEndian)                                                                                    \
            setLittleEndianIntegerValue<T>(byteOffset, value);                                               \
        else                                                                                                 \
            setBigEndianIntegerValue<T>(byteOffset, value);                                                  \
    }

    ZYL_DATAVIEW_INTEGER_KIND(Uint8, unsigned char)
    ZYL_DATAVIEW_INTEGER_KIND(Uint16, unsigned short)
    ZYL_DATAVIEW_INTEGER_KIND(Uint32, unsigned int)
    ZYL_DATAVIEW_INTEGER_KIND(BigUint64, unsigned long long)
    ZYL_DATAVIEW_INTEGER_KIND(Int8, signed char)
    ZYL_DATAVIEW_INTEGER_KIND(Int16, short)
    ZYL_DATAVIEW_INTEGER_KIND(Int32, int)
    ZYL_DATAVIEW_INTEGER_KIND(BigInt64, long long)
#undef ZYL_DATAVIEW_INTEGER_KIND

    std::optional<NumberValue> getFloat16(const NumberValue& byteOffset, bool littleEndian) const
    {
        return getFloat16(byteOffset.integerValue(), littleEndian);
    }
    std::optional<NumberValue> getFloat16(long byteOffset, bool littleEndian) const;
    std::optional<NumberValue> getFloat32(const NumberValue& byteOffset, bool littleEndian) const
    {
        return getFloat32(byteOffset.integerValue(), littleEndian);
    }
    std::optional<NumberValue> getFloat32(long byteOffset, bool littleEndian) const
    {
        auto value = littleEndian ? getLittleEndianIntegerValue<float>(byteOffset)
                                  : getBigEndianIntegerValue<float>(byteOffset);
        return value ? std::optional<NumberValue>(NumberValue(*value)) : std::nullopt;
    }
    std::optional<NumberValue> getFloat64(const NumberValue& byteOffset, bool littleEndian) const
    {
        return getFloat64(byteOffset.integerValue(), littleEndian);
    }
    std::optional<NumberValue> getFloat64(long byteOffset, bool littleEndian) const
    {
        auto value = littleEndian ? getLittleEndianIntegerValue<double>(byteOffset)
                                  : getBigEndianIntegerValue<double>(byteOffset);
        return value ? std::optional<NumberValue>(NumberValue(*value)) : std::nullopt;
    }

    // The number's floatValue rounded once more to binary16.
    void setFloat16(const NumberValue& byteOffset, const NumberValue& value, bool littleEndian);
    void setFloat16(long byteOffset, Float16 value, bool littleEndian);
    void setFloat32(const NumberValue& byteOffset, const NumberValue& value, bool littleEndian)
    {
        setFloat32(byteOffset.integerValue(), value.floatValue(), littleEndian);
    }
    void setFloat32(long byteOffset, float value, bool littleEndian)
    {
        if (littleEndian)
            setLittleEndianIntegerValue<float>(byteOffset, value);
        else
            setBigEndianIntegerValue<float>(byteOffset, value);
    }
    void setFloat64(const NumberValue& byteOffset, const NumberValue& value, bool littleEndian)
    {
        setFloat64(byteOffset.integerValue(), value.doubleValue(), littleEndian);
    }
    void setFloat64(long byteOffset, double value, bool littleEndian)
    {
        if (littleEndian)
            setLittleEndianIntegerValue<double>(byteOffset, value);
        else
            setBigEndianIntegerValue<double>(byteOffset, value);
    }

    std::string describe() const override
    {
        return "[object DataView]";
    }

private:
    template <class T> bool runFits(long index, long count, long* start) const
    {
        long size = 0;
        long end = 0;
        return index >= 0 && count >= 0 && !__builtin_mul_overflow(index, static_cast<long>(sizeof(T)), start)
            && !__builtin_mul_overflow(count, static_cast<long>(sizeof(T)), &size)
            && !__builtin_add_overflow(*start, size, &end) && end <= m_limit;
    }

    rt::Ref<ArrayBuffer> m_buffer {};
    // The buffer the window was made over, whatever `buffer` is set to later: a buffer over script
    // memory keeps that memory's context alive, and the window must not outlive it.
    rt::Ref<ArrayBuffer> m_memoryOwner {};
    std::shared_ptr<BackingStore> m_store {};
    uint8_t* m_base { nullptr };
    NumberValue m_byteOffset { 0L };
    NumberValue m_byteLength { 0L };
    long m_limit { 0 };
};

} // namespace zyl
