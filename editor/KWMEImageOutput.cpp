#include "editor/KWMEImageOutput.h"

#include "editor/UIImageKWME.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/CGImageSource.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

void kwmeStoreError(rt::Ref<NSError>* error, std::string_view description)
{
    if (!error)
        return;
    auto text = NSString::string(description);
    auto localized = NSBundle::mainBundle()->localizedStringForKey(text, text, "");
    *error = NSError::error(KWMEImageOutputErrorDomain, -1,
        NSDictionary::dictionary(
            { { NSString::string(NSLocalizedDescriptionKey), localized ? localized : text } }));
}

constexpr std::string_view kCouldNotFinalize = "Could not finalize image destination";

// The frame's properties: its delay (when given) under the GIF dictionary, and its orientation
// when it is shown turned, so the file shows what the image shows.
rt::Ref<NSDictionary> kwmeFrameProperties(const UIImage& frame, std::optional<double> delay)
{
    auto properties = NSMutableDictionary::dictionary();
    if (delay) {
        properties->setObject(NSDictionary::dictionary({ { NSString::string(kCGImagePropertyGIFDelayTime),
                                  NSNumber::numberWithDouble(*delay) } }),
            kCGImagePropertyGIFDictionary);
    }
    if (frame.imageOrientation() != UIImageOrientationUp) {
        properties->setObject(NSNumber::numberWithInt(cg::exifFromOrientation(frame.imageOrientation())),
            kCGImagePropertyOrientation);
    }
    return properties;
}

// Writes the frames of `image` as a GIF, frame k with the delay `delayAt(k)`.
template <class DelayAt>
rt::Ref<NSData> kwmeWriteGIF(
    const UIImage& image, unsigned loopCount, rt::Ref<NSError>* error, DelayAt delayAt)
{
    const auto& frames = image.images();
    auto buffer = NSMutableData::data();
    // A destination refuses more frames than a GIF may hold; that is a failure to write, as is a
    // frame of another size (found when the file is finalised).
    auto destination = CGImageDestinationCreateWithData(buffer, kUTTypeGIF, frames.size(), nullptr);
    if (!destination) {
        kwmeStoreError(error, kCouldNotFinalize);
        return nullptr;
    }
    CGImageDestinationSetProperties(destination.get(),
        NSDictionary::dictionary(
            { { NSString::string(kCGImagePropertyGIFDictionary),
                NSDictionary::dictionary({ { NSString::string(kCGImagePropertyGIFLoopCount),
                    NSNumber::numberWithUnsignedInt(loopCount) } }) } })
            .get());
    for (size_t k = 0; k < frames.size(); ++k) {
        const auto& frame = frames[k];
        auto bitmap = frame ? frame->CGImage() : nullptr;
        // A frame without a bitmap spoils the destination, so the file fails as a whole.
        CGImageDestinationAddImage(
            destination.get(), bitmap.get(), frame ? kwmeFrameProperties(*frame, delayAt(k)).get() : nullptr);
    }
    if (!CGImageDestinationFinalize(destination.get())) {
        kwmeStoreError(error, kCouldNotFinalize);
        return nullptr;
    }
    return buffer->copy();
}

// The value single precision gives; nothing beyond its range.
std::optional<double> kwmeSingle(double value)
{
    if (!(std::fabs(value) <= FLT_MAX))
        return std::nullopt;
    return static_cast<double>(static_cast<float>(value));
}

} // namespace

rt::Ref<NSData> KWMEGIFRepresentation(const rt::Ref<UIImage>& image)
{
    return KWMEGIFRepresentationWithDuration(image, 0, nullptr, 0);
}

rt::Ref<NSData> KWMEGIFRepresentationWithDuration(
    const rt::Ref<UIImage>& image, unsigned loopCount, rt::Ref<NSError>* error, double duration)
{
    if (!image || image->images().empty())
        return nullptr;
    double frames = static_cast<double>(image->images().size());
    if (!(duration > 0))
        duration = image->duration();
    double delay = duration / frames;
    return kwmeWriteGIF(*image, loopCount, error, [delay](size_t) { return std::optional<double>(delay); });
}

rt::Ref<NSData> KWMEGIFRepresentationWithDurations(const rt::Ref<UIImage>& image,
    const rt::Ref<NSArray>& durations, unsigned loopCount, rt::Ref<NSError>* error)
{
    if (!image || image->images().empty())
        return nullptr;
    if (!durations || durations->count() != image->images().size()) {
        kwmeStoreError(error, "The number of images is not equal to the number of durations");
        return nullptr;
    }
    return kwmeWriteGIF(*image, loopCount, error, [&durations](size_t k) {
        auto number = rt::dynamicCast<NSNumber>(durations->objectAtIndex(k));
        return std::optional<double>(number ? number->doubleValue() : 0);
    });
}

rt::Ref<NSData> KWMEImageRepresentationOfType(
    const rt::Ref<UIImage>& image, std::string_view type, rt::Ref<NSError>* error)
{
    if (!image)
        return nullptr;
    auto buffer = NSMutableData::data();
    auto destination = CGImageDestinationCreateWithData(buffer, type, 1, nullptr);
    if (destination) {
        auto bitmap = image->CGImage();
        CGImageDestinationAddImage(
            destination.get(), bitmap.get(), kwmeFrameProperties(*image, std::nullopt).get());
        if (CGImageDestinationFinalize(destination.get()))
            return buffer->copy();
    }
    kwmeStoreError(error, kCouldNotFinalize);
    return nullptr;
}

rt::Ref<NSData> KWMEJPEGRepresentation(const rt::Ref<UIImage>& image)
{
    return KWMEImageRepresentationOfType(image, kUTTypeJPEG, nullptr);
}

rt::Ref<CGImage> KWMECreateOrientedScaledCGImage(
    const rt::Ref<CGImage>& bitmap, unsigned mode, unsigned orientation, double width, double height)
{
    if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0)
        return nullptr;
    auto shown = orientation <= UIImageOrientationRightMirrored ? static_cast<UIImageOrientation>(orientation)
                                                                : UIImageOrientationUp;
    bool quarterTurn = cg::orientationSwapsSides(shown);
    double w = static_cast<double>(bitmap->width());
    double h = static_cast<double>(bitmap->height());
    if (quarterTurn)
        std::swap(w, h);
    // The bitmap's own size; smaller than the scaled picture (w × h) when a fill crops it.
    double cw = w;
    double ch = h;
    bool scaled = false;
    if (width > 0 && height > 0) {
        auto rh = kwmeSingle(height / h);
        auto rw = kwmeSingle(width / w);
        if (!rh || !rw)
            return nullptr;
        auto scale = static_cast<float>(mode == 2 ? std::max(*rw, *rh) : std::min(*rw, *rh));
        float sw = std::round(scale * static_cast<float>(w));
        float sh = std::round(scale * static_cast<float>(h));
        if (!std::isfinite(sw) || !std::isfinite(sh))
            return nullptr;
        cw = sw;
        ch = sh;
        // A fill shows only the target's middle, so the bitmap holds that much: a thin picture
        // from a server must not make a bitmap as long as its scaled side.
        if (mode == 2) {
            cw = std::min<double>(sw, std::max(1.0, std::round(width)));
            ch = std::min<double>(sh, std::max(1.0, std::round(height)));
        }
        if (!cg::bitmapByteCount(cw, ch))
            return nullptr;
        scaled = sw != w || sh != h;
        w = sw;
        h = sh;
    }
    // Bitmaps here are already decoded and stored in one of the two layouts drawn into below, so
    // an upright copy at the same size would hold the same bytes: the immutable bitmap serves.
    const bool cropped = cw < w || ch < h;
    if (shown == UIImageOrientationUp && !scaled && !cropped)
        return bitmap;

    uint32_t alpha = bitmap->bitmapInfo() & kCGBitmapAlphaInfoMask;
    uint32_t info = (alpha >= kCGImageAlphaPremultipliedLast && alpha <= kCGImageAlphaFirst)
        ? (kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little)
        : (kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little);
    auto context = CGBitmapContextCreate(
        nullptr, static_cast<size_t>(cw), static_cast<size_t>(ch), 8, 0, CGColorSpaceCreateDeviceRGB(), info);
    if (!context)
        return nullptr;
    // Turns and mirrors at the same size move whole pixels; filtering would only blur them.
    if (!scaled)
        CGContextSetInterpolationQuality(context.get(), kCGInterpolationNone);
    // A cropped picture is centred on whole pixels.
    CGContextTranslateCTM(context.get(), std::floor((cw - w) / 2), std::floor((ch - h) / 2));
    CGContextConcatCTM(context.get(), UIImageKWME::KWME_exchangeOrientation(shown, CGSize { w, h }));
    CGRect drawn = quarterTurn ? CGRect { {}, { h, w } } : CGRect { {}, { w, h } };
    if (cropped) {
        // Only the source's middle is drawn: every orientation keeps a centred part centred, and
        // a scaled side far beyond the bitmap would leave the range drawing coordinates hold.
        // A pixel more on each side, in the bitmap and in the source, covers the rounding of the
        // centring and keeps the filtered edges as they are in the whole picture.
        double across = static_cast<double>(bitmap->width()) / drawn.size.width;
        double down = static_cast<double>(bitmap->height()) / drawn.size.height;
        double keptAcross = ((quarterTurn ? ch : cw) + 2) * across + 2;
        double keptDown = ((quarterTurn ? cw : ch) + 2) * down + 2;
        CGRect whole
            = CGRectMake(0, 0, static_cast<double>(bitmap->width()), static_cast<double>(bitmap->height()));
        CGRect part = CGRectIntersection(CGRectIntegral(CGRectMake((whole.size.width - keptAcross) / 2,
                                             (whole.size.height - keptDown) / 2, keptAcross, keptDown)),
            whole);
        auto middle = CGImageCreateWithImageInRect(bitmap.get(), part);
        if (!middle)
            return nullptr;
        // Source rows run down from the top; the drawing's y runs up from the bottom.
        CGContextDrawImage(context.get(),
            CGRectMake(part.origin.x / across, drawn.size.height - (part.origin.y + part.size.height) / down,
                part.size.width / across, part.size.height / down),
            middle.get());
        return CGBitmapContextCreateImage(context.get());
    }
    CGContextDrawImage(context.get(), drawn, bitmap.get());
    return CGBitmapContextCreateImage(context.get());
}

rt::Ref<CGImage> KWMECreateDecodedCGImage(const rt::Ref<CGImage>& bitmap)
{
    return KWMECreateOrientedScaledCGImage(bitmap, 1, UIImageOrientationUp, 0, 0);
}

rt::Ref<CGImage> KWMECreateDecodedCGImageFromImage(const rt::Ref<UIImage>& image)
{
    if (!image || image->images().size() >= 2)
        return nullptr;
    auto bitmap = image->CGImage();
    return bitmap ? KWMECreateDecodedCGImage(bitmap) : nullptr;
}

rt::Ref<UIImage> KWMEDecodedImage(const rt::Ref<UIImage>& image)
{
    auto decoded = KWMECreateDecodedCGImageFromImage(image);
    if (!decoded)
        return image;
    return UIImage::imageWithCGImageScaleOrientation(decoded, image->scale(), image->imageOrientation());
}
