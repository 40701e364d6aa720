// The bytes a picked photo is stored with. A photo picked without "original" is shrunk by the 1080
// rule and stored as JPEG at quality 0.5, unless it is a GIF (kept, so it stays animated) or the pick
// has a crop size (kept: the crop editor works on the picture as it is). HEIC and HEIF photos are
// stored as JPEG, their orientation written as the JPEG's tag so a turned photo shows as taken.
// Both may decode the whole picture: callers run them off the main thread, and a picture of more
// than kMaximumPixels is refused before it is decoded.
#pragma once

#include "platform/base/NSData.h"

#include <cstddef>

enum class PGGalleryKeepData : bool { No, Yes };

class PGGalleryPhotoData final {
public:
    static constexpr double kCompressedQuality = 0.5;
    // The most pixels a picked photo may have to be decoded: 200 million, beyond any phone camera's
    // picture, and 800 MB as RGBA, where the decoders' own limit would allow four times that.
    static constexpr size_t kMaximumPixels = 200'000'000;

    // The compressed road's bytes; nothing when they do not decode or are too large.
    static rt::Ref<NSData> compressedData(
        const rt::Ref<NSData>& data, PGGalleryKeepData keep, size_t maximumPixels = kMaximumPixels);
    // JPEG of the first picture of HEIF bytes at the image destinations' default quality; JPEG
    // bytes as they are (the compressed road made them already); nothing when they do not decode
    // or are too large.
    static rt::Ref<NSData> heifAsJPEG(const rt::Ref<NSData>& data, size_t maximumPixels = kMaximumPixels);
};
