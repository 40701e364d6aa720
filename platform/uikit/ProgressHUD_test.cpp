#include "platform/uikit/ProgressHUD.h"
#include "platform/uikit/TestData_test.h"

#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIViewAnimationRecorder.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/UIWindow.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Notes hudWasHidden: with the clock's milliseconds.
class HUDListener final : public rt::Object {
    RT_CLASS(HUDListener, rt::Object)
public:
    void hidden(ProgressHUD* hud)
    {
        log.push_back("hidden " + std::to_string(now()) + (hud->superview() ? " in view" : " removed"));
    }
    static long now()
    {
        return long(
            std::chrono::duration_cast<std::chrono::milliseconds>(dsp::Clock::now() - dsp::kVirtualStart)
                .count());
    }
    std::vector<std::string> log;
};

RT_IMPLEMENT(HUDListener)
{
    cls.method<&HUDListener::hidden>("hudWasHidden:");
}

class ProgressHUDTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplication::resetForTests();
        UIViewAnimationRecorder::clear();
        m_window = rt::make<UIWindow>(CGRectMake(0, 0, 320, 480));
        m_window->makeKeyAndVisible();
        dsp::runUntilIdle();
    }
    void TearDown() override
    {
        UIViewAnimationRecorder::clear();
        UIApplication::resetForTests();
    }
    static UIKitDriverTarget byLabel(std::string label)
    {
        UIKitDriverTarget target;
        target.label = std::move(label);
        return target;
    }

    dsp::VirtualClockScope m_clock;
    rt::Ref<UIWindow> m_window;
};

TEST_F(ProgressHUDTest, GraceTimeKeepsAQuickTaskFromShowingAnything)
{
    auto listener = rt::make<HUDListener>();
    auto hud = ProgressHUD::HUDWithView(m_window.get());
    hud->label()->setText("Loading");
    hud->setGraceTime(0.5);
    hud->setDelegate(listener);
    m_window->addSubview(hud);
    hud->showAnimated(true);
    dsp::advance(200ms);
    EXPECT_FALSE(UIKitDriver::find(byLabel("Loading")));
    hud->hideAnimated(true);
    dsp::advance(1s);
    EXPECT_FALSE(hud->isShowing());
    EXPECT_EQ(listener->log, (std::vector<std::string> { "hidden 200 in view" }));

    // Shown after the grace time when the task takes longer.
    hud->showAnimated(true);
    auto shown = UIKitDriver::waitFor(byLabel("Loading"), 2s);
    ASSERT_TRUE(shown);
    EXPECT_EQ(HUDListener::now(), 1700); // 1200 + the grace time
}

TEST_F(ProgressHUDTest, MinimumShowTimeHoldsTheHideAndTheDelegateHearsAfterTheFade)
{
    auto listener = rt::make<HUDListener>();
    auto hud = ProgressHUD::showHUDAddedTo(m_window.get(), true);
    hud->setMinShowTime(1);
    hud->setDelegate(listener);
    bool completed = false;
    hud->setCompletionBlock([&] { completed = true; });
    EXPECT_EQ(ProgressHUD::HUDForView(m_window.get()), hud);
    ASSERT_TRUE(UIKitDriver::waitFor(UIKitDriverTarget { {}, {}, "UIActivityIndicatorView", {} }, 1s));
    dsp::advance(100ms);
    EXPECT_TRUE(ProgressHUD::hideHUDForView(m_window.get(), true));
    dsp::advance(800ms);
    EXPECT_TRUE(hud->isShowing()); // held until one second after it appeared
    dsp::advance(500ms);
    EXPECT_EQ(listener->log, (std::vector<std::string> { "hidden 1300 removed" })); // 1.0 + 0.3 s fade
    EXPECT_TRUE(completed);
    EXPECT_FALSE(ProgressHUD::hideHUDForView(m_window.get(), false));
    auto fades = UIViewAnimationRecorder::records();
    ASSERT_EQ(fades.size(), 2u);
    EXPECT_DOUBLE_EQ(fades[0].duration, 0.3);
    EXPECT_EQ(fades[1].changes[0].finalAlpha, 0);
}

TEST_F(ProgressHUDTest, TheBezelTakesItsContentMarginAndMinimumSize)
{
    auto hud = ProgressHUD::showHUDAddedTo(m_window.get(), false);
    hud->setMode(ProgressHUDModeText);
    hud->label()->setText("Hi");
    hud->setMinSize(CGSizeMake(100, 20));
    hud->layoutIfNeeded();
    CGRect bezel = hud->bezelView()->frame();
    EXPECT_EQ(bezel.size.width, 100);
    EXPECT_EQ(bezel.size.height, hud->label()->frame().size.height + 40);
    EXPECT_EQ(bezel.origin.x, 110); // centred in 320
    hud->setSquare(true);
    hud->setOffset(CGPointMake(0, 100));
    hud->layoutIfNeeded();
    EXPECT_EQ(hud->bezelView()->frame().size.width, hud->bezelView()->frame().size.height);
    EXPECT_EQ(hud->bezelView()->center().y, 340);
    hud->setProgress(7);
    EXPECT_EQ(hud->progress(), 1);
}

TEST_F(ProgressHUDTest, MatchesTheExpectedPicture)
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 320, 160));
    root->setBackgroundColor(UIColor::colorWithRed(0.85, 0.9, 1, 1));
    auto left = rt::make<UIView>(CGRectMake(0, 0, 160, 160));
    auto right = rt::make<UIView>(CGRectMake(160, 0, 160, 160));
    root->addSubview(left);
    root->addSubview(right);

    auto ring = ProgressHUD::showHUDAddedTo(left.get(), false);
    ring->setMode(ProgressHUDModeAnnularDeterminate);
    ring->setProgress(0.4f);
    ring->label()->setText("Uploading");
    ring->setDimColor(UIColor::colorWithWhite(0, 0.2));

    auto text = ProgressHUD::showHUDAddedTo(right.get(), false);
    text->setMode(ProgressHUDModeDeterminateHorizontalBar);
    text->setProgress(0.7f);
    text->detailsLabel()->setText("Saved 7 of 10");
    text->setMinSize(CGSizeMake(140, 80));

    auto image = UIViewRenderImage(*root, 2);
    ASSERT_TRUE(image);
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), testdata("hud.png"));
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace
