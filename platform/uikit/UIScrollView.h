// The scroll view: its bounds origin is the content offset, so moving it shows another part of
// the content of `contentSize`. It drags with its own pan recognizer (rubber-banding past the ends
// when it bounces, or clamped when not), decelerates afterwards on a 60 Hz timer of the dispatch
// clock, pages, and zooms one view (the delegate's viewForZoomingInScrollView:) with its own pinch
// recognizer: the zoom view gets a scale transform, stays at the content's origin, and the content
// size follows its frame.
//
// Delegate messages, in the platform's order:
// - drag: scrollViewWillBeginDragging:, scrollViewDidScroll: per move,
//   scrollViewDidEndDragging:willDecelerate:, and when it decelerates
//   scrollViewWillBeginDecelerating:, scrollViewDidScroll: per tick, scrollViewDidEndDecelerating:;
// - pinch: scrollViewWillBeginZooming:withView:, scrollViewDidZoom: (and scrollViewDidScroll:
//   when the offset moves) per change, scrollViewDidEndZooming:withView:atScale:;
// - setZoomScale:animated:/zoomToRect:animated: animated: will-begin-zooming, did-zoom,
//   did-scroll at once (the model takes the final values, as view animations do), did-end-zooming
//   0.3 s later; not animated: did-zoom and did-scroll only;
// - setContentOffset:animated: (and scrollRectToVisible:animated:) animated: did-scroll at once,
//   scrollViewDidEndScrollingAnimation: 0.3 s later.
// While a finger drags, the main loop runs in the tracking mode.
#pragma once

#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIView.h"

#include <memory>

enum UIScrollViewContentInsetAdjustmentBehavior : long {
    UIScrollViewContentInsetAdjustmentAutomatic = 0,
    UIScrollViewContentInsetAdjustmentScrollableAxes = 1,
    UIScrollViewContentInsetAdjustmentNever = 2,
    UIScrollViewContentInsetAdjustmentAlways = 3,
};

enum UIScrollViewIndicatorStyle : long {
    UIScrollViewIndicatorStyleDefault = 0,
    UIScrollViewIndicatorStyleBlack = 1,
    UIScrollViewIndicatorStyleWhite = 2,
};

enum UIScrollViewKeyboardDismissMode : long {
    UIScrollViewKeyboardDismissModeNone = 0,
    UIScrollViewKeyboardDismissModeOnDrag = 1,
    UIScrollViewKeyboardDismissModeInteractive = 2,
};

// The share of velocity kept per millisecond while decelerating.
inline constexpr double UIScrollViewDecelerationRateNormal = 0.998;
inline constexpr double UIScrollViewDecelerationRateFast = 0.99;

namespace dsp {
class TimerSource;
}

class UIScrollView : public UIView {
    RT_CLASS(UIScrollView, UIView)
public:
    UIScrollView();
    explicit UIScrollView(CGRect frame);
    ~UIScrollView() override;

    CGSize contentSize() const { return m_contentSize; }
    void setContentSize(CGSize size);
    // The bounds origin.
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    void setContentOffsetAnimated(CGPoint offset, bool animated);
    UIEdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(UIEdgeInsets insets);
    // The content inset plus, unless the behaviour is "never", the safe area's insets.
    UIEdgeInsets adjustedContentInset() const;
    UIScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const
    {
        return m_insetBehavior;
    }
    void setContentInsetAdjustmentBehavior(long behavior);
    UIEdgeInsets scrollIndicatorInsets() const { return m_indicatorInsets; }
    void setScrollIndicatorInsets(UIEdgeInsets insets) { m_indicatorInsets = insets; }
    // The smallest and largest offsets the insets and content allow (the largest never below the
    // smallest).
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool value) { m_alwaysBounceVertical = value; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool value) { m_alwaysBounceHorizontal = value; }
    bool bouncesZoom() const { return m_bouncesZoom; }
    void setBouncesZoom(bool value) { m_bouncesZoom = value; }
    bool isDirectionalLockEnabled() const { return m_directionalLock; }
    void setDirectionalLockEnabled(bool value) { m_directionalLock = value; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool value) { m_scrollsToTop = value; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool value) { m_showsHorizontal = value; }
    bool showsVerticalScrollIndicator() const { return m_showsVertical; }
    void setShowsVerticalScrollIndicator(bool value) { m_showsVertical = value; }
    UIScrollViewIndicatorStyle indicatorStyle() const { return m_indicatorStyle; }
    void setIndicatorStyle(long style) { m_indicatorStyle = static_cast<UIScrollViewIndicatorStyle>(style); }
    UIScrollViewKeyboardDismissMode keyboardDismissMode() const { return m_keyboardDismissMode; }
    void setKeyboardDismissMode(long mode)
    {
        m_keyboardDismissMode = static_cast<UIScrollViewKeyboardDismissMode>(mode);
    }
    double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate) { m_decelerationRate = rate; }
    bool delaysContentTouches() const { return m_delaysContentTouches; }
    void setDelaysContentTouches(bool value) { m_delaysContentTouches = value; }
    bool canCancelContentTouches() const { return m_canCancelContentTouches; }
    void setCanCancelContentTouches(bool value) { m_canCancelContentTouches = value; }

    // A finger is down on the scroll view (tracking), moving it (dragging), or it moves on by itself.
    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    bool isZooming() const { return m_zooming; }
    bool isZoomBouncing() const { return false; }

    double zoomScale() const { return m_zoomScale; }
    // Clamped to the limits; nothing happens without a zoom view.
    void setZoomScale(double scale);
    void setZoomScaleAnimated(double scale, bool animated);
    double minimumZoomScale() const { return m_minimumZoomScale; }
    void setMinimumZoomScale(double scale) { m_minimumZoomScale = scale; }
    double maximumZoomScale() const { return m_maximumZoomScale; }
    void setMaximumZoomScale(double scale) { m_maximumZoomScale = scale; }
    // Zooms so the rectangle (in the zoom view's own coordinates) fills the bounds as far as the
    // limits allow, centred.
    void zoomToRect(CGRect rect, bool animated);
    // The least scrolling that shows the rectangle (content coordinates), clamped to the content.
    void scrollRectToVisible(CGRect rect, bool animated);
    void flashScrollIndicators() { }

    rt::Ref<UIPanGestureRecognizer> panGestureRecognizer() const { return m_pan; }
    // Nothing unless the limits allow zooming.
    rt::Ref<UIPinchGestureRecognizer> pinchGestureRecognizer() const;

    // Asked before a touch reaches a view inside the scroll view; YES by default.
    virtual bool touchesShouldBegin(const UITouchList& touches, UIEvent* event, UIView* view);
    // Asked when a drag starts over a view in the content that has a touch: NO keeps the touch
    // there and the scroll view does not scroll. YES by default, NO for controls.
    virtual bool touchesShouldCancelInContentView(UIView* view);

    bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) override;

    // The targets of the scroll view's own recognizers.
    void handlePan(UIPanGestureRecognizer* pan);
    void handlePinch(UIPinchGestureRecognizer* pinch);
    // The scroll view answers for its own recognizers as their delegate: they run together.
    bool recognizeSimultaneously(UIGestureRecognizer* a, UIGestureRecognizer* b) const;

protected:
    // Called whenever the offset changed, before the delegate hears of it.
    virtual void contentOffsetDidChange() { }

private:
    void commonInit();
    void notify(const char* selector);
    rt::Ref<UIView> zoomView() const;
    void applyZoom(double scale, CGPoint focusInView, CGPoint focusInViewport);
    void beginZooming(const rt::Ref<UIView>& view);
    CGPoint clampOffset(CGPoint offset) const;
    CGPoint rubberBand(CGPoint offset) const;
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;
    void startDeceleration(CGPoint velocity, CGPoint target);
    void decelerationTick();
    void stopDeceleration(bool notifyEnd);
    void endAnimationLater(const char* selector);
    void setOffsetNotifying(CGPoint offset);
    void enterTrackingMode(bool enter);

    CGSize m_contentSize {};
    UIEdgeInsets m_contentInset {};
    UIEdgeInsets m_indicatorInsets {};
    UIScrollViewContentInsetAdjustmentBehavior m_insetBehavior {
        UIScrollViewContentInsetAdjustmentAutomatic
    };
    rt::Weak<rt::Object> m_delegate;
    rt::Ref<UIPanGestureRecognizer> m_pan;
    rt::Ref<UIPinchGestureRecognizer> m_pinch;
    std::unique_ptr<dsp::TimerSource> m_decelerationTimer;
    CGPoint m_velocity {};
    CGPoint m_target {};
    bool m_towardsTarget { false };
    CGPoint m_dragStartOffset {};
    CGPoint m_zoomFocus {};
    double m_zoomScale { 1 };
    double m_zoomStartScale { 1 };
    double m_minimumZoomScale { 1 };
    double m_maximumZoomScale { 1 };
    double m_decelerationRate { UIScrollViewDecelerationRateNormal };
    UIScrollViewIndicatorStyle m_indicatorStyle { UIScrollViewIndicatorStyleDefault };
    UIScrollViewKeyboardDismissMode m_keyboardDismissMode { UIScrollViewKeyboardDismissModeNone };
    bool m_scrollEnabled { true };
    bool m_pagingEnabled { false };
    bool m_bounces { true };
    bool m_alwaysBounceVertical { false };
    bool m_alwaysBounceHorizontal { false };
    bool m_bouncesZoom { true };
    bool m_directionalLock { false };
    bool m_scrollsToTop { true };
    bool m_showsHorizontal { true };
    bool m_showsVertical { true };
    bool m_delaysContentTouches { true };
    bool m_canCancelContentTouches { true };
    bool m_tracking { false };
    bool m_dragging { false };
    bool m_decelerating { false };
    bool m_zooming { false };
    bool m_inTrackingMode { false };
};
