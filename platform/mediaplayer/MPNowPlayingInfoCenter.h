// The system's now-playing display and remote commands, as records a test can read and drive.
//
// MPNowPlayingInfoCenter keeps the dictionary last set (and counts the sets); MPRemoteCommandCenter
// holds the play, pause, next-track, previous-track and toggle-play-pause commands, each with its
// targets (held weakly, as the platform does not retain them: a target must remove itself before it
// goes, and targetCount counts registrations, live or not); a test fires a command with `fire`,
// which calls the handler of every live target and answers the last status.
// Receiving remote-control events (the application's begin/end) is a flag with a count.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

inline constexpr std::string_view MPMediaItemPropertyTitle = "title";
inline constexpr std::string_view MPMediaItemPropertyAlbumTitle = "albumTitle";
inline constexpr std::string_view MPMediaItemPropertyArtist = "artist";
inline constexpr std::string_view MPMediaItemPropertyArtwork = "artwork";
inline constexpr std::string_view MPMediaItemPropertyPlaybackDuration = "playbackDuration";
inline constexpr std::string_view MPNowPlayingInfoPropertyElapsedPlaybackTime
    = "MPNowPlayingInfoPropertyElapsedPlaybackTime";
inline constexpr std::string_view MPNowPlayingInfoPropertyPlaybackRate
    = "MPNowPlayingInfoPropertyPlaybackRate";

enum class MPRemoteCommandHandlerStatus : long { Success = 0, NoSuchContent = 100, CommandFailed = 200 };

class MPNowPlayingInfoCenter final : public rt::Object {
    RT_CLASS(MPNowPlayingInfoCenter, rt::Object)
public:
    MPNowPlayingInfoCenter() = default;
    static rt::Ref<MPNowPlayingInfoCenter> defaultCenter();

    rt::Ref<NSDictionary> nowPlayingInfo() const;
    void setNowPlayingInfo(rt::Ref<NSDictionary> info);
    size_t setCount() const;
    // Test side: no information and no count.
    void reset();

private:
    mutable std::mutex m_lock;
    rt::Ref<NSDictionary> m_info;
    size_t m_sets { 0 };
};

class MPMediaItemArtwork final : public rt::Object {
    RT_CLASS(MPMediaItemArtwork, rt::Object)
public:
    MPMediaItemArtwork() = default;
    // initWithImage:
    static rt::Ref<MPMediaItemArtwork> initWithImage(rt::Ref<UIImage> image);
    const rt::Ref<UIImage>& image() const { return m_image; }

private:
    rt::Ref<UIImage> m_image;
};

class MPRemoteCommand final : public rt::Object {
    RT_CLASS(MPRemoteCommand, rt::Object)
public:
    MPRemoteCommand() = default;
    using Handler = std::function<MPRemoteCommandHandlerStatus()>;

    // addTarget:action: (the target is not retained).
    void addTarget(rt::Object* target, Handler handler);
    void removeTarget(const rt::Object* target);
    size_t targetCount() const;
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // Test side: calls every target's handler (on the calling thread, which should be main);
    // the last answer, or CommandFailed when no target exists.
    MPRemoteCommandHandlerStatus fire();

private:
    struct Target {
        rt::Weak<rt::Object> target;
        const rt::Object* identity;
        Handler handler;
    };
    mutable std::mutex m_lock;
    std::vector<Target> m_targets;
    bool m_enabled { true };
};

class MPRemoteCommandCenter final : public rt::Object {
    RT_CLASS(MPRemoteCommandCenter, rt::Object)
public:
    MPRemoteCommandCenter();
    static rt::Ref<MPRemoteCommandCenter> sharedCommandCenter();

    const rt::Ref<MPRemoteCommand>& playCommand() const { return m_play; }
    const rt::Ref<MPRemoteCommand>& pauseCommand() const { return m_pause; }
    const rt::Ref<MPRemoteCommand>& nextTrackCommand() const { return m_next; }
    const rt::Ref<MPRemoteCommand>& previousTrackCommand() const { return m_previous; }
    const rt::Ref<MPRemoteCommand>& togglePlayPauseCommand() const { return m_toggle; }

private:
    rt::Ref<MPRemoteCommand> m_play, m_pause, m_next, m_previous, m_toggle;
};

// The application's beginReceivingRemoteControlEvents / endReceivingRemoteControlEvents.
void beginReceivingRemoteControlEvents();
void endReceivingRemoteControlEvents();
bool isReceivingRemoteControlEvents();
