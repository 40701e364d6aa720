// Between rasters of floats and the 8-bit layouts: bitmaps and pixel buffers.
#pragma once

#include "platform/coreimage/CIImage.h"

#include <array>
#include <cstddef>
#include <cstdint>

class CVPixelBuffer;
struct SwsContext;

namespace ci {

// byte / 255 for each byte.
const std::array<float, 256>& byteToFloat();
// A float in [0, 1] (clamped; NaN as 0) to the nearest byte, halves up. Inline and free of
// branches and library calls, so that loops over rows of pixels vectorise.
inline uint8_t floatToByte(float value)
{
    float scaled = value * 255.0f;
    scaled = scaled > 0.0f ? scaled : 0.0f;
    scaled = scaled < 255.0f ? scaled : 255.0f;
    // The fraction left by truncating is exact, so comparing it rounds as lround does (adding a
    // half in float would round the sum first).
    int whole = static_cast<int>(scaled);
    return static_cast<uint8_t>(whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// The raster as a premultiplied bitmap; each colour is kept at or below its alpha.
rt::Ref<CGImage> bitmapOfRaster(const Raster& raster);

// The buffer's picture as a bitmap: 'BGRA' copied (its alpha bytes taken as they are; by one
// thread when `threads` is 1, else by as many as the picture's size repays), 4:2:0 converted with
// BT.601 coefficients in the buffer's range, by `threads` threads (0: as many as the picture's
// size repays; the bytes are the same however many). Nothing for a layout not made here.
rt::Ref<CGImage> bitmapOfPixelBuffer(const CVPixelBuffer& buffer, size_t threads = 0);

// libswscale, shared with video code. Threads worth converting a picture of `pixels` with: one
// for a picture too small to repay them, else a few (a 1080p picture took one thread 25 to 35 ms).
size_t conversionThreads(size_t pixels);
// A converter of whole pictures between FFmpeg pixel formats, with `threads` threads of its own
// (their rows are the same as one thread's); nothing when it cannot be made. The caller frees it
// with sws_freeContext.
SwsContext* makeScaler(int fromWidth, int fromHeight, int fromFormat, int toWidth, int toHeight, int toFormat,
    int64_t flags, size_t threads);
// The planes of one picture, lent: four pointers and four strides, unused ones null and 0.
struct PicturePlanes {
    int format;
    int width;
    int height;
    uint8_t* const* planes;
    const int* strides;
};
// Converts a whole picture with a converter made with `threads` threads. False when it fails.
bool scalePlanes(SwsContext* converter, size_t threads, const PicturePlanes& from, const PicturePlanes& to);

// Renders the image's pixels over `bounds`, whose cover must be the buffer's size, into the
// buffer in its own layout, in bands on several threads. False when the sizes differ or the image
// could not be rendered.
bool writeImageToPixelBuffer(const CIImage& image, CGRect bounds, CVPixelBuffer& buffer);

} // namespace ci
