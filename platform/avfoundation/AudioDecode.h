// Decodes the first audio stream of a file or an http(s) URL with FFmpeg's libraries into
// interleaved signed 16-bit samples at a chosen rate and channel count (libswresample). Failures
// come back in the platform's terms: NSURLErrorDomain for the network (-1003 unknown host, -1004
// refused, -1011 an HTTP error status, -1005 any other network failure) and AVFoundationErrorDomain
// -11828 for what is no readable audio.
#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/base/NSError.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace avaudio {

struct PCM final {
    uint32_t sampleRate { 0 };
    int channels { 0 };
    // Interleaved frames.
    std::vector<int16_t> samples;
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
    double seconds() const { return sampleRate ? double(frames()) / sampleRate : 0; }
};

// Blocking: call it off the main thread.
ErrorOr<PCM, rt::Ref<NSError>> decodeAudio(const std::string& pathOrURL, uint32_t sampleRate, int channels);

// What a decode found when its samples went to a consumer instead of memory.
struct Decoded final {
    uint32_t sampleRate { 0 };
    uint64_t frames { 0 };
    double seconds() const { return sampleRate ? double(frames) / sampleRate : 0; }
};
// Streams the samples to `consume` (interleaved, `frames` frames a call) as they are decoded. A
// sample rate of 0 keeps the source's own.
ErrorOr<Decoded, rt::Ref<NSError>> decodeAudio(const std::string& pathOrURL, uint32_t sampleRate,
    int channels, const std::function<void(const int16_t* samples, size_t frames)>& consume);

// FFmpeg's own log stays quiet for the whole process.
void quietFFmpegLog();

} // namespace avaudio
