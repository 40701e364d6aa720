#include "editor/UIImageKWME.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIGraphics.h"

#include <cmath>

rt::Ref<UIImage> UIImageKWME::KWME_mergeimages(const std::vector<rt::Ref<UIImage>>& images)
{
    // With no first image there is no size to make the picture at.
    if (images.empty() || !images.front())
        return nullptr;
    const rt::Ref<UIImage>& first = images.front();
    if (!UIGraphicsBeginImageContextWithOptions(first->size(), ImageOpacity::Transparent, first->scale()))
        return nullptr;
    for (const auto& image : images) {
        if (image)
            image->drawInRect(CGRect { {}, image->size() });
    }
    rt::Ref<UIImage> merged = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return merged;
}

rt::Ref<UIImage> UIImageKWME::KWME_imageRotatedByRadians(const rt::Ref<UIImage>& image, double radians)
{
    if (!image || !image->CGImage() || !std::isfinite(radians))
        return nullptr;
    CGSize size = image->size();
    CGRect turned = CGRectApplyAffineTransform(CGRect { {}, size }, CGAffineTransformMakeRotation(radians));
    CGSize box { std::trunc(turned.size.width + 0.5), std::trunc(turned.size.height + 0.5) };
    // At the image's own scale, so that a picture of scale 2 keeps every pixel through a turn.
    if (!UIGraphicsBeginImageContextWithOptions(box, ImageOpacity::Transparent, image->scale()))
        return nullptr;
    CGContextRef context = UIGraphicsGetCurrentContext();
    CGContextTranslateCTM(context, box.width / 2, box.height / 2);
    CGContextRotateCTM(context, radians);
    CGContextScaleCTM(context, 1, -1);
    CGContextDrawImage(
        context, CGRect { { -size.width / 2, -size.height / 2 }, size }, image->CGImage().get());
    rt::Ref<UIImage> rotated = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return rotated;
}
