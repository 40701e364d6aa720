#include "picker/JZQPImageCropManager.h"

#include "picker/JZQPImageManager.h"
#include "platform/coregraphics/CGColor.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGPath.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/UIScreen.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace {

// A bitmap side for `pixels`, or nothing when it cannot be one. Products of points and scales land
// a hair off whole numbers (250 × 3 may be 749.9999999): those count as the whole number.
std::optional<size_t> jzqpCropSide(double pixels)
{
    if (!std::isfinite(pixels))
        return std::nullopt;
    double side = std::floor(pixels + 1e-6);
    if (side < 1 || side > static_cast<double>(cg::kMaximumBitmapSide))
        return std::nullopt;
    return static_cast<size_t>(side);
}

double jzqpScreenScale()
{
    auto screen = UIScreen::mainScreen();
    double scale = screen ? screen->scale() : 1;
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

// Core Graphics' own layout, which the platform's code asks for as premultiplied-last big-endian:
// the same premultiplied pixels, in the order the bitmap contexts here keep.
constexpr uint32_t kJZQPCropBitmapInfo = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

} // namespace

rt::Ref<CAShapeLayer> JZQPImageCropManager::overlayClippingWithView(
    UIView* view, CGRect cropRect, UIView* containerView, bool needCircleCrop)
{
    if (!view)
        return nullptr;
    CGPath path;
    auto screen = UIScreen::mainScreen();
    path.addRect(screen ? screen->bounds() : view->bounds());
    if (needCircleCrop) {
        CGPoint centre = containerView ? containerView->center() : CGPoint {};
        path.moveToPoint({ centre.x + cropRect.size.width / 2, centre.y });
        path.addArc(centre, cropRect.size.width / 2, 0, 2 * std::numbers::pi, ArcDirection::IncreasingAngle);
    } else {
        path.addRect(cropRect);
    }
    auto layer = CAShapeLayer::layer();
    layer->setPath(std::move(path));
    layer->setFillRule(kCAFillRuleEvenOdd);
    layer->setFillColor(UIColor::blackColor()->CGColor());
    layer->setOpacity(0.5);
    view->layer()->addSublayer(layer);
    return layer;
}

rt::Ref<UIImage> JZQPImageCropManager::cropImageView(
    UIImageView* imageView, CGRect rect, double zoomScale, UIView* containerView)
{
    if (!imageView || !containerView)
        return nullptr;
    auto picture = imageView->image();
    auto bitmap = picture ? picture->CGImage() : nullptr;
    if (!bitmap)
        return nullptr;
    CGRect shown = imageView->convertRectToView(imageView->bounds(), containerView);
    CGRect container = containerView->frame();
    double margin = container.size.width - CGRectGetMaxX(rect) - rect.origin.x;
    double tx = (shown.origin.x + shown.size.width / 2) - (container.size.width - margin) / 2;
    double ty = (shown.origin.y + shown.size.height / 2) - containerView->center().y;
    CGAffineTransform transform = CGAffineTransformMakeTranslation(tx, ty);
    transform = CGAffineTransformScale(transform, zoomScale, zoomScale);
    auto cut = newTransformedImage(transform, bitmap.get(), picture->size(),
        rect.size.width * jzqpScreenScale(), rect.size, imageView->frame().size);
    if (!cut)
        return nullptr;
    auto image = UIImage::imageWithCGImage(cut);
    auto upright = JZQPImageManager::manager()->fixOrientation(image.get());
    return upright ? upright : image;
}

rt::Ref<::CGImage> JZQPImageCropManager::newTransformedImage(CGAffineTransform transform,
    const ::CGImage* source, CGSize sourceSize, double outputWidth, CGSize cropSize, CGSize imageViewSize)
{
    if (!source || !(cropSize.width > 0) || !std::isfinite(cropSize.height))
        return nullptr;
    auto scaled = newScaledImage(source, sourceSize);
    if (!scaled)
        return nullptr;
    double outputHeight = cropSize.height / cropSize.width * outputWidth;
    auto width = jzqpCropSide(outputWidth);
    auto height = jzqpCropSide(outputHeight);
    if (!width || !height)
        return nullptr;
    auto context = CGBitmapContextCreate(nullptr, *width, *height, CGImageGetBitsPerComponent(scaled.get()),
        0, CGColorSpaceCreateDeviceRGB(), kJZQPCropBitmapInfo);
    if (!context)
        return nullptr;
    CGContextSetFillColorWithColor(context.get(), UIColor::clearColor()->CGColor());
    CGContextFillRect(context.get(), CGRectMake(0, 0, outputWidth, outputHeight));
    CGAffineTransform ctm
        = CGAffineTransformMakeScale(outputWidth / cropSize.width, outputHeight / cropSize.height);
    ctm = CGAffineTransformTranslate(ctm, cropSize.width / 2, cropSize.height / 2);
    ctm = CGAffineTransformScale(ctm, 1, -1);
    CGContextConcatCTM(context.get(), ctm);
    CGContextConcatCTM(context.get(), transform);
    CGContextScaleCTM(context.get(), 1, -1);
    CGContextDrawImage(context.get(),
        CGRectMake(
            -imageViewSize.width / 2, -imageViewSize.height / 2, imageViewSize.width, imageViewSize.height),
        scaled.get());
    return CGBitmapContextCreateImage(context.get());
}

rt::Ref<::CGImage> JZQPImageCropManager::newScaledImage(const ::CGImage* source, CGSize size)
{
    auto width = jzqpCropSide(size.width);
    auto height = jzqpCropSide(size.height);
    if (!source || !width || !height)
        return nullptr;
    auto context = CGBitmapContextCreate(
        nullptr, *width, *height, 8, 0, CGColorSpaceCreateDeviceRGB(), kJZQPCropBitmapInfo);
    if (!context)
        return nullptr;
    CGContextSetInterpolationQuality(context.get(), kCGInterpolationNone);
    CGContextTranslateCTM(context.get(), size.width / 2, size.height / 2);
    CGContextDrawImage(
        context.get(), CGRectMake(-size.width / 2, -size.height / 2, size.width, size.height), source);
    return CGBitmapContextCreateImage(context.get());
}

rt::Ref<UIImage> JZQPImageCropManager::circularClipImage(const UIImage* image)
{
    if (!image)
        return nullptr;
    CGSize size = image->size();
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, jzqpScreenScale()))
        return nullptr;
    auto context = UIGraphicsGetCurrentContext();
    CGRect rect = CGRectMake(0, 0, size.width, size.height);
    CGContextAddEllipseInRect(context, rect);
    CGContextClip(context);
    image->drawInRect(rect);
    auto clipped = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return clipped;
}

RT_IMPLEMENT(JZQPImageCropManager)
{
    cls.classMethod<&JZQPImageCropManager::overlayClippingWithView>(
        "overlayClippingWithView:cropRect:containerView:needCircleCrop:");
    cls.classMethod<&JZQPImageCropManager::cropImageView>("cropImageView:toRect:zoomScale:containerView:");
}
