// Core Image's image: a recipe for pixels, not pixels. Making an image, transforming, cropping or
// filtering it only builds the recipe; pixels are computed when a context (or a caller of render())
// asks for a rectangle, in premultiplied RGBA floats with no colour management (values pass
// through as they are). An image keeps what it rendered of its whole extent, so drawing it again
// computes nothing.
//
// Geometry is Core Image's: y grows upwards, and a bitmap of height h covers (0, 0)–(w, h) with its
// top row at y = h − 1. Pixel (i, j) covers [i, i + 1) × [j, j + 1). An extent may be infinite
// (CGRectInfinite: a colour, or anything transformed from one).
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/runtime/Declare.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class CIColor;
class CVPixelBuffer;
class NSData;

namespace ci {

// Pixels in y-up space: (x, y) is the lower-left pixel.
struct PixelRect {
    long long x { 0 };
    long long y { 0 };
    size_t width { 0 };
    size_t height { 0 };

    bool empty() const { return width == 0 || height == 0; }
    long long maxX() const { return x + static_cast<long long>(width); }
    long long maxY() const { return y + static_cast<long long>(height); }
    bool operator==(const PixelRect&) const = default;
};

// The pixels every rectangle that touches them covers; nothing for an empty, infinite or
// non-finite rectangle or one whose sides pass the bitmap limits. Sides within a millionth of a
// whole pixel count as on it.
std::optional<PixelRect> pixelCover(CGRect rect);

// Floats that start at zero. Large buffers are mapped on their own with huge pages, and up to
// kPooledBytes of them are kept when freed and cleared for the next: on machines where the
// system's fresh pages are dear (virtual machines), that is much cheaper than mapping again.
class FloatBuffer {
public:
    static constexpr size_t kPooledBytes = 256u * 1024 * 1024;

    FloatBuffer() = default;
    // Nothing when the memory cannot be had.
    static std::optional<FloatBuffer> zeroed(size_t count);
    // Gives the kept buffers back to the system (on a memory warning, say); answers their bytes.
    static size_t releasePool();
    FloatBuffer(FloatBuffer&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    FloatBuffer& operator=(FloatBuffer&& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        return *this;
    }
    FloatBuffer(const FloatBuffer&) = delete;
    FloatBuffer& operator=(const FloatBuffer&) = delete;
    ~FloatBuffer();

    float* data() { return m_data; }
    const float* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    float* m_data { nullptr };
    size_t m_size { 0 };
    // Floats mapped for a large buffer (which may be more than it uses); 0 for one from the heap.
    size_t m_capacity { 0 };
};

// Premultiplied RGBA floats, four a pixel, rows top first (row 0 is y = rect.maxY() − 1).
struct Raster {
    PixelRect rect;
    FloatBuffer pixels;

    // A transparent raster of the rectangle; nothing when it cannot be held.
    static std::optional<Raster> make(PixelRect rect);
    float* row(size_t r) { return pixels.data() + r * rect.width * 4; }
    const float* row(size_t r) const { return pixels.data() + r * rect.width * 4; }
    // The pixel at (i, j) in y-up space, which must lie inside.
    float* at(long long i, long long j)
    {
        return row(static_cast<size_t>(rect.maxY() - 1 - j)) + static_cast<size_t>(i - rect.x) * 4;
    }
    const float* at(long long i, long long j) const
    {
        return row(static_cast<size_t>(rect.maxY() - 1 - j)) + static_cast<size_t>(i - rect.x) * 4;
    }
};

class ImageNode;

} // namespace ci

class CIImage final : public rt::Object {
    RT_CLASS(CIImage, rt::Object)
public:
    // Extents of up to this many pixels are rendered whole and kept (16 bytes a pixel); larger
    // ones render only what each call asks for.
    static constexpr size_t kMaximumKeptPixels = 25'000'000;

    // The empty image (empty extent).
    CIImage();
    explicit CIImage(std::shared_ptr<const ci::ImageNode> node);
    ~CIImage() override;

    // The bitmap's pixels over (0, 0, width, height); nothing without a bitmap.
    static rt::Ref<CIImage> imageWithCGImage(const CGImage* image);
    // A video frame's pixels, read now ('BGRA', or 4:2:0 converted with its range); nothing for
    // no buffer.
    static rt::Ref<CIImage> imageWithCVPixelBuffer(const CVPixelBuffer* buffer);
    // An encoded image (JPEG, PNG, GIF's first frame …) as stored, orientation not applied;
    // nothing for bytes no decoder takes.
    static rt::Ref<CIImage> imageWithData(const NSData* data);
    static rt::Ref<CIImage> imageWithBytes(std::span<const uint8_t> bytes);
    // One colour everywhere: an infinite extent.
    static rt::Ref<CIImage> imageWithColor(const CIColor* color);
    static rt::Ref<CIImage> emptyImage();

    CGRect extent() const;
    bool isInfinite() const;
    bool isEmpty() const;

    // The image under an affine transform of its space (bilinear sampling; an integral
    // translation moves pixels exactly).
    rt::Ref<CIImage> imageByApplyingTransform(CGAffineTransform transform) const;
    // The transform that turns an image stored with EXIF orientation 1–8 upright with its extent's
    // origin kept where it was; the identity for other numbers.
    CGAffineTransform imageTransformForOrientation(int orientation) const;
    rt::Ref<CIImage> imageByApplyingOrientation(int orientation) const;
    // The part inside the rectangle (pixels whose centre lies inside); the extent becomes the
    // intersection.
    rt::Ref<CIImage> imageByCroppingToRect(CGRect rect) const;
    // This image laid over `background` (source over, premultiplied); the extent is the union.
    // The image itself for no background.
    rt::Ref<CIImage> imageByCompositingOverImage(const CIImage* background) const;

    // The pixels of the rectangle's cover, transparent outside the extent; nothing for an empty,
    // infinite or over-limit rectangle. Rendering the whole extent is done once and kept (for
    // extents up to kMaximumKeptPixels).
    std::shared_ptr<const ci::Raster> render(CGRect rect) const;
    // The same as an 8-bit premultiplied bitmap (CGImage's layout, top row first); nothing where
    // render() gives nothing.
    rt::Ref<CGImage> renderCGImage(CGRect rect) const;
    // The same pixels as render(rect), handed to `sink` in bands of rows rendered on several
    // threads at once (`firstRow` counts from the cover's top row; bands come in no set order and
    // may come at the same time). Nothing is kept: an image drawn once, as a video frame is, needs
    // no raster of its whole extent. What was kept already serves whole, and a recipe that reaches
    // far (a blur, a pixellation) is rendered whole as render() does. False when a band could not
    // be rendered or the sink answered false.
    bool renderInBands(
        CGRect rect, const std::function<bool(const ci::Raster& band, size_t firstRow)>& sink) const;

    const std::shared_ptr<const ci::ImageNode>& node() const { return m_node; }

private:
    std::shared_ptr<const ci::Raster> renderOrThrow(CGRect rect) const;

    std::shared_ptr<const ci::ImageNode> m_node;
    mutable std::mutex m_renderLock;
    mutable std::shared_ptr<const ci::Raster> m_rendered;
};
