// Touches and the events that carry them. A finger on the screen is one UITouch for its whole life
// (down, moves, up or cancelled); the event of a touch sequence holds every finger that is down.
// Touches are delivered from the root of a view tree (a window): a new finger is hit-tested to
// find its view, the gesture recognizers of that view and its ancestors see it first, then the
// view gets touchesBegan/Moved/Ended/Cancelled:withEvent:, passing what it does not handle up the
// responder chain. Timestamps are seconds on the dispatch clock, so tests on the virtual clock
// decide how fast a finger moves.
//
// Tests and the driver feed touches through ui::TouchDriver (UIKitDriverTouches.h).
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"

#include <vector>

class NSSet;
class UIView;
class UIGestureRecognizer;

enum UITouchPhase : long {
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved = 1,
    UITouchPhaseStationary = 2,
    UITouchPhaseEnded = 3,
    UITouchPhaseCancelled = 4,
};

enum UIEventType : long {
    UIEventTypeTouches = 0,
    UIEventTypeMotion = 1,
    UIEventTypeRemoteControl = 2,
    UIEventTypePresses = 3,
};

class UITouch final : public rt::Object {
    RT_CLASS(UITouch, rt::Object)
public:
    UITouch();
    ~UITouch() override;

    UITouchPhase phase() const { return m_phase; }
    // Taps in quick succession at about the same place count up (1 for a first tap).
    unsigned long tapCount() const { return m_tapCount; }
    // Seconds on the dispatch clock of the last change.
    double timestamp() const { return m_timestamp; }
    // The view hit when the finger went down; it keeps the touch wherever the finger moves.
    rt::Ref<UIView> view() const { return m_view; }
    rt::Ref<UIView> window() const;
    // The position in `view`'s coordinates (nothing: the root of the tree the touch belongs to).
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    // The recognizers that receive this touch, fixed when it begins.
    const std::vector<rt::Ref<UIGestureRecognizer>>& gestureRecognizers() const { return m_recognizers; }

    // For whoever produces touches (the driver): a touch of `root` at a point of its coordinates.
    void beginAt(const rt::Ref<UIView>& root, CGPoint point, double timestamp, unsigned long tapCount);
    void moveTo(CGPoint point, double timestamp);
    void end(double timestamp);
    void cancel(double timestamp);
    // The root the touch belongs to.
    rt::Ref<UIView> root() const { return m_root; }

private:
    friend class UITouchRouter;
    friend class UIGestureEnvironment;
    UITouchPhase m_phase { UITouchPhaseBegan };
    unsigned long m_tapCount { 1 };
    double m_timestamp { 0 };
    CGPoint m_location {};
    CGPoint m_previousLocation {};
    rt::Ref<UIView> m_root;
    rt::Ref<UIView> m_view;
    std::vector<rt::Ref<UIGestureRecognizer>> m_recognizers;
    // Delivery bookkeeping: whether the view saw the touch begin, and whether it is done with it
    // (a recognizer cancelled it, or it was never to be delivered).
    bool m_viewBegan { false };
    bool m_viewDone { false };
};

using UITouchList = std::vector<rt::Ref<UITouch>>;

class UIEvent final : public rt::Object {
    RT_CLASS(UIEvent, rt::Object)
public:
    UIEvent() = default;

    UIEventType type() const { return UIEventTypeTouches; }
    double timestamp() const { return m_timestamp; }
    // Every finger down in this sequence, including those that did not change.
    const UITouchList& touches() const { return m_touches; }
    rt::Ref<NSSet> allTouches() const;
    // The fingers whose view is `view`.
    UITouchList touchesForView(const UIView* view) const;
    rt::Ref<NSSet> touchesForViewSet(const UIView* view) const;
    UITouchList touchesForGestureRecognizer(const UIGestureRecognizer* recognizer) const;

    // For the producer: adds a finger that began, drops those that ended or were cancelled.
    void addTouch(rt::Ref<UITouch> touch);
    void removeFinishedTouches();
    void setTimestamp(double timestamp) { m_timestamp = timestamp; }

private:
    UITouchList m_touches;
    double m_timestamp { 0 };
};

// Seconds on the dispatch clock: the timestamp of touches made now.
double UITouchTimestampNow();

// A set of touches for callers that speak the platform's NSSet.
rt::Ref<NSSet> UITouchSet(const UITouchList& touches);

// Routes the changed touches of `event` (those not stationary) through hit testing, gesture
// recognizers and views of `root`'s tree. The platform's -[UIWindow sendEvent:].
void UISendTouchEvent(UIView& root, UIEvent& event);

// For recognizers that recognize: the touch's view is told the touch is cancelled and sees no
// more of it (nothing happens when the view is already done with it).
void UITouchCancelForView(UITouch& touch, UIEvent* event = nullptr);
