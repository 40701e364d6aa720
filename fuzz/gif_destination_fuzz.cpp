// Random frames and delays through the GIF destination and back through the image source. The
// first bytes give the size (1 to 32 a side), the number of frames (1 to 8), the loop count (or
// none) and each frame's delay in hundredths; the rest fill the frames' pixels. What comes back
// must be what went in: the count, the stored delays, the loop count, the size, and each pixel
// transparent exactly where it was less than half opaque.
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/CGImageSource.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

class GIFFuzzBytes final {
public:
    GIFFuzzBytes(const uint8_t* data, size_t size)
        : m_data { data }
        , m_size { size }
    {
    }
    uint8_t next() { return m_at < m_size ? m_data[m_at++] : static_cast<uint8_t>(m_at++ * 37); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at { 0 };
};

std::optional<double> gifFuzzNumber(const NSDictionary* dictionary, std::string_view key)
{
    auto number = dictionary ? rt::dynamicCast<NSNumber>(dictionary->objectForKey(key)) : nullptr;
    return number ? std::optional<double>(number->doubleValue()) : std::nullopt;
}

rt::Ref<NSDictionary> gifFuzzSubdictionary(const NSDictionary* dictionary)
{
    return dictionary ? rt::dynamicCast<NSDictionary>(dictionary->objectForKey(kCGImagePropertyGIFDictionary))
                      : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GIFFuzzBytes in(data, size);
    size_t width = in.next() % 32 + 1;
    size_t height = in.next() % 32 + 1;
    size_t frames = in.next() % 8 + 1;
    uint8_t loopByte = in.next();
    std::optional<uint16_t> loops;
    if (loopByte & 1)
        loops = static_cast<uint16_t>(loopByte >> 1);
    std::vector<uint16_t> delays;
    std::vector<rt::Ref<CGImage>> images;
    for (size_t f = 0; f < frames; ++f) {
        delays.push_back(static_cast<uint16_t>(in.next() | in.next() << 8));
        std::vector<uint8_t> pixels(width * height * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            uint8_t a = in.next();
            pixels[i + 3] = a;
            for (size_t c = 0; c < 3; ++c)
                pixels[i + c] = static_cast<uint8_t>(in.next() % (a + 1)); // premultiplied
        }
        images.push_back(CGImage::create(width, height, std::move(pixels), ImageOpacity::Transparent));
    }

    auto output = NSMutableData::data();
    auto destination = CGImageDestinationCreateWithData(output, kUTTypeGIF, frames, nullptr);
    if (loops) {
        auto gif = NSMutableDictionary::dictionary();
        gif->setObject(NSNumber::numberWithInt(*loops), kCGImagePropertyGIFLoopCount);
        auto properties = NSMutableDictionary::dictionary();
        properties->setObject(gif, kCGImagePropertyGIFDictionary);
        CGImageDestinationSetProperties(destination.get(), properties.get());
    }
    for (size_t f = 0; f < frames; ++f) {
        auto gif = NSMutableDictionary::dictionary();
        gif->setObject(NSNumber::numberWithDouble(delays[f] / 100.0), kCGImagePropertyGIFUnclampedDelayTime);
        auto properties = NSMutableDictionary::dictionary();
        properties->setObject(gif, kCGImagePropertyGIFDictionary);
        CGImageDestinationAddImage(destination.get(), images[f].get(), properties.get());
    }
    if (!CGImageDestinationFinalize(destination.get()))
        std::abort();

    auto source = CGImageSourceCreateWithData(output, nullptr);
    if (!source || CGImageSourceGetCount(source.get()) != frames)
        std::abort();
    auto container = gifFuzzSubdictionary(CGImageSourceCopyProperties(source.get(), nullptr).get());
    std::optional<double> loopsRead = gifFuzzNumber(container.get(), kCGImagePropertyGIFLoopCount);
    if (loopsRead != (loops ? std::optional<double>(*loops) : std::nullopt))
        std::abort();
    for (size_t f = 0; f < frames; ++f) {
        auto gif = gifFuzzSubdictionary(CGImageSourceCopyPropertiesAtIndex(source.get(), f, nullptr).get());
        auto unclamped = gifFuzzNumber(gif.get(), kCGImagePropertyGIFUnclampedDelayTime);
        if (!unclamped || std::lround(*unclamped * 100) != delays[f])
            std::abort();
        auto image = CGImageSourceCreateImageAtIndex(source.get(), f, nullptr);
        if (!image || image->width() != width || image->height() != height)
            std::abort();
        for (size_t y = 0; y < height; ++y) {
            for (size_t x = 0; x < width; ++x) {
                bool clear = images[f]->pixelAt(x, y).a < 128;
                uint8_t alpha = image->pixelAt(x, y).a;
                if (alpha != (clear ? 0 : 255))
                    std::abort();
            }
        }
    }
    return 0;
}
