#include "platform/avfoundation/MovieRemux.h"

#include "platform/avfoundation/FFmpegHandles.h"
#include "platform/avfoundation/MediaProbe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace av {

namespace {

int64_t ticksOf(CMTime time, AVRational base)
{
    return av_rescale_q_rnd(time.value, { 1, time.timescale }, base,
        static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

bool sameEncoding(const AVCodecParameters& a, const AVCodecParameters& b)
{
    if (a.codec_id != b.codec_id || a.width != b.width || a.height != b.height
        || a.sample_rate != b.sample_rate || a.ch_layout.nb_channels != b.ch_layout.nb_channels
        || a.extradata_size != b.extradata_size)
        return false;
    return a.extradata_size == 0 || std::memcmp(a.extradata, b.extradata, a.extradata_size) == 0;
}

// One track's packets, piece after piece, on the new file's clock.
class TrackCursor {
public:
    TrackCursor(const RemuxTrack& track, AVStream* output)
        : m_track(track)
        , m_output(output)
    {
    }

    // The next packet (its times on the output stream's base), or nothing at the end.
    ErrorOr<AVPacket*> next()
    {
        for (;;) {
            if (!m_input) {
                if (m_segment >= m_track.segments.size())
                    return nullptr;
                TRY(openSegment(m_track.segments[m_segment]));
                if (!m_input) {
                    ++m_segment;
                    continue;
                }
            }
            int read = av_read_frame(m_input.get(), m_packet.get());
            if (read == AVERROR_EOF) {
                closeSegment();
                continue;
            }
            if (read < 0)
                return Error { "cannot read a piece" };
            if (m_packet->stream_index != m_stream) {
                av_packet_unref(m_packet.get());
                continue;
            }
            int64_t pts = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : m_packet->dts;
            if (pts == AV_NOPTS_VALUE) {
                av_packet_unref(m_packet.get());
                continue;
            }
            if (pts >= m_sourceEnd && (m_started || !m_video)) {
                // Past the piece (packets in decode order may still come earlier: B-frames).
                if (m_packet->dts == AV_NOPTS_VALUE || m_packet->dts >= m_sourceEnd) {
                    av_packet_unref(m_packet.get());
                    closeSegment();
                    continue;
                }
                av_packet_unref(m_packet.get());
                continue;
            }
            if (!m_started) {
                // Sound from the packet that ends at the start: the decoder primes on it (an
                // encoder's first, negative packet is one).
                bool usable = m_video ? (m_packet->flags & AV_PKT_FLAG_KEY)
                                      : pts + std::max<int64_t>(m_packet->duration, 0) >= m_sourceStart;
                if (!usable) {
                    av_packet_unref(m_packet.get());
                    continue;
                }
                m_started = true;
                // Pictures: the key frame lands on the piece's start. Sound: the piece's start
                // does, so a packet that began earlier (an encoder's priming) keeps its place.
                int64_t first = av_rescale_q(m_video ? pts : m_sourceStart, m_inputBase, m_output->time_base);
                m_shift = m_targetStart - first;
            }
            av_packet_rescale_ts(m_packet.get(), m_inputBase, m_output->time_base);
            if (m_packet->pts != AV_NOPTS_VALUE)
                m_packet->pts += m_shift;
            if (m_packet->dts != AV_NOPTS_VALUE)
                m_packet->dts += m_shift;
            // Decode times only grow across pieces.
            if (m_packet->dts != AV_NOPTS_VALUE && m_lastDts != AV_NOPTS_VALUE
                && m_packet->dts <= m_lastDts) {
                int64_t bump = m_lastDts + 1 - m_packet->dts;
                m_shift += bump;
                m_packet->dts += bump;
                if (m_packet->pts != AV_NOPTS_VALUE)
                    m_packet->pts += bump;
            }
            if (m_packet->dts != AV_NOPTS_VALUE)
                m_lastDts = m_packet->dts;
            m_packet->stream_index = m_output->index;
            m_packet->pos = -1;
            return m_packet.get();
        }
    }

    // The encoding of the first piece, for the output stream.
    ErrorOr<void> prepare()
    {
        for (auto& segment : m_track.segments) {
            if (segment.isEmpty())
                continue;
            auto [input, stream] = TRY(openTrackOf(segment));
            m_parameters.reset(avcodec_parameters_alloc());
            if (!m_parameters
                || avcodec_parameters_copy(m_parameters.get(), input->streams[stream]->codecpar) < 0)
                return Error { "out of memory" };
            m_video = m_parameters->codec_type == AVMEDIA_TYPE_VIDEO;
            m_firstBase = input->streams[stream]->time_base;
            return {};
        }
        return Error { "the track plays nothing" };
    }

    const AVCodecParameters* parameters() const { return m_parameters.get(); }
    AVRational firstBase() const { return m_firstBase; }
    bool isVideo() const { return m_video; }
    void setOutput(AVStream* output) { m_output = output; }
    ffmpeg::Packet m_packet { av_packet_alloc() };

private:
    struct OpenedTrack {
        avprobe::FormatContext input;
        int stream;
    };
    // The segment's file, and the index there of the track the segment takes.
    static ErrorOr<OpenedTrack> openTrackOf(const SourceSegment& segment)
    {
        rt::Ref<NSError> error;
        auto input = avprobe::openLocalFile(segment.url->path(), &error);
        if (!input)
            return Error { "cannot open " + segment.url->path() };
        int stream = avprobe::streamIndexOfTrackID(*input, segment.sourceTrackID);
        if (stream < 0)
            return Error { "no such track in " + segment.url->path() };
        return OpenedTrack { std::move(input), stream };
    }

    ErrorOr<void> openSegment(const SourceSegment& segment)
    {
        m_started = false;
        if (segment.isEmpty())
            return {};
        auto [input, stream] = TRY(openTrackOf(segment));
        if (!sameEncoding(*input->streams[stream]->codecpar, *m_parameters))
            return Error { "the pieces of a track are encoded differently" };
        for (unsigned i = 0; i < input->nb_streams; ++i)
            input->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        m_inputBase = input->streams[stream]->time_base;
        m_sourceStart = ticksOf(segment.source.start, m_inputBase);
        m_sourceEnd = ticksOf(CMTimeRangeGetEnd(segment.source), m_inputBase);
        m_targetStart = ticksOf(segment.target.start, m_output->time_base);
        if (m_sourceStart > 0)
            av_seek_frame(input.get(), stream, m_sourceStart, AVSEEK_FLAG_BACKWARD);
        m_stream = stream;
        m_input = std::move(input);
        return {};
    }

    void closeSegment()
    {
        m_input.reset();
        ++m_segment;
    }

    struct ParametersFree {
        void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
    };

    const RemuxTrack& m_track;
    AVStream* m_output { nullptr };
    std::unique_ptr<AVCodecParameters, ParametersFree> m_parameters;
    bool m_video { false };
    AVRational m_firstBase { 1, 1 };
    size_t m_segment { 0 };
    avprobe::FormatContext m_input;
    int m_stream { -1 };
    AVRational m_inputBase { 1, 1 };
    int64_t m_sourceStart { 0 };
    int64_t m_sourceEnd { 0 };
    int64_t m_targetStart { 0 };
    bool m_started { false };
    int64_t m_shift { 0 };
    int64_t m_lastDts { AV_NOPTS_VALUE };
};

} // namespace

ErrorOr<void> remuxMovie(const std::vector<RemuxTrack>& tracks, const RemuxSettings& settings,
    const std::function<bool(double)>& progress)
{
    if (settings.path.empty() || settings.path.find('\0') != std::string::npos)
        return Error { "no path" };
    std::vector<std::unique_ptr<TrackCursor>> cursors;
    AVFormatContext* raw = nullptr;
    const char* muxer = settings.container == MovieContainer::QuickTime ? "mov" : "mp4";
    if (avformat_alloc_output_context2(&raw, nullptr, muxer, settings.path.c_str()) < 0 || !raw)
        return Error { "cannot make a movie file" };
    ffmpeg::Output output(raw);
    for (auto& track : tracks) {
        if (std::all_of(track.segments.begin(), track.segments.end(), [](auto& s) { return s.isEmpty(); }))
            continue;
        auto cursor = std::make_unique<TrackCursor>(track, nullptr);
        TRY(cursor->prepare());
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, cursor->parameters()) < 0)
            return Error { "cannot add a track" };
        stream->codecpar->codec_tag = 0;
        stream->time_base = cursor->firstBase();
        if (cursor->isVideo() && track.transform != CGAffineTransform {}) {
            if (auto* data = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)))
                storeDisplayMatrix(track.transform, reinterpret_cast<int32_t*>(data));
        }
        cursor->setOutput(stream);
        cursors.push_back(std::move(cursor));
    }
    if (cursors.empty())
        return Error { "nothing to copy" };
    for (auto& [key, value] : settings.metadata) {
        if (!key.empty())
            av_dict_set(&output->metadata, key.c_str(), value.c_str(), 0);
    }
    if (avio_open(&output->pb, settings.path.c_str(), AVIO_FLAG_WRITE) < 0)
        return Error { "cannot open the output" };
    auto fail = [&](std::string message) -> ErrorOr<void> {
        avio_closep(&output->pb);
        ::unlink(settings.path.c_str());
        return Error { std::move(message) };
    };
    AVDictionary* options = nullptr;
    if (settings.fastStart)
        av_dict_set(&options, "movflags", "faststart", 0);
    int started = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (started < 0)
        return fail("cannot start the file");

    // One packet waiting per track; the earliest (by decode time in seconds) is written first, so
    // the tracks come out interleaved.
    std::vector<AVPacket*> waiting(cursors.size(), nullptr);
    std::vector<bool> ended(cursors.size(), false);
    for (;;) {
        int earliest = -1;
        double earliestTime = 0;
        for (size_t i = 0; i < cursors.size(); ++i) {
            if (!waiting[i] && !ended[i]) {
                auto next = cursors[i]->next();
                if (!next.ok())
                    return fail(next.error().message);
                waiting[i] = *next;
                ended[i] = !*next;
            }
            if (!waiting[i])
                continue;
            int64_t ts = waiting[i]->dts != AV_NOPTS_VALUE ? waiting[i]->dts : waiting[i]->pts;
            double time
                = static_cast<double>(ts) * av_q2d(output->streams[waiting[i]->stream_index]->time_base);
            if (earliest < 0 || time < earliestTime) {
                earliest = static_cast<int>(i);
                earliestTime = time;
            }
        }
        if (earliest < 0)
            break;
        AVPacket* packet = waiting[earliest];
        waiting[earliest] = nullptr;
        double shown = packet->pts != AV_NOPTS_VALUE
            ? static_cast<double>(packet->pts) * av_q2d(output->streams[packet->stream_index]->time_base)
            : earliestTime;
        if (av_interleaved_write_frame(output.get(), packet) < 0)
            return fail("cannot write the file");
        if (progress && !progress(shown))
            return fail("stopped");
    }
    if (av_write_trailer(output.get()) < 0)
        return fail("cannot finish the file");
    if (avio_closep(&output->pb) < 0) {
        ::unlink(settings.path.c_str());
        return Error { "cannot write the file" };
    }
    return {};
}

} // namespace av
