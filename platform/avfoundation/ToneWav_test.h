// A 440 Hz tone as a 16-bit mono WAV file at 8 kHz, for tests that play or record sound.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace avtest {

inline std::string le16(uint16_t v)
{
    return { char(v & 0xFF), char(v >> 8) };
}

inline std::string le32(uint32_t v)
{
    return { char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24) };
}

inline std::string toneWav(double seconds)
{
    std::string samples;
    for (int i = 0; i < int(seconds * 8000); ++i)
        samples += le16(uint16_t(int16_t(10000 * std::sin(2 * M_PI * 440 * i / 8000.0))));
    std::string body = "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2)
        + le16(16) + "data" + le32(uint32_t(samples.size())) + samples;
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

} // namespace avtest
