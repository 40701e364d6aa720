#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::string testdata(const char* name)
{
    return (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / name).string();
}

// A 2 × 2 checker board: magenta and cyan.
rt::Ref<UIImage> checker()
{
    const uint8_t magenta[4] = { 255, 0, 255, 255 };
    const uint8_t cyan[4] = { 255, 255, 0, 255 };
    std::vector<uint8_t> pixels;
    for (const uint8_t* p : { magenta, cyan, cyan, magenta })
        pixels.insert(pixels.end(), p, p + 4);
    return UIImage::imageWithCGImage(CGImage::create(2, 2, std::move(pixels), ImageOpacity::Opaque));
}

// The drawing the UI toolkit will do most: backgrounds, a bordered rounded rectangle, a line with
// round caps, an image clipped to an ellipse and a line of text with CJK in it.
rt::Ref<UIImage> drawScene()
{
    if (!UIGraphicsBeginImageContextWithOptions({ 160, 90 }, ImageOpacity::Opaque, 2))
        return nullptr;
    CGContextRef c = UIGraphicsGetCurrentContext();
    c->setFillColor(UIColor::whiteColor()->CGColor());
    c->fillRect(CGRectMake(0, 0, 160, 90));

    c->setFillColor(UIColor::redColor()->CGColor());
    c->fillRect(CGRectMake(10, 10, 40, 25));

    CGRect card = CGRectMake(60, 8, 50, 30);
    c->addRoundedRect(card, 8, 8);
    c->setFillColor(CGColorCreateGenericRGB(1, 1, 0.6, 1));
    c->setStrokeColor(UIColor::blueColor()->CGColor());
    c->setLineWidth(3);
    c->drawPath(kCGPathFillStroke);

    c->setStrokeColor(CGColorCreateGenericRGB(0, 0.6, 0, 1));
    c->setLineWidth(6);
    c->setLineCap(kCGLineCapRound);
    c->moveToPoint(15, 50);
    c->addLineToPoint(55, 75);
    c->strokePath();

    c->saveGState();
    CGRect photo = CGRectMake(65, 45, 40, 35);
    c->addEllipseInRect(photo);
    c->clip();
    c->setInterpolationQuality(kCGInterpolationNone);
    checker()->drawInRect(photo);
    c->restoreGState();

    cg::TextStyle style;
    style.font = UIFont::systemFontOfSize(12);
    style.color = UIColor::blackColor()->CGColor();
    style.alignment = NSTextAlignmentCenter;
    cg::drawTextInRect(*c, "Hi 你好", style, CGRectMake(112, 50, 45, 20));

    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

TEST(Scene, MatchesTheExpectedPicture)
{
    auto image = drawScene();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(160, 90));
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), testdata("scene.png"));
    EXPECT_TRUE(result.matched) << result.message;
}

TEST(Scene, SpotChecks)
{
    auto image = drawScene();
    ASSERT_TRUE(image);
    const CGImage& pixels = *image->CGImage();
    auto at = [&](double x, double y) {
        return pixels.pixelAt(static_cast<size_t>(x * 2), static_cast<size_t>(y * 2));
    };
    EXPECT_EQ(at(1, 1), (cg::PixelRGBA { 255, 255, 255, 255 }));
    EXPECT_EQ(at(30, 20), (cg::PixelRGBA { 255, 0, 0, 255 }));
    // Inside the card, on its border, and in its cut-away corner.
    EXPECT_EQ(at(85, 23), (cg::PixelRGBA { 255, 255, 153, 255 }));
    EXPECT_EQ(at(85, 8), (cg::PixelRGBA { 0, 0, 255, 255 }));
    EXPECT_EQ(at(60.5, 8.5), (cg::PixelRGBA { 255, 255, 255, 255 }));
    // The round cap reaches beyond the line's end; a butt cap would not.
    EXPECT_EQ(at(35, 62.5), (cg::PixelRGBA { 0, 153, 0, 255 }));
    EXPECT_EQ(at(13.2, 48.8).g, 153);
    // The checker is clipped to the ellipse: its corners stay white.
    EXPECT_EQ(at(66, 46), (cg::PixelRGBA { 255, 255, 255, 255 }));
    EXPECT_EQ(at(75, 55), (cg::PixelRGBA { 255, 0, 255, 255 }));
    EXPECT_EQ(at(95, 55), (cg::PixelRGBA { 0, 255, 255, 255 }));
}

TEST(ImageComparison, ToleranceAndMismatchReports)
{
    auto base = CGImage::filled(10, 10, { 100, 100, 100, 255 });
    std::vector<uint8_t> pixels(base->bytes().begin(), base->bytes().end());
    pixels[0] += 5; // within the channel tolerance
    pixels[4] += 50; // one pixel beyond it: 1 % of the picture
    auto changed = CGImage::create(10, 10, pixels, ImageOpacity::Opaque);
    struct Case {
        cg::ImageTolerance tolerance;
        bool matched;
        size_t differing;
    };
    const Case cases[] = {
        { { 8, 0.005 }, false, 1 },
        { { 8, 0.01 }, true, 1 },
        { { 60, 0 }, true, 0 },
        { { 0, 0.02 }, true, 2 },
    };
    for (const Case& c : cases) {
        auto result = cg::compareImages(*changed, *base, c.tolerance);
        EXPECT_EQ(result.matched, c.matched);
        EXPECT_EQ(result.differingPixels, c.differing);
        EXPECT_EQ(result.largestDifference, 50);
    }
    EXPECT_FALSE(cg::compareImages(*CGImage::filled(2, 3, {}), *base, {}).matched);
}

TEST(ImageComparison, MismatchKeepsTheActualPicture)
{
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("compare-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ::setenv("ZYL_TEST_OUTPUT_DIR", folder.c_str(), 1);
    auto result
        = cg::compareWithExpectedPNG(*CGImage::filled(4, 4, { 0, 0, 255, 255 }), testdata("scene.png"));
    auto missing = cg::compareWithExpectedPNG(*CGImage::filled(4, 4, {}), (folder / "nothing.png").string());
    ::unsetenv("ZYL_TEST_OUTPUT_DIR");
    EXPECT_FALSE(result.matched);
    EXPECT_NE(result.message.find("size 4 x 4"), std::string::npos) << result.message;
    EXPECT_TRUE(fs::exists(folder / "scene.actual.png"));
    EXPECT_FALSE(missing.matched);
    EXPECT_TRUE(fs::exists(folder / "nothing.actual.png"));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace
