#include "editor/unopened/stickers/UIColorTransformColor.h"

#include "platform/base/NSLog.h"

#include <array>

namespace {

// Red, green and blue; a pattern, which has no single colour, counts as black.
std::array<double, 3> transformComponents(const UIColor& color)
{
    double white = 0;
    double alpha = 0;
    if (color.getWhite(&white, &alpha))
        return { white, white, white };
    std::array<double, 3> rgb {};
    if (!color.getRed(&rgb[0], &rgb[1], &rgb[2], &alpha))
        return {};
    return rgb;
}

} // namespace

rt::Ref<UIColor> colorTransformFrom(const UIColor* from, const UIColor* to, double progress)
{
    if (!from || !to) {
        NSLog("Warning !!! color is nil");
        return UIColor::blackColor();
    }
    if (progress >= 1)
        progress = 1;
    // A value that is not a number fails both tests above and below; it counts as the start.
    if (progress <= 0 || progress != progress)
        progress = 0;
    const auto a = transformComponents(*from);
    const auto b = transformComponents(*to);
    return UIColor::colorWithRed(a[0] * (1 - progress) + b[0] * progress,
        a[1] * (1 - progress) + b[1] * progress, a[2] * (1 - progress) + b[2] * progress, 1);
}
