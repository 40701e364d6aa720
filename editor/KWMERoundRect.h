// Rounds a rectangle to whole points for the editing and clipping views: each of x, y, width and
// height plus one half, cut toward zero, as a 32-bit integer (2.5 gives 3, -0.7 gives 0, -1.6
// gives -1). Values beyond the 32-bit range stop at its ends and NaN gives 0.
#pragma once

#include "platform/base/Geometry.h"

CGRect KWMERoundRect(CGRect rect);

// One value rounded as each of the rectangle's.
double KWMERoundValue(double value);
