// The video editor's playback engine: an AVPlayer over a composition of the edited asset (its
// first video track on track 100, its first sound on track 200), background music laid over the
// whole length, the original sound muted through an audio mix, a rate between 0.5 and 2.0, a
// progress display driven by a periodic time observer, and scrubbing through a slider. No view: the
// delegate is handed the AVPlayer to show.
//
// Main thread only. The asset's loading and a scrub's seek finish elsewhere and come back on the
// main queue; the time observer delivers there. Observation blocks hold the player weakly, so a
// player released mid-preparation simply hears nothing more.
//
// The delegate's messages, each sent only when it answers it (the player goes first):
//   KWVideoPlayerLayerDisplay:avplayer:      the player has a new item: show this AVPlayer
//   KWVideoPlayerReadyToPlay:duration:       the item is ready; its length in seconds (0 if unknown)
//   KWVideoPlayerPlayDidReachEnd:            the item played to its end
//   KWVideoPlayerSyncScrub:                  the UISlider to keep in step (any other answer: none)
//   KWVideoPlayerSyncScrub:duration:         a progress tick in seconds, when there is no slider
//   KWVideoPlayerSyncScrubProgressWidth:     the progress display's width in points, without slider
//   KWVideoPlayerFailedToPrepare:error:      the asset or its item could not be prepared
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAudioMix.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/Geometry.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Declare.h"

#include <optional>
#include <string>
#include <vector>

class KWVideoPlayer final : public rt::Object {
    RT_CLASS(KWVideoPlayer, rt::Object)
public:
    // The composition's fixed tracks.
    static constexpr CMPersistentTrackID kVideoTrackID = 100;
    static constexpr CMPersistentTrackID kOriginalSoundTrackID = 200;

    // Size zero, rate 1.0, pitch kept by the time-domain algorithm.
    KWVideoPlayer();
    ~KWVideoPlayer() override;

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }

    const rt::Ref<NSURL>& URL() const { return m_url; }
    // A new URL (not the same object as the last one) becomes the asset.
    void setURL(const rt::Ref<NSURL>& url);
    // The composition being played.
    rt::Ref<AVAsset> asset() const { return m_composition; }
    // A new asset: the sound unmuted, no music, rate 1.0 (kept here; the AVPlayer is told at the
    // next setRate or play), and a new composition prepared.
    void setAsset(const rt::Ref<AVAsset>& asset);
    // A new composition of the asset's first video and audio tracks over its whole length; with an
    // audio track a new audio mix holds track 200 at volume 1.
    rt::Ref<AVMutableComposition> createAVMutableComposition(const rt::Ref<AVAsset>& asset);
    // Keeps the composition, measures its displayed size, and prepares a new item once its
    // "playable" key has loaded.
    void setComposition(const rt::Ref<AVMutableComposition>& composition);
    const rt::Ref<AVMutableComposition>& composition() const { return m_composition; }
    const rt::Ref<AVMutableAudioMix>& audioMix() const { return m_audioMix; }

    const rt::Ref<NSArray>& audioUrls() const { return m_audioUrls; }
    // Replaces the music: every URL's sound repeated to cover the video, cut at its end. A URL
    // without sound, or whose sound has no length, is skipped. The item is prepared again when
    // music was added or taken away.
    void setAudioUrls(const rt::Ref<NSArray>& urls);
    bool muteOriginalSound() const { return m_muteOriginalSound; }
    void setMuteOriginalSound(bool mute);
    float rate() const { return m_rate; }
    // Taken only within [0.5, 2.0] and when it changes; the AVPlayer runs at it at once.
    void setRate(float rate);
    rt::Ref<NSString> audioTimePitchAlgorithm() const { return nsstr(m_pitchAlgorithm); }
    void setAudioTimePitchAlgorithm(const rt::Ref<NSString>& algorithm);

    // The item's length, stored when it became ready (for a delegate that hears so).
    double totalDuration() const { return m_totalDuration; }
    // The playback position as the last progress step read it (not the length).
    double duration() const { return m_duration; }
    const rt::Ref<AVPlayerItem>& playerItem() const { return m_playerItem; }
    const rt::Ref<AVPlayer>& player() const { return m_player; }
    // The video track's displayed size (turned by its preferred transform).
    CGSize size() const { return m_size; }

    // Plays from the start again after the end.
    void play();
    void pause();
    void mute(bool muted);
    // Back to the first picture without playing.
    void resetDisplay();
    // An exact seek to `seconds` on the item's asset's clock made finer (kwEditTime), so that a
    // place between two of the asset's ticks is not moved onto one; a time that is no number of
    // seconds is ignored.
    void seekToTime(double seconds);

    // Progress and scrubbing, as the slider's actions drive them: beginScrubbing on touch down,
    // scrub: for each value, endScrubbing on touch up.
    void initScrubberTimer();
    void syncScrubber();
    void beginScrubbing();
    void scrub(const rt::Id& sender);
    void endScrubbing();
    bool isScrubbing() const { return m_restoreAfterScrubbingRate != 0; }
    bool isPlaying() const;

    // The item's length while it is ready, else the invalid time.
    CMTime playerItemDuration() const;

    // Test side: the next play starts from 0; the installed progress interval in seconds.
    bool seeksToZeroBeforePlay() const { return m_seekToZeroBeforePlay; }
    std::optional<double> timeObserverInterval() const;

    // One piece of a music file's sound in the composition: `source` of its audio plays from `at`.
    struct MusicPiece {
        CMTimeRange source;
        CMTime at;
    };
    // How a sound of length `music` covers a video of length `video`: whole copies one after the
    // other and the last one cut so that the pieces end exactly at the video's end (all in the
    // video's timescale). Nothing when either length is not a positive number of seconds, or when
    // covering would take more than kMaximumMusicPieces pieces.
    static std::vector<MusicPiece> musicPieces(CMTime video, CMTime music);
    // Each insertion copies the track's segment list, so laying out n pieces costs about n²/2
    // segment copies: at this bound a track is laid out at once. A sound shorter than a thousandth
    // of the video (3.6 s for an hour) is left out, as one of no length is, rather than stopping
    // part-way through the video.
    static constexpr size_t kMaximumMusicPieces = 1000;

    // Key-value observation, by context; the play-to-end notification.
    void observeValueForKeyPath(
        const rt::Ref<NSString>& keyPath, rt::Id object, const rt::Ref<NSDictionary>& change, void* context);
    void playerItemDidReachEnd(const rt::Id& notification);

private:
    void prepareToPlayAsset(const rt::Ref<AVAsset>& asset, const std::vector<std::string>& keys);
    void assetFailedToPrepareForPlayback(const rt::Ref<NSError>& error);
    void removePlayerTimeObserver();
    void stopObservingItem();
    // The width of the progress display in points.
    double progressWidth() const;
    // The delegate's slider, when it names one.
    rt::Ref<class UISlider> delegateSlider() const;
    // Installs the periodic observer at `seconds` (the single-precision 0.1 when that is no
    // positive time).
    void addTimeObserver(double seconds);

    rt::Ref<NSURL> m_url;
    float m_restoreAfterScrubbingRate { 0 };
    bool m_seekToZeroBeforePlay { false };
    rt::Id m_timeObserver;
    std::optional<double> m_timeObserverInterval;
    bool m_isSeeking { false };
    bool m_muteOriginalSound { false };
    float m_rate { 1 };
    rt::Weak<rt::Object> m_delegate;
    rt::Ref<NSArray> m_audioUrls;
    double m_totalDuration { 0 };
    double m_duration { 0 };
    rt::Ref<AVPlayerItem> m_playerItem;
    rt::Ref<AVPlayer> m_player;
    std::string m_pitchAlgorithm;
    rt::Ref<AVMutableComposition> m_composition;
    rt::Ref<AVMutableAudioMix> m_audioMix;
    CGSize m_size {};
    // Observations of the item's "status" and of the player's "currentItem" and "rate"; the
    // play-to-end registration of the item.
    rt::Ref<NSKeyValueObservation> m_itemStatusObservation;
    rt::Ref<NSKeyValueObservation> m_currentItemObservation;
    rt::Ref<NSKeyValueObservation> m_rateObservation;
    rt::Id m_endObserver;
};
