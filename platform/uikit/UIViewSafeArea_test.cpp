#include "platform/uikit/UIView.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records each safe-area change with the insets it saw, and the layout passes after it; runs a
// hook from its layout.
class InsetsView : public UIView {
    RT_CLASS_NAMED(InsetsView, "SafeAreaTestInsetsView", UIView)
public:
    using UIView::UIView;
    std::vector<UIEdgeInsets> changes;
    std::vector<std::string> order;
    bool relayoutOnChange { false };
    std::function<void()> onLayout;

    void safeAreaInsetsDidChange() override
    {
        changes.push_back(safeAreaInsets());
        order.emplace_back("change");
        if (relayoutOnChange)
            setNeedsLayout();
    }

protected:
    void layoutSubviews() override
    {
        order.emplace_back("layout");
        if (onLayout)
            onLayout();
    }
};

} // namespace

RT_IMPLEMENT(InsetsView) { }

namespace {

class SafeAreaChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIScreen::setMainScreen({ 375, 812 }, 3, {});
        window = rt::make<UIWindow>(CGRectMake(0, 0, 375, 812));
        content = rt::make<InsetsView>(CGRectMake(0, 0, 375, 812));
        middle = rt::make<InsetsView>(CGRectMake(0, 300, 375, 100));
        bottom = rt::make<InsetsView>(CGRectMake(0, 762, 375, 50));
        window->addSubview(content);
        content->addSubview(middle);
        content->addSubview(bottom);
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        dsp::runUntilIdle();
        UIScreen::resetForTests();
    }

    void setScreenInsets(UIEdgeInsets insets) { UIScreen::setMainScreen({ 375, 812 }, 3, insets); }
    // A view new to the window has `expected` insets and heard of them once, or of none at all.
    static void expectInsetsHeardOnce(InsetsView& view, UIEdgeInsets expected)
    {
        EXPECT_EQ(view.safeAreaInsets(), expected);
        if (expected == UIEdgeInsets {})
            EXPECT_TRUE(view.changes.empty());
        else
            EXPECT_EQ(view.changes, std::vector<UIEdgeInsets>({ expected }));
    }

    rt::Ref<UIWindow> window;
    rt::Ref<InsetsView> content;
    rt::Ref<InsetsView> middle;
    rt::Ref<InsetsView> bottom;
};

TEST_F(SafeAreaChange, AWindowInsetChangeReachesTheViewsItCoversOncePerChange)
{
    // Without insets in the window nothing has changed.
    EXPECT_TRUE(content->changes.empty());
    EXPECT_TRUE(bottom->changes.empty());

    setScreenInsets({ 44, 0, 34, 0 });
    window->layoutIfNeeded();
    window->layoutIfNeeded(); // a pass that finds the same insets says nothing
    EXPECT_EQ(content->changes, std::vector<UIEdgeInsets>({ { 44, 0, 34, 0 } }));
    EXPECT_EQ(bottom->changes, std::vector<UIEdgeInsets>({ { 0, 0, 34, 0 } }));
    EXPECT_TRUE(middle->changes.empty()); // clear of both insets

    // A frame that moves a view into the unsafe strip is a change of its own.
    middle->setFrame(CGRectMake(0, 0, 375, 100));
    window->layoutIfNeeded();
    EXPECT_EQ(middle->changes, std::vector<UIEdgeInsets>({ { 44, 0, 0, 0 } }));

    // Insets gone: a change again, to none.
    setScreenInsets({});
    window->layoutIfNeeded();
    EXPECT_EQ(bottom->changes, std::vector<UIEdgeInsets>({ { 0, 0, 34, 0 }, {} }));
    EXPECT_EQ(content->changes.size(), 2u);
}

TEST_F(SafeAreaChange, APassFromASubviewAndTheMainLoopsPassBothSeeTheChange)
{
    setScreenInsets({ 44, 0, 34, 0 });
    bottom->layoutIfNeeded(); // a pass started below the window still reads the window's insets
    EXPECT_EQ(bottom->changes, std::vector<UIEdgeInsets>({ { 0, 0, 34, 0 } }));
    EXPECT_TRUE(content->changes.empty());

    content->setNeedsLayout();
    dsp::runUntilIdle();
    EXPECT_EQ(content->changes.size(), 1u);
    EXPECT_EQ(bottom->changes.size(), 1u);
}

TEST_F(SafeAreaChange, TheChangeComesBeforeTheViewsOwnLayoutInTheSamePass)
{
    content->order.clear();
    content->relayoutOnChange = true;
    setScreenInsets({ 44, 0, 34, 0 });
    window->layoutIfNeeded();
    EXPECT_EQ(content->order, (std::vector<std::string> { "change", "layout" }));
}

TEST_F(SafeAreaChange, AViewLeavingItsWindowForgetsItsInsets)
{
    setScreenInsets({ 44, 0, 34, 0 });
    window->layoutIfNeeded();
    ASSERT_EQ(bottom->changes.size(), 1u);

    bottom->removeFromSuperview();
    bottom->layoutIfNeeded(); // outside a window: no insets and nothing said
    EXPECT_EQ(bottom->changes.size(), 1u);

    // Back in a window with the same insets it hears them again, as a view new to it would.
    content->addSubview(bottom);
    window->layoutIfNeeded();
    EXPECT_EQ(bottom->changes, std::vector<UIEdgeInsets>({ { 0, 0, 34, 0 }, { 0, 0, 34, 0 } }));

    // A view moved between views of the same window keeps what it had.
    middle->addSubview(bottom);
    bottom->setFrame(CGRectMake(0, 462, 375, 50)); // still the window's bottom 50 points
    window->layoutIfNeeded();
    EXPECT_EQ(bottom->changes.size(), 2u);
}

} // namespace

namespace {

// A scrolled or transformed ancestor moves its subviews' insets as the views' own geometry says,
// whether the pass starts at the window or below it.
TEST_F(SafeAreaChange, InsetsFollowScrolledAndTransformedAncestors)
{
    struct Case {
        const char* name;
        CGPoint scrolledTo; // the holder's bounds origin
        CGAffineTransform transform; // the holder's transform
        CGRect frame; // the view's frame in the holder
        UIEdgeInsets expected;
    };
    const Case cases[] = {
        { "scrolled into the bottom strip", { 0, 300 }, {}, CGRectMake(0, 1012, 375, 100), { 0, 0, 34, 0 } },
        { "scrolled clear of both strips", { 0, 300 }, {}, CGRectMake(0, 700, 375, 100), {} },
        { "scrolled up under the top strip", { 0, -30 }, {}, CGRectMake(0, 0, 375, 100), { 14, 0, 0, 0 } },
        { "sideways scroll keeps the depth", { 200, 0 }, {}, CGRectMake(200, 0, 375, 60), { 44, 0, 0, 0 } },
        { "halved about the centre", {}, CGAffineTransformMakeScale(0.5, 0.5), CGRectMake(0, 0, 375, 100),
            {} },
        { "doubled about the centre", {}, CGAffineTransformMakeScale(2, 2), CGRectMake(0, 560, 375, 40),
            { 0, 187.5, 16, 187.5 } },
        { "upside down", {}, CGAffineTransformMakeScale(1, -1), CGRectMake(0, 0, 375, 100), { 0, 0, 34, 0 } },
    };
    setScreenInsets({ 44, 0, 34, 0 });
    for (bool fromBelow : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fromBelow ? ", pass from the holder" : ""));
            auto holder = rt::make<InsetsView>(CGRectMake(0, 0, 375, 812));
            auto deep = rt::make<InsetsView>(CGRectMake(0, 0, 375, 812));
            auto view = rt::make<InsetsView>(c.frame);
            holder->setBounds({ c.scrolledTo, CGSizeMake(375, 812) });
            holder->setTransform(c.transform);
            content->addSubview(holder);
            holder->addSubview(deep);
            deep->addSubview(view);
            if (fromBelow)
                holder->layoutIfNeeded();
            else
                window->layoutIfNeeded();
            expectInsetsHeardOnce(*view, c.expected);
            holder->removeFromSuperview();
        }
    }
}

// Layout code that scrolls an ancestor or moves a view elsewhere: the views laid out after it are
// measured where they are then, and the next pass, finding nothing new, says nothing.
TEST_F(SafeAreaChange, MovesMadeByLayoutCodeReachTheViewsLaidOutAfterThem)
{
    struct Views {
        InsetsView& holder;
        InsetsView& deep;
        InsetsView& view;
        InsetsView& bottom;
    };
    struct Case {
        const char* name;
        CGRect frame; // the view's frame in `deep`
        std::function<void(Views&)> holderLayout;
        std::function<void(Views&)> deepLayout;
        UIEdgeInsets expected;
    };
    auto scrollHolder = [](Views& v) { v.holder.setBounds(CGRectMake(0, 300, 375, 812)); };
    const Case cases[] = {
        { "the holder scrolls itself", CGRectMake(0, 1012, 375, 100), scrollHolder, nullptr,
            { 0, 0, 34, 0 } },
        { "a view scrolls an ancestor two levels up", CGRectMake(0, 1012, 375, 100), nullptr, scrollHolder,
            { 0, 0, 34, 0 } },
        { "a view scrolls an ancestor clear of the strip", CGRectMake(0, 700, 375, 100), nullptr,
            scrollHolder, {} },
        { "a view moves itself into the bottom strip", CGRectMake(0, 0, 375, 50), nullptr,
            [](Views& v) {
                v.bottom.addSubview(rt::Ref<UIView>(&v.deep));
                v.deep.setFrame(CGRectMake(0, 0, 375, 50));
            },
            { 0, 0, 34, 0 } },
        { "a view takes itself out of the window", CGRectMake(0, 0, 375, 100), nullptr,
            [](Views& v) { v.deep.removeFromSuperview(); }, {} },
    };
    setScreenInsets({ 44, 0, 34, 0 });
    window->layoutIfNeeded();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = rt::make<InsetsView>(CGRectMake(0, 0, 375, 812));
        auto deep = rt::make<InsetsView>(CGRectMake(0, 0, 375, 812));
        auto view = rt::make<InsetsView>(c.frame);
        Views views { *holder, *deep, *view, *bottom };
        auto once = [&views](const std::function<void(Views&)>& hook) -> std::function<void()> {
            if (!hook)
                return nullptr;
            return [&views, hook, done = false]() mutable {
                if (!std::exchange(done, true))
                    hook(views);
            };
        };
        holder->onLayout = once(c.holderLayout);
        deep->onLayout = once(c.deepLayout);
        content->addSubview(holder);
        holder->addSubview(deep);
        deep->addSubview(view);
        holder->setNeedsLayout();
        deep->setNeedsLayout();
        window->layoutIfNeeded();
        expectInsetsHeardOnce(*view, c.expected);
        auto changes = view->changes;
        window->layoutIfNeeded();
        EXPECT_EQ(view->changes, changes);
        deep->removeFromSuperview();
        holder->removeFromSuperview();
    }
}

} // namespace
