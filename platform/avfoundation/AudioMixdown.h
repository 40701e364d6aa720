// The audio of an asset as it plays: each audio track decoded through its segments (empty ones as
// silence, scaled ones through libavfilter's atempo so the pitch is kept), the audio mix's volumes
// applied per sample, and the tracks summed and clipped. Players, readers and exports all take
// their samples from here.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVAudioMix.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace av {

struct AudioMixdownOptions {
    uint32_t sampleRate { 44100 };
    int channels { 2 }; // 1 to 8
    // Volumes per track id; none = every track at full volume.
    rt::Ref<AVAudioMix> audioMix;
    // Where the samples stop (exclusive); invalid = the end of the longest track.
    CMTime end { kCMTimeInvalid };
};

// Interleaved signed 16-bit frames, starting at `time` in the asset's timeline.
struct AudioChunk {
    CMTime time;
    std::vector<int16_t> samples;
    size_t frames { 0 };
};

class AudioMixdown {
public:
    virtual ~AudioMixdown() = default;

    // Over `tracks` (audio tracks of one asset); all of the asset's audio tracks when empty. An
    // error (AVFoundationErrorDomain) when there is no audio track or the options make no sense.
    static std::unique_ptr<AudioMixdown> create(const AVAsset& asset,
        std::vector<rt::Ref<AVAssetTrack>> tracks, AudioMixdownOptions options, rt::Ref<NSError>* error);

    // The next chunk from where the last ended (0 at first); nothing at the end, or on a decoding
    // error (then `error` is set).
    virtual std::optional<AudioChunk> nextChunk(rt::Ref<NSError>* error) = 0;
    // The next chunk starts at `time` (clamped to zero).
    virtual void seek(CMTime time) = 0;
    // Where the samples end.
    virtual CMTime duration() const = 0;
};

} // namespace av
