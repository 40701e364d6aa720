// Arbitrary bytes through the picker's GIF decoding for the preview and through its cloud
// fallback's decode and scale. The first four bytes are the fallback's target size (two
// little-endian 16-bit sides, the top bit of each making the side hostile: not a number, or past any
// bitmap); the rest is the file. Animated results keep to the sampled frame count and the decoded
// frame budget, scaled pictures have exactly the target size, and nothing crashes.
#include "QuietLog.h"
#include "picker/JZQPImageManager.h"
#include "picker/UIImageQPGif.h"
#include "platform/base/NSData.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/CGImageSource.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// Pixels one input may have decoded, so that a run stays short in the instrumented tree; the
// decoders' own limits are far above what a run can afford.
constexpr double kPickerGifFuzzPixels = 4'000'000;

double pickerGifFuzzSide(uint16_t raw)
{
    if (!(raw & 0x8000))
        return raw;
    return raw & 1 ? std::numeric_limits<double>::quiet_NaN() : 1e12;
}

// The pixels decoding every frame of the source would take, read from the headers.
double pickerGifFuzzCost(CGImageSource* source)
{
    auto properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
    if (!properties)
        return 0;
    auto number = [&](std::string_view key) {
        auto value = rt::dynamicCast<NSNumber>(properties->objectForKey(key));
        return value ? value->doubleValue() : 0.0;
    };
    return number(kCGImagePropertyPixelWidth) * number(kCGImagePropertyPixelHeight)
        * static_cast<double>(CGImageSourceGetCount(source));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietVipsWarnings();
    if (size < 4)
        return 0;
    CGSize target { pickerGifFuzzSide(static_cast<uint16_t>(data[0] | data[1] << 8)),
        pickerGifFuzzSide(static_cast<uint16_t>(data[2] | data[3] << 8)) };
    auto bytes = NSData::dataWithBytes(std::span(data + 4, size - 4));
    auto source = CGImageSourceCreateWithData(bytes, nullptr);
    if (source && pickerGifFuzzCost(source.get()) > kPickerGifFuzzPixels)
        return 0;

    if (auto image = UIImageQPGif::sd_qp_animatedGIFWithData(bytes)) {
        size_t count = CGImageSourceGetCount(source.get());
        const auto& frames = image->images();
        size_t step = UIImageQPGif::samplingStep(count, 0);
        if (!frames.empty()) {
            if (count < 2 || frames.size() > (count + step - 1) / step)
                std::abort();
            size_t kept = 0;
            for (const auto& frame : frames)
                kept += frame->CGImage()->bytesPerRow() * frame->CGImage()->height();
            if (kept > cg::kMaximumCachedFrameBytes)
                std::abort();
            if (!(image->duration() > 0) || !std::isfinite(image->duration()))
                std::abort();
        }
    }

    if (auto scaled = JZQPImageManager::imageFromCloudData(bytes.get(), target)) {
        // Drawn at the target when the target is narrower, handed back as decoded otherwise.
        auto size = scaled->size();
        bool drawn = size == target;
        bool asDecoded = !(target.width < size.width);
        if (!drawn && !asDecoded)
            std::abort();
        if (scaled->CGImage()
            && scaled->CGImage()->width() * scaled->CGImage()->height() > cg::kMaximumBitmapPixels)
            std::abort();
    }
    return 0;
}
