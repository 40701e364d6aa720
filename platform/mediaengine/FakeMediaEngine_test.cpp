#include "platform/mediaengine/FakeMediaEngine.h"

#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/mediaengine/MediaEngineEvents_test.h"
#include "platform/uikit/CALayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace std::chrono_literals;
using enginetest::EngineEvents;
using Strings = std::vector<std::string>;

class FakeEngine : public ::testing::Test {
protected:
    rt::Ref<FakeMediaEngine> makeFake(double duration = 10)
    {
        auto fake = FakeMediaEngine::make(NSURL::fileURLWithPath("/clips/a.mp4"));
        fake->setDuration(duration);
        return fake;
    }

    dsp::VirtualClockScope m_clock;
};

TEST_F(FakeEngine, PlaysLikeAClipOnTheVirtualClockAndEndsAtItsDuration)
{
    auto fake = makeFake(4);
    EngineEvents events(fake.get());
    fake->play(); // before prepare: prepares, then plays
    EXPECT_EQ(events.take(), Strings {});
    EXPECT_FALSE(fake->isPreparedToPlay());
    dsp::runUntilIdle();
    EXPECT_EQ(events.take(), (Strings { "prepared", "load playable|playthroughOK", "state playing" }));
    EXPECT_TRUE(fake->isPlaying());
    EXPECT_DOUBLE_EQ(fake->playableDuration(), 4);

    dsp::advance(1500ms);
    EXPECT_DOUBLE_EQ(fake->currentPlaybackTime(), 1.5);
    fake->setPlaybackRate(2);
    dsp::advance(500ms);
    EXPECT_DOUBLE_EQ(fake->currentPlaybackTime(), 2.5);

    fake->pause();
    dsp::runUntilIdle();
    dsp::advance(3s);
    EXPECT_EQ(events.take(), Strings { "state paused" });
    EXPECT_DOUBLE_EQ(fake->currentPlaybackTime(), 2.5);

    // 1.5 s of media left at twice the speed: the end comes 750 ms after playing resumes.
    fake->play();
    dsp::runUntilIdle();
    dsp::advance(749ms);
    EXPECT_EQ(events.take(), Strings { "state playing" });
    dsp::advance(1ms);
    EXPECT_EQ(events.take(), (Strings { "state stopped", "finished ended" }));
    EXPECT_DOUBLE_EQ(fake->currentPlaybackTime(), 4);

    // Playing a finished clip starts it over.
    fake->play();
    dsp::runUntilIdle();
    EXPECT_EQ(events.take(), Strings { "state playing" });
    EXPECT_DOUBLE_EQ(fake->currentPlaybackTime(), 0);
}

TEST_F(FakeEngine, RecordsEveryCallAsGivenAndKeepsTheValuesInRange)
{
    auto fake = makeFake(10);
    fake->setAutomatic(false);
    struct Case {
        std::function<void()> call;
        const char* recorded;
        std::function<bool()> holds;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Case cases[] = {
        { [&] { fake->setPlaybackRate(2); }, "setPlaybackRate 2", [&] { return fake->playbackRate() == 2; } },
        { [&] { fake->setPlaybackRate(0); }, "setPlaybackRate 0",
            [&] { return fake->playbackRate() == MediaEngine::kMinimumRate; } },
        { [&] { fake->setPlaybackRate(nan); }, "setPlaybackRate nan",
            [&] { return fake->playbackRate() == MediaEngine::kMinimumRate; } },
        { [&] { fake->setPlaybackVolume(0.5f); }, "setPlaybackVolume 0.5",
            [&] { return fake->playbackVolume() == 0.5f; } },
        { [&] { fake->setPlaybackVolume(3); }, "setPlaybackVolume 3",
            [&] { return fake->playbackVolume() == 1; } },
        { [&] { fake->setPlaybackVolume(-1); }, "setPlaybackVolume -1",
            [&] { return fake->playbackVolume() == 0; } },
        { [&] { fake->setPlaybackVolume(nan); }, "setPlaybackVolume nan",
            [&] { return fake->playbackVolume() == 0; } },
        { [&] { fake->setCurrentPlaybackTime(12.5); }, "setCurrentPlaybackTime 12.5",
            [&] { return fake->currentPlaybackTime() == 10; } },
        { [&] { fake->setCurrentPlaybackTime(-3); }, "setCurrentPlaybackTime -3",
            [&] { return fake->currentPlaybackTime() == 0; } },
        { [&] { fake->setCurrentPlaybackTime(3.25); }, "setCurrentPlaybackTime 3.25",
            [&] { return fake->currentPlaybackTime() == 3.25; } },
        { [&] { fake->setScalingMode(MediaScalingMode::AspectFill); }, "setScalingMode aspectFill",
            [&] { return fake->view()->layer()->contentsGravity() == kCAGravityResizeAspectFill; } },
        { [&] { fake->setScalingMode(MediaScalingMode(42)); }, "setScalingMode ?",
            [&] { return fake->scalingMode() == MediaScalingMode::AspectFill; } },
        { [&] { fake->prepareToPlay(); }, "prepareToPlay", [&] { return !fake->isPreparedToPlay(); } },
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.recorded);
        fake->clearCalls();
        one.call();
        EXPECT_EQ(fake->calls(), Strings { one.recorded });
        EXPECT_TRUE(one.holds());
    }
}

TEST_F(FakeEngine, ScriptedReportsPostAtOnceAndStallingHoldsThePosition)
{
    auto fake = makeFake(0); // a live stream: it never ends by itself
    fake->setAutomatic(false);
    EngineEvents events(fake.get());
    fake->play();
    dsp::runUntilIdle();
    EXPECT_EQ(events.take(), Strings {});

    fake->reportPrepared();
    fake->reportPlaybackState(MediaPlaybackState::Playing);
    dsp::advance(2s);
    fake->reportStalled();
    dsp::advance(5s);
    EXPECT_DOUBLE_EQ(fake->currentPlaybackTime(), 2);
    fake->reportPlaythrough();
    dsp::advance(1s);
    EXPECT_DOUBLE_EQ(fake->currentPlaybackTime(), 3);
    fake->overrideCurrentTime(99); // what an engine of a stream may answer
    EXPECT_DOUBLE_EQ(fake->currentPlaybackTime(), 99);
    fake->overrideCurrentTime(std::nullopt);
    EXPECT_DOUBLE_EQ(fake->currentPlaybackTime(), 3);
    fake->reportFirstFrame();
    fake->reportError("no such file");
    EXPECT_EQ(events.take(),
        (Strings { "prepared", "load playable|playthroughOK", "state playing", "load playable|stalled",
            "load playable|playthroughOK", "first frame", "finished error: no such file" }));
    EXPECT_EQ(fake->playbackState(), MediaPlaybackState::Stopped);
    ASSERT_TRUE(fake->view()->image());
    EXPECT_EQ(fake->view()->image()->width(), 16u);
}

TEST_F(FakeEngine, AFailedPrepareEndsWithAnErrorAndStopEndsAsUserExited)
{
    auto failing = makeFake();
    failing->failOnPrepare(true);
    EngineEvents failed(failing.get());
    failing->play();
    dsp::runUntilIdle();
    EXPECT_EQ(failed.take(), Strings { "finished error: cannot open the media" });
    EXPECT_FALSE(failing->isPreparedToPlay());

    auto stopping = makeFake();
    EngineEvents stopped(stopping.get());
    stopping->play();
    dsp::runUntilIdle();
    dsp::advance(1s);
    stopping->stop();
    dsp::runUntilIdle();
    EXPECT_EQ(stopped.take(),
        (Strings { "prepared", "load playable|playthroughOK", "state playing", "state stopped",
            "finished userExited" }));
    EXPECT_FALSE(stopping->isPreparedToPlay());
    EXPECT_DOUBLE_EQ(stopping->currentPlaybackTime(), 0);

    // Stopped while preparing, then played in the same turn: only the new opening reports.
    stopping->prepareToPlay();
    stopping->stop();
    stopping->play();
    dsp::runUntilIdle();
    EXPECT_EQ(stopped.take(),
        (Strings { "finished userExited", "prepared", "load playable|playthroughOK", "state playing" }));
    EXPECT_TRUE(stopping->isPlaying());
}

// A view that shuts its engine down must hear nothing more from it: not a reply already queued,
// not the end of the clip, not a scripted report.
TEST_F(FakeEngine, NothingIsPostedOnceShutDown)
{
    auto fake = makeFake(2);
    EngineEvents events(fake.get());
    fake->play();
    dsp::runUntilIdle();
    fake->pause();
    fake->shutdown(); // the pause's reply is still queued
    dsp::runUntilIdle();
    dsp::advance(5s);
    fake->reportPrepared();
    fake->reportFinished(MediaFinishReason::Ended);
    fake->play();
    dsp::runUntilIdle();
    EXPECT_EQ(events.take(), (Strings { "prepared", "load playable|playthroughOK", "state playing" }));
    EXPECT_TRUE(fake->isShutDown());
    EXPECT_FALSE(fake->isPlaying());
    EXPECT_TRUE(fake->called("play"));
}

TEST_F(FakeEngine, CreateMakesFakesWhileTheMakerIsInstalledWithTheirOwnOptions)
{
    FakeMediaEngine::MakerScope fakes;
    auto options = MediaEngineOptions::defaultOptions();
    options->setPlayerOptionInt("enable-accurate-seek", 1);
    EXPECT_FALSE(MediaEngine::create(nullptr, options));
    auto made = MediaEngine::create(NSURL::URLWithString("http://example.test/a.mp4"), options);
    options->setPlayerOptionInt("enable-accurate-seek", 0); // after creation: the engine keeps its copy
    ASSERT_TRUE(made);
    ASSERT_EQ(FakeMediaEngine::last(), made);
    EXPECT_EQ(made->URL()->absoluteString(), "http://example.test/a.mp4");
    EXPECT_EQ(made->options().intOption(MediaOptionCategory::Player, "enable-accurate-seek"), 1);
    EXPECT_EQ(made->options().textOption(MediaOptionCategory::Format, "user-agent"),
        std::string(kMediaEngineDefaultUserAgent));
}

TEST(EngineOptions, AKeyHoldsOneValueOfEitherKindPerCategory)
{
    auto options = MediaEngineOptions::defaultOptions();
    options->setFormatOption("headers", "Cookie:a=1");
    options->setFormatOptionInt("reconnect", 2);
    options->setPlayerOptionInt("vol", 256);
    options->setPlayerOption("vol", "loud"); // replaces the integer
    options->setCodecOptionInt("skip_loop_filter", 48);
    options->setSwsOption("flags", "bicubic");
    EXPECT_EQ(options->describe(),
        "format.headers=\"Cookie:a=1\"; format.reconnect=2; format.user-agent=\"QuorbitMediaEngine/1.0\"; "
        "codec.skip_loop_filter=48; sws.flags=\"bicubic\"; player.vol=\"loud\"");
    EXPECT_EQ(options->intOption(MediaOptionCategory::Player, "vol"), std::nullopt);
    EXPECT_EQ(options->textOption(MediaOptionCategory::Format, "reconnect"), std::nullopt);
    EXPECT_EQ(options->intOption(MediaOptionCategory::Codec, "missing"), std::nullopt);
    auto copied = options->copy();
    options->setFormatOption("headers", "changed");
    EXPECT_EQ(copied->textOption(MediaOptionCategory::Format, "headers"), "Cookie:a=1");
}

TEST(MediaEngineViewTest, EachScalingModePlacesThePictureByItsGravity)
{
    auto view = rt::make<MediaEngineView>(CGRectMake(0, 0, 160, 90));
    EXPECT_EQ(view->scalingMode(), MediaScalingMode::AspectFit);
    EXPECT_FALSE(view->image());
    const std::pair<MediaScalingMode, std::string_view> cases[] = {
        { MediaScalingMode::None, kCAGravityCenter },
        { MediaScalingMode::AspectFit, kCAGravityResizeAspect },
        { MediaScalingMode::AspectFill, kCAGravityResizeAspectFill },
        { MediaScalingMode::Fill, kCAGravityResize },
    };
    for (const auto& [mode, gravity] : cases) {
        view->setScalingMode(mode);
        EXPECT_EQ(view->layer()->contentsGravity(), gravity) << toString(mode);
        EXPECT_EQ(view->scalingMode(), mode);
    }
}

} // namespace
