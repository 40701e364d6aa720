#include "platform/uikit/UIView.h"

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
