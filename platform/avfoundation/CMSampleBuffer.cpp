#include "platform/avfoundation/CMSampleBuffer.h"

#include <cstring>

namespace {

constexpr int kMaxChannels = 64;

template <class Sample>
rt::Ref<CMSampleBuffer> makeFromSamples(const Sample* samples, size_t frames, uint32_t sampleRate,
    int channels, CMAudioSampleFormat format, CMTime presentationTime)
{
    if (!samples || channels <= 0 || channels > kMaxChannels)
        return nullptr;
    std::vector<uint8_t> bytes(frames * size_t(channels) * sizeof(Sample));
    if (!bytes.empty())
        std::memcpy(bytes.data(), samples, bytes.size());
    return CMSampleBuffer::makeWithAudio(
        std::move(bytes), { sampleRate, channels, format }, presentationTime);
}

} // namespace

rt::Ref<CMSampleBuffer> CMSampleBuffer::makeWithImageBuffer(
    rt::Ref<CVPixelBuffer> imageBuffer, CMTime presentationTime, CMTime duration)
{
    if (!imageBuffer || !CMTIME_IS_NUMERIC(presentationTime))
        return nullptr;
    auto buffer = rt::make<CMSampleBuffer>();
    buffer->m_imageBuffer = std::move(imageBuffer);
    buffer->m_presentationTime = presentationTime;
    buffer->m_duration = CMTIME_IS_NUMERIC(duration) ? duration : kCMTimeInvalid;
    return buffer;
}

rt::Ref<CMSampleBuffer> CMSampleBuffer::makeWithAudio(
    std::vector<uint8_t> bytes, CMAudioFormat format, CMTime presentationTime)
{
    if (format.sampleRate == 0 || format.sampleRate > uint32_t(INT32_MAX) || format.channels <= 0
        || format.channels > kMaxChannels || !CMTIME_IS_NUMERIC(presentationTime))
        return nullptr;
    size_t frameBytes = format.bytesPerFrame();
    if (bytes.empty() || bytes.size() % frameBytes)
        return nullptr;
    auto buffer = rt::make<CMSampleBuffer>();
    buffer->m_audio = format;
    buffer->m_presentationTime = presentationTime;
    buffer->m_duration = CMTimeMake(int64_t(bytes.size() / frameBytes), int32_t(format.sampleRate));
    buffer->m_bytes = std::move(bytes);
    return buffer;
}

rt::Ref<CMSampleBuffer> CMSampleBuffer::makeWithAudio(
    const int16_t* samples, size_t frames, uint32_t sampleRate, int channels, CMTime presentationTime)
{
    return makeFromSamples(
        samples, frames, sampleRate, channels, CMAudioSampleFormat::Int16, presentationTime);
}

rt::Ref<CMSampleBuffer> CMSampleBuffer::makeWithAudio(
    const float* samples, size_t frames, uint32_t sampleRate, int channels, CMTime presentationTime)
{
    return makeFromSamples(
        samples, frames, sampleRate, channels, CMAudioSampleFormat::Float32, presentationTime);
}

std::span<const int16_t> CMSampleBuffer::int16Samples() const
{
    if (!isAudio() || m_audio.sampleFormat != CMAudioSampleFormat::Int16)
        return {};
    return { reinterpret_cast<const int16_t*>(m_bytes.data()), m_bytes.size() / sizeof(int16_t) };
}

std::span<const float> CMSampleBuffer::float32Samples() const
{
    if (!isAudio() || m_audio.sampleFormat != CMAudioSampleFormat::Float32)
        return {};
    return { reinterpret_cast<const float*>(m_bytes.data()), m_bytes.size() / sizeof(float) };
}

CMItemCount CMSampleBuffer::numSamples() const
{
    if (isAudio())
        return CMItemCount(m_bytes.size() / m_audio.bytesPerFrame());
    return m_imageBuffer ? 1 : 0;
}

size_t CMSampleBuffer::totalSampleSize() const
{
    if (isAudio())
        return m_bytes.size();
    return m_imageBuffer ? m_imageBuffer->dataSize() : 0;
}

CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef buffer)
{
    return buffer ? buffer->presentationTimeStamp() : kCMTimeInvalid;
}

CMTime CMSampleBufferGetOutputPresentationTimeStamp(CMSampleBufferRef buffer)
{
    return CMSampleBufferGetPresentationTimeStamp(buffer);
}

CMTime CMSampleBufferGetDecodeTimeStamp(CMSampleBufferRef)
{
    return kCMTimeInvalid;
}

CMTime CMSampleBufferGetDuration(CMSampleBufferRef buffer)
{
    return buffer ? buffer->duration() : kCMTimeInvalid;
}

CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef buffer)
{
    return buffer ? buffer->imageBuffer().get() : nullptr;
}

CMItemCount CMSampleBufferGetNumSamples(CMSampleBufferRef buffer)
{
    return buffer ? buffer->numSamples() : 0;
}

size_t CMSampleBufferGetTotalSampleSize(CMSampleBufferRef buffer)
{
    return buffer ? buffer->totalSampleSize() : 0;
}

bool CMSampleBufferIsValid(CMSampleBufferRef buffer)
{
    return buffer && buffer->isValid();
}

bool CMSampleBufferDataIsReady(CMSampleBufferRef buffer)
{
    return buffer != nullptr;
}

int32_t CMSampleBufferInvalidate(CMSampleBufferRef buffer)
{
    if (!buffer)
        return kCMSampleBufferError_InvalidMediaTypeForOperation;
    buffer->invalidate();
    return 0;
}

RT_IMPLEMENT(CMSampleBuffer)
{
    cls.method<&CMSampleBuffer::presentationTimeStamp>("presentationTimeStamp");
    cls.method<&CMSampleBuffer::duration>("duration");
    cls.method<&CMSampleBuffer::numSamples>("numSamples");
}
