#include "platform/uikit/TestData_test.h"
#include "platform/uikit/UIViewRendering.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// A 2 × 1 picture: magenta on the left, cyan on the right.
rt::Ref<UIImage> pair()
{
    std::vector<uint8_t> pixels { 255, 0, 255, 255, 255, 255, 0, 255 };
    return UIImage::imageWithCGImage(CGImage::create(2, 1, std::move(pixels), ImageOpacity::Opaque));
}

// Backgrounds, a rounded card with a border that clips a child, a label, an aspect-fit image, a
// half-transparent rotated square and a hidden view that must not show.
rt::Ref<UIView> scene()
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 160, 100));
    root->setBackgroundColor(UIColor::whiteColor());

    auto card = rt::make<UIView>(CGRectMake(10, 10, 60, 40));
    card->setBackgroundColor(UIColor::colorWithRed(1, 1, 0.6, 1));
    card->layer()->setCornerRadius(10);
    card->layer()->setBorderWidth(3);
    card->layer()->setBorderColor(UIColor::blueColor()->CGColor());
    card->setClipsToBounds(true);
    auto overflow = rt::make<UIView>(CGRectMake(30, 20, 60, 60));
    overflow->setBackgroundColor(UIColor::redColor());
    card->addSubview(overflow);
    root->addSubview(card);

    auto label = rt::make<UILabel>(CGRectMake(80, 10, 70, 24));
    label->setText("Hi 你好");
    label->setFont(UIFont::systemFontOfSize(14));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setBackgroundColor(UIColor::lightGrayColor());
    root->addSubview(label);

    auto image = rt::make<UIImageView>(CGRectMake(10, 60, 60, 30));
    image->setBackgroundColor(UIColor::blackColor());
    image->setContentMode(UIViewContentModeScaleAspectFit);
    image->setImage(pair());
    root->addSubview(image);

    auto square = rt::make<UIView>(CGRectMake(100, 50, 30, 30));
    square->setBackgroundColor(UIColor::greenColor());
    square->setAlpha(0.5);
    square->setTransform(CGAffineTransformMakeRotation(0.3));
    root->addSubview(square);

    auto hidden = rt::make<UIView>(CGRectMake(0, 0, 160, 100));
    hidden->setBackgroundColor(UIColor::blackColor());
    hidden->setHidden(true);
    root->addSubview(hidden);
    return root;
}

TEST(UIViewRendering, MatchesTheExpectedPicture)
{
    auto root = scene();
    auto image = UIViewRenderImage(*root, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(160, 100));
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), testdata("views.png"));
    EXPECT_TRUE(result.matched) << result.message;

    const CGImage& pixels = *image->CGImage();
    auto at = [&](double x, double y) { return pixels.pixelAt(size_t(x * 2), size_t(y * 2)); };
    EXPECT_EQ(at(2, 2), (cg::PixelRGBA { 255, 255, 255, 255 }));
    EXPECT_EQ(at(30, 20), (cg::PixelRGBA { 255, 255, 153, 255 })); // inside the card
    EXPECT_EQ(at(50, 35), (cg::PixelRGBA { 255, 0, 0, 255 })); // the child inside the card
    EXPECT_EQ(at(40, 11), (cg::PixelRGBA { 0, 0, 255, 255 })); // the border
    EXPECT_EQ(at(80, 45), (cg::PixelRGBA { 255, 255, 255, 255 })); // the child clipped away
    EXPECT_EQ(at(10.5, 10.5), (cg::PixelRGBA { 255, 255, 255, 255 })); // the rounded corner
    // Aspect fit: a 60 × 30 image in a 60 × 30 view, halves magenta and cyan.
    EXPECT_EQ(at(20, 75), (cg::PixelRGBA { 255, 0, 255, 255 }));
    EXPECT_EQ(at(60, 75), (cg::PixelRGBA { 0, 255, 255, 255 }));
    // Half-transparent green over white.
    auto green = at(115, 65);
    EXPECT_NEAR(green.r, 128, 2);
    EXPECT_NEAR(green.g, 255, 2);
}

TEST(UIViewRendering, WritesPNGsAndRefusesEmptyViews)
{
    auto root = scene();
    auto path = std::filesystem::temp_directory_path() / "uiview-rendering-test.png";
    auto written = UIViewWritePNG(*root, path.string(), 1);
    ASSERT_TRUE(written) << written.error().message;
    auto read = UIImage::imageWithContentsOfFile(path.string());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), CGSizeMake(160, 100));
    std::filesystem::remove(path);

    auto empty = rt::make<UIView>();
    auto refused = UIViewWritePNG(*empty, path.string(), 1);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused ? std::string() : refused.error().message, "");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(UIViewRendering, DrawsIntoTheCurrentContextScaledToARect)
{
    auto root = scene();
    ASSERT_FALSE(root->drawViewHierarchyInRect(CGRectMake(0, 0, 80, 50), true)); // no context
    ASSERT_TRUE(UIGraphicsBeginImageContextWithOptions(CGSizeMake(80, 50), ImageOpacity::Opaque, 1));
    EXPECT_TRUE(root->drawViewHierarchyInRect(CGRectMake(0, 0, 80, 50), true));
    auto half = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // Half size: the card's inside at (15, 10) and the label's grey at (41, 7).
    EXPECT_EQ(half->CGImage()->pixelAt(15, 10), (cg::PixelRGBA { 255, 255, 153, 255 }));
    EXPECT_EQ(half->CGImage()->pixelAt(41, 7), (cg::PixelRGBA { 170, 170, 170, 255 }));
}

} // namespace
