#include "platform/avfoundation/AVAudioRecorder.h"

#include "platform/avfoundation/AudioDecode.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Timer.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace avrecord {

// One kind of recording file. Calls come one at a time (under the recorder's lock).
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool open(const std::string& path, uint32_t rate, int channels) = 0;
    virtual bool write(const int16_t* samples, size_t frames) = 0;
    // Completes the file and closes it; false when that failed.
    virtual bool finish() = 0;
};

namespace {

void put16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}
void put32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}
void putBE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}
void putBE64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (56 - 8 * i));
}

class FileSink : public Sink {
public:
    ~FileSink() override
    {
        if (m_file)
            std::fclose(m_file);
    }
    bool open(const std::string& path, uint32_t rate, int channels) override
    {
        m_rate = rate;
        m_channels = channels;
        // A recording file is made or emptied, never reached through a link at its name.
        m_file = paths::fopenWithoutFollowing(path, "wb");
        if (!m_file)
            return false;
        auto header = this->header(UINT64_MAX);
        return std::fwrite(header.data(), 1, header.size(), m_file) == header.size()
            && std::fflush(m_file) == 0;
    }
    bool write(const int16_t* samples, size_t frames) override
    {
        size_t bytes = frames * size_t(m_channels) * 2;
        m_dataBytes += bytes;
        // Flushed at once: a reader follows the file while it grows.
        return std::fwrite(samples, 1, bytes, m_file) == bytes && std::fflush(m_file) == 0;
    }
    bool finish() override
    {
        if (!m_file)
            return false;
        auto header = this->header(m_dataBytes);
        bool ok = std::fseek(m_file, 0, SEEK_SET) == 0
            && std::fwrite(header.data(), 1, header.size(), m_file) == header.size();
        ok = std::fclose(m_file) == 0 && ok;
        m_file = nullptr;
        return ok;
    }

protected:
    // The header for this many bytes of samples (UINT64_MAX: not known yet).
    virtual std::vector<uint8_t> header(uint64_t dataBytes) const = 0;
    uint32_t m_rate { 0 };
    int m_channels { 0 };

private:
    std::FILE* m_file { nullptr };
    uint64_t m_dataBytes { 0 };
};

class WavSink final : public FileSink {
    std::vector<uint8_t> header(uint64_t dataBytes) const override
    {
        uint32_t data = dataBytes > UINT32_MAX - 36 ? 0 : uint32_t(dataBytes);
        std::vector<uint8_t> h(44);
        std::memcpy(&h[0], "RIFF", 4);
        put32(&h[4], 36 + data);
        std::memcpy(&h[8], "WAVE", 4);
        std::memcpy(&h[12], "fmt ", 4);
        put32(&h[16], 16);
        put16(&h[20], 1);
        put16(&h[22], uint16_t(m_channels));
        put32(&h[24], m_rate);
        put32(&h[28], m_rate * uint32_t(m_channels) * 2);
        put16(&h[32], uint16_t(m_channels * 2));
        put16(&h[34], 16);
        std::memcpy(&h[36], "data", 4);
        put32(&h[40], data);
        return h;
    }
};

class CafSink final : public FileSink {
    std::vector<uint8_t> header(uint64_t dataBytes) const override
    {
        std::vector<uint8_t> h(size_t(AVAudioRecorder::kCAFDataOffset), 0);
        uint8_t* p = h.data();
        std::memcpy(p, "caff", 4);
        p[4] = 0, p[5] = 1; // version 1, flags 0
        p += 8;
        std::memcpy(p, "desc", 4);
        putBE64(p + 4, 32);
        putBE64(p + 12, std::bit_cast<uint64_t>(double(m_rate)));
        putBE32(p + 20, kAudioFormatLinearPCM);
        putBE32(p + 24, 2); // little-endian integers
        putBE32(p + 28, uint32_t(m_channels * 2));
        putBE32(p + 32, 1);
        putBE32(p + 36, uint32_t(m_channels));
        putBE32(p + 40, 16);
        p += 44;
        // A free chunk pads the header so that the samples begin at kCAFDataOffset.
        constexpr long kDataHeader = 12 + 4;
        long freeBody = AVAudioRecorder::kCAFDataOffset - kDataHeader - (p - h.data()) - 12;
        std::memcpy(p, "free", 4);
        putBE64(p + 4, uint64_t(freeBody));
        p += 12 + freeBody;
        std::memcpy(p, "data", 4);
        putBE64(p + 4, dataBytes == UINT64_MAX ? UINT64_MAX : dataBytes + 4);
        // The edit count (4 bytes of zero) follows.
        return h;
    }
};

class AacSink final : public Sink {
public:
    ~AacSink() override { close(); }
    bool open(const std::string& path, uint32_t rate, int channels) override
    {
        avaudio::quietFFmpegLog();
        m_channels = channels;
        if (avformat_alloc_output_context2(&m_format, nullptr, "adts", nullptr) < 0)
            return false;
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec || !(m_encoder = avcodec_alloc_context3(codec)))
            return false;
        m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_encoder->sample_rate = int(rate);
        av_channel_layout_default(&m_encoder->ch_layout, channels);
        m_encoder->bit_rate = 64000 * channels;
        m_encoder->time_base = { 1, int(rate) };
        if (avcodec_open2(m_encoder, codec, nullptr) < 0)
            return false;
        AVStream* stream = avformat_new_stream(m_format, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, m_encoder) < 0)
            return false;
        stream->time_base = m_encoder->time_base;
        // Opened here, not by FFmpeg, so that it is never reached through a link at its name.
        m_fd = paths::openWithoutFollowing(path, O_WRONLY | O_CREAT | O_TRUNC);
        if (m_fd < 0)
            return false;
        constexpr int kBufferSize = 32 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        if (!buffer)
            return false;
        m_format->pb
            = avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &AacSink::writePacket, nullptr);
        if (!m_format->pb) {
            av_free(buffer);
            return false;
        }
        if (avformat_write_header(m_format, nullptr) < 0)
            return false;
        m_headerWritten = true;
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        return m_frame && m_packet;
    }
    bool write(const int16_t* samples, size_t frames) override
    {
        m_pending.insert(m_pending.end(), samples, samples + frames * size_t(m_channels));
        size_t frameSize = size_t(m_encoder->frame_size);
        size_t used = 0;
        bool ok = true;
        while (ok && m_pending.size() - used >= frameSize * size_t(m_channels)) {
            ok = encode(m_pending.data() + used, frameSize);
            used += frameSize * size_t(m_channels);
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(used));
        return ok;
    }
    bool finish() override
    {
        if (!m_headerWritten) {
            close();
            return false;
        }
        bool ok = true;
        if (!m_pending.empty())
            ok = encode(m_pending.data(), m_pending.size() / size_t(m_channels));
        m_pending.clear();
        ok = avcodec_send_frame(m_encoder, nullptr) >= 0 && drain() && ok;
        ok = av_write_trailer(m_format) >= 0 && ok;
        m_headerWritten = false;
        return close() && ok;
    }

private:
    static int writePacket(void* opaque, uint8_t* data, int size)
    {
        auto* self = static_cast<AacSink*>(opaque);
        for (int written = 0; written < size;) {
            ssize_t step = ::write(self->m_fd, data + written, size_t(size - written));
            if (step < 0 && errno == EINTR)
                continue;
            if (step <= 0)
                return AVERROR(EIO);
            written += int(step);
        }
        return size;
    }
    bool encode(const int16_t* samples, size_t frames)
    {
        av_frame_unref(m_frame);
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->nb_samples = int(frames);
        m_frame->sample_rate = m_encoder->sample_rate;
        av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout);
        if (av_frame_get_buffer(m_frame, 0) < 0)
            return false;
        for (int c = 0; c < m_channels; ++c) {
            float* plane = reinterpret_cast<float*>(m_frame->extended_data[c]);
            for (size_t i = 0; i < frames; ++i)
                plane[i] = float(samples[i * size_t(m_channels) + size_t(c)]) / 32768.0f;
        }
        m_frame->pts = m_pts;
        m_pts += int64_t(frames);
        return avcodec_send_frame(m_encoder, m_frame) >= 0 && drain();
    }
    bool drain()
    {
        for (;;) {
            int got = avcodec_receive_packet(m_encoder, m_packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            m_packet->stream_index = 0;
            av_packet_rescale_ts(m_packet, m_encoder->time_base, m_format->streams[0]->time_base);
            if (av_write_frame(m_format, m_packet) < 0)
                return false;
        }
    }
    // False when what was buffered could not be written out.
    bool close()
    {
        if (m_format && m_headerWritten)
            av_write_trailer(m_format);
        m_headerWritten = false;
        bool closed = true;
        if (m_format && m_format->pb) {
            avio_flush(m_format->pb);
            closed = m_format->pb->error >= 0;
            av_freep(&m_format->pb->buffer);
            avio_context_free(&m_format->pb);
        }
        if (m_fd >= 0)
            closed = ::close(std::exchange(m_fd, -1)) == 0 && closed;
        avformat_free_context(m_format);
        m_format = nullptr;
        avcodec_free_context(&m_encoder);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        return closed;
    }

    int m_channels { 0 };
    int m_fd { -1 };
    AVFormatContext* m_format { nullptr };
    AVCodecContext* m_encoder { nullptr };
    AVFrame* m_frame { nullptr };
    AVPacket* m_packet { nullptr };
    bool m_headerWritten { false };
    int64_t m_pts { 0 };
    std::vector<int16_t> m_pending;
};

// OSStatus 'fmt?': the platform's answer to a format it cannot record.
constexpr long kFormatUnsupported = 1718449215;

std::string lowerExtension(const std::string& path)
{
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    for (auto& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

double numberIn(const NSDictionary* settings, std::string_view key, double fallback)
{
    auto number = settings ? rt::dynamicCast<NSNumber>(settings->objectForKey(key)) : nullptr;
    return number ? number->doubleValue() : fallback;
}

} // namespace

} // namespace avrecord

AVAudioRecorder::~AVAudioRecorder()
{
    if (m_timer)
        m_timer->cancel();
    std::lock_guard guard(m_lock);
    // Only a file that was made is finished.
    if (m_sink && m_timer && !m_finished)
        m_sink->finish();
}

rt::Ref<AVAudioRecorder> AVAudioRecorder::initWithURL(
    const rt::Ref<NSURL>& url, const NSDictionary* settings, rt::Ref<NSError>* error)
{
    using namespace avrecord;
    auto refuse = [&]() -> rt::Ref<AVAudioRecorder> {
        if (error)
            *error = NSError::error("NSOSStatusErrorDomain", kFormatUnsupported);
        return nullptr;
    };
    if (!url || !url->isFileURL())
        return refuse();
    double rate = numberIn(settings, AVSampleRateKey, 44100);
    double channels = numberIn(settings, AVNumberOfChannelsKey, 2);
    auto formatID = static_cast<unsigned int>(numberIn(settings, AVFormatIDKey, kAudioFormatLinearPCM));
    std::string extension = lowerExtension(url->path());
    if (!(rate >= 8000 && rate <= 192000) || (channels != 1 && channels != 2))
        return refuse();
    std::unique_ptr<Sink> sink;
    if (formatID == kAudioFormatLinearPCM) {
        if (numberIn(settings, AVLinearPCMBitDepthKey, 16) != 16
            || numberIn(settings, AVLinearPCMIsFloatKey, 0) != 0
            || numberIn(settings, AVLinearPCMIsBigEndianKey, 0) != 0)
            return refuse();
        if (extension == "wav")
            sink = std::make_unique<WavSink>();
        else if (extension == "caf")
            sink = std::make_unique<CafSink>();
    } else if (formatID == kAudioFormatMPEG4AAC && extension == "aac") {
        sink = std::make_unique<AacSink>();
    }
    if (!sink)
        return refuse();
    auto recorder = rt::make<AVAudioRecorder>();
    recorder->m_url = url;
    recorder->m_sink = std::move(sink);
    recorder->m_rate = uint32_t(std::lround(rate));
    recorder->m_channels = int(channels);
    return recorder;
}

bool AVAudioRecorder::prepareToRecord()
{
    std::lock_guard guard(m_lock);
    if (m_finished)
        return false;
    if (m_timer)
        return true;
    if (!m_sink->open(m_url->path(), m_rate, m_channels))
        return false;
    m_timer = std::make_unique<dsp::TimerSource>(dsp::Queue::global());
    rt::Weak<AVAudioRecorder> weak(this);
    m_timer->setEventHandler([weak] {
        if (auto self = weak.lock())
            self->captureUntilNow();
    });
    m_timer->setTimer(std::chrono::milliseconds(20), std::chrono::milliseconds(20));
    return true;
}

bool AVAudioRecorder::record()
{
    if (!prepareToRecord())
        return false;
    std::lock_guard guard(m_lock);
    if (m_recording)
        return true;
    m_recording = true;
    m_resumedAt = dsp::Clock::now();
    m_timer->resume();
    return true;
}

void AVAudioRecorder::pause()
{
    std::lock_guard guard(m_lock);
    if (!m_recording)
        return;
    captureTo(framesDue());
    m_recordedBefore += dsp::Clock::now() - m_resumedAt;
    m_recording = false;
}

void AVAudioRecorder::stop()
{
    std::lock_guard guard(m_lock);
    if (m_finished || !m_timer)
        return;
    if (m_recording) {
        captureTo(framesDue());
        m_recordedBefore += dsp::Clock::now() - m_resumedAt;
        m_recording = false;
    }
    m_timer->cancel();
    m_sink->finish();
    m_finished = true;
}

bool AVAudioRecorder::isRecording() const
{
    std::lock_guard guard(m_lock);
    return m_recording;
}

double AVAudioRecorder::currentTime() const
{
    std::lock_guard guard(m_lock);
    return m_rate ? double(m_framesWritten) / m_rate : 0;
}

uint64_t AVAudioRecorder::framesDue() const
{
    auto recorded
        = m_recordedBefore + (m_recording ? dsp::Clock::now() - m_resumedAt : dsp::Clock::duration(0));
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(recorded).count()) * m_rate
        / 1'000'000'000u;
}

void AVAudioRecorder::captureUntilNow()
{
    std::lock_guard guard(m_lock);
    if (m_recording && !m_finished)
        captureTo(framesDue());
}

void AVAudioRecorder::captureTo(uint64_t frames)
{
    constexpr size_t kBlock = 4096;
    std::vector<int16_t> block;
    while (m_framesWritten < frames) {
        size_t count = size_t(std::min<uint64_t>(kBlock, frames - m_framesWritten));
        block.resize(count * size_t(m_channels));
        av::Microphone::shared().read(m_rate, m_channels, m_framesWritten, block);
        if (!m_sink->write(block.data(), count))
            break;
        m_framesWritten += count;
    }
}

RT_IMPLEMENT(AVAudioRecorder)
{
    cls.method<&AVAudioRecorder::prepareToRecord>("prepareToRecord");
    cls.method<&AVAudioRecorder::record>("record");
    cls.method<&AVAudioRecorder::pause>("pause");
    cls.method<&AVAudioRecorder::stop>("stop");
    cls.method<&AVAudioRecorder::isRecording>("isRecording");
    cls.method<&AVAudioRecorder::currentTime>("currentTime");
}
