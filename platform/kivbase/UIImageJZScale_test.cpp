// The engine's image scaling: exactly the size asked for, whole picture, sharp edges kept; sizes
// no bitmap can have give nothing.
#include "platform/kivbase/UIImageJZScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Black left half, white right half.
rt::Ref<UIImage> halves(size_t width, size_t height)
{
    std::vector<uint8_t> bytes(width * height * 4, 255);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width / 2; ++x) {
            uint8_t* p = bytes.data() + (y * width + x) * 4;
            p[0] = p[1] = p[2] = 0;
        }
    return UIImage::imageWithCGImage(CGImage::create(width, height, std::move(bytes), ImageOpacity::Opaque));
}

} // namespace

TEST(UIImageJZScale, GivesExactlyTheSizeWithEdgesKeptSharp)
{
    auto picture = halves(100, 200);
    auto scaled = UIImageJZScale::scaleToSize(picture.get(), picture.get(), { 101, 201 });
    ASSERT_TRUE(scaled);
    auto bitmap = scaled->CGImage();
    EXPECT_EQ(bitmap->width(), 101u);
    EXPECT_EQ(bitmap->height(), 201u);
    EXPECT_EQ(scaled->scale(), 1.0);
    // A barcode's bars must not turn grey: every pixel is still black or white.
    for (size_t y = 0; y < bitmap->height(); ++y)
        for (size_t x = 0; x < bitmap->width(); ++x) {
            auto level = bitmap->pixelAt(x, y).r;
            ASSERT_TRUE(level == 0 || level == 255) << x << "," << y << ": " << int(level);
        }
    EXPECT_EQ(bitmap->pixelAt(0, 0).r, 0);
    EXPECT_EQ(bitmap->pixelAt(100, 200).r, 255);
}

TEST(UIImageJZScale, SizesNoBitmapCanHaveGiveNothing)
{
    auto picture = halves(10, 10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (CGSize size : { CGSize { 0, 10 }, CGSize { 10, -1 }, CGSize { nan, 10 }, CGSize { 1e12, 1e12 },
             CGSize { std::numeric_limits<double>::infinity(), 5 } })
        EXPECT_FALSE(UIImageJZScale::scaleToSize(picture.get(), picture.get(), size))
            << size.width << "x" << size.height;
    EXPECT_FALSE(UIImageJZScale::scaleToSize(picture.get(), nullptr, { 10, 10 }));
}
