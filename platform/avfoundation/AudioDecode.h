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
#include <memory>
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

// One audio track of a local file (opened by avprobe::openLocalFile's rule), decoded from any time
// as interleaved float samples at a chosen rate and channel count. Blocking: use it off the main
// thread.
class TrackDecoder final {
public:
    ~TrackDecoder();
    // Nothing, with `error` set, when the file does not open or the track is no decodable audio.
    static std::unique_ptr<TrackDecoder> open(
        const std::string& path, int trackID, uint32_t sampleRate, int channels, rt::Ref<NSError>* error);
    // The next samples start at `seconds` of the track (what comes before is decoded and dropped).
    void seek(double seconds);
    // Appends the frames of the next packet or so to `out`; false at the end of the track, or when
    // the rest cannot be decoded.
    bool read(std::vector<float>& out);

private:
    TrackDecoder();
    struct State;
    std::unique_ptr<State> m_state;
};

// Plays interleaved float audio faster or slower with the pitch kept, through libavfilter's atempo
// (stages chained for factors outside 0.5 to 2). Factors past kMaximumTempo either way are refused.
class TempoFilter final {
public:
    static constexpr double kMaximumTempo = 256;
    ~TempoFilter();
    static std::unique_ptr<TempoFilter> create(double tempo, uint32_t sampleRate, int channels);
    // Feeds `frames` frames and appends what comes out; false when the filter failed.
    bool process(const float* samples, size_t frames, std::vector<float>& out);
    // The end of the input: appends the rest.
    bool finish(std::vector<float>& out);

private:
    TempoFilter();
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace avaudio
