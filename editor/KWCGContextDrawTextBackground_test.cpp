#include "editor/KWCGContextDrawTextBackground.h"

#include "editor/EditorScreens_test.h"
#include "editor/KWTextViewBackgroundLayoutManager.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// A picture of `size` points at scale 2 over a grey ground, drawn by `draw`.
rt::Ref<CGImage> kwBackgroundTestPicture(CGSize size, const std::function<void(CGContext&)>& draw)
{
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Opaque, 2))
        return nullptr;
    CGContextRef context = UIGraphicsGetCurrentContext();
    context->setFillColor(CGColorCreateGenericRGB(0.55, 0.6, 0.65, 1));
    context->fillRect({ { 0, 0 }, size });
    draw(*context);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image ? image->CGImage() : nullptr;
}

rt::Ref<NSAttributedString> kwBackgroundTestText(
    const char16_t* text, double size, const rt::Ref<UIColor>& colour)
{
    return rt::make<NSAttributedString>(text,
        NSDictionary::dictionary({ { NSString::string(NSFontAttributeName), UIFont::systemFontOfSize(size) },
            { NSString::string(NSForegroundColorAttributeName), colour } }));
}

TEST(KWCGContextDrawTextBackgroundPicture, OneLine)
{
    auto picture = kwBackgroundTestPicture({ 120, 50 }, [](CGContext& c) {
        CGRect line { { 10, 5 }, { 100, 40 } };
        KWCGContextDrawTextBackgroundRects(
            c, UIColor::redColor().get(), { &line, 1 }, KWTextBackgroundTypeFill, 0.18);
    });
    ASSERT_TRUE(picture);
    editor_test::expectStoredPicture(*picture, "text-background-one-line");
}

// Lines of a real text, laid out and aligned by the layout manager as the text bar's view does,
// the glyphs over their background.
TEST(KWCGContextDrawTextBackgroundPicture, AlignedLines)
{
    auto manager = rt::make<KWTextViewBackgroundLayoutManager>();
    manager->addTextContainer(rt::make<NSTextContainer>(CGSize { 170, 0 }));
    manager->setType(KWTextBackgroundTypeFill);
    manager->setUsedColor(UIColor::colorWithRed(0.1, 0.45, 0.9, 1));
    auto text = kwBackgroundTestText(
        u"Hello there\nHello there.\nok\nA much longer line", 18, UIColor::whiteColor());
    manager->setText(text, {});
    auto picture = kwBackgroundTestPicture({ 190, 130 }, [&](CGContext& c) {
        UIGraphicsPushContext(&c);
        manager->drawBackgroundForGlyphRange(NSRange { 0, text->length() }, { 10, 5 });
        manager->drawGlyphsForGlyphRange(NSRange { 0, text->length() }, { 10, 5 });
        UIGraphicsPopContext();
    });
    ASSERT_TRUE(picture);
    // The first two lines differ by a full stop: they are drawn as one block.
    ASSERT_GE(manager->allRectArray().size(), 4u);
    EXPECT_EQ(manager->allRectArray()[0].size.width, manager->allRectArray()[1].size.width);
    editor_test::expectStoredPicture(*picture, "text-background-aligned");
}

// Centred lines: a narrower line below a wider one, and a wider one below that, join by concave
// fillets on both sides; equal edges run straight.
TEST(KWCGContextDrawTextBackgroundPicture, Fillets)
{
    auto picture = kwBackgroundTestPicture({ 200, 150 }, [](CGContext& c) {
        std::vector<CGRect> lines { { { 20, 5 }, { 160, 30 } }, { { 60, 35 }, { 80, 30 } },
            { { 60, 65 }, { 80, 30 } }, { { 10, 95 }, { 180, 30 } } };
        KWCGContextDrawTextBackgroundRects(
            c, UIColor::colorWithRed(1, 0.8, 0.1, 1).get(), lines, KWTextBackgroundTypeFill, 0.25);
    });
    ASSERT_TRUE(picture);
    editor_test::expectStoredPicture(*picture, "text-background-fillets");
}

TEST(KWCGContextDrawTextBackgroundPicture, NoColourIsBlackWithAWhiteOutline)
{
    auto picture = kwBackgroundTestPicture({ 140, 80 }, [](CGContext& c) {
        std::vector<CGRect> lines { { { 10, 5 }, { 120, 35 } }, { { 10, 40 }, { 70, 35 } } };
        KWCGContextDrawTextBackgroundRects(c, nullptr, lines, KWTextBackgroundTypeFill, 0.18);
    });
    ASSERT_TRUE(picture);
    editor_test::expectStoredPicture(*picture, "text-background-no-colour");
}

// The outline is stroked one point wide and then filled over, so half a point of it shows outside
// the line's edge: at scale 4, two pixels.
TEST(KWCGContextDrawTextBackground, OutlineShowsHalfAPointOutsideTheEdge)
{
    auto context
        = CGContext::makeBitmap(4 * 80, 4 * 40, CGContextOrigin::TopLeft, 4, ImageOpacity::Transparent);
    CGRect line { { 10, 10 }, { 60, 20 } };
    KWCGContextDrawTextBackgroundRects(*context, nullptr, { &line, 1 }, KWTextBackgroundTypeFill, 0);
    auto image = context->makeImage();
    const size_t y = 4 * 20;
    EXPECT_EQ(image->pixelAt(4 * 10 - 3, y).a, 0);
    EXPECT_EQ(image->pixelAt(4 * 10 - 2, y), (cg::PixelRGBA { 255, 255, 255, 255 }));
    EXPECT_EQ(image->pixelAt(4 * 10 - 1, y), (cg::PixelRGBA { 255, 255, 255, 255 }));
    EXPECT_EQ(image->pixelAt(4 * 10, y), (cg::PixelRGBA { 0, 0, 0, 255 }));
}

TEST(KWCGContextDrawTextBackground, DrawsOnlyTheFilledTypeFromSoundData)
{
    auto lines = NSArray::array({ NSValue::valueWithCGRect({ { 0, 0 }, { 30, 20 } }) });
    auto data = [&](rt::Id type, rt::Id rects) {
        auto dictionary = NSMutableDictionary::dictionary();
        if (type)
            dictionary->setObject(type, KWCGContextDrawTextBackgroundTypeName);
        if (rects)
            dictionary->setObject(rects, KWCGContextDrawTextBackgroundLineUsedRectsName);
        dictionary->setObject(NSNumber::numberWithDouble(0.18), KWCGContextDrawTextBackgroundRadiusName);
        return dictionary;
    };
    struct Case {
        const char* name;
        rt::Ref<NSDictionary> data;
        bool drawn;
    };
    const Case cases[] = {
        { "filled", data(NSNumber::numberWithInt(2), lines), true },
        { "type 0", data(NSNumber::numberWithInt(0), lines), false },
        { "unknown type", data(NSNumber::numberWithInt(7), lines), false },
        { "type as a text", data(NSString::string("2"), lines), false },
        { "lines not an array", data(NSNumber::numberWithInt(2), NSString::string("x")), false },
        { "a line that is no rectangle",
            data(NSNumber::numberWithInt(2), NSArray::array({ NSValue::valueWithCGPoint({ 1, 1 }) })),
            false },
        { "no data", nullptr, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = CGContext::makeBitmap(40, 30, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
        KWCGContextDrawTextBackground(*context, c.data.get(), 40, 30);
        EXPECT_EQ(context->makeImage()->pixelAt(15, 10).a, c.drawn ? 255 : 0);
    }
}

// Layout data drawn into a box of another width than the container it was laid out in: the lines
// land where the refit puts them, which shows as the same pixels as those rectangles drawn directly.
TEST(KWCGContextDrawTextBackground, LayoutDataIsRefittedFromItsStoredContainerWidth)
{
    const std::vector<CGRect> laidOut { { { 0, 2 }, { 30, 16 } }, { { 35, 20 }, { 30, 16 } },
        { { 70, 38 }, { 30, 16 } } };
    auto data = [&](rt::Id container) {
        auto rects = NSMutableArray::array();
        for (const CGRect& line : laidOut)
            rects->addObject(NSValue::valueWithCGRect(line));
        auto dictionary = NSMutableDictionary::dictionary();
        dictionary->setObject(NSNumber::numberWithInt(2), KWCGContextDrawTextBackgroundTypeName);
        dictionary->setObject(NSNumber::numberWithDouble(0.18), KWCGContextDrawTextBackgroundRadiusName);
        dictionary->setObject(UIColor::redColor(), KWCGContextDrawTextBackgroundColorName);
        dictionary->setObject(rects, KWCGContextDrawTextBackgroundLineUsedRectsName);
        if (container)
            dictionary->setObject(container, KWCGContextDrawTextBackgroundTextContainerSizeName);
        return dictionary;
    };
    struct Case {
        const char* name;
        rt::Id container;
        double width;
        std::vector<CGRect> expected;
    };
    const Case cases[] = {
        // Left stays, right stays flush, the middle keeps its half of the free space.
        { "wider", NSValue::valueWithCGSize({ 100, 0 }), 200,
            { { { 0, 2 }, { 30, 16 } }, { { 85, 20 }, { 30, 16 } }, { { 170, 38 }, { 30, 16 } } } },
        { "narrower", NSValue::valueWithCGSize({ 100, 0 }), 60,
            { { { 0, 2 }, { 30, 16 } }, { { 15, 20 }, { 30, 16 } }, { { 30, 38 }, { 30, 16 } } } },
        { "same width", NSValue::valueWithCGSize({ 100, 0 }), 100, laidOut },
        { "no container size", nullptr, 200, laidOut },
        { "container size of another kind", NSValue::valueWithCGPoint({ 100, 0 }), 200, laidOut },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto drawn = kwBackgroundTestPicture({ 210, 60 }, [&](CGContext& context) {
            KWCGContextDrawTextBackground(context, data(c.container).get(), c.width, 60);
        });
        auto expected = kwBackgroundTestPicture({ 210, 60 }, [&](CGContext& context) {
            KWCGContextDrawTextBackgroundRects(
                context, UIColor::redColor().get(), c.expected, KWTextBackgroundTypeFill, 0.18);
        });
        ASSERT_TRUE(drawn && expected);
        EXPECT_TRUE(drawn->hasSamePixels(*expected));
    }
}

// As a text frame draws: whole lines that fit the box's height, nothing cut at its sides.
TEST(KWCGContextDrawTextBackground, TextDrawsTheLinesThatFit)
{
    auto text = kwBackgroundTestText(u"MMMM\nMMMM", 20, UIColor::blackColor());
    CGSize size = KWME_sizeWithConstrainedToSize(*text, { 1000, 1e9 });
    const double lineHeight = size.height / 2;
    auto inked = [&](float height, float width, CGRect area) {
        auto context
            = CGContext::makeBitmap(200, 100, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
        KWME_drawInContext(*context, *text, { 10, 10 }, height, width);
        auto image = context->makeImage();
        int count = 0;
        for (double y = area.origin.y; y < area.origin.y + area.size.height; ++y) {
            for (double x = area.origin.x; x < area.origin.x + area.size.width; ++x)
                count += image->pixelAt(size_t(x), size_t(y)).a > 0;
        }
        return count;
    };
    CGRect firstLine { { 10, 10 }, { size.width, lineHeight } };
    CGRect secondLine { { 10, 10 + lineHeight }, { size.width, lineHeight } };
    EXPECT_GT(inked(float(size.height), float(size.width), secondLine), 0);
    EXPECT_GT(inked(float(lineHeight * 1.5), float(size.width), firstLine), 0);
    EXPECT_EQ(inked(float(lineHeight * 1.5), float(size.width), secondLine), 0);
    // No height, or a width that is no number, draws nothing.
    EXPECT_EQ(inked(0, float(size.width), firstLine), 0);
    EXPECT_EQ(inked(float(size.height), std::numeric_limits<float>::quiet_NaN(), firstLine), 0);
}

// Drawing from the layout made to measure must give the very picture that laying the text out
// again at the drawn width gives, whatever the alignment and however much of it fits.
TEST(KWCGContextDrawTextBackground, MeasuredTextDrawsAsDrawnAnew)
{
    struct Case {
        const char* name;
        long alignment;
        double heightShare;
    };
    const Case cases[] = {
        { "left", NSTextAlignmentLeft, 1 },
        { "natural", NSTextAlignmentNatural, 1 },
        { "centred", NSTextAlignmentCenter, 1 },
        { "right", NSTextAlignmentRight, 1 },
        { "justified", NSTextAlignmentJustified, 1 },
        { "left, half the height", NSTextAlignmentLeft, 0.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = rt::make<NSMutableParagraphStyle>();
        style->setAlignment(c.alignment);
        auto text = rt::make<NSAttributedString>(u"Some words to wrap\nover short lines, and more words",
            NSDictionary::dictionary(
                { { NSString::string(NSFontAttributeName), UIFont::systemFontOfSize(14) },
                    { NSString::string(NSParagraphStyleAttributeName), style } }));
        auto measured = KWME_measureText(*text, { 150, 1e9 });
        ASSERT_TRUE(measured.layout);
        auto draw = [&](bool fromMeasure) {
            auto context
                = CGContext::makeBitmap(200, 120, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
            const auto height = float(measured.size.height * c.heightShare);
            if (fromMeasure)
                KWME_drawMeasuredText(
                    *context, *text, measured, { 5, 5 }, height, float(measured.size.width));
            else
                KWME_drawInContext(*context, *text, { 5, 5 }, height, float(measured.size.width));
            return context->takeImage();
        };
        auto once = draw(true);
        auto anew = draw(false);
        ASSERT_TRUE(once && anew);
        EXPECT_TRUE(std::equal(once->bytes().begin(), once->bytes().end(), anew->bytes().begin()));
    }
}

} // namespace
