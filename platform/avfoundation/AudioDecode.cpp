#include "platform/avfoundation/AudioDecode.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/FFmpegHandles.h"
#include "platform/avfoundation/MediaProbe.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace avaudio {

namespace {

// Self-contained audio containers only: a playlist or concatenation list could name other files.
constexpr const char* kAudioContainers
    = "mov,mp4,m4a,3gp,3g2,mp3,wav,aac,caf,amr,flac,ogg,matroska,webm,aiff,w64";

rt::Ref<NSError> errorWith(std::string_view domain, long code, std::string_view description)
{
    return NSError::error(
        domain, code, NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr(description) } }));
}

rt::Ref<NSError> notAudio()
{
    return errorWith(AVFoundationErrorDomain, AVErrorFileFormatNotRecognized, "Cannot Open");
}

bool isWebURL(const std::string& text)
{
    return text.starts_with("http://") || text.starts_with("https://");
}

// The host of an http(s) URL ("" when there is none).
std::string hostOf(const std::string& url)
{
    size_t start = url.find("://") + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

rt::Ref<NSError> networkError(int code)
{
    if (code == AVERROR(ECONNREFUSED))
        return errorWith(NSURLErrorDomain, NSURLErrorCannotConnectToHost, "Could not connect to the server.");
    if (code == AVERROR_HTTP_BAD_REQUEST || code == AVERROR_HTTP_UNAUTHORIZED
        || code == AVERROR_HTTP_FORBIDDEN || code == AVERROR_HTTP_NOT_FOUND || code == AVERROR_HTTP_OTHER_4XX
        || code == AVERROR_HTTP_SERVER_ERROR)
        return errorWith(NSURLErrorDomain, -1011, "The server returned an error status.");
    if (code == AVERROR_INVALIDDATA || code == AVERROR_DECODER_NOT_FOUND || code == AVERROR_STREAM_NOT_FOUND)
        return notAudio();
    return errorWith(NSURLErrorDomain, -1005, "The network connection was lost.");
}

} // namespace

void quietFFmpegLog()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
}

ErrorOr<PCM, rt::Ref<NSError>> decodeAudio(const std::string& pathOrURL, uint32_t sampleRate, int channels)
{
    PCM pcm;
    pcm.channels = channels;
    auto decoded = decodeAudio(pathOrURL, sampleRate, channels, [&](const int16_t* samples, size_t frames) {
        pcm.samples.insert(pcm.samples.end(), samples, samples + frames * size_t(channels));
    });
    if (!decoded.ok())
        return decoded.error();
    pcm.sampleRate = decoded.value().sampleRate;
    return pcm;
}

ErrorOr<Decoded, rt::Ref<NSError>> decodeAudio(const std::string& pathOrURL, uint32_t sampleRate,
    int channels, const std::function<void(const int16_t* samples, size_t frames)>& consume)
{
    quietFFmpegLog();
    if (sampleRate > 768000 || channels < 1 || channels > 8)
        return errorWith(AVFoundationErrorDomain, AVErrorUnknown, "Unsupported output format");
    bool web = isWebURL(pathOrURL);
    AVDictionary* options = nullptr;
    std::string input;
    if (web) {
        std::string host = hostOf(pathOrURL);
        addrinfo* found = nullptr;
        if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, nullptr, &found) != 0)
            return errorWith(NSURLErrorDomain, NSURLErrorCannotFindHost,
                "A server with the specified hostname could not be found.");
        ::freeaddrinfo(found);
        av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls", 0);
        input = pathOrURL;
    } else {
        struct stat info { };
        if (::stat(pathOrURL.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return errorWith(NSURLErrorDomain, NSURLErrorFileDoesNotExist,
                "The requested URL was not found on this server.");
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        // The "file:" prefix keeps a name such as "a:b.mp3" from being read as another protocol.
        input = "file:" + pathOrURL;
    }
    av_dict_set(&options, "format_whitelist", kAudioContainers, 0);
    AVFormatContext* raw = nullptr;
    int opened = avformat_open_input(&raw, input.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return web ? networkError(opened) : notAudio();
    ffmpeg::Input format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return notAudio();
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return notAudio();
    ffmpeg::Codec decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return notAudio();

    Decoded decoded;
    if (sampleRate == 0)
        sampleRate = uint32_t(std::max(decoder->sample_rate, 1));
    decoded.sampleRate = sampleRate;
    std::vector<int16_t> buffer;
    ffmpeg::Resampler swr;
    ffmpeg::Frame frame(av_frame_alloc());
    ffmpeg::Packet packet(av_packet_alloc());
    bool failed = false;

    auto convert = [&](const AVFrame* in) -> bool {
        if (!swr) {
            AVChannelLayout outLayout {};
            av_channel_layout_default(&outLayout, channels);
            AVChannelLayout inLayout {};
            if (in->ch_layout.nb_channels > 0)
                av_channel_layout_copy(&inLayout, &in->ch_layout);
            else
                av_channel_layout_default(&inLayout, decoder->ch_layout.nb_channels);
            SwrContext* made = nullptr;
            int ok = swr_alloc_set_opts2(&made, &outLayout, AV_SAMPLE_FMT_S16, int(sampleRate), &inLayout,
                AVSampleFormat(in->format), in->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&outLayout);
            av_channel_layout_uninit(&inLayout);
            swr.reset(made);
            if (ok < 0 || swr_init(made) < 0)
                return false;
        }
        int capacity = swr_get_out_samples(swr.get(), in ? in->nb_samples : 0);
        if (capacity < 0)
            return false;
        buffer.resize(size_t(capacity + 1) * size_t(channels));
        uint8_t* out[] = { reinterpret_cast<uint8_t*>(buffer.data()) };
        int got = swr_convert(swr.get(), out, capacity + 1,
            in ? const_cast<const uint8_t**>(in->extended_data) : nullptr, in ? in->nb_samples : 0);
        if (got < 0)
            return false;
        if (got > 0)
            consume(buffer.data(), size_t(got));
        decoded.frames += uint64_t(got);
        return true;
    };
    auto drain = [&]() -> bool {
        for (;;) {
            int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            bool ok = convert(frame.get());
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
    };
    for (;;) {
        int read = av_read_frame(format.get(), packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0) {
            failed = true;
            break;
        }
        if (packet->stream_index == stream) {
            // A damaged packet is skipped, as a player would.
            avcodec_send_packet(decoder.get(), packet.get());
            if (!drain())
                failed = true;
        }
        av_packet_unref(packet.get());
        if (failed)
            break;
    }
    avcodec_send_packet(decoder.get(), nullptr);
    if (!failed && !drain())
        failed = true;
    if (swr && !convert(nullptr))
        failed = true;
    if (failed && decoded.frames == 0)
        return web ? networkError(AVERROR(EIO)) : notAudio();
    return decoded;
}

// ---- TrackDecoder

struct TrackDecoder::State {
    avprobe::FormatContext format;
    ffmpeg::Codec decoder;
    ffmpeg::Resampler swr;
    ffmpeg::Frame frame { av_frame_alloc() };
    ffmpeg::Packet packet { av_packet_alloc() };
    int stream { -1 };
    uint32_t sampleRate { 0 };
    int channels { 0 };
    // Output frames before this position (in output frames of the track's time) are dropped.
    int64_t dropBefore { 0 };
    // The position of the next output frame; unknown until the first decoded frame tells.
    std::optional<int64_t> position;
    bool inputEnded { false };
    bool finished { false };
    std::vector<float> converted;

    bool makeResampler(const AVFrame& in)
    {
        AVChannelLayout outLayout {};
        av_channel_layout_default(&outLayout, channels);
        AVChannelLayout inLayout {};
        if (in.ch_layout.nb_channels > 0)
            av_channel_layout_copy(&inLayout, &in.ch_layout);
        else
            av_channel_layout_default(&inLayout, std::max(decoder->ch_layout.nb_channels, 1));
        SwrContext* made = nullptr;
        int ok = swr_alloc_set_opts2(&made, &outLayout, AV_SAMPLE_FMT_FLT, int(sampleRate), &inLayout,
            AVSampleFormat(in.format), in.sample_rate, 0, nullptr);
        bool mono = inLayout.nb_channels == 1;
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&inLayout);
        swr.reset(made);
        if (ok < 0)
            return false;
        // A mono source is heard the same in every channel, at its own level: the resampler's own
        // choice would spread it as a centre channel, 3 dB down on each side.
        if (mono && channels > 1) {
            std::vector<double> everywhere(size_t(channels), 1.0);
            if (swr_set_matrix(made, everywhere.data(), 1) < 0)
                return false;
        }
        return swr_init(made) >= 0;
    }

    // Converts one decoded frame (or the resampler's rest, for nothing) and appends what is at or
    // after the drop point.
    bool convert(const AVFrame* in, std::vector<float>& out)
    {
        if (in && !position) {
            int64_t pts = in->best_effort_timestamp;
            const AVRational base = format->streams[stream]->time_base;
            position = pts == AV_NOPTS_VALUE ? dropBefore
                                             : av_rescale_q(pts, base, AVRational { 1, int(sampleRate) });
        }
        if (in && !swr && !makeResampler(*in))
            return false;
        if (!swr)
            return true;
        int capacity = swr_get_out_samples(swr.get(), in ? in->nb_samples : 0);
        if (capacity < 0)
            return false;
        converted.resize(size_t(capacity + 1) * size_t(channels));
        uint8_t* planes[] = { reinterpret_cast<uint8_t*>(converted.data()) };
        int got = swr_convert(swr.get(), planes, capacity + 1,
            in ? const_cast<const uint8_t**>(in->extended_data) : nullptr, in ? in->nb_samples : 0);
        if (got < 0)
            return false;
        int64_t start = position.value_or(dropBefore);
        int64_t skip = std::clamp<int64_t>(dropBefore - start, 0, got);
        out.insert(
            out.end(), converted.begin() + skip * channels, converted.begin() + int64_t(got) * channels);
        position = start + got;
        return true;
    }
};

TrackDecoder::TrackDecoder()
    : m_state(std::make_unique<State>())
{
}

TrackDecoder::~TrackDecoder() = default;

std::unique_ptr<TrackDecoder> TrackDecoder::open(
    const std::string& path, int trackID, uint32_t sampleRate, int channels, rt::Ref<NSError>* error)
{
    quietFFmpegLog();
    if (sampleRate == 0 || sampleRate > 768000 || channels < 1 || channels > 8) {
        setError(error, errorWith(AVFoundationErrorDomain, AVErrorUnknown, "Unsupported output format"));
        return nullptr;
    }
    avprobe::FormatContext format = avprobe::openLocalFile(path, error);
    if (!format)
        return nullptr;
    int stream = avprobe::streamIndexOfTrackID(*format, trackID);
    const AVCodec* codec = nullptr;
    if (stream >= 0 && format->streams[stream]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    ffmpeg::Codec decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        setError(error, notAudio());
        return nullptr;
    }
    std::unique_ptr<TrackDecoder> made(new TrackDecoder);
    State& state = *made->m_state;
    state.format = std::move(format);
    state.decoder = std::move(decoder);
    state.stream = stream;
    state.sampleRate = sampleRate;
    state.channels = channels;
    // Streams are read from their start: other tracks' packets are not wanted.
    for (unsigned i = 0; i < state.format->nb_streams; ++i) {
        if (int(i) != stream)
            state.format->streams[i]->discard = AVDISCARD_ALL;
    }
    return made;
}

void TrackDecoder::seek(double seconds)
{
    State& state = *m_state;
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    seconds = std::min(seconds, 1e9);
    const AVRational base = state.format->streams[state.stream]->time_base;
    // Compressed audio overlaps its frames: decoding starts a little earlier so that the first
    // samples kept are whole.
    double preroll = std::max(0.0, seconds - 0.2);
    int64_t target = av_rescale_q(int64_t(std::llround(preroll * 1e6)), AV_TIME_BASE_Q, base);
    av_seek_frame(state.format.get(), state.stream, target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(state.decoder.get());
    state.swr.reset();
    state.dropBefore = int64_t(std::llround(seconds * state.sampleRate));
    state.position.reset();
    state.inputEnded = false;
    state.finished = false;
}

bool TrackDecoder::read(std::vector<float>& out)
{
    State& state = *m_state;
    while (!state.finished) {
        int got = avcodec_receive_frame(state.decoder.get(), state.frame.get());
        if (got == 0) {
            bool ok = state.convert(state.frame.get(), out);
            av_frame_unref(state.frame.get());
            if (!ok) {
                state.finished = true;
                return false;
            }
            return true;
        }
        if (got == AVERROR_EOF || (got < 0 && got != AVERROR(EAGAIN))) {
            // The resampler's rest, then the end.
            state.convert(nullptr, out);
            state.finished = true;
            return true;
        }
        if (state.inputEnded) {
            avcodec_send_packet(state.decoder.get(), nullptr);
            continue;
        }
        int read = av_read_frame(state.format.get(), state.packet.get());
        if (read < 0) {
            state.inputEnded = true;
            avcodec_send_packet(state.decoder.get(), nullptr);
            continue;
        }
        if (state.packet->stream_index == state.stream)
            avcodec_send_packet(state.decoder.get(), state.packet.get()); // a damaged packet is skipped
        av_packet_unref(state.packet.get());
    }
    return false;
}

// ---- TempoFilter

struct FreeGraph {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};

struct TempoFilter::State {
    std::unique_ptr<AVFilterGraph, FreeGraph> graph;
    AVFilterContext* source { nullptr };
    AVFilterContext* sink { nullptr };
    ffmpeg::Frame frame { av_frame_alloc() };
    uint32_t sampleRate { 0 };
    int channels { 0 };
    int64_t pts { 0 };

    bool drain(std::vector<float>& out)
    {
        for (;;) {
            int got = av_buffersink_get_frame(sink, frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            const float* data = reinterpret_cast<const float*>(frame->data[0]);
            out.insert(out.end(), data, data + size_t(frame->nb_samples) * size_t(channels));
            av_frame_unref(frame.get());
        }
    }
};

TempoFilter::TempoFilter()
    : m_state(std::make_unique<State>())
{
}

TempoFilter::~TempoFilter() = default;

std::unique_ptr<TempoFilter> TempoFilter::create(double tempo, uint32_t sampleRate, int channels)
{
    if (!std::isfinite(tempo) || tempo < 1 / kMaximumTempo || tempo > kMaximumTempo || sampleRate == 0
        || channels < 1 || channels > 8)
        return nullptr;
    std::unique_ptr<TempoFilter> made(new TempoFilter);
    State& state = *made->m_state;
    state.sampleRate = sampleRate;
    state.channels = channels;
    state.graph.reset(avfilter_graph_alloc());
    if (!state.graph)
        return nullptr;
    AVChannelLayout layout {};
    av_channel_layout_default(&layout, channels);
    char layoutName[64] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    av_channel_layout_uninit(&layout);
    std::string sourceArguments = "time_base=1/" + std::to_string(sampleRate)
        + ":sample_rate=" + std::to_string(sampleRate) + ":sample_fmt=flt:channel_layout=" + layoutName;
    if (avfilter_graph_create_filter(&state.source, avfilter_get_by_name("abuffer"), "in",
            sourceArguments.c_str(), nullptr, state.graph.get())
            < 0
        || avfilter_graph_create_filter(
               &state.sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, state.graph.get())
            < 0)
        return nullptr;
    // One stage handles 0.5 to 2 with the best quality; further factors are made of several.
    AVFilterContext* previous = state.source;
    double left = tempo;
    for (int stage = 0; stage < 16; ++stage) {
        double factor = std::clamp(left, 0.5, 2.0);
        AVFilterContext* atempo = nullptr;
        std::string arguments = "tempo=" + std::to_string(factor);
        if (avfilter_graph_create_filter(&atempo, avfilter_get_by_name("atempo"),
                ("tempo" + std::to_string(stage)).c_str(), arguments.c_str(), nullptr, state.graph.get())
                < 0
            || avfilter_link(previous, 0, atempo, 0) < 0)
            return nullptr;
        previous = atempo;
        left /= factor;
        if (std::fabs(left - 1) < 1e-9)
            break;
    }
    if (avfilter_link(previous, 0, state.sink, 0) < 0
        || avfilter_graph_config(state.graph.get(), nullptr) < 0)
        return nullptr;
    return made;
}

bool TempoFilter::process(const float* samples, size_t frames, std::vector<float>& out)
{
    State& state = *m_state;
    if (frames == 0)
        return true;
    ffmpeg::Frame input(av_frame_alloc());
    input->format = AV_SAMPLE_FMT_FLT;
    input->sample_rate = int(state.sampleRate);
    av_channel_layout_default(&input->ch_layout, state.channels);
    input->nb_samples = int(frames);
    input->pts = state.pts;
    if (av_frame_get_buffer(input.get(), 0) < 0)
        return false;
    std::memcpy(input->data[0], samples, frames * size_t(state.channels) * sizeof(float));
    state.pts += int64_t(frames);
    if (av_buffersrc_add_frame(state.source, input.get()) < 0)
        return false;
    return state.drain(out);
}

bool TempoFilter::finish(std::vector<float>& out)
{
    State& state = *m_state;
    if (av_buffersrc_add_frame(state.source, nullptr) < 0)
        return false;
    return state.drain(out);
}

} // namespace avaudio
