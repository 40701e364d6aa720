// The colour between two colours, for the sticker library's title bar: a title that the finger
// swipes towards takes on the selected colour in step with the swipe.
#pragma once

#include "platform/coregraphics/UIColor.h"

// Each of red, green and blue moves from `from` to `to` by `progress` (clamped to 0 … 1); the
// answer is opaque. A grey colour counts as its grey in all three. A missing colour logs
// "Warning !!! color is nil" and answers black.
rt::Ref<UIColor> colorTransformFrom(const UIColor* from, const UIColor* to, double progress);
