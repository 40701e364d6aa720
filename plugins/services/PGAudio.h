// The plug-in behind the page scripts' audio API: recorders and players through one feature. The
// engine calls one of three entries with [sub-method name, parameter array]:
//     RecorderExecMethod:   "Recorder_<name>:"      record, pause, stop
//     AudioExecMethod:      "Player_<name>:"        play, pause, resume, stop, close, seekTo, ...
//     AudioSyncExecMethod:  "Player_Sync_<name>:"   CreatePlayer, getDuration, getPosition, ...
// A name the plug-in does not answer is not handled (the synchronous entry answers no data).
//
// Recording: wav and aac are written by the platform recorder; amr is recorded as 16-bit WAV and
// converted (VoiceConverter) when it stops; mp3 is encoded by LAME while the CAF recording grows.
// Each recording keeps its own state: the encoder sees an atomic "stopped" flag, never the map of
// the main thread, and the stop is answered only once the mp3 is flushed, tagged and closed.
// Failures: 1 (packaging, a path that may not be written, a recorder that refused, a conversion or
// an encoder that failed), 2 (no permission). A refusal of the permission prompt stops the
// recording and deletes its files; failure 2 is then its only answer.
//
// Players: see PGPlayerContext.h. Events go to the listener of their name with keep-callback set;
// each player remembers its own last event, so two players each hear their own "canplay".
#pragma once

#include "platform/base/NSNotificationCenter.h"
#include "platform/kivbase/PGPlugin.h"
#include "plugins/services/PGPlayerContext.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

// One recording, from a successful Recorder_record: to its answer.
struct PGAudioRecording {
    enum class Kind { Wav, Aac, Amr, Mp3 };
    Kind kind { Kind::Wav };
    std::string format;
    rt::Id recorder;
    rt::Ref<NSString> callbackId;
    // The path the page named (its answer), and the real place it was checked at, where the file is
    // written.
    std::string targetPath;
    std::string placePath;
    std::string recorderId;
    double sampleRate { 8000 };
    int channels { 1 };
    // Main thread only: the permission prompt has not answered yet, and a stop that came meanwhile.
    bool permissionPending { false };
    bool stopRequested { false };
    bool stopped { false };
    bool answered { false };
    // Shared with the mp3 encoder.
    std::atomic<bool> encoderStop { false };
    std::atomic<bool> encoderDone { false };
    std::atomic<bool> encoderFailed { false };
    struct Wake;
    std::shared_ptr<Wake> wake;
    // amr and mp3: the working file the recorder writes, opened for reading as soon as it was made,
    // its name then given back; mp3: the target, opened when the recording began. Each is then used
    // on one thread at a time and closed by whoever takes it (else when the recording goes).
    std::FILE* working { nullptr };
    std::FILE* output { nullptr };
    PGAudioRecording() = default;
    PGAudioRecording(const PGAudioRecording&) = delete;
    PGAudioRecording& operator=(const PGAudioRecording&) = delete;
    ~PGAudioRecording();
};

class PGAudio final : public PGPlugin {
    RT_CLASS(PGAudio, PGPlugin)
public:
    PGAudio() = default;
    ~PGAudio() override;

    // Entries (see the top of this file).
    bool RecorderExecMethod(PGMethod*);
    bool AudioExecMethod(PGMethod*);
    rt::Ref<NSData> AudioSyncExecMethod(PGMethod*);

    // Recorder methods: [recorder id, callback id, options] / [recorder id].
    void Recorder_record(NSArray*);
    void Recorder_pause(NSArray*);
    void Recorder_stop(NSArray*);

    // Player methods (PGAudioPlayer.cpp): p[0] is always the player id.
    void Player_addEventListener(NSArray*);
    void Player_removeEventListener(NSArray*);
    void Player_play(NSArray*);
    void Player_pause(NSArray*);
    void Player_resume(NSArray*);
    void Player_stop(NSArray*);
    void Player_close(NSArray*);
    void Player_seekTo(NSArray*);
    void Player_setRoute(NSArray*);
    void Player_setStyles(NSArray*);
    void Player_playbackRate(NSArray*);
    void Player_setSessionCategory(NSArray*);
    rt::Ref<NSData> Player_Sync_CreatePlayer(NSArray*);
    rt::Ref<NSData> Player_Sync_getDuration(NSArray*);
    rt::Ref<NSData> Player_Sync_getPaused(NSArray*);
    rt::Ref<NSData> Player_Sync_getBuffered(NSArray*);
    rt::Ref<NSData> Player_Sync_getVolume(NSArray*);
    rt::Ref<NSData> Player_Sync_getPosition(NSArray*);
    rt::Ref<NSData> Player_Sync_getStyles(NSArray*);

    // Session helpers shared by recorder and players.
    void setRecordCategoryWithOption(unsigned long options);
    void setRecordCategory();
    void setAudioCategory();

    // Player helpers.
    void _pausePlayer(PGPlayerContext*);
    void player(PGPlayerContext*, bool onEvent, double seconds);
    void sendEventListener(const std::string& event, rt::Ref<NSString> message, PGPlayerContext*);
    void sendErrorEventListenerWithCode(long long code, PGPlayerContext*);
    void observeValueForKeyPath(
        const rt::Ref<NSString>& keyPath, rt::Id object, const rt::Ref<NSDictionary>& change, rt::Id context);
    void playbackFinished(NSNotification*);
    void handleInterruption(NSNotification*);
    void audioRouteChangeListenerCallback(NSNotification*);

    rt::Ref<NSString> errorMsgWithCode(long long code) override;

    // Test side.
    size_t recordingCount() const { return m_pRecorderDic.size(); }
    size_t playerCount() const { return m_pPlayerDic.size(); }
    rt::Ref<PGPlayerContext> playerContext(const std::string& id) const;
    const std::string& categoryWord() const { return catType; }

private:
    friend class PGPlayerContext;
    bool dispatch(PGMethod*, std::string_view prefix);
    void answerRecordFailure(const rt::Ref<NSString>& callbackId, long long code, std::string_view text);
    void finishRecording(std::shared_ptr<PGAudioRecording>);
    void abandonRecording(const std::shared_ptr<PGAudioRecording>&, long long code, std::string_view text);
    void answerRecording(const std::shared_ptr<PGAudioRecording>&);
    void startMp3Encoder(std::shared_ptr<PGAudioRecording>);
    void closeRecorder();

    rt::Ref<PGPlayerContext> contextFor(NSArray*, size_t needed) const;
    void getPlayURLWithPlayerContext(PGPlayerContext*, std::function<void(rt::Ref<NSURL>)> handleBlock);
    void loadSource(PGPlayerContext*);
    void startWhenNeeded(PGPlayerContext*);
    void listenerInterruption();
    void removeListenerInterruption();
    void closePlayer();

    std::map<std::string, rt::Ref<PGPlayerContext>> m_pPlayerDic;
    std::map<std::string, std::shared_ptr<PGAudioRecording>> m_pRecorderDic;
    std::string catType;
    bool isListenerInterruption { false };
    bool isReadyToPlay { false };
    rt::Id m_finishedToken;
};
