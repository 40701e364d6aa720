// Gesture recognizers: objects attached to a view that watch the touches of the view and its
// subviews and turn them into a gesture with the platform's states. Discrete ones (tap, swipe) go
// from possible straight to recognized (= ended); continuous ones (long press, pan, pinch,
// rotation) go began, changed…, ended or cancelled. Any may fail. Each change that matters sends
// every target its action (no argument, or the recognizer).
//
// Arbitration among the recognizers that see the same touches, as on the platform:
// - a recognizer that wants to begin asks its delegate (gestureRecognizerShouldBegin:) and its
//   view (gestureRecognizerShouldBegin:) first, then every view between the touched view and its
//   own view (a control keeps its default action, see UIControl.h; any view may keep the touches
//   that begin in it from its ancestors' recognizers by answering NO);
// - it cannot begin while another one is active unless the two may recognize simultaneously (either
//   delegate answers gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer: YES);
// - once it begins, every other possible one that it may not run with fails;
// - requireGestureRecognizerToFail: keeps it waiting, still possible, until the other fails
//   (then it begins) or recognizes (then it fails);
// - with cancelsTouchesInView (the default) the views of its touches get touchesCancelled when it
//   recognizes and see no more of those touches;
// - with delaysTouchesEnded (the default) a view's touch end waits while the recognizer is still
//   possible: it comes when the recognizer fails, and becomes a cancel when it recognizes.
// A recognizer returns to possible (reset) once its touches are gone and it has ended, been
// cancelled or failed.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UITouch.h"

#include <vector>

enum UIGestureRecognizerState : long {
    UIGestureRecognizerStatePossible = 0,
    UIGestureRecognizerStateBegan = 1,
    UIGestureRecognizerStateChanged = 2,
    UIGestureRecognizerStateEnded = 3,
    UIGestureRecognizerStateCancelled = 4,
    UIGestureRecognizerStateFailed = 5,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

class UIGestureRecognizer : public rt::Object {
    RT_CLASS(UIGestureRecognizer, rt::Object)
public:
    UIGestureRecognizer() = default;
    ~UIGestureRecognizer() override;
    // The platform's initialiser: one target and action (nothing adds none).
    rt::Ref<UIGestureRecognizer> initWithTarget(const rt::Id& target, rt::SEL action);

    // Targets are held weakly; the same pair twice counts once. An action takes no argument or
    // the recognizer.
    void addTarget(const rt::Id& target, rt::SEL action);
    // Nothing for target or action removes any.
    void removeTarget(const rt::Id& target, rt::SEL action);

    UIGestureRecognizerState state() const { return m_state; }
    rt::Ref<UIView> view() const { return m_view.lock(); }
    bool isEnabled() const { return m_enabled; }
    // Disabling a recognizer in the middle of a gesture cancels (or fails) it.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool value) { m_cancelsTouchesInView = value; }
    bool delaysTouchesBegan() const { return m_delaysTouchesBegan; }
    void setDelaysTouchesBegan(bool value) { m_delaysTouchesBegan = value; }
    bool delaysTouchesEnded() const { return m_delaysTouchesEnded; }
    void setDelaysTouchesEnded(bool value) { m_delaysTouchesEnded = value; }
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    // The receiver begins only after `other` failed; it fails when `other` recognizes.
    void requireGestureRecognizerToFail(const rt::Ref<UIGestureRecognizer>& other);

    // The centroid of the touches (the last one while none is down), in `view`'s coordinates
    // (nothing: the root's).
    virtual CGPoint locationInView(const UIView* view) const;
    unsigned long numberOfTouches() const { return m_touches.size(); }
    // Raises NSRangeException past the number of touches.
    CGPoint locationOfTouchInView(unsigned long index, const UIView* view) const;

    // Whether the receiver may keep `preventing` from recognizing, and the other way round.
    virtual bool canPreventGestureRecognizer(const UIGestureRecognizer* preventing) const;
    virtual bool canBePreventedByGestureRecognizer(const UIGestureRecognizer* preventing) const;

    // Kept by UIView's addGestureRecognizer: / removeGestureRecognizer:.
    void attachToView(UIView* view);

    // The touch methods subclasses implement; the touches are those of the receiver that changed.
    virtual void touchesBegan(const UITouchList& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchList& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchList& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchList& touches, UIEvent* event);
    // Back to the starting values once a gesture is over; subclasses clear their own.
    virtual void reset();
    // Stops delivering the touch to the receiver (it still counts for the view).
    void ignoreTouch(UITouch* touch, UIEvent* event);

    // The state change of the platform's subclass interface: recognizers set it from their touch
    // methods and timers; arbitration may turn a wish to begin into waiting or failing.
    void setState(UIGestureRecognizerState state);

    // The touches the receiver follows now (down, not ignored).
    const UITouchList& trackedTouches() const { return m_touches; }

protected:
    // Whether the receiver still waits for touches to come when none is down (a tap recognizer
    // between taps); one that does not is failed once its touches are gone.
    virtual bool awaitsMoreTouches() const { return false; }
    // The last time the touches changed (dispatch clock seconds).
    double lastTouchTime() const { return m_lastTouchTime; }

private:
    friend class UIGestureEnvironment;
    friend class UITouchRouter;
    struct TargetAction final {
        rt::Weak<rt::Object> target;
        rt::SEL action { nullptr };
    };
    void sendActions();
    void applyState(UIGestureRecognizerState state);

    std::vector<TargetAction> m_targets;
    rt::Weak<UIView> m_view;
    rt::Weak<rt::Object> m_delegate;
    std::vector<rt::Weak<UIGestureRecognizer>> m_failureRequirements;
    UITouchList m_touches;
    CGPoint m_lastLocation {};
    // Weak: the root holds the view that holds the recognizer.
    rt::Weak<UIView> m_lastRoot;
    double m_lastTouchTime { 0 };
    UIGestureRecognizerState m_state { UIGestureRecognizerStatePossible };
    // A recognition that waits for required failures: Began or Ended, Possible for none.
    UIGestureRecognizerState m_pending { UIGestureRecognizerStatePossible };
    bool m_enabled { true };
    bool m_cancelsTouchesInView { true };
    bool m_delaysTouchesBegan { false };
    bool m_delaysTouchesEnded { true };
    bool m_active { false };
};

// The recognizers taking part in the current touches, shared by every tree (the main thread's).
class UIGestureEnvironment final {
public:
    static UIGestureEnvironment& shared();
    // Makes the recognizer take part (idempotent).
    void enroll(const rt::Ref<UIGestureRecognizer>& recognizer);
    const std::vector<rt::Ref<UIGestureRecognizer>>& active() const { return m_active; }
    // Resets and drops recognizers that are done with their touches.
    void sweep();
    // Arbitration steps used by setState.
    bool mayBegin(UIGestureRecognizer& recognizer) const;
    bool waitsForFailure(const UIGestureRecognizer& recognizer) const;
    bool mustFail(const UIGestureRecognizer& recognizer) const;
    void didRecognize(UIGestureRecognizer& recognizer);
    void didFail(UIGestureRecognizer& recognizer);
    static bool simultaneous(const UIGestureRecognizer& a, const UIGestureRecognizer& b);
    // Ends kept from views while a recognizer that delays them decides (delaysTouchesEnded).
    static bool holdsEnd(const UITouch& touch);
    void holdEnd(rt::Ref<UITouch> touch);
    // Hands the views the ends nobody holds any more.
    void releaseEnds();

private:
    UITouchList m_heldEnds;
    std::vector<rt::Ref<UIGestureRecognizer>> m_active;
    bool m_sweeping { false };
};
