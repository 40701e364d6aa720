// Fixtures shared by the Core Image tests: bitmaps made from a function, a photo-like picture, and
// readers of rendered pixels.
#pragma once

#include "platform/coregraphics/CGImage.h"
#include "platform/coreimage/CIImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace citest {

// Premultiplied bytes R, G, B, A of one pixel.
using Bytes = std::array<uint8_t, 4>;

// A bitmap whose pixel at column x, row y (row 0 on top) is `pixel(x, y)` in premultiplied
// R, G, B, A bytes.
inline rt::Ref<CGImage> bitmapOf(
    size_t width, size_t height, const std::function<Bytes(size_t, size_t)>& pixel)
{
    std::vector<uint8_t> bytes(width * height * 4);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            Bytes p = pixel(x, y);
            uint8_t* out = bytes.data() + (y * width + x) * 4;
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = p[3];
        }
    return CGImage::create(width, height, std::move(bytes), ImageOpacity::Transparent);
}

// A picture with what photos have: smooth light, a hard-edged round shape, fine stripes and grain,
// the same on every run. Opaque.
inline rt::Ref<CGImage> photo(size_t width = 160, size_t height = 120)
{
    uint32_t seed = 12345;
    return bitmapOf(width, height, [&](size_t x, size_t y) -> Bytes {
        seed = seed * 1664525u + 1013904223u;
        double grain = static_cast<double>((seed >> 24) & 0x1F) / 255.0 - 0.06;
        double u = static_cast<double>(x) / static_cast<double>(width);
        double v = static_cast<double>(y) / static_cast<double>(height);
        double r = 0.25 + 0.5 * u, g = 0.35 + 0.4 * (1 - v), b = 0.8 - 0.5 * v;
        double dx = u - 0.35, dy = v - 0.4;
        if (dx * dx + dy * dy < 0.03) { // a warm disc
            r = 0.95;
            g = 0.7;
            b = 0.2;
        }
        if (v > 0.7 + 0.05 * std::sin(u * 20)) { // dark ground with stripes
            double stripe = (x / 3) % 2 ? 0.1 : 0.0;
            r = 0.2 + stripe;
            g = 0.3 + stripe;
            b = 0.15;
        }
        auto byte = [grain](double c) {
            return static_cast<uint8_t>(std::lround(std::clamp(c + grain, 0.0, 1.0) * 255));
        };
        return { byte(r), byte(g), byte(b), 255 };
    });
}

// The premultiplied bytes of the bitmap's pixel at column x, row y (row 0 on top).
inline Bytes bytesAt(const CGImage& image, size_t x, size_t y)
{
    uint32_t word = image.wordAt(x, y);
    return { static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word),
        static_cast<uint8_t>(word >> 24) };
}

// A one-colour image (premultiplied bytes) of the given size.
inline rt::Ref<CIImage> flat(size_t width, size_t height, Bytes color)
{
    return CIImage::imageWithCGImage(
        bitmapOf(width, height, [color](size_t, size_t) { return color; }).get());
}

// The straight colour of a pixel of a float raster at (i, j) in y-up space.
inline std::array<float, 4> rasterAt(const ci::Raster& raster, long long i, long long j)
{
    const float* p = raster.at(i, j);
    return { p[0], p[1], p[2], p[3] };
}

} // namespace citest
