#include "editor/KWGridView.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// An extra ratio as the controller's crop-only model answers it.
class KWGridTestRatio final : public rt::Object {
    RT_CLASS(KWGridTestRatio, rt::Object)
public:
    KWGridTestRatio() = default;
    KWGridTestRatio(int32_t width, int32_t height, const char* delimiter, bool automatic)
        : m_width { width }
        , m_height { height }
        , m_delimiter { delimiter ? NSString::string(delimiter) : nullptr }
        , m_auto { automatic }
    {
    }
    int32_t kw_aspectWidth() const { return m_width; }
    int32_t kw_aspectHeight() const { return m_height; }
    rt::Ref<NSString> kw_aspectDelimiter() const { return m_delimiter; }
    bool autoAspectRatio() const { return m_auto; }

private:
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    rt::Ref<NSString> m_delimiter;
    bool m_auto { false };
};

RT_IMPLEMENT(KWGridTestRatio)
{
    cls.protocol("KWExtraAspectRatioProtocol");
    cls.method<&KWGridTestRatio::kw_aspectWidth>("kw_aspectWidth");
    cls.method<&KWGridTestRatio::kw_aspectHeight>("kw_aspectHeight");
    cls.method<&KWGridTestRatio::kw_aspectDelimiter>("kw_aspectDelimiter");
    cls.method<&KWGridTestRatio::autoAspectRatio>("autoAspectRatio");
}

// Writes down the grid's messages in order.
class KWGridTestDelegate final : public rt::Object {
    RT_CLASS(KWGridTestDelegate, rt::Object)
public:
    void begin(KWGridView* grid) { record("begin", grid); }
    void resizing(KWGridView* grid) { record("resizing", grid); }
    void end(KWGridView* grid)
    {
        record("end", grid);
        draggingAtEnd = grid->isDragging();
    }
    void ratio(KWGridView* grid) { record("ratio", grid); }

    std::vector<std::string> calls;
    std::vector<CGRect> rects;
    bool draggingAtEnd { false };

private:
    void record(const char* name, KWGridView* grid)
    {
        calls.emplace_back(name);
        rects.push_back(grid->gridRect());
    }
};

RT_IMPLEMENT(KWGridTestDelegate)
{
    cls.method<&KWGridTestDelegate::begin>("kw_gridViewDidBeginResizing:");
    cls.method<&KWGridTestDelegate::resizing>("kw_gridViewDidResizing:");
    cls.method<&KWGridTestDelegate::end>("kw_gridViewDidEndResizing:");
    cls.method<&KWGridTestDelegate::ratio>("kw_gridViewDidAspectRatio:");
}

namespace {

constexpr double kTolerance = 1e-6;

void expectRect(CGRect actual, CGRect expected, const std::string& label)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-3) << label;
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-3) << label;
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-3) << label;
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-3) << label;
}

rt::Ref<NSArray> ratioList(std::initializer_list<rt::Id> items)
{
    return NSArray::array(items);
}

std::vector<std::string> texts(const rt::Ref<NSArray>& array)
{
    std::vector<std::string> out;
    for (const auto& item : *array)
        out.push_back(rt::dynamicCast<NSString>(item)->utf8());
    return out;
}

class KWGridViewTest : public ::testing::Test {
protected:
    KWGridViewTest()
    {
        grid = rt::make<KWGridView>(CGRect { {}, { 500, 700 } });
        delegate = rt::make<KWGridTestDelegate>();
        grid->setDelegate(delegate);
    }

    // The rectangle a handle drag of (tx, ty) makes from `from`.
    CGRect drag(const rt::Ref<KWResizeControl>& handle, CGRect from, double tx, double ty)
    {
        grid->setGridRect(from);
        grid->kw_resizeConrolDidBeginResizing(handle.get());
        handle->setTranslation({ tx, ty });
        grid->kw_resizeConrolDidResizing(handle.get());
        grid->kw_resizeConrolDidEndResizing(handle.get());
        return grid->gridRect();
    }

    dsp::VirtualClockScope clock;
    rt::Ref<KWGridView> grid;
    rt::Ref<KWGridTestDelegate> delegate;
};

} // namespace

TEST_F(KWGridViewTest, StartsInsetWithEightHandlesAndTheMaskShown)
{
    expectRect(grid->gridRect(), { { 20, 20 }, { 460, 660 } }, "gridRect");
    expectRect(grid->controlMaxRect(), { { 20, 20 }, { 460, 660 } }, "controlMaxRect");
    EXPECT_EQ(grid->controlMinSize(), (CGSize { 80, 80 }));
    EXPECT_EQ(grid->controlSize(), CGSize {});
    EXPECT_TRUE(grid->showMaskLayer());
    EXPECT_TRUE(grid->isUserInteractionEnabled());
    EXPECT_EQ(grid->gridMaskLayer()->maskRect(), grid->gridRect());
    // The mask lies under the grid lines, and the handles above both.
    auto sublayers = grid->layer()->sublayers();
    ASSERT_GE(sublayers.size(), 2u);
    EXPECT_EQ(sublayers[0].get(), grid->gridMaskLayer().get());
    EXPECT_EQ(sublayers[1].get(), grid->gridLayer().get());
    const rt::Ref<KWResizeControl> handles[] = { grid->topLeftCornerView(), grid->topRightCornerView(),
        grid->bottomLeftCornerView(), grid->bottomRightCornerView(), grid->topEdgeView(),
        grid->leftEdgeView(), grid->bottomEdgeView(), grid->rightEdgeView() };
    ASSERT_EQ(grid->subviews().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(grid->subviews()[i].get(), handles[i].get()) << i;
        EXPECT_EQ(rt::Id(handles[i]->delegate()).get(), static_cast<rt::Object*>(grid.get())) << i;
    }
    EXPECT_TRUE(
        rt::Protocol::named("KWGridViewDelegate")->methodFor(rt::sel("kw_gridViewDidAspectRatio:"), true));
}

TEST_F(KWGridViewTest, HandlesSitOnTheCornersAndSpanTheGapsBetween)
{
    grid->setGridRect({ { 100, 100 }, { 300, 200 } });
    grid->layoutIfNeeded();
    struct Case {
        const char* name;
        rt::Ref<KWResizeControl> handle;
        CGRect frame;
    };
    const Case cases[] = {
        { "top-left", grid->topLeftCornerView(), { { 85, 85 }, { 30, 30 } } },
        { "top-right", grid->topRightCornerView(), { { 385, 85 }, { 30, 30 } } },
        { "bottom-left", grid->bottomLeftCornerView(), { { 85, 285 }, { 30, 30 } } },
        { "bottom-right", grid->bottomRightCornerView(), { { 385, 285 }, { 30, 30 } } },
        { "top", grid->topEdgeView(), { { 115, 85 }, { 270, 30 } } },
        { "bottom", grid->bottomEdgeView(), { { 115, 285 }, { 270, 30 } } },
        { "left", grid->leftEdgeView(), { { 85, 115 }, { 30, 170 } } },
        { "right", grid->rightEdgeView(), { { 385, 115 }, { 30, 170 } } },
    };
    for (const auto& c : cases)
        expectRect(c.handle->frame(), c.frame, c.name);
}

TEST_F(KWGridViewTest, BuiltInRatiosFollowTheOrientationAndQuarterTurns)
{
    struct Case {
        uint64_t aspectRatio;
        CGSize horizontal; // width : height for a landscape image, unturned
    };
    const Case cases[] = {
        { 2, { 1, 1 } },
        { 3, { 3, 2 } },
        { 4, { 4, 3 } },
        { 5, { 5, 3 } },
        { 6, { 15, 9 } },
        { 7, { 16, 9 } },
        { 8, { 16, 10 } },
    };
    const int64_t flipping[] = { 90, 270, -90, -270 };
    const int64_t keeping[] = { 0, 180, -180, 360, 45 };
    for (const auto& c : cases) {
        grid->setAspectRatioWithoutDelegate(c.aspectRatio);
        for (bool horizontally : { true, false }) {
            grid->setAspectRatioHorizontally(horizontally);
            CGSize landscape = c.horizontal;
            CGSize portrait { c.horizontal.height, c.horizontal.width };
            for (int64_t angle : keeping) {
                grid->setAngle(angle);
                EXPECT_EQ(grid->aspectRatioSize(), horizontally ? landscape : portrait)
                    << c.aspectRatio << " " << horizontally << " " << angle;
            }
            for (int64_t angle : flipping) {
                grid->setAngle(angle);
                EXPECT_EQ(grid->aspectRatioSize(), horizontally ? portrait : landscape)
                    << c.aspectRatio << " " << horizontally << " " << angle;
            }
        }
    }
}

TEST_F(KWGridViewTest, OriginalIsTheImageSizeOnceKnownAndOtherIndicesAreFree)
{
    grid->setAspectRatioWithoutDelegate(1);
    for (CGSize unknown : { CGSize {}, CGSize { 300, 0 }, CGSize { 0, 200 }, CGSize { std::nan(""), 200 },
             CGSize { -300, 200 } }) {
        grid->setControlSize(unknown);
        EXPECT_EQ(grid->aspectRatioSize(), CGSize {}) << unknown.width << "x" << unknown.height;
    }
    grid->setControlSize({ 300, 200 });
    // Both forms are the image's own ratio, whatever the turn; the turn only picks the form.
    struct Turn {
        int64_t angle;
        bool horizontally;
        CGSize ratio;
    };
    const Turn turns[] = {
        { 0, true, { 1, 200.0 / 300 } },
        { 0, false, { 1.5, 1 } },
        { -90, true, { 1.5, 1 } },
        { -90, false, { 1, 200.0 / 300 } },
    };
    for (const auto& t : turns) {
        grid->setAngle(t.angle);
        grid->setAspectRatioHorizontally(t.horizontally);
        CGSize r = grid->aspectRatioSize();
        EXPECT_NEAR(r.width, t.ratio.width, kTolerance) << t.angle << " " << t.horizontally;
        EXPECT_NEAR(r.height, t.ratio.height, kTolerance) << t.angle << " " << t.horizontally;
    }
    for (uint64_t free : { 0ull, 9ull, 50ull, 100ull, 101ull, 150ull, 18446744073709551615ull }) {
        grid->setAspectRatioWithoutDelegate(free);
        EXPECT_EQ(grid->aspectRatioSize(), CGSize {}) << free;
    }
}

TEST_F(KWGridViewTest, BuiltInDescriptionsDependOnTheImageOrientationOnly)
{
    const std::vector<std::string> horizontal { "Original", "1x1", "3x2", "4x3", "5x3", "15x9", "16x9",
        "16x10" };
    const std::vector<std::string> vertical { "Original", "1x1", "2x3", "3x4", "3x5", "9x15", "9x16",
        "10x16" };
    grid->setAspectRatioHorizontally(true);
    grid->setAngle(-90);
    EXPECT_EQ(texts(grid->aspectRatioDescs()), horizontal);
    grid->setAspectRatioWithoutDelegate(3);
    EXPECT_EQ(grid->aspectRatioSize(), (CGSize { 2, 3 }));
    grid->setAspectRatioHorizontally(false);
    EXPECT_EQ(texts(grid->aspectRatioDescs()), vertical);
    // Made once for the process: another grid answers the very same lists.
    auto other = rt::make<KWGridView>(CGRect { {}, { 100, 100 } });
    EXPECT_EQ(other->aspectRatioDescs().get(), grid->aspectRatioDescs().get());
    other->setAspectRatioHorizontally(true);
    grid->setAspectRatioHorizontally(true);
    EXPECT_EQ(other->aspectRatioDescs().get(), grid->aspectRatioDescs().get());
}

TEST_F(KWGridViewTest, ExtraRatiosReplaceTheBuiltInOnes)
{
    grid->setExtraAspectRatioList(ratioList({
        rt::make<KWGridTestRatio>(7, 5, nullptr, false),
        rt::make<KWGridTestRatio>(-4, 3, ":", true),
        rt::make<KWGridTestRatio>(0, 9, nullptr, false),
        rt::make<KWGridTestRatio>(INT32_MIN, 1, "/", false),
        NSString::string("answers nothing"),
    }));
    grid->setAspectRatioHorizontally(true);
    EXPECT_EQ(texts(grid->aspectRatioDescs()),
        (std::vector<std::string> { "7x5", "3:4", "0x9", "2147483648/1", "0x0" }));
    grid->setAspectRatioHorizontally(false);
    EXPECT_EQ(texts(grid->aspectRatioDescs()),
        (std::vector<std::string> { "7x5", "4:3", "0x9", "2147483648/1", "0x0" }));

    struct Case {
        uint64_t index;
        bool horizontally;
        int64_t angle;
        CGSize ratio;
    };
    const Case cases[] = {
        { 1, true, 0, { 7, 5 } },
        { 1, false, 0, { 7, 5 } },
        { 1, true, -90, { 5, 7 } },
        { 1, false, 270, { 5, 7 } },
        // Automatic: the landscape form follows the image and its turn, not the angle alone.
        { 2, true, 0, { 3, 4 } },
        { 2, false, 0, { 4, 3 } },
        { 2, false, 90, { 3, 4 } },
        { 2, true, 90, { 4, 3 } },
        { 3, true, 0, {} },
        { 4, true, 0, { 2147483648.0, 1 } },
        { 5, true, 0, {} },
        { 6, true, 0, {} },
    };
    for (const auto& c : cases) {
        grid->setAspectRatioWithoutDelegate(0);
        grid->setAspectRatioHorizontally(c.horizontally);
        grid->setAngle(c.angle);
        grid->setAspectRatio(c.index);
        EXPECT_EQ(grid->aspectRatio(), c.index + 100);
        EXPECT_EQ(grid->aspectRatioSize(), c.ratio) << c.index << " " << c.horizontally << " " << c.angle;
        CGRect r = grid->gridRect();
        EXPECT_TRUE(std::isfinite(r.size.width) && std::isfinite(r.size.height)) << c.index;
    }
}

TEST_F(KWGridViewTest, ExtraDescriptionsAreMadeOncePerOrientation)
{
    grid->setExtraAspectRatioList(ratioList({ rt::make<KWGridTestRatio>(7, 5, nullptr, false) }));
    grid->setAspectRatioHorizontally(true);
    auto first = grid->aspectRatioDescs();
    EXPECT_EQ(texts(first), std::vector<std::string> { "7x5" });
    EXPECT_EQ(grid->extraAspectRatioHorizontallyDescs().get(), first.get());
    EXPECT_FALSE(grid->extraAspectRatioVerticalDescs());
    grid->setExtraAspectRatioList(ratioList({ rt::make<KWGridTestRatio>(1, 2, "-", false) }));
    EXPECT_EQ(grid->aspectRatioDescs().get(), first.get());
    grid->setAspectRatioHorizontally(false);
    EXPECT_EQ(texts(grid->aspectRatioDescs()), std::vector<std::string> { "1-2" });
}

TEST_F(KWGridViewTest, ChoosingARatioReshapesTheRectangleAndTellsTheDelegate)
{
    grid->setExtraAspectRatioList(ratioList({ rt::make<KWGridTestRatio>(7, 5, nullptr, false) }));
    grid->setGridRect({ { 50, 100 }, { 300, 200 } });
    grid->setAspectRatio(1);
    EXPECT_EQ(grid->aspectRatio(), 101u);
    expectRect(grid->gridRect(), { { 50, 200 - 300 * 5.0 / 7 / 2 }, { 300, 300 * 5.0 / 7 } }, "7:5");
    EXPECT_EQ(delegate->calls, std::vector<std::string> { "ratio" });

    // The same ratio again, and then free: nothing moves and the delegate hears nothing more.
    CGRect shaped = grid->gridRect();
    grid->setAspectRatio(1);
    grid->setAspectRatio(0);
    EXPECT_EQ(grid->aspectRatio(), 0u);
    EXPECT_EQ(grid->gridRect(), shaped);
    EXPECT_EQ(delegate->calls, std::vector<std::string> { "ratio" });
}

TEST_F(KWGridViewTest, AnimatedRatioTellsTheDelegateWhenTheLinesArrive)
{
    grid->setGridRect({ { 50, 100 }, { 300, 200 } });
    grid->setAspectRatioHorizontally(true);
    grid->setAspectRatio(2, true);
    EXPECT_EQ(grid->aspectRatio(), 2u);
    expectRect(grid->gridRect(), { { 50, 50 }, { 300, 300 } }, "1:1");
    dsp::runUntilIdle();
    EXPECT_TRUE(delegate->calls.empty());
    dsp::advance(std::chrono::milliseconds(300));
    EXPECT_EQ(delegate->calls, std::vector<std::string> { "ratio" });
}

TEST_F(KWGridViewTest, FixedRatiosReshapeAroundTheCentreWithinTheMaximumHeight)
{
    struct Case {
        const char* name;
        uint64_t aspectRatio;
        double maxHeight;
        CGRect in;
        CGRect out;
    };
    const Case cases[] = {
        { "1:1 fits", 2, 500, { { 100, 100 }, { 300, 200 } }, { { 100, 50 }, { 300, 300 } } },
        { "1:1 too tall", 2, 250, { { 100, 100 }, { 300, 200 } }, { { 125, 75 }, { 250, 250 } } },
        { "3:2 shrinks", 3, 660, { { 100, 100 }, { 300, 300 } }, { { 100, 150 }, { 300, 200 } } },
        { "free keeps", 0, 100, { { 100, 100 }, { 300, 300 } }, { { 100, 100 }, { 300, 300 } } },
        { "huge stays finite", 7, 1e300, { { 0, 0 }, { 1e300, 1 } },
            { { 0, 0.5 - 1e300 * 9 / 32 }, { 1e300, 1e300 * 9 / 16 } } },
    };
    grid->setAspectRatioHorizontally(true);
    for (const auto& c : cases) {
        grid->setControlMaxRect({ { 0, 0 }, { 1000, c.maxHeight } });
        grid->setAspectRatioWithoutDelegate(c.aspectRatio);
        grid->setGridRect(c.in);
        CGRect r = grid->gridRect();
        if (c.in.size.width > 1e100) {
            EXPECT_NEAR(r.size.width / c.out.size.width, 1, kTolerance) << c.name;
            EXPECT_NEAR(r.size.height / c.out.size.height, 1, kTolerance) << c.name;
        } else {
            expectRect(r, c.out, c.name);
        }
    }
}

TEST_F(KWGridViewTest, RectanglesThatAreNotNumbersAreRefused)
{
    grid->setGridRect({ { 100, 100 }, { 300, 200 } });
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const CGRect bad[] = { { { nan, 0 }, { 10, 10 } }, { { 0, 0 }, { inf, 10 } }, { { 0, -inf }, { 10, 10 } },
        { { 0, 0 }, { 10, nan } } };
    for (CGRect rect : bad) {
        for (uint64_t ratio : { 0, 2 }) {
            grid->setAspectRatioWithoutDelegate(ratio);
            std::vector<bool> heard;
            grid->setGridRect(rect, true, false, [&](bool finished) { heard.push_back(finished); });
            EXPECT_EQ(grid->gridRect(), (CGRect { { 100, 100 }, { 300, 200 } }));
            EXPECT_EQ(heard, std::vector<bool> { false });
        }
    }
    // Nor does a drag against limits that are no numbers.
    grid->setAspectRatioWithoutDelegate(3);
    grid->setAspectRatioHorizontally(true);
    grid->setControlMaxRect({ { nan, nan }, { nan, nan } });
    grid->setControlMinSize({ nan, inf });
    expectRect(drag(grid->rightEdgeView(), { { 100, 100 }, { 300, 200 } }, 50, 0),
        { { 100, 100 }, { 300, 200 } }, "drag against NaN limits");
    // Nor does an overflowing reshape (to 9:16) get through.
    grid->setAspectRatioHorizontally(false);
    grid->setAspectRatioWithoutDelegate(7);
    grid->setControlMaxRect({ {}, { inf, inf } });
    grid->setGridRect({ { 0, 0 }, { 1.7e308, 10 } });
    EXPECT_EQ(grid->gridRect(), (CGRect { { 100, 100 }, { 300, 200 } }));
}

TEST_F(KWGridViewTest, HandleDragsMakeRectanglesWithinTheLimits)
{
    // Maximum (20, 20, 460, 660), minimum 80 × 80, every drag from (100, 100, 300, 200).
    enum Ratio { Free = 0, ThreeTwo = 3 };
    struct Case {
        const char* name;
        rt::Ref<KWResizeControl> handle;
        Ratio ratio;
        double tx, ty;
        CGRect out;
    };
    const double third = 100.0 / 3;
    const Case cases[] = {
        { "right +50 free", grid->rightEdgeView(), Free, 50, 0, { { 100, 100 }, { 350, 200 } } },
        { "left -30 free", grid->leftEdgeView(), Free, -30, 7, { { 70, 100 }, { 330, 200 } } },
        { "top -40 free", grid->topEdgeView(), Free, 9, -40, { { 100, 60 }, { 300, 240 } } },
        { "bottom +25 free", grid->bottomEdgeView(), Free, 0, 25, { { 100, 100 }, { 300, 225 } } },
        { "top-left free", grid->topLeftCornerView(), Free, 10, 20, { { 110, 120 }, { 290, 180 } } },
        { "top-right free", grid->topRightCornerView(), Free, 10, 20, { { 100, 120 }, { 310, 180 } } },
        { "bottom-left free", grid->bottomLeftCornerView(), Free, -10, 30, { { 90, 100 }, { 310, 230 } } },
        { "bottom-right free", grid->bottomRightCornerView(), Free, 20, -30, { { 100, 100 }, { 320, 170 } } },
        { "top-left 1000 right stops at the minimum width", grid->topLeftCornerView(), Free, 1000, 0,
            { { 320, 100 }, { 80, 200 } } },
        { "top 500 down stops at the minimum height", grid->topEdgeView(), Free, 0, 500,
            { { 100, 220 }, { 300, 80 } } },
        { "bottom 500 up stops at the minimum height", grid->bottomEdgeView(), Free, 0, -500,
            { { 100, 100 }, { 300, 80 } } },
        { "top-left far out stops at the maximum", grid->topLeftCornerView(), Free, -500, -500,
            { { 20, 20 }, { 380, 280 } } },
        { "bottom-right far out stops at the maximum", grid->bottomRightCornerView(), Free, 1000, 1000,
            { { 100, 100 }, { 380, 580 } } },
        { "right +50 3:2", grid->rightEdgeView(), ThreeTwo, 50, 0,
            { { 100, 100 - third / 2 }, { 350, 200 + third } } },
        { "left -30 3:2", grid->leftEdgeView(), ThreeTwo, -30, 0, { { 70, 90 }, { 330, 220 } } },
        { "top -30 3:2", grid->topEdgeView(), ThreeTwo, 0, -30, { { 77.5, 70 }, { 345, 230 } } },
        { "bottom +30 3:2", grid->bottomEdgeView(), ThreeTwo, 0, 30, { { 77.5, 100 }, { 345, 230 } } },
        { "top-left 3:2 takes the larger movement", grid->topLeftCornerView(), ThreeTwo, 30, 10,
            { { 130, 120 }, { 270, 180 } } },
        { "top-right 3:2", grid->topRightCornerView(), ThreeTwo, -30, 10, { { 100, 120 }, { 270, 180 } } },
        { "bottom-left 3:2", grid->bottomLeftCornerView(), ThreeTwo, 10, -30,
            { { 130, 100 }, { 270, 180 } } },
        { "bottom-right 3:2", grid->bottomRightCornerView(), ThreeTwo, -60, -10,
            { { 100, 100 }, { 240, 160 } } },
        { "bottom-right 3:2 growing", grid->bottomRightCornerView(), ThreeTwo, 30, 60,
            { { 100, 100 }, { 330, 220 } } },
        { "top-left 3:2 at the minimum height keeps the bottom-right corner", grid->topLeftCornerView(),
            ThreeTwo, 200, 0, { { 280, 220 }, { 120, 80 } } },
        { "top-left 3:2 below the minimum both ways stays", grid->topLeftCornerView(), ThreeTwo, 250, 0,
            { { 100, 100 }, { 300, 200 } } },
        { "right 3:2 far out, then back to the ratio", grid->rightEdgeView(), ThreeTwo, 1000, 0,
            { { 100, 20 + (280 - 760.0 / 3) / 2 }, { 380, 760.0 / 3 } } },
    };
    grid->setAspectRatioHorizontally(true);
    for (const auto& c : cases) {
        delegate->calls.clear();
        grid->setAspectRatioWithoutDelegate(c.ratio);
        expectRect(drag(c.handle, { { 100, 100 }, { 300, 200 } }, c.tx, c.ty), c.out, c.name);
        EXPECT_EQ(delegate->calls, (std::vector<std::string> { "begin", "resizing", "end" })) << c.name;
        EXPECT_FALSE(grid->isDragging());
    }
}

TEST_F(KWGridViewTest, PortraitCornersFollowTheMovementThatGrows)
{
    grid->setAspectRatioHorizontally(false);
    grid->setAspectRatioWithoutDelegate(3);
    expectRect(drag(grid->bottomRightCornerView(), { { 100, 100 }, { 200, 300 } }, 30, 60),
        { { 100, 100 }, { 260, 390 } }, "bottom-right 2:3");
    expectRect(drag(grid->topLeftCornerView(), { { 100, 100 }, { 200, 300 } }, 30, 10),
        { { 110, 115 }, { 190, 285 } }, "top-left 2:3");
}

TEST_F(KWGridViewTest, AViewThatIsNoHandleGivesTheCurrentRectangle)
{
    grid->setGridRect({ { 100, 100 }, { 300, 200 } });
    auto stranger = rt::make<KWResizeControl>();
    stranger->setTranslation({ 50, 50 });
    grid->setInitialRect({ { 0, 0 }, { 10, 10 } });
    EXPECT_EQ(grid->cropRectMakeWithResizeControlView(stranger.get()), grid->gridRect());
    EXPECT_EQ(grid->cropRectMakeWithResizeControlView(nullptr), grid->gridRect());
}

TEST_F(KWGridViewTest, TouchesBetweenTheHandlesPassThrough)
{
    grid->setGridRect({ { 100, 100 }, { 300, 200 } });
    grid->layoutIfNeeded();
    EXPECT_FALSE(grid->hitTest({ 250, 200 }, nullptr));
    EXPECT_FALSE(grid->hitTest({ 450, 600 }, nullptr));

    auto corner = grid->hitTest({ 100, 100 }, nullptr);
    EXPECT_EQ(corner.get(), grid->topLeftCornerView().get());
    for (const auto& subview : grid->subviews())
        EXPECT_EQ(subview->isUserInteractionEnabled(), subview.get() == corner.get());

    // During a drag only the dragged handle answers.
    grid->kw_resizeConrolDidBeginResizing(grid->topLeftCornerView().get());
    EXPECT_FALSE(grid->hitTest({ 400, 300 }, nullptr));
    grid->kw_resizeConrolDidEndResizing(grid->topLeftCornerView().get());
    for (const auto& subview : grid->subviews())
        EXPECT_TRUE(subview->isUserInteractionEnabled());

    // A tap that started no drag does not keep the other handles from the next touch.
    grid->hitTest({ 100, 100 }, nullptr);
    EXPECT_EQ(grid->hitTest({ 400, 300 }, nullptr).get(), grid->bottomRightCornerView().get());
    // No hit at all (outside the grid) makes every handle touchable again.
    EXPECT_FALSE(grid->hitTest({ -10, -10 }, nullptr));
    for (const auto& subview : grid->subviews())
        EXPECT_TRUE(subview->isUserInteractionEnabled());
}

TEST_F(KWGridViewTest, HidingTheMaskTakesTheTouchesAway)
{
    grid->setGridRect({ { 100, 100 }, { 300, 200 } });
    auto mask = grid->gridMaskLayer();
    grid->setShowMaskLayer(false);
    EXPECT_FALSE(grid->isUserInteractionEnabled());
    EXPECT_EQ(mask->maskRect(), CGRect {});
    EXPECT_TRUE(mask->animationForKey(NSString::string("kw_maskLayer_opacityAnimate")));
    // While hidden, rectangles leave the mask alone.
    grid->setGridRect({ { 110, 110 }, { 300, 200 } });
    EXPECT_EQ(mask->maskRect(), CGRect {});
    grid->setShowMaskLayer(true);
    EXPECT_TRUE(grid->isUserInteractionEnabled());
    EXPECT_EQ(mask->maskRect(), (CGRect { { 110, 110 }, { 300, 200 } }));
    // Without the mask flag the hole stays.
    grid->setGridRectMaskLayer({ { 120, 120 }, { 300, 200 } }, false);
    EXPECT_EQ(mask->maskRect(), (CGRect { { 110, 110 }, { 300, 200 } }));
}

TEST_F(KWGridViewTest, DelegatesAreAskedAtEachSend)
{
    // An object that answers none of the messages (kept alive: the delegate is held weakly), and
    // then none at all.
    auto silent = rt::make<rt::Object>();
    grid->setDelegate(silent);
    drag(grid->rightEdgeView(), { { 100, 100 }, { 300, 200 } }, 10, 0);
    grid->setAspectRatio(2);
    EXPECT_EQ(grid->delegate(), rt::Id(silent));
    {
        auto gone = rt::make<KWGridTestDelegate>();
        grid->setDelegate(gone);
    }
    EXPECT_FALSE(grid->delegate());
    grid->setAspectRatio(3);
    drag(grid->rightEdgeView(), { { 100, 100 }, { 300, 200 } }, 10, 0);
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(KWGridViewTest, RegisteredForSelectors)
{
    rt::Id view(grid);
    rt::send<void>(view, rt::sel("setGridRect:"), CGRect { { 100, 100 }, { 300, 200 } });
    EXPECT_EQ(rt::send<CGRect>(view, rt::sel("gridRect")), (CGRect { { 100, 100 }, { 300, 200 } }));
    rt::send<void>(view, rt::sel("setAspectRatioHorizontally:"), true);
    rt::send<void>(view, rt::sel("setAspectRatio:"), uint64_t { 2 });
    EXPECT_EQ(rt::send<CGSize>(view, rt::sel("aspectRatioSize")), (CGSize { 1, 1 }));
    EXPECT_EQ(delegate->calls, std::vector<std::string> { "ratio" });
    std::vector<bool> heard;
    auto block = rt::Block::make([&](bool finished) { heard.push_back(finished); });
    rt::send<void>(view, rt::sel("setGridRect:maskLayer:animated:completion:"),
        CGRect { { 100, 100 }, { 200, 200 } }, true, false, block);
    EXPECT_EQ(heard, std::vector<bool> { true });
    EXPECT_TRUE(rt::respondsTo(view, rt::sel("kw_resizeConrolDidResizing:")));
    EXPECT_TRUE(grid->rtClass()->conformsTo(rt::Protocol::named("kw_resizeConrolDelegate")));
    auto made = rt::send<rt::Ref<KWGridView>>(
        rt::make<KWGridView>(), rt::sel("initWithFrame:"), CGRect { {}, { 200, 300 } });
    EXPECT_EQ(made->gridRect(), (CGRect { { 20, 20 }, { 160, 260 } }));
    EXPECT_EQ(made->controlMaxRect(), (CGRect { { 20, 20 }, { 160, 260 } }));
}

namespace {

class KWGridViewTouchTest : public KeyWindowTest { };

} // namespace

TEST_F(KWGridViewTouchTest, APanOnAHandleResizesTheGrid)
{
    auto grid = rt::make<KWGridView>(window->bounds());
    auto delegate = rt::make<KWGridTestDelegate>();
    grid->setDelegate(delegate);
    window->addSubview(grid);
    grid->setGridRect({ { 50, 150 }, { 275, 300 } });
    window->layoutIfNeeded();

    ui::touchDrag(*window, { 325, 450 }, { 285, 380 }, 0.3, 10);
    dsp::runUntilIdle();

    ASSERT_GE(delegate->calls.size(), 3u);
    EXPECT_EQ(delegate->calls.front(), "begin");
    EXPECT_EQ(delegate->calls.back(), "end");
    for (size_t i = 1; i + 1 < delegate->calls.size(); ++i)
        EXPECT_EQ(delegate->calls[i], "resizing") << i;
    // The delegate hears the end while the drag still counts; it is over right after.
    EXPECT_TRUE(delegate->draggingAtEnd);
    EXPECT_FALSE(grid->isDragging());
    // The bottom-right corner went up and left by the handle's whole-point movement; the top-left
    // corner stayed.
    CGPoint moved = grid->bottomRightCornerView()->translation();
    EXPECT_EQ(moved.x, std::round(moved.x));
    EXPECT_LT(moved.x, -35);
    EXPECT_LT(moved.y, -65);
    EXPECT_EQ(grid->gridRect(), (CGRect { { 50, 150 }, { 275 + moved.x, 300 + moved.y } }));
    for (const auto& subview : grid->subviews())
        EXPECT_TRUE(subview->isUserInteractionEnabled());

    // With the mask hidden the same pan reaches nothing.
    delegate->calls.clear();
    grid->setShowMaskLayer(false);
    CGRect before = grid->gridRect();
    ui::touchDrag(*window, { 50, 150 }, { 90, 200 }, 0.3, 10);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(grid->gridRect(), before);
}
