// Little-endian fields for the tests that write WAV files by hand.
#pragma once

#include <cstdint>
#include <string>

inline std::string le16(uint16_t v)
{
    return { char(v & 0xFF), char(v >> 8) };
}
inline std::string le32(uint32_t v)
{
    return { char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24) };
}
