#include "platform/kivbase/JZUIKitAdditions.h"

#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"

#include <gtest/gtest.h>

namespace {

class JZUIKitAdditionsTest : public ::testing::Test {
protected:
    void SetUp() override { UIApplication::resetForTests(); }
    void TearDown() override
    {
        dsp::runUntilIdle();
        UIApplication::resetForTests();
    }

    // Asked through the runtime, as code that knows only the category does.
    static rt::Id keyWindowByName()
    {
        return rt::send<rt::Id>(rt::classFromString("UIApplication"), rt::sel("jz_getKeyWindow"));
    }
    static rt::Id showingByName()
    {
        return rt::send<rt::Id>(
            rt::classFromString("UIViewController"), rt::sel("jz_findCurrentShowingViewController"));
    }
};

} // namespace

TEST_F(JZUIKitAdditionsTest, WithoutAKeyWindowBothAnswerNothing)
{
    EXPECT_EQ(JZUIKitAdditions::jz_getKeyWindow(), nullptr);
    EXPECT_EQ(keyWindowByName(), nullptr);
    EXPECT_EQ(showingByName(), nullptr);
}

TEST_F(JZUIKitAdditionsTest, TheKeyWindowAndTheControllerOnTopOfIt)
{
    auto first = rt::make<UIViewController>();
    auto navigation = UINavigationController::navigationControllerWithRootViewController(first);
    auto window = rt::make<UIWindow>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    dsp::runUntilIdle();
    EXPECT_EQ(keyWindowByName(), rt::Id(window));
    EXPECT_EQ(showingByName(), rt::Id(first));

    auto second = rt::make<UIViewController>();
    navigation->pushViewController(second, false);
    dsp::runUntilIdle();
    EXPECT_EQ(showingByName(), rt::Id(second));
}

// A controller on its way out is passed over: what is shown next goes on the one that stays.
TEST_F(JZUIKitAdditionsTest, AControllerBeingDismissedIsNotTheOneShowing)
{
    auto root = rt::make<UIViewController>();
    auto window = rt::make<UIWindow>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto middle = rt::make<UIViewController>();
    auto top = rt::make<UIViewController>();
    root->presentViewController(middle, false);
    middle->presentViewController(top, false);
    dsp::runUntilIdle();
    EXPECT_EQ(showingByName(), rt::Id(top));

    struct Step {
        rt::Ref<UIViewController> dismissed;
        rt::Ref<UIViewController> showing;
    };
    for (const Step& step : { Step { top, middle }, Step { middle, root } }) {
        step.dismissed->dismissViewController(true);
        EXPECT_EQ(showingByName(), rt::Id(step.showing));
        dsp::runUntilIdle();
        EXPECT_EQ(showingByName(), rt::Id(step.showing));
    }
}
