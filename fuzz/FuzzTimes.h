// Reads fuzz input as numbers and media times. A time is 13 bytes: a 64-bit value, a 32-bit
// timescale and a kind byte that makes it invalid, an infinity, indefinite, an ordinary time (the
// value and timescale cut to the bounds the target gives, where edits mostly succeed) or the raw
// pair. Past the input's end every byte reads as zero.
#pragma once

#include "platform/avfoundation/CMTime.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzTimeBytes {
public:
    FuzzTimeBytes(const uint8_t* data, size_t size, int64_t ordinaryValues, uint32_t ordinaryTimescales)
        : m_data(data)
        , m_size(size)
        , m_ordinaryValues(ordinaryValues)
        , m_ordinaryTimescales(ordinaryTimescales)
    {
    }
    bool empty() const { return m_offset >= m_size; }
    uint8_t byte() { return m_offset < m_size ? m_data[m_offset++] : 0; }
    template <class T> T number()
    {
        T value {};
        uint8_t raw[sizeof(T)] = {};
        for (auto& b : raw)
            b = byte();
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }
    CMTime time()
    {
        int64_t value = number<int64_t>();
        int32_t timescale = number<int32_t>();
        switch (byte() % 8) {
        case 0:
            return kCMTimeInvalid;
        case 1:
            return kCMTimePositiveInfinity;
        case 2:
            return kCMTimeNegativeInfinity;
        case 3:
            return kCMTimeIndefinite;
        case 4:
            return CMTimeMake(
                value % m_ordinaryValues, int32_t(1 + uint32_t(timescale) % m_ordinaryTimescales));
        default:
            return CMTimeMake(value, timescale);
        }
    }
    CMTimeRange range()
    {
        CMTime start = time();
        return CMTimeRangeMake(start, time());
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset { 0 };
    int64_t m_ordinaryValues;
    uint32_t m_ordinaryTimescales;
};
