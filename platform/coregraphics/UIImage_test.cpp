#include "platform/coregraphics/UIImage.h"

#include "platform/base/NSData.h"
#include "platform/base/NSString.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/ImageIO_test.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vips/vips.h>

namespace {

using cg::PixelRGBA;

constexpr PixelRGBA kOpaqueRed { 255, 0, 0, 255 };
constexpr PixelRGBA kOpaqueBlue { 0, 0, 255, 255 };

// A bitmap whose every pixel has its own colour, so any move of a pixel shows.
rt::Ref<CGImage> distinctPixels(size_t width, size_t height)
{
    std::vector<uint8_t> pixels(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(y * width + x) * 4];
            p[0] = static_cast<uint8_t>(200 - 40 * x);
            p[1] = static_cast<uint8_t>(20 + 100 * y);
            p[2] = static_cast<uint8_t>(10 + 60 * x);
            p[3] = 255;
        }
    }
    return CGImage::create(width, height, std::move(pixels), ImageOpacity::Opaque);
}

bool nearPixel(PixelRGBA a, PixelRGBA b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
        && std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// Encodes straight RGB(A) bytes with libvips itself, independently of the system's encoders.
std::vector<uint8_t> vipsEncode(const std::vector<uint8_t>& bytes, int width, int height, int bands,
    const std::function<int(VipsImage*, void**, size_t*)>& save)
{
    cg::startVips();
    VipsImage* image
        = vips_image_new_from_memory(bytes.data(), bytes.size(), width, height, bands, VIPS_FORMAT_UCHAR);
    VipsImage* srgb = nullptr;
    vips_copy(image, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    g_object_unref(image);
    void* buffer = nullptr;
    size_t length = 0;
    int failed = save(srgb, &buffer, &length);
    g_object_unref(srgb);
    std::vector<uint8_t> out;
    if (!failed)
        out.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
    g_free(buffer);
    vips_error_clear();
    return out;
}

// A 16 × 8 picture: left half red, right half blue (blocks a JPEG keeps).
std::vector<uint8_t> halvesRGB()
{
    std::vector<uint8_t> rgb(16 * 8 * 3);
    for (size_t y = 0; y < 8; ++y) {
        for (size_t x = 0; x < 16; ++x) {
            uint8_t* p = &rgb[(y * 16 + x) * 3];
            p[0] = x < 8 ? 255 : 0;
            p[2] = x < 8 ? 0 : 255;
        }
    }
    return rgb;
}

// Puts an EXIF block holding only the orientation right after the JPEG's start marker.
std::vector<uint8_t> withExifOrientation(std::vector<uint8_t> jpeg, int orientation)
{
    const uint8_t segment[] = {
        0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, // APP1, length 34
        'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, // big-endian TIFF header, first directory at 8
        0x00, 0x01, // one entry
        0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, // Orientation, SHORT, one value
        0x00, static_cast<uint8_t>(orientation), 0x00, 0x00, // the value
        0x00, 0x00, 0x00, 0x00, // no next directory
    };
    jpeg.insert(jpeg.begin() + 2, std::begin(segment), std::end(segment));
    return jpeg;
}

std::vector<uint8_t> plainJPEG(const std::vector<uint8_t>& rgb, int width, int height)
{
    return vipsEncode(rgb, width, height, 3, [](VipsImage* image, void** buffer, size_t* length) {
        return vips_jpegsave_buffer(image, buffer, length, "Q", 95, "strip", TRUE, nullptr);
    });
}

// Why decoding failed; empty when it did not.
std::string failureOf(const ErrorOr<cg::DecodedImage>& decoded)
{
    return decoded ? std::string() : decoded.error().message;
}

rt::Ref<NSData> dataOf(const std::vector<uint8_t>& bytes)
{
    return rt::make<NSData>(bytes);
}

TEST(UIImageOrientation, ExifNumbers)
{
    struct Case {
        int exif;
        UIImageOrientation orientation;
        bool swaps;
    };
    const Case cases[] = {
        { 1, UIImageOrientationUp, false },
        { 2, UIImageOrientationUpMirrored, false },
        { 3, UIImageOrientationDown, false },
        { 4, UIImageOrientationDownMirrored, false },
        { 5, UIImageOrientationLeftMirrored, true },
        { 6, UIImageOrientationRight, true },
        { 7, UIImageOrientationRightMirrored, true },
        { 8, UIImageOrientationLeft, true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cg::orientationFromEXIF(c.exif), c.orientation);
        EXPECT_EQ(cg::exifFromOrientation(c.orientation), c.exif);
        EXPECT_EQ(cg::orientationSwapsSides(c.orientation), c.swaps);
    }
    EXPECT_EQ(cg::orientationFromEXIF(0), UIImageOrientationUp);
    EXPECT_EQ(cg::orientationFromEXIF(9), UIImageOrientationUp);
}

TEST(UIImageOrientation, UprightPicturesMoveEveryPixelWhereTheOrientationSays)
{
    // Where the stored pixel (x, y) of a 3 × 2 bitmap shows in the upright picture.
    struct Case {
        UIImageOrientation orientation;
        size_t (*u)(size_t x, size_t y);
        size_t (*v)(size_t x, size_t y);
    };
    const Case cases[] = {
        { UIImageOrientationUp, [](size_t x, size_t) { return x; }, [](size_t, size_t y) { return y; } },
        { UIImageOrientationUpMirrored, [](size_t x, size_t) { return 2 - x; },
            [](size_t, size_t y) { return y; } },
        { UIImageOrientationDown, [](size_t x, size_t) { return 2 - x; },
            [](size_t, size_t y) { return 1 - y; } },
        { UIImageOrientationDownMirrored, [](size_t x, size_t) { return x; },
            [](size_t, size_t y) { return 1 - y; } },
        // A quarter turn clockwise: the top row becomes the right column.
        { UIImageOrientationRight, [](size_t, size_t y) { return 1 - y; },
            [](size_t x, size_t) { return x; } },
        // A quarter turn counter-clockwise: the top row becomes the left column, read upwards.
        { UIImageOrientationLeft, [](size_t, size_t y) { return y; },
            [](size_t x, size_t) { return 2 - x; } },
        { UIImageOrientationLeftMirrored, [](size_t, size_t y) { return y; },
            [](size_t x, size_t) { return x; } },
        { UIImageOrientationRightMirrored, [](size_t, size_t y) { return 1 - y; },
            [](size_t x, size_t) { return 2 - x; } },
    };
    auto stored = distinctPixels(3, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto image = UIImage::imageWithCGImageScaleOrientation(stored, 1, c.orientation);
        auto upright = image->uprightImage();
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->imageOrientation(), UIImageOrientationUp);
        EXPECT_EQ(upright->size(), image->size());
        // drawInRect: in a UIKit context shows the same picture.
        ASSERT_TRUE(UIGraphicsBeginImageContextWithOptions(image->size(), ImageOpacity::Opaque, 1));
        UIGraphicsGetCurrentContext()->setInterpolationQuality(kCGInterpolationNone);
        image->drawInRect({ { 0, 0 }, image->size() });
        auto drawn = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        for (size_t y = 0; y < 2; ++y) {
            for (size_t x = 0; x < 3; ++x) {
                EXPECT_EQ(upright->CGImage()->pixelAt(c.u(x, y), c.v(x, y)), stored->pixelAt(x, y))
                    << x << ", " << y;
                EXPECT_EQ(drawn->CGImage()->pixelAt(c.u(x, y), c.v(x, y)), stored->pixelAt(x, y))
                    << x << ", " << y;
            }
        }
    }
}

TEST(UIImage, SizeIsInPointsAndFollowsOrientation)
{
    auto bitmap = CGImage::filled(30, 20, kOpaqueRed);
    EXPECT_EQ(UIImage::imageWithCGImageScaleOrientation(bitmap, 2, UIImageOrientationUp)->size(),
        CGSizeMake(15, 10));
    EXPECT_EQ(UIImage::imageWithCGImageScaleOrientation(bitmap, 2, UIImageOrientationLeft)->size(),
        CGSizeMake(10, 15));
    EXPECT_EQ(UIImage::imageWithCGImageScaleOrientation(bitmap, 0, UIImageOrientationUp)->scale(), 1);
    EXPECT_EQ(UIImage::imageWithCGImage(nullptr), nullptr);
}

TEST(UIImage, JpegOrientationIsRecordedNotApplied)
{
    auto jpeg = plainJPEG(halvesRGB(), 16, 8);
    ASSERT_FALSE(jpeg.empty());
    for (int exif = 1; exif <= 8; ++exif) {
        SCOPED_TRACE(exif);
        auto image = UIImage::imageWithData(dataOf(withExifOrientation(jpeg, exif)));
        ASSERT_TRUE(image);
        UIImageOrientation orientation = cg::orientationFromEXIF(exif);
        EXPECT_EQ(image->imageOrientation(), orientation);
        EXPECT_EQ(image->CGImage()->width(), 16u);
        EXPECT_EQ(
            image->size(), cg::orientationSwapsSides(orientation) ? CGSizeMake(8, 16) : CGSizeMake(16, 8));
        // The stored pixels are the file's: red on the left.
        EXPECT_TRUE(nearPixel(image->CGImage()->pixelAt(2, 4), kOpaqueRed, 12));
        EXPECT_TRUE(nearPixel(image->CGImage()->pixelAt(13, 4), kOpaqueBlue, 12));
    }
    // A quarter turn clockwise puts the red half on top.
    auto turned = UIImage::imageWithData(dataOf(withExifOrientation(jpeg, 6)))->uprightImage();
    EXPECT_TRUE(nearPixel(turned->CGImage()->pixelAt(4, 2), kOpaqueRed, 12));
    EXPECT_TRUE(nearPixel(turned->CGImage()->pixelAt(4, 13), kOpaqueBlue, 12));
}

TEST(UIImage, JpegRoundTripKeepsOrientationAndPixels)
{
    auto source = UIImage::imageWithData(dataOf(withExifOrientation(plainJPEG(halvesRGB(), 16, 8), 6)));
    ASSERT_TRUE(source);
    auto data = UIImageJPEGRepresentation(source.get(), 0.9);
    ASSERT_TRUE(data);
    auto decoded = cg::decodeImage(data->bytes());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->format, cg::ImageFormat::JPEG);
    EXPECT_EQ(decoded->exifOrientation, 6);
    auto again = UIImage::imageWithData(data);
    EXPECT_EQ(again->imageOrientation(), UIImageOrientationRight);
    EXPECT_TRUE(nearPixel(again->CGImage()->pixelAt(2, 4), kOpaqueRed, 16));
    EXPECT_TRUE(nearPixel(again->CGImage()->pixelAt(13, 4), kOpaqueBlue, 16));
    // Up images carry no orientation tag at all.
    auto plain = UIImageJPEGRepresentation(source->uprightImage().get(), 0.9);
    EXPECT_EQ(cg::decodeImage(plain->bytes())->exifOrientation, 1);
}

TEST(UIImage, PngRoundTripStoresTheUprightPicture)
{
    auto stored = distinctPixels(3, 2);
    for (auto orientation :
        { UIImageOrientationUp, UIImageOrientationRight, UIImageOrientationDownMirrored }) {
        auto image = UIImage::imageWithCGImageScaleOrientation(stored, 1, orientation);
        auto png = UIImagePNGRepresentation(image.get());
        ASSERT_TRUE(png);
        EXPECT_EQ(cg::sniffImageFormat(png->bytes()), cg::ImageFormat::PNG);
        auto back = UIImage::imageWithData(png);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->imageOrientation(), UIImageOrientationUp);
        EXPECT_TRUE(back->CGImage()->hasSamePixels(*image->uprightImage()->CGImage()));
    }
}

TEST(UIImage, PngKeepsPremultipliedAlpha)
{
    std::vector<uint8_t> rgba = { 255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 3, 10, 20, 30, 0 };
    auto png = vipsEncode(rgba, 2, 2, 4, [](VipsImage* image, void** buffer, size_t* length) {
        return vips_pngsave_buffer(image, buffer, length, nullptr);
    });
    auto image = UIImage::imageWithData(dataOf(png));
    ASSERT_TRUE(image);
    const CGImage& bitmap = *image->CGImage();
    EXPECT_EQ(bitmap.opacity(), ImageOpacity::Transparent);
    EXPECT_EQ(bitmap.wordAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(bitmap.wordAt(1, 0), 0x80008000u);
    EXPECT_EQ(bitmap.wordAt(0, 1), 0x03000003u);
    EXPECT_EQ(bitmap.wordAt(1, 1), 0u);
    auto again = UIImage::imageWithData(UIImagePNGRepresentation(image.get()));
    EXPECT_TRUE(again->CGImage()->hasSamePixels(bitmap));
}

// Images far larger than the codecs' strips and tiles, of odd sizes, so that every part the
// codecs hand over must land in its own place.
TEST(UIImage, LargeImagesGoThroughTheCodecsPixelForPixel)
{
    constexpr size_t kWidth = 613, kHeight = 411;
    for (auto opacity : { ImageOpacity::Opaque, ImageOpacity::Transparent }) {
        SCOPED_TRACE(opacity == ImageOpacity::Opaque ? "opaque" : "transparent");
        // Premultiplied words that differ from pixel to pixel; alpha runs through every value.
        std::vector<uint8_t> pixels(kWidth * kHeight * 4);
        for (size_t i = 0; i < kWidth * kHeight; ++i) {
            uint8_t a = opacity == ImageOpacity::Opaque ? 255 : static_cast<uint8_t>(i * 7);
            uint8_t* p = &pixels[i * 4];
            p[0] = static_cast<uint8_t>((i / kWidth * 3) % (a + 1u));
            p[1] = static_cast<uint8_t>((i % kWidth * 5) % (a + 1u));
            p[2] = static_cast<uint8_t>((i * 11) % (a + 1u));
            p[3] = a;
        }
        auto bitmap = CGImage::create(kWidth, kHeight, pixels, opacity);
        auto image = UIImage::imageWithCGImage(bitmap);

        // PNG keeps every pixel (unpremultiplying and premultiplying again loses nothing).
        auto png = UIImagePNGRepresentation(image.get());
        ASSERT_TRUE(png);
        auto back = UIImage::imageWithData(png);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->CGImage()->opacity(), opacity);
        EXPECT_TRUE(back->CGImage()->hasSamePixels(*bitmap));

        // JPEG is what libvips makes of the straight RGB picture laid over black, byte for byte.
        std::vector<uint8_t> overBlack(kWidth * kHeight * 3);
        for (size_t i = 0; i < kWidth * kHeight; ++i) {
            overBlack[i * 3] = pixels[i * 4 + 2];
            overBlack[i * 3 + 1] = pixels[i * 4 + 1];
            overBlack[i * 3 + 2] = pixels[i * 4];
        }
        auto expected = vipsEncode(overBlack, kWidth, kHeight, 3, [](VipsImage* i, void** b, size_t* l) {
            return vips_jpegsave_buffer(i, b, l, "Q", 50, nullptr);
        });
        auto jpeg = UIImageJPEGRepresentation(image.get(), 0.5);
        ASSERT_TRUE(jpeg);
        EXPECT_TRUE(std::ranges::equal(jpeg->bytes(), expected));
    }
}

TEST(UIImage, JpegQualityChangesTheSize)
{
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>((i * 7919) % 251);
    auto image = UIImage::imageWithCGImage(CGImage::create(64, 64, pixels, ImageOpacity::Opaque));
    auto low = UIImageJPEGRepresentation(image.get(), 0.1);
    auto high = UIImageJPEGRepresentation(image.get(), 0.9);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->length(), high->length());
    EXPECT_TRUE(UIImageJPEGRepresentation(image.get(), std::nan("")));
    EXPECT_EQ(UIImageJPEGRepresentation(nullptr, 1), nullptr);
}

TEST(UIImage, OtherFormats)
{
    auto rgb = halvesRGB();
    struct Case {
        const char* name;
        cg::ImageFormat format;
        std::function<int(VipsImage*, void**, size_t*)> save;
        int tolerance;
    };
    const Case cases[] = {
        { "webp", cg::ImageFormat::WebP,
            [](VipsImage* i, void** b, size_t* l) {
                return vips_webpsave_buffer(i, b, l, "lossless", TRUE, nullptr);
            },
            0 },
        { "tiff", cg::ImageFormat::TIFF,
            [](VipsImage* i, void** b, size_t* l) { return vips_tiffsave_buffer(i, b, l, nullptr); }, 0 },
        // AVIF rather than HEVC: the HEVC encoder keeps memory it never frees, which the leak
        // checker would lay at this test's door.
        { "heif", cg::ImageFormat::HEIF,
            [](VipsImage* i, void** b, size_t* l) {
                return vips_heifsave_buffer(
                    i, b, l, "Q", 95, "compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1, nullptr);
            },
            40 },
        { "gif", cg::ImageFormat::GIF,
            [](VipsImage* i, void** b, size_t* l) { return vips_gifsave_buffer(i, b, l, nullptr); }, 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = vipsEncode(rgb, 16, 8, 3, c.save);
        ASSERT_FALSE(bytes.empty());
        auto decoded = cg::decodeImage(bytes);
        ASSERT_TRUE(decoded) << failureOf(decoded);
        EXPECT_EQ(decoded->format, c.format);
        EXPECT_EQ(decoded->bitmap->width(), 16u);
        EXPECT_EQ(decoded->bitmap->height(), 8u);
        EXPECT_TRUE(nearPixel(decoded->bitmap->pixelAt(2, 4), kOpaqueRed, c.tolerance));
        EXPECT_TRUE(nearPixel(decoded->bitmap->pixelAt(13, 4), kOpaqueBlue, c.tolerance));
    }
}

TEST(UIImage, AnimatedGifDecodesItsFirstFrameAndCountsThemAll)
{
    // Three 4 × 4 frames stacked: red, green, blue.
    std::vector<uint8_t> rgb(4 * 12 * 3, 0);
    for (size_t y = 0; y < 12; ++y) {
        for (size_t x = 0; x < 4; ++x)
            rgb[(y * 4 + x) * 3 + y / 4] = 255;
    }
    auto gif = vipsEncode(rgb, 4, 12, 3, [](VipsImage* image, void** buffer, size_t* length) {
        vips_image_set_int(image, "page-height", 4);
        return vips_gifsave_buffer(image, buffer, length, nullptr);
    });
    ASSERT_FALSE(gif.empty());
    auto image = UIImage::imageWithData(dataOf(gif));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->sourceFrameCount(), 3u);
    EXPECT_EQ(image->size(), CGSizeMake(4, 4));
    EXPECT_TRUE(nearPixel(image->CGImage()->pixelAt(1, 1), kOpaqueRed, 8));
}

// A PNG whose header announces the given size, with hardly any pixel data behind it.
std::vector<uint8_t> pngHeader(uint32_t width, uint32_t height)
{
    auto crc32 = [](const uint8_t* data, size_t length) {
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 0; i < length; ++i) {
            crc ^= data[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    };
    std::vector<uint8_t> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<uint8_t> chunk = { 'I', 'H', 'D', 'R' };
    be32(chunk, width);
    be32(chunk, height);
    for (uint8_t b : { 8, 6, 0, 0, 0 })
        chunk.push_back(b);
    be32(png, 13);
    png.insert(png.end(), chunk.begin(), chunk.end());
    be32(png, crc32(chunk.data(), chunk.size()));
    // A first row's worth of compressed data keeps the file well-formed up to the pixels.
    std::vector<uint8_t> data = { 'I', 'D', 'A', 'T', 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 };
    be32(png, static_cast<uint32_t>(data.size() - 4));
    png.insert(png.end(), data.begin(), data.end());
    be32(png, crc32(data.data(), data.size()));
    std::vector<uint8_t> end = { 'I', 'E', 'N', 'D' };
    be32(png, 0);
    png.insert(png.end(), end.begin(), end.end());
    be32(png, crc32(end.data(), end.size()));
    return png;
}

std::vector<uint8_t> gifHeader(uint16_t width, uint16_t height)
{
    std::vector<uint8_t> gif = { 'G', 'I', 'F', '8', '9', 'a' };
    for (uint16_t v : { width, height }) {
        gif.push_back(static_cast<uint8_t>(v));
        gif.push_back(static_cast<uint8_t>(v >> 8));
    }
    // No global colour table; one image covering the screen, then the trailer.
    for (uint8_t b : { 0x00, 0x00, 0x00, 0x2C, 0, 0, 0, 0 })
        gif.push_back(b);
    for (uint16_t v : { width, height }) {
        gif.push_back(static_cast<uint8_t>(v));
        gif.push_back(static_cast<uint8_t>(v >> 8));
    }
    for (uint8_t b : { 0x00, 0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B })
        gif.push_back(b);
    return gif;
}

TEST(ImageLimits, HugeImagesAreRefusedBeforeDecoding)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        { "png beyond the side limit", pngHeader(40000, 10) },
        { "png beyond the pixel limit", pngHeader(20000, 20000) },
        { "gif beyond the pixel limit", gifHeader(12000, 12000) },
        { "gif beyond the side limit", gifHeader(65535, 2) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = cg::decodeImage(c.bytes);
        std::string error = failureOf(decoded);
        EXPECT_FALSE(decoded);
        EXPECT_NE(error.find("beyond the limits"), std::string::npos) << error;
        EXPECT_EQ(UIImage::imageWithData(dataOf(c.bytes)), nullptr);
    }
}

TEST(ImageLimits, ByteCounts)
{
    struct Case {
        size_t width, height;
        std::optional<size_t> bytes;
    };
    const Case cases[] = {
        { 1, 1, 4 },
        { 0, 5, std::nullopt },
        { 32767, 1, 32767 * 4 },
        { 32768, 1, std::nullopt },
        { 10000, 10000, 400'000'000 },
        { 10001, 10000, std::nullopt },
        { SIZE_MAX, SIZE_MAX, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(cg::bitmapByteCount(c.width, c.height), c.bytes) << c.width << " x " << c.height;
    EXPECT_EQ(cg::bitmapByteCount(0.5, 2.0), 8u);
    EXPECT_FALSE(cg::bitmapByteCount(std::nan(""), 1.0));
    EXPECT_FALSE(cg::bitmapByteCount(1e300, 1.0));
    EXPECT_FALSE(cg::bitmapByteCount(-1.0, 1.0));
    EXPECT_FALSE(CGImage::create(2, 2, std::vector<uint8_t>(15), ImageOpacity::Opaque));
}

TEST(UIImage, UnreadableInputs)
{
    TemporaryFolder folder;
    auto empty = cg::decodeImage({});
    EXPECT_FALSE(empty);
    EXPECT_FALSE(failureOf(empty).empty());
    const std::vector<uint8_t> truncatedPng = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0 };
    EXPECT_FALSE(cg::decodeImage(truncatedPng));
    EXPECT_EQ(UIImage::imageWithContentsOfFile(folder / "missing.png"), nullptr);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(folder.path()), nullptr);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(folder.write("text.png", "not an image")), nullptr);
    EXPECT_EQ(UIImage::imageWithData(nullptr), nullptr);
}

TEST(UIImage, DamagedFilesGiveNoImage)
{
    TemporaryFolder folder;
    const auto files = imageiotest::damagedFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        EXPECT_FALSE(UIImage::imageWithData(dataOf(file.damaged)));
        EXPECT_FALSE(UIImage::imageWithContentsOfFile(folder.write("damaged",
            std::string_view(reinterpret_cast<const char*>(file.damaged.data()), file.damaged.size()))));
        EXPECT_TRUE(UIImage::imageWithData(dataOf(file.intact)));
    }
}

TEST(UIImage, FileNamesCarryTheScale)
{
    TemporaryFolder folder;
    auto png = UIImagePNGRepresentation(UIImage::imageWithCGImage(CGImage::filled(6, 4, kOpaqueRed)).get());
    struct Case {
        const char* name;
        double scale;
    };
    for (const Case& c : { Case { "icon.png", 1 }, Case { "icon@2x.png", 2 }, Case { "icon@3x", 3 },
             Case { "a@2x.b.png", 1 } }) {
        std::string path = folder / c.name;
        ASSERT_TRUE(png->writeToFile(path, WriteMode::Atomically));
        auto image = UIImage::imageWithContentsOfFile(path);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->scale(), c.scale) << c.name;
        EXPECT_EQ(image->size(), CGSizeMake(6 / c.scale, 4 / c.scale)) << c.name;
    }
}

TEST(UIImage, CropAndScale)
{
    auto stored = distinctPixels(4, 2);
    auto image = UIImage::imageWithCGImageScaleOrientation(stored, 2, UIImageOrientationDown);
    auto cropped = image->imageCroppedToBitmapRect(CGRectMake(1.5, 0, 2, 5));
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->CGImage()->width(), 3u);
    EXPECT_EQ(cropped->CGImage()->height(), 2u);
    EXPECT_EQ(cropped->CGImage()->pixelAt(0, 1), stored->pixelAt(1, 1));
    EXPECT_EQ(cropped->scale(), 2);
    EXPECT_EQ(cropped->imageOrientation(), UIImageOrientationDown);
    EXPECT_EQ(image->imageCroppedToBitmapRect(CGRectMake(10, 10, 2, 2)), nullptr);

    auto solid = UIImage::imageWithCGImage(CGImage::filled(8, 8, kOpaqueBlue));
    auto small = solid->imageScaledToSize({ 3, 2 }, 2);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), CGSizeMake(3, 2));
    EXPECT_EQ(small->CGImage()->width(), 6u);
    for (size_t x = 0; x < 6; ++x)
        EXPECT_EQ(small->CGImage()->pixelAt(x, 3), kOpaqueBlue);
    EXPECT_EQ(solid->imageScaledToSize({ 0, 2 }, 1), nullptr);
}

TEST(UIImage, AnimatedImages)
{
    auto red = UIImage::imageWithCGImageScaleOrientation(
        CGImage::filled(4, 2, kOpaqueRed), 2, UIImageOrientationUp);
    auto blue = UIImage::imageWithCGImageScaleOrientation(
        CGImage::filled(4, 2, kOpaqueBlue), 2, UIImageOrientationUp);
    auto animated = UIImage::animatedImageWithImages({ red, blue }, 0.5);
    ASSERT_TRUE(animated);
    EXPECT_EQ(animated->images().size(), 2u);
    EXPECT_EQ(animated->duration(), 0.5);
    EXPECT_EQ(animated->size(), CGSizeMake(2, 1));
    EXPECT_EQ(animated->CGImage()->pixelAt(0, 0), kOpaqueRed);
    EXPECT_EQ(UIImage::animatedImageWithImages({}, 1), nullptr);
}

TEST(UIImage, ReachableByName)
{
    auto png = UIImagePNGRepresentation(UIImage::imageWithCGImage(CGImage::filled(4, 2, kOpaqueRed)).get());
    rt::Class* cls = rt::classFromString("UIImage");
    ASSERT_NE(cls, nullptr);
    auto image = rt::send<rt::Ref<UIImage>>(cls, rt::sel("imageWithData:scale:"), png, 2.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(rt::send<CGSize>(image, rt::sel("size")), CGSizeMake(2, 1));
    EXPECT_EQ(rt::send<long>(image, rt::sel("imageOrientation")), 0);
    EXPECT_EQ(rt::send<double>(image, rt::sel("scale")), 2.0);
}

} // namespace
