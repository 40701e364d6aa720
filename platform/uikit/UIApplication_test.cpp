#include "platform/base/NSArray.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIApplicationDriver.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Writes every callback it hears into a shared log.
class LoggingDelegate final : public UIResponder {
    RT_CLASS(LoggingDelegate, UIResponder)
public:
    bool launched(UIApplication*, NSDictionary*)
    {
        log.push_back("launch");
        return launchAnswer;
    }
    void active(UIApplication* app)
    {
        log.push_back("active state=" + std::to_string(static_cast<long>(app->applicationState())));
    }
    void resign(UIApplication*) { log.push_back("resign"); }
    void background(UIApplication*) { log.push_back("background"); }
    void foreground(UIApplication*) { log.push_back("foreground"); }
    void terminate(UIApplication*) { log.push_back("terminate"); }
    bool openURL(UIApplication*, NSURL* url, NSDictionary*)
    {
        log.push_back("open " + url->absoluteString());
        return true;
    }
    void remote(UIApplication*, NSDictionary*) { log.push_back("remote"); }

    std::vector<std::string> log;
    bool launchAnswer { true };
};

RT_IMPLEMENT(LoggingDelegate)
{
    cls.method<&LoggingDelegate::launched>("application:didFinishLaunchingWithOptions:");
    cls.method<&LoggingDelegate::active>("applicationDidBecomeActive:");
    cls.method<&LoggingDelegate::resign>("applicationWillResignActive:");
    cls.method<&LoggingDelegate::background>("applicationDidEnterBackground:");
    cls.method<&LoggingDelegate::foreground>("applicationWillEnterForeground:");
    cls.method<&LoggingDelegate::terminate>("applicationWillTerminate:");
    cls.method<&LoggingDelegate::openURL>("application:openURL:options:");
    cls.method<&LoggingDelegate::remote>("application:didReceiveRemoteNotification:");
}

// A controller whose answers a test sets.
class AnsweringController final : public UIViewController {
    RT_CLASS(AnsweringController, UIViewController)
public:
    bool prefersStatusBarHidden() override { return hidden; }
    UIStatusBarStyle preferredStatusBarStyle() override { return style; }
    bool prefersHomeIndicatorAutoHidden() override { return indicatorHidden; }
    bool shouldAutorotate() override { return rotates; }
    unsigned long supportedInterfaceOrientations() override { return orientations; }
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator) override
    {
        sizes.push_back(size);
        coordinator->animateAlongsideTransition(
            nullptr, [self = rt::Ref<AnsweringController>(this)] { ++self->transitionsFinished; });
    }
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double) override
    {
        rotations.push_back(o);
    }

    bool hidden { false };
    UIStatusBarStyle style { UIStatusBarStyle::Default };
    bool indicatorHidden { false };
    bool rotates { true };
    unsigned long orientations { UIInterfaceOrientationMask::All };
    std::vector<CGSize> sizes;
    std::vector<UIInterfaceOrientation> rotations;
    int transitionsFinished { 0 };
};

RT_IMPLEMENT(AnsweringController) { }

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { UIApplication::resetForTests(); }
    void TearDown() override
    {
        dsp::runUntilIdle();
        UIApplication::resetForTests();
    }

    dsp::VirtualClockScope m_clock;
};

TEST_F(ApplicationTest, LifecycleCallsTheDelegateFirstThenPostsAndMovesTheState)
{
    auto delegate = rt::make<LoggingDelegate>();
    auto app = UIApplication::sharedApplication();
    app->setDelegate(delegate);
    auto* center = NSNotificationCenter::defaultCenter();
    auto token = center->addObserverForName(nullptr, app.get(),
        [&](NSNotification* note) { delegate->log.push_back("posted " + note->name()->utf8()); });

    EXPECT_TRUE(UIApplicationDriver::launch(nullptr));
    UIApplicationDriver::becomeActive();
    UIApplicationDriver::enterBackground();
    EXPECT_EQ(app->applicationState(), UIApplicationState::Background);
    UIApplicationDriver::enterForeground();
    EXPECT_EQ(app->applicationState(), UIApplicationState::Active);
    UIApplicationDriver::terminate();
    center->removeObserver(token.get());

    std::vector<std::string> expected {
        "launch",
        "posted UIApplicationDidFinishLaunchingNotification",
        "active state=0",
        "posted UIApplicationDidBecomeActiveNotification",
        "resign",
        "posted UIApplicationWillResignActiveNotification",
        "background",
        "posted UIApplicationDidEnterBackgroundNotification",
        "foreground",
        "posted UIApplicationWillEnterForegroundNotification",
        "active state=0",
        "posted UIApplicationDidBecomeActiveNotification",
        "terminate",
        "posted UIApplicationWillTerminateNotification",
    };
    EXPECT_EQ(delegate->log, expected);
}

TEST_F(ApplicationTest, CallbacksTheDelegateDoesNotAnswerAreSkipped)
{
    UIApplication::sharedApplication()->setDelegate(rt::make<UIResponder>());
    EXPECT_TRUE(UIApplicationDriver::launch(nullptr));
    EXPECT_FALSE(UIApplicationDriver::openURL(NSURL::URLWithString("demo://x"), nullptr));
    EXPECT_FALSE(UIApplicationDriver::receiveRemoteNotification(rt::make<NSDictionary>()));
}

TEST_F(ApplicationTest, RunEntryMakesTheDelegateByNameAndTerminatesAfterTheRunner)
{
    std::vector<std::string> log;
    UIApplicationSetMainLoopRunner([&] {
        auto delegate = rt::dynamicCast<LoggingDelegate>(UIApplication::sharedApplication()->delegate());
        EXPECT_TRUE(delegate);
        dsp::runUntilIdle();
        log = delegate->log;
        return 7;
    });
    EXPECT_EQ(UIApplicationMain(0, nullptr, nullptr, "LoggingDelegate"), 7);
    EXPECT_EQ(log, (std::vector<std::string> { "launch", "active state=0" }));
    auto delegate = rt::dynamicCast<LoggingDelegate>(UIApplication::sharedApplication()->delegate());
    EXPECT_EQ(delegate->log.back(), "terminate");
    EXPECT_EQ(UIApplicationMain(0, nullptr, nullptr, "NoSuchDelegateClass"), 1);
    UIApplicationSetMainLoopRunner(nullptr);
}

TEST_F(ApplicationTest, OpenURLAnswersAreScriptedPerSchemeAndRecorded)
{
    auto app = UIApplication::sharedApplication();
    EXPECT_TRUE(app->canOpenURL(NSURL::URLWithString("HTTPS://example.com")));
    EXPECT_FALSE(app->canOpenURL(NSURL::URLWithString("weixin://pay")));
    app->setOpenURLAnswer("weixin", true);
    app->setOpenURLAnswer("http", false);
    EXPECT_TRUE(app->canOpenURL(NSURL::URLWithString("weixin://pay")));
    std::vector<bool> heard;
    app->openURL(
        NSURL::URLWithString("weixin://pay"), nullptr, [&](bool opened) { heard.push_back(opened); });
    app->openURL(
        NSURL::URLWithString("http://example.com"), nullptr, [&](bool opened) { heard.push_back(opened); });
    EXPECT_TRUE(heard.empty()) << "the answer comes in a later turn";
    dsp::runUntilIdle();
    EXPECT_EQ(heard, (std::vector<bool> { true, false }));
    EXPECT_EQ(app->openedURLs(), (std::vector<std::string> { "weixin://pay", "http://example.com" }));
}

TEST_F(ApplicationTest, ScreenDefaultsToAPhoneAndSettingItMovesTheImageScale)
{
    auto screen = UIScreen::mainScreen();
    EXPECT_EQ(screen->bounds().size, (CGSize { 375, 812 }));
    EXPECT_EQ(screen->scale(), 3);
    EXPECT_EQ(screen->safeAreaInsets(), (UIEdgeInsets { 44, 0, 34, 0 }));
    EXPECT_EQ(cg::mainScreenScale(), 3);
    UIScreen::setMainScreen({ 768, 1024 }, 2, {});
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size, (CGSize { 768, 1024 }));
    EXPECT_EQ(cg::mainScreenScale(), 2);
    auto window = rt::make<UIWindow>();
    EXPECT_EQ(window->bounds().size, (CGSize { 768, 1024 }));
}

TEST_F(ApplicationTest, StatusBarAnswersComeFromTheKeyWindowsControllers)
{
    auto app = UIApplication::sharedApplication();
    app->setStatusBarHidden(true, UIStatusBarAnimation::Slide);
    EXPECT_TRUE(app->isStatusBarHidden()) << "no window: the application's own state";
    EXPECT_EQ(app->lastStatusBarAnimation(), UIStatusBarAnimation::Slide);

    auto top = rt::make<AnsweringController>();
    auto navigation = UINavigationController::navigationControllerWithRootViewController(top);
    auto window = rt::make<UIWindow>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    EXPECT_FALSE(app->isStatusBarHidden());
    top->hidden = true;
    top->style = UIStatusBarStyle::LightContent;
    top->indicatorHidden = true;
    EXPECT_TRUE(app->isStatusBarHidden());
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyle::Default) << "a shown navigation bar decides the style";
    navigation->setNavigationBarHidden(true);
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyle::LightContent);
    EXPECT_TRUE(app->isHomeIndicatorAutoHidden());

    // A full-screen presentation takes over; a sheet does not.
    auto sheet = rt::make<AnsweringController>();
    top->presentViewController(sheet, false);
    EXPECT_TRUE(app->isStatusBarHidden());
    dsp::runUntilIdle();
    top->dismissViewController(false);
    dsp::runUntilIdle();
    auto cover = rt::make<AnsweringController>();
    cover->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    top->presentViewController(cover, false);
    EXPECT_FALSE(app->isStatusBarHidden());

    size_t before = app->statusBarAppearanceUpdateCount();
    cover->setNeedsStatusBarAppearanceUpdate();
    EXPECT_EQ(app->statusBarAppearanceUpdateCount(), before + 1);
    EXPECT_EQ(app->lastStatusBarAnimation(), UIStatusBarAnimation::Fade);
}

TEST_F(ApplicationTest, RotationFollowsTheDecidingControllerAndTheWindow)
{
    auto root = rt::make<AnsweringController>();
    auto window = rt::make<UIWindow>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto app = UIApplication::sharedApplication();

    struct Case {
        const char* name;
        bool rotates;
        unsigned long orientations;
        UIDeviceOrientation device;
        bool expected;
    };
    const Case cases[] = {
        { "refuses auto-rotation", false, UIInterfaceOrientationMask::All, UIDeviceOrientation::LandscapeLeft,
            false },
        { "portrait only", true, UIInterfaceOrientationMask::Portrait, UIDeviceOrientation::LandscapeLeft,
            false },
        { "phone window refuses upside down", true, UIInterfaceOrientationMask::All,
            UIDeviceOrientation::PortraitUpsideDown, false },
        { "face up is no interface orientation", true, UIInterfaceOrientationMask::All,
            UIDeviceOrientation::FaceUp, false },
        { "landscape", true, UIInterfaceOrientationMask::All, UIDeviceOrientation::LandscapeLeft, true },
    };
    for (auto& c : cases) {
        root->rotates = c.rotates;
        root->orientations = c.orientations;
        UIDevice::currentDevice()->setOrientation(UIDeviceOrientation::Portrait);
        EXPECT_EQ(UIApplicationDriver::rotate(c.device), c.expected) << c.name;
    }
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::LandscapeRight);
    EXPECT_EQ(window->bounds().size, (CGSize { 812, 375 }));
    EXPECT_EQ(root->view()->frame().size, (CGSize { 812, 375 }));
    EXPECT_EQ(window->safeAreaInsets(), (UIEdgeInsets { 0, 44, 21, 44 }));
    ASSERT_EQ(root->sizes.size(), 1u);
    EXPECT_EQ(root->sizes[0], (CGSize { 812, 375 }));
    EXPECT_EQ(
        root->rotations, (std::vector<UIInterfaceOrientation> { UIInterfaceOrientation::LandscapeRight }));
    EXPECT_EQ(root->transitionsFinished, 0);
    dsp::runUntilIdle();
    EXPECT_EQ(root->transitionsFinished, 1);

    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    EXPECT_TRUE(UIApplicationDriver::rotate(UIDeviceOrientation::PortraitUpsideDown))
        << "a pad's window takes every orientation";
}

TEST_F(ApplicationTest, MemoryWarningReachesTheDelegateTheNotificationAndTheControllers)
{
    class Warned final : public UIViewController {
    public:
        void didReceiveMemoryWarning() override { ++warnings; }
        int warnings { 0 };
    };
    auto root = rt::make<UINavigationController>();
    auto child = rt::make<Warned>();
    root->pushViewController(child, false);
    auto window = rt::make<UIWindow>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    int posted = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr("UIApplicationDidReceiveMemoryWarningNotification"), nullptr,
        [&](NSNotification*) { ++posted; });
    UIApplicationDriver::receiveMemoryWarning();
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(child->warnings, 1);
}

} // namespace
