// The player's time on the virtual clock: time observers, exact seeks whatever the tolerance,
// muting, key-value observation with options and contexts, and a file with only a picture.
#include "platform/avfoundation/AVPlayer.h"

#include "platform/avfoundation/AVComposition.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"

#include "platform/avfoundation/ToneWav_test.h"
#include "platform/avfoundation/VideoFixtures_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

using namespace std::chrono_literals;

std::string twoPlaces(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

double clockSeconds()
{
    return double(dsp::Clock::now().time_since_epoch().count()) / 1e9;
}

class PlayerTime : public ::testing::Test {
protected:
    void SetUp() override { m_start = clockSeconds(); }
    // A ready item playing a tone of `seconds`.
    rt::Ref<AVPlayerItem> readyTone(double seconds)
    {
        auto item = AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(
            m_folder.write("tone" + std::to_string(++m_files) + ".wav", avtest::toneWav(seconds))));
        EXPECT_TRUE(dsp::runUntil(
            dsp::Clock::now() + 10s, [&] { return item->status() != AVPlayerItemStatus::Unknown; }));
        EXPECT_EQ(item->status(), AVPlayerItemStatus::ReadyToPlay);
        return item;
    }
    // "item time@clock time since the test began", as an observer hears it.
    std::string stamp(CMTime time) const
    {
        return twoPlaces(CMTimeGetSeconds(time)) + "@" + twoPlaces(clockSeconds() - m_start);
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    int m_files { 0 };
    double m_start { 0 };
};

TEST_F(PlayerTime, APeriodicObserverHearsEachIntervalOfItemTimeAndEveryPlayPauseSeekAndEnd)
{
    auto player = AVPlayer::playerWithPlayerItem(readyTone(2));
    std::vector<std::string> heard;
    auto token = player->addPeriodicTimeObserverForInterval(
        CMTimeMake(1, 2), std::nullopt, [&](CMTime time) { heard.push_back(stamp(time)); });
    ASSERT_TRUE(token);
    dsp::advance(1s); // not playing: nothing
    m_start = clockSeconds();
    player->play();
    dsp::advance(750ms);
    player->pause();
    dsp::advance(1s);
    player->play();
    dsp::advance(500ms);
    player->seekToTime(CMTimeMakeWithSeconds(0.3, 600));
    dsp::advance(2s);
    EXPECT_EQ(heard,
        (std::vector<std::string> {
            "0.00@0.00", // play
            "0.50@0.50",
            "0.75@0.75", // pause
            "0.75@1.75", // play
            "1.00@2.00",
            "0.30@2.25", // seek
            "0.50@2.45", "1.00@2.95", "1.50@3.45",
            "2.00@3.95", // the end: the rate falls to 0
        }));
}

TEST_F(PlayerTime, PeriodicCallsFollowItemTimeAtTheRate)
{
    struct Case {
        float rate;
        std::vector<std::string> heard;
    } cases[] = {
        { 2, { "0.00@0.00", "1.00@0.50", "2.00@1.00", "3.00@1.50" } },
        { 0.5, { "0.00@0.00", "1.00@2.00", "2.00@4.00", "3.00@6.00" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto player = AVPlayer::playerWithPlayerItem(readyTone(3));
        std::vector<std::string> heard;
        player->addPeriodicTimeObserverForInterval(
            CMTimeMake(1, 1), std::nullopt, [&](CMTime time) { heard.push_back(stamp(time)); });
        m_start = clockSeconds();
        player->setRate(c.rate);
        dsp::advance(7s);
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(PlayerTime, IntervalsFinerThanAScreenFrameAreHeardOncePerFrameOnTheirMultiples)
{
    // "item time@clock time", both in seconds to four places.
    auto exact = [&](CMTime time) {
        char text[48];
        std::snprintf(text, sizeof text, "%.4f@%.4f", CMTimeGetSeconds(time), clockSeconds() - m_start);
        return std::string(text);
    };
    struct Case {
        CMTime interval;
        float rate;
        std::chrono::milliseconds played;
        std::vector<std::string> heard;
    } cases[] = {
        // 17 intervals of 1 ms make the first multiple at least 1/60 s apart.
        { CMTimeMake(1, 1000), 1, 100ms,
            { "0.0000@0.0000", "0.0170@0.0170", "0.0340@0.0340", "0.0510@0.0510", "0.0680@0.0680",
                "0.0850@0.0850" } },
        // At twice the speed, twice as much item time between calls.
        { CMTimeMake(1, 1000), 2, 60ms,
            { "0.0000@0.0000", "0.0340@0.0170", "0.0680@0.0340", "0.1020@0.0510" } },
        { CMTimeMake(1, 1'000'000), 1, 40ms, { "0.0000@0.0000", "0.0167@0.0167", "0.0333@0.0333" } },
        // A frame's worth or more is heard at each multiple, as before.
        { CMTimeMake(1, 50), 1, 70ms,
            { "0.0000@0.0000", "0.0200@0.0200", "0.0400@0.0400", "0.0600@0.0600" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.interval.value << "/" << c.interval.timescale << " at " << c.rate);
        auto player = AVPlayer::playerWithPlayerItem(readyTone(1));
        std::vector<std::string> heard;
        auto token = player->addPeriodicTimeObserverForInterval(
            c.interval, std::nullopt, [&](CMTime time) { heard.push_back(exact(time)); });
        m_start = clockSeconds();
        player->setRate(c.rate);
        dsp::advance(c.played);
        player->removeTimeObserver(token);
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(PlayerTime, TheEndIsReachedWhenThePositionGetsThereHoweverFarOff)
{
    auto toneURL = NSURL::fileURLWithPath(m_folder.write("far.wav", avtest::toneWav(1)));
    auto toneTrack = rt::dynamicCast<AVAssetTrack>(
        AVURLAsset::URLAssetWithURL(toneURL)->tracksWithMediaType(AVMediaTypeAudio)->objectAtIndex(0));
    ASSERT_TRUE(toneTrack);
    // A second of tone followed by 10^12 s of nothing, as a header may claim.
    auto composition = AVMutableComposition::composition();
    auto track = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
    ASSERT_TRUE(
        track->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), toneTrack, kCMTimeZero));
    track->insertEmptyTimeRange(CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(1'000'000'000'000, 1)));
    auto endless = AVPlayerItem::playerItemWithAsset(composition);
    ASSERT_TRUE(dsp::runUntil(
        dsp::Clock::now() + 10s, [&] { return endless->status() != AVPlayerItemStatus::Unknown; }));
    ASSERT_EQ(endless->status(), AVPlayerItemStatus::ReadyToPlay);
    struct Case {
        const char* name;
        rt::Ref<AVPlayerItem> item;
        float rate;
        std::chrono::seconds before; // played without reaching the end
        double position; // the item time then
        std::chrono::seconds after; // played further, to the end (0: not)
    } cases[] = {
        { "a crawling rate", readyTone(4), 1e-30f, 3600s, 0, 0s },
        { "a length past 64 bits of nanoseconds", endless, 1, 2s, 2, 0s },
        { "a slow rate: 4 s take 131072 s", readyTone(4), 1.0f / 32768, 131071s, 131071.0 / 32768, 2s },
        { "the rate", readyTone(4), 1, 3s, 3, 2s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = AVPlayer::playerWithPlayerItem(c.item);
        int ends = 0;
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            nsstr(AVPlayerItemDidPlayToEndTimeNotification), c.item.get(), [&](NSNotification*) { ++ends; });
        player->setRate(c.rate);
        dsp::advance(c.before);
        EXPECT_EQ(ends, 0);
        EXPECT_EQ(player->rate(), c.rate);
        EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), c.position, 1e-5);
        if (c.after.count()) {
            dsp::advance(c.after);
            EXPECT_EQ(ends, 1);
            EXPECT_EQ(player->rate(), 0);
            EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), CMTimeGetSeconds(c.item->duration()), 1e-5);
        }
        player->pause();
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    }
}

TEST_F(PlayerTime, ARemovedObserverHearsNothingMoreNotEvenACallAlreadyQueued)
{
    auto player = AVPlayer::playerWithPlayerItem(readyTone(2));
    int kept = 0, removed = 0, boundary = 0;
    player->addPeriodicTimeObserverForInterval(CMTimeMake(1, 2), std::nullopt, [&](CMTime) { ++kept; });
    auto token = player->addPeriodicTimeObserverForInterval(
        CMTimeMake(1, 2), std::nullopt, [&](CMTime) { ++removed; });
    auto boundaryToken
        = player->addBoundaryTimeObserverForTimes({ CMTimeMake(1, 1) }, std::nullopt, [&] { ++boundary; });
    player->play(); // queues a call for each periodic observer
    player->removeTimeObserver(token);
    player->removeTimeObserver(boundaryToken);
    player->removeTimeObserver(token); // twice: left alone
    player->removeTimeObserver(rt::make<NSString>()); // not a token: left alone
    dsp::advance(3s);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(boundary, 0);
    EXPECT_EQ(kept, 5); // play, 0.5, 1.0, 1.5, the end
}

TEST_F(PlayerTime, TimeObserversWithoutAUsableIntervalOrBlockAreRefused)
{
    auto player = AVPlayer::playerWithPlayerItem(readyTone(1));
    for (CMTime interval : { kCMTimeZero, CMTimeMake(-1, 2), kCMTimeInvalid, kCMTimeIndefinite }) {
        SCOPED_TRACE(interval.value);
        EXPECT_FALSE(player->addPeriodicTimeObserverForInterval(interval, std::nullopt, [](CMTime) {}));
    }
    EXPECT_FALSE(player->addPeriodicTimeObserverForInterval(CMTimeMake(1, 2), std::nullopt, nullptr));
    EXPECT_FALSE(player->addBoundaryTimeObserverForTimes({ CMTimeMake(1, 2) }, std::nullopt, nullptr));
}

TEST_F(PlayerTime, AnObserverGivenAQueueHearsOnThatQueueInOrder)
{
    auto player = AVPlayer::playerWithPlayerItem(readyTone(1));
    auto queue = dsp::Queue::serial("observer");
    std::mutex lock;
    std::vector<std::string> heard;
    player->addPeriodicTimeObserverForInterval(CMTimeMake(1, 4), queue, [&](CMTime time) {
        std::lock_guard guard(lock);
        heard.push_back(twoPlaces(CMTimeGetSeconds(time)) + (queue.isCurrent() ? "" : " elsewhere"));
    });
    player->play();
    dsp::advance(2s);
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 10s, [&] {
        std::lock_guard guard(lock);
        return heard.size() >= 5;
    }));
    std::lock_guard guard(lock);
    EXPECT_EQ(heard, (std::vector<std::string> { "0.00", "0.25", "0.50", "0.75", "1.00" }));
}

TEST_F(PlayerTime, BoundaryTimesAreHeardWhenThePositionRunsThroughThemNotWhenASeekJumps)
{
    auto player = AVPlayer::playerWithPlayerItem(readyTone(2));
    std::vector<std::string> heard;
    player->addBoundaryTimeObserverForTimes(
        { CMTimeMake(1, 1), CMTimeMake(1, 4), CMTimeMake(5, 1), kCMTimeInvalid }, std::nullopt,
        [&] { heard.push_back(stamp(player->currentTime())); });
    m_start = clockSeconds();
    player->play();
    dsp::advance(300ms);
    player->seekToTime(CMTimeMake(3, 2)); // over 1 s
    dsp::advance(1s); // to the end (at 0.80); 5 s lies beyond it
    player->seekToTime(kCMTimeZero);
    player->play();
    dsp::advance(1500ms);
    EXPECT_EQ(heard, (std::vector<std::string> { "0.25@0.25", "0.25@1.55", "1.00@2.30" }));
}

TEST_F(PlayerTime, SeeksLandExactlyWhateverTheTolerance)
{
    auto player = AVPlayer::playerWithPlayerItem(readyTone(3));
    struct Case {
        CMTime to, before, after;
        double landed;
    } cases[] = {
        { CMTimeMake(1234567, 1'000'000), kCMTimeZero, kCMTimeZero, 1.234567 },
        { CMTimeMake(1234567, 1'000'000), CMTimeMake(2, 1), CMTimeMake(2, 1), 1.234567 },
        { CMTimeMake(1, 3), kCMTimeIndefinite, kCMTimeIndefinite, 1.0 / 3 },
        { CMTimeMake(9, 1), CMTimeMake(1, 1), kCMTimeZero, 3 }, // past the end: the end
        { CMTimeMake(-1, 1), kCMTimeZero, CMTimeMake(1, 1), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.landed);
        std::optional<bool> finished;
        player->seekToTime(c.to, c.before, c.after, [&](bool done) { finished = done; });
        EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), c.landed, 1e-6);
        dsp::runUntilIdle();
        EXPECT_EQ(finished, true);
    }
}

TEST_F(PlayerTime, TheSeekRecordKeepsTheMostRecentSeeksAndCountsThemAll)
{
    auto item = readyTone(3);
    // A player sought over and over (a replay that feeds itself) keeps only the latest of its
    // seeks, in order, however many there were.
    struct Case {
        uint64_t seeks;
        size_t kept;
    } cases[] = {
        { 1, 1 },
        { AVPlayer::kSeekHistoryLength, AVPlayer::kSeekHistoryLength },
        { 10'000, AVPlayer::kSeekHistoryLength },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seeks);
        auto player = AVPlayer::playerWithPlayerItem(item);
        for (uint64_t i = 0; i < c.seeks; ++i)
            player->seekToTime(CMTimeMake(int64_t(i % 3000), 1000));
        EXPECT_EQ(player->seekCount(), c.seeks);
        auto history = player->seekHistory();
        ASSERT_EQ(history.size(), c.kept);
        for (size_t i = 0; i < history.size(); ++i) {
            uint64_t asked = c.seeks - history.size() + i;
            EXPECT_EQ(history[i].value, int64_t(asked % 3000)) << i;
            EXPECT_EQ(history[i].timescale, 1000) << i;
        }
        dsp::runUntilIdle();
    }
}

TEST_F(PlayerTime, MutingSilencesWithoutTouchingTheVolumeAndIsHeardByObservers)
{
    auto player = AVPlayer::playerWithPlayerItem(readyTone(1));
    player->setVolume(0.5);
    std::vector<std::string> heard;
    auto observation = NSKeyValueObservation::observe(player.get(), "muted", NSKeyValueObservingOptionNew,
        [&](rt::Object*, NSDictionary* change) { heard.push_back(change->objectForKey("new")->describe()); });
    EXPECT_FALSE(player->isMuted());
    rt::send<void>(player, rt::sel("setMuted:"), true);
    EXPECT_TRUE(player->isMuted());
    EXPECT_EQ(rt::dynamicCast<NSNumber>(valueForKey(player.get(), "muted"))->boolValue(), true);
    setValueForKey(player.get(), NSNumber::numberWithBool(false), "muted");
    EXPECT_FALSE(player->isMuted());
    EXPECT_FLOAT_EQ(player->volume(), 0.5f);
    EXPECT_EQ(heard, (std::vector<std::string> { "1", "0" }));
}

TEST_F(PlayerTime, ItemsAndPlayersMadeByAllocAndInitPlay)
{
    auto url = NSURL::fileURLWithPath(m_folder.write("init.wav", avtest::toneWav(0.5)));
    auto item = rt::send<rt::Id>(AVPlayerItem::staticClass()->alloc(), rt::sel("initWithURL:"), rt::Id(url));
    ASSERT_TRUE(rt::dynamicCast<AVPlayerItem>(item));
    auto player = rt::dynamicCast<AVPlayer>(
        rt::send<rt::Id>(AVPlayer::staticClass()->alloc(), rt::sel("initWithPlayerItem:"), item));
    ASSERT_TRUE(player);
    EXPECT_EQ(player->currentItem(), item);
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + 10s, [&] { return player->status() != AVPlayerStatus::Unknown; }));
    EXPECT_EQ(player->status(), AVPlayerStatus::ReadyToPlay);
    EXPECT_EQ(rt::dynamicCast<AVURLAsset>(valueForKey(item.get(), "asset"))->URL(), url);
}

TEST_F(PlayerTime, TheOutputTakesTheItemsMixAtThePlayersVolumeAndNothingWhileMuted)
{
    auto toneURL = NSURL::fileURLWithPath(m_folder.write("mix.wav", avtest::toneWav(1)));
    auto toneTrack = rt::dynamicCast<AVAssetTrack>(
        AVURLAsset::URLAssetWithURL(toneURL)->tracksWithMediaType(AVMediaTypeAudio)->objectAtIndex(0));
    ASSERT_TRUE(toneTrack);
    struct Case {
        bool composition;
        float volume;
        bool muted;
        std::optional<float> mixVolume;
        double peak;
    } cases[] = {
        { false, 1, false, std::nullopt, 10000 },
        { true, 1, false, std::nullopt, 10000 },
        { true, 0.5, false, std::nullopt, 5000 },
        { true, 1, false, 0.25f, 2500 },
        { true, 0.5, false, 0.25f, 1250 },
        { true, 1, true, std::nullopt, 0 },
        { false, 0.5, true, std::nullopt, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::to_string(c.composition) + " " + std::to_string(c.volume) + " " + std::to_string(c.muted));
        rt::Ref<AVPlayerItem> item;
        if (c.composition) {
            auto composition = AVMutableComposition::composition();
            auto track = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
            ASSERT_TRUE(track->insertTimeRange(
                CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), toneTrack, kCMTimeZero));
            item = AVPlayerItem::playerItemWithAsset(composition);
            if (c.mixVolume) {
                auto parameters = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
                parameters->setVolume(*c.mixVolume, kCMTimeZero);
                auto mix = AVMutableAudioMix::audioMix();
                mix->setInputParameters(NSArray::array({ parameters }));
                item->setAudioMix(mix);
            }
        } else {
            item = AVPlayerItem::playerItemWithURL(toneURL);
        }
        auto player = AVPlayer::playerWithPlayerItem(item);
        ASSERT_TRUE(dsp::runUntil(
            dsp::Clock::now() + 10s, [&] { return item->status() != AVPlayerItemStatus::Unknown; }));
        ASSERT_EQ(item->status(), AVPlayerItemStatus::ReadyToPlay);
        EXPECT_NEAR(CMTimeGetSeconds(item->duration()), 1, 0.01);
        player->setVolume(c.volume);
        player->setMuted(c.muted);
        auto samples = player->outputSamples(CMTimeMake(1, 4), CMTimeMake(1, 2), 8000);
        ASSERT_EQ(samples.size(), 2000u);
        int peak = 0;
        for (int16_t sample : samples)
            peak = std::max(peak, std::abs(int(sample)));
        EXPECT_NEAR(peak, c.peak, c.peak * 0.03 + 1);
    }
}

TEST_F(PlayerTime, AnItemOfAnAssetIsReadyWithSoundOrPicturesAndFailsWithTheAssetsReasonOtherwise)
{
    auto emptyTrack = AVMutableComposition::composition();
    emptyTrack->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
    struct Case {
        const char* name;
        rt::Ref<AVAsset> asset;
        std::string_view domain; // empty: ready
        long code;
    } cases[] = {
        { "sound",
            AVURLAsset::URLAssetWithURL(
                NSURL::fileURLWithPath(m_folder.write("a.wav", avtest::toneWav(0.5)))),
            "", 0 },
        { "text",
            AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(m_folder.write("notes.txt", "no media here"))),
            AVFoundationErrorDomain, AVErrorFileFormatNotRecognized },
        { "missing", AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(m_folder / "missing.wav")),
            NSURLErrorDomain, -1100 },
        { "no tracks", AVMutableComposition::composition(), AVFoundationErrorDomain,
            AVErrorFileFormatNotRecognized },
        { "a track with nothing in it", emptyTrack, AVFoundationErrorDomain, AVErrorFileFormatNotRecognized },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = AVPlayerItem::playerItemWithAsset(c.asset);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->asset(), c.asset);
        ASSERT_TRUE(dsp::runUntil(
            dsp::Clock::now() + 10s, [&] { return item->status() != AVPlayerItemStatus::Unknown; }));
        if (c.domain.empty()) {
            EXPECT_EQ(item->status(), AVPlayerItemStatus::ReadyToPlay);
            EXPECT_FALSE(item->hasVideo());
            continue;
        }
        EXPECT_EQ(item->status(), AVPlayerItemStatus::Failed);
        ASSERT_TRUE(item->error());
        EXPECT_EQ(item->error()->domain()->utf8(), c.domain);
        EXPECT_EQ(item->error()->code(), c.code);
    }
    EXPECT_FALSE(AVPlayerItem::playerItemWithAsset(nullptr));
}

// Writes every notice it hears, with the context it was registered with, as one line.
class PlayerContextListener final : public rt::Object {
    RT_CLASS(PlayerContextListener, rt::Object)
public:
    void observe(NSString* keyPath, rt::Object*, NSDictionary* change, void* context)
    {
        std::string line = keyPath->utf8() + " ctx" + std::to_string(reinterpret_cast<uintptr_t>(context));
        if (change->objectForKey(NSKeyValueChangeNotificationIsPriorKey))
            line += " prior";
        for (auto key : { NSKeyValueChangeOldKey, NSKeyValueChangeNewKey }) {
            if (auto value = change->objectForKey(key)) {
                std::string shown = rt::classNameOf(value.get()) == "NSNull" ? "nil"
                    : dynamic_cast<AVPlayerItem*>(value.get())               ? "item"
                    : dynamic_cast<NSArray*>(value.get())
                    ? std::to_string(static_cast<NSArray*>(value.get())->count()) + " ranges"
                    : value->describe();
                line += std::string(" ") + std::string(key) + "=" + shown;
            }
        }
        log.push_back(line);
    }
    std::vector<std::string> log;
};

RT_IMPLEMENT(PlayerContextListener)
{
    cls.method<&PlayerContextListener::observe>("observeValueForKeyPath:ofObject:change:context:");
}

TEST_F(PlayerTime, ObserversHearTheirOptionsAndContexts)
{
    auto item = AVPlayerItem::playerItemWithURL(
        NSURL::fileURLWithPath(m_folder.write("a.wav", avtest::toneWav(0.5))));
    auto player = rt::make<AVPlayer>();
    auto listener = rt::make<PlayerContextListener>();
    auto* one = reinterpret_cast<void*>(1);
    auto* two = reinterpret_cast<void*>(2);
    addObserver(player.get(), listener.get(), "currentItem",
        NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew, one);
    addObserver(player.get(), listener.get(), "rate",
        NSKeyValueObservingOptionPrior | NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew, one);
    addObserver(player.get(), listener.get(), "status", NSKeyValueObservingOptionNew, one);
    addObserver(player.get(), listener.get(), "status", NSKeyValueObservingOptionOld, two);
    addObserver(item.get(), listener.get(), "loadedTimeRanges", NSKeyValueObservingOptionNew, two);
    player->replaceCurrentItemWithPlayerItem(item);
    ASSERT_TRUE(dsp::runUntil(
        dsp::Clock::now() + 10s, [&] { return item->status() != AVPlayerItemStatus::Unknown; }));
    removeObserver(player.get(), listener.get(), "status", one); // the other context stays
    player->play();
    dsp::advance(1s);
    EXPECT_EQ(listener->log,
        (std::vector<std::string> {
            "currentItem ctx1 new=nil",
            "currentItem ctx1 new=item",
            "status ctx1 new=0",
            "status ctx2 old=0",
            "status ctx1 new=1",
            "status ctx2 old=0",
            "loadedTimeRanges ctx2 new=1 ranges",
            "rate ctx1 prior old=0",
            "rate ctx1 old=0 new=1",
            "rate ctx1 prior old=1",
            "rate ctx1 old=1 new=0",
        }));
    removeObserver(player.get(), listener.get(), "currentItem");
    removeObserver(player.get(), listener.get(), "rate");
    removeObserver(player.get(), listener.get(), "status");
    removeObserver(item.get(), listener.get(), "loadedTimeRanges");
}

// A clip with a picture and no sound.
class PlayerPictureOnly : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (avtest::videoFixture("videoonly.mp4").empty())
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clip";
    }
    dsp::VirtualClockScope m_clock;
};

TEST_F(PlayerPictureOnly, PlaysToItsEndOnTheOutputClock)
{
    auto item
        = AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(avtest::videoFixture("videoonly.mp4")));
    auto player = AVPlayer::playerWithPlayerItem(item);
    ASSERT_TRUE(dsp::runUntil(
        dsp::Clock::now() + 10s, [&] { return item->status() != AVPlayerItemStatus::Unknown; }));
    ASSERT_EQ(item->status(), AVPlayerItemStatus::ReadyToPlay)
        << (item->error() ? item->error()->describe() : "");
    EXPECT_EQ(player->status(), AVPlayerStatus::ReadyToPlay);
    EXPECT_TRUE(item->hasVideo());
    EXPECT_NEAR(CMTimeGetSeconds(item->duration()), 1.0, 0.05);
    EXPECT_EQ(item->duration(), item->asset()->duration()); // the file's own time, with its timescale
    std::vector<double> ends;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr(AVPlayerItemDidPlayToEndTimeNotification), item.get(),
        [&](NSNotification*) { ends.push_back(CMTimeGetSeconds(player->currentTime())); });
    player->play();
    dsp::advance(900ms);
    EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), 0.9, 1e-6);
    EXPECT_TRUE(ends.empty());
    dsp::advance(1s);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_DOUBLE_EQ(ends[0], CMTimeGetSeconds(item->duration()));
    EXPECT_EQ(player->rate(), 0);
}

} // namespace
