// The moving view of one item: scale limits, the border's width on screen, the one active item of
// the process with its deactivation on the virtual clock, and the gestures played as touches.
#include "editor/KWMovingView.h"
#include "editor/KWStickerItem.h"
#include "editor/KWStickerItem_test.h"
#include "editor/KWText.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/NSObjectPerform.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <type_traits>
#include <vector>

using namespace std::chrono_literals;

namespace {

CGPoint movingViewTestMiddleOnScreen(UIView& view)
{
    CGRect bounds = view.bounds();
    return view.convertPointToView({ CGRectGetMidX(bounds), CGRectGetMidY(bounds) }, nullptr);
}

// A layer filling the key window with items in it; whatever is active at the end is let go.
class MovingViewTest : public KeyWindowTest {
protected:
    MovingViewTest()
    {
        layer = rt::make<UIView>(window->bounds());
        window->addSubview(layer);
    }
    ~MovingViewTest() override
    {
        KWMovingView::setActiveEmoticonView(nullptr);
        layer->removeFromSuperview();
    }

    rt::Ref<KWMovingView> add(std::string_view text, CGPoint centre)
    {
        auto view = KWMovingView::make(editor_test::whiteTextStickerItem(text));
        EXPECT_TRUE(view);
        if (!view)
            return nullptr;
        view->setCenter(centre);
        layer->addSubview(view);
        return view;
    }

    rt::Ref<UIView> layer;
};

struct MovingViewScaleCase {
    const char* name;
    double asked;
    double expected;
};

void PrintTo(const MovingViewScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class MovingViewScaleTest : public MovingViewTest,
                            public ::testing::WithParamInterface<MovingViewScaleCase> { };

} // namespace

TEST_P(MovingViewScaleTest, ScalesStayWithinTheLimitsAndKeepTheFrameAroundTheContent)
{
    const auto& c = GetParam();
    auto view = add("Hi", { 150, 200 });
    ASSERT_TRUE(view);
    EXPECT_DOUBLE_EQ(view->minScale(), 0.2);
    EXPECT_DOUBLE_EQ(view->maxScale(), 3.0);
    view->setScale(1, 0.5);
    view->setScale(c.asked);
    EXPECT_DOUBLE_EQ(view->scale(), c.expected);
    // setScale keeps the rotation; the view stays where it was and wraps the scaled content.
    EXPECT_DOUBLE_EQ(view->rotation(), 0.5);
    EXPECT_EQ(view->center(), CGPointMake(150, 200));
    CGSize content = view->contentView()->bounds().size;
    EXPECT_NEAR(view->bounds().size.width, content.width * c.expected + 22, 1e-9);
    EXPECT_NEAR(view->bounds().size.height, content.height * c.expected + 22, 1e-9);
    // The controls sit on the content's corners.
    CGRect frame = view->contentView()->frame();
    EXPECT_EQ(view->deleteButton()->center(), frame.origin);
    EXPECT_EQ(view->circleView()->center(), CGPointMake(CGRectGetMaxX(frame), CGRectGetMaxY(frame)));
}

INSTANTIATE_TEST_SUITE_P(Limits, MovingViewScaleTest,
    ::testing::Values(MovingViewScaleCase { "AboveTheMaximum", 5, 3.0 },
        MovingViewScaleCase { "BelowTheMinimum", 0.1, 0.2 }, MovingViewScaleCase { "Within", 1.5, 1.5 },
        MovingViewScaleCase { "NegativeIsTheMinimum", -2, 0.2 },
        MovingViewScaleCase { "NotANumberChangesNothing", std::nan(""), 1 },
        MovingViewScaleCase { "InfinityChangesNothing", INFINITY, 1 }),
    [](const ::testing::TestParamInfo<MovingViewScaleCase>& info) { return std::string(info.param.name); });

TEST_F(MovingViewTest, TheBorderStaysOnePointWideOnScreen)
{
    auto view = add("Hi", { 150, 200 });
    ASSERT_TRUE(view);
    auto border = view->contentView()->layer();
    EXPECT_DOUBLE_EQ(border->borderWidth(), 0);
    view->setScreenScale(1.5);
    view->setScale(2);
    KWMovingView::setActiveEmoticonView(view);
    EXPECT_NEAR(border->borderWidth(), 1.0 / 3, 1e-12);
    EXPECT_NEAR(border->cornerRadius(), 1, 1e-12);
    EXPECT_FALSE(view->deleteButton()->isHidden());
    EXPECT_FALSE(view->circleView()->isHidden());
    // The controls keep their size on screen.
    EXPECT_NEAR(view->deleteButton()->frame().size.width, 22 / 1.5, 1e-9);
    // A display scale that is no positive number is refused.
    view->setScreenScale(0);
    view->setScreenScale(-1);
    EXPECT_DOUBLE_EQ(view->screenScale(), 1.5);

    KWMovingView::setActiveEmoticonView(nullptr);
    EXPECT_DOUBLE_EQ(border->borderWidth(), 0);
    EXPECT_DOUBLE_EQ(border->cornerRadius(), 0);
    EXPECT_TRUE(view->deleteButton()->isHidden());
    EXPECT_TRUE(view->circleView()->isHidden());
    EXPECT_FALSE(view->view()->isUserInteractionEnabled());
}

TEST_F(MovingViewTest, OneItemOfTheProcessIsActiveAndDeactivatesFourSecondsAfterItsLastGesture)
{
    auto first = add("one", { 100, 200 });
    auto second = add("two", { 250, 500 });
    ASSERT_TRUE(first && second);
    std::vector<std::string> heard;
    for (auto [view, name] : { std::pair { first, "one" }, std::pair { second, "two" } }) {
        view->setMovingActived(rt::Block::make([&heard, name = std::string(name)](rt::Id sender) {
            auto moving = rt::dynamicCast<KWMovingView>(sender);
            heard.push_back(name + (moving && moving->isActive() ? " on" : " off"));
        }));
    }

    KWMovingView::setActiveEmoticonView(first);
    EXPECT_TRUE(first->isActive());
    KWMovingView::setActiveEmoticonView(second);
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(second->isActive());
    EXPECT_EQ(layer->subviews().back(), rt::Ref<UIView>(second));
    EXPECT_EQ(heard, (std::vector<std::string> { "one on", "one off", "two on" }));

    // Nothing happens before the delay; at 4 s it deactivates.
    dsp::advance(3900ms);
    EXPECT_TRUE(second->isActive());
    dsp::advance(200ms);
    EXPECT_FALSE(second->isActive());
    EXPECT_FALSE(KWMovingView::activeEmoticonView());
    EXPECT_EQ(NSObjectPendingPerformRequests(), 0u);

    // A pinch that ends at 3 s starts the 4 s again.
    ui::TouchDriver touches(*window);
    CGPoint middle = movingViewTestMiddleOnScreen(*second->contentView());
    auto fingers = touches.down({ { middle.x - 30, middle.y }, { middle.x + 30, middle.y } });
    for (int step = 1; step <= 10; ++step) {
        touches.wait(0.3);
        touches.move({ { fingers[0], { middle.x - 30 - step * 2.0, middle.y } },
            { fingers[1], { middle.x + 30 + step * 2.0, middle.y } } });
    }
    EXPECT_TRUE(second->isActive());
    touches.upAll();
    EXPECT_GT(second->scale(), 1.2);
    dsp::advance(3900ms);
    EXPECT_TRUE(second->isActive());
    dsp::advance(200ms);
    EXPECT_FALSE(second->isActive());
}

TEST_F(MovingViewTest, ATapReportsWhetherTheItemWasActiveAndATouchBesideItLetsItGo)
{
    auto view = add("Hi", { 150, 300 });
    ASSERT_TRUE(view);
    std::vector<bool> taps;
    view->setTapEnded(rt::Block::make([&taps](rt::Id, bool wasActive) { taps.push_back(wasActive); }));
    CGPoint middle = movingViewTestMiddleOnScreen(*view->contentView());
    ui::touchTap(*window, middle);
    dsp::advance(1s);
    ui::touchTap(*window, middle);
    EXPECT_EQ(taps, (std::vector<bool> { false, true }));
    EXPECT_TRUE(view->isActive());
    EXPECT_TRUE(view->view()->isUserInteractionEnabled());

    ui::touchTap(*window, { 20, 700 });
    EXPECT_FALSE(view->isActive());
    EXPECT_FALSE(KWMovingView::activeEmoticonView());
}

TEST_F(MovingViewTest, AnItemReleasedOutsideTheVisibleAreaComesBackToTheMiddle)
{
    auto view = add("Hi", { 150, 300 });
    ASSERT_TRUE(view);
    std::vector<CGRect> asked;
    view->setMoveCenter(rt::Block::make([&asked](CGRect rect) -> bool {
        asked.push_back(rect);
        return rect.origin.x > 250;
    }));
    int began = 0, ended = 0;
    view->setMovingBegan(rt::Block::make([&began](rt::Id) { ++began; }));
    view->setMovingEnded(rt::Block::make([&ended](rt::Id) { ++ended; }));

    CGPoint middle = movingViewTestMiddleOnScreen(*view->contentView());
    ui::touchDrag(*window, middle, { middle.x + 40, middle.y + 20 }, 0.3, 10);
    EXPECT_NEAR(view->center().x, 190, 0.5);
    EXPECT_NEAR(view->center().y, 320, 0.5);
    EXPECT_EQ(began, 1);
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(asked.size(), 1u);

    middle = movingViewTestMiddleOnScreen(*view->contentView());
    ui::touchDrag(*window, middle, { middle.x + 200, middle.y }, 0.3, 10);
    ASSERT_EQ(asked.size(), 2u);
    // Back to the window's middle over 0.25 s.
    dsp::advance(300ms);
    CGRect screen = window->bounds();
    EXPECT_NEAR(view->center().x, CGRectGetMidX(screen), 0.5);
    EXPECT_NEAR(view->center().y, CGRectGetMidY(screen), 0.5);
}

TEST_F(MovingViewTest, TwoFingersAndTheHandleScaleAndTurnTheItem)
{
    auto view = add("Hi", { 180, 400 });
    ASSERT_TRUE(view);
    CGPoint middle = movingViewTestMiddleOnScreen(*view->contentView());
    ui::touchRotate(*window, middle, 30, 0.6, 0.4, 12);
    EXPECT_NEAR(view->rotation(), 0.6, 0.05);
    EXPECT_TRUE(view->isActive());

    // The handle pulled out along its own diagonal to twice its distance: scale 2, same turn.
    view->setScale(1, 0);
    CGPoint handle = movingViewTestMiddleOnScreen(*view->circleView());
    CGPoint centre = view->center();
    CGPoint target { centre.x + 2 * (handle.x - centre.x), centre.y + 2 * (handle.y - centre.y) };
    ui::touchDrag(*window, handle, target, 0.4, 12);
    EXPECT_NEAR(view->scale(), 2, 0.02);
    EXPECT_NEAR(view->rotation(), 0, 0.02);
    // Pulled across to the other side of the centre it turns half a turn.
    handle = movingViewTestMiddleOnScreen(*view->circleView());
    ui::touchDrag(*window, handle, { 2 * centre.x - handle.x, 2 * centre.y - handle.y }, 0.4, 24);
    EXPECT_NEAR(std::fabs(view->rotation()), M_PI, 0.05);
    EXPECT_NEAR(view->scale(), 2, 0.02);
}

TEST_F(MovingViewTest, TheDeleteButtonTakesTheItemAwayForGood)
{
    auto view = add("Hi", { 150, 300 });
    ASSERT_TRUE(view);
    KWMovingView::setActiveEmoticonView(view);
    rt::Weak<KWMovingView> weak(view);
    ui::touchTap(*window, movingViewTestMiddleOnScreen(*view->deleteButton()));
    EXPECT_FALSE(view->superview());
    EXPECT_FALSE(KWMovingView::activeEmoticonView());
    EXPECT_EQ(NSObjectPendingPerformRequests(), 0u);
    view = nullptr;
    EXPECT_FALSE(weak.lock());
}

TEST_F(MovingViewTest, AnItemWithNothingToShowHasNoMovingView)
{
    EXPECT_FALSE(KWMovingView::make(rt::make<KWStickerItem>()));
    EXPECT_FALSE(KWMovingView::make(nullptr));
    // A new item without a display view takes the moving view off its layer.
    auto view = add("Hi", { 150, 300 });
    ASSERT_TRUE(view);
    KWMovingView::setActiveEmoticonView(view);
    view->setItem(rt::make<KWStickerItem>());
    EXPECT_FALSE(view->superview());
    EXPECT_FALSE(KWMovingView::activeEmoticonView());
}

// Two fingers that spread, turn and travel in the same stroke move, scale and turn the item at
// once: its drag, pinch and rotation recognisers act together because the content view, their
// delegate, answers the gesture environment's question by selector.
TEST_F(MovingViewTest, TwoFingersThatSpreadTurnAndTravelAtOnceDoAllThree)
{
    auto view = add("Hi", { 180, 400 });
    ASSERT_TRUE(view);
    auto content = view->contentView();
    const auto& recognizers = content->gestureRecognizers();
    auto of = [&](auto* kind) {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        for (const auto& each : recognizers)
            if (auto found = rt::dynamicCast<Kind>(each))
                return rt::Ref<UIGestureRecognizer>(found);
        return rt::Ref<UIGestureRecognizer>();
    };
    auto pan = of(static_cast<UIPanGestureRecognizer*>(nullptr));
    auto pinch = of(static_cast<UIPinchGestureRecognizer*>(nullptr));
    auto rotation = of(static_cast<UIRotationGestureRecognizer*>(nullptr));
    ASSERT_TRUE(pan && pinch && rotation);
    EXPECT_TRUE(UIGestureEnvironment::simultaneous(*pan, *pinch));
    EXPECT_TRUE(UIGestureEnvironment::simultaneous(*pinch, *rotation));
    EXPECT_TRUE(UIGestureEnvironment::simultaneous(*rotation, *pan));
    // A recogniser of another view does not act together with the item's.
    auto elsewhere = rt::make<UIPanGestureRecognizer>();
    layer->addGestureRecognizer(elsewhere);
    EXPECT_FALSE(UIGestureEnvironment::simultaneous(*pan, *elsewhere));
    layer->removeGestureRecognizer(elsewhere);

    // The fingers' middle travels 40 right and 30 down while they spread from 60 to 90 apart and
    // turn by 0.4.
    CGPoint middle = movingViewTestMiddleOnScreen(*content);
    CGPoint centre = view->center();
    constexpr int kSteps = 24;
    std::vector<std::vector<CGPoint>> paths(2);
    for (int step = 0; step <= kSteps; ++step) {
        double t = double(step) / kSteps;
        CGPoint at { middle.x + 40 * t, middle.y + 30 * t };
        double half = (60 + 30 * t) / 2;
        double angle = 0.4 * t;
        paths[0].push_back({ at.x - half * std::cos(angle), at.y - half * std::sin(angle) });
        paths[1].push_back({ at.x + half * std::cos(angle), at.y + half * std::sin(angle) });
    }
    ui::touchStream(*window, paths, 0.5);
    EXPECT_NEAR(view->scale(), 1.5, 0.05);
    EXPECT_NEAR(view->rotation(), 0.4, 0.03);
    EXPECT_NEAR(view->center().x - centre.x, 40, 2);
    EXPECT_NEAR(view->center().y - centre.y, 30, 2);
}

namespace {

struct MovingViewDelayCase {
    const char* name;
    double asked;
    double kept;
};

void PrintTo(const MovingViewDelayCase& c, std::ostream* os)
{
    *os << c.name;
}

class MovingViewDelayTest : public MovingViewTest,
                            public ::testing::WithParamInterface<MovingViewDelayCase> { };

} // namespace

// A delay that is no finite number or negative is ignored; a huge one is cut to a day, so the delayed
// perform's deadline stays on the clock and the item still lets go when it comes.
TEST_P(MovingViewDelayTest, TheDelayIsANumberOfSecondsUpToADay)
{
    const auto& c = GetParam();
    auto view = add("Hi", { 150, 300 });
    ASSERT_TRUE(view);
    view->setDeactivatedDelay(c.asked);
    EXPECT_DOUBLE_EQ(view->deactivatedDelay(), c.kept);
    rt::send<void>(rt::Id(view), rt::sel("setDeactivatedDelay:"), c.asked);
    EXPECT_DOUBLE_EQ(view->deactivatedDelay(), c.kept);

    KWMovingView::setActiveEmoticonView(view);
    EXPECT_EQ(NSObjectPendingPerformRequests(), 1u);
    auto seconds = [](double count) {
        return std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(count));
    };
    if (c.kept > 0) {
        dsp::advance(seconds(c.kept * 0.99));
        EXPECT_TRUE(view->isActive());
    }
    dsp::advance(seconds(c.kept * 0.02 + 0.1));
    EXPECT_FALSE(view->isActive());
    EXPECT_EQ(NSObjectPendingPerformRequests(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Delays, MovingViewDelayTest,
    ::testing::Values(MovingViewDelayCase { "Usual", 2, 2 }, MovingViewDelayCase { "Zero", 0, 0 },
        MovingViewDelayCase { "ADay", 86400, 86400 }, MovingViewDelayCase { "HugeIsADay", 1e300, 86400 },
        MovingViewDelayCase { "InfinityIsIgnored", INFINITY, 4 },
        MovingViewDelayCase { "NegativeIsIgnored", -1, 4 },
        MovingViewDelayCase { "NotANumberIsIgnored", std::nan(""), 4 }),
    [](const ::testing::TestParamInfo<MovingViewDelayCase>& info) { return std::string(info.param.name); });
