// The scan-frame overlay's geometry, its style from a page's styles, and the scan line's
// animation on the virtual clock.
#include "plugins/capture/PGBarcodeOverlayView.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "plugins/capture/ScanviewStyle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr double kFloatSix = 0.6000000238418579; // 0.6 as a float
constexpr double kFloatTenth = 0.10000000149011612; // 0.1 as a float

TEST(PGBarcodeOverlayGeometry, SideKeepsWithinItsLimits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        CGSize size;
        double side;
    };
    const Case cases[] = {
        { { 320, 480 }, 240 }, // 192 raised to the lower limit
        { { 480, 320 }, 240 },
        { { 200, 300 }, 200 }, // smaller than the limit: the view's own side
        { { 239, 1000 }, 239 },
        { { 400, 1000 }, 400 * kFloatSix }, // the float's excess keeps it just above 240
        { { 1200, 2000 }, 640 }, // 720 lowered to the upper limit
        { { 1067, 3000 }, 640 },
        { { 500, 800 }, 500 * kFloatSix }, // just above 300
        { { 0, 0 }, 0 },
        { { nan, 500 }, 0 },
        { { -50, 500 }, 0 },
        { { std::numeric_limits<double>::infinity(), 2000 }, 640 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height);
        double side = PGBarcodeOverlayView::cropSideForSize(c.size);
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(PGBarcodeOverlayView::cornerLengthForSide(side), side * kFloatTenth);
    }
    EXPECT_GT(PGBarcodeOverlayView::cropSideForSize({ 500, 800 }), 300);
    EXPECT_GT(PGBarcodeOverlayView::cropSideForSize({ 400, 1000 }), 240);
}

TEST(PGBarcodeOverlayGeometry, SquareIsCentredAndTheLineStartsInsideIt)
{
    auto overlay = PGBarcodeOverlayView::overlayWithFrame(CGRectMake(0, 0, 320, 480));
    // Setting the frame is enough for the square; layout isn't needed.
    EXPECT_EQ(overlay->cropRect(), CGRectMake(40, 120, 240, 240));
    EXPECT_EQ(overlay->getMarginWithCropSize(240), CGPointMake(40, 120));
    EXPECT_EQ(PGBarcodeOverlayView::getPaddingWithMargin({ 40, 120 }), CGPointMake(42, 122));

    overlay->setFrame(CGRectMake(10, 10, 1200, 2000));
    EXPECT_EQ(overlay->cropRect(), CGRectMake(280, 680, 640, 640));
    overlay->layoutIfNeeded();
    EXPECT_EQ(overlay->scanLineLayer()->frame(), CGRectMake(282, 682, 636, 4));

    // A frame no number describes leaves an empty square, not a crash.
    overlay->setFrame(CGRectMake(0, 0, std::numeric_limits<double>::quiet_NaN(), 100));
    overlay->layoutIfNeeded();
    EXPECT_EQ(overlay->cropRect().size.width, 0);
}

TEST(PGBarcodeOverlayStyle, ColoursComeFromCSSTextsAndAnythingElseIsNone)
{
    auto red = UIColor::colorWithRed(1, 0, 0, 1);
    auto good = ScanviewStyle::styleWithDictionary(
        NSDictionary::dictionary({
                                     { nsstr("frameColor"), nsstr("#00ff00") },
                                     { nsstr("scanbarColor"), nsstr("rgba(0,0,255,0.5)") },
                                     { nsstr("background"), nsstr("red") },
                                 })
            .get());
    ASSERT_TRUE(good->frameColor() && good->scanbarColor() && good->scanBackground());
    EXPECT_EQ(good->frameColor()->CGColor().rgba(), (std::array<double, 4> { 0, 1, 0, 1 }));
    EXPECT_EQ(good->scanbarColor()->CGColor().rgba()[3], 0.5);
    EXPECT_EQ(good->scanBackground()->CGColor().rgba(), red->CGColor().rgba());

    const rt::Id bad[] = {
        nullptr,
        NSNumber::numberWithInt(3),
        nsstr("#ff0000"),
        NSArray::array({ nsstr("frameColor"), nsstr("#ff0000") }),
        NSDictionary::dictionary({
            { nsstr("frameColor"), NSNumber::numberWithInt(0xff0000) },
            { nsstr("scanbarColor"), nsstr("#12") },
            { nsstr("background"), nsstr("not a colour") },
        }),
        NSDictionary::dictionary({ { nsstr("frameColor"), NSDictionary::dictionary({}) } }),
    };
    for (const auto& styles : bad) {
        auto style = ScanviewStyle::styleWithDictionary(styles.get());
        ASSERT_TRUE(style);
        EXPECT_FALSE(style->frameColor());
        EXPECT_FALSE(style->scanbarColor());
        EXPECT_FALSE(style->scanBackground());
    }
}

TEST(PGBarcodeOverlayScanline, MovesDownAndBackForEverUntilStopped)
{
    dsp::VirtualClockScope clock;
    auto overlay = PGBarcodeOverlayView::overlayWithFrame(CGRectMake(0, 0, 320, 480));
    auto style = ScanviewStyle::style();
    style->setScanbarColor(UIColor::blueColor());
    overlay->setStyle(style);
    EXPECT_TRUE(overlay->layer()->sublayers().empty()); // no line before the first start

    overlay->startScanline();
    auto line = overlay->scanLineLayer();
    auto sublayers = overlay->layer()->sublayers();
    ASSERT_FALSE(sublayers.empty());
    EXPECT_EQ(sublayers.front(), rt::Ref<CALayer>(line));
    EXPECT_EQ(line->frame(), CGRectMake(42, 122, 236, 4));
    auto animation = rt::dynamicCast<CABasicAnimation>(line->animationForKey(nsstr("animation")));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->keyPath(), "transform.translation.y");
    EXPECT_EQ(rt::dynamicCast<NSNumber>(animation->fromValue())->doubleValue(), 0);
    EXPECT_EQ(rt::dynamicCast<NSNumber>(animation->toValue())->doubleValue(), 234);
    EXPECT_EQ(animation->duration(), 3);
    EXPECT_TRUE(animation->autoreverses());
    EXPECT_EQ(animation->repeatCount(), 100000000.0f);
    EXPECT_FALSE(animation->delegate());

    // Days later it still runs.
    dsp::advance(std::chrono::hours(72));
    EXPECT_TRUE(line->animationForKey(nsstr("animation")));

    // Starting again replaces the animation rather than stacking a second line.
    overlay->startScanline();
    EXPECT_EQ(overlay->layer()->sublayers().size(), sublayers.size());

    overlay->stopScanline();
    dsp::runUntilIdle();
    EXPECT_FALSE(line->animationForKey(nsstr("animation")));

    // Layout gives the line the style's colour.
    overlay->setNeedsLayout();
    overlay->layoutIfNeeded();
    EXPECT_EQ(line->scanbarColor(), style->scanbarColor());
}

} // namespace
