// Arbitrary bytes through the first-byte format table and, when they decode, through the photo
// compression helpers. The first byte is the JPEG quality (0 to 255 as 0 to 1); the rest is the
// encoded image. The format table must agree with the decoders' gate wherever the gate's whole
// signature includes the table's first byte; a decoded image is redrawn at the 1080 rule's size
// (or kept as the same object) and its JPEG forms are JPEG. Nothing may crash.
#include "fuzz/QuietLog.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "plugins/capture/NSDataJRImageFormat.h"
#include "plugins/capture/UIImageJZLubanCompress.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The longest side libjpeg writes.
constexpr size_t kCaptureImageFuzzJPEGSide = 65500;

void captureImageFuzzFail(const char* what)
{
    std::fprintf(stderr, "capture_image_fuzz: %s\n", what);
    std::abort();
}

void checkFormatTable(std::span<const uint8_t> bytes)
{
    JRImageFormat format = NSDataJRImageFormat::jr_imageFormatForImageData(bytes);
    switch (cg::sniffImageFormat(bytes)) {
    case cg::ImageFormat::JPEG:
        if (format != JRImageFormat::JPEG)
            captureImageFuzzFail("a JPEG signature the table does not name");
        break;
    case cg::ImageFormat::PNG:
        if (format != JRImageFormat::PNG)
            captureImageFuzzFail("a PNG signature the table does not name");
        break;
    case cg::ImageFormat::GIF:
        if (format != JRImageFormat::GIF)
            captureImageFuzzFail("a GIF signature the table does not name");
        break;
    case cg::ImageFormat::TIFF:
        if (format != JRImageFormat::TIFF)
            captureImageFuzzFail("a TIFF signature the table does not name");
        break;
    default:
        break;
    }
}

void checkCompression(const rt::Ref<UIImage>& image, double quality)
{
    auto target = UIImageJZLubanCompress::targetSizeForSize(image->size());
    auto scaled = UIImageJZLubanCompress::imageWithOriginalImage(image);
    if (!target) {
        if (scaled.get() != image.get())
            captureImageFuzzFail("an image below 1080 that was not kept");
    } else if (scaled) {
        auto bitmap = scaled->CGImage();
        if (!bitmap || bitmap->width() != static_cast<size_t>(cg::pixelsForPoints(target->width, 1))
            || bitmap->height() != static_cast<size_t>(cg::pixelsForPoints(target->height, 1)))
            captureImageFuzzFail("a redraw that is not the 1080 rule's size");
    }
    auto data = UIImageJZLubanCompress::dataWithOriginalImage(image, quality);
    if (data && NSDataJRImageFormat::jr_imageFormatForImageData(data.get()) != JRImageFormat::JPEG)
        captureImageFuzzFail("JPEG data that is no JPEG");
    // The encoder refuses a side past JPEG's limit; bitmaps stop below it today (32767), but the two
    // limits are separate, so such a strip would be no fault of the redraw.
    auto redrawn = scaled ? scaled->CGImage() : nullptr;
    if (redrawn && !data && redrawn->width() <= kCaptureImageFuzzJPEGSide
        && redrawn->height() <= kCaptureImageFuzzJPEGSide)
        captureImageFuzzFail("a redrawn image that gave no JPEG");
    auto again = UIImageJZLubanCompress::imageWithOriginalImage(image, quality);
    if (data && !again)
        captureImageFuzzFail("JPEG data that does not decode again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)quietLogLastLine();
    quietVipsWarnings();
    if (size < 1)
        return 0;
    double quality = data[0] / 255.0;
    std::span<const uint8_t> bytes(data + 1, size - 1);
    checkFormatTable(bytes);
    auto encoded = NSData::dataWithBytes(bytes);
    if (NSDataJRImageFormat::jr_imageFormatForImageData(encoded.get())
        != NSDataJRImageFormat::jr_imageFormatForImageData(bytes))
        captureImageFuzzFail("data and its bytes named differently");
    auto image = UIImage::imageWithData(encoded);
    if (image && image->CGImage())
        checkCompression(image, quality);
    return 0;
}
