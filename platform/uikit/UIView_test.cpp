#include "platform/uikit/UIView.h"

#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSArray.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

namespace {

TEST(UIView, KeepsATreeOfSubviewsWithWeakSuperviews)
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 100, 100));
    auto a = rt::make<UIView>();
    auto b = rt::make<UIView>();
    root->addSubview(a);
    root->addSubview(b);
    a->addSubview(b); // moves b from root to a
    ASSERT_EQ(root->subviews().size(), 1u);
    EXPECT_EQ(root->subviews()[0].get(), a.get());
    EXPECT_EQ(b->superview().get(), a.get());
    EXPECT_TRUE(b->isDescendantOfView(root.get()));

    b->removeFromSuperview();
    EXPECT_FALSE(b->superview());
    EXPECT_TRUE(a->subviews().empty());

    rt::Weak<UIView> weakA(a);
    a = nullptr; // still held by root
    ASSERT_TRUE(weakA.lock());
    root = nullptr;
    EXPECT_FALSE(weakA.lock());
}

TEST(UIView, RefusesToMakeTheTreeACycle)
{
    auto root = rt::make<UIView>();
    auto child = rt::make<UIView>();
    root->addSubview(child);
    EXPECT_THROW(root->addSubview(root), rt::Exception);
    EXPECT_THROW(child->addSubview(root), rt::Exception);
    EXPECT_FALSE(root->superview());
}

TEST(UIView, FrameAndBoundsFollowEachOther)
{
    auto view = rt::make<UIView>();
    rt::send<rt::Ref<UIView>>(view, rt::sel("initWithFrame:"), CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 100, 50));
    view->setBounds(CGRectMake(5, 5, 50, 30));
    EXPECT_EQ(view->frame(), CGRectMake(35, 30, 50, 30)); // the centre stays at (60, 45)
    EXPECT_EQ(view->bounds().origin.x, 5);

    rt::send<void>(view, rt::sel("setHidden:"), true);
    EXPECT_TRUE(rt::send<bool>(view, rt::sel("isHidden")));
    auto subviews = rt::dynamicCast<NSArray>(valueForKey(view.get(), "subviews"));
    ASSERT_TRUE(subviews);
    EXPECT_EQ(subviews->count(), 0u);
}

} // namespace

#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/MainLoop.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <utility>

namespace {

// Counts layout passes and hook calls in order.
class RecordingView : public UIView {
    RT_CLASS_NAMED(RecordingView, "ViewsTestRecordingView", UIView)
public:
    std::vector<std::string> calls;
    int layouts { 0 };

protected:
    void layoutSubviews() override { ++layouts; }
    void willMoveToSuperview(UIView* view) override
    {
        calls.push_back(view ? "willMoveToSuperview" : "willMoveToSuperview:nil");
    }
    void didMoveToSuperview() override { calls.push_back("didMoveToSuperview"); }
    void willMoveToWindow(UIView* window) override
    {
        calls.push_back(window ? "willMoveToWindow" : "willMoveToWindow:nil");
    }
    void didMoveToWindow() override { calls.push_back(window() ? "didMoveToWindow" : "didMoveToWindow:nil"); }
    void didAddSubview(UIView*) override { calls.push_back("didAddSubview"); }
    void willRemoveSubview(UIView*) override { calls.push_back("willRemoveSubview"); }
};

// Runs a hook from its layout.
class HookedLayoutView : public UIView {
    RT_CLASS_NAMED(HookedLayoutView, "ViewsTestHookedLayoutView", UIView)
public:
    std::function<void()> onLayout;

protected:
    void layoutSubviews() override
    {
        if (onLayout)
            onLayout();
    }
};

} // namespace

RT_IMPLEMENT(RecordingView) { }
RT_IMPLEMENT(HookedLayoutView) { }

namespace {

// A window; with insets, over a screen of its size whose safe area they are (reset by the test).
rt::Ref<UIView> makeWindow(CGRect frame, UIEdgeInsets insets = {})
{
    if (insets != UIEdgeInsets {})
        UIScreen::setMainScreen(frame.size, 3, insets);
    return rt::make<UIWindow>(frame);
}

void expectRectNear(CGRect actual, CGRect expected)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9) << NSStringFromCGRect(actual);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9) << NSStringFromCGRect(actual);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9) << NSStringFromCGRect(actual);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9) << NSStringFromCGRect(actual);
}

TEST(UIViewGeometry, FrameFollowsCentreBoundsAndTransform)
{
    auto view = rt::make<UIView>(CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(view->center(), CGPointMake(60, 45));

    view->setTransform(CGAffineTransformMakeScale(2, 0.5));
    expectRectNear(view->frame(), CGRectMake(-40, 32.5, 200, 25));
    EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 100, 50)); // the transform leaves the bounds alone

    // Under a plain scale the frame's size is divided back into the bounds.
    view->setFrame(CGRectMake(0, 0, 40, 40));
    EXPECT_EQ(view->bounds().size, CGSizeMake(20, 80));
    EXPECT_EQ(view->center(), CGPointMake(20, 20));

    // A quarter turn swaps the frame's sides about the centre.
    view->setTransform(CGAffineTransformMakeRotation(std::numbers::pi / 2));
    expectRectNear(view->frame(), CGRectMake(-20, 10, 80, 20));

    view->setTransform(CGAffineTransformIdentity);
    view->setCenter(CGPointMake(100, 100));
    EXPECT_EQ(view->frame(), CGRectMake(90, 60, 20, 80));
}

TEST(UIViewGeometry, ConvertsAcrossATreeWithTransformsAndBoundsOrigins)
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 400, 400));
    auto outer = rt::make<UIView>(CGRectMake(100, 100, 200, 200));
    auto inner = rt::make<UIView>(CGRectMake(10, 20, 50, 40));
    root->addSubview(outer);
    outer->addSubview(inner);

    expectRectNear(
        inner->convertRectToView(CGRectMake(0, 0, 10, 10), root.get()), CGRectMake(110, 120, 10, 10));
    expectRectNear(inner->convertRectToView(CGRectMake(0, 0, 10, 10), nullptr), CGRectMake(110, 120, 10, 10));

    // Scrolling: the bounds origin moves the content the other way.
    outer->setBounds(CGRectMake(5, 5, 200, 200));
    expectRectNear(
        inner->convertRectToView(CGRectMake(0, 0, 10, 10), root.get()), CGRectMake(105, 115, 10, 10));
    outer->setBounds(CGRectMake(0, 0, 200, 200));

    // A doubled outer view doubles around its centre (200, 200).
    outer->setTransform(CGAffineTransformMakeScale(2, 2));
    expectRectNear(
        inner->convertRectToView(CGRectMake(0, 0, 10, 10), root.get()), CGRectMake(20, 40, 20, 20));
    CGPoint back = inner->convertPointFromView(CGPointMake(20, 40), root.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);

    // Between siblings of different parents, and the round trip.
    auto other = rt::make<UIView>(CGRectMake(0, 300, 50, 50));
    root->addSubview(other);
    CGRect there = inner->convertRectToView(CGRectMake(1, 2, 3, 4), other.get());
    expectRectNear(other->convertRectToView(there, inner.get()), CGRectMake(1, 2, 3, 4));
    expectRectNear(other->convertRectFromView(CGRectMake(1, 2, 3, 4), inner.get()), there);
}

TEST(UIViewHitTesting, FindsTheFrontmostInteractiveViewUnderThePoint)
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 300, 300));
    auto back = rt::make<UIView>(CGRectMake(0, 0, 200, 200));
    auto front = rt::make<UIView>(CGRectMake(100, 100, 100, 100));
    auto child = rt::make<UIView>(CGRectMake(10, 10, 20, 20));
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(child);

    struct Case {
        const char* name;
        std::function<void()> change;
        CGPoint point;
        UIView* expected;
    };
    const Case cases[] = {
        { "front wins where both are", [] {}, { 150, 150 }, front.get() },
        { "back alone", [] {}, { 50, 50 }, back.get() },
        { "a child of the front", [] {}, { 115, 115 }, child.get() },
        { "outside every subview", [] {}, { 250, 10 }, root.get() },
        { "outside the root", [] {}, { 350, 10 }, nullptr },
        { "max edge is outside", [] {}, { 300, 10 }, nullptr },
        { "hidden front passes through", [&] { front->setHidden(true); }, { 150, 150 }, back.get() },
        { "transparent front passes through", [&] { front->setAlpha(0.005); }, { 150, 150 }, back.get() },
        { "faint but visible front holds", [&] { front->setAlpha(0.02); }, { 150, 150 }, front.get() },
        { "non-interactive front passes through with its children",
            [&] { front->setUserInteractionEnabled(false); }, { 115, 115 }, back.get() },
        { "children outside the bounds are not reached", [&] { child->setFrame(CGRectMake(150, 0, 20, 20)); },
            { 255, 105 }, root.get() },
        { "a scaled front grows its area", [&] { front->setTransform(CGAffineTransformMakeScale(2, 2)); },
            { 240, 240 }, front.get() },
    };
    for (const auto& c : cases) {
        front->setHidden(false);
        front->setAlpha(1);
        front->setUserInteractionEnabled(true);
        front->setTransform(CGAffineTransformIdentity);
        child->setFrame(CGRectMake(10, 10, 20, 20));
        c.change();
        EXPECT_EQ(root->hitTest(c.point, nullptr).get(), c.expected) << c.name;
    }
    // Through the runtime, as code that overrides or forwards it reaches it.
    auto hit = rt::send<rt::Ref<UIView>>(root, rt::sel("hitTest:withEvent:"), CGPointMake(10, 10), rt::Id {});
    EXPECT_EQ(hit.get(), back.get());
}

TEST(UIViewLayout, AutoresizingFollowsTheSuperviewsBounds)
{
    struct Case {
        unsigned long mask;
        CGRect expected; // after the superview goes from 100 × 100 to 200 × 150
    };
    const Case cases[] = {
        { UIViewAutoresizingNone, CGRectMake(10, 20, 30, 40) },
        { UIViewAutoresizingFlexibleWidth, CGRectMake(10, 20, 130, 40) },
        { UIViewAutoresizingFlexibleLeftMargin, CGRectMake(110, 20, 30, 40) },
        { UIViewAutoresizingFlexibleHeight | UIViewAutoresizingFlexibleTopMargin,
            CGRectMake(10, 20 + 50.0 / 3, 30, 40 + 100.0 / 3) },
        // Two flexible parts share in proportion to their lengths: margin 60 and width 30.
        { UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleWidth,
            CGRectMake(10, 20, 30 + 100.0 / 3, 40) },
        { UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
            CGRectMake(10 + 100.0 / 7, 20, 30, 40) },
    };
    for (const auto& c : cases) {
        auto parent = rt::make<UIView>(CGRectMake(0, 0, 100, 100));
        auto child = rt::make<UIView>(CGRectMake(10, 20, 30, 40));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(CGRectMake(0, 0, 200, 150));
        expectRectNear(child->frame(), c.expected);
    }

    auto parent = rt::make<UIView>(CGRectMake(0, 0, 100, 100));
    auto child = rt::make<UIView>(CGRectMake(10, 20, 30, 40));
    child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent->addSubview(child);
    parent->setAutoresizesSubviews(false);
    parent->setBounds(CGRectMake(0, 0, 300, 100));
    EXPECT_EQ(child->frame(), CGRectMake(10, 20, 30, 40));
}

TEST(UIViewLayout, LaysOutOncePerRequestAndOnTheNextTurnInAWindow)
{
    dsp::VirtualClockScope clock;
    auto view = rt::make<RecordingView>();
    view->setFrame(CGRectMake(0, 0, 10, 10));
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);
    view->setFrame(CGRectMake(5, 5, 10, 10)); // moving does not need a layout
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);
    view->setFrame(CGRectMake(5, 5, 20, 10));
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 2);

    // Outside a window nothing lays out by itself.
    view->setNeedsLayout();
    dsp::runUntilIdle();
    EXPECT_EQ(view->layouts, 2);

    auto window = makeWindow(CGRectMake(0, 0, 100, 100));
    window->addSubview(view);
    dsp::runUntilIdle();
    EXPECT_EQ(view->layouts, 3);
    view->setNeedsLayout();
    view->setNeedsLayout();
    dsp::runUntilIdle();
    EXPECT_EQ(view->layouts, 4);
}

// The main loop lays each waiting window out once a turn, however many of its views wait: a view
// that asks again after the pass went by it waits for the next turn instead of a second pass in
// this one. A second waiting window is laid out in the same turn.
TEST(UIViewLayout, ARequestDuringTheMainLoopsPassIsLaidOutInALaterTurn)
{
    dsp::VirtualClockScope clock;
    auto window = makeWindow(CGRectMake(0, 0, 100, 100));
    auto other = makeWindow(CGRectMake(0, 0, 50, 50));
    auto first = rt::make<RecordingView>();
    auto second = rt::make<HookedLayoutView>();
    auto elsewhere = rt::make<RecordingView>();
    window->addSubview(first);
    window->addSubview(second);
    other->addSubview(elsewhere);
    dsp::runUntilIdle();
    int firstLayouts = first->layouts;
    int elsewhereLayouts = elsewhere->layouts;

    bool asked = false;
    second->onLayout = [&] {
        if (!std::exchange(asked, true))
            first->setNeedsLayout();
    };
    // Both views of `window` wait, `first` ahead of `second` in the queue and in the tree.
    first->setNeedsLayout();
    second->setNeedsLayout();
    elsewhere->setNeedsLayout();

    ASSERT_TRUE(dsp::runOnce());
    EXPECT_TRUE(asked);
    EXPECT_FALSE(second->needsLayout());
    EXPECT_EQ(elsewhere->layouts, elsewhereLayouts + 1);
    // A second pass over `window` in this turn would have laid `first` out again already.
    EXPECT_TRUE(first->needsLayout());
    EXPECT_EQ(first->layouts, firstLayouts + 1);

    ASSERT_TRUE(dsp::runOnce());
    EXPECT_FALSE(first->needsLayout());
    EXPECT_EQ(first->layouts, firstLayouts + 2);
    EXPECT_EQ(elsewhere->layouts, elsewhereLayouts + 1);
}

TEST(UIViewTree, OrdersSubviewsAndTellsViewsAboutTheirSuperviewAndWindow)
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 100, 100));
    auto a = rt::make<UIView>();
    auto b = rt::make<UIView>();
    auto c = rt::make<UIView>();
    root->addSubview(a);
    root->insertSubviewAtIndex(b, 0);
    root->insertSubviewAboveSubview(c, b);
    auto order = [&] {
        std::string out;
        for (auto& v : root->subviews())
            out += v == a ? "a" : v == b ? "b" : "c";
        return out;
    };
    EXPECT_EQ(order(), "bca");
    root->bringSubviewToFront(b);
    EXPECT_EQ(order(), "cab");
    root->sendSubviewToBack(a);
    EXPECT_EQ(order(), "acb");
    root->insertSubviewBelowSubview(b, a);
    EXPECT_EQ(order(), "bac");
    root->insertSubviewAtIndex(c, 99);
    EXPECT_EQ(order(), "bac");
    root->bringSubviewToFront(rt::make<UIView>()); // not a subview: nothing happens
    EXPECT_EQ(order(), "bac");
    c->setTag(7);
    EXPECT_EQ(root->viewWithTag(7).get(), c.get());
    EXPECT_FALSE(root->viewWithTag(8));

    auto window = makeWindow(CGRectMake(0, 0, 100, 100));
    auto parent = rt::make<RecordingView>();
    auto child = rt::make<RecordingView>();
    parent->addSubview(child);
    parent->calls.clear();
    child->calls.clear();
    EXPECT_FALSE(child->window());

    window->addSubview(parent);
    EXPECT_EQ(child->window().get(), window.get());
    EXPECT_EQ(window->window().get(), window.get());
    EXPECT_EQ(parent->calls,
        (std::vector<std::string> {
            "willMoveToSuperview", "willMoveToWindow", "didMoveToSuperview", "didMoveToWindow" }));
    EXPECT_EQ(child->calls, (std::vector<std::string> { "willMoveToWindow", "didMoveToWindow" }));

    parent->calls.clear();
    child->calls.clear();
    child->removeFromSuperview();
    EXPECT_EQ(parent->calls, (std::vector<std::string> { "willRemoveSubview" }));
    EXPECT_EQ(child->calls,
        (std::vector<std::string> { "willMoveToSuperview:nil", "willMoveToWindow:nil", "didMoveToSuperview",
            "didMoveToWindow:nil" }));
    EXPECT_FALSE(child->window());
}

TEST(UIViewTraits, StyleAndSafeAreaComeFromAncestors)
{
    auto window = makeWindow(CGRectMake(0, 0, 375, 812), UIEdgeInsetsMake(44, 0, 34, 0));
    auto content = rt::make<UIView>(CGRectMake(0, 20, 375, 792));
    auto bar = rt::make<UIView>(CGRectMake(0, 742, 375, 50));
    window->addSubview(content);
    content->addSubview(bar);
    EXPECT_EQ(content->safeAreaInsets(), UIEdgeInsetsMake(24, 0, 34, 0));
    // The bar ends at 812 in the window: its bottom 34 points are unsafe, its top is clear.
    EXPECT_EQ(bar->safeAreaInsets(), UIEdgeInsetsMake(0, 0, 34, 0));
    EXPECT_EQ(rt::make<UIView>()->safeAreaInsets(), UIEdgeInsets {});

    EXPECT_EQ(bar->userInterfaceStyle(), UIUserInterfaceStyleLight);
    content->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
    EXPECT_EQ(bar->userInterfaceStyle(), UIUserInterfaceStyleDark);
    bar->setOverrideUserInterfaceStyle(UIUserInterfaceStyleLight);
    EXPECT_EQ(rt::send<long>(bar, rt::sel("userInterfaceStyle")), UIUserInterfaceStyleLight);
    bar->setOverrideUserInterfaceStyle(42); // not a style: unspecified
    EXPECT_EQ(bar->overrideUserInterfaceStyle(), UIUserInterfaceStyleUnspecified);
    UIScreen::resetForTests();
}

TEST(UIViewLayer, MirrorsTheViewsAlphaAndClipping)
{
    auto view = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    view->setAlpha(1.5);
    EXPECT_EQ(view->alpha(), 1);
    view->setAlpha(0.25);
    EXPECT_FLOAT_EQ(view->layer()->opacity(), 0.25f);
    view->setClipsToBounds(true);
    EXPECT_TRUE(view->layer()->masksToBounds());
    EXPECT_EQ(view->layer()->delegate().get(), view.get());
    auto layer = rt::send<rt::Ref<CALayer>>(view, rt::sel("layer"));
    rt::send<void>(layer, rt::sel("setCornerRadius:"), 6.0);
    EXPECT_EQ(view->layer()->cornerRadius(), 6);
    view->layer()->setCornerRadius(-3);
    EXPECT_EQ(view->layer()->cornerRadius(), 0);
}

} // namespace
