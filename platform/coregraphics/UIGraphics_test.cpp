#include "platform/coregraphics/UIGraphics.h"

#include "platform/base/NSLog.h"
#include "platform/coregraphics/UIImage.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Leaves this thread's stack as it found it even when an expectation fails half way.
class StackGuard final {
public:
    ~StackGuard()
    {
        while (UIGraphicsGetCurrentContext()) {
            UIGraphicsEndImageContext();
            UIGraphicsPopContext();
        }
    }
};

TEST(UIGraphics, ImageContextsStack)
{
    StackGuard guard;
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext(), nullptr);
    ASSERT_TRUE(UIGraphicsBeginImageContextWithOptions({ 10, 5 }, ImageOpacity::Transparent, 2));
    CGContext* outer = UIGraphicsGetCurrentContext();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->width(), 20u);
    EXPECT_EQ(outer->height(), 10u);
    ASSERT_TRUE(UIGraphicsBeginImageContext({ 3, 3 }));
    EXPECT_NE(UIGraphicsGetCurrentContext(), outer);
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);

    CGContextSetRGBFillColor(outer, 1, 0, 0, 1);
    CGContextFillRect(outer, CGRectMake(0, 0, 5, 5));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(10, 5));
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->CGImage()->pixelAt(9, 9), (cg::PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(image->CGImage()->pixelAt(10, 0).a, 0);
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
}

TEST(UIGraphics, ScaleZeroMeansTheMainScreen)
{
    StackGuard guard;
    double before = cg::mainScreenScale();
    cg::setMainScreenScale(3);
    cg::setMainScreenScale(-1);
    ASSERT_TRUE(UIGraphicsBeginImageContextWithOptions({ 10, 10 }, ImageOpacity::Opaque, 0));
    EXPECT_EQ(UIGraphicsGetCurrentContext()->width(), 30u);
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext()->scale(), 3);
    UIGraphicsEndImageContext();
    cg::setMainScreenScale(before);
}

TEST(UIGraphics, PixelSidesRoundUp)
{
    struct Case {
        double points;
        double scale;
        double pixels;
    };
    const Case cases[]
        = { { 10, 3, 30 }, { 0.1 * 3, 10, 3 }, { 10.2, 1, 11 }, { 1.0 / 3, 3, 1 }, { 0.5, 1, 1 } };
    for (const Case& c : cases)
        EXPECT_EQ(cg::pixelsForPoints(c.points, c.scale), c.pixels) << c.points << " at " << c.scale;
}

TEST(UIGraphics, RefusedSizesPushNothing)
{
    StackGuard guard;
    devlog::Capture log;
    const CGSize refused[] = { { 0, 10 }, { 10, -1 }, { 1e6, 1 }, { 20000, 20000 }, { std::nan(""), 1 } };
    for (CGSize size : refused) {
        EXPECT_FALSE(UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, 1));
        EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    }
    EXPECT_TRUE(log.contains("failed to allocate"));
}

TEST(UIGraphics, PushedContextsAreNotImageContexts)
{
    StackGuard guard;
    auto context = CGContext::makeBitmap(2, 2, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
    UIGraphicsPushContext(context.get());
    EXPECT_EQ(UIGraphicsGetCurrentContext(), context.get());
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext(), nullptr);
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), context.get());
    UIGraphicsPopContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
}

TEST(UIGraphics, EachThreadHasItsOwnStack)
{
    StackGuard guard;
    ASSERT_TRUE(UIGraphicsBeginImageContext({ 1, 1 }));
    CGContext* seen = reinterpret_cast<CGContext*>(1);
    std::thread([&] { seen = UIGraphicsGetCurrentContext(); }).join();
    EXPECT_EQ(seen, nullptr);
    UIGraphicsEndImageContext();
}

} // namespace
