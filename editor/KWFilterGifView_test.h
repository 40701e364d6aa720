// What the animated views' tests share: a GIF that is small as bytes and huge decoded.
#pragma once

#include "platform/base/NSData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A GIF of `frames` one-pixel frames, 0.1 s each, spread over a canvas `side` pixels square: a
// few bytes a frame, yet each frame decodes to the whole canvas.
inline rt::Ref<NSData> kwGifHostileData(uint16_t side, size_t frames)
{
    auto lo = [](size_t v) { return static_cast<uint8_t>(v & 0xff); };
    auto hi = [](size_t v) { return static_cast<uint8_t>((v >> 8) & 0xff); };
    std::vector<uint8_t> bytes { 'G', 'I', 'F', '8', '9', 'a', lo(side), hi(side), lo(side), hi(side), 0x80,
        0, 0, 255, 0, 0, 0, 255, 0 };
    for (size_t i = 0; i < frames; ++i) {
        size_t x = i % side;
        size_t y = (i / side) % side;
        // Graphic control: delay 10 hundredths; then a 1 × 1 frame and its LZW data of one pixel.
        for (uint8_t b : { 0x21, 0xf9, 0x04, 0x00, 10, 0, 0, 0 })
            bytes.push_back(b);
        for (uint8_t b : { uint8_t(0x2c), lo(x), hi(x), lo(y), hi(y), uint8_t(1), uint8_t(0), uint8_t(1),
                 uint8_t(0), uint8_t(0), uint8_t(2), uint8_t(2), uint8_t(0x44), uint8_t(0x01), uint8_t(0) })
            bytes.push_back(b);
    }
    bytes.push_back(0x3b);
    return NSData::dataWithBytes(bytes);
}
