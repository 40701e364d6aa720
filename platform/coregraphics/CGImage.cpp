#include "platform/coregraphics/CGImage.h"

#include "platform/coregraphics/CGGeometry.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace cg {

std::optional<size_t> bitmapByteCount(size_t width, size_t height)
{
    if (width == 0 || height == 0 || width > kMaximumBitmapSide || height > kMaximumBitmapSide)
        return std::nullopt;
    size_t pixels = 0;
    size_t bytes = 0;
    if (__builtin_mul_overflow(width, height, &pixels) || pixels > kMaximumBitmapPixels
        || __builtin_mul_overflow(pixels, size_t { 4 }, &bytes))
        return std::nullopt;
    return bytes;
}

std::optional<size_t> bitmapByteCount(double width, double height)
{
    // Compared before converting: a double beyond size_t's range converts to garbage.
    constexpr double limit = static_cast<double>(kMaximumBitmapSide);
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0 || width > limit
        || height > limit)
        return std::nullopt;
    return bitmapByteCount(static_cast<size_t>(std::ceil(width)), static_cast<size_t>(std::ceil(height)));
}

} // namespace cg

rt::Ref<CGImage> CGImage::create(
    size_t width, size_t height, std::vector<uint8_t> pixels, ImageOpacity opacity, bool alphaWritten)
{
    auto bytes = cg::bitmapByteCount(width, height);
    if (!bytes || pixels.size() != *bytes)
        return nullptr;
    auto image = rt::make<CGImage>();
    image->m_width = width;
    image->m_height = height;
    image->m_opacity = opacity;
    image->m_pixels = std::move(pixels);
    if (opacity == ImageOpacity::Opaque && !alphaWritten) {
        // Word by word (the bytes are B, G, R, A in a little-endian word), so it vectorises.
        static_assert(std::endian::native == std::endian::little);
        uint8_t* pixel = image->m_pixels.data();
        for (size_t i = 0; i < image->m_pixels.size(); i += 4) {
            uint32_t word;
            std::memcpy(&word, pixel + i, 4);
            word |= 0xFF000000u;
            std::memcpy(pixel + i, &word, 4);
        }
    }
    return image;
}

rt::Ref<CGImage> CGImage::filled(size_t width, size_t height, cg::PixelRGBA color)
{
    auto bytes = cg::bitmapByteCount(width, height);
    if (!bytes)
        return nullptr;
    std::vector<uint8_t> pixels(*bytes);
    const uint8_t word[4] = { cg::premultiply(color.b, color.a), cg::premultiply(color.g, color.a),
        cg::premultiply(color.r, color.a), color.a };
    for (size_t i = 0; i < pixels.size(); i += 4)
        std::memcpy(&pixels[i], word, 4);
    return create(
        width, height, std::move(pixels), color.a == 255 ? ImageOpacity::Opaque : ImageOpacity::Transparent);
}

CGImageAlphaInfo CGImage::alphaInfo() const
{
    return m_opacity == ImageOpacity::Opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst;
}

uint32_t CGImage::wordAt(size_t x, size_t y) const
{
    if (x >= m_width || y >= m_height)
        return 0;
    const uint8_t* p = &m_pixels[(y * m_width + x) * 4];
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
        | static_cast<uint32_t>(p[3]) << 24;
}

cg::PixelRGBA CGImage::pixelAt(size_t x, size_t y) const
{
    uint32_t word = wordAt(x, y);
    auto a = static_cast<uint8_t>(word >> 24);
    return { cg::unpremultiply(static_cast<uint8_t>(word >> 16), a),
        cg::unpremultiply(static_cast<uint8_t>(word >> 8), a),
        cg::unpremultiply(static_cast<uint8_t>(word), a), a };
}

bool CGImage::hasSamePixels(const CGImage& other) const
{
    return m_width == other.m_width && m_height == other.m_height && m_opacity == other.m_opacity
        && m_pixels == other.m_pixels;
}

size_t CGImageGetWidth(const CGImage* image)
{
    return image ? image->width() : 0;
}

size_t CGImageGetHeight(const CGImage* image)
{
    return image ? image->height() : 0;
}

size_t CGImageGetBytesPerRow(const CGImage* image)
{
    return image ? image->bytesPerRow() : 0;
}

size_t CGImageGetBitsPerComponent(const CGImage* image)
{
    return image ? 8 : 0;
}

size_t CGImageGetBitsPerPixel(const CGImage* image)
{
    return image ? 32 : 0;
}

CGImageAlphaInfo CGImageGetAlphaInfo(const CGImage* image)
{
    return image ? image->alphaInfo() : kCGImageAlphaNone;
}

uint32_t CGImageGetBitmapInfo(const CGImage* image)
{
    return image ? image->bitmapInfo() : 0;
}

rt::Ref<CGImage> CGImageCreateWithImageInRect(const CGImage* image, CGRect rect)
{
    if (!image)
        return nullptr;
    CGRect bounds
        = CGRectMake(0, 0, static_cast<double>(image->width()), static_cast<double>(image->height()));
    CGRect cut = CGRectIntersection(CGRectIntegral(rect), bounds);
    // A rectangle with a NaN in it survives the intersection; it must not reach the conversions.
    if (CGRectIsEmpty(cut) || !std::isfinite(cut.origin.x) || !std::isfinite(cut.origin.y)
        || !std::isfinite(cut.size.width) || !std::isfinite(cut.size.height))
        return nullptr;
    auto x = static_cast<size_t>(cut.origin.x);
    auto y = static_cast<size_t>(cut.origin.y);
    auto width = static_cast<size_t>(cut.size.width);
    auto height = static_cast<size_t>(cut.size.height);
    std::vector<uint8_t> pixels(width * height * 4);
    auto source = image->bytes();
    for (size_t row = 0; row < height; ++row)
        std::memcpy(&pixels[row * width * 4], &source[((y + row) * image->width() + x) * 4], width * 4);
    return CGImage::create(width, height, std::move(pixels), image->opacity());
}

RT_IMPLEMENT(CGImage) { }
