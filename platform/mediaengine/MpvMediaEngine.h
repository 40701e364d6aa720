// The product's media engine over libmpv: one libmpv handle per engine, headless.
//
// - No sound device: audio goes to libmpv's null output (volume and rate still apply to it).
// - Pictures: libmpv's software renderer draws each frame, at the video's display size, as "bgr0"
//   on a render thread of the engine's own; the fourth byte is set to 255 (libmpv leaves it
//   unset) and the frame, an opaque CGImage, is handed to the main queue, where it becomes the
//   contents of the engine's view. Frames that arrive faster than the main loop takes them
//   replace each other: only the newest is shown.
// - libmpv's events come in on its threads and are only queued there; they are read and turned
//   into the engine's state and notifications on the main queue. No view is touched elsewhere.
// - Reports: the media opened = prepared, with load state playable and play-through OK; waiting
//   for the cache = playable and stalled (play-through OK again once it refills); pause and play
//   = Paused and Playing; a seek = SeekingForward or SeekingBackward until playback restarts;
//   the end of the media, a failure and stop() finish with Ended, Error (libmpv's error text)
//   and UserExited, the state becoming Stopped first.
// - Addresses: file URLs (their path), and http, https, rtmp(s/t), rtsp(s), mms(h) URLs. Any
//   other scheme is refused (a finish with Error), so that no page can reach libmpv's internal
//   sources and playlist formats (which read other files or run filter graphs). A local file is
//   read as one media file: an edit list, playlist, HLS index or folder there, which would name
//   other files, finishes with Error, and so does an opened file that is not the one named.
//
// Options read from MediaEngineOptions (all others are kept in options() but not applied):
// - format "user-agent", "user_agent": one User-Agent is sent: "user-agent" when it is not the
//   engine's default (a page named one), else "user_agent" when set, else the default.
// - format "user-agent", "user_agent" holding a line break are not sent (they would start header
//   lines of their own).
// - format "headers": request header lines, split at CR LF (a comma inside a value stays in it);
//   empty lines are dropped. They go with every request, redirects to other hosts included.
// - format "cookies": a Cookie header's text ("a=1; b=2") for an http(s) address, sent only to the
//   address's host and port (a redirect elsewhere carries none of them).
// - format "rtsp_transport" (to the RTSP demuxer), "reconnect" (to the network protocol).
// - player "enable-accurate-seek" = 1: seeks land on the exact time; otherwise on a key frame.
// - "dns_cache_clear" and player "vol" are accepted and not applied: libmpv has no such knobs.
//
// Shutdown frees the render context before the handle, after the render thread has ended.
#pragma once

#include "platform/mediaengine/MediaEngine.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

class MpvMediaEngine final : public MediaEngine {
    RT_CLASS(MpvMediaEngine, MediaEngine)
public:
    MpvMediaEngine(rt::Ref<NSURL> url, const MediaEngineOptions& options);
    ~MpvMediaEngine() override;

    // A new engine (main thread); nothing when libmpv cannot be started.
    static rt::Ref<MpvMediaEngine> make(const rt::Ref<NSURL>& url, const MediaEngineOptions& options);

    // ---- MediaEngine
    rt::Ref<MediaEngineView> view() const override { return m_view; }
    void prepareToPlay() override;
    void play() override;
    void pause() override;
    void stop() override;
    void shutdown() override;
    bool isShutDown() const override { return m_shutDown; }
    bool isPreparedToPlay() const override { return m_prepared; }
    bool isPlaying() const override { return m_state == MediaPlaybackState::Playing; }
    MediaPlaybackState playbackState() const override { return m_state; }
    MediaLoadState loadState() const override { return m_loadState; }
    double currentPlaybackTime() const override;
    void setCurrentPlaybackTime(double seconds) override;
    double duration() const override;
    double playableDuration() const override;
    float playbackRate() const override { return m_rate; }
    void setPlaybackRate(float rate) override;
    float playbackVolume() const override { return m_volume; }
    void setPlaybackVolume(float volume) override;
    MediaScalingMode scalingMode() const override { return m_view->scalingMode(); }
    void setScalingMode(MediaScalingMode mode) override;

    // ---- For tests and measurements
    // Frames shown in the view so far.
    uint64_t framesShown() const { return m_framesShown; }
    // Seeks that have completed (playback restarted after them).
    uint64_t seeksCompleted() const { return m_seeksCompleted; }
    // What was given to libmpv for the options above: "user-agent", "http-header-fields" (lines
    // joined by "\n"), "demuxer-lavf-o", "stream-lavf-o" ("k=v" joined by ","), "hr-seek".
    std::optional<std::string> appliedOption(std::string_view name) const;
    // The address handed to libmpv, or nothing when it is refused.
    std::optional<std::string> source() const { return m_source; }

private:
    struct Shared;
    class Renderer;

    bool start();
    void applyOptions();
    // Opens the media when nothing is open or opening.
    void load();
    void drainEvents();
    bool isCurrent(int64_t entry) const;
    void handle(const mpv_event& event);
    void setState(MediaPlaybackState state);
    void setLoadState(MediaLoadState state);
    // The position libmpv reports, or nothing while it has none.
    std::optional<double> mpvDouble(const char* property) const;
    // Sends a seek to `seconds` (exact or to a key frame, as the options say).
    bool seek(double seconds);
    void showFrame(rt::Ref<CGImage> frame);
    // loadfile could not be sent: finishes with Error once the report is delivered.
    void fail(std::string_view error);
    // Queues a finish (and the state change before it) for delivery a turn later.
    void owe(
        MediaFinishReason reason, std::string error, bool announceState, std::optional<uint64_t> opening);
    // Posts the finishes owed so far, in the order they were owed.
    void deliverOwedReports();
    // The file libmpv opened is the address handed to it, read as one media file.
    bool opensWhatWasNamed() const;
    // Stops what libmpv opened and finishes with Error.
    void refuse(std::string_view error);
    // Stops what libmpv opened at once and owes the finish for `reason`.
    void stopNow(MediaFinishReason reason, std::string error);

    rt::Ref<MediaEngineView> m_view;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Renderer> m_renderer;
    mpv_handle* m_mpv { nullptr };
    mpv_render_context* m_render { nullptr };
    std::optional<std::string> m_source;
    // The source is a local file, read without following anything it names.
    bool m_localFile { false };
    std::map<std::string, std::string, std::less<>> m_applied;

    bool m_shutDown { false };
    bool m_prepared { false };
    // loadfile was sent and no end came yet; m_loaded from "file loaded" to the end.
    bool m_opening { false };
    bool m_loaded { false };
    bool m_wantPlay { false };
    bool m_mpvPaused { true };
    bool m_exactSeek { false };
    bool m_firstFrameShown { false };
    MediaPlaybackState m_state { MediaPlaybackState::Stopped };
    MediaLoadState m_loadState { kMediaLoadStateUnknown };
    float m_rate { 1 };
    float m_volume { 1 };
    // Where to start once the media is open (a seek asked before that).
    // Kept until playback restarts there, and answered as the position meanwhile.
    std::optional<double> m_pendingSeek;
    // The pending position went with loadfile as the file's start.
    bool m_startGiven { false };
    // The playlist entry of the file opened last (-1 when libmpv did not say), kNoEntry after
    // stop(); reports about other entries are about files the engine gave up.
    static constexpr int64_t kNoEntry = -2;
    int64_t m_entry { kNoEntry };
    // The entry libmpv last started opening (its opened report names none).
    int64_t m_startedEntry { -1 };
    // A finish stop() or a failure owes the observers: posted a turn later, as callers expect, yet
    // before anything libmpv says afterwards, which may already be about the next file.
    struct OwedReport {
        MediaFinishReason reason;
        std::string error;
        bool announceState { false };
        // The opening whose failure this is: it ends that opening, unless a new one began.
        std::optional<uint64_t> opening;
    };
    std::deque<OwedReport> m_owed;
    // Counts loadfile attempts, so that a late failure report ends only its own.
    uint64_t m_openings { 0 };
    // The position kept while nothing is open (0 after stop, the duration after the end).
    double m_restingPosition { 0 };
    // The duration last read while open, answered after the end.
    mutable double m_lastDuration { 0 };
    uint64_t m_framesShown { 0 };
    uint64_t m_seeksCompleted { 0 };
};
