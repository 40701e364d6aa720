#include "platform/coregraphics/CVPixelBuffer.h"

#include "platform/coregraphics/CGImage.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr size_t kRowAlignment = 64;
constexpr size_t kTailPadding = 64;

size_t alignedRow(size_t bytes)
{
    return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

// How many released buffers a pool keeps for reuse: enough for a writer's queue turning over,
// few enough that an idle pool of large pictures holds little.
constexpr size_t kPoolKeeps = 6;

} // namespace

namespace cg {

// The memory blocks of a pool's released buffers (all of one size).
struct PixelMemoryRecycler {
    std::mutex lock;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;

    std::unique_ptr<uint8_t[]> take()
    {
        std::lock_guard guard(lock);
        if (blocks.empty())
            return nullptr;
        auto block = std::move(blocks.back());
        blocks.pop_back();
        return block;
    }

    void give(std::unique_ptr<uint8_t[]> block)
    {
        std::lock_guard guard(lock);
        if (blocks.size() < kPoolKeeps)
            blocks.push_back(std::move(block));
    }
};

} // namespace cg

bool CVPixelBuffer::isSupportedFormat(OSType format)
{
    return format == kCVPixelFormatType_32BGRA || format == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange
        || format == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange;
}

rt::Ref<CVPixelBuffer> CVPixelBuffer::create(size_t width, size_t height, OSType format)
{
    return make(width, height, format, nullptr);
}

rt::Ref<CVPixelBuffer> CVPixelBuffer::make(
    size_t width, size_t height, OSType format, std::shared_ptr<cg::PixelMemoryRecycler> recycler)
{
    // The bitmap limits keep every size below small enough that none of the sums overflow.
    if (!isSupportedFormat(format) || !cg::bitmapByteCount(width, height))
        return nullptr;
    auto buffer = rt::make<CVPixelBuffer>();
    buffer->m_width = width;
    buffer->m_height = height;
    buffer->m_format = format;
    if (format == kCVPixelFormatType_32BGRA) {
        buffer->m_planeCount = 1;
        buffer->m_planes[0] = { 0, alignedRow(width * 4), width, height };
    } else {
        buffer->m_planeCount = 2;
        size_t chromaWidth = (width + 1) / 2;
        size_t chromaHeight = (height + 1) / 2;
        buffer->m_planes[0] = { 0, alignedRow(width), width, height };
        buffer->m_planes[1] = { buffer->m_planes[0].bytesPerRow * height, alignedRow(chromaWidth * 2),
            chromaWidth, chromaHeight };
    }
    const Plane& last = buffer->m_planes[buffer->m_planeCount - 1];
    buffer->m_size = last.offset + last.bytesPerRow * last.height;
    if (recycler) {
        buffer->m_recycler = std::move(recycler);
        buffer->m_bytes = buffer->m_recycler->take();
        if (buffer->m_bytes)
            return buffer;
    }
    // Vector code in converters reads whole blocks past the last pixel; the tail keeps those
    // reads inside the allocation. The planes are filled below, so only the tail is cleared here.
    buffer->m_bytes.reset(new (std::nothrow) uint8_t[buffer->m_size + kTailPadding]);
    if (!buffer->m_bytes)
        return nullptr;
    std::memset(buffer->m_bytes.get() + buffer->m_size, 0, kTailPadding);
    if (format == kCVPixelFormatType_32BGRA) {
        std::memset(buffer->m_bytes.get(), 0, buffer->m_size);
    } else {
        uint8_t lumaFloor = format == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange ? 16 : 0;
        std::memset(buffer->m_bytes.get(), lumaFloor, buffer->m_planes[1].offset);
        std::memset(buffer->m_bytes.get() + buffer->m_planes[1].offset, 128,
            buffer->m_size - buffer->m_planes[1].offset);
    }
    return buffer;
}

CVPixelBuffer::~CVPixelBuffer()
{
    if (m_recycler && m_bytes)
        m_recycler->give(std::move(m_bytes));
}

uint8_t* CVPixelBuffer::baseAddressOfPlane(size_t plane) const
{
    return plane < m_planeCount ? m_bytes.get() + m_planes[plane].offset : nullptr;
}

size_t CVPixelBuffer::bytesPerRowOfPlane(size_t plane) const
{
    return plane < m_planeCount ? m_planes[plane].bytesPerRow : 0;
}

size_t CVPixelBuffer::widthOfPlane(size_t plane) const
{
    return plane < m_planeCount ? m_planes[plane].width : 0;
}

size_t CVPixelBuffer::heightOfPlane(size_t plane) const
{
    return plane < m_planeCount ? m_planes[plane].height : 0;
}

std::span<uint8_t> CVPixelBuffer::plane(size_t plane) const
{
    if (plane >= m_planeCount)
        return {};
    return { m_bytes.get() + m_planes[plane].offset, m_planes[plane].bytesPerRow * m_planes[plane].height };
}

CVReturn CVPixelBuffer::lockBaseAddress(CVPixelBufferLockFlags flags)
{
    (flags & kCVPixelBufferLock_ReadOnly ? m_readLocks : m_writeLocks).fetch_add(1);
    return kCVReturnSuccess;
}

CVReturn CVPixelBuffer::unlockBaseAddress(CVPixelBufferLockFlags flags)
{
    auto& locks = flags & kCVPixelBufferLock_ReadOnly ? m_readLocks : m_writeLocks;
    unsigned held = locks.load();
    while (held > 0)
        if (locks.compare_exchange_weak(held, held - 1))
            return kCVReturnSuccess;
    return kCVReturnError;
}

unsigned CVPixelBuffer::lockCount() const
{
    return m_readLocks.load() + m_writeLocks.load();
}

RT_IMPLEMENT(CVPixelBuffer) { }

CVReturn CVPixelBufferCreate(
    const void*, size_t width, size_t height, OSType format, const rt::Object*, CVPixelBufferRef* out)
{
    if (!out)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    if (!CVPixelBuffer::isSupportedFormat(format))
        return kCVReturnInvalidPixelFormat;
    if (!cg::bitmapByteCount(width, height))
        return kCVReturnInvalidSize;
    auto buffer = CVPixelBuffer::create(width, height, format);
    if (!buffer)
        return kCVReturnAllocationFailed;
    *out = buffer.leakRef();
    return kCVReturnSuccess;
}

CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer)
{
    if (buffer)
        buffer->retain();
    return buffer;
}

void CVPixelBufferRelease(CVPixelBufferRef buffer)
{
    if (buffer)
        buffer->release();
}

size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer)
{
    return buffer ? buffer->width() : 0;
}

size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer)
{
    return buffer ? buffer->height() : 0;
}

OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef buffer)
{
    return buffer ? buffer->pixelFormatType() : 0;
}

bool CVPixelBufferIsPlanar(CVPixelBufferRef buffer)
{
    return buffer && buffer->isPlanar();
}

size_t CVPixelBufferGetPlaneCount(CVPixelBufferRef buffer)
{
    return buffer ? buffer->planeCount() : 0;
}

void* CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer)
{
    return buffer ? buffer->baseAddress() : nullptr;
}

size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer)
{
    return buffer ? buffer->bytesPerRow() : 0;
}

size_t CVPixelBufferGetDataSize(CVPixelBufferRef buffer)
{
    return buffer ? buffer->dataSize() : 0;
}

void* CVPixelBufferGetBaseAddressOfPlane(CVPixelBufferRef buffer, size_t plane)
{
    return buffer ? buffer->baseAddressOfPlane(plane) : nullptr;
}

size_t CVPixelBufferGetBytesPerRowOfPlane(CVPixelBufferRef buffer, size_t plane)
{
    return buffer ? buffer->bytesPerRowOfPlane(plane) : 0;
}

size_t CVPixelBufferGetWidthOfPlane(CVPixelBufferRef buffer, size_t plane)
{
    return buffer ? buffer->widthOfPlane(plane) : 0;
}

size_t CVPixelBufferGetHeightOfPlane(CVPixelBufferRef buffer, size_t plane)
{
    return buffer ? buffer->heightOfPlane(plane) : 0;
}

CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, CVPixelBufferLockFlags flags)
{
    return buffer ? buffer->lockBaseAddress(flags) : kCVReturnInvalidArgument;
}

CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer, CVPixelBufferLockFlags flags)
{
    return buffer ? buffer->unlockBaseAddress(flags) : kCVReturnInvalidArgument;
}

rt::Ref<CVPixelBufferPool> CVPixelBufferPool::create(size_t width, size_t height, OSType format)
{
    if (!CVPixelBuffer::isSupportedFormat(format) || !cg::bitmapByteCount(width, height))
        return nullptr;
    auto pool = rt::make<CVPixelBufferPool>();
    pool->m_width = width;
    pool->m_height = height;
    pool->m_format = format;
    pool->m_recycler = std::make_shared<cg::PixelMemoryRecycler>();
    return pool;
}

rt::Ref<CVPixelBuffer> CVPixelBufferPool::makeBuffer() const
{
    return CVPixelBuffer::make(m_width, m_height, m_format, m_recycler);
}

rt::Ref<CVPixelBuffer> CVPixelBufferPool::makeBufferIn(
    rt::Ref<CVPixelBufferPool>& pool, size_t width, size_t height, OSType format)
{
    if (!pool || pool->m_width != width || pool->m_height != height || pool->m_format != format)
        pool = create(width, height, format);
    return pool ? pool->makeBuffer() : nullptr;
}

RT_IMPLEMENT(CVPixelBufferPool) { }

CVReturn CVPixelBufferPoolCreatePixelBuffer(const void*, CVPixelBufferPoolRef pool, CVPixelBufferRef* out)
{
    if (!out)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    if (!pool)
        return kCVReturnInvalidArgument;
    auto buffer = pool->makeBuffer();
    if (!buffer)
        return kCVReturnAllocationFailed;
    *out = buffer.leakRef();
    return kCVReturnSuccess;
}
