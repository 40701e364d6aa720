// Image files in and out, through libvips. Decoding takes JPEG, PNG, GIF (first frame), WebP,
// HEIF/HEIC/AVIF and TIFF, chosen by the first bytes and handed to that one loader only (no
// general loader ever sees untrusted bytes); it refuses images whose size would pass the bitmap
// limits before any pixel is decoded, and answers the EXIF orientation instead of applying it.
// Everything comes out as an sRGB premultiplied ARGB32 bitmap (see CGImage.h).
#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/coregraphics/CGImage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct _VipsImage;

namespace cg {

enum class ImageFormat : uint8_t { Unknown, JPEG, PNG, GIF, WebP, HEIF, TIFF };

// The format the first bytes announce.
ImageFormat sniffImageFormat(std::span<const uint8_t> bytes);

struct DecodedImage final {
    rt::Ref<CGImage> bitmap;
    // 1 to 8 as EXIF numbers them; 1 when the file says nothing.
    int exifOrientation { 1 };
    // Frames (pages) in the file; only the first is decoded.
    size_t frameCount { 1 };
    ImageFormat format { ImageFormat::Unknown };
};

// The first frame of an encoded image, or why it cannot be read: read as strictly as an image
// source reads it (CGImageSource.h), so a truncated or damaged file, a GIF without a complete first
// frame and a file of more than kMaximumImageFrames frames give no image.
ErrorOr<DecodedImage> decodeImage(std::span<const uint8_t> bytes);
// The most frames (pages) a file may have for any of them to be read: past it a file is taken for
// hostile (each frame can cost a full canvas of work), and no frame of it is decoded.
inline constexpr size_t kMaximumImageFrames = 2000;
// Frame (page) `frame` of it, counted from 0, refusing a truncated or damaged file; a GIF's frames are
// composed on its canvas as shown.
ErrorOr<DecodedImage> decodeImage(std::span<const uint8_t> bytes, size_t frame);

// What the header of one frame says, read without decoding a pixel.
struct ImageHeader final {
    size_t width { 0 };
    size_t height { 0 };
    // 1 to 8 when the file states an orientation; nothing when it says none.
    std::optional<int> exifOrientation;
    bool hasAlpha { false };
    size_t frameCount { 1 };
    ImageFormat format { ImageFormat::Unknown };
};
ErrorOr<ImageHeader> readImageHeader(std::span<const uint8_t> bytes, size_t frame = 0);

// Sources a fitted decode takes: it never holds them whole, but their time grows with their size.
inline constexpr size_t kMaximumSourceSide = 65535;
inline constexpr size_t kMaximumSourcePixels = 1'000'000'000;
// The kernel of the resampling that follows any shrink on load. Lanczos keeps the most detail; the
// tent of Quick reads a third of its taps (about half the resampling's time, the larger part of a
// camera photo's decode here) for a slightly softer picture of the same size.
enum class Resampling : uint8_t { Lanczos, Quick };
struct FitOptions final {
    // The frame (page) to decode, counted from 0.
    size_t frame { 0 };
    // Turn the pixels upright by the EXIF orientation (the result then says 1).
    bool applyOrientation { false };
    // Refuse a truncated or damaged file instead of decoding as much of it as there is.
    bool strict { false };
    Resampling resampling { Resampling::Lanczos };
};
// A frame (the first unless the options say another) shrunk while it is decoded so that its longer
// side is at most `maxSide` pixels (never enlarged; the aspect ratio kept). The source is streamed
// through the loader, at 1/2, 1/4 or 1/8 of its size directly for JPEG, and only the shrunk bitmap
// is ever held; its own size is limited by the two constants above instead of the bitmap limits,
// except for GIF, WebP and HEIF, whose loaders hold the whole picture: those keep the bitmap limits.
ErrorOr<DecodedImage> decodeImageFitting(
    std::span<const uint8_t> bytes, size_t maxSide, FitOptions options = {});
// The size decodeImageFitting gives (stored, not turned upright) and the frame's EXIF orientation
// (1 when it states none), read without decoding a pixel.
struct FittedSize final {
    size_t width { 0 };
    size_t height { 0 };
    int exifOrientation { 1 };
};
ErrorOr<FittedSize> fittedImageSize(std::span<const uint8_t> bytes, size_t maxSide, FitOptions options = {});
// The same decode straight to `width` × `height` pixels (stored, not turned upright): shrunk on load
// as far as both sides allow, then resampled once to exactly that size. A picture that is shown
// smaller than it is stored is decoded so in one step, never through a larger picture first.
ErrorOr<DecodedImage> decodeImageAtSize(
    std::span<const uint8_t> bytes, size_t width, size_t height, FitOptions options = {});

// The stored pixels turned upright by an EXIF orientation (width and height exchanged for 5 to 8);
// the same bitmap for 1 or a number outside 1 to 8.
rt::Ref<CGImage> orientedBitmap(const rt::Ref<CGImage>& bitmap, int exifOrientation);
// The same for any rows of 4-byte pixels: `source` holds width × height pixels, `sourceRow` bytes
// a row; `target` receives the upright picture (height × width for 5 to 8), `targetRow` bytes a row.
void orientPixels(const uint8_t* source, size_t sourceRow, size_t width, size_t height, int exifOrientation,
    uint8_t* target, size_t targetRow);

// The frames of one animated file decoded in order from a chosen first frame by one loader that is
// kept between them, so that each frame is decoded once even where it builds on the frames before
// it (GIF). Frames are only ever read one after the other: the loader holds one canvas, and frames
// before the first are composed inside it without a picture of their own. The bytes must outlive
// the sequence. Not thread-safe: its owner serialises the calls.
class FrameSequence final {
public:
    // From frame `first` on; nothing when the file cannot be read, has no such frame or its frames
    // differ in size.
    static ErrorOr<std::unique_ptr<FrameSequence>> open(std::span<const uint8_t> bytes, size_t first = 0);
    ~FrameSequence();
    FrameSequence(const FrameSequence&) = delete;
    FrameSequence& operator=(const FrameSequence&) = delete;

    size_t frameCount() const { return m_frameCount; }
    // The frame the next call of `next` decodes; frameCount() once none is left.
    size_t nextFrame() const { return m_next; }
    // Frame nextFrame(), decoded; after a failure nothing more can be read.
    ErrorOr<DecodedImage> next();

private:
    FrameSequence() = default;
    // Frames m_first to m_first + m_pages - 1, stacked top to bottom.
    ::_VipsImage* m_pages { nullptr };
    ImageFormat m_format { ImageFormat::Unknown };
    size_t m_frameCount { 0 };
    size_t m_first { 0 };
    size_t m_pageCount { 0 };
    size_t m_pageHeight { 0 };
    size_t m_next { 0 };
};

// PNG of the bitmap as it is (RGBA, or RGB when opaque), without metadata.
ErrorOr<std::vector<uint8_t>> encodePNG(const CGImage& bitmap);
// The quality of a JPEG or HEIC for which none is given.
inline constexpr double kDefaultLossyQuality = 0.75;
// Baseline JPEG at `quality` in [0, 1] (clamped; NaN is no quality, and kDefaultLossyQuality). Transparent
// pixels come out as if laid over black, as on the phone. An orientation other than 1 is written as the EXIF
// tag.
ErrorOr<std::vector<uint8_t>> encodeJPEG(const CGImage& bitmap, double quality, int exifOrientation = 1);
// HEIC (HEVC in HEIF) at `quality` in [0, 1] as for JPEG, with alpha when the bitmap has it, and
// no orientation (libvips' HEIF writer keeps none).
ErrorOr<std::vector<uint8_t>> encodeHEIF(const CGImage& bitmap, double quality);
// Writes the bitmap as a PNG file (atomically), or says why it could not.
ErrorOr<void> writePNG(const CGImage& bitmap, std::string_view path);

// Starts libvips once for the process (its operation cache off: callers never need results again,
// and a cache keyed by buffer addresses could answer for bytes that were since replaced). False
// when it was not started before the program began to end: then it never will be.
bool startVips();

} // namespace cg
