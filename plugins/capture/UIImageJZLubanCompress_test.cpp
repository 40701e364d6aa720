#include "plugins/capture/UIImageJZLubanCompress.h"

#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/photos/PhotosFixture_test.h"
#include "plugins/capture/NSDataJRImageFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

std::string luBanSizeText(std::optional<CGSize> size)
{
    if (!size)
        return "kept";
    char text[64];
    std::snprintf(text, sizeof text, "%.2fx%.2f", size->width, size->height);
    return text;
}

TEST(UIImageJZLubanCompress, SizesReduceTowardTenEighty)
{
    const struct {
        CGSize size;
        const char* target;
    } cases[] = {
        { { 4032, 3024 }, "1440.00x1080.00" },
        { { 3024, 4032 }, "1080.00x1440.00" },
        { { 1080, 1080 }, "1080.00x1080.00" },
        { { 1000, 800 }, "kept" },
        { { 1079, 1079 }, "kept" },
        { { 1500, 900 }, "1080.00x648.00" },
        { { 900, 1500 }, "648.00x1080.00" },
        // One long side more than twice the other keeps its size but is still redrawn.
        { { 2400, 1000 }, "2400.00x1000.00" },
        { { 1000, 2400 }, "1000.00x2400.00" },
        { { 2000, 1000 }, "1080.00x540.00" },
        { { 1000, 2000 }, "540.00x1080.00" },
        { { 1080, 400 }, "1080.00x400.00" },
        { { 0, 0 }, "kept" },
        { { -2000, 3000 }, "kept" },
        { { NAN, 2000 }, "kept" },
        { { INFINITY, 2000 }, "kept" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(luBanSizeText(UIImageJZLubanCompress::targetSizeForSize(c.size)), c.target)
            << c.size.width << "x" << c.size.height;
    }
}

// Left half red, right half blue, as stored.
rt::Ref<UIImage> luBanHalvesImage(size_t width, size_t height, UIImageOrientation orientation)
{
    std::vector<uint8_t> pixels(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            uint8_t* pixel = &pixels[(y * width + x) * 4];
            bool left = x < width / 2;
            // Cairo's ARGB32 in memory order on this little-endian machine: B, G, R, A.
            pixel[0] = left ? 0 : 255;
            pixel[2] = left ? 255 : 0;
            pixel[3] = 255;
        }
    }
    return UIImage::imageWithCGImageScaleOrientation(
        CGImage::create(width, height, std::move(pixels), ImageOpacity::Opaque), 1, orientation);
}

TEST(UIImageJZLubanCompress, SmallPhotosStayTheSameObject)
{
    auto image = luBanHalvesImage(1000, 800, UIImageOrientationUp);
    EXPECT_EQ(UIImageJZLubanCompress::imageWithOriginalImage(image).get(), image.get());
}

TEST(UIImageJZLubanCompress, RedrawIsUprightAtTheTargetSize)
{
    // Stored 1500 × 900 and shown turned a quarter clockwise: the picture is 900 × 1500, its
    // stored left half on top.
    auto image = luBanHalvesImage(1500, 900, UIImageOrientationRight);
    auto scaled = UIImageJZLubanCompress::imageWithOriginalImage(image);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->imageOrientation(), UIImageOrientationUp);
    ASSERT_EQ(scaled->CGImage()->width(), 648u);
    ASSERT_EQ(scaled->CGImage()->height(), 1080u);
    auto top = scaled->CGImage()->pixelAt(324, 100);
    auto bottom = scaled->CGImage()->pixelAt(324, 980);
    EXPECT_GT(top.r, 200);
    EXPECT_LT(top.b, 50);
    EXPECT_GT(bottom.b, 200);
    EXPECT_LT(bottom.r, 50);
}

TEST(UIImageJZLubanCompress, JPEGFormsEncodeEvenWhenNothingIsScaled)
{
    auto image = luBanHalvesImage(1000, 800, UIImageOrientationUp);
    auto data = UIImageJZLubanCompress::dataWithOriginalImage(image, 0.5);
    ASSERT_TRUE(data);
    EXPECT_EQ(NSDataJRImageFormat::jr_imageFormatForImageData(data.get()), JRImageFormat::JPEG);
    auto again = UIImageJZLubanCompress::imageWithOriginalImage(image, 0.5);
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), image.get());
    EXPECT_EQ(again->CGImage()->width(), 1000u);
    EXPECT_EQ(again->CGImage()->height(), 800u);
    // Reading back the JPEG loses the exact colours at the seam, not the halves.
    EXPECT_GT(again->CGImage()->pixelAt(100, 400).r, 200);
    EXPECT_GT(again->CGImage()->pixelAt(900, 400).b, 200);
}

TEST(UIImageJZLubanCompress, NothingAnswersNothingAndRefusedSizesAllocateNothing)
{
    EXPECT_FALSE(UIImageJZLubanCompress::imageWithOriginalImage(nullptr));
    EXPECT_FALSE(UIImageJZLubanCompress::imageWithOriginalImage(nullptr, 0.5));
    EXPECT_FALSE(UIImageJZLubanCompress::dataWithOriginalImage(nullptr, 0.5));
    EXPECT_FALSE(UIImageJZLubanCompress::imageCompressWithImage(nullptr, 10, 10));
    EXPECT_FALSE(rt::make<UIImage>()->size().width);
    EXPECT_FALSE(UIImageJZLubanCompress::imageWithOriginalImage(rt::make<UIImage>()));
    auto image = luBanHalvesImage(4, 4, UIImageOrientationUp);
    const CGSize refused[] = { { 1e9, 1e9 }, { NAN, 10 }, { 10, INFINITY }, { -10, 10 }, { 0, 10 } };
    for (CGSize size : refused)
        EXPECT_FALSE(UIImageJZLubanCompress::imageCompressWithImage(image, size.height, size.width))
            << size.width << "x" << size.height;
}

TEST(UIImageJZLubanCompress, EncodedPhotosShrinkAsTheirDecodedImageWould)
{
    // The encoded road decodes at the target size; it must give the picture the redraw of the
    // decoded image gives: the same size, turned the same way.
    struct Case {
        size_t width;
        size_t height;
        int orientation;
        const char* type;
    };
    const Case cases[] = {
        { 1600, 1200, 1, "public.jpeg" },
        { 1600, 1200, 6, "public.jpeg" },
        { 1200, 1600, 8, "public.jpeg" },
        { 1234, 1100, 1, "public.jpeg" },
        { 2200, 1000, 1, "public.jpeg" },
        { 800, 600, 1, "public.jpeg" },
        { 1500, 1100, 1, "public.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " orientation "
            + std::to_string(c.orientation) + " " + c.type);
        auto bytes = phototest::encodedPicture(c.type, c.width, c.height, c.orientation);
        ASSERT_FALSE(bytes.empty());
        auto fast = UIImageJZLubanCompress::dataWithOriginalImageData(bytes, 0.5);
        auto plain = UIImageJZLubanCompress::dataWithOriginalImage(
            UIImage::imageWithData(NSData::dataWithBytes(bytes)), 0.5);
        ASSERT_TRUE(fast && plain);
        auto fastImage = cg::decodeImage(fast->bytes());
        auto plainImage = cg::decodeImage(plain->bytes());
        ASSERT_TRUE(fastImage.ok() && plainImage.ok());
        EXPECT_EQ(fastImage.value().format, cg::ImageFormat::JPEG);
        auto upright = [](const cg::DecodedImage& decoded) {
            return cg::orientedBitmap(decoded.bitmap, decoded.exifOrientation);
        };
        auto a = upright(fastImage.value());
        auto b = upright(plainImage.value());
        ASSERT_EQ(a->width(), b->width());
        ASSERT_EQ(a->height(), b->height());
        // The light quarter lies in the same corner of both pictures.
        auto lightCorner = [](const CGImage& bitmap) {
            int best = 0;
            int brightest = -1;
            for (int corner = 0; corner < 4; ++corner) {
                size_t x = corner % 2 ? bitmap.width() * 7 / 8 : bitmap.width() / 8;
                size_t y = corner / 2 ? bitmap.height() * 7 / 8 : bitmap.height() / 8;
                int green = bitmap.pixelAt(x, y).g;
                if (green > brightest) {
                    brightest = green;
                    best = corner;
                }
            }
            return best;
        };
        EXPECT_EQ(lightCorner(*a), lightCorner(*b));
    }
    EXPECT_FALSE(UIImageJZLubanCompress::dataWithOriginalImageData({}, 0.5));
    const uint8_t junk[] = { 0xFF, 0xD8, 0xFF, 0x00, 0x01 };
    EXPECT_FALSE(UIImageJZLubanCompress::dataWithOriginalImageData(junk, 0.5));
}

} // namespace
