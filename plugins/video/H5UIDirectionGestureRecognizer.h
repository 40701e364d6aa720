// The player's pan recogniser: once per gesture it settles on a direction (1 right, 2 left, 3 up,
// 4 down; 0 not yet). Its handling of the pan itself comes with the player's gestures.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIView.h"

class H5UIDirectionGestureRecognizer final : public UIPanGestureRecognizer {
    RT_CLASS(H5UIDirectionGestureRecognizer, UIPanGestureRecognizer)
public:
    H5UIDirectionGestureRecognizer() = default;

    unsigned long direction { 0 };
    rt::Weak<rt::Object> directionTarget;
    std::string directionSelectorString;
    CGPoint beginPressPoint {};
    CGPoint delta {};
    CGPoint lastMovePoint {};
};
