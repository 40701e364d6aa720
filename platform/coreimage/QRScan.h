// The scanning core under the QR detector: ZBar, with every other symbology off, over an 8-bit grey
// picture. Private to the detector; tests and the benchmark reach it directly.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coreimage/CIImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ci {

// Rows top first, one byte a pixel, `bytesPerRow` at least `width`.
struct GreyPixels {
    std::span<const uint8_t> bytes;
    size_t width { 0 };
    size_t height { 0 };
    size_t bytesPerRow { 0 };
};

// One code found: its payload's bytes, their text in UTF-8 (qrPayloadText) and the symbol's outer
// corners in pixels, y down. The corners are the code's
// own: `topLeft` is the corner of the finder pattern that sits top left when the code is upright,
// wherever the code is turned in the picture.
struct QRScanHit {
    std::string payload;
    std::vector<uint8_t> bytes;
    CGPoint topLeft;
    CGPoint topRight;
    CGPoint bottomRight;
    CGPoint bottomLeft;
    bool operator==(const QRScanHit&) const = default;
};

// The text of a symbol's bytes (as ZBar's binary mode gives them: a charset the symbol declares is
// already applied) in UTF-8: the bytes themselves when they are valid UTF-8, else their text in the
// guessed charset (Shift_JIS when every byte past ASCII pairs into its double-byte characters,
// else ISO-8859-1), else, for bytes that hold control characters in both, the bytes unchanged.
std::string qrPayloadText(std::span<const uint8_t> bytes);

// How many scan lines ZBar runs: every row and column, or every second one (quicker, and still
// finds a code whose modules are three pixels or more).
enum class QRScanLines : uint8_t { Every, Alternate };

// Every QR code ZBar finds, in the order it reports them. Nothing for an empty picture, one whose
// bytes are fewer than its sizes say, or one beyond the bitmap limits.
std::vector<QRScanHit> scanQRCodes(const GreyPixels& picture, QRScanLines lines = QRScanLines::Every);

// Grey levels of a premultiplied 32-bit picture (bytes B, G, R, A; the drawing format), as seen
// over white, so that a transparent background reads as light paper and dark modules stay dark.
// Nothing when the bytes are fewer than the sizes say.
std::vector<uint8_t> greyOverWhite(
    std::span<const uint8_t> bgra, size_t width, size_t height, size_t bytesPerRow);
// The same of a raster (premultiplied RGBA floats, 0 to 1), one byte a pixel, rows top first.
std::vector<uint8_t> greyOverWhite(const Raster& raster);

// An image's extent in grey over white: the pixels of `rect` (y-up), rows top first.
struct GreyImage {
    PixelRect rect;
    std::vector<uint8_t> pixels;
};

// Pixels of float rendering held at once while a large image turns grey (64 MB).
inline constexpr size_t kGreyStripPixels = 4'000'000;

// The image's extent in grey; nothing for no pixels (an empty, infinite or over-limit extent). It is
// rendered in strips of whole rows, at most `stripPixels` pixels each (at least one row), so that
// its floats, sixteen times its grey bytes, are never held whole. Without a strip size, an extent
// the image keeps whole anyway is rendered in one piece, and a larger one in strips of
// kGreyStripPixels.
std::optional<GreyImage> greyOfImage(const CIImage& image, std::optional<size_t> stripPixels = std::nullopt);

} // namespace ci
