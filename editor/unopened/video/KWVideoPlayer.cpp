#include "editor/unopened/video/KWVideoPlayer.h"
#include "editor/unopened/KWMediaHelpers.h"

#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UISlider.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

// The three observation contexts: only their addresses matter.
char kwVideoPlayerItemStatusContext;
char kwVideoPlayerCurrentItemContext;
char kwVideoPlayerRateContext;

constexpr std::string_view kwVideoPlayerFailureReasonKey = "NSLocalizedFailureReason";
// Progress steps when the length is no number: 0.1 as the single-precision value it was written as.
constexpr double kwVideoPlayerFallbackInterval = static_cast<double>(0.1f);

rt::Ref<NSString> kwVideoPlayerLocalized(std::string_view key)
{
    auto bundle = NSBundle::mainBundle();
    if (!bundle)
        return nsstr(key);
    return bundle->localizedStringForKey(nsstr(key), nsstr(""), "");
}

} // namespace

KWVideoPlayer::KWVideoPlayer()
    : m_pitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain)
{
}

KWVideoPlayer::~KWVideoPlayer()
{
    if (m_player && m_timeObserver)
        m_player->removeTimeObserver(m_timeObserver);
    for (auto* observation : { &m_itemStatusObservation, &m_currentItemObservation, &m_rateObservation }) {
        if (*observation)
            (*observation)->invalidate();
    }
    if (m_endObserver)
        NSNotificationCenter::defaultCenter()->removeObserver(m_endObserver.get());
    if (m_player)
        m_player->pause();
}

void KWVideoPlayer::setURL(const rt::Ref<NSURL>& url)
{
    if (url.get() == m_url.get())
        return;
    m_url = url;
    setAsset(url ? rt::Ref<AVAsset>(AVURLAsset::URLAssetWithURL(url)) : nullptr);
}

void KWVideoPlayer::setAsset(const rt::Ref<AVAsset>& asset)
{
    m_muteOriginalSound = false;
    m_audioMix = nullptr;
    m_audioUrls = nullptr;
    m_rate = 1;
    setComposition(createAVMutableComposition(asset));
}

rt::Ref<AVMutableComposition> KWVideoPlayer::createAVMutableComposition(const rt::Ref<AVAsset>& asset)
{
    auto composition = AVMutableComposition::composition();
    if (!asset)
        return composition;
    CMTime length = asset->duration();
    if (auto video = kwFirstTrack(asset, AVMediaTypeVideo)) {
        if (auto track = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, kVideoTrackID)) {
            track->insertTimeRange(CMTimeRangeMake(kCMTimeZero, length), video, kCMTimeZero);
            track->setPreferredTransform(video->preferredTransform());
        }
    }
    if (auto audio = kwFirstTrack(asset, AVMediaTypeAudio)) {
        if (auto track = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, kOriginalSoundTrackID)) {
            track->insertTimeRange(CMTimeRangeMake(kCMTimeZero, length), audio, kCMTimeZero);
            track->setPreferredTransform(audio->preferredTransform());
            auto parameters = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
            parameters->setAudioTimePitchAlgorithm(nsstr(m_pitchAlgorithm));
            parameters->setVolume(1, kCMTimeZero);
            m_audioMix = AVMutableAudioMix::audioMix();
            m_audioMix->setInputParameters(NSArray::array({ rt::Id(parameters) }));
        }
    }
    return composition;
}

void KWVideoPlayer::setComposition(const rt::Ref<AVMutableComposition>& composition)
{
    m_composition = composition;
    auto video = kwFirstTrack(composition, AVMediaTypeVideo);
    if (video) {
        CGSize natural = video->naturalSize();
        CGAffineTransform t = video->preferredTransform();
        m_size = { std::fabs(t.a * natural.width + t.c * natural.height),
            std::fabs(t.b * natural.width + t.d * natural.height) };
    } else {
        m_size = {};
        NSLog("Error reading the transformed video track");
    }
    if (!composition)
        return;
    std::vector<std::string> keys { "playable" };
    // The completion keeps the player until it has run: a preparation asked for is finished. The
    // loading answers on a worker, which only hands the reference on: the block on the main queue
    // lets it go there, so the player is never destroyed off the main thread.
    rt::Ref<KWVideoPlayer> self(this);
    rt::Ref<AVAsset> asset = composition;
    composition->loadValuesAsynchronouslyForKeys(keys, [self = std::move(self), asset, keys]() mutable {
        dsp::Queue::main().async([self = std::move(self), asset, keys]() mutable {
            rt::Ref<KWVideoPlayer> player = std::move(self);
            // A composition set since then has a preparation of its own.
            if (player->m_composition.get() == asset.get())
                player->prepareToPlayAsset(asset, keys);
        });
    });
}

void KWVideoPlayer::prepareToPlayAsset(const rt::Ref<AVAsset>& asset, const std::vector<std::string>& keys)
{
    for (const auto& key : keys) {
        rt::Ref<NSError> error;
        if (asset->statusOfValueForKey(key, &error) == AVKeyValueStatus::Failed) {
            assetFailedToPrepareForPlayback(error);
            return;
        }
    }
    if (!asset->isPlayable()) {
        auto userInfo = NSDictionary::dictionary({
            { nsstr(NSLocalizedDescriptionKey), kwVideoPlayerLocalized("Item cannot be played") },
            { nsstr(kwVideoPlayerFailureReasonKey),
                kwVideoPlayerLocalized("The assets tracks were loaded, but could not be made playable.") },
        });
        assetFailedToPrepareForPlayback(NSError::error("StitchedStreamPlayer", 0, userInfo));
        return;
    }
    stopObservingItem();

    auto item = AVPlayerItem::playerItemWithAsset(asset);
    m_playerItem = item;
    item->setAudioMix(m_audioMix);
    item->setAudioTimePitchAlgorithm(nsstr(m_pitchAlgorithm));
    rt::Weak<KWVideoPlayer> weak(this);
    auto observer = [weak](void* context) {
        return [weak, context](rt::Object* observed, NSDictionary* change) {
            if (auto self = weak.lock())
                self->observeValueForKeyPath(
                    nullptr, rt::Id(observed), rt::Ref<NSDictionary>(change), context);
        };
    };
    m_seekToZeroBeforePlay = false;
    m_itemStatusObservation = NSKeyValueObservation::observe(item.get(), "status",
        NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew,
        observer(&kwVideoPlayerItemStatusContext));
    m_endObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr(AVPlayerItemDidPlayToEndTimeNotification), item.get(), [weak](NSNotification* notification) {
            if (auto self = weak.lock())
                self->playerItemDidReachEnd(rt::Id(notification));
        });

    if (!m_player) {
        m_player = AVPlayer::playerWithPlayerItem(item);
        m_currentItemObservation = NSKeyValueObservation::observe(m_player.get(), "currentItem",
            NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew,
            observer(&kwVideoPlayerCurrentItemContext));
        m_rateObservation = NSKeyValueObservation::observe(m_player.get(), "rate",
            NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew,
            observer(&kwVideoPlayerRateContext));
    }
    if (m_player->currentItem().get() != item.get())
        m_player->replaceCurrentItemWithPlayerItem(item);
}

void KWVideoPlayer::stopObservingItem()
{
    if (m_itemStatusObservation) {
        m_itemStatusObservation->invalidate();
        m_itemStatusObservation = nullptr;
    }
    if (m_endObserver) {
        NSNotificationCenter::defaultCenter()->removeObserver(m_endObserver.get());
        m_endObserver = nullptr;
    }
}

void KWVideoPlayer::observeValueForKeyPath(
    const rt::Ref<NSString>&, rt::Id object, const rt::Ref<NSDictionary>& change, void* context)
{
    rt::Id value = change ? change->objectForKey(NSKeyValueChangeNewKey) : nullptr;
    if (context == &kwVideoPlayerItemStatusContext) {
        auto number = rt::dynamicCast<NSNumber>(value);
        auto item = rt::dynamicCast<AVPlayerItem>(object);
        long status = number ? number->longValue() : item ? static_cast<long>(item->status()) : 0;
        switch (static_cast<AVPlayerItemStatus>(status)) {
        case AVPlayerItemStatus::Unknown:
            removePlayerTimeObserver();
            syncScrubber();
            break;
        case AVPlayerItemStatus::ReadyToPlay: {
            initScrubberTimer();
            auto delegate = m_delegate.lock();
            if (delegate && rt::respondsTo(delegate, rt::sel("KWVideoPlayerReadyToPlay:duration:"))) {
                double seconds = CMTimeGetSeconds(playerItemDuration());
                m_totalDuration = std::isnan(seconds) ? 0 : seconds;
                rt::send<void>(
                    delegate, rt::sel("KWVideoPlayerReadyToPlay:duration:"), rt::Id(this), m_totalDuration);
            }
            break;
        }
        case AVPlayerItemStatus::Failed:
            assetFailedToPrepareForPlayback(item ? item->error() : nullptr);
            break;
        }
        return;
    }
    if (context == &kwVideoPlayerCurrentItemContext) {
        if (value && !rt::dynamicCast<NSNull>(value)) {
            auto delegate = m_delegate.lock();
            if (delegate && rt::respondsTo(delegate, rt::sel("KWVideoPlayerLayerDisplay:avplayer:")))
                rt::send<void>(
                    delegate, rt::sel("KWVideoPlayerLayerDisplay:avplayer:"), rt::Id(this), rt::Id(m_player));
        }
        return;
    }
    // The rate is observed, and nothing follows from it.
}

void KWVideoPlayer::assetFailedToPrepareForPlayback(const rt::Ref<NSError>& error)
{
    removePlayerTimeObserver();
    syncScrubber();
    auto delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, rt::sel("KWVideoPlayerFailedToPrepare:error:")))
        rt::send<void>(delegate, rt::sel("KWVideoPlayerFailedToPrepare:error:"), rt::Id(this), rt::Id(error));
}

CMTime KWVideoPlayer::playerItemDuration() const
{
    auto item = m_player ? m_player->currentItem() : nullptr;
    if (item && item->status() == AVPlayerItemStatus::ReadyToPlay)
        return item->duration();
    return kCMTimeInvalid;
}

void KWVideoPlayer::playerItemDidReachEnd(const rt::Id&)
{
    m_seekToZeroBeforePlay = true;
    auto delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, rt::sel("KWVideoPlayerPlayDidReachEnd:")))
        rt::send<void>(delegate, rt::sel("KWVideoPlayerPlayDidReachEnd:"), rt::Id(this));
}

void KWVideoPlayer::play()
{
    if (!m_player)
        return;
    if (m_seekToZeroBeforePlay) {
        m_seekToZeroBeforePlay = false;
        m_player->seekToTime(kCMTimeZero, kCMTimeZero, kCMTimeZero);
    }
    m_player->play();
    m_player->setRate(m_rate);
}

void KWVideoPlayer::pause()
{
    if (m_player)
        m_player->pause();
}

void KWVideoPlayer::mute(bool muted)
{
    if (m_player)
        m_player->setMuted(muted);
}

void KWVideoPlayer::resetDisplay()
{
    m_seekToZeroBeforePlay = false;
    if (m_player)
        m_player->seekToTime(kCMTimeZero, kCMTimeZero, kCMTimeZero);
}

void KWVideoPlayer::seekToTime(double seconds)
{
    if (!m_player)
        return;
    auto item = m_player->currentItem();
    auto asset = item ? item->asset() : nullptr;
    int32_t timescale = asset ? asset->duration().timescale : 0;
    CMTime time = kwEditTime(seconds, timescale);
    if (!CMTIME_IS_NUMERIC(time))
        return;
    m_player->seekToTime(time, kCMTimeZero, kCMTimeZero);
}

void KWVideoPlayer::setRate(float rate)
{
    if (!(rate >= 0.5f && rate <= 2.0f) || rate == m_rate)
        return;
    m_rate = rate;
    if (m_player)
        m_player->setRate(rate);
}

void KWVideoPlayer::setAudioTimePitchAlgorithm(const rt::Ref<NSString>& algorithm)
{
    m_pitchAlgorithm = algorithm ? algorithm->utf8() : std::string();
}

void KWVideoPlayer::setMuteOriginalSound(bool mute)
{
    if (mute == m_muteOriginalSound)
        return;
    m_muteOriginalSound = mute;
    auto parameters = m_audioMix ? m_audioMix->inputParameters()->mutableCopy() : NSMutableArray::array();
    for (size_t i = 0; i < parameters->count(); ++i) {
        auto entry = rt::dynamicCast<AVAudioMixInputParameters>(parameters->objectAtIndex(i));
        if (entry && entry->trackID() == kOriginalSoundTrackID) {
            parameters->removeObjectAtIndex(i);
            break;
        }
    }
    if (m_composition) {
        auto tracks = m_composition->tracksWithMediaType(AVMediaTypeAudio);
        for (size_t i = 0; tracks && i < tracks->count(); ++i) {
            auto track = rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(i));
            if (!track || track->trackID() != kOriginalSoundTrackID)
                continue;
            auto fresh = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
            fresh->setAudioTimePitchAlgorithm(nsstr(m_pitchAlgorithm));
            fresh->setVolume(mute ? 0 : 1, kCMTimeZero);
            parameters->insertObject(rt::Id(fresh), 0);
            break;
        }
    }
    if (m_audioMix)
        m_audioMix->setInputParameters(parameters);
    if (m_playerItem)
        m_playerItem->setAudioMix(m_audioMix);
}

std::vector<KWVideoPlayer::MusicPiece> KWVideoPlayer::musicPieces(CMTime video, CMTime music)
{
    if (!CMTIME_IS_NUMERIC(video) || !CMTIME_IS_NUMERIC(music) || video.value <= 0 || music.value <= 0)
        return {};
    // Whole units of one timescale, so that the last piece ends exactly at the video's end: both
    // lengths exactly at their common timescale where it fits, else the music in the video's
    // units, rounded down so that no piece asks for more sound than the file has.
    int32_t timescale = video.timescale;
    int64_t length = video.value;
    int64_t piece = 0;
    int64_t common = std::lcm(static_cast<int64_t>(video.timescale), static_cast<int64_t>(music.timescale));
    int64_t videoUnits = 0;
    int64_t musicUnits = 0;
    if (common <= kCMTimeMaxArithmeticTimescale
        && !__builtin_mul_overflow(video.value, common / video.timescale, &videoUnits)
        && !__builtin_mul_overflow(music.value, common / music.timescale, &musicUnits)) {
        timescale = static_cast<int32_t>(common);
        length = videoUnits;
        piece = musicUnits;
    } else {
        CMTime scaled = CMTimeConvertScale(music, video.timescale, kCMTimeRoundingMethod_RoundTowardZero);
        if (!CMTIME_IS_NUMERIC(scaled))
            return {};
        piece = scaled.value;
    }
    if (piece <= 0)
        return {};
    if (piece >= length)
        return { { CMTimeRangeMake(kCMTimeZero, video), kCMTimeZero } };
    // Whole copies before the last one; a sound far shorter than the video is left out.
    int64_t repeats = (length - 1) / piece;
    if (repeats + 1 > static_cast<int64_t>(kMaximumMusicPieces))
        return {};
    std::vector<MusicPiece> pieces;
    pieces.reserve(static_cast<size_t>(repeats + 1));
    CMTimeRange whole = CMTimeRangeMake(kCMTimeZero, CMTimeMake(piece, timescale));
    pieces.push_back({ whole, kCMTimeZero });
    int64_t at = 0;
    for (int64_t i = 0; i < repeats; ++i) {
        at += piece;
        if (i == repeats - 1)
            pieces.push_back({ CMTimeRangeMake(kCMTimeZero, CMTimeMake(length - at, timescale)),
                CMTimeMake(at, timescale) });
        else
            pieces.push_back({ whole, CMTimeMake(at, timescale) });
    }
    return pieces;
}

void KWVideoPlayer::setAudioUrls(const rt::Ref<NSArray>& urls)
{
    m_audioUrls = urls;
    if (!m_composition)
        return;
    bool removed = false;
    auto audioTracks = m_composition->tracksWithMediaType(AVMediaTypeAudio);
    for (size_t i = 0; audioTracks && i < audioTracks->count(); ++i) {
        auto track = rt::dynamicCast<AVCompositionTrack>(audioTracks->objectAtIndex(i));
        if (track && track->trackID() != kOriginalSoundTrackID) {
            m_composition->removeTrack(track);
            removed = true;
        }
    }
    auto parameters = NSMutableArray::array();
    if (m_audioMix) {
        auto kept = m_audioMix->inputParameters();
        for (size_t i = 0; kept && i < kept->count(); ++i) {
            auto entry = rt::dynamicCast<AVAudioMixInputParameters>(kept->objectAtIndex(i));
            if (entry && entry->trackID() == kOriginalSoundTrackID)
                parameters->addObject(rt::Id(entry));
        }
    }
    CMTime videoLength = m_composition->duration();
    for (size_t i = 0; urls && i < urls->count(); ++i) {
        auto url = rt::dynamicCast<NSURL>(urls->objectAtIndex(i));
        if (!url)
            continue;
        auto music = AVURLAsset::URLAssetWithURL(url);
        auto source = kwFirstTrack(music, AVMediaTypeAudio);
        if (!source)
            continue;
        // A sound of no length would have to repeat for ever: it is left out.
        auto pieces = musicPieces(videoLength, music->duration());
        if (pieces.empty())
            continue;
        auto track
            = m_composition->addMutableTrackWithMediaType(AVMediaTypeAudio, kCMPersistentTrackID_Invalid);
        if (!track)
            continue;
        track->setPreferredTransform(source->preferredTransform());
        for (const auto& piece : pieces)
            track->insertTimeRange(piece.source, source, piece.at);
        auto entry = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
        entry->setAudioTimePitchAlgorithm(nsstr(m_pitchAlgorithm));
        parameters->addObject(rt::Id(entry));
    }
    bool install = parameters->count() > 0 && urls && urls->count() > 0;
    if (install && m_audioMix)
        m_audioMix->setInputParameters(parameters);
    if (install || removed)
        setComposition(m_composition);
}

double KWVideoPlayer::progressWidth() const
{
    auto screen = UIScreen::mainScreen();
    double width = screen ? screen->bounds().size.width : 0;
    if (auto slider = delegateSlider())
        return slider->frame().size.width;
    auto delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, rt::sel("KWVideoPlayerSyncScrubProgressWidth:")))
        width = rt::send<double>(delegate, rt::sel("KWVideoPlayerSyncScrubProgressWidth:"),
            rt::Id(const_cast<KWVideoPlayer*>(this)));
    return width;
}

rt::Ref<UISlider> KWVideoPlayer::delegateSlider() const
{
    auto delegate = m_delegate.lock();
    if (!delegate || !rt::respondsTo(delegate, rt::sel("KWVideoPlayerSyncScrub:")))
        return nullptr;
    return rt::dynamicCast<UISlider>(rt::send<rt::Id>(
        delegate, rt::sel("KWVideoPlayerSyncScrub:"), rt::Id(const_cast<KWVideoPlayer*>(this))));
}

void KWVideoPlayer::addTimeObserver(double seconds)
{
    CMTime interval = CMTimeMakeWithSeconds(seconds, 1'000'000'000);
    // A width of nothing, or a length the width makes no positive step of, steps as when the length
    // is unknown rather than leaving the progress without an observer.
    if (!CMTIME_IS_NUMERIC(interval) || interval.value <= 0) {
        seconds = kwVideoPlayerFallbackInterval;
        interval = CMTimeMakeWithSeconds(seconds, 1'000'000'000);
    }
    rt::Weak<KWVideoPlayer> weak(this);
    m_timeObserver
        = m_player->addPeriodicTimeObserverForInterval(interval, dsp::Queue::main(), [weak](CMTime) {
              if (auto self = weak.lock())
                  self->syncScrubber();
          });
    m_timeObserverInterval = m_timeObserver ? std::optional<double>(seconds) : std::nullopt;
}

void KWVideoPlayer::initScrubberTimer()
{
    removePlayerTimeObserver();
    CMTime duration = playerItemDuration();
    if (!CMTIME_IS_VALID(duration) || !m_player)
        return;
    double seconds = CMTimeGetSeconds(duration);
    double interval
        = std::isfinite(seconds) ? 0.5 * seconds / progressWidth() : kwVideoPlayerFallbackInterval;
    addTimeObserver(interval);
}

void KWVideoPlayer::removePlayerTimeObserver()
{
    if (m_timeObserver && m_player)
        m_player->removeTimeObserver(m_timeObserver);
    m_timeObserver = nullptr;
    m_timeObserverInterval.reset();
}

std::optional<double> KWVideoPlayer::timeObserverInterval() const
{
    return m_timeObserverInterval;
}

void KWVideoPlayer::syncScrubber()
{
    CMTime length = playerItemDuration();
    auto delegate = m_delegate.lock();
    bool ready = m_player && m_player->status() == AVPlayerStatus::ReadyToPlay;
    bool tellsTicks = delegate && rt::respondsTo(delegate, rt::sel("KWVideoPlayerSyncScrub:duration:"));
    if (!CMTIME_IS_VALID(length)) {
        if (auto slider = delegateSlider())
            slider->setValue(0);
        else if (ready && tellsTicks)
            rt::send<void>(delegate, rt::sel("KWVideoPlayerSyncScrub:duration:"), rt::Id(this), 0.0);
        return;
    }
    double seconds = CMTimeGetSeconds(length);
    if (!std::isfinite(seconds))
        return;
    double position = m_player ? CMTimeGetSeconds(m_player->currentTime()) : 0;
    m_duration = std::isfinite(position) ? position : 0;
    if (auto slider = delegateSlider()) {
        float minimum = slider->minimumValue();
        float maximum = slider->maximumValue();
        if (seconds > 0)
            slider->setValue(static_cast<float>(minimum + m_duration * (maximum - minimum) / seconds));
    } else if (ready && tellsTicks) {
        rt::send<void>(delegate, rt::sel("KWVideoPlayerSyncScrub:duration:"), rt::Id(this), m_duration);
    }
}

void KWVideoPlayer::beginScrubbing()
{
    if (!m_player)
        return;
    m_restoreAfterScrubbingRate = m_player->rate();
    m_player->setRate(0);
    removePlayerTimeObserver();
}

void KWVideoPlayer::scrub(const rt::Id& sender)
{
    auto slider = rt::dynamicCast<UISlider>(sender);
    if (!slider || m_isSeeking || !m_player)
        return;
    double seconds = CMTimeGetSeconds(playerItemDuration());
    if (!std::isfinite(seconds))
        return;
    double minimum = slider->minimumValue();
    double maximum = slider->maximumValue();
    double time = seconds * (slider->value() - minimum) / (maximum - minimum);
    // A slider whose limits meet names no place.
    if (!std::isfinite(time))
        return;
    NSLogf("%f", time);
    m_isSeeking = true;
    rt::Weak<KWVideoPlayer> weak(this);
    m_player->seekToTime(CMTimeMakeWithSeconds(time, 1'000'000'000), [weak](bool) {
        dsp::Queue::main().async([weak] {
            if (auto self = weak.lock())
                self->m_isSeeking = false;
        });
    });
}

void KWVideoPlayer::endScrubbing()
{
    if (!m_player)
        return;
    // Without a known length there is no progress to follow, but the rate is still given back:
    // stopping here would leave the player stopped while it says it is scrubbing and playing.
    if (!m_timeObserver) {
        CMTime length = playerItemDuration();
        double seconds = CMTIME_IS_VALID(length) ? CMTimeGetSeconds(length) : NAN;
        if (std::isfinite(seconds))
            addTimeObserver(0.5 * seconds / progressWidth());
    }
    if (m_restoreAfterScrubbingRate != 0) {
        m_player->setRate(m_restoreAfterScrubbingRate);
        m_restoreAfterScrubbingRate = 0;
    }
}

bool KWVideoPlayer::isPlaying() const
{
    return isScrubbing() || (m_player && m_player->rate() != 0);
}

RT_IMPLEMENT(KWVideoPlayer)
{
    cls.method<&KWVideoPlayer::observeValueForKeyPath>("observeValueForKeyPath:ofObject:change:context:")
        .method<&KWVideoPlayer::playerItemDidReachEnd>("playerItemDidReachEnd:")
        .method<&KWVideoPlayer::play>("play")
        .method<&KWVideoPlayer::pause>("pause")
        .method<&KWVideoPlayer::mute>("mute:")
        .method<&KWVideoPlayer::resetDisplay>("resetDisplay")
        .method<&KWVideoPlayer::seekToTime>("seekToTime:")
        .method<&KWVideoPlayer::setURL>("setURL:")
        .method<&KWVideoPlayer::setAsset>("setAsset:")
        .method<&KWVideoPlayer::setAudioUrls>("setAudioUrls:")
        .method<&KWVideoPlayer::setMuteOriginalSound>("setMuteOriginalSound:")
        .method<&KWVideoPlayer::setRate>("setRate:")
        .method<&KWVideoPlayer::beginScrubbing>("beginScrubbing")
        .method<&KWVideoPlayer::scrub>("scrub:")
        .method<&KWVideoPlayer::endScrubbing>("endScrubbing")
        .method<&KWVideoPlayer::isScrubbing>("isScrubbing")
        .method<&KWVideoPlayer::isPlaying>("isPlaying");
}
