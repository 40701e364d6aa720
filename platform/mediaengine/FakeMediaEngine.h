// A media engine for tests: it opens nothing, records every call (calls()) and the options it was
// made with, and reports what the test scripts.
//
// Two ways to drive it:
// - Automatic (the default): it behaves like a player of a clip of duration() seconds.
//   prepareToPlay() reports "prepared" (with playable and play-through OK) one main-loop turn
//   later, or a finish with Error when failOnPrepare(true) was set; play() plays once prepared
//   (reporting Playing a turn later); pause() reports a turn later; stop() stands the engine
//   stopped and unprepared at once and reports (Stopped, then a finish with UserExited) a turn
//   later, so a play() right after it opens the clip afresh; the position moves
//   with the dispatch clock times the rate while playing, and at the duration the engine reports
//   the Stopped state, then a finish with Ended; play() after a finish plays from the start.
// - Scripted: report*() post at once, on the calling thread, whatever the test says; with
//   setAutomatic(false) the calls only record and change nothing that is reported.
// Either way no notification is posted after shutdown().
//
// The position: while the playback state is Playing and the load state is not stalled, the
// position moves by the virtual (or real) clock; setCurrentPlaybackTime() sets it at once
// (clamped to the duration when it is known).
//
// To have code under test make fakes, install a maker: FakeMediaEngine::installMaker() makes
// every MediaEngine::create answer a fake and keeps them in made(); FakeMediaEngine::MakerScope
// does that for a fixture's lifetime.
#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/mediaengine/MediaEngine.h"

#include <string>
#include <vector>

class FakeMediaEngine final : public MediaEngine {
    RT_CLASS(FakeMediaEngine, MediaEngine)
public:
    FakeMediaEngine(rt::Ref<NSURL> url, const MediaEngineOptions& options);
    ~FakeMediaEngine() override;

    static rt::Ref<FakeMediaEngine> make(
        const rt::Ref<NSURL>& url, const rt::Ref<MediaEngineOptions>& options = nullptr);

    // Makes MediaEngine::create answer fakes from now on; each is added to made().
    static void installMaker();
    // Restores the libmpv engine and forgets made().
    static void uninstallMaker();
    // The fakes made through MediaEngine::create since installMaker(), oldest first.
    static std::vector<rt::Ref<FakeMediaEngine>> made();
    // The newest of made(), or nothing.
    static rt::Ref<FakeMediaEngine> last();
    class MakerScope final {
    public:
        MakerScope() { installMaker(); }
        ~MakerScope() { uninstallMaker(); }
        MakerScope(const MakerScope&) = delete;
        MakerScope& operator=(const MakerScope&) = delete;
    };

    // ---- MediaEngine
    rt::Ref<MediaEngineView> view() const override { return m_view; }
    // Whether the engines' log was silenced when this one was made.
    bool madeWithLogSilent() const { return m_madeWithLogSilent; }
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
    double duration() const override { return m_duration; }
    double playableDuration() const override;
    float playbackRate() const override { return m_rate; }
    void setPlaybackRate(float rate) override;
    float playbackVolume() const override { return m_volume; }
    void setPlaybackVolume(float volume) override;
    MediaScalingMode scalingMode() const override;
    void setScalingMode(MediaScalingMode mode) override;

    // ---- What happened
    // Every call of the interface above that changes something, in order, as text:
    // "prepareToPlay", "play", "pause", "stop", "shutdown", "setCurrentPlaybackTime 12.5",
    // "setPlaybackRate 2", "setPlaybackVolume 0.5", "setScalingMode aspectFill". Values print
    // as they were given (before clamping), shortest form.
    const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // Whether `call` is among calls().
    bool called(std::string_view call) const;

    // ---- Set-up
    // Automatic behaviour on or off (see above); on by default.
    void setAutomatic(bool automatic) { m_automatic = automatic; }
    bool isAutomatic() const { return m_automatic; }
    // The clip's length (0: a live stream, which never ends by itself). 10 s by default.
    void setDuration(double seconds);
    // What playableDuration() answers; by default the duration once prepared, 0 before.
    void setPlayableDuration(double seconds);
    // currentPlaybackTime() answers `seconds` as given (even beyond the duration, as a stream's
    // engine may), until reset with nothing; the clock-driven position goes on underneath.
    void overrideCurrentTime(std::optional<double> seconds) { m_timeOverride = seconds; }
    // Automatic prepare fails (a finish with Error) instead of opening.
    void failOnPrepare(bool fail) { m_failOnPrepare = fail; }

    // ---- Scripted reports: each changes the state and posts at once.
    // Prepared: isPreparedToPlay() YES, load state playable and play-through OK; posts prepared,
    // then load state.
    void reportPrepared();
    void reportLoadState(MediaLoadState state);
    // Load state playable and stalled / playable and play-through OK.
    void reportStalled() { reportLoadState(kMediaLoadStatePlayable | kMediaLoadStateStalled); }
    void reportPlaythrough() { reportLoadState(kMediaLoadStatePlayable | kMediaLoadStatePlaythroughOK); }
    void reportPlaybackState(MediaPlaybackState state);
    // A finish with `reason` (and for Error, `error` as its text); the state becomes Stopped
    // without a state notification, as a finished engine stands.
    void reportFinished(MediaFinishReason reason, std::string_view error = {});
    void reportError(std::string_view error = "failed") { reportFinished(MediaFinishReason::Error, error); }
    // Shows `picture` (a 16 × 9 grey one when none) in the view and posts the first frame.
    void reportFirstFrame(rt::Ref<CGImage> picture = nullptr);

private:
    void record(std::string call);
    // Automatic prepare: "prepared" (or the failure) one turn later; nothing while under way.
    void beginPreparing();
    // Runs `step` one main-loop turn later, unless the engine is shut down by then.
    void later(std::function<void(FakeMediaEngine&)> step);
    void setState(MediaPlaybackState state, bool announce);
    // The clock-driven position, clamped to the duration.
    double movingPosition() const;
    // Folds the moving position into m_position.
    void settlePosition();
    bool positionMoves() const;
    void scheduleEnd();
    void cancelEnd();

    rt::Ref<MediaEngineView> m_view;
    bool m_madeWithLogSilent { MediaEngine::isLogSilent() };
    std::vector<std::string> m_calls;
    bool m_automatic { true };
    bool m_failOnPrepare { false };
    bool m_shutDown { false };
    bool m_prepared { false };
    bool m_preparing { false };
    bool m_playWhenPrepared { false };
    bool m_finished { false };
    MediaPlaybackState m_state { MediaPlaybackState::Stopped };
    MediaLoadState m_loadState { kMediaLoadStateUnknown };
    double m_duration { 10 };
    std::optional<double> m_playableDuration;
    std::optional<double> m_timeOverride;
    float m_rate { 1 };
    float m_volume { 1 };
    // Position = m_position + (now - m_since) × rate while it moves.
    double m_position { 0 };
    dsp::Clock::time_point m_since {};
    dsp::PerformToken m_end {};
    // Counts stops, so that a prepare under way when the engine stopped never reports.
    uint64_t m_opening { 0 };
};
