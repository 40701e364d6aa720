#include "editor/unopened/video/KWVideoTrimmerGridView.h"

#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Writes down the grid's messages, and which controls could pan at each.
class TrimmerGridTestDelegate final : public rt::Object {
    RT_CLASS(TrimmerGridTestDelegate, rt::Object)
public:
    void begin(KWVideoTrimmerGridView* grid) { record("begin", grid); }
    void resizing(KWVideoTrimmerGridView* grid)
    {
        record("resizing", grid);
        for (int i = 0; i < 3; ++i)
            enabledWhileResizing[i] = enabled[i];
    }
    void end(KWVideoTrimmerGridView* grid) { record("end", grid); }

    std::vector<std::string> calls;
    std::vector<CGRect> rects;
    // Left, right, move control: pans enabled at the last message.
    bool enabled[3] { false, false, false };
    bool enabledWhileResizing[3] { false, false, false };
    bool outlineShown { false };

private:
    void record(const char* name, KWVideoTrimmerGridView* grid)
    {
        calls.emplace_back(name);
        rects.push_back(grid->gridRect());
        enabled[0] = grid->leftCornerView()->isEnabled();
        enabled[1] = grid->rightCornerView()->isEnabled();
        enabled[2] = grid->centerCornerView()->isEnabled();
        outlineShown = !grid->bg_gridLayer()->isHidden();
    }
};

RT_IMPLEMENT(TrimmerGridTestDelegate)
{
    cls.method<&TrimmerGridTestDelegate::begin>("kw_videoTrimmerGridViewDidBeginResizing:");
    cls.method<&TrimmerGridTestDelegate::resizing>("kw_videoTrimmerGridViewDidResizing:");
    cls.method<&TrimmerGridTestDelegate::end>("kw_videoTrimmerGridViewDidEndResizing:");
}

namespace {

using Control = KWVideoTrimmerGridView::Control;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class TrimmerGridTest : public ::testing::Test {
protected:
    TrimmerGridTest()
    {
        grid = rt::make<KWVideoTrimmerGridView>(CGRect { { 0, 0 }, { 300, 50 } });
        delegate = rt::make<TrimmerGridTestDelegate>();
        grid->setDelegate(delegate);
    }

    rt::Ref<KWResizeControl> control(Control which) const
    {
        switch (which) {
        case Control::Left:
            return grid->leftCornerView();
        case Control::Right:
            return grid->rightCornerView();
        case Control::Center:
            break;
        }
        return grid->centerCornerView();
    }

    // A whole drag of one control by `t` points from `from`, as its pan reports it.
    CGRect drag(Control which, CGRect from, double t)
    {
        grid->setGridRect(from);
        auto handle = control(which);
        grid->kw_resizeConrolDidBeginResizing(handle.get());
        handle->setTranslation({ t, 0 });
        grid->kw_resizeConrolDidResizing(handle.get());
        grid->kw_resizeConrolDidEndResizing(handle.get());
        return grid->gridRect();
    }

    dsp::VirtualClockScope clock;
    rt::Ref<KWVideoTrimmerGridView> grid;
    rt::Ref<TrimmerGridTestDelegate> delegate;
};

TEST_F(TrimmerGridTest, BuildsTheWholeRangeWithAThirdAsTheMinimum)
{
    EXPECT_EQ(grid->gridRect(), (CGRect { {}, { 300, 50 } }));
    // A third in single precision, not 99.
    EXPECT_EQ(grid->controlMinWidth(), 300 * 0.33000001311302185);
    EXPECT_NE(grid->controlMinWidth(), 99.0);
    EXPECT_EQ(grid->controlMaxWidth(), 300);
    EXPECT_EQ(grid->progress(), 0);

    // Bottom first: the bar, then the whole-strip outline, the dimming, the range's outline, the
    // handles and the move control.
    auto sublayers = grid->layer()->sublayers();
    ASSERT_EQ(sublayers.size(), 7u);
    EXPECT_EQ(sublayers[0].get(), grid->slider()->layer().get());
    EXPECT_EQ(sublayers[1].get(), grid->bg_gridLayer().get());
    EXPECT_EQ(sublayers[2].get(), grid->gridMaskLayer().get());
    EXPECT_EQ(sublayers[3].get(), grid->gridLayer().get());
    EXPECT_EQ(sublayers[4].get(), grid->leftCornerView()->layer().get());
    EXPECT_EQ(sublayers[5].get(), grid->rightCornerView()->layer().get());
    EXPECT_EQ(sublayers[6].get(), grid->centerCornerView()->layer().get());

    EXPECT_TRUE(grid->bg_gridLayer()->isHidden());
    EXPECT_EQ(grid->bg_gridLayer()->gridRect(), grid->bounds());
    EXPECT_EQ(grid->gridMaskLayer()->maskRect(), grid->bounds());
    EXPECT_FALSE(grid->slider()->isUserInteractionEnabled());
    EXPECT_EQ(grid->slider()->frame(), (CGRect { {}, { 2, 50 } }));
    EXPECT_EQ(grid->leftCornerView()->imageRect(), (CGRect { { 7.5, 0 }, { 10, 52 } }));
    EXPECT_TRUE(grid->isEnabledLeftCorner());
    EXPECT_TRUE(grid->isEnabledRightCorner());

    // The handles sit on the range's ends, sticking out by a point above and below; the move
    // control fills the gap.
    grid->setGridRect({ { 50, 0 }, { 200, 50 } });
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->leftCornerView()->frame(), (CGRect { { 37.5, -1 }, { 25, 52 } }));
    EXPECT_EQ(grid->rightCornerView()->frame(), (CGRect { { 237.5, -1 }, { 25, 52 } }));
    EXPECT_EQ(grid->centerCornerView()->frame(), (CGRect { { 62.5, -1 }, { 175, 52 } }));
    EXPECT_EQ(grid->gridLayer()->gridRect(), (CGRect { { 50, 0 }, { 200, 50 } }));
    EXPECT_EQ(grid->gridMaskLayer()->maskRect(), (CGRect { { 50, 0 }, { 200, 50 } }));
}

TEST_F(TrimmerGridTest, DragsFollowTheRangeRule)
{
    struct Case {
        const char* name;
        Control control;
        CGRect from;
        double t;
        double max;
        CGRect expected;
    };
    const double min = grid->controlMinWidth();
    const Case cases[] = {
        { "left 30 out", Control::Left, { { 10, 0 }, { 200, 50 } }, -30, 300, { { 0, 0 }, { 210, 50 } } },
        { "left far out at max", Control::Left, { { 0, 0 }, { 250, 50 } }, -500, 300,
            { { 0, 0 }, { 250, 50 } } },
        { "left in", Control::Left, { { 10, 0 }, { 200, 50 } }, 40, 300, { { 50, 0 }, { 160, 50 } } },
        { "left to the minimum", Control::Left, { { 10, 0 }, { 200, 50 } }, 190, 300,
            { { 210 - min, 0 }, { min, 50 } } },
        { "left capped by max", Control::Left, { { 100, 0 }, { 150, 50 } }, -90, 200,
            { { 50, 0 }, { 200, 50 } } },
        // Against the start the range may end up narrower than the minimum.
        { "left narrower than min", Control::Left, { { 10, 0 }, { 50, 50 } }, -20, 300,
            { { 0, 0 }, { 60, 50 } } },
        { "right far out", Control::Right, { { 50, 0 }, { 200, 50 } }, 500, 300, { { 50, 0 }, { 250, 50 } } },
        { "right to the minimum", Control::Right, { { 50, 0 }, { 200, 50 } }, -190, 300,
            { { 50, 0 }, { min, 50 } } },
        { "right capped by max", Control::Right, { { 0, 0 }, { 100, 50 } }, 150, 200,
            { { 0, 0 }, { 200, 50 } } },
        { "move past the start", Control::Center, { { 50, 0 }, { 200, 50 } }, -80, 300,
            { { 0, 0 }, { 200, 50 } } },
        { "move past the end", Control::Center, { { 50, 0 }, { 200, 50 } }, 80, 300,
            { { 100, 0 }, { 200, 50 } } },
        { "move inside", Control::Center, { { 50, 0 }, { 100, 50 } }, 25, 300, { { 75, 0 }, { 100, 50 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid->setControlMaxWidth(c.max);
        EXPECT_EQ(drag(c.control, c.from, c.t), c.expected);
        EXPECT_EQ(KWVideoTrimmerGridView::rangeRect(c.control, c.from, c.t, 300, min, c.max), c.expected);
    }
    // Any other sender leaves the range as it is.
    grid->setGridRect({ { 20, 0 }, { 100, 50 } });
    auto stranger = rt::make<KWResizeControl>();
    stranger->setTranslation({ 40, 0 });
    EXPECT_EQ(grid->cropRectMakeWithResizeControlView(stranger.get()), (CGRect { { 20, 0 }, { 100, 50 } }));
}

TEST_F(TrimmerGridTest, HostileBoundsKeepTheRangeInsideTheStrip)
{
    struct Case {
        const char* name;
        Control control;
        CGRect from;
        double t, width, min, max;
        CGRect expected;
    };
    const Case cases[] = {
        { "no-number translation", Control::Center, { { 50, 0 }, { 100, 50 } }, kNaN, 300, 99, 300,
            { { 50, 0 }, { 100, 50 } } },
        { "no-number limits", Control::Right, { { 50, 0 }, { 100, 50 } }, 30, 300, kNaN, kNaN,
            { { 50, 0 }, { 130, 50 } } },
        { "negative maximum", Control::Left, { { 50, 0 }, { 100, 50 } }, 10, 300, 99, -kInf,
            { { 0, 0 }, { 0, 50 } } },
        { "range wider than the strip", Control::Center, { { 0, 0 }, { 500, 50 } }, 10, 300, 99, 600,
            { { 0, 0 }, { 300, 50 } } },
        { "strip of no width", Control::Right, { { 0, 0 }, { 100, 50 } }, 10, 0, 1, 100,
            { { 0, 0 }, { 0, 50 } } },
        { "no-number rectangle", Control::Left, { { kNaN, kNaN }, { kNaN, kNaN } }, 10, 300, 99, 300,
            { { 0, 0 }, { 0, 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            KWVideoTrimmerGridView::rangeRect(c.control, c.from, c.t, c.width, c.min, c.max), c.expected);
    }
}

TEST_F(TrimmerGridTest, TellsTheDelegateOnlyOfRealChanges)
{
    grid->setGridRect({ { 50, 0 }, { 150, 50 } });
    auto right = grid->rightCornerView();
    grid->kw_resizeConrolDidBeginResizing(right.get());
    EXPECT_TRUE(delegate->outlineShown);
    EXPECT_EQ(grid->initialRect(), (CGRect { { 50, 0 }, { 150, 50 } }));
    // The dragged control comes to the front.
    EXPECT_EQ(grid->subviews().back().get(), right.get());
    right->setTranslation({ 0, 0 });
    grid->kw_resizeConrolDidResizing(right.get());
    right->setTranslation({ 20, 3 });
    grid->kw_resizeConrolDidResizing(right.get());
    grid->kw_resizeConrolDidResizing(right.get());
    grid->kw_resizeConrolDidEndResizing(right.get());
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "begin", "resizing", "end" }));
    EXPECT_EQ(delegate->rects[1], (CGRect { { 50, 0 }, { 170, 50 } }));
    EXPECT_FALSE(delegate->outlineShown);

    // The same rectangle again starts no slide; a new one animated does.
    auto key = NSString::string("kw_videoGridLayer_contentsRectAnimate");
    grid->setGridRect({ { 50, 0 }, { 170, 50 } }, true);
    EXPECT_FALSE(grid->gridLayer()->animationForKey(key));
    grid->setGridRect({ { 60, 0 }, { 170, 50 } }, true);
    EXPECT_TRUE(grid->gridLayer()->animationForKey(key));
}

TEST_F(TrimmerGridTest, ProgressMovesTheBarOnlyForPositions)
{
    grid->setProgress(0.5);
    EXPECT_EQ(grid->slider()->frame().origin.x, 150);
    for (double bad : { -1.0, -0.0001, kNaN, kInf, 1e308 }) {
        grid->setProgress(bad);
        EXPECT_EQ(grid->progress(), 0.5) << bad;
        EXPECT_EQ(grid->slider()->frame().origin.x, 150) << bad;
    }
    grid->setHiddenProgress(true);
    EXPECT_TRUE(grid->slider()->isHidden());
}

class TrimmerGridTouchTest : public KeyWindowTest {
protected:
    TrimmerGridTouchTest()
    {
        grid = rt::make<KWVideoTrimmerGridView>(CGRect { { 20, 300 }, { 300, 50 } });
        delegate = rt::make<TrimmerGridTestDelegate>();
        grid->setDelegate(delegate);
        window->addSubview(grid);
        grid->setGridRect({ { 50, 0 }, { 150, 50 } });
        window->layoutIfNeeded();
    }
    bool allEnabled() const
    {
        return grid->leftCornerView()->isEnabled() && grid->rightCornerView()->isEnabled()
            && grid->centerCornerView()->isEnabled();
    }

    rt::Ref<KWVideoTrimmerGridView> grid;
    rt::Ref<TrimmerGridTestDelegate> delegate;
};

TEST_F(TrimmerGridTouchTest, OneControlDragsAtATime)
{
    // The right handle's middle, in the window: x = 20 + 200.
    ui::touchDrag(*window, { 220, 325 }, { 260, 330 }, 0.3, 10);
    dsp::runUntilIdle();
    ASSERT_GE(delegate->calls.size(), 3u);
    EXPECT_EQ(delegate->calls.front(), "begin");
    EXPECT_EQ(delegate->calls.back(), "end");
    // While it dragged the other two took no pans; they take them again after.
    EXPECT_FALSE(delegate->enabledWhileResizing[0]);
    EXPECT_TRUE(delegate->enabledWhileResizing[1]);
    EXPECT_FALSE(delegate->enabledWhileResizing[2]);
    EXPECT_GT(grid->gridRect().size.width, 170);
    EXPECT_EQ(grid->gridRect().origin.x, 50);
    EXPECT_TRUE(allEnabled());
}

TEST_F(TrimmerGridTouchTest, ATapOnAControlLeavesTheOthersUsable)
{
    // A handle sticks out below the view by a point: the grid still takes it.
    EXPECT_TRUE(grid->pointInside({ 50, 50.5 }, nullptr));
    EXPECT_FALSE(grid->pointInside({ 50, 52 }, nullptr));

    ui::touchTap(*window, { 70, 325 });
    dsp::runUntilIdle();
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_TRUE(allEnabled());

    // A drag of the move control right after the tap moves the range.
    ui::touchDrag(*window, { 140, 325 }, { 170, 325 }, 0.3, 10);
    dsp::runUntilIdle();
    ASSERT_FALSE(delegate->calls.empty());
    EXPECT_GT(grid->gridRect().origin.x, 50);
    EXPECT_EQ(grid->gridRect().size.width, 150);
}

} // namespace
