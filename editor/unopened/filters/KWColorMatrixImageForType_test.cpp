// The colour matrices: the pixel arithmetic on stored premultiplied bytes (truncation, clamping,
// colour cut to alpha), types without a matrix, the result's own format, and a stored sheet of the
// seventeen matrices and the twelve effects on one picture.
#include "editor/KWFilterEffects.h"
#include "editor/unopened/filters/FilterPhoto_test.h"
#include "editor/unopened/filters/KWColorMatrixImageForType.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/ImageComparison.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Premultiplied bytes in the order red, green, blue, alpha.
struct KWColorMatrixTestPixel {
    uint8_t r, g, b, a;
    bool operator==(const KWColorMatrixTestPixel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const KWColorMatrixTestPixel& p)
{
    return out << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

// A one-pixel image holding exactly these premultiplied bytes.
rt::Ref<UIImage> kwColorMatrixTestImage(
    KWColorMatrixTestPixel p, double scale = 1, UIImageOrientation orientation = UIImageOrientationUp)
{
    auto bitmap = CGImage::create(1, 1, { p.b, p.g, p.r, p.a }, ImageOpacity::Transparent, true);
    return UIImage::imageWithCGImageScaleOrientation(bitmap, scale, orientation);
}

KWColorMatrixTestPixel kwColorMatrixTestStored(const rt::Ref<UIImage>& image)
{
    uint32_t word = image->CGImage()->wordAt(0, 0);
    return { uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), uint8_t(word >> 24) };
}

} // namespace

TEST(KWColorMatrixImageTest, PixelsFollowTheRowsOnTheStoredBytes)
{
    struct Case {
        long type;
        KWColorMatrixTestPixel in;
        KWColorMatrixTestPixel out;
    };
    const Case cases[] = {
        { 15, { 0, 0, 0, 255 }, { 255, 255, 255, 255 } }, // 256 clamped
        { 15, { 255, 255, 255, 255 }, { 1, 1, 1, 255 } },
        { 1, { 100, 100, 100, 255 }, { 116, 106, 96, 255 } }, // 116.9 … truncated, not rounded
        { 9, { 100, 0, 0, 255 }, { 153, 63, 63, 255 } },
        { 17, { 10, 20, 30, 40 }, { 89, 89, 89, 130 } }, // on the premultiplied values as stored
        { 5, { 20, 20, 20, 255 }, { 0, 0, 0, 255 } }, // negative sums become 0
        { 7, { 250, 100, 50, 255 }, { 255, 90, 40, 255 } }, // 300 clamped; 0.9 × 100 = 90 exactly
        // Colour never exceeds the new alpha, so the result stays valid premultiplied data.
        { 9, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
        { 9, { 10, 10, 10, 20 }, { 20, 20, 20, 20 } },
        { 3, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " on " << c.in);
        auto out = KWColorMatrixImageForType(kwColorMatrixTestImage(c.in), c.type);
        ASSERT_TRUE(out);
        EXPECT_EQ(kwColorMatrixTestStored(out), c.out);
    }
}

TEST(KWColorMatrixImageTest, TypesWithoutAMatrixGiveTheSameImage)
{
    auto image = kwColorMatrixTestImage({ 1, 2, 3, 255 });
    for (long type : { 0L, 18L, -1L, 1L << 40 }) {
        EXPECT_EQ(KWColorMatrixImageForType(image, type), image) << type;
        EXPECT_FALSE(KWColorMatrixForType(type)) << type;
    }
    for (long type = kKWColorMatrixFirstType; type <= kKWColorMatrixLastType; ++type) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(KWColorMatrixForType(type));
        EXPECT_EQ((*KWColorMatrixForType(type))[18], 1); // every alpha row keeps alpha
        EXPECT_FALSE(KWColorMatrixImageForType(nullptr, type));
    }
    EXPECT_FALSE(KWImageUtil::kw_imageWithImageWithColorMatrix(image.get(), nullptr));
    EXPECT_FALSE(KWImageUtil::kw_imageWithImageWithColorMatrix(
        rt::make<UIImage>().get(), KWColorMatrixForType(1)->data()));
}

TEST(KWColorMatrixImageTest, TheResultIsItsOwnBitmapAtScaleOneInTheSourcesOrientation)
{
    auto bitmap = CGImage::create(3, 2, std::vector<uint8_t>(3 * 2 * 4, 0x80), ImageOpacity::Opaque);
    auto source = UIImage::imageWithCGImageScaleOrientation(bitmap, 3, UIImageOrientationRight);
    rt::Ref<UIImage> out = KWColorMatrixImageForType(source, 7);
    source = nullptr;
    bitmap = nullptr;
    ASSERT_TRUE(out);
    EXPECT_EQ(out->scale(), 1);
    EXPECT_EQ(out->imageOrientation(), UIImageOrientationRight);
    auto result = out->CGImage();
    EXPECT_EQ(result->width(), 3u);
    EXPECT_EQ(result->height(), 2u);
    EXPECT_EQ(CGImageGetBitsPerComponent(result.get()), 8u);
    EXPECT_EQ(CGImageGetBitsPerPixel(result.get()), 32u);
    EXPECT_EQ(CGImageGetBitmapInfo(result.get()),
        uint32_t(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little);
    EXPECT_EQ(result->bytes().size(), 3u * 2 * 4);
    // 0x80 = 128: red 1.2 × 128 = 153.6, green 0.9 × 128 = 115.2, blue 0.8 × 128 = 102.4.
    EXPECT_EQ(result->wordAt(2, 1), 0xFF997366u);
}

TEST(KWColorMatrixImageTest, TheSheetOfMatricesAndEffects)
{
    auto photo = filters_test::filterTestPhoto();
    std::vector<rt::Ref<UIImage>> tiles { photo };
    for (long type = kKWColorMatrixFirstType; type <= kKWColorMatrixLastType; ++type)
        tiles.push_back(KWColorMatrixImageForType(photo, type));
    for (long type = kKWFilterFirstEffectType; type <= kKWFilterLastEffectType; ++type)
        tiles.push_back(KWFilterImageForType(photo, type));
    constexpr size_t columns = 6, tileWidth = 60, tileHeight = 40;
    size_t rows = (tiles.size() + columns - 1) / columns;
    // Core Graphics space (y up): the first row of tiles lies at the top.
    auto sheet = CGContext::makeBitmap(
        columns * tileWidth, rows * tileHeight, CGContextOrigin::BottomLeft, 1, ImageOpacity::Opaque);
    ASSERT_TRUE(sheet);
    for (size_t i = 0; i < tiles.size(); ++i) {
        ASSERT_TRUE(tiles[i]) << i;
        ASSERT_EQ(tiles[i]->CGImage()->width(), tileWidth) << i;
        double x = double(i % columns * tileWidth);
        double y = double((rows - 1 - i / columns) * tileHeight);
        sheet->drawImage(CGRectMake(x, y, tileWidth, tileHeight), tiles[i]->CGImage().get());
    }
    auto picture = sheet->makeImage();
    ASSERT_TRUE(picture);
    auto expected
        = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "filters-matrices-and-effects.png";
    auto result = cg::compareWithExpectedPNG(*picture, expected.string(), { 2, 0 });
    EXPECT_TRUE(result.matched) << result.message;
}
