// The scan view's overlay: the view dimmed to 60 % black except a clear square (the crop rectangle
// the camera decodes), four corner marks around the square in the frame colour, and the scan line
// moving up and down inside it.
//
// Geometry, for bounds w × h: the square's side is 0.6 (a float) of the smaller of w and h, at most
// 640 and at least 240 (the smaller side itself when that is below 240); the square is centred;
// the corner marks are 0.1 (a float) of the side long and drawn 2 points inside the square. Sizes
// that are no number or below zero count as zero, so the square is empty.
//
// The weex component's overlay is the same class under its weex name.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"
#include "plugins/capture/ScanlineLayer.h"
#include "plugins/capture/ScanviewStyle.h"

class PGBarcodeOverlayView : public UIView {
    RT_CLASS(PGBarcodeOverlayView, UIView)
public:
    PGBarcodeOverlayView();
    static rt::Ref<PGBarcodeOverlayView> overlayWithFrame(CGRect frame);

    // The limits of the square's side, in points.
    static constexpr double kLargestCropSide = 640;
    static constexpr double kSmallestCropSide = 240;
    // The square's side for a view of `size` (see above).
    static double cropSideForSize(CGSize size);
    // The square for a view of `size`: centred, cropSideForSize on a side.
    static CGRect cropRectForSize(CGSize size);
    // The length of a corner mark for a square of `side`.
    static double cornerLengthForSide(double side);

    // getCropSize: the side for the current bounds.
    double getCropSize() const;
    // getMarginWithCropSize: from the bounds' edges to a centred square of `side`, on each axis.
    CGPoint getMarginWithCropSize(double side) const;
    // getPaddingWithMargin: where the scan line starts, 2 points inside the square.
    static CGPoint getPaddingWithMargin(CGPoint margin);

    CGRect cropRect() const { return m_cropRect; }
    void setCropRect(CGRect rect) { m_cropRect = rect; }
    rt::Ref<ScanlineLayer> scanLineLayer() const { return m_scanLineLayer; }
    // Nothing counts as an empty style (red corners and line).
    rt::Ref<ScanviewStyle> style() const { return m_style; }
    void setStyle(rt::Ref<ScanviewStyle> style);

    // Places the line at the top of the square and moves it down and back for ever (3 s each way),
    // under the key "animation".
    void startScanline();
    void stopScanline();

    // The scan line's frame inside the square, as layout and startScanline place it.
    CGRect scanLineFrame() const;

    void drawRect(CGRect rect) override;

protected:
    void layoutSubviews() override;
    void boundsDidChange() override;

private:
    CGRect m_cropRect {};
    rt::Ref<ScanlineLayer> m_scanLineLayer;
    rt::Ref<ScanviewStyle> m_style;
};

// The weex component's name for the same overlay.
class PGWXBarcodeOverlayView final : public PGBarcodeOverlayView {
    RT_CLASS(PGWXBarcodeOverlayView, PGBarcodeOverlayView)
public:
    PGWXBarcodeOverlayView() = default;
};
