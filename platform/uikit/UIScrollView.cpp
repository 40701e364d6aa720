#include "platform/uikit/UIScrollView.h"

#include "platform/base/KeyValueObserving.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIControl.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kTick = 1.0 / 60;
constexpr double kAnimationDuration = 0.3;
// Below this speed (points per second) deceleration stops.
constexpr double kRestSpeed = 10;
// A drag that ends faster than this goes on by itself.
constexpr double kFlickSpeed = 50;

dsp::Clock::duration scrollDuration(double value)
{
    return std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(value));
}

} // namespace

UIScrollView::UIScrollView()
{
    commonInit();
}

UIScrollView::UIScrollView(CGRect frame)
    : UIView(frame)
{
    commonInit();
}

UIScrollView::~UIScrollView()
{
    if (m_decelerationTimer)
        m_decelerationTimer->cancel();
    enterTrackingMode(false);
}

void UIScrollView::enterTrackingMode(bool enter)
{
    // While a finger drags the view and while it moves on by itself, the main loop runs in the
    // tracking mode, so default-mode timers wait as they do on the phone.
    if (enter == m_inTrackingMode)
        return;
    m_inTrackingMode = enter;
    if (enter)
        dsp::pushRunLoopMode(std::string(dsp::kRunLoopTrackingMode));
    else
        dsp::popRunLoopMode();
}

void UIScrollView::commonInit()
{
    setClipsToBounds(true);
    setMultipleTouchEnabled(true);
    rt::Ref<UIScrollView> self(this);
    m_pan = rt::make<UIPanGestureRecognizer>();
    m_pan->addTarget(self, rt::sel("handlePan:"));
    m_pan->setDelegate(self);
    addGestureRecognizer(m_pan);
    m_pinch = rt::make<UIPinchGestureRecognizer>();
    m_pinch->addTarget(self, rt::sel("handlePinch:"));
    m_pinch->setDelegate(self);
    addGestureRecognizer(m_pinch);
}

void UIScrollView::notify(const char* selector)
{
    rt::Id delegate = m_delegate.lock();
    rt::SEL sel = rt::sel(selector);
    if (delegate && rt::respondsTo(delegate, sel))
        rt::send<void>(delegate, sel, rt::Ref<UIScrollView>(this));
}

void UIScrollView::setContentSize(CGSize size)
{
    m_contentSize = size;
}

void UIScrollView::setContentInset(UIEdgeInsets insets)
{
    m_contentInset = insets;
}

void UIScrollView::setContentInsetAdjustmentBehavior(long behavior)
{
    m_insetBehavior = static_cast<UIScrollViewContentInsetAdjustmentBehavior>(behavior);
}

UIEdgeInsets UIScrollView::adjustedContentInset() const
{
    UIEdgeInsets insets = m_contentInset;
    if (m_insetBehavior == UIScrollViewContentInsetAdjustmentNever)
        return insets;
    UIEdgeInsets safe = safeAreaInsets();
    insets.top += safe.top;
    insets.left += safe.left;
    insets.bottom += safe.bottom;
    insets.right += safe.right;
    return insets;
}

CGPoint UIScrollView::minimumContentOffset() const
{
    UIEdgeInsets insets = adjustedContentInset();
    return { -insets.left, -insets.top };
}

CGPoint UIScrollView::maximumContentOffset() const
{
    UIEdgeInsets insets = adjustedContentInset();
    CGPoint least = minimumContentOffset();
    CGSize size = bounds().size;
    return { std::max(least.x, m_contentSize.width + insets.right - size.width),
        std::max(least.y, m_contentSize.height + insets.bottom - size.height) };
}

CGPoint UIScrollView::clampOffset(CGPoint offset) const
{
    CGPoint least = minimumContentOffset();
    CGPoint most = maximumContentOffset();
    return { std::clamp(offset.x, least.x, most.x), std::clamp(offset.y, least.y, most.y) };
}

CGPoint UIScrollView::rubberBand(CGPoint offset) const
{
    CGPoint clamped = clampOffset(offset);
    if (!m_bounces)
        return clamped;
    // Past an end the content follows the finger at half speed.
    return { clamped.x + (offset.x - clamped.x) / 2, clamped.y + (offset.y - clamped.y) / 2 };
}

bool UIScrollView::scrollsHorizontally() const
{
    UIEdgeInsets insets = adjustedContentInset();
    return m_alwaysBounceHorizontal || m_contentSize.width + insets.left + insets.right > bounds().size.width;
}

bool UIScrollView::scrollsVertically() const
{
    UIEdgeInsets insets = adjustedContentInset();
    return m_alwaysBounceVertical || m_contentSize.height + insets.top + insets.bottom > bounds().size.height;
}

void UIScrollView::setContentOffset(CGPoint offset)
{
    // Every move passes here (code, animation, a finger, deceleration, zooming): observers of the
    // offset hear each one.
    KeyValueChangeScope change(this, "contentOffset");
    CGRect b = bounds();
    if (b.origin == offset)
        return;
    b.origin = offset;
    setBounds(b);
    setNeedsLayout();
    contentOffsetDidChange();
    notify("scrollViewDidScroll:");
}

void UIScrollView::setOffsetNotifying(CGPoint offset)
{
    setContentOffset(offset);
}

void UIScrollView::endAnimationLater(const char* selector)
{
    rt::Weak<UIScrollView> weak { rt::Ref<UIScrollView>(this) };
    std::string name = selector;
    dsp::performAfter(scrollDuration(kAnimationDuration), [weak, name] {
        if (auto self = weak.lock()) {
            if (name == "scrollViewDidEndZooming:withView:atScale:") {
                self->m_zooming = false;
                rt::Id delegate = self->delegate();
                rt::SEL sel = rt::sel(name);
                if (delegate && rt::respondsTo(delegate, sel))
                    rt::send<void>(delegate, sel, self, self->zoomView(), self->zoomScale());
            } else {
                self->notify(name.c_str());
            }
        }
    });
}

void UIScrollView::setContentOffsetAnimated(CGPoint offset, bool animated)
{
    stopDeceleration(false);
    bool moved = !(offset == contentOffset());
    setContentOffset(offset);
    if (animated && moved)
        endAnimationLater("scrollViewDidEndScrollingAnimation:");
}

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated)
{
    CGPoint offset = contentOffset();
    CGSize size = bounds().size;
    auto axis = [](double origin, double length, double start, double extent) {
        if (extent >= length || start < origin)
            return start;
        if (start + extent > origin + length)
            return start + extent - length;
        return origin;
    };
    CGPoint target { axis(offset.x, size.width, rect.origin.x, rect.size.width),
        axis(offset.y, size.height, rect.origin.y, rect.size.height) };
    setContentOffsetAnimated(clampOffset(target), animated);
}

// MARK: Zoom

rt::Ref<UIView> UIScrollView::zoomView() const
{
    static const rt::SEL ask = rt::sel("viewForZoomingInScrollView:");
    rt::Id delegate = m_delegate.lock();
    if (!delegate || !rt::respondsTo(delegate, ask))
        return nullptr;
    return rt::send<rt::Ref<UIView>>(delegate, ask, rt::Ref<UIScrollView>(const_cast<UIScrollView*>(this)));
}

rt::Ref<UIPinchGestureRecognizer> UIScrollView::pinchGestureRecognizer() const
{
    return m_minimumZoomScale < m_maximumZoomScale ? m_pinch : nullptr;
}

void UIScrollView::applyZoom(double scale, CGPoint focusInView, CGPoint focusInViewport)
{
    auto view = zoomView();
    if (!view)
        return;
    scale = std::clamp(scale, m_minimumZoomScale, std::max(m_minimumZoomScale, m_maximumZoomScale));
    CGSize size = view->bounds().size;
    view->setTransform(CGAffineTransformMakeScale(scale, scale));
    // The zoom view stays at the content's origin.
    view->setCenter({ size.width * scale / 2, size.height * scale / 2 });
    bool changed = scale != m_zoomScale;
    if (changed) {
        KeyValueChangeScope change(this, "zoomScale");
        m_zoomScale = scale;
    }
    m_contentSize = view->frame().size;
    if (changed)
        notify("scrollViewDidZoom:");
    // Keep the focus point where it was in the viewport.
    CGPoint offset { focusInView.x * scale - focusInViewport.x, focusInView.y * scale - focusInViewport.y };
    setContentOffset(clampOffset(offset));
}

void UIScrollView::beginZooming(const rt::Ref<UIView>& view)
{
    m_zooming = true;
    static const rt::SEL willBegin = rt::sel("scrollViewWillBeginZooming:withView:");
    rt::Id delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, willBegin))
        rt::send<void>(delegate, willBegin, rt::Ref<UIScrollView>(this), view);
}

void UIScrollView::setZoomScale(double scale)
{
    setZoomScaleAnimated(scale, false);
}

void UIScrollView::setZoomScaleAnimated(double scale, bool animated)
{
    auto view = zoomView();
    if (!view)
        return;
    // The middle of the viewport stays in the middle.
    CGSize size = bounds().size;
    CGPoint viewport { size.width / 2, size.height / 2 };
    CGPoint offset = contentOffset();
    CGPoint focus { (offset.x + viewport.x) / m_zoomScale, (offset.y + viewport.y) / m_zoomScale };
    if (animated)
        beginZooming(view);
    applyZoom(scale, focus, viewport);
    if (animated)
        endAnimationLater("scrollViewDidEndZooming:withView:atScale:");
}

void UIScrollView::zoomToRect(CGRect rect, bool animated)
{
    auto view = zoomView();
    if (!view || rect.size.width <= 0 || rect.size.height <= 0)
        return;
    CGSize size = bounds().size;
    double scale = std::min(size.width / rect.size.width, size.height / rect.size.height);
    scale = std::clamp(scale, m_minimumZoomScale, std::max(m_minimumZoomScale, m_maximumZoomScale));
    if (animated)
        beginZooming(view);
    // The rectangle's middle goes to the viewport's middle.
    applyZoom(scale, { CGRectGetMidX(rect), CGRectGetMidY(rect) }, { size.width / 2, size.height / 2 });
    if (animated)
        endAnimationLater("scrollViewDidEndZooming:withView:atScale:");
}

// MARK: Touches

bool UIScrollView::touchesShouldBegin(const UITouchList&, UIEvent*, UIView*)
{
    return true;
}

bool UIScrollView::touchesShouldCancelInContentView(UIView* view)
{
    return !dynamic_cast<UIControl*>(view);
}

bool UIScrollView::gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer)
{
    if (recognizer == m_pan.get()) {
        if (!m_scrollEnabled || (!scrollsHorizontally() && !scrollsVertically()))
            return false;
        // A drag mostly along an axis the view cannot scroll is left to others (a swipe across
        // a table's row).
        CGPoint t = m_pan->translationInView(this);
        if (std::abs(t.x) > std::abs(t.y) ? !scrollsHorizontally() : !scrollsVertically())
            return false;
        for (const auto& touch : recognizer->trackedTouches()) {
            auto view = touch->view();
            if (!view || view.get() == this || !view->isDescendantOfView(this))
                continue;
            if (!m_canCancelContentTouches || !touchesShouldCancelInContentView(view.get()))
                return false;
        }
        return true;
    }
    if (recognizer == m_pinch.get())
        return m_minimumZoomScale < m_maximumZoomScale && zoomView();
    return UIView::gestureRecognizerShouldBegin(recognizer);
}

void UIScrollView::handlePan(UIPanGestureRecognizer* pan)
{
    switch (pan->state()) {
    case UIGestureRecognizerStateBegan:
        stopDeceleration(false);
        m_tracking = true;
        m_dragging = true;
        m_dragStartOffset = contentOffset();
        enterTrackingMode(true);
        notify("scrollViewWillBeginDragging:");
        [[fallthrough]];
    case UIGestureRecognizerStateChanged: {
        if (m_zooming)
            return;
        CGPoint t = pan->translationInView(this);
        CGPoint wanted { scrollsHorizontally() ? m_dragStartOffset.x - t.x : contentOffset().x,
            scrollsVertically() ? m_dragStartOffset.y - t.y : contentOffset().y };
        setContentOffset(rubberBand(wanted));
        break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled: {
        m_tracking = false;
        m_dragging = false;
        CGPoint velocity
            = pan->state() == UIGestureRecognizerStateEnded ? pan->velocityInView(this) : CGPoint {};
        // The content moves against the finger.
        velocity = { scrollsHorizontally() ? -velocity.x : 0, scrollsVertically() ? -velocity.y : 0 };
        CGPoint offset = contentOffset();
        CGPoint target = clampOffset(offset);
        bool decelerate = !(target == offset);
        if (m_pagingEnabled) {
            CGSize page = bounds().size;
            auto snap = [](double at, double start, double speed, double length, double least, double most) {
                if (length <= 0)
                    return at;
                double index = (start - least) / length;
                double current = std::round(index);
                double moved = (at - start) / length;
                if (speed > kFlickSpeed || moved > 0.5)
                    current = std::floor(index + 1e-9) + 1;
                else if (speed < -kFlickSpeed || moved < -0.5)
                    current = std::ceil(index - 1e-9) - 1;
                return std::clamp(least + current * length, least, most);
            };
            CGPoint least = minimumContentOffset();
            CGPoint most = maximumContentOffset();
            target = { snap(offset.x, m_dragStartOffset.x, velocity.x, page.width, least.x, most.x),
                snap(offset.y, m_dragStartOffset.y, velocity.y, page.height, least.y, most.y) };
            decelerate = !(target == offset);
            velocity = {};
        } else if (std::hypot(velocity.x, velocity.y) > kFlickSpeed) {
            decelerate = true;
        } else {
            velocity = {};
        }
        static const rt::SEL didEnd = rt::sel("scrollViewDidEndDragging:willDecelerate:");
        rt::Id delegate = m_delegate.lock();
        if (delegate && rt::respondsTo(delegate, didEnd))
            rt::send<void>(delegate, didEnd, rt::Ref<UIScrollView>(this), decelerate);
        if (decelerate)
            startDeceleration(velocity, target);
        else
            enterTrackingMode(false);
        break;
    }
    default:
        break;
    }
}

void UIScrollView::handlePinch(UIPinchGestureRecognizer* pinch)
{
    auto view = zoomView();
    if (!view)
        return;
    switch (pinch->state()) {
    case UIGestureRecognizerStateBegan: {
        stopDeceleration(false);
        m_zooming = true;
        m_zoomStartScale = m_zoomScale;
        // The content point under the fingers, in the zoom view's own coordinates.
        CGPoint inContent = pinch->locationInView(this);
        m_zoomFocus = { inContent.x / m_zoomScale, inContent.y / m_zoomScale };
        beginZooming(view);
        [[fallthrough]];
    }
    case UIGestureRecognizerStateChanged: {
        CGPoint inContent = pinch->locationInView(this);
        CGPoint offset = contentOffset();
        applyZoom(m_zoomStartScale * pinch->scale(), m_zoomFocus,
            { inContent.x - offset.x, inContent.y - offset.y });
        break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled: {
        m_zooming = false;
        static const rt::SEL didEnd = rt::sel("scrollViewDidEndZooming:withView:atScale:");
        rt::Id delegate = m_delegate.lock();
        if (delegate && rt::respondsTo(delegate, didEnd))
            rt::send<void>(delegate, didEnd, rt::Ref<UIScrollView>(this), view, m_zoomScale);
        break;
    }
    default:
        break;
    }
}

bool UIScrollView::recognizeSimultaneously(UIGestureRecognizer* a, UIGestureRecognizer* b) const
{
    auto own = [&](UIGestureRecognizer* r) { return r && (r == m_pan.get() || r == m_pinch.get()); };
    return own(a) && own(b);
}

// MARK: Deceleration

void UIScrollView::startDeceleration(CGPoint velocity, CGPoint target)
{
    m_velocity = velocity;
    m_target = target;
    m_towardsTarget = m_pagingEnabled || (velocity.x == 0 && velocity.y == 0);
    m_decelerating = true;
    notify("scrollViewWillBeginDecelerating:");
    m_decelerationTimer = std::make_unique<dsp::TimerSource>(dsp::Queue::main());
    rt::Weak<UIScrollView> weak { rt::Ref<UIScrollView>(this) };
    m_decelerationTimer->setTimer(scrollDuration(kTick), scrollDuration(kTick));
    m_decelerationTimer->setEventHandler([weak] {
        if (auto self = weak.lock())
            self->decelerationTick();
    });
    m_decelerationTimer->resume();
}

void UIScrollView::decelerationTick()
{
    CGPoint offset = contentOffset();
    if (!m_towardsTarget) {
        double keep = std::pow(m_decelerationRate, kTick * 1000);
        m_velocity = { m_velocity.x * keep, m_velocity.y * keep };
        CGPoint next { offset.x + m_velocity.x * kTick, offset.y + m_velocity.y * kTick };
        CGPoint clamped = clampOffset(next);
        if (!(clamped == next) || std::hypot(m_velocity.x, m_velocity.y) < kRestSpeed) {
            // Past an end (or at rest): settle on the nearest valid offset.
            m_towardsTarget = true;
            m_target = clamped;
            next = m_bounces ? next : clamped;
            if (!m_bounces || clamped == next) {
                setContentOffset(clamped);
                stopDeceleration(true);
                return;
            }
        }
        setContentOffset(next);
        return;
    }
    CGPoint step { (m_target.x - offset.x) * 0.3, (m_target.y - offset.y) * 0.3 };
    if (std::hypot(m_target.x - offset.x, m_target.y - offset.y) < 0.5) {
        setContentOffset(m_target);
        stopDeceleration(true);
        return;
    }
    setContentOffset({ offset.x + step.x, offset.y + step.y });
}

void UIScrollView::stopDeceleration(bool notifyEnd)
{
    if (m_decelerationTimer) {
        m_decelerationTimer->cancel();
        m_decelerationTimer.reset();
    }
    if (!m_dragging)
        enterTrackingMode(false);
    if (!m_decelerating)
        return;
    m_decelerating = false;
    m_velocity = {};
    if (notifyEnd)
        notify("scrollViewDidEndDecelerating:");
}

RT_IMPLEMENT(UIScrollView)
{
    cls.property<&UIScrollView::contentSize, &UIScrollView::setContentSize>("contentSize");
    cls.property<&UIScrollView::contentOffset, &UIScrollView::setContentOffset>("contentOffset");
    cls.method<&UIScrollView::setContentOffsetAnimated>("setContentOffset:animated:");
    cls.property<&UIScrollView::contentInset, &UIScrollView::setContentInset>("contentInset");
    cls.method<&UIScrollView::adjustedContentInset>("adjustedContentInset");
    cls.property<&UIScrollView::contentInsetAdjustmentBehavior,
        &UIScrollView::setContentInsetAdjustmentBehavior>("contentInsetAdjustmentBehavior");
    cls.property<&UIScrollView::scrollIndicatorInsets, &UIScrollView::setScrollIndicatorInsets>(
        "scrollIndicatorInsets");
    cls.property<&UIScrollView::delegate, &UIScrollView::setDelegate>("delegate", rt::Ownership::Weak);
    cls.property<&UIScrollView::isScrollEnabled, &UIScrollView::setScrollEnabled>(
        "scrollEnabled", rt::Ownership::Assign, "isScrollEnabled");
    cls.property<&UIScrollView::isPagingEnabled, &UIScrollView::setPagingEnabled>(
        "pagingEnabled", rt::Ownership::Assign, "isPagingEnabled");
    cls.property<&UIScrollView::bounces, &UIScrollView::setBounces>("bounces");
    cls.property<&UIScrollView::alwaysBounceVertical, &UIScrollView::setAlwaysBounceVertical>(
        "alwaysBounceVertical");
    cls.property<&UIScrollView::alwaysBounceHorizontal, &UIScrollView::setAlwaysBounceHorizontal>(
        "alwaysBounceHorizontal");
    cls.property<&UIScrollView::bouncesZoom, &UIScrollView::setBouncesZoom>("bouncesZoom");
    cls.property<&UIScrollView::isDirectionalLockEnabled, &UIScrollView::setDirectionalLockEnabled>(
        "directionalLockEnabled", rt::Ownership::Assign, "isDirectionalLockEnabled");
    cls.property<&UIScrollView::scrollsToTop, &UIScrollView::setScrollsToTop>("scrollsToTop");
    cls.property<&UIScrollView::showsHorizontalScrollIndicator,
        &UIScrollView::setShowsHorizontalScrollIndicator>("showsHorizontalScrollIndicator");
    cls.property<&UIScrollView::showsVerticalScrollIndicator, &UIScrollView::setShowsVerticalScrollIndicator>(
        "showsVerticalScrollIndicator");
    cls.property<&UIScrollView::indicatorStyle, &UIScrollView::setIndicatorStyle>("indicatorStyle");
    cls.property<&UIScrollView::keyboardDismissMode, &UIScrollView::setKeyboardDismissMode>(
        "keyboardDismissMode");
    cls.property<&UIScrollView::decelerationRate, &UIScrollView::setDecelerationRate>("decelerationRate");
    cls.property<&UIScrollView::delaysContentTouches, &UIScrollView::setDelaysContentTouches>(
        "delaysContentTouches");
    cls.property<&UIScrollView::canCancelContentTouches, &UIScrollView::setCanCancelContentTouches>(
        "canCancelContentTouches");
    cls.method<&UIScrollView::isTracking>("isTracking");
    cls.method<&UIScrollView::isDragging>("isDragging");
    cls.method<&UIScrollView::isDecelerating>("isDecelerating");
    cls.method<&UIScrollView::isZooming>("isZooming");
    cls.method<&UIScrollView::isZoomBouncing>("isZoomBouncing");
    cls.property<&UIScrollView::zoomScale, &UIScrollView::setZoomScale>("zoomScale");
    cls.method<&UIScrollView::setZoomScaleAnimated>("setZoomScale:animated:");
    cls.property<&UIScrollView::minimumZoomScale, &UIScrollView::setMinimumZoomScale>("minimumZoomScale");
    cls.property<&UIScrollView::maximumZoomScale, &UIScrollView::setMaximumZoomScale>("maximumZoomScale");
    cls.method<&UIScrollView::zoomToRect>("zoomToRect:animated:");
    cls.method<&UIScrollView::scrollRectToVisible>("scrollRectToVisible:animated:");
    cls.method<&UIScrollView::flashScrollIndicators>("flashScrollIndicators");
    cls.method<&UIScrollView::panGestureRecognizer>("panGestureRecognizer");
    cls.method<&UIScrollView::pinchGestureRecognizer>("pinchGestureRecognizer");
    cls.method<&UIScrollView::touchesShouldCancelInContentView>("touchesShouldCancelInContentView:");
    cls.method<&UIScrollView::handlePan>("handlePan:");
    cls.method<&UIScrollView::handlePinch>("handlePinch:");
    cls.method<&UIScrollView::recognizeSimultaneously>(
        "gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:");
}
