#include "platform/kivbase/PGNativeView.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGContext.h"

#include <gtest/gtest.h>

namespace {

rt::Ref<NSDictionary> rectangle(double left, double top, double width, double height)
{
    auto number = [](double v) { return rt::Id(NSNumber::numberWithDouble(v)); };
    return NSDictionary::dictionary({ { nsstr("left"), number(left) }, { nsstr("top"), number(top) },
        { nsstr("width"), number(width) }, { nsstr("height"), number(height) } });
}

// The rows and columns that hold anything but white.
struct Inked {
    int top { -1 }, bottom { -1 }, left { -1 }, right { -1 };
};

Inked inkedArea(CGContext& context, int size)
{
    auto pixels = context.bitmapData();
    Inked area;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
            if (p[0] == 255 && p[1] == 255 && p[2] == 255)
                continue;
            if (area.top < 0)
                area = { y, y, x, x };
            area.bottom = std::max(area.bottom, y);
            area.left = std::min(area.left, x);
            area.right = std::max(area.right, x);
        }
    }
    return area;
}

// Text taller than its element is cut to the element whichever way it is aligned, and the painting
// leaves the context's state as it found it.
TEST(PGNativeView, TextIsCutToItsElementInEveryAlignment)
{
    constexpr int kSize = 100;
    for (const char* align : { "top", "middle", "bottom" }) {
        SCOPED_TRACE(align);
        auto view = rt::make<PGNativeView>();
        view->setFrame(CGRect { { 0, 0 }, { kSize, kSize } });
        auto styles = NSDictionary::dictionary({ { nsstr("size"), NSNumber::numberWithDouble(40) },
            { nsstr("color"), nsstr("#000000") }, { nsstr("verticalAlign"), nsstr(align) } });
        // One line about four times as tall as the element: each alignment shows another slice of it.
        view->drawText(nsstr("Hg").get(), false, rectangle(10, 40, 80, 12).get(), styles.get(), nullptr);
        auto context = CGContext::makeBitmap(kSize, kSize, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
        context->setFillColor(CGColor { kCGColorSpaceModelMonochrome, { 1, 1, 0, 0 } });
        context->fillRect(CGRect { { 0, 0 }, { kSize, kSize } });
        view->paintElements(*context, view->bounds());

        Inked inked = inkedArea(*context, kSize);
        ASSERT_GE(inked.top, 0) << "nothing drawn";
        EXPECT_GE(inked.top, 40);
        EXPECT_LE(inked.bottom, 51);
        EXPECT_GE(inked.left, 10);
        EXPECT_LE(inked.right, 89);

        // No clip is left behind: the whole bitmap can still be painted.
        CGRect clip = context->getClipBoundingBox();
        EXPECT_EQ(clip.size.width, kSize);
        EXPECT_EQ(clip.size.height, kSize);
    }
}

} // namespace
