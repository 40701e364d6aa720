#include "platform/coregraphics/CGContext.h"

#include "platform/coregraphics/CGGeometry.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using cg::PixelRGBA;

constexpr PixelRGBA kClear { 0, 0, 0, 0 };
constexpr PixelRGBA kRed { 255, 0, 0, 255 };
constexpr PixelRGBA kBlue { 0, 0, 255, 255 };

rt::Ref<CGContext> topLeft(size_t width, size_t height, double scale = 1)
{
    return CGContext::makeBitmap(width, height, CGContextOrigin::TopLeft, scale, ImageOpacity::Transparent);
}

PixelRGBA pixel(CGContext& context, size_t x, size_t y)
{
    return context.makeImage()->pixelAt(x, y);
}

// Components may differ by `tolerance` (premultiplication rounds).
bool near(PixelRGBA a, PixelRGBA b, int tolerance = 2)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
        && std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

std::string text(PixelRGBA p)
{
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", "
        + std::to_string(p.a) + ")";
}

TEST(CGContext, OriginsDecideWhereYStarts)
{
    auto up = CGContext::makeBitmap(4, 4, CGContextOrigin::BottomLeft, 1, ImageOpacity::Transparent);
    auto down = topLeft(4, 4);
    for (auto* context : { up.get(), down.get() }) {
        context->setFillColor(CGColorCreateGenericRGB(1, 0, 0, 1));
        context->fillRect(CGRectMake(0, 0, 2, 1));
    }
    EXPECT_EQ(pixel(*up, 0, 3), kRed);
    EXPECT_EQ(pixel(*up, 0, 0), kClear);
    EXPECT_EQ(pixel(*down, 0, 0), kRed);
    EXPECT_EQ(pixel(*down, 0, 3), kClear);
}

TEST(CGContext, TransformsReportInThePlatformsDeviceSpace)
{
    auto ui = topLeft(200, 100, 2);
    EXPECT_EQ(ui->getCTM(), CGAffineTransformMake(2, 0, 0, -2, 0, 100));
    auto cgContext = CGContext::makeBitmap(10, 10, CGContextOrigin::BottomLeft, 1, ImageOpacity::Transparent);
    EXPECT_EQ(cgContext->getCTM(), CGAffineTransformIdentity);
    cgContext->translateCTM(3, 4);
    cgContext->scaleCTM(2, 2);
    EXPECT_EQ(cgContext->getCTM(), CGAffineTransformMake(2, 0, 0, 2, 3, 4));
    cgContext->concatCTM(CGAffineTransformMakeTranslation(1, 0));
    EXPECT_EQ(cgContext->getCTM(), CGAffineTransformMake(2, 0, 0, 2, 5, 4));
}

TEST(CGContext, ScaleMultipliesPixels)
{
    auto context = topLeft(20, 20, 2);
    context->setFillColor(CGColorCreateGenericRGB(0, 0, 1, 1));
    context->fillRect(CGRectMake(1, 1, 2, 2));
    EXPECT_EQ(pixel(*context, 1, 1), kClear);
    EXPECT_EQ(pixel(*context, 2, 2), kBlue);
    EXPECT_EQ(pixel(*context, 5, 5), kBlue);
    EXPECT_EQ(pixel(*context, 6, 6), kClear);
}

// Two opaque red pixels on the left of a 4 × 1 bitmap, then blue painted over pixels 1 and 2.
TEST(CGContext, BlendModesChangeOnlyThePaintedShape)
{
    struct Case {
        CGBlendMode mode;
        double alpha;
        PixelRGBA expected[4];
    };
    const PixelRGBA halfBlue { 0, 0, 255, 128 };
    const Case cases[] = {
        { kCGBlendModeNormal, 1, { kRed, kBlue, kBlue, kClear } },
        { kCGBlendModeCopy, 0.5, { kRed, halfBlue, halfBlue, kClear } },
        { kCGBlendModeClear, 1, { kRed, kClear, kClear, kClear } },
        { kCGBlendModeSourceIn, 1, { kRed, kBlue, kClear, kClear } },
        { kCGBlendModeSourceOut, 1, { kRed, kClear, kBlue, kClear } },
        { kCGBlendModeSourceAtop, 1, { kRed, kBlue, kClear, kClear } },
        { kCGBlendModeDestinationOver, 1, { kRed, kRed, kBlue, kClear } },
        { kCGBlendModeDestinationIn, 1, { kRed, kRed, kClear, kClear } },
        { kCGBlendModeDestinationOut, 1, { kRed, kClear, kClear, kClear } },
        { kCGBlendModeDestinationAtop, 1, { kRed, kRed, kBlue, kClear } },
        { kCGBlendModeXOR, 1, { kRed, kClear, kBlue, kClear } },
        { kCGBlendModePlusLighter, 1, { kRed, { 255, 0, 255, 255 }, kBlue, kClear } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto context = topLeft(4, 1);
        context->setFillColor(CGColorCreateGenericRGB(1, 0, 0, 1));
        context->fillRect(CGRectMake(0, 0, 2, 1));
        context->setBlendMode(c.mode);
        context->setFillColor(CGColorCreateGenericRGB(0, 0, 1, c.alpha));
        context->fillRect(CGRectMake(1, 0, 2, 1));
        for (size_t x = 0; x < 4; ++x)
            EXPECT_TRUE(near(pixel(*context, x, 0), c.expected[x]))
                << "pixel " << x << ": " << text(pixel(*context, x, 0));
    }
}

TEST(CGContext, UnknownBlendModeKeepsTheCurrentOne)
{
    auto context = topLeft(1, 1);
    context->setBlendMode(kCGBlendModeCopy);
    context->setBlendMode(kCGBlendModePlusDarker);
    EXPECT_EQ(context->blendMode(), kCGBlendModeCopy);
    context->setBlendMode(static_cast<CGBlendMode>(99));
    EXPECT_EQ(context->blendMode(), kCGBlendModeCopy);
}

TEST(CGContext, GlobalAlphaAndStateStack)
{
    auto context = topLeft(3, 1);
    context->setFillColor(CGColorCreateGenericGray(1, 1));
    context->saveGState();
    context->setAlpha(0.5);
    context->setFillColor(CGColorCreateGenericRGB(1, 0, 0, 1));
    context->fillRect(CGRectMake(0, 0, 1, 1));
    context->restoreGState();
    // Restores beyond the saves are ignored.
    context->restoreGState();
    context->fillRect(CGRectMake(1, 0, 1, 1));
    EXPECT_TRUE(near(pixel(*context, 0, 0), { 255, 0, 0, 128 }));
    EXPECT_EQ(pixel(*context, 1, 0), (PixelRGBA { 255, 255, 255, 255 }));
    EXPECT_EQ(context->fillColor(), CGColorCreateGenericGray(1, 1));
}

TEST(CGContext, ClipsIntersect)
{
    auto context = topLeft(10, 10);
    context->clipToRect(CGRectMake(0, 0, 6, 6));
    context->clipToRect(CGRectMake(3, 3, 6, 6));
    context->setFillColor(CGColorCreateGenericRGB(0, 0, 1, 1));
    context->fillRect(CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(pixel(*context, 2, 2), kClear);
    EXPECT_EQ(pixel(*context, 4, 4), kBlue);
    EXPECT_EQ(pixel(*context, 7, 7), kClear);
    EXPECT_EQ(context->getClipBoundingBox(), CGRectMake(3, 3, 3, 3));
}

TEST(CGContext, EvenOddLeavesTheHole)
{
    for (auto rule : { kCGPathFillRuleWinding, kCGPathFillRuleEvenOdd }) {
        auto context = topLeft(10, 10);
        context->setFillColor(CGColorCreateGenericRGB(0, 0, 1, 1));
        context->addRect(CGRectMake(0, 0, 10, 10));
        context->addRect(CGRectMake(3, 3, 4, 4));
        context->fillPath(rule);
        EXPECT_EQ(pixel(*context, 1, 1), kBlue);
        EXPECT_EQ(pixel(*context, 5, 5), rule == kCGPathFillRuleEvenOdd ? kClear : kBlue);
        EXPECT_TRUE(context->isPathEmpty());
    }
}

TEST(CGContext, LineCaps)
{
    struct Case {
        CGLineCap cap;
        bool beyondEnd;
    };
    for (const Case& c :
        { Case { kCGLineCapButt, false }, Case { kCGLineCapSquare, true }, Case { kCGLineCapRound, true } }) {
        auto context = topLeft(20, 10);
        context->setStrokeColor(CGColorCreateGenericRGB(0, 0, 1, 1));
        context->setLineWidth(4);
        context->setLineCap(c.cap);
        context->moveToPoint(6, 5);
        context->addLineToPoint(14, 5);
        context->strokePath();
        EXPECT_EQ(pixel(*context, 10, 5), kBlue);
        // One pixel beyond each end, on the line's axis.
        EXPECT_EQ(pixel(*context, 5, 5).a > 0, c.beyondEnd) << c.cap;
        EXPECT_EQ(pixel(*context, 14, 5).a > 0, c.beyondEnd) << c.cap;
        // Square caps reach the corners beyond the end; round ones do not.
        EXPECT_EQ(pixel(*context, 4, 3).a == 255, c.cap == kCGLineCapSquare) << c.cap;
    }
}

TEST(CGContext, DashesAndRefusedPatterns)
{
    auto context = topLeft(20, 3);
    context->setStrokeColor(CGColorCreateGenericRGB(0, 0, 1, 1));
    context->setLineWidth(2);
    const double refused[] = { 0, 0 };
    context->setLineDash(0, refused);
    const double negative[] = { 2, -1 };
    context->setLineDash(0, negative);
    const double dashes[] = { 4, 4 };
    context->setLineDash(0, dashes);
    const CGPoint segment[] = { { 0, 1 }, { 20, 1 } };
    context->strokeLineSegments(segment);
    EXPECT_EQ(pixel(*context, 1, 1), kBlue);
    EXPECT_EQ(pixel(*context, 5, 1), kClear);
    EXPECT_EQ(pixel(*context, 9, 1), kBlue);
    // cairo still draws after the refused patterns.
    context->setLineDash(0, {});
    context->strokeRect(CGRectMake(0, 0, 20, 3));
    EXPECT_EQ(pixel(*context, 5, 0), kBlue);
}

TEST(CGContext, SingularTransformDrawsNothingUntilRestored)
{
    auto context = topLeft(4, 4);
    context->setFillColor(CGColorCreateGenericRGB(0, 0, 1, 1));
    context->saveGState();
    context->scaleCTM(0, 1);
    context->fillRect(CGRectMake(0, 0, 4, 4));
    EXPECT_EQ(pixel(*context, 1, 1), kClear);
    context->restoreGState();
    context->fillRect(CGRectMake(0, 0, 4, 4));
    EXPECT_EQ(pixel(*context, 1, 1), kBlue);
}

TEST(CGContext, DrawImageIsUprightInYUpSpace)
{
    // A 1 × 2 image: red on top, blue below.
    std::vector<uint8_t> pixels = { 0, 0, 255, 255, 255, 0, 0, 255 };
    auto image = CGImage::create(1, 2, pixels, ImageOpacity::Opaque);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelAt(0, 0), kRed);
    auto yUp = CGContext::makeBitmap(1, 2, CGContextOrigin::BottomLeft, 1, ImageOpacity::Transparent);
    yUp->setInterpolationQuality(kCGInterpolationNone);
    yUp->drawImage(CGRectMake(0, 0, 1, 2), image.get());
    EXPECT_EQ(pixel(*yUp, 0, 0), kRed);
    EXPECT_EQ(pixel(*yUp, 0, 1), kBlue);
    // In a y-down context Core Graphics' draw-image shows it upside down, as on the phone.
    auto yDown = topLeft(1, 2);
    yDown->setInterpolationQuality(kCGInterpolationNone);
    yDown->drawImage(CGRectMake(0, 0, 1, 2), image.get());
    EXPECT_EQ(pixel(*yDown, 0, 0), kBlue);
    EXPECT_EQ(pixel(*yDown, 0, 1), kRed);
}

TEST(CGContext, ImagesHonourAlphaAndBlendMode)
{
    auto image = CGImage::filled(2, 2, kBlue);
    auto context = topLeft(4, 1);
    context->setFillColor(CGColorCreateGenericRGB(1, 0, 0, 1));
    context->fillRect(CGRectMake(0, 0, 2, 1));
    context->setAlpha(0.5);
    context->drawImage(CGRectMake(1, 0, 1, 1), image.get());
    context->setAlpha(1);
    context->setBlendMode(kCGBlendModeDestinationIn);
    // Dest-in with an opaque image over pixels 2 and 3 keeps nothing there (no destination) and
    // leaves pixels 0 and 1 alone.
    context->drawImage(CGRectMake(2, 0, 2, 1), image.get());
    EXPECT_EQ(pixel(*context, 0, 0), kRed);
    EXPECT_TRUE(near(pixel(*context, 1, 0), { 128, 0, 127, 255 }, 3)) << text(pixel(*context, 1, 0));
    EXPECT_EQ(pixel(*context, 2, 0), kClear);
}

TEST(CGContext, TransparencyLayerCompositesOnce)
{
    auto context = topLeft(3, 1);
    context->setAlpha(0.5);
    context->beginTransparencyLayer();
    context->setFillColor(CGColorCreateGenericRGB(0, 0, 1, 1));
    context->fillRect(CGRectMake(0, 0, 2, 1));
    context->fillRect(CGRectMake(1, 0, 2, 1));
    context->endTransparencyLayer();
    // Inside the layer alpha was 1; the layer as a whole went down at half.
    for (size_t x = 0; x < 3; ++x)
        EXPECT_TRUE(near(pixel(*context, x, 0), { 0, 0, 255, 128 })) << text(pixel(*context, x, 0));
}

TEST(CGContext, BoundedBlendingInsideAClippedLayer)
{
    // The layer's picture covers only the clip, so its pixels sit at an offset from the bitmap's.
    auto context = topLeft(6, 1);
    context->clipToRect(CGRectMake(2, 0, 4, 1));
    context->beginTransparencyLayer();
    context->setFillColor(CGColorCreateGenericRGB(1, 0, 0, 1));
    context->fillRect(CGRectMake(0, 0, 6, 1));
    context->setBlendMode(kCGBlendModeDestinationIn);
    context->setFillColor(CGColorCreateGenericRGB(0, 0, 1, 0.5));
    context->fillRect(CGRectMake(3, 0, 1, 1));
    context->endTransparencyLayer();
    const PixelRGBA expected[] = { kClear, kClear, kRed, { 255, 0, 0, 128 }, kRed, kRed };
    for (size_t x = 0; x < 6; ++x)
        EXPECT_TRUE(near(pixel(*context, x, 0), expected[x]))
            << "pixel " << x << ": " << text(pixel(*context, x, 0));
}

TEST(CGContext, OpaqueContextsStayOpaque)
{
    auto context = CGContext::makeBitmap(2, 1, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
    EXPECT_EQ(pixel(*context, 0, 0), (PixelRGBA { 0, 0, 0, 255 }));
    context->setFillColor(CGColorCreateGenericGray(1, 1));
    context->fillRect(CGRectMake(0, 0, 2, 1));
    context->clearRect(CGRectMake(1, 0, 1, 1));
    EXPECT_EQ(pixel(*context, 0, 0), (PixelRGBA { 255, 255, 255, 255 }));
    EXPECT_EQ(pixel(*context, 1, 0), (PixelRGBA { 0, 0, 0, 255 }));
    EXPECT_EQ(context->makeImage()->alphaInfo(), kCGImageAlphaNoneSkipFirst);
}

TEST(CGContext, PathQueries)
{
    auto context = topLeft(10, 10);
    EXPECT_TRUE(context->isPathEmpty());
    EXPECT_TRUE(CGRectIsNull(context->getPathBoundingBox()));
    context->addLineToPoint(5, 5);
    EXPECT_TRUE(context->isPathEmpty());
    context->moveToPoint(1, 2);
    context->addLineToPoint(5, 7);
    EXPECT_EQ(context->getPathCurrentPoint(), CGPointMake(5, 7));
    EXPECT_EQ(context->getPathBoundingBox(), CGRectMake(1, 2, 4, 5));
    context->addArc(5, 7, 1, 0, std::numbers::pi, ArcDirection::IncreasingAngle);
    EXPECT_NEAR(context->getPathCurrentPoint().x, 4, 1e-9);
    context->beginPath();
    EXPECT_TRUE(context->isPathEmpty());
}

TEST(CGContext, BitmapFormatsAndCallerMemory)
{
    uint32_t info = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
    EXPECT_EQ(info, 8194u);
    std::vector<uint8_t> memory(4 * 8 * 2, 0);
    auto context = CGBitmapContextCreate(memory.data(), 2, 2, 8, 32, CGColorSpaceCreateDeviceRGB(), info);
    ASSERT_TRUE(context);
    CGContextSetRGBFillColor(context.get(), 0, 0, 1, 1);
    CGContextFillRect(context.get(), CGRectMake(0, 0, 1, 1));
    // y up: the bottom-left pixel is in the second row of memory.
    EXPECT_EQ(CGBitmapContextGetData(context.get()), memory.data());
    EXPECT_EQ(memory[32 + 0], 255);
    EXPECT_EQ(memory[32 + 3], 255);
    EXPECT_EQ(memory[3], 0);

    struct Refused {
        size_t bitsPerComponent;
        size_t bytesPerRow;
        CGColorSpaceRef space;
        uint32_t bitmapInfo;
    };
    const Refused refused[] = {
        { 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast },
        { 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big },
        { 16, 0, CGColorSpaceCreateDeviceRGB(), 8194 },
        { 8, 0, CGColorSpaceCreateDeviceGray(), 8194 },
        { 8, 6, CGColorSpaceCreateDeviceRGB(), 8194 },
    };
    for (const Refused& r : refused)
        EXPECT_FALSE(
            CGBitmapContextCreate(nullptr, 2, 2, r.bitsPerComponent, r.bytesPerRow, r.space, r.bitmapInfo));
    auto skip = CGBitmapContextCreate(
        nullptr, 2, 2, 8, 0, nullptr, kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little);
    ASSERT_TRUE(skip);
    EXPECT_EQ(CGBitmapContextCreateImage(skip.get())->bitmapInfo(), 8198u);
}

TEST(CGContext, SizesAreChecked)
{
    EXPECT_FALSE(topLeft(0, 10));
    EXPECT_FALSE(topLeft(40000, 1));
    EXPECT_FALSE(topLeft(10, 10, 0));
    EXPECT_FALSE(CGContext::makeBitmap(10, 10, CGContextOrigin::TopLeft, std::nan(""), ImageOpacity::Opaque));
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 20000, 20000, 8, 0, nullptr, 8194));
}

} // namespace
