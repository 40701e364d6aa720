#include "plugins/capture/PGGalleryPhotoData.h"

#include "platform/coregraphics/ImageCodec.h"
#include "plugins/capture/NSDataJRImageFormat.h"
#include "plugins/capture/UIImageJZLubanCompress.h"

rt::Ref<NSData> PGGalleryPhotoData::compressedData(const rt::Ref<NSData>& data, PGGalleryKeepData keep)
{
    if (!data)
        return nullptr;
    if (keep == PGGalleryKeepData::Yes
        || NSDataJRImageFormat::jr_imageFormatForImageData(data.get()) == JRImageFormat::GIF)
        return data;
    return UIImageJZLubanCompress::dataWithOriginalImageData(data->bytes(), kCompressedQuality);
}

rt::Ref<NSData> PGGalleryPhotoData::heifAsJPEG(const rt::Ref<NSData>& data)
{
    if (!data)
        return nullptr;
    if (cg::sniffImageFormat(data->bytes()) == cg::ImageFormat::JPEG)
        return data;
    auto decoded = cg::decodeImage(data->bytes());
    if (!decoded.ok() || !decoded.value().bitmap)
        return nullptr;
    auto jpeg
        = cg::encodeJPEG(*decoded.value().bitmap, cg::kDefaultLossyQuality, decoded.value().exifOrientation);
    return jpeg.ok() ? NSData::dataWithBytes(jpeg.value()) : nullptr;
}
