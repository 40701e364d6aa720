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
#include <memory>
#include <mutex>
#include <optional>
#include <span>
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

// Premultiplied RGBA floats, four a pixel, rows top first (row 0 is y = rect.maxY() − 1).
struct Raster {
    PixelRect rect;
    std::vector<float> pixels;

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
    // infinite or over-limit rectangle. Rendering the whole extent is done once and kept.
    std::shared_ptr<const ci::Raster> render(CGRect rect) const;
    // The same as an 8-bit premultiplied bitmap (CGImage's layout, top row first); nothing where
    // render() gives nothing.
    rt::Ref<CGImage> renderCGImage(CGRect rect) const;

    const std::shared_ptr<const ci::ImageNode>& node() const { return m_node; }

private:
    std::shared_ptr<const ci::ImageNode> m_node;
    mutable std::mutex m_renderLock;
    mutable std::shared_ptr<const ci::Raster> m_rendered;
};
