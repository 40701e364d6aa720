// The media player engine: one player of one address (a file, http(s), rtmp, rtsp …) decoded
// by FFmpeg, drawing its pictures into a view of its own and telling its owner what happens
// through notifications.
//
// Two implementations stand behind the one interface:
// - MediaEngine::create makes the product's engine over libmpv (MpvMediaEngine.h): headless, no
//   sound device, pictures drawn in software into the engine's view;
// - FakeMediaEngine (FakeMediaEngine.h) records every call and option, and tests script what it
//   reports; its position follows the dispatch clock, so it runs on virtual time.
// Code that makes engines goes through MediaEngine::create; a test installs a maker
// (MediaEngine::setMakerForTests) to have fakes made instead.
//
// Threads: an engine is made, driven, read and shut down on the main thread. Every notification
// is posted on the main thread to NSNotificationCenter::defaultCenter() with the engine as its
// object; none is posted once shutdown() has begun.
//
// Notifications (names below):
// - prepared-to-play changed: after prepareToPlay() the media was opened; isPreparedToPlay() is
//   YES, duration() known (0 for a live stream).
// - load state changed: loadState() changed (playable, play-through OK, stalled waiting for data).
// - playback state changed: playbackState() changed.
// - playback finished: the media ended, failed or was stopped; the reason is an NSNumber of
//   MediaFinishReason under kMediaEngineFinishReasonKey in the user information (and, for an
//   error, a text under kMediaEngineFinishErrorKey).
// - first video frame rendered: the view shows the first picture since the media was opened.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

class CGImage;
class NSURL;

// Notification names.
inline constexpr std::string_view kMediaEnginePreparedToPlayDidChangeNotification
    = "MediaEnginePreparedToPlayDidChangeNotification";
inline constexpr std::string_view kMediaEngineLoadStateDidChangeNotification
    = "MediaEngineLoadStateDidChangeNotification";
inline constexpr std::string_view kMediaEnginePlaybackStateDidChangeNotification
    = "MediaEnginePlaybackStateDidChangeNotification";
inline constexpr std::string_view kMediaEnginePlaybackDidFinishNotification
    = "MediaEnginePlaybackDidFinishNotification";
inline constexpr std::string_view kMediaEngineFirstVideoFrameRenderedNotification
    = "MediaEngineFirstVideoFrameRenderedNotification";
// User-information keys of the finished notification.
inline constexpr std::string_view kMediaEngineFinishReasonKey = "MediaEngineFinishReason";
inline constexpr std::string_view kMediaEngineFinishErrorKey = "MediaEngineFinishError";

enum class MediaPlaybackState : long {
    Stopped = 0,
    Playing = 1,
    Paused = 2,
    Interrupted = 3,
    SeekingForward = 4,
    SeekingBackward = 5,
};

// Load state bits; Unknown is none of them.
using MediaLoadState = unsigned long;
inline constexpr MediaLoadState kMediaLoadStateUnknown = 0;
inline constexpr MediaLoadState kMediaLoadStatePlayable = 1 << 0;
inline constexpr MediaLoadState kMediaLoadStatePlaythroughOK = 1 << 1;
inline constexpr MediaLoadState kMediaLoadStateStalled = 1 << 2;

enum class MediaFinishReason : long {
    Ended = 0, // played to its end
    Error = 1, // could not be opened or decoded
    UserExited = 2, // stop() (or the engine was stopped otherwise)
};

// How the picture sits in the view: None keeps its pixel size, centred; AspectFit shows all of it
// (bars where the shapes differ); AspectFill covers the view (cropping); Fill stretches.
enum class MediaScalingMode : long {
    None = 0,
    AspectFit = 1,
    AspectFill = 2,
    Fill = 3,
};

// The option categories of MediaEngineOptions.
enum class MediaOptionCategory : long {
    Format = 1, // opening and reading the address
    Codec = 2,
    Sws = 3, // picture scaling
    Player = 4,
};

// The User-Agent the engine sends when nobody names another. The default options carry it as the
// format option "user-agent", so a caller can tell whether anyone replaced it.
inline constexpr std::string_view kMediaEngineDefaultUserAgent = "QuorbitMediaEngine/1.0";

// Options an engine is made with: text and integer values by category and key. A key holds one
// value; setting it again (as text or as integer) replaces the earlier one. Every key is kept and
// readable, also those the engine does not use; which keys the libmpv engine applies is said in
// MpvMediaEngine.h.
class MediaEngineOptions final : public rt::Object {
    RT_CLASS(MediaEngineOptions, rt::Object)
public:
    using Value = std::variant<std::string, int64_t>;
    using Map = std::map<std::string, Value, std::less<>>;

    MediaEngineOptions() = default;
    // The options every engine starts from: format "user-agent" = kMediaEngineDefaultUserAgent.
    static rt::Ref<MediaEngineOptions> defaultOptions();

    void setTextOption(MediaOptionCategory category, std::string_view key, std::string_view value);
    void setIntOption(MediaOptionCategory category, std::string_view key, int64_t value);
    // Shorthands by category, as callers spell them.
    void setFormatOption(std::string_view key, std::string_view value)
    {
        setTextOption(MediaOptionCategory::Format, key, value);
    }
    void setFormatOptionInt(std::string_view key, int64_t value)
    {
        setIntOption(MediaOptionCategory::Format, key, value);
    }
    void setCodecOption(std::string_view key, std::string_view value)
    {
        setTextOption(MediaOptionCategory::Codec, key, value);
    }
    void setCodecOptionInt(std::string_view key, int64_t value)
    {
        setIntOption(MediaOptionCategory::Codec, key, value);
    }
    void setSwsOption(std::string_view key, std::string_view value)
    {
        setTextOption(MediaOptionCategory::Sws, key, value);
    }
    void setSwsOptionInt(std::string_view key, int64_t value)
    {
        setIntOption(MediaOptionCategory::Sws, key, value);
    }
    void setPlayerOption(std::string_view key, std::string_view value)
    {
        setTextOption(MediaOptionCategory::Player, key, value);
    }
    void setPlayerOptionInt(std::string_view key, int64_t value)
    {
        setIntOption(MediaOptionCategory::Player, key, value);
    }

    // Every key of a category, in key order.
    const Map& options(MediaOptionCategory category) const;
    const Map& formatOptions() const { return options(MediaOptionCategory::Format); }
    // The value under a key when it is text (nothing when missing or an integer), and likewise.
    std::optional<std::string> textOption(MediaOptionCategory category, std::string_view key) const;
    std::optional<int64_t> intOption(MediaOptionCategory category, std::string_view key) const;

    // A copy that later changes to either side do not reach.
    rt::Ref<MediaEngineOptions> copy() const;
    // "format.headers=\"a\"; player.vol=256; …", in category then key order, for logs and tests.
    std::string describe() const override;

private:
    Map& mapFor(MediaOptionCategory category);
    Map m_format, m_codec, m_sws, m_player;
};

// The engine's view: a plain view whose layer shows the current picture (opaque BGRA), placed by
// the scaling mode through the layer's contents gravity. Nothing is drawn before the first frame,
// so the view's background shows. Main thread only.
class MediaEngineView final : public UIView {
    RT_CLASS(MediaEngineView, UIView)
public:
    MediaEngineView();
    explicit MediaEngineView(CGRect frame);

    // The picture shown (nothing before the first frame).
    rt::Ref<CGImage> image() const;
    void setImage(const rt::Ref<CGImage>& image);
    MediaScalingMode scalingMode() const { return m_scalingMode; }
    void setScalingMode(MediaScalingMode mode);

private:
    MediaScalingMode m_scalingMode { MediaScalingMode::AspectFit };
};

class MediaEngine : public rt::Object {
    RT_CLASS(MediaEngine, rt::Object)
public:
    using Maker
        = std::function<rt::Ref<MediaEngine>(const rt::Ref<NSURL>& url, const MediaEngineOptions& options)>;

    // A new engine for `url` with (a copy of) `options`, not prepared: the libmpv engine, or what
    // the maker installed for tests answers. Nothing for a missing URL. Main thread.
    static rt::Ref<MediaEngine> create(const rt::Ref<NSURL>& url, const rt::Ref<MediaEngineOptions>& options);
    // Tests: every later create() goes to `maker`; an empty maker restores the libmpv engine.
    static void setMakerForTests(Maker maker);

    // Engine-wide logging: silent (the default) writes nothing; otherwise warnings and errors go to
    // NSLog. Reporting hands log lines to a collector; this engine has none, so it only records the
    // wish. Safe from any thread.
    static void setLogSilent(bool silent);
    static bool isLogSilent();
    static void setLogReporting(bool report);
    static bool isLogReporting();

    ~MediaEngine() override;

    const rt::Ref<NSURL>& URL() const { return m_url; }
    // The options the engine was made with (its own copy).
    const MediaEngineOptions& options() const { return *m_options; }

    // The view showing the pictures; the same view for the engine's life.
    virtual rt::Ref<MediaEngineView> view() const = 0;

    // Opens the media (paused); "prepared" is posted when it is open, "finished" with Error when
    // it cannot be. Again while prepared or preparing: nothing.
    virtual void prepareToPlay() = 0;
    // Plays; before prepareToPlay() this prepares first, and playing starts once prepared. After
    // the media finished, plays it again from the start.
    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops: "finished" with UserExited; play() opens the media again.
    virtual void stop() = 0;
    // Ends the engine: releases its decoder and threads; nothing is posted from then on and every
    // later call is ignored. The destructor does it when nobody did.
    virtual void shutdown() = 0;
    virtual bool isShutDown() const = 0;

    virtual bool isPreparedToPlay() const = 0;
    // The playback state is Playing.
    virtual bool isPlaying() const = 0;
    virtual MediaPlaybackState playbackState() const = 0;
    virtual MediaLoadState loadState() const = 0;

    // Seconds from the start, never above duration() when that is known. Setting it seeks there
    // (clamped to [0, duration]; exact when the player option "enable-accurate-seek" is 1, else
    // to a nearby key frame); before the media is open, playback starts there. Not a number is
    // ignored.
    virtual double currentPlaybackTime() const = 0;
    virtual void setCurrentPlaybackTime(double seconds) = 0;
    // Seconds; 0 while unknown and for live streams.
    virtual double duration() const = 0;
    // Seconds of media read ahead of the start (the end of what can play without waiting).
    virtual double playableDuration() const = 0;

    // Speed factor, clamped to [kMinimumRate, kMaximumRate]; not a number is ignored.
    virtual float playbackRate() const = 0;
    virtual void setPlaybackRate(float rate) = 0;
    // 0 to 1 (clamped); not a number is ignored.
    virtual float playbackVolume() const = 0;
    virtual void setPlaybackVolume(float volume) = 0;
    virtual MediaScalingMode scalingMode() const = 0;
    virtual void setScalingMode(MediaScalingMode mode) = 0;

    static constexpr float kMinimumRate = 0.01f;
    static constexpr float kMaximumRate = 100.0f;
    // The clamps above, for implementations: nothing for not a number.
    static std::optional<float> validRate(float rate);
    static std::optional<float> validVolume(float volume);

protected:
    MediaEngine(rt::Ref<NSURL> url, const MediaEngineOptions& options);
    MediaEngine();

    // Posts one of the notifications above on the calling (main) thread, the engine as object.
    void post(std::string_view name);
    void postFinished(MediaFinishReason reason, std::string_view error = {});

private:
    rt::Ref<NSURL> m_url;
    rt::Ref<MediaEngineOptions> m_options;
};

std::string_view toString(MediaPlaybackState state);
std::string_view toString(MediaFinishReason reason);
std::string_view toString(MediaScalingMode mode);
// "playable|playthroughOK|stalled" (the bits set), or "unknown".
std::string loadStateText(MediaLoadState state);
