// Colour matrices applied pixel by pixel. A matrix is 20 floats, row by row: the red, green, blue
// and alpha rows, each the weights of red, green, blue and alpha followed by an offset in the
// 0 to 255 units of the pixel bytes.
//
// The picture is drawn into premultiplied 8-bit pixels (the platform's BGRA layout) and each row
// is applied to the channel it names, on the premultiplied values as stored, in single precision
// with fused multiply-adds, truncated toward zero and clamped to 0–255. A colour channel above
// the pixel's new alpha is then cut to that alpha, so the result stays valid premultiplied data
// (a transparent pixel stays transparent however large the offsets).
#pragma once

#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

#include <array>
#include <cstdint>
#include <span>

using KWColorMatrix = std::array<float, 20>;

class KWImageUtil final : public rt::Object {
    RT_CLASS(KWImageUtil, rt::Object)
public:
    // The image's bitmap through the matrix: a new image at scale 1, in the source's orientation,
    // that owns its pixels. None for no image, no matrix, or a bitmap too large to hold.
    static rt::Ref<UIImage> kw_imageWithImageWithColorMatrix(const UIImage* image, const float* matrix);

    // The per-pixel step on premultiplied BGRA bytes, in place (exposed for the benchmarks and the
    // fuzz target, which feed it bytes of their own).
    static void applyColorMatrixToBGRA(std::span<uint8_t> pixels, const float* matrix);
};
