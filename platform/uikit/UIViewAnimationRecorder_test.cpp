#include "platform/uikit/UIViewAnimationRecorder.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CALayer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class UIViewAnimationTest : public ::testing::Test {
protected:
    UIViewAnimationTest() { UIViewAnimationRecorder::clear(); }
    ~UIViewAnimationTest() override { UIViewAnimationRecorder::clear(); }

    dsp::VirtualClockScope m_clock;
    std::vector<std::string> m_log;
    std::function<void(bool)> note(std::string name)
    {
        return [this, name](bool finished) { m_log.push_back(name + (finished ? ":YES" : ":NO")); };
    }
};

TEST_F(UIViewAnimationTest, ModelTakesFinalValuesAndCompletionsRunWhenTheirTimeHasPassed)
{
    auto view = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    UIView::animateWithDuration(
        0.42, 0, UIViewAnimationOptionCurveEaseOut,
        [&] {
            view->setFrame(CGRectMake(50, 0, 10, 10));
            view->setAlpha(0.5);
        },
        note("slow"));
    UIView::animateWithDuration(
        0.1, [&] { view->setCenter(CGPointMake(1, 1)); }, note("fast"));
    UIView::animateWithDuration(
        0.1, 0.3, 0, [&] { view->setTransform(CGAffineTransformMakeScale(2, 2)); }, note("delayed"));
    EXPECT_EQ(view->alpha(), 0.5); // at once, as on the platform
    EXPECT_TRUE(m_log.empty());

    auto records = UIViewAnimationRecorder::records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].duration, 0.42);
    EXPECT_EQ(records[0].options, 0x20000u);
    ASSERT_EQ(records[0].changes.size(), 1u);
    EXPECT_EQ(records[0].changes[0].keys, (std::vector<std::string> { "frame", "alpha" }));
    EXPECT_EQ(records[0].changes[0].finalFrame, CGRectMake(50, 0, 10, 10));
    EXPECT_EQ(records[0].changes[0].finalAlpha, 0.5);
    EXPECT_EQ(records[2].delay, 0.3);
    EXPECT_TRUE(UIViewAnimationRecorder::isAnimating(*view));

    dsp::advance(99ms);
    EXPECT_TRUE(m_log.empty());
    dsp::advance(1ms);
    EXPECT_EQ(m_log, (std::vector<std::string> { "fast:YES" }));
    dsp::advance(300ms); // 0.4 s: the delayed one ends
    dsp::advance(20ms);
    EXPECT_EQ(m_log, (std::vector<std::string> { "fast:YES", "delayed:YES", "slow:YES" }));
    EXPECT_FALSE(UIViewAnimationRecorder::isAnimating(*view));
    EXPECT_EQ(UIViewAnimationRecorder::records()[0].state, UIViewAnimationState::Finished);
}

TEST_F(UIViewAnimationTest, RemovingALayersAnimationsEndsThemUnfinished)
{
    auto a = rt::make<UIView>();
    auto b = rt::make<UIView>();
    UIView::animateWithDuration(
        1.0, [&] { a->setAlpha(0); }, note("a"));
    UIView::animateWithDuration(
        1.0,
        [&] {
            a->setAlpha(0.5);
            b->setAlpha(0.5);
        },
        note("ab"));

    a->layer()->removeAllAnimations();
    EXPECT_TRUE(m_log.empty()); // not from inside the call
    dsp::runUntilIdle();
    // "ab" still animates b, so it ends at its time, but not as finished.
    EXPECT_EQ(m_log, (std::vector<std::string> { "a:NO" }));
    dsp::advance(1s);
    EXPECT_EQ(m_log, (std::vector<std::string> { "a:NO", "ab:NO" }));

    // Once ended, removing again reports nothing more.
    a->layer()->removeAllAnimations();
    dsp::advance(1s);
    EXPECT_EQ(m_log.size(), 2u);
}

TEST_F(UIViewAnimationTest, BlocksWithoutChangesAndChangesWithoutAnimation)
{
    auto view = rt::make<UIView>();
    UIView::animateWithDuration(
        0.5, [] {}, note("empty"));
    dsp::runUntilIdle();
    EXPECT_EQ(m_log, (std::vector<std::string> { "empty:YES" }));

    UIView::animateWithDuration(
        0.5,
        [&] {
            UIView::performWithoutAnimation([&] {
                EXPECT_FALSE(UIView::areAnimationsEnabled());
                view->setAlpha(0.3);
            });
        },
        note("suppressed"));
    EXPECT_TRUE(UIView::areAnimationsEnabled());
    EXPECT_TRUE(UIViewAnimationRecorder::records().back().changes.empty());
    dsp::runUntilIdle();
    EXPECT_EQ(m_log.back(), "suppressed:YES");

    // Nested blocks record into the innermost; each keeps its own time.
    UIView::animateWithDuration(
        0.2,
        [&] {
            UIView::animateWithDuration(
                0.1, [&] { view->setAlpha(1); }, note("inner"));
            view->setCenter(CGPointMake(3, 3));
        },
        note("outer"));
    auto records = UIViewAnimationRecorder::records();
    EXPECT_EQ(records[records.size() - 2].changes[0].keys, (std::vector<std::string> { "center" }));
    EXPECT_EQ(records.back().changes[0].keys, (std::vector<std::string> { "alpha" }));
    dsp::advance(200ms);
    EXPECT_EQ(m_log, (std::vector<std::string> { "empty:YES", "suppressed:YES", "inner:YES", "outer:YES" }));
}

TEST_F(UIViewAnimationTest, RuntimeCallersPassBlocks)
{
    auto view = rt::make<UIView>();
    bool finished = false;
    int calls = 0;
    auto animations = rt::Block::make([&] { view->setAlpha(0.1); });
    auto completion = rt::Block::make([&](bool done) {
        finished = done;
        ++calls;
    });
    rt::send<void>(UIView::staticClass(),
        rt::sel("animateWithDuration:delay:usingSpringWithDamping:initialSpringVelocity:options:animations:"
                "completion:"),
        0.25, 0.0, 1.0, 0.1, 0ul, animations, completion);
    rt::send<void>(UIView::staticClass(), rt::sel("animateWithDuration:animations:"), 0.25, animations);
    auto record = UIViewAnimationRecorder::records().front();
    EXPECT_TRUE(record.spring);
    EXPECT_EQ(record.springDamping, 1.0);
    EXPECT_EQ(record.springVelocity, 0.1);
    EXPECT_NEAR(view->alpha(), 0.1, 1e-6);
    dsp::advance(250ms);
    EXPECT_TRUE(finished);
    EXPECT_EQ(calls, 1);
}

TEST_F(UIViewAnimationTest, ClearCancelsPendingCompletions)
{
    auto view = rt::make<UIView>();
    UIView::animateWithDuration(
        0.1, [&] { view->setAlpha(0); }, note("dropped"));
    UIViewAnimationRecorder::clear();
    dsp::advance(1s);
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(UIViewAnimationRecorder::records().empty());
}

} // namespace
