// The image category UIImage (JZ_LubanCompress): photos shrunk before they are written out. A photo
// with a side of at least 1080 points is reduced toward 1080 (the shorter side when both reach it,
// else the longer one, unless one side is more than twice the other), redrawn upright, and for the
// JPEG forms encoded at the given quality (0 to 1). Every method answers nothing for no image, and
// for a size the bitmap limits refuse (a redraw never allocates past them). Each call decodes,
// redraws and encodes the whole picture: callers run them off the main thread.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSData.h"
#include "platform/coregraphics/UIImage.h"

#include <optional>
#include <span>

class UIImageJZLubanCompress final {
public:
    // The side that is reduced toward 1080 points.
    static constexpr double kTargetSide = 1080;

    // The size `size` is redrawn at, or nothing when it is kept as it is (both sides below 1080).
    // A ratio beyond 2 (or below 0.5) with only one long side keeps the size but still redraws.
    // Sizes that are empty, negative or not finite give nothing.
    static std::optional<CGSize> targetSizeForSize(CGSize size);

    // The image redrawn at the size rule's target; the same object when no scaling applies.
    static rt::Ref<UIImage> imageWithOriginalImage(const rt::Ref<UIImage>& image);
    // The image drawn upright into exactly `targetWidth` × `targetHeight` points at scale 1.
    static rt::Ref<UIImage> imageCompressWithImage(
        const rt::Ref<UIImage>& image, double targetHeight, double targetWidth);
    // The scaled image encoded as JPEG at `quality` and decoded again, so it carries the JPEG loss.
    static rt::Ref<UIImage> imageWithOriginalImage(const rt::Ref<UIImage>& image, double quality);
    // The JPEG data of the scaled image at `quality`.
    static rt::Ref<NSData> dataWithOriginalImage(const rt::Ref<UIImage>& image, double quality);
    // dataWithOriginalImage of the image the encoded `bytes` decode to. A picture the size rule
    // shrinks is decoded straight at its target size (a JPEG at a fraction of its pixels), so a
    // camera photo is never held whole; the result has the same size as the redraw would give.
    static rt::Ref<NSData> dataWithOriginalImageData(std::span<const uint8_t> bytes, double quality);
};
