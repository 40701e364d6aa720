// A frame's grey levels as the reader and the fallback detector see them, and the small local
// binarizer whose black-and-white picture the system detector gets when the reader finds nothing.
#pragma once

#include "platform/coregraphics/CGImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct ScanLuminance {
    size_t width { 0 };
    size_t height { 0 };
    // One grey byte a pixel, rows without padding.
    std::vector<uint8_t> pixels;

    bool empty() const { return width == 0 || height == 0; }
    // The picture's grey levels (Rec. 601 weights over the straight colours, transparent as white).
    static ScanLuminance fromImage(const CGImage& image);
    // Dark and light exchanged.
    ScanLuminance inverted() const;
    // The levels as an opaque grey bitmap; nothing for an empty one.
    rt::Ref<CGImage> image() const;
};

// Thresholds each 8 × 8 block against the mean of the 5 × 5 blocks around it, with a floor on
// flat blocks so that a plain region is not turned to noise. Pictures smaller than 40 pixels a
// side take one global threshold instead. Black is 0, white 255.
ScanLuminance scanHybridBinarize(const ScanLuminance& source);
