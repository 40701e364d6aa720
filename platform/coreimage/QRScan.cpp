#include "platform/coreimage/QRScan.h"

#include "platform/base/NSStringEncoding.h"
#include "platform/base/Unicode.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coreimage/ImageNode.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <zbar.h>

namespace ci {
namespace {

struct ZBarScannerDeleter {
    void operator()(zbar::zbar_image_scanner_t* scanner) const { zbar::zbar_image_scanner_destroy(scanner); }
};
struct ZBarImageDeleter {
    void operator()(zbar::zbar_image_t* image) const { zbar::zbar_image_destroy(image); }
};

// Whether `available` bytes hold `height` (at least 1) rows `bytesPerRow` apart, the last one
// needing only its `rowBytes`.
bool qrScanHoldsRows(size_t available, size_t rowBytes, size_t height, size_t bytesPerRow)
{
    if (bytesPerRow < rowBytes || available < rowBytes)
        return false;
    return height - 1 <= (available - rowBytes) / bytesPerRow;
}

CGPoint zbarCornerAt(const zbar::zbar_symbol_t* symbol, unsigned index)
{
    return { static_cast<double>(zbar::zbar_symbol_get_loc_x(symbol, index)),
        static_cast<double>(zbar::zbar_symbol_get_loc_y(symbol, index)) };
}

// Whether a guessed decoding reads as text: control characters other than tab and line ends say
// the bytes were no text in that charset (or in any).
bool qrGuessIsText(std::u16string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char16_t c) {
        return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c < 0xA0);
    });
}

// Bytes of a symbol without a declared charset. Kanji segments come out of ZBar's binary mode as
// Shift_JIS pairs; other byte segments are ISO-8859-1 unless the writer meant Shift_JIS (the older
// default), so Shift_JIS is taken when every byte past ASCII forms a double-byte character of it,
// and ISO-8859-1 otherwise. Neither once the bytes hold control characters: those stay raw.
std::optional<std::string> qrGuessedText(std::span<const uint8_t> bytes)
{
    if (auto sjis = NSStringDecodeStrict(bytes, NSShiftJISStringEncoding)) {
        const bool doubleByteOnly = std::none_of(
            sjis->begin(), sjis->end(), [](char16_t c) { return c >= 0xFF61 && c <= 0xFF9F; });
        if (doubleByteOnly && qrGuessIsText(*sjis))
            return unicode::utf16ToUtf8(*sjis);
    }
    std::u16string latin1(bytes.begin(), bytes.end());
    if (!qrGuessIsText(latin1))
        return std::nullopt;
    return unicode::utf16ToUtf8(latin1);
}

} // namespace

std::string qrPayloadText(std::span<const uint8_t> bytes)
{
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (unicode::utf8ToUtf16(raw))
        return std::string(raw);
    return qrGuessedText(bytes).value_or(std::string(raw));
}

std::vector<QRScanHit> scanQRCodes(const GreyPixels& picture, QRScanLines lines)
{
    if (!picture.width || !picture.height || !cg::bitmapByteCount(picture.width, picture.height)
        || !qrScanHoldsRows(picture.bytes.size(), picture.width, picture.height, picture.bytesPerRow))
        return {};

    // ZBar reads rows packed one after the other; a picture with padded rows is packed first.
    std::vector<uint8_t> packed;
    const uint8_t* rows = picture.bytes.data();
    if (picture.bytesPerRow != picture.width) {
        packed.resize(picture.width * picture.height);
        for (size_t y = 0; y < picture.height; ++y)
            std::copy_n(rows + y * picture.bytesPerRow, picture.width, packed.data() + y * picture.width);
        rows = packed.data();
    }

    // A scanner of its own for every call: ZBar's scanner keeps state between images, and calls come
    // from any thread.
    std::unique_ptr<zbar::zbar_image_scanner_t, ZBarScannerDeleter> scanner(
        zbar::zbar_image_scanner_create());
    std::unique_ptr<zbar::zbar_image_t, ZBarImageDeleter> image(zbar::zbar_image_create());
    if (!scanner || !image)
        return {};
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // The payload's own bytes: ZBar's text mode guesses a charset before UTF-8 and reads UTF-8
    // bytes as Shift_JIS ("Grüße" came out as half-width katakana), and its guessing opens iconv
    // converters for every symbol. A charset the symbol declares (ECI) is still applied by ZBar.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    const int density = lines == QRScanLines::Alternate ? 2 : 1;
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_X_DENSITY, density);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_Y_DENSITY, density);

    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(
        image.get(), static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height));
    // No cleanup handler: the bytes stay ours and outlive the image.
    zbar::zbar_image_set_data(image.get(), rows, picture.width * picture.height, nullptr);
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0)
        return {};

    std::vector<QRScanHit> hits;
    for (auto* symbol = zbar::zbar_image_first_symbol(image.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol)) {
        if (zbar::zbar_symbol_get_type(symbol) != zbar::ZBAR_QRCODE)
            continue;
        QRScanHit hit;
        if (const char* data = zbar::zbar_symbol_get_data(symbol)) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(data);
            hit.bytes.assign(bytes, bytes + zbar::zbar_symbol_get_data_length(symbol));
            hit.payload = qrPayloadText(hit.bytes);
        }
        // ZBar lists a QR code's corners top left, bottom left, bottom right, top right.
        if (zbar::zbar_symbol_get_loc_size(symbol) == 4) {
            hit.topLeft = zbarCornerAt(symbol, 0);
            hit.bottomLeft = zbarCornerAt(symbol, 1);
            hit.bottomRight = zbarCornerAt(symbol, 2);
            hit.topRight = zbarCornerAt(symbol, 3);
        }
        hits.push_back(std::move(hit));
    }
    return hits;
}

std::vector<uint8_t> greyOverWhite(
    std::span<const uint8_t> bgra, size_t width, size_t height, size_t bytesPerRow)
{
    if (!width || !height || width > SIZE_MAX / 4
        || !qrScanHoldsRows(bgra.size(), width * 4, height, bytesPerRow))
        return {};
    std::vector<uint8_t> grey(width * height);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* pixel = bgra.data() + y * bytesPerRow;
        uint8_t* out = grey.data() + y * width;
        for (size_t x = 0; x < width; ++x, pixel += 4) {
            // Rec. 601 weights in 256ths; over white adds the uncovered part, 255 - A, to each
            // premultiplied component, and so to their weighted sum.
            const unsigned luma = (pixel[2] * 77u + pixel[1] * 150u + pixel[0] * 29u + 128u) >> 8;
            const unsigned over = luma + (255u - pixel[3]);
            out[x] = static_cast<uint8_t>(over > 255 ? 255 : over);
        }
    }
    return grey;
}

std::vector<uint8_t> greyOverWhite(const Raster& raster)
{
    const size_t pixels = raster.rect.width * raster.rect.height;
    if (raster.rect.empty() || raster.pixels.size() / 4 < pixels)
        return {};
    std::vector<uint8_t> grey(pixels);
    const float* pixel = raster.pixels.data();
    for (size_t i = 0; i < pixels; ++i, pixel += 4) {
        const float over = 0.299f * pixel[0] + 0.587f * pixel[1] + 0.114f * pixel[2] + (1.0f - pixel[3]);
        // Also NaN, which fails every comparison, ends up as 0.
        grey[i] = over >= 1.0f ? 255 : over > 0.0f ? static_cast<uint8_t>(over * 255.0f + 0.5f) : 0;
    }
    return grey;
}

std::optional<GreyImage> greyOfImage(const CIImage& image, std::optional<size_t> stripPixels)
{
    const auto cover = pixelCover(image.extent());
    if (!cover || cover->empty())
        return std::nullopt;
    // A picture as decoded or drawn is read from its bytes: rendering it as floats first, sixteen
    // bytes a pixel, took a fifth of the detector's time on camera frames.
    if (const CGImage* bitmap = plainBitmapOf(*image.node());
        bitmap && *cover == PixelRect { 0, 0, bitmap->width(), bitmap->height() }) {
        auto grey = greyOverWhite(bitmap->bytes(), bitmap->width(), bitmap->height(), bitmap->bytesPerRow());
        if (!grey.empty())
            return GreyImage { *cover, std::move(grey) };
    }
    const size_t pixels = cover->width * cover->height;
    if (!stripPixels)
        stripPixels = pixels <= CIImage::kMaximumKeptPixels ? pixels : kGreyStripPixels;
    GreyImage grey { *cover, std::vector<uint8_t>(pixels) };
    const size_t stripRows = std::max<size_t>(1, *stripPixels / cover->width);
    for (size_t top = 0; top < cover->height; top += stripRows) {
        const size_t rows = std::min(stripRows, cover->height - top);
        // The strip's lower edge in y-up space: `top` rows down from the extent's upper edge.
        const CGRect strip { { static_cast<double>(cover->x),
                                 static_cast<double>(cover->maxY() - static_cast<long long>(top + rows)) },
            { static_cast<double>(cover->width), static_cast<double>(rows) } };
        auto raster = image.render(strip);
        if (!raster || raster->rect.width != cover->width || raster->rect.height != rows)
            return std::nullopt;
        auto part = greyOverWhite(*raster);
        if (part.size() != rows * cover->width)
            return std::nullopt;
        if (rows == cover->height)
            grey.pixels = std::move(part);
        else
            std::copy(part.begin(), part.end(),
                grey.pixels.begin() + static_cast<std::ptrdiff_t>(top * cover->width));
    }
    return grey;
}

} // namespace ci
