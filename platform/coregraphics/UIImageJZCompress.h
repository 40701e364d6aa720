// The engine's image category UIImage (JZCompress): what image compression needs beside UIKit's own
// image calls, over libvips. Sizes are pixels; images made here have scale 1.
//     shouldCompress              a displayed side above kJZCompressMaxSide (4096) pixels
//     imageFromeData:scaleToWidth: decoded with shrink-on-load so that the longer side is at most
//                                 the given width (the full bitmap is never held)
// Beside them, for a picture that is reduced further after that fit: the size the fit gives, read
// without decoding, and a decode straight to the size asked (one resampling from the file).
//     adjustOrientationUp          the picture with its orientation applied (UIImage::uprightImage)
//     rotationWithAngle:withZoom:  the upright picture scaled to the zoom size, then turned clockwise
//                                 by a multiple of 90 degrees (the turned picture's sides swap)
// Cropping is UIImage::imageCroppedToBitmapRect; JPEG and PNG are UIImageJPEGRepresentation and
// UIImagePNGRepresentation.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIImage.h"

#include <cstdint>
#include <optional>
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
    // The displayed size imageFromeData(data, width) gives, read from the file's header; nothing
    // when it cannot be read.
    static std::optional<CGSize> fittedSize(std::span<const uint8_t> data, double width);
    // The image in `data` decoded straight to `size` as displayed (zoomPixels of it), shrunk on
    // load as far as that allows and resampled once; its orientation recorded (not applied).
    // Nothing when it cannot be decoded or the size is no bitmap's.
    static rt::Ref<UIImage> imageFromData(std::span<const uint8_t> data, CGSize size);
    // A zoom size in whole pixels as rotationWithAngle scales to: rounded, at least 1; nothing for
    // a side that is no number or a size beyond the bitmap limits.
    static std::optional<CGSize> zoomPixels(CGSize zoom);
    static rt::Ref<UIImage> adjustOrientationUp(const UIImage& image) { return image.uprightImage(); }
    // The upright picture scaled to `zoom` (rounded to whole pixels, at least 1) and turned by
    // `angle` degrees clockwise; nothing for an angle that is no multiple of 90, a size beyond the
    // bitmap limits or an image without pixels.
    static rt::Ref<UIImage> rotationWithAngle(const UIImage& image, double angle, CGSize zoom);
};
