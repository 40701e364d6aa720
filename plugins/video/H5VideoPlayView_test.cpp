#include "plugins/video/PGVideoFixture_test.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/base/NSHTTPCookieStorage.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/kivbase/H5CoreImageLoader.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/PTUserAgentUtil.h"
#include "platform/uikit/ProgressHUD.h"
#include "platform/uikit/UIViewConstraints.h"
#include "platform/uikit/web/WebConsole.h"

#include <algorithm>
#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace {

class H5VideoPlayViewTest : public VideoPluginTest {
protected:
    // A view made straight from settings written as JSON, outside any page.
    rt::Ref<H5VideoPlayView> makeView(std::string_view settingsJSON)
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(settingsJSON);
        EXPECT_TRUE(parsed.ok()) << settingsJSON;
        auto setting = H5VideoPlaySetting::initWithOptions(parsed.ok() ? parsed.value().get() : nullptr);
        auto view = H5VideoPlayView::initWithFrame({ {}, { 320, 180 } }, setting, nullptr);
        m_views.push_back(view);
        return view;
    }
    static rt::Ref<FakeMediaEngine> engine(H5VideoPlayView& view)
    {
        return rt::dynamicCast<FakeMediaEngine>(view.videoPlayer());
    }
    ~H5VideoPlayViewTest() override
    {
        for (auto& view : m_views)
            view->destroy();
    }
    std::vector<rt::Ref<H5VideoPlayView>> m_views;
};

TEST_F(H5VideoPlayViewTest, EngineOptionsFollowTheAddressHeadersAndAdvancedList)
{
    std::string agent = PTUserAgentUtil::currentUserAgent()->utf8();
    struct Case {
        const char* settings;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        { R"({"src": "/a.mp4"})",
            { "format.dns_cache_clear=\"1\"", "player.enable-accurate-seek=1", "player.vol=256",
                "format.user_agent=\"" + agent + "\"" },
            { "format.headers", "format.reconnect" } },
        { R"({"src": "/a.mp4", "header": {"User-Agent": "UA/1", "Referer": "http://r"}})",
            { "format.user-agent=\"UA/1\"", "format.headers=\"Referer:http://r\r\n\"" }, {} },
        { R"({"src": "/a.mp4", "header": {"user_agent": "UA/2"}})", { "format.user-agent=\"UA/2\"" },
            { "format.headers" } },
        { R"({"src": "/a.mp4", "advanced": [{"type": "player", "key": "vol", "value": 1024},
              {"type": "other", "key": "x", "value": 1}, {"type": "format", "key": "probesize", "value": "32"},
              {"type": "codec", "key": "", "value": 1}, {"type": "sws", "key": "k", "value": true}]})",
            { "player.vol=1024", "format.probesize=\"32\"", "sws.k=1" }, { "x=", "codec." } },
        { R"({"src": "rtsp://cam/1", "advanced": [{"type": "player", "key": "vol", "value": 7}]})",
            { "format.rtsp_transport=\"tcp\"", "format.reconnect=2", "player.vol=7" },
            { "dns_cache_clear", "enable-accurate-seek", "user_agent", "headers" } },
        { R"({"src": "rtmp://live/1"})", { "format.reconnect=2", "player.vol=512" },
            { "rtsp_transport", "dns_cache_clear" } },
    };
    for (const Case& c : cases) {
        auto view = makeView(c.settings);
        auto made = engine(*view);
        ASSERT_TRUE(made) << c.settings;
        std::string options = made->options().describe();
        for (auto& wanted : c.present)
            EXPECT_NE(options.find(wanted), std::string::npos) << c.settings << "\n" << options;
        for (auto& unwanted : c.absent)
            EXPECT_EQ(options.find(unwanted), std::string::npos) << c.settings << "\n" << options;
    }
    EXPECT_TRUE(makeView(R"({"src": "rtsp://cam/1"})")->isStreamVideo());
    EXPECT_FALSE(makeView(R"({"src": "/a.mp4"})")->isStreamVideo());
}

// A header that holds a line break would add request headers of the page's choosing: it is not
// sent, and the page's console says so. The agent goes the same way.
TEST_F(H5VideoPlayViewTest, HeadersHoldingLineBreaksAreDroppedWithAConsoleLine)
{
    webconsole::Capture console;
    auto view = makeView(R"({"src": "http://127.0.0.1:1/a.mp4", "header": {"X-A": "1\r\nX-Injected: yes",
        "User-Agent": "UA/1\r\nX-Evil: 1", "X-B": "2", "X-C\nX-D": "3"}})");
    std::string options = engine(*view)->options().describe();
    EXPECT_NE(options.find("format.headers=\"X-B:2\r\n\""), std::string::npos) << options;
    EXPECT_NE(options.find("format.user-agent=\"" + std::string(kMediaEngineDefaultUserAgent) + "\""),
        std::string::npos)
        << options;
    EXPECT_EQ(options.find("X-Injected"), std::string::npos) << options;
    EXPECT_EQ(options.find("X-Evil"), std::string::npos) << options;
    EXPECT_EQ(options.find("X-D"), std::string::npos) << options;
    std::vector<std::string> lines;
    for (const auto& line : console.lines()) {
        EXPECT_EQ(line.level, webconsole::Level::Warn);
        lines.push_back(line.text);
    }
    std::sort(lines.begin(), lines.end());
    const char* tail = "\" is not sent: a header name or value may not hold a line break";
    EXPECT_EQ(lines,
        (std::vector<std::string> { std::string("Video: the header \"User-Agent") + tail,
            std::string("Video: the header \"X-A") + tail,
            std::string("Video: the header \"X-C\\nX-D") + tail }));
}

// The page's cookies for the address reach the engine as cookies of that host (which the engine
// sends to that host alone), not as a header line that would follow a redirect anywhere; the page's
// own headers still stand instead of them.
TEST_F(H5VideoPlayViewTest, CookiesGoToTheEngineAsCookiesOfTheAddress)
{
    auto* jar = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    auto address = NSURL::URLWithString("http://127.0.0.1:1/");
    jar->setCookie(NSHTTPCookie::cookieWithSetCookieText("sid=42", address.get()).get());
    auto plain = makeView(R"({"src": "http://127.0.0.1:1/a.mp4"})");
    auto headed = makeView(R"({"src": "http://127.0.0.1:1/a.mp4", "header": {"X-B": "2"}})");
    std::string plainOptions = engine(*plain)->options().describe();
    std::string headedOptions = engine(*headed)->options().describe();
    for (auto cookie : jar->cookiesForURL(address.get()))
        jar->deleteCookie(cookie.get());
    EXPECT_NE(plainOptions.find("format.cookies=\"sid=42\""), std::string::npos) << plainOptions;
    EXPECT_EQ(plainOptions.find("format.headers"), std::string::npos) << plainOptions;
    EXPECT_EQ(headedOptions.find("cookies"), std::string::npos) << headedOptions;
    EXPECT_NE(headedOptions.find("format.headers=\"X-B:2\r\n\""), std::string::npos) << headedOptions;
}

TEST_F(H5VideoPlayViewTest, ScalingModeAndVolumeAtCreation)
{
    struct Case {
        const char* settings;
        MediaScalingMode mode;
        float volume;
    };
    const Case cases[] = {
        { R"({"src": "/a.mp4"})", MediaScalingMode::AspectFit, 1 },
        { R"({"src": "/a.mp4", "object-fit": "fill", "muted": true})", MediaScalingMode::Fill, 0 },
        { R"({"src": "/a.mp4", "objectFit": "cover"})", MediaScalingMode::AspectFill, 1 },
    };
    for (const Case& c : cases) {
        auto view = makeView(c.settings);
        EXPECT_EQ(engine(*view)->scalingMode(), c.mode) << c.settings;
        EXPECT_EQ(engine(*view)->playbackVolume(), c.volume) << c.settings;
        EXPECT_EQ(view->subviews().front(), engine(*view)->view()) << c.settings;
    }
}

TEST_F(H5VideoPlayViewTest, TimeFormat)
{
    struct Case {
        long long seconds;
        const char* text;
    };
    const Case cases[] = { { 0, "00:00" }, { 59, "00:59" }, { 3599, "59:59" }, { 3600, "1:00:00" },
        { 3725, "1:02:05" }, { -61, "-1:-1" }, { -3600, "-1:00:00" } };
    for (const Case& c : cases)
        EXPECT_EQ(H5VideoPlayView::foramtStringByPosition(c.seconds), c.text) << c.seconds;
}

TEST_F(H5VideoPlayViewTest, BarsHideEightSecondsAfterTheyWereLastShown)
{
    auto page = frame("page");
    makePlayer(*page);
    auto view = viewOf(*page);
    view->showBar();
    EXPECT_TRUE(view->bottomBarShown());
    dsp::advance(5s);
    view->showBar();
    dsp::advance(7s);
    EXPECT_TRUE(view->bottomBarShown());
    dsp::advance(1500ms);
    EXPECT_FALSE(view->bottomBarShown());
    auto toggles = answersTo("p.controlstoggle");
    ASSERT_EQ(toggles.size(), 3u);
    EXPECT_NE(toggles[0].find("\"show\":true"), std::string::npos) << toggles[0];
    EXPECT_NE(toggles[2].find("\"show\":false"), std::string::npos) << toggles[2];
}

TEST_F(H5VideoPlayViewTest, LayoutPassesLeaveShownBarsToTheirTimer)
{
    struct Case {
        const char* name;
        std::function<void(QNDCoreAppFrame&, H5VideoPlayView&)> pass;
    };
    const Case cases[] = {
        { "the page resizes the player",
            [](QNDCoreAppFrame& page, H5VideoPlayView&) {
                call(page, "resize", R"(["p", [0, 40, 300, 170]])");
            } },
        { "a layout pass of the view",
            [](QNDCoreAppFrame&, H5VideoPlayView& view) {
                view.setNeedsLayout();
                view.layoutIfNeeded();
            } },
        { "a control shown",
            [](QNDCoreAppFrame& page, H5VideoPlayView&) {
                call(page, "VideoPlayer_setOptions", R"(["p", {"show-mute-btn": true}])");
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = frame("page");
        makePlayer(*page);
        auto view = viewOf(*page);
        view->showBar();
        dsp::runUntilIdle();
        forgetAnswers();
        c.pass(*page, *view);
        dsp::advance(1s);
        EXPECT_TRUE(view->bottomBarShown());
        EXPECT_LT(view->bottomBarBackView()->frame().origin.y, view->bounds().size.height);
        EXPECT_TRUE(answersTo("p.controlstoggle").empty());
        dsp::advance(8s);
        EXPECT_FALSE(view->bottomBarShown());
        auto toggles = answersTo("p.controlstoggle");
        ASSERT_EQ(toggles.size(), 1u);
        EXPECT_NE(toggles[0].find("\"show\":false"), std::string::npos) << toggles[0];
        call(*page, "VideoPlayer_close", R"(["p"])");
        dsp::runUntilIdle();
    }
}

TEST_F(H5VideoPlayViewTest, TheBufferingIndicatorFollowsTheLoadState)
{
    auto page = frame("page");
    makePlayer(*page);
    auto view = viewOf(*page);
    auto fake = engineOf(*page);
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    EXPECT_FALSE(view->buffering());
    fake->reportStalled();
    ASSERT_TRUE(view->buffering());
    EXPECT_EQ(view->buffering()->superview(), view);
    EXPECT_EQ(view->buffering()->minSize().width, 20);
    dsp::runUntilIdle();
    EXPECT_EQ(answersTo("p.waiting").size(), 1u);
    // Exactly playable and play-through only uncovers the picture; play-through alone ends the wait.
    fake->reportPlaythrough();
    EXPECT_TRUE(view->buffering());
    fake->reportLoadState(kMediaLoadStatePlaythroughOK);
    EXPECT_FALSE(view->buffering());
    EXPECT_FALSE(view->isShowBuffingView());

    auto quiet = makeView(R"({"src": "/a.mp4", "show-loading": false})");
    engine(*quiet)->reportStalled();
    EXPECT_FALSE(quiet->buffering());
}

TEST_F(H5VideoPlayViewTest, ARotationTakesTheIndicatorDownUntilTheNextFrameChange)
{
    auto view = makeView(R"({"src": "/a.mp4"})");
    view->showBuffuingView();
    NSNotificationCenter::defaultCenter()->postNotificationName(
        "UIApplicationWillChangeStatusBarOrientationNotification");
    EXPECT_FALSE(view->buffering());
    view->setFrame(view->frame());
    EXPECT_FALSE(view->buffering());
    view->setFrame({ {}, { 180, 320 } });
    EXPECT_TRUE(view->buffering());
}

TEST_F(H5VideoPlayViewTest, TheIndicatorComesBackWhicheverWayTheNewFrameArrives)
{
    struct Case {
        const char* name;
        std::function<void(H5VideoPlayView&)> resize;
    };
    const Case cases[] = {
        { "the toolkit's setter",
            [](H5VideoPlayView& view) {
                static_cast<UIView&>(view).setFrame({ {}, { 180, 320 } });
            } },
        { "the constraints of a turned host",
            [](H5VideoPlayView& view) {
                auto host = rt::make<UIView>(CGRect { {}, { 320, 180 } });
                host->addSubview(rt::Ref<UIView>(&view));
                UIViewMakeConstraints(view, [](ConstraintMaker& make) { make.edges().equalToSuperview(); });
                host->layoutIfNeeded();
                EXPECT_FALSE(view.buffering());
                host->setFrame({ {}, { 180, 320 } });
                host->layoutIfNeeded();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeView(R"({"src": "/a.mp4"})");
        view->showBuffuingView();
        NSNotificationCenter::defaultCenter()->postNotificationName(
            "UIApplicationWillChangeStatusBarOrientationNotification");
        EXPECT_FALSE(view->buffering());
        c.resize(*view);
        EXPECT_DOUBLE_EQ(view->bounds().size.width, 180);
        auto ring = view->buffering();
        EXPECT_TRUE(ring);
        EXPECT_EQ(ring ? ring->superview() : nullptr, view);
    }
}

TEST_F(H5VideoPlayViewTest, LeavingTheForegroundPausesAndComingBackResumes)
{
    auto page = frame("page");
    makePlayer(*page);
    auto fake = engineOf(*page);
    auto* center = NSNotificationCenter::defaultCenter();
    center->postNotificationName("UIApplicationWillResignActiveNotification");
    center->postNotificationName("UIApplicationDidBecomeActiveNotification");
    dsp::runUntilIdle();
    EXPECT_FALSE(fake->called("play"));
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    center->postNotificationName("UIApplicationWillResignActiveNotification");
    dsp::runUntilIdle();
    EXPECT_FALSE(fake->isPlaying());
    EXPECT_TRUE(viewOf(*page)->restorePlay());
    center->postNotificationName("UIApplicationDidBecomeActiveNotification");
    dsp::runUntilIdle();
    EXPECT_TRUE(fake->isPlaying());
}

TEST_F(H5VideoPlayViewTest, ObservationsStayOnePerViewAcrossStopsAndEndWithDestroy)
{
    auto* center = NSNotificationCenter::defaultCenter();
    // The controls' pictures come through the picture cache, whose memory-warning observer is made
    // once, at its first use, and is no observation of the view's.
    UIImage::imageNamed("player_play");
    size_t before = center->registrationCount();
    auto view = makeView(R"({"src": "/a.mp4"})");
    size_t one = center->registrationCount();
    EXPECT_GT(one, before);
    for (int i = 0; i < 3; ++i)
        view->stop();
    EXPECT_EQ(center->registrationCount(), one);
    // The engine's notifications of an earlier engine reach nothing.
    auto current = engine(*view);
    view->play();
    dsp::runUntilIdle();
    ASSERT_TRUE(current->isPlaying());
    view->destroy();
    EXPECT_EQ(center->registrationCount(), before);
    EXPECT_TRUE(current->isShutDown());
    EXPECT_FALSE(view->displayLink());
}

TEST_F(H5VideoPlayViewTest, TheEndShowsTheReplayViewOrLoopsASecondLater)
{
    auto page = frame("page");
    makePlayer(*page);
    auto view = viewOf(*page);
    engineOf(*page)->setDuration(1);
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::advance(2s);
    EXPECT_EQ(answersTo("p.ended").size(), 1u);
    ASSERT_TRUE(view->videoPlayOverlayView());
    EXPECT_TRUE(view->videoPlayOverlayView()->isRepeatViewShown());
    EXPECT_EQ(view->videoPlayOverlayView()->playDuration()->text(), "00:01");
    EXPECT_TRUE(view->isFirst());

    forgetAnswers();
    call(*page, "VideoPlayer_setOptions", R"(["p", {"loop": true}])");
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::advance(1200ms);
    EXPECT_EQ(answersTo("p.ended").size(), 1u);
    size_t plays = answersTo("p.play").size();
    dsp::advance(1s);
    EXPECT_EQ(answersTo("p.play").size(), plays + 1);
}

TEST_F(H5VideoPlayViewTest, AutoplayStartsAtTheFirstLayout)
{
    auto page = frame("page");
    makePlayer(*page, R"({"src": "_www/clip.mp4", "autoplay": true})");
    ASSERT_TRUE(engineOf(*page));
    auto view = viewOf(*page);
    EXPECT_FALSE(engineOf(*page)->called("play"));
    EXPECT_FALSE(view->centerPlayButton());
    view->onLayout_();
    dsp::runUntilIdle();
    EXPECT_TRUE(engineOf(*page)->isPlaying());
}

TEST_F(H5VideoPlayViewTest, APosterAndTheCentreButtonWaitForPlay)
{
    auto view = makeView(R"({"src": "/a.mp4", "poster": "/p.png"})");
    ASSERT_TRUE(view->thumbImageView());
    ASSERT_TRUE(view->centerPlayButton());
    EXPECT_FALSE(view->centerPlayButton()->isHidden());
    view->play();
    dsp::runUntilIdle();
    EXPECT_TRUE(view->centerPlayButton()->isHidden());
    EXPECT_TRUE(view->thumbImageView()->isHidden());
    EXPECT_TRUE(view->playAndPauseButton()->isOn());
}

TEST_F(H5VideoPlayViewTest, ADestroyedPlayerDropsThePosterStillOnItsWay)
{
    std::string settings = R"({"src": "/a.mp4", "poster": ")" + std::string(ZYL_SOURCE_DIR)
        + R"(/tests/e2e/file_media/small.png"})";
    // Posters answer on the main loop, which has not run yet: both are still on their way.
    auto kept = makeView(settings);
    auto gone = makeView(settings);
    ASSERT_TRUE(kept->thumbImageView() && gone->thumbImageView());
    auto loader = H5CoreImageLoader::sharedLoader();
    size_t waiting = loader->pendingCount();
    gone->destroy();
    EXPECT_EQ(loader->pendingCount(), waiting - 1)
        << "the loader still waits for the destroyed player's poster";
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 10s,
        [&] { return kept->thumbImageView()->image() && loader->pendingCount() == 0; }));
    EXPECT_FALSE(gone->thumbImageView()->image());
}

TEST_F(H5VideoPlayViewTest, AStreamReportsSecondsOfSamplingWhileItsTimeIsBelowOne)
{
    auto page = frame("page");
    makePlayer(*page, R"({"src": "rtmp://live/x"})");
    auto fake = engineOf(*page);
    fake->setDuration(0);
    fake->setAutomatic(false);
    call(*page, "VideoPlayer_play", R"(["p"])");
    fake->reportPlaybackState(MediaPlaybackState::Playing);
    // Waiting for data, the stream's own time stays at 0: the page hears the seconds of sampling.
    fake->reportStalled();
    dsp::advance(1s);
    auto updates = answersTo("p.timeupdate");
    ASSERT_FALSE(updates.empty());
    EXPECT_NE(updates.back().find("\"currentTime\":1"), std::string::npos) << updates.back();
    EXPECT_NE(updates.back().find("\"duration\":0"), std::string::npos) << updates.back();
}

} // namespace

namespace {

TEST_F(H5VideoPlayViewTest, PlaybackFollowsTheSystemVolumeUnlessMuted)
{
    auto session = AVAudioSession::sharedInstance();
    session->setOutputVolume(0.5);
    auto view = makeView(R"({"src": "/a.mp4"})");
    auto muted = makeView(R"({"src": "/a.mp4", "muted": true})");
    EXPECT_EQ(engine(*view)->playbackVolume(), 0.5f);
    EXPECT_EQ(engine(*muted)->playbackVolume(), 0);
    session->setOutputVolume(0.25);
    EXPECT_EQ(engine(*view)->playbackVolume(), 0.25f);
    EXPECT_EQ(engine(*muted)->playbackVolume(), 0);
    // Unmuting plays at full volume until the system volume next changes.
    view->setControlValue(NSNumber::numberWithBool(false), "muted");
    EXPECT_EQ(engine(*view)->playbackVolume(), 1);
    view->stop();
    view->stop();
    session->setOutputVolume(0.75);
    EXPECT_EQ(engine(*view)->playbackVolume(), 0.75f);
    view->destroy();
    session->setOutputVolume(1);
}

TEST_F(H5VideoPlayViewTest, TheContainerWrapsAViewPlacedStraightIntoAFrame)
{
    auto page = frame("page");
    ASSERT_TRUE(call(*page, "VideoPlayer", R"(["n", [0, 0, 100, 50], {"src": "_www/clip.mp4"}, "named"])"));
    auto context = video(*page)->contextForUid("n");
    auto view = context->videoPlayView();
    auto host = frame("host");
    host->appendNView(view, nsstr("n"));
    view->onLayout_();
    EXPECT_EQ(view->superview(), context->hostedView());
    EXPECT_TRUE(context->isfist());
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRect { {}, context->hostedView()->frame().size }));
    // Showing the bars lays the view out again, which must neither move nor hide them.
    view->showBar();
    EXPECT_TRUE(view->bottomBarShown());
    EXPECT_EQ(view->superview(), context->hostedView());
}

} // namespace
