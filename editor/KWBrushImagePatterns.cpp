#include "editor/KWBrushImagePatterns.h"

#include "editor/KWBrush.h"
#include "editor/UIImageKWME.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIImage.h"

#include <cmath>

namespace {

// A canvas pattern is kept whole in memory: its side in pixels is bounded like any picture the
// editor keeps.
constexpr double kKWBBMaximumPatternPixels = static_cast<double>(CIImage::kMaximumKeptPixels);

bool kwbbIsIdentity(const CGAffineTransform& t)
{
    return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.tx == 0 && t.ty == 0;
}

} // namespace

CGAffineTransform UIImageKWBB::KWBB_preferredTransform(const UIImage& image)
{
    CGSize points = image.size();
    CGSize pixels { points.width * image.scale(), points.height * image.scale() };
    return UIImageKWME::KWME_exchangeOrientation(image.imageOrientation(), pixels);
}

rt::Ref<UIImage> UIImageKWBB::KWBB_patternGaussianImageWithSize(
    const rt::Ref<UIImage>& image, CGSize size, unsigned orientation, const KWBBFilterHandler& filterHandler)
{
    if (!image)
        return nullptr;
    // Whole pixels, at least one a side, and a picture the editor can keep.
    double width = std::round(size.width);
    double height = std::round(size.height);
    if (!(width >= 1) || !(height >= 1) || !(width * height <= kKWBBMaximumPatternPixels))
        return nullptr;
    auto context = KWBrush::sharedCIContext();
    auto bitmap = image->CGImage();
    if (!context || !bitmap)
        return nullptr;
    auto input = CIImage::imageWithCGImage(bitmap.get());
    if (!input)
        return nullptr;
    CGAffineTransform upright = KWBB_preferredTransform(*image);
    if (!kwbbIsIdentity(upright))
        input = input->imageByApplyingTransform(upright);
    CGRect extent = input->extent();
    if (!(extent.size.width > 0) || !(extent.size.height > 0))
        return nullptr;
    double sx = width / extent.size.width;
    double sy = height / extent.size.height;
    // An image already at the canvas size keeps its pixels exactly.
    if (sx != 1 || sy != 1 || extent.origin.x != 0 || extent.origin.y != 0) {
        CGAffineTransform fit = CGAffineTransformMakeScale(sx, sy);
        fit = CGAffineTransformConcat(
            CGAffineTransformMakeTranslation(-extent.origin.x, -extent.origin.y), fit);
        input = input->imageByApplyingTransform(fit);
    }
    if (orientation >= 1 && orientation <= 8)
        input = input->imageByApplyingOrientation(static_cast<int>(orientation));
    rt::Ref<CIImage> output = input;
    if (filterHandler) {
        if (auto filter = filterHandler(input)) {
            if (auto filtered = filter->outputImage())
                output = filtered;
        }
    }
    // The filter's output cut to the unfiltered picture: a blur's fading margin is left out.
    auto rendered = context->createCGImage(output.get(), input->extent());
    if (!rendered)
        return nullptr;
    return rt::make<UIImage>(rendered, 1, UIImageOrientationUp);
}

rt::Ref<UIImage> UIImageKWBB::KWBB_patternGaussianImageWithSize(
    const rt::Ref<UIImage>& image, CGSize size, const KWBBFilterHandler& filterHandler)
{
    return KWBB_patternGaussianImageWithSize(image, size, 0, filterHandler);
}

rt::Ref<UIColor> UIImageKWBB::KWBB_patternGaussianColorWithSize(
    const rt::Ref<UIImage>& image, CGSize size, const KWBBFilterHandler& filterHandler)
{
    // Not flipped: pattern colours are drawn with the picture's rows downward from each layer's
    // top-left corner, so the image as it is lies the right way up under a stroke.
    auto pattern = KWBB_patternGaussianImageWithSize(image, size, 0, filterHandler);
    return pattern ? UIColor::colorWithPatternImage(pattern) : nullptr;
}

namespace {

rt::Ref<UIImage> kwbbSelImage(UIImage* self, CGSize size, unsigned orientation, rt::Ref<rt::Block> handler)
{
    KWBBFilterHandler filter;
    if (handler)
        filter = [handler](const rt::Ref<CIImage>& input) { return handler->call<rt::Ref<CIFilter>>(input); };
    return UIImageKWBB::KWBB_patternGaussianImageWithSize(rt::Ref<UIImage>(self), size, orientation, filter);
}

rt::Ref<UIImage> kwbbSelImageUnturned(UIImage* self, CGSize size, rt::Ref<rt::Block> handler)
{
    return kwbbSelImage(self, size, 0, std::move(handler));
}

rt::Ref<UIColor> kwbbSelColor(UIImage* self, CGSize size, rt::Ref<rt::Block> handler)
{
    auto pattern = kwbbSelImage(self, size, 0, std::move(handler));
    return pattern ? UIColor::colorWithPatternImage(pattern) : nullptr;
}

CGAffineTransform kwbbSelPreferredTransform(UIImage* self)
{
    return UIImageKWBB::KWBB_preferredTransform(*self);
}

} // namespace

RT_IMPLEMENT(UIImageKWBB)
{
    rt::Class* image = UIImage::staticClass();
    rt::addFunction<&kwbbSelImage>(image, "KWBB_patternGaussianImageWithSize:orientation:filterHandler:");
    rt::addFunction<&kwbbSelImageUnturned>(image, "KWBB_patternGaussianImageWithSize:filterHandler:");
    rt::addFunction<&kwbbSelColor>(image, "KWBB_patternGaussianColorWithSize:filterHandler:");
    rt::addFunction<&kwbbSelPreferredTransform>(image, "KWBB_preferredTransform");
}
