#include "editor/UIImageKWME.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSLog.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/UIGraphics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <vips/vips.h>

namespace {

// The value as single precision computes it; values beyond its range (and NaN) stay as they are
// rather than meet an undefined conversion.
double kwmeSingle(double value)
{
    if (!(std::fabs(value) <= FLT_MAX))
        return value;
    return static_cast<double>(static_cast<float>(value));
}

bool kwmeFinitePositive(CGSize size)
{
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

// One UIKit image context for the length of a scope, ended on every way out.
class KWMEImageContext final {
public:
    KWMEImageContext(CGSize size, double scale)
        : m_begun(UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, scale))
    {
    }
    ~KWMEImageContext()
    {
        if (m_begun)
            UIGraphicsEndImageContext();
    }
    KWMEImageContext(const KWMEImageContext&) = delete;
    KWMEImageContext& operator=(const KWMEImageContext&) = delete;

    explicit operator bool() const { return m_begun; }
    CGContextRef context() const { return UIGraphicsGetCurrentContext(); }
    rt::Ref<UIImage> image() const { return UIGraphicsGetImageFromCurrentImageContext(); }

private:
    bool m_begun;
};

// The upright picture's size in pixels (the bitmap's, sides exchanged for the quarter turns).
CGSize kwmeUprightPixels(const UIImage& image, const CGImage& bitmap)
{
    auto width = static_cast<double>(bitmap.width());
    auto height = static_cast<double>(bitmap.height());
    if (cg::orientationSwapsSides(image.imageOrientation()))
        std::swap(width, height);
    return { width, height };
}

// Owns libvips images made along one pipeline, released together.
class KWMEVipsChain final {
public:
    KWMEVipsChain() { cg::startVips(); }
    ~KWMEVipsChain()
    {
        for (VipsImage* image : m_images)
            g_object_unref(image);
    }
    KWMEVipsChain(const KWMEVipsChain&) = delete;
    KWMEVipsChain& operator=(const KWMEVipsChain&) = delete;

    // Keeps `image` (which may be null after a failed operation, whose error is then cleared).
    VipsImage* keep(VipsImage* image)
    {
        if (image)
            m_images.push_back(image);
        else
            vips_error_clear();
        return image;
    }
    // The bitmap's premultiplied pixels as a four-band image, without copying them.
    VipsImage* wrap(const CGImage& bitmap)
    {
        auto bytes = bitmap.bytes();
        return keep(vips_image_new_from_memory(bytes.data(), bytes.size(), static_cast<int>(bitmap.width()),
            static_cast<int>(bitmap.height()), 4, VIPS_FORMAT_UCHAR));
    }
    // The pixels of `image` (four bands of bytes, in the bitmap's layout) as a bitmap.
    static rt::Ref<CGImage> bitmap(VipsImage* image, ImageOpacity opacity)
    {
        if (!image || vips_image_get_bands(image) != 4 || vips_image_get_format(image) != VIPS_FORMAT_UCHAR)
            return nullptr;
        size_t size = 0;
        void* pixels = vips_image_write_to_memory(image, &size);
        if (!pixels) {
            vips_error_clear();
            return nullptr;
        }
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + size);
        g_free(pixels);
        return CGImage::create(static_cast<size_t>(vips_image_get_width(image)),
            static_cast<size_t>(vips_image_get_height(image)), std::move(bytes), opacity);
    }

private:
    std::vector<VipsImage*> m_images;
};

// One pass of the box blur: each pixel the mean of the `box` × `box` square about it, the edges
// extended.
VipsImage* kwmeBoxPass(KWMEVipsChain& chain, VipsImage* in, int box)
{
    int half = box / 2;
    int width = vips_image_get_width(in);
    int height = vips_image_get_height(in);
    VipsImage* mask = chain.keep(vips_image_new_matrix(box, 1));
    if (!mask)
        return nullptr;
    for (int i = 0; i < box; ++i)
        *VIPS_MATRIX(mask, i, 0) = 1;
    vips_image_set_double(mask, "scale", box);
    vips_image_set_double(mask, "offset", 0);
    VipsImage *extended = nullptr, *blurred = nullptr, *cut = nullptr;
    if (vips_embed(in, &extended, half, half, width + 2 * half, height + 2 * half, "extend", VIPS_EXTEND_COPY,
            nullptr)
        || !chain.keep(extended))
        return chain.keep(nullptr);
    if (vips_convsep(extended, &blurred, mask, "precision", VIPS_PRECISION_INTEGER, nullptr)
        || !chain.keep(blurred))
        return chain.keep(nullptr);
    if (vips_extract_area(blurred, &cut, half, half, width, height, nullptr))
        return chain.keep(nullptr);
    return chain.keep(cut);
}

// Saturation raised by 1.4 about the luma of each straight colour (the factors in 256ths), alpha
// kept, colours clipped to what the alpha allows.
VipsImage* kwmeSaturate(KWMEVipsChain& chain, VipsImage* in)
{
    const double s = kwmeSingle(1.4);
    // Rows by input channel in the bitmap's order (blue, green, red): its share of each output.
    const double byInput[3][3] = {
        { 0.0722 + 0.9278 * s, 0.0722 - 0.0722 * s, 0.0722 - 0.0722 * s },
        { 0.7152 - 0.7152 * s, 0.7152 + 0.2848 * s, 0.7152 - 0.7152 * s },
        { 0.2126 - 0.2126 * s, 0.2126 - 0.2126 * s, 0.2126 + 0.7873 * s },
    };
    VipsImage* matrix = chain.keep(vips_image_new_matrix(4, 4));
    if (!matrix)
        return nullptr;
    for (int out = 0; out < 4; ++out) {
        for (int input = 0; input < 4; ++input) {
            double factor = out == input ? 1 : 0;
            if (out < 3 && input < 3)
                factor = std::round(byInput[input][out] * 256) / 256;
            *VIPS_MATRIX(matrix, input, out) = factor;
        }
    }
    VipsImage *straight = nullptr, *mixed = nullptr, *clipped = nullptr, *premultiplied = nullptr,
              *bytes = nullptr;
    if (vips_unpremultiply(in, &straight, nullptr) || !chain.keep(straight))
        return chain.keep(nullptr);
    if (vips_recomb(straight, &mixed, matrix, nullptr) || !chain.keep(mixed))
        return chain.keep(nullptr);
    if (vips_cast(mixed, &clipped, VIPS_FORMAT_UCHAR, nullptr) || !chain.keep(clipped))
        return chain.keep(nullptr);
    if (vips_premultiply(clipped, &premultiplied, nullptr) || !chain.keep(premultiplied))
        return chain.keep(nullptr);
    if (vips_cast(premultiplied, &bytes, VIPS_FORMAT_UCHAR, nullptr))
        return chain.keep(nullptr);
    return chain.keep(bytes);
}

} // namespace

CGAffineTransform UIImageKWME::KWME_exchangeOrientation(UIImageOrientation orientation, CGSize size)
{
    double w = size.width;
    double h = size.height;
    CGAffineTransform transform = CGAffineTransformIdentity;
    switch (orientation) {
    case UIImageOrientationDown:
    case UIImageOrientationDownMirrored:
        transform = CGAffineTransformRotate(CGAffineTransformTranslate(transform, w, h), std::numbers::pi);
        break;
    case UIImageOrientationLeft:
    case UIImageOrientationLeftMirrored:
        transform
            = CGAffineTransformRotate(CGAffineTransformTranslate(transform, w, 0), std::numbers::pi / 2);
        break;
    case UIImageOrientationRight:
    case UIImageOrientationRightMirrored:
        transform
            = CGAffineTransformRotate(CGAffineTransformTranslate(transform, 0, h), -std::numbers::pi / 2);
        break;
    default:
        break;
    }
    switch (orientation) {
    case UIImageOrientationUpMirrored:
    case UIImageOrientationDownMirrored:
        transform = CGAffineTransformScale(CGAffineTransformTranslate(transform, w, 0), -1, 1);
        break;
    case UIImageOrientationLeftMirrored:
    case UIImageOrientationRightMirrored:
        transform = CGAffineTransformScale(CGAffineTransformTranslate(transform, h, 0), -1, 1);
        break;
    default:
        break;
    }
    return transform;
}

rt::Ref<UIImage> UIImageKWME::KWME_fixOrientation(const rt::Ref<UIImage>& image)
{
    if (!image || image->imageOrientation() == UIImageOrientationUp)
        return image;
    auto bitmap = image->CGImage();
    if (!bitmap)
        return nullptr;
    // Sized in pixels, not points, and answered at the image's scale: a picture of scale 2 keeps
    // every pixel.
    CGSize upright = kwmeUprightPixels(*image, *bitmap);
    auto context = CGBitmapContextCreate(nullptr, static_cast<size_t>(upright.width),
        static_cast<size_t>(upright.height), 8, 0, CGColorSpaceCreateDeviceRGB(), bitmap->bitmapInfo());
    if (!context)
        return nullptr;
    // Turns and mirrors move whole pixels; filtering would only blur them.
    CGContextSetInterpolationQuality(context.get(), kCGInterpolationNone);
    CGContextSetBlendMode(context.get(), kCGBlendModeCopy);
    CGContextConcatCTM(context.get(), KWME_exchangeOrientation(image->imageOrientation(), upright));
    CGContextDrawImage(context.get(),
        CGRect { {}, { static_cast<double>(bitmap->width()), static_cast<double>(bitmap->height()) } },
        bitmap.get());
    auto pixels = CGBitmapContextCreateImage(context.get());
    return pixels ? rt::make<UIImage>(pixels, image->scale(), UIImageOrientationUp) : nullptr;
}

CGSize UIImageKWME::KWME_scaleImageSizeBySize(CGSize size, CGSize target, bool isBoth)
{
    if (size.width == 0 && size.height == 0)
        return size;
    auto usable = [](CGSize s) {
        return std::isfinite(s.width) && std::isfinite(s.height) && s.width >= 0 && s.height >= 0;
    };
    if (!usable(size) || !usable(target))
        return {};
    CGSize scaled = target;
    if (!CGSizeEqualToSize(size, target)) {
        double sx = target.width / size.width;
        double sy = target.height / size.height;
        double factor = isBoth ? std::max(sx, sy) : std::min(sx, sy);
        scaled = { size.width * factor, size.height * factor };
    }
    CGSize rounded { std::ceil(kwmeSingle(scaled.width)), std::ceil(kwmeSingle(scaled.height)) };
    if (!std::isfinite(rounded.width) || !std::isfinite(rounded.height))
        return {};
    return rounded;
}

rt::Ref<UIImage> UIImageKWME::KWME_scaleToFitSize(const rt::Ref<UIImage>& image, CGSize target)
{
    if (!image)
        return nullptr;
    if (CGSizeEqualToSize(image->size(), target))
        return image;
    auto bitmap = image->CGImage();
    if (!bitmap || !kwmeFinitePositive(target))
        return nullptr;
    KWMEImageContext context(target, image->scale());
    if (!context)
        return nullptr;
    // The factor comes from pixels, so that the fit of an image of any scale equals the fit of its
    // point size; the upright pixels, so that a turned photo keeps its proportions.
    CGSize pixels = kwmeUprightPixels(*image, *bitmap);
    double factor
        = std::min(kwmeSingle(target.width / pixels.width), kwmeSingle(target.height / pixels.height));
    CGSize drawn { std::round(kwmeSingle(pixels.width * factor)),
        std::round(kwmeSingle(pixels.height * factor)) };
    CGPoint origin { std::trunc((target.width - drawn.width) * 0.5),
        std::trunc((target.height - drawn.height) * 0.5) };
    image->drawInRect(CGRect { origin, drawn });
    return context.image();
}

rt::Ref<UIImage> UIImageKWME::KWME_scaleToFillSize(const rt::Ref<UIImage>& image, CGSize target)
{
    if (!image)
        return nullptr;
    if (CGSizeEqualToSize(image->size(), target))
        return image;
    if (!image->CGImage() || !kwmeFinitePositive(target))
        return nullptr;
    KWMEImageContext context(target, image->scale());
    if (!context)
        return nullptr;
    image->drawInRect(CGRect { {}, target });
    return context.image();
}

rt::Ref<UIImage> UIImageKWME::KWME_cropInRect(const rt::Ref<UIImage>& image, CGRect pixels)
{
    auto bitmap = image ? image->CGImage() : nullptr;
    if (!bitmap)
        return nullptr;
    // The rectangle is in bitmap pixels, so the whole image is the bitmap's pixel size (its point
    // size would take a partial crop of a scale-2 image for the whole).
    CGRect whole { {}, { static_cast<double>(bitmap->width()), static_cast<double>(bitmap->height()) } };
    if (CGRectEqualToRect(pixels, whole))
        return image;
    return image->imageCroppedToBitmapRect(pixels);
}

rt::Ref<UIImage> UIImageKWME::KWME_mergeimages(
    const rt::Ref<UIImage>& image, const std::vector<rt::Ref<UIImage>>& images)
{
    if (!image)
        return nullptr;
    KWMEImageContext context(image->size(), image->scale());
    if (!context)
        return nullptr;
    image->drawInRect(CGRect { {}, image->size() });
    for (const auto& layer : images) {
        if (layer)
            layer->drawInRect(CGRect { {}, layer->size() });
    }
    return context.image();
}

rt::Ref<UIImage> UIImageKWME::KWME_mergeimages(const std::vector<rt::Ref<UIImage>>& images)
{
    // With no first image there is no size to make the picture at.
    if (images.empty() || !images.front())
        return nullptr;
    return KWME_mergeimages(images.front(), std::vector<rt::Ref<UIImage>>(images.begin() + 1, images.end()));
}

rt::Ref<UIImage> UIImageKWME::KWME_imageRotatedByRadians(const rt::Ref<UIImage>& image, double radians)
{
    auto bitmap = image ? image->CGImage() : nullptr;
    if (!bitmap || !std::isfinite(radians))
        return nullptr;
    // A quarter turn is made exact (the sine and cosine of π/2 are not), so that it moves whole
    // pixels without filtering.
    double quarters = radians / (std::numbers::pi / 2);
    double nearest = std::round(quarters);
    bool quarterTurn = std::fabs(quarters - nearest) < 1e-9;
    CGAffineTransform turn = CGAffineTransformMakeRotation(radians);
    if (quarterTurn) {
        static constexpr double kCos[] = { 1, 0, -1, 0 };
        static constexpr double kSin[] = { 0, 1, 0, -1 };
        auto index = static_cast<size_t>(std::fmod(std::fmod(nearest, 4) + 4, 4));
        turn = CGAffineTransformMake(kCos[index], kSin[index], -kSin[index], kCos[index], 0, 0);
    }
    // The box is measured in pixels and the context made at the image's scale: a picture of scale
    // 2 keeps every pixel, and a side of an odd number of pixels stays on the pixel grid.
    double scale = image->scale();
    CGSize pixels = kwmeUprightPixels(*image, *bitmap);
    CGRect turned = CGRectApplyAffineTransform(CGRect { {}, pixels }, turn);
    CGSize box { std::trunc(turned.size.width + 0.5) / scale, std::trunc(turned.size.height + 0.5) / scale };
    KWMEImageContext context(box, scale);
    if (!context)
        return nullptr;
    CGContextRef c = context.context();
    if (quarterTurn)
        CGContextSetInterpolationQuality(c, kCGInterpolationNone);
    CGContextTranslateCTM(c, box.width / 2, box.height / 2);
    CGContextConcatCTM(c, turn);
    CGSize size { pixels.width / scale, pixels.height / scale };
    // The context is clear, so copying the picture in is the same as laying it over, and cheaper.
    image->drawInRectBlendModeAlpha(
        CGRect { { -size.width / 2, -size.height / 2 }, size }, kCGBlendModeCopy, 1);
    return context.image();
}

rt::Ref<UIColor> UIImageKWME::colorAtPixel(const rt::Ref<UIImage>& image, CGPoint point)
{
    auto bitmap = image ? image->CGImage() : nullptr;
    if (!bitmap)
        return nullptr;
    CGSize size = image->size();
    if (!(point.x >= 0 && point.y >= 0 && point.x < size.width && point.y < size.height))
        return nullptr;
    uint8_t pixel[4] = {};
    auto context = CGBitmapContextCreate(pixel, 1, 1, 8, 4, CGColorSpaceCreateDeviceRGB(),
        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    if (!context)
        return nullptr;
    CGContextSetBlendMode(context.get(), kCGBlendModeCopy);
    // y down from the pixel's top edge, so that the one pixel is the point's own row (not the one
    // above it) of the upright picture.
    CGContextTranslateCTM(context.get(), 0, 1);
    CGContextScaleCTM(context.get(), 1, -1);
    CGContextTranslateCTM(context.get(), -std::trunc(point.x), -std::trunc(point.y));
    image->drawInContext(*context, CGRect { {}, { std::trunc(size.width), std::trunc(size.height) } });
    const uint8_t* bytes = static_cast<const uint8_t*>(CGBitmapContextGetData(context.get()));
    // Bytes blue, green, red, alpha in memory.
    return UIColor::colorWithRed(bytes[2] / 255.0, bytes[1] / 255.0, bytes[0] / 255.0, bytes[3] / 255.0);
}

rt::Ref<UIImage> UIImageKWME::KWME_transToMosaicLevel(const rt::Ref<UIImage>& image, unsigned level)
{
    auto bitmap = image ? image->CGImage() : nullptr;
    if (!bitmap)
        return nullptr;
    int width = static_cast<int>(bitmap->width());
    int height = static_cast<int>(bitmap->height());
    // Level 0, like any block beyond the bitmap, makes the whole bitmap one block.
    int side = std::max(width, height);
    int block = level == 0 || level > static_cast<unsigned>(side) ? side : static_cast<int>(level);
    if (block <= 1)
        return rt::make<UIImage>(bitmap, image->scale(), image->imageOrientation());
    KWMEVipsChain chain;
    VipsImage* in = chain.wrap(*bitmap);
    if (!in)
        return nullptr;
    // Whole blocks (the last row and column of blocks filled out with their edge pixels), each
    // sampled at its top-left pixel and spread over the block again.
    int blocksWide = (width + block - 1) / block;
    int blocksHigh = (height + block - 1) / block;
    VipsImage *padded = nullptr, *sampled = nullptr, *spread = nullptr, *cut = nullptr;
    if (vips_embed(
            in, &padded, 0, 0, blocksWide * block, blocksHigh * block, "extend", VIPS_EXTEND_COPY, nullptr)
        || !chain.keep(padded))
        return chain.keep(nullptr), nullptr;
    if (vips_subsample(padded, &sampled, block, block, "point", TRUE, nullptr) || !chain.keep(sampled))
        return chain.keep(nullptr), nullptr;
    if (vips_zoom(sampled, &spread, block, block, nullptr) || !chain.keep(spread))
        return chain.keep(nullptr), nullptr;
    if (vips_extract_area(spread, &cut, 0, 0, width, height, nullptr) || !chain.keep(cut))
        return chain.keep(nullptr), nullptr;
    auto mosaic = KWMEVipsChain::bitmap(cut, bitmap->opacity());
    return mosaic ? rt::make<UIImage>(mosaic, image->scale(), image->imageOrientation()) : nullptr;
}

rt::Ref<UIImage> UIImageKWME::KWME_transToBlurLevel(const rt::Ref<UIImage>& image, unsigned level)
{
    if (!image)
        return nullptr;
    CGSize size = image->size();
    if (!(size.width >= 1 && size.height >= 1)) {
        NSLogf("*** error: invalid size: (%.2f x %.2f). Both dimensions must be >= 1: %s", size.width,
            size.height, image->describe().c_str());
        return nullptr;
    }
    if (!image->CGImage()) {
        NSLogf("*** error: image must be backed by a CGImage: %s", image->describe().c_str());
        return nullptr;
    }
    KWMEImageContext context(size, image->scale());
    if (!context)
        return nullptr;
    image->drawInRect(CGRect { {}, size });
    if (level == 0)
        return context.image();
    auto picture = CGBitmapContextCreateImage(context.context());
    if (!picture)
        return nullptr;
    int width = static_cast<int>(picture->width());
    int height = static_cast<int>(picture->height());
    // Three box passes of this size come close to a Gaussian of the radius. A box beyond twice the
    // picture's longer side averages nothing more, so a huge level costs no more than that.
    double radius = level * kwmeSingle(cg::mainScreenScale());
    double box = std::floor(radius * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5);
    box = std::min(box, 2.0 * std::max(width, height));
    int boxSize = static_cast<int>(box) | 1;
    KWMEVipsChain chain;
    VipsImage* current = chain.wrap(*picture);
    for (int pass = 0; pass < 3 && current; ++pass)
        current = kwmeBoxPass(chain, current, boxSize);
    if (current)
        current = kwmeSaturate(chain, current);
    auto effect = KWMEVipsChain::bitmap(current, picture->opacity());
    if (!effect)
        return nullptr;
    rt::make<UIImage>(effect, image->scale(), UIImageOrientationUp)->drawInRect(CGRect { {}, size });
    return context.image();
}

namespace {

rt::Ref<UIImage> kwmeSelFixOrientation(UIImage* self)
{
    return UIImageKWME::KWME_fixOrientation(self);
}

rt::Ref<UIImage> kwmeSelScaleToFitSize(UIImage* self, CGSize size)
{
    return UIImageKWME::KWME_scaleToFitSize(self, size);
}

rt::Ref<UIImage> kwmeSelScaleToFillSize(UIImage* self, CGSize size)
{
    return UIImageKWME::KWME_scaleToFillSize(self, size);
}

rt::Ref<UIImage> kwmeSelCropInRect(UIImage* self, CGRect rect)
{
    return UIImageKWME::KWME_cropInRect(self, rect);
}

rt::Ref<UIImage> kwmeSelImageRotatedByRadians(UIImage* self, double radians)
{
    return UIImageKWME::KWME_imageRotatedByRadians(self, radians);
}

rt::Ref<UIColor> kwmeSelColorAtPixel(UIImage* self, CGPoint point)
{
    return UIImageKWME::colorAtPixel(self, point);
}

rt::Ref<UIImage> kwmeSelTransToMosaicLevel(UIImage* self, unsigned level)
{
    return UIImageKWME::KWME_transToMosaicLevel(self, level);
}

rt::Ref<UIImage> kwmeSelTransToBlurLevel(UIImage* self, unsigned level)
{
    return UIImageKWME::KWME_transToBlurLevel(self, level);
}

// The images of a list; whatever else it holds is left out.
std::vector<rt::Ref<UIImage>> kwmeImagesOf(const rt::Ref<NSArray>& list)
{
    std::vector<rt::Ref<UIImage>> images;
    if (list) {
        for (const auto& item : list->items()) {
            if (auto image = rt::dynamicCast<UIImage>(item))
                images.push_back(image);
        }
    }
    return images;
}

rt::Ref<UIImage> kwmeSelMergeImages(UIImage* self, rt::Ref<NSArray> images)
{
    return UIImageKWME::KWME_mergeimages(self, kwmeImagesOf(images));
}

rt::Ref<UIImage> kwmeSelMergeImagesClass(rt::Ref<NSArray> images)
{
    return UIImageKWME::KWME_mergeimages(kwmeImagesOf(images));
}

} // namespace

RT_IMPLEMENT(UIImageKWME)
{
    rt::Class* image = UIImage::staticClass();
    rt::addFunction<&kwmeSelFixOrientation>(image, "KWME_fixOrientation");
    rt::addFunction<&kwmeSelScaleToFitSize>(image, "KWME_scaleToFitSize:");
    rt::addFunction<&kwmeSelScaleToFillSize>(image, "KWME_scaleToFillSize:");
    rt::addFunction<&kwmeSelCropInRect>(image, "KWME_cropInRect:");
    rt::addFunction<&kwmeSelImageRotatedByRadians>(image, "KWME_imageRotatedByRadians:");
    rt::addFunction<&kwmeSelColorAtPixel>(image, "colorAtPixel:");
    rt::addFunction<&kwmeSelTransToMosaicLevel>(image, "KWME_transToMosaicLevel:");
    rt::addFunction<&kwmeSelTransToBlurLevel>(image, "KWME_transToBlurLevel:");
    rt::addFunction<&kwmeSelMergeImages>(image, "KWME_mergeimages:");
    rt::addClassFunction<&kwmeSelMergeImagesClass>(image, "KWME_mergeimages:");
    rt::addClassFunction<&UIImageKWME::KWME_exchangeOrientation>(image, "KWME_exchangeOrientation:size:");
    rt::addClassFunction<&UIImageKWME::KWME_scaleImageSizeBySize>(
        image, "KWME_scaleImageSizeBySize:targetSize:isBoth:");
}
