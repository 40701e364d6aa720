// The picker's own rectangle crop without a library: the crop settings on a picker of a known size,
// the cut's size at the screen's scale and what lands in it (which half of the picture, which way
// up, zoomed), the circular clip, and the dimming that leaves the crop area clear.
#include "picker/JZQPImageCropManager.h"

#include "picker/JZQPImagePickerController.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// A picture of `size` points at scale 1 in four quadrants: top-left red, top-right blue,
// bottom-left green, bottom-right yellow, so a cut shows which part it took and which way up.
rt::Ref<UIImage> jzqpQuadrants(double width, double height)
{
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), ImageOpacity::Opaque, 1);
    auto context = UIGraphicsGetCurrentContext();
    const Rgb colours[4] = { { 255, 0, 0 }, { 0, 0, 255 }, { 0, 255, 0 }, { 255, 255, 0 } };
    for (int at = 0; at < 4; ++at) {
        CGContextSetRGBFillColor(
            context, colours[at].r / 255.0, colours[at].g / 255.0, colours[at].b / 255.0, 1);
        CGContextFillRect(
            context, CGRectMake(at % 2 ? width / 2 : 0, at / 2 ? height / 2 : 0, width / 2, height / 2));
    }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

::testing::AssertionResult jzqpPixelIs(const UIImage& image, double fx, double fy, Rgb want)
{
    auto bitmap = image.CGImage();
    size_t x = static_cast<size_t>(fx * static_cast<double>(bitmap->width() - 1));
    size_t y = static_cast<size_t>(fy * static_cast<double>(bitmap->height() - 1));
    auto pixel = bitmap->pixelAt(x, y);
    if (std::abs(pixel.r - want.r) < 8 && std::abs(pixel.g - want.g) < 8 && std::abs(pixel.b - want.b) < 8
        && pixel.a > 247)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(pixel.r) << ","
                                         << int(pixel.g) << "," << int(pixel.b) << "," << int(pixel.a);
}

class JZQPImageCropTest : public KeyWindowTest {
protected:
    JZQPImageCropTest() { UIScreen::setMainScreen({ 375, 667 }, 3, {}); }
    ~JZQPImageCropTest() override { UIScreen::resetForTests(); }

    // A 300 × 300 container showing the quadrants picture in an image view that fills it, inside a
    // holder zoomed by `zoom` about its centre (as the preview's scroll view zooms its content).
    struct Stage {
        rt::Ref<UIView> container;
        rt::Ref<UIView> holder;
        rt::Ref<UIImageView> imageView;
    };
    static Stage stage(double zoom)
    {
        Stage made;
        made.container = rt::make<UIView>(CGRectMake(0, 0, 300, 300));
        made.holder = rt::make<UIView>(CGRectMake(0, 0, 300, 300));
        made.imageView = rt::make<UIImageView>(CGRectMake(0, 0, 300, 300));
        made.imageView->setImage(jzqpQuadrants(300, 300));
        made.holder->addSubview(made.imageView);
        made.container->addSubview(made.holder);
        made.holder->setTransform(CGAffineTransformMakeScale(zoom, zoom));
        return made;
    }
};

TEST_F(JZQPImageCropTest, CropSettingsFollowTheViewAndTheLimit)
{
    auto picker = JZQPImagePickerController::initWithMaxImagesCount(9, 4, nullptr);
    picker->view()->setFrame(CGRectMake(0, 0, 375, 667));
    picker->configDefaultSetting();
    // The default: the centred square of two thirds of the shorter side.
    EXPECT_EQ(picker->cropRect(), CGRectMake(62.5, 208.5, 250, 250));
    EXPECT_EQ(picker->cropRectPortrait(), picker->cropRect());
    EXPECT_EQ(picker->cropRectLandscape(), CGRectMake(208.5, 62.5, 250, 250));

    struct Case {
        long radius;
        CGRect rect;
    };
    const Case radii[] = {
        { 100, CGRectMake(87.5, 233.5, 200, 200) },
        { 0, CGRectMake(187.5, 333.5, 0, 0) },
        // Far past any screen, and past what a doubling in whole numbers could hold: no wrap.
        { std::numeric_limits<long>::max(),
            CGRectMake(187.5 - 9.223372036854775807e18, 333.5 - 9.223372036854775807e18,
                1.8446744073709552e19, 1.8446744073709552e19) },
    };
    for (const auto& c : radii) {
        picker->setCircleCropRadius(c.radius);
        EXPECT_EQ(picker->circleCropRadius(), c.radius);
        EXPECT_EQ(picker->cropRect(), c.rect) << c.radius;
        EXPECT_GE(picker->cropRect().size.width, 0) << c.radius;
    }

    // Several to pick: the crop stays off, but a yes still clears the full image and GIFs.
    picker->setAllowPickingOriginalPhoto(true);
    picker->setAllowPickingGif(true);
    picker->setAllowCrop(true);
    EXPECT_FALSE(picker->allowCrop());
    EXPECT_FALSE(picker->allowPickingOriginalPhoto());
    EXPECT_FALSE(picker->allowPickingGif());
    picker->setMaxImagesCount(1);
    picker->setAllowPickingGif(true);
    picker->setAllowCrop(true);
    EXPECT_TRUE(picker->allowCrop());
    EXPECT_FALSE(picker->allowPickingGif());
    // A no clears only the crop.
    picker->setAllowPickingOriginalPhoto(true);
    picker->setAllowCrop(false);
    EXPECT_FALSE(picker->allowCrop());
    EXPECT_TRUE(picker->allowPickingOriginalPhoto());
}

TEST_F(JZQPImageCropTest, TheCutIsTheFramesSizeAtTheScreenScaleAndShowsWhatLiesUnderIt)
{
    struct Case {
        const char* name;
        double zoom;
        CGRect crop;
        size_t width, height;
        // Expected colours at the cut's left-top and right-bottom quarters' centres.
        Rgb topLeft, bottomRight;
    };
    const Rgb red { 255, 0, 0 }, blue { 0, 0, 255 }, green { 0, 255, 0 }, yellow { 255, 255, 0 };
    const Case cases[] = {
        { "left column", 1, CGRectMake(0, 0, 150, 300), 450, 900, red, green },
        { "right column", 1, CGRectMake(150, 0, 150, 300), 450, 900, blue, yellow },
        { "wide middle band", 1, CGRectMake(0, 100, 300, 100), 900, 300, red, yellow },
        // Zoomed twice about the centre, the middle 150-point square fills the whole frame.
        { "zoomed whole", 2, CGRectMake(0, 0, 300, 300), 900, 900, red, yellow },
        { "zoomed left", 2, CGRectMake(0, 75, 150, 150), 450, 450, red, green },
    };
    for (const auto& c : cases) {
        auto made = stage(c.zoom);
        auto cut
            = JZQPImageCropManager::cropImageView(made.imageView.get(), c.crop, c.zoom, made.container.get());
        ASSERT_TRUE(cut) << c.name;
        EXPECT_EQ(cut->CGImage()->width(), c.width) << c.name;
        EXPECT_EQ(cut->CGImage()->height(), c.height) << c.name;
        EXPECT_TRUE(jzqpPixelIs(*cut, 0.2, 0.2, c.topLeft)) << c.name;
        EXPECT_TRUE(jzqpPixelIs(*cut, 0.8, 0.8, c.bottomRight)) << c.name;
    }

    // The size the crop asks of the screen: 300 × 150 points at scale 3.
    auto made = stage(1);
    made.container->setFrame(CGRectMake(0, 0, 375, 667));
    auto cut = JZQPImageCropManager::cropImageView(
        made.imageView.get(), CGRectMake(37.5, 258.5, 300, 150), 1, made.container.get());
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->CGImage()->width(), 900u);
    EXPECT_EQ(cut->CGImage()->height(), 450u);
}

TEST_F(JZQPImageCropTest, FramesThatCannotMakeABitmapCutNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const CGRect crops[] = {
        CGRectMake(0, 0, 0, 100),
        CGRectMake(0, 0, 100, 0),
        CGRectMake(0, 0, -100, 100),
        CGRectMake(0, 0, nan, 100),
        CGRectMake(0, 0, 100, inf),
        CGRectMake(0, 0, 1e9, 100),
        CGRectMake(0, 0, 100, 1e9),
    };
    auto made = stage(1);
    for (const auto& crop : crops)
        EXPECT_FALSE(JZQPImageCropManager::cropImageView(made.imageView.get(), crop, 1, made.container.get()))
            << crop.size.width << " x " << crop.size.height;
    // No picture, no view: nothing, no crash.
    made.imageView->setImage(nullptr);
    EXPECT_FALSE(JZQPImageCropManager::cropImageView(
        made.imageView.get(), CGRectMake(0, 0, 100, 100), 1, made.container.get()));
    EXPECT_FALSE(JZQPImageCropManager::cropImageView(nullptr, CGRectMake(0, 0, 100, 100), 1, nullptr));
    EXPECT_FALSE(JZQPImageCropManager::newScaledImage(nullptr, CGSizeMake(10, 10)));
    EXPECT_FALSE(JZQPImageCropManager::circularClipImage(nullptr));
}

TEST_F(JZQPImageCropTest, TheScaledStepKeepsThePixelsInThePremultipliedFirstLayout)
{
    // Half-transparent red: premultiplied, the colour survives the redraw unchanged.
    std::vector<uint8_t> pixels(4 * 4 * 4);
    for (size_t at = 0; at < pixels.size(); at += 4) {
        pixels[at + 0] = 0; // B
        pixels[at + 1] = 0; // G
        pixels[at + 2] = 128; // R (premultiplied)
        pixels[at + 3] = 128; // A
    }
    auto source = CGImage::create(4, 4, pixels, ImageOpacity::Transparent);
    auto scaled = JZQPImageCropManager::newScaledImage(source.get(), CGSizeMake(8, 2));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width(), 8u);
    EXPECT_EQ(scaled->height(), 2u);
    EXPECT_EQ(CGImageGetBitmapInfo(scaled.get()),
        uint32_t(kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little));
    auto pixel = scaled->pixelAt(3, 1);
    EXPECT_EQ(pixel.a, 128);
    EXPECT_NEAR(pixel.r, 255, 2);
    EXPECT_EQ(pixel.g, 0);
}

TEST_F(JZQPImageCropTest, TheCircularClipIsClearOutsideTheInscribedEllipse)
{
    auto clipped = JZQPImageCropManager::circularClipImage(jzqpQuadrants(100, 60).get());
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->size(), CGSizeMake(100, 60));
    EXPECT_EQ(clipped->scale(), 3);
    auto bitmap = clipped->CGImage();
    EXPECT_EQ(bitmap->pixelAt(0, 0).a, 0);
    EXPECT_EQ(bitmap->pixelAt(299, 179).a, 0);
    EXPECT_GT(bitmap->pixelAt(1, 90).a, 200); // the ellipse touches the middle of each side
    EXPECT_TRUE(jzqpPixelIs(*clipped, 0.3, 0.3, { 255, 0, 0 }));
    EXPECT_TRUE(jzqpPixelIs(*clipped, 0.7, 0.7, { 255, 255, 0 }));
}

TEST_F(JZQPImageCropTest, TheDimmingLeavesTheCropAreaClear)
{
    struct Case {
        bool circle;
        CGPoint clear, dimmed;
    };
    const Case cases[] = {
        { false, CGPointMake(100, 300), CGPointMake(20, 300) },
        // The circle lies around the container's centre, its radius half the frame's width.
        { true, CGPointMake(187, 333), CGPointMake(70, 220) },
    };
    for (const auto& c : cases) {
        auto container = rt::make<UIView>(CGRectMake(0, 0, 375, 667));
        auto view = rt::make<UIView>(CGRectMake(0, 0, 375, 667));
        auto layer = JZQPImageCropManager::overlayClippingWithView(
            view.get(), CGRectMake(62.5, 208.5, 250, 250), container.get(), c.circle);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->fillRule(), kCAFillRuleEvenOdd);
        EXPECT_FLOAT_EQ(layer->opacity(), 0.5f);
        ASSERT_EQ(view->layer()->sublayers().size(), 1u);
        EXPECT_EQ(view->layer()->sublayers()[0].get(), layer.get());
        ASSERT_TRUE(layer->path());
        EXPECT_TRUE(layer->path()->containsPoint(c.dimmed, kCGPathFillRuleEvenOdd)) << c.circle;
        EXPECT_FALSE(layer->path()->containsPoint(c.clear, kCGPathFillRuleEvenOdd)) << c.circle;
    }
    EXPECT_FALSE(
        JZQPImageCropManager::overlayClippingWithView(nullptr, CGRectMake(0, 0, 10, 10), nullptr, false));
}

} // namespace
