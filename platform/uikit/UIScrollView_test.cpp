#include "platform/uikit/UIScrollView.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UILabel.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Logs the delegate messages with the values they came with.
class ScrollLog final : public rt::Object {
    RT_CLASS_NAMED(ScrollLog, "ScrollTestDelegate", rt::Object)
public:
    std::vector<std::string> log;
    rt::Ref<UIView> zoomed;
    bool logScrolls { true };

    void didScroll(UIScrollView*)
    {
        if (logScrolls && (log.empty() || log.back() != "scroll"))
            log.push_back("scroll");
    }
    void willBeginDragging(UIScrollView*) { log.push_back("willBeginDragging"); }
    void didEndDragging(UIScrollView*, bool decelerate)
    {
        log.push_back(std::string("didEndDragging:") + (decelerate ? "YES" : "NO"));
    }
    void willBeginDecelerating(UIScrollView*) { log.push_back("willBeginDecelerating"); }
    void didEndDecelerating(UIScrollView*) { log.push_back("didEndDecelerating"); }
    void didEndScrollingAnimation(UIScrollView*) { log.push_back("didEndScrollingAnimation"); }
    rt::Ref<UIView> viewForZooming(UIScrollView*) { return zoomed; }
    void willBeginZooming(UIScrollView*, UIView* view)
    {
        log.push_back(std::string("willBeginZooming") + (view == zoomed.get() ? "" : ":other"));
    }
    void didZoom(UIScrollView* scroll)
    {
        log.push_back("didZoom:" + std::to_string(int(std::lround(scroll->zoomScale() * 100))));
    }
    void didEndZooming(UIScrollView*, UIView*, double scale)
    {
        log.push_back("didEndZooming:" + std::to_string(int(std::lround(scale * 100))));
    }
};

} // namespace

RT_IMPLEMENT(ScrollLog)
{
    cls.method<&ScrollLog::didScroll>("scrollViewDidScroll:");
    cls.method<&ScrollLog::willBeginDragging>("scrollViewWillBeginDragging:");
    cls.method<&ScrollLog::didEndDragging>("scrollViewDidEndDragging:willDecelerate:");
    cls.method<&ScrollLog::willBeginDecelerating>("scrollViewWillBeginDecelerating:");
    cls.method<&ScrollLog::didEndDecelerating>("scrollViewDidEndDecelerating:");
    cls.method<&ScrollLog::didEndScrollingAnimation>("scrollViewDidEndScrollingAnimation:");
    cls.method<&ScrollLog::viewForZooming>("viewForZoomingInScrollView:");
    cls.method<&ScrollLog::willBeginZooming>("scrollViewWillBeginZooming:withView:");
    cls.method<&ScrollLog::didZoom>("scrollViewDidZoom:");
    cls.method<&ScrollLog::didEndZooming>("scrollViewDidEndZooming:withView:atScale:");
}

namespace {

class ScrollViews : public ::testing::Test {
protected:
    dsp::VirtualClockScope m_clock;
    rt::Ref<UIView> root = rt::make<UIView>(CGRectMake(0, 0, 300, 300));
    rt::Ref<UIScrollView> scroll = rt::make<UIScrollView>(CGRectMake(0, 0, 200, 200));
    rt::Ref<ScrollLog> delegate = rt::make<ScrollLog>();
    rt::Ref<UIView> content = rt::make<UIView>(CGRectMake(0, 0, 400, 400));

    void SetUp() override
    {
        root->addSubview(scroll);
        scroll->addSubview(content);
        scroll->setContentSize(CGSizeMake(400, 400));
        scroll->setDelegate(delegate);
        delegate->zoomed = content;
    }
};

TEST_F(ScrollViews, PinchZoomsTheZoomViewWithTheDelegateInOrder)
{
    scroll->setMinimumZoomScale(0.5);
    scroll->setMaximumZoomScale(3);
    ASSERT_TRUE(scroll->pinchGestureRecognizer());
    ui::TouchDriver hand(*root);
    auto fingers = hand.down({ { 75, 100 }, { 125, 100 } });
    hand.wait(0.05);
    hand.move({ { fingers[0], { 62.5, 100 } }, { fingers[1], { 137.5, 100 } } });
    EXPECT_TRUE(scroll->isZooming());
    hand.wait(0.05);
    hand.move({ { fingers[0], { 50, 100 } }, { fingers[1], { 150, 100 } } });
    hand.up(fingers);
    EXPECT_FALSE(scroll->isZooming());
    EXPECT_EQ(delegate->log,
        (std::vector<std::string> {
            "willBeginZooming", "didZoom:150", "scroll", "didZoom:200", "scroll", "didEndZooming:200" }));
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(content->transform(), CGAffineTransformMakeScale(2, 2));
    EXPECT_EQ(content->frame(), CGRectMake(0, 0, 800, 800));
    EXPECT_EQ(scroll->contentSize(), CGSizeMake(800, 800));
    // The content point under the fingers (100, 100) stays under them.
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(100, 100));

    // Programmatic zooms clamp to the limits and only report the zoom and the scroll.
    delegate->log.clear();
    scroll->setZoomScale(10);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3);
    scroll->setZoomScale(0.1);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 0.5);
    EXPECT_EQ(scroll->contentSize(), CGSizeMake(200, 200));
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 0));
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "didZoom:300", "scroll", "didZoom:50", "scroll" }));
    // A new minimum takes effect when the scale is set to itself.
    scroll->setMinimumZoomScale(1);
    scroll->setZoomScale(scroll->zoomScale());
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1);
}

TEST_F(ScrollViews, ZoomToRectFillsTheBoundsAndAnimatesTheEnd)
{
    scroll->setMaximumZoomScale(4);
    scroll->zoomToRect(CGRectMake(100, 100, 100, 50), true);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(200, 150));
    EXPECT_TRUE(scroll->isZooming());
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "willBeginZooming", "didZoom:200", "scroll" }));
    dsp::advance(std::chrono::milliseconds(300));
    EXPECT_EQ(delegate->log.back(), "didEndZooming:200");
    EXPECT_FALSE(scroll->isZooming());
    // Beyond the limit: clamped, and centred as far as the content allows.
    scroll->zoomToRect(CGRectMake(0, 0, 10, 10), false);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 4);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 0));
    // Without a zoom view nothing zooms.
    delegate->zoomed = nullptr;
    scroll->setZoomScale(1);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 4);
}

TEST_F(ScrollViews, DraggingMovesTheOffsetAndReportsInOrder)
{
    // A drag that rests before lifting: no deceleration.
    ui::TouchDriver rest(*root);
    auto one = rest.down({ 100, 150 });
    for (int y = 140; y >= 50; y -= 10) {
        rest.wait(0.05);
        rest.move(one, { 100, double(y) });
    }
    EXPECT_EQ(dsp::currentRunLoopMode(), dsp::kRunLoopTrackingMode)
        << "dragging runs the loop in tracking mode";
    rest.wait(0.2);
    rest.up(one);
    EXPECT_EQ(dsp::currentRunLoopMode(), dsp::kRunLoopDefaultMode);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 100));
    EXPECT_EQ(
        delegate->log, (std::vector<std::string> { "willBeginDragging", "scroll", "didEndDragging:NO" }));
    EXPECT_FALSE(scroll->isDragging());

    // A flick decelerates on the clock and stops inside the content.
    delegate->log.clear();
    ui::touchDrag(*root, { 100, 150 }, { 100, 100 }, 0.05, 3);
    EXPECT_TRUE(scroll->isDecelerating());
    EXPECT_EQ(delegate->log,
        (std::vector<std::string> {
            "willBeginDragging", "scroll", "didEndDragging:YES", "willBeginDecelerating" }));
    double before = scroll->contentOffset().y;
    dsp::advance(std::chrono::milliseconds(100));
    EXPECT_GT(scroll->contentOffset().y, before);
    dsp::advance(std::chrono::seconds(5));
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(dsp::currentRunLoopMode(), dsp::kRunLoopDefaultMode);
    EXPECT_EQ(delegate->log.back(), "didEndDecelerating");
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 200)) << "stopped at the end of the content";

    // Without bouncing a drag past the start stops there; with it the content follows halfway
    // and springs back.
    scroll->setContentOffset(CGPointMake(0, 0));
    scroll->setBounces(false);
    ui::touchDrag(*root, { 100, 50 }, { 100, 150 }, 1.0, 20);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 0));
    dsp::advance(std::chrono::seconds(1));
    scroll->setBounces(true);
    ui::TouchDriver hand(*root);
    auto finger = hand.down({ 100, 50 });
    for (int y = 60; y <= 150; y += 10) {
        hand.wait(0.05);
        hand.move(finger, { 100, double(y) });
    }
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, -50));
    hand.wait(0.2);
    hand.up(finger);
    EXPECT_TRUE(scroll->isDecelerating());
    dsp::advance(std::chrono::seconds(2));
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 0));
}

TEST_F(ScrollViews, PagingSettlesOnAPage)
{
    scroll->setPagingEnabled(true);
    scroll->setContentSize(CGSizeMake(600, 200));
    ui::touchDrag(*root, { 180, 100 }, { 60, 100 }, 1.0, 20);
    dsp::advance(std::chrono::seconds(2));
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(200, 0));
    // A short drag that rests before lifting falls back to the page it started on.
    ui::TouchDriver hand(*root);
    auto finger = hand.down({ 150, 100 });
    for (int x = 140; x >= 100; x -= 10) {
        hand.wait(0.05);
        hand.move(finger, { double(x), 100 });
    }
    hand.wait(0.2);
    hand.up(finger);
    dsp::advance(std::chrono::seconds(2));
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(200, 0));
    EXPECT_EQ(delegate->log.back(), "didEndDecelerating");
}

TEST_F(ScrollViews, ContentTouchesAndCancellation)
{
    // A drag that starts on a control does not scroll (controls keep their touches); one that
    // starts on plain content scrolls and cancels the content's touch.
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, 100, 100));
    content->addSubview(button);
    ui::touchDrag(*root, { 50, 90 }, { 50, 20 }, 1.0, 20);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 0));
    ui::touchDrag(*root, { 150, 150 }, { 150, 80 }, 1.0, 20);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 70));
    dsp::advance(std::chrono::seconds(2));

    // Nothing to scroll: the pan does not begin unless told to bounce.
    scroll->setContentOffset(CGPointMake(0, 0));
    scroll->setContentSize(CGSizeMake(200, 200));
    delegate->log.clear();
    ui::touchDrag(*root, { 150, 150 }, { 150, 80 }, 1.0, 20);
    EXPECT_TRUE(delegate->log.empty());
    scroll->setAlwaysBounceVertical(true);
    ui::touchDrag(*root, { 150, 150 }, { 150, 80 }, 1.0, 20);
    EXPECT_EQ(delegate->log.front(), "willBeginDragging");
    scroll->setScrollEnabled(false);
    delegate->log.clear();
    dsp::advance(std::chrono::seconds(2));
    delegate->log.clear();
    ui::touchDrag(*root, { 150, 150 }, { 150, 80 }, 1.0, 20);
    EXPECT_TRUE(delegate->log.empty());
}

TEST_F(ScrollViews, InsetsOffsetsAndScrollingToRectangles)
{
    scroll->setContentInset(UIEdgeInsetsMake(10, 0, 20, 0));
    EXPECT_EQ(scroll->minimumContentOffset(), CGPointMake(0, -10));
    EXPECT_EQ(scroll->maximumContentOffset(), CGPointMake(200, 220));
    scroll->scrollRectToVisible(CGRectMake(0, 300, 50, 50), false);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 150));
    scroll->scrollRectToVisible(CGRectMake(0, 160, 50, 50), false);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 150)) << "already visible";
    delegate->log.clear();
    scroll->setContentOffsetAnimated(CGPointMake(0, 20), true);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 20));
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "scroll" }));
    dsp::advance(std::chrono::milliseconds(300));
    EXPECT_EQ(delegate->log.back(), "didEndScrollingAnimation");
    EXPECT_EQ(scroll->bounds().origin, CGPointMake(0, 20));
}

// Key-value observers of a scroll view hear old and new values of a key for every change, whatever
// made it.
class ObservedScrollViews : public ScrollViews {
protected:
    void watch(const char* key)
    {
        m_observations.push_back(NSKeyValueObservation::observe(scroll.get(), key,
            NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld,
            [this](rt::Object*, NSDictionary* change) {
                heard.push_back({ change->objectForKey("old"), change->objectForKey("new") });
            }));
    }
    static CGPoint point(const rt::Id& value) { return rt::dynamicCast<NSValue>(value)->CGPointValue(); }
    static double number(const rt::Id& value) { return rt::dynamicCast<NSNumber>(value)->doubleValue(); }
    // The offsets heard ran from `from` to `to`, each notice starting where the one before ended.
    void expectChain(CGPoint from, CGPoint to)
    {
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(point(heard.front().first), from);
        EXPECT_EQ(point(heard.back().second), to);
        for (size_t i = 1; i < heard.size(); ++i)
            EXPECT_EQ(point(heard[i].first), point(heard[i - 1].second)) << "notice " << i;
    }
    // The zoom scales heard, as (old, new) pairs.
    std::vector<std::pair<double, double>> scales() const
    {
        std::vector<std::pair<double, double>> out;
        for (auto& [old, now] : heard)
            out.emplace_back(number(old), number(now));
        return out;
    }

    std::vector<std::pair<rt::Id, rt::Id>> heard;
    std::vector<rt::Ref<NSKeyValueObservation>> m_observations;
};

TEST_F(ObservedScrollViews, TheOffsetIsHeardWhateverMovesIt)
{
    watch("contentOffset");
    struct Case {
        const char* how;
        std::function<void()> move;
        CGPoint to;
        bool once; // one set, one notice
    };
    const Case cases[] = {
        { "code",
            [this] {
                scroll->setContentOffset({ 0, 50 });
            },
            { 0, 50 }, true },
        { "a message",
            [this] {
                rt::send<void>(scroll, rt::sel("setContentOffset:"), CGPoint { 0, 80 });
            },
            { 0, 80 }, true },
        { "key-value coding",
            [this] {
                setValueForKey(scroll.get(), NSValue::valueWithCGPoint({ 0, 30 }), "contentOffset");
            },
            { 0, 30 }, true },
        { "an animation",
            [this] {
                rt::send<void>(scroll, rt::sel("setContentOffset:animated:"), CGPoint { 0, 120 }, true);
                dsp::advance(std::chrono::seconds(1));
            },
            { 0, 120 }, true },
        { "a finger at rest before lifting",
            [this] {
                ui::TouchDriver hand(*root);
                auto finger = hand.down({ 100, 150 });
                for (int y = 140; y >= 100; y -= 10) {
                    hand.wait(0.05);
                    hand.move(finger, { 100, double(y) });
                }
                hand.wait(0.2);
                hand.up(finger);
            },
            { 0, 170 }, false },
        { "a flick and its deceleration",
            [this] {
                ui::touchDrag(*root, { 100, 100 }, { 100, 150 }, 0.05, 3);
                dsp::advance(std::chrono::seconds(5));
            },
            { 0, 0 }, false },
        { "scrolling a rectangle into view",
            [this] { scroll->scrollRectToVisible(CGRectMake(0, 300, 10, 10), false); }, { 0, 110 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        CGPoint from = scroll->contentOffset();
        heard.clear();
        c.move();
        EXPECT_EQ(scroll->contentOffset(), c.to);
        expectChain(from, c.to);
        if (c.once)
            EXPECT_EQ(heard.size(), 1u);
        else
            EXPECT_GT(heard.size(), 1u);
    }
}

TEST_F(ObservedScrollViews, TheZoomScaleIsHeardFromCodeMessagesAndFingers)
{
    scroll->setMinimumZoomScale(0.5);
    scroll->setMaximumZoomScale(3);
    watch("zoomScale");
    scroll->setZoomScale(2);
    rt::send<void>(scroll, rt::sel("setZoomScale:"), 1.5);
    rt::send<void>(scroll, rt::sel("setZoomScale:animated:"), 1.0, true);
    dsp::advance(std::chrono::seconds(1));
    EXPECT_EQ(scales(), (std::vector<std::pair<double, double>> { { 1, 2 }, { 2, 1.5 }, { 1.5, 1 } }));

    heard.clear();
    ui::TouchDriver hand(*root);
    auto fingers = hand.down({ { 75, 100 }, { 125, 100 } });
    hand.wait(0.05);
    hand.move({ { fingers[0], { 62.5, 100 } }, { fingers[1], { 137.5, 100 } } });
    hand.wait(0.05);
    hand.move({ { fingers[0], { 50, 100 } }, { fingers[1], { 150, 100 } } });
    hand.up(fingers);
    EXPECT_EQ(scales(), (std::vector<std::pair<double, double>> { { 1, 1.5 }, { 1.5, 2 } }));
}

} // namespace
