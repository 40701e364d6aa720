// The crop surface: a zoomable scroll view whose own frame is the crop rectangle, so that what
// shows through its bounds is the part of the image the crop keeps. Its one content view, the
// zooming view, carries the image and the editing layers; zooming, panning and the quarter turns
// of the crop move them all. It is its own scroll-view delegate and reports to its clipping
// delegate (each message only when the delegate answers it, asked at each send):
//   kw_clippingViewWillBeginZooming: (answers a "v@?{CGRect=dddd}" callback or nothing; called at
//     once with the view's frame so a crop grid can follow), kw_clippingViewDidZoom:,
//   kw_clippingViewDidEndZooming:, kw_clippingViewWillBeginDragging:,
//   kw_clippingViewDidEndDecelerating:, and jz_rotate:angle: (crop mode: the owner turns the image).
// Angles are degrees, one of -270, -180, -90, 0, 90, 180, 270.
#pragma once

#include "editor/KWScrollView.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIImage.h"
#include "plugins/capture/options/PGBaseOption.h"

#include <cstdint>
#include <functional>
#include <string_view>

class KWZoomingView;

// The protocol of the clipping view's delegate (the six messages above).
inline constexpr std::string_view kKWClippingViewDelegate = "KWClippingViewDelegate";

class KWClippingView final : public KWScrollView {
    RT_CLASS(KWClippingView, KWScrollView)
public:
    KWClippingView();
    explicit KWClippingView(CGRect frame);
    ~KWClippingView() override;

    bool isReseting() const { return m_isReseting; }
    bool isRotating() const { return m_isRotating; }
    // What the view's own pan and pinch recognizers are told about a touch: NO until the editing
    // view enters cropping.
    bool useGesture() const { return m_useGesture; }
    void setUseGesture(bool use) { m_useGesture = use; }
    const rt::Ref<UIImage>& image() const { return m_image; }
    rt::Id clippingDelegate() const { return m_clippingDelegate.lock(); }
    void setClippingDelegate(const rt::Id& delegate) { m_clippingDelegate = delegate; }
    // The capture options of the editor that owns this view: with a fixed crop size a rotation is
    // handed to the delegate (jz_rotate:angle:) instead of turning the view. Nothing for the full
    // editor.
    const rt::Ref<PGBaseOption>& option() const { return m_option; }
    void setOption(rt::Ref<PGBaseOption> option) { m_option = std::move(option); }
    double first_minimumZoomScale() const { return m_firstMinimumZoomScale; }
    void setFirst_minimumZoomScale(double scale) { m_firstMinimumZoomScale = scale; }
    int64_t angle() const { return m_angle; }
    void setAngle(int64_t angle) { m_angle = angle; }
    rt::Ref<KWZoomingView> zoomingView() const { return m_zoomingView.lock(); }
    double defaultMaximumZoomScale() const { return m_defaultMaximumZoomScale; }
    void setDefaultMaximumZoomScale(double scale) { m_defaultMaximumZoomScale = scale; }
    // A centred crop has its centre at the superview's centre less half of this.
    CGPoint offsetSuperCenter() const { return m_offsetSuperCenter; }
    void setOffsetSuperCenter(CGPoint offset) { m_offsetSuperCenter = offset; }
    // Where a turned or zoomed-out crop is fitted (superview coordinates).
    CGRect editRect() const { return m_editRect; }
    void setEditRect(CGRect rect) { m_editRect = rect; }
    CGRect cropRect() const { return m_cropRect; }
    // The unzoomed, unturned image rectangle, and the frame after the last committed change.
    CGRect normalRect() const { return m_normalRect; }
    void setNormalRect(CGRect rect) { m_normalRect = rect; }
    CGRect saveRect() const { return m_saveRect; }
    void setSaveRect(CGRect rect) { m_saveRect = rect; }

    void setImage(const rt::Ref<UIImage>& image) { setImage(image, nullptr); }
    // Takes a new image; the caller has placed the view on the image's fitted rectangle first.
    void setImage(const rt::Ref<UIImage>& image, const rt::Ref<NSArray>& durations);
    // Makes the rectangle the crop, keeping the visible content in place as far as it can, and
    // remembers the geometry before it for cancel.
    void setCropRect(CGRect rect);
    void cancel();
    void reset() { resetToRect(CGRectZero); }
    // Animated return to the unturned, least-zoomed, centred crop; with a rectangle, the crop then
    // shows that rectangle. Ignored while a reset runs.
    void resetToRect(CGRect rect);
    bool canReset() const;
    bool canResetWithRect(CGRect rect) const;
    bool verifyRect(CGRect rect) const;
    CGRect cappedCropRectInImageRectWithCropRect(CGRect rect) const;
    void zoomOutToRect(CGRect rect) { zoomOutToRect(rect, nullptr); }
    // Animated fit of the rectangle into editRect; the completion runs when it ends, and not at all
    // while the user moves the content.
    void zoomOutToRect(CGRect rect, std::function<void()> completion);
    void zoomInToRect(CGRect rect);
    void rotateClockwise(bool clockwise);
    // The turns the view takes in radians (90 is π/2, -270 is -3π/2); any other angle is 0.
    static double radiansForAngle(int64_t angle);
    void transformRotate(int64_t angle);
    void resetMinimumZoomScale();
    void refreshImageZoomViewCenter();
    // The editing layers above the image in the rectangle (superview coordinates), turned.
    rt::Ref<UIImage> editOtherImagesInRect(CGRect rect, double radians);

    rt::Ref<NSDictionary> photoEditData() const;
    void setPhotoEditData(const rt::Ref<NSDictionary>& data);

    // The size of the crop window in content coordinates (the frame turned back by the view's turn).
    CGSize turnedBackSize() const { return bounds().size; }

    // Scroll-view delegate answers.
    rt::Ref<UIView> viewForZoomingInScrollView(const rt::Ref<UIScrollView>& scrollView);
    void scrollViewDidScroll(const rt::Ref<UIScrollView>&) { }
    void scrollViewWillBeginZooming(const rt::Ref<UIScrollView>& scrollView, const rt::Ref<UIView>& view);
    void scrollViewDidZoom(const rt::Ref<UIScrollView>& scrollView);
    void scrollViewDidEndZooming(
        const rt::Ref<UIScrollView>& scrollView, const rt::Ref<UIView>& view, double scale);
    void scrollViewWillBeginDragging(const rt::Ref<UIScrollView>& scrollView);
    void scrollViewDidEndDragging(const rt::Ref<UIScrollView>& scrollView, bool decelerate);
    void scrollViewDidEndDecelerating(const rt::Ref<UIScrollView>& scrollView);
    bool shouldReceiveTouch(const rt::Id& recognizer, const rt::Id& touch) const;

    rt::Ref<UIView> hitTest(CGPoint point, const rt::Id& event) override;

private:
    void customInit();
    // Sets the frame the way a turned view takes it: the bounds become the rectangle turned back.
    void applyFrame(CGRect frame);
    CGPoint centredCenter() const;
    bool userMovesContent() const { return isDragging() || isDecelerating(); }
    void tellDelegate(std::string_view selector);
    void followFrame();
    // Whether the centre test finds the rectangle (zooming view coordinates) outside the view.
    bool rectLeavesVisibleArea(CGRect rect) const;

    bool m_isReseting { false };
    bool m_isRotating { false };
    bool m_useGesture { false };
    rt::Ref<UIImage> m_image;
    rt::Weak<rt::Object> m_clippingDelegate;
    rt::Ref<PGBaseOption> m_option;
    double m_firstMinimumZoomScale { 0 };
    int64_t m_angle { 0 };
    rt::Weak<KWZoomingView> m_zoomingView;
    double m_defaultMaximumZoomScale { 5 };
    double m_oldZoomScale { 0 };
    double m_oldMinimumZoomScale { 0 };
    double m_oldMaximumZoomScale { 0 };
    int64_t m_oldAngle { 0 };
    CGPoint m_offsetSuperCenter {};
    CGSize m_oldContentSize {};
    CGPoint m_oldContentOffset {};
    CGRect m_editRect {};
    CGRect m_cropRect {};
    CGRect m_normalRect {};
    CGRect m_saveRect {};
    CGRect m_oldFrame {};
    CGAffineTransform m_oldTransform {};
};
