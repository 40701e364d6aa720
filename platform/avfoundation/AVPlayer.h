// Players over FFmpeg's libraries into a virtual audio output: no sound device is opened. Their
// pictures are read by video outputs (AVPlayerItemVideoOutput.h) and shown by player layers
// (AVPlayerLayer.h).
//
// AVPlayerItem loads its URL (a local file, or http(s) through libavformat) on a worker by decoding
// its audio; then, on the main queue, it becomes ready to play with one loaded range covering the
// whole item, a full buffer that is likely to keep up, or it fails with the platform's error
// (NSURLErrorDomain -1003 unknown host, -1004 refused, -1011 an HTTP error status, -1005 another
// network failure; AVFoundationErrorDomain -11828 for what holds neither sound nor pictures). Key-value
// observers of the item's "status", "loadedTimeRanges" (values of CMTimeRange), "playbackBufferEmpty" and
// "playbackLikelyToKeepUp" hear each change on the main thread, and those of "duration" and
// "presentationSize" hear them settle when the item loads.
//
// AVPlayer's output takes the item's samples at the pace of the dispatch clock times the rate:
// its position is exact on the virtual clock. At the item's end the player pauses (rate 0) and
// AVPlayerItemDidPlayToEndTimeNotification is posted with the item, on the main thread. Seeks land
// where asked (clamped to the item) and complete in the next main-loop turn. Every seek asked is
// recorded for tests. Key-value observers of the player's "rate", "currentItem" and "status" hear
// every change, including those the player makes itself: the rate falling to 0 at the end, and
// the status following its current item's (it changes with the item and when the item loads).
//
// A file with video and no audio plays as well: its position runs on the same virtual output
// clock, for its container's duration. Seeks are always exact, whatever tolerance is asked.
//
// Time observers: a periodic observer hears the item's time on its queue (main when none is given)
// at each multiple of its interval while the position runs (of a whole number of intervals where
// the interval is shorter than a 60 Hz screen frame of the clock at the rate, so calls come at most
// once a frame), and whenever the rate changes (play, pause, the end) or a seek lands. A boundary observer
// hears each of its times that the running position reaches (not those a seek jumps to). The token they
// return removes them; a call already queued for a removed observer is dropped.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVAudioMix.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Declare.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::string_view AVPlayerItemDidPlayToEndTimeNotification
    = "AVPlayerItemDidPlayToEndTimeNotification";

enum class AVPlayerItemStatus : long { Unknown = 0, ReadyToPlay = 1, Failed = 2 };
enum class AVPlayerStatus : long { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

namespace av {
struct VideoFrame;
class ItemPictures;
}

class AVPlayer;
class AVPlayerItemOutput;
class AVPlayerTimeObserver;

class AVPlayerItem final : public rt::Object {
    RT_CLASS(AVPlayerItem, rt::Object)
public:
    AVPlayerItem() = default;
    ~AVPlayerItem() override;

    // playerItemWithURL:; nothing for a URL that is neither a file nor http(s). Loading starts at once.
    static rt::Ref<AVPlayerItem> playerItemWithURL(const rt::Ref<NSURL>& url);
    // initWithURL:, the same on an item made by alloc (nothing for a second init).
    rt::Ref<AVPlayerItem> initWithURL(const rt::Ref<NSURL>& url);
    // playerItemWithAsset: and initWithAsset:; any asset, a composition included. It loads the
    // asset's values on a worker: ready when it has a video track or audio that decodes through
    // the mixdown, failed otherwise (the asset's loading error, or -11828).
    static rt::Ref<AVPlayerItem> playerItemWithAsset(const rt::Ref<AVAsset>& asset);
    rt::Ref<AVPlayerItem> initWithAsset(const rt::Ref<AVAsset>& asset);

    AVPlayerItemStatus status() const;
    rt::Ref<NSError> error() const;
    // Indefinite until loaded; then the asset's own duration for an item with pictures or of an
    // asset, else the decoded sound's length in microseconds.
    CMTime duration() const;
    CMTime currentTime() const;
    std::vector<CMTimeRange> loadedTimeRanges() const;
    // The same as values, as key-value coding and observers read them.
    rt::Ref<NSArray> loadedTimeRangeValues() const;
    bool isPlaybackBufferEmpty() const;
    bool isPlaybackLikelyToKeepUp() const;
    bool isPlaybackBufferFull() const;
    const rt::Ref<NSURL>& URL() const { return m_url; }

    // The asset the item plays: the one it was made with, or an asset over its URL.
    rt::Ref<AVAsset> asset() const;
    // How the asset's audio tracks are mixed (nothing: each at full volume).
    rt::Ref<AVAudioMix> audioMix() const;
    void setAudioMix(const rt::Ref<AVAudioMix>& mix);
    // How scaled audio keeps its pitch (an AVAudioTimePitchAlgorithm value; TimeDomain until set,
    // any other text is ignored).
    rt::Ref<NSString> audioTimePitchAlgorithm() const;
    void setAudioTimePitchAlgorithm(const rt::Ref<NSString>& algorithm);
    // Whether the item has a picture (known once it is ready).
    bool hasVideo() const { return videoTrack() != nullptr; }
    // The track whose pictures the item shows (its asset's first video track), once ready.
    rt::Ref<AVAssetTrack> videoTrack() const;
    // The size of its pictures as shown (the track's natural size turned by its preferred
    // transform); zero until ready, and for an item without pictures.
    CGSize presentationSize() const;

    // The outputs that take its pictures, in the order added. An output belongs to one item at a
    // time: adding it elsewhere takes it from its old item.
    rt::Ref<NSArray> outputs() const;
    void addOutput(const rt::Ref<AVPlayerItemOutput>& output);
    void removeOutput(const rt::Ref<AVPlayerItemOutput>& output);
    // Whether an output asks that the player draw no pictures of its own.
    bool suppressesPlayerRendering() const;

    // The picture shown at `time` (within a microsecond, the output clock's grain), in `format`,
    // turned by the track's preferred transform when `upright`: from the read-ahead when it is
    // there, else decoded now (blocking). Nothing for an item without pictures or not loaded.
    std::optional<av::VideoFrame> videoFrameAtTime(CMTime time, OSType format, bool upright);
    // Decodes the picture at `time` on the item's worker, in every form asked for so far (upright
    // 'BGRA' when none was), then `done` hears on the main queue whether there is one.
    void prepareVideoFrame(CMTime time, std::function<void(bool decoded)> done);
    // The same in one form.
    void prepareVideoFrame(CMTime time, OSType format, bool upright, std::function<void(bool decoded)> done);

    // Test side: whether the picture at `time` in that form is decoded already (nothing to wait for).
    bool isVideoFrameDecoded(CMTime time, OSType format, bool upright) const;

    // Test side: the buffer runs empty (and refills after `refill`, on the main loop).
    void simulateStall(dsp::Clock::duration refill);

private:
    friend class AVPlayer;
    friend class AVPlayerItemOutput;
    friend class AVPlayerItemVideoOutput;
    void loaded(double seconds, CMTime exact, rt::Ref<AVAssetTrack> videoTrack, rt::Ref<NSError> error);
    // Sets the buffer state, announcing both keys to observers.
    void setBuffer(bool empty);

    mutable std::mutex m_lock;
    rt::Ref<NSURL> m_url;
    AVPlayerItemStatus m_status { AVPlayerItemStatus::Unknown };
    rt::Ref<NSError> m_error;
    std::optional<double> m_duration;
    std::optional<CMTime> m_exactDuration;
    rt::Ref<AVAsset> m_asset;
    rt::Ref<AVAudioMix> m_audioMix;
    std::string m_pitchAlgorithm { AVAudioTimePitchAlgorithmTimeDomain };
    rt::Ref<AVAssetTrack> m_videoTrack;
    std::shared_ptr<av::ItemPictures> m_pictures;
    std::vector<rt::Ref<AVPlayerItemOutput>> m_outputs;
    bool m_bufferEmpty { true };
    bool m_likelyToKeepUp { false };
    rt::Weak<AVPlayer> m_player;
};

class AVPlayer final : public rt::Object {
    RT_CLASS(AVPlayer, rt::Object)
public:
    AVPlayer() = default;
    ~AVPlayer() override;

    static rt::Ref<AVPlayer> playerWithPlayerItem(rt::Ref<AVPlayerItem> item);
    rt::Ref<AVPlayer> initWithPlayerItem(rt::Ref<AVPlayerItem> item);

    rt::Ref<AVPlayerItem> currentItem() const;
    void replaceCurrentItemWithPlayerItem(rt::Ref<AVPlayerItem> item);
    AVPlayerStatus status() const;

    void play();
    void pause();
    float rate() const;
    void setRate(float rate);
    float volume() const;
    void setVolume(float volume);
    // Silences the output without touching the volume.
    bool isMuted() const;
    void setMuted(bool muted);
    bool automaticallyWaitsToMinimizeStalling() const;
    void setAutomaticallyWaitsToMinimizeStalling(bool waits);

    CMTime currentTime() const;
    // seekToTime:completionHandler:; the handler hears on the main thread whether the seek finished
    // (a later seek or a new item cancels it: NO).
    void seekToTime(CMTime time, std::function<void(bool finished)> completionHandler = nullptr);
    // seekToTime:toleranceBefore:toleranceAfter:[completionHandler:]: exact whatever the tolerances.
    void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
        std::function<void(bool finished)> completionHandler = nullptr);

    // addPeriodicTimeObserverForInterval:queue:usingBlock: (see above); nothing for an interval
    // that is not a positive number of seconds. The queue is main when none is given.
    rt::Id addPeriodicTimeObserverForInterval(
        CMTime interval, std::optional<dsp::Queue> queue, std::function<void(CMTime time)> block);
    // addBoundaryTimeObserverForTimes:queue:usingBlock:; invalid and non-numeric times are left out.
    rt::Id addBoundaryTimeObserverForTimes(
        std::vector<CMTime> times, std::optional<dsp::Queue> queue, std::function<void()> block);
    // removeTimeObserver:; a token of another player, or one removed already, is left alone.
    void removeTimeObserver(const rt::Id& observer);

    // The current item's time at a CACurrentMediaTime() host time, at the rate while it plays;
    // invalid without a loaded item.
    CMTime itemTimeForHostTime(double hostTime) const;

    // Calls `changed` on the main thread whenever the picture the player shows may change other
    // than by playing (a new item, the item loading, a seek landing), until the token is removed.
    // For the player layer.
    uint64_t addPictureListener(std::function<void()> changed);
    void removePictureListener(uint64_t token);

    // Test side: the most recent seeks asked (seconds, and their timescale), oldest first; at most
    // kSeekHistoryLength, so a player sought without end keeps a bounded record.
    static constexpr size_t kSeekHistoryLength = 64;
    std::vector<CMTime> seekHistory() const;
    // Test side: how many seeks were asked in all.
    uint64_t seekCount() const;
    // Test side: what the output takes over [from, to) of the current item, mono 16-bit at
    // `sampleRate`: the item's asset mixed down with its audio mix, times the volume (nothing while
    // muted). Empty without a loaded item or sound. Blocking.
    std::vector<int16_t> outputSamples(CMTime from, CMTime to, uint32_t sampleRate) const;

private:
    friend class AVPlayerItem;
    double positionLocked() const;
    void rebaseLocked();
    void scheduleEndLocked();
    // Before the item's buffer changes: the position so far is kept.
    void holdPosition();
    void itemBecameReady();
    void reachedEnd(uint64_t generation);
    // Times the observers' next calls while the position runs (and cancels those due otherwise).
    void scheduleTimeObserversLocked();
    void scheduleTimeObserverLocked(AVPlayerTimeObserver& observer);
    // How many of a periodic observer's intervals one call covers: 1, or more when the interval
    // is shorter than a screen frame at the rate.
    int64_t periodicStrideLocked(const AVPlayerTimeObserver& observer) const;
    // Every periodic observer hears the position now (a rate change or a seek).
    void tellPeriodicObserversLocked();
    void timeObserverDue(const rt::Ref<AVPlayerTimeObserver>& observer, uint64_t generation);
    bool flowingLocked() const;
    // The item's outputs hear that new pictures are coming.
    void tellOutputsLocked();
    void tellPictureListeners();

    mutable std::mutex m_lock;
    rt::Ref<AVPlayerItem> m_item;
    float m_rate { 0 };
    float m_volume { 1 };
    bool m_muted { false };
    bool m_waitsToMinimizeStalling { true };
    // Position = m_basePosition + (now - m_baseTime) * rate while the output takes samples.
    double m_basePosition { 0 };
    dsp::Clock::time_point m_baseTime {};
    std::optional<dsp::PerformToken> m_endPerform;
    uint64_t m_generation { 0 };
    uint64_t m_seekGeneration { 0 };
    std::deque<CMTime> m_seeks;
    uint64_t m_seekCount { 0 };
    std::vector<rt::Ref<AVPlayerTimeObserver>> m_timeObservers;
    std::vector<std::pair<uint64_t, std::function<void()>>> m_pictureListeners;
    uint64_t m_nextPictureListener { 0 };
};

// What the time-observer calls hand back; removeTimeObserver takes it.
class AVPlayerTimeObserver final : public rt::Object {
    RT_CLASS(AVPlayerTimeObserver, rt::Object)
public:
    AVPlayerTimeObserver() = default;

private:
    friend class AVPlayer;
    // Periodic: the interval; boundary: the times, in seconds, ascending.
    CMTime m_interval { kCMTimeInvalid };
    std::vector<double> m_boundaries;
    dsp::Queue m_queue { dsp::Queue::main() };
    std::function<void(CMTime)> m_periodic;
    std::function<void()> m_boundary;
    std::optional<dsp::PerformToken> m_due;
    uint64_t m_generation { 0 };
    std::atomic<bool> m_removed { false };
};
