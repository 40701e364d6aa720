// The image category UIImage (KWBB): the edited image rendered at a canvas size through an
// optional Core Image filter, for the image-backed brushes. Any thread may call them; they share
// KWBrush's Core Image context. The runtime's UIImage answers them by their selectors.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

#include <functional>

class CIFilter;
class CIImage;

// Answers the filter to apply to the handed image, or nothing to keep it as it is.
using KWBBFilterHandler = std::function<rt::Ref<CIFilter>(const rt::Ref<CIImage>&)>;

class UIImageKWBB final : public rt::Object {
    RT_CLASS(UIImageKWBB, rt::Object)
public:
    // The picture upright at `size` pixels (scale 1), filtered, cut to its own extent; then, for
    // an orientation 1 to 8, turned that way. Nothing without a bitmap, for an empty or
    // unbounded size, or when rendering fails.
    static rt::Ref<UIImage> KWBB_patternGaussianImageWithSize(const rt::Ref<UIImage>& image, CGSize size,
        unsigned orientation, const KWBBFilterHandler& filterHandler);
    static rt::Ref<UIImage> KWBB_patternGaussianImageWithSize(
        const rt::Ref<UIImage>& image, CGSize size, const KWBBFilterHandler& filterHandler);
    // The pattern colour of the same, the right way up (rows downward from a layer's top-left
    // corner, as pattern colours are drawn here); nothing when no image was made.
    static rt::Ref<UIColor> KWBB_patternGaussianColorWithSize(
        const rt::Ref<UIImage>& image, CGSize size, const KWBBFilterHandler& filterHandler);
    // The transform that turns the image's pixels upright (pixel size: points × scale).
    static CGAffineTransform KWBB_preferredTransform(const UIImage& image);
};
