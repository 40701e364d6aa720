#include "editor/unopened/stickers/NSDataCompressDecodedImage.h"

#include "editor/KWMEImageOutput.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace {

double kwmeNumberOf(const NSDictionary* properties, std::string_view key)
{
    auto number = properties ? rt::dynamicCast<NSNumber>(properties->objectForKey(key)) : nullptr;
    return number ? number->doubleValue() : 0;
}

// Frame 0 already reduced close to what will be drawn, upright: a large photo shrinks while it is
// decoded instead of being decoded whole and scaled afterwards. Nothing when that saves nothing.
rt::Ref<CGImage> kwmeReducedFrame(
    CGImageSource* source, CGSize size, long mode, UIImageOrientation orientation)
{
    if (!(size.width > 0) || !(size.height > 0))
        return nullptr;
    auto properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
    double width = kwmeNumberOf(properties.get(), kCGImagePropertyPixelWidth);
    double height = kwmeNumberOf(properties.get(), kCGImagePropertyPixelHeight);
    if (!(width > 0) || !(height > 0))
        return nullptr;
    const bool turned = orientation == UIImageOrientationLeft || orientation == UIImageOrientationRight
        || orientation == UIImageOrientationLeftMirrored || orientation == UIImageOrientationRightMirrored;
    if (turned)
        std::swap(width, height);
    double across = size.width / width;
    double down = size.height / height;
    double scale = mode == 2 ? std::max(across, down) : std::min(across, down);
    double longest = std::ceil(std::max(width, height) * scale);
    // Within a few pixels of the whole picture the reduction would only add a pass.
    if (!(longest > 0) || longest >= std::max(width, height) * 0.9)
        return nullptr;
    auto options = NSDictionary::dictionary({
        { NSString::string(kCGImageSourceCreateThumbnailFromImageAlways), NSNumber::numberWithBool(true) },
        { NSString::string(kCGImageSourceCreateThumbnailWithTransform), NSNumber::numberWithBool(true) },
        { NSString::string(kCGImageSourceThumbnailMaxPixelSize), NSNumber::numberWithDouble(longest) },
    });
    return CGImageSourceCreateThumbnailAtIndex(source, 0, options.get());
}

} // namespace

UIImageOrientation KWMEOrientationOfFrame(CGImageSource* source, size_t index)
{
    auto properties = CGImageSourceCopyPropertiesAtIndex(source, index, nullptr);
    auto number = properties
        ? rt::dynamicCast<NSNumber>(properties->objectForKey(kCGImagePropertyOrientation))
        : nullptr;
    if (!number)
        return UIImageOrientationUp;
    long exif = number->longValue();
    return exif >= 2 && exif <= 8 ? cg::orientationFromEXIF(int(exif)) : UIImageOrientationUp;
}

rt::Ref<UIImage> dataDecodedImageWithSize(const NSData* data, CGSize size, long mode)
{
    if (!data)
        return nullptr;
    auto source = CGImageSourceCreateWithData(rt::Ref<NSData>(const_cast<NSData*>(data)), nullptr);
    if (!source || CGImageSourceGetCount(source.get()) == 0)
        return nullptr;
    UIImageOrientation orientation = KWMEOrientationOfFrame(source.get(), 0);
    rt::Ref<CGImage> bitmap;
    if (auto reduced = kwmeReducedFrame(source.get(), size, mode, orientation))
        bitmap = KWMECreateOrientedScaledCGImage(
            reduced, unsigned(mode), UIImageOrientationUp, size.width, size.height);
    else if (auto frame = CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr))
        bitmap = KWMECreateOrientedScaledCGImage(
            frame, unsigned(mode), unsigned(orientation), size.width, size.height);
    if (!bitmap)
        return nullptr;
    return UIImage::imageWithCGImageScaleOrientation(
        bitmap, UIScreen::mainScreen()->scale(), UIImageOrientationUp);
}
