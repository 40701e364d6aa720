#include "editor/KWCGContextDrawTextBackground.h"

#include "editor/EditorScreens_test.h"
#include "editor/KWTextViewBackgroundLayoutManager.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"

#include <functional>
#include <gtest/gtest.h>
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

} // namespace
