// One script audio player: the platform player it wraps, the script's wishes (autoplay, loop, start
// time, volume, rate), its readiness and load error, its listeners (event name to callback id),
// its own last event, and its now-playing information and remote commands.
//
// Player error codes: -3 the item could not be made from the URL, -4 the page path names no file,
// -5 the path cannot be resolved / an AMR source could not be converted / a media failure, -6 a
// network failure, -99 no player at play, an unknown item status, anything else.
//
// Now-playing (a player created with "backgroundControl"): refreshes write duration, elapsed time
// and the rate (truncated to an integer, as the display shows it); the five remote commands (play,
// pause, next, previous, toggle) are installed once and removed again on clear and on release.
#pragma once

#include "platform/avfoundation/AVPlayer.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class PGAudio;

// The now-playing metadata of a player: title, album (epname), artist (singer) and cover.
class PGPlayerItemInfo final : public rt::Object {
    RT_CLASS(PGPlayerItemInfo, rt::Object)
public:
    PGPlayerItemInfo() = default;
    static rt::Ref<PGPlayerItemInfo> initWithInfo(const NSDictionary* info);
    void parseInfo(const NSDictionary* info);
    // The metadata dictionary, handed to `block` at once, or on the main queue once a remote cover
    // was fetched (without artwork when it could not be).
    void getNowPlayingInfo(std::function<void(rt::Ref<NSMutableDictionary>)> block);

    rt::Ref<NSString> title, epname, singer, coverImgUrl;
    rt::Weak<PGAudio> delegate;
};

class PGPlayerContext final : public rt::Object {
    RT_CLASS(PGPlayerContext, rt::Object)
public:
    PGPlayerContext() = default;
    ~PGPlayerContext() override;

    bool ready { false };
    bool isDiscard { false };
    bool isNeedPlay { false };
    bool playing { false };
    int loadError { 0 };
    rt::Ref<NSString> playPath;
    rt::Ref<NSString> jsCallbackId;
    rt::Ref<AVPlayer> player;
    rt::Weak<PGAudio> delegate;
    bool autoplay { false };
    bool loop { false };
    long long startTime { 0 };
    double buffered { 0 };
    std::map<std::string, rt::Ref<NSString>> m_listenerList;
    bool backgroundControl { false };
    bool hasRemoteCommandCenter { false };
    rt::Ref<PGPlayerItemInfo> itemInfo;
    double playbackRate { 1 };
    // Name of the last event this player sent ("error" never counts).
    std::string lastEvent;

    // Derived: a current item whose buffer reaches the play position less 3 s.
    bool isCacheFinish() const;

    void play();
    void setPlaybackRate(double rate);
    void addPlayerObservers();
    void removePlayerObservers();
    void removePlayerObservers(rt::Object* observer);

    // Now-playing and remote commands.
    void setPlayingCenterInfoDelay(bool delay, bool newInfo);
    void setPlayingCenterInfoWithRate(float rate);
    void configRemoteCommandCenterWithPlayerContext();
    void clearPlayingCenterInfo();
    long remoteCommandPlay();
    long remoteCommandPause();
    long remoteCommandNextTrack();
    long remoteCommandPreviousTrack();
    long remoteCommandTogglePlayPause();

private:
    void removeRemoteCommandTargets();
    void writeNowPlaying(rt::Ref<NSMutableDictionary> info);
    uint64_t m_playGeneration { 0 };
    // The current item's observations, told to the delegate; they end with removePlayerObservers.
    std::vector<rt::Ref<NSKeyValueObservation>> m_itemObservations;
};
