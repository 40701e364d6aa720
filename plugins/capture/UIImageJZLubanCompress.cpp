#include "plugins/capture/UIImageJZLubanCompress.h"

#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/UIGraphics.h"

#include <algorithm>
#include <cmath>

std::optional<CGSize> UIImageJZLubanCompress::targetSizeForSize(CGSize size)
{
    double width = size.width;
    double height = size.height;
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return std::nullopt;
    bool wideEnough = width >= kTargetSide;
    bool tallEnough = height >= kTargetSide;
    if (!wideEnough && !tallEnough)
        return std::nullopt;
    double ratio = width / height;
    if (wideEnough && tallEnough) {
        if (ratio > 1)
            return CGSize { ratio * kTargetSide, kTargetSide };
        return CGSize { kTargetSide, kTargetSide / ratio };
    }
    // A panorama or a strip: reducing its long side to 1080 would leave the short one too thin to
    // read, so it keeps its size.
    if (ratio > 2 || ratio < 0.5)
        return size;
    if (ratio > 1)
        return CGSize { kTargetSide, kTargetSide / ratio };
    return CGSize { ratio * kTargetSide, kTargetSide };
}

rt::Ref<UIImage> UIImageJZLubanCompress::imageWithOriginalImage(const rt::Ref<UIImage>& image)
{
    if (!image)
        return nullptr;
    CGSize size = image->size();
    bool usableSize
        = std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
    if (!usableSize)
        return nullptr;
    auto target = targetSizeForSize(size);
    if (!target)
        return image;
    return imageCompressWithImage(image, target->height, target->width);
}

rt::Ref<UIImage> UIImageJZLubanCompress::imageCompressWithImage(
    const rt::Ref<UIImage>& image, double targetHeight, double targetWidth)
{
    if (!image)
        return nullptr;
    // The context refuses empty, non-finite and over-limit sizes, so no size reaches an allocation.
    CGSize size { targetWidth, targetHeight };
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, 1))
        return nullptr;
    image->drawInRect(CGRect { { 0, 0 }, size });
    rt::Ref<UIImage> redrawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return redrawn;
}

rt::Ref<NSData> UIImageJZLubanCompress::dataWithOriginalImage(const rt::Ref<UIImage>& image, double quality)
{
    rt::Ref<UIImage> scaled = imageWithOriginalImage(image);
    if (!scaled)
        return nullptr;
    return UIImageJPEGRepresentation(scaled.get(), quality);
}

rt::Ref<UIImage> UIImageJZLubanCompress::imageWithOriginalImage(const rt::Ref<UIImage>& image, double quality)
{
    rt::Ref<NSData> data = dataWithOriginalImage(image, quality);
    if (!data)
        return nullptr;
    return UIImage::imageWithData(data);
}

rt::Ref<NSData> UIImageJZLubanCompress::dataWithOriginalImageData(
    std::span<const uint8_t> bytes, double quality)
{
    if (auto header = cg::readImageHeader(bytes); header.ok()) {
        int orientation = header.value().exifOrientation.value_or(1);
        bool turned = orientation >= 5 && orientation <= 8;
        double width = static_cast<double>(turned ? header.value().height : header.value().width);
        double height = static_cast<double>(turned ? header.value().width : header.value().height);
        auto target = targetSizeForSize(CGSize { width, height });
        if (target && target->width < width && target->height < height) {
            double targetWidth = cg::pixelsForPoints(target->width, 1);
            double targetHeight = cg::pixelsForPoints(target->height, 1);
            cg::FitOptions fit;
            fit.applyOrientation = true;
            fit.strict = true;
            auto fitted = cg::decodeImageFitting(
                bytes, static_cast<size_t>(std::max(targetWidth, targetHeight)), fit);
            // A side the fitted decode rounds the other way than the redraw takes the redraw's road.
            if (fitted.ok() && fitted.value().bitmap
                && static_cast<double>(fitted.value().bitmap->width()) == targetWidth
                && static_cast<double>(fitted.value().bitmap->height()) == targetHeight) {
                auto jpeg = cg::encodeJPEG(*fitted.value().bitmap, quality);
                return jpeg.ok() ? NSData::dataWithBytes(jpeg.value()) : nullptr;
            }
        }
    }
    return dataWithOriginalImage(UIImage::imageWithData(NSData::dataWithBytes(bytes)), quality);
}
