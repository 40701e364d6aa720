// A label that shrinks its font to fit: which size it draws in for its width (and, with several
// lines, its height), the floor of the shrinking, and untrusted factors and sizes.
#include "platform/uikit/UILabel.h"

#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

double labelFittingWidth(const std::string& text, double pointSize)
{
    cg::TextStyle style;
    style.font = UIFont::systemFontOfSize(pointSize);
    return cg::TextLayout(text, style).size().width;
}

TEST(UILabelFitting, ShrinksToTheLargestSizeThatFits)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        bool adjusts;
        long lines;
        double factor;
        CGSize size;
        // 0: the full 17 points; -1: smaller, and the text fits; else the size expected.
        double expected;
    };
    const Case cases[] = {
        { "off: never shrinks", false, 1, 0, { 20, 20 }, 0 },
        { "fits already", true, 1, 0, { 100, 20 }, 0 },
        { "one line too wide", true, 1, 0, { 30, 20 }, -1 },
        { "held at the factor", true, 1, 0.9, { 30, 20 }, 17 * 0.9 },
        { "a factor that is not a number counts as none", true, 1, kNaN, { 30, 20 }, -1 },
        { "nothing to fit into", true, 1, 0, { 0, 20 }, 0 },
        { "far too narrow: the smallest size", true, 1, 0, { 1, 20 }, UILabel::kSmallestFittedFontSize },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = rt::make<UILabel>();
        label->setText("Hello");
        label->setNumberOfLines(c.lines);
        label->setAdjustsFontSizeToFitWidth(c.adjusts);
        label->setMinimumScaleFactor(c.factor);
        double size = label->fontFittingSize(c.size)->pointSize();
        if (c.expected == 0) {
            EXPECT_EQ(size, 17);
        } else if (c.expected < 0) {
            EXPECT_LT(size, 17);
            EXPECT_LE(labelFittingWidth("Hello", size), c.size.width);
            // Not needlessly small: a quarter point more no longer fits.
            EXPECT_GT(labelFittingWidth("Hello", size + 0.25), c.size.width);
        } else {
            EXPECT_NEAR(size, c.expected, 1e-9);
        }
    }
}

TEST(UILabelFitting, SeveralLinesShrinkToTheirCountAndHeight)
{
    auto label = rt::make<UILabel>();
    label->setText("Hello Hello Hello Hello");
    label->setNumberOfLines(2);
    label->setAdjustsFontSizeToFitWidth(true);
    double size = label->fontFittingSize({ 60, 44 })->pointSize();
    EXPECT_LT(size, 17);
    cg::TextStyle style;
    style.font = UIFont::systemFontOfSize(size);
    style.numberOfLines = 0;
    cg::TextLayout layout("Hello Hello Hello Hello", style, 60);
    EXPECT_LE(layout.lineCount(), 2u);
    EXPECT_LE(layout.size().height, 44);
    // A line count of its own (as textRectForBounds:limitedToNumberOfLines: gives) is the one fitted.
    double oneLine = label->fontFittingSize({ 60, 44 }, 1)->pointSize();
    EXPECT_LT(oneLine, size);
    EXPECT_LE(labelFittingWidth("Hello Hello Hello Hello", oneLine), 60);
    CGRect rect = label->textRectForBounds({ { 0, 0 }, { 60, 44 } }, 1);
    EXPECT_LE(rect.size.width, 60);
    style.font = UIFont::systemFontOfSize(oneLine);
    EXPECT_NEAR(rect.size.height, cg::TextLayout("Hello", style).size().height, 1);
    // Read and written by selector, as the property is.
    EXPECT_TRUE(rt::send<bool>(label, rt::sel("adjustsFontSizeToFitWidth")));
    rt::send<void>(label, rt::sel("setMinimumScaleFactor:"), 3.0);
    EXPECT_EQ(label->minimumScaleFactor(), 1.0);
}

} // namespace
