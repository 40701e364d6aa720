#include "editor/unopened/video/AVAssetKWAssetDegress.h"

#include "platform/avfoundation/AVAssetImageGenerator.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/base/NSLog.h"
#include "platform/coregraphics/CGColor.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/uikit/UIScreen.h"

#include <cmath>
#include <string>

namespace {

rt::Ref<AVAssetTrack> assetDegressFirstVideoTrack(const rt::Ref<AVAsset>& asset)
{
    if (!asset)
        return nullptr;
    auto videos = asset->tracksWithMediaType(AVMediaTypeVideo);
    if (!videos || videos->count() == 0)
        return nullptr;
    return rt::dynamicCast<AVAssetTrack>(videos->objectAtIndex(0));
}

// Made once and kept for the life of the process: every decoded first picture shares it.
CGColorSpaceRef assetDegressColorSpace()
{
    static const CGColorSpaceRef space = [] {
        CGColorSpaceRef named = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
        return named ? named : CGColorSpaceCreateDeviceRGB();
    }();
    return space;
}

// A side the generator can bound by: a non-finite or negative one does not limit (the picture's
// own size, which the video bounds).
double assetDegressBoundSide(double side)
{
    return std::isfinite(side) && side > 0 ? side : 0;
}

} // namespace

int32_t AVAssetKWAssetDegress::kw_degressFromVideo(const rt::Ref<AVAsset>& asset)
{
    auto track = assetDegressFirstVideoTrack(asset);
    if (!track)
        return 0;
    CGAffineTransform t = track->preferredTransform();
    if (t.a == 0 && t.b == 1 && t.c == -1 && t.d == 0)
        return 90;
    if (t.a == 0 && t.b == -1 && t.c == 1 && t.d == 0)
        return 270;
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1)
        return 0;
    if (t.a == -1 && t.b == 0 && t.c == 0 && t.d == -1)
        return 180;
    return 0;
}

CGSize AVAssetKWAssetDegress::videoNaturalSize(const rt::Ref<AVAsset>& asset)
{
    auto track = assetDegressFirstVideoTrack(asset);
    if (!track) {
        NSLog("Error reading the transformed video track");
        return {};
    }
    CGSize size = track->naturalSize();
    CGAffineTransform t = track->preferredTransform();
    return { std::fabs(t.a * size.width + t.c * size.height),
        std::fabs(t.b * size.width + t.d * size.height) };
}

rt::Ref<UIImage> AVAssetKWAssetDegress::kw_firstImage(const rt::Ref<AVAsset>& asset, rt::Ref<NSError>* error)
{
    auto screen = UIScreen::mainScreen();
    CGSize size {};
    if (screen) {
        CGRect bounds = screen->bounds();
        size = { bounds.size.width * screen->scale(), bounds.size.height * screen->scale() };
    }
    return kw_firstImageWithSize(asset, size, error);
}

rt::Ref<UIImage> AVAssetKWAssetDegress::kw_firstImageWithSize(
    const rt::Ref<AVAsset>& asset, CGSize size, rt::Ref<NSError>* error)
{
    if (!asset)
        return nullptr;
    auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
    generator->setAppliesPreferredTrackTransform(true);
    generator->setApertureMode(AVAssetImageGeneratorApertureModeEncodedPixels);
    generator->setMaximumSize({ assetDegressBoundSide(size.width), assetDegressBoundSide(size.height) });
    // The first tick rather than time 0: some files show their first picture only after it.
    CMTime first = CMTimeMake(1, asset->duration().timescale);
    rt::Ref<NSError> generationError;
    rt::Ref<CGImage> image = generator->copyCGImageAtTime(first, nullptr, &generationError);
    if (!image) {
        NSLog("thumbnailImageGenerationError "
            + (generationError ? generationError->describe() : std::string("(null)")));
        if (error)
            *error = generationError;
        return nullptr;
    }
    CGImageAlphaInfo alpha = CGImageGetAlphaInfo(image.get());
    bool opaque = alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipLast
        || alpha == kCGImageAlphaNoneSkipFirst;
    uint32_t layout = kCGBitmapByteOrder32Little
        | (opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst);
    size_t width = CGImageGetWidth(image.get());
    size_t height = CGImageGetHeight(image.get());
    auto context = CGBitmapContextCreate(nullptr, width, height, 8, 0, assetDegressColorSpace(), layout);
    if (!context)
        return UIImage::imageWithCGImage(image);
    CGContextDrawImage(context.get(), CGRectMake(0, 0, width, height), image.get());
    auto decoded = CGBitmapContextCreateImage(context.get());
    return UIImage::imageWithCGImage(decoded ? decoded : image);
}
