#include "plugins/capture/PGGalleryPhotoData.h"

#include "platform/base/NSLog.h"
#include "platform/coregraphics/ImageCodec.h"
#include "plugins/capture/NSDataJRImageFormat.h"
#include "plugins/capture/UIImageJZLubanCompress.h"

#include <string>

namespace {

// Whether the header announces more pixels than may be decoded; says so in the log when it does.
// A header that cannot be read is left to the decoder, which refuses it.
bool photoDataTooLarge(const NSData& data, size_t maximumPixels)
{
    auto header = cg::readImageHeader(data.bytes());
    if (!header.ok())
        return false;
    size_t width = header.value().width;
    size_t height = header.value().height;
    if (width == 0 || height <= maximumPixels / width)
        return false;
    NSLog("Picked photo not written: " + std::to_string(width) + " x " + std::to_string(height)
        + " pixels, more than " + std::to_string(maximumPixels));
    return true;
}

} // namespace

rt::Ref<NSData> PGGalleryPhotoData::compressedData(
    const rt::Ref<NSData>& data, PGGalleryKeepData keep, size_t maximumPixels)
{
    if (!data)
        return nullptr;
    if (keep == PGGalleryKeepData::Yes
        || NSDataJRImageFormat::jr_imageFormatForImageData(data.get()) == JRImageFormat::GIF)
        return data;
    if (photoDataTooLarge(*data, maximumPixels))
        return nullptr;
    return UIImageJZLubanCompress::dataWithOriginalImageData(data->bytes(), kCompressedQuality);
}

rt::Ref<NSData> PGGalleryPhotoData::heifAsJPEG(const rt::Ref<NSData>& data, size_t maximumPixels)
{
    if (!data)
        return nullptr;
    if (cg::sniffImageFormat(data->bytes()) == cg::ImageFormat::JPEG)
        return data;
    if (photoDataTooLarge(*data, maximumPixels))
        return nullptr;
    auto decoded = cg::decodeImage(data->bytes());
    if (!decoded.ok() || !decoded.value().bitmap)
        return nullptr;
    auto jpeg
        = cg::encodeJPEG(*decoded.value().bitmap, cg::kDefaultLossyQuality, decoded.value().exifOrientation);
    return jpeg.ok() ? NSData::dataWithBytes(jpeg.value()) : nullptr;
}
