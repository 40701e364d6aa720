#include "platform/coregraphics/UIImage.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Exception.h"

#include <cmath>
#include <sys/stat.h>

namespace cg {

UIImageOrientation orientationFromEXIF(int exif)
{
    switch (exif) {
    case 2:
        return UIImageOrientationUpMirrored;
    case 3:
        return UIImageOrientationDown;
    case 4:
        return UIImageOrientationDownMirrored;
    case 5:
        return UIImageOrientationLeftMirrored;
    case 6:
        return UIImageOrientationRight;
    case 7:
        return UIImageOrientationRightMirrored;
    case 8:
        return UIImageOrientationLeft;
    default:
        return UIImageOrientationUp;
    }
}

int exifFromOrientation(UIImageOrientation orientation)
{
    switch (orientation) {
    case UIImageOrientationUp:
        return 1;
    case UIImageOrientationDown:
        return 3;
    case UIImageOrientationLeft:
        return 8;
    case UIImageOrientationRight:
        return 6;
    case UIImageOrientationUpMirrored:
        return 2;
    case UIImageOrientationDownMirrored:
        return 4;
    case UIImageOrientationLeftMirrored:
        return 5;
    case UIImageOrientationRightMirrored:
        return 7;
    }
    return 1;
}

bool orientationSwapsSides(UIImageOrientation orientation)
{
    return orientation == UIImageOrientationLeft || orientation == UIImageOrientationRight
        || orientation == UIImageOrientationLeftMirrored || orientation == UIImageOrientationRightMirrored;
}

CGAffineTransform orientationTransform(UIImageOrientation orientation, double w, double h)
{
    // Each maps a stored pixel (x, y) to its place (u, v) in the upright picture.
    switch (orientation) {
    case UIImageOrientationUp:
        return { 1, 0, 0, 1, 0, 0 };
    case UIImageOrientationUpMirrored: // u = w - x, v = y
        return { -1, 0, 0, 1, w, 0 };
    case UIImageOrientationDown: // u = w - x, v = h - y
        return { -1, 0, 0, -1, w, h };
    case UIImageOrientationDownMirrored: // u = x, v = h - y
        return { 1, 0, 0, -1, 0, h };
    case UIImageOrientationRight: // u = h - y, v = x: the top row becomes the right column
        return { 0, 1, -1, 0, h, 0 };
    case UIImageOrientationLeft: // u = y, v = w - x: the top row becomes the left column
        return { 0, -1, 1, 0, 0, w };
    case UIImageOrientationLeftMirrored: // u = y, v = x
        return { 0, 1, 1, 0, 0, 0 };
    case UIImageOrientationRightMirrored: // u = h - y, v = w - x
        return { 0, -1, -1, 0, h, w };
    }
    return CGAffineTransformIdentity;
}

} // namespace cg

namespace {

constexpr off_t kMaximumFileBytes = off_t { 1 } << 30;

double sane(double scale)
{
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

// 2 for "photo@2x.png", 3 for "photo@3x.jpg", else 1.
double scaleFromFileName(std::string_view path)
{
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    if (stem.size() >= 3 && stem[stem.size() - 3] == '@' && stem.back() == 'x') {
        char digit = stem[stem.size() - 2];
        if (digit >= '1' && digit <= '9')
            return digit - '0';
    }
    return 1;
}

rt::Ref<UIImage> decoded(std::span<const uint8_t> bytes, double scale)
{
    auto result = cg::decodeImage(bytes);
    if (!result)
        return nullptr;
    auto image
        = rt::make<UIImage>(result->bitmap, sane(scale), cg::orientationFromEXIF(result->exifOrientation));
    image->setSourceFrameCount(result->frameCount);
    return image;
}

} // namespace

UIImage::UIImage(rt::Ref<::CGImage> bitmap, double scale, UIImageOrientation orientation)
    : m_bitmap { std::move(bitmap) }
    , m_scale { sane(scale) }
    , m_orientation { orientation >= UIImageOrientationUp && orientation <= UIImageOrientationRightMirrored
            ? orientation
            : UIImageOrientationUp }
{
}

rt::Ref<UIImage> UIImage::imageWithContentsOfFile(std::string_view path)
{
    std::string file(path);
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaximumFileBytes)
        return nullptr;
    std::vector<uint8_t> bytes;
    if (fileio::readFile(path, bytes) != 0)
        return nullptr;
    return decoded(bytes, scaleFromFileName(path));
}

rt::Ref<UIImage> UIImage::imageWithContentsOfFileName(const rt::Ref<NSString>& path)
{
    return path ? imageWithContentsOfFile(path->utf8()) : nullptr;
}

rt::Ref<UIImage> UIImage::imageWithData(const rt::Ref<NSData>& data)
{
    return imageWithDataScale(data, 1.0);
}

rt::Ref<UIImage> UIImage::imageWithDataScale(const rt::Ref<NSData>& data, double scale)
{
    return data ? decoded(data->bytes(), scale) : nullptr;
}

rt::Ref<UIImage> UIImage::imageWithCGImage(rt::Ref<::CGImage> bitmap)
{
    return imageWithCGImageScaleOrientation(std::move(bitmap), 1.0, UIImageOrientationUp);
}

rt::Ref<UIImage> UIImage::imageWithCGImageScaleOrientation(
    rt::Ref<::CGImage> bitmap, double scale, UIImageOrientation orientation)
{
    return bitmap ? rt::make<UIImage>(std::move(bitmap), scale, orientation) : nullptr;
}

rt::Ref<UIImage> UIImage::animatedImageWithImages(std::vector<rt::Ref<UIImage>> images, double duration)
{
    std::erase(images, nullptr);
    if (images.empty())
        return nullptr;
    const UIImage& first = *images.front();
    auto image = rt::make<UIImage>(first.CGImage(), first.m_scale, first.m_orientation);
    image->m_images = std::move(images);
    image->m_duration = std::isfinite(duration) && duration > 0 ? duration : 0;
    return image;
}

rt::Ref<UIImage> UIImage::animatedImageWithImagesArray(const rt::Ref<NSArray>& images, double duration)
{
    if (!images)
        return nullptr;
    std::vector<rt::Ref<UIImage>> frames;
    for (const rt::Id& item : *images) {
        if (auto* frame = dynamic_cast<UIImage*>(item.get()))
            frames.emplace_back(frame);
    }
    return animatedImageWithImages(std::move(frames), duration);
}

CGSize UIImage::size() const
{
    auto bitmap = CGImage();
    if (!bitmap)
        return {};
    double w = static_cast<double>(bitmap->width()) / m_scale;
    double h = static_cast<double>(bitmap->height()) / m_scale;
    return cg::orientationSwapsSides(m_orientation) ? CGSize { h, w } : CGSize { w, h };
}

rt::Ref<::CGImage> UIImage::CGImage() const
{
    if (!m_bitmap && !m_images.empty())
        return m_images.front()->CGImage();
    return m_bitmap;
}

rt::Ref<NSArray> UIImage::imagesArray() const
{
    if (m_images.empty())
        return nullptr;
    return rt::make<NSArray>(std::vector<rt::Id>(m_images.begin(), m_images.end()));
}

void UIImage::drawInContext(CGContext& context, CGRect rect) const
{
    auto bitmap = CGImage();
    if (!bitmap)
        return;
    auto w = static_cast<double>(bitmap->width());
    auto h = static_cast<double>(bitmap->height());
    bool swapped = cg::orientationSwapsSides(m_orientation);
    double uprightWidth = swapped ? h : w;
    double uprightHeight = swapped ? w : h;
    CGAffineTransform toRect = CGAffineTransformConcat(
        CGAffineTransformMakeScale(rect.size.width / uprightWidth, rect.size.height / uprightHeight),
        CGAffineTransformMakeTranslation(rect.origin.x, rect.origin.y));
    context.drawImageWithTransform(
        bitmap.get(), CGAffineTransformConcat(cg::orientationTransform(m_orientation, w, h), toRect));
}

void UIImage::drawInRect(CGRect rect) const
{
    drawInRectBlendModeAlpha(rect, kCGBlendModeNormal, 1.0);
}

void UIImage::drawInRectBlendModeAlpha(CGRect rect, CGBlendMode mode, double alpha) const
{
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    context->saveGState();
    context->setBlendMode(mode);
    context->setAlpha(alpha);
    drawInContext(*context, rect);
    context->restoreGState();
}

void UIImage::drawAtPoint(CGPoint point) const
{
    drawInRect({ point, size() });
}

rt::Ref<UIImage> UIImage::uprightImage() const
{
    auto bitmap = CGImage();
    if (!bitmap)
        return nullptr;
    if (m_orientation == UIImageOrientationUp)
        return rt::make<UIImage>(bitmap, m_scale, UIImageOrientationUp);
    bool swapped = cg::orientationSwapsSides(m_orientation);
    size_t width = swapped ? bitmap->height() : bitmap->width();
    size_t height = swapped ? bitmap->width() : bitmap->height();
    auto context = CGContext::makeBitmap(width, height, CGContextOrigin::TopLeft, 1.0, bitmap->opacity());
    if (!context)
        return nullptr;
    // Quarter turns and mirrors move whole pixels: no filtering, so the pixels stay exact.
    context->setInterpolationQuality(kCGInterpolationNone);
    context->setBlendMode(kCGBlendModeCopy);
    context->drawImageWithTransform(bitmap.get(),
        cg::orientationTransform(
            m_orientation, static_cast<double>(bitmap->width()), static_cast<double>(bitmap->height())));
    return rt::make<UIImage>(context->makeImage(), m_scale, UIImageOrientationUp);
}

rt::Ref<UIImage> UIImage::imageCroppedToBitmapRect(CGRect pixelRect) const
{
    auto cut = CGImageCreateWithImageInRect(CGImage().get(), pixelRect);
    return cut ? rt::make<UIImage>(cut, m_scale, m_orientation) : nullptr;
}

rt::Ref<UIImage> UIImage::imageScaledToSize(CGSize size, double scale) const
{
    auto bitmap = CGImage();
    if (!bitmap || !std::isfinite(scale) || scale <= 0 || !std::isfinite(size.width)
        || !std::isfinite(size.height))
        return nullptr;
    double width = cg::pixelsForPoints(size.width, scale);
    double height = cg::pixelsForPoints(size.height, scale);
    if (!cg::bitmapByteCount(width, height))
        return nullptr;
    auto context = CGContext::makeBitmap(static_cast<size_t>(width), static_cast<size_t>(height),
        CGContextOrigin::TopLeft, scale, bitmap->opacity());
    if (!context)
        return nullptr;
    context->setBlendMode(kCGBlendModeCopy);
    drawInContext(*context, { { 0, 0 }, size });
    return rt::make<UIImage>(context->makeImage(), scale, UIImageOrientationUp);
}

bool UIImage::hasSamePixelsAs(const UIImage& other) const
{
    auto mine = CGImage();
    auto theirs = other.CGImage();
    if (!mine || !theirs)
        return !mine && !theirs;
    return m_scale == other.m_scale && m_orientation == other.m_orientation && mine->hasSamePixels(*theirs);
}

rt::Ref<NSData> UIImageJPEGRepresentation(const UIImage* image, double quality)
{
    if (!image || !image->CGImage())
        return nullptr;
    auto bytes
        = cg::encodeJPEG(*image->CGImage(), quality, cg::exifFromOrientation(image->imageOrientation()));
    return bytes ? rt::make<NSData>(std::move(*bytes)) : nullptr;
}

rt::Ref<NSData> UIImagePNGRepresentation(const UIImage* image)
{
    if (!image || !image->CGImage())
        return nullptr;
    auto upright = image->uprightImage();
    if (!upright)
        return nullptr;
    auto bytes = cg::encodePNG(*upright->CGImage());
    return bytes ? rt::make<NSData>(std::move(*bytes)) : nullptr;
}

void UIImage::encodeWithCoder(NSCoder* coder) const
{
    auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
    if (!archiver)
        return;
    auto png = UIImagePNGRepresentation(this);
    if (!png) {
        // An image without pixels has nothing to read back: the archive says so by failing.
        throw rt::Exception(
            rt::kInvalidArgumentException, "UIImage: an image without pixels cannot be archived");
    }
    archiver->encodeObject(png.get(), "UIImageData");
    archiver->encodeDouble(m_scale, "UIImageScale");
}

rt::Id UIImage::initWithCoder(NSCoder* coder)
{
    auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
    if (!reader)
        return nullptr;
    auto data = rt::dynamicCast<NSData>(reader->decodeObjectOfClass(NSData::staticClass(), "UIImageData"));
    return data ? imageWithDataScale(data, reader->decodeDouble("UIImageScale")) : nullptr;
}

RT_IMPLEMENT(UIImage)
{
    cls.method<&UIImage::encodeWithCoder>("encodeWithCoder:")
        .method<&UIImage::initWithCoder>("initWithCoder:");
    cls.classMethod<&UIImage::imageWithContentsOfFileName>("imageWithContentsOfFile:");
    cls.classMethod<&UIImage::imageWithData>("imageWithData:");
    cls.classMethod<&UIImage::imageWithDataScale>("imageWithData:scale:");
    cls.classMethod<&UIImage::imageWithCGImage>("imageWithCGImage:");
    cls.classMethod<&UIImage::imageWithCGImageScaleOrientation>("imageWithCGImage:scale:orientation:");
    cls.classMethod<&UIImage::animatedImageWithImagesArray>("animatedImageWithImages:duration:");
    cls.method<&UIImage::size>("size");
    cls.method<&UIImage::scale>("scale");
    cls.method<&UIImage::imageOrientation>("imageOrientation");
    cls.method<&UIImage::CGImage>("CGImage");
    cls.method<&UIImage::imagesArray>("images");
    cls.method<&UIImage::duration>("duration");
    cls.method<&UIImage::drawInRect>("drawInRect:");
    cls.method<&UIImage::drawAtPoint>("drawAtPoint:");
    cls.method<&UIImage::drawInRectBlendModeAlpha>("drawInRect:blendMode:alpha:");
}
