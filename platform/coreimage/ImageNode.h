// The recipe behind a CIImage: a tree of nodes, each of which can fill a raster of any rectangle
// with its pixels (transparent outside its extent). Nodes are immutable and shared between images.
#pragma once

#include "platform/coreimage/CIImage.h"

#include <functional>
#include <memory>

namespace ci {

class ImageNode {
public:
    // `reachesFar`: some pixel depends on input pixels far from it (a blur, a pixellation), here
    // or in an input.
    explicit ImageNode(CGRect extent, bool reachesFar = false)
        : m_extent(extent)
        , m_reachesFar(reachesFar)
    {
    }
    virtual ~ImageNode() = default;
    ImageNode(const ImageNode&) = delete;
    ImageNode& operator=(const ImageNode&) = delete;

    CGRect extent() const { return m_extent; }
    // Rendering such an image in bands would render what the bands reach again and again.
    bool reachesFar() const { return m_reachesFar; }
    bool isInfinite() const;
    bool isEmpty() const;
    // The pixels the extent touches, whatever their number (sides beyond ±10¹⁵ pixels are cut
    // there); nothing for an infinite extent or one that touches no pixel.
    std::optional<PixelRect> extentCover() const;

    // Fills `out`, which arrives transparent, with this image's pixels over out.rect. False when
    // some raster on the way could not be held.
    virtual bool renderInto(Raster& out) const = 0;
    // A new raster of `rect` with this image's pixels.
    std::optional<Raster> render(PixelRect rect) const;

private:
    CGRect m_extent;
    bool m_reachesFar;
};

using NodeRef = std::shared_ptr<const ImageNode>;

// The bitmap a node shows as it is, pixel for pixel at the origin (an image made from a CGImage and
// not changed since), or nothing.
const CGImage* plainBitmapOf(const ImageNode& node);

// A colour operation on one straight (unpremultiplied) RGBA pixel, in place. A picture's rows are
// shared out over threads, so it is called from several at once.
using PixelFunction = std::function<void(float* rgba)>;

// A node whose pixels are `function` of its input's, alpha 0 staying transparent; the extent is
// the input's.
NodeRef makeColorNode(NodeRef input, PixelFunction function);

// The intersection of two pixel rectangles (empty when they do not meet).
PixelRect intersect(PixelRect a, PixelRect b);

// Copies the overlapping pixels of `from` into `to`.
void copyPixels(const Raster& from, Raster& to);

} // namespace ci
