// The picture the filter tests run through their matrices and effects.
#pragma once

#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/UIImage.h"

#include <cstdint>
#include <vector>

namespace filters_test {

// An opaque picture with a sky gradient, a hard-edged sun, a warm horizon, green ground and a
// grey ramp: enough colours, tones and edges to tell every matrix and effect apart.
inline rt::Ref<UIImage> filterTestPhoto()
{
    constexpr size_t width = 60, height = 40;
    std::vector<uint8_t> bytes(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            int r, g, b;
            int dx = int(x) - 45, dy = int(y) - 10;
            if (y >= 36) {
                r = g = b = int(x * 255 / (width - 1));
            } else if (dx * dx + dy * dy <= 36) {
                r = 255, g = 220, b = 120;
            } else if (y < 20) {
                r = 90 + int(x), g = 140 + int(y) * 2, b = 220;
            } else if (y < 26) {
                r = 230, g = 150 - int(y - 20) * 10, b = 80 + int(x);
            } else {
                r = 60 + int(x), g = 140 - int(y - 26) * 3, b = 50;
            }
            uint8_t* pixel = &bytes[(y * width + x) * 4];
            pixel[0] = uint8_t(b), pixel[1] = uint8_t(g), pixel[2] = uint8_t(r), pixel[3] = 255;
        }
    }
    return UIImage::imageWithCGImage(
        CGImage::create(width, height, std::move(bytes), ImageOpacity::Opaque, true));
}

} // namespace filters_test
