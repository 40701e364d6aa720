// The engine's image category UIImage (JZCompress): what image compression needs beside UIKit's own
// image calls, over libvips. Sizes are pixels; images made here have scale 1.
//     shouldCompress              a displayed side above kJZCompressMaxSide (4096) pixels
//     imageFromeData:scaleToWidth: decoded with shrink-on-load so that the longer side is at most
//                                 the given width (the full bitmap is never held)
//     adjustOrientationUp          the picture with its orientation applied (UIImage::uprightImage)
//     rotationWithAngle:withZoom:  the upright picture scaled to the zoom size, then turned clockwise
//                                 by a multiple of 90 degrees (the turned picture's sides swap)
// Cropping is UIImage::imageCroppedToBitmapRect; JPEG and PNG are UIImageJPEGRepresentation and
// UIImagePNGRepresentation.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIImage.h"

#include <cstdint>
#include <span>

inline constexpr double kJZCompressMaxSide = 4096;

class UIImageJZCompress final {
public:
    // Whether an image of this displayed size is too large to work on whole.
    static bool shouldCompress(CGSize pixelSize);
    static bool shouldCompress(const UIImage& image) { return shouldCompress(image.size()); }
    // The image in `data` with its longer side at most `width` pixels, its orientation recorded
    // (not applied); nothing when it cannot be decoded.
    static rt::Ref<UIImage> imageFromeData(std::span<const uint8_t> data, double width);
    static rt::Ref<UIImage> adjustOrientationUp(const UIImage& image) { return image.uprightImage(); }
    // The upright picture scaled to `zoom` (rounded to whole pixels, at least 1) and turned by
    // `angle` degrees clockwise; nothing for an angle that is no multiple of 90, a size beyond the
    // bitmap limits or an image without pixels.
    static rt::Ref<UIImage> rotationWithAngle(const UIImage& image, double angle, CGSize zoom);
};
