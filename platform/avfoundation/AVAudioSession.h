// The shared audio session: category, options, active state, output override and the record
// permission, all recorded so tests can read what was asked. Nothing is opened on the machine.
//
// Test side: setRecordPermission fixes the permission, setPermissionPromptAnswer what the user
// answers when requestRecordPermission: asks (the answer arrives in a later main-loop turn, and the
// permission becomes it); postInterruption and postRouteChange post the platform's notifications;
// setOutputVolume stands for the user pressing the volume keys.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

inline constexpr std::string_view AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr std::string_view AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr std::string_view AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr std::string_view AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr std::string_view AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

inline constexpr std::string_view AVAudioSessionInterruptionNotification
    = "AVAudioSessionInterruptionNotification";
inline constexpr std::string_view AVAudioSessionRouteChangeNotification
    = "AVAudioSessionRouteChangeNotification";
inline constexpr std::string_view AVAudioSessionInterruptionTypeKey = "AVAudioSessionInterruptionTypeKey";
inline constexpr std::string_view AVAudioSessionRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";

enum AVAudioSessionInterruptionType : unsigned long {
    AVAudioSessionInterruptionTypeBegan = 1,
    AVAudioSessionInterruptionTypeEnded = 0,
};
enum AVAudioSessionRouteChangeReason : unsigned long {
    AVAudioSessionRouteChangeReasonUnknown = 0,
    AVAudioSessionRouteChangeReasonNewDeviceAvailable = 1,
    AVAudioSessionRouteChangeReasonOldDeviceUnavailable = 2,
    AVAudioSessionRouteChangeReasonCategoryChange = 3,
};
enum AVAudioSessionCategoryOptions : unsigned long {
    AVAudioSessionCategoryOptionMixWithOthers = 1,
    AVAudioSessionCategoryOptionDuckOthers = 2,
    AVAudioSessionCategoryOptionAllowBluetooth = 4,
    AVAudioSessionCategoryOptionDefaultToSpeaker = 8,
};
// setActive:withOptions:error: options.
enum AVAudioSessionSetActiveOptions : unsigned long {
    AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation = 1,
};

enum AVAudioSessionPortOverride : unsigned long {
    AVAudioSessionPortOverrideNone = 0,
    AVAudioSessionPortOverrideSpeaker = 0x73706b72, // 'spkr'
};
// The four-character codes the platform uses.
enum AVAudioSessionRecordPermission : unsigned long {
    AVAudioSessionRecordPermissionUndetermined = 0x756e6474, // 'undt'
    AVAudioSessionRecordPermissionDenied = 0x64656e79, // 'deny'
    AVAudioSessionRecordPermissionGranted = 0x67726e74, // 'grnt'
};

class AVAudioSession final : public rt::Object {
    RT_CLASS(AVAudioSession, rt::Object)
public:
    AVAudioSession() = default;

    static rt::Ref<AVAudioSession> sharedInstance();

    rt::Ref<NSString> category() const;
    unsigned long categoryOptions() const;
    // setCategory:error: and setCategory:withOptions:error:; an unknown category fails (code -50).
    bool setCategory(const NSString* category, rt::Ref<NSError>* error = nullptr);
    bool setCategoryWithOptions(
        const NSString* category, unsigned long options, rt::Ref<NSError>* error = nullptr);
    bool isActive() const;
    bool setActive(bool active, rt::Ref<NSError>* error = nullptr);
    // setActive:withOptions:error:; the options are recorded, nothing else listens to them.
    bool setActiveWithOptions(bool active, unsigned long options, rt::Ref<NSError>* error = nullptr);
    unsigned long outputOverride() const;
    bool overrideOutputAudioPort(unsigned long port, rt::Ref<NSError>* error = nullptr);

    // The system's output volume, 0 to 1 (1 until a test sets it). Observable ("outputVolume"):
    // observers hear each change on the thread that made it.
    float outputVolume() const;

    AVAudioSessionRecordPermission recordPermission() const;
    // Calls `response` with the granted flag: at once (next main-loop turn) when the permission is
    // already decided, else with the prompt's answer, which then becomes the permission.
    void requestRecordPermission(rt::Ref<rt::Block> response);

    // Test side.
    void setRecordPermission(AVAudioSessionRecordPermission permission);
    void setPermissionPromptAnswer(bool granted);
    // Clamped to 0 to 1; a value that is no number is ignored, and so is the volume it already has.
    void setOutputVolume(double volume);
    size_t permissionPromptCount() const;
    // The options of the last setActive:withOptions:error: (0 before any, and after reset).
    unsigned long lastSetActiveOptions() const;
    // Every category set, oldest first ("AVAudioSessionCategoryPlayback" ...).
    std::vector<std::string> categoryHistory() const;
    void postInterruption(AVAudioSessionInterruptionType type);
    void postRouteChange(AVAudioSessionRouteChangeReason reason);
    // Back to a fresh session: solo ambient, inactive, undetermined permission that a prompt grants,
    // full volume.
    void reset();
    // Called (on any thread) whenever the permission changes; the microphone listens.
    static void setPermissionListener(std::function<void(AVAudioSessionRecordPermission)>);

private:
    mutable std::mutex m_lock;
    std::string m_category { AVAudioSessionCategorySoloAmbient };
    unsigned long m_options { 0 };
    bool m_active { false };
    unsigned long m_activeOptions { 0 };
    unsigned long m_override { AVAudioSessionPortOverrideNone };
    float m_outputVolume { 1 };
    AVAudioSessionRecordPermission m_permission { AVAudioSessionRecordPermissionUndetermined };
    bool m_promptGrants { true };
    size_t m_prompts { 0 };
    std::vector<std::string> m_history;
};
