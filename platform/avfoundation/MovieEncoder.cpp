#include "platform/avfoundation/MovieEncoder.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVMetadataItem.h"
#include "platform/avfoundation/FFmpegHandles.h"
#include "platform/base/NSArray.h"
#include "platform/coregraphics/CVPixelBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace av {

namespace {

constexpr int kDefaultTimeScale = 90000;

struct FifoCloser {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using ffmpeg::Codec;
using ffmpeg::Frame;
using ffmpeg::Packet;

} // namespace

void storeDisplayMatrix(const CGAffineTransform& t, int32_t matrix[9])
{
    auto fixed = [](double value) {
        double scaled = std::round(value * 65536.0);
        return static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
    };
    matrix[0] = fixed(t.a);
    matrix[1] = fixed(t.b);
    matrix[2] = 0;
    matrix[3] = fixed(t.c);
    matrix[4] = fixed(t.d);
    matrix[5] = 0;
    matrix[6] = fixed(t.tx);
    matrix[7] = fixed(t.ty);
    matrix[8] = 1 << 30;
}

namespace {

bool finite(const CGAffineTransform& t)
{
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d)
        && std::isfinite(t.tx) && std::isfinite(t.ty);
}

// A metadata item's name in the file, by its common key where it has one.
std::string metadataNameOf(const AVMetadataItem& item)
{
    static constexpr std::pair<std::string_view, std::string_view> kCommon[] = {
        { AVMetadataCommonKeyTitle, "title" },
        { AVMetadataCommonKeyArtist, "artist" },
        { AVMetadataCommonKeyCreator, "artist" },
        { AVMetadataCommonKeyAuthor, "author" },
        { AVMetadataCommonKeyAlbumName, "album" },
        { AVMetadataCommonKeyDescription, "description" },
        { AVMetadataCommonKeySubject, "comment" },
        { AVMetadataCommonKeyCopyrights, "copyright" },
        { AVMetadataCommonKeyCreationDate, "date" },
        { AVMetadataCommonKeyLocation, "location" },
        { AVMetadataCommonKeyMake, "make" },
        { AVMetadataCommonKeyModel, "model" },
        { AVMetadataCommonKeySoftware, "encoder" },
        { AVMetadataCommonKeyPublisher, "publisher" },
        { AVMetadataCommonKeyLanguage, "language" },
    };
    std::string common = item.commonKey() ? item.commonKey()->utf8() : std::string();
    for (auto [key, name] : kCommon) {
        if (common == key)
            return std::string(name);
    }
    std::string key = item.key() ? item.key()->utf8() : std::string();
    // A key with a control character or '=' is no name a muxer can store.
    if (std::any_of(
            key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '='; }))
        return {};
    return key;
}

} // namespace

std::vector<std::pair<std::string, std::string>> movieMetadataOf(const NSArray* items)
{
    std::vector<std::pair<std::string, std::string>> metadata;
    if (!items)
        return metadata;
    for (size_t i = 0; i < items->count(); ++i) {
        auto item = rt::dynamicCast<AVMetadataItem>(items->objectAtIndex(i));
        if (!item)
            continue;
        auto value = item->stringValue();
        auto name = metadataNameOf(*item);
        if (value && !name.empty())
            metadata.emplace_back(std::move(name), value->utf8());
    }
    return metadata;
}

int evenMovieSide(int side)
{
    return std::max(2, side - side % 2);
}

namespace {

// A descriptor closed with its holder.
struct MovieFileDescriptor {
    MovieFileDescriptor() = default;
    MovieFileDescriptor(const MovieFileDescriptor&) = delete;
    MovieFileDescriptor& operator=(const MovieFileDescriptor&) = delete;
    ~MovieFileDescriptor() { reset(); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd { -1 };
};

// Creates the file at `path` (nothing may be there, and a link is not followed) and opens the
// output on it through the descriptor, so the muxer writes, and with faststart reads back, the
// file made here and no other that comes to stand at the name. `own` keeps the descriptor open
// for as long as the output names it.
ErrorOr<void> openNewFile(AVFormatContext& output, const std::string& path, MovieFileDescriptor& own)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return Error { std::string("cannot create the output: ") + std::strerror(errno) };
    own.reset(fd);
    std::string reached = "file:/proc/self/fd/" + std::to_string(fd);
    if (int failed = avio_open(&output.pb, reached.c_str(), AVIO_FLAG_WRITE); failed < 0) {
        ::unlink(path.c_str());
        own.reset();
        return Error { ffmpeg::errorText("cannot open the output", failed) };
    }
    av_free(output.url);
    output.url = av_strdup(reached.c_str());
    return {};
}

} // namespace

struct MovieEncoder::State {
    ffmpeg::Output output;
    // The descriptor of a file made anew, named by the output while it is written.
    MovieFileDescriptor ownFile;
    Codec video;
    Codec audio;
    AVStream* videoStream { nullptr };
    AVStream* audioStream { nullptr };
    bool fileOpened { false };
    bool headerWritten { false };
    bool finished { false };

    // Video.
    ffmpeg::Scaler scaler;
    int scalerWidth { 0 };
    int scalerHeight { 0 };
    int scalerFormat { -1 };
    int scalerRange { -1 };
    Frame scaled;
    // The scaled pictures' memory, used again once the encoder lets go of a picture: a fresh
    // allocation for every frame cost as much CPU in page faults as the scaling itself.
    struct PoolFree {
        void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
    };
    std::unique_ptr<AVBufferPool, PoolFree> pictureMemory;
    int64_t lastTick { AV_NOPTS_VALUE };
    int64_t frameTicks { 1 };
    int64_t videoFrames { 0 };

    // Audio.
    ffmpeg::Resampler resampler;
    int resamplerFormat { -1 };
    int resamplerRate { 0 };
    int resamplerChannels { 0 };
    std::unique_ptr<AVAudioFifo, FifoCloser> fifo;
    bool audioStarted { false };
    int64_t audioSamples { 0 };

    Packet packet;
};

MovieEncoder::MovieEncoder(MovieEncoderSettings settings)
    : m_settings(std::move(settings))
    , m_state(std::make_unique<State>())
{
}

MovieEncoder::~MovieEncoder()
{
    if (m_state && m_state->output && !m_state->finished)
        abandon();
}

int MovieEncoder::width() const
{
    return m_state->video ? m_state->video->width : 0;
}

int MovieEncoder::height() const
{
    return m_state->video ? m_state->video->height : 0;
}

int64_t MovieEncoder::videoFrameCount() const
{
    return m_state->videoFrames;
}

double MovieEncoder::writtenSeconds() const
{
    double seconds = 0;
    if (m_state->video && m_state->lastTick != AV_NOPTS_VALUE)
        seconds = static_cast<double>(m_state->lastTick + m_state->frameTicks)
            * av_q2d(m_state->video->time_base);
    if (m_state->audio && m_state->audioStarted) {
        int64_t pending = m_state->fifo ? av_audio_fifo_size(m_state->fifo.get()) : 0;
        seconds = std::max(
            seconds, static_cast<double>(m_state->audioSamples + pending) / m_state->audio->sample_rate);
    }
    return seconds;
}

ErrorOr<std::unique_ptr<MovieEncoder>> MovieEncoder::create(const MovieEncoderSettings& settings)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    if (settings.path.empty() || settings.path.find('\0') != std::string::npos)
        return Error { "no path" };
    if (!settings.video && !settings.audio)
        return Error { "a movie needs a track" };
    std::unique_ptr<MovieEncoder> encoder(new MovieEncoder(settings));
    State& state = *encoder->m_state;

    AVFormatContext* output = nullptr;
    const char* muxer = settings.container == MovieContainer::QuickTime ? "mov" : "mp4";
    if (avformat_alloc_output_context2(&output, nullptr, muxer, settings.path.c_str()) < 0 || !output)
        return Error { "cannot make a movie file" };
    state.output.reset(output);
    bool globalHeader = output->oformat->flags & AVFMT_GLOBALHEADER;

    if (settings.video) {
        const MovieVideoSettings& video = *settings.video;
        if (video.width <= 0 || video.height <= 0 || video.width > 16384 || video.height > 16384)
            return Error { "no size for the video track" };
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            return Error { "no H.264 encoder" };
        state.video.reset(avcodec_alloc_context3(codec));
        if (!state.video)
            return Error { "out of memory" };
        AVCodecContext* context = state.video.get();
        context->width = evenMovieSide(video.width);
        context->height = evenMovieSide(video.height);
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        int rate = video.expectedFrameRate > 0 ? std::min(video.expectedFrameRate, 1000) : 30;
        int scale = video.timeScale > 0 ? video.timeScale : kDefaultTimeScale;
        context->time_base = { 1, scale };
        context->framerate = { rate, 1 };
        state.frameTicks = std::max<int64_t>(1, scale / rate);
        if (video.averageBitRate > 0) {
            context->bit_rate = video.averageBitRate;
        } else {
            context->bit_rate = 0;
            av_opt_set_double(context->priv_data, "crf", std::clamp(video.crf, 0.0, 51.0), 0);
        }
        if (!video.profile.empty())
            av_opt_set(context->priv_data, "profile", video.profile.c_str(), 0);
        if (!video.allowFrameReordering)
            context->max_b_frames = 0;
        if (video.sampleAspectNum > 0 && video.sampleAspectDen > 0)
            context->sample_aspect_ratio = { video.sampleAspectNum, video.sampleAspectDen };
        context->thread_count = 0;
        if (globalHeader)
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int failed = avcodec_open2(context, codec, nullptr); failed < 0)
            return Error { ffmpeg::errorText("cannot open the H.264 encoder", failed) };
        state.videoStream = avformat_new_stream(output, nullptr);
        if (!state.videoStream || avcodec_parameters_from_context(state.videoStream->codecpar, context) < 0)
            return Error { "cannot add the video track" };
        state.videoStream->time_base = context->time_base;
        state.videoStream->sample_aspect_ratio = context->sample_aspect_ratio;
        if (video.transform != CGAffineTransform {} && finite(video.transform)) {
            if (auto* data
                = av_stream_new_side_data(state.videoStream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)))
                storeDisplayMatrix(video.transform, reinterpret_cast<int32_t*>(data));
        }
        state.scaled.reset(av_frame_alloc());
        int bytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, context->width, context->height, 64);
        if (bytes > 0)
            state.pictureMemory.reset(av_buffer_pool_init(static_cast<size_t>(bytes), nullptr));
        if (!state.scaled)
            return Error { "out of memory" };
    }

    if (settings.audio) {
        const MovieAudioSettings& audio = *settings.audio;
        if (audio.sampleRate < 8000 || audio.sampleRate > 192000 || audio.channels < 1 || audio.channels > 8)
            return Error { "no format for the audio track" };
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return Error { "no AAC encoder" };
        state.audio.reset(avcodec_alloc_context3(codec));
        if (!state.audio)
            return Error { "out of memory" };
        AVCodecContext* context = state.audio.get();
        context->sample_rate = audio.sampleRate;
        av_channel_layout_default(&context->ch_layout, audio.channels);
        context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        context->bit_rate = audio.bitRate > 0 ? audio.bitRate : 128'000;
        context->time_base = { 1, context->sample_rate };
        if (globalHeader)
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int failed = avcodec_open2(context, codec, nullptr); failed < 0)
            return Error { ffmpeg::errorText("cannot open the AAC encoder", failed) };
        state.audioStream = avformat_new_stream(output, nullptr);
        if (!state.audioStream || avcodec_parameters_from_context(state.audioStream->codecpar, context) < 0)
            return Error { "cannot add the audio track" };
        state.audioStream->time_base = context->time_base;
        state.fifo.reset(av_audio_fifo_alloc(
            context->sample_fmt, context->ch_layout.nb_channels, std::max(context->frame_size, 1024)));
        if (!state.fifo)
            return Error { "out of memory" };
    }

    for (auto& [key, value] : settings.metadata) {
        if (!key.empty())
            av_dict_set(&output->metadata, key.c_str(), value.c_str(), 0);
    }

    if (settings.createNew) {
        TRY(openNewFile(*output, settings.path, state.ownFile));
    } else if (int failed = avio_open(&output->pb, settings.path.c_str(), AVIO_FLAG_WRITE); failed < 0) {
        return Error { ffmpeg::errorText("cannot open the output", failed) };
    }
    state.fileOpened = true;
    AVDictionary* options = nullptr;
    if (settings.fastStart)
        av_dict_set(&options, "movflags", "faststart", 0);
    int failed = avformat_write_header(output, &options);
    av_dict_free(&options);
    if (failed < 0) {
        encoder->abandon();
        return Error { ffmpeg::errorText("cannot start the file", failed) };
    }
    state.headerWritten = true;
    state.packet.reset(av_packet_alloc());
    if (!state.packet) {
        encoder->abandon();
        return Error { "out of memory" };
    }
    return encoder;
}

namespace {

// The last picture's length where it must last longer than a frame: its pts and its ticks.
struct LastPicture {
    int64_t pts { AV_NOPTS_VALUE };
    int64_t ticks { 0 };
};

ErrorOr<void> drainPackets(AVFormatContext* output, AVCodecContext* encoder, AVStream* stream,
    AVPacket* packet, int64_t videoFrameTicks, LastPicture last = {})
{
    for (;;) {
        int received = avcodec_receive_packet(encoder, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return {};
        if (received < 0)
            return Error { ffmpeg::errorText("cannot encode", received) };
        // Each picture lasts at least one frame of the expected rate; the last one too, so the
        // track's length (and the rate read back from it) comes out right.
        if (packet->duration <= 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO)
            packet->duration = videoFrameTicks;
        if (last.pts != AV_NOPTS_VALUE && packet->pts == last.pts
            && encoder->codec_type == AVMEDIA_TYPE_VIDEO)
            packet->duration = std::max(packet->duration, last.ticks);
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (int failed = av_interleaved_write_frame(output, packet); failed < 0)
            return Error { ffmpeg::errorText("cannot write the file", failed) };
    }
}

ErrorOr<void> encodeFrame(AVFormatContext* output, AVCodecContext* encoder, AVStream* stream,
    const AVFrame* frame, AVPacket* packet, int64_t videoFrameTicks, LastPicture last = {})
{
    if (int failed = avcodec_send_frame(encoder, frame); failed < 0 && failed != AVERROR_EOF)
        return Error { ffmpeg::errorText("cannot encode", failed) };
    return drainPackets(output, encoder, stream, packet, videoFrameTicks, last);
}

} // namespace

int64_t movieVideoTick(CMTime time, int timeScale)
{
    // As appendVideoFrame places the picture.
    return av_rescale_q_rnd(time.value, { 1, time.timescale },
        { 1, timeScale > 0 ? timeScale : kDefaultTimeScale },
        static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

ErrorOr<void> MovieEncoder::appendVideoFrame(
    const AVFrame& frame, int64_t pts, int timeBaseNum, int timeBaseDen)
{
    State& state = *m_state;
    if (!state.video)
        return Error { "the movie has no video track" };
    if (state.finished || !state.headerWritten)
        return Error { "the movie is closed" };
    if (frame.width <= 0 || frame.height <= 0 || timeBaseNum <= 0 || timeBaseDen <= 0)
        return Error { "no picture" };
    if (pts < 0)
        return {};
    int64_t tick = av_rescale_q_rnd(pts, { timeBaseNum, timeBaseDen }, state.video->time_base,
        static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    if (state.lastTick != AV_NOPTS_VALUE && tick <= state.lastTick)
        return {};

    // The part of the picture that is shown: all of it, or its middle for aspect fill.
    Frame view(av_frame_alloc());
    if (!view)
        return Error { "out of memory" };
    view->format = frame.format;
    view->width = frame.width;
    view->height = frame.height;
    view->color_range = frame.color_range;
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS; ++plane) {
        view->data[plane] = frame.data[plane];
        view->linesize[plane] = frame.linesize[plane];
    }
    const int width = state.video->width;
    const int height = state.video->height;
    int innerWidth = width;
    int innerHeight = height;
    const auto scaling = m_settings.video->scaling;
    const int64_t shapeSource = static_cast<int64_t>(frame.width) * height;
    const int64_t shapeTrack = static_cast<int64_t>(width) * frame.height;
    if (scaling == MovieScaling::AspectFill && shapeSource != shapeTrack) {
        if (shapeSource > shapeTrack) {
            int64_t kept = std::max<int64_t>(2, static_cast<int64_t>(frame.height) * width / height);
            int cut = static_cast<int>(frame.width - kept) / 2 & ~1;
            view->crop_left = cut;
            view->crop_right = frame.width - kept - cut;
        } else {
            int64_t kept = std::max<int64_t>(2, static_cast<int64_t>(frame.width) * height / width);
            int cut = static_cast<int>(frame.height - kept) / 2 & ~1;
            view->crop_top = cut;
            view->crop_bottom = frame.height - kept - cut;
        }
        if (av_frame_apply_cropping(view.get(), AV_FRAME_CROP_UNALIGNED) < 0)
            return Error { "cannot cut the picture" };
    } else if (scaling == MovieScaling::AspectFit && shapeSource != shapeTrack) {
        if (shapeSource > shapeTrack)
            innerHeight
                = evenMovieSide(static_cast<int>(static_cast<int64_t>(width) * frame.height / frame.width));
        else
            innerWidth
                = evenMovieSide(static_cast<int>(static_cast<int64_t>(height) * frame.width / frame.height));
        innerWidth = std::min(innerWidth, width);
        innerHeight = std::min(innerHeight, height);
    }

    // A scaler for pictures like `frame`, made again when their size, format or range changes. It
    // slices each picture over threads, as the ffmpeg program's scale filter does: on one thread
    // the scaling alone held up the encoder.
    int range = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    if (!state.scaler || frame.width != state.scalerWidth || frame.height != state.scalerHeight
        || frame.format != state.scalerFormat || range != state.scalerRange) {
        state.scaler.reset(sws_alloc_context());
        if (!state.scaler)
            return Error { "out of memory" };
        SwsContext* scaler = state.scaler.get();
        av_opt_set_int(scaler, "srcw", view->width, 0);
        av_opt_set_int(scaler, "srch", view->height, 0);
        av_opt_set_int(scaler, "src_format", frame.format, 0);
        av_opt_set_int(scaler, "src_range", range, 0);
        av_opt_set_int(scaler, "dstw", innerWidth, 0);
        av_opt_set_int(scaler, "dsth", innerHeight, 0);
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(scaler, "dst_range", 0, 0);
        av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(scaler, "threads", 0, 0);
        if (sws_init_context(scaler, nullptr, nullptr) < 0) {
            state.scaler.reset();
            return Error { "cannot scale the pictures" };
        }
        state.scalerWidth = frame.width;
        state.scalerHeight = frame.height;
        state.scalerFormat = frame.format;
        state.scalerRange = range;
    }
    AVFrame* scaled = state.scaled.get();
    av_frame_unref(scaled);
    scaled->format = AV_PIX_FMT_YUV420P;
    scaled->width = width;
    scaled->height = height;
    scaled->buf[0] = state.pictureMemory ? av_buffer_pool_get(state.pictureMemory.get()) : nullptr;
    if (!scaled->buf[0]
        || av_image_fill_arrays(
               scaled->data, scaled->linesize, scaled->buf[0]->data, AV_PIX_FMT_YUV420P, width, height, 64)
            < 0)
        return Error { "out of memory" };
    scaled->extended_data = scaled->data;
    if (innerWidth == width && innerHeight == height) {
        if (sws_scale_frame(state.scaler.get(), scaled, view.get()) < 0)
            return Error { "cannot scale the pictures" };
    } else {
        // Black bars, the picture between them.
        for (int y = 0; y < height; ++y)
            std::memset(scaled->data[0] + static_cast<ptrdiff_t>(y) * scaled->linesize[0], 16, width);
        for (int plane = 1; plane < 3; ++plane) {
            for (int y = 0; y < (height + 1) / 2; ++y)
                std::memset(scaled->data[plane] + static_cast<ptrdiff_t>(y) * scaled->linesize[plane], 128,
                    (width + 1) / 2);
        }
        int left = (width - innerWidth) / 2 & ~1;
        int top = (height - innerHeight) / 2 & ~1;
        Frame inner(av_frame_alloc());
        if (!inner)
            return Error { "out of memory" };
        inner->format = AV_PIX_FMT_YUV420P;
        inner->width = innerWidth;
        inner->height = innerHeight;
        inner->buf[0] = av_buffer_ref(scaled->buf[0]);
        if (!inner->buf[0])
            return Error { "out of memory" };
        inner->data[0] = scaled->data[0] + static_cast<ptrdiff_t>(top) * scaled->linesize[0] + left;
        for (int plane = 1; plane < 3; ++plane)
            inner->data[plane]
                = scaled->data[plane] + static_cast<ptrdiff_t>(top / 2) * scaled->linesize[plane] + left / 2;
        for (int plane = 0; plane < 3; ++plane)
            inner->linesize[plane] = scaled->linesize[plane];
        if (sws_scale_frame(state.scaler.get(), inner.get(), view.get()) < 0)
            return Error { "cannot scale the pictures" };
    }
    scaled->pts = tick;
    state.lastTick = tick;
    ++state.videoFrames;
    return encodeFrame(state.output.get(), state.video.get(), state.videoStream, scaled, state.packet.get(),
        state.frameTicks);
}

ErrorOr<void> MovieEncoder::appendPixelBuffer(const CVPixelBuffer& buffer, CMTime time)
{
    if (!(time.flags & kCMTimeFlags_Valid) || time.timescale <= 0
        || (time.flags
            & (kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite)))
        return Error { "no time for the picture" };
    // The buffer's planes, read in place.
    Frame frame(av_frame_alloc());
    if (!frame)
        return Error { "out of memory" };
    frame->width = static_cast<int>(buffer.width());
    frame->height = static_cast<int>(buffer.height());
    switch (buffer.pixelFormatType()) {
    case kCVPixelFormatType_32BGRA:
        frame->format = AV_PIX_FMT_BGRA;
        frame->color_range = AVCOL_RANGE_JPEG;
        break;
    case kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
        frame->format = AV_PIX_FMT_NV12;
        frame->color_range = AVCOL_RANGE_MPEG;
        break;
    case kCVPixelFormatType_420YpCbCr8BiPlanarFullRange:
        frame->format = AV_PIX_FMT_NV12;
        frame->color_range = AVCOL_RANGE_JPEG;
        break;
    default:
        return Error { "a picture layout the encoder does not take" };
    }
    size_t planes = buffer.isPlanar() ? 2 : 1;
    for (size_t plane = 0; plane < planes; ++plane) {
        frame->data[plane] = buffer.baseAddressOfPlane(plane);
        frame->linesize[plane] = static_cast<int>(buffer.bytesPerRowOfPlane(plane));
    }
    return appendVideoFrame(*frame, time.value, 1, time.timescale);
}

namespace {

AVSampleFormat sampleFormatOf(PCMFormat format)
{
    return format == PCMFormat::S16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
}

} // namespace

ErrorOr<void> MovieEncoder::appendPCM(
    const void* samples, int frames, PCMFormat format, int sampleRate, int channels, CMTime time)
{
    if (!m_state->audio)
        return Error { "the movie has no audio track" };
    if (frames < 0 || (frames > 0 && !samples) || sampleRate < 1000 || sampleRate > 768000 || channels < 1
        || channels > 32)
        return Error { "no sound" };
    if (!m_state->audioStarted && (time.flags & kCMTimeFlags_Valid) && time.timescale > 0 && time.value > 0
        && !(time.flags
            & (kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite))) {
        // Sound that starts late starts late in the file too.
        m_state->audioSamples
            = av_rescale_q(time.value, { 1, time.timescale }, { 1, m_state->audio->sample_rate });
    }
    Frame frame(av_frame_alloc());
    if (!frame)
        return Error { "out of memory" };
    frame->format = sampleFormatOf(format);
    frame->sample_rate = sampleRate;
    av_channel_layout_default(&frame->ch_layout, channels);
    frame->nb_samples = frames;
    frame->data[0] = const_cast<uint8_t*>(static_cast<const uint8_t*>(samples));
    frame->extended_data = frame->data;
    frame->linesize[0] = frames * channels * av_get_bytes_per_sample(sampleFormatOf(format));
    auto outcome = appendAudioFrame(*frame);
    frame->data[0] = nullptr;
    return outcome;
}

ErrorOr<void> MovieEncoder::appendAudioFrame(const AVFrame& frame)
{
    State& state = *m_state;
    if (!state.audio)
        return Error { "the movie has no audio track" };
    if (state.finished || !state.headerWritten)
        return Error { "the movie is closed" };
    if (frame.sample_rate <= 0 || frame.ch_layout.nb_channels <= 0 || frame.nb_samples < 0)
        return Error { "no sound" };
    state.audioStarted = true;
    if (frame.nb_samples == 0)
        return {};
    AVCodecContext* encoder = state.audio.get();
    if (!state.resampler || frame.format != state.resamplerFormat || frame.sample_rate != state.resamplerRate
        || frame.ch_layout.nb_channels != state.resamplerChannels) {
        SwrContext* resampler = nullptr;
        if (swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                const_cast<AVChannelLayout*>(&frame.ch_layout), static_cast<AVSampleFormat>(frame.format),
                frame.sample_rate, 0, nullptr)
                < 0
            || swr_init(resampler) < 0) {
            swr_free(&resampler);
            return Error { "cannot convert the sound" };
        }
        state.resampler.reset(resampler);
        state.resamplerFormat = frame.format;
        state.resamplerRate = frame.sample_rate;
        state.resamplerChannels = frame.ch_layout.nb_channels;
    }
    int capacity = swr_get_out_samples(state.resampler.get(), frame.nb_samples);
    if (capacity < 0)
        return Error { "cannot convert the sound" };
    Frame converted(av_frame_alloc());
    if (!converted)
        return Error { "out of memory" };
    converted->format = encoder->sample_fmt;
    converted->sample_rate = encoder->sample_rate;
    av_channel_layout_copy(&converted->ch_layout, &encoder->ch_layout);
    converted->nb_samples = std::max(capacity, 1);
    if (av_frame_get_buffer(converted.get(), 0) < 0)
        return Error { "out of memory" };
    int got = swr_convert(state.resampler.get(), converted->data, converted->nb_samples,
        const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (got < 0)
        return Error { "cannot convert the sound" };
    if (got > 0
        && av_audio_fifo_write(state.fifo.get(), reinterpret_cast<void**>(converted->data), got) < got)
        return Error { "out of memory" };
    return drainAudio(false);
}

ErrorOr<void> MovieEncoder::drainAudio(bool atEnd)
{
    State& state = *m_state;
    AVCodecContext* encoder = state.audio.get();
    int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    while (av_audio_fifo_size(state.fifo.get()) >= frameSize
        || (atEnd && av_audio_fifo_size(state.fifo.get()) > 0)) {
        int count = std::min(frameSize, av_audio_fifo_size(state.fifo.get()));
        Frame frame(av_frame_alloc());
        if (!frame)
            return Error { "out of memory" };
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        frame->nb_samples = count;
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return Error { "out of memory" };
        if (av_audio_fifo_read(state.fifo.get(), reinterpret_cast<void**>(frame->data), count) < count)
            return Error { "cannot convert the sound" };
        frame->pts = state.audioSamples;
        state.audioSamples += count;
        TRY(encodeFrame(state.output.get(), encoder, state.audioStream, frame.get(), state.packet.get(), 0));
    }
    return {};
}

ErrorOr<void> MovieEncoder::finish(CMTime videoEnd)
{
    State& state = *m_state;
    if (state.finished || !state.headerWritten)
        return Error { "the movie is closed" };
    if (state.audio) {
        if (state.resampler) {
            // What the resampler still holds.
            Frame tail(av_frame_alloc());
            if (tail) {
                tail->format = state.audio->sample_fmt;
                tail->sample_rate = state.audio->sample_rate;
                av_channel_layout_copy(&tail->ch_layout, &state.audio->ch_layout);
                tail->nb_samples = 4096;
                if (av_frame_get_buffer(tail.get(), 0) >= 0) {
                    int got = swr_convert(state.resampler.get(), tail->data, tail->nb_samples, nullptr, 0);
                    if (got > 0)
                        av_audio_fifo_write(state.fifo.get(), reinterpret_cast<void**>(tail->data), got);
                }
            }
        }
        TRY(drainAudio(true));
        TRY(encodeFrame(
            state.output.get(), state.audio.get(), state.audioStream, nullptr, state.packet.get(), 0));
    }
    if (state.video) {
        LastPicture last;
        if (CMTIME_IS_NUMERIC(videoEnd) && state.lastTick != AV_NOPTS_VALUE) {
            int64_t endTick = av_rescale_q_rnd(videoEnd.value, { 1, videoEnd.timescale },
                state.video->time_base, static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
            if (endTick > state.lastTick)
                last = { state.lastTick, endTick - state.lastTick };
        }
        TRY(encodeFrame(state.output.get(), state.video.get(), state.videoStream, nullptr, state.packet.get(),
            state.frameTicks, last));
    }
    if (int failed = av_write_trailer(state.output.get()); failed < 0)
        return Error { ffmpeg::errorText("cannot finish the file", failed) };
    int closed = avio_closep(&state.output->pb);
    state.ownFile.reset();
    if (closed < 0)
        return Error { ffmpeg::errorText("cannot write the file", closed) };
    state.finished = true;
    return {};
}

void MovieEncoder::abandon()
{
    State& state = *m_state;
    if (state.output && state.output->pb)
        avio_closep(&state.output->pb);
    state.ownFile.reset();
    if (!state.finished && state.fileOpened)
        ::unlink(m_settings.path.c_str());
    state.finished = true;
    state.output.reset();
}

} // namespace av
