// The player's pan recogniser: once per gesture it settles on a direction (1 right, 2 left, 3 up,
// 4 down; 0 not yet) when the finger has moved strictly more than 5 points along either axis, the
// larger move deciding and a tie counting as vertical. It calls its owner's one-argument method on
// every update with itself, reading `delta` (the move since the previous update, zero at the update
// that locks) and the direction; the direction is cleared once the gesture is over.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIView.h"

#include <string>

class H5UIDirectionGestureRecognizer : public UIPanGestureRecognizer {
    RT_CLASS(H5UIDirectionGestureRecognizer, UIPanGestureRecognizer)
public:
    // Moves of this many points or fewer along both axes leave the direction open.
    static constexpr double kLockDistance = 5;

    H5UIDirectionGestureRecognizer();
    // initWithTarget:action: — the recogniser follows its own pan; `target` (held weakly) hears
    // `action` on every update.
    H5UIDirectionGestureRecognizer(const rt::Id& target, rt::SEL action);
    rt::Ref<H5UIDirectionGestureRecognizer> initWithTarget(const rt::Id& target, rt::SEL action);

    bool isHorizontal() const { return direction == 1 || direction == 2; }
    bool isVertical() const { return direction == 3 || direction == 4; }
    // The target of its own pan: locks the direction and reports to the stored target.
    void panGesture(UIPanGestureRecognizer* pan);
    // Calls the stored method on the stored target with the recogniser, when the target is still
    // there and answers it.
    void doTargetSelector();

    unsigned long direction { 0 };
    rt::Weak<rt::Object> directionTarget;
    std::string directionSelectorString;
    CGPoint beginPressPoint {};
    CGPoint delta {};
    CGPoint lastMovePoint {};

    // The step the pan callback takes for a state, a location and a translation (both in the
    // recogniser's view); public so the lock rules can be driven without touches.
    void followPan(UIGestureRecognizerState state, CGPoint location, CGPoint translation);
};
