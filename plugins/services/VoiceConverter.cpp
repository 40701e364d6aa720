#include "plugins/services/VoiceConverter.h"

#include "platform/base/NSLog.h"
#include "platform/base/Paths.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

namespace voice {

namespace {

constexpr char kAmrMagic[] = "#!AMR\n";
constexpr size_t kAmrMagicSize = 6;
constexpr int kFrameSamples = 160;
constexpr int kFrameBytes = kFrameSamples * 2;
constexpr uint32_t kAmrRate = 8000;
constexpr size_t kWavHeaderSize = 48;
constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Bytes from the stream's position to its end; nothing for a stream that cannot seek.
std::optional<uint64_t> remainingBytes(std::FILE* in)
{
    long here = std::ftell(in);
    if (here < 0 || std::fseek(in, 0, SEEK_END) != 0)
        return std::nullopt;
    long end = std::ftell(in);
    std::fseek(in, here, SEEK_SET);
    if (end < here)
        return std::nullopt;
    return uint64_t(end - here);
}

// The 48-byte header of a mono 8000 Hz 16-bit WAV holding `frames` frames.
std::array<uint8_t, kWavHeaderSize> wavHeader(uint32_t frames)
{
    uint32_t dataBytes = frames > (UINT32_MAX - 40) / kFrameBytes ? UINT32_MAX - 40 : frames * kFrameBytes;
    std::array<uint8_t, kWavHeaderSize> h {};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], 40 + dataBytes);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 20);
    put16(&h[20], kFormatPCM);
    put16(&h[22], 1);
    put32(&h[24], kAmrRate);
    put32(&h[28], kAmrRate * 2);
    put16(&h[32], 2);
    put16(&h[34], 16);
    // 36..39: extension size and padding, both 0.
    std::memcpy(&h[40], "data", 4);
    put32(&h[44], dataBytes);
    return h;
}

struct AmrEncoder {
    void* state { Encoder_Interface_init(0) };
    ~AmrEncoder() { Encoder_Interface_exit(state); }
    // Encodes 160 samples in 12.2 kbit/s mode and appends the frame; false when the write failed.
    bool encode(const int16_t* samples, std::FILE* out)
    {
        // The encoder writes into its input, so it gets a copy.
        short copy[kFrameSamples];
        std::memcpy(copy, samples, sizeof copy);
        unsigned char frame[64];
        int bytes = Encoder_Interface_Encode(state, MR122, copy, frame, 0);
        return bytes > 0 && std::fwrite(frame, 1, size_t(bytes), out) == size_t(bytes);
    }
};

// Sample format of a WAV's samples as libswresample names it; 24-bit samples are widened to 32
// before they reach it. Nothing for a layout we do not read.
std::optional<AVSampleFormat> sampleFormatOf(const WavFormat& f)
{
    if (f.formatTag == kFormatPCM) {
        switch (f.bitsPerSample) {
        case 8:
            return AV_SAMPLE_FMT_U8;
        case 16:
            return AV_SAMPLE_FMT_S16;
        case 24:
        case 32:
            return AV_SAMPLE_FMT_S32;
        default:
            return std::nullopt;
        }
    }
    if (f.formatTag == kFormatFloat) {
        if (f.bitsPerSample == 32)
            return AV_SAMPLE_FMT_FLT;
        if (f.bitsPerSample == 64)
            return AV_SAMPLE_FMT_DBL;
    }
    return std::nullopt;
}

// Encodes the data chunk of a WAV in another layout than 16-bit mono 8000 Hz: resampled first.
int encodeResampled(std::FILE* in, const WavFormat& format, std::FILE* out)
{
    auto sampleFormat = sampleFormatOf(format);
    // Rates below 1000 Hz are no recording: resampling one to 8000 Hz would multiply a small file
    // into an unbounded amount of audio.
    if (!sampleFormat || format.channels == 0 || format.channels > 32 || format.sampleRate < 1000
        || format.sampleRate > 768'000)
        return 0;
    AVChannelLayout inLayout {}, outLayout {};
    av_channel_layout_default(&inLayout, format.channels);
    av_channel_layout_default(&outLayout, 1);
    SwrContext* swr = nullptr;
    int made = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, kAmrRate, &inLayout, *sampleFormat,
        int(format.sampleRate), 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    std::unique_ptr<SwrContext, void (*)(SwrContext*)> context(swr, [](SwrContext* s) { swr_free(&s); });
    if (made < 0 || swr_init(swr) < 0)
        return 0;

    const size_t bytesPerSample = format.bitsPerSample / 8;
    const size_t frameBytes = bytesPerSample * format.channels;
    const size_t storedBytesPerSample = format.bitsPerSample == 24 ? 4 : bytesPerSample;
    constexpr size_t kBlockFrames = 4096;
    std::vector<uint8_t> raw(kBlockFrames * frameBytes);
    std::vector<uint8_t> widened;
    std::vector<int16_t> converted;
    std::vector<int16_t> pending;
    AmrEncoder encoder;
    int frames = 0;
    uint64_t left = format.dataSize;

    auto emit = [&](const int16_t* samples, int count) -> bool {
        pending.insert(pending.end(), samples, samples + count);
        size_t used = 0;
        while (pending.size() - used >= size_t(kFrameSamples)) {
            if (!encoder.encode(pending.data() + used, out))
                return false;
            used += kFrameSamples;
            ++frames;
        }
        pending.erase(pending.begin(), pending.begin() + long(used));
        return true;
    };
    auto convert = [&](const uint8_t* input, int inFrames) -> bool {
        int capacity = swr_get_out_samples(swr, inFrames);
        if (capacity < 0)
            return false;
        converted.resize(size_t(capacity) + 1);
        uint8_t* outPlanes[] = { reinterpret_cast<uint8_t*>(converted.data()) };
        const uint8_t* inPlanes[] = { input };
        int got = swr_convert(swr, outPlanes, capacity, input ? inPlanes : nullptr, inFrames);
        return got >= 0 && emit(converted.data(), got);
    };

    while (left >= frameBytes) {
        size_t want = size_t(std::min<uint64_t>(left, raw.size())) / frameBytes * frameBytes;
        size_t got = std::fread(raw.data(), 1, want, in);
        size_t whole = got / frameBytes;
        if (whole == 0)
            break;
        left -= whole * frameBytes;
        const uint8_t* input = raw.data();
        if (format.bitsPerSample == 24) {
            widened.resize(whole * format.channels * storedBytesPerSample);
            for (size_t i = 0; i < whole * format.channels; ++i) {
                const uint8_t* s = &raw[i * 3];
                uint32_t v = uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24;
                std::memcpy(&widened[i * 4], &v, 4);
            }
            input = widened.data();
        }
        if (!convert(input, int(whole)))
            return 0;
        if (got < want)
            break;
    }
    if (!convert(nullptr, 0))
        return 0;
    return frames;
}

} // namespace

int amrFrameSize(uint8_t header)
{
    // Speech bytes of each mode in the storage format (modes 0-7, comfort noise 8, reserved 9-14,
    // no data 15), as opencore's decoder reads them; the header byte comes on top.
    static constexpr uint8_t kSpeechBytes[16] = { 12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0 };
    return kSpeechBytes[(header >> 3) & 0x0F] + 1;
}

std::optional<WavFormat> walkWavChunks(std::FILE* in)
{
    uint8_t riff[12];
    if (std::fread(riff, 1, 12, in) != 12 || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::optional<WavFormat> format;
    for (;;) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, in) != 8)
            return std::nullopt;
        uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format)
                return std::nullopt;
            // A size the recorder never fixed (or a cut file) reads to the end of the file.
            auto remaining = remainingBytes(in);
            format->dataSize = remaining ? std::min<uint64_t>(size, *remaining) : size;
            return format;
        }
        uint64_t skip = uint64_t(size) + (size & 1);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16)
                return std::nullopt;
            uint8_t body[40] {};
            size_t readable = std::min<size_t>(size, sizeof body);
            if (std::fread(body, 1, readable, in) != readable)
                return std::nullopt;
            WavFormat f;
            f.formatTag = le16(body);
            f.channels = le16(body + 2);
            f.sampleRate = le32(body + 4);
            f.bitsPerSample = le16(body + 14);
            if (f.formatTag == kFormatExtensible && size >= 40)
                f.formatTag = le16(body + 24); // the sub-format's first two bytes name PCM or float
            format = f;
            skip -= readable;
        }
        auto remaining = remainingBytes(in);
        if (!remaining || skip > *remaining)
            return std::nullopt;
        if (std::fseek(in, long(skip), SEEK_CUR) != 0)
            return std::nullopt;
    }
}

int wavStreamToAmrStream(std::FILE* in, std::FILE* out)
{
    if (std::fwrite(kAmrMagic, 1, kAmrMagicSize, out) != kAmrMagicSize)
        return 0;
    auto format = walkWavChunks(in);
    if (!format)
        return 0;
    if (format->formatTag != kFormatPCM || format->channels != 1 || format->sampleRate != kAmrRate
        || format->bitsPerSample != 16)
        return encodeResampled(in, *format, out);

    AmrEncoder encoder;
    int frames = 0;
    uint64_t left = format->dataSize;
    int16_t samples[kFrameSamples];
    while (left >= uint64_t(kFrameBytes)) {
        if (std::fread(samples, 1, kFrameBytes, in) != size_t(kFrameBytes))
            break;
        left -= kFrameBytes;
        // Samples are little-endian on disk; this machine is too (as the phone is).
        if (!encoder.encode(samples, out))
            return 0;
        ++frames;
    }
    return frames;
}

int amrStreamToWavStream(std::FILE* in, std::FILE* out)
{
    char magic[kAmrMagicSize];
    if (std::fread(magic, 1, kAmrMagicSize, in) != kAmrMagicSize
        || std::memcmp(magic, kAmrMagic, kAmrMagicSize) != 0)
        return 0;
    auto header = wavHeader(0);
    if (std::fwrite(header.data(), 1, header.size(), out) != header.size())
        return 0;

    std::unique_ptr<void, void (*)(void*)> decoder(Decoder_Interface_init(), Decoder_Interface_exit);
    uint8_t frame[32];
    int16_t samples[kFrameSamples];
    int frames = 0;
    auto decodeAndWrite = [&]() -> bool {
        Decoder_Interface_Decode(decoder.get(), frame, samples, 0);
        return std::fwrite(samples, 1, kFrameBytes, out) == size_t(kFrameBytes);
    };

    // The first frame's header byte is the reference: later frames are found by it.
    std::memset(frame, 0, sizeof frame);
    int first = std::fgetc(in);
    int referenceSize = 1;
    if (first != EOF) {
        frame[0] = uint8_t(first);
        referenceSize = amrFrameSize(frame[0]);
        if (std::fread(frame + 1, 1, size_t(referenceSize - 1), in) != size_t(referenceSize - 1))
            std::memset(frame + 1, 0, sizeof frame - 1); // a cut frame decodes as silence
    }
    if (!decodeAndWrite())
        return 0;
    frames = 1;
    if (first != EOF) {
        for (;;) {
            int byte;
            while ((byte = std::fgetc(in)) != EOF && byte != first) { }
            if (byte == EOF)
                break;
            std::memset(frame, 0, sizeof frame);
            frame[0] = uint8_t(first);
            if (std::fread(frame + 1, 1, size_t(referenceSize - 1), in) != size_t(referenceSize - 1))
                break;
            if (!decodeAndWrite())
                return 0;
            ++frames;
        }
    }
    NSLog("frame = " + std::to_string(frames));
    header = wavHeader(uint32_t(frames));
    if (std::fflush(out) != 0 || std::fseek(out, 0, SEEK_SET) != 0
        || std::fwrite(header.data(), 1, header.size(), out) != header.size() || std::fflush(out) != 0)
        return 0;
    return frames;
}

int wavFileToAmrFile(const std::string& wavPath, const std::string& amrPath)
{
    File in(std::fopen(wavPath.c_str(), "rb"));
    if (!in)
        return 0;
    // Never written through a link at its name: one moved there would lead anywhere.
    File out(paths::fopenWithoutFollowing(amrPath, "wb"));
    if (!out)
        return 0;
    int frames = wavStreamToAmrStream(in.get(), out.get());
    if (std::fclose(out.release()) != 0)
        return 0;
    return frames;
}

int amrFileToWavFile(const std::string& amrPath, const std::string& wavPath)
{
    File in(std::fopen(amrPath.c_str(), "rb"));
    if (!in)
        return 0;
    // Checked before the target is touched, so a file that is no AMR leaves nothing behind.
    char magic[kAmrMagicSize];
    if (std::fread(magic, 1, kAmrMagicSize, in.get()) != kAmrMagicSize
        || std::memcmp(magic, kAmrMagic, kAmrMagicSize) != 0)
        return 0;
    std::rewind(in.get());
    File out(paths::fopenWithoutFollowing(wavPath, "wb+"));
    if (!out)
        return 0;
    int frames = amrStreamToWavStream(in.get(), out.get());
    if (std::fclose(out.release()) != 0)
        return 0;
    return frames;
}

} // namespace voice

bool VoiceConverter::amrToWav(const NSString* amrPath, const NSString* wavSavePath)
{
    if (!amrPath || !wavSavePath)
        return false;
    return voice::amrFileToWavFile(amrPath->utf8(), wavSavePath->utf8()) > 0;
}

bool VoiceConverter::wavToAmr(const NSString* wavPath, const NSString* amrSavePath)
{
    if (!wavPath || !amrSavePath)
        return false;
    return voice::wavFileToAmrFile(wavPath->utf8(), amrSavePath->utf8()) > 0;
}

RT_IMPLEMENT(VoiceConverter)
{
    cls.classMethod<&VoiceConverter::amrToWav>("amrToWav:wavSavePath:");
    cls.classMethod<&VoiceConverter::wavToAmr>("wavToAmr:amrSavePath:");
}
