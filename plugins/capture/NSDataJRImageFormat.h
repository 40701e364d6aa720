// The data category NSData (jr_imageFormat): an image's format told from its first bytes, without
// decoding. Deliberately looser than the decoders' gate (cg::sniffImageFormat checks whole
// signatures): the first byte alone names JPEG, PNG, GIF and TIFF, and HEIC is told from HEIF by
// the brand, which is what the gallery needs to leave animated GIFs as they are.
#pragma once

#include "platform/base/NSData.h"

#include <cstdint>
#include <span>

enum class JRImageFormat : int64_t {
    Undefined = -1,
    JPEG = 0,
    PNG = 1,
    GIF = 2,
    TIFF = 3,
    WebP = 4,
    HEIC = 5,
    HEIF = 6,
};

class NSDataJRImageFormat final {
public:
    // The format of `data`'s first bytes; Undefined for no data or no bytes.
    static JRImageFormat jr_imageFormatForImageData(const NSData* data);
    static JRImageFormat jr_imageFormatForImageData(std::span<const uint8_t> bytes);
};
