// Image sources: one encoded file (JPEG, PNG, GIF, WebP, HEIF, TIFF) read from data or a file URL,
// with its frames counted, described and decoded one at a time when asked. The C functions are the
// platform's; property dictionaries use its key texts, so code written against it reads them as is.
//
// What is read when: creating a source reads the headers only (and walks a GIF's blocks for its
// delays and loop count), so a source of a large or long file costs little until a frame is asked
// for. Frames come out as bitmaps of the stored pixels (CGImage.h), a GIF's frames composed on its
// canvas as shown; the EXIF orientation is reported, not applied, except by a thumbnail made "with
// transform".
//
// Hostile files give no source, frame or thumbnail rather than a crash or unbounded work: a file
// with more than cg::kMaximumImageFrames frames is refused whole, a frame past the bitmap limits
// (CGImage.h) is not decoded, a truncated frame or a broken compressed stream is not decoded (a
// GIF's frames are counted only when complete), and a source never keeps more than
// cg::kMaximumCachedFrameBytes of decoded frames.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/runtime/Declare.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class NSDictionary;
class NSURL;

// Type identifiers of the formats.
inline constexpr std::string_view kUTTypeJPEG = "public.jpeg";
inline constexpr std::string_view kUTTypePNG = "public.png";
inline constexpr std::string_view kUTTypeGIF = "com.compuserve.gif";
inline constexpr std::string_view kUTTypeTIFF = "public.tiff";
inline constexpr std::string_view kUTTypeWebP = "org.webmproject.webp";
inline constexpr std::string_view kUTTypeHEIC = "public.heic";
inline constexpr std::string_view kUTTypeAVIF = "public.avif";

// Options of sources, images and thumbnails (booleans and numbers).
inline constexpr std::string_view kCGImageSourceShouldCache = "kCGImageSourceShouldCache";
inline constexpr std::string_view kCGImageSourceCreateThumbnailFromImageIfAbsent
    = "kCGImageSourceCreateThumbnailFromImageIfAbsent";
inline constexpr std::string_view kCGImageSourceCreateThumbnailFromImageAlways
    = "kCGImageSourceCreateThumbnailFromImageAlways";
inline constexpr std::string_view kCGImageSourceThumbnailMaxPixelSize = "kCGImageSourceThumbnailMaxPixelSize";
inline constexpr std::string_view kCGImageSourceCreateThumbnailWithTransform
    = "kCGImageSourceCreateThumbnailWithTransform";

// Property keys.
inline constexpr std::string_view kCGImagePropertyFileSize = "FileSize";
inline constexpr std::string_view kCGImagePropertyPixelWidth = "PixelWidth";
inline constexpr std::string_view kCGImagePropertyPixelHeight = "PixelHeight";
inline constexpr std::string_view kCGImagePropertyOrientation = "Orientation";
inline constexpr std::string_view kCGImagePropertyHasAlpha = "HasAlpha";
inline constexpr std::string_view kCGImagePropertyGIFDictionary = "{GIF}";
inline constexpr std::string_view kCGImagePropertyGIFDelayTime = "DelayTime";
inline constexpr std::string_view kCGImagePropertyGIFUnclampedDelayTime = "UnclampedDelayTime";
inline constexpr std::string_view kCGImagePropertyGIFLoopCount = "LoopCount";

namespace cg {

// The type identifier of a picture of `format` whose file begins with `bytes` (HEIF needs its
// major brand); empty for an unknown format.
std::string_view typeIdentifierOf(ImageFormat format, std::span<const uint8_t> bytes);

// Decoded frames one source keeps at most (256 MB); frames past it are handed out, not kept.
inline constexpr size_t kMaximumCachedFrameBytes = 256u << 20;
// Files a source over a URL reads at most.
inline constexpr size_t kMaximumSourceFileBytes = 1u << 30;
// A GIF delay shorter than this is shown as kGIFDefaultDelay: the stored time is kept as the
// unclamped delay, the clamped delay says what is shown.
inline constexpr double kGIFShortestDelay = 0.011;
inline constexpr double kGIFDefaultDelay = 0.1;

// What the block structure of a GIF says, read without decoding: the canvas, every complete frame's
// delay (in hundredths of a second, as stored; nothing without a graphic control block) and the
// loop count of the looping extension when there is one.
struct GIFStructure final {
    size_t canvasWidth { 0 };
    size_t canvasHeight { 0 };
    std::vector<std::optional<uint16_t>> delays;
    std::optional<uint16_t> loopCount;
};
// Nothing for a file that is no GIF, has no complete frame, or more than kMaximumImageFrames.
ErrorOr<GIFStructure> readGIFStructure(std::span<const uint8_t> bytes);

} // namespace cg

class CGImageSource final : public rt::Object {
    RT_CLASS(CGImageSource, rt::Object)
public:
    // Over bytes that stay as they are (a mutable data is copied); nothing when they are no image
    // this system reads or are refused as hostile.
    static rt::Ref<CGImageSource> create(rt::Ref<NSData> data, const NSDictionary* options);

    size_t count() const { return m_count; }
    std::string_view type() const;
    cg::ImageFormat format() const { return m_format; }
    const rt::Ref<NSData>& data() const { return m_data; }
    rt::Ref<NSDictionary> properties() const;
    rt::Ref<NSDictionary> propertiesAtIndex(size_t index);
    rt::Ref<CGImage> imageAtIndex(size_t index, const NSDictionary* options);
    // The thumbnail options' picture, resampled with the kernel given.
    rt::Ref<CGImage> thumbnailAtIndex(
        size_t index, const NSDictionary* options, cg::Resampling resampling = cg::Resampling::Lanczos);

private:
    struct FrameHeader final {
        size_t width { 0 };
        size_t height { 0 };
        std::optional<int> orientation;
        bool hasAlpha { false };
    };
    const FrameHeader* headerAt(size_t index);
    rt::Ref<CGImage> decodeFrame(size_t index);
    std::span<const uint8_t> bytes() const;

    rt::Ref<NSData> m_data;
    cg::ImageFormat m_format { cg::ImageFormat::Unknown };
    size_t m_count { 0 };
    bool m_shouldCache { true };
    std::optional<cg::GIFStructure> m_gif;

    std::mutex m_lock;
    std::vector<std::optional<FrameHeader>> m_headers;
    std::vector<rt::Ref<CGImage>> m_cache;
    size_t m_cachedBytes { 0 };
    // A GIF's frames in order, kept so that reading them one after another decodes each once.
    std::unique_ptr<cg::FrameSequence> m_sequence;
};

// Nothing when the data is no image this system reads.
rt::Ref<CGImageSource> CGImageSourceCreateWithData(const rt::Ref<NSData>& data, const NSDictionary* options);
// Only file URLs; nothing for a missing or unreadable file, or one larger than
// cg::kMaximumSourceFileBytes.
rt::Ref<CGImageSource> CGImageSourceCreateWithURL(const NSURL* url, const NSDictionary* options);
// Frames in the file; 0 for nothing.
size_t CGImageSourceGetCount(const CGImageSource* source);
// The type identifier ("com.compuserve.gif", "public.jpeg" …); nothing for nothing.
rt::Ref<NSString> CGImageSourceGetType(const CGImageSource* source);
// The file's own properties: FileSize, and for a GIF the {GIF} dictionary with LoopCount when the
// file has a looping extension.
rt::Ref<NSDictionary> CGImageSourceCopyProperties(const CGImageSource* source, const NSDictionary* options);
// One frame's: PixelWidth, PixelHeight, HasAlpha, Orientation (1 to 8, when the file states one),
// and for a GIF the {GIF} dictionary with UnclampedDelayTime (seconds as stored), DelayTime (the
// same, or kGIFDefaultDelay when below kGIFShortestDelay or absent) and LoopCount when present.
// Nothing for an index past the count or a frame whose header cannot be read.
rt::Ref<NSDictionary> CGImageSourceCopyPropertiesAtIndex(
    CGImageSource* source, size_t index, const NSDictionary* options);
// Frame `index` decoded (kept by the source when kCGImageSourceShouldCache, given here or when the
// source was made, is true, which it is unless said otherwise); nothing when it cannot be decoded.
rt::Ref<CGImage> CGImageSourceCreateImageAtIndex(
    CGImageSource* source, size_t index, const NSDictionary* options);
// Frame `index` fitted into kCGImageSourceThumbnailMaxPixelSize pixels (its full size without
// one), turned upright when kCGImageSourceCreateThumbnailWithTransform is true. Thumbnails stored
// in files are not read, so one is made only when kCGImageSourceCreateThumbnailFromImageAlways or
// …IfAbsent is true; nothing otherwise.
rt::Ref<CGImage> CGImageSourceCreateThumbnailAtIndex(
    CGImageSource* source, size_t index, const NSDictionary* options);
