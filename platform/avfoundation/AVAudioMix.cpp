#include "platform/avfoundation/AVAudioMix.h"

#include <algorithm>
#include <cmath>

namespace {

bool isKnownPitchAlgorithm(std::string_view name)
{
    return name == AVAudioTimePitchAlgorithmLowQualityZeroLatency
        || name == AVAudioTimePitchAlgorithmTimeDomain || name == AVAudioTimePitchAlgorithmSpectral
        || name == AVAudioTimePitchAlgorithmVarispeed;
}

bool isRamp(const AVAudioMixInputParameters::VolumeChange& change)
{
    return CMTimeCompare(change.range.duration, kCMTimeZero) > 0;
}

// The last change that starts at or before `time` (the end when none does).
template <class Changes> auto lastStartingBy(Changes& changes, CMTime time)
{
    auto after = std::upper_bound(changes.begin(), changes.end(), time,
        [](CMTime t, const auto& change) { return CMTimeCompare(t, change.range.start) < 0; });
    return after == changes.begin() ? changes.end() : after - 1;
}

} // namespace

// ---- AVAudioMixInputParameters

int32_t AVAudioMixInputParameters::trackID() const
{
    std::lock_guard guard(m_lock);
    return m_trackID;
}

rt::Ref<NSString> AVAudioMixInputParameters::audioTimePitchAlgorithm() const
{
    std::lock_guard guard(m_lock);
    return nsstr(m_pitchAlgorithm);
}

bool AVAudioMixInputParameters::getVolumeRampForTime(
    CMTime time, float* startVolume, float* endVolume, CMTimeRange* timeRange) const
{
    if (!CMTIME_IS_NUMERIC(time))
        return false;
    std::lock_guard guard(m_lock);
    auto found = lastStartingBy(m_changes, time);
    if (found == m_changes.end())
        return false;
    CMTimeRange range = found->range;
    float from = found->startVolume, to = found->endVolume;
    if (!isRamp(*found) || CMTimeCompare(time, CMTimeRangeGetEnd(range)) >= 0) {
        // The volume held after the change, up to the next one.
        CMTime heldFrom = CMTimeRangeGetEnd(range);
        auto next = found + 1;
        CMTime heldTo = next == m_changes.end() ? kCMTimePositiveInfinity : next->range.start;
        range = CMTimeRangeMake(heldFrom, CMTimeSubtract(heldTo, heldFrom));
        from = to;
    }
    if (startVolume)
        *startVolume = from;
    if (endVolume)
        *endVolume = to;
    if (timeRange)
        *timeRange = range;
    return true;
}

float AVAudioMixInputParameters::volumeAtSeconds(double seconds) const
{
    std::lock_guard guard(m_lock);
    const VolumeChange* last = nullptr;
    for (auto& change : m_changes) {
        if (CMTimeGetSeconds(change.range.start) > seconds)
            break;
        last = &change;
    }
    if (!last)
        return 1;
    if (isRamp(*last)) {
        double start = CMTimeGetSeconds(last->range.start);
        double length = CMTimeGetSeconds(last->range.duration);
        double progress = (seconds - start) / length;
        if (progress < 1)
            return static_cast<float>(last->startVolume + (last->endVolume - last->startVolume) * progress);
    }
    return last->endVolume;
}

std::vector<AVAudioMixInputParameters::VolumeChange> AVAudioMixInputParameters::volumeChanges() const
{
    std::lock_guard guard(m_lock);
    return m_changes;
}

bool AVAudioMixInputParameters::hasNoVolumeChanges() const
{
    std::lock_guard guard(m_lock);
    return std::all_of(m_changes.begin(), m_changes.end(),
        [](const VolumeChange& change) { return change.startVolume == 1 && change.endVolume == 1; });
}

RT_IMPLEMENT(AVAudioMixInputParameters)
{
    cls.method<&AVAudioMixInputParameters::trackID>("trackID");
    cls.method<&AVAudioMixInputParameters::audioTimePitchAlgorithm>("audioTimePitchAlgorithm");
}

// ---- AVMutableAudioMixInputParameters

rt::Ref<AVMutableAudioMixInputParameters> AVMutableAudioMixInputParameters::audioMixInputParameters()
{
    return rt::make<AVMutableAudioMixInputParameters>();
}

rt::Ref<AVMutableAudioMixInputParameters> AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(
    const rt::Ref<AVAssetTrack>& track)
{
    auto parameters = rt::make<AVMutableAudioMixInputParameters>();
    parameters->m_trackID = track ? track->trackID() : 0;
    return parameters;
}

void AVMutableAudioMixInputParameters::setTrackID(int32_t trackID)
{
    std::lock_guard guard(m_lock);
    m_trackID = trackID;
}

void AVMutableAudioMixInputParameters::setAudioTimePitchAlgorithm(const rt::Ref<NSString>& algorithm)
{
    if (!algorithm || !isKnownPitchAlgorithm(algorithm->utf8()))
        return;
    std::lock_guard guard(m_lock);
    m_pitchAlgorithm = algorithm->utf8();
}

void AVMutableAudioMixInputParameters::setVolume(float volume, CMTime time)
{
    setVolumeRamp(volume, volume, CMTimeRangeMake(time, kCMTimeZero));
}

void AVMutableAudioMixInputParameters::setVolumeRamp(
    float startVolume, float endVolume, CMTimeRange timeRange)
{
    if (!std::isfinite(startVolume) || !std::isfinite(endVolume) || !CMTIME_IS_NUMERIC(timeRange.start)
        || !CMTIME_IS_NUMERIC(timeRange.duration) || CMTimeCompare(timeRange.duration, kCMTimeZero) < 0
        || !CMTIME_IS_NUMERIC(CMTimeRangeGetEnd(timeRange)))
        return;
    VolumeChange change { timeRange, std::max(startVolume, 0.0f), std::max(endVolume, 0.0f) };
    std::lock_guard guard(m_lock);
    auto at = std::lower_bound(m_changes.begin(), m_changes.end(), timeRange.start,
        [](const VolumeChange& existing, CMTime t) { return CMTimeCompare(existing.range.start, t) < 0; });
    if (at != m_changes.end() && CMTimeCompare(at->range.start, timeRange.start) == 0)
        *at = change;
    else
        m_changes.insert(at, change);
}

RT_IMPLEMENT(AVMutableAudioMixInputParameters)
{
    cls.classMethod<&AVMutableAudioMixInputParameters::audioMixInputParameters>("audioMixInputParameters");
    cls.classMethod<&AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack>(
        "audioMixInputParametersWithTrack:");
    cls.method<&AVMutableAudioMixInputParameters::setTrackID>("setTrackID:");
    cls.method<&AVMutableAudioMixInputParameters::setAudioTimePitchAlgorithm>("setAudioTimePitchAlgorithm:");
    cls.method<&AVMutableAudioMixInputParameters::setVolume>("setVolume:atTime:");
    cls.method<&AVMutableAudioMixInputParameters::setVolumeRamp>(
        "setVolumeRampFromStartVolume:toEndVolume:timeRange:");
}

// ---- AVAudioMix

rt::Ref<NSArray> AVAudioMix::inputParameters() const
{
    std::lock_guard guard(m_lock);
    std::vector<rt::Id> items(m_parameters.begin(), m_parameters.end());
    return rt::make<NSArray>(std::move(items));
}

rt::Ref<AVAudioMixInputParameters> AVAudioMix::parametersForTrackID(int32_t trackID) const
{
    std::lock_guard guard(m_lock);
    for (auto& parameters : m_parameters) {
        if (parameters->trackID() == trackID)
            return parameters;
    }
    return nullptr;
}

RT_IMPLEMENT(AVAudioMix)
{
    cls.method<&AVAudioMix::inputParameters>("inputParameters");
}

rt::Ref<AVMutableAudioMix> AVMutableAudioMix::audioMix()
{
    return rt::make<AVMutableAudioMix>();
}

void AVMutableAudioMix::setInputParameters(const rt::Ref<NSArray>& parameters)
{
    std::vector<rt::Ref<AVAudioMixInputParameters>> kept;
    if (parameters) {
        for (auto& item : *parameters) {
            if (auto entry = rt::dynamicCast<AVAudioMixInputParameters>(item))
                kept.push_back(entry);
        }
    }
    std::lock_guard guard(m_lock);
    m_parameters = std::move(kept);
}

RT_IMPLEMENT(AVMutableAudioMix)
{
    cls.classMethod<&AVMutableAudioMix::audioMix>("audioMix");
    cls.method<&AVMutableAudioMix::setInputParameters>("setInputParameters:");
}
