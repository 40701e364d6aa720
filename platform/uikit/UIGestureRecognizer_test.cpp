#include "platform/uikit/UIGestureRecognizer.h"

#include "platform/base/NSSet.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISlider.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// Receives recognizer actions and delegate questions, logging what happened.
class GestureLog final : public rt::Object {
    RT_CLASS_NAMED(GestureLog, "GestureTestLog", rt::Object)
public:
    std::vector<std::string> log;
    bool receive { true };
    bool begin { true };
    bool together { false };

    void tapped(UIGestureRecognizer* r) { log.push_back("tap:" + std::to_string(r->state())); }
    void doubleTapped(UIGestureRecognizer*) { log.push_back("double"); }
    void panned(UIPanGestureRecognizer* r) { log.push_back("pan:" + std::to_string(r->state())); }
    void pinched(UIPinchGestureRecognizer* r) { log.push_back("pinch:" + std::to_string(r->state())); }
    void other(UIGestureRecognizer* r) { log.push_back("other:" + std::to_string(r->state())); }
    void bare() { log.push_back("bare"); }
    bool shouldReceive(UIGestureRecognizer*, UITouch*) { return receive; }
    bool shouldBegin(UIGestureRecognizer*) { return begin; }
    bool simultaneously(UIGestureRecognizer*, UIGestureRecognizer*) { return together; }
};

// A view that logs the touches it sees.
class TouchView final : public UIView {
    RT_CLASS_NAMED(TouchView, "GestureTestTouchView", UIView)
public:
    using UIView::UIView;
    std::vector<std::string> log;
    void touchesBegan(const UITouchList& t, UIEvent* e) override { record("began", t, e); }
    void touchesMoved(const UITouchList& t, UIEvent* e) override { record("moved", t, e); }
    void touchesEnded(const UITouchList& t, UIEvent* e) override { record("ended", t, e); }
    void touchesCancelled(const UITouchList& t, UIEvent* e) override { record("cancelled", t, e); }

private:
    void record(const char* what, const UITouchList& touches, UIEvent* event)
    {
        log.push_back(std::string(what) + ":" + std::to_string(touches.size()) + "/"
            + std::to_string(event ? event->allTouches()->count() : 0));
    }
};

// A view that keeps every gesture that begins in it from its ancestors' recognizers.
class GestureTestKeepingView final : public UIView {
    RT_CLASS_NAMED(GestureTestKeepingView, "GestureTestKeepingView", UIView)
public:
    using UIView::UIView;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer*) override { return false; }
};

} // namespace

RT_IMPLEMENT(GestureTestKeepingView) { }

RT_IMPLEMENT(GestureLog)
{
    cls.method<&GestureLog::tapped>("tapped:");
    cls.method<&GestureLog::doubleTapped>("doubleTapped:");
    cls.method<&GestureLog::panned>("panned:");
    cls.method<&GestureLog::pinched>("pinched:");
    cls.method<&GestureLog::other>("other:");
    cls.method<&GestureLog::bare>("bare");
    cls.method<&GestureLog::shouldReceive>("gestureRecognizer:shouldReceiveTouch:");
    cls.method<&GestureLog::shouldBegin>("gestureRecognizerShouldBegin:");
    cls.method<&GestureLog::simultaneously>(
        "gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:");
}

RT_IMPLEMENT(TouchView) { }

namespace {

class Gestures : public ::testing::Test {
protected:
    dsp::VirtualClockScope m_clock;
    rt::Ref<UIView> root = rt::make<UIView>(CGRectMake(0, 0, 320, 480));
    rt::Ref<TouchView> view = rt::make<TouchView>(CGRectMake(20, 20, 200, 200));
    rt::Ref<GestureLog> target = rt::make<GestureLog>();

    void SetUp() override { root->addSubview(view); }

    template <class R> rt::Ref<R> add(const char* action, UIView* on = nullptr)
    {
        auto recognizer = rt::make<R>();
        recognizer->initWithTarget(target, rt::sel(action));
        (on ? on : view.get())->addGestureRecognizer(recognizer);
        return recognizer;
    }
};

TEST_F(Gestures, SingleTapWaitsForTheDoubleTapToFail)
{
    auto single = add<UITapGestureRecognizer>("tapped:");
    auto twice = add<UITapGestureRecognizer>("doubleTapped:");
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);

    ui::touchTap(*root, { 100, 100 });
    EXPECT_TRUE(target->log.empty()) << "the single tap must wait for the double tap's window";
    EXPECT_EQ(view->log, (std::vector<std::string> { "began:1/1" })) << "the end waits for the recognizers";
    dsp::advance(std::chrono::milliseconds(400));
    EXPECT_EQ(target->log, (std::vector<std::string> { "tap:3" }));
    EXPECT_EQ(view->log, (std::vector<std::string> { "began:1/1", "cancelled:1/1" }));
    EXPECT_EQ(single->state(), UIGestureRecognizerStatePossible) << "reset after the gesture";

    target->log.clear();
    view->log.clear();
    ui::touchTap(*root, { 100, 100 }, 2);
    dsp::advance(std::chrono::seconds(1));
    EXPECT_EQ(target->log, (std::vector<std::string> { "double" }));
    EXPECT_EQ(
        view->log, (std::vector<std::string> { "began:1/1", "began:1/1", "cancelled:1/1", "cancelled:1/1" }));

    // A recognizer that does not delay ends lets the view see the end at once; when it fails the
    // view keeps the touch.
    twice->setDelaysTouchesEnded(false);
    single->setDelaysTouchesEnded(false);
    single->setEnabled(false);
    view->log.clear();
    ui::touchTap(*root, { 100, 100 });
    EXPECT_EQ(view->log, (std::vector<std::string> { "began:1/1", "ended:1/1" }));
    dsp::advance(std::chrono::seconds(1));
    EXPECT_EQ(view->log.size(), 2u);
    single->setEnabled(true);

    // Without the requirement both recognize the double tap's first tap.
    target->log.clear();
    auto lone = rt::make<UITapGestureRecognizer>();
    lone->initWithTarget(target, rt::sel("bare"));
    auto other = rt::make<TouchView>(CGRectMake(230, 20, 80, 80));
    root->addSubview(other);
    other->addGestureRecognizer(lone);
    ui::touchTap(*root, { 250, 40 });
    EXPECT_EQ(target->log, (std::vector<std::string> { "bare" }));
    EXPECT_EQ(other->log, (std::vector<std::string> { "began:1/1", "cancelled:1/1" }))
        << "a recognized tap cancels the view's touch";
}

TEST_F(Gestures, TapFailsWhenTheFingerWandersOrTooManyFingersLand)
{
    auto tap = add<UITapGestureRecognizer>("tapped:");
    ui::touchDrag(*root, { 50, 50 }, { 90, 50 }, 0.1);
    ui::touchTap(*root, { 50, 50 }, 1, 2);
    EXPECT_TRUE(target->log.empty());
    tap->setNumberOfTouchesRequired(2);
    ui::touchTap(*root, { 50, 50 }, 1, 2);
    EXPECT_EQ(target->log, (std::vector<std::string> { "tap:3" }));
}

TEST_F(Gestures, PanReportsItsStatesInOrderWithTranslationAndVelocity)
{
    auto pan = add<UIPanGestureRecognizer>("panned:");
    std::vector<CGPoint> translations;
    ui::TouchDriver hand(*root);
    auto finger = hand.down({ 50, 50 });
    for (int i = 1; i <= 5; ++i) {
        hand.wait(0.1);
        hand.move(finger, { 50.0 + 6 * i, 50 });
        translations.push_back(pan->translationInView(view.get()));
    }
    EXPECT_EQ(target->log, (std::vector<std::string> { "pan:1", "pan:2", "pan:2", "pan:2" }))
        << "began once the finger moved 10 points";
    EXPECT_EQ(translations.back(), CGPointMake(30, 0));
    EXPECT_NEAR(pan->velocityInView(view.get()).x, 60, 1e-6);
    EXPECT_EQ(view->log.front(), "began:1/1");
    EXPECT_EQ(view->log.back(), "cancelled:1/1") << "the pan took the touch from the view";

    pan->setTranslation(CGPointMake(5, 5), view.get());
    EXPECT_EQ(pan->translationInView(view.get()), CGPointMake(5, 5));
    EXPECT_EQ(pan->velocityInView(nullptr), CGPointMake(0, 0));
    hand.move(finger, { 90, 50 });
    EXPECT_EQ(pan->translationInView(view.get()), CGPointMake(15, 5));
    hand.up(finger);
    EXPECT_EQ(target->log.back(), "pan:3");
    EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible);

    // In a scaled view the translation is in that view's units.
    view->setTransform(CGAffineTransformMakeScale(2, 2));
    target->log.clear();
    ui::TouchDriver again(*root);
    auto f = again.down({ 120, 120 });
    again.move(f, { 160, 120 });
    EXPECT_EQ(pan->translationInView(view.get()), CGPointMake(20, 0));
    EXPECT_EQ(pan->translationInView(nullptr), CGPointMake(40, 0));
    again.cancelAll();
    EXPECT_EQ(target->log, (std::vector<std::string> { "pan:1", "pan:4" }));
}

TEST_F(Gestures, KeepingTouchesInTheViewAndCancellingThem)
{
    auto pan = add<UIPanGestureRecognizer>("panned:");
    pan->setCancelsTouchesInView(false);
    ui::touchDrag(*root, { 50, 50 }, { 100, 50 }, 0.1, 5);
    EXPECT_EQ(view->log.front(), "began:1/1");
    EXPECT_EQ(view->log.back(), "ended:1/1");
    EXPECT_EQ(std::count(view->log.begin(), view->log.end(), "moved:1/1"), 6);

    // The driver's system cancel reaches the view too.
    view->log.clear();
    ui::TouchDriver hand(*root);
    hand.down({ 50, 50 });
    hand.cancelAll();
    EXPECT_EQ(view->log, (std::vector<std::string> { "began:1/1", "cancelled:1/1" }));
}

TEST_F(Gestures, DelegateQuestionsDecideWhoTakesPart)
{
    auto pan = add<UIPanGestureRecognizer>("panned:");
    pan->setDelegate(target);

    target->receive = false;
    ui::touchDrag(*root, { 50, 50 }, { 150, 50 }, 0.2);
    EXPECT_TRUE(target->log.empty());
    EXPECT_EQ(view->log.back(), "ended:1/1") << "the view keeps touches nobody else takes";

    target->receive = true;
    target->begin = false;
    ui::touchDrag(*root, { 50, 50 }, { 150, 50 }, 0.2);
    EXPECT_TRUE(target->log.empty()) << "a recognizer that may not begin fails";

    // Two recognizers on the same touches: the first to begin excludes the other unless the
    // delegate lets them run together.
    target->begin = true;
    auto second = add<UIPanGestureRecognizer>("other:", root.get());
    ui::TouchDriver hand(*root);
    auto finger = hand.down({ 50, 50 });
    hand.move(finger, { 100, 50 });
    hand.move(finger, { 150, 50 });
    hand.up(finger);
    EXPECT_EQ(target->log, (std::vector<std::string> { "pan:1", "pan:2", "pan:3" }));
    target->log.clear();
    target->together = true;
    finger = hand.down({ 50, 50 });
    hand.move(finger, { 100, 50 });
    hand.move(finger, { 150, 50 });
    hand.up(finger);
    EXPECT_EQ(target->log,
        (std::vector<std::string> { "pan:1", "other:1", "pan:2", "other:2", "pan:3", "other:3" }));
    (void)second;
}

TEST_F(Gestures, DisabledRecognizersAndRemovedTargets)
{
    auto tap = add<UITapGestureRecognizer>("tapped:");
    tap->addTarget(target, rt::sel("bare"));
    tap->addTarget(target, rt::sel("bare"));
    ui::touchTap(*root, { 50, 50 });
    EXPECT_EQ(target->log, (std::vector<std::string> { "tap:3", "bare" }));
    tap->removeTarget(target, rt::sel("tapped:"));
    target->log.clear();
    ui::touchTap(*root, { 50, 50 });
    EXPECT_EQ(target->log, (std::vector<std::string> { "bare" }));
    tap->setEnabled(false);
    target->log.clear();
    ui::touchTap(*root, { 50, 50 });
    EXPECT_TRUE(target->log.empty());
    EXPECT_THROW(tap->addTarget(nullptr, rt::sel("bare")), rt::Exception);
    EXPECT_THROW(tap->locationOfTouchInView(0, nullptr), rt::Exception);
}

TEST_F(Gestures, LongPressBeginsAfterItsDurationOnTheClock)
{
    auto press = add<UILongPressGestureRecognizer>("other:");
    ui::touchLongPress(*root, { 60, 60 }, 0.3);
    EXPECT_TRUE(target->log.empty()) << "lifted too early";

    ui::TouchDriver hand(*root);
    auto finger = hand.down({ 60, 60 });
    hand.wait(0.49);
    EXPECT_TRUE(target->log.empty());
    hand.wait(0.02);
    EXPECT_EQ(target->log, (std::vector<std::string> { "other:1" }));
    hand.move(finger, { 100, 60 });
    EXPECT_EQ(press->locationInView(view.get()), CGPointMake(80, 40));
    hand.up(finger);
    EXPECT_EQ(target->log, (std::vector<std::string> { "other:1", "other:2", "other:3" }));

    // Moving beyond the allowance before it begins fails it.
    target->log.clear();
    ui::touchDrag(*root, { 60, 60 }, { 100, 60 }, 0.8, 4);
    EXPECT_TRUE(target->log.empty());
}

TEST_F(Gestures, PinchAndRotationFollowTwoFingers)
{
    auto pinch = add<UIPinchGestureRecognizer>("pinched:");
    double lastScale = 0;
    ui::TouchDriver hand(*root);
    auto fingers = hand.down({ { 80, 100 }, { 120, 100 } });
    hand.wait(0.1);
    hand.move({ { fingers[0], { 60, 100 } }, { fingers[1], { 140, 100 } } });
    lastScale = pinch->scale();
    EXPECT_DOUBLE_EQ(lastScale, 2);
    EXPECT_NEAR(pinch->velocity(), 10, 1e-6);
    hand.up(fingers);
    EXPECT_EQ(target->log, (std::vector<std::string> { "pinch:1", "pinch:3" }));

    target->log.clear();
    auto rotation = add<UIRotationGestureRecognizer>("other:");
    rotation->setDelegate(target);
    target->together = true;
    double turned = 0;
    ui::TouchDriver turn(*root);
    auto two = turn.down({ { 80, 100 }, { 120, 100 } });
    turn.move({ { two[0], { 100 - 20 * std::cos(0.5), 100 - 20 * std::sin(0.5) } },
        { two[1], { 100 + 20 * std::cos(0.5), 100 + 20 * std::sin(0.5) } } });
    turned = rotation->rotation();
    turn.upAll();
    EXPECT_NEAR(turned, 0.5, 1e-9);
    EXPECT_NE(std::find(target->log.begin(), target->log.end(), "other:1"), target->log.end());
    EXPECT_EQ(target->log.back(), "other:3");
}

TEST_F(Gestures, SwipeAndScreenEdgePan)
{
    auto swipe = add<UISwipeGestureRecognizer>("other:");
    swipe->setDirection(UISwipeGestureRecognizerDirectionLeft);
    ui::touchDrag(*root, { 150, 100 }, { 60, 100 }, 0.2);
    EXPECT_EQ(target->log, (std::vector<std::string> { "other:3" }));
    target->log.clear();
    ui::touchDrag(*root, { 60, 100 }, { 150, 100 }, 0.2);
    ui::touchDrag(*root, { 150, 100 }, { 60, 100 }, 1.0);
    EXPECT_TRUE(target->log.empty()) << "wrong direction, then too slow";

    auto edge = rt::make<UIScreenEdgePanGestureRecognizer>();
    edge->initWithTarget(target, rt::sel("panned:"));
    edge->setEdges(UIRectEdgeLeft);
    root->addGestureRecognizer(edge);
    ui::touchDrag(*root, { 200, 300 }, { 300, 300 }, 0.2);
    EXPECT_TRUE(target->log.empty()) << "not from the edge";
    ui::touchDrag(*root, { 5, 300 }, { 100, 300 }, 0.2);
    EXPECT_EQ(target->log.front(), "pan:1");
    EXPECT_EQ(target->log.back(), "pan:3");
}

TEST_F(Gestures, TouchesGoToTheViewHitAndUpTheChain)
{
    auto child = rt::make<UIView>(CGRectMake(10, 10, 50, 50));
    view->addSubview(child);
    ui::touchTap(*root, { 40, 40 });
    EXPECT_EQ(view->log, (std::vector<std::string> { "began:1/1", "ended:1/1" }))
        << "passed up from the child";

    // Only the first finger reaches a view without multiple touch; with it both do.
    view->log.clear();
    ui::TouchDriver hand(*root);
    hand.down({ 150, 150 });
    hand.down({ 180, 180 });
    hand.upAll();
    EXPECT_EQ(view->log, (std::vector<std::string> { "began:1/1", "ended:1/2" }));
    view->log.clear();
    view->setMultipleTouchEnabled(true);
    ui::TouchDriver both(*root);
    both.down({ { 150, 150 }, { 180, 180 } });
    both.upAll();
    EXPECT_EQ(view->log, (std::vector<std::string> { "began:2/2", "ended:2/2" }));

    // An exclusive view shuts other views out while it has a finger, and the other way round.
    auto side = rt::make<TouchView>(CGRectMake(230, 20, 80, 80));
    root->addSubview(side);
    view->log.clear();
    view->setExclusiveTouch(true);
    ui::TouchDriver exclusive(*root);
    exclusive.down({ 150, 150 });
    exclusive.down({ 250, 50 });
    exclusive.upAll();
    EXPECT_TRUE(side->log.empty());
    EXPECT_EQ(view->log.size(), 2u);
    ui::TouchDriver reverse(*root);
    reverse.down({ 250, 50 });
    reverse.down({ 150, 150 });
    reverse.upAll();
    EXPECT_EQ(side->log.size(), 2u);
    EXPECT_EQ(view->log.size(), 2u) << "the exclusive view got no finger while another view had one";

    // Hidden and non-interactive views are passed through.
    view->setUserInteractionEnabled(false);
    ui::touchTap(*root, { 40, 40 });
    EXPECT_EQ(view->log.size(), 2u);
}

TEST_F(Gestures, ControlsAnswerTouches)
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(250, 200, 60, 40));
    root->addSubview(button);
    auto log = rt::make<GestureLog>();
    button->addTarget(log, rt::sel("bare"), UIControlEventTouchUpInside);
    ui::touchTap(*root, { 270, 220 });
    EXPECT_EQ(log->log, (std::vector<std::string> { "bare" }));
    // Dragged off and lifted outside: no touch up inside.
    ui::touchDrag(*root, { 270, 220 }, { 270, 400 }, 0.2, 3);
    EXPECT_EQ(log->log.size(), 1u);
    EXPECT_FALSE(button->isHighlighted());
}

// A control keeps the gesture that is its own default action from a recognizer of an ancestor:
// a single-finger single tap on a button or page control, a drag along a slider. Anything else
// (recognizers on the control itself, two taps, a drag across the slider, a disabled control, a
// plain view) goes as before. Any view may keep the gestures that begin in it the same way.
TEST_F(Gestures, ControlsKeepTheirOwnGesturesFromAncestors)
{
    enum class Gesture { Tap, DoubleTap, DragAlong, DragAcross };
    struct Case {
        const char* name;
        std::function<rt::Ref<UIView>()> make;
        Gesture gesture;
        bool onControl;
        bool recognized;
        bool controlActs; // taps only: the control's touch up inside action ran
    };
    auto button = [] { return rt::Ref<UIView>(UIButton::buttonWithType(UIButtonTypeCustom)); };
    auto disabledButton = [] {
        auto b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setEnabled(false);
        return rt::Ref<UIView>(b);
    };
    auto insideButton = [] {
        auto b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->addSubview(rt::make<UIView>(CGRectMake(0, 0, 120, 40)));
        return rt::Ref<UIView>(b);
    };
    auto slider = [] { return rt::Ref<UIView>(rt::make<UISlider>()); };
    auto pageControl = [] {
        auto p = rt::make<UIPageControl>();
        p->setNumberOfPages(3);
        return rt::Ref<UIView>(p);
    };
    auto plain = [] { return rt::make<UIView>(); };
    auto keeping = [] { return rt::Ref<UIView>(rt::make<GestureTestKeepingView>()); };
    auto insideKeeping = [] {
        auto v = rt::make<GestureTestKeepingView>();
        v->addSubview(rt::make<UIView>(CGRectMake(0, 0, 120, 40)));
        return rt::Ref<UIView>(v);
    };
    const Case cases[] = {
        { "button, tap on the parent", button, Gesture::Tap, false, false, true },
        { "view inside a button, tap on the parent", insideButton, Gesture::Tap, false, false, true },
        { "page control, tap on the parent", pageControl, Gesture::Tap, false, false, true },
        { "disabled button, tap on the parent", disabledButton, Gesture::Tap, false, true, false },
        { "button, double tap on the parent", button, Gesture::DoubleTap, false, true, false },
        { "button, tap on the button", button, Gesture::Tap, true, true, false },
        { "plain view, tap on the parent", plain, Gesture::Tap, false, true, false },
        { "slider, tap on the parent", slider, Gesture::Tap, false, true, false },
        { "button, pan on the parent", button, Gesture::DragAlong, false, true, false },
        { "slider, pan along it on the parent", slider, Gesture::DragAlong, false, false, false },
        { "slider, pan across it on the parent", slider, Gesture::DragAcross, false, true, false },
        { "slider, pan on the slider", slider, Gesture::DragAlong, true, true, false },
        { "plain view, pan on the parent", plain, Gesture::DragAlong, false, true, false },
        { "keeping view, pan on the parent", keeping, Gesture::DragAlong, false, false, false },
        { "view inside a keeping view, pan on the parent", insideKeeping, Gesture::DragAlong, false, false,
            false },
        { "keeping view, tap on the parent", keeping, Gesture::Tap, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = rt::make<UIView>(CGRectMake(0, 0, 320, 480));
        auto parent = rt::make<UIView>(CGRectMake(20, 20, 280, 300));
        screen->addSubview(parent);
        auto child = c.make();
        child->setFrame(CGRectMake(50, 50, 120, 40));
        parent->addSubview(child);
        auto actions = rt::make<GestureLog>();
        if (auto control = rt::dynamicCast<UIControl>(child))
            control->addTarget(actions, rt::sel("bare"), UIControlEventTouchUpInside);
        auto log = rt::make<GestureLog>();
        bool pans = c.gesture == Gesture::DragAlong || c.gesture == Gesture::DragAcross;
        rt::Ref<UIGestureRecognizer> recognizer;
        if (pans)
            recognizer = rt::make<UIPanGestureRecognizer>();
        else
            recognizer = rt::make<UITapGestureRecognizer>();
        recognizer->initWithTarget(log, rt::sel("other:"));
        if (c.gesture == Gesture::DoubleTap)
            rt::dynamicCast<UITapGestureRecognizer>(recognizer)->setNumberOfTapsRequired(2);
        (c.onControl ? child.get() : parent.get())->addGestureRecognizer(recognizer);

        switch (c.gesture) {
        case Gesture::Tap:
            ui::touchTap(*screen, { 100, 90 });
            break;
        case Gesture::DoubleTap:
            ui::touchTap(*screen, { 100, 90 }, 2);
            break;
        case Gesture::DragAlong:
            ui::touchDrag(*screen, { 80, 90 }, { 180, 90 }, 0.2);
            break;
        case Gesture::DragAcross:
            ui::touchDrag(*screen, { 100, 90 }, { 100, 250 }, 0.2);
            break;
        }
        dsp::advance(std::chrono::seconds(1));
        EXPECT_EQ(!log->log.empty(), c.recognized);
        if (!pans) {
            EXPECT_EQ(!actions->log.empty(), c.controlActs);
        }
    }
}

} // namespace
