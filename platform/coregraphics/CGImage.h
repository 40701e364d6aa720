// Immutable bitmaps in the phone's own drawing format: 32-bit pixels, premultiplied alpha first,
// little-endian words (bytes B, G, R, A in memory; cairo's ARGB32), rows top first, 4 × width bytes
// per row. An opaque bitmap ("alpha skipped first") has every alpha byte at 255.
//
// Every size that reaches a bitmap is checked here first: a side beyond 32767 pixels or more than
// 100 megapixels is refused before anything is allocated.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

enum CGImageAlphaInfo : uint32_t {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7,
};

// Bitmap info is a plain number so that code can or an alpha info into a byte order, as the
// platform's code does (kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little).
using CGBitmapInfo = uint32_t;
inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 1 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Big = 3 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Big = 4 << 12;

namespace cg {

// The largest side cairo draws into.
inline constexpr size_t kMaximumBitmapSide = 32767;
// The most pixels one bitmap may hold (400 MB of pixels).
inline constexpr size_t kMaximumBitmapPixels = 100'000'000;

// Bytes of a width × height bitmap; nothing for an empty size, a side above the limit, too many
// pixels, or a product that would overflow.
std::optional<size_t> bitmapByteCount(size_t width, size_t height);
// The same for sizes that arrive as floating point (pixel sizes computed from points): each side
// must be finite and is rounded up.
std::optional<size_t> bitmapByteCount(double width, double height);

// One pixel with straight (not premultiplied) 8-bit components.
struct PixelRGBA final {
    uint8_t r { 0 };
    uint8_t g { 0 };
    uint8_t b { 0 };
    uint8_t a { 0 };
    bool operator==(const PixelRGBA&) const = default;
};

// Premultiplies one 8-bit component by an 8-bit alpha, rounding to nearest.
inline uint8_t premultiply(uint8_t component, uint8_t alpha)
{
    return static_cast<uint8_t>((component * alpha + 127) / 255);
}
// The inverse of premultiply, clamped (a premultiplied value above its alpha reads as 255).
inline uint8_t unpremultiply(uint8_t component, uint8_t alpha)
{
    if (alpha == 0)
        return 0;
    unsigned value = (component * 255u + alpha / 2u) / alpha;
    return static_cast<uint8_t>(value > 255 ? 255 : value);
}

} // namespace cg

// Whether pixels carry alpha; opaque bitmaps keep every alpha byte at 255.
enum class ImageOpacity : uint8_t { Transparent, Opaque };

class CGImage final : public rt::Object {
    RT_CLASS(CGImage, rt::Object)
public:
    // An image over `pixels` (premultiplied ARGB32, 4 × width bytes per row); nothing when the
    // sizes disagree or exceed the limits. Opaque images get their alpha bytes set to 255, unless
    // the caller says it wrote every one of them so (`alphaWritten`: a decoder's pass saved).
    static rt::Ref<CGImage> create(size_t width, size_t height, std::vector<uint8_t> pixels,
        ImageOpacity opacity, bool alphaWritten = false);
    // An image of one colour (premultiplied components), for tests and fixtures.
    static rt::Ref<CGImage> filled(size_t width, size_t height, cg::PixelRGBA straightColor);

    size_t width() const { return m_width; }
    size_t height() const { return m_height; }
    size_t bytesPerRow() const { return m_width * 4; }
    std::span<const uint8_t> bytes() const { return m_pixels; }
    ImageOpacity opacity() const { return m_opacity; }
    // kCGImageAlphaPremultipliedFirst, or kCGImageAlphaNoneSkipFirst for opaque images.
    CGImageAlphaInfo alphaInfo() const;
    // The alpha info with the 32-bit little-endian byte order (8194 or 8198).
    uint32_t bitmapInfo() const { return static_cast<uint32_t>(alphaInfo()) | kCGBitmapByteOrder32Little; }

    // The pixel at column x, row y (row 0 on top) with straight components; transparent black
    // outside the image.
    cg::PixelRGBA pixelAt(size_t x, size_t y) const;
    // The raw premultiplied 32-bit word (0xAARRGGBB) at column x, row y; 0 outside.
    uint32_t wordAt(size_t x, size_t y) const;
    // Same size, opacity and bytes.
    bool hasSamePixels(const CGImage& other) const;

private:
    size_t m_width { 0 };
    size_t m_height { 0 };
    ImageOpacity m_opacity { ImageOpacity::Transparent };
    std::vector<uint8_t> m_pixels;
};

// Width and height in pixels; 0 for nothing.
size_t CGImageGetWidth(const CGImage* image);
size_t CGImageGetHeight(const CGImage* image);
size_t CGImageGetBytesPerRow(const CGImage* image);
size_t CGImageGetBitsPerComponent(const CGImage* image);
size_t CGImageGetBitsPerPixel(const CGImage* image);
CGImageAlphaInfo CGImageGetAlphaInfo(const CGImage* image);
uint32_t CGImageGetBitmapInfo(const CGImage* image);
// The part of the image inside `rect` (pixels, origin at the top-left, made integral and cut to
// the image); nothing when that leaves no pixel.
rt::Ref<CGImage> CGImageCreateWithImageInRect(const CGImage* image, CGRect rect);
