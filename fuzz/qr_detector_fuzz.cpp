// Arbitrary bytes through the QR detector. The first byte chooses how the rest is read:
// - 0: an encoded image (PNG, JPEG, GIF …) made into a CIImage and searched;
// - 1: grey pixels of a width the next two bytes give, made into a bitmap (the rows that fit),
//   perhaps moved and cropped, and searched;
// - 2: grey pixels handed to the scanning core with a width, height and row length of their own
//   (four bytes each), which need not agree with the bytes there are.
// Its top bit asks for low accuracy; bits 2 to 6 move and crop the bitmap of the second way. Every search
// must answer an array of QR code features whose bounds are finite and hold their corners; the core must
// refuse sizes its bytes do not hold.
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coreimage/CIDetector.h"
#include "platform/coreimage/CIImage.h"
#include "platform/coreimage/QRScan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

uint32_t qrFuzzWord(std::span<const uint8_t> bytes, size_t at)
{
    uint32_t word = 0;
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
        word |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return word;
}

bool qrFuzzHolds(CGRect bounds, CGPoint corner)
{
    const double slack = 1e-6 * (1 + std::fabs(corner.x) + std::fabs(corner.y));
    return corner.x >= bounds.origin.x - slack && corner.x <= bounds.origin.x + bounds.size.width + slack
        && corner.y >= bounds.origin.y - slack && corner.y <= bounds.origin.y + bounds.size.height + slack;
}

void qrFuzzCheckFeatures(const rt::Ref<NSArray>& features)
{
    if (!features)
        std::abort();
    for (const auto& item : *features) {
        auto feature = rt::dynamicCast<CIQRCodeFeature>(item);
        if (!feature)
            std::abort();
        const CGRect bounds = feature->bounds();
        if (!std::isfinite(bounds.origin.x) || !std::isfinite(bounds.origin.y) || !(bounds.size.width >= 0)
            || !(bounds.size.height >= 0))
            std::abort();
        for (CGPoint corner :
            { feature->topLeft(), feature->topRight(), feature->bottomLeft(), feature->bottomRight() })
            if (!qrFuzzHolds(bounds, corner))
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    std::span<const uint8_t> rest(data + 1, size - 1);
    auto options = NSDictionary::dictionary({ { nsstr(CIDetectorAccuracy),
        nsstr((mode & 0x80) ? CIDetectorAccuracyLow : CIDetectorAccuracyHigh) } });
    auto detector = CIDetector::detectorOfType(nsstr(CIDetectorTypeQRCode).get(), nullptr, options.get());
    if (!detector)
        std::abort();

    switch ((mode & 0x03) % 3) {
    case 0: {
        qrFuzzCheckFeatures(detector->featuresInImage(CIImage::imageWithBytes(rest).get()));
        break;
    }
    case 1: {
        if (rest.size() < 2)
            return 0;
        const size_t width = (rest[0] | rest[1] << 8) % 1024;
        auto grey = rest.subspan(2);
        if (width == 0 || grey.size() < width)
            return 0;
        const size_t height = grey.size() / width;
        std::vector<uint8_t> bgra(width * height * 4);
        for (size_t i = 0; i < width * height; ++i) {
            bgra[i * 4] = bgra[i * 4 + 1] = bgra[i * 4 + 2] = grey[i];
            bgra[i * 4 + 3] = 255;
        }
        auto image = CIImage::imageWithCGImage(
            CGImage::create(width, height, std::move(bgra), ImageOpacity::Opaque, true).get());
        if (!image)
            return 0;
        // Moved by a whole number of pixels and cut to a part, so that the extent leaves the origin.
        const double dx = static_cast<double>(mode & 0x0C) * 7 - 40;
        const double dy = static_cast<double>(mode & 0x30) - 20;
        auto moved = image->imageByApplyingTransform(CGAffineTransformMakeTranslation(dx, dy));
        auto part = (mode & 0x40) ? moved->imageByCroppingToRect(CGRect { { dx + 3, dy + 2 },
                        { static_cast<double>(width) - 5, static_cast<double>(height) - 1 } })
                                  : moved;
        qrFuzzCheckFeatures(detector->featuresInImageOptions(part.get(), nullptr));
        break;
    }
    default: {
        if (rest.size() < 12)
            return 0;
        ci::GreyPixels picture { rest.subspan(12), qrFuzzWord(rest, 0), qrFuzzWord(rest, 4),
            qrFuzzWord(rest, 8) };
        const auto hits = ci::scanQRCodes(picture);
        const bool holds = picture.width && picture.height && picture.bytesPerRow >= picture.width
            && picture.bytes.size() >= (picture.height - 1) * picture.bytesPerRow + picture.width;
        if (!hits.empty() && !holds)
            std::abort();
        break;
    }
    }
    return 0;
}
