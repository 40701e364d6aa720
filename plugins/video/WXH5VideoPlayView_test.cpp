// The weex page's player: its context and view as a weex component sees them, where they differ
// from the web page's player.
#include "plugins/video/PGVideoFixture_test.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/ProgressHUD.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/video/WXH5VideoContext.h"
#include "plugins/video/WXH5VideoWidgets.h"

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

// What a weex video component hears from its context, in order: each event as its name (and its
// "detail" when it has one), and "enter <orientation>" / "exit <orientation>" for full screen.
class WXVideoComponentStandIn final : public rt::Object, public WXH5VideoContextDelegate {
    RT_CLASS(WXVideoComponentStandIn, rt::Object)
public:
    void sendEvent(const rt::Ref<NSString>& event, const rt::Ref<NSDictionary>& params) override
    {
        std::string line = event ? event->utf8() : "(none)";
        if (params) {
            auto detail = params->objectForKey("detail");
            auto json = NSJSONSerialization::dataWithJSONObject(detail ? detail.get() : params.get());
            line += " " + (json.ok() ? json.value() : std::string("(no JSON)"));
        }
        heard.push_back(line);
    }
    void videoPlayerEnterFullScreen(long orientation) override
    {
        heard.push_back("enter " + std::to_string(orientation));
        if (onEnter)
            onEnter();
    }
    void videoPlayerExitFullScreen(long orientation) override
    {
        heard.push_back("exit " + std::to_string(orientation));
    }
    // The events heard whose line starts with one of `names`.
    std::vector<std::string> only(std::initializer_list<std::string_view> names) const
    {
        std::vector<std::string> out;
        for (auto& line : heard) {
            for (auto name : names) {
                if (line == name || line.starts_with(std::string(name) + " "))
                    out.push_back(line);
            }
        }
        return out;
    }

    std::vector<std::string> heard;
    std::function<void()> onEnter;
};

RT_IMPLEMENT(WXVideoComponentStandIn) { }

namespace {

class WXVideoTest : public VideoPluginTest {
protected:
    WXVideoTest()
    {
        m_page = rt::make<UIView>();
        m_page->setFrame({ {}, { 375, 600 } });
    }
    ~WXVideoTest() override
    {
        for (auto& context : m_contexts)
            context->destroy();
        dsp::runUntilIdle();
        if (m_window)
            m_window->setWindowHidden(true);
    }
    // A key window on a screen of that size, with the page in it.
    void showWindow(CGSize screen = { 375, 812 })
    {
        UIScreen::setMainScreen(screen, 3, UIScreen::kPhoneSafeArea);
        m_window = rt::make<UIWindow>();
        m_window->setRootViewController(rt::make<UIViewController>());
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page);
        dsp::runUntilIdle();
    }
    // A context whose container sits in the page between two siblings, as the weex framework puts
    // a component's view, then sized as after the component's view loaded.
    rt::Ref<WXH5VideoContext> makeContext(
        std::string_view settingsJSON, CGRect frame = { { 0, 100 }, { 320, 180 } })
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(settingsJSON);
        EXPECT_TRUE(parsed.ok()) << settingsJSON;
        auto setting = H5VideoPlaySetting::initWithOptions(parsed.ok() ? parsed.value().get() : nullptr);
        auto context = WXH5VideoContext::initWithFrame(frame);
        context->delegate = rt::Ref<rt::Object>(m_component);
        m_page->addSubview(rt::make<UIView>());
        m_page->addSubview(context->tVideoPlayView());
        m_page->addSubview(rt::make<UIView>());
        context->creatFrame(frame, setting, nullptr);
        m_contexts.push_back(context);
        return context;
    }
    static rt::Ref<FakeMediaEngine> fakeOf(const WXH5VideoContext& context)
    {
        return rt::dynamicCast<FakeMediaEngine>(context.videoPlayView()->videoPlayer());
    }
    long placeOf(const UIView& view) const
    {
        const auto siblings = m_page->subviews();
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].get() == &view)
                return long(i);
        }
        return -1;
    }
    void pan(H5VideoPlayView& view, UIGestureRecognizerState state, unsigned long direction, CGPoint delta,
        CGPoint begin)
    {
        panVideoStep(view, m_pan, state, direction, delta, begin);
    }

    VideoScreenReset m_reset;
    rt::Ref<UIView> m_page;
    rt::Ref<UIWindow> m_window;
    rt::Ref<WXVideoComponentStandIn> m_component { rt::make<WXVideoComponentStandIn>() };
    std::vector<rt::Ref<WXH5VideoContext>> m_contexts;
    rt::Ref<H5UIDirectionGestureRecognizer> m_pan;
};

// One attribute value written as JSON: the first element of `[value]`.
rt::Id wxValue(std::string_view json)
{
    auto parsed = NSJSONSerialization::JSONObjectWithData("[" + std::string(json) + "]");
    auto array = parsed.ok() ? rt::dynamicCast<NSArray>(parsed.value()) : nullptr;
    return array && array->count() == 1 ? array->objectAtIndex(0) : rt::Id {};
}

TEST_F(WXVideoTest, AttributesComeByTheirCamelCaseNamesWithBooleansFromNumbersOrTexts)
{
    using Check = std::function<void(WXH5VideoPlayView&)>;
    auto progressShown = [](bool shown) {
        return [shown](WXH5VideoPlayView& view) {
            EXPECT_EQ(view.slider()->isHidden(), !shown);
            EXPECT_EQ(view.playTimeLabel()->isHidden(), !shown);
            EXPECT_EQ(view.durationLabel()->isHidden(), !shown);
            EXPECT_EQ(view.setting()->isShowProgress, shown);
        };
    };
    auto durationIs = [](double seconds, const char* label) {
        return [seconds, label](WXH5VideoPlayView& view) {
            EXPECT_DOUBLE_EQ(view.setting()->duration, seconds);
            EXPECT_EQ(view.durationLabel()->text(), label);
        };
    };
    auto loops
        = [](bool on) { return [on](WXH5VideoPlayView& view) { EXPECT_EQ(view.setting()->isLoop, on); }; };
    struct Case {
        const char* key;
        const char* value;
        Check check;
    };
    const Case cases[] = {
        { "showProgress", "0", progressShown(false) },
        { "showProgress", R"("no")", progressShown(false) },
        { "showProgress", "[0]", progressShown(true) },
        { "show-progress", "0", progressShown(true) },
        { "duration", "12.7", durationIs(12.7, "00:12") },
        { "duration", R"("75.5")", durationIs(75.5, "01:15") },
        { "duration", R"({"s": 12})", durationIs(0, "0:00:00") },
        { "initialTime", R"("30")",
            [](WXH5VideoPlayView& v) { EXPECT_DOUBLE_EQ(v.setting()->initialTime, 30); } },
        { "direction", R"("1")", [](WXH5VideoPlayView& v) { EXPECT_EQ(v.setting()->direction, 1); } },
        { "direction", "[1]", // The settings' direction once any key was read.
            [](WXH5VideoPlayView& v) { EXPECT_EQ(v.setting()->direction, 2); } },
        { "loop", R"("true")", loops(true) },
        { "loop", "1", loops(true) },
        { "loop", "{}", loops(false) },
        { "autoplay", R"("yes")", [](WXH5VideoPlayView& v) { EXPECT_TRUE(v.setting()->isAutoplay); } },
        { "controls", "false", [](WXH5VideoPlayView& v) { EXPECT_TRUE(v.bottomBarBackView()->isHidden()); } },
        { "showLoading", "[1]", [](WXH5VideoPlayView& v) { EXPECT_FALSE(v.setting()->isShowLoading); } },
        { "enablePlayGesture", R"("true")",
            [](WXH5VideoPlayView& v) { EXPECT_TRUE(v.setting()->enablePlayGesture); } },
        { "enable-play-gesture", "true",
            [](WXH5VideoPlayView& v) { EXPECT_FALSE(v.setting()->enablePlayGesture); } },
        { "objectFit", R"("cover")",
            [](WXH5VideoPlayView& v) {
                auto fake = rt::dynamicCast<FakeMediaEngine>(v.videoPlayer());
                EXPECT_EQ(fake->scalingMode(), MediaScalingMode::AspectFill);
            } },
        { "object-fit", R"("cover")",
            [](WXH5VideoPlayView& v) {
                auto fake = rt::dynamicCast<FakeMediaEngine>(v.videoPlayer());
                EXPECT_EQ(fake->scalingMode(), MediaScalingMode::AspectFit);
            } },
        { "muted", R"("1")",
            [](WXH5VideoPlayView& v) {
                EXPECT_TRUE(v.setting()->isMuted);
                EXPECT_TRUE(v.showMuteButton()->isOn());
                EXPECT_FLOAT_EQ(rt::dynamicCast<FakeMediaEngine>(v.videoPlayer())->playbackVolume(), 0);
            } },
        { "bogus", "1", [](WXH5VideoPlayView& v) { EXPECT_TRUE(v.setting()->isShowProgress); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        auto context = makeContext(R"({"src": "http://h/a.mp4"})");
        auto& view = *context->videoPlayView();
        view.setControlValue(wxValue(c.value), c.key);
        c.check(view);
    }
}

TEST_F(WXVideoTest, TheViewIsBuiltOfItsOwnWidgetsAndKeepsThePictureByItsMask)
{
    // The engines' log is silenced before the engine is made, so that making it logs nothing.
    MediaEngine::setLogSilent(false);
    MediaEngine::setLogReporting(true);
    auto context = makeContext(R"({"src": "/doc/a b.mp4", "show-mute-btn": true})");
    auto view = context->videoPlayView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->superview(), context->tVideoPlayView());
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), { {}, { 320, 180 } }));
    EXPECT_TRUE(CGRectEqualToRect(context->tVideoPlayView()->frame(), { { 0, 100 }, { 320, 180 } }));
    EXPECT_TRUE(dynamic_cast<WXH5SwitchButton*>(view->playAndPauseButton().get()));
    EXPECT_TRUE(dynamic_cast<WXH5SwitchButton*>(view->showMuteButton().get()));
    EXPECT_TRUE(dynamic_cast<WXH5SwitchButton*>(view->fullScreenSwitchButton().get()));
    EXPECT_TRUE(dynamic_cast<WXH5DanmuSwitchView*>(view->danmuSwitchView().get()));
    EXPECT_TRUE(dynamic_cast<WXH5UIDirectionGestureRecognizer*>(view->directionGesture().get()));
    EXPECT_NE(rt::Ref<H5VideoVolumeView>(WXH5VideoVolumeView::sharedView()), H5VideoVolumeView::sharedView());
    EXPECT_EQ(WXH5VideoVolumeView::sharedView(), WXH5VideoVolumeView::sharedView());
    EXPECT_NE(rt::Ref<H5VideoBrightnessView>(WXH5VideoBrightnessView::sharedView()),
        H5VideoBrightnessView::sharedView());
    EXPECT_TRUE(rt::respondsTo(rt::Id(rt::make<UIImageView>()), rt::sel("wxh5Video_setImageUrl:")));

    // A path is taken as a URL text, percent-encoded, never as a file.
    auto fake = fakeOf(*context);
    ASSERT_TRUE(fake);
    EXPECT_FALSE(fake->URL()->isFileURL());
    EXPECT_EQ(fake->URL()->absoluteString(), "/doc/a%20b.mp4");
    EXPECT_TRUE(fake->madeWithLogSilent());
    EXPECT_FALSE(MediaEngine::isLogReporting());

    auto picture = fake->view();
    EXPECT_EQ(view->subviews().front(), picture);
    EXPECT_EQ(static_cast<unsigned long>(picture->autoresizingMask()), 63u);
    context->creatFrame({ { 0, 100 }, { 200, 120 } }, nullptr, nullptr);
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), { {}, { 200, 120 } }));
    EXPECT_TRUE(CGRectEqualToRect(picture->frame(), { {}, { 200, 120 } }));

    EXPECT_EQ(view->playTimeLabel()->textAlignment(), NSTextAlignmentCenter);
    EXPECT_TRUE(view->slider()->maximumTrackTintColor()->isEqual(UIColor::lightGrayColor().get()));
    EXPECT_TRUE(
        view->slider()->minimumTrackTintColor()->isEqual(UIColor::colorWithRed(0.2, 0.2, 0.8, 1).get()));
}

TEST_F(WXVideoTest, AFrameChangeCentresTheBufferingIndicatorAndLeavesTheBars)
{
    auto context = makeContext(R"({"src": "http://h/a.mp4"})");
    auto view = context->videoPlayView();
    view->showBar();
    view->showBuffuingView();
    auto before = view->buffering();
    ASSERT_TRUE(before);
    context->creatFrame({ { 0, 100 }, { 300, 200 } }, nullptr, nullptr);
    EXPECT_TRUE(view->bottomBarShown());
    auto after = view->buffering();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    view->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(after->center().x, 150);
    EXPECT_DOUBLE_EQ(after->center().y, 100);
}

TEST_F(WXVideoTest, AutoplayStartsAtEachMoveNotAtALayout)
{
    showWindow();
    auto quiet = makeContext(R"({"src": "http://h/a.mp4"})");
    EXPECT_FALSE(fakeOf(*quiet)->called("play"));

    auto context = makeContext(R"({"src": "http://h/a.mp4", "autoplay": true})");
    auto view = context->videoPlayView();
    auto fake = fakeOf(*context);
    // Moving into the container started it, before any engine report.
    EXPECT_TRUE(fake->called("prepareToPlay"));
    EXPECT_TRUE(fake->called("play"));
    EXPECT_FALSE(view->isFirst());

    dsp::advance(12s);
    EXPECT_FALSE(m_component->only({ "ended" }).empty());
    EXPECT_TRUE(view->isFirst());
    fake->clearCalls();
    context->creatFrame({ { 0, 100 }, { 300, 200 } }, nullptr, nullptr);
    m_window->layoutIfNeeded();
    dsp::runUntilIdle();
    EXPECT_FALSE(fake->called("play"));

    // Entering full screen moves the view into the window: an ended autoplay player starts again.
    view->requestFullScreen(0);
    EXPECT_TRUE(fake->called("play"));
    view->exitFullScreenForjs();
    dsp::runUntilIdle();
}

TEST_F(WXVideoTest, GoingToTheBackgroundHoldsTheEngineWithoutEvents)
{
    auto context = makeContext(R"({"src": "http://h/a.mp4"})");
    auto view = context->videoPlayView();
    auto fake = fakeOf(*context);
    view->play();
    dsp::runUntilIdle();
    ASSERT_TRUE(fake->isPlaying());
    m_component->heard.clear();
    fake->clearCalls();

    auto* center = NSNotificationCenter::defaultCenter();
    center->postNotificationName("UIApplicationWillResignActiveNotification");
    dsp::runUntilIdle();
    EXPECT_TRUE(fake->called("pause"));
    EXPECT_FALSE(fake->isPlaying());
    EXPECT_TRUE(view->restorePlay());
    // The button still says playing: only the engine was held.
    EXPECT_TRUE(view->playAndPauseButton()->isOn());

    center->postNotificationName("UIApplicationDidBecomeActiveNotification");
    dsp::runUntilIdle();
    EXPECT_TRUE(fake->isPlaying());
    EXPECT_FALSE(view->restorePlay());
    EXPECT_TRUE(m_component->only({ "play", "pause" }).empty());
}

TEST_F(WXVideoTest, AWaitingSeekRunsInsideThePlayingReportAndNeverOnAStream)
{
    struct Case {
        const char* settings;
        bool seeks;
    };
    const Case cases[] = {
        { R"({"src": "http://h/a.mp4"})", true },
        { R"({"src": "rtmp://live/1"})", false },
        { R"({"src": "rtsp://cam/1"})", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        auto context = makeContext(c.settings);
        auto view = context->videoPlayView();
        auto fake = fakeOf(*context);
        fake->setAutomatic(false);
        view->seek(5);
        EXPECT_TRUE(view->hasWaitingSeek());
        fake->reportPlaybackState(MediaPlaybackState::Playing);
        // Already applied, inside the report.
        EXPECT_EQ(fake->called("setCurrentPlaybackTime 5"), c.seeks);
        EXPECT_EQ(view->hasWaitingSeek(), !c.seeks);
        EXPECT_EQ(view->isShowBuffingView(), c.seeks);
        dsp::runUntilIdle();
        EXPECT_EQ(fake->called("setCurrentPlaybackTime 5"), c.seeks);
    }
}

TEST_F(WXVideoTest, RecognisersWorkTogetherOnlyWithAScrollViewsAndNeverWithATap)
{
    auto context = makeContext(R"({"src": "http://h/a.mp4"})");
    auto view = context->videoPlayView();
    auto scroll = rt::make<UIScrollView>();
    auto plain = rt::make<UIView>();
    auto tapOnScroll = rt::make<UITapGestureRecognizer>();
    scroll->addGestureRecognizer(tapOnScroll);
    auto panOnScroll = rt::make<UIPanGestureRecognizer>();
    scroll->addGestureRecognizer(panOnScroll);
    auto panOnPlain = rt::make<UIPanGestureRecognizer>();
    plain->addGestureRecognizer(panOnPlain);
    auto loose = rt::make<UIPanGestureRecognizer>();
    struct Case {
        const char* name;
        UIGestureRecognizer* other;
        bool together;
    };
    const Case cases[] = {
        { "tap of a scroll view", tapOnScroll.get(), false },
        { "pan of a scroll view", panOnScroll.get(), true },
        { "pan of a plain view", panOnPlain.get(), false },
        { "pan of no view", loose.get(), false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view->gestureRecognizerShouldRecognizeSimultaneously(view->tapGesture().get(), c.other),
            c.together)
            << c.name;
        auto web = H5VideoPlayView::initWithFrame({ {}, { 100, 100 } }, nullptr, nullptr);
        EXPECT_TRUE(web->gestureRecognizerShouldRecognizeSimultaneously(web->tapGesture().get(), c.other))
            << c.name;
        web->destroy();
    }
}

TEST_F(WXVideoTest, ATapSaysClickFirstThenWhereInFullScreenThenTheBars)
{
    showWindow();
    auto context = makeContext(R"({"src": "http://h/a.mp4"})");
    auto view = context->videoPlayView();
    view->singleTap(nullptr);
    dsp::runUntilIdle();
    auto first = m_component->only({ "click", "fullscreenclick", "controlstoggle" });
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "click");
    EXPECT_TRUE(first[1].starts_with("controlstoggle")) << first[1];

    view->requestFullScreen(0);
    dsp::advance(1s);
    m_component->heard.clear();
    view->singleTap(nullptr);
    dsp::runUntilIdle();
    auto inFull = m_component->only({ "click", "fullscreenclick", "controlstoggle" });
    ASSERT_EQ(inFull.size(), 3u);
    EXPECT_EQ(inFull[0], "click");
    EXPECT_TRUE(inFull[1].starts_with("fullscreenclick")) << inFull[1];
    EXPECT_TRUE(inFull[2].starts_with("controlstoggle")) << inFull[2];
    view->exitFullScreenForjs();
    dsp::runUntilIdle();
}

TEST_F(WXVideoTest, AFaintVolumeShowsTheIndicatorsLowestMark)
{
    showWindow();
    auto context = makeContext(R"({"src": "http://h/a.mp4"})");
    auto view = context->videoPlayView();
    view->play();
    dsp::runUntilIdle();
    auto fake = fakeOf(*context);
    fake->setPlaybackVolume(0.5);
    view->requestFullScreen(0);
    auto indicator = WXH5VideoVolumeView::sharedView();
    EXPECT_EQ(indicator->superview(), view);
    CGSize size = view->bounds().size;
    ASSERT_GT(size.height, 0);
    CGPoint right { size.width * 3 / 4, size.height / 2 };
    pan(*view, UIGestureRecognizerStateBegan, 0, {}, right);
    pan(*view, UIGestureRecognizerStateChanged, 4, { 0, size.height * 0.3 }, right);
    EXPECT_NEAR(fake->playbackVolume(), 0.05, 1e-6);
    EXPECT_NEAR(indicator->volume(), 0.1, 1e-6);
    pan(*view, UIGestureRecognizerStateChanged, 3, { 0, -size.height * 0.1 }, right);
    EXPECT_NEAR(fake->playbackVolume(), 0.2, 1e-6);
    EXPECT_NEAR(indicator->volume(), 0.2, 1e-6);
    pan(*view, UIGestureRecognizerStateChanged, 4, { 0, size.height }, right);
    EXPECT_NEAR(indicator->volume(), 0, 1e-6);
    view->exitFullScreenForjs();
    dsp::runUntilIdle();
    EXPECT_FALSE(indicator->superview());
}

TEST_F(WXVideoTest, TheMuteButtonKeepsThePlayerSilentAndUnmutesToTheSystemVolume)
{
    auto session = AVAudioSession::sharedInstance();
    session->setOutputVolume(0.4f);
    auto context = makeContext(R"({"src": "http://h/a.mp4", "show-mute-btn": true})");
    auto view = context->videoPlayView();
    auto fake = fakeOf(*context);
    auto tap = [](UIControl& control) { control.sendActionsForControlEvents(UIControlEventTouchUpInside); };

    tap(*view->showMuteButton());
    EXPECT_TRUE(view->showMuteButton()->isOn());
    EXPECT_TRUE(view->setting()->isMuted);
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 0);
    session->setOutputVolume(0.7f);
    dsp::runUntilIdle();
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 0);

    tap(*view->showMuteButton());
    EXPECT_FALSE(view->setting()->isMuted);
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 0.7f);
    session->setOutputVolume(0.3f);
    dsp::runUntilIdle();
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 0.3f);

    // The attribute sets the player's own full volume.
    view->setControlValue(wxValue("true"), "muted");
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 0);
    view->setControlValue(wxValue("false"), "muted");
    EXPECT_FLOAT_EQ(fake->playbackVolume(), 1);
}

TEST_F(WXVideoTest, FullScreenTellsTheComponentBeforeTheTurnAndShowsTheBarsTwice)
{
    showWindow({ 390, 844 });
    auto context = makeContext(R"({"src": "http://h/a.mp4"})");
    auto view = context->videoPlayView();
    CGSize atEnter {};
    m_component->onEnter = [&] { atEnter = view->bounds().size; };

    // The page's -90: landscape turned right.
    view->requestFullScreen(2);
    ASSERT_EQ(m_component->heard.size(), 1u);
    EXPECT_EQ(m_component->heard[0], "enter 3");
    // The view already has the screen's size, turned, for the component's cover.
    EXPECT_DOUBLE_EQ(atEnter.width, 844);
    EXPECT_DOUBLE_EQ(atEnter.height, 390);
    EXPECT_TRUE(context->tVideoPlayView()->subviews().empty());

    dsp::advance(1s);
    auto toggles = m_component->only({ "controlstoggle" });
    ASSERT_EQ(toggles.size(), 2u);
    for (auto& toggle : toggles)
        EXPECT_NE(toggle.find(R"("show":true)"), std::string::npos) << toggle;
    auto changes = m_component->only({ "fullscreenchange" });
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NE(changes[0].find("horizontal"), std::string::npos) << changes[0];
    EXPECT_TRUE(context->fullScreen());

    m_component->heard.clear();
    view->requestFullScreen(2);
    EXPECT_EQ(view->superview(), context->tVideoPlayView());
    EXPECT_FALSE(context->fullScreen());
    dsp::advance(1s);
    auto back = m_component->only({ "exit", "fullscreenchange" });
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], "exit 1");
    EXPECT_NE(back[1].find("vertical"), std::string::npos) << back[1];
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), { {}, { 320, 180 } }));
}

TEST_F(WXVideoTest, LeavingFullScreenPutsTheContainerBackInItsPlace)
{
    showWindow();
    // Upright (no turn back: the container returns at once) and landscape (after the turn back).
    for (long direction : { 0L, 2L }) {
        SCOPED_TRACE(direction);
        auto context = makeContext(R"({"src": "http://h/a.mp4"})");
        auto container = context->tVideoPlayView();
        long place = placeOf(*container);
        ASSERT_GT(place, 0);
        ASSERT_LT(place, long(m_page->subviews().size()) - 1);
        context->videoPlayView()->requestFullScreen(direction);
        dsp::advance(1s);
        context->videoPlayView()->exitFullScreenForjs();
        dsp::advance(1s);
        EXPECT_EQ(placeOf(*container), place);
        EXPECT_EQ(context->videoPlayView()->superview(), container);
    }
}

TEST_F(WXVideoTest, LeavingWithoutFullScreenKeepsThePlaceAndTurnsNothing)
{
    showWindow();
    auto context = makeContext(R"({"src": "http://h/a.mp4"})");
    auto container = context->tVideoPlayView();
    long place = placeOf(*container);
    // What the application or another player set stays theirs.
    JZKivBridge::setTempOrientation(8);
    JZKivBridge::setDeviceInterfaceOrientation(-1);
    JZKivBridge::setHomeIndicatorAutoHidden(true);
    context->videoPlayView()->exitFullScreenForjs();
    dsp::advance(1s);
    EXPECT_EQ(placeOf(*container), place);
    EXPECT_EQ(context->videoPlayView()->superview(), container);
    auto heard = m_component->only({ "exit", "fullscreenchange" });
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[0].starts_with("exit")) << heard[0];
    EXPECT_NE(heard[1].find(R"("fullScreen":false)"), std::string::npos) << heard[1];
    EXPECT_EQ(JZKivBridge::tempOrientation(), 8);
    EXPECT_EQ(JZKivBridge::deviceInterfaceOrientation(), -1);
    EXPECT_TRUE(JZKivBridge::homeIndicatorAutoHidden());
}

TEST_F(WXVideoTest, EveryEventGoesToTheComponentAndClickHasNoPayload)
{
    auto context = makeContext(R"({"src": ""})");
    context->videoPlayView()->play();
    context->clickEvent();
    context->sendTimeupdateEvtWithCurrentTime(12, 10);
    dsp::runUntilIdle();
    auto heard = m_component->only({ "error", "click", "timeupdate" });
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], R"(error {"code":-3,"message":"the player has no src"})");
    EXPECT_EQ(heard[1], "click");
    EXPECT_NE(heard[2].find(R"("currentTime":10)"), std::string::npos) << heard[2];
}

TEST_F(WXVideoTest, TearDownLeavesNoObservationAndLetsThePlayerAndItsCommentClockGo)
{
    auto* center = NSNotificationCenter::defaultCenter();
    // The controls' pictures come through the picture cache, whose memory-warning observer is made
    // once, at its first use (here when the test runs alone), and is no observation of the player's.
    UIImage::imageNamed("player_play");
    size_t before = center->registrationCount();
    auto context = makeContext(R"({"src": "http://h/a.mp4", "enable-danmu": true})");
    rt::Weak<WXH5VideoPlayView> view { context->videoPlayView() };
    view.lock()->play();
    dsp::runUntilIdle();
    view.lock()->sendDanmaku(NSDictionary::dictionary({ { nsstr("text"), nsstr("hi") } }).get());
    auto manager = view.lock()->danmakuManager();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(dynamic_cast<WXH5DanmakuManager*>(manager.get()));
    // The comment is measured off the main thread, with its manager.
    manager->danmakuView()->waitUntilMeasured();
    dsp::runUntilIdle();
    rt::Ref<NSTimer> clock = manager->timer();
    ASSERT_TRUE(clock);
    EXPECT_TRUE(clock->isValid());
    rt::Weak<H5DanmakuManager> weakManager { manager };
    manager = nullptr;

    // Any number of stops keeps one registration of each observation.
    size_t playing = center->registrationCount();
    for (int i = 0; i < 3; ++i)
        view.lock()->stop();
    EXPECT_EQ(center->registrationCount(), playing);

    context->destroy();
    EXPECT_FALSE(clock->isValid());
    EXPECT_EQ(context->tVideoPlayView()->superview(), m_page);
    m_contexts.clear();
    context = nullptr;
    dsp::runUntilIdle();
    EXPECT_FALSE(view.lock());
    EXPECT_FALSE(weakManager.lock());
    EXPECT_EQ(center->registrationCount(), before);
}

TEST_F(WXVideoTest, InATurnedFullScreenThePictureFillsTheViewAndTheRowKeepsClearOfTheNotch)
{
    showWindow({ 375, 812 });
    JZKivBridge::setSupportOrientation(2 | 8 | 16);
    auto context = makeContext(R"({"src": "http://h/a.mp4"})");
    auto view = context->videoPlayView();
    view->requestFullScreen(2);
    dsp::advance(1s);
    m_window->layoutIfNeeded();
    ASSERT_DOUBLE_EQ(view->bounds().size.width, 812);
    EXPECT_GT(view->safeAreaInsets().left, 0);
    CGRect row = view->bottomBarView()->frame();
    EXPECT_DOUBLE_EQ(row.origin.x, view->safeAreaInsets().left - 5);
    EXPECT_TRUE(CGRectEqualToRect(fakeOf(*context)->view()->frame(), view->bounds()));
    view->requestFullScreen(2);
    dsp::advance(1s);
}

TEST_F(WXVideoTest, APlayerClosedInFullScreenGivesBackWhatFullScreenTook)
{
    showWindow();
    JZKivBridge::setSupportOrientation(2 | 8 | 16);
    auto context = makeContext(R"({"src": "http://h/a.mp4"})");
    auto view = context->videoPlayView();
    view->requestFullScreen(2);
    dsp::advance(1s);
    ASSERT_TRUE(context->fullScreen());
    ASSERT_EQ(JZKivBridge::tempOrientation(), 8);
    ASSERT_TRUE(JZKivBridge::homeIndicatorAutoHidden());

    context->destroy();
    dsp::advance(1s);
    EXPECT_FALSE(view->superview());
    EXPECT_FALSE(context->fullScreen());
    EXPECT_EQ(JZKivBridge::tempOrientation(), 0);
    EXPECT_FALSE(JZKivBridge::homeIndicatorAutoHidden());
    EXPECT_EQ(JZKivBridge::deviceInterfaceOrientation(), 1);
    EXPECT_EQ(static_cast<long>(UIApplication::sharedApplication()->statusBarOrientation()), 1);

    // The web page's player shares the tear-down.
    auto web = H5VideoPlayView::initWithFrame({ {}, { 320, 180 } }, nullptr, nullptr);
    web->requestFullScreen(2);
    dsp::advance(1s);
    ASSERT_EQ(JZKivBridge::tempOrientation(), 8);
    web->destroy();
    dsp::advance(1s);
    EXPECT_EQ(JZKivBridge::tempOrientation(), 0);
    EXPECT_FALSE(JZKivBridge::homeIndicatorAutoHidden());
    EXPECT_EQ(JZKivBridge::deviceInterfaceOrientation(), 1);
}

} // namespace
