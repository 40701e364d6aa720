#include "plugins/video/PGVideoFixture_test.h"

#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/Thread.h"
#include "platform/kivbase/H5CoreImageLoader.h"
#include "platform/kivbase/QNDNView.h"
#include "platform/runtime/Association.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <regex>
#include <thread>

using namespace std::chrono_literals;

RT_IMPLEMENT(PagelessWebEngine) { }

namespace {

// The numbers a "timeupdate" answer carries.
struct TimeUpdate {
    double currentTime { -1 };
    double duration { -1 };
};

TimeUpdate timeUpdateOf(const std::string& json)
{
    static const std::regex current(R"("currentTime":(-?[0-9.eE+-]+))");
    static const std::regex total(R"("duration":(-?[0-9.eE+-]+))");
    TimeUpdate out;
    std::smatch m;
    if (std::regex_search(json, m, current))
        out.currentTime = std::stod(m[1]);
    if (std::regex_search(json, m, total))
        out.duration = std::stod(m[1]);
    return out;
}

class PGVideoTest : public VideoPluginTest { };

TEST_F(PGVideoTest, APlayerIsPlacedInThePageWithItsRectangleAndStaticPosition)
{
    auto page = frame("page");
    makePlayer(*page, R"({"src": "_www/clip.mp4"})", "p", "[10, 20, 200, 100]");
    auto context = video(*page)->contextForUid("p");
    ASSERT_TRUE(context);
    auto view = context->videoPlayView();
    EXPECT_EQ(context->hostedView()->superview(), page->webviewScrollView());
    EXPECT_EQ(view->superview(), context->hostedView());
    EXPECT_TRUE(CGRectEqualToRect(context->hostedView()->frame(), CGRect { { 10, 20 }, { 200, 100 } }));
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRect { { 0, 0 }, { 200, 100 } }));
    EXPECT_EQ(view->setting()->position->utf8(), "static");
    auto engine = engineOf(*page);
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->URL()->absoluteString(), packageURL("clip.mp4"));
    EXPECT_EQ(context->webviewId->utf8(), "page");
}

TEST_F(PGVideoTest, RectanglesOfAnyLengthReadMissingNumbersAsZero)
{
    struct Case {
        const char* rectangle;
        CGRect expected;
    };
    const Case cases[] = {
        { "[]", {} },
        { "[5]", { { 5, 0 }, { 0, 0 } } },
        { "[1, 2, 3]", { { 1, 2 }, { 3, 0 } } },
        { R"(["x", 1, 2, 3])", { { 0, 1 }, { 2, 3 } } },
        { "[1, 2, 3, 4, 5]", { { 1, 2 }, { 3, 4 } } },
        { "{}", {} },
    };
    auto page = frame("page");
    for (const Case& c : cases) {
        makePlayer(*page, "{}", "r", c.rectangle);
        auto context = video(*page)->contextForUid("r");
        ASSERT_TRUE(context) << c.rectangle;
        EXPECT_TRUE(CGRectEqualToRect(context->hostedView()->frame(), c.expected)) << c.rectangle;
        call(*page, "resize", std::string("[\"r\", ") + c.rectangle + "]");
        EXPECT_TRUE(CGRectEqualToRect(context->hostedView()->frame(), c.expected)) << c.rectangle;
    }
}

TEST_F(PGVideoTest, ASecondPlayerUnderTheSameIdClosesTheFirst)
{
    auto page = frame("page");
    makePlayer(*page);
    auto first = video(*page)->contextForUid("p");
    auto firstEngine = engineOf(*page);
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    makePlayer(*page, R"({"src": "_www/other.mp4"})");
    EXPECT_NE(video(*page)->contextForUid("p"), first);
    EXPECT_TRUE(firstEngine->isShutDown());
    EXPECT_FALSE(first->hostedView()->superview());
    EXPECT_EQ(video(*page)->uids(), std::vector<std::string> { "p" });
}

TEST_F(PGVideoTest, EventsReachTheirListenerOneTurnLaterInRaiseOrder)
{
    auto page = frame("page");
    makePlayer(*page);
    call(*page, "VideoPlayer_play", R"(["p"])");
    call(*page, "VideoPlayer_pause", R"(["p"])");
    EXPECT_TRUE(heard("p.").empty());
    dsp::runOnce();
    auto order = heard("p.");
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "p.play");
    EXPECT_EQ(order[1], "p.pause");
    auto play = answersTo("p.play");
    ASSERT_EQ(play.size(), 1u);
    EXPECT_NE(play[0].find("\"keepCallback\":true"), std::string::npos) << play[0];
}

TEST_F(PGVideoTest, ListenersAreOnePerLowercasedNameAndLateOnesHearNothingEarlier)
{
    auto page = frame("page");
    ASSERT_TRUE(call(*page, "VideoPlayer", R"(["q", [0, 0, 10, 10], {"src": "_www/clip.mp4"}])"));
    call(*page, "VideoPlayer_play", R"(["q"])");
    dsp::runUntilIdle();
    call(*page, "VideoPlayer_addEventListener", R"(["q", "PAUSE", "first"])");
    call(*page, "VideoPlayer_addEventListener", R"(["q", "pause", "second"])");
    call(*page, "VideoPlayer_addEventListener", R"(["q", "", "empty"])");
    call(*page, "VideoPlayer_addEventListener", R"(["q", 7, "number"])");
    call(*page, "VideoPlayer_addEventListener", R"(["q", "play", "late"])");
    call(*page, "VideoPlayer_pause", R"(["q"])");
    dsp::runUntilIdle();
    EXPECT_TRUE(answersTo("first").empty());
    EXPECT_EQ(answersTo("second").size(), 1u);
    EXPECT_TRUE(answersTo("late").empty());
}

TEST_F(PGVideoTest, TimeUpdatesComeAtMostFourASecondAndNeverPassTheDuration)
{
    auto page = frame("page");
    makePlayer(*page);
    auto engine = engineOf(*page);
    engine->setDuration(2);
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    dsp::advance(1s);
    size_t inFirstSecond = answersTo("p.timeupdate").size();
    EXPECT_GE(inFirstSecond, 3u);
    EXPECT_LE(inFirstSecond, 5u);
    dsp::advance(3s);
    auto updates = answersTo("p.timeupdate");
    ASSERT_FALSE(updates.empty());
    for (auto& json : updates) {
        auto update = timeUpdateOf(json);
        EXPECT_LE(update.currentTime, update.duration) << json;
        EXPECT_EQ(update.duration, 2) << json;
    }
    EXPECT_EQ(answersTo("p.ended").size(), 1u);
}

TEST_F(PGVideoTest, TheCurrentTimeIsClampedToAKnownTotal)
{
    struct Case {
        float current, total, reported;
    };
    const Case cases[] = { { 12, 10, 10 }, { 12, 0, 12 }, { 3, 10, 3 } };
    auto page = frame("page");
    makePlayer(*page);
    auto context = video(*page)->contextForUid("p");
    for (const Case& c : cases) {
        forgetAnswers();
        context->playerViewTimeUpdate(nullptr, c.current, c.total);
        dsp::runUntilIdle();
        auto updates = answersTo("p.timeupdate");
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(timeUpdateOf(updates[0]).currentTime, c.reported) << updates[0];
    }
}

TEST_F(PGVideoTest, ASeekBeforePlayWaitsForPlaybackAndOneWhilePlayingMovesAtOnce)
{
    auto page = frame("page");
    makePlayer(*page);
    auto engine = engineOf(*page);
    engine->setDuration(60);
    call(*page, "VideoPlayer_seek", R"(["p", 30])");
    call(*page, "VideoPlayer_seek", R"(["p", 20])");
    dsp::runUntilIdle();
    EXPECT_FALSE(engine->called("setCurrentPlaybackTime 20"));
    EXPECT_FALSE(engine->called("prepareToPlay"));
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    EXPECT_TRUE(engine->called("setCurrentPlaybackTime 20"));
    EXPECT_FALSE(engine->called("setCurrentPlaybackTime 30"));
    engine->clearCalls();
    call(*page, "VideoPlayer_seek", R"(["p", 40])");
    EXPECT_TRUE(engine->called("setCurrentPlaybackTime 40"));
    for (const char* bad : { R"(["p", -1])", R"(["p", "12"])", R"(["p"])" }) {
        engine->clearCalls();
        call(*page, "VideoPlayer_seek", bad);
        EXPECT_TRUE(engine->calls().empty()) << bad;
    }
}

TEST_F(PGVideoTest, TimesBeyondAnyMediaCountAsTheLongestThePlayerKeeps)
{
    struct Case {
        const char* name;
        const char* styles;
        const char* options; // set after creation, or none
        double engineTime; // what the engine says the position is
        const char* durationLabel;
        const char* timeLabel;
    };
    const Case cases[] = {
        { "created with a huge duration", R"({"src": "_www/clip.mp4", "duration": 1e308})", nullptr, 3,
            "277777:46:40", "00:03" },
        { "given a huge duration later", R"({"src": "_www/clip.mp4"})", R"(["p", {"duration": 1e308}])", 3,
            "277777:46:40", "00:03" },
        { "a position beyond any media", R"({"src": "_www/clip.mp4"})", nullptr, 1e308, "00:10",
            "277777:46:40" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = frame("page");
        makePlayer(*page, c.styles);
        if (c.options)
            call(*page, "VideoPlayer_setOptions", c.options);
        auto view = viewOf(*page);
        engineOf(*page)->overrideCurrentTime(c.engineTime);
        call(*page, "VideoPlayer_play", R"(["p"])");
        dsp::advance(1s);
        EXPECT_EQ(view->durationLabel()->text(), c.durationLabel);
        EXPECT_EQ(view->playTimeLabel()->text(), c.timeLabel);
        auto updates = answersTo("p.timeupdate");
        ASSERT_FALSE(updates.empty());
        auto update = timeUpdateOf(updates.back());
        EXPECT_LE(update.currentTime, H5VideoPlayView::kLongestSeconds) << updates.back();
        EXPECT_LE(update.duration, H5VideoPlayView::kLongestSeconds) << updates.back();
        call(*page, "VideoPlayer_close", R"(["p"])");
        dsp::runUntilIdle();
        forgetAnswers();
    }
}

TEST_F(PGVideoTest, SeeksToNoNumberOrPastTheLongestTimeAreIgnoredOrHeldToIt)
{
    struct Case {
        double position;
        const char* engineCall; // none: the seek is ignored
    };
    const Case cases[] = {
        { INFINITY, nullptr },
        { -INFINITY, nullptr },
        { NAN, nullptr },
        { 1e300, "setCurrentPlaybackTime 1e+09" },
        { 7, "setCurrentPlaybackTime 7" },
    };
    auto page = frame("page");
    makePlayer(*page);
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    auto engine = engineOf(*page);
    ASSERT_TRUE(engine->isPlaying());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        engine->clearCalls();
        auto arguments
            = NSArray::array({ rt::Id(nsstr("p")), rt::Id(NSNumber::numberWithDouble(c.position)) });
        video(*page)->execMethod(
            PGMethod::method(nsstr("Video"), nsstr("VideoPlayer_seek"), arguments, page->frameID()));
        std::vector<std::string> seeks;
        for (auto& made : engine->calls()) {
            if (made.starts_with("setCurrentPlaybackTime"))
                seeks.push_back(made);
        }
        if (c.engineCall) {
            ASSERT_FALSE(seeks.empty());
            EXPECT_EQ(seeks.front(), c.engineCall);
        } else {
            EXPECT_TRUE(seeks.empty()) << seeks.front();
        }
    }
    // The view's own rule holds for whoever calls it.
    engine->clearCalls();
    viewOf(*page)->seek(INFINITY);
    viewOf(*page)->seek(-1);
    EXPECT_TRUE(engine->calls().empty());
}

TEST_F(PGVideoTest, TheInitialTimeComesFirstThenTheWaitingSeek)
{
    auto page = frame("page");
    makePlayer(*page, R"({"src": "_www/clip.mp4", "initial-time": 5})");
    auto engine = engineOf(*page);
    engine->setDuration(60);
    call(*page, "VideoPlayer_seek", R"(["p", 9])");
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    auto calls = engine->calls();
    auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    ASSERT_LT(size_t(at("setCurrentPlaybackTime 9")), calls.size());
    EXPECT_LT(at("setCurrentPlaybackTime 5"), at("setCurrentPlaybackTime 9"));
}

TEST_F(PGVideoTest, AWaitingSeekGoesWithTheClosedPlayer)
{
    auto page = frame("page");
    makePlayer(*page);
    rt::Weak<H5VideoPlayView> view { viewOf(*page) };
    call(*page, "VideoPlayer_seek", R"(["p", 3])");
    call(*page, "VideoPlayer_close", R"(["p"])");
    dsp::runUntilIdle();
    EXPECT_FALSE(view.lock());
    EXPECT_TRUE(video(*page)->uids().empty());
}

TEST_F(PGVideoTest, StopRebuildsTheEngineWithoutAPauseEvent)
{
    auto page = frame("page");
    makePlayer(*page);
    auto first = engineOf(*page);
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::advance(2s);
    forgetAnswers();
    call(*page, "VideoPlayer_stop", R"(["p"])");
    dsp::runUntilIdle();
    auto view = viewOf(*page);
    EXPECT_TRUE(first->isShutDown());
    ASSERT_TRUE(engineOf(*page));
    EXPECT_NE(engineOf(*page), first);
    EXPECT_FALSE(engineOf(*page)->called("prepareToPlay"));
    EXPECT_TRUE(answersTo("p.pause").empty());
    EXPECT_EQ(view->playTimeLabel()->text(), "0:00:00");
    EXPECT_FALSE(view->bottomBarShown());
    EXPECT_TRUE(view->isFirst());
}

TEST_F(PGVideoTest, AStoppedPlayerSamplesNothingUntilItPlaysAgain)
{
    auto page = frame("page");
    makePlayer(*page);
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::advance(2s);
    ASSERT_FALSE(answersTo("p.timeupdate").empty());
    call(*page, "VideoPlayer_stop", R"(["p"])");
    dsp::runUntilIdle();
    forgetAnswers();
    dsp::advance(3s);
    auto view = viewOf(*page);
    EXPECT_TRUE(answersTo("p.timeupdate").empty());
    EXPECT_EQ(view->playTimeLabel()->text(), "0:00:00");
    ASSERT_TRUE(view->displayLink());
    EXPECT_TRUE(view->displayLink()->isPaused());
    // The new engine is not open: a seek waits for the next play.
    auto second = engineOf(*page);
    call(*page, "VideoPlayer_seek", R"(["p", 4])");
    EXPECT_FALSE(second->called("setCurrentPlaybackTime 4"));
    EXPECT_TRUE(view->hasWaitingSeek());
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::advance(1s);
    EXPECT_TRUE(second->called("setCurrentPlaybackTime 4"));
    auto updates = answersTo("p.timeupdate");
    ASSERT_FALSE(updates.empty());
    EXPECT_GE(timeUpdateOf(updates.back()).currentTime, 4) << updates.back();
}

TEST_F(PGVideoTest, AnEngineErrorReportsAndTheNextPlayRebuilds)
{
    auto page = frame("page");
    makePlayer(*page);
    auto first = engineOf(*page);
    first->failOnPrepare(true);
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    EXPECT_EQ(answersTo("p.error").size(), 1u);
    EXPECT_TRUE(viewOf(*page)->isPlayError());
    EXPECT_FALSE(viewOf(*page)->playAndPauseButton()->isOn());
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    EXPECT_TRUE(first->isShutDown());
    EXPECT_TRUE(engineOf(*page)->isPlaying());
}

TEST_F(PGVideoTest, PlayWithoutAnEngineReportsAnError)
{
    auto page = frame("page");
    // A page path outside every root is refused: there is no media, so no engine.
    makePlayer(*page, R"({"src": "../../outside.mp4"})");
    EXPECT_FALSE(viewOf(*page)->videoPlayer());
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    EXPECT_EQ(answersTo("p.error").size(), 1u);
    EXPECT_TRUE(answersTo("p.play").empty());
}

// A source that cannot play answers play with "error" (a code and a reason, and no "play" first),
// and stderr names the path and why: at creation and when "src" changes later.
TEST_F(PGVideoTest, ASourceThatCannotPlayIsAnErrorWithACodeAndAReason)
{
    std::filesystem::create_directories(m_folder / "www/sub");
    const std::string www = m_folder / "www";
    // A link shipped in the package, named like media, that leads out of the application's places.
    TemporaryFolder outside;
    std::string secret = outside.write("secret.mp4", "");
    std::filesystem::create_symlink(secret, www + "/link.mp4");
    struct Case {
        const char* styles;
        long code;
        std::string message;
        std::string stderrPath; // the system path stderr names, if any
    };
    const Case cases[] = {
        { R"({"src": "../../outside.mp4"})", -5,
            R"(\"../../outside.mp4\" is outside the application's places (_www, _doc, _documents, _downloads))",
            "" },
        { R"({"src": "file:///etc/hosts"})", -5,
            R"(\"file:///etc/hosts\" is outside the application's places (_www, _doc, _documents, _downloads))",
            "" },
        { R"({"src": "_www/missing.mp4"})", -4, R"(no file at \"_www/missing.mp4\")", www + "/missing.mp4" },
        { R"({"src": "_www/clip.mp4/.."})", -5, R"(\"_www/clip.mp4/..\" is a folder, not a media file)",
            www },
        { R"({"src": "_www/sub"})", -5, R"(\"_www/sub\" is a folder, not a media file)", www + "/sub" },
        { R"({"src": "_www/link.mp4"})", -5,
            R"(\"_www/link.mp4\" leads outside the application's places (_www, _doc, _documents, _downloads))",
            www + "/link.mp4 -> " + std::filesystem::canonical(secret).string() },
        { R"({})", -3, "the player has no src", "" },
    };
    auto page = frame("page");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.styles);
        forgetAnswers();
        devlog::Capture log;
        makePlayer(*page, c.styles);
        call(*page, "VideoPlayer_play", R"(["p"])");
        dsp::runUntilIdle();
        EXPECT_TRUE(answersTo("p.play").empty());
        EXPECT_EQ(answersTo("p.error"),
            std::vector<std::string> { R"({"status":1,"message":{"detail":{"code":)" + std::to_string(c.code)
                + R"(,"message":")" + c.message + R"("}},"keepCallback":true})" });
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        EXPECT_TRUE(lines[0].starts_with("Video: player \"p\": error " + std::to_string(c.code) + ": "))
            << lines[0];
        if (!c.stderrPath.empty()) {
            EXPECT_TRUE(lines[0].ends_with(" (" + c.stderrPath + ")")) << lines[0];
        }
    }

    // The same through a later "src": the player that played can no longer.
    forgetAnswers();
    makePlayer(*page);
    call(*page, "VideoPlayer_setOptions", R"(["p", {"src": "file:///etc/hosts"}])");
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    EXPECT_FALSE(viewOf(*page)->videoPlayer());
    ASSERT_EQ(answersTo("p.error").size(), 1u);
    EXPECT_NE(answersTo("p.error")[0].find(R"("code":-5)"), std::string::npos) << answersTo("p.error")[0];
    EXPECT_TRUE(answersTo("p.play").empty());
}

// The engine's own failure carries the code of the kind of address and the engine's text.
TEST_F(PGVideoTest, AnEngineFailureIsAnErrorWithTheEnginesReason)
{
    auto page = frame("page");
    makePlayer(*page);
    engineOf(*page)->failOnPrepare(true);
    devlog::Capture log;
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    EXPECT_EQ(answersTo("p.error"),
        std::vector<std::string> {
            R"j({"status":1,"message":{"detail":{"code":-5,"message":"\"_www/clip.mp4\" is no media the player can play (cannot open the media)"}},"keepCallback":true})j" });
    EXPECT_TRUE(log.contains("Video: player \"p\": error -5: ")) << testing::PrintToString(log.lines());
}

// Mistakes that used to pass in silence are named on stderr: a rectangle given as an object, and
// a listener added where no player is (before its VideoPlayer).
TEST_F(PGVideoTest, ARectangleObjectAndAListenerWithoutAPlayerAreNamed)
{
    auto page = frame("page");
    devlog::Capture log;
    call(*page, "VideoPlayer_addEventListener", R"(["p", "ended", "cb1"])");
    ASSERT_TRUE(call(*page, "VideoPlayer",
        R"(["p", {"x": 0, "y": 0, "width": 320, "height": 180}, {"src": "_www/clip.mp4"}])"));
    call(*page, "resize", R"(["p", {"left": 0, "top": 0}])");
    call(*page, "resize", R"(["p", [0, 0, 10, 10]])");
    EXPECT_EQ(log.lines(),
        (std::vector<std::string> {
            R"(Video.VideoPlayer_addEventListener: no player "p", so callback cb1 hears no "ended" (listeners are added to a player VideoPlayer made before))",
            R"(Video.VideoPlayer: the rectangle of player "p" is an object, so it is empty: give [x, y, width, height] in points)",
            R"(Video.resize: the rectangle of player "p" is an object, so it is empty: give [x, y, width, height] in points)",
        }));
    EXPECT_EQ(viewOf(*page)->frame().size, (CGSize { 10, 10 }));
}

TEST_F(PGVideoTest, PlayersAreFoundByNameInAnyLetterCase)
{
    auto page = frame("page");
    ASSERT_TRUE(call(*page, "VideoPlayer", R"(["u1", [0, 0, 10, 10], {}, "Intro"])"));
    ASSERT_TRUE(call(*page, "VideoPlayer", R"(["u2", [0, 0, 10, 10], {}])"));
    struct Case {
        const char* arguments;
        const char* answer;
    };
    const Case cases[] = {
        { R"(["intro"])", R"({"uid":"u1","name":"Intro"})" },
        { R"(["INTRO"])", R"({"uid":"u1","name":"Intro"})" },
        { R"(["u2"])", R"({"uid":"","name":""})" },
        { R"([3])", R"({"uid":"","name":""})" },
        { R"([])", R"({"uid":"","name":""})" },
    };
    for (const Case& c : cases)
        EXPECT_NE(syncCall(*page, "getVideoPlayerById", c.arguments).find(c.answer), std::string::npos)
            << c.arguments;
    // A named player is placed by the window plug-in, not at once.
    EXPECT_FALSE(video(*page)->contextForUid("u1")->hostedView()->superview());
}

TEST_F(PGVideoTest, LookupsByNameFromAnotherThreadWhilePlayersComeAndGo)
{
    auto page = frame("page");
    auto plugin = video(*page);
    std::atomic<bool> done { false };
    std::atomic<int> found { 0 };
    std::thread reader([&] {
        auto query = method(*page, "getVideoPlayerById", R"(["Kept"])");
        while (!done) {
            auto data = plugin->getVideoPlayerById(query.get());
            if (data && data->view().find("\"uid\":\"kept\"") != std::string_view::npos)
                ++found;
        }
    });
    call(*page, "VideoPlayer", R"(["kept", [0, 0, 10, 10], {}, "kept"])");
    for (int i = 0; i < 200; ++i) {
        std::string uid = "t" + std::to_string(i % 7);
        call(*page, "VideoPlayer", "[\"" + uid + "\", [0, 0, 10, 10], {}, \"n\"]");
        call(*page, "VideoPlayer_close", "[\"" + uid + "\"]");
    }
    while (found == 0)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(video(*page)->uids(), std::vector<std::string> { "kept" });
}

TEST_F(PGVideoTest, OptionsReachTheRunningPlayer)
{
    auto page = frame("page");
    makePlayer(*page);
    auto view = viewOf(*page);
    auto engine = engineOf(*page);
    call(*page, "VideoPlayer_setOptions", R"(["p", {"objectFit": "fill"}])");
    EXPECT_EQ(view->setting()->objectFit, 0);
    call(*page, "VideoPlayer_setOptions",
        R"(["p", {"object-fit": "cover", "LOOP": true, "show-progress": false}])");
    EXPECT_EQ(view->setting()->objectFit, 2);
    EXPECT_EQ(engine->scalingMode(), MediaScalingMode::AspectFill);
    EXPECT_TRUE(view->setting()->isLoop);
    EXPECT_TRUE(view->slider()->isHidden());
    call(*page, "VideoPlayer_setOptions", R"(["p", {"muted": true}])");
    EXPECT_EQ(engine->playbackVolume(), 0);
    EXPECT_TRUE(view->showMuteButton()->isOn());
    call(*page, "VideoPlayer_setOptions", R"(["p", {"muted": false}])");
    EXPECT_EQ(engine->playbackVolume(), 1);
    call(*page, "VideoPlayer_setOptions", R"(["p", {"direction": 90, "duration": 61.7, "controls": "yes"}])");
    EXPECT_EQ(view->setting()->direction, 1);
    EXPECT_EQ(view->durationLabel()->text(), "01:01");
    EXPECT_TRUE(view->setting()->isShowControls);
    // Not a dictionary, or an empty one: nothing.
    call(*page, "VideoPlayer_setOptions", R"(["p", []])");
    call(*page, "VideoPlayer_setOptions", R"(["p", {}])");
    call(*page, "VideoPlayer_setOptions", R"(["nobody", {"loop": false}])");
    EXPECT_TRUE(view->setting()->isLoop);
}

TEST_F(PGVideoTest, ANewSourceStopsAndRebuildsTheEngine)
{
    auto page = frame("page");
    makePlayer(*page);
    auto first = engineOf(*page);
    call(*page, "VideoPlayer_setOptions", R"(["p", {"src": "_www/clip.mp4"}])");
    EXPECT_EQ(engineOf(*page), first);
    call(*page, "VideoPlayer_setOptions", R"(["p", {"src": "_www/next.mp4", "autoplay": true}])");
    EXPECT_TRUE(first->isShutDown());
    EXPECT_EQ(engineOf(*page)->URL()->absoluteString(), packageURL("next.mp4"));
}

TEST_F(PGVideoTest, ALaterPosterResolvesInThePackageAsTheFirstOneDoes)
{
    std::filesystem::copy_file(
        std::string(ZYL_SOURCE_DIR) + "/tests/e2e/file_media/small.png", m_folder / "www/later.png");
    auto page = frame("page");
    makePlayer(*page, R"({"src": "_www/clip.mp4", "poster": "_www/first.png"})");
    auto view = viewOf(*page);
    ASSERT_TRUE(view->setting()->poster);
    EXPECT_EQ(view->setting()->poster->utf8(), m_folder / "www/first.png");

    call(*page, "VideoPlayer_setOptions", R"(["p", {"poster": "_www/later.png"}])");
    ASSERT_TRUE(view->setting()->poster);
    EXPECT_EQ(view->setting()->poster->utf8(), m_folder / "www/later.png");
    ASSERT_TRUE(view->thumbImageView());
    auto loader = H5CoreImageLoader::sharedLoader();
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 10s, [&] { return loader->pendingCount() == 0; }));
    EXPECT_TRUE(view->thumbImageView()->image()) << "the package's picture is not shown";
}

// A poster behind a link shipped in the package is judged by the file the link leads to, which is
// what the picture loader reads: out of the places it is no picture.
TEST_F(PGVideoTest, APosterBehindALinkOutOfThePlacesIsNoPicture)
{
    namespace fs = std::filesystem;
    TemporaryFolder outside;
    std::string secret = outside.write("secret.png", "");
    fs::create_symlink(secret, m_folder / "www/link.png");
    fs::create_directory_symlink(outside.path(), m_folder / "www/out");
    fs::create_symlink(m_folder / "www/clip.mp4", m_folder / "www/inside.png");
    const std::pair<const char*, std::string> cases[] = {
        { "_www/link.png", "" },
        { "_www/out/secret.png", "" },
        { "_www/inside.png", m_folder / "www/inside.png" },
    };
    auto page = frame("page");
    for (const auto& [poster, expected] : cases) {
        makePlayer(*page, std::string(R"({"src": "_www/clip.mp4", "poster": ")") + poster + R"("})");
        auto view = viewOf(*page);
        ASSERT_TRUE(view->setting()->poster) << poster;
        EXPECT_EQ(view->setting()->poster->utf8(), expected) << poster;
        // A later poster is checked the same way; as any refused one, it leaves the one shown.
        std::string before = m_folder / "www/clip.mp4";
        call(*page, "VideoPlayer_setOptions", R"(["p", {"poster": "_www/clip.mp4"}])");
        call(*page, "VideoPlayer_setOptions", std::string(R"(["p", {"poster": ")") + poster + R"("}])");
        ASSERT_TRUE(view->setting()->poster) << poster;
        EXPECT_EQ(view->setting()->poster->utf8(), expected.empty() ? before : expected) << poster;
    }
}

TEST_F(PGVideoTest, CommentListsClearWhatWaitsAndQueueNew)
{
    auto page = frame("page");
    makePlayer(*page,
        R"({"src": "_www/clip.mp4", "enable-danmu": true, "danmu-list": [{"text": "a"}, {"text": "b"}]})");
    auto view = viewOf(*page);
    ASSERT_TRUE(view->dumaLists());
    EXPECT_EQ(view->dumaLists()->count(), 2u);
    call(*page, "VideoPlayer_setOptions", R"(["p", {"danmu-list": "none"}])");
    EXPECT_EQ(view->dumaLists()->count(), 0u);
    call(*page, "VideoPlayer_setOptions",
        R"(["p", {"danmu-list": [{"text": "c", "color": "#ff0000"}, 5, {"color": "red"}]}])");
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    ASSERT_TRUE(view->danmakuManager());
    auto layer = view->danmakuManager()->danmakuView();
    layer->waitUntilMeasured();
    dsp::advance(std::chrono::seconds(1));
    auto& shown = layer->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].cell->textLabel()->text(), "c");
    EXPECT_EQ(view->dumaLists()->count(), 0u);
}

TEST_F(PGVideoTest, UnknownIdsAndWrongArgumentsDoNothing)
{
    auto page = frame("page");
    makePlayer(*page);
    auto before = engineOf(*page)->calls();
    for (const char* name : { "VideoPlayer_play", "VideoPlayer_pause", "VideoPlayer_stop",
             "VideoPlayer_close", "VideoPlayer_show", "VideoPlayer_hide", "VideoPlayer_showStatusBar",
             "VideoPlayer_hideStatusBar", "VideoPlayer_seek", "VideoPlayer_playbackRate",
             "VideoPlayer_sendDanmu", "VideoPlayer_requestFullScreen", "VideoPlayer_exitFullScreen",
             "VideoPlayer_setOptions", "VideoPlayer_addEventListener", "resize" }) {
        for (const char* arguments : { R"(["nobody", 1, 2])", "[]", "[null]", R"([{"a": 1}])" })
            EXPECT_TRUE(call(*page, name, arguments)) << name << arguments;
    }
    dsp::runUntilIdle();
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(video(*page)->uids(), std::vector<std::string> { "p" });
    EXPECT_EQ(engineOf(*page)->calls(), before);
}

TEST_F(PGVideoTest, ClosingTakesThePlayerOutAndSilencesIt)
{
    auto page = frame("page");
    makePlayer(*page);
    auto engine = engineOf(*page);
    auto context = video(*page)->contextForUid("p");
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::advance(1s);
    call(*page, "VideoPlayer_close", R"(["p"])");
    dsp::runUntilIdle();
    forgetAnswers();
    dsp::advance(5s);
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(engine->isShutDown());
    EXPECT_FALSE(context->hostedView()->superview());
    EXPECT_FALSE(context->videoPlayView()->superview());
}

TEST_F(PGVideoTest, AnAppendedPlayerFollowsItsHostFramesHidingShowingAndClosing)
{
    auto page = frame("page");
    auto host = frame("host");
    ASSERT_TRUE(call(*page, "VideoPlayer", R"(["n", [0, 0, 100, 50], {"src": "_www/clip.mp4"}, "named"])"));
    auto plugin = video(*page);
    auto view = plugin->__getNativeViewById(nsstr("n"));
    auto player = rt::dynamicCast<H5VideoPlayView>(view);
    ASSERT_TRUE(player);
    EXPECT_FALSE(plugin->__getNativeViewById(nsstr("other")));
    host->appendNView(player, nsstr("n"));
    ASSERT_TRUE(player->parent());
    EXPECT_EQ(player->parent()->utf8(), "host");
    player->play();
    dsp::runUntilIdle();
    auto engine = rt::dynamicCast<FakeMediaEngine>(player->videoPlayer());
    ASSERT_TRUE(engine->isPlaying());

    plugin->onAppFrameDidHidden(host.get());
    dsp::runUntilIdle();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(player->isHidden());
    plugin->onAppFrameDidShow(host.get());
    dsp::runUntilIdle();
    EXPECT_TRUE(engine->isPlaying());

    // A frame the player does not belong to changes nothing.
    auto other = frame("other");
    plugin->onAppFrameDidHidden(other.get());
    dsp::runUntilIdle();
    EXPECT_TRUE(engine->isPlaying());

    plugin->onAppFrameWillClose(host.get());
    EXPECT_TRUE(plugin->uids().empty());
    EXPECT_TRUE(engine->isShutDown());
    EXPECT_FALSE(player->superview());
    EXPECT_TRUE(host->allSubNViews().empty());
}

TEST_F(PGVideoTest, HidingAPausedPlayerAndShowingItDoesNotStartIt)
{
    auto page = frame("page");
    makePlayer(*page);
    auto engine = engineOf(*page);
    call(*page, "VideoPlayer_hide", R"(["p"])");
    call(*page, "VideoPlayer_show", R"(["p"])");
    dsp::runUntilIdle();
    EXPECT_FALSE(engine->called("play"));
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    call(*page, "VideoPlayer_hide", R"(["p"])");
    dsp::runUntilIdle();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(viewOf(*page)->isPlayAfterShow());
    call(*page, "VideoPlayer_show", R"(["p"])");
    dsp::runUntilIdle();
    EXPECT_TRUE(engine->isPlaying());
}

TEST_F(PGVideoTest, HidingRightAfterPlayOrPauseFollowsThePagesLastWord)
{
    struct Case {
        const char* name;
        bool playingBefore; // settled before the last word
        const char* last; // sent in the same turn as the hide, before it
        bool playsWhenShown;
    };
    const Case cases[] = {
        { "paused", true, "VideoPlayer_pause", false },
        { "played", false, "VideoPlayer_play", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = frame("page");
        makePlayer(*page);
        auto engine = engineOf(*page);
        if (c.playingBefore)
            call(*page, "VideoPlayer_play", R"(["p"])");
        dsp::runUntilIdle();
        ASSERT_EQ(engine->isPlaying(), c.playingBefore);
        call(*page, c.last, R"(["p"])");
        call(*page, "VideoPlayer_hide", R"(["p"])");
        dsp::runUntilIdle();
        EXPECT_FALSE(engine->isPlaying());
        call(*page, "VideoPlayer_show", R"(["p"])");
        dsp::runUntilIdle();
        EXPECT_EQ(engine->isPlaying(), c.playsWhenShown);
        call(*page, "VideoPlayer_close", R"(["p"])");
        dsp::runUntilIdle();
    }
}

TEST_F(PGVideoTest, TheFramesOwnPlayersCloseWithIt)
{
    auto page = frame("page");
    makePlayer(*page);
    auto engine = engineOf(*page);
    auto context = video(*page)->contextForUid("p");
    auto plugin = video(*page);
    window()->closeFrame(page);
    dsp::runUntilIdle();
    EXPECT_TRUE(plugin->uids().empty());
    EXPECT_TRUE(engine->isShutDown());
    EXPECT_FALSE(context->hostedView()->superview());
}

TEST_F(PGVideoTest, ReleasingThePluginDestroysItsPlayers)
{
    auto page = frame("page");
    auto plugin = rt::make<PGVideo>();
    plugin->initWithWebView(page.get(), m_app.get());
    plugin->VideoPlayer(
        method(*page, "VideoPlayer", R"(["p", [0, 0, 10, 10], {"src": "_www/clip.mp4"}])").get());
    auto engine
        = rt::dynamicCast<FakeMediaEngine>(plugin->contextForUid("p")->videoPlayView()->videoPlayer());
    ASSERT_TRUE(engine);
    plugin = nullptr;
    EXPECT_TRUE(engine->isShutDown());
}

TEST_F(PGVideoTest, PositionSwitchesBetweenThePageAndOverIt)
{
    auto page = frame("page");
    makePlayer(*page);
    auto context = video(*page)->contextForUid("p");
    call(*page, "VideoPlayer_setOptions", R"(["p", {"position": "absolute"}])");
    EXPECT_EQ(context->hostedView()->superview(), page);
    EXPECT_EQ(page->subviews().back(), context->hostedView());
    call(*page, "VideoPlayer_setOptions", R"(["p", {"position": "absolute"}])");
    EXPECT_EQ(context->hostedView()->superview(), page);
    call(*page, "VideoPlayer_setOptions", R"(["p", {"position": "static"}])");
    EXPECT_EQ(context->hostedView()->superview(), page->webviewScrollView());
    EXPECT_EQ(context->videoPlayView()->setting()->position->utf8(), "static");
}

} // namespace

namespace {

TEST_F(PGVideoTest, LayoutPassesKeepThePlayerWhereThePageAskedForIt)
{
    auto page = frame("page");
    makePlayer(*page, R"({"src": "_www/clip.mp4"})", "p", "[20, 100, 320, 180]");
    auto context = video(*page)->contextForUid("p");
    auto view = context->videoPlayView();
    view->setNeedsLayout();
    view->layoutIfNeeded();
    view->onLayout_();
    EXPECT_TRUE(CGRectEqualToRect(context->hostedView()->frame(), CGRect { { 20, 100 }, { 320, 180 } }));
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRect { {}, { 320, 180 } }));
}

} // namespace

namespace {

// The window manager's own hide, show and close of a frame reach the players hosted there.
TEST_F(PGVideoTest, AHostingWindowsLatestRequestDecidesWhetherItsPlayerPlays)
{
    auto page = frame("page");
    auto host = frame("host");
    ASSERT_TRUE(call(*page, "VideoPlayer", R"(["n", [0, 0, 100, 50], {"src": "_www/clip.mp4"}, "named"])"));
    auto plugin = video(*page);
    auto player = rt::dynamicCast<H5VideoPlayView>(plugin->__getNativeViewById(nsstr("n")));
    ASSERT_TRUE(player);
    host->appendNView(player, nsstr("n"));
    host->setNViewProvider(player, plugin);
    auto engine = rt::dynamicCast<FakeMediaEngine>(player->videoPlayer());
    engine->setDuration(600);
    player->play();
    dsp::runUntilIdle();
    ASSERT_TRUE(engine->isPlaying());

    struct Step {
        const char* request;
        bool playingAfter;
    };
    // A request made while the previous one still animates replaces it.
    const std::vector<std::vector<Step>> sequences = {
        { { "hide", false } },
        { { "show", true } },
        { { "hide", false }, { "show", true } },
        { { "show", true }, { "hide", false } },
        { { "hide", false }, { "show", true }, { "hide", false } },
        { { "show", true } },
    };
    for (auto& sequence : sequences) {
        std::string names;
        for (auto& step : sequence) {
            names += std::string(step.request) + " ";
            if (std::string(step.request) == "hide")
                window()->hideFrame(host, "fade-out", 0.3);
            else
                window()->showFrame(host, "fade-in", 0.3, nullptr, nullptr, nullptr, nullptr);
            dsp::advance(std::chrono::milliseconds(100));
        }
        dsp::advance(std::chrono::seconds(1));
        EXPECT_EQ(engine->isPlaying(), sequence.back().playingAfter) << names;
    }

    window()->hideFrame(host, "fade-out", 0.3);
    window()->closeFrame(host, "none", 0);
    dsp::advance(std::chrono::seconds(1));
    EXPECT_TRUE(plugin->uids().empty());
    EXPECT_TRUE(engine->isShutDown());
    EXPECT_FALSE(player->superview());
}

} // namespace

namespace {

// Attached to an object, counts the objects that went on a thread other than the main one: it is
// released right after the object it is attached to, on the same thread.
class DeathWitness final : public rt::Object {
    RT_CLASS(DeathWitness, rt::Object)
public:
    DeathWitness() = default;
    ~DeathWitness() override
    {
        if (!dsp::isMainThread())
            ++offMain;
    }
    static inline std::atomic<int> offMain { 0 };
};

TEST_F(PGVideoTest, PlayersLookedUpOnAnotherThreadStillGoOnTheMainThread)
{
    auto page = frame("page");
    auto plugin = video(*page);
    std::atomic<bool> done { false };
    std::atomic<long> lookups { 0 };
    std::thread reader([&] {
        auto query = method(*page, "getVideoPlayerById", R"(["n"])");
        while (!done) {
            plugin->getVideoPlayerById(query.get());
            ++lookups;
        }
    });
    static const char kWitness = 0;
    DeathWitness::offMain = 0;
    for (int i = 0; i < 100; ++i) {
        call(*page, "VideoPlayer", R"(["t", [0, 0, 10, 10], {}, "n"])");
        if (auto context = plugin->contextForUid("t")) {
            for (rt::Object* watched : { static_cast<rt::Object*>(context.get()),
                     static_cast<rt::Object*>(context->videoPlayView().get()) })
                rt::setAssociatedObject(
                    watched, &kWitness, rt::Id(rt::make<DeathWitness>()), rt::AssociationPolicy::Retain);
        }
        // The reader is at work while the player closes.
        for (long seen = lookups; lookups < seen + 2;)
            std::this_thread::yield();
        call(*page, "VideoPlayer_close", R"(["t"])");
    }
    done = true;
    reader.join();
    dsp::runUntilIdle();
    EXPECT_EQ(DeathWitness::offMain, 0);
    EXPECT_TRUE(plugin->uids().empty());
}

} // namespace

RT_IMPLEMENT(DeathWitness) { }
