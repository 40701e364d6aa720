#include "editor/UIViewKWME.h"

#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIMainThreadCheck.h"
#include "platform/uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class ViewHelpersTest : public ::testing::Test {
protected:
    ViewHelpersTest() { UIResetMainThreadViolations(); }
    // Every helper changes views and layers; the tests make them where the toolkit wants them.
    ~ViewHelpersTest() override { EXPECT_TRUE(UIMainThreadViolations().empty()); }

    static rt::Ref<UIView> coloured(CGRect frame, double r, double g, double b, double a = 1)
    {
        auto view = rt::make<UIView>(frame);
        view->setBackgroundColor(UIColor::colorWithRed(r, g, b, a));
        return view;
    }
    // The pixel at a point of an image, whatever its scale.
    static cg::PixelRGBA pixelAt(const UIImage& image, double x, double y)
    {
        return image.CGImage()->pixelAt(size_t(x * image.scale()), size_t(y * image.scale()));
    }
};

TEST_F(ViewHelpersTest, FrameShorthandsChangeOnePartAndKeepTheRest)
{
    auto view = rt::make<UIView>(CGRectMake(10, 20, 30, 40));
    UIViewKWME::setKwme_x(*view, 1);
    UIViewKWME::setKwme_y(*view, 2);
    EXPECT_EQ(view->frame(), CGRectMake(1, 2, 30, 40));
    UIViewKWME::setKwme_width(*view, 50);
    UIViewKWME::setKwme_height(*view, 60);
    EXPECT_EQ(view->frame(), CGRectMake(1, 2, 50, 60));
    UIViewKWME::setKwme_centerX(*view, 100);
    EXPECT_EQ(view->frame(), CGRectMake(75, 2, 50, 60));
    UIViewKWME::setKwme_centerY(*view, 100);
    EXPECT_EQ(view->frame(), CGRectMake(75, 70, 50, 60));
    UIViewKWME::setKwme_size(*view, CGSizeMake(10, 10));
    EXPECT_EQ(view->frame(), CGRectMake(75, 70, 10, 10));
    UIViewKWME::setKwme_origin(*view, CGPointMake(5, 6));
    EXPECT_EQ(view->frame(), CGRectMake(5, 6, 10, 10));
    EXPECT_EQ(UIViewKWME::kwme_x(*view), 5);
    EXPECT_EQ(UIViewKWME::kwme_y(*view), 6);
    EXPECT_EQ(UIViewKWME::kwme_width(*view), 10);
    EXPECT_EQ(UIViewKWME::kwme_height(*view), 10);
    EXPECT_EQ(UIViewKWME::kwme_centerX(*view), 10);
    EXPECT_EQ(UIViewKWME::kwme_centerY(*view), 11);
    EXPECT_EQ(UIViewKWME::kwme_size(*view), CGSizeMake(10, 10));
    EXPECT_EQ(UIViewKWME::kwme_origin(*view), CGPointMake(5, 6));
}

TEST_F(ViewHelpersTest, ACaptureOfAFrameIsThatPartOfTheView)
{
    // Blue all over, a red square whose corner is the frame's corner, a green one beyond the frame.
    auto view = coloured(CGRectMake(0, 0, 200, 100), 0, 0, 1);
    view->addSubview(coloured(CGRectMake(10, 20, 20, 10), 1, 0, 0));
    view->addSubview(coloured(CGRectMake(150, 0, 50, 100), 0, 1, 0));
    auto part = UIViewKWME::KWME_captureImageAtFrame(*view, CGRectMake(10, 20, 100, 50));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size(), CGSizeMake(100, 50));
    EXPECT_EQ(part->scale(), UIScreen::mainScreen()->scale());
    EXPECT_EQ(pixelAt(*part, 0.5, 0.5), (cg::PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(pixelAt(*part, 19.5, 9.5), (cg::PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(pixelAt(*part, 20.5, 10.5), (cg::PixelRGBA { 0, 0, 255, 255 }));
    EXPECT_EQ(pixelAt(*part, 99.5, 49.5), (cg::PixelRGBA { 0, 0, 255, 255 }));

    auto whole = UIViewKWME::KWME_captureImage(*view);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), CGSizeMake(200, 100));
    EXPECT_EQ(pixelAt(*whole, 10.5, 20.5), (cg::PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(pixelAt(*whole, 199.5, 99.5), (cg::PixelRGBA { 0, 255, 0, 255 }));

    // Rectangles no bitmap holds answer nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(UIViewKWME::KWME_captureImageAtFrame(*view, CGRectMake(0, 0, nan, 10)));
    EXPECT_FALSE(UIViewKWME::KWME_captureImageAtFrame(*view, CGRectMake(0, 0, 1e9, 1e9)));
    EXPECT_FALSE(UIViewKWME::KWME_captureImage(*rt::make<UIView>(CGRectZero)));
}

TEST_F(ViewHelpersTest, AScrolledViewIsCapturedAsItShows)
{
    // The content's top 30 points are scrolled out of sight: the capture starts at the red strip.
    auto view = coloured(CGRectMake(0, 0, 100, 100), 0, 0, 1);
    view->addSubview(coloured(CGRectMake(0, 30, 100, 10), 1, 0, 0));
    view->setBounds(CGRectMake(0, 30, 100, 100));
    auto image = UIViewKWME::KWME_captureImage(*view);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelAt(*image, 50, 0.5), (cg::PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(pixelAt(*image, 50, 20.5), (cg::PixelRGBA { 0, 0, 255, 255 }));
}

TEST_F(ViewHelpersTest, TheColourOfAPointIsWhatTheLayerShowsThere)
{
    auto view = coloured(CGRectMake(0, 0, 40, 40), 0, 0, 1);
    view->addSubview(coloured(CGRectMake(10, 10, 10, 10), 1, 0, 0));
    view->addSubview(coloured(CGRectMake(30, 0, 10, 10), 0, 1, 0, 0.5));
    auto clear = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    view->addSubview(clear);
    struct Case {
        CGPoint point;
        double r, g, b, a;
    };
    const Case cases[] = {
        { { 15, 15 }, 1, 0, 0, 1 }, { { 5, 25 }, 0, 0, 1, 1 },
        // Half-transparent green over blue.
        { { 35, 5 }, 0, 128 / 255.0, 127 / 255.0, 1 }, { { 100, 100 }, 0, 0, 0, 0 }, // outside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        auto colour = UIViewKWME::KWME_colorOfPoint(*view, c.point);
        ASSERT_TRUE(colour);
        double r, g, b, a;
        ASSERT_TRUE(colour->getRed(&r, &g, &b, &a));
        EXPECT_NEAR(r, c.r, 0.01);
        EXPECT_NEAR(g, c.g, 0.01);
        EXPECT_NEAR(b, c.b, 0.01);
        EXPECT_NEAR(a, c.a, 0.01);
    }
    // A translucent layer answers its own colour, not one darkened by its alpha.
    auto translucent = coloured(CGRectMake(0, 0, 10, 10), 0, 1, 0, 0.5);
    double r, g, b, a;
    ASSERT_TRUE(UIViewKWME::KWME_colorOfPoint(*translucent, CGPointMake(5, 5))->getRed(&r, &g, &b, &a));
    EXPECT_NEAR(g, 1, 0.01);
    EXPECT_NEAR(a, 0.5, 0.01);
    EXPECT_FALSE(UIViewKWME::KWME_colorOfPoint(*view, CGPointMake(std::nan(""), 0)));
}

TEST_F(ViewHelpersTest, CornerRadiusTurnsClippingRoundingAndRasterisingOnAndOff)
{
    auto view = rt::make<UIView>(CGRectMake(0, 0, 40, 40));
    auto layer = view->layer();
    double scale = UIScreen::mainScreen()->scale();
    UIViewKWME::KWME_setCornerRadius(*view, 8);
    EXPECT_TRUE(layer->masksToBounds());
    EXPECT_EQ(layer->cornerRadius(), 8);
    EXPECT_TRUE(layer->shouldRasterize());
    EXPECT_EQ(layer->rasterizationScale(), scale);
    for (double off : { 0.0, -3.0, std::nan("") }) {
        UIViewKWME::KWME_setCornerRadius(*view, 8);
        UIViewKWME::KWME_setCornerRadius(*view, off);
        EXPECT_FALSE(layer->masksToBounds()) << off;
        EXPECT_EQ(layer->cornerRadius(), 0) << off;
        EXPECT_FALSE(layer->shouldRasterize()) << off;
        EXPECT_EQ(layer->rasterizationScale(), 1) << off;
    }

    // Without masks the clipping stays as it was, either way.
    for (bool masks : { false, true }) {
        layer->setMasksToBounds(masks);
        UIViewKWME::KWME_setCornerRadiusWithoutMasks(*view, 6);
        EXPECT_EQ(layer->masksToBounds(), masks);
        EXPECT_EQ(layer->cornerRadius(), 6);
        EXPECT_TRUE(layer->shouldRasterize());
        EXPECT_EQ(layer->rasterizationScale(), scale);
        UIViewKWME::KWME_setCornerRadiusWithoutMasks(*view, 0);
        EXPECT_EQ(layer->masksToBounds(), masks);
        EXPECT_EQ(layer->cornerRadius(), 0);
        EXPECT_FALSE(layer->shouldRasterize());
    }
}

TEST_F(ViewHelpersTest, ShadowPathsFollowTheShadowRadius)
{
    auto view = rt::make<UIView>(CGRectMake(0, 0, 100, 60));
    auto layer = view->layer();
    layer->setShadowRadius(4);

    UIViewKWME::KWME_updateSquareShadow(*view);
    CGPath square;
    square.addRect(CGRectMake(2, -2, 96, 4)); // top
    square.addRect(CGRectMake(-2, 0, 4, 56)); // left
    square.addRect(CGRectMake(98, 4, 4, 56)); // right
    square.addRect(CGRectMake(0, 58, 96, 4)); // bottom
    ASSERT_TRUE(layer->shadowPath());
    EXPECT_EQ(*layer->shadowPath(), square);

    UIViewKWME::KWME_updateCircleShadow(*view);
    CGPath circle;
    circle.addRoundedRect(CGRectMake(-2, -2, 104, 64), 50, 50);
    ASSERT_TRUE(layer->shadowPath());
    EXPECT_EQ(*layer->shadowPath(), circle);

    // No radius, no path, whichever shape was there.
    for (auto update : { &UIViewKWME::KWME_updateSquareShadow, &UIViewKWME::KWME_updateCircleShadow }) {
        layer->setShadowRadius(4);
        update(*view);
        ASSERT_TRUE(layer->shadowPath());
        layer->setShadowRadius(0);
        update(*view);
        EXPECT_FALSE(layer->shadowPath());
    }
}

} // namespace
