#include "platform/avfoundation/VideoDecode.h"

#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AssetSegments.h"
#include "platform/avfoundation/FFmpegHandles.h"
#include "platform/avfoundation/MediaProbe.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coreimage/PixelConversion.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>

namespace av {
namespace {

rt::Ref<NSError> decodeError(long code, std::string_view description)
{
    return NSError::error(AVFoundationErrorDomain, code,
        NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr(description) } }));
}

void failDecoding(rt::Ref<NSError>* error, long code, std::string_view description)
{
    if (error)
        *error = decodeError(code, description);
}

// A time in ticks of `base` (rounded to nearest, or down); nothing when it does not fit.
std::optional<int64_t> ticksInBase(CMTime time, AVRational base, AVRounding rounding = AV_ROUND_NEAR_INF)
{
    if (!(time.flags & kCMTimeFlags_Valid) || time.timescale <= 0
        || (time.flags
            & (kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite)))
        return std::nullopt;
    // value / timescale seconds = ticks × num / den.
    int64_t ticks = av_rescale_q_rnd(time.value, AVRational { 1, time.timescale }, base,
        static_cast<AVRounding>(rounding | AV_ROUND_PASS_MINMAX));
    if (ticks == INT64_MIN || ticks == INT64_MAX)
        return std::nullopt;
    return ticks;
}

bool isDecodableTime(CMTime time)
{
    return (time.flags & kCMTimeFlags_Valid) && time.timescale > 0
        && !(time.flags
            & (kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite));
}

// a < b for numeric times.
bool startsBefore(CMTime a, CMTime b)
{
    return av_compare_ts(a.value, AVRational { 1, a.timescale }, b.value, AVRational { 1, b.timescale }) < 0;
}

CMTime timeSum(CMTime a, CMTime b)
{
    if (a.timescale == b.timescale)
        return CMTimeMake(a.value + b.value, a.timescale);
    int32_t scale = std::max(a.timescale, b.timescale);
    return CMTimeMake(
        av_rescale(a.value, scale, a.timescale) + av_rescale(b.value, scale, b.timescale), scale);
}

// Pictures no bitmap could hold are refused before anything is allocated for them.
bool decodableSides(int width, int height)
{
    return width > 0 && height > 0 && cg::bitmapByteCount(size_t(width), size_t(height)).has_value();
}

// A decoding thread for each 640 × 360 of picture, one to eight: frame threads pay off on large
// pictures, but on small ones starting and ending them costs more than the decoding they share,
// and decoders are opened often (every poster, every loop of a camera's clip, every reader).
int decodingThreads(int width, int height)
{
    constexpr int64_t kPixelsPerThread = 640 * 360;
    const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const int64_t wanted = std::clamp<int64_t>(int64_t(width) * height / kPixelsPerThread, 1, 8);
    return static_cast<int>(std::min(wanted, cores));
}

// The quarter turns and flips a preferred transform can name, as an integer mapping of pixel
// (x, y) of a w × h picture to (a·x + c·y + offsetX, b·x + d·y + offsetY).
struct PictureTurn {
    int a { 1 }, b { 0 }, c { 0 }, d { 1 };
    bool identity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    bool swapsSides() const { return a == 0; }
};

std::optional<int> unitComponent(double value)
{
    if (std::fabs(value) < 1e-6)
        return 0;
    if (std::fabs(value - 1) < 1e-6)
        return 1;
    if (std::fabs(value + 1) < 1e-6)
        return -1;
    return std::nullopt;
}

// Transforms that are not a quarter turn or a flip (a scale, an odd angle) leave the picture as
// it is: the decoder turns pictures, it does not resample them twice.
PictureTurn pictureTurnOf(CGAffineTransform transform)
{
    auto a = unitComponent(transform.a), b = unitComponent(transform.b), c = unitComponent(transform.c),
         d = unitComponent(transform.d);
    if (!a || !b || !c || !d)
        return {};
    bool axisAligned
        = (*a != 0 && *d != 0 && *b == 0 && *c == 0) || (*a == 0 && *d == 0 && *b != 0 && *c != 0);
    if (!axisAligned)
        return {};
    return { *a, *b, *c, *d };
}

// Copies a plane of `width` × `height` elements of `size` bytes turned by the orientation.
void turnPlane(const uint8_t* from, size_t fromStride, size_t width, size_t height, size_t size,
    PictureTurn turn, uint8_t* to, size_t toStride)
{
    long offsetX = (turn.a < 0 ? long(width) - 1 : 0) + (turn.c < 0 ? long(height) - 1 : 0);
    long offsetY = (turn.b < 0 ? long(width) - 1 : 0) + (turn.d < 0 ? long(height) - 1 : 0);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = from + y * fromStride;
        for (size_t x = 0; x < width; ++x) {
            long toX = turn.a * long(x) + turn.c * long(y) + offsetX;
            long toY = turn.b * long(x) + turn.d * long(y) + offsetY;
            std::memcpy(to + size_t(toY) * toStride + size_t(toX) * size, row + x * size, size);
        }
    }
}

// Moves 4:2:0 planes between the video range (luma 16–235, chroma 16–240) and the full range.
void changeYUVRange(CVPixelBuffer& pixels, bool toFull)
{
    uint8_t luma[256], chroma[256];
    for (int v = 0; v < 256; ++v) {
        double y = toFull ? (v - 16) * 255.0 / 219.0 : 16 + v * 219.0 / 255.0;
        double c = toFull ? 128 + (v - 128) * 255.0 / 224.0 : 128 + (v - 128) * 224.0 / 255.0;
        luma[v] = static_cast<uint8_t>(std::clamp(std::lround(y), 0L, 255L));
        chroma[v] = static_cast<uint8_t>(std::clamp(std::lround(c), 0L, 255L));
    }
    for (size_t plane = 0; plane < 2; ++plane) {
        const uint8_t* table = plane == 0 ? luma : chroma;
        size_t bytes = pixels.widthOfPlane(plane) * (plane == 0 ? 1 : 2);
        for (size_t y = 0; y < pixels.heightOfPlane(plane); ++y) {
            uint8_t* row = pixels.baseAddressOfPlane(plane) + y * pixels.bytesPerRowOfPlane(plane);
            for (size_t x = 0; x < bytes; ++x)
                row[x] = table[row[x]];
        }
    }
}

int swsColorspaceOf(const AVFrame& frame)
{
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_BT470BG:
        return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    default:
        // Untagged video: high definition is coded with BT.709, smaller pictures with BT.601.
        return frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool isFullRangeSource(const AVFrame& frame)
{
    auto format = static_cast<AVPixelFormat>(frame.format);
    if (format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P
        || format == AV_PIX_FMT_YUVJ440P)
        return true;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // RGB sources have no video range.
    if (descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB))
        return true;
    return frame.color_range == AVCOL_RANGE_JPEG;
}

// swscale does not take the old full-range ("J") formats with range details; they are their
// plain formats in the full range.
AVPixelFormat swsPlainFormatOf(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    default:
        return format;
    }
}

// One open video stream of one file.
class VideoStreamDecoder {
public:
    static std::unique_ptr<VideoStreamDecoder> open(const std::string& path, int trackID,
        rt::Ref<NSError>* error, avprobe::CutShort cut = avprobe::CutShort::Refuse)
    {
        // The one rule for what opens; it reads the stream information too.
        avprobe::FormatContext format = avprobe::openLocalFile(path, error, cut);
        if (!format)
            return nullptr;
        auto decoder = std::unique_ptr<VideoStreamDecoder>(new VideoStreamDecoder);
        decoder->m_format = std::move(format);
        AVFormatContext& container = *decoder->m_format;
        // Track 0 asks for the first video track.
        int index = -1;
        for (unsigned i = 0; i < container.nb_streams; ++i) {
            const AVStream& stream = *container.streams[i];
            if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO
                || (stream.disposition & AV_DISPOSITION_ATTACHED_PIC))
                continue;
            if (trackID == 0 || avprobe::trackIDOfStream(container, i) == trackID) {
                index = static_cast<int>(i);
                break;
            }
        }
        if (index < 0) {
            failDecoding(error, AVErrorInvalidSourceMedia, "The track has no video");
            return nullptr;
        }
        AVStream& stream = *container.streams[index];
        decoder->m_stream = &stream;
        decoder->m_index = index;
        if (stream.time_base.num <= 0 || stream.time_base.den <= 0) {
            failDecoding(error, AVErrorFailedToParse, "The track's time base is not usable");
            return nullptr;
        }
        const AVCodecParameters& parameters = *stream.codecpar;
        if (!decodableSides(parameters.width, parameters.height)) {
            failDecoding(error, AVErrorInvalidSourceMedia, "The pictures are larger than a bitmap can be");
            return nullptr;
        }
        const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
        if (!codec) {
            failDecoding(error, AVErrorDecoderNotFound, "Cannot Decode");
            return nullptr;
        }
        decoder->m_codec.reset(avcodec_alloc_context3(codec));
        if (!decoder->m_codec || avcodec_parameters_to_context(decoder->m_codec.get(), &parameters) < 0) {
            failDecoding(error, AVErrorDecodeFailed, "Cannot Decode");
            return nullptr;
        }
        AVCodecContext& context = *decoder->m_codec;
        context.pkt_timebase = stream.time_base;
        // A stream that grows its pictures mid-way is held to the same limits.
        context.max_pixels = static_cast<int64_t>(cg::kMaximumBitmapPixels);
        context.thread_count = decodingThreads(parameters.width, parameters.height);
        context.thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (avcodec_open2(&context, codec, nullptr) < 0) {
            failDecoding(error, AVErrorDecodeFailed, "Cannot Decode");
            return nullptr;
        }
        decoder->m_packet.reset(av_packet_alloc());
        if (!decoder->m_packet) {
            failDecoding(error, AVErrorOutOfMemory, "Out of memory");
            return nullptr;
        }
        decoder->m_path = path;
        decoder->m_trackID = trackID;
        return decoder;
    }

    const std::string& path() const { return m_path; }
    int trackID() const { return m_trackID; }
    AVRational timeBase() const { return m_stream->time_base; }
    const AVStream& stream() const { return *m_stream; }

    // A nominal frame duration in ticks (for the last frame, or frames without times).
    int64_t nominalFrameTicks() const
    {
        AVRational rate = m_stream->avg_frame_rate.num > 0 && m_stream->avg_frame_rate.den > 0
            ? m_stream->avg_frame_rate
            : m_stream->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = { 30, 1 };
        int64_t ticks = av_rescale_q(1, av_inv_q(rate), m_stream->time_base);
        return std::max<int64_t>(ticks, 1);
    }

    // The key frame at or before `ticks` goes first; decoding starts over from there.
    bool seek(int64_t ticks)
    {
        int sought = av_seek_frame(m_format.get(), m_index, ticks, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(m_codec.get());
        m_ended = false;
        m_drained = false;
        m_lastTicks.reset();
        return sought >= 0;
    }
    // The stream's length in ticks: its own, else the container's.
    int64_t lengthTicks() const
    {
        if (m_stream->duration != AV_NOPTS_VALUE && m_stream->duration > 0)
            return m_stream->duration;
        if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
            return av_rescale_q(m_format->duration, AV_TIME_BASE_Q, m_stream->time_base);
        return 0;
    }
    // The presentation time of the stream's first frame (its start time, else 0).
    int64_t startTicks() const { return m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0; }

    // The next picture in presentation order with its time in ticks; nothing at the end of the
    // stream, or on an error (set then).
    ffmpeg::Frame next(int64_t& ticks, rt::Ref<NSError>* error)
    {
        ffmpeg::Frame frame(av_frame_alloc());
        if (!frame) {
            failDecoding(error, AVErrorOutOfMemory, "Out of memory");
            return nullptr;
        }
        for (;;) {
            int received = avcodec_receive_frame(m_codec.get(), frame.get());
            if (received == 0) {
                if (!decodableSides(frame->width, frame->height)) {
                    failDecoding(
                        error, AVErrorInvalidSourceMedia, "The pictures are larger than a bitmap can be");
                    return nullptr;
                }
                int64_t stamp = frame->best_effort_timestamp;
                if (stamp == AV_NOPTS_VALUE)
                    stamp = m_lastTicks ? *m_lastTicks + nominalFrameTicks() : startTicks();
                // Times never go back: a stream that says otherwise gets its frames in order.
                if (m_lastTicks && stamp <= *m_lastTicks)
                    stamp = *m_lastTicks + 1;
                m_lastTicks = stamp;
                ticks = stamp;
                return frame;
            }
            if (received == AVERROR_EOF || m_drained)
                return nullptr;
            if (received != AVERROR(EAGAIN)) {
                failDecoding(error, AVErrorDecodeFailed, "Cannot Decode");
                return nullptr;
            }
            if (m_ended) {
                m_drained = true;
                avcodec_send_packet(m_codec.get(), nullptr);
                continue;
            }
            int read = av_read_frame(m_format.get(), m_packet.get());
            if (read < 0) {
                // The end, or a truncated file: what was decoded stands.
                m_ended = true;
                continue;
            }
            if (m_packet->stream_index == m_index) {
                int sent = avcodec_send_packet(m_codec.get(), m_packet.get());
                // A damaged packet is skipped; the decoder conceals what it can.
                (void)sent;
            }
            av_packet_unref(m_packet.get());
        }
    }

    // Whether this stream, read from its start to its end, showed no picture at all. Its file
    // holds nothing to find then, and every later ask may be answered without reading it again.
    bool showsNoPictures() const { return m_showsNoPictures; }
    void noteShowsNoPictures() { m_showsNoPictures = true; }

    // Where the key frame at or before `ticks` lies, when the container has an index.
    std::optional<int64_t> keyFrameBefore(int64_t ticks) const
    {
        const AVIndexEntry* entry
            = avformat_index_get_entry_from_timestamp(m_stream, ticks, AVSEEK_FLAG_BACKWARD);
        if (!entry)
            return std::nullopt;
        return entry->timestamp;
    }

private:
    VideoStreamDecoder() = default;
    std::string m_path;
    int m_trackID { 0 };
    avprobe::FormatContext m_format;
    ffmpeg::Codec m_codec;
    ffmpeg::Packet m_packet;
    AVStream* m_stream { nullptr };
    int m_index { -1 };
    bool m_ended { false };
    bool m_drained { false };
    bool m_showsNoPictures { false };
    std::optional<int64_t> m_lastTicks;
};

struct DecodedPicture {
    ffmpeg::Frame frame;
    int64_t ticks { 0 };
};

} // namespace

struct VideoFrameSource::State {
    std::vector<VideoPiece> pieces;
    PictureTurn turn;
    VideoDecodeOptions options;
    CGSize naturalSize {};
    CGSize outputSize {};

    std::unique_ptr<VideoStreamDecoder> decoder;
    // For reading in order: the piece being read, the frame to hand out next and the one after it
    // (which says when the first ends).
    size_t piece { 0 };
    std::optional<DecodedPicture> current;
    std::optional<DecodedPicture> ahead;
    bool started { false };
    bool aheadAtEnd { false };
    CMTime seekTime { kCMTimeZero };

    ffmpeg::Scaler scaler;
    int scalerThreads { 1 };
    // Pictures handed out are made in pools of their size: a video's pictures are all alike, and
    // fresh memory for each costs more in page faults than the conversion.
    rt::Ref<CVPixelBufferPool> scaledPool;
    rt::Ref<CVPixelBufferPool> turnedPool;
    int scalerFrom[3] { 0, 0, -1 };
    int scalerTo[3] { 0, 0, -1 };
    int scalerRange[2] { -1, -1 };

    bool openDecoder(const VideoPiece& piece, rt::Ref<NSError>* error)
    {
        if (decoder && decoder->path() == piece.path && decoder->trackID() == piece.trackID)
            return true;
        decoder.reset();
        current.reset();
        ahead.reset();
        decoder = VideoStreamDecoder::open(piece.path, piece.trackID, error, options.cutShort);
        return decoder != nullptr;
    }

    // A piece's source edge on the stream's clock. It may lie between two ticks (an edit of a clip
    // of one tick a second cut at 2.6 s) and is kept so; one less than a microsecond from a tick is
    // that tick, as an edit kept in microseconds cut at a frame's start (1/30 s as 0.033333) means it.
    CMTime sourceEdge(CMTime edge) const
    {
        AVRational base = decoder->timeBase();
        auto nearest = ticksInBase(edge, base);
        if (!nearest || base.num <= 0 || std::abs(*nearest) > INT64_MAX / base.num)
            return edge;
        CMTime tick = CMTimeMake(*nearest * base.num, base.den);
        CMTime gap = CMTimeAbsoluteValue(CMTimeSubtract(edge, tick));
        return CMTimeCompare(gap, CMTimeMake(1, 1'000'000)) < 0 ? tick : edge;
    }

    // The time in the asset's timeline of a source time in ticks; a picture shown before the
    // piece's source start is placed at the piece's start.
    CMTime targetTimeOf(const VideoPiece& piece, int64_t ticks) const
    {
        AVRational base = decoder->timeBase();
        // Offsets count from the piece's source start, which may lie between two ticks.
        CMTime sourceStart = sourceEdge(piece.sourceStart);
        const AVRational sourceScale { 1, sourceStart.timescale };
        int64_t start = ticksInBase(sourceStart, base, AV_ROUND_DOWN).value_or(0);
        bool startsOnATick = ticksInBase(sourceStart, base, AV_ROUND_UP) == start;
        int32_t scale = piece.targetStart.timescale;
        // The stream's clock is usually the finer one; its denominator keeps its times exact.
        if (base.den > scale)
            scale = base.den;
        if (!startsOnATick && sourceScale.den > scale)
            scale = sourceScale.den;
        scale = std::max(scale, 1);
        int64_t sourceLength
            = av_rescale_q(piece.sourceDuration.value, { 1, piece.sourceDuration.timescale }, { 1, scale });
        int64_t targetLength
            = av_rescale_q(piece.targetDuration.value, { 1, piece.targetDuration.timescale }, { 1, scale });
        int64_t pastTheTick = 0;
        if (!startsOnATick) {
            pastTheTick = av_rescale_q(sourceStart.value, sourceScale, { 1, scale })
                - av_rescale_q(start, base, { 1, scale });
            pastTheTick = std::max<int64_t>(pastTheTick, 0);
        }
        int64_t offsetInScale
            = std::max<int64_t>(av_rescale_q(ticks - start, base, { 1, scale }) - pastTheTick, 0);
        int64_t mapped = sourceLength > 0 ? av_rescale(offsetInScale, targetLength, sourceLength) : 0;
        int64_t startInScale
            = av_rescale_q(piece.targetStart.value, { 1, piece.targetStart.timescale }, { 1, scale });
        return CMTimeMake(startInScale + mapped, scale);
    }

    // The source time (ticks) of a time inside the piece, rounded down.
    std::optional<int64_t> sourceTicksOf(const VideoPiece& piece, CMTime time) const
    {
        AVRational base = decoder->timeBase();
        // Unscaled pieces map exactly: a time on a frame's start finds that frame, not the one
        // before it. The source time is summed exactly and only then rounded down to a tick, so a
        // piece that starts between two ticks shows the picture on screen at its start.
        if (CMTimeGetSeconds(piece.targetDuration) == CMTimeGetSeconds(piece.sourceDuration)) {
            CMTime source = CMTimeAdd(sourceEdge(piece.sourceStart), CMTimeSubtract(time, piece.targetStart));
            if (auto ticks = ticksInBase(source, base, AV_ROUND_DOWN))
                return ticks;
        }
        // Scaled ones in long doubles, nudged by a millionth of a tick so that a time the mapping
        // puts on a frame's start is not taken for the instant before it.
        auto seconds = [](CMTime t) { return static_cast<long double>(t.value) / t.timescale; };
        long double targetLength = seconds(piece.targetDuration);
        long double offset = seconds(time) - seconds(piece.targetStart);
        long double source = seconds(sourceEdge(piece.sourceStart))
            + (targetLength > 0 ? offset * seconds(piece.sourceDuration) / targetLength : 0);
        long double ticks = std::floor(source * base.den / base.num + 1e-6L);
        if (!std::isfinite(static_cast<double>(ticks)) || std::fabs(static_cast<double>(ticks)) > 9e18)
            return std::nullopt;
        return static_cast<int64_t>(ticks);
    }

    // The first tick from the piece's source end on: pictures at earlier ticks start inside it.
    int64_t sourceEndTicks(const VideoPiece& piece) const
    {
        AVRational base = decoder->timeBase();
        CMTime end = sourceEdge(CMTimeAdd(piece.sourceStart, piece.sourceDuration));
        if (auto ticks = ticksInBase(end, base, AV_ROUND_UP))
            return *ticks;
        int64_t start = ticksInBase(piece.sourceStart, base).value_or(0);
        int64_t length = ticksInBase(piece.sourceDuration, base).value_or(0);
        return start + length;
    }

    // Positions the decoder so that `current` is the frame shown at source time `ticks` and
    // `ahead` the one after it (if any).
    // With a window [earliest, latest] around `ticks`, any frame inside it will do.
    bool position(const VideoPiece& piece, int64_t ticks, rt::Ref<NSError>* error,
        std::optional<std::pair<int64_t, int64_t>> window = std::nullopt)
    {
        auto inWindow = [&](int64_t at) { return window && at >= window->first && at <= window->second; };
        if (!openDecoder(piece, error))
            return false;
        // A stream without a picture would otherwise be sought and read from its start again for
        // every frame asked of it.
        if (decoder->showsNoPictures()) {
            failDecoding(error, AVErrorNoImageAtTime, "No frame at this time");
            return false;
        }
        // Reading on from where the decoder stands is cheaper than a seek when no key frame lies
        // between there and the target.
        bool forward = false;
        if (current && current->ticks <= ticks) {
            int64_t standing = ahead ? ahead->ticks : current->ticks;
            auto key = decoder->keyFrameBefore(ticks);
            forward = ticks < standing || (key && *key <= standing)
                || (!key && ticks - standing < 4 * decoder->nominalFrameTicks());
            if (forward && inWindow(current->ticks))
                return true;
        }
        if (!forward) {
            current.reset();
            ahead.reset();
            aheadAtEnd = false;
            int64_t target = ticks;
            int64_t step = 8 * decoder->nominalFrameTicks();
            // A key frame shown after the target (frames reordered before it) means an earlier key
            // frame is needed: a few steps back, then the file read from its start.
            for (int attempt = 0; attempt < 4 && !ahead; ++attempt) {
                bool last = attempt == 3;
                if (last) {
                    std::string path = decoder->path();
                    int trackID = decoder->trackID();
                    decoder = VideoStreamDecoder::open(path, trackID, error, options.cutShort);
                    if (!decoder)
                        return false;
                } else if (!decoder->seek(target)) {
                    attempt = 2;
                    continue;
                }
                int64_t first = 0;
                ffmpeg::Frame frame = decoder->next(first, error);
                if (!frame) {
                    if (*error)
                        return false;
                    // Read from the start of a freshly opened stream: there is no picture in it.
                    if (last)
                        decoder->noteShowsNoPictures();
                    target -= step;
                    continue;
                }
                if (inWindow(first)) {
                    current = DecodedPicture { std::move(frame), first };
                    return true;
                }
                if (first <= ticks || first <= decoder->startTicks() || last) {
                    ahead = DecodedPicture { std::move(frame), first };
                    break;
                }
                target = std::min(target, first) - step * (int64_t(1) << attempt);
            }
            if (!ahead) {
                failDecoding(error, AVErrorNoImageAtTime, "No frame at this time");
                return false;
            }
        }
        // Advance until `ahead` starts after the target.
        for (;;) {
            if (!ahead) {
                if (aheadAtEnd)
                    break;
                int64_t when = 0;
                ffmpeg::Frame frame = decoder->next(when, error);
                if (!frame) {
                    if (*error)
                        return false;
                    aheadAtEnd = true;
                    break;
                }
                ahead = DecodedPicture { std::move(frame), when };
            }
            if (ahead->ticks > ticks && current)
                break;
            current = std::move(ahead);
            ahead.reset();
        }
        if (!current) {
            failDecoding(error, AVErrorNoImageAtTime, "No frame at this time");
            return false;
        }
        return true;
    }

    // Makes sure `ahead` holds the frame after `current`, unless the stream ends.
    bool fillAhead(rt::Ref<NSError>* error)
    {
        if (ahead || aheadAtEnd)
            return true;
        int64_t when = 0;
        ffmpeg::Frame frame = decoder->next(when, error);
        if (!frame) {
            if (*error)
                return false;
            aheadAtEnd = true;
            return true;
        }
        ahead = DecodedPicture { std::move(frame), when };
        return true;
    }

    // The frame `current` as the caller gets it, in the piece's place.
    std::optional<VideoFrame> emit(const VideoPiece& piece, rt::Ref<NSError>* error, bool decodeAhead = true)
    {
        if (decodeAhead && !fillAhead(error))
            return std::nullopt;
        int64_t end = sourceEndTicks(piece);
        int64_t until = ahead ? ahead->ticks : current->ticks + decoder->nominalFrameTicks();
        until = std::min(until, end);
        CMTime start = targetTimeOf(piece, current->ticks);
        CMTime stop = targetTimeOf(piece, std::max(until, current->ticks));
        // No picture of a piece lasts past the piece's end, which may lie between two ticks.
        CMTime pieceEnd = timeSum(piece.targetStart, piece.targetDuration);
        if (startsBefore(pieceEnd, stop) && !startsBefore(pieceEnd, start))
            stop = pieceEnd;
        VideoFrame frame;
        frame.time = start;
        frame.duration = CMTimeMake(
            av_rescale(stop.value, start.timescale, stop.timescale) - start.value, start.timescale);
        frame.pixels = convert(*current->frame, error);
        if (!frame.pixels)
            return std::nullopt;
        return frame;
    }

    rt::Ref<CVPixelBuffer> convert(const AVFrame& frame, rt::Ref<NSError>* error)
    {
        OSType format = options.pixelFormat;
        // The size before the turn.
        size_t width = size_t(frame.width), height = size_t(frame.height);
        if (outputSize.width > 0 && outputSize.height > 0) {
            width = size_t(turn.swapsSides() ? outputSize.height : outputSize.width);
            height = size_t(turn.swapsSides() ? outputSize.width : outputSize.height);
        }
        auto fromFormat = swsPlainFormatOf(static_cast<AVPixelFormat>(frame.format));
        AVPixelFormat toFormat = format == kCVPixelFormatType_32BGRA ? AV_PIX_FMT_BGRA : AV_PIX_FMT_NV12;
        int fromRange = isFullRangeSource(frame) ? 1 : 0;
        int wantedRange = format == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange ? 0 : 1;
        // swscale's direct copies between 4:2:0 layouts leave the range as it is whatever it is
        // told, so between YUV layouts it keeps the source's and the range is changed here after.
        bool yuvSource = !(av_pix_fmt_desc_get(fromFormat)
            && (av_pix_fmt_desc_get(fromFormat)->flags & AV_PIX_FMT_FLAG_RGB));
        int toRange = toFormat == AV_PIX_FMT_NV12 && yuvSource ? fromRange : wantedRange;
        if (!scaler || scalerFrom[0] != frame.width || scalerFrom[1] != frame.height
            || scalerFrom[2] != fromFormat || scalerTo[0] != int(width) || scalerTo[1] != int(height)
            || scalerTo[2] != toFormat || scalerRange[0] != fromRange * 2 + toRange
            || scalerRange[1] != swsColorspaceOf(frame)) {
            scalerThreads = int(ci::conversionThreads(
                std::max<size_t>(size_t(frame.width) * size_t(frame.height), width * height)));
            scaler.reset(ci::makeScaler(frame.width, frame.height, fromFormat, int(width), int(height),
                toFormat, SWS_BILINEAR, size_t(scalerThreads)));
            if (!scaler) {
                failDecoding(error, AVErrorDecodeFailed, "Cannot Decode");
                return nullptr;
            }
            const int* coefficients = sws_getCoefficients(swsColorspaceOf(frame));
            sws_setColorspaceDetails(scaler.get(), coefficients, fromRange,
                sws_getCoefficients(SWS_CS_ITU601), toRange, 0, 1 << 16, 1 << 16);
            scalerFrom[0] = frame.width;
            scalerFrom[1] = frame.height;
            scalerFrom[2] = fromFormat;
            scalerTo[0] = int(width);
            scalerTo[1] = int(height);
            scalerTo[2] = toFormat;
            scalerRange[0] = fromRange * 2 + toRange;
            scalerRange[1] = swsColorspaceOf(frame);
        }
        rt::Ref<CVPixelBuffer> scaled = CVPixelBufferPool::makeBufferIn(scaledPool, width, height, format);
        if (!scaled) {
            failDecoding(error, AVErrorOutOfMemory, "Out of memory");
            return nullptr;
        }
        if (!scale(frame, fromFormat, *scaled, toFormat)) {
            failDecoding(error, AVErrorDecodeFailed, "Cannot Decode");
            return nullptr;
        }
        if (toFormat == AV_PIX_FMT_NV12 && toRange != wantedRange)
            changeYUVRange(*scaled, wantedRange == 1);
        if (turn.identity())
            return scaled;
        size_t turnedWidth = turn.swapsSides() ? height : width;
        size_t turnedHeight = turn.swapsSides() ? width : height;
        rt::Ref<CVPixelBuffer> turned
            = CVPixelBufferPool::makeBufferIn(turnedPool, turnedWidth, turnedHeight, format);
        if (!turned) {
            failDecoding(error, AVErrorOutOfMemory, "Out of memory");
            return nullptr;
        }
        size_t planeCount = scaled->isPlanar() ? 2 : 1;
        for (size_t plane = 0; plane < planeCount; ++plane) {
            size_t elementSize = format == kCVPixelFormatType_32BGRA ? 4 : (plane == 0 ? 1 : 2);
            turnPlane(scaled->baseAddressOfPlane(plane), scaled->bytesPerRowOfPlane(plane),
                scaled->widthOfPlane(plane), scaled->heightOfPlane(plane), elementSize, turn,
                turned->baseAddressOfPlane(plane), turned->bytesPerRowOfPlane(plane));
        }
        return turned;
    }

    // Converts the whole frame into the buffer's planes.
    bool scale(const AVFrame& frame, AVPixelFormat fromFormat, CVPixelBuffer& into, AVPixelFormat toFormat)
    {
        uint8_t* const planes[4]
            = { into.baseAddressOfPlane(0), into.baseAddressOfPlane(1), nullptr, nullptr };
        const int strides[4] = { int(into.bytesPerRowOfPlane(0)), int(into.bytesPerRowOfPlane(1)), 0, 0 };
        return ci::scalePlanes(scaler.get(), size_t(scalerThreads),
            { fromFormat, frame.width, frame.height, frame.data, frame.linesize },
            { toFormat, int(into.width()), int(into.height()), planes, strides });
    }

    // The piece that shows `time` (the last one for times at or past the end).
    std::optional<size_t> pieceAt(CMTime time) const
    {
        for (size_t i = 0; i < pieces.size(); ++i) {
            const VideoPiece& piece = pieces[i];
            CMTime end = timeSum(piece.targetStart, piece.targetDuration);
            if (!startsBefore(time, piece.targetStart) && startsBefore(time, end))
                return i;
        }
        return std::nullopt;
    }

    // Checks the options and works out the output size; the decoder may already be open.
    bool prepare(CGAffineTransform preferredTransform, rt::Ref<NSError>* error);

    CMTime end() const
    {
        CMTime last = kCMTimeZero;
        for (auto& piece : pieces) {
            CMTime end = timeSum(piece.targetStart, piece.targetDuration);
            if (startsBefore(last, end))
                last = end;
        }
        return last;
    }
};

namespace {

// Internal steps always have somewhere to put an error, so that "nothing" and "failed" differ.
struct DecodeErrorSlot {
    explicit DecodeErrorSlot(rt::Ref<NSError>* caller)
        : target(caller ? caller : &local)
    {
        *target = nullptr;
    }
    rt::Ref<NSError> local;
    rt::Ref<NSError>* target;
};

bool isUsablePiece(const VideoPiece& piece)
{
    return isDecodableTime(piece.sourceStart) && isDecodableTime(piece.sourceDuration)
        && isDecodableTime(piece.targetStart) && isDecodableTime(piece.targetDuration)
        && piece.targetDuration.value >= 0 && piece.sourceDuration.value >= 0 && piece.targetStart.value >= 0;
}

} // namespace

VideoFrameSource::VideoFrameSource(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

VideoFrameSource::~VideoFrameSource() = default;

std::unique_ptr<VideoFrameSource> VideoFrameSource::createForFile(
    const NSURL* url, int trackID, VideoDecodeOptions options, rt::Ref<NSError>* callerError)
{
    DecodeErrorSlot slot(callerError);
    rt::Ref<NSError>* error = slot.target;
    if (!url || !url->isFileURL()) {
        failDecoding(error, AVErrorFileFormatNotRecognized, "Cannot Open");
        return nullptr;
    }
    std::string path = url->path();
    auto decoder = VideoStreamDecoder::open(path, trackID, error, options.cutShort);
    if (!decoder)
        return nullptr;
    const AVStream& stream = decoder->stream();
    AVRational base = stream.time_base;
    auto time = [&](int64_t ticks) {
        if (base.num == 1)
            return CMTimeMake(ticks, base.den);
        return CMTimeMake(av_rescale_q(ticks, base, { 1, 1'000'000 }), 1'000'000);
    };
    VideoPiece piece;
    piece.path = path;
    piece.trackID = trackID;
    piece.sourceStart = time(std::max<int64_t>(decoder->startTicks(), 0));
    piece.sourceDuration = time(decoder->lengthTicks());
    // The file's own timeline, as its asset's track has it.
    piece.targetStart = piece.sourceStart;
    piece.targetDuration = piece.sourceDuration;
    CGAffineTransform transform = avprobe::displayTransformOf(stream);
    auto state = std::make_unique<State>();
    state->pieces.push_back(std::move(piece));
    state->options = options;
    state->decoder = std::move(decoder);
    if (!state->prepare(transform, error))
        return nullptr;
    return std::unique_ptr<VideoFrameSource>(new VideoFrameSource(std::move(state)));
}

std::unique_ptr<VideoFrameSource> VideoFrameSource::create(
    const AVAssetTrack& track, VideoDecodeOptions options, rt::Ref<NSError>* callerError)
{
    DecodeErrorSlot slot(callerError);
    rt::Ref<NSError>* error = slot.target;
    if (track.mediaType()->utf8() != AVMediaTypeVideo) {
        failDecoding(error, AVErrorInvalidSourceMedia, "The track has no video");
        return nullptr;
    }
    std::vector<VideoPiece> pieces;
    for (const SourceSegment& segment : sourceSegments(track)) {
        VideoPiece piece;
        if (segment.url) {
            if (!segment.url->isFileURL()) {
                failDecoding(error, AVErrorFileFormatNotRecognized, "Cannot Open");
                return nullptr;
            }
            piece.path = segment.url->path();
        }
        piece.trackID = segment.sourceTrackID;
        piece.sourceStart = segment.source.start;
        piece.sourceDuration = segment.source.duration;
        piece.targetStart = segment.target.start;
        piece.targetDuration = segment.target.duration;
        // An empty segment keeps only its place in the timeline.
        if (!segment.url) {
            piece.sourceStart = kCMTimeZero;
            piece.sourceDuration = segment.target.duration;
        }
        pieces.push_back(std::move(piece));
    }
    if (pieces.empty()) {
        failDecoding(error, AVErrorInvalidSourceMedia, "The track has no media");
        return nullptr;
    }
    return createForPieces(std::move(pieces), track.preferredTransform(), options, callerError);
}

std::unique_ptr<VideoFrameSource> VideoFrameSource::createForPieces(std::vector<VideoPiece> pieces,
    CGAffineTransform preferredTransform, VideoDecodeOptions options, rt::Ref<NSError>* callerError)
{
    DecodeErrorSlot slot(callerError);
    rt::Ref<NSError>* error = slot.target;
    for (auto& piece : pieces) {
        if (!isUsablePiece(piece)) {
            failDecoding(error, AVErrorInvalidSourceMedia, "The track's timeline is not usable");
            return nullptr;
        }
    }
    auto state = std::make_unique<State>();
    state->pieces = std::move(pieces);
    state->options = options;
    if (!state->prepare(preferredTransform, error))
        return nullptr;
    return std::unique_ptr<VideoFrameSource>(new VideoFrameSource(std::move(state)));
}

bool VideoFrameSource::State::prepare(CGAffineTransform preferredTransform, rt::Ref<NSError>* error)
{
    State& state = *this;
    if (options.pixelFormat != kCVPixelFormatType_32BGRA
        && options.pixelFormat != kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange
        && options.pixelFormat != kCVPixelFormatType_420YpCbCr8BiPlanarFullRange) {
        failDecoding(error, AVErrorInvalidSourceMedia, "The pixel format is not one the decoder makes");
        return false;
    }
    state.turn = options.applyPreferredTransform ? pictureTurnOf(preferredTransform) : PictureTurn {};
    // The natural size is the first file's.
    for (auto& piece : state.pieces) {
        if (piece.path.empty())
            continue;
        if (!state.openDecoder(piece, error))
            return false;
        const AVCodecParameters& parameters = *state.decoder->stream().codecpar;
        state.naturalSize = { double(parameters.width), double(parameters.height) };
        break;
    }
    CGSize shown = state.naturalSize;
    if (state.turn.swapsSides())
        std::swap(shown.width, shown.height);
    CGSize limit = options.maximumSize;
    if (shown.width > 0 && shown.height > 0) {
        double scale = INFINITY;
        if (std::isfinite(limit.width) && limit.width > 0)
            scale = std::min(scale, limit.width / shown.width);
        if (std::isfinite(limit.height) && limit.height > 0)
            scale = std::min(scale, limit.height / shown.height);
        if (!std::isfinite(scale) || (scale > 1 && !options.enlarge))
            scale = 1;
        CGSize fitted { std::max(1.0, std::round(shown.width * scale)),
            std::max(1.0, std::round(shown.height * scale)) };
        if (!cg::bitmapByteCount(fitted.width, fitted.height)) {
            failDecoding(error, AVErrorInvalidSourceMedia, "The pictures are larger than a bitmap can be");
            return false;
        }
        state.outputSize = fitted;
    }
    return true;
}

CGSize VideoFrameSource::outputSize() const
{
    return m_state->outputSize;
}

CMTime VideoFrameSource::duration() const
{
    return m_state->end();
}

std::optional<VideoFrame> VideoFrameSource::frameAtTime(CMTime time, rt::Ref<NSError>* callerError)
{
    return frameNearTime(time, kCMTimeZero, kCMTimeZero, callerError);
}

std::optional<VideoFrame> VideoFrameSource::frameNearTime(
    CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, rt::Ref<NSError>* callerError)
{
    DecodeErrorSlot slot(callerError);
    rt::Ref<NSError>* error = slot.target;
    State& state = *m_state;
    if (!isDecodableTime(time) || time.value < 0) {
        failDecoding(error, AVErrorNoImageAtTime, "No frame at this time");
        return std::nullopt;
    }
    auto index = state.pieceAt(time);
    if (!index && !state.pieces.empty() && !state.pieces.front().path.empty()
        && startsBefore(time, state.pieces.front().targetStart)) {
        // A file whose pictures start late (a transport stream's clock) shows its first one before.
        index = 0;
        time = state.pieces.front().targetStart;
    }
    if (!index) {
        // Past the end: the frame shown last, by the last piece with pictures.
        for (size_t i = state.pieces.size(); i-- > 0;) {
            const VideoPiece& piece = state.pieces[i];
            if (piece.path.empty())
                continue;
            CMTime end = timeSum(piece.targetStart, piece.targetDuration);
            if (!startsBefore(time, end) && piece.targetDuration.value > 0) {
                index = i;
                // A microsecond before the end.
                time = CMTimeMake(
                    av_rescale_rnd(end.value, 1'000'000, end.timescale, AV_ROUND_UP) - 1, 1'000'000);
            }
            break;
        }
    }
    if (!index || state.pieces[*index].path.empty()) {
        failDecoding(error, AVErrorNoImageAtTime, "No frame at this time");
        return std::nullopt;
    }
    const VideoPiece& piece = state.pieces[*index];
    if (!state.openDecoder(piece, error))
        return std::nullopt;
    auto ticks = state.sourceTicksOf(piece, time);
    if (!ticks) {
        failDecoding(error, AVErrorNoImageAtTime, "No frame at this time");
        return std::nullopt;
    }
    // Reading in order starts over after a random access.
    state.started = false;
    // The window in source ticks, kept inside the piece; infinite tolerances reach its ends.
    std::optional<std::pair<int64_t, int64_t>> window;
    auto tolerance = [&](CMTime t) -> std::optional<CMTime> {
        if ((t.flags & kCMTimeFlags_Valid) && (t.flags & kCMTimeFlags_PositiveInfinity))
            return piece.targetDuration;
        if (!isDecodableTime(t) || t.value <= 0)
            return std::nullopt;
        return t;
    };
    auto before = tolerance(toleranceBefore), after = tolerance(toleranceAfter);
    if (before || after) {
        double length = CMTimeGetSeconds(piece.targetDuration);
        double start = CMTimeGetSeconds(piece.targetStart);
        double at = CMTimeGetSeconds(time);
        double from = std::max(start, at - (before ? CMTimeGetSeconds(*before) : 0));
        double to = std::min(start + length, at + (after ? CMTimeGetSeconds(*after) : 0));
        auto low = state.sourceTicksOf(piece, CMTimeMake(std::llround(from * 1e6), 1'000'000));
        auto high = state.sourceTicksOf(piece, CMTimeMake(std::llround(to * 1e6), 1'000'000));
        if (low && high)
            window = std::make_pair(std::min(*low, *ticks), std::max(*high, *ticks));
    }
    if (!state.position(piece, *ticks, error, window))
        return std::nullopt;
    return state.emit(piece, error, !window);
}

void VideoFrameSource::seek(CMTime time)
{
    m_state->seekTime = isDecodableTime(time) && time.value >= 0 ? time : kCMTimeZero;
    m_state->started = false;
}

std::optional<VideoFrame> VideoFrameSource::nextFrame(rt::Ref<NSError>* callerError)
{
    DecodeErrorSlot slot(callerError);
    rt::Ref<NSError>* error = slot.target;
    State& state = *m_state;
    if (!state.started) {
        state.started = true;
        auto index = state.pieceAt(state.seekTime);
        if (!index && !state.pieces.empty() && !state.pieces.front().path.empty()
            && startsBefore(state.seekTime, state.pieces.front().targetStart)) {
            // Pictures that start late (a transport stream's clock): reading from before them
            // starts with the first, as a picture asked for before it is the first.
            index = 0;
            state.seekTime = state.pieces.front().targetStart;
        }
        state.piece = index.value_or(state.pieces.size());
        state.current.reset();
        state.ahead.reset();
        state.aheadAtEnd = false;
        if (index && !state.pieces[*index].path.empty()) {
            const VideoPiece& piece = state.pieces[*index];
            if (!state.openDecoder(piece, error))
                return std::nullopt;
            auto ticks = state.sourceTicksOf(piece, state.seekTime);
            if (!ticks) {
                failDecoding(error, AVErrorNoImageAtTime, "No frame at this time");
                return std::nullopt;
            }
            if (!state.position(piece, *ticks, error))
                return std::nullopt;
            return state.emit(piece, error);
        }
    }
    while (state.piece < state.pieces.size()) {
        const VideoPiece& piece = state.pieces[state.piece];
        if (piece.path.empty() || piece.targetDuration.value <= 0) {
            state.piece += 1;
            state.current.reset();
            continue;
        }
        if (!state.current) {
            // The piece's first frame.
            if (!state.openDecoder(piece, error))
                return std::nullopt;
            auto ticks = state.sourceTicksOf(piece, piece.targetStart);
            if (!ticks) {
                failDecoding(error, AVErrorNoImageAtTime, "No frame at this time");
                return std::nullopt;
            }
            if (!state.position(piece, *ticks, error))
                return std::nullopt;
            return state.emit(piece, error);
        }
        if (!state.fillAhead(error))
            return std::nullopt;
        if (state.ahead && state.ahead->ticks < state.sourceEndTicks(piece)) {
            state.current = std::move(state.ahead);
            state.ahead.reset();
            return state.emit(piece, error);
        }
        // This piece is done; the next starts afresh.
        state.piece += 1;
        state.current.reset();
        state.ahead.reset();
        state.aheadAtEnd = false;
    }
    return std::nullopt;
}

} // namespace av
