#include "platform/kivbase/JZVideoInfoModel.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/FFmpegHandles.h"
#include "platform/avfoundation/MediaProbe.h"
#include "platform/avfoundation/MovieEncoder.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/PTPathUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int64_t kAudioBitRate = 128'000;

using ffmpeg::Codec;
using ffmpeg::Frame;
using ffmpeg::Packet;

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
        return Error { ffmpeg::errorText("cannot open the decoder", failed) };
    return context;
}

// One transcode from an opened input to a new MP4 file: decoded here, encoded by the media
// layer's movie encoder.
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
                return Error { ffmpeg::errorText("cannot read the source", read) };
            if (packet->stream_index == m_videoIndex)
                TRY(decode(m_videoDecoder.get(), packet.get(), Kind::Video));
            else if (packet->stream_index == m_audioIndex)
                TRY(decode(m_audioDecoder.get(), packet.get(), Kind::Audio));
            av_packet_unref(packet.get());
        }
        TRY(decode(m_videoDecoder.get(), nullptr, Kind::Video));
        if (m_audioDecoder)
            TRY(decode(m_audioDecoder.get(), nullptr, Kind::Audio));
        if (m_encoder->videoFrameCount() == 0)
            return Error { "no frame of the video could be decoded" };
        return m_encoder->finish();
    }

private:
    enum class Kind : uint8_t { Video, Audio };

    ErrorOr<void> openInput()
    {
        if (int failed = avformat_find_stream_info(m_input, nullptr); failed < 0)
            return Error { ffmpeg::errorText("cannot read the source's streams", failed) };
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
        av::MovieEncoderSettings settings;
        settings.path = path;
        settings.container = av::MovieContainer::MPEG4;
        // The index goes to the front once everything is written.
        settings.fastStart = true;
        av::MovieVideoSettings video;
        video.width = m_settings.width > 0 ? m_settings.width : m_videoDecoder->width;
        video.height = m_settings.height > 0 ? m_settings.height : m_videoDecoder->height;
        int rate = m_settings.frameRate > 0 ? m_settings.frameRate : 30;
        video.expectedFrameRate = rate;
        // One tick a frame of the new rate: each decoded frame lands on its own tick or is dropped.
        video.timeScale = rate;
        video.averageBitRate = m_settings.bitRate > 0 ? m_settings.bitRate : 1'500'000;
        video.sampleAspectNum = m_videoDecoder->sample_aspect_ratio.num;
        video.sampleAspectDen = m_videoDecoder->sample_aspect_ratio.den;
        video.transform = avprobe::displayTransformOf(*m_input->streams[m_videoIndex]);
        settings.video = video;
        if (m_audioDecoder) {
            av::MovieAudioSettings audio;
            audio.sampleRate = m_audioDecoder->sample_rate;
            audio.channels = std::min(2, m_audioDecoder->ch_layout.nb_channels);
            audio.bitRate = kAudioBitRate;
            settings.audio = audio;
        }
        m_encoder = TRY(av::MovieEncoder::create(settings));
        return {};
    }

    ErrorOr<void> decode(AVCodecContext* decoder, const AVPacket* packet, Kind kind)
    {
        int sent = avcodec_send_packet(decoder, packet);
        // A damaged packet is skipped, as players do; the decoder goes on with the next.
        if (sent < 0 && sent != AVERROR_EOF && sent != AVERROR_INVALIDDATA)
            return Error { ffmpeg::errorText("cannot decode the source", sent) };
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
                return Error { ffmpeg::errorText("cannot decode the source", received) };
            if (kind == Kind::Video)
                TRY(takeVideoFrame(frame.get()));
            else
                TRY(m_encoder->appendAudioFrame(*frame));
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
        return m_encoder->appendVideoFrame(*frame, pts - m_firstPts, sourceBase.num, sourceBase.den);
    }

    AVFormatContext* m_input { nullptr };
    JZVideoCompressSettings m_settings;
    int m_videoIndex { -1 };
    int m_audioIndex { -1 };
    Codec m_videoDecoder;
    Codec m_audioDecoder;
    std::unique_ptr<av::MovieEncoder> m_encoder;
    int64_t m_firstPts { AV_NOPTS_VALUE };
    int64_t m_lastSourcePts { AV_NOPTS_VALUE };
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
        return Error { ffmpeg::errorText("cannot open " + sourcePath, failed) };
    ffmpeg::Input input(opened);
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
