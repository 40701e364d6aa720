// The engine's data helpers, also answered by data objects (and the data class) under the same
// selectors.
//
// Image formats, recognised by their first bytes:
//     0 unknown   "unknown"
//     1 JPEG      "jpeg"  FF D8 FF
//     2 PNG       "png"   89 'PNG' 0D 0A 1A 0A
//     3 GIF       "gif"   "GIF87a" or "GIF89a" (possibly animated, so never recompressed)
//     4 TIFF      "tiff"  "II*\0" or "MM\0*"
//     5 WebP      "webp"  "RIFF", four bytes, "WEBP"
//     6 HEIC      "heic"  an ISO media "ftyp" box of brand heic, heix, hevc or hevx
//     7 HEIF      "heif"  an "ftyp" box of brand mif1, msf1 or heif
//     8 BMP       "bmp"   "BM" and a header of at least 26 bytes
//
// Decryption is AES-128 in ECB mode with PKCS#7 padding, the key being the 16 bytes of a
// 16-character ASCII text. Another key length, a cipher text that is empty or no multiple of 16
// bytes, and bad padding (which a wrong key almost always gives) answer nothing.
#pragma once

#include "platform/base/NSData.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class JZImageFormat : long {
    Unknown = 0,
    JPEG = 1,
    PNG = 2,
    GIF = 3,
    TIFF = 4,
    WebP = 5,
    HEIC = 6,
    HEIF = 7,
    BMP = 8,
};

class JZDataHelpers final : public rt::Object {
    RT_CLASS(JZDataHelpers, rt::Object)
public:
    // Standard Base64 with padding, on one line.
    static std::string jz_base64EncodedString(std::span<const uint8_t> bytes);
    // The bytes of a Base64 text (ASCII white space ignored, padding required), or nothing.
    static std::optional<std::vector<uint8_t>> jz_dataFromBase64String(std::string_view text);
    // The image format the bytes begin with.
    static JZImageFormat jz_imageFormat(std::span<const uint8_t> bytes);
    // The lower-case name of a format number ("unknown" for any number not listed above).
    static std::string_view jz_imageFormatStr(long format);
    // The plain bytes of AES-128-ECB/PKCS#7 `cipher` under a 16-byte key, or nothing (see above).
    static std::optional<std::vector<uint8_t>> jz_AESDecryptWithKey(
        std::span<const uint8_t> cipher, std::string_view key);
};
