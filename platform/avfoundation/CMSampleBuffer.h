// Sample buffers: what readers hand out, writers take and cameras deliver. A buffer holds either
// one picture (a pixel buffer) or a run of interleaved PCM audio frames, with the presentation
// time of its first sample and its duration.
//
// Audio is kept as bytes in the host's (little-endian) order, 16-bit signed or 32-bit float. A
// buffer is never changed once made, so it may be handed between threads freely; invalidating it
// only marks it (readers of a cancelled read see that).
#pragma once

#include "platform/avfoundation/CMTime.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/runtime/Declare.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

using CMItemCount = long;

enum class CMAudioSampleFormat : uint8_t { Int16, Float32 };

struct CMAudioFormat {
    uint32_t sampleRate { 0 };
    int channels { 0 };
    CMAudioSampleFormat sampleFormat { CMAudioSampleFormat::Int16 };
    size_t bytesPerSample() const { return sampleFormat == CMAudioSampleFormat::Int16 ? 2 : 4; }
    size_t bytesPerFrame() const { return bytesPerSample() * size_t(channels > 0 ? channels : 0); }
    bool operator==(const CMAudioFormat&) const = default;
};

class CMSampleBuffer final : public rt::Object {
    RT_CLASS(CMSampleBuffer, rt::Object)
public:
    CMSampleBuffer() = default;

    // One picture shown from `presentationTime` for `duration` (invalid when unknown). Nothing
    // without a pixel buffer or with an invalid presentation time.
    static rt::Ref<CMSampleBuffer> makeWithImageBuffer(
        rt::Ref<CVPixelBuffer> imageBuffer, CMTime presentationTime, CMTime duration = kCMTimeInvalid);

    // Interleaved frames of `format`, the first presented at `presentationTime`; the duration is
    // the frame count at the sample rate. Nothing for an empty format (no rate, no channels, more
    // than 64 channels), bytes that are not a whole number of frames, no frames, or an invalid time.
    static rt::Ref<CMSampleBuffer> makeWithAudio(
        std::vector<uint8_t> bytes, CMAudioFormat format, CMTime presentationTime);
    // The same from 16-bit samples.
    static rt::Ref<CMSampleBuffer> makeWithAudio(
        const int16_t* samples, size_t frames, uint32_t sampleRate, int channels, CMTime presentationTime);
    // The same from 32-bit float samples.
    static rt::Ref<CMSampleBuffer> makeWithAudio(
        const float* samples, size_t frames, uint32_t sampleRate, int channels, CMTime presentationTime);

    CMTime presentationTimeStamp() const { return m_presentationTime; }
    CMTime duration() const { return m_duration; }

    // Null for audio.
    const rt::Ref<CVPixelBuffer>& imageBuffer() const { return m_imageBuffer; }
    bool isAudio() const { return m_audio.sampleRate != 0; }
    // Zeroes for pictures.
    const CMAudioFormat& audioFormat() const { return m_audio; }
    // The PCM bytes (empty for pictures).
    std::span<const uint8_t> audioBytes() const { return m_bytes; }
    // The frames as 16-bit or float samples; empty when the buffer holds the other format.
    std::span<const int16_t> int16Samples() const;
    std::span<const float> float32Samples() const;

    // Frames of audio; 1 for a picture.
    CMItemCount numSamples() const;
    // The bytes the samples take (the picture's buffer size for a picture).
    size_t totalSampleSize() const;

    bool isValid() const { return !m_invalidated.load(); }
    void invalidate() { m_invalidated = true; }

private:
    rt::Ref<CVPixelBuffer> m_imageBuffer;
    CMAudioFormat m_audio;
    std::vector<uint8_t> m_bytes;
    CMTime m_presentationTime { kCMTimeInvalid };
    CMTime m_duration { kCMTimeInvalid };
    std::atomic<bool> m_invalidated { false };
};

using CMSampleBufferRef = CMSampleBuffer*;

// The platform's C calls; each answers the empty value for a null buffer.
CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef buffer);
CMTime CMSampleBufferGetOutputPresentationTimeStamp(CMSampleBufferRef buffer);
// Pictures and PCM have no decode order of their own: invalid.
CMTime CMSampleBufferGetDecodeTimeStamp(CMSampleBufferRef buffer);
CMTime CMSampleBufferGetDuration(CMSampleBufferRef buffer);
CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef buffer);
CMItemCount CMSampleBufferGetNumSamples(CMSampleBufferRef buffer);
size_t CMSampleBufferGetTotalSampleSize(CMSampleBufferRef buffer);
bool CMSampleBufferIsValid(CMSampleBufferRef buffer);
bool CMSampleBufferDataIsReady(CMSampleBufferRef buffer);
// 0 on success; kCMSampleBufferError_InvalidMediaTypeForOperation without a buffer.
int32_t CMSampleBufferInvalidate(CMSampleBufferRef buffer);
inline constexpr int32_t kCMSampleBufferError_InvalidMediaTypeForOperation = -12745;
