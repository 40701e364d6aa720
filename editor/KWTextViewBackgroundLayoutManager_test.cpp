#include "editor/KWTextViewBackgroundLayoutManager.h"

#include "editor/KWCGContextDrawTextBackground.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<CGRect> kwLayoutTestAligned(std::vector<CGRect> lines, double radius = 0.18)
{
    auto manager = rt::make<KWTextViewBackgroundLayoutManager>();
    manager->setRadius(radius);
    manager->setAllRectArray(std::move(lines));
    manager->preProccess();
    return manager->allRectArray();
}

std::string kwLayoutTestText(const std::vector<CGRect>& lines)
{
    std::string text;
    for (const CGRect& line : lines)
        text += "[" + std::to_string(line.origin.x) + " " + std::to_string(line.size.width) + "] ";
    return text;
}

// Lines 40 high: two corner radii are 2 × 0.18 × 40 = 14.4.
TEST(KWTextViewBackgroundLayoutManagerAlignment, EdgesCloserThanTwoRadiiMeet)
{
    struct Case {
        const char* name;
        std::vector<CGRect> lines;
        std::vector<CGRect> aligned;
    };
    const Case cases[] = {
        { "left-aligned, right edges 5 apart: the shorter takes the longer width",
            { { { 0, 0 }, { 200, 40 } }, { { 0, 40 }, { 195, 40 } } },
            { { { 0, 0 }, { 200, 40 } }, { { 0, 40 }, { 200, 40 } } } },
        { "the upper line is the shorter one", { { { 0, 0 }, { 195, 40 } }, { { 0, 40 }, { 200, 40 } } },
            { { { 0, 0 }, { 200, 40 } }, { { 0, 40 }, { 200, 40 } } } },
        { "20 apart: both keep their widths", { { { 0, 0 }, { 200, 40 } }, { { 0, 40 }, { 180, 40 } } },
            { { { 0, 0 }, { 200, 40 } }, { { 0, 40 }, { 180, 40 } } } },
        { "exactly two radii apart is not slightly",
            { { { 0, 0 }, { 200, 40 } }, { { 0, 40 }, { 185.6, 40 } } },
            { { { 0, 0 }, { 200, 40 } }, { { 0, 40 }, { 185.6, 40 } } } },
        { "centred lines 6 apart on each side take the wider extent",
            { { { 50, 0 }, { 100, 40 } }, { { 44, 40 }, { 112, 40 } } },
            { { { 44, 0 }, { 112, 40 } }, { { 44, 40 }, { 112, 40 } } } },
        // The wider extent spreads upwards: line 2 widens line 1, which then widens line 0.
        { "widening spreads up",
            { { { 0, 0 }, { 190, 40 } }, { { 0, 40 }, { 196, 40 } }, { { 0, 80 }, { 202, 40 } } },
            { { { 0, 0 }, { 202, 40 } }, { { 0, 40 }, { 202, 40 } }, { { 0, 80 }, { 202, 40 } } } },
        { "and down", { { { 0, 0 }, { 202, 40 } }, { { 0, 40 }, { 196, 40 } }, { { 0, 80 }, { 190, 40 } } },
            { { { 0, 0 }, { 202, 40 } }, { { 0, 40 }, { 202, 40 } }, { { 0, 80 }, { 202, 40 } } } },
        // Near on the left, far apart on the right: only the near edges meet, so neither line loses
        // the part its text takes.
        { "one edge near, the other far", { { { 10, 0 }, { 190, 40 } }, { { 5, 40 }, { 95, 40 } } },
            { { { 5, 0 }, { 195, 40 } }, { { 5, 40 }, { 95, 40 } } } },
        // Each line juts out slightly on one side: both take the union.
        { "crossing edges", { { { 10, 0 }, { 90, 40 } }, { { 5, 40 }, { 90, 40 } } },
            { { { 5, 0 }, { 95, 40 } }, { { 5, 40 }, { 95, 40 } } } },
        { "one line", { { { 3, 0 }, { 50, 40 } } }, { { { 3, 0 }, { 50, 40 } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto aligned = kwLayoutTestAligned(c.lines);
        EXPECT_EQ(kwLayoutTestText(aligned), kwLayoutTestText(c.aligned));
    }
}

TEST(KWTextViewBackgroundLayoutManagerAlignment, ManyAlternatingLinesSettle)
{
    // Staggered edges that keep widening each other up and down: the pass still ends, and since
    // every neighbour is near, all lines reach the farthest edges (0 and 4 + 202).
    std::vector<CGRect> lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back({ { i % 2 ? 4.0 : 0.0, 40.0 * i }, { 200.0 + (i % 3), 40 } });
    auto aligned = kwLayoutTestAligned(lines);
    ASSERT_EQ(aligned.size(), lines.size());
    for (const CGRect& line : aligned) {
        EXPECT_EQ(line.origin.x, 0);
        EXPECT_EQ(line.size.width, 206);
    }
}

TEST(KWTextViewBackgroundLayoutManagerAlignment, ProcessingStopsBeyondMaxIndex)
{
    auto manager = rt::make<KWTextViewBackgroundLayoutManager>();
    manager->setAllRectArray({ { { 0, 0 }, { 200, 40 } }, { { 0, 40 }, { 195, 40 } } });
    manager->setMaxIndex(0);
    manager->processRectIndex(1);
    EXPECT_EQ(manager->allRectArray()[1].size.width, 195);
    manager->setMaxIndex(1);
    manager->processRectIndex(1);
    EXPECT_EQ(manager->allRectArray()[1].size.width, 200);
}

TEST(KWTextViewBackgroundLayoutManagerData, LayoutDataCarriesTheBackground)
{
    auto manager = rt::make<KWTextViewBackgroundLayoutManager>();
    manager->addTextContainer(rt::make<NSTextContainer>(CGSize { 300, 0 }));
    manager->setAllRectArray({ { { 0, 0 }, { 120, 40 } } });
    auto data = manager->layoutData();
    // Type 0 and no colour: the colour key is left out, the rest is there.
    EXPECT_EQ(
        rt::dynamicCast<NSNumber>(data->objectForKey(KWCGContextDrawTextBackgroundTypeName))->longValue(), 0);
    EXPECT_FALSE(data->objectForKey(KWCGContextDrawTextBackgroundColorName));
    EXPECT_NEAR(
        rt::dynamicCast<NSNumber>(data->objectForKey(KWCGContextDrawTextBackgroundRadiusName))->doubleValue(),
        0.18, 1e-9);
    auto size
        = rt::dynamicCast<NSValue>(data->objectForKey(KWCGContextDrawTextBackgroundTextContainerSizeName));
    EXPECT_EQ(size->CGSizeValue(), (CGSize { 300, 0 }));
    auto lines = rt::dynamicCast<NSArray>(data->objectForKey(KWCGContextDrawTextBackgroundLineUsedRectsName));
    ASSERT_EQ(lines->count(), 1u);

    manager->setType(KWTextBackgroundTypeFill);
    manager->setUsedColor(UIColor::redColor());
    manager->setRadius(0.25);
    auto other = rt::make<KWTextViewBackgroundLayoutManager>();
    other->setLayoutData(manager->layoutData().get());
    EXPECT_EQ(other->type(), KWTextBackgroundTypeFill);
    EXPECT_EQ(other->radius(), 0.25);
    EXPECT_TRUE(other->usedColor()->isEqual(UIColor::redColor().get()));

    // Missing or wrongly typed entries give none and 0.
    other->setLayoutData(NSDictionary::dictionary(
        { { NSString::string(KWCGContextDrawTextBackgroundTypeName), NSString::string("2") } })
                             .get());
    EXPECT_EQ(other->type(), 0);
    EXPECT_EQ(other->radius(), 0);
    EXPECT_FALSE(other->usedColor());
    other->setLayoutData(nullptr);
    EXPECT_EQ(other->type(), 0);
}

// The text view's path: lay a text out, draw its background, read the lines back.
TEST(KWTextViewBackgroundLayoutManagerData, DrawingCollectsTheLinesWhateverTheType)
{
    auto manager = rt::make<KWTextViewBackgroundLayoutManager>();
    manager->addTextContainer(rt::make<NSTextContainer>(CGSize { 160, 0 }));
    auto font = UIFont::systemFontOfSize(20);
    auto text = rt::make<NSAttributedString>(u"One line\nand a longer one\n",
        NSDictionary::dictionary({ { NSString::string(NSFontAttributeName), font } }));
    cg::TextStyle base;
    manager->setText(text, base);
    ASSERT_TRUE(UIGraphicsBeginImageContextWithOptions({ 40, 40 }, ImageOpacity::Transparent, 1));
    manager->drawBackgroundForGlyphRange(NSRange { 0, text->length() }, { 8, 8 });
    UIGraphicsEndImageContext();
    // The second paragraph wraps into two lines; the empty line after the last break holds no
    // glyph and gets no background.
    ASSERT_EQ(manager->lineFragments().size(), 4u);
    ASSERT_EQ(manager->allRectArray().size(), 3u);
    EXPECT_EQ(manager->rectArray().size(), 3u);
    EXPECT_EQ(manager->allRectArray()[0].origin.x, 0);
    EXPECT_LT(manager->allRectArray()[0].size.width, manager->allRectArray()[1].size.width);
    EXPECT_EQ(manager->allUsedRects()->count(), 3u);
    // A pass from the first glyph makes the next one collect again.
    EXPECT_NE(manager->isCleanAllRectArray(), 0);
}

TEST(KWTextBackgroundRefit, LinesMoveIntoTheNewWidth)
{
    struct Case {
        const char* name;
        CGRect line;
        double fromWidth, toWidth;
        double x;
    };
    const Case cases[] = {
        { "centred share of the free space", { { 50, 0 }, { 100, 40 } }, 300, 200, 25 },
        { "at x 0 stays", { { 0, 0 }, { 100, 40 } }, 300, 200, 0 },
        { "flush right stays flush", { { 200, 0 }, { 100, 40 } }, 300, 200, 100 },
        { "same width: unchanged", { { 50, 0 }, { 100, 40 } }, 300, 300, 50 },
        // No free space to share: the line stays instead of being thrown to infinity.
        { "as wide as the container", { { 7, 0 }, { 300, 40 } }, 300, 200, 7 },
        { "width not a number", { { 50, 0 }, { 100, 40 } }, std::nan(""), 200, 50 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGRect lines[] { c.line };
        auto moved = KWTextBackgroundRefitLines(lines, c.fromWidth, c.toWidth);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_DOUBLE_EQ(moved[0].origin.x, c.x);
        EXPECT_EQ(moved[0].size, c.line.size);
        EXPECT_EQ(moved[0].origin.y, c.line.origin.y);
    }
}

TEST(KWTextBackgroundMeasure, EmptyTextHasNoSizeAndTextIsMeasuredInTheWidth)
{
    auto empty = rt::make<NSAttributedString>(u"", nullptr);
    EXPECT_EQ(KWME_sizeWithConstrainedToSize(*empty, { 200, 1e9 }), (CGSize { 0, 0 }));
    auto font = UIFont::systemFontOfSize(20);
    auto text = rt::make<NSAttributedString>(u"words that wrap in a narrow box",
        NSDictionary::dictionary({ { NSString::string(NSFontAttributeName), font } }));
    CGSize wide = KWME_sizeWithConstrainedToSize(*text, { 1000, 1e9 });
    CGSize narrow = KWME_sizeWithConstrainedToSize(*text, { 120, 1e9 });
    EXPECT_LE(narrow.width, 120);
    EXPECT_GT(narrow.height, wide.height);
    // A constraint that is not a size measures unconstrained.
    EXPECT_EQ(KWME_sizeWithConstrainedToSize(*text, { std::nan(""), -1 }), wide);
}

} // namespace
