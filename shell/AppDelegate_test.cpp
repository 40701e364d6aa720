#include "platform/base/NSArray.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "shell/AppFixture_test.h"

namespace {

using AppDelegateTest = AppFixture;

TEST_F(AppDelegateTest, LaunchShowsTheWindowAndPostsTheHubBeforeTheEngineStarts)
{
    struct Seen {
        bool windowKeyAndVisible;
        bool engineReady;
        bool engineStarted;
    };
    std::vector<Seen> posts;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr("wxDebugModeopenHub"), nullptr, [&](NSNotification* note) {
            EXPECT_FALSE(note->object());
            auto window = UIApplication::sharedApplication()->keyWindow();
            auto core = QNDCore::Instance();
            posts.push_back(
                { window && window->isVisible(), static_cast<bool>(core), core && core->isStarted() });
        });
    bool launched = false;
    auto options
        = NSDictionary::dictionary({ { nsstr("UIApplicationLaunchOptionsURLKey"), nsstr("demo://") } });
    auto delegate = launch(&launched, options);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_TRUE(launched);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].windowKeyAndVisible);
    EXPECT_TRUE(posts[0].engineReady);
    EXPECT_FALSE(posts[0].engineStarted);

    auto core = QNDCore::Instance();
    EXPECT_EQ(core->delegate(), rt::Id(delegate));
    EXPECT_EQ(core->runMode(), 0);
    EXPECT_EQ(core->launchOptions(), options);
    EXPECT_EQ(delegate->window()->bounds(), UIScreen::mainScreen()->bounds());
    EXPECT_EQ(delegate->window()->rootViewController(), delegate->rootViewController());
    EXPECT_EQ(delegate->rootViewController()->topViewController(), delegate->h5ViewContoller());
    EXPECT_EQ(core->containerView(), delegate->h5ViewContoller()->view());
    EXPECT_EQ(core->persentViewController(), delegate->h5ViewContoller());
    EXPECT_FALSE(core->isStarted()) << "the start waits for the next main-loop turn";
    dsp::runOnce();
    EXPECT_TRUE(core->isStarted());
}

TEST_F(AppDelegateTest, ARefusedEngineSetUpIsOnlyTheLaunchResult)
{
    writeApp("{}", "bad/id");
    bool launched = true;
    auto delegate = launch(&launched);
    EXPECT_FALSE(launched);
    EXPECT_FALSE(QNDCore::Instance());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_TRUE(delegate->h5ViewContoller());
    dsp::runUntilIdle(); // the queued start finds no engine and does nothing
}

TEST_F(AppDelegateTest, SystemEventsReachTheEngineByNumberWithTheirObjects)
{
    launch();
    auto core = QNDCore::Instance();
    UIApplicationDriver::becomeActive();
    UIApplicationDriver::enterBackground();
    UIApplicationDriver::enterForeground();
    EXPECT_EQ(eventNumbers(), (std::vector<long> { 16, 15, 2, 3, 16 }));

    auto url = NSURL::URLWithString("demo://open?x=1");
    auto options = NSDictionary::dictionary({ { nsstr("source"), nsstr("test") } });
    EXPECT_TRUE(UIApplicationDriver::openURL(url, options));
    auto opened = rt::dynamicCast<NSArray>(core->recordedEvents().back().object);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->count(), 2u);
    EXPECT_EQ(opened->objectAtIndex(0), rt::Id(url));
    EXPECT_EQ(opened->objectAtIndex(1), rt::Id(options));

    auto local = nsstr("local");
    UIApplicationDriver::receiveLocalNotification(local);
    auto push = NSDictionary::dictionary({ { nsstr("aps"), nsstr("hello") } });
    std::vector<UIBackgroundFetchResult> fetched;
    EXPECT_TRUE(UIApplicationDriver::receiveRemoteNotification(
        push, [&](UIBackgroundFetchResult r) { fetched.push_back(r); }));
    EXPECT_EQ(fetched, (std::vector<UIBackgroundFetchResult> { UIBackgroundFetchResult::NewData }));
    auto token = NSData::dataWithText("token");
    UIApplicationDriver::registerDeviceToken(token);
    auto error = NSError::errorWithDomain(nsstr("push"), 3, nullptr);
    UIApplicationDriver::failToRegisterForRemoteNotifications(error);
    auto item = nsstr("shortcut");
    std::vector<bool> shortcutDone;
    UIApplicationDriver::performShortcut(item, [&](bool done) { shortcutDone.push_back(done); });
    EXPECT_EQ(shortcutDone, (std::vector<bool> { true }));
    auto activity = nsstr("activity");
    int restorations = 0;
    EXPECT_TRUE(UIApplicationDriver::continueUserActivity(activity, [&](rt::Ref<NSArray> objects) {
        ++restorations;
        EXPECT_FALSE(objects);
    }));
    EXPECT_EQ(restorations, 1);

    auto events = core->recordedEvents();
    ASSERT_EQ(events.size(), 12u);
    const std::pair<long, rt::Id> expected[] = {
        { 6, local },
        { 7, push },
        { 8, token },
        { 9, error },
        { 14, item },
        { 21, activity },
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(static_cast<long>(events[6 + i].event), expected[i].first) << i;
        EXPECT_EQ(events[6 + i].object, expected[i].second) << i;
    }

    UIApplicationDriver::terminate();
    EXPECT_FALSE(QNDCore::Instance()) << "termination destroys the engine";
    EXPECT_EQ(core->recordedEvents().size(), 12u) << "and sends no event";
}

TEST_F(AppDelegateTest, AnOpenURLEventKeepsBothPlacesWhenTheSystemGivesNothingForOne)
{
    launch();
    auto core = QNDCore::Instance();
    auto url = NSURL::URLWithString("demo://open");
    auto options = NSDictionary::dictionary({ { nsstr("source"), nsstr("test") } });
    struct Case {
        rt::Ref<NSURL> url;
        rt::Ref<NSDictionary> options;
        rt::Id first;
        bool emptyOptions;
    };
    const Case cases[] = {
        { nullptr, options, rt::Id(NSNull::null()), false },
        { url, nullptr, rt::Id(url), true },
    };
    for (auto& c : cases) {
        EXPECT_TRUE(UIApplicationDriver::openURL(c.url, c.options));
        auto event = core->recordedEvents().back();
        EXPECT_EQ(event.event, QNDSysEvent::OpenURL);
        auto array = rt::dynamicCast<NSArray>(event.object);
        ASSERT_TRUE(array);
        ASSERT_EQ(array->count(), 2u);
        EXPECT_EQ(array->objectAtIndex(0), c.first);
        auto second = rt::dynamicCast<NSDictionary>(array->objectAtIndex(1));
        ASSERT_TRUE(second) << "the options place always holds a dictionary";
        if (c.emptyOptions)
            EXPECT_EQ(second->count(), 0u);
        else
            EXPECT_EQ(rt::Id(second), rt::Id(c.options));
    }
}

TEST_F(AppDelegateTest, PushRegistrationOutcomesAreLoggedBeforeTheyReachTheEngine)
{
    launch();
    auto core = QNDCore::Instance();
    auto token = NSData::dataWithText("token");
    auto error = NSError::errorWithDomain(nsstr("push"), 3, nullptr);
    struct Case {
        std::function<void()> raise;
        std::string line;
        QNDSysEvent event;
    };
    const Case cases[] = {
        { [&] { UIApplicationDriver::registerDeviceToken(token); },
            "application--didRegisterForRemoteNotificationsWithDeviceToken[" + token->describe() + "]",
            QNDSysEvent::DeviceToken },
        { [] { UIApplicationDriver::registerDeviceToken(nullptr); },
            "application--didRegisterForRemoteNotificationsWithDeviceToken[(null)]",
            QNDSysEvent::DeviceToken },
        { [&] { UIApplicationDriver::failToRegisterForRemoteNotifications(error); },
            "application--didFailToRegisterForRemoteNotificationsWithError[" + error->describe() + "]",
            QNDSysEvent::RegisterRemoteFailed },
    };
    for (auto& c : cases) {
        size_t before = core->recordedEvents().size();
        std::vector<size_t> eventsAtLog;
        auto previous = devlog::setSink([&](std::string_view text) {
            EXPECT_EQ(text, c.line);
            eventsAtLog.push_back(core->recordedEvents().size());
        });
        c.raise();
        devlog::setSink(previous);
        EXPECT_EQ(eventsAtLog, (std::vector<size_t> { before })) << c.line;
        ASSERT_EQ(core->recordedEvents().size(), before + 1) << c.line;
        EXPECT_EQ(core->recordedEvents().back().event, c.event) << c.line;
    }
}

TEST_F(AppDelegateTest, EngineDelegateMessagesAreTheRootControllersAnswers)
{
    auto delegate = launch();
    auto controller = delegate->h5ViewContoller();
    EXPECT_TRUE(rt::isKindOf(delegate.get(), rt::classFromString("AppDelegate")));
    rt::send(delegate, rt::sel("setStatusBarStyle:"), 1L);
    EXPECT_EQ(rt::send<long>(delegate, rt::sel("getStatusBarStyle")), 1);
    EXPECT_EQ(controller->statusBarStyle(), 1);
    rt::send(delegate, rt::sel("wantsFullScreen:"), true);
    EXPECT_TRUE(rt::send<bool>(delegate, rt::sel("getStatusBarHidden")));
    EXPECT_TRUE(controller->isFullScreen());
    rt::send(delegate, rt::sel("setHomeIndicatorAutoHidden:"), true);
    EXPECT_TRUE(controller->jz_homeIndicatorAutoHidden());
    // A page asking through the bridge reaches the same controller.
    rt::send(rt::Id(rt::classFromString("JZKivBridge")), rt::sel("setHomeIndicatorAutoHidden:"), false);
    EXPECT_FALSE(controller->jz_homeIndicatorAutoHidden());
    rt::send(delegate, rt::sel("setStatusBarHidden:"), true);
    EXPECT_TRUE(controller->statusBarHiddenNotBecauseOfFullScreen());
    for (const char* absent : { "getStatusBarBackground", "setStatusBarBackground:", "closeCore",
             "canCloseSplash", "refreshTopWebviewStart", "refreshTopWebviewEnd",
             "getWebviewFavoriteOptions:", "getCurrentLocationWithOptions:withResult:",
             "canaleGetCurrentLocationWithId:", "settingLoadEnd" })
        EXPECT_FALSE(rt::respondsTo(delegate, rt::sel(absent))) << absent;
}

TEST_F(AppDelegateTest, WindowOrientationsComeFromTheControllerShownElseTheSettings)
{
    auto delegate = launch();
    auto app = UIApplication::sharedApplication();
    auto window = delegate->window();
    constexpr unsigned long kSettings
        = UIInterfaceOrientationMask::Portrait | UIInterfaceOrientationMask::Landscape;
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(window.get()), kSettings);
    EXPECT_EQ(
        rt::send<unsigned long>(delegate, rt::sel("application:supportedInterfaceOrientationsForWindow:"),
            app.get(), static_cast<UIWindow*>(nullptr)),
        kSettings);
    delegate->rootViewController()->pushViewController(rt::make<UIViewController>(), false);
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(window.get()),
        UIInterfaceOrientationMask::AllButUpsideDown);
}

} // namespace
