#include "platform/base/NSData.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/ImageIO_test.h"
#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CoreImage_test.h"
#include "platform/coreimage/ImageNode.h"
#include "platform/coreimage/Kernels.h"
#include "platform/coreimage/PixelConversion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using citest::Bytes;

namespace {

// A 3 × 2 bitmap whose pixels name their own column and row (top row 0).
rt::Ref<CGImage> labelled()
{
    return citest::bitmapOf(3, 2, [](size_t x, size_t y) -> Bytes {
        return { static_cast<uint8_t>(10 * x + 1), static_cast<uint8_t>(10 * y + 1), 0, 255 };
    });
}

void expectRect(CGRect actual, CGRect expected)
{
    EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x);
    EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y);
    EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width);
    EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height);
}

} // namespace

TEST(CIImage, ExtentsOfSourcesAndOperations)
{
    auto image = CIImage::imageWithCGImage(labelled().get());
    ASSERT_TRUE(image);
    expectRect(image->extent(), CGRectMake(0, 0, 3, 2));
    expectRect(image->imageByApplyingTransform(CGAffineTransformMakeTranslation(5, -7))->extent(),
        CGRectMake(5, -7, 3, 2));
    expectRect(
        image->imageByApplyingTransform(CGAffineTransformMakeScale(2, 3))->extent(), CGRectMake(0, 0, 6, 6));
    expectRect(image->imageByCroppingToRect(CGRectMake(1, -4, 10, 5))->extent(), CGRectMake(1, 0, 2, 1));
    EXPECT_TRUE(image->imageByCroppingToRect(CGRectMake(10, 10, 1, 1))->isEmpty());
    EXPECT_EQ(image->imageByCroppingToRect(CGRectInfinite), image);

    auto red = CIImage::imageWithColor(CIColor::colorWithRed(1, 0, 0, 1).get());
    EXPECT_TRUE(red->isInfinite());
    EXPECT_TRUE(CGRectIsInfinite(red->extent()));
    EXPECT_TRUE(red->imageByApplyingTransform(CGAffineTransformMakeScale(2, 2))->isInfinite());
    expectRect(red->imageByCroppingToRect(CGRectMake(1, 2, 3, 4))->extent(), CGRectMake(1, 2, 3, 4));
    expectRect(image
                   ->imageByCompositingOverImage(
                       image->imageByApplyingTransform(CGAffineTransformMakeTranslation(10, 10)).get())
                   ->extent(),
        CGRectMake(0, 0, 13, 12));
    EXPECT_TRUE(image->imageByCompositingOverImage(red.get())->isInfinite());

    // No source gives no image; a transform that flattens the plane gives the empty image.
    EXPECT_FALSE(CIImage::imageWithCGImage(nullptr));
    EXPECT_FALSE(CIImage::imageWithCVPixelBuffer(nullptr));
    EXPECT_FALSE(CIImage::imageWithColor(nullptr));
    EXPECT_TRUE(image->imageByApplyingTransform(CGAffineTransformMakeScale(0, 1))->isEmpty());
    EXPECT_TRUE(image->imageByApplyingTransform(CGAffineTransformMake(NAN, 0, 0, 1, 0, 0))->isEmpty());
    EXPECT_TRUE(CIImage::emptyImage()->isEmpty());
}

// Orientation n shows the stored picture as EXIF says: displayed pixel (x, y), top row 0, is the
// stored pixel the table names.
TEST(CIImage, OrientationsTurnThePictureUpright)
{
    auto image = CIImage::imageWithCGImage(labelled().get());
    const size_t w = 3, h = 2;
    struct Case {
        int orientation;
        std::function<std::pair<size_t, size_t>(size_t, size_t)> stored;
    };
    const Case cases[] {
        { 1,
            [](size_t x, size_t y) {
                return std::pair { x, y };
            } },
        { 2,
            [](size_t x, size_t y) {
                return std::pair { w - 1 - x, y };
            } },
        { 3,
            [](size_t x, size_t y) {
                return std::pair { w - 1 - x, h - 1 - y };
            } },
        { 4,
            [](size_t x, size_t y) {
                return std::pair { x, h - 1 - y };
            } },
        { 5,
            [](size_t x, size_t y) {
                return std::pair { y, x };
            } },
        { 6,
            [](size_t x, size_t y) {
                return std::pair { y, h - 1 - x };
            } },
        { 7,
            [](size_t x, size_t y) {
                return std::pair { w - 1 - y, h - 1 - x };
            } },
        { 8,
            [](size_t x, size_t y) {
                return std::pair { w - 1 - y, x };
            } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto turned = image->imageByApplyingOrientation(c.orientation);
        bool quarter = c.orientation >= 5;
        expectRect(turned->extent(), CGRectMake(0, 0, quarter ? h : w, quarter ? w : h));
        auto bitmap = turned->renderCGImage(turned->extent());
        ASSERT_TRUE(bitmap);
        for (size_t y = 0; y < bitmap->height(); ++y)
            for (size_t x = 0; x < bitmap->width(); ++x) {
                auto [sx, sy] = c.stored(x, y);
                EXPECT_EQ(citest::bytesAt(*bitmap, x, y), citest::bytesAt(*labelled(), sx, sy))
                    << x << "," << y;
            }
    }
    // The origin of a moved image stays where it was.
    auto moved = image->imageByApplyingTransform(CGAffineTransformMakeTranslation(4, 9));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        CGRect e = moved->imageByApplyingOrientation(orientation)->extent();
        EXPECT_DOUBLE_EQ(e.origin.x, 4) << orientation;
        EXPECT_DOUBLE_EQ(e.origin.y, 9) << orientation;
    }
    EXPECT_EQ(image->imageByApplyingOrientation(0), image);
    EXPECT_EQ(image->imageByApplyingOrientation(9), image);
}

TEST(CIImage, TransformsSampleBilinearlyAndMoveWholePixelsExactly)
{
    auto image = CIImage::imageWithCGImage(labelled().get());
    auto moved = image->imageByApplyingTransform(CGAffineTransformMakeTranslation(-2, 3));
    auto bitmap = moved->renderCGImage(CGRectMake(-2, 3, 3, 2));
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(bitmap->hasSamePixels(*labelled()));

    // Half a pixel to the right: each pixel is the mean of two neighbours, and the first takes
    // half of the transparent outside.
    auto half = image->imageByApplyingTransform(CGAffineTransformMakeTranslation(0.5, 0));
    auto raster = half->render(CGRectMake(0, 0, 4, 2));
    ASSERT_TRUE(raster);
    auto first = citest::rasterAt(*raster, 0, 1);
    auto second = citest::rasterAt(*raster, 1, 1);
    EXPECT_NEAR(first[3], 0.5, 1e-6);
    EXPECT_NEAR(first[0], 0.5 * 1 / 255.0, 1e-6);
    EXPECT_NEAR(second[0], 0.5 * (1 + 11) / 255.0, 1e-6);
    EXPECT_NEAR(second[3], 1, 1e-6);

    // A strong reduction reads only the input's pixels, not the whole plane its target reaches.
    auto tiny = citest::flat(100, 100, { 0, 255, 0, 255 })
                    ->imageByApplyingTransform(CGAffineTransformMakeScale(1e-5, 1e-5));
    EXPECT_TRUE(tiny->render(CGRectMake(0, 0, 1, 1)));
    // An extent too large for any bitmap still renders the parts asked for.
    auto huge = citest::flat(2, 2, { 0, 0, 255, 255 })
                    ->imageByApplyingTransform(CGAffineTransformMakeScale(1e5, 1e5));
    auto corner = huge->renderCGImage(CGRectMake(99999, 99999, 2, 2)); // the middle, away from the soft edges
    ASSERT_TRUE(corner);
    EXPECT_EQ(citest::bytesAt(*corner, 0, 0), (Bytes { 0, 0, 255, 255 }));
    EXPECT_FALSE(huge->renderCGImage(huge->extent()));

    // Reductions so strong that pixel centres map beyond any whole number stay transparent.
    auto vanishing = citest::flat(100, 100, { 0, 255, 0, 255 })
                         ->imageByApplyingTransform(CGAffineTransformMake(1e-80, 0, 0, 1e-80, 0, 0));
    auto none = vanishing->imageByCompositingOverImage(citest::flat(2, 2, { 0, 0, 0, 0 }).get())
                    ->render(CGRectMake(0, 0, 2, 2));
    ASSERT_TRUE(none);
    EXPECT_EQ(citest::rasterAt(*none, 0, 0)[3], 0);
}

TEST(CIImage, ChainsOfTransformsRenderAsOne)
{
    auto image = CIImage::imageWithCGImage(labelled().get());
    const auto chain = [](rt::Ref<CIImage> from, size_t steps, auto transformAt) {
        for (size_t i = 0; i < steps; ++i)
            from = from->imageByApplyingTransform(transformAt(i));
        return from;
    };
    struct Case {
        const char* what;
        rt::Ref<CIImage> chained;
        rt::Ref<CIImage> single;
    };
    const Case cases[] {
        // Each move was a node that rendered the one below it by recursion: 100,000 of them
        // overflowed the stack.
        { "100,000 whole-pixel moves",
            chain(image, 100'000, [](size_t) { return CGAffineTransformMakeTranslation(1, -1); }),
            image->imageByApplyingTransform(CGAffineTransformMakeTranslation(100'000, -100'000)) },
        { "100,000 quarter-pixel moves there and back",
            chain(image, 100'000,
                [](size_t i) { return CGAffineTransformMakeTranslation(i % 2 ? -0.25 : 0.25, 0); }),
            image },
        { "whole moves around a scale",
            chain(image, 3,
                [](size_t i) {
                    return i == 1 ? CGAffineTransformMakeScale(2, 2) : CGAffineTransformMakeTranslation(3, 1);
                }),
            image->imageByApplyingTransform(CGAffineTransformMake(2, 0, 0, 2, 9, 3)) },
        { "a turn and back",
            chain(image, 2, [](size_t i) { return CGAffineTransformMakeRotation(i ? -M_PI / 2 : M_PI / 2); }),
            image },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectRect(c.chained->extent(), c.single->extent());
        auto chained = c.chained->renderCGImage(c.single->extent());
        auto single = c.single->renderCGImage(c.single->extent());
        ASSERT_TRUE(chained && single);
        EXPECT_TRUE(chained->hasSamePixels(*single));
    }
}

// A transformed bitmap is sampled straight from its bytes; any other input is rendered to floats
// first. Both must give the same pixels, whichever way the bitmap is turned or moved and whatever
// part of the result is asked for (rows are stored top first, the plane's y axis points up).
TEST(CIImage, TransformedBitmapsSampleTheirBytesAsARenderedInputWould)
{
    // Every pixel differs from its mirror images, so a flip or a swapped axis shows.
    auto bitmap = citest::bitmapOf(7, 5, [](size_t x, size_t y) -> Bytes {
        return { static_cast<uint8_t>(30 * x + 5), static_cast<uint8_t>(50 * y + 3),
            static_cast<uint8_t>((x * 5 + y * 11) % 7 * 30),
            static_cast<uint8_t>(x == 6 && y == 0 ? 128 : 255) };
    });
    auto image = CIImage::imageWithCGImage(bitmap.get());
    auto moved = image->imageByApplyingTransform(CGAffineTransformMakeTranslation(-3, 4));
    struct Case {
        const char* what;
        rt::Ref<CIImage> from;
        CGAffineTransform transform;
    };
    const Case cases[] {
        { "quarter turn (0, 1, -1, 0) moved back", image, CGAffineTransformMake(0, 1, -1, 0, 5, 0) },
        { "quarter turn (0, -1, 1, 0) moved back", image, CGAffineTransformMake(0, -1, 1, 0, 0, 7) },
        { "half turn", image, CGAffineTransformMake(-1, 0, 0, -1, 7, 5) },
        { "mirrored top to bottom", image, CGAffineTransformMake(1, 0, 0, -1, 0, 5) },
        { "enlarged 3.125 times, turned", image, CGAffineTransformMake(0, 3.125, -3.125, 0, 16, 1.5) },
        { "reduced to 0.4 and moved by a fraction", image, CGAffineTransformMake(0.4, 0, 0, 0.4, 0.3, -0.7) },
        { "turned 30 degrees", image, CGAffineTransformMakeRotation(M_PI / 6) },
        { "moved first, then turned a quarter", moved, CGAffineTransformMake(0, 1, -1, 0, 0.5, 0) },
        { "moved first, then scaled", moved, CGAffineTransformMake(1.5, 0, 0, -2, 0.25, 3) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto sampled = c.from->imageByApplyingTransform(c.transform);
        // A crop to the whole extent is no bitmap: its transform renders it to floats first.
        auto rendered
            = c.from->imageByCroppingToRect(c.from->extent())->imageByApplyingTransform(c.transform);
        CGRect e = sampled->extent();
        expectRect(rendered->extent(), e);
        const CGRect wanted[] {
            CGRectInset(CGRectIntegral(e), -2, -2),
            // Part of it only, away from the origin: the target does not start at the extent's corner.
            CGRectMake(std::floor(CGRectGetMidX(e)), std::floor(CGRectGetMidY(e)), 5, 4),
        };
        for (CGRect rect : wanted) {
            auto a = sampled->render(rect);
            auto b = rendered->render(rect);
            ASSERT_TRUE(a && b);
            ASSERT_EQ(a->pixels.size(), b->pixels.size());
            // A move folded into the transform rounds the sample positions a little differently.
            for (long long j = a->rect.y; j < a->rect.maxY(); ++j)
                for (long long i = a->rect.x; i < a->rect.maxX(); ++i)
                    for (int channel = 0; channel < 4; ++channel)
                        ASSERT_NEAR(a->at(i, j)[channel], b->at(i, j)[channel], 1e-6)
                            << i << "," << j << " channel " << channel;
        }
    }
}

TEST(CIImage, CroppingKeepsPixelsWhoseCentresLieInside)
{
    auto image = CIImage::imageWithCGImage(labelled().get());
    auto cropped = image->imageByCroppingToRect(CGRectMake(0.6, 0, 2, 1));
    auto raster = cropped->render(CGRectMake(0, 0, 3, 2));
    ASSERT_TRUE(raster);
    EXPECT_EQ(citest::rasterAt(*raster, 0, 0)[3], 0); // centre 0.5 is outside
    EXPECT_NEAR(citest::rasterAt(*raster, 1, 0)[0], 11 / 255.0, 1e-6);
    EXPECT_NEAR(citest::rasterAt(*raster, 2, 0)[0], 21 / 255.0, 1e-6); // centre 2.5 is inside 2.6
    EXPECT_EQ(citest::rasterAt(*raster, 1, 1)[3], 0); // the top row is outside
}

TEST(CIImage, CompositingIsSourceOverOnPremultipliedColour)
{
    // Half-transparent red over opaque blue, and over nothing.
    auto red = citest::flat(2, 2, { 128, 0, 0, 128 });
    auto blue = citest::flat(4, 2, { 0, 0, 255, 255 });
    auto over = red->imageByCompositingOverImage(blue.get());
    auto bitmap = over->renderCGImage(over->extent());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(citest::bytesAt(*bitmap, 0, 0), (Bytes { 128, 0, 127, 255 }));
    EXPECT_EQ(citest::bytesAt(*bitmap, 3, 0), (Bytes { 0, 0, 255, 255 }));
    EXPECT_EQ(red->imageByCompositingOverImage(nullptr), red);
    EXPECT_EQ(CIImage::emptyImage()->imageByCompositingOverImage(blue.get()), blue);
}

TEST(CIImage, InfiniteImagesRenderAnyFiniteRectangle)
{
    auto color = CIImage::imageWithColor(CIColor::colorWithRed(1, 0.5, 0, 0.5).get());
    auto bitmap = color->renderCGImage(CGRectMake(-1000, 5000, 3, 2));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(citest::bytesAt(*bitmap, 2, 1), (Bytes { 128, 64, 0, 128 }));
    EXPECT_FALSE(color->renderCGImage(CGRectInfinite));
    EXPECT_FALSE(color->renderCGImage(CGRectMake(0, 0, 40000, 1)));
    EXPECT_FALSE(color->renderCGImage(CGRectMake(0, 0, 20000, 20000)));
    EXPECT_FALSE(color->renderCGImage(CGRectMake(0, 0, NAN, 1)));
    EXPECT_FALSE(color->renderCGImage(CGRectNull));
    EXPECT_FALSE(color->renderCGImage(CGRectMake(0, 0, 0, 5)));
}

// Building a recipe computes nothing; the whole extent is computed once however often it is
// drawn, in whole or in part.
TEST(CIImage, RenderingIsLazyAndDoneOnce)
{
    auto calls = std::make_shared<std::atomic<size_t>>(0);
    auto source = citest::flat(4, 3, { 10, 20, 30, 255 });
    auto counted = rt::make<CIImage>(ci::makeColorNode(source->node(), [calls](float*) { ++*calls; }));
    EXPECT_EQ(calls->load(), 0u);
    auto whole = counted->render(counted->extent());
    ASSERT_TRUE(whole);
    EXPECT_EQ(calls->load(), 12u);
    EXPECT_EQ(counted->render(counted->extent()), whole);
    ASSERT_TRUE(counted->renderCGImage(CGRectMake(1, 1, 2, 2)));
    ASSERT_TRUE(counted->render(CGRectMake(-5, -5, 20, 20)));
    EXPECT_EQ(calls->load(), 12u);
}

// A colour operation over a picture large enough to be shared out over threads, in bands of rows,
// gives every pixel once and the same pixels as rows rendered one at a time on one thread; so do the
// bands of a banded render, whose bands are shared out already.
TEST(CIImage, ColourOperationsInBandsMatchOneRowAtATime)
{
    const size_t width = 701;
    const size_t height = 523;
    ASSERT_GE(width * height, ci::kParallelRowsMinimumPixels);
    size_t shown = 0;
    auto source = CIImage::imageWithCGImage(citest::bitmapOf(width, height, [&](size_t x, size_t y) -> Bytes {
        auto alpha = static_cast<uint8_t>((x * 7 + y * 13) % 256);
        shown += alpha > 0;
        auto part = [alpha](size_t v) { return static_cast<uint8_t>(v % (alpha + 1u)); };
        return { part(x + y), part(x * 3), part(y * 5), alpha };
    }).get());
    auto calls = std::make_shared<std::atomic<size_t>>(0);
    // Applied twice, a pixel would not come back as it was.
    auto node = ci::makeColorNode(source->node(), [calls](float* rgba) {
        ++*calls;
        rgba[0] = 1 - rgba[0];
        rgba[1] = std::sqrt(rgba[1]);
        rgba[3] *= 0.75f;
    });
    auto whole = node->render({ 0, 0, width, height });
    ASSERT_TRUE(whole);
    EXPECT_EQ(calls->load(), shown);
    auto sameRows = [&](const ci::Raster& part) {
        for (long long j = part.rect.y; j < part.rect.maxY(); ++j) {
            if (!std::equal(part.at(0, j), part.at(0, j) + width * 4, whole->at(0, j))) {
                ADD_FAILURE() << "row " << j << " of a part at " << part.rect.y << " differs";
                return false;
            }
        }
        return true;
    };
    for (size_t j = 0; j < height; ++j) {
        auto row = node->render({ 0, static_cast<long long>(j), width, 1 });
        ASSERT_TRUE(row);
        ASSERT_TRUE(sameRows(*row));
    }
    auto image = rt::make<CIImage>(node);
    std::atomic<size_t> rows { 0 };
    EXPECT_TRUE(image->renderInBands(image->extent(), [&](const ci::Raster& band, size_t) {
        rows += band.rect.height;
        return sameRows(band);
    }));
    EXPECT_EQ(rows.load(), height);
}

// Large buffers come back cleared when they are reused from the pool.
TEST(CIImage, ReusedBuffersStartTransparent)
{
    size_t count = 1u << 20; // 4 MB of floats: mapped and pooled
    {
        auto dirty = ci::FloatBuffer::zeroed(count);
        ASSERT_TRUE(dirty);
        std::fill_n(dirty->data(), count, 1.0f);
    }
    auto again = ci::FloatBuffer::zeroed(count - 8);
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::all_of(again->data(), again->data() + again->size(), [](float f) { return f == 0; }));
    again.reset();
    EXPECT_GE(ci::FloatBuffer::releasePool(), count * sizeof(float));
    EXPECT_EQ(ci::FloatBuffer::releasePool(), 0u);
    EXPECT_FALSE(ci::FloatBuffer::zeroed(SIZE_MAX / 2));
}

TEST(CIImage, ImagesOfEncodedData)
{
    auto png = cg::encodePNG(*labelled());
    ASSERT_TRUE(png);
    auto image = CIImage::imageWithData(NSData::dataWithBytes(*png).get());
    ASSERT_TRUE(image);
    auto bitmap = image->renderCGImage(image->extent());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(citest::bytesAt(*bitmap, 2, 1), citest::bytesAt(*labelled(), 2, 1));

    const uint8_t garbage[] { 0x89, 'P', 'N', 'G', 0, 1, 2 };
    EXPECT_FALSE(CIImage::imageWithBytes(garbage));
    EXPECT_FALSE(CIImage::imageWithData(NSData::data().get()));
    EXPECT_FALSE(CIImage::imageWithData(nullptr));
}

TEST(CIImage, DamagedFilesGiveNoImage)
{
    const auto files = imageiotest::damagedFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        EXPECT_FALSE(CIImage::imageWithData(NSData::dataWithBytes(file.damaged).get()));
        EXPECT_TRUE(CIImage::imageWithBytes(file.intact));
    }
}

namespace {

// Fills a 4:2:0 buffer with one Y, Cb, Cr.
void fillPlanes(CVPixelBuffer& buffer, uint8_t y, uint8_t cb, uint8_t cr)
{
    for (size_t row = 0; row < buffer.heightOfPlane(0); ++row)
        std::memset(
            buffer.baseAddressOfPlane(0) + row * buffer.bytesPerRowOfPlane(0), y, buffer.widthOfPlane(0));
    for (size_t row = 0; row < buffer.heightOfPlane(1); ++row) {
        uint8_t* chroma = buffer.baseAddressOfPlane(1) + row * buffer.bytesPerRowOfPlane(1);
        for (size_t x = 0; x < buffer.widthOfPlane(1); ++x) {
            chroma[2 * x] = cb;
            chroma[2 * x + 1] = cr;
        }
    }
}

void expectNear(Bytes actual, Bytes expected, int tolerance)
{
    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

} // namespace

TEST(CIImage, PixelBuffersInEachLayout)
{
    // 'BGRA' is taken byte for byte, rows by the buffer's own length.
    auto bgra = CVPixelBuffer::create(5, 3, kCVPixelFormatType_32BGRA);
    ASSERT_TRUE(bgra);
    for (size_t row = 0; row < 3; ++row)
        for (size_t x = 0; x < 5; ++x) {
            uint8_t* p = bgra->baseAddress() + row * bgra->bytesPerRow() + x * 4;
            p[0] = static_cast<uint8_t>(x * 40);
            p[1] = static_cast<uint8_t>(row * 80);
            p[2] = 7;
            p[3] = 255;
        }
    auto image = CIImage::imageWithCVPixelBuffer(bgra.get());
    ASSERT_TRUE(image);
    expectRect(image->extent(), CGRectMake(0, 0, 5, 3));
    auto bitmap = image->renderCGImage(image->extent());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(citest::bytesAt(*bitmap, 4, 2), (Bytes { 7, 160, 160, 255 }));

    // 4:2:0 in both ranges, odd sides: BT.601 colours.
    struct Case {
        OSType format;
        uint8_t y, cb, cr;
        Bytes expected;
    };
    const Case cases[] {
        { kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 16, 128, 128, { 0, 0, 0, 255 } },
        { kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 235, 128, 128, { 255, 255, 255, 255 } },
        { kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 81, 90, 240, { 255, 0, 0, 255 } },
        { kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 0, 128, 128, { 0, 0, 0, 255 } },
        { kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 255, 128, 128, { 255, 255, 255, 255 } },
        { kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 128, 128, 128, { 128, 128, 128, 255 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.y) << " " << int(c.cb) << " " << int(c.cr));
        auto buffer = CVPixelBuffer::create(7, 5, c.format);
        ASSERT_TRUE(buffer);
        fillPlanes(*buffer, c.y, c.cb, c.cr);
        auto frame = CIImage::imageWithCVPixelBuffer(buffer.get());
        ASSERT_TRUE(frame);
        auto pixels = frame->renderCGImage(frame->extent());
        ASSERT_TRUE(pixels);
        expectNear(citest::bytesAt(*pixels, 0, 0), c.expected, 2);
        expectNear(citest::bytesAt(*pixels, 6, 4), c.expected, 2);
    }
}

// Large 4:2:0 pictures are converted by several threads: every row must come out as one thread
// makes it, in both ranges, with rows that need padding and odd sides, and with a converter kept
// from a picture of another size before.
TEST(CIImage, LargePixelBuffersConvertAsOneThreadDoes)
{
    struct Case {
        OSType format;
        size_t width, height;
    };
    const Case cases[] {
        { kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 1280, 720 },
        { kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 1280, 720 },
        { kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 643, 509 },
        { kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 1280, 720 },
    };
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " " << c.format);
        auto buffer = CVPixelBuffer::create(c.width, c.height, c.format);
        ASSERT_TRUE(buffer);
        // Noise in both planes, so that each row's chroma blends neighbours of its own.
        for (int plane = 0; plane < 2; ++plane)
            for (size_t row = 0; row < buffer->heightOfPlane(plane); ++row) {
                uint8_t* bytes = buffer->baseAddressOfPlane(plane) + row * buffer->bytesPerRowOfPlane(plane);
                for (size_t x = 0; x < buffer->widthOfPlane(plane) * (plane ? 2 : 1); ++x)
                    bytes[x] = next();
            }
        auto single = ci::bitmapOfPixelBuffer(*buffer, 1);
        ASSERT_TRUE(single);
        for (size_t threads : { size_t { 0 }, size_t { 3 } }) {
            SCOPED_TRACE(threads);
            auto shared = ci::bitmapOfPixelBuffer(*buffer, threads);
            ASSERT_TRUE(shared);
            EXPECT_TRUE(shared->hasSamePixels(*single));
        }
    }
}
