// The player's controls and touches: the bars' geometry with the safe area, the slider and the
// buttons, taps and pans, and full screen in the key window with its turns and reports.
#include "plugins/video/PGVideoFixture_test.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/uikit/ProgressHUD.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewConstraints.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/video/H5VideoVolumeView.h"
#include "plugins/video/ViewPicture_test.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A root controller that keeps the interface upright, as an application configured for portrait.
class ScreenPortraitController final : public UIViewController {
    RT_CLASS(ScreenPortraitController, UIViewController)
public:
    unsigned long supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::Portrait; }
};

// A root controller that decides as the shell's do: the engine's manifest says which way the
// interface may turn, and a locked screen turns nowhere.
class ScreenEngineController final : public UIViewController {
    RT_CLASS(ScreenEngineController, UIViewController)
public:
    unsigned long supportedInterfaceOrientations() override
    {
        auto core = QNDCore::Instance();
        return core ? core->settings()->supportedInterfaceOrientations()
                    : UIInterfaceOrientationMask::Portrait;
    }
    bool shouldAutorotate() override
    {
        auto core = QNDCore::Instance();
        return !(core && core->lockScreen());
    }
};

class VideoScreenTest : public VideoPluginTest {
protected:
    VideoScreenTest()
    {
        m_window = rt::make<UIWindow>();
        m_window->setRootViewController(rt::make<UIViewController>());
        m_window->makeKeyAndVisible();
        dsp::runUntilIdle();
    }
    ~VideoScreenTest() override
    {
        for (auto& view : m_views)
            view->destroy();
        dsp::runUntilIdle();
        m_window->setWindowHidden(true);
    }
    // An application that may turn to landscape, in its configuration and its controllers.
    void allowLandscape() { JZKivBridge::setSupportOrientation(2 | 8 | 16); }
    void keepPortrait() { m_window->setRootViewController(rt::make<ScreenPortraitController>()); }

    rt::Ref<H5VideoPlayView> makeScreenView(std::string_view settingsJSON, CGSize size = { 320, 180 })
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(settingsJSON);
        EXPECT_TRUE(parsed.ok()) << settingsJSON;
        auto setting = H5VideoPlaySetting::initWithOptions(parsed.ok() ? parsed.value().get() : nullptr);
        auto view = H5VideoPlayView::initWithFrame({ {}, size }, setting, nullptr);
        m_views.push_back(view);
        return view;
    }
    static rt::Ref<FakeMediaEngine> fakeOf(H5VideoPlayView& view)
    {
        return rt::dynamicCast<FakeMediaEngine>(view.videoPlayer());
    }
    void panStep(H5VideoPlayView& view, UIGestureRecognizerState state, unsigned long direction,
        CGPoint delta, CGPoint begin = { 10, 10 })
    {
        panVideoStep(view, m_pan, state, direction, delta, begin);
        ASSERT_EQ(m_pan->state(), state);
    }
    static UIView& rootOf(UIView& view)
    {
        UIView* top = &view;
        while (top->superview())
            top = top->superview().get();
        return *top;
    }
    static CGPoint inRoot(UIView& view, CGPoint point) { return view.convertPointToView(point, nullptr); }

    VideoScreenReset m_reset;
    rt::Ref<UIWindow> m_window;
    std::vector<rt::Ref<H5VideoPlayView>> m_views;
    rt::Ref<H5UIDirectionGestureRecognizer> m_pan;
};

bool screenHas(const std::string& json, std::string_view part)
{
    return json.find(part) != std::string::npos;
}

TEST_F(VideoScreenTest, PanValuesMoveByOneAndAHalfTimesTheMaximumOverTheReferenceWithinTheLimits)
{
    struct Case {
        float old, delta, reference, minimum, maximum, expected;
    };
    const Case cases[] = {
        { 10, 32, 320, 0, 100, 25 }, // a tenth of the width: 15 % of the duration
        { 0, 320, 320, 0, 100, 100 }, // the whole width would be 150: stops at the maximum
        { 50, -320, 320, 0, 100, 0 }, // and at the minimum
        { 0.5f, 18, 180, 0.01f, 1, 0.65f },
        { 0.02f, -180, 180, 0.01f, 1, 0.01f }, // the brightness never goes dark
        { 0.25f, 0, 180, 0, 1, 0.25f },
        // A view without size leaves the value as it was rather than NaN or a limit.
        { 0.3f, 0, 0, 0, 1, 0.3f },
        { 0.3f, 12, 0, 0, 1, 0.3f },
        { 7, -12, 0, 0, 100, 7 },
    };
    for (const Case& c : cases) {
        float got = H5VideoPlayView::newValue(c.old, c.delta, c.reference, c.minimum, c.maximum);
        EXPECT_FLOAT_EQ(got, c.expected) << c.old << " " << c.delta << "/" << c.reference << " in ["
                                         << c.minimum << ", " << c.maximum << "]";
    }
}

TEST_F(VideoScreenTest, AHorizontalPanPreviewsThenSeeksAndOnlyWhereSeekingIsAllowed)
{
    auto view = makeScreenView(R"({"src": "/a.mp4"})");
    auto fake = fakeOf(*view);
    fake->setDuration(100);
    view->play();
    dsp::runUntilIdle();
    fake->setCurrentPlaybackTime(10);
    view->mediaIsPreparedToPlayDidChange(nullptr);

    panStep(*view, UIGestureRecognizerStateBegan, 0, {});
    panStep(*view, UIGestureRecognizerStateChanged, 1, {}); // the locking update moves nothing
    EXPECT_FLOAT_EQ(view->slider()->value(), 10);
    panStep(*view, UIGestureRecognizerStateChanged, 1, { 32, 3 });
    EXPECT_TRUE(view->lockAutoUpdateSlider);
    EXPECT_FLOAT_EQ(view->slider()->value(), 25);
    EXPECT_FLOAT_EQ(view->lastSlideProgress(), 25);
    ASSERT_TRUE(view->videoPlayOverlayView());
    EXPECT_FALSE(view->videoPlayOverlayView()->isHidden());
    EXPECT_EQ(view->videoPlayOverlayView()->infoLabel()->text(), "00:25/01:40");
    EXPECT_EQ(view->playTimeLabel()->text(), "00:25");
    EXPECT_DOUBLE_EQ(fake->currentPlaybackTime(), 10); // nothing sought while the finger moves
    panStep(*view, UIGestureRecognizerStateEnded, 1, { 0, 0 });
    EXPECT_TRUE(view->videoPlayOverlayView()->isHidden());
    EXPECT_FALSE(view->lockAutoUpdateSlider);
    EXPECT_DOUBLE_EQ(fake->currentPlaybackTime(), 25);
    EXPECT_FLOAT_EQ(view->lastSlideProgress(), 0);

    struct Case {
        const char* settings;
        const char* why;
    };
    const Case still[] = {
        { R"({"src": "rtmp://live/x"})", "a stream" },
        { R"({"src": "/a.mp4", "enable-progress-gesture": false})", "seeking by pan is off" },
        { R"({"src": "/a.mp4", "poster": "/p.png"})", "the centre play button is showing" },
    };
    for (const Case& c : still) {
        auto other = makeScreenView(c.settings);
        fakeOf(*other)->setDuration(100);
        other->mediaIsPreparedToPlayDidChange(nullptr);
        panStep(*other, UIGestureRecognizerStateBegan, 0, {});
        panStep(*other, UIGestureRecognizerStateChanged, 1, { 64, 0 });
        EXPECT_FALSE(other->lockAutoUpdateSlider) << c.why;
        EXPECT_FLOAT_EQ(other->slider()->value(), 0) << c.why;
        panStep(*other, UIGestureRecognizerStateEnded, 1, {});
        EXPECT_FALSE(other->hasWaitingSeek()) << c.why;
    }
}

TEST_F(VideoScreenTest, APanOnAViewWithoutSizeMovesNothing)
{
    auto view = makeScreenView(R"({"src": "/a.mp4"})", { 0, 0 });
    auto fake = fakeOf(*view);
    fake->setDuration(100);
    view->play();
    dsp::runUntilIdle();
    fake->setCurrentPlaybackTime(30);
    view->mediaIsPreparedToPlayDidChange(nullptr);
    panStep(*view, UIGestureRecognizerStateBegan, 0, {});
    panStep(*view, UIGestureRecognizerStateChanged, 1, {});
    panStep(*view, UIGestureRecognizerStateChanged, 1, { 40, 0 });
    EXPECT_FLOAT_EQ(view->lastSlideProgress(), 30);
    panStep(*view, UIGestureRecognizerStateEnded, 1, {});
    EXPECT_DOUBLE_EQ(fake->currentPlaybackTime(), 30);
    EXPECT_FLOAT_EQ(view->seekPositon(), 30);
}

TEST_F(VideoScreenTest, VerticalPansSetBrightnessAndVolumeOnlyInFullScreen)
{
    // Playing, so that the centre button is out of the way.
    auto view = makeScreenView(R"({"src": "/a.mp4", "show-mute-btn": true})");
    view->play();
    auto fake = fakeOf(*view);
    auto screen = UIScreen::mainScreen();
    screen->setBrightness(0.5);
    fake->setPlaybackVolume(0.5);

    // Outside full screen a vertical pan changes nothing.
    panStep(*view, UIGestureRecognizerStateBegan, 0, {});
    panStep(*view, UIGestureRecognizerStateChanged, 3, { 0, -90 }, { 10, 10 });
    EXPECT_DOUBLE_EQ(screen->brightness(), 0.5);
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 0.5f);

    view->requestFullScreen(0);
    CGSize size = view->bounds().size;
    ASSERT_GT(size.height, 0);
    CGPoint left { size.width / 4, size.height / 2 };
    CGPoint right { size.width * 3 / 4, size.height / 2 };
    panStep(*view, UIGestureRecognizerStateBegan, 0, {}, left);
    panStep(*view, UIGestureRecognizerStateChanged, 3, { 0, -size.height / 10 }, left);
    EXPECT_NEAR(screen->brightness(), 0.65, 1e-6);
    panStep(*view, UIGestureRecognizerStateChanged, 4, { 0, size.height }, left);
    EXPECT_NEAR(screen->brightness(), 0.01, 1e-6);
    // The end applies the last movement once more, to the brightness only.
    panStep(*view, UIGestureRecognizerStateEnded, 3, { 0, -size.height / 10 }, left);
    EXPECT_NEAR(screen->brightness(), 0.16, 1e-6);

    panStep(*view, UIGestureRecognizerStateBegan, 0, {}, right);
    panStep(*view, UIGestureRecognizerStateChanged, 4, { 0, size.height }, right);
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 0);
    EXPECT_TRUE(view->showMuteButton()->isOn());
    panStep(*view, UIGestureRecognizerStateChanged, 3, { 0, -size.height / 3 }, right);
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 0.5f);
    EXPECT_FALSE(view->showMuteButton()->isOn());
    auto indicator = H5VideoVolumeView::sharedView();
    EXPECT_EQ(indicator->superview(), view);
    EXPECT_NEAR(indicator->volume(), 0.5, 1e-6);
    // Levels just above silence are not shown.
    panStep(*view, UIGestureRecognizerStateChanged, 4, { 0, size.height * 0.3 }, right);
    EXPECT_NEAR(fake->playbackVolume(), 0.05, 1e-6);
    EXPECT_NEAR(indicator->volume(), 0.5, 1e-6);
    panStep(*view, UIGestureRecognizerStateChanged, 3, { 0, -size.height * 0.3 }, right);
    panStep(*view, UIGestureRecognizerStateEnded, 3, { 0, -size.height / 3 }, right);
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 0.5f);

    // Muted players keep their silence; with vertical pans off nothing moves and the pan's
    // position is kept.
    auto muted = makeScreenView(R"({"src": "/a.mp4", "muted": true})");
    muted->play();
    muted->requestFullScreen(0);
    panStep(*muted, UIGestureRecognizerStateBegan, 0, {}, right);
    panStep(*muted, UIGestureRecognizerStateChanged, 3, { 0, -200 }, right);
    EXPECT_FLOAT_EQ(fakeOf(*muted)->playbackVolume(), 0);
    muted->requestFullScreen(0);

    view->requestFullScreen(0);
    auto off = makeScreenView(R"({"src": "/a.mp4", "vslide-gesture-in-fullscreen": false})");
    off->play();
    dsp::runUntilIdle();
    fakeOf(*off)->setCurrentPlaybackTime(4);
    off->requestFullScreen(0);
    screen->setBrightness(0.5);
    panStep(*off, UIGestureRecognizerStateBegan, 0, {}, left);
    panStep(*off, UIGestureRecognizerStateChanged, 3, { 0, -100 }, left);
    panStep(*off, UIGestureRecognizerStateEnded, 3, { 0, -100 }, left);
    EXPECT_DOUBLE_EQ(screen->brightness(), 0.5);
    EXPECT_FLOAT_EQ(off->lastSlideProgress(), 4);
    off->requestFullScreen(0);
}

TEST_F(VideoScreenTest, TapsToggleTheBarsButNotOnTheStripAndReportWhereInFullScreen)
{
    auto page = frame("page");
    makePlayer(*page);
    auto view = viewOf(*page);
    view->layoutIfNeeded();
    UIView& root = rootOf(*view);
    auto tapAt = [&](CGPoint point) {
        ui::touchTap(root, inRoot(*view, point));
        dsp::advance(400ms);
    };
    // Beside the centre play button, which keeps its own taps.
    tapAt({ 60, 60 });
    EXPECT_TRUE(view->bottomBarShown());
    // On the shown strip the tap belongs to the controls.
    tapAt({ 160, 170 });
    EXPECT_TRUE(view->bottomBarShown());
    tapAt({ 60, 60 });
    EXPECT_FALSE(view->bottomBarShown());
    auto toggles = answersTo("p.controlstoggle");
    ASSERT_EQ(toggles.size(), 2u);
    EXPECT_TRUE(screenHas(toggles[0], R"("detail":{"show":true})")) << toggles[0];
    EXPECT_TRUE(screenHas(toggles[1], R"("detail":{"show":false})")) << toggles[1];
    EXPECT_TRUE(answersTo("p.fullscreenclick").empty());

    call(*page, "VideoPlayer_requestFullScreen", R"(["p", 0])");
    dsp::advance(1s);
    view->hideBar();
    forgetAnswers();
    ui::touchTap(*m_window, { 100, 200 });
    dsp::advance(400ms);
    auto clicks = answersTo("p.fullscreenclick");
    ASSERT_EQ(clicks.size(), 1u);
    for (const char* part :
        { R"("screenX":100)", R"("screenY":200)", R"("screenWidth":375)", R"("screenHeight":812)" })
        EXPECT_TRUE(screenHas(clicks[0], part)) << clicks[0];
    EXPECT_TRUE(view->bottomBarShown());
}

TEST_F(VideoScreenTest, ADoubleTapPlaysOrPausesOnlyWhenThePageAllowsIt)
{
    for (bool allowed : { false, true }) {
        auto view = makeScreenView(
            allowed ? R"({"src": "/a.mp4", "enable-play-gesture": true})" : R"({"src": "/a.mp4"})");
        view->doubleTap(nullptr);
        dsp::runUntilIdle();
        EXPECT_EQ(fakeOf(*view)->isPlaying(), allowed);
        view->doubleTap(nullptr);
        dsp::runUntilIdle();
        EXPECT_FALSE(fakeOf(*view)->isPlaying());
    }
}

TEST_F(VideoScreenTest, TheBufferingRingIsShownAgainInTheFullScreensSize)
{
    auto view = makeScreenView(R"({"src": "/a.mp4"})");
    view->showBuffuingView();
    auto small = view->buffering();
    ASSERT_TRUE(small);
    view->requestFullScreen(0);
    auto large = view->buffering();
    ASSERT_TRUE(large);
    EXPECT_NE(large, small);
    EXPECT_EQ(large->superview(), view);
    view->requestFullScreen(0);
    EXPECT_TRUE(view->buffering());
    EXPECT_NE(view->buffering(), large);

    // Without a ring shown, none comes.
    auto quiet = makeScreenView(R"({"src": "/a.mp4"})");
    quiet->requestFullScreen(0);
    EXPECT_FALSE(quiet->buffering());
    quiet->requestFullScreen(0);
}

TEST_F(VideoScreenTest, TheBufferingRingSurvivesTheInterfacesTurn)
{
    allowLandscape();
    auto page = frame("page");
    makePlayer(*page);
    auto view = viewOf(*page);
    view->showBuffuingView();
    call(*page, "VideoPlayer_requestFullScreen", R"(["p", -90])");
    ASSERT_EQ(
        UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientation::LandscapeRight);
    dsp::advance(1s);
    ASSERT_TRUE(view->buffering());
    EXPECT_EQ(view->buffering()->superview(), view);
    call(*page, "VideoPlayer_close", R"(["p"])");
    dsp::runUntilIdle();
}

struct ScreenTurnCase {
    const char* name;
    const char* direction; // as the page writes it
    bool landscapeAllowed;
    long target; // the interface orientation full screen asks for
    long mask;
    double angle; // the view's own turn
    CGSize size;
    long statusBar; // the interface orientation in full screen
    const char* reported;
    // Reported once the view's turn (or the 0.3 s wait) is over; an animation that changes
    // nothing completes at the next turn of the loop.
    bool reportWaits;
};

TEST_F(VideoScreenTest, FullScreenMovesIntoTheKeyWindowTurnsAndComesBack)
{
    const ScreenTurnCase cases[] = {
        { "upright", "0", false, 1, 0, 0, { 375, 812 }, 1, "vertical", true },
        { "left, turned view", "90", false, 4, 16, -M_PI / 2, { 812, 375 }, 1, "horizontal", true },
        { "right, turned view", "-90", false, 3, 8, M_PI / 2, { 812, 375 }, 1, "horizontal", true },
        { "right, turned interface", "-90", true, 3, 8, 0, { 812, 375 }, 3, "horizontal", false },
    };
    for (const ScreenTurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientation::Portrait);
        m_window->applyInterfaceOrientation(UIInterfaceOrientation::Portrait);
        if (c.landscapeAllowed) {
            allowLandscape();
            m_window->setRootViewController(rt::make<UIViewController>());
        } else {
            JZKivBridge::setSupportOrientation(2);
            keepPortrait();
        }
        size_t willTurn = 0;
        auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            nsstr("UIApplicationWillChangeStatusBarOrientationNotification"), nullptr,
            [&](NSNotification*) { ++willTurn; });

        auto page = frame("page");
        makePlayer(*page);
        auto view = viewOf(*page);
        auto container = view->superview();
        forgetAnswers();
        call(*page, "VideoPlayer_requestFullScreen", std::string(R"(["p", )") + c.direction + "]");
        EXPECT_TRUE(view->isFullScreen());
        EXPECT_EQ(view->superview(), m_window);
        EXPECT_EQ(view->oldinterfaceOrientation(), c.target);
        EXPECT_EQ(view->afterInterfaceOrientation(), 1);
        EXPECT_EQ(JZKivBridge::tempOrientation(), c.mask);
        EXPECT_TRUE(JZKivBridge::homeIndicatorAutoHidden());
        EXPECT_TRUE(view->fullScreenSwitchButton()->isOn());
        EXPECT_EQ(static_cast<long>(UIApplication::sharedApplication()->statusBarOrientation()), c.statusBar);
        EXPECT_EQ(willTurn, c.statusBar == 1 ? 0u : 1u);
        dsp::advance(200ms);
        EXPECT_EQ(answersTo("p.fullscreenchange").empty(), c.reportWaits);
        dsp::advance(300ms);
        m_window->layoutIfNeeded();
        auto changes = answersTo("p.fullscreenchange");
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_TRUE(screenHas(changes[0], R"("fullScreen":true)")) << changes[0];
        EXPECT_TRUE(screenHas(changes[0], std::string(R"("direction":")") + c.reported + "\"")) << changes[0];
        EXPECT_NEAR(std::atan2(view->transform().b, view->transform().a), c.angle, 1e-9);
        EXPECT_DOUBLE_EQ(view->bounds().size.width, c.size.width);
        EXPECT_DOUBLE_EQ(view->bounds().size.height, c.size.height);
        EXPECT_TRUE(view->bottomBarShown());
        EXPECT_TRUE(view->topBarShown());

        forgetAnswers();
        // A second request leaves whatever direction it names.
        call(*page, "VideoPlayer_requestFullScreen", R"(["p", 90])");
        EXPECT_FALSE(view->isFullScreen());
        EXPECT_EQ(view->superview(), container);
        EXPECT_FALSE(view->topBarShown());
        EXPECT_EQ(JZKivBridge::tempOrientation(), 0);
        EXPECT_FALSE(JZKivBridge::homeIndicatorAutoHidden());
        EXPECT_FALSE(view->fullScreenSwitchButton()->isOn());
        dsp::advance(1s);
        EXPECT_EQ(static_cast<long>(UIApplication::sharedApplication()->statusBarOrientation()), 1);
        EXPECT_NEAR(view->transform().b, 0, 1e-9);
        auto back = answersTo("p.fullscreenchange");
        ASSERT_EQ(back.size(), 1u);
        EXPECT_TRUE(screenHas(back[0], R"("fullScreen":false)")) << back[0];
        EXPECT_TRUE(screenHas(back[0], R"("direction":"vertical")")) << back[0];
        NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
        call(*page, "VideoPlayer_close", R"(["p"])");
        dsp::runUntilIdle();
    }
}

TEST_F(VideoScreenTest, LeavingOnThePagesRequestWithoutFullScreenOnlyGoesBackAndReports)
{
    // An engine in run mode 3 whose application locks the screen itself.
    m_folder.write("www/index.html", "");
    m_folder.write("www/manifest.json",
        R"({"id": "video", "launch_path": "index.html", "settings": {"lockScreen": true}})");
    QNDCore::setApplicationFolder(m_folder / "www");
    ASSERT_TRUE(QNDCore::initEngineWihtOptions(nullptr, 3, nullptr));
    struct EngineGone {
        ~EngineGone() { QNDCore::destoryEngine(); }
    } engineGone;
    auto core = QNDCore::Instance();
    ASSERT_TRUE(core->lockScreen());

    auto page = frame("page");
    makePlayer(*page);
    auto view = viewOf(*page);
    view->setAppFrame(page.get());
    auto container = view->superview();
    // What other players or the application set stays theirs.
    JZKivBridge::setTempOrientation(8);
    JZKivBridge::setDeviceInterfaceOrientation(-1);
    JZKivBridge::setHomeIndicatorAutoHidden(true);
    call(*page, "VideoPlayer_exitFullScreen", R"(["p"])");
    dsp::runUntilIdle();
    EXPECT_EQ(view->superview(), container);
    EXPECT_FALSE(view->isFullScreen());
    auto changes = answersTo("p.fullscreenchange");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(screenHas(changes[0], R"("fullScreen":false)")) << changes[0];
    EXPECT_EQ(JZKivBridge::tempOrientation(), 8);
    EXPECT_EQ(JZKivBridge::deviceInterfaceOrientation(), -1);
    EXPECT_TRUE(JZKivBridge::homeIndicatorAutoHidden());
    EXPECT_TRUE(core->lockScreen());
    EXPECT_FALSE(page->preventLayout());

    // After a real full screen the same request gives everything back.
    core->setLockScreen(false);
    call(*page, "VideoPlayer_requestFullScreen", R"(["p", 90])");
    EXPECT_TRUE(core->lockScreen());
    EXPECT_TRUE(page->preventLayout());
    dsp::advance(1s);
    forgetAnswers();
    call(*page, "VideoPlayer_exitFullScreen", R"(["p"])");
    dsp::advance(1s);
    EXPECT_EQ(view->superview(), container);
    EXPECT_EQ(JZKivBridge::tempOrientation(), 0);
    EXPECT_FALSE(JZKivBridge::homeIndicatorAutoHidden());
    EXPECT_EQ(JZKivBridge::deviceInterfaceOrientation(), 1);
    EXPECT_FALSE(core->lockScreen());
    EXPECT_FALSE(page->preventLayout());
    EXPECT_EQ(answersTo("p.fullscreenchange").size(), 1u);
}

TEST_F(VideoScreenTest, FullScreenTurnsOnlyOnceAsTheManifestSaysAndLeavesUpright)
{
    struct Case {
        const char* name;
        const char* orientations; // the manifest's
        double angle; // the view's own turn in full screen
        long statusBar; // the interface's orientation in full screen
    };
    const Case cases[] = {
        { "portrait only", R"(["portrait"])", -M_PI / 2, 1 },
        { "landscape allowed", R"(["portrait", "landscape"])", 0, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientation::Portrait);
        m_window->applyInterfaceOrientation(UIInterfaceOrientation::Portrait);
        m_window->setRootViewController(rt::make<ScreenEngineController>());
        m_folder.write("www/index.html", "");
        m_folder.write("www/manifest.json",
            std::string(R"({"id": "video", "launch_path": "index.html", "settings": {"orientations": )")
                + c.orientations + "}}");
        QNDCore::setApplicationFolder(m_folder / "www");
        ASSERT_TRUE(QNDCore::initEngineWihtOptions(nullptr, 1, nullptr));
        struct EngineGone {
            ~EngineGone() { QNDCore::destoryEngine(); }
        } engineGone;
        auto core = QNDCore::Instance();

        auto page = frame("page");
        makePlayer(*page);
        auto view = viewOf(*page);
        call(*page, "VideoPlayer_requestFullScreen", R"(["p", 90])");
        dsp::advance(1s);
        m_window->layoutIfNeeded();
        EXPECT_TRUE(core->lockScreen());
        EXPECT_EQ(static_cast<long>(UIApplication::sharedApplication()->statusBarOrientation()), c.statusBar);
        EXPECT_NEAR(std::atan2(view->transform().b, view->transform().a), c.angle, 1e-9);
        // Whichever turned, the player covers the screen as the user holds it.
        CGRect onScreen = view->convertRectToView(view->bounds(), nullptr);
        EXPECT_NEAR(onScreen.size.width, c.statusBar == 1 ? 375 : 812, 1e-9);
        EXPECT_NEAR(onScreen.origin.x, 0, 1e-9);
        EXPECT_NEAR(onScreen.origin.y, 0, 1e-9);

        call(*page, "VideoPlayer_exitFullScreen", R"(["p"])");
        dsp::advance(1s);
        EXPECT_FALSE(core->lockScreen());
        EXPECT_EQ(
            UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientation::Portrait);
        EXPECT_NEAR(view->transform().b, 0, 1e-9);
        call(*page, "VideoPlayer_close", R"(["p"])");
        dsp::runUntilIdle();
    }
}

TEST_F(VideoScreenTest, LeavingFullScreenHidesTheBarsAndSaysSo)
{
    auto page = frame("page");
    makePlayer(*page);
    auto view = viewOf(*page);
    call(*page, "VideoPlayer_requestFullScreen", R"(["p", 0])");
    dsp::advance(1s);
    ASSERT_TRUE(view->bottomBarShown());
    forgetAnswers();
    call(*page, "VideoPlayer_exitFullScreen", R"(["p"])");
    dsp::advance(1s);
    EXPECT_FALSE(view->bottomBarShown());
    // The page hears the bars go at once, and not again when their timer would have run out.
    EXPECT_EQ(answersTo("p.controlstoggle").size(), 1u);
    dsp::advance(10s);
    auto toggles = answersTo("p.controlstoggle");
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_TRUE(screenHas(toggles[0], R"("show":false)")) << toggles[0];
    call(*page, "VideoPlayer_close", R"(["p"])");
    dsp::runUntilIdle();
}

TEST_F(VideoScreenTest, OnlyTheLatestFullScreenRequestReportsItsEntry)
{
    struct Call {
        const char* method;
        const char* arguments;
    };
    struct Case {
        const char* name;
        std::vector<Call> calls; // sent back to back, in one turn of the loop
        bool fullScreen; // at the end, the player's and the engine's
        size_t entries; // "fullScreen": true reports heard
    };
    const Case cases[] = {
        { "in, out, exit",
            { { "VideoPlayer_requestFullScreen", R"(["p", 90])" },
                { "VideoPlayer_requestFullScreen", R"(["p", -90])" },
                { "VideoPlayer_exitFullScreen", R"(["p"])" } },
            false, 0 },
        { "in, out, in again",
            { { "VideoPlayer_requestFullScreen", R"(["p", 90])" },
                { "VideoPlayer_requestFullScreen", R"(["p", -90])" },
                { "VideoPlayer_requestFullScreen", R"(["p", 0])" } },
            true, 1 },
    };
    m_folder.write("www/index.html", "");
    m_folder.write("www/manifest.json", R"({"id": "video", "launch_path": "index.html"})");
    QNDCore::setApplicationFolder(m_folder / "www");
    ASSERT_TRUE(QNDCore::initEngineWihtOptions(nullptr, 1, nullptr));
    struct EngineGone {
        ~EngineGone() { QNDCore::destoryEngine(); }
    } engineGone;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = frame("page");
        makePlayer(*page);
        auto view = viewOf(*page);
        forgetAnswers();
        for (const Call& call : c.calls)
            VideoScreenTest::call(*page, call.method, call.arguments);
        dsp::advance(2s);
        auto changes = answersTo("p.fullscreenchange");
        ASSERT_FALSE(changes.empty());
        size_t entries = 0;
        for (auto& change : changes)
            entries += screenHas(change, R"("fullScreen":true)") ? 1 : 0;
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(screenHas(changes.back(), R"("fullScreen":true)"), c.fullScreen) << changes.back();
        EXPECT_EQ(view->isFullScreen(), c.fullScreen);
        EXPECT_EQ(QNDCore::isFullScreen(), c.fullScreen);
        VideoScreenTest::call(*page, "VideoPlayer_close", R"(["p"])");
        dsp::runUntilIdle();
        EXPECT_FALSE(QNDCore::isFullScreen());
    }
}

TEST_F(VideoScreenTest, TheInterfaceTurnsThroughTheBridgeOnlyWhenTheApplicationAllowsIt)
{
    size_t willTurn = 0;
    long heardOrientation = 0;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr("UIApplicationWillChangeStatusBarOrientationNotification"), nullptr, [&](NSNotification*) {
            ++willTurn;
            // Heard before the turn: the status bar is still where it was.
            heardOrientation = static_cast<long>(UIApplication::sharedApplication()->statusBarOrientation());
        });
    auto app = UIApplication::sharedApplication();
    keepPortrait();
    JZKivBridge::setDeviceInterfaceOrientation(4);
    EXPECT_EQ(JZKivBridge::deviceInterfaceOrientation(), 4);
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::Portrait);
    EXPECT_EQ(willTurn, 0u);

    m_window->setRootViewController(rt::make<UIViewController>());
    JZKivBridge::setDeviceInterfaceOrientation(4);
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(willTurn, 1u);
    EXPECT_EQ(heardOrientation, 1);
    EXPECT_DOUBLE_EQ(m_window->bounds().size.width, 812);
    // The same orientation again, or none of the four, turns nothing.
    JZKivBridge::setDeviceInterfaceOrientation(4);
    JZKivBridge::setDeviceInterfaceOrientation(0);
    EXPECT_EQ(willTurn, 1u);
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::LandscapeLeft);
    // From another thread the orientation is recorded at once and the interface turns on the main
    // thread.
    std::thread([] { JZKivBridge::setDeviceInterfaceOrientation(1); }).join();
    EXPECT_EQ(JZKivBridge::deviceInterfaceOrientation(), 1);
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::LandscapeLeft);
    dsp::runUntilIdle();
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::Portrait);
    EXPECT_EQ(willTurn, 2u);
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    dsp::runUntilIdle();
}

// ---- Bars

struct ScreenInsetCase {
    const char* name;
    UIEdgeInsets insets;
    bool fullScreenButtonOn;
    double stripHeight;
    double rowLeft;
    double rowRight;
};

TEST_F(VideoScreenTest, TheStripAndItsRowKeepClearOfTheSafeArea)
{
    const ScreenInsetCase cases[] = {
        { "no insets", { 0, 0, 0, 0 }, true, 44, 0, 0 },
        { "sides of 5", { 0, 5, 0, 5 }, true, 44, 0, 0 },
        { "home indicator, full screen", { 0, 0, 34, 0 }, true, 78, 0, 0 },
        { "home indicator, in the page", { 0, 0, 34, 0 }, false, 44, 0, 0 },
        { "notch on both sides", { 0, 44, 21, 44 }, true, 65, 39, 39 },
    };
    for (const ScreenInsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        UIScreen::setMainScreen({ 812, 375 }, 3, c.insets);
        m_window->setFrame(UIScreen::mainScreen()->bounds());
        auto view = makeScreenView(R"({"src": "/a.mp4"})", { 812, 375 });
        m_window->addSubview(view);
        view->fullScreenSwitchButton()->setOn(c.fullScreenButtonOn);
        view->showBottomBar();
        view->layoutIfNeeded();
        CGRect strip = view->bottomBarBackView()->frame();
        EXPECT_DOUBLE_EQ(strip.size.height, c.stripHeight);
        EXPECT_DOUBLE_EQ(CGRectGetMaxY(strip), 375);
        EXPECT_DOUBLE_EQ(strip.size.width, 812);
        CGRect row = view->bottomBarView()->frame();
        EXPECT_DOUBLE_EQ(row.origin.y, 0);
        EXPECT_DOUBLE_EQ(row.size.height, 44);
        EXPECT_DOUBLE_EQ(row.origin.x, c.rowLeft);
        EXPECT_DOUBLE_EQ(812 - CGRectGetMaxX(row), c.rowRight);

        view->hideBottomBar();
        view->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(view->bottomBarBackView()->frame().origin.y, 375);
        EXPECT_DOUBLE_EQ(view->bottomBarBackView()->frame().size.height, 44);
        // A change of the safe area keeps hidden bars hidden.
        view->safeAreaInsetsDidChange();
        view->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(view->bottomBarBackView()->frame().origin.y, 375);
        view->removeFromSuperview();
    }
}

TEST_F(VideoScreenTest, TheLayoutPassTellsThePlayerOfNewInsetsUntilItIsDestroyed)
{
    UIScreen::setMainScreen({ 812, 375 }, 3, {});
    m_window->setFrame(UIScreen::mainScreen()->bounds());
    auto view = makeScreenView(R"({"src": "/a.mp4"})", { 812, 375 });
    m_window->addSubview(view);
    view->fullScreenSwitchButton()->setOn(true);
    view->showBottomBar();
    m_window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(view->bottomBarBackView()->frame().size.height, 44);

    // A home indicator appears: the next pass grows the strip by it, with no call by hand.
    UIScreen::setMainScreen({ 812, 375 }, 3, { 0, 0, 34, 0 });
    m_window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(view->bottomBarBackView()->frame().size.height, 78);
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(view->bottomBarBackView()->frame()), 375);

    // A destroyed player places nothing any more.
    view->destroy();
    UIScreen::setMainScreen({ 812, 375 }, 3, {});
    m_window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(view->bottomBarBackView()->frame().size.height, 78);
    view->removeFromSuperview();
}

TEST_F(VideoScreenTest, TheRowReadsLeftToRightAndHiddenControlsMakeRoom)
{
    struct Case {
        const char* settings;
        double durationRight; // the duration label's right edge, from the row's right
        const char* leftOf; // what the duration label ends 5 points before
    };
    const Case cases[] = {
        { R"({"src": "/a.mp4", "enable-danmu": true, "danmu-btn": true, "show-mute-btn": true})", 0,
            "danmu" },
        { R"({"src": "/a.mp4", "show-mute-btn": true})", 0, "mute" },
        { R"({"src": "/a.mp4"})", 0, "full" },
        { R"({"src": "/a.mp4", "show-fullscreen-btn": false})", 10, "" },
        { R"({"src": "/a.mp4", "danmu-btn": true, "show-fullscreen-btn": false})", 10, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        auto view = makeScreenView(c.settings, { 400, 200 });
        view->showBottomBar();
        view->layoutIfNeeded();
        double width = view->bottomBarView()->bounds().size.width;
        ASSERT_DOUBLE_EQ(width, 400);
        CGRect play = view->playAndPauseButton()->frame();
        EXPECT_DOUBLE_EQ(play.origin.x, 5);
        EXPECT_DOUBLE_EQ(play.size.width, 40);
        EXPECT_DOUBLE_EQ(play.size.height, 44);
        CGRect elapsed = view->playTimeLabel()->frame();
        CGRect slider = view->slider()->frame();
        CGRect duration = view->durationLabel()->frame();
        EXPECT_DOUBLE_EQ(elapsed.origin.x, CGRectGetMaxX(play));
        EXPECT_DOUBLE_EQ(slider.origin.x, CGRectGetMaxX(elapsed) + 5);
        EXPECT_DOUBLE_EQ(CGRectGetMaxX(slider), duration.origin.x - 5);
        std::string neighbour = c.leftOf;
        if (neighbour.empty()) {
            EXPECT_DOUBLE_EQ(width - CGRectGetMaxX(duration), c.durationRight);
            continue;
        }
        CGRect full = view->fullScreenSwitchButton()->frame();
        EXPECT_DOUBLE_EQ(CGRectGetMaxX(full), width - 15);
        EXPECT_DOUBLE_EQ(full.size.width, 32);
        CGRect next = neighbour == "danmu" ? view->danmuSwitchView()->frame()
            : neighbour == "mute"          ? view->showMuteButton()->frame()
                                           : full;
        EXPECT_DOUBLE_EQ(CGRectGetMaxX(duration), next.origin.x - 5);
        if (neighbour != "full") {
            CGRect mute = view->showMuteButton()->frame();
            EXPECT_DOUBLE_EQ(CGRectGetMaxX(mute), full.origin.x - 5);
            EXPECT_DOUBLE_EQ(mute.size.width, 32);
        }
        if (neighbour == "danmu") {
            CGRect danmu = view->danmuSwitchView()->frame();
            EXPECT_DOUBLE_EQ(CGRectGetMaxX(danmu), view->showMuteButton()->frame().origin.x - 5);
            EXPECT_DOUBLE_EQ(danmu.size.width, 50);
            EXPECT_DOUBLE_EQ(danmu.size.height, 44);
        }
    }

    // Without progress the slider and both labels get no constraints at all.
    auto bare = makeScreenView(R"({"src": "/a.mp4", "show-progress": false})");
    for (UIView* control : std::initializer_list<UIView*> {
             bare->slider().get(), bare->playTimeLabel().get(), bare->durationLabel().get() }) {
        EXPECT_TRUE(control->isHidden());
        EXPECT_TRUE(UIViewConstraintsOf(*control).empty());
    }
}

TEST_F(VideoScreenTest, EachControlIsShownOrHiddenByItsSetting)
{
    struct Case {
        const char* settings;
        bool strip, play, mute, progress, full, danmu;
    };
    const Case cases[] = {
        { R"({})", true, true, false, true, true, false },
        { R"({"controls": false})", false, true, false, true, true, false },
        { R"({"show-play-btn": false, "show-mute-btn": true})", true, false, true, true, true, false },
        { R"({"show-progress": false, "show-fullscreen-btn": false})", true, true, false, false, false,
            false },
        { R"({"enable-danmu": true, "danmu-btn": true})", true, true, false, true, true, true },
        { R"({"enable-danmu": false, "danmu-btn": true})", true, true, false, true, true, false },
        { R"({"enable-danmu": true, "danmu-btn": false})", true, true, false, true, true, false },
    };
    for (const Case& c : cases) {
        auto view = makeScreenView(c.settings);
        EXPECT_EQ(!view->bottomBarBackView()->isHidden(), c.strip) << c.settings;
        EXPECT_EQ(!view->playAndPauseButton()->isHidden(), c.play) << c.settings;
        EXPECT_EQ(!view->showMuteButton()->isHidden(), c.mute) << c.settings;
        EXPECT_EQ(!view->slider()->isHidden(), c.progress) << c.settings;
        EXPECT_EQ(!view->playTimeLabel()->isHidden(), c.progress) << c.settings;
        EXPECT_EQ(!view->durationLabel()->isHidden(), c.progress) << c.settings;
        EXPECT_EQ(!view->fullScreenSwitchButton()->isHidden(), c.full) << c.settings;
        EXPECT_EQ(!view->danmuSwitchView()->isHidden(), c.danmu) << c.settings;
        EXPECT_TRUE(view->danmuSwitchView()->isSelected()) << c.settings;
    }
    // Without controls the top bar stays up even in full screen.
    auto bare = makeScreenView(R"({"controls": false})");
    bare->requestFullScreen(0);
    bare->showBar();
    EXPECT_FALSE(bare->topBarShown());
    bare->requestFullScreen(0);
}

TEST_F(VideoScreenTest, TheSliderLocksWhileHeldAndSeeksWhereItWasLet)
{
    auto view = makeScreenView(R"({"src": "/a.mp4"})");
    auto fake = fakeOf(*view);
    fake->setDuration(100);
    view->mediaIsPreparedToPlayDidChange(nullptr);
    view->showBar();
    auto slider = view->slider();
    slider->sendActionsForControlEvents(UIControlEventTouchDown);
    EXPECT_TRUE(view->lockAutoUpdateSlider);
    slider->setValueFromUser(12.7f);
    EXPECT_EQ(view->playTimeLabel()->text(), "00:12");
    EXPECT_FALSE(view->hasWaitingSeek());
    // Held past the bars' time: they stay.
    dsp::advance(9s);
    EXPECT_TRUE(view->bottomBarShown());
    slider->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(view->lockAutoUpdateSlider);
    EXPECT_FLOAT_EQ(view->seekPositon(), 12.7f);
    EXPECT_TRUE(view->hasWaitingSeek());
    EXPECT_EQ(view->playTimeLabel()->text(), "00:12");
    dsp::advance(7s);
    EXPECT_TRUE(view->bottomBarShown());
    dsp::advance(1500ms);
    EXPECT_FALSE(view->bottomBarShown());
}

TEST_F(VideoScreenTest, TheButtonsPlayPauseMuteAndSwitchFullScreen)
{
    auto page = frame("page");
    makePlayer(*page, R"({"src": "_www/clip.mp4", "show-mute-btn": true})");
    auto view = viewOf(*page);
    auto fake = engineOf(*page);
    auto tap = [](UIControl& control) { control.sendActionsForControlEvents(UIControlEventTouchUpInside); };

    tap(*view->playAndPauseButton());
    dsp::runUntilIdle();
    EXPECT_TRUE(fake->isPlaying());
    EXPECT_TRUE(view->playAndPauseButton()->isOn());
    tap(*view->playAndPauseButton());
    dsp::runUntilIdle();
    EXPECT_FALSE(fake->isPlaying());
    EXPECT_FALSE(view->playAndPauseButton()->isOn());
    EXPECT_EQ(answersTo("p.play").size(), 1u);
    EXPECT_EQ(answersTo("p.pause").size(), 1u);

    tap(*view->showMuteButton());
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 0);
    EXPECT_TRUE(view->showMuteButton()->isOn());
    tap(*view->showMuteButton());
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 1);

    tap(*view->fullScreenSwitchButton());
    EXPECT_TRUE(view->isFullScreen());
    tap(*view->backFullButton());
    EXPECT_FALSE(view->isFullScreen());
    tap(*view->fullScreenSwitchButton());
    EXPECT_TRUE(view->isFullScreen());
    tap(*view->fullScreenSwitchButton());
    EXPECT_FALSE(view->isFullScreen());

    ASSERT_TRUE(view->centerPlayButton());
    tap(*view->centerPlayButton());
    dsp::runUntilIdle();
    EXPECT_TRUE(fake->isPlaying());
    EXPECT_TRUE(view->centerPlayButton()->isHidden());
}

TEST_F(VideoScreenTest, TouchesOnTheBarButtonsPlayMuteAndSwitchFullScreen)
{
    allowLandscape();
    auto page = frame("page");
    makePlayer(*page, R"({"src": "_www/clip.mp4", "show-mute-btn": true})");
    auto view = viewOf(*page);
    auto fake = engineOf(*page);
    // A finger on the middle of a control of the shown bars, wherever the player lies now.
    auto touch = [&](UIView& control) {
        view->showBar();
        view->layoutIfNeeded();
        CGRect bounds = control.bounds();
        ui::touchTap(rootOf(*view), inRoot(control, { CGRectGetMidX(bounds), CGRectGetMidY(bounds) }));
        dsp::advance(400ms);
    };

    touch(*view->playAndPauseButton());
    EXPECT_TRUE(fake->isPlaying());
    EXPECT_TRUE(view->playAndPauseButton()->isOn());
    touch(*view->playAndPauseButton());
    EXPECT_FALSE(fake->isPlaying());
    EXPECT_FALSE(view->playAndPauseButton()->isOn());

    touch(*view->showMuteButton());
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 0);
    touch(*view->showMuteButton());
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 1);

    touch(*view->fullScreenSwitchButton());
    EXPECT_TRUE(view->isFullScreen());
    touch(*view->fullScreenSwitchButton());
    EXPECT_FALSE(view->isFullScreen());

    // Play/pause and mute answer the touch itself, full screen the switch's change: a change
    // announced without a touch moves only full screen.
    struct Case {
        const char* name;
        H5SwitchButton* button;
        bool playing, muted, fullScreen;
    };
    const Case cases[] = {
        { "play/pause", view->playAndPauseButton().get(), false, false, false },
        { "mute", view->showMuteButton().get(), false, false, false },
        { "full screen", view->fullScreenSwitchButton().get(), false, false, true },
    };
    for (const Case& c : cases) {
        c.button->setOn(true);
        c.button->sendActionsForControlEvents(UIControlEventValueChanged);
        dsp::advance(400ms);
        EXPECT_EQ(fake->isPlaying(), c.playing) << c.name;
        EXPECT_EQ(fake->playbackVolume() == 0, c.muted) << c.name;
        EXPECT_EQ(view->isFullScreen(), c.fullScreen) << c.name;
        c.button->setOn(false);
        if (view->isFullScreen())
            view->requestFullScreen(0);
    }
}

// The player's own tap recognizers lie over its buttons: a real tap on the back button of full
// screen or on the centre play button is the button's, while a tap beside them still toggles the
// bars.
TEST_F(VideoScreenTest, RealTapsOnTheBackAndCentreButtonsAreTheButtonsNotTheBarToggle)
{
    allowLandscape();
    auto page = frame("page");
    makePlayer(*page, R"({"src": "_www/clip.mp4"})");
    auto view = viewOf(*page);
    auto fake = engineOf(*page);
    auto touch = [&](UIView& control) {
        view->layoutIfNeeded();
        CGRect bounds = control.bounds();
        ui::touchTap(rootOf(*view), inRoot(control, { CGRectGetMidX(bounds), CGRectGetMidY(bounds) }));
        dsp::advance(400ms);
    };

    ASSERT_TRUE(view->centerPlayButton());
    ASSERT_FALSE(view->centerPlayButton()->isHidden());
    touch(*view->centerPlayButton());
    dsp::runUntilIdle();
    EXPECT_TRUE(fake->isPlaying());
    EXPECT_TRUE(view->centerPlayButton()->isHidden());

    view->showBar();
    touch(*view->fullScreenSwitchButton());
    ASSERT_TRUE(view->isFullScreen());
    view->showBar();
    forgetAnswers();
    touch(*view->backFullButton());
    EXPECT_FALSE(view->isFullScreen());
    EXPECT_TRUE(answersTo("p.fullscreenclick").empty()) << "the player's own tap did not take it";

    view->layoutIfNeeded();
    bool shown = view->bottomBarShown();
    ui::touchTap(rootOf(*view), inRoot(*view, { 60, 60 }));
    dsp::advance(400ms);
    EXPECT_NE(view->bottomBarShown(), shown) << "a tap beside the buttons still toggles the bars";
}

TEST_F(VideoScreenTest, ControlPicturesComeFromTheVideoBundleOrTheirPlainNames)
{
    NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
    struct BundleBack {
        ~BundleBack() { NSBundle::setMainBundlePath(""); }
    } bundleBack;
    struct Case {
        const char* bundled;
        const char* fallback;
        const char* expected; // the name whose picture is used; empty: none
    };
    const Case cases[] = {
        { "player_play", "player_play", "JZPGVideo.bundle/player_play" },
        { "full_screen", "full-screen", "JZPGVideo.bundle/full_screen" },
        { "slider_thumb", "slider_thumb", "JZPGVideo.bundle/slider_thumb" },
        // The plain name (with its hyphen) when the bundle has none.
        { "no_such_picture", "full-screen", "full-screen" },
        { "no_such_picture", "player_play", "player_play" },
        { "no_such_picture", "no-such-either", "" },
        { "no_such_picture", "", "" },
    };
    for (const Case& c : cases) {
        auto image = H5VideoPlayView::videoImage(c.bundled, c.fallback);
        std::string expected = c.expected;
        if (expected.empty()) {
            EXPECT_FALSE(image) << c.bundled;
            continue;
        }
        ASSERT_TRUE(UIImage::imageNamed(expected)) << expected;
        EXPECT_EQ(image, UIImage::imageNamed(expected)) << c.bundled;
    }

    auto view = makeScreenView(R"({"src": "/a.mp4", "show-mute-btn": true})");
    auto shown = [](H5SwitchButton& button) { return button.imageview()->image(); };
    EXPECT_EQ(shown(*view->playAndPauseButton()), UIImage::imageNamed("JZPGVideo.bundle/player_play"));
    view->playAndPauseButton()->setOn(true);
    EXPECT_EQ(shown(*view->playAndPauseButton()), UIImage::imageNamed("JZPGVideo.bundle/player_stop"));
    EXPECT_EQ(shown(*view->showMuteButton()), UIImage::imageNamed("JZPGVideo.bundle/video_ic_muteon"));
    view->showMuteButton()->setOn(true);
    EXPECT_EQ(shown(*view->showMuteButton()), UIImage::imageNamed("JZPGVideo.bundle/video_ic_muteoff"));
    EXPECT_EQ(shown(*view->fullScreenSwitchButton()), UIImage::imageNamed("JZPGVideo.bundle/full_screen"));
    view->fullScreenSwitchButton()->setOn(true);
    EXPECT_EQ(shown(*view->fullScreenSwitchButton()), UIImage::imageNamed("JZPGVideo.bundle/exitfullscreen"));
    EXPECT_EQ(view->slider()->thumbImage(), UIImage::imageNamed("JZPGVideo.bundle/slider_thumb"));
    EXPECT_EQ(view->backFullButton()->imageForState(UIControlStateNormal),
        UIImage::imageNamed("QuendraApi.bundle/back_barbutton"));
    ASSERT_TRUE(view->centerPlayButton());
    EXPECT_EQ(view->centerPlayButton()->imageForState(UIControlStateNormal),
        UIImage::imageNamed("JZPGVideo.bundle/player_play"));
}

} // namespace

namespace {

// Stored pictures of the player's controls over a fixed frame from the fake engine, drawn by the
// toolkit's renderer and found the way the test driver finds views (refresh with
// ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
class ScreenPictures : public VideoScreenTest {
protected:
    ScreenPictures()
    {
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        JZLocalizable::setTables(nullptr, nullptr);
    }
    ~ScreenPictures() override
    {
        JZLocalizable::useBundleTables();
        NSBundle::setMainBundlePath("");
    }
    // A player in the window with the clip's picture on it, a quarter into a 100-second clip, paused.
    rt::Ref<H5VideoPlayView> pictured(std::string_view settingsJSON, const char* identifier)
    {
        auto view = makeScreenView(settingsJSON);
        view->setFrame({ { 20, 100 }, { 320, 180 } });
        view->setAccessibilityIdentifier(identifier);
        m_window->addSubview(view);
        auto fake = fakeOf(*view);
        fake->setDuration(100);
        view->play();
        dsp::runUntilIdle();
        fake->reportFirstFrame(twoColourFrame());
        fake->setCurrentPlaybackTime(25);
        view->mediaIsPreparedToPlayDidChange(nullptr);
        view->videoPlayerisPlaying();
        view->pause();
        dsp::runUntilIdle();
        return view;
    }
    // 16 × 9: teal on the left, orange on the right.
    static rt::Ref<CGImage> twoColourFrame()
    {
        std::vector<uint8_t> pixels(16 * 9 * 4);
        for (size_t i = 0; i < 16 * 9; ++i) {
            bool left = i % 16 < 8;
            uint8_t* p = &pixels[i * 4];
            p[0] = left ? 0x97 : 0x20; // blue
            p[1] = left ? 0x6f : 0x90; // green
            p[2] = left ? 0x2a : 0xf0; // red
            p[3] = 255;
        }
        return CGImage::create(16, 9, std::move(pixels), ImageOpacity::Opaque, true);
    }
};

TEST_F(ScreenPictures, TheBarsShownOverThePicture)
{
    auto view
        = pictured(R"({"src": "/a.mp4", "show-mute-btn": true, "enable-danmu": true, "danmu-btn": true})",
            "video-bars-shown");
    view->showBar();
    dsp::advance(1s);
    ASSERT_TRUE(view->bottomBarShown());
    zyltest::expectViewPicture("video-bars-shown");
}

TEST_F(ScreenPictures, FullScreenOnANotchedLandscapeScreen)
{
    allowLandscape();
    auto view = pictured(R"({"src": "/a.mp4", "title": "Harbour at dawn", "show-mute-btn": true})",
        "video-fullscreen-notched");
    view->requestFullScreen(2);
    dsp::advance(1s);
    ASSERT_EQ(
        UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientation::LandscapeRight);
    ASSERT_TRUE(view->topBarShown());
    // The strip above the home indicator, its row clear of the notch.
    EXPECT_DOUBLE_EQ(view->bottomBarBackView()->frame().size.height, 65);
    EXPECT_DOUBLE_EQ(view->bottomBarView()->frame().origin.x, 39);
    zyltest::expectViewPicture("video-fullscreen-notched");
}

} // namespace

RT_IMPLEMENT(ScreenPortraitController) { }
RT_IMPLEMENT(ScreenEngineController) { }
