#include "platform/coregraphics/CGImageSource.h"

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace cg {

namespace {

// Reads a GIF's blocks one after another; every read is checked against the end.
class GIFReader final {
public:
    explicit GIFReader(std::span<const uint8_t> bytes)
        : m_bytes { bytes }
    {
    }
    bool has(size_t count) const { return m_at <= m_bytes.size() && m_bytes.size() - m_at >= count; }
    uint8_t byte() { return m_bytes[m_at++]; }
    uint8_t peek() const { return m_bytes[m_at]; }
    uint16_t word()
    {
        uint16_t value = static_cast<uint16_t>(m_bytes[m_at] | m_bytes[m_at + 1] << 8);
        m_at += 2;
        return value;
    }
    std::span<const uint8_t> take(size_t count)
    {
        auto part = m_bytes.subspan(m_at, count);
        m_at += count;
        return part;
    }
    // Skips data sub-blocks up to and including their terminator; false when the data ends first.
    bool skipSubBlocks()
    {
        while (has(1)) {
            uint8_t size = byte();
            if (size == 0)
                return true;
            if (!has(size))
                return false;
            m_at += size;
        }
        return false;
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_at { 0 };
};

} // namespace

ErrorOr<GIFStructure> readGIFStructure(std::span<const uint8_t> bytes)
{
    if (sniffImageFormat(bytes) != ImageFormat::GIF)
        return Error { "not a GIF" };
    GIFReader reader(bytes);
    if (!reader.has(13))
        return Error { "GIF header cut short" };
    reader.take(6);
    GIFStructure gif;
    gif.canvasWidth = reader.word();
    gif.canvasHeight = reader.word();
    uint8_t packed = reader.byte();
    reader.take(2);
    if (packed & 0x80) {
        size_t tableBytes = 3u << ((packed & 7) + 1);
        if (!reader.has(tableBytes))
            return Error { "GIF colour table cut short" };
        reader.take(tableBytes);
    }
    std::optional<uint16_t> pendingDelay;
    // A damaged or cut block ends the walk: the frames complete before it are the file's frames.
    while (reader.has(1)) {
        uint8_t introducer = reader.byte();
        if (introducer == 0x3B)
            break;
        if (introducer == 0x21) {
            if (!reader.has(1))
                break;
            uint8_t label = reader.byte();
            // The blocks read here are looked at only when their first sub-block has the size
            // they are defined with; anything else is skipped whole like any other extension.
            if (label == 0xF9 && reader.has(6) && reader.peek() == 4) {
                reader.byte();
                reader.byte();
                pendingDelay = reader.word();
                reader.byte();
            } else if (label == 0xFF && reader.has(12) && reader.peek() == 11) {
                reader.byte();
                auto name = reader.take(11);
                bool looping = std::memcmp(name.data(), "NETSCAPE2.0", 11) == 0
                    || std::memcmp(name.data(), "ANIMEXTS1.0", 11) == 0;
                if (looping && reader.has(4) && reader.peek() == 3) {
                    reader.byte();
                    if (reader.byte() == 1)
                        gif.loopCount = reader.word();
                    else
                        reader.word();
                }
            }
            if (!reader.skipSubBlocks())
                break;
            continue;
        }
        if (introducer != 0x2C || !reader.has(9))
            break;
        reader.take(8);
        uint8_t framePacked = reader.byte();
        if (framePacked & 0x80) {
            size_t tableBytes = 3u << ((framePacked & 7) + 1);
            if (!reader.has(tableBytes))
                break;
            reader.take(tableBytes);
        }
        if (!reader.has(1))
            break;
        reader.byte(); // the LZW code size
        if (!reader.skipSubBlocks())
            break;
        if (gif.delays.size() == kMaximumImageFrames)
            return Error { "GIF of more than " + std::to_string(kMaximumImageFrames) + " frames" };
        gif.delays.push_back(pendingDelay);
        pendingDelay.reset();
    }
    if (gif.delays.empty())
        return Error { "GIF without a complete frame" };
    return gif;
}

} // namespace cg

namespace {

std::optional<double> numberOption(const NSDictionary* options, std::string_view key)
{
    if (!options)
        return std::nullopt;
    auto number = rt::dynamicCast<NSNumber>(options->objectForKey(key));
    if (!number)
        return std::nullopt;
    return number->doubleValue();
}

std::optional<bool> boolOption(const NSDictionary* options, std::string_view key)
{
    if (!options)
        return std::nullopt;
    auto number = rt::dynamicCast<NSNumber>(options->objectForKey(key));
    if (!number)
        return std::nullopt;
    return number->boolValue();
}

rt::Ref<NSNumber> delayNumber(double seconds)
{
    return NSNumber::numberWithDouble(seconds);
}

} // namespace

rt::Ref<CGImageSource> CGImageSource::create(rt::Ref<NSData> data, const NSDictionary* options)
{
    if (!data || data->length() == 0)
        return nullptr;
    if (data->isMutable())
        data = NSData::dataWithBytes(data->bytes());
    auto source = rt::make<CGImageSource>();
    source->m_data = std::move(data);
    std::span<const uint8_t> bytes = source->bytes();
    source->m_format = cg::sniffImageFormat(bytes);
    if (source->m_format == cg::ImageFormat::Unknown)
        return nullptr;
    auto first = cg::readImageHeader(bytes, 0);
    if (!first)
        return nullptr;
    source->m_count = first->frameCount;
    if (source->m_format == cg::ImageFormat::GIF) {
        auto gif = cg::readGIFStructure(bytes);
        if (!gif)
            return nullptr;
        // Frames the loader sees beyond the complete ones cannot be decoded.
        source->m_count = std::min(source->m_count, gif->delays.size());
        source->m_gif = std::move(*gif);
    }
    if (source->m_count == 0 || source->m_count > cg::kMaximumImageFrames)
        return nullptr;
    source->m_shouldCache = boolOption(options, kCGImageSourceShouldCache).value_or(true);
    source->m_headers.resize(source->m_count);
    source->m_cache.resize(source->m_count);
    source->m_headers[0]
        = FrameHeader { first->width, first->height, first->exifOrientation, first->hasAlpha };
    return source;
}

std::span<const uint8_t> CGImageSource::bytes() const
{
    return m_data->bytes();
}

std::string_view CGImageSource::type() const
{
    return cg::typeIdentifierOf(m_format, bytes());
}

const CGImageSource::FrameHeader* CGImageSource::headerAt(size_t index)
{
    if (index >= m_count)
        return nullptr;
    if (!m_headers[index]) {
        // A GIF's or WebP's frames share the canvas of the first.
        if (m_format == cg::ImageFormat::GIF || m_format == cg::ImageFormat::WebP) {
            m_headers[index] = m_headers[0];
        } else {
            auto header = cg::readImageHeader(bytes(), index);
            if (!header)
                return nullptr;
            m_headers[index]
                = FrameHeader { header->width, header->height, header->exifOrientation, header->hasAlpha };
        }
    }
    return &*m_headers[index];
}

rt::Ref<NSDictionary> CGImageSource::properties() const
{
    auto dictionary = NSMutableDictionary::dictionary();
    dictionary->setObject(NSNumber::numberWithUnsignedLongLong(m_data->length()), kCGImagePropertyFileSize);
    if (m_gif) {
        auto gif = NSMutableDictionary::dictionary();
        if (m_gif->loopCount)
            gif->setObject(NSNumber::numberWithInt(*m_gif->loopCount), kCGImagePropertyGIFLoopCount);
        dictionary->setObject(gif, kCGImagePropertyGIFDictionary);
    }
    return dictionary;
}

rt::Ref<NSDictionary> CGImageSource::propertiesAtIndex(size_t index)
{
    std::lock_guard guard(m_lock);
    const FrameHeader* header = headerAt(index);
    if (!header)
        return nullptr;
    auto dictionary = NSMutableDictionary::dictionary();
    dictionary->setObject(NSNumber::numberWithUnsignedLongLong(header->width), kCGImagePropertyPixelWidth);
    dictionary->setObject(NSNumber::numberWithUnsignedLongLong(header->height), kCGImagePropertyPixelHeight);
    dictionary->setObject(NSNumber::numberWithBool(header->hasAlpha), kCGImagePropertyHasAlpha);
    if (header->orientation)
        dictionary->setObject(NSNumber::numberWithInt(*header->orientation), kCGImagePropertyOrientation);
    if (m_gif) {
        auto gif = NSMutableDictionary::dictionary();
        const std::optional<uint16_t>& stored = m_gif->delays[index];
        double shown = cg::kGIFDefaultDelay;
        if (stored) {
            double seconds = *stored / 100.0;
            gif->setObject(delayNumber(seconds), kCGImagePropertyGIFUnclampedDelayTime);
            if (seconds >= cg::kGIFShortestDelay)
                shown = seconds;
        }
        gif->setObject(delayNumber(shown), kCGImagePropertyGIFDelayTime);
        if (m_gif->loopCount)
            gif->setObject(NSNumber::numberWithInt(*m_gif->loopCount), kCGImagePropertyGIFLoopCount);
        dictionary->setObject(gif, kCGImagePropertyGIFDictionary);
    }
    return dictionary;
}

rt::Ref<CGImage> CGImageSource::decodeFrame(size_t index)
{
    bool animated = m_count > 1 && (m_format == cg::ImageFormat::GIF || m_format == cg::ImageFormat::WebP);
    if (!animated) {
        auto decoded = cg::decodeImage(bytes(), index);
        return decoded ? decoded->bitmap : nullptr;
    }
    // Each animated frame is drawn over the ones before it: a sequence kept from the last call goes
    // on from there, and any other frame starts a new one at that frame (its loader composes the
    // frames before it on its one canvas), so no order of requests holds more than a canvas.
    if (!m_sequence || index != m_sequence->nextFrame()) {
        m_sequence.reset();
        auto opened = cg::FrameSequence::open(bytes(), index);
        if (!opened)
            return nullptr;
        m_sequence = std::move(*opened);
    }
    auto decoded = m_sequence->next();
    // Past the last frame (or a failure) the loader has nothing more to give: its canvas and
    // buffers go now rather than with the source.
    if (!decoded || m_sequence->nextFrame() >= m_sequence->frameCount())
        m_sequence.reset();
    if (!decoded)
        return nullptr;
    return decoded->bitmap;
}

rt::Ref<CGImage> CGImageSource::imageAtIndex(size_t index, const NSDictionary* options)
{
    std::lock_guard guard(m_lock);
    if (index >= m_count)
        return nullptr;
    if (m_cache[index])
        return m_cache[index];
    rt::Ref<CGImage> image = decodeFrame(index);
    if (!image)
        return nullptr;
    size_t bytes = image->bytes().size();
    if (boolOption(options, kCGImageSourceShouldCache).value_or(m_shouldCache)
        && bytes <= cg::kMaximumCachedFrameBytes - m_cachedBytes) {
        m_cache[index] = image;
        m_cachedBytes += bytes;
    }
    return image;
}

rt::Ref<CGImage> CGImageSource::thumbnailAtIndex(
    size_t index, const NSDictionary* options, cg::Resampling resampling)
{
    if (!boolOption(options, kCGImageSourceCreateThumbnailFromImageAlways).value_or(false)
        && !boolOption(options, kCGImageSourceCreateThumbnailFromImageIfAbsent).value_or(false))
        return nullptr;
    size_t maxSide = 0;
    {
        std::lock_guard guard(m_lock);
        const FrameHeader* header = headerAt(index);
        if (!header)
            return nullptr;
        maxSide = std::max(header->width, header->height);
    }
    std::optional<double> asked = numberOption(options, kCGImageSourceThumbnailMaxPixelSize);
    if (asked && std::isfinite(*asked) && *asked >= 1)
        maxSide = std::min(maxSide, static_cast<size_t>(std::min(*asked, double(cg::kMaximumBitmapSide))));
    cg::FitOptions fit;
    fit.frame = index;
    fit.strict = true;
    fit.resampling = resampling;
    fit.applyOrientation = boolOption(options, kCGImageSourceCreateThumbnailWithTransform).value_or(false);
    auto decoded = cg::decodeImageFitting(bytes(), maxSide, fit);
    return decoded ? decoded->bitmap : nullptr;
}

RT_IMPLEMENT(CGImageSource) { }

rt::Ref<CGImageSource> CGImageSourceCreateWithData(const rt::Ref<NSData>& data, const NSDictionary* options)
{
    return CGImageSource::create(data, options);
}

rt::Ref<CGImageSource> CGImageSourceCreateWithURL(const NSURL* url, const NSDictionary* options)
{
    if (!url || !url->isFileURL())
        return nullptr;
    std::string path = url->path();
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<uint64_t>(info.st_size) > cg::kMaximumSourceFileBytes)
        return nullptr;
    std::vector<uint8_t> bytes;
    if (fileio::readFile(path, bytes) != 0 || bytes.size() > cg::kMaximumSourceFileBytes)
        return nullptr;
    return CGImageSource::create(rt::make<NSData>(std::move(bytes)), options);
}

size_t CGImageSourceGetCount(const CGImageSource* source)
{
    return source ? source->count() : 0;
}

rt::Ref<NSString> CGImageSourceGetType(const CGImageSource* source)
{
    return source ? NSString::string(source->type()) : nullptr;
}

rt::Ref<NSDictionary> CGImageSourceCopyProperties(const CGImageSource* source, const NSDictionary*)
{
    return source ? source->properties() : nullptr;
}

rt::Ref<NSDictionary> CGImageSourceCopyPropertiesAtIndex(
    CGImageSource* source, size_t index, const NSDictionary*)
{
    return source ? source->propertiesAtIndex(index) : nullptr;
}

rt::Ref<CGImage> CGImageSourceCreateImageAtIndex(
    CGImageSource* source, size_t index, const NSDictionary* options)
{
    return source ? source->imageAtIndex(index, options) : nullptr;
}

rt::Ref<CGImage> CGImageSourceCreateThumbnailAtIndex(
    CGImageSource* source, size_t index, const NSDictionary* options)
{
    return source ? source->thumbnailAtIndex(index, options) : nullptr;
}

std::string_view cg::typeIdentifierOf(ImageFormat format, std::span<const uint8_t> bytes)
{
    switch (format) {
    case ImageFormat::JPEG:
        return kUTTypeJPEG;
    case ImageFormat::PNG:
        return kUTTypePNG;
    case ImageFormat::GIF:
        return kUTTypeGIF;
    case ImageFormat::WebP:
        return kUTTypeWebP;
    case ImageFormat::HEIF:
        // The same container holds AV1 pictures; its major brand tells them apart.
        return bytes.size() >= 12
                && (std::memcmp(bytes.data() + 8, "avif", 4) == 0
                    || std::memcmp(bytes.data() + 8, "avis", 4) == 0)
            ? kUTTypeAVIF
            : kUTTypeHEIC;
    case ImageFormat::TIFF:
        return kUTTypeTIFF;
    case ImageFormat::Unknown:
        break;
    }
    return {};
}
