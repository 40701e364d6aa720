#include "platform/coregraphics/CGImageDestination.h"

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/ImageCodec.h"

#include <algorithm>
#include <cgif.h>
#include <cmath>
#include <libimagequant.h>
#include <memory>
#include <omp.h>

namespace cg {

namespace {

// libimagequant's effort: 4 of 1 (slowest) to 10 trades a little colour for a speed at which
// re-encoding a long animation stays beside libvips' own GIF writer.
constexpr int kGIFQuantiseSpeed = 4;
// How much worse than on the frame it was made for (mean square error, plus one) a palette may map
// a later frame before that frame gets a palette of its own.
constexpr double kGIFPaletteReuseError = 1.5;

// libimagequant spreads its work over OpenMP threads, which on a loaded machine spin and wait for
// each other: re-encoding a 120-frame animation took 8 to 11 s that way and under 3 s on one
// thread. Its calls here run on the calling thread alone; the setting is this thread's and is put
// back when the GIF is written.
class OneOpenMPThread final {
public:
    OneOpenMPThread()
        : m_before { omp_get_max_threads() }
    {
        omp_set_num_threads(1);
    }
    ~OneOpenMPThread() { omp_set_num_threads(m_before); }
    OneOpenMPThread(const OneOpenMPThread&) = delete;
    OneOpenMPThread& operator=(const OneOpenMPThread&) = delete;

private:
    int m_before;
};

struct LiqAttrFree {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct LiqImageFree {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct LiqResultFree {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};

int appendToVector(void* context, const uint8_t* data, const size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), data, data + count);
    return CGIF_OK;
}

// The mean square difference between the colours and the palette entries they were mapped to. (The
// library's own figure reads 0 after a dithered mapping.)
double mappingError(
    const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& indices, const liq_palette& palette)
{
    if (indices.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < indices.size(); ++i) {
        const liq_color& entry = palette.entries[std::min<unsigned>(indices[i], palette.count - 1)];
        const uint8_t* p = &rgba[i * 4];
        double dr = p[0] - entry.r, dg = p[1] - entry.g, db = p[2] - entry.b;
        sum += dr * dr + dg * dg + db * db;
    }
    return sum / static_cast<double>(indices.size());
}

struct CgifClose {
    void operator()(CGIF* gif) const { cgif_close(gif); }
};

// Every frame written here covers the whole canvas, and is meant to be seen on its own: a
// transparent pixel must show nothing, not the frame before. cgif leaves the disposal method
// unset (the previous frame stays under the next), so each graphic control block is set to
// "restore to background" once the file is written.
bool disposeEachFrameToBackground(std::vector<uint8_t>& gif)
{
    size_t at = 13;
    if (gif.size() < at)
        return false;
    if (gif[10] & 0x80)
        at += 3u << ((gif[10] & 7) + 1);
    auto skipSubBlocks = [&] {
        while (at < gif.size()) {
            uint8_t size = gif[at++];
            if (size == 0)
                return true;
            at += size;
        }
        return false;
    };
    while (at < gif.size()) {
        uint8_t introducer = gif[at++];
        if (introducer == 0x3B)
            return true;
        if (introducer == 0x21) {
            if (at + 2 >= gif.size())
                return false;
            if (gif[at] == 0xF9 && gif[at + 1] == 4)
                gif[at + 2] = static_cast<uint8_t>((gif[at + 2] & ~0x1C) | (2 << 2));
            ++at;
            if (!skipSubBlocks())
                return false;
        } else if (introducer == 0x2C) {
            if (at + 9 > gif.size())
                return false;
            uint8_t packed = gif[at + 8];
            at += 9;
            if (packed & 0x80)
                at += 3u << ((packed & 7) + 1);
            ++at; // the LZW code size
            if (!skipSubBlocks())
                return false;
        } else {
            return false;
        }
    }
    return false;
}

} // namespace

uint16_t gifDelayFromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    double hundredths = std::round(seconds * 100);
    return static_cast<uint16_t>(std::min(hundredths, 65535.0));
}

ErrorOr<std::vector<uint8_t>> encodeGIF(std::span<const GIFFrame> frames, std::optional<uint16_t> loopCount)
{
    if (frames.empty())
        return Error { "no frames" };
    if (frames.size() > kMaximumImageFrames)
        return Error { "more than " + std::to_string(kMaximumImageFrames) + " frames" };
    for (const GIFFrame& frame : frames) {
        if (!frame.image)
            return Error { "a frame without an image" };
    }
    const size_t width = frames[0].image->width();
    const size_t height = frames[0].image->height();
    if (width == 0 || height == 0 || width > 65535 || height > 65535)
        return Error { "GIF sides must be 1 to 65535 pixels" };
    for (const GIFFrame& frame : frames) {
        if (frame.image->width() != width || frame.image->height() != height)
            return Error { "GIF frames differ in size" };
    }

    std::vector<uint8_t> out;
    CGIF_Config config {};
    config.attrFlags = CGIF_ATTR_IS_ANIMATED | CGIF_ATTR_NO_GLOBAL_TABLE;
    if (loopCount)
        config.numLoops = *loopCount;
    else
        config.attrFlags |= CGIF_ATTR_NO_LOOP;
    config.width = static_cast<uint16_t>(width);
    config.height = static_cast<uint16_t>(height);
    config.pWriteFn = appendToVector;
    config.pContext = &out;
    std::unique_ptr<CGIF, CgifClose> gif(cgif_newgif(&config));
    if (!gif)
        return Error { "cannot start the GIF" };

    OneOpenMPThread oneThread;
    std::unique_ptr<liq_attr, LiqAttrFree> attr(liq_attr_create());
    if (!attr)
        return Error { "cannot start the colour reduction" };
    liq_set_speed(attr.get(), kGIFQuantiseSpeed);
    // One entry stays free for transparency: see below.
    liq_set_max_colors(attr.get(), 255);

    std::unique_ptr<liq_result, LiqResultFree> current;
    double currentError = 0;
    const size_t pixels = width * height;
    std::vector<uint8_t> rgba(pixels * 4);
    std::vector<uint8_t> indices(pixels);
    std::vector<uint8_t> clear(pixels);
    for (const GIFFrame& frame : frames) {
        // Straight colours. GIF has only on and off for alpha: a pixel less than half opaque is
        // transparent. libimagequant sees opaque colours only (a transparent pixel takes the colour
        // before it, which is in the palette anyway), and the transparent pixels are given a spare
        // entry of their own after it has mapped the rest, so that no dithering or merging of
        // entries can make a transparent pixel opaque or an opaque one transparent.
        const uint8_t* argb = frame.image->bytes().data();
        uint8_t last[3] = { 0, 0, 0 };
        bool anyClear = false;
        for (size_t i = 0; i < pixels; ++i, argb += 4) {
            uint8_t a = argb[3];
            uint8_t* q = &rgba[i * 4];
            clear[i] = a < 128;
            if (clear[i]) {
                anyClear = true;
            } else {
                last[0] = unpremultiply(argb[2], a);
                last[1] = unpremultiply(argb[1], a);
                last[2] = unpremultiply(argb[0], a);
            }
            q[0] = last[0];
            q[1] = last[1];
            q[2] = last[2];
            q[3] = 255;
        }
        std::unique_ptr<liq_image, LiqImageFree> image(liq_image_create_rgba(
            attr.get(), rgba.data(), static_cast<int>(width), static_cast<int>(height), 0));
        if (!image)
            return Error { "cannot reduce the colours of a frame" };
        // The palette of an earlier frame serves as long as it maps this one nearly as well as it
        // did its own (frames of one animation mostly share their colours); finding a palette
        // costs several times what mapping onto one does.
        bool mapped = false;
        if (current) {
            if (liq_write_remapped_image(current.get(), image.get(), indices.data(), indices.size())
                != LIQ_OK)
                return Error { "cannot reduce the colours of a frame" };
            double error = mappingError(rgba, indices, *liq_get_palette(current.get()));
            mapped = error <= currentError * kGIFPaletteReuseError + 1;
        }
        if (!mapped) {
            liq_result* rawResult = nullptr;
            if (liq_image_quantize(image.get(), attr.get(), &rawResult) != LIQ_OK || !rawResult)
                return Error { "cannot reduce the colours of a frame" };
            current.reset(rawResult);
            liq_set_dithering_level(current.get(), 1.0f);
            if (liq_write_remapped_image(current.get(), image.get(), indices.data(), indices.size())
                != LIQ_OK)
                return Error { "cannot reduce the colours of a frame" };
            currentError = mappingError(rgba, indices, *liq_get_palette(current.get()));
        }
        const liq_palette* palette = liq_get_palette(current.get());
        if (!palette || palette->count == 0 || palette->count > 255)
            return Error { "cannot reduce the colours of a frame" };

        uint8_t table[256 * 3] = {};
        for (unsigned i = 0; i < palette->count; ++i) {
            table[i * 3] = palette->entries[i].r;
            table[i * 3 + 1] = palette->entries[i].g;
            table[i * 3 + 2] = palette->entries[i].b;
        }
        // The spare entry is the transparent one in every frame, also in frames without a
        // transparent pixel: a reader restores a disposed frame to transparency only when that
        // frame had some, and to the opaque background colour otherwise, which would show through
        // the next frame.
        const auto transparent = static_cast<uint8_t>(palette->count);
        if (anyClear) {
            for (size_t i = 0; i < pixels; ++i) {
                if (clear[i])
                    indices[i] = transparent;
            }
        }
        CGIF_FrameConfig frameConfig {};
        frameConfig.pLocalPalette = table;
        frameConfig.numLocalPaletteEntries = static_cast<uint16_t>(palette->count + 1);
        frameConfig.pImageData = indices.data();
        frameConfig.attrFlags = CGIF_FRAME_ATTR_USE_LOCAL_TABLE | CGIF_FRAME_ATTR_HAS_ALPHA;
        frameConfig.transIndex = transparent;
        frameConfig.delay = frame.delay;
        if (cgif_addframe(gif.get(), &frameConfig) != CGIF_OK)
            return Error { "cannot write a GIF frame" };
    }
    if (cgif_close(gif.release()) != CGIF_OK)
        return Error { "cannot finish the GIF" };
    if (!disposeEachFrameToBackground(out))
        return Error { "the written GIF is not whole" };
    return out;
}

} // namespace cg

namespace {

cg::ImageFormat writableFormat(std::string_view type)
{
    if (type == kUTTypeJPEG)
        return cg::ImageFormat::JPEG;
    if (type == kUTTypePNG)
        return cg::ImageFormat::PNG;
    if (type == kUTTypeGIF)
        return cg::ImageFormat::GIF;
    if (type == kUTTypeHEIC || type == "public.heif")
        return cg::ImageFormat::HEIF;
    return cg::ImageFormat::Unknown;
}

std::optional<double> numberIn(const NSDictionary* dictionary, std::string_view key)
{
    if (!dictionary)
        return std::nullopt;
    auto number = rt::dynamicCast<NSNumber>(dictionary->objectForKey(key));
    if (!number)
        return std::nullopt;
    return number->doubleValue();
}

// A lossy quality given as a number; NaN is none, so the next one in line (or the default) applies.
std::optional<double> qualityIn(const NSDictionary* dictionary)
{
    auto quality = numberIn(dictionary, kCGImageDestinationLossyCompressionQuality);
    if (quality && std::isnan(*quality))
        return std::nullopt;
    return quality;
}

rt::Ref<NSDictionary> gifDictionaryIn(const NSDictionary* dictionary)
{
    if (!dictionary)
        return nullptr;
    return rt::dynamicCast<NSDictionary>(dictionary->objectForKey(kCGImagePropertyGIFDictionary));
}

} // namespace

rt::Ref<CGImageDestination> CGImageDestination::create(
    std::string_view type, size_t count, const NSDictionary* options)
{
    cg::ImageFormat format = writableFormat(type);
    if (format == cg::ImageFormat::Unknown || count == 0)
        return nullptr;
    size_t most = format == cg::ImageFormat::GIF ? cg::kMaximumImageFrames : 1;
    if (count > most)
        return nullptr;
    auto destination = rt::make<CGImageDestination>();
    destination->m_format = format;
    destination->m_count = count;
    destination->setProperties(options);
    return destination;
}

void CGImageDestination::setProperties(const NSDictionary* properties)
{
    std::lock_guard guard(m_lock);
    if (auto quality = qualityIn(properties))
        m_quality = *quality;
    if (auto gif = gifDictionaryIn(properties)) {
        // 0 is "for ever" in the file, so a count that is no number or below 0 must not become it.
        auto loops = numberIn(gif.get(), kCGImagePropertyGIFLoopCount);
        if (loops && *loops >= 0)
            m_loopCount = static_cast<uint16_t>(std::min(std::round(*loops), 65535.0));
    }
}

void CGImageDestination::addImage(rt::Ref<CGImage> image, const NSDictionary* properties)
{
    std::lock_guard guard(m_lock);
    if (m_finalized)
        return;
    if (!image || m_images.size() >= m_count) {
        m_spoiled = true;
        return;
    }
    Added added;
    added.image = std::move(image);
    added.quality = qualityIn(properties);
    if (auto orientation = numberIn(properties, kCGImagePropertyOrientation)) {
        if (*orientation >= 1 && *orientation <= 8)
            added.orientation = static_cast<int>(*orientation);
    }
    if (auto gif = gifDictionaryIn(properties)) {
        // The stored time when given, else the shown one.
        added.delay = numberIn(gif.get(), kCGImagePropertyGIFUnclampedDelayTime);
        if (!added.delay)
            added.delay = numberIn(gif.get(), kCGImagePropertyGIFDelayTime);
    }
    m_images.push_back(std::move(added));
}

ErrorOr<std::vector<uint8_t>> CGImageDestination::encode() const
{
    const Added& first = m_images.front();
    double quality = first.quality.value_or(m_quality.value_or(cg::kDefaultLossyQuality));
    switch (m_format) {
    case cg::ImageFormat::JPEG:
        return cg::encodeJPEG(*first.image, quality, first.orientation);
    case cg::ImageFormat::HEIF:
    case cg::ImageFormat::PNG: {
        auto upright = cg::orientedBitmap(first.image, first.orientation);
        if (!upright)
            return Error { "cannot turn the image upright" };
        if (m_format == cg::ImageFormat::HEIF)
            return cg::encodeHEIF(*upright, quality);
        return cg::encodePNG(*upright);
    }
    case cg::ImageFormat::GIF: {
        std::vector<cg::GIFFrame> frames;
        frames.reserve(m_images.size());
        for (const Added& added : m_images) {
            auto upright = cg::orientedBitmap(added.image, added.orientation);
            if (!upright)
                return Error { "cannot turn a frame upright" };
            frames.push_back({ std::move(upright), cg::gifDelayFromSeconds(added.delay.value_or(0)) });
        }
        return cg::encodeGIF(frames, m_loopCount);
    }
    default:
        break;
    }
    return Error { "no encoder for this type" };
}

bool CGImageDestination::finalize()
{
    std::lock_guard guard(m_lock);
    if (m_finalized)
        return false;
    m_finalized = true;
    if (m_spoiled || m_images.size() != m_count)
        return false;
    auto encoded = encode();
    m_images.clear();
    if (!encoded)
        return false;
    if (m_data) {
        m_data->appendBytes(*encoded);
        return true;
    }
    return !m_path.empty() && fileio::writeFile(m_path, *encoded, WriteMode::Atomically) == 0;
}

RT_IMPLEMENT(CGImageDestination) { }

rt::Ref<CGImageDestination> CGImageDestinationCreateWithData(
    const rt::Ref<NSMutableData>& data, std::string_view type, size_t count, const NSDictionary* options)
{
    if (!data)
        return nullptr;
    auto destination = CGImageDestination::create(type, count, options);
    if (destination)
        destination->setData(data);
    return destination;
}

rt::Ref<CGImageDestination> CGImageDestinationCreateWithURL(
    const NSURL* url, std::string_view type, size_t count, const NSDictionary* options)
{
    if (!url || !url->isFileURL() || url->path().empty())
        return nullptr;
    auto destination = CGImageDestination::create(type, count, options);
    if (destination)
        destination->setPath(url->path());
    return destination;
}

void CGImageDestinationSetProperties(CGImageDestination* destination, const NSDictionary* properties)
{
    if (destination)
        destination->setProperties(properties);
}

void CGImageDestinationAddImage(
    CGImageDestination* destination, CGImage* image, const NSDictionary* properties)
{
    if (destination)
        destination->addImage(rt::Ref<CGImage>(image), properties);
}

bool CGImageDestinationFinalize(CGImageDestination* destination)
{
    return destination && destination->finalize();
}
