// What the reader's outputs draw their samples from: one source per output, made when reading
// starts and used by one thread at a time.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/CMSampleBuffer.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSError.h"

#include <memory>
#include <vector>

class AVAudioMix;

namespace avread {

class SampleSource {
public:
    virtual ~SampleSource();
    // The next sample; nothing at the end, or on failure with the reason through `error`.
    virtual rt::Ref<CMSampleBuffer> next(rt::Ref<NSError>* error) = 0;
    // Called from any thread when reading is cancelled: a sample being made may end early.
    virtual void cancel() { }
};

struct PCMRequest {
    // 0: the source's own.
    uint32_t sampleRate { 0 };
    int channels { 0 };
    CMAudioSampleFormat sampleFormat { CMAudioSampleFormat::Int16 };
};

// Frames in each audio buffer handed out (the last of a range may have fewer).
inline constexpr size_t kFramesPerAudioBuffer = 4096;

// The sound of one audio track of `asset` over `range` of its timeline; a rate or channel count of 0
// takes the one its first file has.
std::unique_ptr<SampleSource> makeTrackAudioSource(const AVAsset& asset, const rt::Ref<AVAssetTrack>& track,
    PCMRequest request, CMTimeRange range, rt::Ref<NSError>* error);
// The sound of audio tracks of `asset` mixed, each at the volume `mix` gives it (full without a
// mix); 44.1 kHz stereo unless the request says otherwise.
std::unique_ptr<SampleSource> makeMixedAudioSource(const AVAsset& asset,
    const std::vector<rt::Ref<AVAssetTrack>>& tracks, const rt::Ref<AVAudioMix>& mix, PCMRequest request,
    CMTimeRange range, rt::Ref<NSError>* error);

} // namespace avread
