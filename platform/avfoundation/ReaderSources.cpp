#include "platform/avfoundation/ReaderSources.h"

#include "platform/avfoundation/AVAudioMix.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AssetSegments.h"
#include "platform/avfoundation/AudioMixdown.h"
#include "platform/avfoundation/MediaProbe.h"
#include "platform/base/NSDictionary.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <optional>
#include <utility>

namespace avread {

SampleSource::~SampleSource() = default;

namespace {

rt::Ref<NSError> sourceError(long code, std::string_view description)
{
    return NSError::error(AVFoundationErrorDomain, code,
        NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr(description) } }));
}

// PCM of the asset's mixdown over a range, in buffers of at most kFramesPerAudioBuffer frames. The
// buffers are timed by the frames handed out since the first, so each starts exactly where the last
// ended.
class MixdownSource final : public SampleSource {
public:
    MixdownSource(std::unique_ptr<av::AudioMixdown> mixdown, uint32_t sampleRate, int channels,
        CMAudioSampleFormat format, CMTime start, CMTime end)
        : m_mixdown(std::move(mixdown))
        , m_rate(sampleRate)
        , m_channels(channels)
        , m_format(format)
    {
        m_mixdown->seek(start);
        CMTime first
            = CMTimeConvertScale(start, int32_t(m_rate), kCMTimeRoundingMethod_RoundHalfAwayFromZero);
        m_nextFrame = CMTIME_IS_NUMERIC(first) ? first.value : 0;
        CMTime last = CMTimeConvertScale(end, int32_t(m_rate), kCMTimeRoundingMethod_RoundHalfAwayFromZero);
        m_endFrame = CMTIME_IS_NUMERIC(last) ? std::optional<int64_t>(last.value) : std::nullopt;
    }

    rt::Ref<CMSampleBuffer> next(rt::Ref<NSError>* error) override
    {
        while (m_pending.empty()) {
            if (m_endFrame && m_nextFrame >= *m_endFrame)
                return nullptr;
            auto chunk = m_mixdown->nextChunk(error);
            if (!chunk)
                return nullptr;
            if (chunk->frames == 0)
                continue;
            m_pending = std::move(chunk->samples);
            m_pending.resize(chunk->frames * size_t(m_channels));
            m_offset = 0;
        }
        size_t available = (m_pending.size() - m_offset) / size_t(m_channels);
        size_t frames = std::min(available, kFramesPerAudioBuffer);
        if (m_endFrame)
            frames = size_t(std::min<int64_t>(int64_t(frames), *m_endFrame - m_nextFrame));
        const int16_t* samples = m_pending.data() + m_offset;
        CMTime time = CMTimeMake(m_nextFrame, int32_t(m_rate));
        m_nextFrame += int64_t(frames);
        m_offset += frames * size_t(m_channels);
        if (m_offset >= m_pending.size())
            m_pending.clear();
        rt::Ref<CMSampleBuffer> sample;
        if (m_format == CMAudioSampleFormat::Int16) {
            sample = CMSampleBuffer::makeWithAudio(samples, frames, m_rate, m_channels, time);
        } else {
            std::vector<float> floats(frames * size_t(m_channels));
            for (size_t i = 0; i < floats.size(); ++i)
                floats[i] = float(samples[i]) / 32768.0f;
            sample = CMSampleBuffer::makeWithAudio(floats.data(), frames, m_rate, m_channels, time);
        }
        if (!sample && error)
            *error = sourceError(AVErrorDecodeFailed, "Cannot Decode");
        return sample;
    }

private:
    std::unique_ptr<av::AudioMixdown> m_mixdown;
    const uint32_t m_rate;
    const int m_channels;
    const CMAudioSampleFormat m_format;
    int64_t m_nextFrame { 0 };
    std::optional<int64_t> m_endFrame;
    std::vector<int16_t> m_pending;
    size_t m_offset { 0 };
};

// The rate and channel count of the sound a track starts with (its first file's stream); 44.1 kHz
// stereo when no file tells, and within what the mixdown makes.
std::pair<uint32_t, int> nativeLayoutOf(const AVAssetTrack& track)
{
    uint32_t rate = 44100;
    int channels = 2;
    for (auto& segment : av::sourceSegments(track)) {
        if (segment.isEmpty())
            continue;
        rt::Ref<NSError> ignored;
        auto context = avprobe::openLocalFile(segment.url->path(), &ignored);
        if (!context)
            break;
        int index = avprobe::streamIndexOfTrackID(*context, segment.sourceTrackID);
        if (index < 0)
            break;
        const AVCodecParameters* codec = context->streams[index]->codecpar;
        if (codec->sample_rate >= 8000 && codec->sample_rate <= 192000)
            rate = uint32_t(codec->sample_rate);
        if (codec->ch_layout.nb_channels >= 1 && codec->ch_layout.nb_channels <= 8)
            channels = codec->ch_layout.nb_channels;
        break;
    }
    return { rate, channels };
}

std::unique_ptr<SampleSource> makeMixdownSource(const AVAsset& asset,
    std::vector<rt::Ref<AVAssetTrack>> tracks, rt::Ref<AVAudioMix> mix, uint32_t sampleRate, int channels,
    CMAudioSampleFormat format, CMTimeRange range, rt::Ref<NSError>* error)
{
    CMTime end = kCMTimePositiveInfinity;
    if (CMTIME_IS_NUMERIC(range.duration))
        end = CMTimeRangeGetEnd(range);
    // Sound ends where its tracks do: an end past theirs would be made up of silence.
    CMTime tracksEnd = kCMTimeZero;
    for (auto& track : tracks) {
        if (track)
            tracksEnd = CMTimeMaximum(tracksEnd, CMTimeRangeGetEnd(track->timeRange()));
    }
    av::AudioMixdownOptions options;
    options.sampleRate = sampleRate;
    options.channels = channels;
    options.audioMix = std::move(mix);
    if (CMTIME_IS_NUMERIC(end) && CMTIME_IS_NUMERIC(tracksEnd) && CMTimeCompare(end, tracksEnd) < 0)
        options.end = end;
    auto mixdown = av::AudioMixdown::create(asset, std::move(tracks), options, error);
    if (!mixdown)
        return nullptr;
    // Sound starts at zero: a range from before it would label the first frames with times they
    // are not heard at.
    CMTime start = CMTimeMaximum(range.start, kCMTimeZero);
    return std::make_unique<MixdownSource>(std::move(mixdown), sampleRate, channels, format, start, end);
}

} // namespace

std::unique_ptr<SampleSource> makeTrackAudioSource(const AVAsset& asset, const rt::Ref<AVAssetTrack>& track,
    PCMRequest request, CMTimeRange range, rt::Ref<NSError>* error)
{
    if (!request.sampleRate || !request.channels) {
        auto [rate, channels] = nativeLayoutOf(*track);
        if (!request.sampleRate)
            request.sampleRate = rate;
        if (!request.channels)
            request.channels = channels;
    }
    return makeMixdownSource(
        asset, { track }, nullptr, request.sampleRate, request.channels, request.sampleFormat, range, error);
}

std::unique_ptr<SampleSource> makeMixedAudioSource(const AVAsset& asset,
    const std::vector<rt::Ref<AVAssetTrack>>& tracks, const rt::Ref<AVAudioMix>& mix, PCMRequest request,
    CMTimeRange range, rt::Ref<NSError>* error)
{
    return makeMixdownSource(asset, tracks, mix, request.sampleRate ? request.sampleRate : 44100,
        request.channels ? request.channels : 2, request.sampleFormat, range, error);
}

} // namespace avread
