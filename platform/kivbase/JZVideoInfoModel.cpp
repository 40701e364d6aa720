#include "platform/kivbase/JZVideoInfoModel.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/MediaProbe.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/PTPathUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int64_t kAudioBitRate = 128'000;

std::string ffmpegError(std::string_view what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputCloser {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleCloser {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct ResampleCloser {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameCloser>;
using Packet = std::unique_ptr<AVPacket, PacketCloser>;

// An even side of at least 2 (4:2:0 pictures need it).
int evenSide(int side)
{
    return std::max(2, side - side % 2);
}

ErrorOr<Codec> openDecoder(const AVStream* stream)
{
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return Error { "no decoder for the stream" };
    Codec context(avcodec_alloc_context3(decoder));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return Error { "cannot set up the decoder" };
    context->pkt_timebase = stream->time_base;
    context->thread_count = 0;
    if (int failed = avcodec_open2(context.get(), decoder, nullptr); failed < 0)
        return Error { ffmpegError("cannot open the decoder", failed) };
    return context;
}

// One transcode from an opened input to a new MP4 file.
class Transcoder final {
public:
    Transcoder(AVFormatContext* input, const JZVideoCompressSettings& settings)
        : m_input { input }
        , m_settings { settings }
    {
    }

    ErrorOr<void> run(const std::string& outputPath)
    {
        TRY(openInput());
        TRY(openOutput(outputPath));
        Packet packet(av_packet_alloc());
        if (!packet)
            return Error { "out of memory" };
        for (;;) {
            int read = av_read_frame(m_input, packet.get());
            if (read == AVERROR_EOF)
                break;
            if (read < 0)
                return Error { ffmpegError("cannot read the source", read) };
            if (packet->stream_index == m_videoIndex)
                TRY(decode(m_videoDecoder.get(), packet.get(), Kind::Video));
            else if (packet->stream_index == m_audioIndex)
                TRY(decode(m_audioDecoder.get(), packet.get(), Kind::Audio));
            av_packet_unref(packet.get());
        }
        TRY(decode(m_videoDecoder.get(), nullptr, Kind::Video));
        if (m_audioDecoder) {
            TRY(decode(m_audioDecoder.get(), nullptr, Kind::Audio));
            TRY(drainAudioFifo(true));
            TRY(encode(m_audioEncoder.get(), nullptr, m_audioStream));
        }
        TRY(encode(m_videoEncoder.get(), nullptr, m_videoStream));
        if (m_videoFrames == 0)
            return Error { "no frame of the video could be decoded" };
        if (int failed = av_write_trailer(m_output.get()); failed < 0)
            return Error { ffmpegError("cannot finish the file", failed) };
        if (int failed = avio_closep(&m_output->pb); failed < 0)
            return Error { ffmpegError("cannot write the file", failed) };
        return {};
    }

private:
    enum class Kind : uint8_t { Video, Audio };

    ErrorOr<void> openInput()
    {
        if (int failed = avformat_find_stream_info(m_input, nullptr); failed < 0)
            return Error { ffmpegError("cannot read the source's streams", failed) };
        m_videoIndex = av_find_best_stream(m_input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_videoIndex < 0 || (m_input->streams[m_videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return Error { "the source has no video track" };
        m_videoDecoder = TRY(openDecoder(m_input->streams[m_videoIndex]));
        m_audioIndex = av_find_best_stream(m_input, AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);
        if (m_audioIndex >= 0) {
            auto decoder = openDecoder(m_input->streams[m_audioIndex]);
            // A video whose sound cannot be decoded is still compressed, without sound.
            if (decoder.ok() && (*decoder)->sample_rate > 0 && (*decoder)->ch_layout.nb_channels > 0)
                m_audioDecoder = decoder.releaseValue();
            else
                m_audioIndex = -1;
        }
        return {};
    }

    ErrorOr<void> openOutput(const std::string& path)
    {
        AVFormatContext* output = nullptr;
        if (avformat_alloc_output_context2(&output, nullptr, "mp4", path.c_str()) < 0 || !output)
            return Error { "cannot make an MP4 file" };
        m_output.reset(output);
        TRY(openVideoEncoder());
        if (m_audioDecoder)
            TRY(openAudioEncoder());
        if (int failed = avio_open(&m_output->pb, path.c_str(), AVIO_FLAG_WRITE); failed < 0)
            return Error { ffmpegError("cannot open the output", failed) };
        AVDictionary* options = nullptr;
        // The index goes to the front once everything is written.
        av_dict_set(&options, "movflags", "faststart", 0);
        int failed = avformat_write_header(m_output.get(), &options);
        av_dict_free(&options);
        if (failed < 0)
            return Error { ffmpegError("cannot start the file", failed) };
        return {};
    }

    ErrorOr<void> openVideoEncoder()
    {
        const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
        if (!encoder)
            return Error { "no H.264 encoder" };
        const AVStream* source = m_input->streams[m_videoIndex];
        m_videoEncoder.reset(avcodec_alloc_context3(encoder));
        if (!m_videoEncoder)
            return Error { "out of memory" };
        auto* context = m_videoEncoder.get();
        context->width = evenSide(m_settings.width > 0 ? m_settings.width : m_videoDecoder->width);
        context->height = evenSide(m_settings.height > 0 ? m_settings.height : m_videoDecoder->height);
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        int rate = m_settings.frameRate > 0 ? m_settings.frameRate : 30;
        context->time_base = { 1, rate };
        context->framerate = { rate, 1 };
        context->bit_rate = m_settings.bitRate > 0 ? m_settings.bitRate : 1'500'000;
        context->sample_aspect_ratio = m_videoDecoder->sample_aspect_ratio;
        context->thread_count = 0;
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int failed = avcodec_open2(context, encoder, nullptr); failed < 0)
            return Error { ffmpegError("cannot open the H.264 encoder", failed) };
        m_videoStream = avformat_new_stream(m_output.get(), nullptr);
        if (!m_videoStream || avcodec_parameters_from_context(m_videoStream->codecpar, context) < 0)
            return Error { "cannot add the video track" };
        m_videoStream->time_base = context->time_base;
        m_videoStream->sample_aspect_ratio = context->sample_aspect_ratio;
        // The rotation is the track's: the pictures stay as stored.
        size_t size = 0;
        if (const uint8_t* matrix = av_stream_get_side_data(source, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
            if (uint8_t* copy = av_stream_new_side_data(m_videoStream, AV_PKT_DATA_DISPLAYMATRIX, size))
                std::copy(matrix, matrix + size, copy);
        }
        m_scaledFrame.reset(av_frame_alloc());
        if (!m_scaledFrame)
            return Error { "out of memory" };
        return {};
    }

    ErrorOr<void> openAudioEncoder()
    {
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!encoder)
            return Error { "no AAC encoder" };
        m_audioEncoder.reset(avcodec_alloc_context3(encoder));
        if (!m_audioEncoder)
            return Error { "out of memory" };
        auto* context = m_audioEncoder.get();
        context->sample_rate = m_audioDecoder->sample_rate;
        av_channel_layout_default(&context->ch_layout, std::min(2, m_audioDecoder->ch_layout.nb_channels));
        context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        context->bit_rate = kAudioBitRate;
        context->time_base = { 1, context->sample_rate };
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int failed = avcodec_open2(context, encoder, nullptr); failed < 0)
            return Error { ffmpegError("cannot open the AAC encoder", failed) };
        m_audioStream = avformat_new_stream(m_output.get(), nullptr);
        if (!m_audioStream || avcodec_parameters_from_context(m_audioStream->codecpar, context) < 0)
            return Error { "cannot add the audio track" };
        m_audioStream->time_base = context->time_base;
        SwrContext* resampler = nullptr;
        if (swr_alloc_set_opts2(&resampler, &context->ch_layout, context->sample_fmt, context->sample_rate,
                &m_audioDecoder->ch_layout, m_audioDecoder->sample_fmt, m_audioDecoder->sample_rate, 0,
                nullptr)
                < 0
            || swr_init(resampler) < 0) {
            swr_free(&resampler);
            return Error { "cannot convert the sound" };
        }
        m_resampler.reset(resampler);
        m_fifo.reset(
            av_audio_fifo_alloc(context->sample_fmt, context->ch_layout.nb_channels, context->frame_size));
        if (!m_fifo)
            return Error { "out of memory" };
        return {};
    }

    ErrorOr<void> decode(AVCodecContext* decoder, const AVPacket* packet, Kind kind)
    {
        int sent = avcodec_send_packet(decoder, packet);
        // A damaged packet is skipped, as players do; the decoder goes on with the next.
        if (sent < 0 && sent != AVERROR_EOF && sent != AVERROR_INVALIDDATA)
            return Error { ffmpegError("cannot decode the source", sent) };
        Frame frame(av_frame_alloc());
        if (!frame)
            return Error { "out of memory" };
        for (;;) {
            int received = avcodec_receive_frame(decoder, frame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return {};
            if (received == AVERROR_INVALIDDATA)
                continue;
            if (received < 0)
                return Error { ffmpegError("cannot decode the source", received) };
            if (kind == Kind::Video)
                TRY(takeVideoFrame(frame.get()));
            else
                TRY(takeAudioFrame(frame.get()));
            av_frame_unref(frame.get());
        }
    }

    ErrorOr<void> takeVideoFrame(const AVFrame* frame)
    {
        int64_t pts = frame->best_effort_timestamp;
        AVRational sourceBase = m_input->streams[m_videoIndex]->time_base;
        if (pts == AV_NOPTS_VALUE) {
            pts = m_lastSourcePts == AV_NOPTS_VALUE ? 0 : m_lastSourcePts + 1;
        }
        m_lastSourcePts = pts;
        if (m_firstPts == AV_NOPTS_VALUE)
            m_firstPts = pts;
        int64_t tick = av_rescale_q_rnd(pts - m_firstPts, sourceBase, m_videoEncoder->time_base,
            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
        if (m_lastTick != AV_NOPTS_VALUE && tick <= m_lastTick)
            return {};
        m_lastTick = tick;

        TRY(prepareScaler(*frame));
        AVFrame* scaled = m_scaledFrame.get();
        av_frame_unref(scaled);
        scaled->format = AV_PIX_FMT_YUV420P;
        scaled->width = m_videoEncoder->width;
        scaled->height = m_videoEncoder->height;
        if (av_frame_get_buffer(scaled, 0) < 0)
            return Error { "out of memory" };
        if (sws_scale_frame(m_scaler.get(), scaled, frame) < 0)
            return Error { "cannot scale the pictures" };
        scaled->pts = tick;
        ++m_videoFrames;
        return encode(m_videoEncoder.get(), scaled, m_videoStream);
    }

    // A scaler for pictures like `frame`, made again when their size or format changes. It slices
    // each picture over threads, as the ffmpeg program's scale filter does: on one thread the
    // scaling alone held up the encoder.
    ErrorOr<void> prepareScaler(const AVFrame& frame)
    {
        if (m_scaler && frame.width == m_scalerWidth && frame.height == m_scalerHeight
            && frame.format == m_scalerFormat)
            return {};
        m_scaler.reset(sws_alloc_context());
        if (!m_scaler)
            return Error { "out of memory" };
        SwsContext* scaler = m_scaler.get();
        av_opt_set_int(scaler, "srcw", frame.width, 0);
        av_opt_set_int(scaler, "srch", frame.height, 0);
        av_opt_set_int(scaler, "src_format", frame.format, 0);
        av_opt_set_int(scaler, "dstw", m_videoEncoder->width, 0);
        av_opt_set_int(scaler, "dsth", m_videoEncoder->height, 0);
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(scaler, "threads", 0, 0);
        if (sws_init_context(scaler, nullptr, nullptr) < 0) {
            m_scaler.reset();
            return Error { "cannot scale the pictures" };
        }
        m_scalerWidth = frame.width;
        m_scalerHeight = frame.height;
        m_scalerFormat = frame.format;
        return {};
    }

    ErrorOr<void> takeAudioFrame(const AVFrame* frame)
    {
        int capacity = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
        if (capacity < 0)
            return Error { "cannot convert the sound" };
        Frame converted(av_frame_alloc());
        if (!converted)
            return Error { "out of memory" };
        converted->format = m_audioEncoder->sample_fmt;
        converted->sample_rate = m_audioEncoder->sample_rate;
        av_channel_layout_copy(&converted->ch_layout, &m_audioEncoder->ch_layout);
        converted->nb_samples = std::max(capacity, 1);
        if (av_frame_get_buffer(converted.get(), 0) < 0)
            return Error { "out of memory" };
        int got = swr_convert(m_resampler.get(), converted->data, converted->nb_samples,
            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0)
            return Error { "cannot convert the sound" };
        if (got > 0
            && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(converted->data), got) < got)
            return Error { "out of memory" };
        return drainAudioFifo(false);
    }

    // Encodes whole encoder frames from the sound gathered so far (and the rest at the end).
    ErrorOr<void> drainAudioFifo(bool atEnd)
    {
        int frameSize = m_audioEncoder->frame_size > 0 ? m_audioEncoder->frame_size : 1024;
        while (av_audio_fifo_size(m_fifo.get()) >= frameSize
            || (atEnd && av_audio_fifo_size(m_fifo.get()) > 0)) {
            int count = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
            Frame frame(av_frame_alloc());
            if (!frame)
                return Error { "out of memory" };
            frame->format = m_audioEncoder->sample_fmt;
            frame->sample_rate = m_audioEncoder->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &m_audioEncoder->ch_layout);
            frame->nb_samples = count;
            if (av_frame_get_buffer(frame.get(), 0) < 0)
                return Error { "out of memory" };
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), count) < count)
                return Error { "cannot convert the sound" };
            frame->pts = m_audioSamples;
            m_audioSamples += count;
            TRY(encode(m_audioEncoder.get(), frame.get(), m_audioStream));
        }
        return {};
    }

    ErrorOr<void> encode(AVCodecContext* encoder, const AVFrame* frame, AVStream* stream)
    {
        if (int failed = avcodec_send_frame(encoder, frame); failed < 0 && failed != AVERROR_EOF)
            return Error { ffmpegError("cannot encode", failed) };
        Packet packet(av_packet_alloc());
        if (!packet)
            return Error { "out of memory" };
        for (;;) {
            int received = avcodec_receive_packet(encoder, packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return {};
            if (received < 0)
                return Error { ffmpegError("cannot encode", received) };
            // Each picture lasts one tick of the new rate; the last one too, so the track's length
            // (and the rate read back from it) comes out right.
            if (packet->duration <= 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO)
                packet->duration = 1;
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (int failed = av_interleaved_write_frame(m_output.get(), packet.get()); failed < 0)
                return Error { ffmpegError("cannot write the file", failed) };
        }
    }

    AVFormatContext* m_input { nullptr };
    JZVideoCompressSettings m_settings;
    std::unique_ptr<AVFormatContext, OutputCloser> m_output;
    int m_videoIndex { -1 };
    int m_audioIndex { -1 };
    Codec m_videoDecoder;
    Codec m_audioDecoder;
    Codec m_videoEncoder;
    Codec m_audioEncoder;
    AVStream* m_videoStream { nullptr };
    AVStream* m_audioStream { nullptr };
    std::unique_ptr<SwsContext, ScaleCloser> m_scaler;
    int m_scalerWidth { 0 };
    int m_scalerHeight { 0 };
    int m_scalerFormat { -1 };
    std::unique_ptr<SwrContext, ResampleCloser> m_resampler;
    std::unique_ptr<AVAudioFifo, FifoCloser> m_fifo;
    Frame m_scaledFrame;
    int64_t m_firstPts { AV_NOPTS_VALUE };
    int64_t m_lastSourcePts { AV_NOPTS_VALUE };
    int64_t m_lastTick { AV_NOPTS_VALUE };
    int64_t m_videoFrames { 0 };
    int64_t m_audioSamples { 0 };
};

// A fresh temporary path beside `path` (made empty, exclusively), or nothing.
std::optional<std::string> temporaryBeside(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string directory
        = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    return PTPathUtil::uniqueFileNameWithPrefix(".compress-", "part.mp4", directory, PTCreateFile::Yes);
}

int integerOf(const NSNumber* number)
{
    if (!number)
        return 0;
    long long value = number->longLongValue();
    return static_cast<int>(std::clamp<long long>(value, 0, 1 << 20));
}

} // namespace

ErrorOr<uint64_t> JZVideoInfoModel::compress(
    const std::string& sourcePath, const std::string& outputPath, const JZVideoCompressSettings& settings)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    if (sourcePath.empty() || outputPath.empty() || sourcePath.find('\0') != std::string::npos
        || outputPath.find('\0') != std::string::npos)
        return Error { "no path" };
    struct stat info { };
    if (::stat(sourcePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return Error { "no file " + sourcePath };
    AVFormatContext* opened = nullptr;
    if (int failed = avformat_open_input(&opened, sourcePath.c_str(), nullptr, nullptr); failed < 0)
        return Error { ffmpegError("cannot open " + sourcePath, failed) };
    std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    auto temporary = temporaryBeside(outputPath);
    if (!temporary)
        return Error { "cannot write beside " + outputPath };
    auto outcome = Transcoder(input.get(), settings).run(*temporary);
    if (outcome.ok() && ::rename(temporary->c_str(), outputPath.c_str()) != 0)
        outcome = Error { "cannot put the file in place: " + outputPath };
    if (!outcome.ok()) {
        ::unlink(temporary->c_str());
        return outcome.error();
    }
    if (::stat(outputPath.c_str(), &info) != 0)
        return Error { "the file is gone: " + outputPath };
    return static_cast<uint64_t>(info.st_size);
}

void JZVideoInfoModel::compressVideoWithVideoUrl(const rt::Ref<NSURL>& videoUrl,
    const rt::Ref<NSString>& outputPath, const NSNumber* biteRate, const NSNumber* frameRate,
    const NSNumber* videoWidth, const NSNumber* videoHeight, Completion compressComplete)
{
    std::string source = videoUrl && videoUrl->isFileURL() ? videoUrl->path() : std::string();
    std::string output = outputPath ? outputPath->utf8() : std::string();
    JZVideoCompressSettings settings;
    if (long long rate = biteRate ? biteRate->longLongValue() : 0; rate > 0)
        settings.bitRate = rate;
    if (int fps = integerOf(frameRate); fps > 0)
        settings.frameRate = fps;
    settings.width = integerOf(videoWidth);
    settings.height = integerOf(videoHeight);
    static const dsp::Queue queue = dsp::Queue::serial("JZVideoInfoModel.compress");
    queue.async([source = std::move(source), output = std::move(output), settings,
                    complete = std::move(compressComplete)] {
        auto written = compress(source, output, settings);
        auto result = NSMutableDictionary::dictionary();
        if (written.ok()) {
            result->setObject(nsstr(output), "tempFilePath");
            result->setObject(NSNumber::numberWithLongLong(static_cast<long long>(*written)), "size");
        }
        if (complete)
            complete(result);
    });
}

long JZVideoInfoModel::orientationTypeOf(const CGAffineTransform& transform)
{
    // A turn keeps the picture's size: a scaled or sheared matrix is read by its direction alone,
    // and one between quarter turns is no turn the player can make.
    if (!std::isfinite(transform.a) || !std::isfinite(transform.b) || (transform.a == 0 && transform.b == 0))
        return JZVideoOrientationNone;
    double degrees = std::atan2(transform.b, transform.a) * 180 / M_PI;
    double quarters = std::round(degrees / 90);
    if (std::abs(degrees - quarters * 90) > 1)
        return JZVideoOrientationNone;
    switch (static_cast<int>(quarters)) {
    case 1:
        return JZVideoOrientationTurnedRight;
    case -1:
        return JZVideoOrientationTurnedLeft;
    case 2:
    case -2:
        return JZVideoOrientationUpsideDown;
    default:
        return JZVideoOrientationNone;
    }
}

rt::Ref<JZVideoInfoModel> JZVideoInfoModel::getVideoInfoByPath(const NSString* path)
{
    return path ? getVideoInfoByPath(path->utf8()) : nullptr;
}

rt::Ref<JZVideoInfoModel> JZVideoInfoModel::getVideoInfoByPath(std::string_view path)
{
    std::string local;
    if (path.starts_with("/")) {
        local = std::string(path);
    } else {
        // A file URL's text; anything else (a stream, a web address) is not read from here.
        auto url = NSURL::URLWithString(path);
        if (!url || !url->isFileURL())
            return nullptr;
        local = url->path();
    }
    if (local.empty() || local.find('\0') != std::string::npos)
        return nullptr;
    auto outcome = avprobe::probeFile(local);
    if (!outcome.probe)
        return nullptr;
    for (auto& track : outcome.probe->tracks) {
        if (track.mediaType != AVMediaTypeVideo)
            continue;
        auto info = rt::make<JZVideoInfoModel>();
        info->m_orientationType = orientationTypeOf(track.preferredTransform);
        info->m_naturalSize = track.naturalSize;
        return info;
    }
    return nullptr;
}

namespace {
rt::Ref<JZVideoInfoModel> videoInfoByPath(NSString* path)
{
    return JZVideoInfoModel::getVideoInfoByPath(path);
}
} // namespace

RT_IMPLEMENT(JZVideoInfoModel)
{
    cls.classMethod<&videoInfoByPath>("getVideoInfoByPath:");
    cls.method<&JZVideoInfoModel::orientationType>("orientationType");
    cls.method<&JZVideoInfoModel::naturalSize>("naturalSize");
}
