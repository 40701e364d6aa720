// Arbitrary bytes through the image source: the source, its properties, every frame and a
// thumbnail of each (turned upright or not, by the first byte). A source must describe what it
// decodes, thumbnails must fit the size asked for, and hostile input must end as no source, frame
// or thumbnail, never a crash or a runaway allocation.
#include "QuietLog.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImageSource.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Pixels one input may have decoded, so that each run stays short in the instrumented, unoptimised
// tree (a 20-megapixel frame and its thumbnail took over 25 s there, 3 s optimised): the source's
// own limits are far above what a run can afford. A thumbnail of frame i counts i + 1 frames, since
// a GIF's frames are composed from the first.
constexpr double kImageSourceFuzzPixels = 4'000'000;

std::optional<double> imageSourceFuzzNumber(const NSDictionary* dictionary, std::string_view key)
{
    auto number = dictionary ? rt::dynamicCast<NSNumber>(dictionary->objectForKey(key)) : nullptr;
    return number ? std::optional<double>(number->doubleValue()) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietVipsWarnings();
    if (size < 1)
        return 0;
    bool transform = data[0] & 1;
    auto bytes = NSData::dataWithBytes(std::span(data + 1, size - 1));
    auto source = CGImageSourceCreateWithData(bytes, nullptr);
    if (!source)
        return 0;
    size_t count = CGImageSourceGetCount(source.get());
    if (count == 0 || count > cg::kMaximumImageFrames || !CGImageSourceGetType(source.get()))
        std::abort();
    if (!CGImageSourceCopyProperties(source.get(), nullptr))
        std::abort();

    auto thumbnailOptions = NSMutableDictionary::dictionary();
    thumbnailOptions->setObject(NSNumber::numberWithBool(true), kCGImageSourceCreateThumbnailFromImageAlways);
    thumbnailOptions->setObject(
        NSNumber::numberWithBool(transform), kCGImageSourceCreateThumbnailWithTransform);
    thumbnailOptions->setObject(NSNumber::numberWithInt(48), kCGImageSourceThumbnailMaxPixelSize);
    double budget = kImageSourceFuzzPixels;
    for (size_t i = 0; i < count; ++i) {
        auto properties = CGImageSourceCopyPropertiesAtIndex(source.get(), i, nullptr);
        if (!properties)
            continue;
        auto width = imageSourceFuzzNumber(properties.get(), kCGImagePropertyPixelWidth).value_or(0);
        auto height = imageSourceFuzzNumber(properties.get(), kCGImagePropertyPixelHeight).value_or(0);
        if (!(width >= 1 && height >= 1))
            std::abort();
        auto gif = rt::dynamicCast<NSDictionary>(properties->objectForKey(kCGImagePropertyGIFDictionary));
        if (gif) {
            double shown = imageSourceFuzzNumber(gif.get(), kCGImagePropertyGIFDelayTime).value_or(-1);
            if (shown < cg::kGIFShortestDelay)
                std::abort();
        }
        budget -= width * height;
        if (budget < 0)
            break;
        if (auto image = CGImageSourceCreateImageAtIndex(source.get(), i, nullptr)) {
            if (static_cast<double>(image->width()) != width
                || static_cast<double>(image->height()) != height)
                std::abort();
        }
        budget -= width * height * static_cast<double>(i + 1);
        if (budget < 0)
            break;
        if (auto thumbnail = CGImageSourceCreateThumbnailAtIndex(source.get(), i, thumbnailOptions.get())) {
            if (std::max(thumbnail->width(), thumbnail->height()) > 48 || thumbnail->width() == 0)
                std::abort();
        }
    }
    return 0;
}
