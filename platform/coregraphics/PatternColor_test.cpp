#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"

#include <cairo.h>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace patterncolor {

using cg::PixelRGBA;

constexpr PixelRGBA kTopLeft { 255, 0, 0, 255 };
constexpr PixelRGBA kTopRight { 0, 255, 0, 255 };
constexpr PixelRGBA kBottomLeft { 0, 0, 255, 255 };
constexpr PixelRGBA kBottomRight { 255, 255, 255, 255 };
constexpr PixelRGBA kNone { 0, 0, 0, 0 };

// Two by two pixels, a different colour in each, so that any shift, turn or flip shows.
rt::Ref<CGImage> quadrants()
{
    std::vector<uint8_t> bytes;
    for (PixelRGBA p : { kTopLeft, kTopRight, kBottomLeft, kBottomRight })
        bytes.insert(bytes.end(), { p.b, p.g, p.r, p.a });
    return CGImage::create(2, 2, std::move(bytes), ImageOpacity::Opaque);
}

// The image's pixel at column x and row y of the repeated picture.
PixelRGBA repeated(long x, long y)
{
    auto wrap = [](long v) { return ((v % 2) + 2) % 2; };
    static const PixelRGBA kQuadrants[2][2] = { { kTopLeft, kTopRight }, { kBottomLeft, kBottomRight } };
    return kQuadrants[wrap(y)][wrap(x)];
}

std::string describePixel(PixelRGBA p)
{
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", "
        + std::to_string(p.a) + ")";
}

struct AnchorCase {
    const char* name;
    CGContextOrigin origin;
    double contextScale;
    double patternScale;
    // User-space translation before anchoring, and after it (which must not move the pattern).
    CGPoint anchorAt;
    CGPoint thenMovedBy;
    // Device pixels per image pixel, and the image column/row at device pixel (0, 0).
    long pixelsPerImagePixel;
    long shiftX;
    long shiftY;
};

TEST(PatternColour, RepeatsFromTheAnchorAtThePatternsPointSizeUpright)
{
    const AnchorCase cases[] = {
        { "at the context origin", CGContextOrigin::TopLeft, 1, 1, {}, {}, 1, 0, 0 },
        { "image scale matches the context", CGContextOrigin::TopLeft, 2, 2, {}, {}, 1, 0, 0 },
        { "a 1x image on a 2x context", CGContextOrigin::TopLeft, 2, 1, {}, {}, 2, 0, 0 },
        { "anchored one point right", CGContextOrigin::TopLeft, 1, 1, { 1, 0 }, {}, 1, 1, 0 },
        { "anchored one point down", CGContextOrigin::TopLeft, 1, 1, { 0, 1 }, {}, 1, 0, 1 },
        { "moved after anchoring", CGContextOrigin::TopLeft, 1, 1, {}, { 1, 1 }, 1, 0, 0 },
        { "y-up bitmap context", CGContextOrigin::BottomLeft, 1, 1, {}, {}, 1, 0, 0 },
        { "y-up, anchored one point up", CGContextOrigin::BottomLeft, 1, 1, { 0, 1 }, {}, 1, 0, 1 },
    };
    auto color = CGColorCreatePatternWithImage(quadrants(), 1);
    ASSERT_TRUE(color);
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t side = 8;
        auto context = CGContext::makeBitmap(side, side, c.origin, c.contextScale, ImageOpacity::Transparent);
        ASSERT_TRUE(context);
        auto pattern = *color;
        pattern.patternScale = c.patternScale;
        // Enlarged pixels stay sharp, so that every device pixel tells which image pixel it shows.
        context->setInterpolationQuality(kCGInterpolationNone);
        context->translateCTM(c.anchorAt.x, c.anchorAt.y);
        context->anchorPatterns();
        context->translateCTM(-c.anchorAt.x + c.thenMovedBy.x, -c.anchorAt.y + c.thenMovedBy.y);
        context->setFillColor(pattern);
        context->fillRect(CGRectMake(-c.thenMovedBy.x, -c.thenMovedBy.y, 100, 100));
        auto image = context->makeImage();
        for (size_t y = 0; y < side; ++y) {
            for (size_t x = 0; x < side; ++x) {
                long n = c.pixelsPerImagePixel;
                PixelRGBA want = repeated(long(x) / n - c.shiftX, long(y) / n - c.shiftY);
                ASSERT_EQ(image->pixelAt(x, y), want)
                    << "at (" << x << ", " << y << ") got " << describePixel(image->pixelAt(x, y));
            }
        }
    }
}

TEST(PatternColour, StrokesTextAndFadesPaintThePatternOnlyWhereTheyCover)
{
    auto color = CGColorCreatePatternWithImage(quadrants(), 1);
    ASSERT_TRUE(color);
    auto context = CGContext::makeBitmap(8, 8, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
    context->setStrokeColor(*color);
    context->setLineWidth(2);
    context->beginPath();
    context->moveToPoint(0, 3);
    context->addLineToPoint(8, 3);
    context->strokePath();
    auto stroked = context->makeImage();
    for (size_t x = 0; x < 8; ++x) {
        EXPECT_EQ(stroked->pixelAt(x, 2), repeated(long(x), 2));
        EXPECT_EQ(stroked->pixelAt(x, 3), repeated(long(x), 3));
        EXPECT_EQ(stroked->pixelAt(x, 1), kNone);
        EXPECT_EQ(stroked->pixelAt(x, 4), kNone);
    }

    // The colour's alpha and the context's alpha both fade it.
    struct Fade {
        double colorAlpha;
        double contextAlpha;
    };
    for (Fade fade : { Fade { 0.5, 1 }, Fade { 1, 0.5 }, Fade { 0.5, 0.5 } }) {
        auto faded = CGContext::makeBitmap(2, 2, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
        faded->setAlpha(fade.contextAlpha);
        faded->setFillColor(CGColorCreateCopyWithAlpha(*color, fade.colorAlpha));
        faded->fillRect(CGRectMake(0, 0, 2, 2));
        auto pixel = faded->makeImage()->pixelAt(0, 0);
        EXPECT_NEAR(pixel.a, 255 * fade.colorAlpha * fade.contextAlpha, 1.5);
        EXPECT_EQ(pixel.r, 255);
        EXPECT_EQ(pixel.g, 0);
    }

    // A blend mode that cairo would let past the shape stays inside it with a pattern too.
    auto copied = CGContext::makeBitmap(4, 1, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
    copied->setFillColor(CGColorCreateGenericRGB(0, 0, 0, 1));
    copied->fillRect(CGRectMake(0, 0, 4, 1));
    copied->setBlendMode(kCGBlendModeSourceIn);
    copied->setFillColor(*color);
    copied->fillRect(CGRectMake(1, 0, 2, 1));
    auto blended = copied->makeImage();
    EXPECT_EQ(blended->pixelAt(0, 0), (PixelRGBA { 0, 0, 0, 255 }));
    EXPECT_EQ(blended->pixelAt(1, 0), kTopRight);
    EXPECT_EQ(blended->pixelAt(2, 0), kTopLeft);
    EXPECT_EQ(blended->pixelAt(3, 0), (PixelRGBA { 0, 0, 0, 255 }));
}

TEST(PatternColour, MadeOnlyFromAnImageWithPixels)
{
    EXPECT_FALSE(CGColorCreatePatternWithImage(nullptr, 1));
    EXPECT_FALSE(UIColor::colorWithPatternImage(nullptr));
    EXPECT_FALSE(UIColor::colorWithPatternImage(rt::make<UIImage>()));
    // A scale that is no positive number counts as one pixel to a point.
    for (double scale : { 0.0, -2.0, std::numeric_limits<double>::quiet_NaN() }) {
        auto color = CGColorCreatePatternWithImage(quadrants(), scale);
        ASSERT_TRUE(color);
        EXPECT_EQ(color->patternScale, 1);
    }
}

TEST(PatternColour, AColourOfItsOwnModel)
{
    auto image = rt::make<UIImage>(quadrants(), 2, UIImageOrientationUp);
    auto color = UIColor::colorWithPatternImage(image);
    ASSERT_TRUE(color);
    const CGColor& cg = color->CGColor();
    EXPECT_EQ(cg.model, kCGColorSpaceModelPattern);
    EXPECT_EQ(cg.patternScale, 2);
    ASSERT_EQ(CGColorGetNumberOfComponents(cg), 1u);
    EXPECT_EQ(CGColorGetAlpha(cg), 1);
    double r = -1;
    EXPECT_FALSE(color->getRed(&r, nullptr, nullptr, nullptr));
    EXPECT_EQ(r, -1);
    EXPECT_EQ(color->describe(), "UIPatternColor 2x2@2 1");

    auto same = UIColor::colorWithPatternImage(image);
    EXPECT_TRUE(color->isEqual(same.get()));
    EXPECT_EQ(color->hash(), same->hash());
    auto otherImage = UIColor::colorWithPatternImage(rt::make<UIImage>(quadrants(), 2, UIImageOrientationUp));
    EXPECT_FALSE(color->isEqual(otherImage.get()));
    EXPECT_FALSE(color->isEqual(UIColor::blackColor().get()));
    auto faded = color->colorWithAlphaComponent(0.25);
    EXPECT_EQ(faded->CGColor().model, kCGColorSpaceModelPattern);
    EXPECT_EQ(faded->alpha(), 0.25);
    EXPECT_EQ(faded->CGColor().pattern, cg.pattern);
    EXPECT_FALSE(color->isEqual(faded.get()));
}

TEST(PatternColour, RepeatsThePictureAsItIsShown)
{
    // Stored on its side (turned a quarter clockwise to be seen): the pattern shows it upright.
    auto turned = rt::make<UIImage>(quadrants(), 1, UIImageOrientationRight);
    auto color = UIColor::colorWithPatternImage(turned);
    ASSERT_TRUE(color);
    auto upright = turned->uprightImage()->CGImage();
    auto context = CGContext::makeBitmap(4, 4, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
    context->setFillColor(color->CGColor());
    context->fillRect(CGRectMake(0, 0, 4, 4));
    auto image = context->makeImage();
    for (size_t y = 0; y < 4; ++y) {
        for (size_t x = 0; x < 4; ++x)
            EXPECT_EQ(image->pixelAt(x, y), upright->pixelAt(x % 2, y % 2)) << x << ", " << y;
    }
    EXPECT_NE(upright->pixelAt(0, 0), kTopLeft); // the turn did change the picture
}

TEST(PatternColour, ACairoSourceKeepsItsImageForAsLongAsCairoHoldsIt)
{
    auto context = CGContext::makeBitmap(4, 4, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
    rt::Weak<CGImage> weak;
    {
        auto image = quadrants();
        weak = image;
        context->setCairoSource(*CGColorCreatePatternWithImage(image, 1));
    }
    // Set without a save and restore: cairo still holds the source, and so its pixels.
    EXPECT_TRUE(weak.lock());
    cairo_paint(context->cairoContext());
    EXPECT_EQ(context->makeImage()->pixelAt(3, 2), repeated(3, 2));
    cairo_set_source_rgba(context->cairoContext(), 0, 0, 0, 1);
    EXPECT_FALSE(weak.lock());
}

} // namespace patterncolor
