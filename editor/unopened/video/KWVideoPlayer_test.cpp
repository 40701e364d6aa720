// The editor's player on the virtual clock, over clips the ffmpeg command line makes. A delegate
// probe records what the player says; three probe classes answer different sets of messages, so
// that each message is seen to go only to delegates that answer it. Scrubs move a UISlider the
// probe hands over with setValueFromUser, whose value-changed action is the player's scrub:, as the
// slider's actions would between beginScrubbing and endScrubbing.
#include "editor/unopened/video/KWVideoPlayer.h"

#include "editor/unopened/video/UnopenedClips_test.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSLog.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UISlider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace kwvideoplayer_test {

// Answers the two required messages.
class KWPlayerProbe : public rt::Object {
    RT_CLASS(KWPlayerProbe, rt::Object)
public:
    std::vector<std::string> events;
    std::vector<double> readyDurations;
    std::vector<double> ticks;
    rt::Id shownPlayer;
    rt::Ref<NSError> error;
    rt::Ref<UISlider> slider;
    double width { 0 };

    void display(const rt::Id&, const rt::Id& player)
    {
        events.push_back("display");
        shownPlayer = player;
    }
    void ready(const rt::Id&, double duration)
    {
        events.push_back("ready");
        readyDurations.push_back(duration);
    }
    void end(const rt::Id&) { events.push_back("end"); }
    void failed(const rt::Id&, const rt::Id& failure)
    {
        events.push_back("failed");
        error = rt::dynamicCast<NSError>(failure);
    }
    void tick(const rt::Id&, double position) { ticks.push_back(position); }
    double progressWidth(const rt::Id&) { return width; }
    rt::Id syncScrub(const rt::Id&) { return slider; }

    size_t count(std::string_view event) const { return std::count(events.begin(), events.end(), event); }
};

// Also hears the end and failures, and takes progress ticks at a width of its own.
class KWPlayerTickProbe : public KWPlayerProbe {
    RT_CLASS(KWPlayerTickProbe, KWPlayerProbe)
};

// Also hears the end and failures, and keeps a slider in step.
class KWPlayerSliderProbe : public KWPlayerProbe {
    RT_CLASS(KWPlayerSliderProbe, KWPlayerProbe)
};

} // namespace kwvideoplayer_test

RT_IMPLEMENT(kwvideoplayer_test::KWPlayerProbe)
{
    cls.method<&kwvideoplayer_test::KWPlayerProbe::display>("KWVideoPlayerLayerDisplay:avplayer:")
        .method<&kwvideoplayer_test::KWPlayerProbe::ready>("KWVideoPlayerReadyToPlay:duration:");
}

RT_IMPLEMENT(kwvideoplayer_test::KWPlayerTickProbe)
{
    cls.method<&kwvideoplayer_test::KWPlayerProbe::end>("KWVideoPlayerPlayDidReachEnd:")
        .method<&kwvideoplayer_test::KWPlayerProbe::failed>("KWVideoPlayerFailedToPrepare:error:")
        .method<&kwvideoplayer_test::KWPlayerProbe::tick>("KWVideoPlayerSyncScrub:duration:")
        .method<&kwvideoplayer_test::KWPlayerProbe::progressWidth>("KWVideoPlayerSyncScrubProgressWidth:");
}

RT_IMPLEMENT(kwvideoplayer_test::KWPlayerSliderProbe)
{
    cls.method<&kwvideoplayer_test::KWPlayerProbe::end>("KWVideoPlayerPlayDidReachEnd:")
        .method<&kwvideoplayer_test::KWPlayerProbe::failed>("KWVideoPlayerFailedToPrepare:error:")
        .method<&kwvideoplayer_test::KWPlayerProbe::syncScrub>("KWVideoPlayerSyncScrub:")
        .method<&kwvideoplayer_test::KWPlayerProbe::tick>("KWVideoPlayerSyncScrub:duration:");
}

namespace {

using namespace std::chrono_literals;
using kwvideoplayer_test::KWPlayerProbe;
using kwvideoplayer_test::KWPlayerSliderProbe;
using kwvideoplayer_test::KWPlayerTickProbe;

class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (unopened_test::unopenedClip("testsrc10.mp4").empty())
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    }
    void TearDown() override
    {
        // Loading and decoding run on the pool: none may outlive the test's clock.
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        UIScreen::resetForTests();
    }

    static rt::Ref<NSURL> playerClipURL(const std::string& name)
    {
        return NSURL::fileURLWithPath(unopened_test::unopenedClip(name));
    }
    static rt::Ref<AVAsset> playerClip(const std::string& name)
    {
        return AVURLAsset::URLAssetWithURL(playerClipURL(name));
    }
    // Long virtual deadlines: loading runs on workers, and the wait ends as soon as it is answered.
    static bool playerWaitFor(const std::function<bool()>& done)
    {
        return dsp::runUntil(dsp::Clock::now() + 600s, done);
    }
    // A player with `probe` as its delegate, on `asset`, waited for until ready (or failed).
    template <class Probe = KWPlayerTickProbe>
    rt::Ref<KWVideoPlayer> readyPlayer(const rt::Ref<AVAsset>& asset)
    {
        m_probe = rt::make<Probe>();
        auto player = rt::make<KWVideoPlayer>();
        player->setDelegate(m_probe);
        player->setAsset(asset);
        EXPECT_TRUE(playerWaitFor([&] { return m_probe->count("ready") + m_probe->count("failed") > 0; }));
        return player;
    }
    // A seek completes once its picture is decoded on a worker, then on the main queue.
    static void settleSeeks()
    {
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
    }
    static rt::Ref<AVCompositionTrack> playerTrack(
        const rt::Ref<KWVideoPlayer>& player, CMPersistentTrackID id)
    {
        return rt::dynamicCast<AVCompositionTrack>(player->composition()->trackWithTrackID(id));
    }
    // The audio tracks other than the original sound.
    static std::vector<rt::Ref<AVCompositionTrack>> musicTracks(const rt::Ref<KWVideoPlayer>& player)
    {
        std::vector<rt::Ref<AVCompositionTrack>> found;
        auto tracks = player->composition()->tracksWithMediaType(AVMediaTypeAudio);
        for (size_t i = 0; i < tracks->count(); ++i) {
            auto track = rt::dynamicCast<AVCompositionTrack>(tracks->objectAtIndex(i));
            if (track->trackID() != KWVideoPlayer::kOriginalSoundTrackID)
                found.push_back(track);
        }
        return found;
    }

    dsp::VirtualClockScope m_clock;
    rt::Ref<KWPlayerProbe> m_probe;
};

TEST_F(VideoPlayerTest, TheAssetIsComposedOnFixedTracksWithAMixForItsSound)
{
    struct Case {
        const char* clip;
        bool video;
        bool sound;
        CGSize size;
    } cases[] = {
        { "testsrc10.mp4", true, true, { 96, 64 } },
        { "display-270.mp4", true, false, { 64, 96 } },
        { "novideo.m4a", false, true, { 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        auto asset = playerClip(c.clip);
        devlog::Capture log;
        auto player = rt::make<KWVideoPlayer>();
        player->setAsset(asset);
        auto video = playerTrack(player, KWVideoPlayer::kVideoTrackID);
        auto sound = playerTrack(player, KWVideoPlayer::kOriginalSoundTrackID);
        EXPECT_EQ(bool(video), c.video);
        EXPECT_EQ(bool(sound), c.sound);
        if (video) {
            auto source = rt::dynamicCast<AVAssetTrack>(
                asset->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0));
            EXPECT_EQ(video->preferredTransform(), source->preferredTransform());
            EXPECT_EQ(CMTimeCompare(video->timeRange().start, kCMTimeZero), 0);
        }
        // Both over the asset's whole length from time 0, though a file's sound may end earlier.
        for (const auto& track : { video, sound }) {
            if (!track)
                continue;
            EXPECT_EQ(CMTimeCompare(track->timeRange().start, kCMTimeZero), 0);
            EXPECT_EQ(CMTimeCompare(track->timeRange().duration, asset->duration()), 0);
        }
        EXPECT_EQ(player->size().width, c.size.width);
        EXPECT_EQ(player->size().height, c.size.height);
        EXPECT_EQ(log.contains("Error reading the transformed video track"), !c.video);
        // Only an asset with sound has a mix: track 200 at full volume from the start.
        ASSERT_EQ(bool(player->audioMix()), c.sound);
        if (c.sound) {
            auto parameters = player->audioMix()->parametersForTrackID(KWVideoPlayer::kOriginalSoundTrackID);
            ASSERT_TRUE(parameters);
            EXPECT_EQ(parameters->volumeAtSeconds(0), 1);
            EXPECT_EQ(parameters->audioTimePitchAlgorithm()->utf8(), AVAudioTimePitchAlgorithmTimeDomain);
        }
        EXPECT_EQ(player->asset().get(), player->composition().get());
        playerWaitFor([&] { return player->playerItem() != nullptr; });
    }
}

TEST_F(VideoPlayerTest, TheDelegateIsShownThePlayerThenToldTheItemIsReady)
{
    auto player = readyPlayer(playerClip("testsrc10.mp4"));
    ASSERT_GE(m_probe->events.size(), 2u);
    EXPECT_EQ(m_probe->events[0], "display");
    EXPECT_EQ(m_probe->events[1], "ready");
    EXPECT_EQ(m_probe->shownPlayer.get(), player->player().get());
    EXPECT_NEAR(m_probe->readyDurations[0], 10, 0.05);
    EXPECT_EQ(player->totalDuration(), m_probe->readyDurations[0]);
    EXPECT_EQ(player->player()->currentItem().get(), player->playerItem().get());
    EXPECT_EQ(player->playerItem()->audioMix().get(), player->audioMix().get());

    // A delegate that answers only the required messages, and none at all, are both fine.
    auto minimal = readyPlayer<KWPlayerProbe>(playerClip("noaudio.mp4"));
    EXPECT_EQ(m_probe->count("display"), 1u);
    EXPECT_EQ(minimal->rate(), 1);
    auto silent = rt::make<KWVideoPlayer>();
    silent->setAsset(playerClip("noaudio.mp4"));
    EXPECT_TRUE(playerWaitFor([&] {
        return silent->playerItem() && silent->playerItem()->status() == AVPlayerItemStatus::ReadyToPlay;
    }));
    silent->play();
    dsp::advance(2s);
    EXPECT_TRUE(silent->seeksToZeroBeforePlay());
}

TEST_F(VideoPlayerTest, ADelegateOfTheRequiredMessagesOnlyHearsNothingElse)
{
    // It answers neither the end, nor ticks, nor the slider or width, nor failures.
    auto player = readyPlayer<KWPlayerProbe>(playerClip("noaudio.mp4"));
    ASSERT_TRUE(player->timeObserverInterval());
    player->play();
    EXPECT_TRUE(playerWaitFor([&] { return player->seeksToZeroBeforePlay(); }));
    player->syncScrubber();
    auto item = player->playerItem();
    player->setAsset(AVMutableComposition::composition());
    EXPECT_TRUE(playerWaitFor([&] { return !player->timeObserverInterval(); }));
    settleSeeks();
    EXPECT_EQ(player->playerItem().get(), item.get());
    EXPECT_EQ(m_probe->events, (std::vector<std::string> { "display", "ready" }));
    EXPECT_TRUE(m_probe->ticks.empty());
    EXPECT_FALSE(m_probe->error);
}

TEST_F(VideoPlayerTest, EachFailureIsReportedAndLeavesThePreviousItemInPlace)
{
    TemporaryFolder folder;
    auto empty = AVMutableComposition::composition();
    // Each is played through a composition, whose "playable" key always loads: a missing file
    // composes to a composition without tracks, so all of them are loaded and unplayable.
    struct Case {
        const char* name;
        rt::Ref<AVAsset> asset;
    } cases[] = {
        { "missing file", AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(folder / "missing.mp4")) },
        { "nothing to play", empty },
        { "a sound track without a sample", playerClip("music-empty.wav") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = readyPlayer(playerClip("noaudio.mp4"));
        auto previous = player->playerItem();
        ASSERT_TRUE(previous);
        player->setAsset(c.asset);
        EXPECT_TRUE(playerWaitFor([&] { return m_probe->count("failed") > 0; }));
        ASSERT_TRUE(m_probe->error);
        EXPECT_EQ(m_probe->error->domain()->utf8(), "StitchedStreamPlayer");
        EXPECT_EQ(m_probe->error->code(), 0);
        EXPECT_EQ(m_probe->error->localizedDescription()->utf8(), "Item cannot be played");
        auto reason
            = rt::dynamicCast<NSString>(m_probe->error->userInfo()->objectForKey("NSLocalizedFailureReason"));
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->utf8(), "The assets tracks were loaded, but could not be made playable.");
        EXPECT_EQ(player->playerItem().get(), previous.get());
        EXPECT_FALSE(player->timeObserverInterval());
    }
}

TEST_F(VideoPlayerTest, RatesOutsideTheBoundsOrUnchangedAreIgnored)
{
    auto player = readyPlayer(playerClip("noaudio.mp4"));
    struct Case {
        float rate;
        float kept;
        float playerRate;
    } cases[] = {
        { 0.4f, 1, 0 },
        { 2.5f, 1, 0 },
        { NAN, 1, 0 },
        { 1, 1, 0 },
        // Taken while paused: the AVPlayer starts at it at once.
        { 1.5f, 1.5f, 1.5f },
        { 0.5f, 0.5f, 0.5f },
        { 2, 2, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        player->setRate(c.rate);
        EXPECT_EQ(player->rate(), c.kept);
        EXPECT_EQ(player->player()->rate(), c.playerRate);
    }
    player->pause();
    player->play();
    EXPECT_EQ(player->player()->rate(), 2);
    // A new asset brings the rate back to 1 without telling the AVPlayer.
    player->setAsset(playerClip("noaudio.mp4"));
    EXPECT_EQ(player->rate(), 1);
    EXPECT_EQ(player->player()->rate(), 2);
}

TEST_F(VideoPlayerTest, TheProgressIntervalIsHalfTheLengthOverTheDisplaysWidth)
{
    UIScreen::setMainScreen({ 390, 844 }, 3, {});
    struct Case {
        const char* name;
        bool slider;
        double width; // the slider's, or the delegate's answer
        double expected; // seconds per point at the 10 s clip, or the fallback
    } cases[] = {
        { "slider of 200 points", true, 200, 0.025 },
        { "delegate's width", false, 100, 0.05 },
        // A width of nothing steps as an unknown length does.
        { "delegate's zero width", false, 0, static_cast<double>(0.1f) },
        { "delegate's width that is no number", false, NAN, static_cast<double>(0.1f) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rt::Ref<KWVideoPlayer> player;
        if (c.slider) {
            m_probe = rt::make<KWPlayerSliderProbe>();
            m_probe->slider = rt::make<UISlider>(CGRect { { 0, 0 }, { c.width, 31 } });
        } else {
            m_probe = rt::make<KWPlayerTickProbe>();
            m_probe->width = c.width;
        }
        player = rt::make<KWVideoPlayer>();
        player->setDelegate(m_probe);
        player->setAsset(playerClip("testsrc10.mp4"));
        ASSERT_TRUE(playerWaitFor([&] { return m_probe->count("ready") > 0; }));
        ASSERT_TRUE(player->timeObserverInterval());
        double length = CMTimeGetSeconds(player->playerItemDuration());
        EXPECT_NEAR(*player->timeObserverInterval(), c.expected * length / 10, 1e-4);
        if (c.expected == static_cast<double>(0.1f)) {
            EXPECT_EQ(*player->timeObserverInterval(), static_cast<double>(0.1f));
        }
    }
    // A delegate without a slider or a width: the screen's width in points.
    auto player = readyPlayer<KWPlayerProbe>(playerClip("testsrc10.mp4"));
    ASSERT_TRUE(player->timeObserverInterval());
    EXPECT_NEAR(
        *player->timeObserverInterval(), 0.5 * CMTimeGetSeconds(player->playerItemDuration()) / 390, 1e-9);
}

TEST_F(VideoPlayerTest, ProgressTicksAndTheSliderFollowPlayback)
{
    auto player = readyPlayer<KWPlayerTickProbe>(playerClip("testsrc10.mp4"));
    m_probe->ticks.clear();
    player->play();
    dsp::advance(3s);
    ASSERT_FALSE(m_probe->ticks.empty());
    EXPECT_TRUE(std::is_sorted(m_probe->ticks.begin(), m_probe->ticks.end()));
    EXPECT_NEAR(m_probe->ticks.back(), 3, 0.2);
    EXPECT_EQ(player->duration(), m_probe->ticks.back());

    auto withSlider = readyPlayer<KWPlayerSliderProbe>(playerClip("testsrc10.mp4"));
    auto slider = rt::make<UISlider>(CGRect { { 0, 0 }, { 300, 31 } });
    slider->setMinimumValue(10);
    slider->setMaximumValue(20);
    m_probe->slider = slider;
    withSlider->play();
    dsp::advance(5s);
    EXPECT_NEAR(slider->value(), 15, 0.2);
    // With a slider the delegate's ticks are not sent.
    EXPECT_TRUE(m_probe->ticks.empty());
}

TEST_F(VideoPlayerTest, PlayAfterTheEndStartsAgainFromTheStart)
{
    auto player = readyPlayer(playerClip("noaudio.mp4"));
    player->play();
    EXPECT_TRUE(playerWaitFor([&] { return m_probe->count("end") > 0; }));
    EXPECT_TRUE(player->seeksToZeroBeforePlay());
    EXPECT_FALSE(player->isPlaying());
    uint64_t seeks = player->player()->seekCount();
    player->play();
    EXPECT_FALSE(player->seeksToZeroBeforePlay());
    ASSERT_EQ(player->player()->seekCount(), seeks + 1);
    EXPECT_EQ(CMTimeGetSeconds(player->player()->seekHistory().back()), 0);
    dsp::runUntilIdle();
    EXPECT_LT(CMTimeGetSeconds(player->player()->currentTime()), 0.5);
    EXPECT_TRUE(player->isPlaying());
    // resetDisplay goes back without playing, and forgets the end.
    player->pause();
    player->resetDisplay();
    EXPECT_EQ(player->player()->seekCount(), seeks + 2);
}

TEST_F(VideoPlayerTest, MusicIsRepeatedToCoverTheVideoAndCutAtItsEnd)
{
    struct Piece {
        double from; // in the composition, seconds
        double length;
    };
    struct Case {
        const char* music;
        std::vector<Piece> pieces; // none: the file is left out
    } cases[] = {
        { "music3.m4a", { { 0, 3 }, { 3, 3 }, { 6, 3 }, { 9, 1 } } },
        { "music5.m4a", { { 0, 5 }, { 5, 5 } } },
        { "music12.m4a", { { 0, 10 } } },
        // A sound of no length would repeat for ever.
        { "music-empty.wav", {} },
        { "noaudio.mp4", {} },
        // Over a thousand repeats: left out as well.
        { "music-9ms.wav", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.music);
        auto player = readyPlayer(playerClip("testsrc10.mp4"));
        double video = CMTimeGetSeconds(player->composition()->duration());
        player->setAudioUrls(NSArray::array({ rt::Id(playerClipURL(c.music)) }));
        auto music = musicTracks(player);
        if (c.pieces.empty()) {
            EXPECT_TRUE(music.empty());
            continue;
        }
        ASSERT_EQ(music.size(), 1u);
        auto segments = music[0]->sourceSegmentList();
        ASSERT_EQ(segments.size(), c.pieces.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            SCOPED_TRACE(i);
            // The sound files are a few milliseconds longer or shorter than their nominal length.
            EXPECT_NEAR(CMTimeGetSeconds(segments[i].target.start), c.pieces[i].from * video / 10, 0.1);
            EXPECT_NEAR(CMTimeGetSeconds(segments[i].target.duration), c.pieces[i].length * video / 10, 0.1);
            EXPECT_EQ(CMTimeGetSeconds(segments[i].source.start), 0);
        }
        // Exactly to the video's end, and the music's mix entry follows the original sound's.
        EXPECT_EQ(
            CMTimeCompare(CMTimeRangeGetEnd(segments.back().target), player->composition()->duration()), 0);
        auto parameters = player->audioMix()->inputParameters();
        ASSERT_EQ(parameters->count(), 2u);
        auto entry = rt::dynamicCast<AVAudioMixInputParameters>(parameters->objectAtIndex(1));
        EXPECT_EQ(entry->trackID(), music[0]->trackID());
        EXPECT_TRUE(entry->hasNoVolumeChanges());
        // The item is prepared again with the music.
        EXPECT_TRUE(playerWaitFor([&] { return m_probe->count("ready") == 2; }));
        EXPECT_EQ(player->playerItem()->audioMix().get(), player->audioMix().get());
    }
}

TEST_F(VideoPlayerTest, MusicRepeatedNearlyAsOftenAsAllowedIsLaidOutWhole)
{
    auto player = readyPlayer(playerClip("testsrc10.mp4"));
    player->setAudioUrls(NSArray::array({ rt::Id(playerClipURL("music-11ms.wav")) }));
    auto music = musicTracks(player);
    ASSERT_EQ(music.size(), 1u);
    // The file's length, rounded to its container's unit, may pass its last sample by a fraction
    // of a microsecond: each copy then ends in a sliver of silence.
    auto segments = music[0]->sourceSegmentList();
    size_t sounding = std::count_if(segments.begin(), segments.end(),
        [](const av::SourceSegment& segment) { return !segment.isEmpty(); });
    EXPECT_GT(sounding, 900u);
    EXPECT_LE(sounding, KWVideoPlayer::kMaximumMusicPieces);
    EXPECT_EQ(CMTimeCompare(CMTimeRangeGetEnd(segments.back().target), player->composition()->duration()), 0);
    EXPECT_TRUE(playerWaitFor([&] { return m_probe->count("ready") == 2; }));
}

TEST_F(VideoPlayerTest, AnEmptyMusicListTakesTheMusicAwayAndPreparesTheItemAgain)
{
    auto player = readyPlayer(playerClip("testsrc10.mp4"));
    player->setAudioUrls(
        NSArray::array({ rt::Id(playerClipURL("music3.m4a")), rt::Id(playerClipURL("music5.m4a")) }));
    EXPECT_EQ(musicTracks(player).size(), 2u);
    ASSERT_TRUE(playerWaitFor([&] { return m_probe->count("ready") == 2; }));
    auto musicItem = player->playerItem();
    player->setAudioUrls(NSArray::array({}));
    EXPECT_TRUE(musicTracks(player).empty());
    ASSERT_TRUE(playerWaitFor([&] { return m_probe->count("ready") == 3; }));
    EXPECT_NE(player->playerItem().get(), musicItem.get());
    EXPECT_EQ(m_probe->count("display"), 3u);
    // The original sound keeps its track and leads the mix, as it did.
    EXPECT_TRUE(playerTrack(player, KWVideoPlayer::kOriginalSoundTrackID));
    auto first
        = rt::dynamicCast<AVAudioMixInputParameters>(player->audioMix()->inputParameters()->objectAtIndex(0));
    EXPECT_EQ(first->trackID(), KWVideoPlayer::kOriginalSoundTrackID);
    // Without music before or after, nothing is prepared again.
    player->setAudioUrls(nullptr);
    dsp::runFor(1s);
    EXPECT_EQ(m_probe->count("ready"), 3u);
}

TEST_F(VideoPlayerTest, MutingTheOriginalSoundChangesTrack200sVolumeOnce)
{
    auto player = readyPlayer(playerClip("testsrc10.mp4"));
    auto volume = [&] {
        auto parameters
            = player->playerItem()->audioMix()->parametersForTrackID(KWVideoPlayer::kOriginalSoundTrackID);
        return parameters ? parameters->volumeAtSeconds(1) : -1.0f;
    };
    struct Case {
        bool mute;
        float volume;
        bool changed;
    } cases[] = { { true, 0, true }, { true, 0, false }, { false, 1, true }, { false, 1, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mute << " " << c.changed);
        auto before = player->audioMix()->inputParameters()->objectAtIndex(0);
        player->setMuteOriginalSound(c.mute);
        EXPECT_EQ(player->muteOriginalSound(), c.mute);
        EXPECT_EQ(volume(), c.volume);
        EXPECT_EQ(player->audioMix()->inputParameters()->objectAtIndex(0).get() != before.get(), c.changed);
    }
    // Without sound there is no mix and nothing to mute.
    auto silent = readyPlayer(playerClip("noaudio.mp4"));
    silent->setMuteOriginalSound(true);
    EXPECT_TRUE(silent->muteOriginalSound());
    EXPECT_FALSE(silent->audioMix());
    EXPECT_FALSE(silent->playerItem()->audioMix());
}

TEST_F(VideoPlayerTest, ScrubbingSeeksWhereTheSliderIsAndGivesTheRateBack)
{
    auto player = readyPlayer<KWPlayerSliderProbe>(playerClip("testsrc10.mp4"));
    auto slider = rt::make<UISlider>(CGRect { { 0, 0 }, { 300, 31 } });
    slider->addTarget(player, rt::sel("scrub:"), UIControlEventValueChanged);
    m_probe->slider = slider;
    player->play();
    dsp::advance(1s);
    double length = CMTimeGetSeconds(player->playerItemDuration());

    player->beginScrubbing();
    EXPECT_TRUE(player->isScrubbing());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->player()->rate(), 0);
    EXPECT_FALSE(player->timeObserverInterval());
    uint64_t seeks = player->player()->seekCount();
    devlog::Capture log;
    slider->setValueFromUser(0.5f);
    // A value that comes while the seek is in flight is dropped.
    slider->setValueFromUser(0.8f);
    ASSERT_EQ(player->player()->seekCount(), seeks + 1);
    EXPECT_NEAR(CMTimeGetSeconds(player->player()->seekHistory().back()), length / 2, 1e-6);
    EXPECT_EQ(player->player()->seekHistory().back().timescale, 1'000'000'000);
    // The place sought is logged; the dropped value is not.
    char sought[64];
    std::snprintf(sought, sizeof sought, "%f", length / 2);
    char dropped[64];
    std::snprintf(dropped, sizeof dropped, "%f", length * 0.8);
    auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(sought)), 1) << sought;
    EXPECT_FALSE(log.contains(dropped));
    settleSeeks();
    slider->setValueFromUser(0.25f);
    ASSERT_EQ(player->player()->seekCount(), seeks + 2);
    EXPECT_NEAR(CMTimeGetSeconds(player->player()->seekHistory().back()), length / 4, 1e-6);
    settleSeeks();

    player->endScrubbing();
    EXPECT_FALSE(player->isScrubbing());
    EXPECT_EQ(player->player()->rate(), 1);
    ASSERT_TRUE(player->timeObserverInterval());
    EXPECT_NEAR(*player->timeObserverInterval(), 0.5 * length / 300, 1e-9);
    // Anything but a slider scrubs nothing.
    player->scrub(rt::make<UIView>());
    EXPECT_EQ(player->player()->seekCount(), seeks + 2);
}

TEST_F(VideoPlayerTest, EndingAScrubWithoutAKnownLengthStillGivesTheRateBack)
{
    auto player = readyPlayer(playerClip("testsrc10.mp4"));
    player->play();
    dsp::advance(1s);
    player->beginScrubbing();
    ASSERT_TRUE(player->isScrubbing());
    // The item goes away mid-scrub: its length is no longer known.
    player->player()->replaceCurrentItemWithPlayerItem(nullptr);
    ASSERT_FALSE(CMTIME_IS_VALID(player->playerItemDuration()));
    player->endScrubbing();
    EXPECT_FALSE(player->isScrubbing());
    EXPECT_EQ(player->player()->rate(), 1);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->timeObserverInterval());
}

TEST_F(VideoPlayerTest, OnlyTheLastOfTwoQuickAssetsIsPrepared)
{
    m_probe = rt::make<KWPlayerTickProbe>();
    auto player = rt::make<KWVideoPlayer>();
    player->setDelegate(m_probe);
    player->setAsset(playerClip("testsrc10.mp4"));
    player->setAsset(playerClip("noaudio.mp4"));
    ASSERT_TRUE(playerWaitFor([&] { return m_probe->count("ready") > 0; }));
    settleSeeks();
    EXPECT_EQ(m_probe->count("display"), 1u);
    EXPECT_EQ(m_probe->count("ready"), 1u);
    ASSERT_TRUE(player->playerItem());
    EXPECT_EQ(player->playerItem()->asset().get(), player->composition().get());
    EXPECT_NEAR(m_probe->readyDurations[0], 1, 0.05);
}

TEST_F(VideoPlayerTest, SeekingToATimeKeepsItsPlaceOnTheAssetsClockAndIgnoresNonNumbers)
{
    // A place between two ticks of the asset's clock is kept (on a clip of one tick a second too),
    // on a finer clock that still holds every tick of the asset's.
    struct Case {
        const char* name;
        rt::Ref<AVAsset> asset;
        double seconds;
    };
    const Case cases[] = {
        { "a file", playerClip("testsrc10.mp4"), 2.5 },
        { "an edit of one tick a second", unopened_test::editOfOneTickASecond(10), 9.4 },
        { "an edit of one tick a second, a hair before the end", unopened_test::editOfOneTickASecond(10),
            9.999999 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.asset);
        auto player = readyPlayer(c.asset);
        int32_t timescale = player->playerItem()->asset()->duration().timescale;
        uint64_t seeks = player->player()->seekCount();
        for (double seconds : { NAN, INFINITY, -INFINITY })
            player->seekToTime(seconds);
        EXPECT_EQ(player->player()->seekCount(), seeks);
        player->seekToTime(c.seconds);
        ASSERT_EQ(player->player()->seekCount(), seeks + 1);
        CMTime sought = player->player()->seekHistory().back();
        EXPECT_GE(sought.timescale, 1'000'000);
        EXPECT_EQ(sought.timescale % timescale, 0);
        EXPECT_NEAR(CMTimeGetSeconds(sought), c.seconds, 1e-6);
    }
}

TEST_F(VideoPlayerTest, ReleasingAPlayerMidPreparationIsQuiet)
{
    m_probe = rt::make<KWPlayerTickProbe>();
    {
        auto player = rt::make<KWVideoPlayer>();
        player->setDelegate(m_probe);
        player->setURL(playerClipURL("testsrc10.mp4"));
        dsp::runFor(10ms);
    }
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
    dsp::runFor(10s);
    // Whatever it heard before it went, nothing comes after.
    size_t heard = m_probe->events.size();
    dsp::runFor(10s);
    EXPECT_EQ(m_probe->events.size(), heard);
}

TEST(KWVideoPlayerMusicPieces, PiecesCoverTheVideoExactlyOrThereAreNone)
{
    struct Case {
        const char* name;
        CMTime video;
        CMTime music;
        size_t pieces;
    } cases[] = {
        { "3 s over 10 s", CMTimeMake(10, 1), CMTimeMake(3, 1), 4 },
        { "5 s over 10 s", CMTimeMake(10'000, 1000), CMTimeMake(5, 1), 2 },
        { "10 s over 4 s", CMTimeMake(4, 1), CMTimeMake(10, 1), 1 },
        { "equal", CMTimeMake(441, 44100), CMTimeMake(1, 100), 1 },
        { "mixed timescales", CMTimeMake(1001, 30000), CMTimeMake(1, 600), 21 },
        { "music finer than the video", CMTimeMake(1, 1), CMTimeMake(1, 3), 3 },
        { "music below one unit, no common timescale", CMTimeMake(2, 999'999'929), CMTimeMake(1, 999'999'937),
            0 },
        { "no common timescale", CMTimeMake(3'000'000'000, 999'999'929), CMTimeMake(999'999'937, 999'999'937),
            4 },
        { "zero music", CMTimeMake(10, 1), kCMTimeZero, 0 },
        { "negative music", CMTimeMake(10, 1), CMTimeMake(-1, 1), 0 },
        { "invalid music", CMTimeMake(10, 1), kCMTimeInvalid, 0 },
        { "indefinite music", CMTimeMake(10, 1), kCMTimeIndefinite, 0 },
        { "infinite video", kCMTimePositiveInfinity, CMTimeMake(1, 1), 0 },
        { "zero video", kCMTimeZero, CMTimeMake(1, 1), 0 },
        { "more pieces than a track holds", CMTimeMake(INT64_MAX / 2, 1'000'000'000),
            CMTimeMake(1, 1'000'000'000), 0 },
        { "as many pieces as are laid out", CMTimeMake(1000, 1), CMTimeMake(1, 1), 1000 },
        { "a tick more", CMTimeMake(1000'001, 1000), CMTimeMake(1, 1), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pieces = KWVideoPlayer::musicPieces(c.video, c.music);
        ASSERT_EQ(pieces.size(), c.pieces);
        if (pieces.empty())
            continue;
        CMTime at = kCMTimeZero;
        for (const auto& piece : pieces) {
            EXPECT_EQ(CMTimeCompare(piece.at, at), 0);
            EXPECT_EQ(CMTimeCompare(piece.source.start, kCMTimeZero), 0);
            EXPECT_GT(CMTimeCompare(piece.source.duration, kCMTimeZero), 0);
            EXPECT_LE(CMTimeCompare(piece.source.duration, c.music), 0);
            at = CMTimeAdd(at, piece.source.duration);
        }
        EXPECT_EQ(CMTimeCompare(at, c.video), 0);
    }
}

} // namespace
