// Image files in and out, through libvips. Decoding takes JPEG, PNG, GIF (first frame), WebP,
// HEIF/HEIC/AVIF and TIFF, chosen by the first bytes and handed to that one loader only (no
// general loader ever sees untrusted bytes); it refuses images whose size would pass the bitmap
// limits before any pixel is decoded, and answers the EXIF orientation instead of applying it.
// Everything comes out as an sRGB premultiplied ARGB32 bitmap (see CGImage.h).
#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/coregraphics/CGImage.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cg {

enum class ImageFormat : uint8_t { Unknown, JPEG, PNG, GIF, WebP, HEIF, TIFF };

// The format the first bytes announce.
ImageFormat sniffImageFormat(std::span<const uint8_t> bytes);

struct DecodedImage final {
    rt::Ref<CGImage> bitmap;
    // 1 to 8 as EXIF numbers them; 1 when the file says nothing.
    int exifOrientation { 1 };
    // Frames (pages) in the file; only the first is decoded.
    size_t frameCount { 1 };
    ImageFormat format { ImageFormat::Unknown };
};

// The first frame of an encoded image, or why it cannot be read.
ErrorOr<DecodedImage> decodeImage(std::span<const uint8_t> bytes);

// Sources a fitted decode takes: it never holds them whole, but their time grows with their size.
inline constexpr size_t kMaximumSourceSide = 65535;
inline constexpr size_t kMaximumSourcePixels = 1'000'000'000;
// The first frame shrunk while it is decoded so that its longer side is at most `maxSide` pixels
// (never enlarged; the aspect ratio kept). The source is streamed through the loader, at 1/2, 1/4
// or 1/8 of its size directly for JPEG, and only the shrunk bitmap is ever held; its own size is
// limited by the two constants above instead of the bitmap limits.
ErrorOr<DecodedImage> decodeImageFitting(std::span<const uint8_t> bytes, size_t maxSide);

// PNG of the bitmap as it is (RGBA, or RGB when opaque), without metadata.
ErrorOr<std::vector<uint8_t>> encodePNG(const CGImage& bitmap);
// Baseline JPEG at `quality` in [0, 1] (clamped; NaN counts as 0). Transparent pixels come out as
// if laid over black, as on the phone. An orientation other than 1 is written as the EXIF tag.
ErrorOr<std::vector<uint8_t>> encodeJPEG(const CGImage& bitmap, double quality, int exifOrientation = 1);
// Writes the bitmap as a PNG file (atomically), or says why it could not.
ErrorOr<void> writePNG(const CGImage& bitmap, std::string_view path);

// Starts libvips once for the process (its operation cache off: callers never need results again,
// and a cache keyed by buffer addresses could answer for bytes that were since replaced).
void startVips();

} // namespace cg
