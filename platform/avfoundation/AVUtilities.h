// Geometry helpers for fitting pictures.
#pragma once

#include "platform/base/Geometry.h"

// The largest rectangle of `aspectRatio`'s proportions that fits inside `boundingRect`, centred in
// it. An aspect with a zero, negative or non-finite side, or a bounding rectangle that is not
// finite, gives a zero size at the bounding rectangle's centre (never NaN).
CGRect AVMakeRectWithAspectRatioInsideRect(CGSize aspectRatio, CGRect boundingRect);
