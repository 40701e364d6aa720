#include "platform/uikit/UIToolbar.h"

#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

class BarListener final : public rt::Object {
    RT_CLASS(BarListener, rt::Object)
public:
    void tapped(UIBarButtonItem* item)
    {
        log.push_back(item->displayTitle() + " " + std::to_string(item->tag()));
    }
    std::vector<std::string> log;
};

RT_IMPLEMENT(BarListener)
{
    cls.method<&BarListener::tapped>("tapped:");
}

class BarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplication::resetForTests();
        m_window = rt::make<UIWindow>(CGRectMake(0, 0, 320, 200));
        m_window->makeKeyAndVisible();
        dsp::runUntilIdle();
    }
    void TearDown() override { UIApplication::resetForTests(); }
    // Taps the frontmost view with the label, as a finger would.
    rt::Ref<UIView> tapLabel(const std::string& label)
    {
        UIKitDriverTarget target;
        target.label = label;
        auto found = UIKitDriver::waitFor(target, std::chrono::seconds(1));
        if (!found)
            return nullptr;
        CGRect rect = UIKitDriver::visibleRect(*found.value());
        return ui::tap(*m_window,
            CGPointMake(rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2));
    }

    dsp::VirtualClockScope m_clock;
    rt::Ref<UIWindow> m_window;
};

TEST_F(BarsTest, AToolbarSharesItsRoomAmongFlexibleSpacesAndTapsReachTheTarget)
{
    auto listener = rt::make<BarListener>();
    auto toolbar = rt::make<UIToolbar>(CGRectMake(0, 156, 320, 44));
    auto cancel
        = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemCancel, listener, rt::sel("tapped:"));
    auto done = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemDone, listener, rt::sel("tapped:"));
    done->setTag(2);
    auto fixed = UIBarButtonItem::fixedSpace(30);
    auto custom = rt::make<UIView>(CGRectMake(0, 0, 20, 20));
    toolbar->setItems({ cancel, UIBarButtonItem::flexibleSpace(), UIBarButtonItem::itemWithCustomView(custom),
        fixed, UIBarButtonItem::flexibleSpace(), done });
    m_window->addSubview(toolbar);
    toolbar->layoutIfNeeded();

    CGRect cancelFrame = cancel->shownView()->frame();
    CGRect doneFrame = done->shownView()->frame();
    EXPECT_EQ(cancelFrame.origin.x, 16);
    EXPECT_EQ(doneFrame.origin.x + doneFrame.size.width, 320 - 16);
    // The custom view and the fixed space sit between two equal flexible spaces.
    double leftGap = custom->frame().origin.x - (cancelFrame.origin.x + cancelFrame.size.width);
    double rightGap = doneFrame.origin.x - (custom->frame().origin.x + 20 + 8 + 30);
    EXPECT_NEAR(leftGap, rightGap, 1);
    EXPECT_EQ(custom->frame().origin.y, 12); // centred in 44

    EXPECT_TRUE(tapLabel("Done"));
    done->setEnabled(false);
    tapLabel("Done");
    tapLabel("Cancel");
    EXPECT_EQ(listener->log, (std::vector<std::string> { "Done 2", "Cancel 0" }));
}

TEST_F(BarsTest, ANavigationBarShowsTheTopItemWithABackButtonTitledByTheOneBelow)
{
    auto bar = rt::make<UINavigationBar>(CGRectMake(0, 0, 320, 44));
    m_window->addSubview(bar);
    auto first = UINavigationItem::itemWithTitle("Albums");
    auto second = UINavigationItem::itemWithTitle("Photos");
    auto listener = rt::make<BarListener>();
    second->setRightBarButtonItem(
        UIBarButtonItem::itemWithTitle("Select", UIBarButtonItemStylePlain, listener, rt::sel("tapped:")));
    bar->setItems({ first });
    bar->pushNavigationItem(second, true);
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->topItem(), second);
    EXPECT_EQ(bar->backItem(), first);
    std::string shown = UIKitDriver::describe(bar.get());
    EXPECT_NE(shown.find("label=\"Albums\""), std::string::npos) << shown; // the back button
    EXPECT_NE(shown.find("label=\"Photos\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("label=\"Select\""), std::string::npos) << shown;
    EXPECT_TRUE(tapLabel("Select"));
    EXPECT_EQ(listener->log, (std::vector<std::string> { "Select 0" }));
    CGRect title = bar->titleLabel()->frame();
    EXPECT_NEAR(title.origin.x + title.size.width / 2, 160, 1);

    // A controller's item follows its title.
    auto controller = rt::make<UIViewController>();
    controller->setTitle("Settings");
    EXPECT_EQ(controller->navigationItem()->title(), "Settings");
    controller->setTitle("Options");
    EXPECT_EQ(controller->navigationItem()->title(), "Options");

    EXPECT_EQ(bar->popNavigationItem(true), second);
    EXPECT_FALSE(bar->popNavigationItem(true)); // the last item stays
    EXPECT_EQ(bar->titleLabel()->text(), "Albums");
}

} // namespace
