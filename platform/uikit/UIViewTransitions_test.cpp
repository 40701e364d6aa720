#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewAnimationRecorder.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class UIViewTransitionsTest : public ::testing::Test {
protected:
    void SetUp() override { UIViewAnimationRecorder::clear(); }
    void TearDown() override { UIViewAnimationRecorder::clear(); }
    dsp::VirtualClockScope m_clock;
};

TEST_F(UIViewTransitionsTest, ATransitionIsRecordedLikeAnAnimation)
{
    auto container = rt::make<UIView>(CGRectMake(0, 0, 100, 100));
    auto child = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    container->addSubview(child);
    std::vector<bool> heard;
    UIView::transitionWithView(
        container.get(), 0.3, UIViewAnimationOptionTransitionCrossDissolve, [&] { child->setAlpha(0.5); },
        [&](bool finished) { heard.push_back(finished); });
    auto records = UIViewAnimationRecorder::records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_DOUBLE_EQ(records[0].duration, 0.3);
    EXPECT_EQ(records[0].options, UIViewAnimationOptionTransitionCrossDissolve);
    ASSERT_EQ(records[0].changes.size(), 2u);
    EXPECT_EQ(records[0].changes[0].view.lock(), container);
    EXPECT_EQ(records[0].changes[0].keys, (std::vector<std::string> { "transition" }));
    EXPECT_EQ(records[0].changes[1].keys, (std::vector<std::string> { "alpha" }));
    dsp::advance(299ms);
    EXPECT_TRUE(heard.empty());
    dsp::advance(1ms);
    EXPECT_EQ(heard, (std::vector<bool> { true }));
}

TEST_F(UIViewTransitionsTest, FromViewToViewSwapsOrShowsAndHides)
{
    auto container = rt::make<UIView>(CGRectMake(0, 0, 100, 100));
    auto a = rt::make<UIView>(), b = rt::make<UIView>(), c = rt::make<UIView>();
    container->addSubview(a);
    container->addSubview(b);
    bool done = false;
    rt::send<void>(UIView::staticClass(), rt::sel("transitionFromView:toView:duration:options:completion:"),
        rt::Id(a), rt::Id(c), 0.5, (unsigned long)UIViewAnimationOptionTransitionFlipFromLeft,
        rt::Ref<rt::Block>());
    EXPECT_EQ(container->subviews(), (std::vector<rt::Ref<UIView>> { c, b })); // in its place
    EXPECT_FALSE(a->superview());

    b->setHidden(true);
    UIView::transitionFromView(c.get(), b.get(), 0.2,
        UIViewAnimationOptionShowHideTransitionViews | UIViewAnimationOptionTransitionCurlUp,
        [&](bool finished) { done = finished; });
    EXPECT_TRUE(c->isHidden());
    EXPECT_FALSE(b->isHidden());
    EXPECT_EQ(container->subviews().size(), 2u);
    auto records = UIViewAnimationRecorder::records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].changes.size(), 2u);
    dsp::advance(200ms);
    EXPECT_TRUE(done);
}

} // namespace
