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
