// Pixel buffers: the frames video readers hand out and writers take. Three layouts are made:
//
//   'BGRA'  one plane, 4 bytes a pixel (B, G, R, A in memory; premultiplied, as CGImage keeps it);
//   '420v'  two planes, 8-bit luma then interleaved Cb Cr at half width and half height (rounded
//           up for odd sides), luma in the video range 16–235 and chroma 16–240;
//   '420f'  the same planes with the full range 0–255.
//
// Rows are padded to a multiple of 64 bytes, so code must go by the bytes per row, never by the
// width. A buffer's bytes stay where they are for its whole life; locking only counts, and answers
// an error for an unlock without a lock, so that unbalanced code shows in tests.
#pragma once

#include "platform/runtime/Declare.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace cg {
struct PixelMemoryRecycler;
}

using OSType = uint32_t;
using CVReturn = int32_t;
using CVOptionFlags = uint64_t;
using CVPixelBufferLockFlags = uint64_t;

inline constexpr CVReturn kCVReturnSuccess = 0;
inline constexpr CVReturn kCVReturnError = -6660;
inline constexpr CVReturn kCVReturnInvalidArgument = -6661;
inline constexpr CVReturn kCVReturnAllocationFailed = -6662;
inline constexpr CVReturn kCVReturnInvalidPixelFormat = -6680;
inline constexpr CVReturn kCVReturnInvalidSize = -6681;

inline constexpr OSType kCVPixelFormatType_32BGRA = 0x42475241; // 'BGRA'
inline constexpr OSType kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange = 0x34323076; // '420v'
inline constexpr OSType kCVPixelFormatType_420YpCbCr8BiPlanarFullRange = 0x34323066; // '420f'

inline constexpr CVPixelBufferLockFlags kCVPixelBufferLock_ReadOnly = 1;

class CVPixelBuffer final : public rt::Object {
    RT_CLASS(CVPixelBuffer, rt::Object)
public:
    // A zeroed buffer (black for the 4:2:0 layouts: luma at its floor, chroma at 128); nothing for
    // an unknown format, an empty size, or sides and pixel counts past the bitmap limits.
    static rt::Ref<CVPixelBuffer> create(size_t width, size_t height, OSType format);
    // Whether buffers of the format can be made.
    static bool isSupportedFormat(OSType format);

    ~CVPixelBuffer() override;

    size_t width() const { return m_width; }
    size_t height() const { return m_height; }
    OSType pixelFormatType() const { return m_format; }
    bool isPlanar() const { return m_planeCount > 1; }
    // 0 for the one-plane layout, as the platform counts; 2 for the 4:2:0 layouts.
    size_t planeCount() const { return isPlanar() ? m_planeCount : 0; }
    // Whether the 4:2:0 planes use the full range.
    bool isFullRange() const { return m_format == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange; }

    // The first plane (the only one for 'BGRA').
    uint8_t* baseAddress() const { return baseAddressOfPlane(0); }
    size_t bytesPerRow() const { return bytesPerRowOfPlane(0); }
    size_t dataSize() const { return m_size; }

    // Per plane; null and 0 for a plane the buffer does not have.
    uint8_t* baseAddressOfPlane(size_t plane) const;
    size_t bytesPerRowOfPlane(size_t plane) const;
    size_t widthOfPlane(size_t plane) const;
    size_t heightOfPlane(size_t plane) const;
    // The bytes of one plane, rows padded as they are.
    std::span<uint8_t> plane(size_t plane) const;

    CVReturn lockBaseAddress(CVPixelBufferLockFlags flags);
    // kCVReturnError for an unlock without a matching lock (flags must match too).
    CVReturn unlockBaseAddress(CVPixelBufferLockFlags flags);
    // Locks held now (read-only and writable together).
    unsigned lockCount() const;

private:
    friend class CVPixelBufferPool;
    // The buffer's layout and its memory, cleared or not.
    static rt::Ref<CVPixelBuffer> make(
        size_t width, size_t height, OSType format, std::shared_ptr<cg::PixelMemoryRecycler> recycler);

    struct Plane {
        size_t offset { 0 };
        size_t bytesPerRow { 0 };
        size_t width { 0 };
        size_t height { 0 };
    };
    size_t m_width { 0 };
    size_t m_height { 0 };
    OSType m_format { 0 };
    size_t m_planeCount { 0 };
    Plane m_planes[2] {};
    size_t m_size { 0 };
    std::unique_ptr<uint8_t[]> m_bytes;
    // A pool's buffer gives its memory back to the pool when it goes.
    std::shared_ptr<cg::PixelMemoryRecycler> m_recycler;
    std::atomic<unsigned> m_readLocks { 0 };
    std::atomic<unsigned> m_writeLocks { 0 };
};

using CVPixelBufferRef = CVPixelBuffer*;
using CVImageBufferRef = CVPixelBuffer*;

// The platform's C calls. Create hands back a +1 buffer the caller releases with
// CVPixelBufferRelease; the attributes are not read (pass null).
CVReturn CVPixelBufferCreate(const void* allocator, size_t width, size_t height, OSType format,
    const rt::Object* attributes, CVPixelBufferRef* out);
CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer);
void CVPixelBufferRelease(CVPixelBufferRef buffer);
size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer);
size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer);
OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef buffer);
bool CVPixelBufferIsPlanar(CVPixelBufferRef buffer);
size_t CVPixelBufferGetPlaneCount(CVPixelBufferRef buffer);
void* CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer);
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer);
size_t CVPixelBufferGetDataSize(CVPixelBufferRef buffer);
void* CVPixelBufferGetBaseAddressOfPlane(CVPixelBufferRef buffer, size_t plane);
size_t CVPixelBufferGetBytesPerRowOfPlane(CVPixelBufferRef buffer, size_t plane);
size_t CVPixelBufferGetWidthOfPlane(CVPixelBufferRef buffer, size_t plane);
size_t CVPixelBufferGetHeightOfPlane(CVPixelBufferRef buffer, size_t plane);
CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, CVPixelBufferLockFlags flags);
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer, CVPixelBufferLockFlags flags);

// A pool hands out buffers of one size and format (the writer's adaptor offers one). The memory
// of a buffer released is kept (a few buffers' worth) and handed out again as it was, not
// cleared: a frame written over whole needs no clearing, and fresh memory costs the kernel's
// zeroing of every page. Buffers are cleared only when first made; code must not rely on a pool's
// buffer being black. A buffer may outlive its pool.
class CVPixelBufferPool final : public rt::Object {
    RT_CLASS(CVPixelBufferPool, rt::Object)
public:
    // Nothing when buffers of this kind cannot be made.
    static rt::Ref<CVPixelBufferPool> create(size_t width, size_t height, OSType format);
    rt::Ref<CVPixelBuffer> makeBuffer() const;
    // A buffer of this kind from `pool`, which is made anew first when it is missing or of another
    // kind: for code that makes one picture after another, mostly of one size.
    static rt::Ref<CVPixelBuffer> makeBufferIn(
        rt::Ref<CVPixelBufferPool>& pool, size_t width, size_t height, OSType format);
    size_t width() const { return m_width; }
    size_t height() const { return m_height; }
    OSType pixelFormatType() const { return m_format; }

private:
    size_t m_width { 0 };
    size_t m_height { 0 };
    OSType m_format { 0 };
    std::shared_ptr<cg::PixelMemoryRecycler> m_recycler;
};
using CVPixelBufferPoolRef = CVPixelBufferPool*;
// A +1 buffer of the pool's kind into *out; kCVReturnInvalidArgument without a pool or out.
CVReturn CVPixelBufferPoolCreatePixelBuffer(
    const void* allocator, CVPixelBufferPoolRef pool, CVPixelBufferRef* out);
