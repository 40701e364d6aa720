#include "platform/coregraphics/CGContext.h"

#include "platform/coregraphics/AlphaBlur.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using cg::PixelRGBA;

const CGColor kShadowTestGreen { kCGColorSpaceModelRGB, { 0, 1, 0, 1 } };

rt::Ref<CGContext> shadowTestContext(CGContextOrigin origin, double scale = 1)
{
    auto context = CGContext::makeBitmap(
        size_t(60 * scale), size_t(60 * scale), origin, scale, ImageOpacity::Transparent);
    return context;
}

PixelRGBA shadowTestPixel(CGContext& context, size_t x, size_t y)
{
    return context.makeImage()->pixelAt(x, y);
}

// A red 10 × 10 square at (10, 10) with a sharp green shadow: where the shadow's pixels land tells
// which way and how far the offset moved it.
TEST(CGContextShadow, OffsetIsInPointsAlongTheContextsOwnY)
{
    struct Case {
        const char* name;
        CGContextOrigin origin;
        double scale;
        double ctmScale;
        // A pixel (in the bitmap, row 0 on top) in the shadow and one beside it.
        size_t shadowX, shadowY, besideX, besideY;
    };
    const Case cases[] = {
        // y down: the shadow falls 20 points below the square.
        { "UIKit context", CGContextOrigin::TopLeft, 1, 1, 15, 35, 15, 25 },
        // Two pixels a point: 20 points are 40 pixels.
        { "UIKit context at scale 2", CGContextOrigin::TopLeft, 2, 1, 30, 70, 30, 50 },
        // The transform scales the square, not the shadow's offset.
        { "scaled transform", CGContextOrigin::TopLeft, 1, 2, 25, 55, 45, 50 },
        // y up: the square at y 10..20 is at rows 40..50; the shadow 20 points up at rows 20..30.
        { "bitmap context", CGContextOrigin::BottomLeft, 1, 1, 15, 25, 15, 35 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = shadowTestContext(c.origin, c.scale);
        context->scaleCTM(c.ctmScale, c.ctmScale);
        context->setShadow({ 0, 20 }, 0, kShadowTestGreen);
        context->setFillColor(CGColor { kCGColorSpaceModelRGB, { 1, 0, 0, 1 } });
        context->fillRect(CGRectMake(10, 10, 10, 10));
        EXPECT_EQ(shadowTestPixel(*context, c.shadowX, c.shadowY), (PixelRGBA { 0, 255, 0, 255 }));
        EXPECT_EQ(shadowTestPixel(*context, c.besideX, c.besideY).a, 0);
    }
}

TEST(CGContextShadow, TheShapeCoversItsShadowAndTheStateEndsIt)
{
    auto context = shadowTestContext(CGContextOrigin::TopLeft);
    context->saveGState();
    context->setShadow({ 5, 5 }, 0, kShadowTestGreen);
    context->setFillColor(CGColor { kCGColorSpaceModelRGB, { 1, 0, 0, 1 } });
    context->fillRect(CGRectMake(10, 10, 10, 10));
    context->restoreGState();
    context->setFillColor(CGColor { kCGColorSpaceModelRGB, { 0, 0, 1, 1 } });
    context->fillRect(CGRectMake(40, 10, 10, 10));

    // Where square and shadow overlap the square shows; the shadow only beyond it.
    EXPECT_EQ(shadowTestPixel(*context, 17, 17), (PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(shadowTestPixel(*context, 22, 22), (PixelRGBA { 0, 255, 0, 255 }));
    // After the restore the blue square casts none.
    EXPECT_EQ(shadowTestPixel(*context, 52, 22).a, 0);
}

TEST(CGContextShadow, RefusedValuesTurnItOff)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        CGSize offset;
        double blur;
        CGColor color;
    };
    const Case cases[] = {
        { "clear colour", { 5, 5 }, 0, CGColor { kCGColorSpaceModelRGB, { 0, 1, 0, 0 } } },
        { "offset not a number", { nan, 5 }, 0, kShadowTestGreen },
        { "negative blur", { 5, 5 }, -1, kShadowTestGreen },
        { "endless blur", { 5, 5 }, std::numeric_limits<double>::infinity(), kShadowTestGreen },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = shadowTestContext(CGContextOrigin::TopLeft);
        context->setShadow({ 5, 5 }, 0, kShadowTestGreen);
        context->setShadow(c.offset, c.blur, c.color);
        context->fillRect(CGRectMake(10, 10, 10, 10));
        EXPECT_EQ(shadowTestPixel(*context, 22, 22).a, 0);
    }
}

// A shadow blurs a plane cut to the painting grown by the blur's reach, not the whole surface: the
// cut plane must blur to the very pixels the whole one does, and the whole one stay clear past it,
// also where the painting touches the plane's edge or the reach outgrows the plane.
TEST(CGContextShadow, APlaneCutToTheBlursReachBlursAsTheWholeOne)
{
    constexpr int kWidth = 90, kHeight = 70;
    struct Case {
        const char* name;
        double sigma;
        int left, top, right, bottom; // the painted block
    };
    const Case cases[] = {
        { "no blur", 0.2, 30, 30, 40, 36 },
        { "small blur", 1, 30, 30, 40, 36 },
        { "soft blur", 5.5, 20, 25, 44, 31 },
        { "against the edge", 4, 0, 60, 12, 70 },
        { "reach past the plane", 40, 40, 10, 45, 15 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> whole(size_t(kWidth * kHeight), 0);
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x)
                whole[size_t(y * kWidth + x)] = uint8_t(x * 7 + y * 3 > 300 ? 255 : 128);
        const int reach = cg::blurAlphaPlaneReach(c.sigma);
        const int left = std::max(0, c.left - reach), top = std::max(0, c.top - reach);
        const int right = std::min(kWidth, c.right + reach), bottom = std::min(kHeight, c.bottom + reach);
        const int width = right - left, height = bottom - top;
        std::vector<uint8_t> cut(size_t(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                cut[size_t(y * width + x)] = whole[size_t((y + top) * kWidth + x + left)];
        cg::blurAlphaPlane(whole.data(), kWidth, kHeight, kWidth, c.sigma);
        cg::blurAlphaPlane(cut.data(), width, height, width, c.sigma);
        int differing = 0, outside = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t value = whole[size_t(y * kWidth + x)];
                if (x < left || x >= right || y < top || y >= bottom)
                    outside += value != 0;
                else
                    differing += value != cut[size_t((y - top) * width + x - left)];
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(outside, 0);
    }
}

TEST(CGContextShadow, BlurSoftensTheEdgeAndTheClipHolds)
{
    auto context = shadowTestContext(CGContextOrigin::TopLeft);
    context->clipToRect(CGRectMake(0, 0, 60, 40));
    context->setShadow({ 0, 0 }, 8, kShadowTestGreen);
    context->fillRect(CGRectMake(20, 20, 20, 30));
    // Just outside the square the blurred shadow is partly there, further out it fades.
    auto nearAlpha = shadowTestPixel(*context, 18, 30).a;
    auto farAlpha = shadowTestPixel(*context, 12, 30).a;
    EXPECT_GT(nearAlpha, 40);
    EXPECT_LT(nearAlpha, 255);
    EXPECT_LT(farAlpha, nearAlpha);
    // Nothing below the clip, shadow or square.
    EXPECT_EQ(shadowTestPixel(*context, 18, 45).a, 0);
    EXPECT_EQ(shadowTestPixel(*context, 30, 45).a, 0);
}

TEST(CGContextShadow, TextAndImagesCastOne)
{
    auto context = shadowTestContext(CGContextOrigin::TopLeft);
    context->setShadow({ 0, 30 }, 0, kShadowTestGreen);
    cg::TextStyle style;
    style.font = UIFont::boldSystemFontOfSize(20);
    // Text draws cut to its own lines unless given a clip of its own.
    cg::TextLayout("II", style).drawAtPoint(*context, { 2, 0 }, CGRectMake(0, 0, 60, 60));
    auto image = CGImage::filled(4, 4, { 0, 0, 255, 255 });
    context->drawImage(CGRectMake(40, 5, 10, 10), image.get());

    int textShadow = 0;
    for (size_t x = 0; x < 30; ++x) {
        for (size_t y = 30; y < 60; ++y)
            textShadow += shadowTestPixel(*context, x, y) == PixelRGBA { 0, 255, 0, 255 };
    }
    EXPECT_GT(textShadow, 20);
    EXPECT_EQ(shadowTestPixel(*context, 45, 40), (PixelRGBA { 0, 255, 0, 255 }));
}

// A card with a soft shadow, a stroked ring, an image and text each over their own shadow, in a
// UIKit context at scale 2.
TEST(CGContextShadow, MatchesTheStoredPicture)
{
    ASSERT_TRUE(UIGraphicsBeginImageContextWithOptions({ 160, 90 }, ImageOpacity::Opaque, 2));
    CGContextRef c = UIGraphicsGetCurrentContext();
    c->setFillColor(UIColor::whiteColor()->CGColor());
    c->fillRect(CGRectMake(0, 0, 160, 90));

    c->saveGState();
    CGContextSetShadow(c, { 3, 4 }, 6);
    c->setFillColor(CGColorCreateGenericRGB(1, 0.8, 0.2, 1));
    c->addRoundedRect(CGRectMake(10, 10, 50, 35), 6, 6);
    c->fillPath();
    c->restoreGState();

    c->saveGState();
    CGColor blue = UIColor::blueColor()->CGColor();
    CGContextSetShadowWithColor(c, { 0, 3 }, 2, &blue);
    c->setStrokeColor(CGColorCreateGenericRGB(0.9, 0.1, 0.1, 1));
    c->setLineWidth(4);
    c->strokeEllipseInRect(CGRectMake(75, 10, 30, 30));
    auto image = CGImage::filled(2, 2, { 30, 160, 60, 255 });
    c->drawImage(CGRectMake(120, 12, 26, 26), image.get());
    c->restoreGState();

    c->saveGState();
    c->setShadow({ 1, 1 }, 3, CGColorCreateGenericRGB(0, 0, 0, 0.8));
    cg::TextStyle style;
    style.font = UIFont::boldSystemFontOfSize(22);
    style.color = UIColor::whiteColor()->CGColor();
    cg::drawTextInRect(*c, "Shadow 影", style, CGRectMake(12, 52, 140, 30));
    c->restoreGState();

    auto picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(picture);
    auto expected = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "context_shadow.png").string();
    auto result = cg::compareWithExpectedPNG(*picture->CGImage(), expected);
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace
