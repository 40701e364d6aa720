#include "editor/KWMERoundRect.h"

#include <cmath>
#include <cstdint>
#include <limits>

double KWMERoundValue(double value)
{
    if (std::isnan(value))
        return 0;
    // A conversion of an out-of-range double to an integer is undefined; saturate first.
    double shifted = std::trunc(value + 0.5);
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    if (shifted <= lowest)
        return lowest;
    if (shifted >= highest)
        return highest;
    return static_cast<int32_t>(shifted);
}

CGRect KWMERoundRect(CGRect rect)
{
    return CGRect { { KWMERoundValue(rect.origin.x), KWMERoundValue(rect.origin.y) },
        { KWMERoundValue(rect.size.width), KWMERoundValue(rect.size.height) } };
}
