// The editor's image category UIImage (KWME): turning upright, sizes, fits, crops, turns and merges,
// and the pixel colour, mosaic and blur effects. Every method answers a new image (or the receiver
// itself where said) and leaves the receiver as it is; any thread may call them. Whatever the
// arguments (NaN, infinite, negative or huge sizes, rectangles and angles), the answer is an image
// or nothing: each bitmap made is bounded by the image context limits. The runtime's UIImage class
// answers the same methods by their selectors ("KWME_fixOrientation", "KWME_cropInRect:" ...).
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"

#include <vector>

class UIImageKWME final : public rt::Object {
    RT_CLASS(UIImageKWME, rt::Object)
public:
    // The transform that draws a bitmap stored in `orientation` upright into a y-up context of
    // `size` (the upright size, in the context's units); the identity for an unknown value.
    static CGAffineTransform KWME_exchangeOrientation(UIImageOrientation orientation, CGSize size);
    // The picture with its orientation applied to the pixels: every pixel kept, at the image's
    // scale, orientation Up. An Up image is answered itself.
    static rt::Ref<UIImage> KWME_fixOrientation(const rt::Ref<UIImage>& image);

    // `size` scaled by one factor to cover `target` in both directions (isBoth) or to fit inside
    // it, each side rounded up to whole points. A size of 0 × 0 is answered as it is; a negative or
    // non-finite size or target, or a result that is not finite, answers 0 × 0.
    static CGSize KWME_scaleImageSizeBySize(CGSize size, CGSize target, bool isBoth);
    // An image of exactly `target` points at the image's scale with the picture fitted inside,
    // centred, transparent around it (enlarged as well as reduced); the image itself when its size
    // is the target already.
    static rt::Ref<UIImage> KWME_scaleToFitSize(const rt::Ref<UIImage>& image, CGSize target);
    // The picture stretched to `target` points at the image's scale; the image itself when its size
    // is the target already.
    static rt::Ref<UIImage> KWME_scaleToFillSize(const rt::Ref<UIImage>& image, CGSize target);

    // The stored pixels inside `pixels` (bitmap pixels, row 0 on top, made integral and cut to the
    // bitmap) with the image's scale and orientation; the image itself for the whole bitmap, and
    // nothing when no pixel is left.
    static rt::Ref<UIImage> KWME_cropInRect(const rt::Ref<UIImage>& image, CGRect pixels);

    // The receiver with the images drawn over it in order, each at the top-left corner at its own
    // size, at the receiver's size and scale.
    static rt::Ref<UIImage> KWME_mergeimages(
        const rt::Ref<UIImage>& image, const std::vector<rt::Ref<UIImage>>& images);
    // The layers above the image, merged in order over one another (the first sets size and scale);
    // nothing for an empty list.
    static rt::Ref<UIImage> KWME_mergeimages(const std::vector<rt::Ref<UIImage>>& images);
    // The upright picture turned by `radians` (clockwise as seen) about its centre into its bounding
    // box, at the image's scale; the corners outside the picture are transparent. Quarter turns move
    // whole pixels.
    static rt::Ref<UIImage> KWME_imageRotatedByRadians(const rt::Ref<UIImage>& image, double radians);

    // The colour of the upright picture at `point` (points, whole parts taken), with the alpha
    // premultiplied into the components; nothing outside the picture.
    static rt::Ref<UIColor> colorAtPixel(const rt::Ref<UIImage>& image, CGPoint point);
    // Each `level` × `level` block of the stored pixels in the colour of its top-left pixel; level
    // 0 makes the whole bitmap one block. Keeps the image's scale and orientation.
    static rt::Ref<UIImage> KWME_transToMosaicLevel(const rt::Ref<UIImage>& image, unsigned level);
    // The upright picture under a box blur of radius `level` points, with saturation raised; level
    // 0 answers the picture redrawn. Nothing (and a log line) for an image under one point or
    // without a bitmap.
    static rt::Ref<UIImage> KWME_transToBlurLevel(const rt::Ref<UIImage>& image, unsigned level);
};
