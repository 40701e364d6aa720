#include "platform/avfoundation/AVUtilities.h"

#include <algorithm>
#include <cmath>

CGRect AVMakeRectWithAspectRatioInsideRect(CGSize aspectRatio, CGRect boundingRect)
{
    // A bounding rectangle given with a negative size still means the same area.
    double x = boundingRect.origin.x, y = boundingRect.origin.y;
    double width = boundingRect.size.width, height = boundingRect.size.height;
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    double centreX = x + width / 2, centreY = y + height / 2;
    auto finite = [](double value) { return std::isfinite(value); };
    if (!finite(centreX) || !finite(centreY))
        return {};
    if (!finite(aspectRatio.width) || !finite(aspectRatio.height) || aspectRatio.width <= 0
        || aspectRatio.height <= 0 || !finite(width) || !finite(height))
        return { { centreX, centreY }, { 0, 0 } };
    double scale = std::min(width / aspectRatio.width, height / aspectRatio.height);
    double fitWidth = aspectRatio.width * scale, fitHeight = aspectRatio.height * scale;
    if (!finite(fitWidth) || !finite(fitHeight))
        return { { centreX, centreY }, { 0, 0 } };
    return { { centreX - fitWidth / 2, centreY - fitHeight / 2 }, { fitWidth, fitHeight } };
}
