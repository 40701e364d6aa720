// How the audio tracks of an asset are mixed: per track, its volume over time (points that hold
// until the next change, and linear ramps) and how scaled audio keeps its pitch. Samples are made
// with it wherever audio of an asset is decoded (av::AudioMixdown): players, readers and exports.
#pragma once

#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <mutex>
#include <string_view>
#include <vector>

// audioTimePitchAlgorithm values. Every one of them but Varispeed keeps the pitch of scaled audio.
inline constexpr std::string_view AVAudioTimePitchAlgorithmLowQualityZeroLatency = "LowQualityZeroLatency";
inline constexpr std::string_view AVAudioTimePitchAlgorithmTimeDomain = "TimeDomain";
inline constexpr std::string_view AVAudioTimePitchAlgorithmSpectral = "Spectral";
inline constexpr std::string_view AVAudioTimePitchAlgorithmVarispeed = "Varispeed";

class AVAudioMixInputParameters : public rt::Object {
    RT_CLASS(AVAudioMixInputParameters, rt::Object)
public:
    AVAudioMixInputParameters() = default;

    // One change of volume: a point (zero duration) holds `endVolume` from its start; a ramp goes
    // linearly from `startVolume` to `endVolume` over its range and then holds `endVolume`.
    struct VolumeChange {
        CMTimeRange range;
        float startVolume { 1 };
        float endVolume { 1 };
    };

    int32_t trackID() const;
    rt::Ref<NSString> audioTimePitchAlgorithm() const;
    // getVolumeRampForTime:startVolume:endVolume:timeRange: — the ramp that `time` falls in; a
    // held volume answers as a ramp from and to it, up to the next change (or for ever). False
    // before the first change.
    bool getVolumeRampForTime(
        CMTime time, float* startVolume, float* endVolume, CMTimeRange* timeRange) const;

    // The volume at `seconds` (1 before any change).
    float volumeAtSeconds(double seconds) const;
    // In time order.
    std::vector<VolumeChange> volumeChanges() const;
    // True when the volume is 1 throughout.
    bool hasNoVolumeChanges() const;

protected:
    mutable std::mutex m_lock;
    int32_t m_trackID { 0 };
    std::string m_pitchAlgorithm { AVAudioTimePitchAlgorithmTimeDomain };
    std::vector<VolumeChange> m_changes;
};

class AVMutableAudioMixInputParameters final : public AVAudioMixInputParameters {
    RT_CLASS(AVMutableAudioMixInputParameters, AVAudioMixInputParameters)
public:
    AVMutableAudioMixInputParameters() = default;

    static rt::Ref<AVMutableAudioMixInputParameters> audioMixInputParameters();
    // audioMixInputParametersWithTrack: (track id 0 for no track).
    static rt::Ref<AVMutableAudioMixInputParameters> audioMixInputParametersWithTrack(
        const rt::Ref<AVAssetTrack>& track);

    void setTrackID(int32_t trackID);
    // One of the AVAudioTimePitchAlgorithm values; anything else is ignored.
    void setAudioTimePitchAlgorithm(const rt::Ref<NSString>& algorithm);
    // setVolume:atTime: — from `time` on; a change at the same start replaces the earlier one. A
    // volume that is no number, or an invalid time, is ignored; volumes are kept at 0 or more.
    void setVolume(float volume, CMTime time);
    // setVolumeRampFromStartVolume:toEndVolume:timeRange:
    void setVolumeRamp(float startVolume, float endVolume, CMTimeRange timeRange);
};

class AVAudioMix : public rt::Object {
    RT_CLASS(AVAudioMix, rt::Object)
public:
    AVAudioMix() = default;

    // AVAudioMixInputParameters objects.
    rt::Ref<NSArray> inputParameters() const;
    // The parameters of `trackID` (the first given for it); nothing when none.
    rt::Ref<AVAudioMixInputParameters> parametersForTrackID(int32_t trackID) const;

protected:
    mutable std::mutex m_lock;
    std::vector<rt::Ref<AVAudioMixInputParameters>> m_parameters;
};

class AVMutableAudioMix final : public AVAudioMix {
    RT_CLASS(AVMutableAudioMix, AVAudioMix)
public:
    AVMutableAudioMix() = default;

    static rt::Ref<AVMutableAudioMix> audioMix();
    // Objects that are not input parameters are left out.
    void setInputParameters(const rt::Ref<NSArray>& parameters);
};
