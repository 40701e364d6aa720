// What image fuzz targets share: a stop on a broken promise, and the size of picture one run may
// decode, so that each run stays short in the instrumented tree.
#pragma once

#include "platform/coregraphics/CGImageSource.h"
#include "platform/coregraphics/ImageInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

// Stops the run (a finding) when `holds` is false.
inline void fuzzCheck(bool holds)
{
    if (!holds)
        std::abort();
}

// The pixels of the largest picture in `bytes`: the image's own size, or a GIF's canvas, which
// every frame decodes to; 0 for bytes that are neither.
inline double largestPicturePixels(std::span<const uint8_t> bytes)
{
    double pixels = 0;
    if (auto info = ImageInfo::ofData(bytes))
        pixels = double(info->width) * double(info->height);
    if (auto gif = cg::readGIFStructure(bytes))
        pixels = std::max(pixels, double(gif->canvasWidth) * double(gif->canvasHeight));
    return pixels;
}
