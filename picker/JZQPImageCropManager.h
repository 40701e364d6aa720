// The picker's own rectangle crop: the dimming around the crop frame, and the cut of what the
// preview's photo page shows under the frame. Class methods only, no state; main thread (the cut
// reads views).
//
// The cut redraws the page's picture as the page shows it (its offset from the frame's centre and
// its zoom) into a bitmap of the frame's size in pixels, so what lies under the frame is what comes
// out, upright. Sizes that cannot make a bitmap (not finite, empty, past the bitmap limits) give no
// image rather than a wrong one.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIView.h"

class CAShapeLayer;

class JZQPImageCropManager final : public rt::Object {
    RT_CLASS(JZQPImageCropManager, rt::Object)
public:
    // Adds to `view`'s layer a half-transparent black layer over the main screen's bounds, with the
    // crop area (the rectangle, or the circle of half its width around the container's centre) left
    // clear by the even-odd rule. Answers the layer (nothing for a missing view).
    static rt::Ref<CAShapeLayer> overlayClippingWithView(
        UIView* view, CGRect cropRect, UIView* containerView, bool needCircleCrop);
    // What the frame `rect` (container coordinates) shows of `imageView` zoomed by `zoomScale`, at
    // the main screen's scale, upright.
    static rt::Ref<UIImage> cropImageView(
        UIImageView* imageView, CGRect rect, double zoomScale, UIView* containerView);
    // Draws `source` (scaled to `sourceSize` first) through `transform` around the centre of an
    // outputWidth-wide bitmap of cropSize's proportions, the picture filling imageViewSize.
    static rt::Ref<::CGImage> newTransformedImage(CGAffineTransform transform, const ::CGImage* source,
        CGSize sourceSize, double outputWidth, CGSize cropSize, CGSize imageViewSize);
    // `source` redrawn at `size` pixels, without interpolation.
    static rt::Ref<::CGImage> newScaledImage(const ::CGImage* source, CGSize size);
    // The picture clipped to its inscribed ellipse (clear outside), at the main screen's scale.
    static rt::Ref<UIImage> circularClipImage(const UIImage* image);
};
