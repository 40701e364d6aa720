#include "platform/base/NSNumber.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIViewAnimationRecorder.h"
#include "shell/AppFixture_test.h"
#include "shell/JZAdSupport.h"
#include "shell/Orient.h"

#include "platform/adsupport/ASIdentifierManager.h"
#include "platform/adsupport/ATTrackingManager.h"

namespace {

using ViewControllerTest = AppFixture;

// The rotation events (number 11) the engine received, as their numbers.
std::vector<long> rotationEvents()
{
    std::vector<long> orientations;
    for (auto& event : QNDCore::Instance()->recordedEvents()) {
        if (event.event == QNDSysEvent::Rotation)
            orientations.push_back(rt::dynamicCast<NSNumber>(event.object)->longValue());
    }
    return orientations;
}

TEST_F(ViewControllerTest, ConstructionTakesTheSettingsStyleAndFullScreen)
{
    struct Case {
        const char* settings;
        long style;
        bool fullScreen;
    };
    const Case cases[] = {
        { R"({"statusBarStyle": "light"})", 1, false },
        { R"({"statusBarStyle": "dark"})", 0, false },
        { R"({"fullScreen": true})", 0, true },
    };
    for (auto& c : cases) {
        UIApplication::resetForTests();
        writeApp(c.settings);
        auto delegate = launch();
        auto controller = delegate->h5ViewContoller();
        EXPECT_EQ(controller->statusBarStyle(), c.style) << c.settings;
        EXPECT_EQ(controller->isFullScreen(), c.fullScreen) << c.settings;
        EXPECT_EQ(UIApplication::sharedApplication()->isStatusBarHidden(), c.fullScreen) << c.settings;
        EXPECT_EQ(static_cast<long>(UIApplication::sharedApplication()->statusBarStyle()), c.style)
            << c.settings;
        QNDCore::destoryEngine();
    }
}

TEST_F(ViewControllerTest, LoadedViewBecomesTheEnginesContainerWithItsLoadingPage)
{
    auto delegate = launch();
    auto core = QNDCore::Instance();
    EXPECT_TRUE(delegate->rootViewController()->isNavigationBarHidden());
    EXPECT_TRUE(delegate->h5ViewContoller()->showLoadingView());
    EXPECT_FALSE(delegate->h5ViewContoller()->automaticallyAdjustsScrollViewInsets());
    auto background = delegate->h5ViewContoller()->view()->backgroundColor();
    ASSERT_TRUE(background);
    EXPECT_TRUE(background->isEqual(UIColor::whiteColor().get()));
    EXPECT_EQ(core->loadingPageShowCount(), 1u);
    EXPECT_TRUE(H5KUIToast::shownToasts().empty()) << "no playground toast without syncDebug";
}

TEST_F(ViewControllerTest, PlaygroundToastNamesTheReSignedPlaygroundForItsOwnId)
{
    struct Case {
        const char* id;
        const char* text;
    };
    const Case cases[] = {
        { "Loomcraft", "The current application is running on the re-signed playground." },
        { "other",
            "The current application is running in the custom debugging playground. Please do not check the "
            "custom debugging playground when you package the official version." },
    };
    for (auto& c : cases) {
        UIApplication::resetForTests();
        H5KUIToast::clearShownToasts();
        writeApp(R"({"syncDebug": true})", c.id);
        launch();
        auto shown = H5KUIToast::shownToasts();
        ASSERT_EQ(shown.size(), 1u) << c.id;
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].verticalAlignment, 2);
        QNDCore::destoryEngine();
    }
}

TEST_F(ViewControllerTest, PhoneRotationHidesTheBarInLandscapeUnlessFullScreen)
{
    auto delegate = launch();
    auto controller = delegate->h5ViewContoller();
    auto app = UIApplication::sharedApplication();
    dsp::runUntilIdle();

    EXPECT_TRUE(UIApplicationDriver::rotate(UIDeviceOrientation::LandscapeRight));
    EXPECT_TRUE(app->isStatusBarHidden());
    EXPECT_TRUE(controller->statusBarHiddenNotBecauseOfFullScreen());
    EXPECT_TRUE(UIApplicationDriver::rotate(UIDeviceOrientation::Portrait));
    EXPECT_FALSE(app->isStatusBarHidden());
    EXPECT_FALSE(controller->statusBarHiddenNotBecauseOfFullScreen());

    controller->wantsFullScreen(true);
    EXPECT_TRUE(UIApplicationDriver::rotate(UIDeviceOrientation::LandscapeLeft));
    EXPECT_FALSE(controller->statusBarHiddenNotBecauseOfFullScreen()) << "full screen leaves the bar alone";
    EXPECT_TRUE(app->isStatusBarHidden());
    EXPECT_TRUE(UIApplicationDriver::rotate(UIDeviceOrientation::Portrait));
    EXPECT_TRUE(app->isStatusBarHidden()) << "still full screen";
    EXPECT_EQ(rotationEvents(), (std::vector<long> { 4, 1, 3, 1 }));
}

TEST_F(ViewControllerTest, PadRotationLeavesTheBarButStillReportsTheOrientation)
{
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    auto delegate = launch();
    auto app = UIApplication::sharedApplication();
    EXPECT_TRUE(UIApplicationDriver::rotate(UIDeviceOrientation::LandscapeLeft));
    EXPECT_FALSE(app->isStatusBarHidden());
    EXPECT_FALSE(delegate->h5ViewContoller()->statusBarHiddenNotBecauseOfFullScreen());
    EXPECT_EQ(rotationEvents(), (std::vector<long> { 3 }));
}

TEST_F(ViewControllerTest, LockScreenStopsTheNavigationControllerRotating)
{
    auto delegate = launch();
    auto navigation = delegate->rootViewController();
    auto core = QNDCore::Instance();
    EXPECT_TRUE(rt::send<bool>(navigation, rt::sel("shouldAutorotate")));
    core->setLockScreen(true);
    EXPECT_FALSE(rt::send<bool>(navigation, rt::sel("shouldAutorotate")));
    EXPECT_FALSE(UIApplicationDriver::rotate(UIDeviceOrientation::LandscapeLeft));
    EXPECT_TRUE(rotationEvents().empty());
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientation::Portrait);
    core->setLockScreen(false);
    EXPECT_TRUE(UIApplicationDriver::rotate(UIDeviceOrientation::LandscapeLeft));
}

TEST_F(ViewControllerTest, NavigationOrientationsAreTheRootControllersOnlyWhileItIsOnTop)
{
    auto delegate = launch();
    auto navigation = delegate->rootViewController();
    constexpr unsigned long kSettings
        = UIInterfaceOrientationMask::Portrait | UIInterfaceOrientationMask::Landscape;
    EXPECT_EQ(rt::send<unsigned long>(navigation, rt::sel("supportedInterfaceOrientations")), kSettings);
    navigation->pushViewController(rt::make<UIViewController>(), false);
    EXPECT_EQ(rt::send<unsigned long>(navigation, rt::sel("supportedInterfaceOrientations")),
        UIInterfaceOrientationMask::Portrait);
    EXPECT_EQ(Orient::supportedInterfaceOrientations(rt::make<UINavigationController>().get()),
        UIInterfaceOrientationMask::Portrait);
}

TEST_F(ViewControllerTest, EngineRequestsThatChangeNothingSendNothing)
{
    auto delegate = launch();
    auto controller = delegate->h5ViewContoller();
    auto app = UIApplication::sharedApplication();
    size_t updates = app->statusBarAppearanceUpdateCount();
    controller->setStatusBarStyle(0); // the application's current style
    controller->wantsFullScreen(false);
    controller->setHomeIndicatorAutoHidden(false);
    EXPECT_EQ(app->statusBarAppearanceUpdateCount(), updates);
    EXPECT_EQ(app->homeIndicatorUpdateCount(), 0u);
    EXPECT_TRUE(QNDCore::Instance()->recordedEvents().empty());

    controller->setHomeIndicatorAutoHidden(true);
    EXPECT_EQ(app->homeIndicatorUpdateCount(), 1u);
    EXPECT_TRUE(app->isHomeIndicatorAutoHidden());
    controller->setStatusBarStyle(1);
    EXPECT_EQ(static_cast<long>(app->statusBarStyle()), 1);
    EXPECT_EQ(app->lastStatusBarAnimation(), UIStatusBarAnimation::Fade);
}

TEST_F(ViewControllerTest, StatusBarRequestsFromTheEngineAreHonouredBothWays)
{
    auto delegate = launch();
    auto controller = delegate->h5ViewContoller();
    auto app = UIApplication::sharedApplication();
    controller->setStatusBarHidden(true);
    EXPECT_TRUE(app->isStatusBarHidden());
    EXPECT_FALSE(controller->getStatusBarHidden()) << "current systems answer the full-screen state";
    controller->setStatusBarHidden(false);
    EXPECT_FALSE(app->isStatusBarHidden()) << "a request to show the bar shows it";
    controller->wantsFullScreen(true);
    controller->setStatusBarHidden(false);
    EXPECT_TRUE(app->isStatusBarHidden()) << "full screen still hides it";
}

TEST_F(ViewControllerTest, OldSystemsMakeRoomForTheBarAndReportFullScreenAsRotation)
{
    PTDeviceOSInfo::setSystemVersion(1);
    auto delegate = launch();
    auto controller = delegate->h5ViewContoller();
    controller->wantsFullScreen(true);
    EXPECT_EQ(controller->view()->frame(), (CGRect { { 0, 0 }, { 375, 812 } }));
    controller->wantsFullScreen(false);
    EXPECT_EQ(controller->view()->frame(), (CGRect { { 0, 20 }, { 375, 792 } }));
    EXPECT_EQ(rotationEvents(), (std::vector<long> { 0, 0 }));
    EXPECT_EQ(controller->getStatusBarHidden(), UIApplication::sharedApplication()->isStatusBarHidden());
}

TEST_F(ViewControllerTest, OldSystemsAnimateTheViewAroundTheBarInEitherOrientation)
{
    PTDeviceOSInfo::setSystemVersion(1);
    struct Case {
        UIDeviceOrientation orientation;
        bool hidden;
        CGRect frame;
        UIStatusBarAnimation barAnimation;
    };
    const Case cases[] = {
        { UIDeviceOrientation::Portrait, true, { { 0, 0 }, { 375, 812 } }, UIStatusBarAnimation::None },
        { UIDeviceOrientation::Portrait, false, { { 0, 20 }, { 375, 792 } }, UIStatusBarAnimation::Fade },
        { UIDeviceOrientation::LandscapeLeft, true, { { 0, 0 }, { 812, 375 } }, UIStatusBarAnimation::None },
        { UIDeviceOrientation::LandscapeLeft, false, { { 0, 0 }, { 792, 375 } }, UIStatusBarAnimation::Fade },
    };
    for (auto& c : cases) {
        UIApplication::resetForTests();
        auto delegate = launch();
        auto controller = delegate->h5ViewContoller();
        auto app = UIApplication::sharedApplication();
        if (c.orientation != UIDeviceOrientation::Portrait) {
            ASSERT_TRUE(UIApplicationDriver::rotate(c.orientation));
        }
        dsp::runUntilIdle();
        UIViewAnimationRecorder::clear();

        controller->jz_setStatusBarHidden(c.hidden);
        EXPECT_EQ(app->lastStatusBarAnimation(), c.barAnimation) << "showing fades, hiding is at once";
        EXPECT_EQ(controller->view()->frame(), c.frame);
        auto records = UIViewAnimationRecorder::records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_DOUBLE_EQ(records[0].duration, 0.3);
        // The view moves first; the engine's windows inside it follow in the same animation.
        ASSERT_GE(records[0].changes.size(), 1u);
        EXPECT_EQ(records[0].changes[0].view.lock(), controller->view());
        dsp::advance(std::chrono::milliseconds(299));
        EXPECT_EQ(UIViewAnimationRecorder::records()[0].state, UIViewAnimationState::Running);
        dsp::advance(std::chrono::milliseconds(1));
        EXPECT_EQ(UIViewAnimationRecorder::records()[0].state, UIViewAnimationState::Finished);
        QNDCore::destoryEngine();
    }
}

TEST_F(ViewControllerTest, RotationQuestionsFollowTheSettingsOrPortraitWithoutAnEngine)
{
    struct Case {
        UIInterfaceOrientation orientation;
        bool withEngine;
        bool withoutEngine;
    };
    // The package allows portrait and both landscapes, not upside down.
    const Case cases[] = {
        { UIInterfaceOrientation::Portrait, true, true },
        { UIInterfaceOrientation::PortraitUpsideDown, false, false },
        { UIInterfaceOrientation::LandscapeRight, true, false },
        { UIInterfaceOrientation::LandscapeLeft, true, false },
    };
    auto controller = launch()->h5ViewContoller();
    for (auto& c : cases)
        EXPECT_EQ(controller->shouldAutorotateToInterfaceOrientation(c.orientation), c.withEngine)
            << static_cast<long>(c.orientation);
    QNDCore::destoryEngine();
    for (auto& c : cases)
        EXPECT_EQ(controller->shouldAutorotateToInterfaceOrientation(c.orientation), c.withoutEngine)
            << static_cast<long>(c.orientation);
    EXPECT_EQ(controller->supportedInterfaceOrientations(), UIInterfaceOrientationMask::Portrait);
}

TEST_F(ViewControllerTest, HomeIndicatorUpdatesAreAskedForOnlyFromSystemVersionEleven)
{
    UIDevice::currentDevice()->setSystemVersion("10.3");
    auto controller = launch()->h5ViewContoller();
    controller->setHomeIndicatorAutoHidden(true);
    EXPECT_TRUE(controller->jz_homeIndicatorAutoHidden());
    EXPECT_EQ(UIApplication::sharedApplication()->homeIndicatorUpdateCount(), 0u);
}

TEST_F(ViewControllerTest, MemoryWarningIsEventTenWithNoObject)
{
    launch();
    UIApplicationDriver::receiveMemoryWarning();
    auto events = QNDCore::Instance()->recordedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, QNDSysEvent::MemoryWarning);
    EXPECT_FALSE(events[0].object);
}

TEST_F(ViewControllerTest, AdvertisingIdentifierNeedsTrackingAuthorisation)
{
    ATTrackingManager::resetForTests();
    auto fixed = NSUUID::UUIDWithString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASIdentifierManager::setAdvertisingIdentifier(fixed);
    ATTrackingManager::setPromptAnswer(ATTrackingManagerAuthorizationStatus::Authorized);
    EXPECT_EQ(JZAdSupport::getIdfaIndentify()->utf8(), "") << "the first call asks and answers at once";
    EXPECT_EQ(ATTrackingManager::promptCount(), 1u);
    EXPECT_EQ(JZAdSupport::getIdfaIndentify()->utf8(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ATTrackingManager::setTrackingAuthorizationStatus(ATTrackingManagerAuthorizationStatus::Denied);
    EXPECT_EQ(JZAdSupport::getIdfaIndentify()->utf8(), "");
    UIDevice::currentDevice()->setSystemVersion("13.0");
    ATTrackingManager::resetForTests();
    EXPECT_EQ(JZAdSupport::getIdfaIndentify()->utf8(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(ATTrackingManager::promptCount(), 0u) << "older systems never ask";
    dsp::runUntilIdle();
}

TEST_F(ViewControllerTest, TheEnginesNavigationBarStaysHiddenAndLeavesThePageTheWholeView)
{
    auto delegate = launch();
    auto navigation = delegate->rootViewController();
    auto page = delegate->h5ViewContoller();
    dsp::runUntilIdle();
    auto bar = navigation->navigationBar();
    auto expectHidden = [&](const char* when) {
        navigation->view()->layoutIfNeeded();
        EXPECT_TRUE(navigation->isNavigationBarHidden()) << when;
        EXPECT_TRUE(bar->isHidden()) << when;
        EXPECT_EQ(page->view()->frame().origin, navigation->view()->bounds().origin)
            << when << ": nothing above the page";
    };
    expectHidden("after launch");
    EXPECT_EQ(page->view()->frame(), navigation->view()->bounds());
    EXPECT_TRUE(UIApplicationDriver::rotate(UIDeviceOrientation::LandscapeRight));
    expectHidden("on its side");
    EXPECT_TRUE(UIApplicationDriver::rotate(UIDeviceOrientation::Portrait));
    navigation->pushViewController(rt::make<UIViewController>(), false);
    navigation->popViewController(false);
    dsp::runUntilIdle();
    expectHidden("after a push and a pop");
}

} // namespace
