#include "platform/coregraphics/CGGradient.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

rt::Ref<CGContext> canvas(size_t width, size_t height)
{
    return CGContext::makeBitmap(width, height, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
}

// Red from clear at x = 20 to opaque at x = 80, over a 100 × 4 canvas.
CGGradient clearToRed()
{
    const double components[] = { 1, 0, 0, 0, 1, 0, 0, 1 };
    const double locations[] = { 0, 1 };
    return *CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, locations, 2);
}

TEST(CGGradient, PaintsOnlyBetweenItsEndsUnlessExtended)
{
    struct Case {
        uint32_t options;
        bool paintedBefore;
        bool paintedAfter;
    };
    const Case cases[] = {
        { 0, false, false },
        { kCGGradientDrawsBeforeStartLocation, true, false },
        { kCGGradientDrawsAfterEndLocation, false, true },
        { kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        auto context = canvas(100, 4);
        // Opaque ends, blue at the start and red at the end, show where paint went.
        const double components[] = { 0, 0, 1, 1, 1, 0, 0, 1 };
        auto opaque
            = *CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, nullptr, 2);
        CGContextDrawLinearGradient(context.get(), &opaque, { 20, 2 }, { 80, 2 }, c.options);
        auto image = context->makeImage();
        EXPECT_EQ(image->pixelAt(5, 2).a, c.paintedBefore ? 255 : 0);
        EXPECT_EQ(image->pixelAt(95, 2).a, c.paintedAfter ? 255 : 0);
        if (c.paintedBefore) {
            EXPECT_EQ(image->pixelAt(5, 2).b, 255);
        }
        if (c.paintedAfter) {
            EXPECT_EQ(image->pixelAt(95, 2).r, 255);
        }
    }
    // Within the band the alpha climbs from the clear end to the full one.
    auto context = canvas(100, 4);
    auto gradient = clearToRed();
    CGContextDrawLinearGradient(context.get(), &gradient, { 20, 2 }, { 80, 2 }, 0);
    auto image = context->makeImage();
    EXPECT_LT(image->pixelAt(22, 2).a, 20);
    EXPECT_NEAR(image->pixelAt(50, 2).a, 128, 6);
    EXPECT_GT(image->pixelAt(78, 2).a, 235);
    EXPECT_EQ(image->pixelAt(78, 2).r, 255);
    EXPECT_EQ(image->pixelAt(78, 2).g, 0);
}

TEST(CGGradient, KeepsToTheClipAndThePath)
{
    auto context = canvas(100, 10);
    const double grey[] = { 0, 1, 0, 1 };
    auto black = *CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceGray(), grey, nullptr, 2);
    context->saveGState();
    context->clipToRect(CGRectMake(0, 0, 50, 5));
    context->moveToPoint(1, 1);
    context->addLineToPoint(2, 2);
    CGContextDrawLinearGradient(context.get(), &black, { 0, 0 }, { 100, 0 }, 0);
    EXPECT_FALSE(context->isPathEmpty());
    context->restoreGState();
    auto image = context->makeImage();
    EXPECT_EQ(image->pixelAt(25, 2).a, 255);
    EXPECT_EQ(image->pixelAt(25, 7).a, 0);
    EXPECT_EQ(image->pixelAt(75, 2).a, 0);
}

TEST(CGGradient, RefusesWhatCannotBeAGradient)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double good[] = { 1, 0, 0, 1, 0, 0, 1, 1 };
    const double bad[] = { 1, nan, 0, 1, 0, 0, 1, 1 };
    const double badLocations[] = { 0, nan };
    auto rgb = CGColorSpaceCreateDeviceRGB();
    EXPECT_FALSE(CGGradientCreateWithColorComponents(nullptr, good, nullptr, 2));
    EXPECT_FALSE(CGGradientCreateWithColorComponents(rgb, nullptr, nullptr, 2));
    EXPECT_FALSE(CGGradientCreateWithColorComponents(rgb, good, nullptr, 0));
    EXPECT_FALSE(CGGradientCreateWithColorComponents(rgb, good, nullptr, size_t(1) << 60));
    EXPECT_FALSE(CGGradientCreateWithColorComponents(rgb, bad, nullptr, 2));
    EXPECT_FALSE(CGGradientCreateWithColorComponents(rgb, good, badLocations, 2));
    const double outside[] = { -1, 2 };
    auto clamped = CGGradientCreateWithColorComponents(rgb, good, outside, 2);
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->stops()[0].location, 0);
    EXPECT_EQ(clamped->stops()[1].location, 1);

    auto pattern = CGColorCreatePatternWithImage(
        CGContext::makeBitmap(1, 1, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent)->makeImage(), 1);
    ASSERT_TRUE(pattern);
    const CGColor colours[] = { CGColorCreateGenericRGB(1, 0, 0, 1), *pattern };
    EXPECT_FALSE(CGGradientCreateWithColors(rgb, colours, nullptr));
    const CGColor plain[] = { CGColorCreateGenericGray(0.5, 1), CGColorCreateGenericRGB(0, 0, 1, 0) };
    auto made = CGGradientCreateWithColors(rgb, plain, nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->stops()[0], (CGGradient::Stop { 0, { 0.5, 0.5, 0.5, 1 } }));
    EXPECT_EQ(made->stops()[1], (CGGradient::Stop { 1, { 0, 0, 1, 0 } }));

    // Points that make no axis paint nothing, and no gradient is no call.
    auto context = canvas(10, 10);
    auto gradient = clearToRed();
    CGContextDrawLinearGradient(context.get(), &gradient, { 5, 5 }, { 5, 5 }, 3);
    CGContextDrawLinearGradient(context.get(), &gradient, { nan, 5 }, { 5, 5 }, 3);
    CGContextDrawLinearGradient(context.get(), nullptr, { 0, 5 }, { 5, 5 }, 3);
    EXPECT_EQ(context->makeImage()->pixelAt(5, 5).a, 0);
}

} // namespace
