#include "platform/coregraphics/UIImageJZCompress.h"

#include "platform/coregraphics/ImageCodec.h"

#include <algorithm>
#include <cmath>
#include <vips/vips.h>

namespace {

// Owns one libvips image reference.
struct VipsImageRef final {
    VipsImage* image { nullptr };
    VipsImageRef() = default;
    VipsImageRef(const VipsImageRef&) = delete;
    VipsImageRef& operator=(const VipsImageRef&) = delete;
    ~VipsImageRef()
    {
        if (image)
            g_object_unref(image);
    }
};

VipsAngle vipsAngle(int quarterTurns)
{
    switch (quarterTurns) {
    case 1:
        return VIPS_ANGLE_D90;
    case 2:
        return VIPS_ANGLE_D180;
    case 3:
        return VIPS_ANGLE_D270;
    default:
        return VIPS_ANGLE_D0;
    }
}

} // namespace

bool UIImageJZCompress::shouldCompress(CGSize pixelSize)
{
    return pixelSize.width > kJZCompressMaxSide || pixelSize.height > kJZCompressMaxSide;
}

rt::Ref<UIImage> UIImageJZCompress::imageFromeData(std::span<const uint8_t> data, double width)
{
    if (!std::isfinite(width) || width < 1)
        return nullptr;
    auto decoded = cg::decodeImageFitting(data, static_cast<size_t>(std::min(width, 1e6)));
    if (!decoded.ok())
        return nullptr;
    auto image = rt::make<UIImage>(decoded->bitmap, 1.0, cg::orientationFromEXIF(decoded->exifOrientation));
    image->setSourceFrameCount(decoded->frameCount);
    return image;
}

std::optional<CGSize> UIImageJZCompress::fittedSize(std::span<const uint8_t> data, double width)
{
    if (!std::isfinite(width) || width < 1)
        return std::nullopt;
    auto fitted = cg::fittedImageSize(data, static_cast<size_t>(std::min(width, 1e6)));
    if (!fitted.ok())
        return std::nullopt;
    auto stored = CGSize { static_cast<double>(fitted->width), static_cast<double>(fitted->height) };
    bool sideways = fitted->exifOrientation >= 5 && fitted->exifOrientation <= 8;
    return sideways ? CGSize { stored.height, stored.width } : stored;
}

std::optional<CGSize> UIImageJZCompress::zoomPixels(CGSize zoom)
{
    if (!std::isfinite(zoom.width) || !std::isfinite(zoom.height))
        return std::nullopt;
    CGSize pixels { std::max(1.0, std::round(zoom.width)), std::max(1.0, std::round(zoom.height)) };
    if (!cg::bitmapByteCount(pixels.width, pixels.height))
        return std::nullopt;
    return pixels;
}

rt::Ref<UIImage> UIImageJZCompress::imageFromData(std::span<const uint8_t> data, CGSize size)
{
    auto pixels = zoomPixels(size);
    if (!pixels)
        return nullptr;
    auto header = cg::fittedImageSize(data, cg::kMaximumSourceSide);
    if (!header.ok())
        return nullptr;
    // The size is as shown: a picture stored on its side is decoded to the sides exchanged.
    bool sideways = header->exifOrientation >= 5 && header->exifOrientation <= 8;
    auto width = static_cast<size_t>(sideways ? pixels->height : pixels->width);
    auto height = static_cast<size_t>(sideways ? pixels->width : pixels->height);
    auto decoded = cg::decodeImageAtSize(data, width, height);
    if (!decoded.ok())
        return nullptr;
    auto image = rt::make<UIImage>(decoded->bitmap, 1.0, cg::orientationFromEXIF(decoded->exifOrientation));
    image->setSourceFrameCount(decoded->frameCount);
    return image;
}

rt::Ref<UIImage> UIImageJZCompress::rotationWithAngle(const UIImage& image, double angle, CGSize zoom)
{
    auto zoomed = zoomPixels(zoom);
    if (!std::isfinite(angle) || std::fmod(angle, 90) != 0 || !zoomed)
        return nullptr;
    int quarterTurns = static_cast<int>(std::fmod(std::fmod(angle, 360) + 360, 360) / 90);
    auto upright = image.uprightImage();
    auto bitmap = upright ? upright->CGImage() : nullptr;
    if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0)
        return nullptr;
    double width = zoomed->width;
    double height = zoomed->height;
    auto targetWidth = static_cast<int>(width);
    auto targetHeight = static_cast<int>(height);

    cg::startVips();
    // The premultiplied pixels are scaled as they are: premultiplied is what resampling wants, and
    // the byte order does not matter to it.
    auto source = bitmap->bytes();
    VipsImageRef wrapped, scaled, fitted, turned;
    wrapped.image = vips_image_new_from_memory(source.data(), source.size(),
        static_cast<int>(bitmap->width()), static_cast<int>(bitmap->height()), 4, VIPS_FORMAT_UCHAR);
    if (!wrapped.image)
        return nullptr;
    VipsImage* current = wrapped.image;
    if (static_cast<size_t>(targetWidth) != bitmap->width()
        || static_cast<size_t>(targetHeight) != bitmap->height()) {
        double hscale = width / static_cast<double>(bitmap->width());
        double vscale = height / static_cast<double>(bitmap->height());
        if (vips_resize(current, &scaled.image, hscale, "vscale", vscale, nullptr))
            return vips_error_clear(), nullptr;
        current = scaled.image;
        // Rounding inside the resampler may leave a side one pixel off.
        if (vips_image_get_width(current) != targetWidth || vips_image_get_height(current) != targetHeight) {
            if (vips_embed(current, &fitted.image, 0, 0, targetWidth, targetHeight, "extend",
                    VIPS_EXTEND_COPY, nullptr))
                return vips_error_clear(), nullptr;
            current = fitted.image;
        }
    }
    if (quarterTurns) {
        if (vips_rot(current, &turned.image, vipsAngle(quarterTurns), nullptr))
            return vips_error_clear(), nullptr;
        current = turned.image;
    }
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(current, &size);
    if (!pixels)
        return vips_error_clear(), nullptr;
    auto outWidth = static_cast<size_t>(vips_image_get_width(current));
    auto outHeight = static_cast<size_t>(vips_image_get_height(current));
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + size);
    g_free(pixels);
    auto result = CGImage::create(outWidth, outHeight, std::move(bytes), bitmap->opacity());
    return result ? rt::make<UIImage>(result, 1.0, UIImageOrientationUp) : nullptr;
}
