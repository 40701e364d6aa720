// Arbitrary bytes through the roads a picked photo takes to its file: the HEIC-to-JPEG conversion
// and the compressed road. The first byte's lowest bit asks for a kept picture (a pick with a crop
// size); the rest is the photo's data. A GIF or a kept picture must come out byte for byte; what
// else comes out must be a JPEG of the size the 1080 rule gives the picture shown upright; the
// conversion gives a JPEG of the picture's own size or the JPEG it was given. Nothing may crash.
#include "fuzz/QuietLog.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/UIGraphics.h"
#include "plugins/capture/NSDataJRImageFormat.h"
#include "plugins/capture/PGGalleryPhotoData.h"
#include "plugins/capture/UIImageJZLubanCompress.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void galleryRoadsFuzzFail(const char* what)
{
    std::fprintf(stderr, "gallery_image_roads_fuzz: %s\n", what);
    std::abort();
}

bool galleryRoadsSameBytes(const NSData& a, std::span<const uint8_t> b)
{
    return std::ranges::equal(a.bytes(), b);
}

// The upright size of the first picture, as the decoders see it.
std::optional<std::pair<size_t, size_t>> galleryRoadsUprightSize(std::span<const uint8_t> bytes)
{
    auto decoded = cg::decodeImage(bytes);
    if (!decoded.ok() || !decoded.value().bitmap)
        return std::nullopt;
    auto upright = cg::orientedBitmap(decoded.value().bitmap, decoded.value().exifOrientation);
    return std::make_pair(upright->width(), upright->height());
}

void checkCompressedRoad(const rt::Ref<NSData>& data, std::span<const uint8_t> bytes, PGGalleryKeepData keep)
{
    auto out = PGGalleryPhotoData::compressedData(data, keep);
    bool gif = NSDataJRImageFormat::jr_imageFormatForImageData(bytes) == JRImageFormat::GIF;
    if (keep == PGGalleryKeepData::Yes || gif) {
        if (!out || !galleryRoadsSameBytes(*out, bytes))
            galleryRoadsFuzzFail("a kept picture that was changed");
        return;
    }
    if (!out)
        return;
    if (cg::sniffImageFormat(out->bytes()) != cg::ImageFormat::JPEG)
        galleryRoadsFuzzFail("a compressed photo that is no JPEG");
    auto source = galleryRoadsUprightSize(bytes);
    auto written = galleryRoadsUprightSize(out->bytes());
    if (!written)
        galleryRoadsFuzzFail("a compressed photo that does not decode");
    if (!source)
        return;
    auto target = UIImageJZLubanCompress::targetSizeForSize(
        CGSize { static_cast<double>(source->first), static_cast<double>(source->second) });
    size_t width = target ? static_cast<size_t>(cg::pixelsForPoints(target->width, 1)) : source->first;
    size_t height = target ? static_cast<size_t>(cg::pixelsForPoints(target->height, 1)) : source->second;
    if (written->first != width || written->second != height)
        galleryRoadsFuzzFail("a compressed photo that is not the 1080 rule's size");
}

void checkHEIFConversion(const rt::Ref<NSData>& data, std::span<const uint8_t> bytes)
{
    auto out = PGGalleryPhotoData::heifAsJPEG(data);
    if (!out)
        return;
    if (cg::sniffImageFormat(bytes) == cg::ImageFormat::JPEG) {
        if (!galleryRoadsSameBytes(*out, bytes))
            galleryRoadsFuzzFail("a JPEG that was encoded again");
        return;
    }
    if (cg::sniffImageFormat(out->bytes()) != cg::ImageFormat::JPEG)
        galleryRoadsFuzzFail("a converted photo that is no JPEG");
    if (galleryRoadsUprightSize(out->bytes()) != galleryRoadsUprightSize(bytes))
        galleryRoadsFuzzFail("a converted photo of another size or turn");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)quietLogLastLine();
    quietVipsWarnings();
    if (size < 1)
        return 0;
    auto keep = data[0] & 1 ? PGGalleryKeepData::Yes : PGGalleryKeepData::No;
    std::span<const uint8_t> bytes(data + 1, size - 1);
    auto encoded = NSData::dataWithBytes(bytes);
    checkCompressedRoad(encoded, bytes, keep);
    checkHEIFConversion(encoded, bytes);
    (void)PGGalleryPhotoData::compressedData(nullptr, keep);
    (void)PGGalleryPhotoData::heifAsJPEG(nullptr);
    return 0;
}
