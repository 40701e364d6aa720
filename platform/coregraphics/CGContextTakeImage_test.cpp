#include "platform/coregraphics/CGContext.h"

#include "platform/coregraphics/CGGeometry.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(CGContextTakeImage, HandsOverThePixelsAndDrawsNoMore)
{
    auto context = CGContext::makeBitmap(4, 3, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
    context->setFillColor(CGColorCreateGenericRGB(1, 0, 0, 1));
    context->fillRect(CGRectMake(0, 0, 2, 3));
    auto copy = context->makeImage();
    auto taken = context->takeImage();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->width(), 4u);
    EXPECT_EQ(taken->height(), 3u);
    EXPECT_EQ(taken->pixelAt(1, 2), (cg::PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(taken->pixelAt(3, 0).a, 0);
    EXPECT_EQ(copy->pixelAt(1, 2), taken->pixelAt(1, 2));
    // The context has given its bitmap up: no second image, no pixels, drawing does nothing.
    EXPECT_FALSE(context->takeImage());
    EXPECT_FALSE(context->makeImage());
    EXPECT_TRUE(context->bitmapData().empty());
    context->fillRect(CGRectMake(0, 0, 4, 3));
    EXPECT_EQ(taken->pixelAt(3, 0).a, 0);
}

TEST(CGContextTakeImage, NotForTheCallersMemory)
{
    std::vector<uint8_t> memory(4 * 2 * 2);
    auto context = CGContext::makeBitmapOver(memory.data(), 2, 2, 8, ImageOpacity::Transparent);
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->takeImage());
    EXPECT_TRUE(context->makeImage());
}

} // namespace
