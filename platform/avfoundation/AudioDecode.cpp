#include "platform/avfoundation/AudioDecode.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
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

struct CloseInput {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct FreeCodec {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreeSwr {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FreeFrame {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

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
    std::unique_ptr<AVFormatContext, CloseInput> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return notAudio();
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return notAudio();
    std::unique_ptr<AVCodecContext, FreeCodec> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return notAudio();

    Decoded decoded;
    if (sampleRate == 0)
        sampleRate = uint32_t(std::max(decoder->sample_rate, 1));
    decoded.sampleRate = sampleRate;
    std::vector<int16_t> buffer;
    std::unique_ptr<SwrContext, FreeSwr> swr;
    std::unique_ptr<AVFrame, FreeFrame> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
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

} // namespace avaudio
