#include "platform/uikit/UIViewConstraints.h"

#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewAnimationRecorder.h"

#include <gtest/gtest.h>

namespace {

class ConstraintsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = rt::make<UIView>(CGRectMake(0, 0, 300, 200));
        m_button = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
        m_title = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
        m_root->addSubview(m_title); // placed before the button it depends on
        m_root->addSubview(m_button);
    }
    dsp::VirtualClockScope m_clock;
    rt::Ref<UIView> m_root;
    rt::Ref<UIView> m_button;
    rt::Ref<UIView> m_title;
};

TEST_F(ConstraintsTest, EdgesCentresAndSizesAreSolvedPerAxisInTheLayoutPass)
{
    UIViewMakeConstraints(*m_button, [&](ConstraintMaker& make) {
        make.right().equalTo(m_root.get()).inset(16);
        make.width().equalTo(60);
        make.height().equalTo(m_root.get()).multipliedBy(0.2);
        make.centerY().equalToSuperview();
    });
    UIViewMakeConstraints(*m_title, [&](ConstraintMaker& make) {
        make.left().equalTo(16);
        make.right().equalTo(m_button.get(), LayoutAttribute::Left).offset(-8);
        make.top().bottom().equalTo(m_button.get());
    });
    EXPECT_EQ(m_button->frame(), CGRectMake(0, 0, 10, 10)); // nothing until the layout pass
    m_root->layoutIfNeeded();
    EXPECT_EQ(m_button->frame(), CGRectMake(224, 80, 60, 40));
    EXPECT_EQ(m_title->frame(), CGRectMake(16, 80, 200, 40));

    // The superview changes size: the next pass follows.
    m_root->setFrame(CGRectMake(0, 0, 400, 100));
    m_root->setNeedsLayout();
    m_root->layoutIfNeeded();
    EXPECT_EQ(m_button->frame(), CGRectMake(324, 40, 60, 20));
    EXPECT_EQ(m_title->frame(), CGRectMake(16, 40, 300, 20));
}

TEST_F(ConstraintsTest, UpdateChangesConstantsRemakeStartsAfreshAndLabelsTakeTheirOwnSize)
{
    UIViewMakeConstraints(
        *m_button, [&](ConstraintMaker& make) { make.edges().equalTo(m_root.get()).inset(10); });
    m_root->layoutIfNeeded();
    EXPECT_EQ(m_button->frame(), CGRectMake(10, 10, 280, 180));
    UIViewUpdateConstraints(
        *m_button, [&](ConstraintMaker& make) { make.left().equalTo(m_root.get()).offset(50); });
    EXPECT_TRUE(m_root->needsLayout());
    m_root->layoutIfNeeded();
    EXPECT_EQ(m_button->frame(), CGRectMake(50, 10, 240, 180));
    EXPECT_EQ(UIViewConstraintsOf(*m_button).size(), 4u);

    auto label = rt::make<UILabel>();
    label->setText("Hello");
    m_root->addSubview(label);
    UIViewMakeConstraints(*label, [&](ConstraintMaker& make) { make.center().equalTo(m_root.get()); });
    UIViewRemakeConstraints(*m_button, [&](ConstraintMaker& make) {
        make.top().equalTo(label.get(), LayoutAttribute::Bottom);
        make.left().equalTo(label.get());
        make.size().equalTo(20);
    });
    m_root->layoutIfNeeded();
    EXPECT_EQ(label->frame().size, CGSizeMake(44, 20)); // its intrinsic size
    EXPECT_EQ(label->center(), CGPointMake(150, 100));
    EXPECT_EQ(m_button->frame(), CGRectMake(128, 110, 20, 20));
    EXPECT_EQ(UIViewConstraintsOf(*m_button).size(), 4u);
}

TEST_F(ConstraintsTest, ALayoutPassInsideAnAnimationIsRecorded)
{
    UIViewAnimationRecorder::clear();
    UIViewMakeConstraints(*m_button, [&](ConstraintMaker& make) {
        make.left().top().equalTo(0);
        make.size().equalTo(50);
    });
    m_root->layoutIfNeeded();
    UIView::animateWithDuration(0.3, [&] {
        UIViewUpdateConstraints(*m_button, [&](ConstraintMaker& make) { make.left().equalTo(100); });
        m_root->layoutIfNeeded();
    });
    auto records = UIViewAnimationRecorder::records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].changes.size(), 1u);
    EXPECT_EQ(records[0].changes[0].view.lock(), m_button);
    EXPECT_EQ(records[0].changes[0].finalFrame, CGRectMake(100, 0, 50, 50));
    UIViewAnimationRecorder::clear();

    // Items of a view that is gone are dropped with it.
    UIView* raw = m_button.get();
    m_button->removeFromSuperview();
    m_button = nullptr;
    (void)raw;
    m_root->setNeedsLayout();
    m_root->layoutIfNeeded();
}

} // namespace
