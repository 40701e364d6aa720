#include "editor/unopened/filters/KWImageUtil.h"

#include "platform/coregraphics/CGContext.h"

#include <cmath>
#include <cstddef>

namespace {

// One output channel from its row: ((wr·r + wg·g) + wb·b) + wa·a with fused multiply-adds, then
// the offset, in single precision; truncated toward zero into 0–255 (NaN counts as 0).
template <typename Fma>
inline uint8_t kwImageUtilChannel(const float* row, float r, float g, float b, float a, Fma fma)
{
    float sum = row[0] * r;
    sum = fma(row[1], g, sum);
    sum = fma(row[2], b, sum);
    sum = fma(row[3], a, sum);
    sum = sum + row[4];
    sum = sum > 255.0f ? 255.0f : sum;
    sum = sum > 0.0f ? sum : 0.0f;
    return static_cast<uint8_t>(static_cast<int>(sum));
}

// The pixels are 32-bit little-endian premultiplied-first words: bytes blue, green, red, alpha.
template <typename Fma>
inline void kwImageUtilApply(uint8_t* pixels, size_t count, const float* matrix, Fma fma)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t* pixel = pixels + i * 4;
        float b = pixel[0], g = pixel[1], r = pixel[2], a = pixel[3];
        uint8_t outR = kwImageUtilChannel(matrix, r, g, b, a, fma);
        uint8_t outG = kwImageUtilChannel(matrix + 5, r, g, b, a, fma);
        uint8_t outB = kwImageUtilChannel(matrix + 10, r, g, b, a, fma);
        uint8_t outA = kwImageUtilChannel(matrix + 15, r, g, b, a, fma);
        // Premultiplied colour never exceeds its alpha.
        pixel[0] = outB < outA ? outB : outA;
        pixel[1] = outG < outA ? outG : outA;
        pixel[2] = outR < outA ? outR : outA;
        pixel[3] = outA;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KW_IMAGE_UTIL_HAS_FMA_PATH 1
// The same loop where the processor has fused multiply-add instructions, so that fmaf becomes
// one instruction instead of a library call.
__attribute__((target("avx2,fma"))) void kwImageUtilApplyWithFma(
    uint8_t* pixels, size_t count, const float* matrix)
{
    kwImageUtilApply(
        pixels, count, matrix, [](float x, float y, float z) { return __builtin_fmaf(x, y, z); });
}
#endif

} // namespace

void KWImageUtil::applyColorMatrixToBGRA(std::span<uint8_t> pixels, const float* matrix)
{
    if (!matrix)
        return;
    size_t count = pixels.size() / 4;
#ifdef KW_IMAGE_UTIL_HAS_FMA_PATH
    static const bool hasFma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (hasFma) {
        kwImageUtilApplyWithFma(pixels.data(), count, matrix);
        return;
    }
#endif
    kwImageUtilApply(
        pixels.data(), count, matrix, [](float x, float y, float z) { return std::fmaf(x, y, z); });
}

rt::Ref<UIImage> KWImageUtil::kw_imageWithImageWithColorMatrix(const UIImage* image, const float* matrix)
{
    auto bitmap = image && matrix ? image->CGImage() : nullptr;
    if (!bitmap)
        return nullptr;
    size_t width = bitmap->width();
    size_t height = bitmap->height();
    // The size is checked before anything is allocated: a bitmap past the limits gives none.
    if (!cg::bitmapByteCount(width, height))
        return nullptr;
    auto context
        = CGContext::makeBitmap(width, height, CGContextOrigin::BottomLeft, 1, ImageOpacity::Transparent);
    if (!context)
        return nullptr;
    // The stored pixels, one to one: the orientation stays a property of the result.
    context->drawImage(
        CGRectMake(0, 0, static_cast<double>(width), static_cast<double>(height)), bitmap.get());
    applyColorMatrixToBGRA(context->bitmapData(), matrix);
    auto result = context->takeImage();
    if (!result)
        return nullptr;
    return UIImage::imageWithCGImageScaleOrientation(std::move(result), 1, image->imageOrientation());
}

RT_IMPLEMENT(KWImageUtil) { }
