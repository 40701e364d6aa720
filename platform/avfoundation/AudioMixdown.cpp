#include "platform/avfoundation/AudioMixdown.h"

#include "platform/avfoundation/AssetSegments.h"
#include "platform/avfoundation/AudioDecode.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace av {
namespace {

constexpr size_t kChunkFrames = 4096;
constexpr int64_t kNoFrame = std::numeric_limits<int64_t>::max();

rt::Ref<NSError> mixdownError(long code, std::string_view description)
{
    return NSError::error(AVFoundationErrorDomain, code,
        NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr(description) } }));
}

// The output frame a time falls on; times past what 64 bits of frames hold are "never".
int64_t frameOf(CMTime time, uint32_t rate)
{
    if (CMTIME_IS_NEGATIVE_INFINITY(time))
        return 0;
    if (!CMTIME_IS_NUMERIC(time))
        return kNoFrame;
    CMTime converted = CMTimeConvertScale(time, int32_t(rate), kCMTimeRoundingMethod_RoundHalfAwayFromZero);
    if (!CMTIME_IS_NUMERIC(converted))
        return CMTIME_IS_NEGATIVE_INFINITY(converted) ? 0 : kNoFrame;
    return std::max<int64_t>(converted.value, 0);
}

// The mix's volume over time, read frame by frame in ascending order.
class VolumeCurve {
public:
    explicit VolumeCurve(std::vector<AVAudioMixInputParameters::VolumeChange> changes)
    {
        for (auto& change : changes) {
            double start = CMTimeGetSeconds(change.range.start);
            double length = CMTimeGetSeconds(change.range.duration);
            if (std::isfinite(start) && std::isfinite(length))
                m_changes.push_back({ start, length, change.startVolume, change.endVolume });
        }
    }
    bool isFlat() const
    {
        return std::all_of(m_changes.begin(), m_changes.end(),
            [](const Change& change) { return change.from == 1 && change.to == 1; });
    }
    float at(double seconds) const
    {
        // The last change that starts by `seconds`.
        auto after = std::upper_bound(m_changes.begin(), m_changes.end(), seconds,
            [](double t, const Change& change) { return t < change.start; });
        if (after == m_changes.begin())
            return 1;
        const Change& change = *(after - 1);
        if (change.length > 0 && seconds < change.start + change.length)
            return float(change.from + (change.to - change.from) * (seconds - change.start) / change.length);
        return change.to;
    }

private:
    struct Change {
        double start, length;
        float from, to;
    };
    std::vector<Change> m_changes;
};

// One track's samples at the output's rate, segment after segment.
class TrackSamples {
public:
    TrackSamples(
        std::vector<SourceSegment> segments, uint32_t rate, int channels, bool varispeed, VolumeCurve volume)
        : m_segments(std::move(segments))
        , m_rate(rate)
        , m_channels(channels)
        , m_varispeed(varispeed)
        , m_volume(std::move(volume))
    {
        for (auto& segment : m_segments)
            m_starts.push_back(frameOf(segment.target.start, rate));
        m_dryFrom.assign(m_segments.size(), kNoFrame);
        m_starts.push_back(
            m_segments.empty() ? 0 : frameOf(CMTimeRangeGetEnd(m_segments.back().target), rate));
    }

    CMTime end() const
    {
        return m_segments.empty() ? kCMTimeZero : CMTimeRangeGetEnd(m_segments.back().target);
    }

    // Whether a segment's source has run out of samples more than a chunk before the end of what
    // it claims: a header that promises more than the file holds.
    bool claimsPastItsSamples() const
    {
        for (size_t i = 0; i < m_segments.size(); ++i) {
            if (m_dryFrom[i] != kNoFrame && m_dryFrom[i] < m_starts[i + 1] - int64_t(kChunkFrames))
                return true;
        }
        return false;
    }

    // The frame past which nothing of this track is heard but the silence of sources that ran out:
    // their samples and a chunk more, and the whole of every other segment (empty ones included).
    int64_t realEnd() const
    {
        int64_t end = 0;
        for (size_t i = 0; i < m_segments.size(); ++i) {
            int64_t segmentEnd = m_starts[i + 1];
            if (m_dryFrom[i] != kNoFrame)
                segmentEnd = std::min(segmentEnd, m_dryFrom[i] + int64_t(kChunkFrames));
            end = std::max(end, segmentEnd);
        }
        return end;
    }

    // Writes `frames` frames from output frame `from` into `out` (interleaved), the volume applied.
    bool fill(int64_t from, size_t frames, float* out, rt::Ref<NSError>* error)
    {
        int64_t position = from;
        size_t written = 0;
        while (written < frames) {
            size_t index = segmentAt(position);
            if (index == m_segments.size()) {
                std::fill(out + written * m_channels, out + frames * m_channels, 0.0f);
                break;
            }
            int64_t segmentEnd = m_starts[index + 1];
            size_t take = size_t(std::min<int64_t>(int64_t(frames - written), segmentEnd - position));
            float* target = out + written * m_channels;
            if (m_segments[index].isEmpty()) {
                std::fill(target, target + take * m_channels, 0.0f);
            } else {
                if (m_current != index || m_next != position) {
                    if (!start(index, position, error))
                        return false;
                }
                produce(position, take, target);
                m_next = position + int64_t(take);
            }
            position += int64_t(take);
            written += take;
        }
        if (!m_volume.isFlat()) {
            for (size_t i = 0; i < frames; ++i) {
                float gain = m_volume.at(double(from + int64_t(i)) / m_rate);
                for (int c = 0; c < m_channels; ++c)
                    out[i * m_channels + size_t(c)] *= gain;
            }
        }
        return true;
    }

    // Decoding starts afresh at the next fill.
    void reset()
    {
        m_current = m_segments.size();
        m_next = -1;
    }

private:
    size_t segmentAt(int64_t frame) const
    {
        // The last segment starting at or before `frame` that also ends after it.
        auto after = std::upper_bound(m_starts.begin(), m_starts.end() - 1, frame);
        if (after == m_starts.begin())
            return m_segments.size();
        size_t index = size_t(after - m_starts.begin()) - 1;
        return frame < m_starts[index + 1] ? index : m_segments.size();
    }

    bool start(size_t index, int64_t position, rt::Ref<NSError>* error)
    {
        const SourceSegment& segment = m_segments[index];
        m_current = index;
        m_next = position;
        m_decoder.reset();
        m_tempo.reset();
        m_pending.clear();
        m_pendingOffset = 0;
        m_sourceLeft = 0;
        m_done = true;
        m_ranDry = false;
        double sourceStart = CMTimeGetSeconds(segment.source.start);
        double sourceLength = CMTimeGetSeconds(segment.source.duration);
        double targetLength = CMTimeGetSeconds(segment.target.duration);
        if (!std::isfinite(sourceStart) || !std::isfinite(sourceLength) || !std::isfinite(targetLength)
            || sourceLength <= 0 || targetLength <= 0)
            return true; // silence
        double tempo = sourceLength / targetLength;
        bool scaled = segment.isScaled() && std::fabs(tempo - 1) > 1e-9;
        uint32_t decodeRate = m_rate;
        if (scaled && m_varispeed) {
            // Played faster by playing more samples in the same time: the pitch moves with it.
            double rate = m_rate / tempo;
            if (rate < 1000 || rate > 768000)
                return true;
            decodeRate = uint32_t(std::lround(rate));
        } else if (scaled) {
            m_tempo = avaudio::TempoFilter::create(tempo, m_rate, m_channels);
            if (!m_tempo)
                return true; // a factor past what the filter takes plays as silence
        }
        double offset = double(position - m_starts[index]) / m_rate * tempo;
        double from = sourceStart + offset;
        m_decoder = avaudio::TrackDecoder::open(
            segment.url->path(), segment.sourceTrackID, decodeRate, m_channels, error);
        if (!m_decoder)
            return false;
        m_decoder->seek(from);
        m_sourceLeft
            = std::llround((sourceStart + sourceLength) * decodeRate) - std::llround(from * decodeRate);
        m_done = false;
        return true;
    }

    // Takes `frames` frames of the current segment from output frame `position`, silence where its
    // source ran short.
    void produce(int64_t position, size_t frames, float* out)
    {
        size_t wanted = frames * size_t(m_channels);
        while (!m_done && m_pending.size() - m_pendingOffset < wanted)
            pull();
        size_t available = std::min(wanted, m_pending.size() - m_pendingOffset);
        if (m_ranDry && available < wanted) {
            int64_t dry = position + int64_t(available / size_t(m_channels));
            m_dryFrom[m_current] = std::min(m_dryFrom[m_current], dry);
        }
        std::copy_n(m_pending.begin() + long(m_pendingOffset), available, out);
        std::fill(out + available, out + wanted, 0.0f);
        m_pendingOffset += available;
        if (m_pendingOffset > (1u << 16) && m_pendingOffset * 2 > m_pending.size()) {
            m_pending.erase(m_pending.begin(), m_pending.begin() + long(m_pendingOffset));
            m_pendingOffset = 0;
        }
    }

    void pull()
    {
        m_decoded.clear();
        bool more = m_sourceLeft > 0 && m_decoder->read(m_decoded);
        size_t frames = m_decoded.size() / size_t(m_channels);
        frames = size_t(std::clamp<int64_t>(m_sourceLeft, 0, int64_t(frames)));
        m_sourceLeft -= int64_t(frames);
        if (m_tempo) {
            if (!m_tempo->process(m_decoded.data(), frames, m_pending))
                m_done = true;
        } else {
            m_pending.insert(
                m_pending.end(), m_decoded.begin(), m_decoded.begin() + long(frames * m_channels));
        }
        if (!more && m_sourceLeft > 0)
            m_ranDry = true;
        if (!more || m_sourceLeft <= 0) {
            if (m_tempo)
                m_tempo->finish(m_pending);
            m_done = true;
        }
    }

    std::vector<SourceSegment> m_segments;
    std::vector<int64_t> m_starts; // one more than the segments: the last is the end
    uint32_t m_rate;
    int m_channels;
    bool m_varispeed;
    VolumeCurve m_volume;

    size_t m_current { std::numeric_limits<size_t>::max() };
    int64_t m_next { -1 };
    std::unique_ptr<avaudio::TrackDecoder> m_decoder;
    std::unique_ptr<avaudio::TempoFilter> m_tempo;
    std::vector<float> m_pending;
    size_t m_pendingOffset { 0 };
    std::vector<float> m_decoded;
    int64_t m_sourceLeft { 0 };
    bool m_done { true };
    // The current segment's source ended before the part of it the segment names.
    bool m_ranDry { false };
    // Per segment, the output frame where its source ran out of samples (kNoFrame: not seen to).
    std::vector<int64_t> m_dryFrom;
};

class Mixdown final : public AudioMixdown {
public:
    Mixdown(std::vector<std::unique_ptr<TrackSamples>> tracks, AudioMixdownOptions options, CMTime end)
        : m_tracks(std::move(tracks))
        , m_options(std::move(options))
        , m_end(end)
        , m_endFrame(frameOf(end, m_options.sampleRate))
    {
    }

    std::optional<AudioChunk> nextChunk(rt::Ref<NSError>* error) override
    {
        int64_t endFrame = currentEndFrame();
        if (m_position >= endFrame)
            return std::nullopt;
        size_t frames = size_t(std::min<int64_t>(int64_t(kChunkFrames), endFrame - m_position));
        size_t count = frames * size_t(m_options.channels);
        m_sum.assign(count, 0.0f);
        m_track.resize(count);
        for (auto& track : m_tracks) {
            if (!track->fill(m_position, frames, m_track.data(), error))
                return std::nullopt;
            for (size_t i = 0; i < count; ++i)
                m_sum[i] += m_track[i];
        }
        AudioChunk chunk;
        chunk.time = CMTimeMake(m_position, int32_t(m_options.sampleRate));
        chunk.frames = frames;
        chunk.samples.resize(count);
        for (size_t i = 0; i < count; ++i) {
            float clipped = std::clamp(m_sum[i], -1.0f, 1.0f);
            chunk.samples[i] = int16_t(std::lrint(clipped * 32767.0f));
        }
        m_position += int64_t(frames);
        return chunk;
    }

    void seek(CMTime time) override
    {
        m_position = std::min(frameOf(CMTimeMaximum(time, kCMTimeZero), m_options.sampleRate), m_endFrame);
        for (auto& track : m_tracks)
            track->reset();
    }

    CMTime duration() const override
    {
        int64_t endFrame = currentEndFrame();
        return endFrame == m_endFrame ? m_end : CMTimeMake(endFrame, int32_t(m_options.sampleRate));
    }

private:
    // A header may claim any length; once a source is found to have run out long before what it
    // claims, the mix ends a chunk after the last of every track's real samples.
    int64_t currentEndFrame() const
    {
        bool overclaimed = std::any_of(
            m_tracks.begin(), m_tracks.end(), [](auto& track) { return track->claimsPastItsSamples(); });
        if (!overclaimed)
            return m_endFrame;
        int64_t real = 0;
        for (auto& track : m_tracks)
            real = std::max(real, track->realEnd());
        return std::min(m_endFrame, real);
    }

    std::vector<std::unique_ptr<TrackSamples>> m_tracks;
    AudioMixdownOptions m_options;
    CMTime m_end;
    int64_t m_endFrame;
    int64_t m_position { 0 };
    std::vector<float> m_sum;
    std::vector<float> m_track;
};

} // namespace

std::unique_ptr<AudioMixdown> AudioMixdown::create(const AVAsset& asset,
    std::vector<rt::Ref<AVAssetTrack>> tracks, AudioMixdownOptions options, rt::Ref<NSError>* error)
{
    if (options.sampleRate < 1000 || options.sampleRate > 768000 || options.channels < 1
        || options.channels > 8) {
        setError(error, mixdownError(AVErrorUnknown, "Unsupported output format"));
        return nullptr;
    }
    if (tracks.empty()) {
        auto audio = asset.tracksWithMediaType(AVMediaTypeAudio);
        for (auto& item : *audio) {
            if (auto track = rt::dynamicCast<AVAssetTrack>(item))
                tracks.push_back(track);
        }
    }
    std::vector<std::unique_ptr<TrackSamples>> samples;
    CMTime end = kCMTimeZero;
    for (auto& track : tracks) {
        if (!track || track->mediaTypeText() != AVMediaTypeAudio)
            continue;
        auto parameters
            = options.audioMix ? options.audioMix->parametersForTrackID(track->trackID()) : nullptr;
        bool varispeed = parameters
            && parameters->audioTimePitchAlgorithm()->utf8() == AVAudioTimePitchAlgorithmVarispeed;
        VolumeCurve volume(parameters ? parameters->volumeChanges()
                                      : std::vector<AVAudioMixInputParameters::VolumeChange> {});
        samples.push_back(std::make_unique<TrackSamples>(
            sourceSegments(*track), options.sampleRate, options.channels, varispeed, std::move(volume)));
        end = CMTimeMaximum(end, samples.back()->end());
    }
    if (samples.empty()) {
        setError(error, mixdownError(AVErrorFileFormatNotRecognized, "No audio track"));
        return nullptr;
    }
    if (CMTIME_IS_VALID(options.end))
        end = CMTimeMaximum(options.end, kCMTimeZero);
    return std::make_unique<Mixdown>(std::move(samples), std::move(options), end);
}

} // namespace av
