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

size_t conversionThreads(size_t pixels)
{
    if (pixels < kParallelRowsMinimumPixels)
        return 1;
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
}

SwsContext* makeScaler(int fromWidth, int fromHeight, int fromFormat, int toWidth, int toHeight, int toFormat,
    int64_t flags, size_t threads)
{
    SwsContext* context = sws_alloc_context();
    if (!context)
        return nullptr;
    if (av_opt_set_int(context, "srcw", fromWidth, 0) < 0
        || av_opt_set_int(context, "srch", fromHeight, 0) < 0
        || av_opt_set_int(context, "src_format", fromFormat, 0) < 0
        || av_opt_set_int(context, "dstw", toWidth, 0) < 0 || av_opt_set_int(context, "dsth", toHeight, 0) < 0
        || av_opt_set_int(context, "dst_format", toFormat, 0) < 0
        || av_opt_set_int(context, "sws_flags", flags, 0) < 0
        || av_opt_set_int(context, "threads", static_cast<int64_t>(threads), 0) < 0
        || sws_init_context(context, nullptr, nullptr) < 0) {
        sws_freeContext(context);
        return nullptr;
    }
    return context;
}

bool scalePlanes(SwsContext* converter, size_t threads, const PicturePlanes& from, const PicturePlanes& to)
{
    if (!converter)
        return false;
    if (threads <= 1) {
        const uint8_t* const sources[4] { from.planes[0], from.planes[1], from.planes[2], from.planes[3] };
        return sws_scale(converter, sources, from.strides, 0, from.height, to.planes, to.strides)
            == to.height;
    }
    // Only the frame interface shares the rows among the converter's threads, and it takes frames
    // that own their memory: a buffer that frees nothing stands for the planes lent to it.
    struct FrameDeleter {
        void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    };
    using FramePointer = std::unique_ptr<AVFrame, FrameDeleter>;
    auto lend = [](const PicturePlanes& picture) {
        FramePointer frame(av_frame_alloc());
        if (!frame)
            return frame;
        frame->format = picture.format;
        frame->width = picture.width;
        frame->height = picture.height;
        for (int plane = 0; plane < 4; ++plane) {
            frame->data[plane] = picture.planes[plane];
            frame->linesize[plane] = picture.strides[plane];
        }
        frame->buf[0] = av_buffer_create(
            picture.planes[0], 1, [](void*, uint8_t*) {}, nullptr, 0);
        if (!frame->buf[0])
            frame.reset();
        return frame;
    };
    auto source = lend(from);
    auto target = lend(to);
    return source && target && sws_scale_frame(converter, target.get(), source.get()) >= 0;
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
    // Exact rounding and full chroma interpolation: a flat colour converts to the same bytes
    // wherever it sits.
    const int64_t flags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    SwsPointer context(makeScaler(width, height, from, width, height, to, flags, threads));
    if (!context)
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

size_t conversionThreads(const CVPixelBuffer& buffer)
{
    return ci::conversionThreads(buffer.width() * buffer.height());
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

// Converts the buffer's 4:2:0 planes into BGRA rows of `stride` bytes at `target` with a converter
// of `threads` threads.
bool convertToBGRA(const CVPixelBuffer& buffer, uint8_t* target, size_t stride, size_t threads)
{
    int width = static_cast<int>(buffer.width());
    int height = static_cast<int>(buffer.height());
    uint8_t* const sources[4] { const_cast<uint8_t*>(buffer.baseAddressOfPlane(0)),
        const_cast<uint8_t*>(buffer.baseAddressOfPlane(1)), nullptr, nullptr };
    const int sourceStrides[4] { static_cast<int>(buffer.bytesPerRowOfPlane(0)),
        static_cast<int>(buffer.bytesPerRowOfPlane(1)), 0, 0 };
    uint8_t* const targets[4] { target, nullptr, nullptr, nullptr };
    const int targetStrides[4] { static_cast<int>(stride), 0, 0, 0 };
    return scalePlanes(cachedConverter(buffer, true, threads), threads,
        { AV_PIX_FMT_NV12, width, height, sources, sourceStrides },
        { AV_PIX_FMT_BGRA, width, height, targets, targetStrides });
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
    if (!convertToBGRA(buffer, target.data(), stride, threads))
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
bool convertFromBGRA(const uint8_t* bytes, size_t stride, CVPixelBuffer& buffer)
{
    size_t threads = conversionThreads(buffer);
    int width = static_cast<int>(buffer.width());
    int height = static_cast<int>(buffer.height());
    uint8_t* const sources[4] { const_cast<uint8_t*>(bytes), nullptr, nullptr, nullptr };
    const int sourceStrides[4] { static_cast<int>(stride), 0, 0, 0 };
    uint8_t* const targets[4] { buffer.baseAddressOfPlane(0), buffer.baseAddressOfPlane(1), nullptr,
        nullptr };
    const int targetStrides[4] { static_cast<int>(buffer.bytesPerRowOfPlane(0)),
        static_cast<int>(buffer.bytesPerRowOfPlane(1)), 0, 0 };
    return scalePlanes(cachedConverter(buffer, false, threads), threads,
        { AV_PIX_FMT_BGRA, width, height, sources, sourceStrides },
        { AV_PIX_FMT_NV12, width, height, targets, targetStrides });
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
    return drawn && (bgra || convertFromBGRA(rows->data(), stride, buffer));
}

} // namespace ci
