// The image category: sizes, fits, crops, turns, orientations, the pixel colour and the effects,
// with stored pictures of what the editor renders. ZYL_UPDATE_EXPECTED_IMAGES=1 writes the
// pictures afresh (look at them before committing).
#include "editor/UIImageKWME.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSLog.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>

namespace {

constexpr double kKWMETestNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kKWMETestInfinity = std::numeric_limits<double>::infinity();

constexpr cg::PixelRGBA kKWMETestRed { 255, 0, 0, 255 };
constexpr cg::PixelRGBA kKWMETestGreen { 0, 255, 0, 255 };
constexpr cg::PixelRGBA kKWMETestBlue { 0, 0, 255, 255 };
constexpr cg::PixelRGBA kKWMETestYellow { 255, 255, 0, 255 };

rt::Ref<CGImage> kwmeTestBitmap(
    size_t width, size_t height, const std::function<cg::PixelRGBA(size_t, size_t)>& paint)
{
    std::vector<uint8_t> bytes(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            cg::PixelRGBA p = paint(x, y);
            uint8_t* out = &bytes[(y * width + x) * 4];
            out[0] = cg::premultiply(p.b, p.a);
            out[1] = cg::premultiply(p.g, p.a);
            out[2] = cg::premultiply(p.r, p.a);
            out[3] = p.a;
        }
    }
    return CGImage::create(width, height, std::move(bytes), ImageOpacity::Transparent);
}

// Four kwmeTestQuarters red, green (top) and blue, yellow (bottom): every turn and mirror of it differs.
rt::Ref<CGImage> kwmeTestQuarters(size_t width, size_t height)
{
    return kwmeTestBitmap(width, height, [=](size_t x, size_t y) {
        bool right = x >= width / 2;
        bool bottom = y >= height / 2;
        return bottom ? (right ? kKWMETestYellow : kKWMETestBlue) : (right ? kKWMETestGreen : kKWMETestRed);
    });
}

rt::Ref<UIImage> kwmeTestImage(
    rt::Ref<CGImage> bitmap, double scale = 1, UIImageOrientation orientation = UIImageOrientationUp)
{
    return rt::make<UIImage>(std::move(bitmap), scale, orientation);
}

rt::Ref<UIImage> kwmeTestOpaqueImage(size_t width, size_t height, double scale = 1)
{
    return kwmeTestImage(CGImage::filled(width, height, kKWMETestRed), scale);
}

std::string kwmeTestStoredPicture(const std::string& name)
{
    return (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (name + ".png")).string();
}

void kwmeTestExpectPicture(const rt::Ref<UIImage>& image, const std::string& name)
{
    ASSERT_TRUE(image) << name;
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), kwmeTestStoredPicture(name), { 2, 0 });
    EXPECT_TRUE(result.matched) << name << ": " << result.message;
}

CGSize kwmeTestPixelSize(const rt::Ref<UIImage>& image)
{
    return { static_cast<double>(image->CGImage()->width()),
        static_cast<double>(image->CGImage()->height()) };
}

const UIImageOrientation kKWMETestOrientations[] = { UIImageOrientationUp, UIImageOrientationDown,
    UIImageOrientationLeft, UIImageOrientationRight, UIImageOrientationUpMirrored,
    UIImageOrientationDownMirrored, UIImageOrientationLeftMirrored, UIImageOrientationRightMirrored };
const char* const kKWMETestOrientationNames[]
    = { "up", "down", "left", "right", "up-mirrored", "down-mirrored", "left-mirrored", "right-mirrored" };

} // namespace

TEST(UIImageKWMETest, ExchangeOrientationTransforms)
{
    struct Case {
        UIImageOrientation orientation;
        CGAffineTransform expected;
    };
    // For an upright size of 4 × 6.
    const Case cases[] = {
        { UIImageOrientationUp, { 1, 0, 0, 1, 0, 0 } },
        { UIImageOrientationDown, { -1, 0, 0, -1, 4, 6 } },
        { UIImageOrientationLeft, { 0, 1, -1, 0, 4, 0 } },
        { UIImageOrientationRight, { 0, -1, 1, 0, 0, 6 } },
        { UIImageOrientationUpMirrored, { -1, 0, 0, 1, 4, 0 } },
        { UIImageOrientationDownMirrored, { 1, 0, 0, -1, 0, 6 } },
        { UIImageOrientationLeftMirrored, { 0, -1, -1, 0, 4, 6 } },
        { UIImageOrientationRightMirrored, { 0, 1, 1, 0, 0, 0 } },
        { static_cast<UIImageOrientation>(9), { 1, 0, 0, 1, 0, 0 } },
    };
    for (const auto& c : cases) {
        CGAffineTransform t = UIImageKWME::KWME_exchangeOrientation(c.orientation, { 4, 6 });
        const double got[] = { t.a, t.b, t.c, t.d, t.tx, t.ty };
        const double want[]
            = { c.expected.a, c.expected.b, c.expected.c, c.expected.d, c.expected.tx, c.expected.ty };
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-12) << "orientation " << c.orientation << " entry " << i;
    }
}

TEST(UIImageKWMETest, FixOrientationKeepsEveryPixelAtTheImageScale)
{
    for (double scale : { 1.0, 2.0 }) {
        for (UIImageOrientation orientation : kKWMETestOrientations) {
            auto image = kwmeTestImage(kwmeTestQuarters(6, 4), scale, orientation);
            auto upright = UIImageKWME::KWME_fixOrientation(image);
            ASSERT_TRUE(upright) << orientation;
            if (orientation == UIImageOrientationUp) {
                EXPECT_EQ(upright.get(), image.get());
                continue;
            }
            EXPECT_EQ(upright->imageOrientation(), UIImageOrientationUp);
            EXPECT_EQ(upright->scale(), scale);
            EXPECT_TRUE(CGSizeEqualToSize(upright->size(), image->size())) << orientation;
            // The platform's own turn of the pixels is the reference.
            EXPECT_TRUE(upright->CGImage()->hasSamePixels(*image->uprightImage()->CGImage()))
                << "orientation " << orientation << " scale " << scale;
        }
    }
    EXPECT_FALSE(UIImageKWME::KWME_fixOrientation(nullptr));
}

TEST(UIImageKWMETest, FixOrientationPictures)
{
    for (size_t i = 0; i < std::size(kKWMETestOrientations); ++i) {
        auto upright = UIImageKWME::KWME_fixOrientation(
            kwmeTestImage(kwmeTestQuarters(24, 16), 1, kKWMETestOrientations[i]));
        kwmeTestExpectPicture(upright, std::string("fixOrientation-") + kKWMETestOrientationNames[i]);
    }
}

TEST(UIImageKWMETest, ScaleImageSizeBySize)
{
    struct Case {
        CGSize size;
        CGSize target;
        bool isBoth;
        CGSize expected;
    };
    const Case cases[] = {
        { { 300, 400 }, { 160, 160 }, false, { 120, 160 } },
        { { 300, 400 }, { 160, 160 }, true, { 160, 214 } },
        { { 0, 0 }, { 160, 160 }, true, { 0, 0 } },
        { { 160.2, 99.5 }, { 160.2, 99.5 }, false, { 161, 100 } },
        { { 100, 0 }, { 50, 50 }, false, { 50, 0 } },
        // Refused inputs and results that are not finite answer nothing.
        { { 0, 100 }, { 50, 50 }, true, { 0, 0 } },
        { { kKWMETestNaN, 100 }, { 50, 50 }, false, { 0, 0 } },
        { { 100, 100 }, { kKWMETestInfinity, 50 }, false, { 0, 0 } },
        { { -100, 100 }, { 50, 50 }, false, { 0, 0 } },
        { { 1e-300, 1e-300 }, { 1e300, 1e300 }, false, { 0, 0 } },
    };
    for (const auto& c : cases) {
        CGSize got = UIImageKWME::KWME_scaleImageSizeBySize(c.size, c.target, c.isBoth);
        EXPECT_TRUE(CGSizeEqualToSize(got, c.expected))
            << c.size.width << "x" << c.size.height << " to " << c.target.width << "x" << c.target.height
            << " isBoth " << c.isBoth << ": " << got.width << "x" << got.height;
    }
}

TEST(UIImageKWMETest, FitDrawsInsideAtTheImageScale)
{
    struct Case {
        const char* name;
        rt::Ref<UIImage> image;
        CGSize target;
        double scale;
        // The drawn rectangle in the answer's pixels.
        CGRect drawn;
    };
    const Case cases[] = {
        { "200x100 scale 1", kwmeTestOpaqueImage(200, 100), { 100, 100 }, 1, { { 0, 25 }, { 100, 50 } } },
        { "200x100 scale 2", kwmeTestOpaqueImage(200, 100, 2), { 100, 100 }, 2, { { 0, 50 }, { 200, 100 } } },
        // A drawn width of 99 in 100 starts at 0: origins are truncated.
        { "99x100", kwmeTestOpaqueImage(99, 100), { 100, 100 }, 1, { { 0, 0 }, { 99, 100 } } },
        { "enlarged", kwmeTestOpaqueImage(10, 20), { 100, 100 }, 1, { { 25, 0 }, { 50, 100 } } },
        // A photo stored on its side keeps its upright proportions.
        { "turned photo", kwmeTestImage(CGImage::filled(200, 100, kKWMETestRed), 1, UIImageOrientationRight),
            { 100, 100 }, 1, { { 25, 0 }, { 50, 100 } } },
    };
    for (const auto& c : cases) {
        auto fitted = UIImageKWME::KWME_scaleToFitSize(c.image, c.target);
        ASSERT_TRUE(fitted) << c.name;
        EXPECT_EQ(fitted->scale(), c.scale) << c.name;
        EXPECT_TRUE(CGSizeEqualToSize(fitted->size(), c.target)) << c.name;
        auto bitmap = fitted->CGImage();
        for (size_t y = 0; y < bitmap->height(); ++y) {
            for (size_t x = 0; x < bitmap->width(); ++x) {
                bool inside = CGRectContainsPoint(c.drawn, { x + 0.5, y + 0.5 });
                ASSERT_EQ(bitmap->pixelAt(x, y).a, inside ? 255 : 0) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(UIImageKWMETest, FitAndFillAnswerTheImageOrNothingForOddTargets)
{
    auto image = kwmeTestOpaqueImage(20, 10);
    for (auto method : { &UIImageKWME::KWME_scaleToFitSize, &UIImageKWME::KWME_scaleToFillSize }) {
        EXPECT_EQ(method(image, { 20, 10 }).get(), image.get());
        EXPECT_FALSE(method(nullptr, { 20, 10 }));
        for (CGSize target : { CGSize { kKWMETestNaN, 10 }, CGSize { 10, kKWMETestInfinity },
                 CGSize { -10, 10 }, CGSize { 0, 10 }, CGSize { 1e9, 1e9 }, CGSize { 40000, 1 } })
            EXPECT_FALSE(method(image, target)) << target.width << "x" << target.height;
    }
    auto filled = UIImageKWME::KWME_scaleToFillSize(kwmeTestOpaqueImage(200, 100, 2), { 30, 70 });
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->scale(), 2);
    EXPECT_TRUE(CGSizeEqualToSize(kwmeTestPixelSize(filled), CGSize { 60, 140 }));
    EXPECT_EQ(filled->CGImage()->pixelAt(0, 0), kKWMETestRed);
    EXPECT_EQ(filled->CGImage()->pixelAt(59, 139), kKWMETestRed);
}

TEST(UIImageKWMETest, FitAndFillPictures)
{
    auto photo = kwmeTestImage(kwmeTestQuarters(40, 20));
    kwmeTestExpectPicture(UIImageKWME::KWME_scaleToFitSize(photo, { 32, 32 }), "fit-40x20-into-32x32");
    kwmeTestExpectPicture(UIImageKWME::KWME_scaleToFillSize(photo, { 32, 32 }), "fill-40x20-to-32x32");
}

TEST(UIImageKWMETest, CropInBitmapPixels)
{
    auto image = kwmeTestImage(kwmeTestQuarters(200, 100), 2, UIImageOrientationRight);
    struct Case {
        const char* name;
        CGRect rect;
        // 0 × 0: nothing; the receiver itself when `same`.
        CGSize pixels;
        bool same;
    };
    const Case cases[] = {
        { "whole bitmap", { { 0, 0 }, { 200, 100 } }, { 200, 100 }, true },
        // The point size (50 × 100 upright, 100 × 50 stored) is a partial crop, not the whole.
        { "point size", { { 0, 0 }, { 100, 50 } }, { 100, 50 }, false },
        { "inner", { { 10.5, 20.2 }, { 30, 10 } }, { 31, 11 }, false },
        { "overhanging", { { 150, 50 }, { 100, 100 } }, { 50, 50 }, false },
        { "outside", { { 300, 0 }, { 10, 10 } }, { 0, 0 }, false },
        { "empty", { { 10, 10 }, { 0, 0 } }, { 0, 0 }, false },
        { "negative size", { { 50, 50 }, { -20, -20 } }, { 20, 20 }, false },
        { "NaN", { { kKWMETestNaN, 0 }, { 10, 10 } }, { 0, 0 }, false },
        { "infinite",
            { { -kKWMETestInfinity, -kKWMETestInfinity }, { kKWMETestInfinity, kKWMETestInfinity } },
            { 0, 0 }, false },
        { "huge", { { -1e300, -1e300 }, { 1e308, 1e308 } }, { 200, 100 }, false },
    };
    for (const auto& c : cases) {
        auto cut = UIImageKWME::KWME_cropInRect(image, c.rect);
        if (c.pixels.width == 0) {
            EXPECT_FALSE(cut) << c.name;
            continue;
        }
        ASSERT_TRUE(cut) << c.name;
        EXPECT_EQ(cut.get() == image.get(), c.same) << c.name;
        EXPECT_TRUE(CGSizeEqualToSize(kwmeTestPixelSize(cut), c.pixels)) << c.name;
        EXPECT_EQ(cut->scale(), 2) << c.name;
        EXPECT_EQ(cut->imageOrientation(), UIImageOrientationRight) << c.name;
    }
    EXPECT_FALSE(UIImageKWME::KWME_cropInRect(nullptr, { { 0, 0 }, { 1, 1 } }));
}

TEST(UIImageKWMETest, TurnsIntoTheBoundingBox)
{
    struct Case {
        const char* name;
        rt::Ref<UIImage> image;
        double radians;
        CGSize size;
        double scale;
    };
    const Case cases[] = {
        { "quarter", kwmeTestOpaqueImage(300, 200), std::numbers::pi / 2, { 200, 300 }, 1 },
        { "eighth", kwmeTestOpaqueImage(100, 100), std::numbers::pi / 4, { 141, 141 }, 1 },
        { "half back", kwmeTestOpaqueImage(30, 20), -std::numbers::pi, { 30, 20 }, 1 },
        { "scale 2 quarter", kwmeTestOpaqueImage(300, 201, 2), std::numbers::pi / 2, { 100.5, 150 }, 2 },
        { "scale 2 eighth", kwmeTestOpaqueImage(200, 200, 2), std::numbers::pi / 4, { 141.5, 141.5 }, 2 },
        { "turned photo", kwmeTestImage(CGImage::filled(30, 20, kKWMETestRed), 1, UIImageOrientationLeft), 0,
            { 20, 30 }, 1 },
        { "huge angle", kwmeTestOpaqueImage(10, 10), 1e300, { 0, 0 }, 1 },
    };
    for (const auto& c : cases) {
        auto turned = UIImageKWME::KWME_imageRotatedByRadians(c.image, c.radians);
        ASSERT_TRUE(turned) << c.name;
        EXPECT_EQ(turned->scale(), c.scale) << c.name;
        if (c.size.width > 0) {
            EXPECT_TRUE(CGSizeEqualToSize(turned->size(), c.size))
                << c.name << ": " << turned->size().width << "x" << turned->size().height;
        }
    }
    auto image = kwmeTestOpaqueImage(10, 10);
    EXPECT_FALSE(UIImageKWME::KWME_imageRotatedByRadians(image, kKWMETestNaN));
    EXPECT_FALSE(UIImageKWME::KWME_imageRotatedByRadians(image, kKWMETestInfinity));
    EXPECT_FALSE(UIImageKWME::KWME_imageRotatedByRadians(nullptr, 0));
    // A long strip turned an eighth would need a bitmap beyond the limits.
    EXPECT_FALSE(
        UIImageKWME::KWME_imageRotatedByRadians(kwmeTestOpaqueImage(30000, 1), std::numbers::pi / 4));
}

TEST(UIImageKWMETest, QuarterTurnsMoveWholePixelsAtAnyScale)
{
    // A quarter turn clockwise is what the Right orientation shows; three kwmeTestQuarters the Left one.
    struct Case {
        double radians;
        UIImageOrientation shown;
    };
    for (double scale : { 1.0, 2.0 }) {
        for (const Case& c : { Case { std::numbers::pi / 2, UIImageOrientationRight },
                 Case { -std::numbers::pi / 2, UIImageOrientationLeft },
                 Case { std::numbers::pi, UIImageOrientationDown },
                 Case { 5 * std::numbers::pi / 2, UIImageOrientationRight } }) {
            auto bitmap = kwmeTestQuarters(7, 4);
            auto turned = UIImageKWME::KWME_imageRotatedByRadians(kwmeTestImage(bitmap, scale), c.radians);
            ASSERT_TRUE(turned);
            auto expected = kwmeTestImage(bitmap, scale, c.shown)->uprightImage();
            EXPECT_TRUE(turned->CGImage()->hasSamePixels(*expected->CGImage()))
                << "radians " << c.radians << " scale " << scale;
        }
    }
}

TEST(UIImageKWMETest, EighthTurnPicture)
{
    kwmeTestExpectPicture(UIImageKWME::KWME_imageRotatedByRadians(
                              kwmeTestImage(kwmeTestQuarters(24, 16)), std::numbers::pi / 4),
        "rotated-eighth-24x16");
}

TEST(UIImageKWMETest, MergeDrawsInOrder)
{
    auto base = kwmeTestImage(kwmeTestQuarters(20, 20), 2);
    // Empty list: the receiver redrawn.
    auto redrawn = UIImageKWME::KWME_mergeimages(base, {});
    ASSERT_TRUE(redrawn);
    EXPECT_NE(redrawn.get(), base.get());
    EXPECT_EQ(redrawn->scale(), 2);
    EXPECT_TRUE(redrawn->CGImage()->hasSamePixels(*base->CGImage()));
    EXPECT_FALSE(UIImageKWME::KWME_mergeimages(std::vector<rt::Ref<UIImage>> {}));
    EXPECT_FALSE(UIImageKWME::KWME_mergeimages(nullptr, { base }));

    auto half = kwmeTestImage(kwmeTestBitmap(10, 10, [](size_t, size_t) {
        return cg::PixelRGBA { 255, 255, 255, 128 };
    }));
    auto corner = kwmeTestImage(CGImage::filled(4, 4, kKWMETestBlue), 1, UIImageOrientationUp);
    auto merged = UIImageKWME::KWME_mergeimages(base, { half, nullptr, corner });
    auto layered = UIImageKWME::KWME_mergeimages({ base, half, corner });
    ASSERT_TRUE(merged);
    ASSERT_TRUE(layered);
    EXPECT_TRUE(merged->CGImage()->hasSamePixels(*layered->CGImage()));
    kwmeTestExpectPicture(merged, "merge-quarters-half-white-blue-corner");
}

TEST(UIImageKWMETest, ColorAtPixel)
{
    auto translucent = kwmeTestBitmap(4, 2, [](size_t x, size_t y) {
        if (y == 1)
            return x < 2 ? kKWMETestBlue : cg::PixelRGBA { 255, 0, 0, 102 };
        return x < 2 ? kKWMETestRed : kKWMETestGreen;
    });
    struct Case {
        const char* name;
        rt::Ref<UIImage> image;
        CGPoint point;
        // Premultiplied components; none when alpha is negative.
        double rgba[4];
    };
    const Case cases[] = {
        { "top left", kwmeTestImage(translucent), { 0, 0 }, { 1, 0, 0, 1 } },
        { "top row right", kwmeTestImage(translucent), { 3.9, 0.5 }, { 0, 1, 0, 1 } },
        { "bottom left", kwmeTestImage(translucent), { 1, 1 }, { 0, 0, 1, 1 } },
        { "translucent", kwmeTestImage(translucent), { 3, 1.99 }, { 0.4, 0, 0, 0.4 } },
        { "right edge", kwmeTestImage(translucent), { 4, 0 }, { 0, 0, 0, -1 } },
        { "bottom edge", kwmeTestImage(translucent), { 0, 2 }, { 0, 0, 0, -1 } },
        { "left of it", kwmeTestImage(translucent), { -0.1, 0 }, { 0, 0, 0, -1 } },
        { "NaN", kwmeTestImage(translucent), { kKWMETestNaN, 0 }, { 0, 0, 0, -1 } },
        // The upright picture is read: stored on its side, the top-left is the stored bottom-left.
        { "turned photo", kwmeTestImage(kwmeTestQuarters(4, 2), 1, UIImageOrientationRight), { 0, 0 },
            { 0, 0, 1, 1 } },
        { "scale 2", kwmeTestImage(kwmeTestQuarters(4, 4), 2), { 1, 0 }, { 0, 1, 0, 1 } },
    };
    for (const auto& c : cases) {
        auto color = UIImageKWME::colorAtPixel(c.image, c.point);
        if (c.rgba[3] < 0) {
            EXPECT_FALSE(color) << c.name;
            continue;
        }
        ASSERT_TRUE(color) << c.name;
        double rgba[4] {};
        ASSERT_TRUE(color->getRed(&rgba[0], &rgba[1], &rgba[2], &rgba[3]));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rgba[i], c.rgba[i], 1.5 / 255) << c.name << " component " << i;
    }
}

TEST(UIImageKWMETest, MosaicBlocksTakeTheirTopLeftPixel)
{
    auto gradient = kwmeTestBitmap(7, 5, [](size_t x, size_t y) {
        return cg::PixelRGBA { static_cast<uint8_t>(x * 30), static_cast<uint8_t>(y * 50), 7, 255 };
    });
    auto image = kwmeTestImage(gradient, 2, UIImageOrientationLeft);
    for (unsigned level : { 0u, 1u, 2u, 3u, 6u, 7u, 100u, 4'000'000'000u }) {
        auto mosaic = UIImageKWME::KWME_transToMosaicLevel(image, level);
        ASSERT_TRUE(mosaic) << level;
        EXPECT_EQ(mosaic->scale(), 2);
        EXPECT_EQ(mosaic->imageOrientation(), UIImageOrientationLeft);
        auto bitmap = mosaic->CGImage();
        ASSERT_EQ(bitmap->width(), 7u);
        ASSERT_EQ(bitmap->height(), 5u);
        // Level 0 and any level beyond the bitmap make it one block.
        size_t block = level == 0 || level > 7 ? 7 : level;
        for (size_t y = 0; y < 5; ++y) {
            for (size_t x = 0; x < 7; ++x)
                ASSERT_EQ(bitmap->wordAt(x, y), gradient->wordAt(x / block * block, y / block * block))
                    << "level " << level << " at " << x << "," << y;
        }
    }
    EXPECT_FALSE(UIImageKWME::KWME_transToMosaicLevel(nullptr, 2));
}

TEST(UIImageKWMETest, BlurLevels)
{
    // Left half black, right half white: a blur leaves greys about the edge.
    auto edge = kwmeTestBitmap(40, 20, [](size_t x, size_t) {
        return x < 20 ? cg::PixelRGBA { 0, 0, 0, 255 } : cg::PixelRGBA { 255, 255, 255, 255 };
    });
    auto image = kwmeTestImage(edge, 2);
    auto plain = UIImageKWME::KWME_transToBlurLevel(image, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->scale(), 2);
    EXPECT_TRUE(plain->CGImage()->hasSamePixels(*edge));
    for (unsigned level : { 1u, 3u, 4'000'000'000u }) {
        auto blurred = UIImageKWME::KWME_transToBlurLevel(image, level);
        ASSERT_TRUE(blurred) << level;
        EXPECT_EQ(blurred->scale(), 2);
        EXPECT_TRUE(CGSizeEqualToSize(kwmeTestPixelSize(blurred), CGSize { 40, 20 }));
        cg::PixelRGBA left = blurred->CGImage()->pixelAt(19, 10);
        cg::PixelRGBA right = blurred->CGImage()->pixelAt(20, 10);
        EXPECT_GT(left.r, 10) << level;
        EXPECT_LT(right.r, 245) << level;
        EXPECT_EQ(left.a, 255);
    }
    // Saturation is raised about the luma: a dull red gets redder, and colours stay within alpha.
    auto dull = kwmeTestImage(kwmeTestBitmap(8, 8, [](size_t, size_t) {
        return cg::PixelRGBA { 200, 100, 100, 128 };
    }));
    auto saturated = UIImageKWME::KWME_transToBlurLevel(dull, 1);
    ASSERT_TRUE(saturated);
    uint32_t word = saturated->CGImage()->wordAt(4, 4);
    uint8_t alpha = word >> 24;
    EXPECT_LE(static_cast<uint8_t>(word >> 16), alpha);
    cg::PixelRGBA p = saturated->CGImage()->pixelAt(4, 4);
    EXPECT_GT(p.r - p.g, 100 - 2);
}

TEST(UIImageKWMETest, BlurRefusesImagesUnderOnePoint)
{
    devlog::Capture log;
    EXPECT_FALSE(UIImageKWME::KWME_transToBlurLevel(kwmeTestOpaqueImage(1, 10, 2), 2));
    EXPECT_TRUE(log.contains("*** error: invalid size: (0.50 x 5.00). Both dimensions must be >= 1: "));
    EXPECT_FALSE(UIImageKWME::KWME_transToBlurLevel(rt::make<UIImage>(), 2));
    EXPECT_FALSE(UIImageKWME::KWME_transToBlurLevel(nullptr, 2));
}

TEST(UIImageKWMETest, RuntimeImagesAnswerTheCategory)
{
    auto image = kwmeTestImage(kwmeTestQuarters(20, 10), 1, UIImageOrientationRight);
    auto cut = rt::send<rt::Ref<UIImage>>(
        image.get(), rt::sel("KWME_cropInRect:"), CGRect { { 0, 0 }, { 10, 10 } });
    ASSERT_TRUE(cut);
    EXPECT_TRUE(CGSizeEqualToSize(kwmeTestPixelSize(cut), CGSize { 10, 10 }));
    auto upright = rt::send<rt::Ref<UIImage>>(image.get(), rt::sel("KWME_fixOrientation"));
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->imageOrientation(), UIImageOrientationUp);
    auto merged = rt::send<rt::Ref<UIImage>>(
        UIImage::staticClass(), rt::sel("KWME_mergeimages:"), NSArray::array({ upright, cut }));
    ASSERT_TRUE(merged);
    EXPECT_TRUE(CGSizeEqualToSize(merged->size(), upright->size()));
    CGSize scaled
        = rt::send<CGSize>(UIImage::staticClass(), rt::sel("KWME_scaleImageSizeBySize:targetSize:isBoth:"),
            CGSize { 300, 400 }, CGSize { 160, 160 }, true);
    EXPECT_TRUE(CGSizeEqualToSize(scaled, CGSize { 160, 214 }));
}
