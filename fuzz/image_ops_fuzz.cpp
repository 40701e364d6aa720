// Image bytes through the editor's image category, with the crop rectangle, turn angle and fit
// size taken from the input as raw doubles (so NaN, infinities, negatives and huge values all
// arrive): decoded, turned upright, cropped, turned and fitted. Each step must answer an image of
// the shape it promises or nothing, never crash or allocate without bound.
//
// Input: a byte of flags (bits 0-1: scale 1, 2 or 3), seven little-endian doubles (crop x, y,
// width, height; angle; fit width, height), then the encoded image.
#include "QuietLog.h"
#include "editor/UIImageKWME.h"
#include "platform/base/NSData.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageInfo.h"
#include "platform/coregraphics/UIGraphics.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Pixels one input may decode, so that each run stays short in the instrumented, unoptimised tree;
// the decoder's own limit is far above what a run can afford.
constexpr double kImageOpsFuzzPixels = 2'000'000;
// The longest side of a fit the input may ask for, in pixels, for the same reason.
constexpr double kImageOpsFuzzFitSide = 2048;
constexpr size_t kImageOpsFuzzHeader = 1 + 7 * sizeof(double);

double imageOpsFuzzDouble(const uint8_t* bytes)
{
    double value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietVipsWarnings();
    if (size <= kImageOpsFuzzHeader)
        return 0;
    double scale = 1 + (data[0] & 3) % 3;
    double values[7];
    for (int i = 0; i < 7; ++i)
        values[i] = imageOpsFuzzDouble(data + 1 + i * sizeof(double));
    CGRect crop { { values[0], values[1] }, { values[2], values[3] } };
    double angle = values[4];
    CGSize fit { values[5], values[6] };

    std::span<const uint8_t> encoded(data + kImageOpsFuzzHeader, size - kImageOpsFuzzHeader);
    auto info = ImageInfo::ofData(encoded);
    if (!info || static_cast<double>(info->width) * info->height > kImageOpsFuzzPixels)
        return 0;
    auto image = UIImage::imageWithDataScale(NSData::dataWithBytes(encoded), scale);
    if (!image || !image->CGImage())
        return 0;
    auto bitmap = image->CGImage();

    auto upright = UIImageKWME::KWME_fixOrientation(image);
    if (upright) {
        if (upright->imageOrientation() != UIImageOrientationUp || upright->scale() != image->scale()
            || !CGSizeEqualToSize(upright->size(), image->size()))
            std::abort();
    }

    if (auto cut = UIImageKWME::KWME_cropInRect(image, crop)) {
        auto pixels = cut->CGImage();
        if (!pixels || pixels->width() == 0 || pixels->height() == 0 || pixels->width() > bitmap->width()
            || pixels->height() > bitmap->height() || cut->imageOrientation() != image->imageOrientation())
            std::abort();
    }

    if (auto turned = UIImageKWME::KWME_imageRotatedByRadians(upright ? upright : image, angle)) {
        // The bounding box of the picture, at most its diagonal on each side.
        CGSize shown = image->size();
        double diagonal = std::hypot(shown.width, shown.height) + 1;
        if (!std::isfinite(angle) || turned->size().width > diagonal || turned->size().height > diagonal)
            std::abort();
    }

    if (std::fabs(fit.width) * scale <= kImageOpsFuzzFitSide
        && std::fabs(fit.height) * scale <= kImageOpsFuzzFitSide) {
        if (auto fitted = UIImageKWME::KWME_scaleToFitSize(image, fit)) {
            auto pixels = fitted->CGImage();
            if (fitted.get() != image.get()
                && (!pixels || static_cast<double>(pixels->width()) != cg::pixelsForPoints(fit.width, scale)
                    || static_cast<double>(pixels->height()) != cg::pixelsForPoints(fit.height, scale)))
                std::abort();
        }
    }
    return 0;
}
