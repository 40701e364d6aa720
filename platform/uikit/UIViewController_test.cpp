#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Logs its view and parent callbacks as "<name> <callback>".
class Logged final : public UIViewController {
public:
    Logged(std::string name, std::vector<std::string>& log)
        : m_name { std::move(name) }
        , m_log { log }
    {
    }
    void viewDidLoad() override { add("load"); }
    void viewWillAppear(bool) override { add("will appear"); }
    void viewDidAppear(bool) override { add("did appear"); }
    void viewWillDisappear(bool) override { add("will disappear"); }
    void viewDidDisappear(bool) override { add("did disappear"); }
    void didMoveToParentViewController(UIViewController* parent) override
    {
        add(parent ? "moved in" : "moved out");
    }

private:
    void add(const char* what) { m_log.push_back(m_name + " " + what); }
    std::string m_name;
    std::vector<std::string>& m_log;
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override { UIApplication::resetForTests(); }
    void TearDown() override
    {
        dsp::runUntilIdle();
        UIApplication::resetForTests();
    }
    // What the log gained since the last call.
    std::vector<std::string> take() { return std::exchange(m_log, {}); }

    dsp::VirtualClockScope m_clock;
    std::vector<std::string> m_log;
};

TEST_F(ControllerTest, ViewLoadsOnceOnFirstUse)
{
    auto controller = rt::make<Logged>("a", m_log);
    EXPECT_FALSE(controller->isViewLoaded());
    auto view = controller->view();
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(view->frame().size, (CGSize { 375, 812 }));
    EXPECT_TRUE(rt::send<bool>(controller, rt::sel("isViewLoaded")));
    EXPECT_EQ(take(), (std::vector<std::string> { "a load" }));
}

TEST_F(ControllerTest, WindowMakesTheRootAppearWithDidInALaterTurn)
{
    auto root = rt::make<Logged>("root", m_log);
    auto window = rt::make<UIWindow>();
    window->setRootViewController(root);
    EXPECT_EQ(take(), (std::vector<std::string> { "root load" }));
    window->makeKeyAndVisible();
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), window);
    EXPECT_EQ(take(), (std::vector<std::string> { "root will appear" }));
    dsp::runUntilIdle();
    EXPECT_EQ(take(), (std::vector<std::string> { "root did appear" }));
    window->makeKeyAndVisible();
    dsp::runUntilIdle();
    EXPECT_TRUE(take().empty()) << "appearing twice calls nothing twice";

    auto next = rt::make<Logged>("next", m_log);
    window->setRootViewController(next);
    dsp::runUntilIdle();
    EXPECT_EQ(take(),
        (std::vector<std::string> { "root will disappear", "root did disappear", "next load",
            "next will appear", "next did appear" }));
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(ControllerTest, NavigationPushAndPopMoveTheAppearanceAndTheStack)
{
    auto first = rt::make<Logged>("first", m_log);
    auto navigation = UINavigationController::navigationControllerWithRootViewController(first);
    auto window = rt::make<UIWindow>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    dsp::runUntilIdle();
    EXPECT_EQ(take(),
        (std::vector<std::string> {
            "first moved in", "first load", "first will appear", "first did appear" }));

    auto second = rt::make<Logged>("second", m_log);
    bool pushed = false;
    navigation->pushViewController(second, true, [&] { pushed = true; });
    EXPECT_EQ(navigation->topViewController(), second);
    EXPECT_FALSE(pushed);
    dsp::runUntilIdle();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(take(),
        (std::vector<std::string> { "second load", "first will disappear", "second will appear",
            "first did disappear", "second did appear", "second moved in" }));
    auto& shown = navigation->view()->subviews();
    ASSERT_EQ(shown.size(), 2u) << "only the top controller's view stays, under the bar";
    EXPECT_EQ(shown[0], second->view());
    EXPECT_EQ(shown[1], navigation->navigationBar());
    EXPECT_THROW(navigation->pushViewController(second, false), rt::Exception);

    EXPECT_EQ(navigation->popViewController(false), second);
    dsp::runUntilIdle();
    EXPECT_EQ(take(),
        (std::vector<std::string> { "second will disappear", "first will appear", "second moved out",
            "second did disappear", "first did appear" }));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_FALSE(navigation->popViewController(false)) << "the root stays";
    EXPECT_FALSE(second->parentViewController());
}

TEST_F(ControllerTest, PresentAndDismissReachTheContextAndCallCompletionsLater)
{
    auto first = rt::make<Logged>("first", m_log);
    auto navigation = UINavigationController::navigationControllerWithRootViewController(first);
    auto window = rt::make<UIWindow>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    dsp::runUntilIdle();
    take();

    auto modal = rt::make<Logged>("modal", m_log);
    modal->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    int completions = 0;
    first->presentViewController(modal, true, [&] { ++completions; });
    EXPECT_EQ(navigation->presentedViewController(), modal);
    EXPECT_EQ(first->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), navigation) << "the outermost parent presents";
    EXPECT_EQ(completions, 0);
    dsp::runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(take(),
        (std::vector<std::string> { "modal load", "first will disappear", "modal will appear",
            "first did disappear", "modal did appear" }));

    // A second presentation on a busy context is refused without its completion.
    first->presentViewController(rt::make<UIViewController>(), false, [&] { ++completions; });
    dsp::runUntilIdle();
    EXPECT_EQ(completions, 1);

    modal->dismissViewController(true, [&] { ++completions; });
    dsp::runUntilIdle();
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_FALSE(modal->presentingViewController());
    EXPECT_FALSE(modal->view()->superview());
    EXPECT_EQ(take(),
        (std::vector<std::string> {
            "modal will disappear", "first will appear", "modal did disappear", "first did appear" }));
}

// What is presented while the presented controller is on its way out waits for it to go, then
// shows on the presenter that stays; taken back while it waits, it never shows.
TEST_F(ControllerTest, APresentationAskedDuringADismissalShowsOnceTheDismissedHasGone)
{
    auto root = rt::make<Logged>("root", m_log);
    auto window = rt::make<UIWindow>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    struct Case {
        const char* what;
        bool takenBack;
    };
    for (const Case& c : { Case { "shown", false }, Case { "taken back while it waits", true } }) {
        SCOPED_TRACE(c.what);
        auto leaving = rt::make<Logged>("leaving", m_log);
        leaving->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        root->presentViewController(leaving, false);
        dsp::runUntilIdle();
        take();

        auto next = rt::make<Logged>("next", m_log);
        next->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        std::vector<std::string> completions;
        leaving->dismissViewController(false, [&] { completions.push_back("dismissed"); });
        EXPECT_TRUE(leaving->isBeingDismissed());
        root->presentViewController(next, false, [&] { completions.push_back("presented"); });
        EXPECT_EQ(root->presentedViewController(), leaving);
        EXPECT_FALSE(next->presentingViewController());
        EXPECT_TRUE(next->isWaitingToBePresented());
        EXPECT_THROW(root->presentViewController(next, false), rt::Exception) << "it waits already";
        if (c.takenBack)
            next->dismissViewController(false, [&] { completions.push_back("taken back"); });
        dsp::runUntilIdle();
        EXPECT_FALSE(leaving->isBeingDismissed());
        EXPECT_FALSE(next->isWaitingToBePresented());
        EXPECT_FALSE(leaving->view()->superview());
        if (c.takenBack) {
            EXPECT_EQ(completions, (std::vector<std::string> { "dismissed", "taken back" }));
            EXPECT_FALSE(root->presentedViewController());
            EXPECT_FALSE(next->isViewLoaded());
            continue;
        }
        EXPECT_EQ(completions, (std::vector<std::string> { "dismissed", "presented" }));
        EXPECT_EQ(root->presentedViewController(), next);
        EXPECT_EQ(next->presentingViewController(), root);
        EXPECT_EQ(next->view()->superview(), window);
        EXPECT_EQ(take(),
            (std::vector<std::string> { "leaving will disappear", "root will appear", "leaving did disappear",
                "root did appear", "next load", "root will disappear", "next will appear",
                "root did disappear", "next did appear" }));
        next->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(ControllerTest, ASheetLeavesThePresenterOnScreen)
{
    auto root = rt::make<Logged>("root", m_log);
    auto window = rt::make<UIWindow>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    dsp::runUntilIdle();
    take();
    auto sheet = rt::make<Logged>("sheet", m_log);
    root->presentViewController(sheet, false);
    dsp::runUntilIdle();
    EXPECT_EQ(take(), (std::vector<std::string> { "sheet load", "sheet will appear", "sheet did appear" }));
    EXPECT_TRUE(root->isVisible());
}

TEST_F(ControllerTest, ChildrenMoveBetweenParents)
{
    auto parent = rt::make<Logged>("parent", m_log);
    auto other = rt::make<Logged>("other", m_log);
    auto child = rt::make<Logged>("child", m_log);
    parent->addChildViewController(child);
    child->didMoveToParentViewController(parent.get());
    other->addChildViewController(child);
    EXPECT_EQ(child->parentViewController(), other);
    EXPECT_TRUE(parent->childViewControllers().empty());
    child->removeFromParentViewController();
    EXPECT_TRUE(other->childViewControllers().empty());
    EXPECT_EQ(take(), (std::vector<std::string> { "child moved in", "child moved out", "child moved out" }));
}

} // namespace
