#include "platform/coreimage/PixelConversion.h"

#include "platform/base/LargeBuffer.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/coreimage/Kernels.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace ci {

const std::array<float, 256>& byteToFloat()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values {};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(i) / 255.0f;
        return values;
    }();
    return table;
}

namespace {

// One raster row as premultiplied B, G, R, A bytes, each colour kept at or below its alpha so
// that the bitmap stays well formed. Bytes grow with their floats, so the colours are cut to
// their alpha (not a number counting as 0) while still floats, in the bytes' order; the floats
// are then turned into bytes in one plain run, which vectorises.
void rowToBGRA(const float* pixel, size_t width, uint8_t* out)
{
    constexpr size_t kChunk = 256;
    float ordered[kChunk * 4];
    for (size_t start = 0; start < width; start += kChunk) {
        size_t count = std::min(kChunk, width - start);
        const float* in = pixel + start * 4;
        for (size_t i = 0; i < count; ++i, in += 4) {
            float alpha = in[3] > 0.0f ? in[3] : 0.0f;
            ordered[4 * i] = alpha < in[2] ? alpha : in[2];
            ordered[4 * i + 1] = alpha < in[1] ? alpha : in[1];
            ordered[4 * i + 2] = alpha < in[0] ? alpha : in[0];
            ordered[4 * i + 3] = in[3];
        }
        uint8_t* target = out + start * 4;
        for (size_t k = 0; k < count * 4; ++k)
            target[k] = floatToByte(ordered[k]);
    }
}

// Rows handed to libswscale are a multiple of 64 bytes long and its buffers end with 64 more, as
// its vector code expects.
constexpr size_t kSwsTailPadding = 64;

size_t paddedStride(size_t bytes)
{
    return (bytes + 63) / 64 * 64;
}

struct SwsDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using SwsPointer = std::unique_ptr<SwsContext, SwsDeleter>;

// A converter between a 4:2:0 buffer's planes and BGRA, in the buffer's range, whose conversions
// are shared by `threads` threads of its own (their rows are the same as one thread's).
SwsPointer makeConverter(const CVPixelBuffer& buffer, bool toBGRA, size_t threads)
{
    int width = static_cast<int>(buffer.width());
    int height = static_cast<int>(buffer.height());
    AVPixelFormat from = toBGRA ? AV_PIX_FMT_NV12 : AV_PIX_FMT_BGRA;
    AVPixelFormat to = toBGRA ? AV_PIX_FMT_BGRA : AV_PIX_FMT_NV12;
    SwsPointer context(sws_alloc_context());
    if (!context)
        return nullptr;
    // Exact rounding and full chroma interpolation: a flat colour converts to the same bytes
    // wherever it sits.
    const int64_t flags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    if (av_opt_set_int(context.get(), "srcw", width, 0) < 0
        || av_opt_set_int(context.get(), "srch", height, 0) < 0
        || av_opt_set_int(context.get(), "src_format", from, 0) < 0
        || av_opt_set_int(context.get(), "dstw", width, 0) < 0
        || av_opt_set_int(context.get(), "dsth", height, 0) < 0
        || av_opt_set_int(context.get(), "dst_format", to, 0) < 0
        || av_opt_set_int(context.get(), "sws_flags", flags, 0) < 0
        || av_opt_set_int(context.get(), "threads", static_cast<int64_t>(threads), 0) < 0
        || sws_init_context(context.get(), nullptr, nullptr) < 0)
        return nullptr;
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    int videoRange = buffer.isFullRange() ? 1 : 0;
    int srcRange = toBGRA ? videoRange : 1;
    int dstRange = toBGRA ? 1 : videoRange;
    if (sws_setColorspaceDetails(
            context.get(), coefficients, srcRange, coefficients, dstRange, 0, 1 << 16, 1 << 16)
        < 0)
        return nullptr;
    return context;
}

// Threads for converting a picture of the buffer's size to BGRA: one for a picture too small to
// repay them, else a few (a 1080p picture took one thread 25 to 35 ms, two refreshes of a screen).
size_t conversionThreads(const CVPixelBuffer& buffer)
{
    if (buffer.width() * buffer.height() < kParallelRowsMinimumPixels)
        return 1;
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
}

// The converter of a buffer's kind, made once per thread (a converter serves one conversion at a
// time) and kept for the next picture of the same kind: a player's pictures all share one, and
// making one builds tables (and starts its threads) that take longer than converting a small
// picture.
SwsContext* cachedConverter(const CVPixelBuffer& buffer, bool toBGRA, size_t threads)
{
    struct Kept {
        size_t width { 0 };
        size_t height { 0 };
        bool fullRange { false };
        size_t threads { 0 };
        SwsPointer converter;
    };
    thread_local Kept kept[2];
    Kept& slot = kept[toBGRA ? 1 : 0];
    if (!slot.converter || slot.width != buffer.width() || slot.height != buffer.height()
        || slot.fullRange != buffer.isFullRange() || slot.threads != threads) {
        slot.converter = makeConverter(buffer, toBGRA, threads);
        slot.width = buffer.width();
        slot.height = buffer.height();
        slot.fullRange = buffer.isFullRange();
        slot.threads = threads;
    }
    return slot.converter.get();
}

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameDeleter>;

// A frame over memory owned elsewhere: its planes are borrowed (a buffer that frees nothing stands
// for them, so that the converter takes them as they are instead of copying them).
FramePointer borrowedFrame(AVPixelFormat format, int width, int height, uint8_t* const planes[2],
    const int strides[2], size_t byteCount)
{
    FramePointer frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->buf[0] = av_buffer_create(
        planes[0], byteCount, [](void*, uint8_t*) {}, nullptr, 0);
    if (!frame->buf[0])
        return nullptr;
    for (int plane = 0; plane < 2; ++plane) {
        frame->data[plane] = planes[plane];
        frame->linesize[plane] = strides[plane];
    }
    return frame;
}

// Converts the buffer's 4:2:0 planes into BGRA rows of `stride` bytes at `target` with a converter
// of `threads` threads.
bool convertToBGRA(
    const CVPixelBuffer& buffer, uint8_t* target, size_t stride, size_t byteCount, size_t threads)
{
    SwsContext* converter = cachedConverter(buffer, true, threads);
    if (!converter)
        return false;
    int width = static_cast<int>(buffer.width());
    int height = static_cast<int>(buffer.height());
    uint8_t* sources[2] { const_cast<uint8_t*>(buffer.baseAddressOfPlane(0)),
        const_cast<uint8_t*>(buffer.baseAddressOfPlane(1)) };
    int sourceStrides[2] { static_cast<int>(buffer.bytesPerRowOfPlane(0)),
        static_cast<int>(buffer.bytesPerRowOfPlane(1)) };
    uint8_t* targets[4] { target, nullptr, nullptr, nullptr };
    int targetStrides[4] { static_cast<int>(stride), 0, 0, 0 };
    if (threads <= 1) {
        const uint8_t* planes[4] { sources[0], sources[1], nullptr, nullptr };
        int planeStrides[4] { sourceStrides[0], sourceStrides[1], 0, 0 };
        return sws_scale(converter, planes, planeStrides, 0, height, targets, targetStrides) == height;
    }
    // Only the frame interface shares the rows among the converter's threads.
    size_t sourceBytes = buffer.bytesPerRowOfPlane(0) * buffer.height();
    auto source = borrowedFrame(AV_PIX_FMT_NV12, width, height, sources, sourceStrides, sourceBytes);
    auto destination = borrowedFrame(AV_PIX_FMT_BGRA, width, height, targets, targetStrides, byteCount);
    return source && destination && sws_scale_frame(converter, destination.get(), source.get()) >= 0;
}

} // namespace

rt::Ref<CGImage> bitmapOfRaster(const Raster& raster)
{
    size_t width = raster.rect.width;
    size_t height = raster.rect.height;
    if (!cg::bitmapByteCount(width, height))
        return nullptr;
    std::vector<uint8_t> bytes = largebuffer::zeroedBytes(width * height * 4);
    parallelRows(height, width, [&](size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r)
            rowToBGRA(raster.row(r), width, bytes.data() + r * width * 4);
    });
    return CGImage::create(width, height, std::move(bytes), ImageOpacity::Transparent);
}

rt::Ref<CGImage> bitmapOfPixelBuffer(const CVPixelBuffer& buffer, size_t threads)
{
    size_t width = buffer.width();
    size_t height = buffer.height();
    if (!cg::bitmapByteCount(width, height))
        return nullptr;
    std::vector<uint8_t> bytes;
    if (buffer.pixelFormatType() == kCVPixelFormatType_32BGRA) {
        bytes = largebuffer::zeroedBytes(width * height * 4);
        auto copyRows = [&](size_t begin, size_t end) {
            for (size_t r = begin; r < end; ++r) {
                uint8_t* row = bytes.data() + r * width * 4;
                std::memcpy(row, buffer.baseAddress() + r * buffer.bytesPerRow(), width * 4);
                // The buffer's bytes are taken as premultiplied; a colour above its alpha is cut to
                // it so that the bitmap stays well formed.
                for (size_t k = 0; k < width * 4; k += 4)
                    for (size_t c = 0; c < 3; ++c)
                        row[k + c] = std::min(row[k + c], row[k + 3]);
            }
        };
        if (threads == 1)
            copyRows(0, height);
        else
            parallelRows(height, width, copyRows);
        return CGImage::create(width, height, std::move(bytes), ImageOpacity::Transparent);
    }
    if (!buffer.isPlanar())
        return nullptr;
    // libswscale writes whole vector blocks: into padded rows. Rows that need no padding (a width
    // of a multiple of 16 pixels, as video mostly has) go straight into the bitmap, which only
    // holds the tail's padding until it is cut off; others are copied out after.
    size_t stride = paddedStride(width * 4);
    bool direct = stride == width * 4;
    std::vector<uint8_t> padded;
    bytes.resize(direct ? stride * height + kSwsTailPadding : width * height * 4);
    if (!direct)
        padded.resize(stride * height + kSwsTailPadding);
    std::vector<uint8_t>& target = direct ? bytes : padded;
    threads = threads ? std::min<size_t>(threads, 16) : conversionThreads(buffer);
    if (!convertToBGRA(buffer, target.data(), stride, target.size(), threads))
        return nullptr;
    if (direct)
        bytes.resize(width * height * 4);
    else
        for (size_t r = 0; r < height; ++r)
            std::memcpy(bytes.data() + r * width * 4, padded.data() + r * stride, width * 4);
    return CGImage::create(width, height, std::move(bytes), ImageOpacity::Opaque);
}

namespace {

// BGRA rows of `stride` bytes (padded as libswscale wants them) into the buffer's 4:2:0 planes.
bool convertFromBGRA(const uint8_t* bytes, size_t stride, size_t byteCount, CVPixelBuffer& buffer)
{
    size_t threads = conversionThreads(buffer);
    SwsContext* converter = cachedConverter(buffer, false, threads);
    if (!converter)
        return false;
    int width = static_cast<int>(buffer.width());
    int height = static_cast<int>(buffer.height());
    uint8_t* targets[4] { buffer.baseAddressOfPlane(0), buffer.baseAddressOfPlane(1), nullptr, nullptr };
    int targetStrides[4] { static_cast<int>(buffer.bytesPerRowOfPlane(0)),
        static_cast<int>(buffer.bytesPerRowOfPlane(1)), 0, 0 };
    if (threads <= 1) {
        const uint8_t* sources[4] { bytes, nullptr, nullptr, nullptr };
        int sourceStrides[4] { static_cast<int>(stride), 0, 0, 0 };
        return sws_scale(converter, sources, sourceStrides, 0, height, targets, targetStrides) == height;
    }
    uint8_t* sources[2] { const_cast<uint8_t*>(bytes), nullptr };
    int sourceStrides[2] { static_cast<int>(stride), 0 };
    auto source = borrowedFrame(AV_PIX_FMT_BGRA, width, height, sources, sourceStrides, byteCount);
    auto destination = borrowedFrame(AV_PIX_FMT_NV12, width, height, targets, targetStrides,
        buffer.bytesPerRowOfPlane(0) * buffer.height());
    return source && destination && sws_scale_frame(converter, destination.get(), source.get()) >= 0;
}

// Rows of BGRA bytes a 4:2:0 picture is made from, kept by each thread for its next picture: a
// video's pictures are all of one size, and fresh memory costs more in page faults than the
// filling.
std::vector<uint8_t>& paddedRows(size_t bytes)
{
    thread_local std::vector<uint8_t> rows;
    if (rows.size() != bytes) {
        rows.clear();
        rows.shrink_to_fit();
        rows = largebuffer::zeroedBytes(bytes);
    }
    return rows;
}

void rasterRowsToBGRA(const Raster& band, uint8_t* target, size_t stride)
{
    for (size_t r = 0; r < band.rect.height; ++r)
        rowToBGRA(band.row(r), band.rect.width, target + r * stride);
}

} // namespace

bool writeImageToPixelBuffer(const CIImage& image, CGRect bounds, CVPixelBuffer& buffer)
{
    size_t width = buffer.width();
    size_t height = buffer.height();
    auto cover = pixelCover(bounds);
    if (!cover || cover->width != width || cover->height != height)
        return false;
    bool bgra = buffer.pixelFormatType() == kCVPixelFormatType_32BGRA;
    if (!bgra && !buffer.isPlanar())
        return false;
    size_t stride = bgra ? buffer.bytesPerRow() : paddedStride(width * 4);
    std::vector<uint8_t>* rows = bgra ? nullptr : &paddedRows(stride * height + kSwsTailPadding);
    uint8_t* target = bgra ? buffer.baseAddress() : rows->data();
    // Bands are rendered on several threads and each is written as soon as it is done, without a
    // raster of the whole picture.
    bool drawn = image.renderInBands(bounds, [&](const Raster& band, size_t firstRow) {
        if (band.rect.width != width || firstRow > height || band.rect.height > height - firstRow)
            return false;
        rasterRowsToBGRA(band, target + firstRow * stride, stride);
        return true;
    });
    return drawn && (bgra || convertFromBGRA(rows->data(), stride, rows->size(), buffer));
}

} // namespace ci
