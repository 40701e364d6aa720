#include "platform/uikit/UIGestureRecognizerKinds.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIView.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTapSlop = 10;
constexpr double kTapInterval = 0.35;
constexpr double kPanHysteresis = 10;
constexpr double kEdgeWidth = 20;
constexpr double kVelocityMemory = 0.05;
constexpr double kSwipeDistance = 50;
constexpr double kSwipeDeviation = 30;
constexpr double kSwipeDuration = 0.5;

double distanceBetween(CGPoint a, CGPoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

CGPoint centroidOf(const UITouchList& touches)
{
    CGPoint sum {};
    for (const auto& touch : touches) {
        CGPoint p = touch->locationInView(nullptr);
        sum.x += p.x;
        sum.y += p.y;
    }
    double n = touches.empty() ? 1 : double(touches.size());
    return { sum.x / n, sum.y / n };
}

// Runs `body` on the recognizer after `seconds` on the dispatch clock unless cancelled.
template <class R, class F> std::uint64_t after(R* recognizer, double seconds, F body)
{
    rt::Weak<R> weak { rt::Ref<R>(recognizer) };
    auto delay = std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(seconds));
    return dsp::performAfter(delay, [weak, body] {
        if (auto strong = weak.lock())
            body(*strong);
    }).id;
}

void cancelAfter(std::uint64_t& token)
{
    if (token)
        dsp::cancelPerform(dsp::PerformToken { token });
    token = 0;
}

} // namespace

// MARK: Tap

UITapGestureRecognizer::~UITapGestureRecognizer()
{
    cancelAfter(m_timer);
}

void UITapGestureRecognizer::startWaitForNextTap()
{
    cancelAfter(m_timer);
    m_timer = after(this, kTapInterval, [](UITapGestureRecognizer& self) {
        self.m_timer = 0;
        if (self.state() == UIGestureRecognizerStatePossible) {
            self.m_taps = 0;
            self.setState(UIGestureRecognizerStateFailed);
            UIGestureEnvironment::shared().sweep();
        }
    });
}

void UITapGestureRecognizer::stopWaiting()
{
    cancelAfter(m_timer);
}

void UITapGestureRecognizer::touchesBegan(const UITouchList& touches, UIEvent*)
{
    stopWaiting();
    if (m_fingersThisTap == 0)
        m_starts.clear();
    for (const auto& touch : touches) {
        CGPoint p = touch->locationInView(nullptr);
        // Later taps must land near the first.
        if (m_taps > 0 && !m_starts.empty() && distanceBetween(p, m_starts.front()) > kTapSlop * 4) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
        m_starts.push_back(p);
    }
    m_fingersThisTap += touches.size();
    if (trackedTouches().size() > m_touchesRequired)
        setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::touchesMoved(const UITouchList& touches, UIEvent*)
{
    for (const auto& touch : touches) {
        CGPoint p = touch->locationInView(nullptr);
        CGPoint start = touch->previousLocationInView(nullptr);
        // Compare with where this finger went down (the nearest recorded start).
        double nearest = 1e300;
        for (CGPoint s : m_starts)
            nearest = std::min(nearest, distanceBetween(p, s));
        (void)start;
        if (nearest > kTapSlop) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
    }
}

void UITapGestureRecognizer::touchesEnded(const UITouchList& touches, UIEvent*)
{
    for (const auto& touch : touches) {
        double nearest = 1e300;
        for (CGPoint s : m_starts)
            nearest = std::min(nearest, distanceBetween(touch->locationInView(nullptr), s));
        if (nearest > kTapSlop) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
    }
    // A tap is complete once every finger of it has lifted.
    if (trackedTouches().size() > touches.size())
        return;
    if (m_fingersThisTap != m_touchesRequired) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    m_fingersThisTap = 0;
    ++m_taps;
    if (m_taps >= m_tapsRequired) {
        m_taps = 0;
        setState(UIGestureRecognizerStateRecognized);
        return;
    }
    startWaitForNextTap();
}

void UITapGestureRecognizer::touchesCancelled(const UITouchList&, UIEvent*)
{
    stopWaiting();
    m_taps = 0;
    setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    stopWaiting();
    m_taps = 0;
    m_fingersThisTap = 0;
    m_starts.clear();
}

// MARK: Long press

UILongPressGestureRecognizer::~UILongPressGestureRecognizer()
{
    cancelAfter(m_timer);
}

void UILongPressGestureRecognizer::stopTimer()
{
    cancelAfter(m_timer);
}

void UILongPressGestureRecognizer::touchesBegan(const UITouchList&, UIEvent*)
{
    if (state() != UIGestureRecognizerStatePossible)
        return;
    stopTimer();
    // The taps before the press: each one lifts before the press goes down.
    ++m_tapsSeen;
    if (trackedTouches().size() > m_touchesRequired) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    if (trackedTouches().size() < m_touchesRequired || m_tapsSeen <= m_tapsRequired)
        return;
    m_start = locationInView(nullptr);
    m_timer = after(this, m_minimumPressDuration, [](UILongPressGestureRecognizer& self) {
        self.m_timer = 0;
        if (self.state() == UIGestureRecognizerStatePossible)
            self.setState(UIGestureRecognizerStateBegan);
    });
}

void UILongPressGestureRecognizer::touchesMoved(const UITouchList&, UIEvent*)
{
    if (state() == UIGestureRecognizerStatePossible) {
        if (m_timer && distanceBetween(locationInView(nullptr), m_start) > m_allowableMovement) {
            stopTimer();
            setState(UIGestureRecognizerStateFailed);
        }
        return;
    }
    setState(UIGestureRecognizerStateChanged);
}

void UILongPressGestureRecognizer::touchesEnded(const UITouchList& touches, UIEvent*)
{
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateEnded);
        return;
    }
    // A lift before the press began: a counted tap when taps come first, else a failure.
    if (m_tapsSeen <= m_tapsRequired && trackedTouches().size() == touches.size() && !m_timer)
        return;
    stopTimer();
    setState(UIGestureRecognizerStateFailed);
}

void UILongPressGestureRecognizer::touchesCancelled(const UITouchList& touches, UIEvent* event)
{
    stopTimer();
    UIGestureRecognizer::touchesCancelled(touches, event);
}

void UILongPressGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    stopTimer();
    m_tapsSeen = 0;
}

// MARK: Pan

CGPoint UIPanGestureRecognizer::centroid() const
{
    return centroidOf(trackedTouches());
}

bool UIPanGestureRecognizer::mayStartAt(CGPoint) const
{
    return true;
}

CGPoint UIPanGestureRecognizer::rootVector(CGPoint vector, const UIView* view, bool fromView) const
{
    auto root = trackedTouches().empty() ? nullptr : trackedTouches().front()->root();
    if (!view || !root)
        return vector;
    // Only the linear part of the conversion applies to a vector.
    CGPoint origin
        = fromView ? root->convertPointFromView({ 0, 0 }, view) : root->convertPointToView({ 0, 0 }, view);
    CGPoint tip
        = fromView ? root->convertPointFromView(vector, view) : root->convertPointToView(vector, view);
    return { tip.x - origin.x, tip.y - origin.y };
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView* view) const
{
    CGPoint current = trackedTouches().empty() ? m_last : centroid();
    CGPoint t { current.x - m_start.x + m_offset.x, current.y - m_start.y + m_offset.y };
    return rootVector(t, view, false);
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView* view)
{
    CGPoint inRoot = rootVector(translation, view, true);
    CGPoint current = trackedTouches().empty() ? m_last : centroid();
    m_start = current;
    m_offset = inRoot;
    m_velocity = {};
}

CGPoint UIPanGestureRecognizer::velocityInView(const UIView* view) const
{
    return rootVector(m_velocity, view, false);
}

void UIPanGestureRecognizer::touchesBegan(const UITouchList& touches, UIEvent* event)
{
    if (!m_started && trackedTouches().size() == touches.size()) {
        if (!mayStartAt(touches.front()->locationInView(nullptr))) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
    }
    if (trackedTouches().size() > m_maximumTouches) {
        if (m_started)
            ignoreTouch(touches.back().get(), event);
        else
            setState(UIGestureRecognizerStateFailed);
        return;
    }
    // A finger more or less moves the centroid: keep the translation continuous.
    CGPoint now = centroid();
    if (m_lastCount == 0) {
        m_start = now;
    } else {
        m_start.x += now.x - m_last.x;
        m_start.y += now.y - m_last.y;
    }
    m_last = now;
    m_lastCount = trackedTouches().size();
    m_lastTime = lastTouchTime();
}

void UIPanGestureRecognizer::touchesMoved(const UITouchList&, UIEvent* event)
{
    CGPoint now = centroid();
    double time = event ? event->timestamp() : lastTouchTime();
    double dt = time - m_lastTime;
    if (dt > 0)
        m_velocity = { (now.x - m_last.x) / dt, (now.y - m_last.y) / dt };
    m_last = now;
    m_lastTime = time;
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateChanged);
        return;
    }
    if (m_started || trackedTouches().size() < m_minimumTouches)
        return;
    if (distanceBetween(now, m_start) >= kPanHysteresis) {
        m_started = true;
        setState(UIGestureRecognizerStateBegan);
    }
}

void UIPanGestureRecognizer::touchesEnded(const UITouchList& touches, UIEvent* event)
{
    // Fingers that rested before lifting leave no speed behind.
    if (event && event->timestamp() - m_lastTime > kVelocityMemory)
        m_velocity = {};
    size_t left = trackedTouches().size() - touches.size();
    bool running = state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged;
    if (left >= m_minimumTouches && left > 0) {
        // Fewer fingers go on panning; the centroid jump is not a move.
        CGPoint before = centroid();
        UITouchList rest;
        for (const auto& touch : trackedTouches()) {
            if (std::find(touches.begin(), touches.end(), touch) == touches.end())
                rest.push_back(touch);
        }
        CGPoint after = centroidOf(rest);
        m_start.x += after.x - before.x;
        m_start.y += after.y - before.y;
        m_last = after;
        m_lastCount = left;
        return;
    }
    m_last = centroid();
    if (running)
        setState(UIGestureRecognizerStateEnded);
    else
        setState(UIGestureRecognizerStateFailed);
}

void UIPanGestureRecognizer::touchesCancelled(const UITouchList& touches, UIEvent* event)
{
    m_last = centroid();
    UIGestureRecognizer::touchesCancelled(touches, event);
}

void UIPanGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    m_start = m_offset = m_last = m_velocity = {};
    m_lastTime = 0;
    m_lastCount = 0;
    m_started = false;
}

bool UIScreenEdgePanGestureRecognizer::mayStartAt(CGPoint rootPoint) const
{
    auto root = trackedTouches().empty() ? nullptr : trackedTouches().front()->root();
    if (!root)
        return false;
    CGRect area = root->bounds();
    return ((m_edges & UIRectEdgeLeft) && rootPoint.x - CGRectGetMinX(area) <= kEdgeWidth)
        || ((m_edges & UIRectEdgeRight) && CGRectGetMaxX(area) - rootPoint.x <= kEdgeWidth)
        || ((m_edges & UIRectEdgeTop) && rootPoint.y - CGRectGetMinY(area) <= kEdgeWidth)
        || ((m_edges & UIRectEdgeBottom) && CGRectGetMaxY(area) - rootPoint.y <= kEdgeWidth);
}

// MARK: Pinch

double UIPinchGestureRecognizer::distance() const
{
    const auto& touches = trackedTouches();
    if (touches.size() < 2)
        return 0;
    return distanceBetween(touches[0]->locationInView(nullptr), touches[1]->locationInView(nullptr));
}

void UIPinchGestureRecognizer::setScale(double scale)
{
    m_base = scale;
    m_scale = scale;
    m_initialDistance = distance();
    m_velocity = 0;
}

void UIPinchGestureRecognizer::touchesBegan(const UITouchList&, UIEvent*)
{
    if (trackedTouches().size() > 2) {
        if (state() == UIGestureRecognizerStatePossible)
            setState(UIGestureRecognizerStateFailed);
        return;
    }
    if (trackedTouches().size() == 2) {
        m_initialDistance = distance();
        m_lastTime = lastTouchTime();
    }
}

void UIPinchGestureRecognizer::touchesMoved(const UITouchList&, UIEvent* event)
{
    if (trackedTouches().size() != 2 || m_initialDistance <= 0)
        return;
    double next = m_base * distance() / m_initialDistance;
    double time = event ? event->timestamp() : lastTouchTime();
    if (time > m_lastTime)
        m_velocity = (next - m_scale) / (time - m_lastTime);
    m_lastTime = time;
    if (next == m_scale)
        return;
    m_scale = next;
    if (state() == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateBegan);
    else
        setState(UIGestureRecognizerStateChanged);
}

void UIPinchGestureRecognizer::touchesEnded(const UITouchList&, UIEvent*)
{
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateEnded);
    else
        setState(UIGestureRecognizerStateFailed);
}

void UIPinchGestureRecognizer::touchesCancelled(const UITouchList& touches, UIEvent* event)
{
    UIGestureRecognizer::touchesCancelled(touches, event);
}

void UIPinchGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    m_initialDistance = 0;
    m_base = m_scale = 1;
    m_velocity = 0;
    m_lastTime = 0;
}

// MARK: Rotation

double UIRotationGestureRecognizer::angle() const
{
    const auto& touches = trackedTouches();
    if (touches.size() < 2)
        return 0;
    CGPoint a = touches[0]->locationInView(nullptr);
    CGPoint b = touches[1]->locationInView(nullptr);
    return std::atan2(b.y - a.y, b.x - a.x);
}

void UIRotationGestureRecognizer::setRotation(double radians)
{
    m_base = radians;
    m_rotation = radians;
    m_initialAngle = angle();
    m_velocity = 0;
}

void UIRotationGestureRecognizer::touchesBegan(const UITouchList&, UIEvent*)
{
    if (trackedTouches().size() > 2) {
        if (state() == UIGestureRecognizerStatePossible)
            setState(UIGestureRecognizerStateFailed);
        return;
    }
    if (trackedTouches().size() == 2) {
        m_initialAngle = angle();
        m_lastTime = lastTouchTime();
    }
}

void UIRotationGestureRecognizer::touchesMoved(const UITouchList&, UIEvent* event)
{
    if (trackedTouches().size() != 2)
        return;
    double turn = angle() - m_initialAngle;
    // The shortest way round.
    while (turn > std::numbers::pi)
        turn -= 2 * std::numbers::pi;
    while (turn < -std::numbers::pi)
        turn += 2 * std::numbers::pi;
    double next = m_base + turn;
    double time = event ? event->timestamp() : lastTouchTime();
    if (time > m_lastTime)
        m_velocity = (next - m_rotation) / (time - m_lastTime);
    m_lastTime = time;
    if (next == m_rotation)
        return;
    m_rotation = next;
    if (state() == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateBegan);
    else
        setState(UIGestureRecognizerStateChanged);
}

void UIRotationGestureRecognizer::touchesEnded(const UITouchList&, UIEvent*)
{
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateEnded);
    else
        setState(UIGestureRecognizerStateFailed);
}

void UIRotationGestureRecognizer::touchesCancelled(const UITouchList& touches, UIEvent* event)
{
    UIGestureRecognizer::touchesCancelled(touches, event);
}

void UIRotationGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    m_initialAngle = m_base = m_rotation = m_velocity = m_lastTime = 0;
}

// MARK: Swipe

CGPoint UISwipeGestureRecognizer::centroid() const
{
    return centroidOf(trackedTouches());
}

void UISwipeGestureRecognizer::touchesBegan(const UITouchList&, UIEvent* event)
{
    if (trackedTouches().size() > m_touchesRequired) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    m_start = centroid();
    m_startTime = event ? event->timestamp() : lastTouchTime();
    m_started = trackedTouches().size() == m_touchesRequired;
}

void UISwipeGestureRecognizer::touchesMoved(const UITouchList&, UIEvent* event)
{
    if (!m_started)
        return;
    double time = event ? event->timestamp() : lastTouchTime();
    CGPoint now = centroid();
    double dx = now.x - m_start.x;
    double dy = now.y - m_start.y;
    auto along = [&](unsigned long direction) {
        switch (direction) {
        case UISwipeGestureRecognizerDirectionRight:
            return std::pair { dx, std::abs(dy) };
        case UISwipeGestureRecognizerDirectionLeft:
            return std::pair { -dx, std::abs(dy) };
        case UISwipeGestureRecognizerDirectionUp:
            return std::pair { -dy, std::abs(dx) };
        default:
            return std::pair { dy, std::abs(dx) };
        }
    };
    bool possible = false;
    for (unsigned long direction :
        { UISwipeGestureRecognizerDirectionRight, UISwipeGestureRecognizerDirectionLeft,
            UISwipeGestureRecognizerDirectionUp, UISwipeGestureRecognizerDirectionDown }) {
        if (!(m_direction & direction))
            continue;
        auto [forward, across] = along(direction);
        if (across > kSwipeDeviation)
            continue;
        if (forward >= kSwipeDistance) {
            if (time - m_startTime <= kSwipeDuration)
                setState(UIGestureRecognizerStateRecognized);
            else
                setState(UIGestureRecognizerStateFailed);
            return;
        }
        possible = true;
    }
    if (!possible || time - m_startTime > kSwipeDuration)
        setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::touchesEnded(const UITouchList&, UIEvent*)
{
    setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::touchesCancelled(const UITouchList&, UIEvent*)
{
    setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    m_start = {};
    m_startTime = 0;
    m_started = false;
}

// MARK: Bindings

RT_IMPLEMENT(UITapGestureRecognizer)
{
    cls.property<&UITapGestureRecognizer::numberOfTapsRequired,
        &UITapGestureRecognizer::setNumberOfTapsRequired>("numberOfTapsRequired");
    cls.property<&UITapGestureRecognizer::numberOfTouchesRequired,
        &UITapGestureRecognizer::setNumberOfTouchesRequired>("numberOfTouchesRequired");
}

RT_IMPLEMENT(UILongPressGestureRecognizer)
{
    cls.property<&UILongPressGestureRecognizer::minimumPressDuration,
        &UILongPressGestureRecognizer::setMinimumPressDuration>("minimumPressDuration");
    cls.property<&UILongPressGestureRecognizer::allowableMovement,
        &UILongPressGestureRecognizer::setAllowableMovement>("allowableMovement");
    cls.property<&UILongPressGestureRecognizer::numberOfTouchesRequired,
        &UILongPressGestureRecognizer::setNumberOfTouchesRequired>("numberOfTouchesRequired");
    cls.property<&UILongPressGestureRecognizer::numberOfTapsRequired,
        &UILongPressGestureRecognizer::setNumberOfTapsRequired>("numberOfTapsRequired");
}

RT_IMPLEMENT(UIPanGestureRecognizer)
{
    cls.property<&UIPanGestureRecognizer::minimumNumberOfTouches,
        &UIPanGestureRecognizer::setMinimumNumberOfTouches>("minimumNumberOfTouches");
    cls.property<&UIPanGestureRecognizer::maximumNumberOfTouches,
        &UIPanGestureRecognizer::setMaximumNumberOfTouches>("maximumNumberOfTouches");
    cls.method<&UIPanGestureRecognizer::translationInView>("translationInView:");
    cls.method<&UIPanGestureRecognizer::setTranslation>("setTranslation:inView:");
    cls.method<&UIPanGestureRecognizer::velocityInView>("velocityInView:");
}

RT_IMPLEMENT(UIScreenEdgePanGestureRecognizer)
{
    cls.property<&UIScreenEdgePanGestureRecognizer::edges, &UIScreenEdgePanGestureRecognizer::setEdges>(
        "edges");
}

RT_IMPLEMENT(UIPinchGestureRecognizer)
{
    cls.property<&UIPinchGestureRecognizer::scale, &UIPinchGestureRecognizer::setScale>("scale");
    cls.method<&UIPinchGestureRecognizer::velocity>("velocity");
}

RT_IMPLEMENT(UIRotationGestureRecognizer)
{
    cls.property<&UIRotationGestureRecognizer::rotation, &UIRotationGestureRecognizer::setRotation>(
        "rotation");
    cls.method<&UIRotationGestureRecognizer::velocity>("velocity");
}

RT_IMPLEMENT(UISwipeGestureRecognizer)
{
    cls.property<&UISwipeGestureRecognizer::direction, &UISwipeGestureRecognizer::setDirection>("direction");
    cls.property<&UISwipeGestureRecognizer::numberOfTouchesRequired,
        &UISwipeGestureRecognizer::setNumberOfTouchesRequired>("numberOfTouchesRequired");
}
