// Arbitrary image bytes through every colour matrix of the editing tools, and through a matrix made
// of the input's own bytes (NaN, infinities and all). Bytes that decode as an image are used as
// that image; others become raw premultiplied pixels (colour possibly above alpha) of a width the
// first byte gives. Every result must keep the source's size, never put colour above alpha, and
// keep alpha where the matrix's alpha row does.
#include "QuietLog.h"
#include "editor/unopened/filters/KWColorMatrixImageForType.h"
#include "platform/base/NSData.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

// Pixels one run may filter (seventeen times), so runs stay short in the instrumented tree.
constexpr size_t kColorMatrixFuzzPixels = 250'000;

void colorMatrixFuzzCheck(bool holds)
{
    if (!holds)
        std::abort();
}

void colorMatrixFuzzCheckResult(const CGImage& source, const rt::Ref<UIImage>& result, bool keepsAlpha)
{
    colorMatrixFuzzCheck(result && result->CGImage());
    const CGImage& out = *result->CGImage();
    colorMatrixFuzzCheck(out.width() == source.width() && out.height() == source.height());
    auto in = source.bytes();
    auto bytes = out.bytes();
    colorMatrixFuzzCheck(bytes.size() == out.width() * out.height() * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint8_t alpha = bytes[i + 3];
        colorMatrixFuzzCheck(bytes[i] <= alpha && bytes[i + 1] <= alpha && bytes[i + 2] <= alpha);
        if (keepsAlpha)
            colorMatrixFuzzCheck(alpha == in[i + 3]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietLogLastLine();
    quietVipsWarnings();
    if (size < 1)
        return 0;
    std::span<const uint8_t> input(data, size);
    auto image = UIImage::imageWithData(NSData::dataWithBytes(input));
    if (!image || !image->CGImage()) {
        size_t width = size_t(input[0] % 64) + 1;
        size_t height = (size - 1) / 4 / width;
        if (height == 0)
            return 0;
        std::vector<uint8_t> pixels(input.begin() + 1, input.begin() + 1 + long(width * height * 4));
        image = UIImage::imageWithCGImage(
            CGImage::create(width, height, std::move(pixels), ImageOpacity::Transparent, true));
    }
    if (!image || !image->CGImage())
        return 0;
    auto source = image->CGImage();
    if (source->width() * source->height() > kColorMatrixFuzzPixels)
        return 0;
    for (long type = kKWColorMatrixFirstType; type <= kKWColorMatrixLastType; ++type)
        colorMatrixFuzzCheckResult(*source, KWColorMatrixImageForType(image, type), type != 17);
    colorMatrixFuzzCheck(KWColorMatrixImageForType(image, 0) == image);

    // A matrix of the input's last eighty bytes, read as floats.
    if (size >= 80) {
        KWColorMatrix matrix;
        std::memcpy(matrix.data(), data + size - 80, 80);
        colorMatrixFuzzCheckResult(
            *source, KWImageUtil::kw_imageWithImageWithColorMatrix(image.get(), matrix.data()), false);
    }
    return 0;
}
