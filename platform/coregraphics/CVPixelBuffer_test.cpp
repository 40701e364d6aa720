#include "platform/coregraphics/CVPixelBuffer.h"

#include <algorithm>
#include <gtest/gtest.h>

TEST(CVPixelBuffer, PlanesOfEachLayout)
{
    struct Case {
        OSType format;
        size_t width, height;
        size_t planes; // as the platform counts them
        size_t chromaWidth, chromaHeight;
        uint8_t lumaFill;
    };
    const Case cases[] {
        { kCVPixelFormatType_32BGRA, 5, 3, 0, 0, 0, 0 },
        { kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 640, 480, 2, 320, 240, 16 },
        { kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 359, 202, 2, 180, 101, 16 },
        { kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 1, 1, 2, 1, 1, 0 },
        { kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 7, 5, 2, 4, 3, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height);
        auto buffer = CVPixelBuffer::create(c.width, c.height, c.format);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->width(), c.width);
        EXPECT_EQ(buffer->height(), c.height);
        EXPECT_EQ(buffer->pixelFormatType(), c.format);
        EXPECT_EQ(buffer->planeCount(), c.planes);
        EXPECT_EQ(buffer->isPlanar(), c.planes > 0);
        EXPECT_GE(buffer->bytesPerRow(), c.width * (c.planes ? 1 : 4));
        EXPECT_EQ(buffer->bytesPerRow() % 64, 0u);
        if (c.planes == 0) {
            EXPECT_FALSE(buffer->baseAddressOfPlane(1));
            EXPECT_TRUE(std::all_of(
                buffer->plane(0).begin(), buffer->plane(0).end(), [](uint8_t b) { return b == 0; }));
            continue;
        }
        EXPECT_EQ(buffer->widthOfPlane(0), c.width);
        EXPECT_EQ(buffer->heightOfPlane(0), c.height);
        EXPECT_EQ(buffer->widthOfPlane(1), c.chromaWidth);
        EXPECT_EQ(buffer->heightOfPlane(1), c.chromaHeight);
        EXPECT_GE(buffer->bytesPerRowOfPlane(1), c.chromaWidth * 2);
        EXPECT_EQ(buffer->widthOfPlane(2), 0u);
        EXPECT_FALSE(buffer->baseAddressOfPlane(2));
        // The planes do not overlap and both lie inside the buffer.
        auto luma = buffer->plane(0);
        auto chroma = buffer->plane(1);
        EXPECT_LE(luma.data() + luma.size(), chroma.data());
        EXPECT_EQ(chroma.data() + chroma.size(), buffer->baseAddress() + buffer->dataSize());
        // A new frame is black in its range.
        EXPECT_EQ(luma[0], c.lumaFill);
        EXPECT_EQ(luma[luma.size() - 1], c.lumaFill);
        EXPECT_EQ(chroma[0], 128);
        EXPECT_EQ(chroma[chroma.size() - 1], 128);
        EXPECT_EQ(buffer->isFullRange(), c.format == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange);
    }
}

TEST(CVPixelBuffer, RefusesWhatCannotBeMade)
{
    struct Case {
        size_t width, height;
        OSType format;
        CVReturn expected;
    };
    const Case cases[] {
        { 4, 4, 0x79343230 /* 'y420' */, kCVReturnInvalidPixelFormat },
        { 4, 4, 0, kCVReturnInvalidPixelFormat },
        { 0, 4, kCVPixelFormatType_32BGRA, kCVReturnInvalidSize },
        { 4, 0, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, kCVReturnInvalidSize },
        { 40000, 2, kCVPixelFormatType_32BGRA, kCVReturnInvalidSize },
        { 20000, 20000, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, kCVReturnInvalidSize },
        { SIZE_MAX, SIZE_MAX, kCVPixelFormatType_32BGRA, kCVReturnInvalidSize },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.format);
        EXPECT_FALSE(CVPixelBuffer::create(c.width, c.height, c.format));
        CVPixelBufferRef out = reinterpret_cast<CVPixelBufferRef>(0x1);
        EXPECT_EQ(CVPixelBufferCreate(nullptr, c.width, c.height, c.format, nullptr, &out), c.expected);
        EXPECT_EQ(out, nullptr);
        EXPECT_FALSE(CVPixelBufferPool::create(c.width, c.height, c.format));
    }
    EXPECT_EQ(CVPixelBufferCreate(nullptr, 2, 2, kCVPixelFormatType_32BGRA, nullptr, nullptr),
        kCVReturnInvalidArgument);
}

TEST(CVPixelBuffer, CallsAndLocks)
{
    CVPixelBufferRef buffer = nullptr;
    ASSERT_EQ(
        CVPixelBufferCreate(nullptr, 6, 4, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, nullptr, &buffer),
        kCVReturnSuccess);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->retainCount(), 1u);
    EXPECT_EQ(CVPixelBufferGetWidth(buffer), 6u);
    EXPECT_EQ(CVPixelBufferGetPlaneCount(buffer), 2u);
    EXPECT_EQ(CVPixelBufferGetHeightOfPlane(buffer, 1), 2u);
    EXPECT_EQ(CVPixelBufferGetBaseAddressOfPlane(buffer, 0), CVPixelBufferGetBaseAddress(buffer));

    // Locks nest; each kind is unlocked by its own kind; an unlock too many is an error.
    EXPECT_EQ(CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
    EXPECT_EQ(CVPixelBufferLockBaseAddress(buffer, 0), kCVReturnSuccess);
    EXPECT_EQ(buffer->lockCount(), 2u);
    EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnSuccess);
    EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnError);
    EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
    EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnError);
    EXPECT_EQ(buffer->lockCount(), 0u);

    EXPECT_EQ(CVPixelBufferRetain(buffer), buffer);
    EXPECT_EQ(buffer->retainCount(), 2u);
    CVPixelBufferRelease(buffer);
    CVPixelBufferRelease(buffer);

    // Every call takes nothing for a buffer.
    EXPECT_EQ(CVPixelBufferGetWidth(nullptr), 0u);
    EXPECT_EQ(CVPixelBufferGetBaseAddressOfPlane(nullptr, 0), nullptr);
    EXPECT_EQ(CVPixelBufferLockBaseAddress(nullptr, 0), kCVReturnInvalidArgument);
    EXPECT_FALSE(CVPixelBufferIsPlanar(nullptr));
    CVPixelBufferRelease(nullptr);

    auto pool = CVPixelBufferPool::create(8, 2, kCVPixelFormatType_32BGRA);
    ASSERT_TRUE(pool);
    CVPixelBufferRef first = nullptr;
    CVPixelBufferRef second = nullptr;
    ASSERT_EQ(CVPixelBufferPoolCreatePixelBuffer(nullptr, pool.get(), &first), kCVReturnSuccess);
    ASSERT_EQ(CVPixelBufferPoolCreatePixelBuffer(nullptr, pool.get(), &second), kCVReturnSuccess);
    EXPECT_NE(first, second);
    EXPECT_EQ(CVPixelBufferGetWidth(first), 8u);
    EXPECT_EQ(CVPixelBufferGetPixelFormatType(second), kCVPixelFormatType_32BGRA);
    CVPixelBufferRelease(first);
    CVPixelBufferRelease(second);
    CVPixelBufferRef none = reinterpret_cast<CVPixelBufferRef>(0x1);
    EXPECT_EQ(CVPixelBufferPoolCreatePixelBuffer(nullptr, nullptr, &none), kCVReturnInvalidArgument);
    EXPECT_EQ(none, nullptr);
}

TEST(CVPixelBufferPool, ReleasedBuffersAreHandedOutAgainAndLiveOnesNeverShare)
{
    struct Case {
        OSType format;
        size_t width, height;
    } cases[] = {
        { kCVPixelFormatType_32BGRA, 33, 17 },
        { kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 64, 48 },
    };
    for (auto& c : cases) {
        auto pool = CVPixelBufferPool::create(c.width, c.height, c.format);
        ASSERT_TRUE(pool);
        auto first = pool->makeBuffer();
        ASSERT_TRUE(first);
        uint8_t* memory = first->baseAddress();
        std::fill(first->plane(0).begin(), first->plane(0).end(), uint8_t { 77 });
        ASSERT_EQ(first->lockBaseAddress(0), kCVReturnSuccess);
        first = nullptr;
        // The memory comes back as it was left (a buffer made afresh would be cleared), in a
        // buffer of the pool's kind with no lock left from before.
        auto again = pool->makeBuffer();
        EXPECT_EQ(again->baseAddress(), memory) << c.width;
        EXPECT_TRUE(std::all_of(again->plane(0).begin(), again->plane(0).end(), [](uint8_t byte) {
            return byte == 77;
        })) << c.width;
        EXPECT_EQ(again->width(), c.width);
        EXPECT_EQ(again->height(), c.height);
        EXPECT_EQ(again->pixelFormatType(), c.format);
        EXPECT_EQ(again->lockCount(), 0u);
        // Buffers alive at once never share memory.
        auto other = pool->makeBuffer();
        EXPECT_NE(other->baseAddress(), again->baseAddress());
        // Buffers may outlive their pool.
        pool = nullptr;
        std::fill(other->plane(0).begin(), other->plane(0).end(), uint8_t { 7 });
        other = nullptr;
        again = nullptr;
    }
}
