// The frame shorthands and the selection bounce every picker page uses.
#include "picker/UIViewJZLayout.h"

#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIViewAnimationRecorder.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

TEST(UIViewJZLayoutShorthands, EachWriterChangesOneQuantityAndKeepsTheRest)
{
    auto view = rt::make<UIView>(CGRectMake(10, 20, 40, 30));
    UIViewJZLayout::setJzqp_right(view.get(), 100);
    EXPECT_EQ(view->frame(), CGRectMake(60, 20, 40, 30)) << "the width stays";
    UIViewJZLayout::setJzqp_bottom(view.get(), 100);
    EXPECT_EQ(view->frame(), CGRectMake(60, 70, 40, 30));
    UIViewJZLayout::setJzqp_centerY(view.get(), 10);
    EXPECT_EQ(view->center(), CGPointMake(80, 10)) << "the x of the centre stays";
    UIViewJZLayout::setJzqp_centerX(view.get(), 30);
    EXPECT_EQ(view->center(), CGPointMake(30, 10));
    UIViewJZLayout::setJzqp_size(view.get(), CGSizeMake(20, 10));
    EXPECT_EQ(UIViewJZLayout::jzqp_origin(view.get()), CGPointMake(10, -5));
    UIViewJZLayout::setJzqp_origin(view.get(), CGPointMake(1, 2));
    UIViewJZLayout::setJzqp_width(view.get(), 7.5);
    UIViewJZLayout::setJzqp_height(view.get(), 8);
    UIViewJZLayout::setJzqp_left(view.get(), 3);
    UIViewJZLayout::setJzqp_top(view.get(), 4);
    EXPECT_EQ(view->frame(), CGRectMake(3, 4, 7.5, 8));
    EXPECT_EQ(UIViewJZLayout::jzqp_right(view.get()), 10.5);
    EXPECT_EQ(UIViewJZLayout::jzqp_bottom(view.get()), 12);

    // Through the runtime, as every view answers them (the width and height as floats).
    rt::send<void>(view, rt::sel("setJzqp_width:"), 120.25);
    EXPECT_EQ(rt::send<float>(view, rt::sel("jzqp_width")), 120.25f);
    EXPECT_EQ(rt::send<double>(view, rt::sel("jzqp_right")), 123.25);
    EXPECT_EQ(rt::send<CGSize>(view, rt::sel("jzqp_size")), CGSizeMake(120.25, 8));

    // No view: zero answers, nothing done.
    EXPECT_EQ(UIViewJZLayout::jzqp_centerX(nullptr), 0);
    UIViewJZLayout::setJzqp_right(nullptr, 5);
}

TEST(UIViewJZLayoutBounce, ThreeChainedScaleStepsFromTheCurrentStateForEitherType)
{
    dsp::VirtualClockScope clock;
    UIViewAnimationRecorder::clear();
    struct Case {
        long type;
        double first, second;
    };
    for (Case c : { Case { 0, 1.15, 0.92 }, Case { 1, 0.5, 1.15 }, Case { 7, 0.5, 1.15 } }) {
        auto mark = rt::make<UIView>(CGRectMake(0, 0, 24, 24));
        rt::send<void>(rt::Id(UIView::staticClass()), rt::sel("showOscillatoryAnimationWithLayer:type:"),
            rt::Id(mark->layer()), c.type);
        auto scale = [&] {
            return rt::dynamicCast<NSNumber>(mark->layer()->valueForKeyPath("transform.scale"))
                ->doubleValue();
        };
        EXPECT_NEAR(scale(), c.first, 1e-9) << c.type;
        dsp::advance(150ms);
        EXPECT_NEAR(scale(), c.second, 1e-9) << c.type;
        dsp::advance(150ms);
        EXPECT_NEAR(scale(), 1.0, 1e-9) << c.type;
        dsp::advance(100ms);
        auto records = UIViewAnimationRecorder::records();
        ASSERT_EQ(records.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(records[i].duration, i == 2 ? 0.1 : 0.15);
            EXPECT_TRUE(records[i].options & UIViewAnimationOptionBeginFromCurrentState);
            ASSERT_EQ(records[i].changes.size(), 1u);
            EXPECT_EQ(records[i].changes[0].keys, (std::vector<std::string> { "transform" }));
        }
        UIViewAnimationRecorder::clear();
    }

    // A missing layer does nothing; a mark that goes away ends the bounce.
    UIViewJZLayout::showOscillatoryAnimationWithLayer(nullptr, 0);
    EXPECT_TRUE(UIViewAnimationRecorder::records().empty());
    {
        auto mark = rt::make<UIView>(CGRectMake(0, 0, 24, 24));
        UIViewJZLayout::showOscillatoryAnimationWithLayer(mark->layer().get(), 0);
    }
    dsp::advance(1s);
    EXPECT_LE(UIViewAnimationRecorder::records().size(), 1u);
    UIViewAnimationRecorder::clear();
}
