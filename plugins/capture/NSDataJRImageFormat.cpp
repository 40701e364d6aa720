#include "plugins/capture/NSDataJRImageFormat.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The ISO media brands (bytes 4 to 11: "ftyp" and the major brand) of the two HEIF families.
constexpr std::array<std::string_view, 4> kNSDataJRImageFormatHEICBrands { "ftypheic", "ftypheix", "ftyphevc",
    "ftyphevx" };
constexpr std::array<std::string_view, 2> kNSDataJRImageFormatHEIFBrands { "ftypmif1", "ftypmsf1" };

// Whether the bytes spell `text`; a byte outside ASCII does not decode, so it matches no name.
bool nsDataJRImageFormatBytesEqual(std::span<const uint8_t> bytes, std::string_view text)
{
    if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte >= 0x80; }))
        return false;
    return std::equal(bytes.begin(), bytes.end(), text.begin(), text.end());
}

} // namespace

JRImageFormat NSDataJRImageFormat::jr_imageFormatForImageData(const NSData* data)
{
    if (!data)
        return JRImageFormat::Undefined;
    return jr_imageFormatForImageData(data->bytes());
}

JRImageFormat NSDataJRImageFormat::jr_imageFormatForImageData(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return JRImageFormat::Undefined;
    switch (bytes[0]) {
    case 0xFF:
        return JRImageFormat::JPEG;
    case 0x89:
        return JRImageFormat::PNG;
    case 0x47:
        return JRImageFormat::GIF;
    case 0x49:
    case 0x4D:
        return JRImageFormat::TIFF;
    case 0x52:
        if (bytes.size() >= 12 && nsDataJRImageFormatBytesEqual(bytes.subspan(0, 4), "RIFF")
            && nsDataJRImageFormatBytesEqual(bytes.subspan(8, 4), "WEBP")
            && std::all_of(bytes.begin() + 4, bytes.begin() + 8, [](uint8_t byte) { return byte < 0x80; }))
            return JRImageFormat::WebP;
        return JRImageFormat::Undefined;
    case 0x00: {
        if (bytes.size() < 12)
            return JRImageFormat::Undefined;
        auto brand = bytes.subspan(4, 8);
        for (std::string_view name : kNSDataJRImageFormatHEICBrands) {
            if (nsDataJRImageFormatBytesEqual(brand, name))
                return JRImageFormat::HEIC;
        }
        for (std::string_view name : kNSDataJRImageFormatHEIFBrands) {
            if (nsDataJRImageFormatBytesEqual(brand, name))
                return JRImageFormat::HEIF;
        }
        return JRImageFormat::Undefined;
    }
    default:
        return JRImageFormat::Undefined;
    }
}
