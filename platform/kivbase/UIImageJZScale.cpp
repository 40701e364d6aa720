#include "platform/kivbase/UIImageJZScale.h"

#include "platform/coregraphics/CGContext.h"

#include <cmath>

rt::Ref<UIImage> UIImageJZScale::scaleToSize(const UIImage*, const UIImage* image, CGSize size)
{
    // Checked before the conversion to whole pixels, which is undefined for negative sides.
    if (!image || !image->CGImage() || !std::isfinite(size.width) || !std::isfinite(size.height)
        || size.width <= 0 || size.height <= 0)
        return nullptr;
    auto width = size_t(std::ceil(size.width)), height = size_t(std::ceil(size.height));
    if (!cg::bitmapByteCount(width, height))
        return nullptr;
    auto context
        = CGContext::makeBitmap(width, height, CGContextOrigin::TopLeft, 1.0, image->CGImage()->opacity());
    if (!context)
        return nullptr;
    context->setBlendMode(kCGBlendModeCopy);
    context->setInterpolationQuality(kCGInterpolationNone);
    image->drawInContext(*context, { { 0, 0 }, size });
    return UIImage::imageWithCGImage(context->makeImage());
}
