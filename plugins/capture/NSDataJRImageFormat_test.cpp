#include "plugins/capture/NSDataJRImageFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> nsDataJRImageFormatBytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(NSDataJRImageFormat, FirstBytesNameTheFormat)
{
    using namespace std::string_view_literals;
    const struct {
        const char* name;
        std::string_view bytes;
        JRImageFormat format;
    } cases[] = {
        { "JPEG", "\xFF\xD8\xFF"sv, JRImageFormat::JPEG },
        { "JPEG by its first byte alone", "\xFF"sv, JRImageFormat::JPEG },
        { "PNG", "\x89PNG\r\n\x1A\n"sv, JRImageFormat::PNG },
        { "GIF", "GIF89a"sv, JRImageFormat::GIF },
        { "TIFF little-endian", "II*\0"sv, JRImageFormat::TIFF },
        { "TIFF big-endian", "MM\0*"sv, JRImageFormat::TIFF },
        { "WebP", "RIFF\x10\0\0\0WEBPVP8 "sv, JRImageFormat::WebP },
        { "WebP of exactly twelve bytes", "RIFF\x7F\x7F\x7F\x7FWEBP"sv, JRImageFormat::WebP },
        { "WebP cut to eleven bytes", "RIFF\x10\0\0\0WEB"sv, JRImageFormat::Undefined },
        { "RIFF that is no WebP", "RIFF\x10\0\0\0WAVEfmt "sv, JRImageFormat::Undefined },
        // Bytes outside ASCII do not decode, so the size field must stay below 0x80.
        { "WebP with a large size field", "RIFF\x10\0\0\x80WEBP"sv, JRImageFormat::Undefined },
        { "HEIC",
            "\0\0\0\x18"
            "ftypheic"sv,
            JRImageFormat::HEIC },
        { "HEIC sequence",
            "\0\0\0\x18"
            "ftyphevc"sv,
            JRImageFormat::HEIC },
        { "HEIC 10-bit",
            "\0\0\0\x18"
            "ftypheix"sv,
            JRImageFormat::HEIC },
        { "HEIC 10-bit sequence",
            "\0\0\0\x18"
            "ftyphevx"sv,
            JRImageFormat::HEIC },
        { "HEIF",
            "\0\0\0\x18"
            "ftypmif1"sv,
            JRImageFormat::HEIF },
        { "HEIF sequence",
            "\0\0\0\x18"
            "ftypmsf1"sv,
            JRImageFormat::HEIF },
        { "brand in capitals",
            "\0\0\0\x18"
            "ftypHEIC"sv,
            JRImageFormat::Undefined },
        { "MP4",
            "\0\0\0\x18"
            "ftypisom"sv,
            JRImageFormat::Undefined },
        { "HEIC brand cut short",
            "\0\0\0\x18"
            "ftyphei"sv,
            JRImageFormat::Undefined },
        { "a zero byte alone", "\0"sv, JRImageFormat::Undefined },
        { "BMP", "BM"sv, JRImageFormat::Undefined },
        { "no bytes", ""sv, JRImageFormat::Undefined },
    };
    for (const auto& c : cases) {
        auto data = NSData::dataWithBytes(nsDataJRImageFormatBytes(c.bytes));
        EXPECT_EQ(NSDataJRImageFormat::jr_imageFormatForImageData(data.get()), c.format) << c.name;
    }
    EXPECT_EQ(NSDataJRImageFormat::jr_imageFormatForImageData(nullptr), JRImageFormat::Undefined);
}

} // namespace
